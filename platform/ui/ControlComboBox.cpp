// The "COMBOBOX" control as a drop-down list (every kind behaves as CBS_DROPDOWNLIST): strings
// with item data, the selected one shown in a box with an arrow. Up and down choose the
// previous or next string, F4 or a tap opens and closes the list (recorded: no list window
// shows); CBN_SELCHANGE goes to the parent for what the user chose, CBN_DROPDOWN / CBN_CLOSEUP,
// CBN_SETFOCUS / CBN_KILLFOCUS as they happen. Its window text is the selected string.
#include "platform/ui/ControlBase.h"

#include "platform/ui/Dialogs.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Adds to the shared item list what a drop-down list needs: an open or closed state, its own keys
// and the notifications. Messages not handled here go on to ItemListControl, which gets this table
// of the class's message numbers and sort style; the entries are matched by position, so their
// order must stay. User input goes through Choose and ShowDropDown, which notify the parent, while
// CB_SETCURSEL, WM_SETTEXT and SelectItem set the selection silently. Shown derives the text from
// that selection wherever it is read or painted.
const ItemListControl::Messages kComboBoxMessages { CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING,
    CB_RESETCONTENT, CB_GETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETCOUNT, CB_FINDSTRING,
    CB_FINDSTRINGEXACT, CB_SELECTSTRING, CB_GETITEMDATA, CB_SETITEMDATA, CBS_SORT };

class ComboBoxControl : public ItemListControl {
public:
    explicit ComboBoxControl(HWND hwnd)
        : ItemListControl(hwnd, ControlKind::ComboBox, kComboBoxMessages)
    {
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Snapshot(ControlSnapshot& snapshot) const override;

private:
    void ItemsChanged() override { Redraw(); }
    // Sends no CBN_SELCHANGE, unlike Choose.
    void SelectItem(int index) override
    {
        m_list.selection = index;
        Redraw();
    }
    std::u16string Shown() const;
    void Choose(int index);
    void ShowDropDown(bool show);
    bool OnKeyDown(UINT key);
    void Paint();

    // ShowDropDown is the one place that changes this, so the flag and the notifications stay in
    // step.
    bool m_dropped = false;
    bool m_focused = false;
};

std::u16string ComboBoxControl::Shown() const
{
    // With nothing selected the text is empty, and WM_GETTEXTLENGTH gives 0.
    return m_list.Valid(m_list.selection) ? m_list.At(m_list.selection).text : std::u16string();
}

void ComboBoxControl::Choose(int index)
{
    // Up on the first string asks for -1 and Down on the last for Count(); both are refused here,
    // so the keys need no checks of their own and the parent gets no CBN_SELCHANGE when nothing
    // changed.
    if (!m_list.Valid(index) || index == m_list.selection)
        return;
    m_list.selection = index;
    Redraw();
    SendCommand(CBN_SELCHANGE);
}

void ComboBoxControl::ShowDropDown(bool show)
{
    // Lets WM_KILLFOCUS close without asking: a list already closed sends no CBN_CLOSEUP.
    if (m_dropped == show)
        return;
    m_dropped = show;
    Redraw();
    SendCommand(show ? CBN_DROPDOWN : CBN_CLOSEUP);
}

bool ComboBoxControl::OnKeyDown(UINT key)
{
    const int current = m_list.selection;
    switch (key) {
    case VK_UP:
    case VK_LEFT:
        // With nothing selected, either direction starts at the first string.
        Choose(current < 0 ? 0 : current - 1);
        return true;
    case VK_DOWN:
    case VK_RIGHT:
        Choose(current < 0 ? 0 : current + 1);
        return true;
    case VK_HOME:
        Choose(0);
        return true;
    case VK_END:
        Choose(m_list.Count() - 1);
        return true;
    case VK_F4:
        ShowDropDown(!m_dropped);
        return true;
    case VK_RETURN:
    case VK_ESCAPE:
        // With the list closed the key has no use here, and OnMessage passes it to Default.
        if (!m_dropped)
            return false;
        ShowDropDown(false);
        return true;
    default:
        return false;
    }
}

void ComboBoxControl::Paint()
{
    PaintScope paint(m_hwnd, Font());
    HDC dc = paint.Dc();
    if (!dc)
        return;
    const RECT& client = paint.Client();
    FillWithColor(dc, client, COLOR_WINDOW);
    FrameWithColor(dc, client, COLOR_WINDOWFRAME);
    const int arrow = GetSystemMetrics(SM_CXVSCROLL);
    RECT button { client.right - arrow, client.top, client.right, client.bottom };
    DrawArrowButton(dc, button, ArrowDirection::Down, IsWindowEnabled(m_hwnd) != FALSE, m_dropped);
    // Stays inside the frame and ends left of the arrow button; a string too long for it is cut
    // with an ellipsis.
    RECT text { client.left + 2, client.top + 1, button.left - 1, client.bottom - 1 };
    if (m_focused) {
        FillWithColor(dc, text, COLOR_HIGHLIGHT);
        DrawLine(dc, Shown(), text, DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS, COLOR_HIGHLIGHTTEXT);
    } else {
        DrawLine(dc, Shown(), text, DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS,
            IsWindowEnabled(m_hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    }
}

LRESULT ComboBoxControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read as a signed value, so that the -1 a program sends to clear the selection arrives as -1.
    const int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_GETTEXT:
        return CopyOut(Shown(), reinterpret_cast<LPWSTR>(lParam), static_cast<std::size_t>(wParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(Shown().size());
    case WM_SETTEXT: {
        // Selects a matching string instead of storing the text; when none is found the selection
        // stays as it was.
        const int found = m_list.Find(-1, TextAt(lParam), true);
        if (found < 0)
            return CB_ERR;
        m_list.selection = found;
        Redraw();
        return TRUE;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        m_focused = message == WM_SETFOCUS;
        // Comes before the SendCommand below, so the parent gets CBN_CLOSEUP before CBN_KILLFOCUS.
        if (!m_focused)
            ShowDropDown(false);
        Redraw();
        SendCommand(m_focused ? CBN_SETFOCUS : CBN_KILLFOCUS);
        return 0;
    case WM_KEYDOWN:
        return OnKeyDown(static_cast<UINT>(wParam)) ? 0 : Default(message, wParam, lParam);
    case WM_CHAR:
        return 0;
    case WM_LBUTTONDOWN:
        TakeFocusOnTap();
        ShowDropDown(!m_dropped);
        return 0;
    case WM_GETDLGCODE:
        // Keeps the dialog manager from using the arrow keys to move the focus; OnKeyDown needs
        // them.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case CB_SETCURSEL:
        // an index out of range clears the selection, as on the handset
        m_list.selection = m_list.Valid(index) ? index : -1;
        Redraw();
        return m_list.Valid(index) ? index : CB_ERR;
    case CB_SHOWDROPDOWN:
        ShowDropDown(wParam != 0);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return m_dropped ? TRUE : FALSE;
    default:
        return ItemListControl::OnMessage(message, wParam, lParam);
    }
}

void ComboBoxControl::Snapshot(ControlSnapshot& snapshot) const
{
    ItemListControl::Snapshot(snapshot);
    // Set after the base call so that these values stand: the text comes from the selection.
    snapshot.text = snapshot.shownText = Shown();
    snapshot.droppedDown = m_dropped;
}

} // namespace

void RegisterComboBoxClass()
{
    RegisterControlClass(WC_COMBOBOX, ControlProc<ComboBoxControl>, CS_DBLCLKS, COLOR_WINDOW);
}

} // namespace platform::ui
