// The handset's keys and pen, as its input drivers deliver them: to the device's foreground
// window (keys, through its thread's focus) or to the window under the pen, in whatever process
// owns it. mivrel-screen and tests drive the device through these.
#pragma once

#include "platform/win/Types.h"

namespace platform::display {

enum class KeyAction { Down, Up, Press };
enum class PenAction { Down, Move, Up };

// Down: a WM_KEYDOWN; Up: a WM_KEYUP; Press: both. Every message sent carries `repeatCount` in
// the low 16 bits of lParam (1 to 65535); the previous-state bit says whether the key was down
// before, as the device's key state has it. False, with the last error set, when no window
// took the key (ERROR_INVALID_WINDOW_HANDLE when there is no foreground window).
bool SendKey(UINT virtualKey, KeyAction action, UINT repeatCount = 1);

// A pen event at screen pixel (x, y).
bool SendPen(PenAction action, int x, int y);

// Pen down and up at one point.
bool Tap(int x, int y);

} // namespace platform::display
