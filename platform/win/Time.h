// The handset's clocks: the tick count, UTC and local time, file times (100 ns units since
// 1601-01-01 UTC) and their records, the time zone derived from TZ, and the performance
// counter. Tests pin "now" with SetClockOverrideForTests. Callable from any thread.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <optional>

struct TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;
using PTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;

// Milliseconds since an arbitrary start, the same in every process; wraps at 32 bits.
DWORD GetTickCount();
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// Refuses a field out of range (wDayOfWeek is not read) with ERROR_INVALID_PARAMETER.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// Both apply the offset in effect now, daylight saving included, whatever the date converted.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// The zone of TZ: biases in minutes (UTC = local + bias), the names from the zone's
// abbreviations, and the transitions of the current year as month / week (5 = last) / weekday
// rules in the local time before each change. TIME_ZONE_ID_UNKNOWN for a zone without daylight
// saving this year, otherwise STANDARD or DAYLIGHT by the current moment.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);

// 100 ns units of the monotonic clock.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

namespace platform::win {

// 100 ns units from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ull;

// Pins "now" (milliseconds since 1970 UTC) for the UTC and local clocks and the time zone's
// current state; the tick count and the performance counter keep running.
void SetClockOverrideForTests(std::optional<std::int64_t> unixMs);
// Now in milliseconds since 1970 UTC, the override when one is set.
std::int64_t UnixTimeMs();

} // namespace platform::win
