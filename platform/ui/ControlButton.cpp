// The "BUTTON" control: push buttons (BS_PUSHBUTTON, BS_DEFPUSHBUTTON with a heavier frame),
// check boxes (BS_CHECKBOX, BS_AUTOCHECKBOX, 3-state ones), radio buttons (BS_RADIOBUTTON,
// BS_AUTORADIOBUTTON) and group boxes. A click is a tap released over the button, Space released
// or Enter pressed while it has the focus, or BM_CLICK: an automatic check box toggles, an
// automatic radio button checks itself and clears the automatic radio buttons of its group (the
// siblings from the WS_GROUP one before it to the next WS_GROUP one), and the parent gets
// BN_CLICKED.
#include "platform/ui/ControlBase.h"

#include "platform/ui/Dialogs.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Draws and runs the button-class controls, whose kind is read from the window style whenever it
// is needed, so BM_SETSTYLE can change it on a live window. Pen, keyboard and BM_CLICK input all
// end in Click, which changes the check state first and notifies the parent last. SetCheck and
// SetPushed are the places where those two visible states change, and both ask for a redraw; Paint
// then draws from the stored state. ClearGroup reaches the sibling controls through their window
// handles and clears them by the same SetCheck.
constexpr int kBoxSize = 13;

class ButtonControl : public Control {
public:
    explicit ButtonControl(HWND hwnd)
        : Control(hwnd, ControlKind::Button)
    {
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Snapshot(ControlSnapshot& snapshot) const override;
    DWORD Type() const { return Style() & BS_TYPEMASK; }
    void SetCheck(WPARAM check);

private:
    bool IsCheckBox() const;
    bool IsRadio() const { return Type() == BS_RADIOBUTTON || Type() == BS_AUTORADIOBUTTON; }
    void Click();
    void ClearGroup();
    void SetPushed(bool pushed);
    LRESULT DialogCode() const;
    void Paint();

    WPARAM m_check = BST_UNCHECKED;
    // Drawn pressed at this moment; while the pen is held it follows whether the pen is over the
    // button.
    bool m_pushed = false;
    // The pen went down here and has not been lifted yet. It stays true while the pen slides off,
    // so that sliding back presses the button again.
    bool m_penDown = false;
    bool m_focused = false;
    // Set by BM_SETIMAGE and handed out by BM_GETIMAGE and Snapshot; the control never frees it.
    HANDLE m_image = nullptr;
};

bool ButtonControl::IsCheckBox() const
{
    const DWORD type = Type();
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE
        || type == BS_AUTO3STATE;
}

void ButtonControl::SetCheck(WPARAM check)
{
    // Push buttons and group boxes have no check state, so BM_SETCHECK does nothing to them.
    if (!IsCheckBox() && !IsRadio())
        return;
    const WPARAM most
        = (Type() == BS_3STATE || Type() == BS_AUTO3STATE) ? BST_INDETERMINATE : BST_CHECKED;
    // BST_INDETERMINATE (2) sent to a two-state button becomes BST_CHECKED (1); a 3-state one
    // keeps the 2.
    m_check = std::min(check, most);
    Redraw();
}

void ButtonControl::SetPushed(bool pushed)
{
    // WM_MOUSEMOVE calls this for each move while the pen is down, so an unchanged state must not
    // cause a redraw.
    if (m_pushed == pushed)
        return;
    m_pushed = pushed;
    Redraw();
}

void ButtonControl::ClearGroup()
{
    // back to the group's first button, then forward to the next group's
    HWND first = m_hwnd;
    // A button that has WS_GROUP itself is its group's first, so the loop does not run; with no
    // WS_GROUP before it the group starts at the first sibling.
    while (!(GetWindowLongW(first, GWL_STYLE) & WS_GROUP)) {
        HWND previous = GetWindow(first, GW_HWNDPREV);
        if (!previous)
            break;
        first = previous;
    }
    for (HWND sibling = first; sibling; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        // first may carry WS_GROUP itself, so it is left out of the test for the next group's
        // start; otherwise the walk would end at once.
        if (sibling != first && (GetWindowLongW(sibling, GWL_STYLE) & WS_GROUP))
            break;
        if (sibling == m_hwnd)
            continue;
        std::shared_ptr<Control> other = FindControlObject(sibling);
        auto* button = dynamic_cast<ButtonControl*>(other.get());
        // Siblings of other classes or button kinds may stand between the radio buttons and are
        // passed over. SetCheck sends no BN_CLICKED, so the parent hears of the click once.
        if (button && button->Type() == BS_AUTORADIOBUTTON)
            button->SetCheck(BST_UNCHECKED);
    }
}

void ButtonControl::Click()
{
    switch (Type()) {
    case BS_AUTOCHECKBOX:
        SetCheck(m_check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
    case BS_AUTO3STATE:
        // Cycles unchecked (0), checked (1), indeterminate (2) and back: (2 + 1) % 3 is 0.
        SetCheck((m_check + 1) % 3);
        break;
    case BS_AUTORADIOBUTTON:
        SetCheck(BST_CHECKED);
        ClearGroup();
        break;
    default:
        break;
    }
    // Sent last, so a parent that asks BM_GETCHECK in its handler sees the new state, with the
    // group already cleared.
    SendCommand(BN_CLICKED);
}

// Tells the dialog manager which buttons can take or lose the default frame and which are radio
// buttons.
LRESULT ButtonControl::DialogCode() const
{
    switch (Type()) {
    case BS_PUSHBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
        return DLGC_STATIC;
    default:
        return DLGC_BUTTON;
    }
}

void ButtonControl::Paint()
{
    PaintScope paint(m_hwnd, Font());
    HDC dc = paint.Dc();
    if (!dc)
        return;
    RECT client = paint.Client();
    const std::u16string text = WindowText();
    const int textColor = IsWindowEnabled(m_hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    const DWORD type = Type();
    if (type == BS_GROUPBOX) {
        FillWithColor(dc, client, COLOR_WINDOW);
        // Starts 8 pixels down, so the top edge runs through the middle of the 16-pixel label
        // strip; the gap filled below then interrupts it behind the text.
        RECT frame { client.left, client.top + 8, client.right, client.bottom };
        FrameWithColor(dc, frame, COLOR_BTNSHADOW);
        RECT label { client.left + 8, client.top, client.right - 8, client.top + 16 };
        const int width = TextWidth(dc, text);
        RECT gap { label.left - 2, label.top, std::min<LONG>(label.left + width + 2, label.right),
            label.bottom };
        FillWithColor(dc, gap, COLOR_WINDOW);
        DrawLine(dc, text, label, DT_LEFT | DT_TOP, textColor);
        return;
    }
    if (!IsCheckBox() && !IsRadio()) {
        FillWithColor(dc, client, m_pushed ? COLOR_BTNSHADOW : COLOR_BTNFACE);
        FrameWithColor(dc, client, COLOR_WINDOWFRAME);
        if (type == BS_DEFPUSHBUTTON) {
            RECT inner = client;
            InflateRect(&inner, -1, -1);
            FrameWithColor(dc, inner, COLOR_WINDOWFRAME);
        }
        if (m_focused) {
            RECT focus = client;
            InflateRect(&focus, -3, -3);
            FrameWithColor(dc, focus, COLOR_BTNSHADOW);
        }
        DrawLine(dc, text, client, DT_CENTER | DT_VCENTER, textColor);
        return;
    }
    FillWithColor(dc, client, COLOR_WINDOW);
    const bool boxRight = (Style() & BS_LEFTTEXT) != 0;
    // Centres the box: in a client area 21 pixels high it starts at (21 - 13) / 2 = 4.
    const int top = (client.bottom - kBoxSize) / 2;
    const int left = boxRight ? client.right - kBoxSize : 0;
    RECT box { left, top, left + kBoxSize, top + kBoxSize };
    FillWithColor(dc, box, m_pushed ? COLOR_BTNFACE : COLOR_WINDOW);
    FrameWithColor(dc, box, COLOR_WINDOWFRAME);
    if (m_check == BST_CHECKED && IsCheckBox()) {
        // a cross of two diagonals
        for (int i = 3; i < kBoxSize - 3; ++i) {
            // i runs from 3 to 9, one pixel per row on each diagonal: at i = 3, a is at column 3
            // and b at 13 - 1 - 3 = 9; they cross at 6.
            RECT a { left + i, top + i, left + i + 1, top + i + 1 };
            RECT b { left + kBoxSize - 1 - i, top + i, left + kBoxSize - i, top + i + 1 };
            FillWithColor(dc, a, COLOR_WINDOWTEXT);
            FillWithColor(dc, b, COLOR_WINDOWTEXT);
        }
    } else if (m_check == BST_CHECKED) {
        RECT dot = box;
        // Leaves a 5 by 5 square of the 13 by 13 box; the indeterminate mark below is 7 by 7.
        InflateRect(&dot, -4, -4);
        FillWithColor(dc, dot, COLOR_WINDOWTEXT);
    } else if (m_check == BST_INDETERMINATE) {
        RECT dot = box;
        InflateRect(&dot, -3, -3);
        FillWithColor(dc, dot, COLOR_BTNSHADOW);
    }
    RECT label = client;
    if (boxRight)
        label.right -= kBoxSize + 4;
    else
        label.left += kBoxSize + 4;
    DrawLine(dc, text, label, DT_LEFT | DT_VCENTER, textColor);
    if (m_focused) {
        RECT focus { label.left - 1, label.top,
            std::min<LONG>(label.left + TextWidth(dc, text) + 1, label.right), label.bottom };
        FrameWithColor(dc, focus, COLOR_BTNSHADOW);
    }
}

LRESULT ButtonControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT: {
        LRESULT result = Default(message, wParam, lParam);
        Redraw();
        return result;
    }
    case WM_PAINT:
        Paint();
        return 0;
    case WM_LBUTTONDOWN:
        TakeFocusOnTap();
        // The capture keeps the moves and the release coming here when the pen leaves the button.
        SetCapture(m_hwnd);
        m_penDown = true;
        SetPushed(true);
        return 0;
    case WM_MOUSEMOVE:
        if (m_penDown) {
            RECT client {};
            GetClientRect(m_hwnd, &client);
            SetPushed(PtInRect(&client, { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) }) != FALSE);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!m_penDown)
            return 0;
        m_penDown = false;
        if (GetCapture() == m_hwnd)
            ReleaseCapture();
        // Read before SetPushed(false) clears it: the pen counts as over the button if the last
        // move left it pushed.
        const bool over = m_pushed;
        SetPushed(false);
        if (over && Type() != BS_GROUPBOX)
            Click();
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            // Shows the press; the click comes with the release. Repeated key-down messages while
            // Space is held change nothing.
            SetPushed(true);
            return 0;
        }
        if (wParam == VK_RETURN && Type() != BS_GROUPBOX) {
            Click();
            return 0;
        }
        return Default(message, wParam, lParam);
    case WM_KEYUP:
        // Losing the focus clears m_pushed, so a Space released after that clicks nothing.
        if (wParam == VK_SPACE && m_pushed) {
            SetPushed(false);
            Click();
            return 0;
        }
        return Default(message, wParam, lParam);
    case WM_CHAR:
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        m_focused = message == WM_SETFOCUS;
        if (!m_focused)
            SetPushed(false);
        Redraw();
        if (Style() & BS_NOTIFY)
            SendCommand(m_focused ? BN_SETFOCUS : BN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE:
        return DialogCode();
    case BM_GETCHECK:
        return static_cast<LRESULT>(m_check);
    case BM_SETCHECK:
        SetCheck(wParam);
        return 0;
    case BM_GETSTATE:
        // m_check is at most 2, so it does not collide with BST_PUSHED (4) and BST_FOCUS (8): a
        // checked button with the focus gives 1 | 8 = 9.
        return static_cast<LRESULT>(
            m_check | (m_pushed ? BST_PUSHED : 0) | (m_focused ? BST_FOCUS : 0));
    case BM_SETSTATE:
        SetPushed(wParam != 0);
        return 0;
    case BM_CLICK:
        if (Type() != BS_GROUPBOX)
            Click();
        return 0;
    case BM_SETSTYLE: {
        // Replaces the type bits alone; the other style bits, such as WS_GROUP or BS_NOTIFY, stay
        // whatever wParam holds.
        const DWORD style = (Style() & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        SetWindowLongW(m_hwnd, GWL_STYLE, static_cast<LONG>(style));
        if (LOWORD(static_cast<DWORD>(lParam)))
            Redraw();
        return 0;
    }
    case BM_SETIMAGE: {
        HANDLE previous = m_image;
        m_image = reinterpret_cast<HANDLE>(lParam);
        Redraw();
        return reinterpret_cast<LRESULT>(previous);
    }
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(m_image);
    default:
        return Control::OnMessage(message, wParam, lParam);
    }
}

void ButtonControl::Snapshot(ControlSnapshot& snapshot) const
{
    Control::Snapshot(snapshot);
    snapshot.check = m_check;
    snapshot.pushed = m_pushed;
    snapshot.image = m_image;
}

} // namespace

void RegisterButtonClass()
{
    RegisterControlClass(WC_BUTTON, ControlProc<ButtonControl>, CS_DBLCLKS, COLOR_BTNFACE);
}

} // namespace platform::ui
