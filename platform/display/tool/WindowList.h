// The device's top-level windows as `mivrel-screen windows` prints them.
#pragma once

#include <string>

namespace platform::display {

// One line a window, front first.
std::string FormatWindowList();

} // namespace platform::display
