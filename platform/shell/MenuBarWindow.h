// Making a menu-bar window, for SHCreateMenuBar and for the shell's own bar (which no window
// owns).
#pragma once

#include "platform/shell/MenuBar.h"

namespace platform::shell {

HWND CreateMenuBarWindow(
    HWND owner, UINT toolBarId, const MenuBarDefinition& definition, DWORD flags);

} // namespace platform::shell
