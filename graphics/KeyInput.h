// Key and pointer translation: the VM window's key and pen messages become the virtual machine's
// key and pointer events; the key-state table behind GameCanvas.getKeyStates; the default game
// actions of a Canvas; and the Windows keys handed back to the shell while GAPI input is open.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <cstdint>

// Key codes posted to the virtual machine besides the digits 0-9 and 225 + character.
constexpr int32_t AM_KEYCODE_ASTERISK = 10;
constexpr int32_t AM_KEYCODE_POUND = 11;
constexpr int32_t AM_KEYCODE_LEFT = 16;
constexpr int32_t AM_KEYCODE_UP = 17;
constexpr int32_t AM_KEYCODE_RIGHT = 18;
constexpr int32_t AM_KEYCODE_DOWN = 19;
constexpr int32_t AM_KEYCODE_SELECT = 20;
constexpr int32_t AM_KEYCODE_SOFT1 = 21;
constexpr int32_t AM_KEYCODE_SOFT2 = 22;
constexpr int32_t AM_KEYCODE_CHARBACKSPACE = 256;

// WM_KEYDOWN, WM_KEYUP or WM_CHAR with the key; 1 when the key went to the virtual machine.
// `click` posts a click event first (a release of a key seen down, a repeated character).
int OnVmKeyMessage(UINT message, WPARAM key, LPARAM lParam, int click);
// WM_LBUTTONDOWN, WM_LBUTTONUP or WM_MOUSEMOVE; x and y in the low and high words of lParam,
// taken unsigned. 1.
int OnVmPointerMessage(UINT message, WPARAM wParam, LPARAM lParam);
// GameCanvas key bits of the keys down, or gone down since the last read.
int32_t QmGetKeyStates();
// The default game action of each of 17 keys (digits, *, #, left, up, right, down, select).
void QmGetGameActionTable(int32_t* table);
// The running suite's name and vendor (UTF-8), for the one suite without digit game actions.
void KeyInputSetRunningSuite(const char* name, const char* vendor);
void InitKeyInput();
void ResetKeyInput();
