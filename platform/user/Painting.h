// Painting bookkeeping: each window's update region (kept as its bounding rectangle, in client
// coordinates) and the WM_PAINT it makes. The drawing itself is the graphics layer's: its
// BeginPaint takes the region with TakeUpdateRegion, and it may install the hooks below for
// what DefWindowProcW does with WM_PAINT and WM_ERASEBKGND.
#pragma once

#include "platform/user/UserTypes.h"

// A null rectangle is the whole client area. Any thread of the device may invalidate.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
// Whether the update region is not empty; with `erase`, a pending erase is done now.
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
// Sends WM_PAINT now when the window is visible and its update region is not empty.
BOOL UpdateWindow(HWND hwnd);

namespace platform::user {

// Empties the update region of a window of this process and gives what it held (empty when
// nothing) and whether it was to be erased first. For BeginPaint.
bool TakeUpdateRegion(HWND hwnd, RECT& rect, bool& erase);

struct PaintHooks {
    // DefWindowProcW(WM_PAINT); without it the region is validated.
    LRESULT (*defaultPaint)(HWND hwnd) = nullptr;
    // DefWindowProcW(WM_ERASEBKGND) with the device context in wParam; without it 0.
    LRESULT (*eraseBackground)(HWND hwnd, HDC dc) = nullptr;
};
void SetPaintHooks(const PaintHooks& hooks);

} // namespace platform::user
