// The up-down control "msctls_updown32" (see CommonControls.h): a pair of arrows that moves a
// position within a range, or, with a LISTBOX buddy (the handset's spin box), the list's
// selection: the up / right arrow to the next string, the other to the previous one, round the
// ends with UDS_WRAP. Each step asks the parent first (UDN_DELTAPOS: a non-zero answer stops
// it), then tells it with WM_VSCROLL (WM_HSCROLL with UDS_HORZ) SB_THUMBPOSITION and
// SB_ENDSCROLL. A disabled control does not step.
#include "platform/ui/ControlBase.h"

#include "platform/win/StrSafe.h"
#include "platform/win/Threads.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Where MoveWindow puts a window: its parent's client area for a child, the screen otherwise.
RECT PlacedRect(HWND hwnd)
{
    // GetWindowRect answers in screen coordinates, but MoveWindow expects a child's position
    // relative to its parent's client area. The two points mapped are the rectangle's two corners.
    RECT rect {};
    GetWindowRect(hwnd, &rect);
    if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)
        MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

// A rectangle placed like `from` (see PlacedRect), in the space `to` is placed in.
RECT Replaced(const RECT& rect, HWND from, HWND to)
{
    // Goes through screen coordinates, since the two windows may have different parents or only
    // one may be a child. Each mapping is skipped for a window that is already placed in screen
    // space.
    RECT screen = rect;
    if (GetWindowLongW(from, GWL_STYLE) & WS_CHILD)
        MapWindowPoints(GetParent(from), nullptr, reinterpret_cast<LPPOINT>(&screen), 2);
    if (GetWindowLongW(to, GWL_STYLE) & WS_CHILD)
        MapWindowPoints(nullptr, GetParent(to), reinterpret_cast<LPPOINT>(&screen), 2);
    return screen;
}

// False also for a window that has no control object, so such a buddy is treated as one that shows
// text.
bool IsListBox(HWND hwnd)
{
    std::shared_ptr<Control> control = FindControlObject(hwnd);
    return control && control->Kind() == ControlKind::ListBox;
}

// Clicks, the control's own keys and keys forwarded from the buddy all end in Step, which asks the
// parent, moves and then reports. Other changes of position go through SetPosition, which keeps it
// in range and writes it to the buddy. With UDS_SETBUDDYINT the buddy's text is also an input: it
// is read back before a step or a position query, and ReadBuddy accepts only values in range. The
// buddy is not owned and may be destroyed first, hence the IsWindow tests.
class UpDownControl : public Control {
public:
    explicit UpDownControl(HWND hwnd)
        : Control(hwnd, ControlKind::UpDown)
    {
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Snapshot(ControlSnapshot& snapshot) const override;
    HWND Buddy() const { return m_buddy; }
    // A key of the buddy: true when it is one of the arrows.
    bool BuddyKey(UINT key);

private:
    bool Horizontal() const { return (Style() & UDS_HORZ) != 0; }
    void Step(int delta);
    HWND SetBuddy(HWND buddy);
    void Align();
    void ShowInBuddy();
    bool ReadBuddy(int& value) const;
    int SetPosition(int position);
    void SetRange(int lower, int upper);
    void Paint();

    HWND m_buddy = nullptr;
    // The lower end may be the larger number, which reverses the arrows. Code that needs ordered
    // bounds takes std::min and std::max of the two.
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
    int m_base = 10;
    int m_pushed = 0; // the arrow held down: 1 up / right, -1 down / left
};

int UpDownControl::SetPosition(int position)
{
    const int previous = m_position;
    // std::clamp requires its low bound not to exceed the high one, so a reversed range is put in
    // order first.
    m_position = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    ShowInBuddy();
    return previous;
}

void UpDownControl::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    // Setting the position to itself clamps it to the new range and refreshes the buddy: position
    // 80 becomes 50 when the range shrinks to 0..50.
    SetPosition(m_position);
}

void UpDownControl::ShowInBuddy()
{
    if (!(Style() & UDS_SETBUDDYINT) || !m_buddy || !IsWindow(m_buddy) || IsListBox(m_buddy))
        return;
    char16_t text[32] = {};
    if (m_base == 16) {
        wsprintfW(text, u"0x%04X", static_cast<unsigned>(m_position));
    } else {
        std::u16string digits;
        const bool negative = m_position < 0;
        // Widened before negating, because the magnitude of the smallest int does not fit in an
        // int.
        long long value = negative ? -static_cast<long long>(m_position) : m_position;
        int count = 0;
        do {
            // Digits are produced from the right, so a comma goes in before every third one:
            // 1234567 becomes 567, then 4,567, then 1,234,567. The do loop makes zero come out as
            // "0".
            if (count > 0 && count % 3 == 0 && !(Style() & UDS_NOTHOUSANDS))
                digits.insert(digits.begin(), u',');
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
            value /= 10;
            ++count;
        } while (value > 0);
        if (negative)
            digits.insert(digits.begin(), u'-');
        // The longest result, -2,147,483,648, has 14 characters, so the zero-filled buffer still
        // ends the string.
        std::copy(digits.begin(), digits.end(), text);
    }
    SetWindowTextW(m_buddy, text);
}

// Parses the buddy's text by the current base. False means empty text, a stray character, a
// magnitude above 0x7FFFFFFF or a number outside the range. In that last case `value` has already
// been written, so callers must look at the result before using it.
bool UpDownControl::ReadBuddy(int& value) const
{
    char16_t text[64] = {};
    GetWindowTextW(m_buddy, text, 64);
    // Commas and spaces are dropped wherever they stand, so the grouping written by ShowInBuddy
    // reads back: "1,250" gives 1250.
    std::u16string digits;
    for (const char16_t* c = text; *c; ++c)
        if (*c != u',' && *c != u' ')
            digits += *c;
    if (digits.empty())
        return false;
    long long parsed = 0;
    std::size_t i = digits[0] == u'-' ? 1 : 0;
    const int base = m_base == 16 ? 16 : 10;
    if (base == 16 && digits.size() > i + 1 && digits[i] == u'0'
        && (digits[i + 1] == u'x' || digits[i + 1] == u'X'))
        i += 2;
    // Nothing is left after the sign or prefix, as with "-" or "0x".
    if (i >= digits.size())
        return false;
    for (; i < digits.size(); ++i) {
        const char16_t c = digits[i];
        int digit = c >= u'0' && c <= u'9'         ? c - u'0'
            : base == 16 && c >= u'a' && c <= u'f' ? c - u'a' + 10
            : base == 16 && c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0)
            return false;
        parsed = parsed * base + digit;
        // Tested after each digit, so a long run of digits is refused before `parsed` itself can
        // overflow.
        if (parsed > 0x7FFFFFFF)
            return false;
    }
    value = static_cast<int>(digits[0] == u'-' ? -parsed : parsed);
    return value >= std::min(m_lower, m_upper) && value <= std::max(m_lower, m_upper);
}

void UpDownControl::Align()
{
    const DWORD style = Style();
    if (!m_buddy || !IsWindow(m_buddy) || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)))
        return;
    RECT own = PlacedRect(m_hwnd);
    int width = own.right - own.left;
    // A control created without a width gets that of a scroll bar, doubled when its two arrows lie
    // side by side.
    if (width <= 0)
        width = GetSystemMetrics(SM_CXVSCROLL) * (Horizontal() ? 2 : 1);
    RECT buddy = PlacedRect(m_buddy);
    const int buddyWidth = std::max<int>(0, buddy.right - buddy.left - width);
    RECT arrows = buddy;
    if (style & UDS_ALIGNRIGHT) {
        buddy.right = buddy.left + buddyWidth;
        arrows.left = buddy.right;
    } else {
        buddy.left = buddy.right - buddyWidth;
        arrows.right = buddy.left;
    }
    arrows.right = arrows.left + width;
    MoveWindow(
        m_buddy, buddy.left, buddy.top, buddy.right - buddy.left, buddy.bottom - buddy.top, TRUE);
    // `arrows` was worked out in the buddy's space, which is not this control's space when their
    // parents differ.
    RECT placed = Replaced(arrows, m_buddy, m_hwnd);
    MoveWindow(m_hwnd, placed.left, placed.top, width, placed.bottom - placed.top, TRUE);
}

HWND UpDownControl::SetBuddy(HWND buddy)
{
    HWND previous = m_buddy;
    // A handle that is no window is stored as null, which removes the buddy.
    m_buddy = buddy && IsWindow(buddy) ? buddy : nullptr;
    Align();
    ShowInBuddy();
    return previous;
}

void UpDownControl::Step(int delta)
{
    if (!IsWindowEnabled(m_hwnd))
        return;
    const bool list = m_buddy && IsListBox(m_buddy);
    if (!list && (Style() & UDS_SETBUDDYINT) && m_buddy) {
        int typed = 0;
        if (ReadBuddy(typed))
            m_position = typed; // what the user typed into the buddy counts
    }
    NMUPDOWN notice {};
    notice.iPos = list ? static_cast<int>(SendMessageW(m_buddy, LB_GETCURSEL, 0, 0)) : m_position;
    notice.iDelta = delta;
    // Asked before anything moves, so a refusal leaves the position or the selection as it was and
    // sends no scroll message.
    if (SendNotify(notice.hdr, UDN_DELTAPOS))
        return; // the parent keeps it where it is
    if (list) {
        SpinListBox(m_buddy, delta, (Style() & UDS_WRAP) != 0);
    } else {
        const int low = std::min(m_lower, m_upper);
        const int high = std::max(m_lower, m_upper);
        // A step up goes towards m_upper, whichever end is larger: with lower 100 and upper 0, up
        // takes 50 to 49. The sum is a long long because a position at the limit of int would
        // overflow.
        long long next = static_cast<long long>(m_position) + (m_upper >= m_lower ? delta : -delta);
        // In the range 0..100, a step up from 100 gives 101, which becomes 0 with UDS_WRAP and 100
        // without.
        if (next > high)
            next = (Style() & UDS_WRAP) ? low : high;
        else if (next < low)
            next = (Style() & UDS_WRAP) ? high : low;
        // Held at an end, so the parent gets no scroll messages.
        if (next == m_position)
            return;
        SetPosition(static_cast<int>(next));
    }
    HWND target = NotifyTarget();
    if (target) {
        const UINT scroll = Horizontal() ? WM_HSCROLL : WM_VSCROLL;
        // Only the low 16 bits of the position fit here: 70000 arrives as 4464. A parent using a
        // wider range has to ask with UDM_GETPOS32.
        SendMessageW(target, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(m_position)),
            reinterpret_cast<LPARAM>(m_hwnd));
        SendMessageW(target, scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(m_position)),
            reinterpret_cast<LPARAM>(m_hwnd));
    }
}

bool UpDownControl::BuddyKey(UINT key)
{
    if (!(Style() & UDS_ARROWKEYS))
        return false;
    const UINT more = Horizontal() ? VK_RIGHT : VK_UP;
    const UINT less = Horizontal() ? VK_LEFT : VK_DOWN;
    if (key != more && key != less)
        return false;
    // The key counts as used even when Step does nothing, because the control is disabled or the
    // parent refused.
    Step(key == more ? 1 : -1);
    return true;
}

void UpDownControl::Paint()
{
    PaintScope paint(m_hwnd, Font());
    HDC dc = paint.Dc();
    if (!dc)
        return;
    const RECT& c = paint.Client();
    const bool enabled = IsWindowEnabled(m_hwnd) != FALSE;
    if (Horizontal()) {
        const int middle = c.right / 2;
        DrawArrowButton(
            dc, { 0, 0, middle, c.bottom }, ArrowDirection::Left, enabled, m_pushed < 0);
        DrawArrowButton(
            dc, { middle, 0, c.right, c.bottom }, ArrowDirection::Right, enabled, m_pushed > 0);
    } else {
        const int middle = c.bottom / 2;
        DrawArrowButton(dc, { 0, 0, c.right, middle }, ArrowDirection::Up, enabled, m_pushed > 0);
        DrawArrowButton(
            dc, { 0, middle, c.right, c.bottom }, ArrowDirection::Down, enabled, m_pushed < 0);
    }
}

LRESULT UpDownControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // The buddy is the sibling just before this window in the Z order, so it must exist before
        // the control is created.
        if (Style() & UDS_AUTOBUDDY)
            SetBuddy(GetWindow(m_hwnd, GW_HWNDPREV));
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_LBUTTONDOWN: {
        RECT client {};
        GetClientRect(m_hwnd, &client);
        // Splits the client at the same middle as Paint, so the arrow drawn pressed is the one
        // hit. At height 40, y = 19 is up and y = 20 is down.
        const bool more = Horizontal() ? GET_X_LPARAM(lParam) >= client.right / 2
                                       : GET_Y_LPARAM(lParam) < client.bottom / 2;
        m_pushed = more ? 1 : -1;
        Redraw();
        Step(m_pushed);
        return 0;
    }
    case WM_LBUTTONUP:
        m_pushed = 0;
        Redraw();
        return 0;
    case WM_KEYDOWN:
        return BuddyKey(static_cast<UINT>(wParam)) ? 0 : Default(message, wParam, lParam);
    case UDM_SETRANGE:
        // The lower end is in the high word and the upper end in the low word: lParam 0x00000064
        // means 0..100. The SHORT casts keep the sign, so 0xFFF6 is -10.
        SetRange(static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam))),
            static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))));
        return 0;
    case UDM_GETRANGE:
        return MAKELRESULT(static_cast<WORD>(m_upper), static_cast<WORD>(m_lower));
    case UDM_SETRANGE32:
        SetRange(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case UDM_GETRANGE32:
        if (auto* lower = reinterpret_cast<int*>(wParam))
            *lower = m_lower;
        if (auto* upper = reinterpret_cast<int*>(lParam))
            *upper = m_upper;
        return 0;
    case UDM_SETPOS:
        return SetPosition(static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam))));
    case UDM_SETPOS32:
        return SetPosition(static_cast<int>(lParam));
    case UDM_GETPOS:
    case UDM_GETPOS32: {
        bool error = false;
        if ((Style() & UDS_SETBUDDYINT) && m_buddy && !IsListBox(m_buddy)) {
            int value = 0;
            // Text that cannot be used leaves the last good position in place and is reported as
            // an error: through lParam for UDM_GETPOS32, in the high word for UDM_GETPOS.
            if (ReadBuddy(value))
                m_position = value;
            else
                error = true;
        }
        if (message == UDM_GETPOS32) {
            if (auto* flag = reinterpret_cast<BOOL*>(lParam))
                *flag = error ? TRUE : FALSE;
            return m_position;
        }
        return MAKELRESULT(static_cast<WORD>(m_position), error ? 1 : 0);
    }
    case UDM_SETBUDDY:
        return reinterpret_cast<LRESULT>(SetBuddy(reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(m_buddy);
    case UDM_SETBASE: {
        // Zero marks a refused base; it cannot be mistaken for a previous one, which is 10 or 16.
        if (wParam != 10 && wParam != 16)
            return 0;
        const int previous = m_base;
        m_base = static_cast<int>(wParam);
        ShowInBuddy();
        return previous;
    }
    case UDM_GETBASE:
        return m_base;
    default:
        return Control::OnMessage(message, wParam, lParam);
    }
}

void UpDownControl::Snapshot(ControlSnapshot& snapshot) const
{
    Control::Snapshot(snapshot);
    snapshot.minimum = m_lower;
    snapshot.maximum = m_upper;
    snapshot.position = m_position;
    snapshot.buddy = m_buddy;
}

} // namespace

bool ForwardKeyToUpDown(HWND buddy, UINT virtualKey)
{
    std::vector<std::shared_ptr<Control>> found = ControlsWhere(
        [](const Control& control) { return control.Kind() == ControlKind::UpDown; });
    // only an up-down control of the buddy's thread is ours to touch here
    const DWORD thread = GetCurrentThreadId();
    // The shared pointers in `found` keep each control object alive while BuddyKey sends messages
    // to the parent, whose handlers may destroy windows. The search ends at the first control that
    // takes the key; one without UDS_ARROWKEYS lets it pass on to the next.
    for (const std::shared_ptr<Control>& control : found) {
        // The cast relies on the filter above: only UpDownControl may report ControlKind::UpDown.
        auto& upDown = static_cast<UpDownControl&>(*control);
        if (GetWindowThreadProcessId(upDown.Hwnd(), nullptr) == thread && upDown.Buddy() == buddy
            && upDown.BuddyKey(virtualKey))
            return true;
    }
    return false;
}

void RegisterUpDownClass()
{
    RegisterControlClass(UPDOWN_CLASS, ControlProc<UpDownControl>, 0, COLOR_BTNFACE);
}

} // namespace platform::ui
