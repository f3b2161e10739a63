// System values of the handset's screen: its size, the work area, metrics of window parts, and
// the cursor and icons the system asks for.
//
// The screen's size is the device's screen setting, which the display reads too: the
// environment variable MIVREL_SCREEN=WIDTHxHEIGHT, else 240 x 320. The work area is the screen
// less the task bar strip at the top and the menu bar strip at the bottom, 26 pixels each
// unless the shell changes them (full screen: SetWorkAreaInsets or SPI_SETWORKAREA); the insets
// are the device's, shared by its processes.
#pragma once

#include "platform/user/UserTypes.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_DEBUG = 22;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXICONSPACING = 38;
constexpr int SM_CYICONSPACING = 39;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

constexpr UINT SPI_SETWORKAREA = 47;
constexpr UINT SPI_GETWORKAREA = 48;

// The handset's values: 13-pixel scroll bars, 26-pixel captions and menu bars, 1-pixel borders.
int GetSystemMetrics(int index);
// SPI_GETWORKAREA and SPI_SETWORKAREA (a RECT in `param`); others ERROR_INVALID_SPI_VALUE.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID param, UINT winIni);

// Cursors and icons of the system by their ids (MAKEINTRESOURCE). A module's own cursor or icon
// by number gives a handle that names it; resources are not read here.
inline LPCWSTR const IDC_ARROW = MAKEINTRESOURCEW(32512);
inline LPCWSTR const IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline LPCWSTR const IDC_WAIT = MAKEINTRESOURCEW(32514);
inline LPCWSTR const IDC_CROSS = MAKEINTRESOURCEW(32515);
inline LPCWSTR const IDC_UPARROW = MAKEINTRESOURCEW(32516);
inline LPCWSTR const IDC_APPSTARTING = MAKEINTRESOURCEW(32650);
inline LPCWSTR const IDI_APPLICATION = MAKEINTRESOURCEW(32512);
inline LPCWSTR const IDI_HAND = MAKEINTRESOURCEW(32513);
inline LPCWSTR const IDI_QUESTION = MAKEINTRESOURCEW(32514);
inline LPCWSTR const IDI_EXCLAMATION = MAKEINTRESOURCEW(32515);
inline LPCWSTR const IDI_ASTERISK = MAKEINTRESOURCEW(32516);

// ERROR_RESOURCE_NAME_NOT_FOUND for a name that is no number.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR cursorName);
// The cursor of the device (the display shows the wait cursor); returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
HICON LoadIconW(HINSTANCE instance, LPCWSTR iconName);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);

namespace platform::user {

struct ScreenSize {
    int width = 240;
    int height = 320;
};
ScreenSize ConfiguredScreenSize();

// The task bar and menu bar strips the work area leaves out (0 for full screen).
void SetWorkAreaInsets(int topPixels, int bottomPixels);
RECT WorkArea();
// The id (32512 IDC_ARROW, 32514 IDC_WAIT...) of the device's cursor.
int CurrentCursorId();

} // namespace platform::user
