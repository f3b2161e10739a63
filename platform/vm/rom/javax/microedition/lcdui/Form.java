package javax.microedition.lcdui;

import com.mivrel.kivo.KivoComponent;
import com.mivrel.kivo.KivoLabel;
import com.mivrel.kivo.KivoTitle;

/**
 * A screen of items under the title, laid out in rows: side by side while they fit, each row
 * aligned and its items placed in its height as their layout directives say; each item is drawn
 * by its toolkit components. The up and down keys move the focus between the items that take it
 * in reading order; a form taller than the screen scrolls by whole rows, with a scroll bar at the
 * right edge. The bar is drawn here: showing the toolkit's screen scroll bar opens its native
 * control, which takes the VM window's focus.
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
    private int m_top; // the first row shown
    private int m_firstShown; // its first item
    // The rows as last laid out, in the column's coordinates: each row's first item and top, and
    // each item's box (label and content)
    private int m_rows;
    private int[] m_rowFirst = new int[4];
    private int[] m_rowY = new int[4];
    private int[] m_itemX = new int[4];
    private int[] m_itemY = new int[4];
    private int[] m_itemW = new int[4];
    private int[] m_itemH = new int[4];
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

    // The screen's size is read afresh: a form not shown yet answers it too
    public int getWidth() {
        Canvas.nativeUpdateScreenInfo();
        return super.getWidth();
    }

    public int getHeight() {
        Canvas.nativeUpdateScreenInfo();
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
            for (int i = m_firstShown; i < m_count; ++i) {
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
                for (int i = m_firstShown; i < m_count; ++i) {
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

    // Places the rows from the first shown one down; the items of rows above it and below the
    // screen are hidden
    private void layout() {
        int height = getHeight();
        int top = titleHeight();
        m_laidOutTop = top;
        computeRows();
        int graphics = KivoComponent.getGraphics();
        int shift = m_rows == 0 ? 0 : top - m_rowY[m_top];
        for (int r = 0; r < m_rows; ++r) {
            int end = r + 1 < m_rows ? m_rowFirst[r + 1] : m_count;
            boolean shown = r >= m_top && m_rowY[r] + shift < height;
            for (int i = m_rowFirst[r]; i < end; ++i) {
                if (shown) {
                    place(m_items[i], i, shift, graphics);
                } else {
                    hide(m_items[i]);
                }
            }
        }
        m_before = m_rows == 0 ? 0 : m_rowY[m_top];
        m_firstShown = m_rows == 0 ? 0 : m_rowFirst[m_top];
    }

    // The item's label over its content in the box the row gave it, moved down by shift
    private void place(Item item, int i, int shift, int graphics) {
        int x = m_itemX[i];
        int y = m_itemY[i] + shift;
        int width = m_itemW[i];
        KivoLabel label = item.labelPeer();
        int labelHeight = item.labelHeight(width);
        if (label != null) {
            label.setLocation(x, y);
            label.setSize(width, labelHeight);
            label.show(graphics);
        }
        int contentWidth = fills(item) ? width : Math.min(width, contentWidth(item));
        int contentX = x + x(item, contentWidth, width);
        int contentHeight = m_itemH[i] - labelHeight;
        item.placed(contentX, y + labelHeight, contentWidth, contentHeight);
        KivoComponent content = item.content();
        if (content != null) {
            content.setLocation(contentX, y + labelHeight);
            content.setSize(contentWidth, contentHeight);
            content.show(graphics);
        }
        item.shownChanged(true);
    }

    // Lays the items out in rows of the column's width, in the column's coordinates: an item
    // joins the row while it fits and no row break comes before it
    private void computeRows() {
        int column = Item.formWidth();
        if (m_itemX.length < m_count) {
            m_itemX = new int[m_items.length];
            m_itemY = new int[m_items.length];
            m_itemW = new int[m_items.length];
            m_itemH = new int[m_items.length];
            m_rowFirst = new int[m_items.length];
            m_rowY = new int[m_items.length];
        }
        m_rows = 0;
        int alignment = Item.LAYOUT_LEFT;
        int y = 0;
        int first = 0;
        int used = 0;
        for (int i = 0; i < m_count; ++i) {
            Item item = m_items[i];
            int horizontal = item.getLayout() & Item.LAYOUT_CENTER;
            int width = startWidth(item, column);
            if (i > first
                    && (breaksAfter(m_items[i - 1]) || breaksBefore(item, horizontal, alignment)
                            || used + width > column)) {
                y += closeRow(first, i, alignment, y, column);
                first = i;
                used = 0;
            }
            if (horizontal != Item.LAYOUT_DEFAULT) {
                alignment = horizontal;
            }
            m_itemW[i] = width;
            used += width;
        }
        if (m_count > first) {
            y += closeRow(first, m_count, alignment, y, column);
        }
        m_total = y;
        if (m_top >= m_rows) {
            m_top = Math.max(0, m_rows - 1);
        }
    }

    // Shares the row's room among its items, aligns them, and gives the row the height of its
    // tallest item; returns that height
    private int closeRow(int first, int end, int alignment, int y, int column) {
        int extra = column;
        for (int i = first; i < end; ++i) {
            extra -= m_itemW[i];
        }
        // Shrinkable items grow back towards their preferred widths first
        for (int i = first; i < end && extra > 0; ++i) {
            if ((m_items[i].getLayout() & Item.LAYOUT_SHRINK) != 0) {
                int grow = Math.min(extra, preferredWidth(m_items[i], column) - m_itemW[i]);
                if (grow > 0) {
                    m_itemW[i] += grow;
                    extra -= grow;
                }
            }
        }
        int expanding = 0;
        for (int i = first; i < end; ++i) {
            if (expands(m_items[i])) {
                ++expanding;
            }
        }
        if (expanding > 0 && extra > 0) {
            int share = extra / expanding;
            int left = extra - share * expanding;
            for (int i = first; i < end; ++i) {
                if (expands(m_items[i])) {
                    m_itemW[i] += share + (left-- > 0 ? 1 : 0);
                }
            }
            extra = 0;
        }
        int x = alignment == Item.LAYOUT_RIGHT ? extra
                : alignment == Item.LAYOUT_CENTER ? extra / 2 : 0;
        int rowHeight = 0;
        for (int i = first; i < end; ++i) {
            Item item = m_items[i];
            boolean vshrink = (item.getLayout() & Item.LAYOUT_VSHRINK) != 0;
            m_itemH[i] = itemHeight(item, m_itemW[i]);
            int claim = vshrink ? minimumHeight(item, m_itemW[i]) : m_itemH[i];
            rowHeight = Math.max(rowHeight, claim);
        }
        for (int i = first; i < end; ++i) {
            int layout = m_items[i].getLayout();
            if ((layout & Item.LAYOUT_VEXPAND) != 0) {
                m_itemH[i] = rowHeight;
            }
            m_itemH[i] = Math.min(m_itemH[i], rowHeight);
            int vertical = layout & Item.LAYOUT_VCENTER;
            int room = rowHeight - m_itemH[i];
            m_itemY[i] = y + (vertical == Item.LAYOUT_TOP ? 0
                    : vertical == Item.LAYOUT_VCENTER ? room / 2 : room);
            m_itemX[i] = x;
            x += m_itemW[i];
        }
        m_rowFirst[m_rows] = first;
        m_rowY[m_rows] = y;
        ++m_rows;
        return rowHeight;
    }

    // An item MIDP 1.0 placed on a row of its own keeps it unless it asks for the newer layout
    private static boolean ownRow(Item item) {
        return (item.getLayout() & Item.LAYOUT_2) == 0
                && (item instanceof ChoiceGroup || item instanceof DateField
                        || item instanceof Gauge || item instanceof TextField);
    }

    private static boolean breaksBefore(Item item, int horizontal, int alignment) {
        if ((item.getLayout() & Item.LAYOUT_NEWLINE_BEFORE) != 0 || ownRow(item)) {
            return true;
        }
        if (horizontal != Item.LAYOUT_DEFAULT && horizontal != alignment) {
            return true;
        }
        return item instanceof StringItem && text(item).startsWith("\n");
    }

    private static boolean breaksAfter(Item item) {
        if ((item.getLayout() & Item.LAYOUT_NEWLINE_AFTER) != 0 || ownRow(item)) {
            return true;
        }
        return item instanceof StringItem && text(item).endsWith("\n");
    }

    private static String text(Item item) {
        String text = ((StringItem) item).getText();
        return text == null ? "" : text;
    }

    // An item on a row of its own that fills the width takes the row's room as an expanding one
    private static boolean expands(Item item) {
        return (item.getLayout() & Item.LAYOUT_EXPAND) != 0 || (item.fillsWidth() && ownRow(item));
    }

    // Whether the content takes its item's whole width: an expanding or shrinking item's width is
    // the content's
    private static boolean fills(Item item) {
        return item.fillsWidth()
                || (item.getLayout() & (Item.LAYOUT_EXPAND | Item.LAYOUT_SHRINK)) != 0;
    }

    // The width an item claims in its row: its minimum when it may shrink
    private static int startWidth(Item item, int column) {
        if ((item.getLayout() & Item.LAYOUT_SHRINK) != 0) {
            return Math.min(item.getMinimumWidth(), column);
        }
        return preferredWidth(item, column);
    }

    private static int preferredWidth(Item item, int column) {
        return Math.min(item.getPreferredWidth(), column);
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

    // The label over the content, both at the item's width in its row
    private static int itemHeight(Item item, int width) {
        int locked = item.lockedHeight();
        int contentWidth = fills(item) ? width : Math.min(width, contentWidth(item));
        int content = locked != -1 ? locked : item.contentPreferredHeight(contentWidth);
        return Math.max(content, item.contentMinimumHeight()) + item.labelHeight(width);
    }

    private static int minimumHeight(Item item, int width) {
        return item.contentMinimumHeight() + item.labelHeight(width);
    }

    private static int contentWidth(Item item) {
        int locked = item.lockedWidth();
        int width = locked != -1 ? locked : item.contentPreferredWidth();
        return Math.max(width, item.contentMinimumWidth());
    }

    private static int x(Item item, int contentWidth, int width) {
        int horizontal = item.getLayout() & Item.LAYOUT_CENTER;
        if (horizontal == Item.LAYOUT_RIGHT) {
            return width - contentWidth;
        }
        if (horizontal == Item.LAYOUT_CENTER) {
            return (width - contentWidth) / 2;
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

    // Whether moving to the item keeps the rows between in view: within a screen's height
    private boolean shownAfterScroll(int next, int step) {
        computeRows();
        int area = getHeight() - titleHeight();
        int from = m_focus == -1 ? m_top : rowOf(m_focus);
        int to = rowOf(next);
        int lo = Math.min(from, to);
        int hi = Math.max(from, to);
        int between = lo + 1 < hi ? m_rowY[hi] - m_rowY[lo + 1] : 0;
        return between < area;
    }

    // Scrolls by whole rows so that the item's row is shown whole when it fits
    private void scrollTo(int index) {
        computeRows();
        int row = rowOf(index);
        if (row < m_top) {
            m_top = row;
            return;
        }
        int area = getHeight() - titleHeight();
        while (m_top < row && rowBottom(row) - m_rowY[m_top] > area) {
            ++m_top;
        }
    }

    // Whether the last row's bottom is on the screen
    private boolean lastShown() {
        computeRows();
        if (m_rows == 0 || m_top >= m_rows) {
            return true;
        }
        return m_total - m_rowY[m_top] <= getHeight() - titleHeight();
    }

    private int rowOf(int index) {
        int row = 0;
        while (row + 1 < m_rows && m_rowFirst[row + 1] <= index) {
            ++row;
        }
        return row;
    }

    private int rowBottom(int row) {
        return row + 1 < m_rows ? m_rowY[row + 1] : m_total;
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
