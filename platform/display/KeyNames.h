// Virtual-key codes by name, for mivrel-screen and tests: the VK_ names the system uses, the
// handset's own (VK_TSOFT1, VK_TBACK, VK_TSTAR ...), digits and letters, and plain numbers.
#pragma once

#include "platform/win/Types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::display {

// "VK_LEFT", "left", "vk_tsoft1", "5", "A", "*", "#", "13", "0x25" -> the key code (1 to 254).
// Names match without regard to case, with or without "VK_"; nullopt for anything else.
std::optional<UINT> ParseVirtualKey(std::string_view text);
// The names ParseVirtualKey takes ("VK_BACK" ...), in the table's order.
std::vector<std::string> VirtualKeyNames();

} // namespace platform::display
