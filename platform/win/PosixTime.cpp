// The clocks and the time zone over Linux: clock_gettime, and localtime_r with its GNU fields
// for the offset and the zone's name.
#include "platform/win/PosixTime.h"

#include <time.h>

namespace platform::win::posix_time {

std::uint64_t MonotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u
        + static_cast<std::uint64_t>(now.tv_nsec);
}

std::int64_t RealtimeMs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void ReloadZone() { tzset(); }

LocalState LocalStateAt(std::time_t t)
{
    std::tm tm {};
    LocalState state;
    if (!localtime_r(&t, &tm))
        return state;
    state.offsetSeconds = tm.tm_gmtoff;
    state.daylight = tm.tm_isdst > 0;
    if (tm.tm_zone) {
        for (std::size_t i = 0; i + 1 < sizeof state.zone && tm.tm_zone[i]; ++i)
            state.zone[i] = tm.tm_zone[i];
    }
    return state;
}

int LocalYearOf(std::time_t t)
{
    std::tm tm {};
    localtime_r(&t, &tm);
    return tm.tm_year;
}

const char* DaylightZoneName() { return tzname[1]; }

} // namespace platform::win::posix_time
