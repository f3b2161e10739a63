// MIDlets installed by mivrel-install and started in a real Mivrel_VM mark the corners of the
// screen they are told they have: every marker shows in `mivrel-screen capture`, in the normal
// layout below the task bar and in full screen, for a Canvas and for a GameCanvas's flushed
// buffer. A MIDlet drawing the largest arcs there are gets its frame out, and a benchmark the
// glyph cache.
#include "natives/tests/run/DeviceScreen.h"
#include "platform/shell/ShellService.h"
#include "platform/shell/Strips.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;

using Shot = run_test::Screen;
using run_test::CaptureDevice;

bool Block(const Shot& s, int x, int y, uint32_t colour)
{
    if (s.width != kWidth || s.height != kHeight)
        return false;
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx)
            if (s.At(x + dx, y + dy) != colour)
                return false;
    return true;
}

class ScreenHost : public run_test::HostTest {
protected:
    // Installs a suite of the screens' MIDlets under the name, with the attributes, and starts
    // its first MIDlet in the host.
    void Run(const std::string& name, const std::string& midletClass, const std::string& attributes)
    {
        InstallAndStart(name,
            "MIDlet-1: " + name + ", , " + midletClass
                + "\nMicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n"
                + attributes,
            MIVREL_SCREENS_CLASSES);
    }

    // Whether the four markers come to show with their top left corners at these rows.
    void ExpectCorners(int top, int bottom, bool flushes = false)
    {
        const std::string path = m_dir / "shot.png";
        Shot shot;
        auto marked = [&] {
            shot = CaptureDevice(path);
            return Block(shot, 0, top, 0xFF0000) && Block(shot, kWidth - 4, top, 0x00FF00)
                && Block(shot, 0, bottom, 0x0000FF) && Block(shot, kWidth - 4, bottom, 0xFF00FF);
        };
        bool shown = platform::testsupport::WaitUntil(marked, std::chrono::seconds(30));
        // They stay when the shell draws its strips again, as it does at any window's change;
        // a GameCanvas stops flushing first, so that no new frame hides a lost one
        if (shown && flushes) {
            EXPECT_EQ(platform::testsupport::RunCommand({ MIVREL_SCREEN_TOOL, "key", "5", "press" })
                          .exitCode,
                0);
            EXPECT_TRUE(platform::testsupport::WaitUntil(
                [&] { return Trace("").find("Flushes stopped") != std::string::npos; },
                std::chrono::seconds(30)));
        }
        if (shown) {
            EXPECT_TRUE(platform::shell::RedrawStrips());
            shown = marked();
        }
        EXPECT_TRUE(shown) << "markers at rows " << top << " and " << bottom
                           << " never all showed; " << Trace();
        if (!shown && shot.width == kWidth) {
            // Where the markers' colours did land, for the failure's text
            for (uint32_t colour : { 0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFF00FFu })
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        if (shot.At(x, y) == colour) {
                            ADD_FAILURE()
                                << std::hex << colour << std::dec << " first at " << x << "," << y;
                            x = kWidth;
                            y = kHeight;
                        }
        }
    }

    // The host's trace, or its last lines
    std::string Trace(const std::string& tail = " | tail -30")
    {
        return platform::testsupport::RunCommand(
            { "sh", "-c",
                "iconv -f UTF-16LE -t UTF-8 '" + platform::win::InstallDirHostPath()
                    + "/Mivrel_VM.trace.txt'" + tail })
            .output;
    }
};

// The display area of the normal layout is the VM window, rows 26 to 293 between the task bar
// and the menu bar; full screen is the whole screen, when "Full_Screen_Mode" allows it.
constexpr int kNormalTop = 26;
constexpr int kNormalBottom = 294 - 4;
constexpr int kFullBottom = kHeight - 4;

TEST_F(ScreenHost, CanvasCornersShowInTheNormalLayout)
{
    Run("Plain", "com.example.Corners", "Corners-Kind: canvas\n");
    ExpectCorners(kNormalTop, kNormalBottom);
}

TEST_F(ScreenHost, CanvasCornersShowInFullScreen)
{
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"Full_Screen_Mode", 1, 1);
    Run("Full", "com.example.Corners", "Corners-Kind: canvas\nCorners-Full: yes\n");
    ExpectCorners(0, kFullBottom);
}

// Any setting above 0 allows full screen, and asking for the full screen's size while in it
// leaves the layout as it is.
TEST_F(ScreenHost, FullScreenHoldsForAnySettingAndASizeQuery)
{
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"Full_Screen_Mode", 2, 1);
    Run("Asks", "com.example.Corners",
        "Corners-Kind: canvas\nCorners-Full: yes\nCorners-Ask: yes\n");
    ExpectCorners(0, kFullBottom);
    EXPECT_NE(Trace("").find("Full screen size 240x320"), std::string::npos) << Trace();
}

TEST_F(ScreenHost, GameCanvasCornersShowInTheNormalLayout)
{
    Run("Game", "com.example.Corners", "Corners-Kind: game\n");
    ExpectCorners(kNormalTop, kNormalBottom, true);
}

TEST_F(ScreenHost, GameCanvasCornersShowInFullScreen)
{
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"Full_Screen_Mode", 1, 1);
    Run("FullGame", "com.example.Corners", "Corners-Kind: game\nCorners-Full: yes\n");
    ExpectCorners(0, kFullBottom, true);
}

// Each of these shapes once walked its whole quarter ellipse, 2^30 steps, whatever the clip;
// the frame after eighteen of them now shows at once.
TEST_F(ScreenHost, TheLargestArcsDrawWithoutHoldingUpTheFrame)
{
    Run("Arcs", "com.example.HugeArcs", "");
    const std::string path = m_dir / "shot.png";
    const bool drawn = platform::testsupport::WaitUntil(
        [&] { return Block(CaptureDevice(path), 0, kNormalTop, 0x00FF00); },
        std::chrono::seconds(30));
    EXPECT_TRUE(drawn) << Trace();
}

// The port's start builds the benchmark glyph cache for a MIDlet whose name says it is one,
// and only then: with it every font is of the system face.
TEST_F(ScreenHost, ABenchmarkMidletGetsTheGlyphCache)
{
    struct Case {
        const char* suite;
        const char* line;
    };
    for (const Case& c :
        { Case { "JBenchmarkFaces", "Monospace face 0" }, Case { "Faces", "Monospace face 32" } }) {
        Run(c.suite, "com.example.Faces", "");
        EXPECT_TRUE(platform::testsupport::WaitUntil(
            [&] { return Trace("").find(c.line) != std::string::npos; }, std::chrono::seconds(30)))
            << c.suite << ": " << Trace();
        TearDown();
        m_process = PROCESS_INFORMATION {};
        ASSERT_TRUE(platform::shell::StartShell());
    }
}

} // namespace
