// What the host uses of the port's dialogs.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

// Puts the port's forwarding window procedure on every child window (the buttons of a system
// message box).
void SubclassChildWindows(HWND window);
