package javax.microedition.lcdui;

import com.mivrel.kivo.KivoCommandMenu;
import com.mivrel.kivo.KivoComponent;

/** What a Display shows. The natives reach the soft keys, the key table and the screen mode. */
public abstract class Displayable {
    // The soft keys and their labels are the handset's, one set for whichever displayable shows
    private static final Object s_softkeyLock = new Object();
    private static int[] s_commandOrder;

    // Labels longer than this do not fit on a soft key
    private static final int SOFTKEY_LABEL_MAX = 10;
    // Soft keys 1 and 2 are on the handset; the third position is kept but never shown
    private static final int SHOWN_SOFTKEYS = 2;
    // The label of the soft key that opens the command menu
    private static final String MENU_LABEL = "Menu";
    // The toolkit's answers from the command menu: an item chosen, the menu dismissed
    private static final int GUI_VALUE_CHANGED = 0x10009;
    private static final int GUI_COMMAND_OK = 0x1000A;
    private static final int GUI_COMMAND_CANCEL = 0x1000B;

    // The open command menu (null when none) and its commands by item
    private static KivoCommandMenu s_menu;
    private static Command[] s_menuCommands;
    // The key row whose press opened the menu: its release and click are not the menu's
    private static int s_openingKey = -1;

    private Command[] m_commands = new Command[0];
    // The commands on the soft keys at positions 1 to 3, as last shown
    private final Command[] m_softkeys = new Command[3];
    // The position 1 to 3 of the soft key that opens the menu, 0 when all commands fit
    private int m_menuKey;
    private CommandListener m_listener;
    private String m_title;
    private Ticker m_ticker;

    Displayable() {
    }

    public void setTitle(String s) {
        m_title = s;
    }

    public String getTitle() {
        return m_title;
    }

    public void setTicker(Ticker ticker) {
        Ticker old;
        synchronized (Display.s_eventLock) {
            old = m_ticker;
            m_ticker = ticker;
        }
        if (old != ticker && isShown()) {
            tickerChanged(old);
        }
    }

    public Ticker getTicker() {
        return m_ticker;
    }

    /** The area the displayable may draw in changed size: a MIDlet overrides this to hear it. */
    protected void sizeChanged(int w, int h) {
    }

    public void addCommand(Command cmd) {
        if (cmd == null) {
            throw new NullPointerException();
        }
        synchronized (s_softkeyLock) {
            Command[] commands = m_commands;
            for (int i = 0; i < commands.length; ++i) {
                if (commands[i] == cmd) {
                    return;
                }
            }
            Command[] more = new Command[commands.length + 1];
            System.arraycopy(commands, 0, more, 0, commands.length);
            more[commands.length] = cmd;
            m_commands = more;
            showCommandsIfCurrent();
        }
    }

    public void removeCommand(Command cmd) {
        synchronized (s_softkeyLock) {
            Command[] commands = m_commands;
            for (int i = 0; i < commands.length; ++i) {
                if (commands[i] == cmd) {
                    Command[] fewer = new Command[commands.length - 1];
                    System.arraycopy(commands, 0, fewer, 0, i);
                    System.arraycopy(commands, i + 1, fewer, i, fewer.length - i);
                    m_commands = fewer;
                    showCommandsIfCurrent();
                    return;
                }
            }
        }
    }

    public void setCommandListener(CommandListener l) {
        m_listener = l;
    }

    public boolean isShown() {
        return Display.s_current == this;
    }

    public int getWidth() {
        return Canvas.nativeGetScreenWidth();
    }

    public int getHeight() {
        return Canvas.nativeGetScreenHeight();
    }

    /** A key event of the UI event thread: kind 0 pressed, 1 released, 2 repeated. */
    void keyEvent(int kind, int code) {
    }

    /** A key of the UI event thread by its row of the key table. */
    void keyRowEvent(int kind, int row) {
        keyEvent(kind, translateKeyCode(row));
    }

    /** Runs the command at the listener, when there is one. */
    void fireCommand(Command command) {
        CommandListener listener = m_listener;
        if (listener != null && command != null) {
            listener.commandAction(command, this);
        }
    }

    /** A pen event of the UI event thread at (x, y) in the displayable's own coordinates. */
    /** A toolkit event for one of the displayable's components, before its response runs. */
    void guiEvent(KivoGUIEvent event) {
    }

    void pointerEvent(int kind, int x, int y) {
    }

    void showNotify() {
    }

    /** The ticker changed from old while the displayable is shown. */
    void tickerChanged(Ticker old) {
    }

    /** A step of the shown ticker, on the UI event thread. */
    void moveTicker() {
    }

    void hideNotify() {
    }

    /** After showNotify, once it is the current displayable: a Canvas asks for its paint. */
    void shown() {
    }

    /**
     * The commands the soft keys and the command menu offer: the displayable's own, to which a
     * Form adds those of its focused item. Called under the soft-key lock.
     */
    Command[] shownCommands() {
        return m_commands;
    }

    /** A command of shownCommands() that is not the displayable's own was chosen. */
    void itemCommandChosen(Command command) {
    }

    /** Chooses a command the soft keys or the menu offered: its listener hears it. */
    void commandChosen(Command command) {
        Command[] own;
        synchronized (s_softkeyLock) {
            own = m_commands;
        }
        for (int i = 0; i < own.length; ++i) {
            if (own[i] == command) {
                fireCommand(command);
                return;
            }
        }
        itemCommandChosen(command);
    }

    /** The display made this the current displayable: its commands take the soft keys. */
    void showCommands() {
        synchronized (s_softkeyLock) {
            showCommandsIfCurrent();
        }
    }

    /**
     * A key of the UI event thread on a soft key (key rows 21 to 23) that carries a command: its
     * press runs the command, and neither press nor release reaches the displayable as a key.
     */
    boolean softkeyEvent(int kind, int keyRow) {
        int position = keyRow - 20;
        if (position < 1 || position > 3) {
            return false;
        }
        Command command;
        boolean opensMenu;
        synchronized (s_softkeyLock) {
            command = m_softkeys[position - 1];
            opensMenu = position == m_menuKey;
        }
        if (opensMenu) {
            if (kind == 0) {
                s_openingKey = keyRow;
                openMenu();
            }
            return true;
        }
        if (command == null) {
            return false;
        }
        if (kind == 0) {
            commandChosen(command);
        }
        return true;
    }

    // Under the soft-key lock: only the current displayable's commands reach the soft keys.
    private void showCommandsIfCurrent() {
        // The open menu has the soft keys; the commands take them back when it closes
        if (!isShown() || menuOpen()) {
            return;
        }
        m_menuKey = placeCommands(shownCommands(), m_softkeys);
        _clearSoftkeyLabels();
        // A shown key without a command reads blank but stays live: it reaches the displayable
        // as a key (an empty label would switch the key off)
        for (int i = 0; i < SHOWN_SOFTKEYS; ++i) {
            String label = i + 1 == m_menuKey ? MENU_LABEL
                : m_softkeys[i] == null ? "" : softkeyLabel(m_softkeys[i]);
            _setSoftkeyLabel(i, label.length() == 0 ? " " : label);
        }
        nativePaintSoftkey();
    }

    /**
     * Lays the commands on the two soft keys. Commands are ranked by the handset's order of
     * command types, then by priority, then in the order they were added. The best ranked
     * dismissing command (BACK, CANCEL, STOP, EXIT) takes the right soft key and the best ranked
     * other one the left; a key left empty takes the best ranked command not yet placed. When
     * more commands than keys remain, the left key opens the command menu of all but the other
     * key's command: its position is the answer (0 when every command has a key).
     */
    static int placeCommands(Command[] commands, Command[] keys) {
        for (int i = 0; i < keys.length; ++i) {
            keys[i] = null;
        }
        Command[] ranked = rankCommands(commands);
        int left = softkeyPosition(101, 1);
        int right = softkeyPosition(104, 2);
        if (ranked.length > SHOWN_SOFTKEYS) {
            Command other = ranked[0];
            for (int i = 0; i < ranked.length; ++i) {
                if (isDismissing(ranked[i])) {
                    other = ranked[i];
                    break;
                }
            }
            keys[right - 1] = other;
            return left;
        }
        boolean[] placed = new boolean[ranked.length];
        for (int i = 0; i < ranked.length; ++i) {
            int key = isDismissing(ranked[i]) ? right : left;
            if (keys[key - 1] == null) {
                keys[key - 1] = ranked[i];
                placed[i] = true;
            }
        }
        for (int i = 0; i < ranked.length; ++i) {
            if (placed[i]) {
                continue;
            }
            if (keys[left - 1] == null) {
                keys[left - 1] = ranked[i];
            } else if (keys[right - 1] == null) {
                keys[right - 1] = ranked[i];
            } else {
                break;
            }
        }
        return 0;
    }

    // The menu's commands: the ranked ones but the command of the other soft key
    private Command[] menuCommands() {
        Command[] ranked = rankCommands(shownCommands());
        Command[] items = new Command[ranked.length];
        int n = 0;
        for (int i = 0; i < ranked.length; ++i) {
            boolean onKey = false;
            for (int k = 0; k < m_softkeys.length; ++k) {
                onKey |= m_softkeys[k] == ranked[i];
            }
            if (!onKey) {
                items[n++] = ranked[i];
            }
        }
        Command[] menu = new Command[n];
        System.arraycopy(items, 0, menu, 0, n);
        return menu;
    }

    /** Opens the toolkit's command menu over the displayable. */
    void openMenu() {
        synchronized (Display.s_eventLock) {
            if (s_menu != null) {
                return;
            }
            Command[] commands;
            synchronized (s_softkeyLock) {
                commands = menuCommands();
            }
            KivoCommandMenu menu = new KivoCommandMenu(KivoComponent.AS_LIST_IMPLICIT);
            for (int i = 0; i < commands.length; ++i) {
                menu.insertItem(i);
                menu.setText(i, softkeyLabel(commands[i]));
            }
            s_menu = menu;
            s_menuCommands = commands;
            Canvas.nativeUpdateScreenInfo();
            menu.setLocation(0, 0);
            menu.setSize(getWidth(), getHeight());
            int graphics = KivoComponent.getGraphics();
            menu.show(graphics);
            if (commands.length > 0) {
                menu.setFocusedIndex(0);
            }
            menu.setState(3);
            menu.paint(graphics);
        }
    }

    /** Whether the command menu is open: it takes the keys, the pen and its own events. */
    static boolean menuOpen() {
        return s_menu != null;
    }

    /** A key while the menu is open. */
    static void menuKeyEvent(int kind, int row) {
        KivoCommandMenu menu = s_menu;
        if (row == s_openingKey) {
            // Kinds 1 release, 3 click: the click ends the opening key's stroke
            if (kind != 0) {
                if (kind == 3) {
                    s_openingKey = -1;
                }
                return;
            }
            s_openingKey = -1;
        }
        if (menu != null) {
            menu.processKeyEvent(kind, row, (char) 0);
        }
    }

    /** A pen event while the menu is open, at (x, y) on the screen. */
    static void menuPointerEvent(int kind, int x, int y) {
        KivoCommandMenu menu = s_menu;
        if (menu != null) {
            menu.processPointerEvent(kind, 0, x - menu.getX(), y - menu.getY());
        }
    }

    /**
     * A toolkit event while the menu is open: true when it was the menu's. A choice closes the
     * menu and runs the command; a dismissal only closes it.
     */
    boolean menuEvent(KivoGUIEvent event) {
        KivoCommandMenu menu = s_menu;
        if (menu == null || event.componentHandle != menu.getHandle()) {
            return false;
        }
        Command chosen = null;
        if (event.eventID == GUI_VALUE_CHANGED) {
            int index = event.param1;
            if (index >= 0 && index < s_menuCommands.length) {
                chosen = s_menuCommands[index];
            }
        } else if (event.eventID != GUI_COMMAND_OK && event.eventID != GUI_COMMAND_CANCEL) {
            return true;
        }
        closeMenu();
        if (chosen != null) {
            commandChosen(chosen);
        }
        return true;
    }

    /** Closes the open menu: the displayable's soft keys and screen come back. */
    void closeMenu() {
        KivoCommandMenu menu = s_menu;
        if (menu == null) {
            return;
        }
        s_menu = null;
        s_menuCommands = null;
        menu.hide();
        menu.delete();
        showCommands();
        if (isShown()) {
            redraw();
        }
    }

    /** The display shows another displayable: the open menu goes without a trace. */
    static void discardMenu() {
        KivoCommandMenu menu = s_menu;
        if (menu != null) {
            s_menu = null;
            s_menuCommands = null;
            menu.hide();
            menu.delete();
        }
    }

    /** The whole displayable drawn again, after the menu covered it. */
    void redraw() {
    }

    private static Command[] rankCommands(Command[] commands) {
        Command[] ranked = new Command[commands.length];
        System.arraycopy(commands, 0, ranked, 0, commands.length);
        // Insertion sort: stable, so equal commands keep the order they were added in
        for (int i = 1; i < ranked.length; ++i) {
            Command c = ranked[i];
            int j = i - 1;
            while (j >= 0 && ranksBefore(c, ranked[j])) {
                ranked[j + 1] = ranked[j];
                --j;
            }
            ranked[j + 1] = c;
        }
        return ranked;
    }

    private static boolean ranksBefore(Command a, Command b) {
        int ra = typeRank(a.getCommandType());
        int rb = typeRank(b.getCommandType());
        return ra != rb ? ra < rb : a.getPriority() < b.getPriority();
    }

    private static int typeRank(int type) {
        if (s_commandOrder == null) {
            s_commandOrder = _getCommandOrder();
        }
        int[] order = s_commandOrder;
        return order != null && type >= 0 && type < order.length ? order[type] : type;
    }

    private static boolean isDismissing(Command c) {
        int type = c.getCommandType();
        return type == Command.BACK || type == Command.CANCEL || type == Command.STOP
            || type == Command.EXIT;
    }

    // The position 1 to 3 of the soft key whose key code the handset gives for the selector
    private static int softkeyPosition(int selector, int otherwise) {
        int code = _getSoftkeyCode(selector);
        return code >= 21 && code <= 23 ? code - 20 : otherwise;
    }

    // The long label where it fits on the key
    private static String softkeyLabel(Command c) {
        String label = c.getLongLabel();
        if (label != null && label.length() > 0 && label.length() <= SOFTKEY_LABEL_MAX) {
            return label;
        }
        return c.getLabel();
    }

    static native boolean nativeSetFullScreenMode(boolean on);

    static native boolean nativeGetFullScreenMode();

    static native void _setSoftkeyLabel(int index, String label);

    static native void _clearSoftkeyLabels();

    static native void nativePaintSoftkey();

    static native void _setFocusState(int state);

    static native void _setScrollState(int state);

    static native void _setScrollPosition(int x, int y, int width, int height, int total);

    static native int _getSoftkeyCode(int selector);

    static native int translateKeyCode(int keyIndex);

    static native int _getPlatformKeyCode(int keyCode);

    static native int _getExtraKeyBase();

    static native void _setTickerMode(int mode);

    static native boolean _hasNativeTitle();

    static native boolean _hasNativeTicker();

    static native int[] _getCommandOrder();
}
