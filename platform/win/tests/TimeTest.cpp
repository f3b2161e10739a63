/*
 * Checks the Win32-style time calls: conversions between file times and calendar fields, time zone
 * data, local times and the running clocks. Expected dates and zone data come largely from outside
 * tools, date and python3. Zone tests set TZ and pin the clock through a scoped object, so results
 * do not depend on the machine's zone or on today's date. The clock test uses the real clocks and
 * therefore allows some slack.
 */
#include "platform/win/Time.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>

using platform::testsupport::RunCommand;
using platform::win::SetClockOverrideForTests;

namespace {

constexpr std::int64_t kWinter2024 = 1705312800; // 2024-01-15 10:00 UTC
constexpr std::int64_t kSummer2024 = 1721044800; // 2024-07-15 12:00 UTC

// File times count 100 ns units from 1601, so one millisecond is 10000 units. For moments before
// 1970 the cast wraps modulo 2^64 and adding the epoch offset wraps it back: -11644473600 seconds
// with 789 ms gives 7890000 units.
FILETIME FileTimeOfUnix(std::int64_t seconds, unsigned ms = 0)
{
    std::uint64_t units = static_cast<std::uint64_t>(seconds * 1000 + ms) * 10000
        + platform::win::kFileTimeUnixEpoch;
    return FILETIME { static_cast<DWORD>(units), static_cast<DWORD>(units >> 32) };
}

std::uint64_t Units(const FILETIME& ft)
{
    return (std::uint64_t { ft.dwHighDateTime } << 32) | ft.dwLowDateTime;
}

// Sets TZ (and the pinned clock) for one test, restoring both afterwards.
class ZoneAndClock {
public:
    // The old value is copied into a string because setenv may invalidate the pointer from getenv.
    // tzset makes the C library read the new zone. The clock override takes milliseconds, and
    // without a moment the clock is left as it is.
    ZoneAndClock(const char* zone, std::optional<std::int64_t> unixSeconds)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
        if (unixSeconds)
            SetClockOverrideForTests(*unixSeconds * 1000);
    }
    ~ZoneAndClock()
    {
        SetClockOverrideForTests(std::nullopt);
        // An empty m_old means TZ was not set at all, so it is removed instead of being set to an
        // empty string.
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

std::string Fields(const SYSTEMTIME& st)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u %02u %02u %02u %02u %02u %u", st.wYear, st.wMonth,
        st.wDay, st.wHour, st.wMinute, st.wSecond, st.wDayOfWeek);
    return text;
}

// In a yearly changeover rule wDay is not a date but the week of the month, 1 to 5, with 5 for the
// last one. Month 3, week 5, weekday 0 is thus the last Sunday in March; month 0 means no
// changeover.
std::string Rule(const SYSTEMTIME& st)
{
    char text[64];
    std::snprintf(text, sizeof text, "month %u week %u weekday %u at %02u:%02u", st.wMonth, st.wDay,
        st.wDayOfWeek, st.wHour, st.wMinute);
    return text;
}

} // namespace

TEST(FileTimes, ConvertBothWaysAsDateDoes)
{
    // 1601, 1970, a leap day, past 2038, 2100 (not a leap year), the last second of 9999.
    const std::int64_t moments[]
        = { -11644473600, 0, 951827696, 2147483648, 4107542400, 253402300799 };
    std::string input;
    for (std::int64_t m : moments)
        input += "@" + std::to_string(m) + "\n";
    auto oracle = RunCommand({ "date", "-u", "-f", "-", "+%Y %m %d %H %M %S %w" }, input);
    ASSERT_EQ(oracle.exitCode, 0);
    std::istringstream lines(oracle.output);
    for (std::int64_t m : moments) {
        SCOPED_TRACE(m);
        std::string expected;
        std::getline(lines, expected);
        // The date command was given whole seconds only; the extra 789 ms stay within the same
        // second, also before 1970, so its line still applies.
        FILETIME ft = FileTimeOfUnix(m, 789);
        SYSTEMTIME st {};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ(Fields(st), expected);
        EXPECT_EQ(st.wMilliseconds, 789);
        FILETIME back {};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
        EXPECT_EQ(Units(back), Units(ft));
    }
}

TEST(FileTimes, RefuseFieldsOutOfRange)
{
    // The third initializer is the day of the week. It is 0 here although 29 February 2024 was a
    // Thursday, so the conversion has to ignore it.
    const SYSTEMTIME valid { 2024, 2, 0, 29, 23, 59, 59, 999 };
    struct Case {
        const char* label;
        SYSTEMTIME st;
    } cases[] = {
        { "year before 1601", { 1600, 12, 0, 31, 0, 0, 0, 0 } },
        { "month 13", { 2024, 13, 0, 1, 0, 0, 0, 0 } },
        { "month 0", { 2024, 0, 0, 1, 0, 0, 0, 0 } },
        { "day 0", { 2024, 1, 0, 0, 0, 0, 0, 0 } },
        { "29 February 1900", { 1900, 2, 0, 29, 0, 0, 0, 0 } },
        { "31 April", { 2024, 4, 0, 31, 0, 0, 0, 0 } },
        { "hour 24", { 2024, 1, 0, 1, 24, 0, 0, 0 } },
        { "minute 60", { 2024, 1, 0, 1, 0, 60, 0, 0 } },
        { "second 60", { 2024, 1, 0, 1, 0, 0, 60, 0 } },
        { "ms 1000", { 2024, 1, 0, 1, 0, 0, 0, 1000 } },
    };
    FILETIME ft {};
    EXPECT_TRUE(SystemTimeToFileTime(&valid, &ft));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    FILETIME tooLate { 0, 0x80000000u };
    SYSTEMTIME st {};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &st));

    // The low parts, 5 and 4, would order these the other way; the high parts, 1 and 2, must
    // decide.
    FILETIME a { 5, 1 }, b { 4, 2 };
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

// The script takes January as standard time unless dst() is nonzero there, as in Sydney. Biases
// are minutes to add to local time to reach UTC, so the signs are turned: Berlin has offsets of 60
// and 120 minutes, giving a bias of -60 and a daylight bias of -60. The code is 0 without a
// changeover, 1 in standard time and 2 in daylight time.
TEST(TimeZone, BiasesNamesAndStateMatchZoneinfo)
{
    // The oracle: offsets at mid-January and mid-July of the moment's year, and dst() now.
    const char* script = R"(
import sys
from datetime import datetime
from zoneinfo import ZoneInfo
z = ZoneInfo(sys.argv[1])
now = datetime.fromtimestamp(int(sys.argv[2]), z)
a, b = datetime(now.year, 1, 15, 12, tzinfo=z), datetime(now.year, 7, 15, 12, tzinfo=z)
std, dl = (a, b) if not a.dst() else (b, a)
has = a.utcoffset() != b.utcoffset()
code = 0 if not has else (2 if now.dst() else 1)
dbias = -int((dl.utcoffset() - std.utcoffset()).total_seconds()) // 60
print(-int(std.utcoffset().total_seconds()) // 60, dbias, code, std.tzname(), dl.tzname() if has else '-')
)";
    struct Case {
        const char* zone;
        std::int64_t moment;
        const char* daylightRule; // the year's rules, as the zone's law has them
        const char* standardRule;
    } cases[] = {
        { "Asia/Tokyo", kSummer2024, "month 0 week 0 weekday 0 at 00:00",
            "month 0 week 0 weekday 0 at 00:00" },
        { "Europe/Berlin", kWinter2024, "month 3 week 5 weekday 0 at 02:00",
            "month 10 week 5 weekday 0 at 03:00" },
        { "Europe/Berlin", kSummer2024, "month 3 week 5 weekday 0 at 02:00",
            "month 10 week 5 weekday 0 at 03:00" },
        { "America/New_York", kWinter2024, "month 3 week 2 weekday 0 at 02:00",
            "month 11 week 1 weekday 0 at 02:00" },
        { "America/New_York", kSummer2024, "month 3 week 2 weekday 0 at 02:00",
            "month 11 week 1 weekday 0 at 02:00" },
        { "Australia/Sydney", kSummer2024, "month 10 week 1 weekday 0 at 02:00",
            "month 4 week 1 weekday 0 at 03:00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.moment));
        auto oracle = RunCommand({ "python3", "-c", script, c.zone, std::to_string(c.moment) });
        ASSERT_EQ(oracle.exitCode, 0);
        std::istringstream fields(oracle.output);
        long bias = 0, daylightBias = 0;
        DWORD code = 0;
        std::string standardName, daylightName;
        fields >> bias >> daylightBias >> code >> standardName >> daylightName;

        ZoneAndClock zone(c.zone, c.moment);
        TIME_ZONE_INFORMATION tzi;
        // A nonzero fill, so fields that must be zero, such as StandardBias and Tokyo's rules,
        // show that they were written.
        std::memset(&tzi, 0xAB, sizeof tzi);
        EXPECT_EQ(GetTimeZoneInformation(&tzi), code);
        EXPECT_EQ(tzi.Bias, bias);
        EXPECT_EQ(tzi.StandardBias, 0);
        EXPECT_EQ(tzi.DaylightBias, daylightBias);
        EXPECT_EQ(ToUtf8(tzi.StandardName), standardName);
        if (daylightName != "-") {
            EXPECT_EQ(ToUtf8(tzi.DaylightName), daylightName);
        }
        EXPECT_EQ(Rule(tzi.DaylightDate), c.daylightRule);
        EXPECT_EQ(Rule(tzi.StandardDate), c.standardRule);
        EXPECT_EQ(tzi.DaylightDate.wYear, 0);
    }
    EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
}

TEST(TimeZone, LocalTimesUseTheOffsetInEffectNow)
{
    FILETIME winterNoon = FileTimeOfUnix(kWinter2024);
    const std::uint64_t hour = 36000000000ull;
    // The same January moment is converted under both clocks. With the clock in July it is shifted
    // by 2 hours, 10:00 to 12:00, though Berlin is 1 hour ahead in January, because the offset
    // comes from the current time and not from the converted one.
    struct Case {
        std::int64_t now;
        std::uint64_t shift;
        const char* localNow;
    } cases[] = {
        { kSummer2024, 2 * hour, "2024 07 15 14 00 00 1" },
        { kWinter2024, 1 * hour, "2024 01 15 11 00 00 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localNow);
        ZoneAndClock zone("Europe/Berlin", c.now);
        FILETIME local {}, utc {};
        ASSERT_TRUE(FileTimeToLocalFileTime(&winterNoon, &local));
        EXPECT_EQ(Units(local) - Units(winterNoon), c.shift);
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
        EXPECT_EQ(Units(utc), Units(winterNoon));

        SYSTEMTIME st {};
        GetLocalTime(&st);
        EXPECT_EQ(Fields(st), c.localNow);
        GetSystemTime(&st);
        FILETIME pinned {};
        GetSystemTimeAsFileTime(&pinned);
        EXPECT_EQ(Units(pinned), Units(FileTimeOfUnix(c.now)));
        FILETIME fromSystem {};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &fromSystem));
        EXPECT_EQ(Units(fromSystem), Units(pinned));
    }
    // West of Greenwich the first file time has no local time.
    ZoneAndClock zone("America/New_York", kWinter2024);
    // File time 0 less New York's 5 winter hours would fall below zero, which the unsigned value
    // cannot hold.
    FILETIME first { 0, 0 }, out {};
    SetLastError(0);
    EXPECT_FALSE(FileTimeToLocalFileTime(&first, &out));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Clocks, TicksAndCountersRunAndTheWallClockIsNow)
{
    DWORD tick0 = GetTickCount();
    LARGE_INTEGER count0 {}, count1 {}, frequency {};
    ASSERT_TRUE(QueryPerformanceCounter(&count0));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(platform::testsupport::WaitUntil(
        [&] { return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(50); }));
    // Unsigned subtraction gives the right span even if the tick count wraps past 2^32 in between.
    // The lower limit of 45 instead of 50 leaves room for a coarse tick.
    DWORD elapsed = GetTickCount() - tick0;
    EXPECT_GE(elapsed, 45u);
    EXPECT_LT(elapsed, 10000u);
    ASSERT_TRUE(QueryPerformanceCounter(&count1));
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10000000);
    // At 10000000 counts a second, a twentieth is 500000 counts, or 50 ms. count0 is read before
    // start, so the counter's span covers the whole wait.
    EXPECT_GE(count1.QuadPart - count0.QuadPart, frequency.QuadPart / 20);

    FILETIME now {};
    GetSystemTimeAsFileTime(&now);
    auto seconds
        = static_cast<std::int64_t>((Units(now) - platform::win::kFileTimeUnixEpoch) / 10000000);
    EXPECT_LE(std::llabs(seconds - static_cast<std::int64_t>(std::time(nullptr))), 5);
}
