// The link to the application manager's window ("Mivrel_AMS"): looked up once at the start and
// kept; while the manager does not run every notification to it is dropped, until it introduces
// itself. Any thread may post.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

constexpr const char16_t* kAmsWindowClass = u"Mivrel_AMS";

HWND FindAmsWindow();
void SetAmsWindow(HWND window);
HWND GetAmsWindow();
// FALSE (dropped) while no manager window is known.
BOOL PostToAms(UINT message, WPARAM wParam, LPARAM lParam);
