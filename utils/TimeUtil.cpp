// Time conversions; see TimeUtil.h.
#include "utils/TimeUtil.h"

#include "platform/win/Time.h"

#include <limits>

namespace {

// Converts between FILETIME, Java milliseconds and local time by joining the two halves of a
// FILETIME into one 64-bit number, calculating on it and splitting it again. Times outside the
// target's range are clamped, not reported, so a time before 1970 does not survive a round trip
// through Java milliseconds. SYSTEMTIME values pass through FILETIME on the way, because only
// there is shifting a time a plain subtraction.
constexpr std::int64_t kFileTimeUnitsPerMilli = 10000;
constexpr std::int64_t kMaxFileTime = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinFileTime = std::numeric_limits<std::int64_t>::min();
// First millisecond value whose file time no longer fits a signed 64-bit number.
constexpr std::int64_t kFirstSaturatedMillis
    = kMaxFileTime / kFileTimeUnitsPerMilli - kJavaEpochOffsetMillis + 1;
// The division rounds toward zero, so this value itself can still be multiplied without overflow;
// only smaller ones are clamped.
constexpr std::int64_t kLastUnderflowMillis
    = kMinFileTime / kFileTimeUnitsPerMilli - kJavaEpochOffsetMillis;
// 922337203685477 - 11644473600000 + 1.
static_assert(kFirstSaturatedMillis == 910692730085478);

std::uint64_t FileTimeValue(const FILETIME& fileTime)
{
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (static_cast<std::uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

void SetFileTimeValue(FILETIME& fileTime, std::uint64_t value)
{
    fileTime.dwLowDateTime = static_cast<DWORD>(value);
    fileTime.dwHighDateTime = static_cast<DWORD>(value >> 32);
}

} // namespace

void FileTimeToJavaMillis(const FILETIME* fileTime, std::int64_t* millis)
{
    // The epoch is compared before it is subtracted below, as an unsigned difference would wrap to
    // a huge value for earlier times.
    std::uint64_t value = FileTimeValue(*fileTime);
    *millis = value < kJavaEpochFileTime
        ? 0
        : static_cast<std::int64_t>((value - kJavaEpochFileTime) / kFileTimeUnitsPerMilli);
}

void JavaMillisToFileTime(FILETIME* fileTime, std::int64_t millis)
{
    std::int64_t value;
    // Both limits are tested before the arithmetic, because signed overflow is undefined. A millis
    // of 0 passes both and gives the epoch's own file time.
    if (millis >= kFirstSaturatedMillis)
        value = kMaxFileTime;
    else if (millis < kLastUnderflowMillis)
        value = kMinFileTime;
    else
        value = (millis + kJavaEpochOffsetMillis) * kFileTimeUnitsPerMilli;
    SetFileTimeValue(*fileTime, static_cast<std::uint64_t>(value));
}

std::int64_t GetCurrentJavaMillis()
{
    SYSTEMTIME now {};
    GetSystemTime(&now);
    FILETIME fileTime {};
    if (!SystemTimeToFileTime(&now, &fileTime))
        return 0;
    std::int64_t millis = 0;
    FileTimeToJavaMillis(&fileTime, &millis);
    return millis;
}

int UtcFileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local)
{
    TIME_ZONE_INFORMATION zone {};
    DWORD zoneId = GetTimeZoneInformation(&zone);
    // Bias is what local time adds to give UTC, in minutes; the extra bias of the season that
    // is in force now comes on top. A zone without daylight saving reports UNKNOWN.
    std::int64_t biasMinutes = zone.Bias;
    switch (zoneId) {
    case TIME_ZONE_ID_UNKNOWN:
        break;
    case TIME_ZONE_ID_STANDARD:
        biasMinutes += zone.StandardBias;
        break;
    case TIME_ZONE_ID_DAYLIGHT:
        biasMinutes += zone.DaylightBias;
        break;
    default:
        // An invalid zone leaves *local unwritten.
        return 0;
    }
    // 60 seconds of 10,000,000 units each.
    constexpr std::int64_t kUnitsPerMinute = 600000000;
    // East of UTC the bias is negative: -60 with a daylight bias of -60 makes -120, and
    // subtracting it moves the time two hours ahead. The unsigned wrap-around gives the right sum.
    std::uint64_t value
        = FileTimeValue(*utc) - static_cast<std::uint64_t>(biasMinutes * kUnitsPerMinute);
    SetFileTimeValue(*local, value);
    return 1;
}

int UtcSystemTimeToLocalSystemTime(const SYSTEMTIME* utc, SYSTEMTIME* local)
{
    FILETIME utcFileTime {};
    FILETIME localFileTime {};
    if (!SystemTimeToFileTime(utc, &utcFileTime)
        || !UtcFileTimeToLocalFileTime(&utcFileTime, &localFileTime))
        return 0;
    return FileTimeToSystemTime(&localFileTime, local) ? 1 : 0;
}
