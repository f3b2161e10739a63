// The live view of mivrel-screen: an X11 window showing the device's screen scaled 2x, turning
// the keyboard into handset keys and the mouse into the pen. Only this file pair sees Xlib.
#pragma once

#include "platform/display/Screen.h"

#include <functional>

namespace platform::display {

struct ViewerInput {
    std::function<void(UINT virtualKey, bool down)> key;
    std::function<void(int action, int x, int y)> pen; // 0 down, 1 move, 2 up; screen pixels
};

// Runs until the window is closed: 0, or 1 (with a message on stderr) when the display cannot
// be opened or has no true-colour visual.
int RunX11Viewer(Screen& screen, const ViewerInput& input);

} // namespace platform::display
