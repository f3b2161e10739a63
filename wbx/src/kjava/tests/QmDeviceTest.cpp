// The device services on the device simulator: the sounds of the five kinds, a flash that hands
// the backlight back when stopped, a vibration that switches itself off, the soft-key defaults.
#include "wbx/src/kjava/QmDevice.h"

#include "platform/device/Simulator.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using platform::device::ReadDeviceState;
using platform::device::ReadLed;

// Polls the simulator until the condition holds or a minute has passed.
template <typename Condition> bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(DeviceServices, BeepsPlayTheSoundOfTheirKind)
{
    platform::testsupport::TestDeviceRoot root;
    const struct {
        int kind;
        DWORD sound;
    } cases[] = { { 0, 0 }, { 1, 0x20 }, { 2, 0x10 }, { 3, 0x40 }, { 4, 0x30 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const DWORD before = ReadDeviceState().beeps;
        EXPECT_EQ(QmDeviceBeep(c.kind), 1);
        EXPECT_EQ(ReadDeviceState().beeps, before + 1);
        EXPECT_EQ(ReadDeviceState().lastBeep, c.sound);
    }
    const DWORD before = ReadDeviceState().beeps;
    EXPECT_EQ(QmDeviceBeep(5), 0);
    EXPECT_EQ(QmDeviceBeep(-1), 0);
    EXPECT_EQ(ReadDeviceState().beeps, before);
}

TEST(DeviceServices, AFlashIsStoppedOnceAndHandsTheBacklightBack)
{
    platform::testsupport::TestDeviceRoot root;
    EXPECT_EQ(QmDeviceStopBacklightFlash(), 0) << "none runs";
    EXPECT_EQ(QmDeviceStartBacklightFlash(0), 0);
    ASSERT_EQ(QmDeviceStartBacklightFlash(60000), 1);
    // The first toggle at 500 ms turns the lit backlight off
    EXPECT_TRUE(Eventually([] { return ReadDeviceState().backlight == 4; }));
    ASSERT_EQ(QmDeviceStartBacklightFlash(60000), 1) << "a second flash starts over";
    EXPECT_EQ(QmDeviceStopBacklightFlash(), 1);
    EXPECT_EQ(QmDeviceStopBacklightFlash(), 0);
    EXPECT_EQ(ReadDeviceState().backlight, 0) << "the power manager's again: on";
    // A flash shorter than a period ends at its first tick without a toggle
    ASSERT_EQ(QmDeviceStartBacklightFlash(400), 1);
    EXPECT_TRUE(Eventually([] { return QmDeviceStopBacklightFlash() == 0; }));
    EXPECT_EQ(ReadDeviceState().backlight, 0);
}

TEST(DeviceServices, AVibrationSwitchesItselfOffAndZeroOnlyStopsIt)
{
    platform::testsupport::TestDeviceRoot root;
    EXPECT_EQ(QmDeviceStartVibration(60000), 1);
    EXPECT_EQ(ReadLed(1).offOnBlink, 1);
    EXPECT_EQ(QmDeviceStartVibration(0), 1);
    EXPECT_EQ(ReadLed(1).offOnBlink, 0);
    EXPECT_EQ(QmDeviceStartVibration(20), 1);
    EXPECT_TRUE(Eventually([] { return ReadLed(1).offOnBlink == 0; }));
    EXPECT_EQ(QmDeviceStartVibration(60000), 1);
    EXPECT_EQ(QmDeviceStopVibration(), 1);
    EXPECT_EQ(ReadLed(1).offOnBlink, 0);
    host::ResetDeviceServicesForTests();
}

TEST(DeviceServices, SoftKeyDefaultsAndTheCodeCacheFlush)
{
    QmSoftKeyCodes codes {};
    EXPECT_EQ(InitSoftKeyCodeDefaults(&codes), &codes);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(codes.codes[i], i < 4 ? 21 : 22) << i;
    EXPECT_EQ(InitSoftKeyCodeDefaults(nullptr), nullptr);
    char code[16] = {};
    InitCodeCacheFlush();
    EXPECT_EQ(FlushCodeCache(code, sizeof code), 1);
}

} // namespace
