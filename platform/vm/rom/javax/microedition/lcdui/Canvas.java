package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoConfirm;
import com.mivrel.kivo.KivoTicker;
import com.mivrel.micro.lcdui.SuppressedGameKeys;

/**
 * A low-level screen: the MIDlet's key handlers, the key table's codes and game actions. A ticker
 * set on it runs across the top, outside full-screen mode; the MIDlet draws in the area below.
 */
public abstract class Canvas extends Displayable {
    public static final int UP = 1;
    public static final int DOWN = 6;
    public static final int LEFT = 2;
    public static final int RIGHT = 5;
    public static final int FIRE = 8;
    public static final int GAME_A = 9;
    public static final int GAME_B = 10;
    public static final int GAME_C = 11;
    public static final int GAME_D = 12;
    public static final int KEY_NUM0 = 48;
    public static final int KEY_NUM1 = 49;
    public static final int KEY_NUM2 = 50;
    public static final int KEY_NUM3 = 51;
    public static final int KEY_NUM4 = 52;
    public static final int KEY_NUM5 = 53;
    public static final int KEY_NUM6 = 54;
    public static final int KEY_NUM7 = 55;
    public static final int KEY_NUM8 = 56;
    public static final int KEY_NUM9 = 57;
    public static final int KEY_STAR = 42;
    public static final int KEY_POUND = 35;

    /** The MIDP event type of a pending repaint, which the UI event thread answers. */
    static final int EVENT_REPAINT = 4;

    private static boolean s_gameActionsLoaded;
    private static OnScreenGraphics s_screen;
    // The ticker a canvas showed last, which the next displayable takes off the screen
    private static KivoTicker s_shownTicker;
    private static int s_tickerBand = -1;

    int _height;
    private boolean m_fullScreen;
    // The area still to paint (width 0: none), and whether its event is on its way
    private int m_RepaintX;
    private int m_RepaintY;
    private int m_RepaintW;
    private int m_RepaintH;
    private boolean m_RepaintPosted;

    protected Canvas() {
        if (!s_gameActionsLoaded) {
            nativeLoadGameActions();
            s_gameActionsLoaded = true;
        }
        nativeUpdateScreenInfo();
        _height = nativeGetScreenHeight();
    }

    public int getGameAction(int keyCode) {
        int action = nativeGetGameAction(keyCode);
        if (action == -1) {
            // A code the runtime itself hands over (an extra key such as Back) is valid
            if (!delivered(keyCode)) {
                throw new IllegalArgumentException();
            }
            return 0;
        }
        return action;
    }

    public int getKeyCode(int gameAction) {
        if (gameAction != UP && gameAction != DOWN && gameAction != LEFT && gameAction != RIGHT
                && gameAction != FIRE && (gameAction < GAME_A || gameAction > GAME_D)) {
            throw new IllegalArgumentException();
        }
        int code = nativeGetKeyCode(gameAction);
        if (code == 0) {
            throw new IllegalArgumentException();
        }
        return code;
    }

    public String getKeyName(int keyCode) {
        String name = nativeGetKeyName(keyCode);
        if (name == null) {
            if (!delivered(keyCode)) {
                throw new IllegalArgumentException();
            }
            return "Key " + keyCode;
        }
        return name;
    }

    /** The keypad repeats a held key (the window layer's auto-repeat). */
    public boolean hasRepeatEvents() {
        return true;
    }

    public boolean isDoubleBuffered() {
        return true;
    }

    // The codes the UI event thread has handed to a canvas, beyond those of the key table
    private static int[] s_delivered = new int[0];

    private static synchronized boolean delivered(int keyCode) {
        for (int i = 0; i < s_delivered.length; ++i) {
            if (s_delivered[i] == keyCode) {
                return true;
            }
        }
        return false;
    }

    private static synchronized void deliver(int keyCode) {
        if (keyCode == 0 || delivered(keyCode) || nativeGetGameAction(keyCode) != -1) {
            return;
        }
        int[] more = new int[s_delivered.length + 1];
        System.arraycopy(s_delivered, 0, more, 0, s_delivered.length);
        more[s_delivered.length] = keyCode;
        s_delivered = more;
    }

    public void setFullScreenMode(boolean on) {
        if (nativeSetFullScreenMode(on)) {
            int width = getWidth();
            int height = getHeight();
            nativeUpdateScreenInfo();
            _height = nativeGetScreenHeight();
            m_fullScreen = on;
            if (getWidth() != width || getHeight() != height) {
                sizeChanged(getWidth(), getHeight());
            }
            if (isShown()) {
                dropTicker();
                showTicker(getTicker());
                repaint();
            }
        }
    }

    /** The height of the area the MIDlet draws in: the screen's, less a ticker's. */
    public int getHeight() {
        return _height - tickerHeight();
    }

    // The ticker's band at the top of the screen; none in full-screen mode. The band is of one
    // height whatever its text: measured once, so that getHeight() on the MIDlet's threads does
    // not wait for the event lock, under which paint runs
    private int tickerHeight() {
        Ticker ticker = getTicker();
        if (ticker == null || m_fullScreen) {
            return 0;
        }
        return band(ticker);
    }

    private static int band(Ticker ticker) {
        int band = s_tickerBand;
        if (band == -1) {
            synchronized (Display.s_eventLock) {
                KivoTicker line = line(ticker);
                if (line == null) {
                    return 0;
                }
                band = line.getPreferredHeight();
            }
            s_tickerBand = band;
        }
        return band;
    }

    // The toolkit's ticker; null where the toolkit did not start: the canvas keeps its ticker
    // and draws none. Under the event lock.
    private static KivoTicker line(Ticker ticker) {
        try {
            return ticker.peer();
        } catch (OutOfMemoryError noToolkit) {
            return null;
        }
    }

    // Shows the ticker's band (none for null) across the top and draws it
    private void showTicker(Ticker ticker) {
        if (ticker == null || m_fullScreen) {
            return;
        }
        synchronized (Display.s_eventLock) {
            KivoTicker line = line(ticker);
            if (line == null) {
                return;
            }
            s_shownTicker = line;
            line.setLocation(0, 0);
            line.setSize(getWidth(), line.getPreferredHeight());
            line.show(KivoComponent.getGraphics());
        }
        Ticker.startMoving();
        paintTicker();
    }

    private void paintTicker() {
        Ticker ticker = getTicker();
        if (ticker == null || m_fullScreen || !isShown() || KivoConfirm.isShown()) {
            return;
        }
        synchronized (Display.s_eventLock) {
            KivoTicker line = line(ticker);
            if (line == null) {
                return;
            }
            OnScreenGraphics g = screen();
            g.nativeLockScreen();
            try {
                line.paint(KivoComponent.getGraphics());
            } finally {
                g.nativeUnlock(true);
            }
        }
    }

    void tickerChanged(Ticker old) {
        int height = _height - (old == null || m_fullScreen ? 0 : band(old));
        if (old != null) {
            synchronized (Display.s_eventLock) {
                KivoTicker line = line(old);
                if (line != null) {
                    line.hide();
                }
            }
        }
        showTicker(getTicker());
        if (getHeight() != height) {
            sizeChanged(getWidth(), getHeight());
        }
        repaint();
    }

    void moveTicker() {
        Ticker ticker = getTicker();
        if (ticker == null || m_fullScreen) {
            return;
        }
        synchronized (Display.s_eventLock) {
            KivoTicker line = line(ticker);
            if (line == null) {
                return;
            }
            line.update();
        }
        paintTicker();
    }

    private OnScreenGraphics screen() {
        int screenWidth = getWidth();
        if (s_screen == null || s_screen.WIDTH != screenWidth || s_screen.HEIGHT != _height) {
            s_screen = new OnScreenGraphics(screenWidth, _height);
        }
        return s_screen;
    }

    protected abstract void paint(Graphics g);

    void redraw() {
        repaint();
    }

    public final void repaint() {
        repaint(0, 0, getWidth(), getHeight());
    }

    public final void repaint(int x, int y, int width, int height) {
        if (width <= 0 || height <= 0) {
            return;
        }
        boolean post;
        synchronized (this) {
            if (m_RepaintW <= 0) {
                m_RepaintX = x;
                m_RepaintY = y;
                m_RepaintW = width;
                m_RepaintH = height;
            } else {
                int right = Math.max(m_RepaintX + m_RepaintW, x + width);
                int bottom = Math.max(m_RepaintY + m_RepaintH, y + height);
                m_RepaintX = Math.min(m_RepaintX, x);
                m_RepaintY = Math.min(m_RepaintY, y);
                m_RepaintW = right - m_RepaintX;
                m_RepaintH = bottom - m_RepaintY;
            }
            post = !m_RepaintPosted;
            m_RepaintPosted = true;
        }
        if (post) {
            UiEventHandler.nativePostMidpEvent(EVENT_REPAINT, 0, 0, 0, 0);
        }
    }

    public final void serviceRepaints() {
        paintPending();
    }

    /**
     * Paints the pending area on the screen's Graphics, between the screen's lock and unlock;
     * under the display's event lock, so a paint never overlaps a key, pen or command callback.
     */
    void paintPending() {
        synchronized (Display.s_eventLock) {
            paintPendingLocked();
        }
    }

    private void paintPendingLocked() {
        int x, y, width, height;
        synchronized (this) {
            m_RepaintPosted = false;
            x = m_RepaintX;
            y = m_RepaintY;
            width = m_RepaintW;
            height = m_RepaintH;
            m_RepaintW = 0;
        }
        // Under a dialog nothing is drawn: the whole canvas is once the dialog has gone
        if (width <= 0 || !isShown() || KivoConfirm.isShown()) {
            return;
        }
        // The area below the ticker, in the canvas's own coordinates
        int top = tickerHeight();
        int right = Math.min(x + width, getWidth());
        int bottom = Math.min(y + height, _height - top);
        x = Math.max(x, 0);
        y = Math.max(y, 0);
        width = right - x;
        height = bottom - y;
        if (width <= 0 || height <= 0) {
            return;
        }
        OnScreenGraphics g = screen();
        g.nativeLockScreen();
        try {
            g.reset();
            g.translate(0, top);
            g.setUpperClip(x, y, width, height);
            g.setClip(x, y, width, height);
            paint(g);
        } finally {
            g.nativeUnlock(true);
        }
    }

    void shown() {
        // An event posted while another displayable showed went to that one: post anew
        synchronized (this) {
            m_RepaintPosted = false;
        }
        dropTicker();
        showTicker(getTicker());
        repaint();
    }

    /** Takes the ticker a canvas showed off the screen: another displayable is shown. */
    static void dropTicker() {
        synchronized (Display.s_eventLock) {
            if (s_shownTicker != null) {
                s_shownTicker.hide();
                s_shownTicker = null;
            }
        }
    }

    protected void showNotify() {
    }

    protected void hideNotify() {
    }

    protected void keyPressed(int keyCode) {
    }

    protected void keyReleased(int keyCode) {
    }

    protected void keyRepeated(int keyCode) {
    }

    void keyEvent(int kind, int code) {
        deliver(code);
        if (suppressesGameKeys() && nativeGetGameAction(code) > 0) {
            return;
        }
        if (kind == 0) {
            keyPressed(code);
        } else if (kind == 1) {
            keyReleased(code);
        } else if (kind == 2) {
            keyRepeated(code);
        }
    }

    // A GameCanvas made to suppress them keeps the game keys from the key callbacks
    private boolean suppressesGameKeys() {
        return SuppressedGameKeys.contains(this);
    }

    public boolean hasPointerEvents() {
        return true;
    }

    public boolean hasPointerMotionEvents() {
        return true;
    }

    protected void pointerPressed(int x, int y) {
    }

    protected void pointerReleased(int x, int y) {
    }

    protected void pointerDragged(int x, int y) {
    }

    // The pen's kinds: 0 down, 3 moved, 1 up; the 2 that comes just before the up is the pen's
    // click, which a canvas does not see
    void pointerEvent(int kind, int x, int y) {
        y -= tickerHeight();
        if (kind == 0) {
            pointerPressed(x, y);
        } else if (kind == 1) {
            pointerReleased(x, y);
        } else if (kind == 3) {
            pointerDragged(x, y);
        }
    }

    static native void nativeSetScreenInfo(int width, int height, int mode);

    static native int nativeGetScreenWidth();

    static native int nativeGetScreenHeight();

    static native int nativeUpdateScreenInfo();

    static native int nativeGetFullScreenWidth();

    static native int nativeGetFullScreenHeight();

    static native void nativeLoadGameActions();

    static native int nativeGetKeyCode(int gameAction);

    static native int nativeGetGameAction(int keyCode);

    static native String nativeGetKeyName(int keyCode);
}
