package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoConfirm;
import com.mivrel.kivo.KivoTicker;
import com.mivrel.kivo.KivoTitle;

/**
 * The high-level displayables: their content is toolkit components, laid out under the title
 * bar, drawn by the toolkit on the screen's context and handed the keys by their key rows.
 */
public abstract class Screen extends Displayable {
    static final int GUI_REPAINT_COMPONENT = 0x10000;
    static final int GUI_REPAINT_SCREEN = 0x10002;
    static final int GUI_VALUE_CHANGED = 0x10009;

    private static OnScreenGraphics s_screen;
    private KivoTitle m_titleBar;

    Screen() {
    }

    /** The component that fills the screen below the title; null for none yet. */
    KivoComponent body() {
        return null;
    }

    public void setTitle(String s) {
        super.setTitle(s);
        if (m_titleBar != null) {
            m_titleBar.setText(s);
            repaintScreen();
        }
    }

    void showNotify() {
        showComponents();
        if (getTicker() != null) {
            Ticker.startMoving();
        }
        repaintScreen();
    }

    void hideNotify() {
        hideComponents();
    }

    // The ticker, the title bar and the content, laid out from the top of the screen
    private void showComponents() {
        Canvas.dropTicker();
        synchronized (Display.s_eventLock) {
            Canvas.nativeUpdateScreenInfo();
            int width = getWidth();
            int graphics = KivoComponent.getGraphics();
            int top = 0;
            Ticker ticker = getTicker();
            if (ticker != null) {
                KivoTicker line = ticker.peer();
                line.setLocation(0, 0);
                line.setSize(width, line.getPreferredHeight());
                line.show(graphics);
                top = line.getHeight();
            }
            if (m_titleBar == null) {
                m_titleBar = new KivoTitle(KivoComponent.AS_TITLE);
                m_titleBar.setText(getTitle());
            }
            m_titleBar.setLocation(0, top);
            m_titleBar.setSize(width, m_titleBar.getPreferredHeight());
            top += m_titleBar.getHeight();
            KivoComponent content = body();
            m_titleBar.show(graphics);
            if (content != null) {
                content.setLocation(0, top);
                content.setSize(width, getHeight() - top);
                content.show(graphics);
                content.setState(3);
            }
        }
    }

    private void hideComponents() {
        synchronized (Display.s_eventLock) {
            if (body() != null) {
                body().hide();
            }
            if (m_titleBar != null) {
                m_titleBar.hide();
            }
            if (getTicker() != null) {
                getTicker().peer().hide();
            }
        }
    }

    void tickerChanged(Ticker old) {
        synchronized (Display.s_eventLock) {
            if (old != null) {
                old.peer().hide();
            }
        }
        // Laid out again with the new ticker, or without one
        hideComponents();
        showComponents();
        if (getTicker() != null) {
            Ticker.startMoving();
        }
        repaintScreen();
    }

    void moveTicker() {
        Ticker ticker = getTicker();
        if (ticker == null) {
            return;
        }
        synchronized (Display.s_eventLock) {
            ticker.peer().update();
        }
        repaintScreen();
    }

    void redraw() {
        repaintScreen();
    }

    void keyRowEvent(int kind, int row) {
        if (body() != null) {
            body().processKeyEvent(kind, row, (char) 0);
        }
    }

    void pointerEvent(int kind, int x, int y) {
        KivoComponent content = body();
        if (content != null) {
            content.processPointerEvent(kind, 0, x - content.getX(), y - content.getY());
        }
    }

    void guiEvent(KivoGUIEvent event) {
        if (event.eventID == GUI_REPAINT_COMPONENT || event.eventID == GUI_REPAINT_SCREEN) {
            repaintScreen();
        } else {
            componentEvent(event);
        }
    }

    /** An event of a component of the screen other than a repaint. */
    void componentEvent(KivoGUIEvent event) {
    }

    /** The title and the content drawn by the toolkit, then shown on the handset's screen. */
    void repaintScreen() {
        if (!isShown() || KivoConfirm.isShown()) {
            return;
        }
        synchronized (Display.s_eventLock) {
            int width = getWidth();
            int height = getHeight();
            if (s_screen == null || s_screen.WIDTH != width || s_screen.HEIGHT != height) {
                s_screen = new OnScreenGraphics(width, height);
            }
            int graphics = KivoComponent.getGraphics();
            s_screen.nativeLockScreen();
            try {
                Ticker ticker = getTicker();
                if (ticker != null) {
                    ticker.peer().paint(graphics);
                }
                if (m_titleBar != null) {
                    m_titleBar.paint(graphics);
                }
                if (body() != null) {
                    body().paint(graphics);
                }
            } finally {
                s_screen.nativeUnlock(true);
            }
        }
        // The toolkit's components label the soft keys as they paint: the commands take them back
        showCommands();
    }

    static native void nativeExit();
}
