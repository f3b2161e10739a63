// Scroll bars as the system sets and reads them: SetScrollInfo and its family for a SCROLLBAR
// control (SB_CTL, through its SBM_ messages) and for a window's own bars (SB_VERT, SB_HORZ of a
// WS_VSCROLL / WS_HSCROLL window, kept here by window), ScrollWindowEx, and the painting of what
// lies outside a window's client area (its border and its bars).
//
// A window's bars start with the range 0 .. 100, no page, position 0. The stand-in does not
// scroll a window by itself: its owner does, on the WM_VSCROLL codes it gets from a SCROLLBAR
// control or from its keys.
#include "platform/ui/ControlBase.h"

#include "platform/user/Inspect.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Edge.h"
#include "platform/win/ModuleState.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform::ui {

namespace {

constexpr DWORD kErrorNoScrollBars = 1447; // ERROR_NO_SCROLLBARS

// Both directions are kept whatever the window's style says, so a bar that is hidden and shown
// again has its old range and position.
struct WindowBars {
    ScrollState vertical { 0, 100 };
    ScrollState horizontal { 0, 100 };
};

// Window ids start over with a device root, so the table does too.
struct WindowBarTable {
    // Guards both members below. It is not recursive, so code holding it must not call anything in
    // this file that takes it again.
    std::mutex lock;
    platform::win::DeviceBound device;
    std::unordered_map<HWND, WindowBars> bars;
};

WindowBarTable& Bars() { return platform::win::Module<WindowBarTable>(); }

// With the table's lock held.
std::unordered_map<HWND, WindowBars>& CurrentBars(WindowBarTable& table)
{
    // Lookups pass through here so that entries of an earlier device root are dropped before a
    // reused window id can find them. The reference returned is good only while the caller holds
    // the lock.
    if (table.device.Renew())
        table.bars.clear();
    return table.bars;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Judges by the window's style, not by the table; for SB_CTL the answer is false.
bool HasBar(HWND hwnd, int bar)
{
    DWORD style = StyleOf(hwnd);
    return (bar == SB_VERT && (style & WS_VSCROLL)) || (bar == SB_HORZ && (style & WS_HSCROLL));
}

bool ValidWindowBar(HWND hwnd, int bar)
{
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // SB_BOTH is refused, so callers that accept it have to handle it before coming here.
    if (bar != SB_VERT && bar != SB_HORZ && bar != SB_CTL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// The state of a window's bar, made on first use; runs `work` under the table's lock.
template <class Work> auto WithWindowBar(HWND hwnd, int bar, Work work)
{
    // `work` must not paint or send messages: PaintNonClient takes the same lock and would
    // deadlock. That is why the callers redraw after this returns.
    WindowBarTable& table = Bars();
    std::lock_guard lock(table.lock);
    WindowBars& bars = CurrentBars(table)[hwnd];
    // Anything but SB_VERT picks the horizontal bar, so SB_CTL must be dealt with before the call.
    // The plain `auto` return type hands back a copy, not a reference into the table.
    return work(bar == SB_VERT ? bars.vertical : bars.horizontal);
}

void RedrawWindowBars(HWND hwnd)
{
    // The bars are drawn straight to the screen, where a hidden window's would appear over
    // whatever is there.
    if (IsWindowVisible(hwnd))
        PaintNonClient(hwnd);
}

RECT ScreenClient(HWND hwnd)
{
    RECT client {};
    GetClientRect(hwnd, &client);
    POINT origin { 0, 0 };
    ClientToScreen(hwnd, &origin);
    OffsetRect(&client, origin.x, origin.y);
    return client;
}

// The part of the window its parents leave visible, or an empty rectangle when a top-level
// window above covers any of it (the screen DC cannot leave such a window out).
RECT UncoveredWindowRect(HWND hwnd)
{
    RECT visible {};
    GetWindowRect(hwnd, &visible);
    // Climbs from child to parent, cutting the rectangle to each parent's client area, and stops
    // at the first window without WS_CHILD.
    for (HWND child = hwnd; StyleOf(child) & WS_CHILD;) {
        HWND parent = GetParent(child);
        if (!parent)
            break;
        RECT area = ScreenClient(parent);
        IntersectRect(&visible, &visible, &area);
        child = parent;
    }
    HWND root = GetAncestor(hwnd, GA_ROOT);
    // Relies on the list running from front to back: windows met before the own root lie above it,
    // and those after it do not matter.
    for (const user::WindowInfo& above : user::ListTopLevelWindows()) {
        if (above.hwnd == root)
            break;
        RECT overlap {};
        // Compared with the already cut rectangle, so a window above that covers only a hidden
        // part does not stop the painting.
        if (above.visible && IntersectRect(&overlap, &visible, &above.rect))
            return RECT {};
    }
    return visible;
}

void DrawBorder(HDC dc, RECT rect, HWND hwnd)
{
    // The frames nest from the outside in, each one pixel further: with both styles and a left
    // edge of 0, the border is at 0, the shadow at 1 and the light line at 2. `rect` is a copy, so
    // the caller's stays whole.
    DWORD style = StyleOf(hwnd);
    auto exStyle = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
    if (style & (WS_BORDER | WS_DLGFRAME)) {
        FrameWithColor(dc, rect, COLOR_WINDOWFRAME);
        InflateRect(&rect, -1, -1);
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        FrameWithColor(dc, rect, COLOR_BTNSHADOW);
        InflateRect(&rect, -1, -1);
        FrameWithColor(dc, rect, COLOR_3DLIGHT);
    }
}

} // namespace

// Two sizes pass: the full structure and the one without its last int, nTrackPos. The caller must
// set cbSize even when only reading.
bool ValidScrollInfoSize(const SCROLLINFO* info)
{
    return info
        && (info->cbSize == sizeof(SCROLLINFO) || info->cbSize == sizeof(SCROLLINFO) - sizeof(int));
}

int MaxScrollPosition(const ScrollState& state)
{
    // The last position is the one where the page ends at the maximum: 0 .. 99 with page 10 stops
    // at 90, showing 90 to 99. Pages 0 and 1 both allow the maximum itself.
    int top = state.maximum - std::max<int>(static_cast<int>(state.page) - 1, 0);
    return std::max(top, state.minimum);
}

void ApplyScrollInfo(ScrollState& state, const SCROLLINFO& info)
{
    // Range and page are taken in before the position is clamped, so a call that sets all three is
    // judged by its new limits, not the old ones.
    if (info.fMask & SIF_RANGE) {
        state.minimum = info.nMin;
        // A maximum below the minimum collapses the range to the single position nMin.
        state.maximum = std::max(info.nMax, info.nMin);
    }
    if (info.fMask & SIF_PAGE)
        state.page = info.nPage;
    if (info.fMask & SIF_POS)
        state.position = info.nPos;
    // In 64 bits, because the full int range plus one does not fit an int.
    long long span = static_cast<long long>(state.maximum) - state.minimum + 1;
    // A page of 25 on 0 .. 9 is cut to 10, which leaves 0 as the only position.
    if (static_cast<long long>(state.page) > span)
        state.page = static_cast<UINT>(span);
    // Runs whatever the mask holds, since a new range or page alone can put the old position out
    // of bounds.
    state.position = std::clamp(state.position, state.minimum, MaxScrollPosition(state));
    // While the thumb is dragged, the track position belongs to the pen, and an owner updating the
    // position must not overwrite it.
    if (!state.tracking)
        state.trackPosition = state.position;
}

void FillScrollInfo(const ScrollState& state, SCROLLINFO& info)
{
    if (info.fMask & SIF_RANGE) {
        info.nMin = state.minimum;
        info.nMax = state.maximum;
    }
    if (info.fMask & SIF_PAGE)
        info.nPage = state.page;
    if (info.fMask & SIF_POS)
        info.nPos = state.position;
    // The short form of the structure ends before nTrackPos, so writing it there would go past the
    // caller's memory.
    if ((info.fMask & SIF_TRACKPOS) && info.cbSize == sizeof(SCROLLINFO))
        info.nTrackPos = state.tracking ? state.trackPosition : state.position;
}

void PaintNonClient(HWND hwnd)
{
    RECT window {};
    GetWindowRect(hwnd, &window);
    RECT client = ScreenClient(hwnd);
    DWORD style = StyleOf(hwnd);
    // Equal rectangles mean that the window has neither border nor bars, so there is nothing
    // outside the client area to draw.
    if (EqualRect(&window, &client))
        return;
    RECT visible = UncoveredWindowRect(hwnd);
    if (IsRectEmpty(&visible))
        return;
    HDC dc = GetDC(nullptr);
    if (!dc)
        return;
    // A DC for the whole screen is not limited to this window, so the clip is what keeps the
    // drawing off its neighbours.
    IntersectClipRect(dc, visible.left, visible.top, visible.right, visible.bottom);
    DrawBorder(dc, window, hwnd);
    // Copied out under the lock and drawn after it is released. A window without an entry is drawn
    // with the starting values.
    WindowBars bars;
    {
        WindowBarTable& table = Bars();
        std::lock_guard lock(table.lock);
        auto& current = CurrentBars(table);
        // Uses find instead of operator[], so painting adds no entry; GetScrollInfo takes an entry
        // as a sign that the bars have been used.
        auto it = current.find(hwnd);
        if (it != current.end())
            bars = it->second;
    }
    const int thickness = GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_VSCROLL) {
        RECT strip { client.right, client.top, client.right + thickness, client.bottom };
        DrawScrollBar(dc, strip, true, bars.vertical);
    }
    if (style & WS_HSCROLL) {
        RECT strip { client.left, client.bottom, client.right, client.bottom + thickness };
        DrawScrollBar(dc, strip, false, bars.horizontal);
    }
    // The square where the two strips would meet belongs to neither, so it needs a fill of its
    // own.
    if ((style & WS_VSCROLL) && (style & WS_HSCROLL)) {
        RECT corner { client.right, client.bottom, client.right + thickness,
            client.bottom + thickness };
        FillWithColor(dc, corner, COLOR_BTNFACE);
    }
    ReleaseDC(nullptr, dc);
}

std::optional<WindowScrollBar> ReadWindowScrollBar(HWND hwnd, int bar)
{
    if (!IsWindow(hwnd) || (bar != SB_VERT && bar != SB_HORZ))
        return std::nullopt;
    // A first read makes the entry, as any use through WithWindowBar does; the copy lets the rest
    // run without the lock.
    ScrollState state = WithWindowBar(hwnd, bar, [](ScrollState& s) { return s; });
    WindowScrollBar out;
    out.minimum = state.minimum;
    out.maximum = state.maximum;
    out.page = state.page;
    out.position = state.position;
    out.trackPosition = state.tracking ? state.trackPosition : state.position;
    // Comes from the style, so a hidden bar still reports its range and position, with `shown`
    // false.
    out.shown = HasBar(hwnd, bar);
    out.enabled = state.enabled;
    return out;
}

void ResetWindowScrollBars()
{
    WindowBarTable& table = Bars();
    std::lock_guard lock(table.lock);
    table.bars.clear();
}

// A window's bars go with it: the list view and list box drop theirs when they are destroyed;
// other windows' entries stay until a reset (window ids are not reused soon).
void ForgetWindowScrollBars(HWND hwnd)
{
    WindowBarTable& table = Bars();
    std::lock_guard lock(table.lock);
    CurrentBars(table).erase(hwnd);
}

} // namespace platform::ui

using namespace platform::ui;

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw)
{
    return platform::win::Guarded(0, [&]() -> int {
        if (!ValidWindowBar(hwnd, bar))
            return 0;
        if (!ValidScrollInfoSize(info)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // For SB_CTL, hwnd is the scroll bar control itself, which keeps its own state; the table
        // is not touched.
        if (bar == SB_CTL)
            return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO,
                static_cast<WPARAM>(redraw), reinterpret_cast<LPARAM>(info)));
        // The result is the position after clamping, which may differ from info->nPos.
        int position = WithWindowBar(hwnd, bar, [&](ScrollState& state) {
            ApplyScrollInfo(state, *info);
            return state.position;
        });
        if (redraw)
            RedrawWindowBars(hwnd);
        return position;
    });
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!ValidWindowBar(hwnd, bar))
            return FALSE;
        if (!ValidScrollInfoSize(info)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (bar == SB_CTL)
            return static_cast<BOOL>(
                SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
        // A bar missing from the style can still be read if the window has an entry, for instance
        // after ShowScrollBar hid it; the error is kept for windows with neither.
        if (!HasBar(hwnd, bar)) {
            bool known = false;
            {
                WindowBarTable& table = Bars();
                std::lock_guard lock(table.lock);
                known = CurrentBars(table).count(hwnd) != 0;
            }
            if (!known) {
                SetLastError(kErrorNoScrollBars);
                return FALSE;
            }
        }
        WithWindowBar(hwnd, bar, [&](ScrollState& state) {
            FillScrollInfo(state, *info);
            return 0;
        });
        return TRUE;
    });
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    return platform::win::Guarded(0, [&]() -> int {
        if (!ValidWindowBar(hwnd, bar))
            return 0;
        if (bar == SB_CTL)
            return static_cast<int>(
                SendMessageW(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
        int previous = WithWindowBar(hwnd, bar, [&](ScrollState& state) {
            // Read before ApplyScrollInfo overwrites it, as the caller gets the old position here,
            // unlike from SetScrollInfo.
            int old = state.position;
            SCROLLINFO info { sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0 };
            ApplyScrollInfo(state, info);
            return old;
        });
        if (redraw)
            RedrawWindowBars(hwnd);
        return previous;
    });
}

int GetScrollPos(HWND hwnd, int bar)
{
    return platform::win::Guarded(0, [&]() -> int {
        SCROLLINFO info { sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0 };
        // A result of 0 can mean either a failure or position 0.
        return GetScrollInfo(hwnd, bar, &info) ? info.nPos : 0;
    });
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!ValidWindowBar(hwnd, bar))
            return FALSE;
        SCROLLINFO info { sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0 };
        // The result is not passed on: it is a position, and a valid 0 would look like a failure.
        SetScrollInfo(hwnd, bar, &info, redraw);
        return TRUE;
    });
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        SCROLLINFO info { sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0 };
        // Both pointers are required, unlike in SBM_GETRANGE, and neither target is written unless
        // the read succeeds.
        if (!minPos || !maxPos) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!GetScrollInfo(hwnd, bar, &info))
            return FALSE;
        *minPos = info.nMin;
        *maxPos = info.nMax;
        return TRUE;
    });
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (bar == SB_CTL) {
            ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
            return TRUE;
        }
        DWORD bits = bar == SB_VERT ? WS_VSCROLL
            : bar == SB_HORZ        ? WS_HSCROLL
            : bar == SB_BOTH        ? WS_VSCROLL | WS_HSCROLL
                                    : 0;
        if (!bits) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        DWORD style = StyleOf(hwnd);
        // Only the asked bits change: hiding SB_VERT on a window with both bars leaves WS_HSCROLL
        // set. The table is left alone, so the range and position outlast the hiding.
        DWORD wanted = show ? style | bits : style & ~bits;
        // SetWindowPos with SWP_FRAMECHANGED makes the window recompute its frame, which changing
        // the style alone does not do; it is skipped when the style already fits.
        if (wanted != style) {
            SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wanted));
            // the client area changes with the bars
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
        RedrawWindowBars(hwnd);
        return TRUE;
    });
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        // SB_BOTH goes round ValidWindowBar, which would refuse it, so the window is checked
        // separately below.
        if (bar != static_cast<UINT>(SB_BOTH) && !ValidWindowBar(hwnd, static_cast<int>(bar)))
            return FALSE;
        if (!IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (bar == static_cast<UINT>(SB_CTL))
            return static_cast<BOOL>(SendMessageW(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
        // As for the control, disabling one arrow leaves the bar enabled; only ESB_DISABLE_BOTH
        // turns it off.
        bool enabled = arrows != ESB_DISABLE_BOTH;
        for (int which : { SB_VERT, SB_HORZ })
            if (bar == SB_BOTH || static_cast<int>(bar) == which)
                WithWindowBar(
                    hwnd, which, [&](ScrollState& state) { return state.enabled = enabled; });
        RedrawWindowBars(hwnd);
        return TRUE;
    });
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip,
    HRGN updateRegion, LPRECT update, UINT flags)
{
    return platform::win::Guarded(ERROR_REGION, [&]() -> int {
        if (!IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return ERROR_REGION;
        }
        // The area is the client rectangle cut by `scroll` and then by `clip`. No pixels are
        // copied: with SW_INVALIDATE the whole area is marked for repainting, and the owner draws
        // it at the new offset.
        RECT area {};
        GetClientRect(hwnd, &area);
        if (scroll)
            IntersectRect(&area, &area, scroll);
        if (clip)
            IntersectRect(&area, &area, clip);
        if (flags & SW_SCROLLCHILDREN) {
            // every child when the whole client area scrolls, even those scrolled out of sight
            std::vector<HWND> children;
            // The children are collected before any is moved, so the handlers run by SetWindowPos
            // cannot disturb the walk through the siblings.
            for (HWND child = GetWindow(hwnd, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT))
                children.push_back(child);
            for (HWND child : children) {
                RECT rect {};
                GetWindowRect(child, &rect);
                // Screen to client coordinates, which SetWindowPos expects for a child; the count
                // of 2 treats the rectangle as two points. A child at (10, 50) with dy -20 then
                // goes to (10, 30).
                MapWindowPoints(nullptr, hwnd, reinterpret_cast<LPPOINT>(&rect), 2);
                RECT overlap {};
                // Given a scroll rectangle, only children that touch it move, but each of those
                // moves as a whole.
                if (scroll && !IntersectRect(&overlap, &rect, scroll))
                    continue;
                SetWindowPos(child, nullptr, rect.left + dx, rect.top + dy, 0, 0,
                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        // With no movement or an empty area, nothing is invalidated, and both outputs are set to
        // empty instead of being left as they were.
        bool nothing = (dx == 0 && dy == 0) || IsRectEmpty(&area);
        RECT changed = nothing ? RECT {} : area;
        if ((flags & SW_INVALIDATE) && !nothing)
            InvalidateRect(hwnd, &changed, (flags & SW_ERASE) ? TRUE : FALSE);
        if (update)
            *update = changed;
        if (updateRegion)
            SetRectRgn(updateRegion, changed.left, changed.top, changed.right, changed.bottom);
        return nothing ? NULLREGION : SIMPLEREGION;
    });
}
