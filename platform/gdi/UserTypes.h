// The window layer's types that GDI shares (RECT, POINT, SIZE, HWND, HDC, HBRUSH, HICON,
// PAINTSTRUCT) come from platform/user.
#pragma once

#include "platform/user/UserTypes.h"
