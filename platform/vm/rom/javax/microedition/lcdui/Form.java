package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoLabel;
import com.mivrel.kivo.KivoTitle;

/**
 * A screen of items in a column under the title, each drawn by its toolkit components. The up
 * and down keys move the focus between the items that take it; a column taller than the screen
 * scrolls by whole items, with a scroll bar at the right edge. The bar is drawn here: showing the
 * toolkit's screen scroll bar opens its native control, which takes the VM window's focus.
 */
public class Form extends Screen {
    static final int SCROLL_BAR_WIDTH = 6;
    private static final int GUI_RELEASE_SCREEN = 0x10005;
    private static final int KEY_UP = 17;
    private static final int KEY_DOWN = 19;
    private static final int KEY_SELECT = 20;
    private static final int KIND_CLICK = 3;
    private static final int KIND_REPEAT = 2;

    private Item[] m_items = new Item[4];
    private int m_count;
    private int m_focus = -1;
    private int m_top; // the first item shown
    private ItemStateListener m_stateListener;
    private KivoTitle m_measure;
    // The scroll bar's range, page and position in pixels of the column, as last laid out
    private int m_total;
    private int m_before;
    private OnScreenGraphics m_screen;
    private boolean m_laidOut;
    private int m_laidOutTop = -1; // the title's height at the last layout

    public Form(String title) {
        setTitle(title);
    }

    public Form(String title, Item[] items) {
        setTitle(title);
        if (items != null) {
            for (int i = 0; i < items.length; ++i) {
                if (items[i] == null) {
                    throw new NullPointerException();
                }
                if (items[i].m_owner != null) {
                    throw new IllegalStateException();
                }
            }
            for (int i = 0; i < items.length; ++i) {
                append(items[i]);
            }
        }
    }

    public int append(Item item) {
        synchronized (Display.s_eventLock) {
            int at = m_count;
            insert(at, item);
            return at;
        }
    }

    public int append(String str) {
        if (str == null) {
            throw new NullPointerException();
        }
        return append(new StringItem(null, str));
    }

    public int append(Image img) {
        if (img == null) {
            throw new NullPointerException();
        }
        return append(new ImageItem(null, img, Item.LAYOUT_DEFAULT, null));
    }

    public void insert(int itemNum, Item item) {
        synchronized (Display.s_eventLock) {
            if (itemNum < 0 || itemNum > m_count) {
                throw new IndexOutOfBoundsException();
            }
            own(item);
            if (m_count == m_items.length) {
                Item[] more = new Item[m_count * 2];
                System.arraycopy(m_items, 0, more, 0, m_count);
                m_items = more;
            }
            System.arraycopy(m_items, itemNum, m_items, itemNum + 1, m_count - itemNum);
            m_items[itemNum] = item;
            ++m_count;
            if (m_focus >= itemNum) {
                ++m_focus;
            }
            if (m_focus == -1 && item.focusable()) {
                setFocus(itemNum);
            }
        }
        relayout();
    }

    public void delete(int itemNum) {
        synchronized (Display.s_eventLock) {
            Item.checkIndex(itemNum, m_count);
            Item gone = m_items[itemNum];
            if (m_focus == itemNum) {
                gone.focusChanged(false);
                m_focus = -1;
            }
            disown(gone);
            System.arraycopy(m_items, itemNum + 1, m_items, itemNum, m_count - itemNum - 1);
            m_items[--m_count] = null;
            if (m_focus > itemNum) {
                --m_focus;
            }
            if (m_top > 0 && m_top >= m_count) {
                m_top = m_count - 1;
            }
            if (m_focus == -1) {
                setFocus(nextFocusable(itemNum - 1, 1));
            }
        }
        showCommands();
        relayout();
    }

    public void deleteAll() {
        synchronized (Display.s_eventLock) {
            for (int i = 0; i < m_count; ++i) {
                disown(m_items[i]);
                m_items[i] = null;
            }
            m_count = 0;
            m_focus = -1;
            m_top = 0;
        }
        showCommands();
        relayout();
    }

    public void set(int itemNum, Item item) {
        synchronized (Display.s_eventLock) {
            Item.checkIndex(itemNum, m_count);
            if (item == null) {
                throw new NullPointerException();
            }
            if (m_items[itemNum] == item) {
                return;
            }
            own(item);
            Item gone = m_items[itemNum];
            boolean focused = m_focus == itemNum;
            if (focused) {
                gone.focusChanged(false);
                m_focus = -1;
            }
            disown(gone);
            m_items[itemNum] = item;
            if (focused || m_focus == -1) {
                setFocus(item.focusable() ? itemNum : nextFocusable(itemNum, 1));
            }
        }
        showCommands();
        relayout();
    }

    public Item get(int itemNum) {
        synchronized (Display.s_eventLock) {
            Item.checkIndex(itemNum, m_count);
            return m_items[itemNum];
        }
    }

    public void setItemStateListener(ItemStateListener iListener) {
        m_stateListener = iListener;
    }

    public int size() {
        return m_count;
    }

    public int getWidth() {
        return super.getWidth();
    }

    public int getHeight() {
        return super.getHeight();
    }

    // ---- the items' side ----------------------------------------------------------------------

    /** The user changed the item, or the MIDlet said so: the listener hears it. */
    void itemStateChanged(Item item) {
        ItemStateListener listener = m_stateListener;
        if (listener != null) {
            listener.itemStateChanged(item);
        }
    }

    void itemChanged(Item item) {
        synchronized (Display.s_eventLock) {
            // An item that came to take the focus takes it when the form had none to give
            if (m_focus == -1 && item.focusable()) {
                setFocus(indexOf(item));
            } else if (m_focus != -1 && m_items[m_focus] == item && !item.focusable()) {
                item.focusChanged(false);
                m_focus = -1;
                setFocus(nextFocusable(indexOf(item), 1));
            }
        }
        relayout();
    }

    void itemCommandsChanged(Item item) {
        itemChanged(item);
        showCommands();
    }

    /** Display.setCurrentItem: the focus goes to the item, which is scrolled into view. */
    void focusItem(Item item) {
        synchronized (Display.s_eventLock) {
            int at = indexOf(item);
            if (at != -1 && item.focusable()) {
                setFocus(at);
            }
            if (at != -1) {
                scrollTo(at);
            }
        }
        showCommands();
        relayout();
    }

    // Under the soft-key lock, which is taken inside the event lock elsewhere: the focus is read
    // without the event lock, so the two are never taken in the other order
    Command[] shownCommands() {
        Command[] own = super.shownCommands();
        Item[] column = m_items;
        int focus = m_focus;
        Item focused = focus >= 0 && focus < column.length ? column[focus] : null;
        if (focused == null || focused.commands().length == 0) {
            return own;
        }
        Command[] items = focused.commands();
        Command[] all = new Command[own.length + items.length];
        System.arraycopy(own, 0, all, 0, own.length);
        System.arraycopy(items, 0, all, own.length, items.length);
        return all;
    }

    void itemCommandChosen(Command command) {
        Item focused = focusedItem();
        if (focused == null) {
            return;
        }
        Command[] commands = focused.commands();
        for (int i = 0; i < commands.length; ++i) {
            if (commands[i] == command) {
                focused.fireCommand(command);
                return;
            }
        }
    }

    // ---- the screen's side --------------------------------------------------------------------

    void showNotify() {
        synchronized (Display.s_eventLock) {
            Canvas.nativeUpdateScreenInfo();
            m_laidOut = true;
            if (m_focus == -1) {
                setFocus(nextFocusable(-1, 1));
            }
            layout();
            if (m_focus != -1) {
                m_items[m_focus].focusShown(true);
            }
        }
        super.showNotify();
    }

    void hideNotify() {
        synchronized (Display.s_eventLock) {
            m_laidOut = false;
            if (m_focus != -1) {
                m_items[m_focus].focusShown(false);
            }
            for (int i = 0; i < m_count; ++i) {
                hide(m_items[i]);
            }
        }
        super.hideNotify();
    }

    void keyRowEvent(int kind, int row) {
        Item focused;
        int taken = 0;
        synchronized (Display.s_eventLock) {
            focused = focusedItem();
            if (focused != null) {
                KivoComponent content = focused.content();
                if (content != null && focused.takesKeys()) {
                    taken = content.processKeyEvent(kind, row, (char) 0);
                }
                if (focused.keyRow(kind, row, taken)) {
                    return;
                }
            }
            if ((kind == KIND_CLICK || kind == KIND_REPEAT) && (row == KEY_UP || row == KEY_DOWN)) {
                moveFocus(row == KEY_DOWN ? 1 : -1);
                return;
            }
        }
        if (kind == KIND_CLICK && row == KEY_SELECT && focused != null && focused.selectsDefault()) {
            focused.fireCommand(focused.defaultCommand());
        }
    }

    void pointerEvent(int kind, int x, int y) {
        synchronized (Display.s_eventLock) {
            for (int i = m_top; i < m_count; ++i) {
                Item item = m_items[i];
                if (!item.contains(x, y)) {
                    continue;
                }
                if (kind == 0 && i != m_focus && item.focusable()) {
                    moveFocusTo(i);
                }
                if (i == m_focus) {
                    item.pointerAt(kind, x - item.m_x, y - item.m_y);
                }
                return;
            }
        }
    }

    void componentEvent(KivoGUIEvent event) {
        Item changed = null;
        if (event.eventID == GUI_RELEASE_SCREEN) {
            // A pop-up or an editor that had the screen gives it back: the soft keys are the
            // form's again
            showCommands();
        }
        synchronized (Display.s_eventLock) {
            for (int i = 0; i < m_count; ++i) {
                KivoComponent content = m_items[i].content();
                if (content != null && content.getHandle() == event.componentHandle) {
                    if (m_items[i].componentEvent(event)) {
                        changed = m_items[i];
                    }
                    break;
                }
            }
        }
        if (changed != null) {
            itemStateChanged(changed);
        }
    }

    /** The title bar by Screen, then the items over the rest of the screen. */
    void repaintScreen() {
        super.repaintScreen();
        if (!isShown()) {
            return;
        }
        synchronized (Display.s_eventLock) {
            // A new title may be of another height
            if (m_laidOut && titleHeight() != m_laidOutTop) {
                layout();
            }
            int width = getWidth();
            int height = getHeight();
            if (m_screen == null || m_screen.WIDTH != width || m_screen.HEIGHT != height) {
                m_screen = new OnScreenGraphics(width, height);
            }
            int top = titleHeight();
            int graphics = KivoComponent.getGraphics();
            m_screen.nativeLockScreen();
            try {
                m_screen.setColor(0xFFFFFF);
                m_screen.fillRect(0, top, width, height - top);
                for (int i = m_top; i < m_count; ++i) {
                    Item item = m_items[i];
                    KivoLabel label = item.labelPeer();
                    if (label != null) {
                        label.paint(graphics);
                    }
                    KivoComponent content = item.content();
                    if (content != null) {
                        content.paint(graphics);
                    }
                    if (item instanceof CustomItem) {
                        ((CustomItem) item).paintOn(m_screen);
                    }
                }
                paintScrollBar(top, width, height);
            } finally {
                m_screen.nativeUnlock(true);
            }
        }
    }

    // ---- layout -------------------------------------------------------------------------------

    private void relayout() {
        synchronized (Display.s_eventLock) {
            if (!m_laidOut || !isShown()) {
                return;
            }
            layout();
        }
        repaintScreen();
    }

    // Places the items from the first shown one down; those above it and below the screen are
    // hidden
    private void layout() {
        int width = getWidth();
        int height = getHeight();
        int top = titleHeight();
        m_laidOutTop = top;
        int graphics = KivoComponent.getGraphics();
        int column = Item.formWidth();
        int total = 0;
        int before = 0;
        int y = top;
        for (int i = 0; i < m_count; ++i) {
            Item item = m_items[i];
            int itemHeight = itemHeight(item);
            total += itemHeight;
            if (i < m_top) {
                before += itemHeight;
                hide(item);
                continue;
            }
            if (y >= height) {
                hide(item);
                continue;
            }
            KivoLabel label = item.labelPeer();
            int labelHeight = item.labelHeight();
            if (label != null) {
                label.setLocation(0, y);
                label.setSize(column, labelHeight);
                label.show(graphics);
            }
            int contentWidth = item.fillsWidth() ? column : Math.min(column, contentWidth(item));
            int contentX = x(item, contentWidth, column);
            item.placed(contentX, y + labelHeight, contentWidth, itemHeight - labelHeight);
            KivoComponent content = item.content();
            if (content != null) {
                content.setLocation(contentX, y + labelHeight);
                content.setSize(contentWidth, itemHeight - labelHeight);
                content.show(graphics);
            }
            item.shownChanged(true);
            y += itemHeight;
        }
        m_total = total;
        m_before = before;
    }

    // A grey track at the right edge with a black thumb over the part shown
    private void paintScrollBar(int top, int width, int height) {
        int page = height - top;
        if (m_total <= page || page <= 0) {
            return;
        }
        int x = width - SCROLL_BAR_WIDTH;
        m_screen.setColor(0xDFDFDF);
        m_screen.fillRect(x, top, SCROLL_BAR_WIDTH, page);
        int thumb = Math.max(4, page * page / m_total);
        int at = top + (page - thumb) * Math.min(m_before, m_total - page) / (m_total - page);
        m_screen.setColor(0x000000);
        m_screen.fillRect(x + 1, at, SCROLL_BAR_WIDTH - 2, thumb);
    }

    private static int itemHeight(Item item) {
        int locked = item.lockedHeight();
        int content = locked != -1 ? locked : item.contentPreferredHeight();
        return Math.max(content, item.contentMinimumHeight()) + item.labelHeight();
    }

    private static int contentWidth(Item item) {
        int width = item.contentPreferredWidth();
        return Math.max(width, item.contentMinimumWidth());
    }

    private static int x(Item item, int contentWidth, int column) {
        int horizontal = item.getLayout() & Item.LAYOUT_CENTER;
        if (horizontal == Item.LAYOUT_RIGHT) {
            return column - contentWidth;
        }
        if (horizontal == Item.LAYOUT_CENTER) {
            return (column - contentWidth) / 2;
        }
        return 0;
    }

    private int titleHeight() {
        if (m_measure == null) {
            m_measure = new KivoTitle(KivoComponent.AS_TITLE);
        }
        String title = getTitle();
        m_measure.setText(title == null ? "" : title);
        return m_measure.getPreferredHeight();
    }

    private static void hide(Item item) {
        KivoLabel label = item.labelPeer();
        if (label != null) {
            label.hide();
        }
        KivoComponent content = item.content();
        if (content != null) {
            content.hide();
        }
        item.m_width = 0; // the pen finds it no more
        item.shownChanged(false);
    }

    // ---- focus --------------------------------------------------------------------------------

    private Item focusedItem() {
        synchronized (Display.s_eventLock) {
            return m_focus == -1 ? null : m_items[m_focus];
        }
    }

    private int indexOf(Item item) {
        for (int i = 0; i < m_count; ++i) {
            if (m_items[i] == item) {
                return i;
            }
        }
        return -1;
    }

    // The next item from `from` in the direction that takes the focus; -1 for none
    private int nextFocusable(int from, int step) {
        for (int i = from + step; i >= 0 && i < m_count; i += step) {
            if (m_items[i].focusable()) {
                return i;
            }
        }
        return -1;
    }

    private void setFocus(int index) {
        if (index == m_focus) {
            return;
        }
        if (m_focus != -1) {
            m_items[m_focus].focusChanged(false);
        }
        m_focus = index;
        if (index != -1) {
            m_items[index].focusChanged(true);
        }
    }

    // The up or down key: the focus goes to the next item that takes it. Items between that do
    // not take it scroll into view on the way; with none further, the form scrolls on.
    private void moveFocus(int step) {
        int next = nextFocusable(m_focus == -1 ? (step > 0 ? -1 : m_count) : m_focus, step);
        if (next != -1 && shownAfterScroll(next, step)) {
            moveFocusTo(next);
            return;
        }
        int oldTop = m_top;
        if (step > 0 && !lastShown()) {
            ++m_top;
        } else if (step < 0 && m_top > 0) {
            --m_top;
        }
        if (oldTop != m_top) {
            relayout();
        }
    }

    private void moveFocusTo(int index) {
        setFocus(index);
        scrollTo(index);
        relayout();
        showCommands();
    }

    // Whether moving to the item keeps the items between in view: within a screen's height
    private boolean shownAfterScroll(int next, int step) {
        int area = getHeight() - titleHeight();
        int from = m_focus == -1 ? (step > 0 ? m_top : m_top) : m_focus;
        int lo = Math.min(from, next);
        int hi = Math.max(from, next);
        int between = 0;
        for (int i = lo + 1; i < hi; ++i) {
            between += itemHeight(m_items[i]);
        }
        return between < area;
    }

    // Scrolls so that the item is shown whole when it fits
    private void scrollTo(int index) {
        if (index < m_top) {
            m_top = index;
            return;
        }
        int area = getHeight() - titleHeight();
        while (m_top < index) {
            int height = 0;
            for (int i = m_top; i <= index; ++i) {
                height += itemHeight(m_items[i]);
            }
            if (height <= area) {
                break;
            }
            ++m_top;
        }
    }

    // Whether the last item's bottom is on the screen
    private boolean lastShown() {
        int area = getHeight() - titleHeight();
        int height = 0;
        for (int i = m_top; i < m_count; ++i) {
            height += itemHeight(m_items[i]);
        }
        return height <= area;
    }

    private void own(Item item) {
        if (item == null) {
            throw new NullPointerException();
        }
        if (item.m_owner != null) {
            throw new IllegalStateException();
        }
        item.m_owner = this;
    }

    private static void disown(Item item) {
        hide(item);
        item.m_owner = null;
    }
}
