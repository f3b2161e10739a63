// The choice of the alarm a run-at-time start is for.
#include "wbx/src/PushRegistry.h"
#include "wbx/src/tests/fakes/PushRegistryFake.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kMinuteMs = 60000;
constexpr int64_t kTenOClockMs = 1767261600000; // some day, 10:00 UTC

PushAlarm Alarm(const char16_t* midletClass, int64_t dueMs)
{
    return PushAlarm { u"Suite", u"Vendor", midletClass, dueMs };
}

} // namespace

TEST(PushAlarms, OneStoredAlarmIsTakenWhateverItsTime)
{
    push_fake::SetAlarms({ Alarm(u"Later", kTenOClockMs + 60 * kMinuteMs) });
    std::u16string suite, vendor, midlet;
    EXPECT_EQ(PushRegistry::OnAlarmLaunchedAt(kTenOClockMs, suite, vendor, midlet), S_OK);
    EXPECT_EQ(suite, u"Suite");
    EXPECT_EQ(vendor, u"Vendor");
    EXPECT_EQ(midlet, u"Later");
    EXPECT_EQ(push_fake::DeletedClasses(), std::vector<std::u16string> { u"Later" });
}

TEST(PushAlarms, OfSeveralTheLatestDueStartsAndTheEarlierDueOnesWaitForTheirTurn)
{
    // Due at 10:00, 11:00 and 10:05, handled at 10:30.
    push_fake::SetAlarms(
        { Alarm(u"Ten", kTenOClockMs), Alarm(u"Eleven", kTenOClockMs + 60 * kMinuteMs),
            Alarm(u"TenFive", kTenOClockMs + 5 * kMinuteMs) });
    std::u16string suite, vendor, midlet;
    const int64_t halfPastTen = kTenOClockMs + 30 * kMinuteMs;
    EXPECT_EQ(PushRegistry::OnAlarmLaunchedAt(halfPastTen, suite, vendor, midlet), S_OK);
    EXPECT_EQ(midlet, u"TenFive");
    EXPECT_EQ(push_fake::DeletedClasses(), std::vector<std::u16string> { u"TenFive" });
    // The 10:00 alarm's own start takes it; the 11:00 one is left alone.
    EXPECT_EQ(PushRegistry::OnAlarmLaunchedAt(halfPastTen, suite, vendor, midlet), S_OK);
    EXPECT_EQ(midlet, u"Ten");
    EXPECT_EQ(push_fake::DeletedClasses(), (std::vector<std::u16string> { u"TenFive", u"Ten" }));
}

TEST(PushAlarms, NoneStoredOrNoneDueIsNotFound)
{
    std::u16string suite, vendor, midlet;
    push_fake::SetAlarms({});
    EXPECT_EQ(
        PushRegistry::OnAlarmLaunchedAt(kTenOClockMs, suite, vendor, midlet), kPushAlarmNotFound);
    // An alarm due exactly now is not yet due.
    push_fake::SetAlarms({ Alarm(u"Now", kTenOClockMs), Alarm(u"Later", kTenOClockMs + 1) });
    EXPECT_EQ(
        PushRegistry::OnAlarmLaunchedAt(kTenOClockMs, suite, vendor, midlet), kPushAlarmNotFound);
    EXPECT_TRUE(push_fake::DeletedClasses().empty());
    EXPECT_TRUE(midlet.empty());
}
