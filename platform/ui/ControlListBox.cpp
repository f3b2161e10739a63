// The "LISTBOX" control: strings with item data and one selection, rows of the font's height
// + 2, a WS_VSCROLL list's window bar, the keys (up, down, home, end, page up, page down) and
// taps. LBN_SELCHANGE and LBN_DBLCLK go to the parent with LBS_NOTIFY, for what the user did only.
// Without LBS_NOINTEGRALHEIGHT the list shortens itself to whole rows when it is made. A list
// that is the buddy of an up-down control is a spin box: its arrow keys go to the up-down
// control (ControlUpDown.cpp), which moves the selection here.
#include "platform/ui/ControlBase.h"

#include "platform/ui/Dialogs.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Turns window messages into changes of the selection and top row held in m_list, then repaints
// and reports them. Keys, taps and SpinListBox go through Choose, which notifies the parent only
// when the selection really changes. LB_ messages use Select, which makes the same change
// silently. Scrolling meets in ScrollTo, which clamps the top row and refreshes the bar. Messages
// not handled here fall through to ItemListControl.
const ItemListControl::Messages kListBoxMessages { LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING,
    LB_RESETCONTENT, LB_GETCURSEL, LB_GETTEXT, LB_GETTEXTLEN, LB_GETCOUNT, LB_FINDSTRING,
    LB_FINDSTRINGEXACT, LB_SELECTSTRING, LB_GETITEMDATA, LB_SETITEMDATA, LBS_SORT };

class ListBoxControl : public ItemListControl {
public:
    explicit ListBoxControl(HWND hwnd)
        : ItemListControl(hwnd, ControlKind::ListBox, kListBoxMessages)
    {
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Snapshot(ControlSnapshot& snapshot) const override;
    // The user moved the selection to `index` (LBN_SELCHANGE when it changed).
    void Choose(int index);
    int Selection() const { return m_list.selection; }
    int Count() const { return m_list.Count(); }

private:
    // keeps the top row in range after a deletion
    void ItemsChanged() override { ScrollTo(m_list.top); }
    // Goes to Select rather than Choose, so a selection made through the base class sends no
    // LBN_SELCHANGE.
    void SelectItem(int index) override { Select(index); }
    int ItemHeight() const;
    int RowsShown() const;
    void Select(int index);
    void ScrollTo(int top);
    void EnsureVisible(int index);
    void UpdateScrollBar();
    void Changed();
    bool OnKeyDown(UINT key);
    int IndexAt(POINT point) const;
    void Paint();
    void Notify(WORD code);

    // Follows WM_SETFOCUS and WM_KILLFOCUS; Paint reads it to pick the colours and frame of the
    // selected row.
    bool m_focused = false;
};

int ListBoxControl::ItemHeight() const { return static_cast<int>(FontMetrics().tmHeight) + 2; }

// Counts whole rows only: a client height of 100 with rows of 18 gives 5. The minimum of 1 keeps
// paging and scrolling working when the client is lower than one row.
int ListBoxControl::RowsShown() const
{
    RECT client {};
    GetClientRect(m_hwnd, &client);
    return std::max(1, static_cast<int>(client.bottom) / ItemHeight());
}

void ListBoxControl::Notify(WORD code)
{
    if (Style() & LBS_NOTIFY)
        SendCommand(code);
}

void ListBoxControl::UpdateScrollBar()
{
    if (!(Style() & WS_VSCROLL))
        return;
    // A scroll bar's highest position is maximum - page + 1, so this range ends where ScrollTo
    // does: 20 items with 5 rows shown give a maximum of 19 and a last position of 15.
    SCROLLINFO info { sizeof(SCROLLINFO), SIF_ALL, 0, std::max(0, Count() - 1),
        static_cast<UINT>(RowsShown()), m_list.top, 0 };
    SetScrollInfo(m_hwnd, SB_VERT, &info, TRUE);
}

void ListBoxControl::Changed()
{
    UpdateScrollBar();
    Redraw();
}

void ListBoxControl::ScrollTo(int top)
{
    // The last allowed top row leaves the final page full: 15 for 20 items and 5 rows. With fewer
    // items than rows the inner max keeps the upper bound at 0, as std::clamp needs bounds in
    // order.
    m_list.top = std::clamp(top, 0, std::max(0, Count() - RowsShown()));
    Changed();
}

void ListBoxControl::EnsureVisible(int index)
{
    if (!m_list.Valid(index))
        return;
    // Scrolls by the least amount. With top 0 and 5 rows, index 7 gives top 3, so rows 3 to 7
    // show; a row already in view moves nothing.
    if (index < m_list.top)
        ScrollTo(index);
    else if (index >= m_list.top + RowsShown())
        ScrollTo(index - RowsShown() + 1);
}

void ListBoxControl::Select(int index)
{
    // An index outside the list clears the selection. EnsureVisible then ignores it, so the scroll
    // position stays.
    m_list.selection = m_list.Valid(index) ? index : -1;
    EnsureVisible(index);
    Redraw();
}

void ListBoxControl::Choose(int index)
{
    // Tapping below the last row arrives as -1 and keeps the selection. Choosing the selected row
    // again only scrolls it back into view, without a notification.
    if (!m_list.Valid(index) || index == m_list.selection) {
        EnsureVisible(index);
        return;
    }
    Select(index);
    Notify(LBN_SELCHANGE);
}

bool ListBoxControl::OnKeyDown(UINT key)
{
    // The up-down control is asked first, even for an empty list; a key it takes never reaches the
    // switch below.
    if (ForwardKeyToUpDown(m_hwnd, key))
        return true;
    if (Count() == 0)
        return false;
    const int current = m_list.selection;
    // A page keeps one row of overlap: 5 rows shown move the selection by 4. A one-row list still
    // moves by 1.
    const int page = std::max(RowsShown() - 1, 1);
    switch (key) {
    case VK_UP:
        // With nothing selected, either arrow starts at the first row.
        Choose(current < 0 ? 0 : std::max(current - 1, 0));
        return true;
    case VK_DOWN:
        Choose(current < 0 ? 0 : std::min(current + 1, Count() - 1));
        return true;
    case VK_HOME:
        Choose(0);
        return true;
    case VK_END:
        Choose(Count() - 1);
        return true;
    case VK_PRIOR:
        Choose(std::max((current < 0 ? 0 : current) - page, 0));
        return true;
    case VK_NEXT:
        // No selection counts as row 0 here, so with 5 rows shown the first page down selects row
        // 4, or the last row of a shorter list.
        Choose(std::min((current < 0 ? 0 : current) + page, Count() - 1));
        return true;
    default:
        return false;
    }
}

int ListBoxControl::IndexAt(POINT point) const
{
    RECT client {};
    GetClientRect(m_hwnd, &client);
    // Needed before the division, which rounds toward zero: a y of -5 would otherwise hit the top
    // row.
    if (!PtInRect(&client, point))
        return -1;
    const int index = m_list.top + point.y / ItemHeight();
    return m_list.Valid(index) ? index : -1;
}

void ListBoxControl::Paint()
{
    PaintScope paint(m_hwnd, Font());
    HDC dc = paint.Dc();
    if (!dc)
        return;
    const RECT& client = paint.Client();
    FillWithColor(dc, client, COLOR_WINDOW);
    const int height = ItemHeight();
    // Without LBS_NOINTEGRALHEIGHT a cut-off last row is not drawn and its strip keeps the
    // background; with the style it is drawn as far as it fits.
    const int bottom = (Style() & LBS_NOINTEGRALHEIGHT) ? client.bottom : RowsShown() * height;
    IntersectClipRect(dc, 0, 0, client.right, bottom);
    for (int i = m_list.top, y = 0; i < Count() && y < bottom; ++i, y += height) {
        RECT row { 0, y, client.right, y + height };
        const bool selected = i == m_list.selection;
        if (selected)
            FillWithColor(dc, row, m_focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
        RECT text = row;
        text.left += 2;
        DrawLine(dc, m_list.At(i).text, text, DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS,
            selected && m_focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        if (selected && m_focused)
            FrameWithColor(dc, row, COLOR_WINDOWFRAME);
    }
}

LRESULT ListBoxControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
    switch (message) {
    case WM_CREATE:
        UpdateScrollBar();
        return 0;
    case WM_NCDESTROY:
        ForgetWindowScrollBars(m_hwnd);
        return Default(message, wParam, lParam);
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SIZE:
        // A new height changes RowsShown, so the top row is clamped again and the bar gets its new
        // page. Growing from 5 to 8 rows with 20 items moves a top of 15 to 12.
        ScrollTo(m_list.top);
        return Default(message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        m_focused = message == WM_SETFOCUS;
        Redraw();
        Notify(m_focused ? LBN_SETFOCUS : LBN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
        return OnKeyDown(static_cast<UINT>(wParam)) ? 0 : Default(message, wParam, lParam);
    case WM_CHAR:
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // With CS_DBLCLKS the second press comes as WM_LBUTTONDBLCLK instead of WM_LBUTTONDOWN, so
        // both select. LBN_DBLCLK follows any LBN_SELCHANGE and needs a row under the point.
        TakeFocusOnTap();
        const int hit = IndexAt({ GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
        Choose(hit);
        if (message == WM_LBUTTONDBLCLK && hit >= 0)
            Notify(LBN_DBLCLK);
        return 0;
    }
    case WM_VSCROLL:
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            ScrollTo(m_list.top - 1);
            break;
        case SB_LINEDOWN:
            ScrollTo(m_list.top + 1);
            break;
        case SB_PAGEUP:
            ScrollTo(m_list.top - RowsShown());
            break;
        case SB_PAGEDOWN:
            ScrollTo(m_list.top + RowsShown());
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            ScrollTo(static_cast<SHORT>(HIWORD(wParam)));
            break;
        default:
            break;
        }
        return 0;
    case WM_GETDLGCODE:
        // Keeps a dialog's keyboard handling from using the arrow keys to move the focus.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_SETCURSEL:
        if (index == -1) {
            Select(-1);
            return LB_ERR; // as on the handset, even though it did what was asked
        }
        if (!m_list.Valid(index))
            return LB_ERR;
        Select(index);
        return index;
    case LB_GETTOPINDEX:
        return m_list.top;
    case LB_SETTOPINDEX:
        if (!m_list.Valid(index))
            return LB_ERR;
        // The index is valid but may still be clamped: 18 of 20 items with 5 rows shown gives top
        // 15, and the answer is 0 all the same.
        ScrollTo(index);
        return 0;
    case LB_GETITEMHEIGHT:
        return ItemHeight();
    case LB_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!rect || !m_list.Valid(index))
            return LB_ERR;
        RECT client {};
        GetClientRect(m_hwnd, &client);
        // Rows scrolled off above get negative coordinates: index 1 with top 3 and height 18
        // starts at -36.
        const int top = (index - m_list.top) * ItemHeight();
        *rect = { 0, top, client.right, top + ItemHeight() };
        return 1;
    }
    default:
        return ItemListControl::OnMessage(message, wParam, lParam);
    }
}

void ListBoxControl::Snapshot(ControlSnapshot& snapshot) const
{
    ItemListControl::Snapshot(snapshot);
    snapshot.topIndex = m_list.top;
    snapshot.rowHeight = ItemHeight();
}

} // namespace

bool SpinListBox(HWND listBox, int delta, bool wrap)
{
    // The shared pointer holds the control while Choose notifies the parent, whose handler may run
    // any code.
    std::shared_ptr<Control> control = FindControlObject(listBox);
    auto* list = dynamic_cast<ListBoxControl*>(control.get());
    if (!list || list->Count() == 0 || delta == 0)
        return false;
    const int current = list->Selection();
    // With no selection the first step lands on row 0, whatever the delta.
    int next = current < 0 ? 0 : current + delta;
    if (next < 0 || next >= list->Count()) {
        if (!wrap)
            return false;
        // The remainder keeps the sign in C++, hence the added count: with 5 items, -1 becomes 4
        // and 6 becomes 1. Without wrap an overshoot is refused, not clamped.
        next = ((next % list->Count()) + list->Count()) % list->Count();
    }
    list->Choose(next);
    return true;
}

void RegisterListBoxClass()
{
    RegisterControlClass(WC_LISTBOX, ControlProc<ListBoxControl>, CS_DBLCLKS, COLOR_WINDOW);
}

} // namespace platform::ui
