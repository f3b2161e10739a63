// The manager's shell menu bar, shared by its screens: one bar over the main window, made from a
// menu-bar resource of the manager's resource instance; asking for another id replaces it.
// Window thread only.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

HWND AMS_CreateMenuBar(UINT resourceId);
HWND AMS_GetMenuBar();
void AMS_DestroyMenuBar();
// An empty text hides the button; any other text shows and enables it.
void AMS_SetSoftkeyText(UINT command, const char16_t* text);
void AMS_EnableSoftkey(UINT command, bool enable);
void AMS_OverrideKey(UINT virtualKey, bool notify);
HMENU AMS_GetMenuBarSubMenu(UINT command);
