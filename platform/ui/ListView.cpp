// The list view "SysListView32" in report mode (see ListView.h for the layout of its rows):
// columns, rows with texts, an image and item data, selection and focus states with their
// LVN_ITEMCHANGING / LVN_ITEMCHANGED notifications, keys, taps, and the window scroll bar of a
// WS_VSCROLL list (range: the rows; page: the rows that fit; position: the top row).
//
// Without LVS_SHAREIMAGELISTS the list view destroys its image lists when it goes, as on the
// handset. A tap on empty space below the rows changes nothing.
#include "platform/ui/ControlBase.h"

#include "platform/ui/Dialogs.h"
#include "platform/win/Text.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Keeps the columns and rows of a list control in two vectors and turns window messages into
// changes of them, notifications to the parent and painting. OnMessage is the entry: it checks
// pointers and indices, then hands over to a method that changes the vectors, the top row or the
// state bits and asks for a redraw. Selection and focus live as bits in the rows and change
// through ChangeState, which tells the parent before and after. Notifications are answered before
// the code goes on, so a parent may add or remove rows meanwhile; indices are checked again
// afterwards. Row height, page size and top row depend on each other, so a change of one is
// followed by ScrollTo and UpdateScrollBar.
constexpr int kMinRowHeight = 20;
constexpr int kTextMargin = 4;
constexpr int kIconMargin = 2;

// The format is an LVCFMT value that PaintRow applies to the cells; the header text is drawn
// left-aligned whatever it says.
struct Column {
    std::u16string text;
    int width = 0;
    int format = LVCFMT_LEFT;
};

struct Item {
    // May be shorter than the column list, because appending a column does not lengthen the rows
    // already there; readers take a missing entry as empty. InsertItem gives it at least one
    // entry, so texts[0] can be read without a check.
    std::vector<std::u16string> texts; // one per column; column 0 is the item's own
    // Index into the small image list. A row inserted without LVIF_IMAGE shows image 0; a negative
    // index draws no image but the icon's space stays.
    int image = 0;
    LPARAM data = 0;
    // LVIS_ bits. Change them through ChangeState, or the parent gets no notification and a second
    // row could end up with the focus.
    UINT state = 0;
    // Counted in small-icon widths, so it has no effect while there is no small image list.
    int indent = 0;
};

class ListViewControl : public Control {
public:
    explicit ListViewControl(HWND hwnd)
        : Control(hwnd, ControlKind::ListView)
    {
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Snapshot(ControlSnapshot& snapshot) const override;

private:
    int Count() const { return static_cast<int>(m_items.size()); }
    bool Valid(int item) const { return item >= 0 && item < Count(); }
    bool SingleSelection() const { return (Style() & LVS_SINGLESEL) != 0; }
    int RowHeight() const;
    int HeaderHeight() const;
    int CountPerPage() const;
    int TotalWidth() const;
    RECT ClientRect() const;
    RECT RowRect(int item) const;
    POINT SmallIconSize() const;

    int InsertColumn(int index, const LVCOLUMNW& column);
    bool GetColumn(int index, LVCOLUMNW& column) const;
    bool SetColumn(int index, const LVCOLUMNW& column);
    bool SetColumnWidth(int index, int width);
    void FitLastColumn();
    int InsertItem(const LVITEMW& item);
    bool SetItem(const LVITEMW& item);
    bool GetItem(LVITEMW& item) const;
    bool SetItemText(int item, int subItem, LPCWSTR text);
    LRESULT GetItemText(int item, LVITEMW& request) const;
    bool DeleteItem(int item);
    void DeleteAllItems();
    // The item's state becomes (state & ~mask) | (newState & mask), with the notifications; a
    // single-selection list lets go of the other selected row first, and one row has the focus.
    bool ChangeState(int item, UINT newState, UINT mask);
    bool SetItemState(int item, UINT newState, UINT mask);
    int NextItem(int start, LPARAM flags) const;
    bool ItemRect(int item, RECT& rect) const;
    int HitTest(LVHITTESTINFO& info, bool subItems) const;
    int FindItem(int start, const LVFINDINFOW& find) const;
    bool EnsureVisible(int item, bool partialOk);
    void ScrollTo(int top);
    void UpdateScrollBar();
    int Focused() const { return NextItem(-1, LVNI_FOCUSED); }
    // Selects and focuses `item` alone, and scrolls it into view.
    void SelectOnly(int item);
    void Activate(int item, POINT point);
    LRESULT NotifyItem(UINT code, int item, POINT point = {});
    bool OnKeyDown(UINT key);
    void OnTap(POINT point, bool doubleTap);
    void OnVScroll(WORD code, int position);
    void Paint();
    void PaintRow(HDC dc, int item, const RECT& row);

    std::vector<Column> m_columns;
    std::vector<Item> m_items;
    // Index of the first row in view. ScrollTo keeps it between 0 and the last position that still
    // fills the page.
    int m_top = 0;
    DWORD m_exStyle = 0;
    // The normal and state lists are stored, handed back and destroyed with the window, but rows
    // are measured and painted with the small list alone.
    HIMAGELIST m_normalImages = nullptr;
    HIMAGELIST m_smallImages = nullptr;
    HIMAGELIST m_stateImages = nullptr;
    COLORREF m_background = CLR_DEFAULT;
    // Whether the window has the keyboard focus. This is apart from LVIS_FOCUSED, which marks a
    // row and stays on it while the window is without focus.
    bool m_focused = false;
};

// The largest of the fixed minimum, the font height plus 4 and the small icon's height plus 2.
// With a font of 18 and icons of 32 that is max(20, 22, 34) = 34. The minimum also keeps the
// result above zero, which the divisions by it in CountPerPage, HitTest and LVM_SCROLL rely on.
int ListViewControl::RowHeight() const
{
    TEXTMETRICW metrics = FontMetrics();
    return std::max({ kMinRowHeight, static_cast<int>(metrics.tmHeight) + 4,
        static_cast<int>(SmallIconSize().y) + 2 });
}

// The header is as high as a row, and gone with LVS_NOCOLUMNHEADER or while there are no columns,
// so the rows then start at y = 0.
int ListViewControl::HeaderHeight() const
{
    return (Style() & LVS_NOCOLUMNHEADER) || m_columns.empty() ? 0 : RowHeight();
}

RECT ListViewControl::ClientRect() const
{
    RECT client {};
    GetClientRect(m_hwnd, &client);
    return client;
}

// Counts whole rows only: a client height of 110 with a header and rows of 20 gives 90 / 20 = 4,
// and the fifth row, half in view, is left out. The result is 0 when not even one row fits, so
// callers that step or divide a list by pages raise it to 1.
int ListViewControl::CountPerPage() const
{
    RECT client = ClientRect();
    return std::max(0, static_cast<int>(client.bottom - HeaderHeight()) / RowHeight());
}

int ListViewControl::TotalWidth() const
{
    int width = 0;
    for (const Column& column : m_columns)
        width += column.width;
    // A list without columns still shows its rows, as one cell as wide as the client area.
    return m_columns.empty() ? static_cast<int>(ClientRect().right) : width;
}

RECT ListViewControl::RowRect(int item) const
{
    // Counted from the top row, so a row scrolled out above gets a rectangle that starts above the
    // header's lower edge. The index is not checked here.
    const int top = HeaderHeight() + (item - m_top) * RowHeight();
    return RECT { 0, top, TotalWidth(), top + RowHeight() };
}

POINT ListViewControl::SmallIconSize() const
{
    int cx = 0, cy = 0;
    if (!m_smallImages || !ImageList_GetIconSize(m_smallImages, &cx, &cy))
        return { 0, 0 };
    return { cx, cy };
}

// With LVS_EX_AUTOSIZECOLUMNS the last column takes what the others leave: in a client width of
// 240 with columns of 80 and 60 it becomes 100. It drops to 0 when the others already fill the
// width. This overrides a width set for that column, so it runs after each change of columns, of
// size or of extended style.
void ListViewControl::FitLastColumn()
{
    if (!(m_exStyle & LVS_EX_AUTOSIZECOLUMNS) || m_columns.empty())
        return;
    int others = 0;
    for (std::size_t i = 0; i + 1 < m_columns.size(); ++i)
        others += m_columns[i].width;
    m_columns.back().width = std::max(0, static_cast<int>(ClientRect().right) - others);
}

int ListViewControl::InsertColumn(int index, const LVCOLUMNW& column)
{
    if (index < 0)
        return -1;
    // An index past the end appends, and the index really used is returned to the caller.
    const auto at
        = static_cast<std::size_t>(std::min<int>(index, static_cast<int>(m_columns.size())));
    Column added;
    if ((column.mask & LVCF_TEXT) && column.pszText && column.pszText != LPSTR_TEXTCALLBACKW)
        added.text = column.pszText;
    if (column.mask & LVCF_WIDTH)
        added.width = std::max(0, column.cx);
    if (column.mask & LVCF_FMT)
        added.format = column.fmt;
    m_columns.insert(m_columns.begin() + static_cast<std::ptrdiff_t>(at), added);
    // Keeps the sub-item texts under their columns: {a, b, c} with a new column at 1 becomes {a,
    // "", b, c}. The text at index 0 belongs to the item itself and stays first even when a column
    // is inserted at 0. Rows too short to reach the new column need no change.
    for (Item& item : m_items)
        if (item.texts.size() > at && at > 0)
            item.texts.insert(
                item.texts.begin() + static_cast<std::ptrdiff_t>(at), std::u16string());
    FitLastColumn();
    Redraw();
    return static_cast<int>(at);
}

bool ListViewControl::GetColumn(int index, LVCOLUMNW& column) const
{
    if (index < 0 || index >= static_cast<int>(m_columns.size()))
        return false;
    const Column& c = m_columns[static_cast<std::size_t>(index)];
    if (column.mask & LVCF_TEXT)
        CopyOut(c.text, column.pszText, static_cast<std::size_t>(std::max(column.cchTextMax, 0)));
    if (column.mask & LVCF_WIDTH)
        column.cx = c.width;
    if (column.mask & LVCF_FMT)
        column.fmt = c.format;
    if (column.mask & LVCF_SUBITEM)
        column.iSubItem = index;
    return true;
}

bool ListViewControl::SetColumn(int index, const LVCOLUMNW& column)
{
    if (index < 0 || index >= static_cast<int>(m_columns.size()))
        return false;
    Column& c = m_columns[static_cast<std::size_t>(index)];
    if ((column.mask & LVCF_TEXT) && column.pszText && column.pszText != LPSTR_TEXTCALLBACKW)
        c.text = column.pszText;
    if (column.mask & LVCF_FMT)
        c.format = column.fmt;
    // The width comes last because SetColumnWidth measures the header text for
    // LVSCW_AUTOSIZE_USEHEADER, which must already be the new one. It also does the redraw for
    // this path.
    if (column.mask & LVCF_WIDTH)
        return SetColumnWidth(index, column.cx);
    Redraw();
    return true;
}

// Takes a width in pixels or one of the two negative LVSCW_ requests, which are replaced by a
// measured width; other negative values become 0. With LVS_EX_AUTOSIZECOLUMNS the width given to
// the last column is then replaced by FitLastColumn.
bool ListViewControl::SetColumnWidth(int index, int width)
{
    if (index < 0 || index >= static_cast<int>(m_columns.size()))
        return false;
    const auto at = static_cast<std::size_t>(index);
    const int request = width;
    if (request == LVSCW_AUTOSIZE || request == LVSCW_AUTOSIZE_USEHEADER) {
        MeasureScope measure(Font());
        int widest = 0;
        if (request == LVSCW_AUTOSIZE_USEHEADER)
            widest = TextWidth(measure.Dc(), m_columns[at].text);
        for (const Item& item : m_items)
            if (at < item.texts.size())
                widest = std::max(widest, TextWidth(measure.Dc(), item.texts[at]));
        // Adds the margins PaintRow takes off the cell, and in column 0 the icon with its margin:
        // a widest text of 50 with 16-pixel icons needs 50 + 8 + 18 = 76.
        width = widest + 2 * kTextMargin + (at == 0 ? SmallIconSize().x + kIconMargin : 0);
        if (request == LVSCW_AUTOSIZE_USEHEADER && at + 1 == m_columns.size()) {
            // the last column fills what the others leave
            const int others = TotalWidth() - m_columns[at].width;
            width = std::max(width, static_cast<int>(ClientRect().right) - others);
        }
    }
    m_columns[at].width = std::max(0, width);
    FitLastColumn();
    Redraw();
    return true;
}

// Builds the row completely before it enters the list, then notifies. A nonzero sub-item or a
// negative index is refused with -1; an index past the end appends. The return value is the place
// the row really got, which in a sorted list may differ from the one asked for.
int ListViewControl::InsertItem(const LVITEMW& request)
{
    if (request.iSubItem != 0 || request.iItem < 0)
        return -1;
    Item item;
    item.texts.resize(std::max<std::size_t>(1, m_columns.size()));
    if ((request.mask & LVIF_TEXT) && request.pszText && request.pszText != LPSTR_TEXTCALLBACKW)
        item.texts[0] = request.pszText;
    if (request.mask & LVIF_IMAGE)
        item.image = request.iImage;
    if (request.mask & LVIF_PARAM)
        item.data = request.lParam;
    if (request.mask & LVIF_INDENT)
        item.indent = request.iIndent;
    int at = std::min(request.iItem, Count());
    const DWORD style = Style();
    // A sorted list ignores the index asked for and walks to the first row that must come after
    // the new one. With "a" and "c" in ascending order, "b" stops at index 1. Equal texts go
    // behind those already there. The comparison is by UTF-16 code units, so "B" sorts before "a".
    // If both sort styles are set, ascending wins.
    if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        const bool ascending = (style & LVS_SORTASCENDING) != 0;
        at = 0;
        while (at < Count()) {
            const std::u16string& other = m_items[static_cast<std::size_t>(at)].texts[0];
            if (ascending ? item.texts[0] < other : other < item.texts[0])
                break;
            ++at;
        }
    }
    m_items.insert(m_items.begin() + at, std::move(item));
    if (at < m_top)
        ++m_top; // the rows in view stay in view
    NotifyItem(LVN_INSERTITEM, at);
    // State is applied after the row is in the list, so that it goes through the same
    // notifications and single-row rules as a later change.
    if ((request.mask & LVIF_STATE) && request.stateMask)
        ChangeState(at, request.state, request.stateMask);
    UpdateScrollBar();
    Redraw();
    return at;
}

// Text can be set for a sub-item; image, data, indent and state belong to the whole row and are
// taken only with sub-item 0. If the text cannot be set, nothing else is changed.
bool ListViewControl::SetItem(const LVITEMW& request)
{
    if (!Valid(request.iItem) || request.iSubItem < 0)
        return false;
    const auto at = static_cast<std::size_t>(request.iItem);
    if (request.mask & LVIF_TEXT)
        if (!SetItemText(request.iItem, request.iSubItem, request.pszText))
            return false;
    if (request.iSubItem == 0) {
        Item& item = m_items[at];
        if (request.mask & LVIF_IMAGE)
            item.image = request.iImage;
        if (request.mask & LVIF_PARAM)
            item.data = request.lParam;
        if (request.mask & LVIF_INDENT)
            item.indent = request.iIndent;
        // Must stay the last use of the row here: the parent may add or remove rows during the
        // notifications, after which the reference `item` may no longer be valid.
        if (request.mask & LVIF_STATE)
            ChangeState(request.iItem, request.state, request.stateMask);
    }
    Redraw();
    return true;
}

// Fills in only the fields the mask asks for. Image, data, state and indent are the row's,
// whichever sub-item is named; the state is cut down to the bits in stateMask, so a zero stateMask
// reads as 0.
bool ListViewControl::GetItem(LVITEMW& request) const
{
    if (!Valid(request.iItem) || request.iSubItem < 0)
        return false;
    const Item& item = m_items[static_cast<std::size_t>(request.iItem)];
    if (request.mask & LVIF_TEXT) {
        const auto sub = static_cast<std::size_t>(request.iSubItem);
        static const std::u16string empty;
        CopyOut(sub < item.texts.size() ? item.texts[sub] : empty, request.pszText,
            static_cast<std::size_t>(std::max(request.cchTextMax, 0)));
    }
    if (request.mask & LVIF_IMAGE)
        request.iImage = item.image;
    if (request.mask & LVIF_PARAM)
        request.lParam = item.data;
    if (request.mask & LVIF_STATE)
        request.state = item.state & request.stateMask;
    if (request.mask & LVIF_INDENT)
        request.iIndent = item.indent;
    return true;
}

bool ListViewControl::SetItemText(int item, int subItem, LPCWSTR text)
{
    // Sub-item 0 can be set even without columns, since it is the item's own text; the others need
    // an existing column.
    if (!Valid(item) || subItem < 0
        || (subItem > 0 && subItem >= static_cast<int>(m_columns.size())))
        return false;
    std::vector<std::u16string>& texts = m_items[static_cast<std::size_t>(item)].texts;
    const auto at = static_cast<std::size_t>(subItem);
    // A row inserted before its columns has too few entries: one made with a single column holds 1
    // text, and setting sub-item 2 later lengthens it to 3.
    if (texts.size() <= at)
        texts.resize(at + 1);
    texts[at] = text && text != LPSTR_TEXTCALLBACKW ? text : u"";
    Redraw();
    return true;
}

LRESULT ListViewControl::GetItemText(int item, LVITEMW& request) const
{
    if (!Valid(item) || request.iSubItem < 0)
        return 0;
    const std::vector<std::u16string>& texts = m_items[static_cast<std::size_t>(item)].texts;
    const auto at = static_cast<std::size_t>(request.iSubItem);
    static const std::u16string empty;
    return CopyOut(at < texts.size() ? texts[at] : empty, request.pszText,
        static_cast<std::size_t>(std::max(request.cchTextMax, 0)));
}

// Tells the parent while the row still exists, so that it can free what the item data refers to.
// The row's selection and focus vanish with it, without LVN_ITEMCHANGED and without passing to a
// neighbour.
bool ListViewControl::DeleteItem(int item)
{
    if (!Valid(item))
        return false;
    NotifyItem(LVN_DELETEITEM, item);
    if (!Valid(item))
        return false; // the parent took it away meanwhile
    m_items.erase(m_items.begin() + item);
    // A row removed above the view shifts the rest up by one, so the top index follows and the
    // same rows stay in view.
    if (item < m_top)
        --m_top;
    // Fewer rows may leave the top too far down: 10 rows with a page of 4 allow a top of 6, 9 rows
    // only 5. ScrollTo returns early when the top stays as it is, so the scroll bar's range is
    // updated separately below.
    ScrollTo(m_top);
    UpdateScrollBar();
    Redraw();
    return true;
}

void ListViewControl::DeleteAllItems()
{
    // a parent that answers TRUE to LVN_DELETEALLITEMS wants no LVN_DELETEITEM for each
    if (!NotifyItem(LVN_DELETEALLITEMS, -1))
        for (int i = 0; i < Count(); ++i)
            NotifyItem(LVN_DELETEITEM, i);
    // Cleared after the notifications, because each LVN_DELETEITEM reads the item data from the
    // row.
    m_items.clear();
    m_top = 0;
    UpdateScrollBar();
    Redraw();
}

// Sends a notification about a row and returns the parent's answer, which DeleteAllItems uses. The
// item data goes along for an existing row; for -1 it stays 0.
LRESULT ListViewControl::NotifyItem(UINT code, int item, POINT point)
{
    NMLISTVIEW notice {};
    notice.iItem = item;
    notice.ptAction = point;
    if (Valid(item))
        notice.lParam = m_items[static_cast<std::size_t>(item)].data;
    return SendNotify(notice.hdr, code);
}

// Works in three steps: ask with LVN_ITEMCHANGING, take the focus or the single selection from
// other rows, then change this row and report LVN_ITEMCHANGED. Returns true without a notification
// when nothing would change, and false for a bad index or when the parent refuses.
bool ListViewControl::ChangeState(int item, UINT newState, UINT mask)
{
    if (!Valid(item))
        return false;
    const UINT old = m_items[static_cast<std::size_t>(item)].state;
    // Bits outside the mask survive: a selected row given LVIS_FOCUSED with a mask of only that
    // bit ends up with both, while a mask of both bits leaves it focused but no longer selected.
    const UINT wanted = (old & ~mask) | (newState & mask);
    if (wanted == old)
        return true;
    NMLISTVIEW notice {};
    notice.iItem = item;
    notice.uChanged = LVIF_STATE;
    notice.uOldState = old;
    notice.uNewState = wanted;
    notice.lParam = m_items[static_cast<std::size_t>(item)].data;
    if (SendNotify(notice.hdr, LVN_ITEMCHANGING))
        return false; // the parent refused
    // only one row has the focus, and a single-selection list one selected row
    UINT others = 0;
    if ((wanted & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
        others |= LVIS_FOCUSED;
    if ((wanted & LVIS_SELECTED) && !(old & LVIS_SELECTED) && SingleSelection())
        others |= LVIS_SELECTED;
    if (others)
        for (int i = 0; i < Count(); ++i)
            if (i != item && (m_items[static_cast<std::size_t>(i)].state & others))
                ChangeState(i, 0, others);
    // The notifications above may have removed rows, so the index is checked and the row looked up
    // again; its old state is read afresh too, in case the parent changed it meanwhile.
    if (!Valid(item))
        return false;
    Item& changed = m_items[static_cast<std::size_t>(item)];
    notice.uOldState = changed.state;
    changed.state = (changed.state & ~mask) | (newState & mask);
    notice.uNewState = changed.state;
    notice.lParam = changed.data;
    SendNotify(notice.hdr, LVN_ITEMCHANGED);
    Redraw();
    return true;
}

bool ListViewControl::SetItemState(int item, UINT newState, UINT mask)
{
    if (item != -1)
        return ChangeState(item, newState, mask);
    // every row: a single-selection list can only let go of its selection, and no list can
    // give every row the focus
    if (SingleSelection())
        mask &= ~(LVIS_SELECTED & newState);
    mask &= ~(LVIS_FOCUSED & newState);
    for (int i = 0; i < Count(); ++i)
        ChangeState(i, newState, mask);
    return true;
}

// Searches from the row after `start`, or with LVNI_ABOVE upwards from the row before it; `start`
// itself is not looked at, so -1 begins at row 0. With both flags a row must be selected and
// focused, and with neither the next row matches. Gives -1 when there is none.
int ListViewControl::NextItem(int start, LPARAM flags) const
{
    const UINT wanted = static_cast<UINT>(flags & (LVNI_SELECTED | LVNI_FOCUSED));
    auto matches = [&](int i) {
        const UINT state = m_items[static_cast<std::size_t>(i)].state;
        return ((wanted & LVNI_SELECTED) == 0 || (state & LVIS_SELECTED))
            && ((wanted & LVNI_FOCUSED) == 0 || (state & LVIS_FOCUSED));
    };
    if (flags & LVNI_ABOVE) {
        for (int i = std::min(start, Count()) - 1; i >= 0; --i)
            if (matches(i))
                return i;
        return -1;
    }
    for (int i = std::max(start + 1, 0); i < Count(); ++i)
        if (matches(i))
            return i;
    return -1;
}

bool ListViewControl::ItemRect(int item, RECT& rect) const
{
    if (!Valid(item))
        return false;
    // The caller passes the wanted part (an LVIR_ code) in rect.left, so it has to be read before
    // the rectangle is overwritten.
    const LONG code = rect.left;
    RECT row = RowRect(item);
    const int indent = m_items[static_cast<std::size_t>(item)].indent * SmallIconSize().x;
    // With 16-pixel icons and an indent of 1, the icon part runs from 16 to 34 and the label from
    // 34 to the right edge of column 0. Without a small image list both the indent and the icon
    // are 0 wide and the label starts at the row's left edge.
    const int iconRight
        = row.left + indent + (SmallIconSize().x ? kIconMargin + SmallIconSize().x : 0);
    const int firstRight = m_columns.empty() ? row.right : row.left + m_columns[0].width;
    switch (code) {
    case LVIR_ICON:
        rect = { row.left + indent, row.top, iconRight, row.bottom };
        break;
    case LVIR_LABEL:
        // The right edge is held at or beyond the left one, so a column 0 narrower than its icon
        // gives an empty label instead of a reversed rectangle.
        rect = { iconRight, row.top, std::max(iconRight, firstRight), row.bottom };
        break;
    case LVIR_SELECTBOUNDS:
        rect = (m_exStyle & LVS_EX_FULLROWSELECT)
            ? row
            : RECT { row.left, row.top, std::max(iconRight, firstRight), row.bottom };
        break;
    default:
        rect = row;
        break;
    }
    return true;
}

// Points outside the client area get direction flags, and those on the header, below the last row
// or right of the columns LVHT_NOWHERE; both return -1. The column is looked up only with
// `subItems`, otherwise iSubItem stays 0.
int ListViewControl::HitTest(LVHITTESTINFO& info, bool subItems) const
{
    RECT client = ClientRect();
    info.flags = 0;
    info.iItem = -1;
    info.iSubItem = 0;
    const POINT p = info.pt;
    if (p.y < 0)
        info.flags |= LVHT_ABOVE;
    if (p.y >= client.bottom)
        info.flags |= LVHT_BELOW;
    if (p.x < 0)
        info.flags |= LVHT_TOLEFT;
    if (p.x >= client.right)
        info.flags |= LVHT_TORIGHT;
    if (info.flags)
        return -1;
    const int header = HeaderHeight();
    // With a header and rows of 20 and a top row of 3, y = 65 gives 3 + 45 / 20 = 5. The header is
    // tested first because a small negative difference would divide to 0 and hit the top row.
    const int row = p.y < header ? -1 : m_top + (p.y - header) / RowHeight();
    if (!Valid(row) || p.x >= TotalWidth()) {
        info.flags = LVHT_NOWHERE;
        return -1;
    }
    RECT icon { LVIR_ICON, 0, 0, 0 };
    ItemRect(row, icon);
    // The indent to the left of the icon counts as label, and so does the whole row when there is
    // no icon.
    info.flags = p.x < icon.right && p.x >= icon.left ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
    info.iItem = row;
    if (subItems) {
        int x = 0;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            if (p.x >= x && p.x < x + m_columns[c].width) {
                info.iSubItem = static_cast<int>(c);
                break;
            }
            x += m_columns[c].width;
        }
    }
    return row;
}

// Starts at the row after `start` and does not wrap around. LVFI_PARAM compares the item data and
// goes before the text; otherwise the item's own text is compared without regard to case, as a
// prefix with LVFI_PARTIAL and in full without it.
int ListViewControl::FindItem(int start, const LVFINDINFOW& find) const
{
    const std::u16string wanted = find.psz ? find.psz : u"";
    for (int i = std::max(start + 1, 0); i < Count(); ++i) {
        const Item& item = m_items[static_cast<std::size_t>(i)];
        if (find.flags & LVFI_PARAM) {
            if (item.data == find.lParam)
                return i;
        } else if (find.flags & LVFI_PARTIAL) {
            if (platform::win::StartsWithNoCase(item.texts[0], wanted))
                return i;
        } else if (platform::win::EqualsNoCase(item.texts[0], wanted)) {
            return i;
        }
    }
    return -1;
}

// Every move of the top row by scrolling ends here, so callers may pass values out of range. With
// 10 rows and a page of 4 the top lies in 0 to 6; when all rows fit it is 0.
void ListViewControl::ScrollTo(int top)
{
    const int last = std::max(0, Count() - std::max(CountPerPage(), 1));
    top = std::clamp(top, 0, last);
    // Nothing is updated when the top stays the same, so a caller that changed the number of rows
    // or the page size must call UpdateScrollBar itself.
    if (top == m_top)
        return;
    m_top = top;
    UpdateScrollBar();
    Redraw();
}

bool ListViewControl::EnsureVisible(int item, bool partialOk)
{
    if (!Valid(item))
        return false;
    const int page = std::max(CountPerPage(), 1);
    if (item < m_top)
        ScrollTo(item);
    else if (item >= m_top + page) {
        // a partly shown row counts as shown when the caller says so
        const RECT client = ClientRect();
        const RECT row = RowRect(item);
        // Scrolls just far enough to make the row the last whole one on the page: row 9 with a
        // page of 4 sets the top to 6 and shows rows 6 to 9.
        if (!(partialOk && row.top < client.bottom))
            ScrollTo(item - page + 1);
    }
    return true;
}

void ListViewControl::UpdateScrollBar()
{
    if (!(Style() & WS_VSCROLL))
        return;
    // The range's upper end is the last row, not the count. With 10 rows and a page of 4 the bar
    // then stops at 9 - 4 + 1 = 6, the same last position ScrollTo allows.
    SCROLLINFO info { sizeof(SCROLLINFO), SIF_ALL, 0, std::max(0, Count() - 1),
        static_cast<UINT>(CountPerPage()), m_top, 0 };
    SetScrollInfo(m_hwnd, SB_VERT, &info, TRUE);
}

void ListViewControl::SelectOnly(int item)
{
    if (!Valid(item))
        return;
    // In a single-selection list ChangeState takes the selection from the other row itself;
    // otherwise the other rows are cleared here first. The focus moves through ChangeState in both
    // cases.
    if (!SingleSelection())
        for (int i = 0; i < Count(); ++i)
            if (i != item)
                ChangeState(i, 0, LVIS_SELECTED);
    ChangeState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(item, false);
}

void ListViewControl::Activate(int item, POINT point)
{
    NMITEMACTIVATE notice {};
    notice.iItem = item;
    notice.ptAction = point;
    if (Valid(item)) {
        notice.uNewState = m_items[static_cast<std::size_t>(item)].state;
        notice.lParam = m_items[static_cast<std::size_t>(item)].data;
    }
    SendNotify(notice.hdr, LVN_ITEMACTIVATE);
}

// Returns whether the key was used up; the rest go on to the default handling. The parent hears of
// the key first and may delete rows in answer, so the count and the focused row are read only
// after that.
bool ListViewControl::OnKeyDown(UINT key)
{
    NMLVKEYDOWN keyNotice {};
    keyNotice.wVKey = static_cast<WORD>(key);
    SendNotify(keyNotice.hdr, LVN_KEYDOWN);
    if (Count() == 0)
        return key == VK_UP || key == VK_DOWN || key == VK_HOME || key == VK_END;
    const int focus = Focused();
    // Page Up and Page Down keep one row in common: with 5 whole rows in view they move by 4. A
    // page of one row or less still moves by 1.
    const int page = std::max(CountPerPage() - 1, 1);
    int target = -1;
    switch (key) {
    case VK_UP:
        target = focus < 0 ? 0 : std::max(focus - 1, 0);
        break;
    case VK_DOWN:
        target = focus < 0 ? 0 : std::min(focus + 1, Count() - 1);
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = Count() - 1;
        break;
    case VK_PRIOR:
        target = std::max((focus < 0 ? 0 : focus) - page, 0);
        break;
    case VK_NEXT:
        target = std::min((focus < 0 ? 0 : focus) + page, Count() - 1);
        break;
    // Activates the focused row, or the first selected one when no row has the focus, and reports
    // the middle of the row as the point. NM_RETURN follows even when there was no row to
    // activate.
    case VK_RETURN: {
        int active = focus >= 0 ? focus : NextItem(-1, LVNI_SELECTED);
        if (Valid(active)) {
            RECT row = RowRect(active);
            Activate(active, { (row.left + row.right) / 2, (row.top + row.bottom) / 2 });
        }
        NMHDR header {};
        SendNotify(header, NM_RETURN);
        return true;
    }
    default:
        return false;
    }
    SelectOnly(target);
    return true;
}

// A tap on the header only reports the column. Elsewhere the row is selected first, then NM_CLICK
// or NM_DBLCLK is sent (with row -1 on empty space), and last the activation, if there is one.
void ListViewControl::OnTap(POINT point, bool doubleTap)
{
    TakeFocusOnTap();
    if (HeaderHeight() && point.y >= 0 && point.y < HeaderHeight()) {
        NMLISTVIEW notice {};
        notice.iItem = -1;
        notice.ptAction = point;
        int x = 0;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            if (point.x >= x && point.x < x + m_columns[c].width)
                notice.iSubItem = static_cast<int>(c);
            x += m_columns[c].width;
        }
        SendNotify(notice.hdr, LVN_COLUMNCLICK);
        return;
    }
    LVHITTESTINFO info { point, 0, -1, 0 };
    const int row = HitTest(info, true);
    // Has to be read before SelectOnly, which would make it true for the tapped row. It tells a
    // first tap, which selects, from a tap on a row already selected, which activates.
    const bool wasSelected
        = Valid(row) && (m_items[static_cast<std::size_t>(row)].state & LVIS_SELECTED);
    if (Valid(row))
        SelectOnly(row);
    NMITEMACTIVATE click {};
    click.iItem = row;
    click.iSubItem = info.iSubItem;
    click.ptAction = point;
    SendNotify(click.hdr, doubleTap ? NM_DBLCLK : NM_CLICK);
    // The row is checked again because the parent may have emptied the list while it handled the
    // selection or the click.
    if (Valid(row) && (wasSelected || doubleTap || (m_exStyle & LVS_EX_ONECLICKACTIVATE)))
        Activate(row, point);
}

void ListViewControl::OnVScroll(WORD code, int position)
{
    const int page = std::max(CountPerPage(), 1);
    switch (code) {
    case SB_LINEUP:
        ScrollTo(m_top - 1);
        break;
    case SB_LINEDOWN:
        ScrollTo(m_top + 1);
        break;
    case SB_PAGEUP:
        ScrollTo(m_top - page);
        break;
    case SB_PAGEDOWN:
        ScrollTo(m_top + page);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        ScrollTo(position);
        break;
    case SB_TOP:
        ScrollTo(0);
        break;
    case SB_BOTTOM:
        // One page or more too far on purpose; ScrollTo brings it back to the last full page.
        ScrollTo(Count());
        break;
    default:
        break;
    }
}

void ListViewControl::PaintRow(HDC dc, int item, const RECT& row)
{
    const Item& data = m_items[static_cast<std::size_t>(item)];
    // Without the keyboard focus a selected row looks like any other unless the list has
    // LVS_SHOWSELALWAYS, and then it gets the grey band and the normal text colour.
    const bool selected
        = (data.state & LVIS_SELECTED) && (m_focused || (Style() & LVS_SHOWSELALWAYS));
    // The first field carries the part code that ItemRect replaces with the left edge; the same is
    // done for the icon below.
    RECT band { LVIR_SELECTBOUNDS, 0, 0, 0 };
    ItemRect(item, band);
    if (selected)
        FillWithColor(dc, band, m_focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    const int textColor = selected && m_focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT;
    RECT icon { LVIR_ICON, 0, 0, 0 };
    ItemRect(item, icon);
    const POINT iconSize = SmallIconSize();
    if (m_smallImages && iconSize.x > 0 && data.image >= 0)
        ImageList_Draw(m_smallImages, data.image, dc, icon.left + kIconMargin,
            row.top + (RowHeight() - iconSize.y) / 2, ILD_NORMAL);
    int x = row.left;
    // Runs at least once, so a list without columns still draws the item's own text across the
    // row.
    for (std::size_t c = 0; c < std::max<std::size_t>(m_columns.size(), 1); ++c) {
        const int width = m_columns.empty() ? row.right - row.left : m_columns[c].width;
        RECT cell { x, row.top, x + width, row.bottom };
        if (c == 0)
            cell.left = icon.right;
        cell.left += kTextMargin;
        cell.right -= kTextMargin;
        // The highlight text colour is used only for cells that lie on the band; without
        // LVS_EX_FULLROWSELECT the band ends with column 0, and the other texts stay on the plain
        // background.
        const bool inBand = selected && (c == 0 || (m_exStyle & LVS_EX_FULLROWSELECT));
        UINT format = DT_VCENTER | DT_END_ELLIPSIS;
        const int columnFormat = m_columns.empty() ? LVCFMT_LEFT : m_columns[c].format;
        format |= (columnFormat & LVCFMT_CENTER) ? DT_CENTER
            : (columnFormat & LVCFMT_RIGHT)      ? DT_RIGHT
                                                 : DT_LEFT;
        // Skips cells the row has no text for and those too narrow to leave room between the
        // margins.
        if (c < data.texts.size() && cell.right > cell.left)
            DrawLine(dc, data.texts[c], cell, format, inBand ? textColor : COLOR_WINDOWTEXT);
        x += width;
    }
    if ((data.state & LVIS_FOCUSED) && m_focused)
        FrameWithColor(dc, band, COLOR_WINDOWFRAME);
    if (m_exStyle & LVS_EX_GRIDLINES) {
        RECT line { row.left, row.bottom - 1, row.right, row.bottom };
        FillWithColor(dc, line, COLOR_BTNFACE);
    }
}

void ListViewControl::Paint()
{
    PaintScope paint(m_hwnd, Font());
    HDC dc = paint.Dc();
    if (!dc)
        return;
    const RECT& client = paint.Client();
    if (m_background == CLR_DEFAULT || m_background == CLR_NONE) {
        FillWithColor(dc, client, COLOR_WINDOW);
    } else {
        HBRUSH brush = CreateSolidBrush(m_background);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
    }
    const int header = HeaderHeight();
    if (header) {
        int x = 0;
        for (const Column& column : m_columns) {
            RECT cell { x, 0, x + column.width, header };
            FillWithColor(dc, cell, COLOR_BTNFACE);
            FrameWithColor(dc, cell, COLOR_BTNSHADOW);
            cell.left += kTextMargin;
            cell.right -= kTextMargin;
            DrawLine(dc, column.text, cell, DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS, COLOR_BTNTEXT);
            x += column.width;
        }
    }
    // Set after the header is drawn, so that rows cannot paint over it.
    IntersectClipRect(dc, 0, header, client.right, client.bottom);
    for (int i = m_top; i < Count(); ++i) {
        RECT row = RowRect(i);
        // Tests the top edge, so a last row that is only partly in view is still painted although
        // CountPerPage does not count it.
        if (row.top >= client.bottom)
            break;
        PaintRow(dc, i, row);
    }
}

LRESULT ListViewControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        UpdateScrollBar();
        return 0;
    case WM_NCDESTROY:
        // Without LVS_SHAREIMAGELISTS the lists belong to the control, so a caller must not
        // destroy one that is still set here.
        if (!(Style() & LVS_SHAREIMAGELISTS)) {
            std::vector<HIMAGELIST> lists; // a list given for two kinds goes once
            for (HIMAGELIST list : { m_normalImages, m_smallImages, m_stateImages })
                if (list && std::find(lists.begin(), lists.end(), list) == lists.end())
                    lists.push_back(list);
            for (HIMAGELIST list : lists)
                ImageList_Destroy(list);
        }
        ForgetWindowScrollBars(m_hwnd);
        return Default(message, wParam, lParam);
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SIZE:
        // A new size can change both the last column's width and the page, so the column is
        // fitted, the top row brought back into range and the scroll bar given the new page even
        // when the top did not move.
        FitLastColumn();
        ScrollTo(m_top);
        UpdateScrollBar();
        Redraw();
        return Default(message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        m_focused = message == WM_SETFOCUS;
        Redraw();
        NMHDR header {};
        SendNotify(header, m_focused ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_KEYDOWN:
        return OnKeyDown(static_cast<UINT>(wParam)) ? 0 : Default(message, wParam, lParam);
    case WM_CHAR:
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnTap({ GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) }, message == WM_LBUTTONDBLCLK);
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
        return 0;
    case WM_GETDLGCODE:
        // In a dialog the arrows and characters come to the list, while Tab, Enter and Escape are
        // not asked for and stay with the dialog's navigation.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
        // The base class must take the new font first, since the row height, and with it the page
        // and the last top row, is computed from it.
        Control::OnMessage(message, wParam, lParam);
        ScrollTo(m_top);
        UpdateScrollBar();
        return 0;
    case LVM_GETITEMCOUNT:
        return Count();
    case LVM_SETITEMCOUNT:
        // Only sets memory aside and adds no rows; the cap of 65536 keeps a very large count from
        // asking for that much memory at once.
        m_items.reserve(std::min<std::size_t>(wParam, 0x10000));
        return TRUE;
    case LVM_INSERTCOLUMNW:
        return lParam
            ? InsertColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMNW*>(lParam))
            : -1;
    case LVM_GETCOLUMNW:
        return lParam && GetColumn(static_cast<int>(wParam), *reinterpret_cast<LVCOLUMNW*>(lParam));
    case LVM_SETCOLUMNW:
        return lParam
            && SetColumn(static_cast<int>(wParam), *reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_DELETECOLUMN:
        if (wParam >= m_columns.size())
            return FALSE;
        m_columns.erase(m_columns.begin() + static_cast<std::ptrdiff_t>(wParam));
        // Removes the column's text from the rows: {a, b, c} without column 1 becomes {a, c}. The
        // text at index 0 is the item's own and stays when column 0 goes.
        for (Item& item : m_items)
            if (wParam > 0 && wParam < item.texts.size())
                item.texts.erase(item.texts.begin() + static_cast<std::ptrdiff_t>(wParam));
        FitLastColumn();
        Redraw();
        return TRUE;
    case LVM_GETCOLUMNWIDTH:
        return wParam < m_columns.size() ? m_columns[wParam].width : 0;
    case LVM_SETCOLUMNWIDTH:
        // The width is the signed low word, so the negative LVSCW_ requests arrive as negative
        // numbers.
        return SetColumnWidth(
            static_cast<int>(wParam), static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))));
    case LVM_INSERTITEMW:
        return lParam ? InsertItem(*reinterpret_cast<const LVITEMW*>(lParam)) : -1;
    case LVM_SETITEMW:
        return lParam && SetItem(*reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMW:
        return lParam && GetItem(*reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMTEXTW:
        return lParam
            && SetItemText(static_cast<int>(wParam),
                reinterpret_cast<const LVITEMW*>(lParam)->iSubItem,
                reinterpret_cast<const LVITEMW*>(lParam)->pszText);
    case LVM_GETITEMTEXTW:
        return lParam ? GetItemText(static_cast<int>(wParam), *reinterpret_cast<LVITEMW*>(lParam))
                      : 0;
    case LVM_DELETEITEM:
        return DeleteItem(static_cast<int>(wParam));
    case LVM_DELETEALLITEMS:
        DeleteAllItems();
        return TRUE;
    case LVM_SETITEMSTATE: {
        const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
        return item && SetItemState(static_cast<int>(wParam), item->state, item->stateMask);
    }
    case LVM_GETITEMSTATE:
        return Valid(static_cast<int>(wParam)) ? m_items[wParam].state & static_cast<UINT>(lParam)
                                               : 0;
    case LVM_GETNEXTITEM:
        return NextItem(static_cast<int>(wParam), lParam);
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(m_items.begin(), m_items.end(),
            [](const Item& item) { return (item.state & LVIS_SELECTED) != 0; });
    case LVM_GETITEMRECT:
        return lParam && ItemRect(static_cast<int>(wParam), *reinterpret_cast<RECT*>(lParam));
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST:
        return lParam
            ? HitTest(*reinterpret_cast<LVHITTESTINFO*>(lParam), message == LVM_SUBITEMHITTEST)
            : -1;
    case LVM_ENSUREVISIBLE:
        return EnsureVisible(static_cast<int>(wParam), lParam != 0);
    case LVM_SCROLL:
        // The distance is in pixels but the list moves by whole rows, rounded towards zero: 50
        // with rows of 20 moves 2 rows, and -19 does not move at all.
        ScrollTo(m_top + static_cast<int>(lParam) / RowHeight());
        return TRUE;
    case LVM_GETTOPINDEX:
        return m_top;
    case LVM_GETCOUNTPERPAGE:
        return CountPerPage();
    case LVM_FINDITEMW:
        return lParam
            ? FindItem(static_cast<int>(wParam), *reinterpret_cast<const LVFINDINFOW*>(lParam))
            : -1;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = m_exStyle;
        // A mask of 0 means all bits are replaced. Otherwise the others are kept: 0x21 with mask
        // 0x20 and value 0 becomes 0x01. The caller gets the old style back.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        m_exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
        FitLastColumn();
        Redraw();
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return m_exStyle;
    case LVM_SETIMAGELIST: {
        HIMAGELIST* slot = wParam == LVSIL_NORMAL ? &m_normalImages
            : wParam == LVSIL_SMALL               ? &m_smallImages
            : wParam == LVSIL_STATE               ? &m_stateImages
                                                  : nullptr;
        if (!slot)
            return 0;
        // The replaced list is handed back and no longer destroyed with the window, so it is the
        // caller's from here on. A new small list can change the row height, hence the new top row
        // and scroll bar.
        HIMAGELIST previous = *slot;
        *slot = reinterpret_cast<HIMAGELIST>(lParam);
        ScrollTo(m_top);
        UpdateScrollBar();
        Redraw();
        return reinterpret_cast<LRESULT>(previous);
    }
    case LVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == LVSIL_NORMAL ? m_normalImages
                : wParam == LVSIL_SMALL                         ? m_smallImages
                : wParam == LVSIL_STATE                         ? m_stateImages
                                                                : nullptr);
    case LVM_SETBKCOLOR:
    case LVM_SETTEXTBKCOLOR:
        if (message == LVM_SETBKCOLOR)
            m_background = static_cast<COLORREF>(lParam);
        Redraw();
        return TRUE;
    case LVM_GETBKCOLOR:
        return m_background == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : m_background;
    case LVM_SETTEXTCOLOR:
        return TRUE; // rows paint in the system's colours
    default:
        return Control::OnMessage(message, wParam, lParam);
    }
}

void ListViewControl::Snapshot(ControlSnapshot& snapshot) const
{
    Control::Snapshot(snapshot);
    for (const Item& item : m_items) {
        ControlRow row;
        row.text = item.texts.empty() ? std::u16string() : item.texts[0];
        // Everything after the item's own text; the test keeps the start from passing the end when
        // a row has no texts.
        row.subItems.assign(item.texts.begin() + (item.texts.empty() ? 0 : 1), item.texts.end());
        row.data = item.data;
        row.image = item.image;
        row.state = item.state;
        snapshot.rows.push_back(std::move(row));
    }
    for (const Column& column : m_columns)
        snapshot.columns.push_back({ column.text, column.width, column.format });
    // The first selected row, or -1; further selected rows of a multiple selection show in the
    // rows' states.
    snapshot.selection = NextItem(-1, LVNI_SELECTED);
    snapshot.focusRow = NextItem(-1, LVNI_FOCUSED);
    snapshot.topIndex = m_top;
    snapshot.rowHeight = RowHeight();
    snapshot.listExStyle = m_exStyle;
    snapshot.smallImages = m_smallImages;
    snapshot.normalImages = m_normalImages;
}

} // namespace

void RegisterListViewClass()
{
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive; without it a double tap would come as
    // two single ones and NM_DBLCLK would not be sent.
    RegisterControlClass(WC_LISTVIEW, ControlProc<ListViewControl>, CS_DBLCLKS, COLOR_WINDOW);
}

} // namespace platform::ui
