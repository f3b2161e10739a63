// The task bar strip at the top of the screen and the menu bar strip at the bottom, drawn into
// the device's framebuffer with plain fills: the task bar with its start icon, the menu bar of
// the foreground window (or the shell's own) with a box per soft key holding its label, and the
// input-panel button between them. A hidden strip leaves the desktop's white, which the window that
// takes its place paints over. Any process of the device may redraw; the pictures come from the
// device-wide records (ShellState.h).
#pragma once

#include "platform/display/Screen.h"
#include "platform/shell/ShellState.h"
#include "platform/user/UserTypes.h"

#include <optional>

namespace platform::shell {

constexpr WORD kDesktopColor = 0xFFFF;
constexpr WORD kTaskBarColor = 0x0011;
constexpr WORD kStartIconColor = 0xFFE0;
constexpr WORD kMenuBarColor = 0x4208;
constexpr WORD kSoftKeyColor = 0xC618;
constexpr WORD kDisabledSoftKeyColor = 0x8410;
constexpr WORD kSoftKeyTextColor = 0x0000;
constexpr WORD kDisabledSoftKeyTextColor = 0x2104;
constexpr WORD kSipButtonColor = 0x07FF;

// Where the placeholders go on a screen of `width` x `height`.
RECT TaskBarRect(int width);
RECT MenuBarRect(int width, int height);
RECT StartIconRect();
RECT SipButtonRect(int width, int height);
// The box of a soft key's label: left-aligned for button 0, right-aligned for button 1, wider
// for a longer label; empty for a blank label.
RECT SoftKeyRect(int width, int height, int button, std::u16string_view label);

// The menu bar the strip shows now: that of the foreground window or of the nearest of its
// owners that has one, else the shell's own; nullopt when that bar is hidden (or there is none).
std::optional<MenuBarRecord> StripMenuBar();

// Draws both strips as the device's records have them. False when the screen cannot be opened.
bool RedrawStrips();

} // namespace platform::shell
