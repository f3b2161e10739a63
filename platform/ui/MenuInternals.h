// What the pop-up menu (PopupMenu.cpp) reads of the menu table (Menus.cpp): a copy of a menu's
// items as they are now.
#pragma once

#include "platform/user/UserTypes.h"

#include <string>
#include <vector>

namespace platform::user {

struct MenuItemView {
    UINT type = 0; // MF_STRING, MF_SEPARATOR, MF_BITMAP, MF_OWNERDRAW
    UINT state = 0; // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_DEFAULT, MF_HILITE
    UINT id = 0;
    std::u16string text;
    HMENU subMenu = nullptr;

    bool Separator() const;
    // A user may pick it (or open its sub-menu).
    bool Selectable() const;
};

// False (with ERROR_INVALID_MENU_HANDLE) for a menu that is not one.
bool SnapshotMenu(HMENU menu, std::vector<MenuItemView>& items);

} // namespace platform::user
