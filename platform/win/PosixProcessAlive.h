// Whether another process of the device still runs. A process is named by its id and its start
// time: ids are reused, and a later process with the same id is another process. Used by the
// named objects (a mutex's owner), the window directory and the power manager's records.
#pragma once

#include <cstdint>

namespace platform::win {

// Start time of process `pid` in clock ticks since boot (0 when there is no such process).
std::uint64_t ProcessStartTime(std::uint32_t pid);
// The start time of this process, read once.
std::uint64_t OwnStartTime();
// False once the process has ended (also while it is a zombie nobody has reaped yet), and when
// the id now belongs to a process that started at another time.
bool ProcessAlive(std::uint32_t pid, std::uint64_t startTime);

} // namespace platform::win
