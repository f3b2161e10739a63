// Java programs on our VM over the ROM's classes and these natives, against the JDK running the
// same class files: the time zones' offsets through the years.
#include "natives/tests/JavaRun.h"

#include "platform/testsupport/Java.h"

#include <gtest/gtest.h>

namespace {

using natives_test::RunJavaMain;

TEST(SystemServicesRun, ZoneOffsetsThroughTheYearsAgreeWithTheJdks)
{
    // java/zones, compiled against the ROM at build time.
    const std::string jdk
        = platform::testsupport::RunTool({ "java", "-cp", MIVREL_ZONES_CLASSES, "Zones" });
    const auto ours = RunJavaMain(MIVREL_ZONES_JAR, "Zones");
    ASSERT_EQ(ours.exitCode, 0) << ours.vmOutput << ours.out;
    EXPECT_EQ(ours.out, jdk);
    // Jerusalem's rules change by year: 2010 from March 26th to September 12th.
    EXPECT_NE(ours.out.find("Asia/Jerusalem 2010 starts at 7200000\n  3/26 2:45 10800000\n"
                            "  9/12 1:45 7200000\n"),
        std::string::npos)
        << ours.out;
    EXPECT_NE(ours.out.find("unknown GMT\n"), std::string::npos);
}

TEST(SystemServicesRun, TimerTasksRunInTheOrderOfTheirTimesOnTheJdkAndOurs)
{
    // java/timers, compiled against the ROM at build time.
    const std::string jdk
        = platform::testsupport::RunTool({ "java", "-cp", MIVREL_TIMERS_CLASSES, "Timers" });
    const auto ours = RunJavaMain(MIVREL_TIMERS_JAR, "Timers");
    ASSERT_EQ(ours.exitCode, 0) << ours.vmOutput << ours.out;
    EXPECT_EQ(ours.out, jdk);
    EXPECT_NE(ours.out.find("order a b c ticks 3\n"), std::string::npos) << ours.out;
}

} // namespace
