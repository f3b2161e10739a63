// What the host uses of the port's dialogs.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

// Puts the port's forwarding window procedure on every child window (the buttons of a system
// message box).
void SubclassChildWindows(HWND window);
// The port's modal message box: the pressed button (IDOK, IDYES...), 0 when the VM window
// closed it, -1 when it could not be shown. Style 0 has one OK button, MB_OKCANCEL OK and
// Cancel, MB_YESNO Yes and No. The caller's thread keeps dispatching.
int ShowMessageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT style);
