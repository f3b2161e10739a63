// The native scroll bar controls of the toolkit's scroll-bar components: "SCROLLBAR" windows
// owned by the VM window, made and destroyed on its thread, and the table that maps each control
// to its component. The table has a lock: the VM thread removes entries while the window thread
// looks them up. Used by the scroll-bar class handler (QgurInitialize's) on the VM thread and by
// the VM window's MAIN_EVENT_GUI and WM_VSCROLL handlers on the window thread.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>

constexpr int32_t kScrollBarMapCapacity = 1000;
constexpr int32_t kScrollBarLineStep = 12;
constexpr DWORD kScrollBarDebounceMs = 50;

// Window thread: creates the hidden control at the VM window's trailing edge (the left one for
// a right-to-left UI language), subclasses it, makes it the component's native peer and maps it.
HWND ScrollBarCreateNative(HWND vmWindow, int32_t component);
// Any thread: unmaps the control and destroys it on the thread that made it.
void ScrollBarDestroyNative(HWND control);
HWND ScrollBarLastShown();
// The component mapped to the control, or -1.
int32_t ScrollBarComponentOf(HWND control);
int32_t ScrollBarMapCount();

// The debounce's clock (GetTickCount unless a test sets another; null restores it).
void ScrollBarSetClockForTests(DWORD (*tick)());
