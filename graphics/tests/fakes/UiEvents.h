// What the port posted to the virtual machine's queues: "key <kind> <code> <parameter>",
// "pen <kind> <parameter> <x>,<y>" and "repaint".
#pragma once

#include <string>
#include <vector>

namespace ui_events {

// The events since the last call, oldest first.
std::vector<std::string> Take();

} // namespace ui_events
