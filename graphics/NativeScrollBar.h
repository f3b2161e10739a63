// What the VM window uses of the native scroll bar.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

// The native scroll bar window last shown, or null.
HWND ScrollBarGetHandle();
// Creates the native scroll bar of the component (message MAIN_EVENT_GUI, wParam 4).
LRESULT OnGuiCreateScrollBar(HWND vmWindow, UINT message, WPARAM wParam, LPARAM component);
