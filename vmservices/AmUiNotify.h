// The UI notifications the host posts into the virtual machine.
#pragma once

#include <cstdint>

// Key event kinds 0..3 with the Java key code; other kinds are ignored with result 0.
int32_t AmNotifyKeyEvent(int32_t kind, int32_t code, int32_t parameter);
// Pen event kinds 0 down, 1 up, 2 release before the up, 3 move, at (x, y) of the screen.
int32_t AmNotifyPointerEvent(int32_t kind, int32_t parameter, int32_t x, int32_t y);
// Asks Java to repaint the whole screen.
int32_t AmPostRepaintScreenEvent();
