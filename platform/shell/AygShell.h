// The handset shell's calls besides the menu bar: full-screen mode, dialogs made full screen,
// activation and setting changes with the input panel, the back key, gestures and the shell's
// own messages. What they change is the device's (ShellState.h); what has no effect here is
// recorded, so that tests see it was asked for.
#pragma once

#include "platform/user/UserTypes.h"

// SHFullScreen. The strips' flags are the device's: the last call sets them.
constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
constexpr DWORD SHFS_HIDESTARTICON = 0x0020;
// Changes the strips and the work area, and redraws the strips. FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a window that is not one, ERROR_INVALID_PARAMETER for a
// flag word asking for both states of one strip.
BOOL SHFullScreen(HWND hwndRequester, DWORD dwState);

// Registers the shell's extra controls; nothing to do here.
BOOL SHInitExtraControls();

constexpr DWORD SHIDIM_FLAGS = 0x0001;
constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
constexpr DWORD SHIDIF_SIPDOWN = 0x0008;
constexpr DWORD SHIDIF_FULLSCREENNOMENUBAR = 0x0010;
constexpr DWORD SHIDIF_EMPTYMENU = 0x0020;
constexpr DWORD SHIDIF_WANTSCROLLBAR = 0x0040;

struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};
using PSHINITDLGINFO = SHINITDLGINFO*;
// Recorded as "SHInitDialog" with the dialog and its flags; SHIDIF_SIPDOWN lowers the input
// panel. FALSE for a null record or a dialog that is not a window.
BOOL SHInitDialog(PSHINITDLGINFO pshidi);

// The shell's activation record: 12 bytes, as on the handset. The last focus is kept as the
// window's 32-bit id (window handles are 32-bit ids), so no pointer widens it.
struct SHACTIVATEINFO {
    DWORD cbSize;
    DWORD hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};
static_assert(sizeof(SHACTIVATEINFO) == 12);
using PSHACTIVATEINFO = SHACTIVATEINFO*;

constexpr DWORD SHA_INPUTDIALOG = 0x00000001;
// WM_ACTIVATE: on deactivation the record keeps the focus and whether the input panel was up;
// on activation the panel comes back as it was. FALSE for a record whose size is not 12.
BOOL SHHandleWMActivate(
    HWND hwnd, WPARAM wParam, LPARAM lParam, PSHACTIVATEINFO psai, DWORD dwFlags);
// WM_SETTINGCHANGE: the record learns whether the input panel is up.
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, PSHACTIVATEINFO psai);

// The back key handed to the focus window: a WM_HOTKEY for the back key becomes a backspace
// press (WM_KEYDOWN, or WM_KEYUP with MOD_KEYUP) posted to the calling thread's focus window, so
// that an edit deletes. Other messages go to the focus window as they are.
void SHSendBackToFocusWindow(UINT uMsg, WPARAM wp, LPARAM lp);
// Back to the previous program: recorded ("SHNavigateBack").
void SHNavigateBack();

struct SHRGINFO {
    DWORD cbSize;
    HWND hwndClient;
    POINT ptDown;
    DWORD dwFlags;
};
using PSHRGINFO = SHRGINFO*;
constexpr DWORD SHRG_RETURNCMD = 0x00000001;
constexpr DWORD SHRG_NOTIFYPARENT = 0x00000002;
constexpr DWORD SHRG_LONGDELAY = 0x00000008;
constexpr DWORD SHRG_NOANIMATION = 0x00000010;
constexpr DWORD GN_CONTEXTMENU = 1000;
// The next answer of the gesture script (QueueGestureAnswer), 0 (no gesture) when it is empty.
DWORD SHRecognizeGesture(PSHRGINFO shrg);

// Recorded ("SHShowOutOfMemory"); the handset shows its out-of-memory notice.
BOOL SHShowOutOfMemory(HWND hwndOwner, UINT grfFlags);
// The shell call the host makes when its power key goes down (the shell library's entry of
// ordinal 2011, with (8, 0)). Recorded ("SHPowerKeyPressed"); it answers 0.
DWORD SHPowerKeyPressed(DWORD dwAction, DWORD dwParam);

namespace platform::shell {

// Answers for SHRecognizeGesture of this process, first in first out.
void QueueGestureAnswer(DWORD answer);
void ResetGesturesForTests();

} // namespace platform::shell
