// The demo suite's MIDlet on our VM, through the start call and in a real host: its first frame on
// the virtual screen equals the reference picture (drawn in the bitmap font), and the right key,
// posted as the key input posts it once the host has resumed the MIDlet from the pause it takes to
// be watched, moves its ball to the right. MIVREL_UPDATE_REFERENCE=1 writes the picture anew.
#include "graphics/GfxColour.h"
#include "graphics/KeyInput.h"
#include "graphics/QmFont.h"
#include "graphics/VirtualScreen.h"
#include "natives/tests/run/DeviceScreen.h"
#include "platform/gdi/Fonts.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/Java.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/VmBlock.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "vmservices/AmUiNotify.h"
#include "vmservices/AmVmApi.h"
#include "vmservices/mvVm.h"
#include "vmservices/mvVmCallback.h"
#include "wbx/src/kjava/kjava_core.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using run_test::CaptureDevice;
using run_test::ReadPng;
using run_test::Screen;

Screen Capture()
{
    Screen s;
    const QmOffScreen* screen = kjava_gfx_getVirtualScreen();
    if (!screen)
        return s;
    s.width = screen->width;
    s.height = screen->height;
    for (int i = 0; i < s.width * s.height; ++i) {
        const uint16_t p = screen->pixels[i];
        const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        s.rgb.push_back((r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2));
    }
    return s;
}

bool WritePng(const std::string& path, const Screen& s)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = s.width;
    image.height = s.height;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes;
    for (uint32_t p : s.rgb)
        bytes.insert(bytes.end(), { uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p) });
    return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

struct DemoState {
    std::mutex lock;
    std::vector<int32_t> events;
    Screen first;
    std::vector<std::thread> threads;
};
DemoState* g_run = nullptr;

void Handler(int32_t, int32_t event, int32_t)
{
    std::lock_guard guard(g_run->lock);
    g_run->events.push_back(event);
    if (event == 21) {
        // Paused by the MIDlet once its first frame is painted: the screen holds still here,
        // on the VM thread
        g_run->first = Capture();
    } else if (event == kMvVmEventSuspended) {
        g_run->threads.emplace_back([] { AmVmResumeApp(kHostVmId); });
    } else if (event == 22) {
        // Once resumed (a suspended VM takes no key), from another thread as the window's come
        g_run->threads.emplace_back([] {
            AmNotifyKeyEvent(0, AM_KEYCODE_RIGHT, 0);
            AmNotifyKeyEvent(1, AM_KEYCODE_RIGHT, 0);
        });
    }
}

TEST(DemoRun, TheFirstFrameMatchesTheReferenceAndTheRightKeyMovesTheBall)
{
    platform::testsupport::TestDeviceRoot root;
    platform::testsupport::ScratchDir dir;
    platform::gdi::SetFontBackendForTests(platform::gdi::FontBackend::Bitmap);
    kjava_core_init();
    ASSERT_EQ(kjava_gfx_init(), 1);
    // The font table, as the port's start makes it
    KJFimplFont_Init(240, 320);
    KJFimplAlphaBlend_Init(240, 320);
    initialize_qm_font();
    constexpr int32_t kBlockBytes = 4 << 20;
    void* block = platform::win::ReserveVmBlock(kBlockBytes);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(mvVm_initializeAllSections(), 0);

    // The demo's classes and pictures with the watching MIDlet beside them
    const std::string manifest = dir / "demo.mf";
    platform::testsupport::WriteTextFile(manifest,
        "MIDlet-Name: Demo\nMIDlet-Vendor: Mivrel\nMIDlet-Version: 1.0\n"
        "MIDlet-1: Demo, /ball.png, demo.DemoFrames\n");
    const std::string jar = dir / "demo.jar";
    platform::testsupport::RunTool({ "jar", "cfm", jar, manifest, "-C", MIVREL_DEMO_CLASSES, ".",
        "-C", MIVREL_DEMO_FRAMES_CLASSES, "." });
    const std::vector<uint8_t> bytes = platform::testsupport::ReadFileBytes(jar);

    DemoState run;
    g_run = &run;
    QMT_MIDP_Application app {};
    app.jarSize = static_cast<int32_t>(bytes.size());
    app.jarAddr = bytes.data();
    EXPECT_EQ(AmVmStartMIDP(kHostVmId, kBlockBytes, block, &app, Handler, 0, nullptr, nullptr), 0);
    const Screen next = Capture();
    for (std::thread& thread : run.threads)
        thread.join();
    g_run = nullptr;
    platform::win::ReleaseVmBlock(block);
    finalize_qm_font();
    KJFimplAlphaBlend_Fin();
    KJFimplFont_Fin();
    kjava_gfx_fin();
    kjava_core_fini();
    platform::gdi::SetFontBackendForTests(std::nullopt);

    EXPECT_EQ(run.events,
        (std::vector<int32_t> { kMvVmEventStarted, kMvVmEventPaintReady, 20, 21,
            kMvVmEventSuspended, kMvVmEventResumed, 22, 23, kMvVmEventStopped }));
    ASSERT_GT(run.first.width, 0);
    const std::string reference
        = std::string(std::getenv("MIVREL_SOURCE_DIR")) + "/natives/tests/data/demo-frame.png";
    if (std::getenv("MIVREL_UPDATE_REFERENCE")) {
        ASSERT_TRUE(WritePng(reference, run.first));
    }
    Screen expected;
    ASSERT_TRUE(ReadPng(reference, expected)) << reference;
    EXPECT_EQ(expected.width, run.first.width);
    EXPECT_EQ(expected.height, run.first.height);
    EXPECT_TRUE(expected.rgb == run.first.rgb) << "the first frame differs from " << reference;

    // The next frame differs only where the ball was and now is: a band right of the old place
    ASSERT_EQ(next.rgb.size(), run.first.rgb.size());
    int left = next.width, right = -1;
    for (int i = 0; i < int(next.rgb.size()); ++i) {
        if (next.rgb[i] != run.first.rgb[i]) {
            left = std::min(left, i % next.width);
            right = std::max(right, i % next.width);
        }
    }
    ASSERT_GE(right, 0) << "the ball did not move";
    EXPECT_LE(right - left + 1, 16 + 8); // one ball's width and one step
}

} // namespace

namespace {

constexpr const char16_t* kVmPath = u"\\Program Files\\Mivrel\\Mivrel_VM.exe";

// The demo installed by mivrel-install and started by name in a real Mivrel_VM: the device's
// screen comes to equal the reference picture, and a right key sent with mivrel-screen moves the
// ball, and nothing else, in the next frame.
TEST(DemoHost, InstalledDemoShowsItsFrameAndTheRightKeyMovesTheBall)
{
    platform::testsupport::TestDeviceRoot root;
    platform::testsupport::ScratchDir dir;
    ASSERT_TRUE(run_test::PrepareHostDevice(root));
    const auto installed
        = platform::testsupport::RunCommand({ MIVREL_INSTALL_TOOL, MIVREL_DEMO_JAD });
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_EQ(
        installed.output, "installed suite 0: Demo (Mivrel) 1.0; MIDlets: 0 Demo (demo.Demo)\n");

    setenv("MIVREL_FONT", "bitmap", 1);
    std::u16string line = u"-SuiteName Demo -VendorName Mivrel";
    PROCESS_INFORMATION process {};
    ASSERT_TRUE(CreateProcessW(
        kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process));
    unsetenv("MIVREL_FONT");
    const std::string shot = dir / "shot.png";
    const std::string reference
        = std::string(std::getenv("MIVREL_SOURCE_DIR")) + "/natives/tests/data/demo-device.png";
    Screen first;
    if (std::getenv("MIVREL_UPDATE_REFERENCE")) {
        // The frame once the scene's background shows and two captures a moment apart agree
        const uint32_t background = gfxWidenRGB565(gfxPackRGB565(0x102040));
        Screen previous;
        platform::testsupport::WaitUntil(
            [&] {
                first = CaptureDevice(shot);
                const bool still = !first.rgb.empty() && first.rgb == previous.rgb
                    && std::find(first.rgb.begin(), first.rgb.end(), background) != first.rgb.end();
                previous = first;
                return still;
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(WritePng(reference, first));
    }
    Screen expected;
    ASSERT_TRUE(ReadPng(reference, expected)) << reference;
    const bool shown = platform::testsupport::WaitUntil(
        [&] { return (first = CaptureDevice(shot)).rgb == expected.rgb; },
        std::chrono::seconds(30));
    EXPECT_TRUE(shown) << "the device's screen never equalled " << reference;
    EXPECT_EQ(platform::testsupport::RunCommand({ MIVREL_SCREEN_TOOL, "key", "VK_RIGHT", "press" })
                  .exitCode,
        0);
    Screen next;
    const bool moved = platform::testsupport::WaitUntil(
        [&] { return !(next = CaptureDevice(shot)).rgb.empty() && next.rgb != expected.rgb; },
        std::chrono::seconds(30));
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    ASSERT_TRUE(moved) << "the right key changed nothing; "
                       << platform::testsupport::RunCommand(
                              { "sh", "-c",
                                  "iconv -f UTF-16LE -t UTF-8 '"
                                      + platform::win::InstallDirHostPath()
                                      + "/Mivrel_VM.trace.txt' | tail -30" })
                              .output;
    ASSERT_EQ(next.rgb.size(), expected.rgb.size());
    int left = next.width, right = -1, top = next.height, bottom = -1;
    for (int i = 0; i < int(next.rgb.size()); ++i) {
        if (next.rgb[i] != expected.rgb[i]) {
            left = std::min(left, i % next.width);
            right = std::max(right, i % next.width);
            top = std::min(top, i / next.width);
            bottom = std::max(bottom, i / next.width);
        }
    }
    // One ball's size and one step across, the ball's rows down
    EXPECT_LE(right - left + 1, 16 + 8);
    EXPECT_LE(bottom - top + 1, 16);
}

// The scene's "Screens" soft key leads to the list of the demo's screens (no scene background
// shows), whose first element, chosen at once, leads back to the scene.
TEST(DemoHost, TheScreensCommandLeadsToTheListOfScreensAndItsSceneBack)
{
    platform::testsupport::TestDeviceRoot root;
    platform::testsupport::ScratchDir dir;
    ASSERT_TRUE(run_test::PrepareHostDevice(root));
    ASSERT_EQ(
        platform::testsupport::RunCommand({ MIVREL_INSTALL_TOOL, MIVREL_DEMO_JAD }).exitCode, 0);
    std::u16string line = u"-SuiteName Demo -VendorName Mivrel";
    PROCESS_INFORMATION process {};
    ASSERT_TRUE(CreateProcessW(
        kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process));
    const std::string shot = dir / "shot.png";
    const uint32_t background = gfxWidenRGB565(gfxPackRGB565(0x102040));
    auto sceneShown = [&] {
        const Screen s = CaptureDevice(shot);
        return !s.rgb.empty() && std::find(s.rgb.begin(), s.rgb.end(), background) != s.rgb.end();
    };
    auto press = [](const char* key) {
        return platform::testsupport::RunCommand({ MIVREL_SCREEN_TOOL, "key", key, "press" })
                   .exitCode
            == 0;
    };
    const bool scene = platform::testsupport::WaitUntil(sceneShown, std::chrono::seconds(30));
    // The first key once the window has the focus, which may come after the first frame
    const bool list = scene
        && platform::testsupport::WaitUntil(
            [&] { return press("VK_TSOFT1"); }, std::chrono::seconds(30))
        && platform::testsupport::WaitUntil(
            [&] { return !sceneShown(); }, std::chrono::seconds(30));
    const bool back = list && press("VK_RETURN")
        && platform::testsupport::WaitUntil(sceneShown, std::chrono::seconds(30));
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_TRUE(scene);
    EXPECT_TRUE(list) << "the Screens command showed no list";
    EXPECT_TRUE(back) << "the list's Scene did not lead back";
}

} // namespace
