// The clocks: the monotonic clock for ticks and the performance counter, the real-time clock
// (or the test override) for UTC, the C library's TZ rules for local time and the time zone,
// all read through PosixTime.cpp.
#include "platform/win/Time.h"

#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <optional>

namespace platform::win {

namespace {

// Calendar and clock arithmetic here runs in FILETIME units of 100 ns counted from 1601, so a
// millisecond is 10,000 of them and a second 10,000,000.
constexpr std::uint64_t kUnitsPerMs = 10000;
constexpr std::uint64_t kUnitsPerSecond = 1000 * kUnitsPerMs;
constexpr std::uint64_t kUnitsPerDay = 86400 * kUnitsPerSecond;
// The largest count accepted for conversion keeps the top bit clear. Adding an offset of some
// hours to such a count cannot wrap a 64-bit unsigned value, which lets ShiftUnits add first and
// compare afterwards.
constexpr std::uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

constexpr std::chrono::sys_days kFileTimeEpochDay
    = std::chrono::sys_days(std::chrono::year(1601) / 1 / 1);

std::atomic<bool> g_clockPinned { false };
std::atomic<std::int64_t> g_pinnedUnixMs { 0 };

std::uint64_t Monotonic100ns() { return posix_time::MonotonicNs() / 100; }

std::uint64_t ToUnits(const FILETIME& ft)
{
    // The high word is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME FromUnits(std::uint64_t units)
{
    return FILETIME { static_cast<DWORD>(units), static_cast<DWORD>(units >> 32) };
}

using posix_time::LocalState;
using posix_time::LocalStateAt;

// The zone is reloaded before the lookup. In GetTimeZoneInformation this runs before ScanYear,
// which calls LocalStateAt without reloading.
LocalState LocalStateNow()
{
    posix_time::ReloadZone();
    return LocalStateAt(static_cast<std::time_t>(UnixTimeMs() / 1000));
}

// Splits the count into whole days, which go through the calendar, and a rest that becomes the
// time of day. Day 134774, for example, is 1970-01-01, weekday 4. A count above kMaxFileTime
// returns false before `st` is touched.
bool UnitsToSystemTime(std::uint64_t units, SYSTEMTIME& st)
{
    if (units > kMaxFileTime)
        return false;
    using namespace std::chrono;
    // The limit above keeps the day number at 10,675,199 or less, which fits an int and ends in
    // the year 30828, inside chrono's range.
    sys_days day = kFileTimeEpochDay + days(static_cast<int>(units / kUnitsPerDay));
    year_month_day date(day);
    std::uint64_t ms = (units % kUnitsPerDay) / kUnitsPerMs;
    st.wYear = static_cast<WORD>(static_cast<int>(date.year()));
    st.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
    st.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
    st.wDayOfWeek = static_cast<WORD>(weekday(day).c_encoding());
    // A rest of 45,296,789 ms gives 12:34:56.789.
    st.wHour = static_cast<WORD>(ms / 3600000);
    st.wMinute = static_cast<WORD>(ms / 60000 % 60);
    st.wSecond = static_cast<WORD>(ms / 1000 % 60);
    st.wMilliseconds = static_cast<WORD>(ms % 1000);
    return true;
}

std::uint64_t UnixMsToUnits(std::int64_t unixMs)
{
    std::int64_t units = unixMs * static_cast<std::int64_t>(kUnitsPerMs)
        + static_cast<std::int64_t>(kFileTimeUnixEpoch);
    // A moment before 1601 becomes 0, since the unsigned count cannot express it.
    return units < 0 ? 0 : static_cast<std::uint64_t>(units);
}

// Moves a count by a signed offset, or returns false with `shifted` unchanged when the result
// would fall before 1601 or past kMaxFileTime. One hour after the epoch with an offset of -7200 is
// refused.
bool ShiftUnits(std::uint64_t units, long offsetSeconds, std::uint64_t& shifted)
{
    std::int64_t delta
        = static_cast<std::int64_t>(offsetSeconds) * static_cast<std::int64_t>(kUnitsPerSecond);
    if (units > kMaxFileTime || (delta < 0 && units < static_cast<std::uint64_t>(-delta))
        || (delta > 0 && units + static_cast<std::uint64_t>(delta) > kMaxFileTime))
        return false;
    // A negative delta turns into a huge unsigned number, and the sum wraps round to the plain
    // difference; the check above has ruled out a result below zero.
    shifted = units + static_cast<std::uint64_t>(delta);
    return true;
}

// Copies at most 31 characters and then the terminator, so a longer zone name is cut. Going
// through unsigned char keeps a byte above 127 from being sign-extended into a wrong wide
// character.
void CopyName(WCHAR (&to)[32], const char* from)
{
    std::size_t i = 0;
    for (; i + 1 < 32 && from[i]; ++i)
        to[i] = static_cast<unsigned char>(from[i]);
    to[i] = 0;
}

// A transition as the zone's rule: wall-clock time before the change (`wallUnits`), month,
// weekday and its occurrence in the month, 5 meaning the last.
SYSTEMTIME TransitionRule(std::uint64_t wallUnits)
{
    SYSTEMTIME st {};
    UnitsToSystemTime(wallUnits, st);
    using namespace std::chrono;
    auto daysInMonth = static_cast<unsigned>(
        year_month_day_last(year(st.wYear), month_day_last(month(st.wMonth))).day());
    // Days 1 to 7 are the first occurrence of their weekday, 8 to 14 the second. If the same
    // weekday a week later lies outside the month, this is the last one: the 25th of a 31-day
    // month counts as 4, but 25 + 7 exceeds 31, so it becomes 5.
    WORD week = static_cast<WORD>((st.wDay - 1) / 7 + 1);
    if (st.wDay + 7u > daysInMonth)
        week = 5;
    // A year of 0 marks a rule that recurs yearly, and wDay then holds the occurrence instead of a
    // date.
    st.wYear = 0;
    st.wDay = week;
    st.wMilliseconds = 0;
    return st;
}

// The first second after `from` (and not after `to`) whose daylight flag differs from that of
// `from`; the flag is known to differ at `to`.
std::time_t FindChange(std::time_t from, std::time_t to)
{
    // Halves the interval while `from` keeps the old flag and `to` the new one; once they are a
    // second apart, `to` is the change. A one-day interval takes at most 17 steps. The flag should
    // change only once in the interval.
    bool before = LocalStateAt(from).daylight;
    while (to - from > 1) {
        std::time_t middle = from + (to - from) / 2;
        if (LocalStateAt(middle).daylight == before)
            from = middle;
        else
            to = middle;
    }
    return to;
}

// What one local year of the zone holds: a standard and a daylight moment, and the first
// change to each.
struct ZoneYear {
    // Each field stays empty when the scan meets no such state or change.
    std::optional<LocalState> standard;
    std::optional<LocalState> daylight;
    // Both changes are UTC seconds, the first at which the new flag holds.
    std::optional<std::time_t> toDaylight;
    std::optional<std::time_t> toStandard;
};

// Walks the year (tm_year) a day at a time; a change of the daylight flag between two days is
// narrowed down to the second.
ZoneYear ScanYear(int tmYear, long offsetSeconds)
{
    using namespace std::chrono;
    auto utcNewYear = [](int tmYear) {
        return static_cast<std::time_t>(
            sys_seconds(sys_days(year(tmYear + 1900) / 1 / 1)).time_since_epoch().count());
    };
    // Local new year comes earlier in UTC when the zone is ahead of it: for tm_year 124 and an
    // offset of 3600, the scan starts at 1704067200 - 3600. The same offset serves both ends.
    std::time_t yearStart = utcNewYear(tmYear) - offsetSeconds;
    std::time_t yearEnd = utcNewYear(tmYear + 1) - offsetSeconds;

    ZoneYear year;
    LocalState previous = LocalStateAt(yearStart);
    for (std::time_t t = yearStart; t < yearEnd;) {
        std::time_t next = std::min<std::time_t>(t + 86400, yearEnd);
        LocalState state = LocalStateAt(next);
        // The state at the start of the step is the one recorded, so the state at yearEnd, which
        // belongs to the next year, never is.
        auto& seen = previous.daylight ? year.daylight : year.standard;
        if (!seen)
            seen = previous;
        // The flag after the step decides which change this is; later changes of the same kind are
        // ignored.
        auto& firstChange = state.daylight ? year.toDaylight : year.toStandard;
        if (state.daylight != previous.daylight && !firstChange)
            firstChange = FindChange(t, next);
        previous = state;
        t = next;
    }
    return year;
}

} // namespace

void SetClockOverrideForTests(std::optional<std::int64_t> unixMs)
{
    // The value is stored before the flag, so a reader that sees the flag newly turned on does not
    // pick up the value from before this call.
    g_pinnedUnixMs.store(unixMs.value_or(0));
    g_clockPinned.store(unixMs.has_value());
}

namespace {
void ResetClockOverrideForTests() { SetClockOverrideForTests(std::nullopt); }
}
MIVREL_TEST_RESET(Kernel, ResetClockOverrideForTests);

// A pinned clock moves UTC, local time and the choice of zone year, while the tick count and the
// performance counter go on with the monotonic clock.
std::int64_t UnixTimeMs()
{
    if (g_clockPinned.load())
        return g_pinnedUnixMs.load();
    return posix_time::RealtimeMs();
}

} // namespace platform::win

using namespace platform::win;

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; differences must
// be taken in unsigned arithmetic.
DWORD GetTickCount() { return static_cast<DWORD>(Monotonic100ns() / kUnitsPerMs); }

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime)
{
    if (lpSystemTimeAsFileTime)
        *lpSystemTimeAsFileTime = FromUnits(UnixMsToUnits(UnixTimeMs()));
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime)
{
    if (lpSystemTime && !UnitsToSystemTime(UnixMsToUnits(UnixTimeMs()), *lpSystemTime))
        *lpSystemTime = SYSTEMTIME {};
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime)
{
    if (!lpSystemTime)
        return;
    std::uint64_t local = 0;
    // If either the shift or the conversion fails, the caller gets an all-zero time.
    if (!ShiftUnits(UnixMsToUnits(UnixTimeMs()), LocalStateNow().offsetSeconds, local)
        || !UnitsToSystemTime(local, *lpSystemTime))
        *lpSystemTime = SYSTEMTIME {};
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime)
{
    using namespace std::chrono;
    if (!lpSystemTime || !lpFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& st = *lpSystemTime;
    year_month_day date(year(st.wYear), month(st.wMonth), day(st.wDay));
    // The lower bound keeps the day index from going negative before its unsigned cast, and 30827
    // is the last full year below kMaxFileTime. date.ok() turns down days such as 30 February.
    // wDayOfWeek is not looked at.
    if (st.wYear < 1601 || st.wYear > 30827 || !date.ok() || st.wHour > 23 || st.wMinute > 59
        || st.wSecond > 59 || st.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto dayIndex = static_cast<std::uint64_t>((sys_days(date) - kFileTimeEpochDay).count());
    std::uint64_t ms
        = ((st.wHour * 60ull + st.wMinute) * 60 + st.wSecond) * 1000 + st.wMilliseconds;
    *lpFileTime = FromUnits(dayIndex * kUnitsPerDay + ms * kUnitsPerMs);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime)
{
    if (!lpFileTime || !lpSystemTime || !UnitsToSystemTime(ToUnits(*lpFileTime), *lpSystemTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// Applies the offset in force now, not the one at the given time: a January time converted in July
// is shifted by the summer offset.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime)
{
    std::uint64_t local = 0;
    if (!lpFileTime || !lpLocalFileTime
        || !ShiftUnits(ToUnits(*lpFileTime), LocalStateNow().offsetSeconds, local)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpLocalFileTime = FromUnits(local);
    return TRUE;
}

// Subtracts the current offset, so it undoes FileTimeToLocalFileTime as long as that offset has
// not changed between the two calls.
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime)
{
    std::uint64_t utc = 0;
    if (!lpLocalFileTime || !lpFileTime
        || !ShiftUnits(ToUnits(*lpLocalFileTime), -LocalStateNow().offsetSeconds, utc)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpFileTime = FromUnits(utc);
    return TRUE;
}

// Neither pointer is tested, so both must be valid.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2)
{
    std::uint64_t a = ToUnits(*lpFileTime1);
    std::uint64_t b = ToUnits(*lpFileTime2);
    return a < b ? -1 : a > b ? 1 : 0;
}

// Scans the current local year for its standard and daylight states and turns the changes it finds
// into rules. The result tells which state holds now, or TIME_ZONE_ID_UNKNOWN when the year has no
// daylight time.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation)
{
    if (!lpTimeZoneInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    TIME_ZONE_INFORMATION& tzi = *lpTimeZoneInformation;
    tzi = TIME_ZONE_INFORMATION {};
    LocalState now = LocalStateNow();

    std::time_t nowSeconds = static_cast<std::time_t>(UnixTimeMs() / 1000);
    ZoneYear year = ScanYear(posix_time::LocalYearOf(nowSeconds), now.offsetSeconds);
    std::optional<LocalState>& standard = year.standard;
    std::optional<LocalState>& daylight = year.daylight;
    if (!standard)
        standard = now;

    // The bias is what must be added to local time to reach UTC, hence the opposite sign: an
    // offset of 3600 seconds gives -60 minutes.
    tzi.Bias = static_cast<LONG>(-standard->offsetSeconds / 60);
    CopyName(tzi.StandardName, standard->zone);
    // Without daylight time, both transition dates and DaylightBias keep the zeros set at the
    // start.
    if (!daylight) {
        CopyName(tzi.DaylightName,
            posix_time::DaylightZoneName() ? posix_time::DaylightZoneName() : standard->zone);
        return TIME_ZONE_ID_UNKNOWN;
    }
    CopyName(tzi.DaylightName, daylight->zone);
    // Relative to Bias, not to UTC: 7200 seconds in summer against 3600 in winter gives -60.
    tzi.DaylightBias = static_cast<LONG>(-(daylight->offsetSeconds - standard->offsetSeconds) / 60);
    // Each rule is in the wall clock that ran before the change, so this one adds the standard
    // offset and the next the daylight offset. With 3600 and 7200, changes at 01:00 UTC read 02:00
    // in spring and 03:00 in autumn.
    if (year.toDaylight)
        tzi.DaylightDate
            = TransitionRule(UnixMsToUnits((*year.toDaylight + standard->offsetSeconds) * 1000ll));
    if (year.toStandard)
        tzi.StandardDate
            = TransitionRule(UnixMsToUnits((*year.toStandard + daylight->offsetSeconds) * 1000ll));
    return now.daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount)
{
    if (!lpPerformanceCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(Monotonic100ns());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency)
{
    if (!lpFrequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Must match the 100 ns unit of QueryPerformanceCounter, or elapsed times computed from the
    // two come out wrong.
    lpFrequency->QuadPart = static_cast<LONGLONG>(kUnitsPerSecond);
    return TRUE;
}
