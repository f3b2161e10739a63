// An animated GIF from a MIDlet's JAR shown through VideoControl on a Canvas in a real Mivrel_VM:
// its frames take turns in the video's rectangle of `mivrel-screen capture`, with the Canvas's
// own colour all around it.
#include "natives/tests/run/DeviceScreen.h"
#include "platform/shell/ShellService.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using Shot = run_test::Screen;

// The VM window's display area starts at row 26 in the normal layout.
constexpr int kTop = 26;

class GifRun : public run_test::HostTest {
protected:
};

// Every pixel of the square at (x, y) of that side has the colour.
bool Square(const Shot& s, int x, int y, int side, uint32_t colour)
{
    if (s.width < x + side || s.height < y + side)
        return false;
    for (int dy = 0; dy < side; ++dy)
        for (int dx = 0; dx < side; ++dx)
            if (s.At(x + dx, y + dy) != colour)
                return false;
    return true;
}

TEST_F(GifRun, TheFramesOfAnAnimatedGifTakeTurnsInTheVideosRectangleOnTheCanvas)
{
    // Two 40 x 40 frames, red then blue, a fifth of a second each, looping.
    const std::string gif = m_dir / "anim.gif";
    platform::testsupport::RunTool({ "/usr/bin/convert", "-delay", "20", "-size", "40x40",
        "xc:#FF0000", "xc:#0000FF", "-loop", "0", gif });
    const std::string descriptor = "MIDlet-Name: Gif\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\n"
                                   "MIDlet-1: Gif, , com.example.Gif\nMicroEdition-Profile: "
                                   "MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n";
    const std::string manifest = m_dir / "Gif.mf";
    platform::testsupport::WriteTextFile(manifest, descriptor);
    const std::string jar = m_dir / "Gif.jar";
    platform::testsupport::RunTool({ "jar", "cfm", jar, manifest, "-C", MIVREL_PLAYERS_CLASSES, ".",
        "-C", m_dir.Path(), "anim.gif" });
    const std::string jad = m_dir / "Gif.jad";
    platform::testsupport::WriteTextFile(jad,
        descriptor + "MIDlet-Jar-URL: Gif.jar\nMIDlet-Jar-Size: "
            + std::to_string(std::filesystem::file_size(jar)) + "\n");
    ASSERT_EQ(platform::testsupport::RunCommand({ MIVREL_INSTALL_TOOL, jad }).exitCode, 0);
    std::u16string line = u"-SuiteName Gif -VendorName Tests";
    ASSERT_TRUE(CreateProcessW(u"\\Program Files\\Mivrel\\Mivrel_VM.exe", line.data(), nullptr,
        nullptr, FALSE, 0, nullptr, nullptr, nullptr, &m_process));

    const std::string path = m_dir / "shot.png";
    bool red = false;
    bool blue = false;
    bool framed = false;
    bool redAfterBlue = false;
    const bool both = platform::testsupport::WaitUntil(
        [&] {
            const Shot shot = run_test::CaptureDevice(path);
            const bool redNow = Square(shot, 20, kTop + 20, 40, 0xFF0000);
            // Red again after blue: the loop count of -1 plays the frames for ever
            redAfterBlue = redAfterBlue || (blue && redNow);
            red = red || redNow;
            blue = blue || Square(shot, 20, kTop + 20, 40, 0x0000FF);
            // The Canvas, painted once it is shown, right beside the video's rectangle.
            const bool frame = Square(shot, 16, kTop + 16, 4, 0x00FF00)
                && Square(shot, 16, kTop + 56, 4, 0x00FF00)
                && Square(shot, 56, kTop + 16, 4, 0x00FF00);
            framed = framed
                || (frame
                    && (Square(shot, 20, kTop + 20, 40, 0xFF0000)
                        || Square(shot, 20, kTop + 20, 40, 0x0000FF)));
            return red && blue && redAfterBlue && framed;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(both) << "red " << red << " blue " << blue << " red after blue " << redAfterBlue
                      << "\n"
                      << platform::testsupport::RunCommand(
                             { "sh", "-c",
                                 "iconv -f UTF-16LE -t UTF-8 '"
                                     + platform::win::InstallDirHostPath()
                                     + "/Mivrel_VM.trace.txt' | grep -v '^$' | tail -40; cp " + path
                                     + " /tmp/x73-gif.png" })
                             .output;
    EXPECT_TRUE(framed);
}

} // namespace
