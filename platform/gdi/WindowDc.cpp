// Window and screen device contexts, BeginPaint / EndPaint, and what DefWindowProcW does with
// WM_PAINT and WM_ERASEBKGND (the hooks GDI gives the window layer). A window DC draws into the
// display's framebuffer at the window's client area; child windows of the window are not cut
// out of it (no WS_CLIPCHILDREN).
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"

#include "platform/display/Screen.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"
#include "platform/win/Edge.h"

#include <mutex>

using namespace platform::gdi;

namespace {

PixelRect Pixels(const RECT& r) { return { int(r.left), int(r.top), int(r.right), int(r.bottom) }; }

// The client rectangle starts at (0, 0), so shifting it by the client origin's screen position
// gives screen pixels. `client` is left unchanged on failure.
bool ClientOnScreen(HWND hwnd, PixelRect& client)
{
    RECT rc;
    POINT origin { 0, 0 };
    if (!GetClientRect(hwnd, &rc) || !ClientToScreen(hwnd, &origin))
        return false;
    client = Pixels(rc).Offset(origin.x, origin.y);
    return true;
}

// Answers WM_ERASEBKGND: 0 when the class has no brush or can't be found, which BeginPaint then
// reports through fErase as erasing still to be done.
LRESULT EraseWithClassBrush(HWND hwnd, HDC hdc)
{
    char16_t name[256];
    WNDCLASSW wc {};
    if (GetClassNameW(hwnd, name, 256) <= 0 || !GetClassInfoW(nullptr, name, &wc)
        || !wc.hbrBackground)
        return 0;
    RECT rc;
    GetClientRect(hwnd, &rc);
    return FillRect(hdc, &rc, wc.hbrBackground) ? 1 : 0;
}

// A window that ignores WM_PAINT still needs BeginPaint, which takes its update region and sends
// WM_ERASEBKGND if an erase is due.
LRESULT PaintNothing(HWND hwnd)
{
    PAINTSTRUCT ps;
    if (BeginPaint(hwnd, &ps))
        EndPaint(hwnd, &ps);
    return 0;
}

// Runs at the start of each MakeWindowDc call, but the hooks are set only once per process, even
// with several threads asking at the same time.
void InstallPaintHooks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::user::PaintHooks hooks;
        hooks.defaultPaint = PaintNothing;
        hooks.eraseBackground = EraseWithClassBrush;
        platform::user::SetPaintHooks(hooks);
    });
}

// A null window gives a screen DC. The window is checked before the screen is opened, so a stale
// handle fails with its own error.
HDC MakeWindowDc(HWND hwnd)
{
    InstallPaintHooks();
    if (hwnd && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::shared_ptr<platform::display::Screen> screen = platform::display::OpenScreen();
    if (!screen)
        return nullptr;
    std::shared_ptr<DeviceContext> dc = MakeDc(hwnd ? DcKind::Window : DcKind::Screen);
    dc->window = hwnd;
    dc->screen = std::move(screen);
    return InsertDc(std::move(dc));
}

} // namespace

namespace platform::gdi {

// Finds the client area in screen pixels and the parts of it that can be seen, caching both in the
// DC until the window change count moves. On failure the outputs are untouched and the cache isn't
// marked as current.
bool WindowGeometry(DeviceContext& dc, PixelRect& client, std::vector<PixelRect>& visible)
{
    DeviceContext::Geometry& g = dc.geometry;
    // Read before the geometry is worked out: if a window changes meanwhile, the older count is
    // stored and the next call computes again.
    const std::uint32_t seen = platform::user::WindowChangeCount();
    if (g.known && g.windowsSeen == seen) {
        client = g.client;
        visible = g.visible;
        return true;
    }
    if (!IsWindow(dc.window) || !ClientOnScreen(dc.window, g.client))
        return false;
    // A hidden window keeps this list empty and the call still succeeds, so callers must accept a
    // client area without visible parts.
    g.visible.clear();
    if (IsWindowVisible(dc.window)) {
        // A child shows only inside its parents' client areas.
        PixelRect shown = g.client;
        // Climbs from child to parent and stops at the first window without WS_CHILD. Client areas
        // 0-100 and 50-200 across leave 50-100.
        for (HWND child = dc.window; GetWindowLongW(child, GWL_STYLE) & WS_CHILD;) {
            HWND parent = GetParent(child);
            PixelRect area;
            if (!parent || !ClientOnScreen(parent, area))
                break;
            shown = shown.Intersect(area);
            child = parent;
        }
        // Top-level windows above this one's cover it.
        HWND root = GetAncestor(dc.window, GA_ROOT);
        std::vector<PixelRect> parts;
        if (!shown.Empty())
            parts.push_back(shown);
        // The walk stops at this window's own root, so it relies on the list running from the
        // topmost window down. Hidden windows cover nothing.
        for (const platform::user::WindowInfo& above : platform::user::ListTopLevelWindows()) {
            if (above.hwnd == root)
                break;
            if (!above.visible)
                continue;
            // Pieces outside the covering window are gathered in a new list, because one part can
            // break into several while `parts` is being read. The window's full rectangle is
            // subtracted, not just its client area.
            std::vector<PixelRect> left;
            for (const PixelRect& part : parts)
                SubtractRect(part, Pixels(above.rect), left);
            parts = std::move(left);
        }
        g.visible = std::move(parts);
    }
    g.known = true;
    g.windowsSeen = seen;
    client = g.client;
    visible = g.visible;
    return true;
}

} // namespace platform::gdi

HDC GetDC(HWND hwnd)
{
    return platform::win::Guarded(HDC(nullptr), [&]() -> HDC { return MakeWindowDc(hwnd); });
}

int ReleaseDC(HWND hwnd, HDC hdc)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        // The window must be the one the DC was made for; a screen DC therefore needs a null
        // window. Memory DCs are refused here.
        if (!dc || dc->kind == DcKind::Memory || dc->window != hwnd) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        RemoveDc(hdc);
        return 1;
    });
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint)
{
    return platform::win::Guarded(HDC(nullptr), [&]() -> HDC {
        // A null window is refused because MakeWindowDc would otherwise hand out a DC for the
        // whole screen.
        if (!paint || !hwnd) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        *paint = {};
        HDC hdc = MakeWindowDc(hwnd);
        if (!hdc)
            return nullptr;
        RECT update {};
        bool erase = false;
        // The update region becomes the DC's paintClip before WM_ERASEBKGND goes out, so the erase
        // handler already draws with that clip set.
        platform::user::TakeUpdateRegion(hwnd, update, erase);
        LookupDc(hdc)->paintClip = Pixels(update);
        paint->hdc = hdc;
        paint->rcPaint = update;
        paint->fErase = TRUE;
        if (erase) // the window erased when it answers non-zero; fErase tells it is still to do
            paint->fErase
                = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
        return hdc;
    });
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!paint) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Only the DC is left to release, since BeginPaint already took the update region. `hwnd`
        // must match the one given to BeginPaint, or ReleaseDC refuses.
        return ReleaseDC(hwnd, paint->hdc) ? TRUE : FALSE;
    });
}

HWND WindowFromDC(HDC hdc)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        // Null stands both for an unknown DC and for a screen DC, which has no window.
        return dc ? dc->window : nullptr;
    });
}
