// Whether a process of the device still runs: records that a process leaves in the simulator
// (power requirements) stop counting when it dies.
#pragma once

#include "platform/win/Types.h"

namespace platform::device {

bool ProcessIsAlive(DWORD processId);

} // namespace platform::device
