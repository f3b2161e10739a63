/*
 * Checks how the backlight's state is worked out from a forced device state, the requirements held
 * on it and the system power state, in that order of precedence. Backlight reads the result after
 * each step, so a test can add or remove one source at a time. A child process takes a requirement
 * and runs the vibrator to show that both are visible from outside and that the requirement ends
 * with its owner. The LED driver's limits are tested last.
 */
#include "platform/device/Power.h"
#include "platform/device/NLed.h"
#include "platform/device/Simulator.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>
#include <string>

using namespace platform::device;
using platform::testsupport::ChildProcess;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

class Power : public ::testing::Test {
protected:
    TestDeviceRoot m_root;
};

// A writable array rather than a literal, because the power calls take the device name through a
// non-const pointer.
char16_t kBacklight[] = u"BKL1:";

// The state starts as PwrDeviceMaximum, which is no real device state, so a failed query cannot
// pass for D0 to D4. EXPECT is used because ASSERT macros only work in functions returning void.
int Backlight()
{
    CEDEVICE_POWER_STATE state = PwrDeviceMaximum;
    EXPECT_EQ(GetDevicePower(kBacklight, POWER_NAME, &state), ERROR_SUCCESS);
    return state;
}

TEST_F(Power, BacklightTakesTheForcedStateOverRequirementsOverTheSystemState)
{
    EXPECT_EQ(Backlight(), D0); // a fresh handset is on
    ASSERT_EQ(SetSystemPowerState(nullptr, POWER_STATE_IDLE, POWER_FORCE), ERROR_SUCCESS);
    EXPECT_EQ(Backlight(), D4);

    // The pointer argument carries a number, not an address; the cross-process test below reads
    // the same 0x110000 back as systemState.
    HANDLE requirement = SetPowerRequirement(
        kBacklight, D1, POWER_NAME, reinterpret_cast<PVOID>(std::uintptr_t { 0x110000 }), 0);
    ASSERT_NE(requirement, nullptr);
    // A lower D number means more power, so with D1 and D0 both held the result is D0.
    HANDLE stronger = SetPowerRequirement(kBacklight, D0, POWER_NAME, nullptr, 0);
    ASSERT_NE(stronger, nullptr);
    EXPECT_EQ(Backlight(), D0); // the highest power asked for

    // The forced state wins even when it gives less power than the requirements ask for: D4 over
    // D0.
    ASSERT_EQ(SetDevicePower(kBacklight, POWER_NAME, D4), ERROR_SUCCESS);
    EXPECT_EQ(Backlight(), D4);
    // PwrDeviceUnspecified withdraws the forced state, and the requirements, held all along, count
    // again.
    ASSERT_EQ(SetDevicePower(kBacklight, POWER_NAME, PwrDeviceUnspecified), ERROR_SUCCESS);
    EXPECT_EQ(Backlight(), D0);

    // Releasing the stronger one first uncovers each layer in turn: D0 falls to D1, then to the D4
    // of the idle system state.
    EXPECT_EQ(ReleasePowerRequirement(stronger), ERROR_SUCCESS);
    EXPECT_EQ(Backlight(), D1);
    EXPECT_EQ(ReleasePowerRequirement(requirement), ERROR_SUCCESS);
    EXPECT_EQ(Backlight(), D4);
    // Here the state is chosen by name with no flags, where the idle state above was chosen by
    // flag with no name. "On" is accepted and reads back as "on".
    ASSERT_EQ(SetSystemPowerState(u"On", 0, POWER_FORCE), ERROR_SUCCESS);
    EXPECT_EQ(Backlight(), D0);
    DWORD flags = 0;
    char16_t name[16];
    EXPECT_EQ(GetSystemPowerState(name, 16, &flags), ERROR_SUCCESS);
    EXPECT_EQ(flags, POWER_STATE_ON);
    EXPECT_EQ(std::u16string(name), u"on");
}

TEST_F(Power, RefusesUnknownDevicesBadStatesAndStaleHandles)
{
    char16_t other[] = u"BKL2:";
    // Cleared so that the error read next must come from the call under test. SetPowerRequirement
    // reports failure as a null handle plus the last error, while the other power calls return the
    // code itself.
    SetLastError(0);
    EXPECT_EQ(SetPowerRequirement(other, D0, POWER_NAME, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetPowerRequirement(kBacklight, PwrDeviceMaximum, POWER_NAME, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetPowerRequirement(nullptr, D0, POWER_NAME, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    CEDEVICE_POWER_STATE state;
    EXPECT_EQ(GetDevicePower(other, POWER_NAME, &state), ERROR_FILE_NOT_FOUND);
    // D4 is 4, so 5 is the first value past the real states.
    EXPECT_EQ(
        SetDevicePower(kBacklight, POWER_NAME, CEDEVICE_POWER_STATE(5)), ERROR_INVALID_PARAMETER);
    // With neither a name nor a state flag the request picks no state, so it is refused.
    EXPECT_EQ(SetSystemPowerState(nullptr, 0, POWER_FORCE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetSystemPowerState(u"hibernate", 0, 0), ERROR_INVALID_PARAMETER);

    HANDLE requirement = SetPowerRequirement(kBacklight, D0, POWER_NAME, nullptr, 0);
    ASSERT_NE(requirement, nullptr);
    EXPECT_EQ(ReleasePowerRequirement(requirement), ERROR_SUCCESS);
    // The first release used up the handle; the second gets the same answer as the made-up handle
    // value below.
    EXPECT_EQ(ReleasePowerRequirement(requirement), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(ReleasePowerRequirement(reinterpret_cast<HANDLE>(std::uintptr_t { 0x40004 })),
        ERROR_INVALID_HANDLE);
    // Covers the whole test: the refused requests left no entry behind and the one granted was
    // released.
    EXPECT_TRUE(PowerRequirements().empty());
}

// Sets up state for the parent to inspect, then stays alive until it is killed. If setup fails it
// exits without signalling, and the parent's wait for the ready event times out.
MIVREL_TEST_CHILD(HoldBacklightAndVibrate)
{
    char16_t device[] = u"bkl1:"; // the system's spelling may differ in case
    HANDLE requirement = SetPowerRequirement(
        device, D0, POWER_NAME, reinterpret_cast<PVOID>(std::uintptr_t { 0x110000 }), 0);
    NLED_SETTINGS_INFO vibrator { kVibratorLed, 1, 0, 0, 0, 0, 0 };
    if (!requirement || !NLedSetDevice(NLED_SETTINGS_INFO_ID, &vibrator))
        return 1;
    for (int i = 0; i < 3; ++i)
        SystemIdleTimerReset();
    // Signalled last, after the requirement, the vibrator and the three timer resets, so the
    // parent never reads a half-made state.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"PowerTestReady");
    SetEvent(ready);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, u"PowerTestNever");
    WaitForSingleObject(never, 60000); // killed long before
    return 0;
}

TEST_F(Power, RequirementsAndVibratorOfAnotherProcessAreSeenAndEndWithIt)
{
    // Puts the system in a state that leaves the backlight at D4, so the D0 seen later can only
    // come from the child's requirement.
    ASSERT_EQ(SetSystemPowerState(nullptr, POWER_STATE_USERIDLE, POWER_FORCE), ERROR_SUCCESS);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"PowerTestReady");
    ChildProcess child("HoldBacklightAndVibrate");
    ASSERT_EQ(WaitForSingleObject(ready, 30000), WAIT_OBJECT_0);

    auto requirements = PowerRequirements();
    // Must stop the test on failure, since the lines below index the first entry.
    ASSERT_EQ(requirements.size(), 1u);
    // The child passed "bkl1:", but the record holds the system's own spelling.
    EXPECT_EQ(requirements[0].device, u"BKL1:");
    EXPECT_EQ(requirements[0].state, D0);
    EXPECT_EQ(requirements[0].deviceFlags, POWER_NAME);
    EXPECT_EQ(requirements[0].systemState, 0x110000u);
    EXPECT_EQ(requirements[0].processId, DWORD(child.Pid()));
    EXPECT_EQ(Backlight(), D0);
    EXPECT_EQ(ReadDeviceState().idleTimerResets, 3u);

    NLED_SETTINGS_INFO vibrator {};
    // LedNum is an input here: it selects the LED whose settings the query fills in.
    vibrator.LedNum = kVibratorLed;
    ASSERT_TRUE(NLedGetDeviceInfo(NLED_SETTINGS_INFO_ID, &vibrator));
    EXPECT_EQ(vibrator.OffOnBlink, 1);
    EXPECT_EQ(ReadLed(kNotificationLed).offOnBlink, 0);

    // A kill gives the child no chance to release its requirement, so the cleanup cannot depend on
    // its cooperation. Wait then makes sure that the process is gone before the list is read.
    child.Kill();
    child.Wait();
    EXPECT_TRUE(PowerRequirements().empty());
    EXPECT_EQ(Backlight(), D4); // the dead process's requirement no longer holds it
    CloseHandle(ready);
}

TEST_F(Power, LedDriverCountsTwoLedsAndRefusesWhatItLacks)
{
    NLED_COUNT_INFO count {};
    ASSERT_TRUE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count));
    EXPECT_EQ(count.cLeds, 2u);

    // The times agree with each other: 500000 on plus 500000 off make the cycle of 1000000.
    NLED_SETTINGS_INFO blink { kNotificationLed, 2, 1000000, 500000, 500000, 0, 0 };
    ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &blink));
    LedRecord led = ReadLed(kNotificationLed);
    EXPECT_EQ(led.offOnBlink, 2);
    EXPECT_EQ(led.totalCycleTime, 1000000);
    EXPECT_EQ(led.onTime, 500000);

    struct Refused {
        UINT id;
        NLED_SETTINGS_INFO settings;
    };
    // LEDs are numbered from 0, so with two of them number 2 is the first that does not exist. The
    // last row has valid settings and fails only because of its id.
    const Refused refused[] = {
        { NLED_SETTINGS_INFO_ID, { 2, 1, 0, 0, 0, 0, 0 } }, // no third LED
        { NLED_SETTINGS_INFO_ID, { 1, 3, 0, 0, 0, 0, 0 } }, // no such mode
        { NLED_SETTINGS_INFO_ID, { 1, -1, 0, 0, 0, 0, 0 } },
        { NLED_COUNT_INFO_ID, { 1, 1, 0, 0, 0, 0, 0 } }, // not a setting
    };
    for (const Refused& r : refused) {
        // Puts LED and mode into one number to identify the failing row: LED 2 with mode 1 gives
        // 21, LED 1 with mode 3 gives 13, and LED 1 with mode -1 gives 9.
        SCOPED_TRACE(r.settings.LedNum * 10 + r.settings.OffOnBlink);
        // A copy, because the row is const and the driver call takes a non-const pointer.
        NLED_SETTINGS_INFO settings = r.settings;
        SetLastError(0);
        EXPECT_FALSE(NLedSetDevice(r.id, &settings));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, nullptr));
    // None of the refused settings switched the vibrator on.
    EXPECT_EQ(ReadLed(kVibratorLed).offOnBlink, 0);
}

} // namespace
