/*
 * Runs the simulator tool as a separate process against a test device root and checks the state it
 * prints and its exit codes. Device calls and registry values made in the test must show in the
 * tool's output, so the two sides meet only in what the root keeps. Each test therefore sets up
 * its TestDeviceRoot before anything else.
 */
#include "platform/device/Device.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

using namespace platform::device;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

namespace {

std::string ToolState() { return RunCommand({ MIVREL_SIM_TOOL, "state" }).output; }

// Compares whole lines, so "beeps 2" is not found in "beeps 20".
bool HasLine(const std::string& text, const std::string& line)
{
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
        if (l == line)
            return true;
    return false;
}

TEST(Simulator, ToolShowsTheSoundsVolumeAndVibratorAProgramLeft)
{
    TestDeviceRoot root;
    DWORD volume = 0;
    ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    // The halves differ, so a swapped or lost one would show: 0x33330000 | 0x9999 = 0x33339999.
    ASSERT_EQ(waveOutSetVolume(nullptr, 0x33330000u | 0x9999u), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutGetVolume(nullptr, nullptr), MMSYSERR_INVALPARAM);
    ASSERT_TRUE(MessageBeep(0x40));
    // A second sound with another value checks both that the count reaches 2 and that the later
    // value, 0x30, is the one kept.
    ASSERT_TRUE(MessageBeep(0x30));
    NLED_SETTINGS_INFO vibrator { kVibratorLed, 1, 0, 0, 0, 0, 0 };
    ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &vibrator));

    std::string state = ToolState();
    for (const char* line : { "volume 0x33339999", "beeps 2", "last-beep 0x30", "vibrator on",
             "led off", "calls 0", "network on", "proxy none", "backlight D0", "rotation 0" })
        EXPECT_TRUE(HasLine(state, line)) << line << " in\n" << state;
}

TEST(Simulator, DefaultsFillOnlyWhatIsMissing)
{
    TestDeviceRoot root;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", 0, nullptr, 0, 0,
                  nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // 270 differs from the 0 that an untouched root reports, so an overwrite by the defaults would
    // be noticed.
    DWORD angle = 270;
    ASSERT_EQ(RegSetValueExW(key, u"Angle", 0, REG_DWORD, reinterpret_cast<BYTE*>(&angle), 4),
        ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_EQ(RunCommand({ MIVREL_SIM_TOOL, "defaults" }).exitCode, 0);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                  u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    DWORD timeout = 0, type = 0, size = 4;
    ASSERT_EQ(RegQueryValueExW(key, u"BattSuspendTimeout", nullptr, &type,
                  reinterpret_cast<BYTE*>(&timeout), &size),
        ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(timeout, 180u);
    EXPECT_TRUE(HasLine(ToolState(), "rotation 270"));
}

TEST(Simulator, ToolRefusesWhatItDoesNotKnow)
{
    TestDeviceRoot root;
    for (auto args : { std::vector<std::string> { "spin" }, { "call", "maybe" }, { "net" },
             { "rotate", "-90" }, { "rotate", "x" }, {} }) {
        // The tool's path goes first, so the empty list runs it with no command at all. Exit code
        // 2 means refused usage; an operation that fails ends with 1.
        args.insert(args.begin(), MIVREL_SIM_TOOL);
        EXPECT_EQ(RunCommand(args).exitCode, 2) << args.size();
    }
}

} // namespace
