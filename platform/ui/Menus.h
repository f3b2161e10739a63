// Menus of the handset: menus and pop-up menus as handles of a typed handle table (a stale or
// forged HMENU is refused with ERROR_INVALID_MENU_HANDLE), menus loaded from RT_MENU templates,
// and the modal pop-up of TrackPopupMenuEx.
//
// TrackPopupMenuEx sends WM_ENTERMENULOOP and WM_INITMENUPOPUP to the owner, then takes the
// pop-up menu answer the test script queued (Scripted.h) or, without one, shows the menu in a
// window of its own and runs a modal loop on the calling thread: Up / Down move between the
// enabled items, Enter or Right opens a sub-menu or picks, Left / Escape leave a level, a tap
// picks an item and a tap outside cancels. WM_EXITMENULOOP follows. Menus may be used from any
// thread; the table has one lock, never held across a message.
#pragma once

#include "platform/user/Messages.h"
#include "platform/user/UserTypes.h"

constexpr UINT MF_INSERT = 0x0000;
constexpr UINT MF_CHANGE = 0x0080;
constexpr UINT MF_APPEND = 0x0100;
constexpr UINT MF_DELETE = 0x0200;
constexpr UINT MF_REMOVE = 0x1000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_USECHECKBITMAPS = 0x0200;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_UNHILITE = 0x0000;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT MF_RIGHTJUSTIFY = 0x4000;
// In RT_MENU templates: the last item of a level.
constexpr UINT MF_END = 0x0080;

constexpr UINT MFT_STRING = MF_STRING;
constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = MF_CHECKED;
constexpr UINT MFS_ENABLED = MF_ENABLED;
constexpr UINT MFS_UNCHECKED = MF_UNCHECKED;
constexpr UINT MFS_DEFAULT = MF_DEFAULT;

constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_CHECKMARKS = 0x0008;
constexpr UINT MIIM_TYPE = 0x0010;
constexpr UINT MIIM_DATA = 0x0020;

struct MENUITEMINFOW {
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HANDLE hbmpChecked;
    HANDLE hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
};
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_HORIZONTAL = 0x0000;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};
using LPTPMPARAMS = TPMPARAMS*;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// MF_POPUP: `idNewItem` is the sub-menu's HMENU, which the menu then owns. MF_SEPARATOR takes no
// text. InsertMenuW puts the item before the item at `position` (MF_BYPOSITION; past the end or
// -1 appends) or before the item with that command (MF_BYCOMMAND, sub-menus searched too).
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem);
// DeleteMenu destroys a removed sub-menu, RemoveMenu leaves it to the caller.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
// -1 for a bad menu.
int GetMenuItemCount(HMENU menu);
// The command of the item at `position`; -1 (0xFFFFFFFF) for a sub-menu or no item.
UINT GetMenuItemID(HMENU menu, int position);
// Both return the previous state (MF_CHECKED / MF_UNCHECKED; MF_ENABLED / MF_GRAYED /
// MF_DISABLED), or -1 (0xFFFFFFFF) when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT idCheckItem, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT idEnableItem, UINT enable);
// The item's MF_ flags (for a sub-menu, its item count in the high byte); -1 for no item.
UINT GetMenuState(HMENU menu, UINT id, UINT flags);
// Characters copied (without the terminator); with a null buffer the text's length.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int maxCount, UINT flags);
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info);
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info);
// A menu from an RT_MENU template of the module (null instance: the program's).
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR menuName);
HMENU LoadMenuIndirectW(const void* menuTemplate);

// With TPM_RETURNCMD the picked command (0 when cancelled); otherwise WM_COMMAND (the command,
// 0) is posted to `owner` and the result is whether an item was picked. 0 with the last error
// for a bad menu or owner.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
BOOL TrackPopupMenu(
    HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
// Ends the pop-up menu now running on the calling thread (as if cancelled).
BOOL EndMenu();

namespace platform::user {

// Tests: destroy every menu of the process.
void ResetMenusForTests();

} // namespace platform::user
