// The shell's menu bar: a bar of soft-key buttons in the strip at the bottom of the screen,
// owned by a program's window. Pressing a soft key (VK_TSOFT1 = VK_F1 for the left button,
// VK_TSOFT2 = VK_F2 for the right one) while the owner, or a window within it, has the keys
// sends WM_COMMAND with the button's command id to the owner when the button is enabled; the
// key itself does not reach the window. SHCMBM_OVERRIDEKEY changes that per key: without
// default handling the soft key sends no command (any other overridden key no longer reaches
// the window), and with notification the owner gets WM_HOTKEY for the press (lParam: the key in
// the high word) and the release (MOD_KEYUP in the low word). A tap on a button works as its
// key.
//
// The bar's buttons come from a menu-bar definition that the program registered under its
// tool-bar id, else from the menu-bar resource of that id in the module hInstRes names (its
// labels from the module's string table; a null instance is the program). Button labels and
// states are changed with TB_SETBUTTONINFO or SHEnableSoftkey; each change is drawn into the
// strip and recorded for other processes (ShellState.h). The bar's window procedure runs on the
// thread that made it; keys are routed on the thread that delivers them. A hidden bar routes no
// keys: the window then gets the soft keys as they are. SHCMBM_GETSUBMENU and SHCMBM_GETMENU
// answer null until the window layer has menus.
#pragma once

#include "platform/user/Messages.h"
#include "platform/user/UserTypes.h"

#include <string>
#include <vector>

using COLORREF = DWORD;

struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB; // out
    COLORREF clrBk;
};
using PSHMENUBARINFO = SHMENUBARINFO*;
// 36 bytes on the handset; this build's window and instance handles make it larger, and cbSize
// may be either.
constexpr DWORD kHandsetMenuBarInfoSize = 36;

constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
constexpr DWORD SHCMBF_HIDDEN = 0x0002;
constexpr DWORD SHCMBF_HIDESIPBUTTON = 0x0004;
constexpr DWORD SHCMBF_COLORBK = 0x0008;
constexpr DWORD SHCMBF_HMENU = 0x0010;

// Messages to the menu bar.
constexpr UINT SHCMBM_SETSUBMENU = WM_USER + 400;
constexpr UINT SHCMBM_GETSUBMENU = WM_USER + 401; // lParam: the button's command id
constexpr UINT SHCMBM_GETMENU = WM_USER + 402;
constexpr UINT SHCMBM_OVERRIDEKEY = WM_USER + 403; // wParam: the key; lParam: mask | value << 16
constexpr UINT SHMBOF_NODEFAULT = 0x00000001;
constexpr UINT SHMBOF_NOTIFY = 0x00000002;

// Tool-bar messages the menu bar answers, with the button-info record.
constexpr UINT TB_GETBUTTONINFO = WM_USER + 63;
constexpr UINT TB_SETBUTTONINFO = WM_USER + 64;
constexpr DWORD TBIF_IMAGE = 0x00000001;
constexpr DWORD TBIF_TEXT = 0x00000002;
constexpr DWORD TBIF_STATE = 0x00000004;
constexpr DWORD TBIF_STYLE = 0x00000008;
constexpr DWORD TBIF_LPARAM = 0x00000010;
constexpr DWORD TBIF_COMMAND = 0x00000020;
constexpr DWORD TBIF_SIZE = 0x00000040;
constexpr DWORD TBIF_BYINDEX = 0x80000000;
constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE TBSTYLE_BUTTON = 0x00;
constexpr BYTE TBSTYLE_DROPDOWN = 0x08;
constexpr BYTE TBSTYLE_AUTOSIZE = 0x10;

// 32 bytes on the handset; lParam and pszText make it larger here (cbSize may be either).
struct TBBUTTONINFO {
    UINT cbSize;
    DWORD dwMask;
    int idCommand;
    int iImage;
    BYTE fsState;
    BYTE fsStyle;
    WORD cx;
    DWORD_PTR lParam;
    LPWSTR pszText;
    int cchText;
};
using LPTBBUTTONINFO = TBBUTTONINFO*;
constexpr UINT kHandsetButtonInfoSize = 32;

// hwndMB gets the bar. FALSE with the last error: ERROR_INVALID_PARAMETER (no record, a bad
// size), ERROR_INVALID_WINDOW_HANDLE (no owner window), ERROR_RESOURCE_NAME_NOT_FOUND (neither a
// definition registered for nToolBarId nor such a resource, unless SHCMBF_EMPTYBAR),
// ERROR_INVALID_DATA (a malformed resource).
BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi);
// The bar owned by the window, of any process; for the desktop window the shell's own bar.
HWND SHFindMenuBar(HWND hwnd);
// By command id, or by index with bByIndex; the bar must be of this process. E_INVALIDARG when
// there is no such bar or button.
HRESULT SHEnableSoftkey(HWND hwndMenuBar, UINT uid, BOOL bByIndex, BOOL bEnable);

namespace platform::shell {

struct MenuBarButton {
    std::u16string label;
    int command = 0;
    bool enabled = true;
    int subMenu = -1; // the index of its pop-up in the bar's menu, -1 for none
};

struct MenuBarDefinition {
    std::vector<MenuBarButton> buttons; // left, then right
    UINT menuId = 0; // the menu resource of the pop-ups (0: none)
};

// What SHCreateMenuBar builds for `toolBarId` in this process; a later call replaces it.
void RegisterMenuBar(UINT toolBarId, const MenuBarDefinition& definition);

// Tests: destroy nothing, but forget this process's definitions, bars and key routing.
void ResetMenuBarsForTests();

} // namespace platform::shell
