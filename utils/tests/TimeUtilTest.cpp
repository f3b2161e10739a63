/*
 * Checks the conversions between FILETIME, Java milliseconds and local time, including the ends of
 * their ranges. The arithmetic tests compare fixed numbers through two helpers that split and join
 * the 64-bit value. Local time depends on the process's zone, so that test starts its own
 * executable again as a child under each TZ and compares the printed line with Python's zoneinfo.
 */
#include "utils/TimeUtil.h"

#include "platform/win/Time.h"
#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

using platform::testsupport::RunCommand;

// The cast to DWORD keeps the low 32 bits; the shift supplies the high ones.
FILETIME MakeFileTime(std::uint64_t value)
{
    return FILETIME { static_cast<DWORD>(value), static_cast<DWORD>(value >> 32) };
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
std::uint64_t ValueOf(const FILETIME& fileTime)
{
    return (static_cast<std::uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

TEST(TimeUtil, FileTimeToJavaMillisTruncatesAndGivesZeroBefore1970)
{
    // A FILETIME counts units of 100 ns, so 10000 make a millisecond, and 116444736000000000 is
    // the start of 1970. An excess of 19999 units truncates to 1, and one unit before 1970 gives
    // 0. The last row shows that the input is treated as unsigned.
    struct Case {
        std::uint64_t fileTime;
        std::int64_t millis;
    } cases[] = {
        { 116444736000000000ull, 0 },
        { 116444736000010000ull, 1 },
        { 116444736000019999ull, 1 },
        { 116444735999999999ull, 0 },
        { 0, 0 },
        { 0xFFFFFFFFFFFFFFFFull, 1833029933770955 },
    };
    for (const Case& c : cases) {
        FILETIME fileTime = MakeFileTime(c.fileTime);
        // Starts at -1 so that an expected 0 proves the function wrote its result.
        std::int64_t millis = -1;
        FileTimeToJavaMillis(&fileTime, &millis);
        EXPECT_EQ(millis, c.millis) << c.fileTime;
    }
}

TEST(TimeUtil, JavaMillisToFileTimeSaturatesWhereTheProductOverflows)
{
    // 910692730085477 ms times 10000 plus the 1970 offset is 9223372036854770000, just under the
    // signed maximum. One more millisecond would pass it, so the result stays at
    // 0x7FFFFFFFFFFFFFFF. Negative results are kept as their two's complement bits:
    // -11644473600001 ms gives -10000.
    struct Case {
        std::int64_t millis;
        std::uint64_t fileTime;
    } cases[] = {
        { 0, 116444736000000000ull },
        { 910692730085477, 9223372036854770000ull },
        { 910692730085478, 0x7FFFFFFFFFFFFFFFull },
        { INT64_MAX, 0x7FFFFFFFFFFFFFFFull },
        { -11644473600001, static_cast<std::uint64_t>(-10000LL) },
        { INT64_MIN, 0x8000000000000000ull },
    };
    for (const Case& c : cases) {
        FILETIME fileTime {};
        JavaMillisToFileTime(&fileTime, c.millis);
        EXPECT_EQ(ValueOf(fileTime), c.fileTime) << c.millis;
    }
}

TEST(TimeUtil, CurrentJavaMillisFollowsTheSystemClock)
{
    platform::win::SetClockOverrideForTests(1700000000123);
    EXPECT_EQ(GetCurrentJavaMillis(), 1700000000123);
    // Removes the pinned time, so that the check below sees the real clock.
    platform::win::SetClockOverrideForTests(std::nullopt);
    auto date = RunCommand({ "date", "+%s%3N" });
    ASSERT_EQ(date.exitCode, 0);
    // The date command prints seconds followed by three digits of milliseconds. A minute of
    // tolerance covers the time between the two readings.
    EXPECT_NEAR(static_cast<double>(GetCurrentJavaMillis()), std::stod(date.output), 60000.0);
}

// Runs under the TZ its parent gives it: pins now at args[0] (ms since 1970) and converts that
// moment. Prints the result, the offset in minutes and the local time.
MIVREL_TEST_CHILD(localtime)
{
    std::int64_t unixMs = std::stoll(args.at(0));
    // The clock is pinned to the moment being converted, so the current time and the input agree
    // on whether summer time applies.
    platform::win::SetClockOverrideForTests(unixMs);
    FILETIME utc {};
    JavaMillisToFileTime(&utc, unixMs);
    FILETIME local {};
    int ok = UtcFileTimeToLocalFileTime(&utc, &local);
    // 600000000 units of 100 ns make one minute. Tokyo, nine hours ahead, gives 540; a zone west
    // of UTC gives a negative number.
    long long minutes
        = (static_cast<long long>(ValueOf(local)) - static_cast<long long>(ValueOf(utc)))
        / 600000000;
    SYSTEMTIME utcSystem {};
    FileTimeToSystemTime(&utc, &utcSystem);
    SYSTEMTIME localSystem {};
    // Converts the same moment a second time through the SYSTEMTIME function, whose result
    // supplies the printed date and time.
    int okSystem = UtcSystemTimeToLocalSystemTime(&utcSystem, &localSystem);
    std::printf("%d %lld %d %04d-%02d-%02d %02d:%02d\n", ok, minutes, okSystem, localSystem.wYear,
        localSystem.wMonth, localSystem.wDay, localSystem.wHour, localSystem.wMinute);
    return 0;
}

// Zones without daylight saving convert too, and summer time adds its hour.
TEST(TimeUtil, UtcToLocalAgreesWithZoneinfo)
{
    struct Case {
        const char* zone;
        std::int64_t unixMs;
    } cases[] = {
        { "Asia/Tokyo", 1719835200000 }, // 2024-07-01 12:00 UTC, no daylight saving
        { "Europe/Berlin", 1705320000000 }, // 2024-01-15 12:00 UTC, winter
        { "Europe/Berlin", 1719835200000 }, // summer
        { "America/New_York", 1719835200000 }, // summer, west of UTC
        { "UTC", 1705320000000 },
    };
    // Resolves the path of the running test program, so the child is the same executable.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.unixMs);
        // TZ is set only for the child, which leaves the zone of this process alone.
        auto ours = RunCommand({ "env", std::string("TZ=") + c.zone, self, "--child=localtime",
            std::to_string(c.unixMs) });
        ASSERT_EQ(ours.exitCode, 0);
        // The script prints the same layout, with a 1 where each conversion reports success. For
        // the Tokyo case both sides should print "1 540 1 2024-07-01 21:00".
        auto oracle = RunCommand({ "python3", "-c",
            "import sys\n"
            "from datetime import datetime\n"
            "from zoneinfo import ZoneInfo\n"
            "t = datetime.fromtimestamp(int(sys.argv[2]) / 1000, ZoneInfo(sys.argv[1]))\n"
            "print('1 %d 1 %s' % (t.utcoffset().total_seconds() // 60, t.strftime('%Y-%m-%d "
            "%H:%M')))\n",
            c.zone, std::to_string(c.unixMs) });
        ASSERT_EQ(oracle.exitCode, 0);
        EXPECT_EQ(ours.output, oracle.output);
    }
}

} // namespace
