// The "SCROLLBAR" control: a bar of its own (SBS_VERT or SBS_HORZ) that reports the pen and the
// keys to its owner as WM_VSCROLL / WM_HSCROLL codes (lParam: the control) and leaves moving
// the position to the owner, as the handset's does. Also the drawing and geometry of every
// scroll bar, the window bars' too.
//
// Pen: an arrow gives SB_LINEUP / SB_LINEDOWN, the track beside the thumb SB_PAGEUP /
// SB_PAGEDOWN, each followed by SB_ENDSCROLL when the pen lifts; dragging the thumb gives
// SB_THUMBTRACK for each new position, then SB_THUMBPOSITION and SB_ENDSCROLL. Keys: up / left,
// down / right, page up / down, home (SB_TOP), end (SB_BOTTOM); SB_ENDSCROLL on the release.
#include "platform/ui/ControlBase.h"

#include "platform/ui/Dialogs.h"

#include <algorithm>

namespace platform::ui {

namespace {

// Both ends count as positions, so 0 .. 100 has a span of 101.
int SpanOf(const ScrollState& state) { return state.maximum - state.minimum + 1; }

void FillBox(HDC dc, int left, int top, int right, int bottom, int sysColor)
{
    RECT r { left, top, right, bottom };
    FillWithColor(dc, r, sysColor);
}

// Pen and key input is turned into codes that Report sends to the owner; m_state.position changes
// through Set alone, when an SBM_ message comes back. Hit testing and painting share
// LayOutScrollBar, so what the pen meets is what was laid out for the same state.
class ScrollBarControl : public Control {
public:
    explicit ScrollBarControl(HWND hwnd)
        : Control(hwnd, ControlKind::ScrollBar)
    {
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Snapshot(ControlSnapshot& snapshot) const override;

private:
    bool Vertical() const { return (Style() & SBS_VERT) != 0; }
    ScrollBarParts Parts() const;
    void Report(WORD code, int position = 0);
    void OnPenDown(POINT point);
    void OnPenMove(POINT point);
    void OnPenUp();
    bool OnKey(UINT key);
    int Set(const SCROLLINFO& info, bool redraw);

    ScrollState m_state;
    // True from a press on an enabled bar until the pen lifts or the capture goes elsewhere;
    // OnPenUp ignores a lift without it.
    bool m_penDown = false;
    int m_grabOffset = 0; // from the thumb's start to the pen, while dragging
};

// The layout is computed on each call instead of being kept, so it follows a change of size, range
// or position without any invalidation.
ScrollBarParts ScrollBarControl::Parts() const
{
    RECT client {};
    GetClientRect(m_hwnd, &client);
    return LayOutScrollBar(client, Vertical(), m_state);
}

void ScrollBarControl::Report(WORD code, int position)
{
    // The position travels in the high 16 bits of wParam, so 70000 arrives as 4464; during a drag
    // an owner can read the full value through SIF_TRACKPOS. SendMessageW returns after the owner
    // has handled the code, so m_state may have changed by then.
    HWND target = NotifyTarget();
    if (target)
        SendMessageW(target, Vertical() ? WM_VSCROLL : WM_HSCROLL,
            MAKEWPARAM(code, static_cast<WORD>(position)), reinterpret_cast<LPARAM>(m_hwnd));
}

// Returns the position after clamping, not the one asked for: with range 0 .. 100 and page 10,
// asking for 95 gives 91.
int ScrollBarControl::Set(const SCROLLINFO& info, bool redraw)
{
    ApplyScrollInfo(m_state, info);
    if (redraw)
        Redraw();
    return m_state.position;
}

void ScrollBarControl::OnPenDown(POINT point)
{
    if (!m_state.enabled)
        return;
    ScrollBarParts parts = Parts();
    // With the capture held, moves and the lift reach this control even when the pen has left it.
    SetCapture(m_hwnd);
    // Set before any Report: if the owner takes the capture while handling the code,
    // WM_CAPTURECHANGED clears this flag, and setting it afterwards would undo that.
    m_penDown = true;
    if (PtInRect(&parts.lineUp, point)) {
        Report(SB_LINEUP);
    } else if (PtInRect(&parts.lineDown, point)) {
        Report(SB_LINEDOWN);
    } else if (parts.hasThumb && PtInRect(&parts.thumb, point)) {
        m_state.tracking = true;
        // Starting from the current position means that a press without movement sends no
        // SB_THUMBTRACK and the lift reports the position unchanged.
        m_state.trackPosition = m_state.position;
        // Pressing at 45 on a thumb that starts at 40 stores 5; OnPenMove subtracts it, so the
        // thumb does not jump to put its start under the pen.
        m_grabOffset = Vertical() ? point.y - parts.thumb.top : point.x - parts.thumb.left;
    } else if (PtInRect(&parts.track, point) && parts.hasThumb) {
        bool before = Vertical() ? point.y < parts.thumb.top : point.x < parts.thumb.left;
        Report(before ? SB_PAGEUP : SB_PAGEDOWN);
    }
}

void ScrollBarControl::OnPenMove(POINT point)
{
    if (!m_state.tracking)
        return;
    ScrollBarParts parts = Parts();
    // Turns the pen into the wanted distance of the thumb from the track's start: pen at 61, track
    // from 16 and grab offset 5 give 40.
    int offset
        = (Vertical() ? point.y - parts.track.top : point.x - parts.track.left) - m_grabOffset;
    int position = PositionAtThumbOffset(parts, Vertical(), m_state, offset);
    // Several pixels can stand for one position, so a move within them is not reported again.
    if (position == m_state.trackPosition)
        return;
    m_state.trackPosition = position;
    Report(SB_THUMBTRACK, position);
}

void ScrollBarControl::OnPenUp()
{
    if (!m_penDown)
        return;
    // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once: with the flag
    // still set, that handler would clear tracking and the final SB_THUMBPOSITION would be lost.
    m_penDown = false;
    if (GetCapture() == m_hwnd)
        ReleaseCapture();
    if (m_state.tracking) {
        int position = m_state.trackPosition;
        // The drag ends before the report, so a position the owner sets while handling it is what
        // the layout shows, not the drag's last one.
        m_state.tracking = false;
        Report(SB_THUMBPOSITION, position);
    }
    Report(SB_ENDSCROLL);
}

// Either pair of arrow keys works on either kind of bar; the direction is settled in Report by the
// choice of message. False hands the key to Default.
bool ScrollBarControl::OnKey(UINT key)
{
    switch (key) {
    case VK_UP:
    case VK_LEFT:
        Report(SB_LINEUP);
        return true;
    case VK_DOWN:
    case VK_RIGHT:
        Report(SB_LINEDOWN);
        return true;
    case VK_PRIOR:
        Report(SB_PAGEUP);
        return true;
    case VK_NEXT:
        Report(SB_PAGEDOWN);
        return true;
    case VK_HOME:
        Report(SB_TOP);
        return true;
    case VK_END:
        Report(SB_BOTTOM);
        return true;
    default:
        return false;
    }
}

LRESULT ScrollBarControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case SBM_SETSCROLLINFO: {
        const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        // The check also turns down a null pointer, so it has to come before the dereference.
        if (!ValidScrollInfoSize(info))
            return 0;
        return Set(*info, wParam != 0);
    }
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!ValidScrollInfoSize(info))
            return FALSE;
        FillScrollInfo(m_state, *info);
        return TRUE;
    }
    case SBM_SETPOS: {
        // Saved first because Set returns the new position, while this message answers with the
        // old one.
        int previous = m_state.position;
        Set({ sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0 }, lParam != 0);
        return previous;
    }
    case SBM_GETPOS:
        return m_state.position;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int previous = m_state.position;
        // A new range can move the position too: 80 becomes 50 when the range shrinks to 0 .. 50.
        // The answer is the position from before that.
        Set({ sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0,
                0, 0 },
            message == SBM_SETRANGEREDRAW);
        return previous;
    }
    case SBM_GETRANGE:
        if (auto* low = reinterpret_cast<int*>(wParam))
            *low = m_state.minimum;
        if (auto* high = reinterpret_cast<int*>(lParam))
            *high = m_state.maximum;
        return 0;
    case SBM_ENABLE_ARROWS:
        // The bar has one enabled state for both arrows; disabling a single arrow leaves it
        // enabled.
        m_state.enabled = wParam != ESB_DISABLE_BOTH;
        Redraw();
        return TRUE;
    case WM_PAINT: {
        PaintScope paint(m_hwnd, Font());
        if (paint.Dc())
            DrawScrollBar(paint.Dc(), paint.Client(), Vertical(), m_state);
        return 0;
    }
    case WM_LBUTTONDOWN:
        OnPenDown({ GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
        return 0;
    case WM_MOUSEMOVE:
        OnPenMove({ GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
        return 0;
    case WM_LBUTTONUP:
        OnPenUp();
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture to another window drops the drag without SB_THUMBPOSITION or
        // SB_ENDSCROLL, and a later lift is then ignored by OnPenUp.
        if (m_penDown && reinterpret_cast<HWND>(lParam) != m_hwnd) {
            m_penDown = false;
            m_state.tracking = false;
        }
        return 0;
    case WM_KEYDOWN:
        return OnKey(static_cast<UINT>(wParam)) ? 0 : Default(message, wParam, lParam);
    case WM_KEYUP:
        // These are the keys OnKey accepts; the two lists must stay the same, or a scroll would go
        // without its SB_ENDSCROLL.
        switch (wParam) {
        case VK_UP:
        case VK_LEFT:
        case VK_DOWN:
        case VK_RIGHT:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            Report(SB_ENDSCROLL);
            return 0;
        default:
            return Default(message, wParam, lParam);
        }
    case WM_GETDLGCODE:
        // Without this a dialog would take the arrow keys to move the focus between its controls.
        return DLGC_WANTARROWS;
    case WM_VSCROLL:
    case WM_HSCROLL:
        return 0; // its owner sends them back to it; they are the owner's to act on
    default:
        return Control::OnMessage(message, wParam, lParam);
    }
}

void ScrollBarControl::Snapshot(ControlSnapshot& snapshot) const
{
    Control::Snapshot(snapshot);
    snapshot.minimum = m_state.minimum;
    snapshot.maximum = m_state.maximum;
    snapshot.page = m_state.page;
    snapshot.position = m_state.position;
    snapshot.trackPosition = m_state.tracking ? m_state.trackPosition : m_state.position;
    snapshot.tracking = m_state.tracking;
    // Combines with the value already in the snapshot, so the base call has to come first.
    snapshot.enabled = snapshot.enabled && m_state.enabled;
}

} // namespace

ScrollBarParts LayOutScrollBar(const RECT& rect, bool vertical, const ScrollState& state)
{
    ScrollBarParts parts;
    const int thickness = vertical ? rect.right - rect.left : rect.bottom - rect.top;
    const int length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
    // The arrows are square until the bar gets too short, then they share it: thickness 16 and
    // length 20 give two arrows of 10 and no track. The outer max keeps an inverted rectangle from
    // giving a negative size.
    const int arrow = std::max(0, std::min(thickness, length / 2));
    // Maps distances along the bar to rectangles across its full thickness, in the coordinates of
    // `rect`, which need not start at 0: a window's own bars are laid out in screen coordinates.
    auto along = [&](int from, int to) {
        return vertical ? RECT { rect.left, rect.top + from, rect.right, rect.top + to }
                        : RECT { rect.left + from, rect.top, rect.left + to, rect.bottom };
    };
    parts.lineUp = along(0, arrow);
    parts.lineDown = along(length - arrow, length);
    parts.track = along(arrow, length - arrow);
    const int trackLength = std::max(0, length - 2 * arrow);
    const int span = SpanOf(state);
    // There is no thumb when the page covers the whole range, as nothing is left to scroll; the
    // division by `span` below is reached only with a range of at least two positions.
    const bool scrollable = state.enabled && state.maximum > state.minimum
        && static_cast<long long>(state.page) < span && trackLength > 0;
    if (!scrollable)
        return parts;
    // A track of 200 with range 0 .. 99 and page 25 gives a thumb of 50. Without a page the thumb
    // is as long as the bar is thick.
    int thumb = state.page
        ? static_cast<int>(static_cast<long long>(trackLength) * state.page / span)
        : thickness;
    // At least 6 pixels, so that it can be grabbed, but no longer than the track; the inner min
    // also keeps the clamp's bounds in order.
    thumb = std::clamp(thumb, std::min(6, trackLength), trackLength);
    const int free = trackLength - thumb;
    const int positions = MaxScrollPosition(state) - state.minimum;
    // During a drag the thumb follows the pen even if the owner has not moved the position.
    const int shown = state.tracking ? state.trackPosition : state.position;
    // In the same example 150 pixels are free for 75 steps, so position 30 starts the thumb at 60.
    // The product is taken in 64 bits as it may not fit an int.
    const int start = positions > 0
        ? static_cast<int>(static_cast<long long>(free) * (shown - state.minimum) / positions)
        : 0;
    parts.thumb = along(arrow + start, arrow + start + thumb);
    parts.hasThumb = true;
    return parts;
}

// The inverse of the thumb placement in LayOutScrollBar; both must use the same free length and
// number of steps, or the thumb would drift from the pen.
int PositionAtThumbOffset(
    const ScrollBarParts& parts, bool vertical, const ScrollState& state, int offsetPixels)
{
    const int trackLength
        = vertical ? parts.track.bottom - parts.track.top : parts.track.right - parts.track.left;
    const int thumb
        = vertical ? parts.thumb.bottom - parts.thumb.top : parts.thumb.right - parts.thumb.left;
    const int free = trackLength - thumb;
    const int positions = MaxScrollPosition(state) - state.minimum;
    // With no room or a single position, every offset means the minimum; this also keeps `free`
    // from being a zero divisor.
    if (free <= 0 || positions <= 0)
        return state.minimum;
    const int offset = std::clamp(offsetPixels, 0, free);
    // Adding half of `free` rounds to the nearest position: with 150 free pixels and 75 steps,
    // offset 60 gives 30 and 61 gives 31.
    return state.minimum
        + static_cast<int>((static_cast<long long>(offset) * positions + free / 2) / free);
}

void DrawArrow(HDC dc, const RECT& box, ArrowDirection direction, int sysColor)
{
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    // A third of the shorter side: a 16 by 16 box gives 5 strips, 1, 3, 5, 7 and 9 pixels long
    // from the tip to the base.
    const int size = std::max<int>(2, std::min(box.right - box.left, box.bottom - box.top) / 3);
    for (int i = 0; i < size; ++i) {
        // Serves both as the distance from the tip and as the half-length of the strip, which is
        // what makes the triangle.
        int from = size - 1 - i; // 0 at the tip
        switch (direction) {
        case ArrowDirection::Up:
            FillBox(dc, cx - from, cy - size / 2 + from, cx + from + 1, cy - size / 2 + from + 1,
                sysColor);
            break;
        case ArrowDirection::Down:
            FillBox(dc, cx - from, cy + size / 2 - from, cx + from + 1, cy + size / 2 - from + 1,
                sysColor);
            break;
        case ArrowDirection::Left:
            FillBox(dc, cx - size / 2 + from, cy - from, cx - size / 2 + from + 1, cy + from + 1,
                sysColor);
            break;
        case ArrowDirection::Right:
            FillBox(dc, cx + size / 2 - from, cy - from, cx + size / 2 - from + 1, cy + from + 1,
                sysColor);
            break;
        }
    }
}

void DrawArrowButton(HDC dc, const RECT& box, ArrowDirection direction, bool enabled, bool pushed)
{
    // A bar with no length or thickness leaves its arrows no area.
    if (IsRectEmpty(&box))
        return;
    FillWithColor(dc, box, pushed ? COLOR_BTNSHADOW : COLOR_BTNFACE);
    FrameWithColor(dc, box, COLOR_BTNSHADOW);
    DrawArrow(dc, box, direction, enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
}

void DrawScrollBar(HDC dc, const RECT& rect, bool vertical, const ScrollState& state)
{
    ScrollBarParts parts = LayOutScrollBar(rect, vertical, state);
    FillWithColor(dc, parts.track, COLOR_SCROLLBAR);
    // The page is not looked at here, so a bar whose page covers its range loses its thumb but
    // keeps its arrows in the enabled colour.
    const bool enabled = state.enabled && state.maximum > state.minimum;
    DrawArrowButton(
        dc, parts.lineUp, vertical ? ArrowDirection::Up : ArrowDirection::Left, enabled, false);
    DrawArrowButton(dc, parts.lineDown, vertical ? ArrowDirection::Down : ArrowDirection::Right,
        enabled, false);
    if (parts.hasThumb) {
        FillWithColor(dc, parts.thumb, COLOR_BTNFACE);
        FrameWithColor(dc, parts.thumb, COLOR_WINDOWFRAME);
    }
}

void RegisterScrollBarClass()
{
    RegisterControlClass(WC_SCROLLBAR, ControlProc<ScrollBarControl>, CS_DBLCLKS, COLOR_SCROLLBAR);
}

} // namespace platform::ui
