// Key and pen input of the device, as the keypad and the touch screen give it: the display's
// tool and tests inject events here, from any process. A key goes to the focus window of the
// foreground window's thread (the foreground window itself when that thread has no focus), in
// whatever process owns it, as WM_KEYDOWN / WM_KEYUP with the repeat count in bits 0-15, bit 30
// set when the key was down before and bit 31 set for a release. The pen goes to the window
// under the point (or the capture window, or the window the pen went down on while it is down)
// as WM_LBUTTONDOWN / WM_MOUSEMOVE / WM_LBUTTONUP in that window's client coordinates. The state
// of the keys and the pen is the device's.
#pragma once

#include "platform/user/UserTypes.h"

#include <functional>
#include <string>
#include <vector>

// A program hands a key to the system. The shell's own keys (the Windows keys, talk, the volume
// keys, 0xC1 and 0x85) handed over while the program does not hold the game API's input are the
// shell's: no window sees them. Any other key goes to the foreground window as an injected key.
// The device's key state follows either way.
void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, ULONG_PTR extraInfo);
// Bit 15 set while the key is down on the device.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

namespace platform::user {

// False when no window takes it (no foreground window, nothing under the point).
bool InjectKey(UINT virtualKey, bool down, UINT repeatCount = 1);
enum class PenAction { Down, Move, Up };
bool InjectPen(PenAction action, int screenX, int screenY);

// Sees every key this process is about to hand to a window (the shell's soft keys and hot
// keys); true keeps it from the window. Runs on the thread that delivers the key (not the
// window's); nullptr removes it.
using KeyFilter = std::function<bool(HWND target, UINT message, WPARAM virtualKey, LPARAM lParam)>;
void SetKeyFilter(KeyFilter filter);

// Whether this process holds the game API's key input (the shell's GXOpenInput and GXCloseInput
// keep it).
void SetGameInputHeld(bool held);
// For tests: the keys the shell took from keybd_event in this process, oldest first ("down 91",
// "up 91"); taken ones are forgotten.
std::vector<std::string> TakeShellKeyEvents();

} // namespace platform::user
