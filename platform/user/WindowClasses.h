// Window classes, per process as on the handset: a name (compared without regard to case) or
// its atom names the class in CreateWindowExW. System classes (the dialog and control classes
// of later work) are registered once per process and are found by every module.
#pragma once

#include "platform/user/UserTypes.h"

// ERROR_CLASS_ALREADY_EXISTS for a name this process registered already; ERROR_INVALID_PARAMETER
// without a name or procedure, or with negative extra sizes.
ATOM RegisterClassW(const WNDCLASSW* wndClass);
ATOM RegisterClassExW(const WNDCLASSEXW* wndClass);
// ERROR_CLASS_HAS_WINDOWS while windows of the class exist, ERROR_CLASS_DOES_NOT_EXIST.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// For superclassing: the class's record (its name pointer is the caller's), system classes too.
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wndClass);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wndClass);
// Of any window of the device; the characters copied (without the terminator).
int GetClassNameW(HWND hwnd, LPWSTR className, int maxCount);

namespace platform::user {

// A class every module of this process finds, which applications may shadow with their own.
ATOM RegisterSystemClass(const WNDCLASSW& wndClass);

} // namespace platform::user
