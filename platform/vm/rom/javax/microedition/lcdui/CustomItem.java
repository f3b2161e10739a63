package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;

/**
 * An item the MIDlet draws itself, on the form's screen within its content area, and to which
 * the keys and the pen go while it has the focus. Up and down first ask traverse whether the
 * focus stays inside.
 */
public abstract class CustomItem extends Item {
    protected static final int TRAVERSE_HORIZONTAL = 1;
    protected static final int TRAVERSE_VERTICAL = 2;
    protected static final int KEY_PRESS = 4;
    protected static final int KEY_RELEASE = 8;
    protected static final int KEY_REPEAT = 0x10;
    protected static final int POINTER_PRESS = 0x20;
    protected static final int POINTER_RELEASE = 0x40;
    protected static final int POINTER_DRAG = 0x80;
    protected static final int NONE = 0;

    private static final int KEY_UP = 17;
    private static final int KEY_LEFT = 16;
    private static final int KEY_RIGHT = 18;
    private static final int KEY_DOWN = 19;
    private static boolean s_gameActionsLoaded;

    private final int[] m_visible = new int[4];
    private int m_contentWidth = -1;
    private int m_contentHeight = -1;
    private boolean m_shown;
    // The direction key whose traversal stayed inside: its press and release are the item's
    private int m_keptRow = -1;

    protected CustomItem(String label) {
        super(label);
    }

    public int getGameAction(int keyCode) {
        synchronized (Display.s_eventLock) {
            if (!s_gameActionsLoaded) {
                Canvas.nativeLoadGameActions();
                s_gameActionsLoaded = true;
            }
        }
        int action = Canvas.nativeGetGameAction(keyCode);
        if (action == -1) {
            throw new IllegalArgumentException();
        }
        return action;
    }

    protected final int getInteractionModes() {
        return TRAVERSE_HORIZONTAL | TRAVERSE_VERTICAL | KEY_PRESS | KEY_RELEASE | KEY_REPEAT
            | POINTER_PRESS | POINTER_RELEASE | POINTER_DRAG;
    }

    protected abstract int getMinContentWidth();

    protected abstract int getMinContentHeight();

    protected abstract int getPrefContentWidth(int height);

    protected abstract int getPrefContentHeight(int width);

    protected void sizeChanged(int w, int h) {
    }

    protected final void invalidate() {
        super.invalidate();
    }

    protected abstract void paint(Graphics g, int w, int h);

    protected final void repaint() {
        Screen owner = m_owner;
        if (owner != null) {
            owner.repaintScreen();
        }
    }

    protected final void repaint(int x, int y, int w, int h) {
        repaint();
    }

    protected boolean traverse(int dir, int viewportWidth, int viewportHeight, int[] visRect_inout) {
        return false;
    }

    protected void traverseOut() {
    }

    protected void keyPressed(int keyCode) {
    }

    protected void keyReleased(int keyCode) {
    }

    protected void keyRepeated(int keyCode) {
    }

    protected void pointerPressed(int x, int y) {
    }

    protected void pointerReleased(int x, int y) {
    }

    protected void pointerDragged(int x, int y) {
    }

    protected void showNotify() {
    }

    protected void hideNotify() {
    }

    // ---- for the Form -------------------------------------------------------------------------

    KivoComponent content() {
        return null;
    }

    boolean focusable() {
        return true;
    }

    int contentPreferredWidth() {
        return Math.max(getPrefContentWidth(-1), getMinContentWidth());
    }

    int contentPreferredHeight() {
        return Math.max(getPrefContentHeight(-1), getMinContentHeight());
    }

    int contentMinimumWidth() {
        return getMinContentWidth();
    }

    int contentMinimumHeight() {
        return getMinContentHeight();
    }

    // The form placed the content: a new size is told before the next paint
    void placed(int x, int y, int width, int height) {
        super.placed(x, y, width, height);
        if (width != m_contentWidth || height != m_contentHeight) {
            m_contentWidth = width;
            m_contentHeight = height;
            sizeChanged(width, height);
        }
    }

    void shownChanged(boolean shown) {
        if (shown != m_shown) {
            m_shown = shown;
            if (shown) {
                showNotify();
            } else {
                hideNotify();
            }
        }
    }

    void focusShown(boolean shown) {
    }

    void focusChanged(boolean focused) {
        m_keptRow = -1;
        if (focused) {
            traverse(NONE, m_contentWidth, m_contentHeight, visible());
        } else {
            traverseOut();
        }
    }

    // The keys by their MIDP codes; up, down, left and right first ask traverse
    boolean keyRow(int kind, int row, int taken) {
        if (kind == 3 || kind == 2) {
            int dir = row == KEY_UP ? Canvas.UP : row == KEY_DOWN ? Canvas.DOWN
                : row == KEY_LEFT ? Canvas.LEFT : row == KEY_RIGHT ? Canvas.RIGHT : NONE;
            if (dir == NONE) {
                return kind == 3;
            }
            if (traverse(dir, m_contentWidth, m_contentHeight, visible())) {
                m_keptRow = row;
                return true;
            }
            m_keptRow = -1;
            // Left and right stay; up and down leave, and losing the focus calls traverseOut
            return dir == Canvas.LEFT || dir == Canvas.RIGHT;
        }
        boolean direction = row >= KEY_LEFT && row <= KEY_DOWN;
        if (direction && row != m_keptRow) {
            return true;
        }
        int code = Displayable.translateKeyCode(row);
        if (kind == 0) {
            keyPressed(code);
        } else if (kind == 1) {
            keyReleased(code);
        }
        return true;
    }

    void pointerAt(int kind, int x, int y) {
        if (kind == 0) {
            pointerPressed(x, y);
        } else if (kind == 1) {
            pointerReleased(x, y);
        } else if (kind == 3) {
            pointerDragged(x, y);
        }
    }

    void paintOn(Graphics g) {
        if (!m_shown || m_contentWidth <= 0 || m_contentHeight <= 0) {
            return;
        }
        g.translate(m_x - g.getTranslateX(), m_y - g.getTranslateY());
        g.setClip(0, 0, m_contentWidth, m_contentHeight);
        g.setColor(0);
        g.setFont(Font.getDefaultFont());
        try {
            paint(g, m_contentWidth, m_contentHeight);
        } finally {
            g.translate(-g.getTranslateX(), -g.getTranslateY());
            g.setClip(0, 0, Canvas.nativeGetScreenWidth(), Canvas.nativeGetScreenHeight());
        }
    }

    private int[] visible() {
        m_visible[0] = 0;
        m_visible[1] = 0;
        m_visible[2] = m_contentWidth;
        m_visible[3] = m_contentHeight;
        return m_visible;
    }
}
