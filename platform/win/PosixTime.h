// What the clocks (Time.cpp) ask of Linux: the monotonic and real-time clocks, and the C
// library's TZ rules for local time.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform::win::posix_time {

// CLOCK_MONOTONIC, in nanoseconds.
std::uint64_t MonotonicNs();
// CLOCK_REALTIME, in milliseconds since 1970.
std::int64_t RealtimeMs();

// The local offset (seconds east of UTC) and daylight flag at a UTC second, by TZ.
struct LocalState {
    long offsetSeconds = 0;
    bool daylight = false;
    char zone[32] = {};
};

// Reads TZ again (it may have changed since the last call).
void ReloadZone();
// The zone's state at `t`; a zeroed state when the C library cannot place it.
LocalState LocalStateAt(std::time_t t);
// The local year of `t`, counted from 1900 (tm_year).
int LocalYearOf(std::time_t t);
// The zone's daylight name, or nullptr when TZ names none.
const char* DaylightZoneName();

} // namespace platform::win::posix_time
