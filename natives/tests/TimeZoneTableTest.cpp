// The zone table of TimeZoneImpl: its lookups, the decoding of its rules into the Java fields,
// every zone's offsets through the reference year against the JDK's zones, and the year rule
// against zdump's transitions of the zone it stands for.
#include "natives/TimeZoneTable.h"

#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>
#include <string>

namespace {

using platform::testsupport::RunCommand;

std::u16string Wide(std::string_view text) { return { text.begin(), text.end() }; }
std::string Narrow(std::u16string_view text) { return { text.begin(), text.end() }; }

TEST(TimeZoneTable, FindsZonesByTheirExactId)
{
    EXPECT_EQ(TimeZoneIndex(u"GMT"), 0);
    EXPECT_EQ(TimeZoneIndex(u"Europe/London"), 161);
    EXPECT_EQ(TimeZoneIndex(u"Pacific/Kiritimati"), kTimeZoneCount - 1);
    for (const char16_t* unknown : { u"europe/london", u"Europe/Londo", u"Europe/London ", u"" })
        EXPECT_EQ(TimeZoneIndex(unknown), -1) << Narrow(unknown);
    EXPECT_EQ(TimeZoneId(161), "Europe/London");
    EXPECT_EQ(TimeZoneId(kTimeZoneCount), "");
    EXPECT_EQ(TimeZoneId(-1), "");
    // Every ID is found again at its own place: no ID is there twice.
    for (std::int32_t i = 0; i < kTimeZoneCount; ++i)
        ASSERT_EQ(TimeZoneIndex(Wide(TimeZoneId(i))), i) << TimeZoneId(i);
}

TEST(TimeZoneTable, DecodesRulesIntoTheJavaFields)
{
    struct Case {
        const char16_t* id;
        TimeZoneRules rules;
    };
    constexpr std::int32_t kHour = 3600000;
    const Case cases[] = {
        { u"GMT", {} },
        { u"Asia/Katmandu", { .rawOffset = 20700000 } },
        // The last Sunday of March at 01:00 to the last Sunday of October at 02:00.
        { u"Europe/London", { 0, true, kHour, 2, -1, 1, 2, kHour, 9, -1, 1, 2, 2 * kHour } },
        // The first Sunday on or after March 8th to the first on or after November 1st.
        { u"America/New_York",
            { -5 * kHour, true, kHour, 2, 8, 1, 3, 2 * kHour, 10, 1, 1, 3, 2 * kHour } },
        { u"Australia/Sydney",
            { 10 * kHour, true, kHour, 9, 1, 1, 3, 2 * kHour, 3, 1, 1, 3, 3 * kHour } },
        { u"America/Sao_Paulo", { -3 * kHour, true, kHour, 9, 15, 1, 3, 0, 1, 15, 1, 3, 0 } },
        // The last Friday of April at midnight to the last Thursday of August at 24:00.
        { u"Africa/Cairo", { 2 * kHour, true, kHour, 3, -1, 6, 2, 0, 7, -1, 5, 2, 24 * kHour } },
        { u"Asia/Jerusalem",
            { 2 * kHour, true, kHour, 2, 26, 6, 3, 2 * kHour, 8, 27, 0, 1, 2 * kHour } },
        { u"Pacific/Chatham",
            { 765 * 60000, true, kHour, 8, -1, 1, 2, 165 * 60000, 3, 1, 1, 3, 225 * 60000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.id));
        const TimeZoneRules r = TimeZoneRulesAt(TimeZoneIndex(c.id));
        const TimeZoneRules& e = c.rules;
        EXPECT_EQ(r.rawOffset, e.rawOffset);
        EXPECT_EQ(r.useDaylight, e.useDaylight);
        EXPECT_EQ(r.dstSavings, e.dstSavings);
        EXPECT_EQ(
            (std::array { r.startMonth, r.startDay, r.startDayOfWeek, r.startMode, r.startTime }),
            (std::array { e.startMonth, e.startDay, e.startDayOfWeek, e.startMode, e.startTime }));
        EXPECT_EQ((std::array { r.endMonth, r.endDay, r.endDayOfWeek, r.endMode, r.endTime }),
            (std::array { e.endMonth, e.endDay, e.endDayOfWeek, e.endMode, e.endTime }));
    }
    int withoutDaylight = 0;
    for (std::int32_t i = 0; i < kTimeZoneCount; ++i)
        withoutDaylight += !TimeZoneRulesAt(i).useDaylight;
    EXPECT_EQ(withoutDaylight, 200);
}

// The JDK's name of a legacy ID that it reads otherwise.
const std::map<std::string, std::string> kJdkNames = { { "MET", "Asia/Tehran" } };

TEST(TimeZoneTable, EveryZoneKeepsTheJdksOffsetsThroughTheReferenceYear)
{
    std::ostringstream rows;
    for (std::int32_t i = 0; i < kTimeZoneCount; ++i) {
        const std::string id(TimeZoneId(i));
        const auto jdk = kJdkNames.find(id);
        const TimeZoneRules r = TimeZoneRulesAt(i);
        rows << id << ' ' << (jdk == kJdkNames.end() ? id : jdk->second) << ' ' << r.rawOffset
             << ' ' << r.useDaylight << ' ' << r.dstSavings << ' ' << r.startMonth << ' '
             << r.startDay << ' ' << r.startDayOfWeek << ' ' << r.startMode << ' ' << r.startTime
             << ' ' << r.endMonth << ' ' << r.endDay << ' ' << r.endDayOfWeek << ' ' << r.endMode
             << ' ' << r.endTime << '\n';
    }
    const std::string output = platform::testsupport::RunTool(
        { "java", "-cp", MIVREL_TZ_ORACLE_CLASSES, "ZoneOracle", "2008" }, rows.str());
    std::istringstream lines(output);
    std::string differing;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("checked "))
            EXPECT_EQ(line, "checked 318");
        else
            differing += line.substr(0, line.find(' ')) + "\n";
    }
    // Only the zones whose offsets changed during the reference year differ: the table has
    // them as they stood at its start (and Jerusalem as the handset has always had it).
    EXPECT_EQ(differing,
        "America/Porto_Acre\nAfrica/Casablanca\nAsia/Jerusalem\nAsia/Karachi\nPLT\n"
        "Indian/Mauritius\n");
}

// zdump's transitions of Asia/Jerusalem for the years the year rule stands for.
struct Transition {
    int year;
    int month; // from 0
    int day;
    bool toDaylight;
};

std::vector<Transition> ZdumpTransitions(int fromYear, int toYear)
{
    const auto result = RunCommand({ "zdump", "-v", "-c",
        std::to_string(fromYear) + "," + std::to_string(toYear + 1), "Asia/Jerusalem" });
    EXPECT_EQ(result.exitCode, 0);
    static const char* const kMonths[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::vector<Transition> transitions;
    std::istringstream lines(result.output);
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        // "Asia/Jerusalem  Fri Mar 26 00:00:00 2010 UT = Fri Mar 26 03:00:00 2010 IDT isdst=1
        // gmtoff=10800": each transition is a line before it and a line at it, local time second.
        const auto equals = line.find(" = ");
        const auto dst = line.find("isdst=");
        if (equals == std::string::npos || dst == std::string::npos || ++lineNumber % 2 != 0)
            continue;
        std::istringstream local(line.substr(equals + 3));
        std::string weekday, month, time;
        int day = 0, year = 0;
        local >> weekday >> month >> day >> time >> year;
        int monthIndex = 0;
        while (monthIndex < 12 && month != kMonths[monthIndex])
            ++monthIndex;
        transitions.push_back({ year, monthIndex, day, line[dst + 6] == '1' });
    }
    return transitions;
}

TEST(TimeZoneTable, YearRuleFollowsTheZonesTransitionsYearByYear)
{
    const std::vector<Transition> transitions = ZdumpTransitions(2005, 2012);
    ASSERT_EQ(transitions.size(), 16u);
    for (const Transition& t : transitions) {
        SCOPED_TRACE(t.year);
        const TimeZoneRules r = TimeZoneRulesForYear(t.year);
        EXPECT_EQ(r.rawOffset, 7200000);
        EXPECT_EQ(r.dstSavings, 3600000);
        EXPECT_EQ(r.startMode, 1);
        EXPECT_EQ(r.endMode, 1);
        EXPECT_EQ(r.startTime, 7200000);
        EXPECT_EQ(r.endTime, 7200000);
        if (t.toDaylight) {
            EXPECT_EQ(r.startMonth, t.month);
            EXPECT_EQ(r.startDay, t.day);
        } else if (t.year >= 2007) {
            // Before 2007 the table ends every year on September 16th.
            EXPECT_EQ(r.endMonth, t.month);
            EXPECT_EQ(r.endDay, t.day);
        }
    }
    const TimeZoneRules r2010 = TimeZoneRulesForYear(2010);
    EXPECT_EQ((std::array { r2010.startMonth, r2010.startDay, r2010.endMonth, r2010.endDay }),
        (std::array { 2, 26, 8, 12 }));
    const TimeZoneRules r2006 = TimeZoneRulesForYear(2006);
    EXPECT_EQ((std::array { r2006.endMonth, r2006.endDay }), (std::array { 8, 16 }));
    const TimeZoneRules r2040 = TimeZoneRulesForYear(2040);
    EXPECT_EQ((std::array { r2040.endMonth, r2040.endDay }), (std::array { 8, 13 }));
}

} // namespace
