// The device's windows as tests, the display and the shell read them: every window with its
// class, title, screen rectangle, visibility, owner process and place in the Z order, and the
// foreground and focus windows. Answers for every process of the device.
#pragma once

#include "platform/user/UserTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::user {

struct WindowInfo {
    HWND hwnd = nullptr;
    HWND parent = nullptr; // null for a top-level window
    HWND owner = nullptr;
    std::u16string className;
    std::u16string title;
    RECT rect {}; // on the screen
    DWORD style = 0;
    DWORD exStyle = 0;
    bool visible = false; // with every parent
    bool enabled = false;
    DWORD processId = 0;
    DWORD threadId = 0;
    int zIndex = 0; // among its siblings, 0 at the top
};

// Top-level windows nearest the top first, each followed by its children (depth first).
std::vector<WindowInfo> ListWindows();
std::vector<WindowInfo> ListTopLevelWindows();

struct InputState {
    HWND foreground = nullptr;
    HWND focus = nullptr; // of the foreground window's thread
    HWND capture = nullptr;
};
InputState CurrentInputState();

// Grows whenever a window of the device changes; a reader that saw the same count saw the same
// windows.
std::uint32_t WindowChangeCount();

// Tests: forget this process's windows, classes, timers and queued messages (no window
// procedure is called) and let go of the device root's directory.
void ResetUserForTests();

} // namespace platform::user
