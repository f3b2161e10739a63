package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoLabel;

/**
 * A part of a Form: a label over a content drawn by a toolkit component. An item belongs to one
 * form at a time; its commands join the form's while it has the focus.
 */
public abstract class Item {
    public static final int LAYOUT_DEFAULT = 0;
    public static final int LAYOUT_LEFT = 1;
    public static final int LAYOUT_RIGHT = 2;
    public static final int LAYOUT_CENTER = 3;
    public static final int LAYOUT_TOP = 0x10;
    public static final int LAYOUT_BOTTOM = 0x20;
    public static final int LAYOUT_VCENTER = 0x30;
    public static final int LAYOUT_NEWLINE_BEFORE = 0x100;
    public static final int LAYOUT_NEWLINE_AFTER = 0x200;
    public static final int LAYOUT_SHRINK = 0x400;
    public static final int LAYOUT_EXPAND = 0x800;
    public static final int LAYOUT_VSHRINK = 0x1000;
    public static final int LAYOUT_VEXPAND = 0x2000;
    public static final int LAYOUT_2 = 0x4000;
    public static final int PLAIN = 0;
    public static final int HYPERLINK = 1;
    public static final int BUTTON = 2;

    // Every layout directive's bits
    private static final int LAYOUT_BITS = 0x3 | 0x30 | 0x7F00;
    // The toolkit's label of an item
    static final int AS_ITEM_LABEL = 272;

    private String m_label;
    private int m_layout;
    private Command[] m_commands = new Command[0];
    private Command m_defaultCommand;
    private ItemCommandListener m_commandListener;
    private int m_lockedWidth = -1;
    private int m_lockedHeight = -1;
    // The form that holds the item, null while it is in none
    Screen m_owner;
    private KivoLabel m_labelPeer;
    // The content's place on the screen, as the form last laid it out
    int m_x;
    int m_y;
    int m_width;
    int m_height;

    Item(String label) {
        m_label = label;
    }

    public void setLabel(String label) {
        m_label = label;
        synchronized (Display.s_eventLock) {
            if (m_labelPeer != null) {
                m_labelPeer.setText(label == null ? "" : label);
            }
        }
        invalidate();
    }

    public String getLabel() {
        return m_label;
    }

    public int getLayout() {
        return m_layout;
    }

    public void setLayout(int layout) {
        if ((layout & ~LAYOUT_BITS) != 0) {
            throw new IllegalArgumentException();
        }
        m_layout = layout;
        invalidate();
    }

    public void addCommand(Command cmd) {
        if (cmd == null) {
            throw new NullPointerException();
        }
        synchronized (Display.s_eventLock) {
            for (int i = 0; i < m_commands.length; ++i) {
                if (m_commands[i] == cmd) {
                    return;
                }
            }
            Command[] more = new Command[m_commands.length + 1];
            System.arraycopy(m_commands, 0, more, 0, m_commands.length);
            more[m_commands.length] = cmd;
            m_commands = more;
        }
        commandsChanged();
    }

    public void removeCommand(Command cmd) {
        synchronized (Display.s_eventLock) {
            for (int i = 0; i < m_commands.length; ++i) {
                if (m_commands[i] == cmd) {
                    Command[] fewer = new Command[m_commands.length - 1];
                    System.arraycopy(m_commands, 0, fewer, 0, i);
                    System.arraycopy(m_commands, i + 1, fewer, i, fewer.length - i);
                    m_commands = fewer;
                    if (m_defaultCommand == cmd) {
                        m_defaultCommand = null;
                    }
                    break;
                }
            }
        }
        commandsChanged();
    }

    public void setItemCommandListener(ItemCommandListener l) {
        m_commandListener = l;
    }

    /** No label, commands, listener, layout or locked size: what an Alert's indicator must be. */
    boolean isBare() {
        synchronized (Display.s_eventLock) {
            return m_label == null && m_commands.length == 0 && m_commandListener == null
                    && m_layout == LAYOUT_DEFAULT && m_lockedWidth == -1 && m_lockedHeight == -1;
        }
    }

    public void setDefaultCommand(Command cmd) {
        m_defaultCommand = cmd;
        if (cmd != null) {
            addCommand(cmd);
        } else {
            commandsChanged();
        }
    }

    public int getPreferredWidth() {
        synchronized (Display.s_eventLock) {
            int minimum = getMinimumWidth();
            int width = m_lockedWidth != -1 ? m_lockedWidth : contentPreferredWidth();
            int label = labelWidth();
            width = Math.max(width, label);
            return Math.min(Math.max(width, minimum), formWidth());
        }
    }

    public int getPreferredHeight() {
        synchronized (Display.s_eventLock) {
            int minimum = getMinimumHeight();
            int height = m_lockedHeight != -1 ? m_lockedHeight + labelHeight()
                                              : contentPreferredHeight() + labelHeight();
            return Math.max(height, minimum);
        }
    }

    public int getMinimumWidth() {
        synchronized (Display.s_eventLock) {
            return Math.min(Math.max(contentMinimumWidth(), 0), formWidth());
        }
    }

    public int getMinimumHeight() {
        synchronized (Display.s_eventLock) {
            return contentMinimumHeight() + labelHeight();
        }
    }

    public void setPreferredSize(int width, int height) {
        if (width < -1 || height < -1) {
            throw new IllegalArgumentException();
        }
        if (m_owner instanceof Alert) {
            throw new IllegalStateException();
        }
        m_lockedWidth = width;
        m_lockedHeight = height;
        invalidate();
    }

    public void notifyStateChanged() {
        if (!(m_owner instanceof Form)) {
            throw new IllegalStateException();
        }
        ((Form) m_owner).itemStateChanged(this);
    }

    // ---- for the Form -------------------------------------------------------------------------

    /** The toolkit component of the content; null for none. */
    abstract KivoComponent content();

    /** Whether the focus stops at the item: one with commands takes it. */
    boolean focusable() {
        return m_commands.length > 0;
    }

    /** Whether the keys go to the content's toolkit component. */
    boolean takesKeys() {
        return true;
    }

    /** The form placed the content. */
    void placed(int x, int y, int width, int height) {
        m_x = x;
        m_y = y;
        m_width = width;
        m_height = height;
    }

    /** The pen on the content, in the content's coordinates. */
    void pointerAt(int kind, int x, int y) {
        KivoComponent content = content();
        if (content != null) {
            content.processPointerEvent(kind, 0, x, y);
        }
    }

    /** Whether the content is at (x, y) of the screen. */
    boolean contains(int x, int y) {
        return x >= m_x && y >= m_y && x < m_x + m_width && y < m_y + m_height;
    }

    /** Whether the content takes the form's whole width. */
    boolean fillsWidth() {
        return false;
    }

    /** Whether the select key runs the default command: not on items it edits. */
    boolean selectsDefault() {
        return true;
    }

    Command[] commands() {
        return m_commands;
    }

    Command defaultCommand() {
        return m_defaultCommand;
    }

    /** Runs the item's command at its listener. */
    void fireCommand(Command command) {
        ItemCommandListener listener = m_commandListener;
        if (listener != null && command != null) {
            listener.commandAction(command, this);
        }
    }

    /**
     * A toolkit event of the content other than a repaint; true when it was the user's change of
     * the item's value, which the form's listener then hears.
     */
    boolean componentEvent(KivoGUIEvent event) {
        return event.eventID == Screen.GUI_VALUE_CHANGED;
    }

    /**
     * A key while the item has the focus, after the toolkit's component had it; true when the item
     * used it, so the form does not move the focus.
     */
    boolean keyRow(int kind, int row, int taken) {
        return taken != 0;
    }

    /** The item got (true) or lost the focus. */
    void focusChanged(boolean focused) {
        KivoComponent content = content();
        if (content != null) {
            content.setState(focused ? 2 : 1);
        }
    }

    /**
     * The form with the focus on this item came on (true) or went off the screen: a component
     * acts on its focus only while shown, so it takes the focus again; off, it gives it up.
     */
    void focusShown(boolean shown) {
        KivoComponent content = content();
        if (content != null) {
            content.setState(1);
            if (shown) {
                content.setState(2);
            }
        }
    }

    /** Shown on or taken off the screen. */
    void shownChanged(boolean shown) {
    }

    /** The label's peer, made when the item has a label. */
    KivoLabel labelPeer() {
        if (m_labelPeer == null && m_label != null && m_label.length() > 0) {
            m_labelPeer = new KivoLabel(AS_ITEM_LABEL);
            m_labelPeer.setText(m_label);
        }
        return m_labelPeer;
    }

    int labelHeight() {
        return labelHeight(formWidth());
    }

    /** The label's height when it is the width given. */
    int labelHeight(int width) {
        KivoLabel label = labelPeer();
        if (label == null || m_label == null || m_label.length() == 0) {
            return 0;
        }
        return label.getPreferredHeightWithRespectToWidth(width);
    }

    private int labelWidth() {
        KivoLabel label = labelPeer();
        if (label == null || m_label == null || m_label.length() == 0) {
            return 0;
        }
        return label.getPreferredWidth();
    }

    int lockedHeight() {
        return m_lockedHeight;
    }

    int lockedWidth() {
        return m_lockedWidth;
    }

    int contentPreferredWidth() {
        KivoComponent content = content();
        return content == null ? 0 : content.getPreferredWidth();
    }

    int contentPreferredHeight() {
        KivoComponent content = content();
        return content == null ? 0 : content.getPreferredHeightWithRespectToWidth(formWidth());
    }

    /** The content's preferred height when it is the width given. */
    int contentPreferredHeight(int width) {
        KivoComponent content = content();
        return content == null ? contentPreferredHeight()
                               : content.getPreferredHeightWithRespectToWidth(width);
    }

    int contentMinimumWidth() {
        KivoComponent content = content();
        return content == null ? 0 : content.getMinimumWidth();
    }

    int contentMinimumHeight() {
        KivoComponent content = content();
        return content == null ? 0 : content.getMinimumHeight();
    }

    /** The width items may take: the screen's, less the form's scroll bar. */
    static int formWidth() {
        return Canvas.nativeGetScreenWidth() - Form.SCROLL_BAR_WIDTH;
    }

    /** The item's size or content changed: its form lays out and draws again. */
    void invalidate() {
        Screen owner = m_owner;
        if (owner instanceof Form) {
            ((Form) owner).itemChanged(this);
        }
    }

    private void commandsChanged() {
        Screen owner = m_owner;
        if (owner instanceof Form) {
            ((Form) owner).itemCommandsChanged(this);
        }
    }

    static void checkIndex(int index, int limit) {
        if (index < 0 || index >= limit) {
            throw new IndexOutOfBoundsException();
        }
    }
}
