/*
 * Drives the virtual screen, a buffer of 16-bit pixels, from drawing to the device's screen.
 * Drawing marks a repaint as pending, and the window's next wm_gfx_Paint takes that mark, applies
 * a waiting full-screen wish and copies the display rows; QmVideoFlushScreen instead hands its
 * rows to the window link's copy callback, at most once per tick. The buffer exists between
 * kjava_gfx_init and kjava_gfx_fin, and the tests call wm_gfx_Create before they expect a paint to
 * copy. The link's callbacks cannot capture, so they report through variables that outlive the
 * call.
 */
#include "graphics/VirtualScreen.h"

#include "platform/display/Screen.h"
#include "platform/gdi/Gdi.h"
#include "platform/shell/Gapi.h"
#include "platform/shell/ShellState.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/User.h"
#include "platform/win/Handles.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The default device: a 240 x 320 screen with 26-pixel strips, work area (0, 26, 240, 294),
// where the VM window lies in the normal layout; all of its rows show the display area.
constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr int kTop = 26;
// 294 - 26 = 268 rows, so buffer rows 268 to 319 do not show in the normal layout.
constexpr int kNormalHeight = 294 - kTop;

// No value leaves the setting absent, which the tests treat as a case apart from 0. The tests call
// it before kjava_gfx_init. A failed write ends this helper only, not the calling test.
void SetSetting(const char16_t* name, std::optional<DWORD> value)
{
    if (value) {
        ASSERT_TRUE(RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, name, *value, 0));
    }
}

RECT DisplayArea()
{
    QmVideoProperty p = QmVideoGetPropertyRecord();
    return RECT { p.x, p.y, p.x + p.width, p.y + p.height };
}

bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What the window link saw of the soft-key bar and the screen copies.
struct LinkLog {
    std::vector<int> softKeyBar;
    int copies = 0;
    int copiedRows = 0;
    // The link holds the addresses of these two. A test moves frame on to begin a new tick;
    // countdown goes to 0 on a copied flush and from 0 to 1 on a dropped one.
    std::atomic<int32_t> frame { 0 };
    std::atomic<int32_t> countdown { 0 };
};
// The callbacks are plain functions without a capture, so they find the log here. The last LinkTo
// call decides which log is filled.
LinkLog* g_log = nullptr;

VideoWindowLink LinkTo(LinkLog& log)
{
    g_log = &log;
    return VideoWindowLink { [](const uint16_t*, int, int height, int, int, int, int) {
                                ++g_log->copies;
                                g_log->copiedRows = height;
                            },
        &log.frame, &log.countdown, nullptr, nullptr,
        [](int show) { g_log->softKeyBar.push_back(show); }, nullptr, 0 };
}

HWND MakeVmWindow()
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"VirtualScreenTestWindow";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&wc);
    // Where the host places the VM window: the work area above the menu bar
    HWND window = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, kTop, kWidth,
        kHeight - 2 * kTop, nullptr, nullptr, nullptr, nullptr);
    // A new visible window is due for painting. Validating it leaves no WM_PAINT behind that could
    // later erase to black over the pixels a test checks.
    if (window)
        ValidateRect(window, nullptr);
    return window;
}

// Paints the screen the way the VM window's paint tick does.
void PaintTick(HWND window, int mode)
{
    HDC dc = GetDC(window);
    wm_gfx_Paint(dc, mode);
    ReleaseDC(window, dc);
}

// The device as `mivrel-screen capture` shows it, as RGB565 pixels widened to 8-bit RGB.
std::vector<uint8_t> CaptureDevice(const std::string& path)
{
    // Runs the tool as a separate command, so the test sees what reached the device. An empty
    // vector stands for any failure, including a picture of another size, and the caller's size
    // check catches it.
    if (platform::testsupport::RunCommand({ MIVREL_SCREEN_TOOL, "capture", path }).exitCode != 0)
        return {};
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // PNG_IMAGE_SIZE works from the format, so the format is set first: 240 x 320 x 3 = 230400
    // bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    const bool whole = image.width == unsigned(kWidth) && image.height == unsigned(kHeight);
    // The read comes first in the condition because it also frees what libpng allocated at the
    // start, even when the size is wrong.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) || !whole)
        return {};
    return rgb;
}

void Blacken(platform::display::Screen& screen)
{
    // Black stands for a pixel that no copy reached. Without it, pixels left from an earlier paint
    // would pass for copied ones.
    screen.FillRect565(RECT { 0, 0, kWidth, kHeight }, 0x0000);
}

} // namespace

TEST(VirtualScreen, StartsWhiteAndDescribesItselfInTheNormalLayout)
{
    platform::testsupport::TestDeviceRoot root;
    ASSERT_EQ(kjava_gfx_init(), 1);
    QmOffScreen* screen = kjava_gfx_getVirtualScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(gfxGetScreenSurface(), screen);
    EXPECT_EQ(screen->width, kWidth);
    EXPECT_EQ(screen->height, kHeight);
    EXPECT_EQ(screen->alphaKind, 0);
    EXPECT_EQ(screen->writable, 1);
    EXPECT_EQ(screen->alpha, QM_NO_ALPHA_PLANE);
    for (int i = 0; i < kWidth * kHeight; ++i)
        ASSERT_EQ(screen->pixels[i], 0xFFFF) << i;
    // The first word holds the buffer's address, so the words are pointer-sized. The other eight
    // are compared as one vector so that a failure prints them together.
    intptr_t words[9] = {};
    QmVideoGetProperty(words);
    EXPECT_EQ(words[0], reinterpret_cast<intptr_t>(screen));
    EXPECT_EQ(std::vector<intptr_t>(words + 1, words + 9),
        (std::vector<intptr_t> { 1, 65536, 256, 1, 1, 1, 1, 2 }));
    EXPECT_TRUE(DisplayArea() == (RECT { 0, kTop, kWidth, kTop + kNormalHeight }));
    kjava_gfx_fin();
    EXPECT_EQ(kjava_gfx_getVirtualScreen(), nullptr);
    EXPECT_EQ(gfxGetScreenSurface(), nullptr);
}

// The one place the screen's geometry is worked out: the window and the display area of each
// layout, over the screen's size, the work area and the setting.
TEST(VirtualScreen, LayoutsFollowTheScreenTheWorkAreaAndTheSetting)
{
    // LayoutFor gets its measures as arguments, so the test sets up no device. window holds edges
    // while display holds position and size: { 0, 26, 240, 294 } and { 0, 26, 240, 268 } are the
    // same area.
    struct Case {
        int32_t width, height;
        RECT work;
        int32_t setting;
        bool fullScreen;
        RECT window;
        QmRect display;
        int32_t mode;
    };
    const Case cases[] = {
        // The handset: the display area is the window's 268 rows below the task bar
        { 240, 320, { 0, 26, 240, 294 }, 0, false, { 0, 26, 240, 294 }, { 0, 26, 240, 268 }, 2 },
        { 240, 320, { 0, 26, 240, 294 }, 1, false, { 0, 26, 240, 294 }, { 0, 26, 240, 268 }, 2 },
        // Full screen only where the setting allows it, for any value above 0
        { 240, 320, { 0, 26, 240, 294 }, 0, true, { 0, 26, 240, 294 }, { 0, 26, 240, 268 }, 2 },
        { 240, 320, { 0, 26, 240, 294 }, 1, true, { 0, 0, 240, 346 }, { 0, 0, 240, 320 }, 0 },
        { 240, 320, { 0, 26, 240, 294 }, 2, true, { 0, 0, 240, 346 }, { 0, 0, 240, 320 }, 0 },
        // Another screen, and a shell that took the task bar away
        { 176, 208, { 0, 20, 176, 188 }, 1, false, { 0, 20, 176, 188 }, { 0, 20, 176, 168 }, 2 },
        { 176, 208, { 0, 20, 176, 188 }, 3, true, { 0, 0, 176, 234 }, { 0, 0, 176, 208 }, 0 },
        { 240, 320, { 0, 0, 240, 294 }, 0, false, { 0, 0, 240, 294 }, { 0, 0, 240, 294 }, 2 },
    };
    for (const Case& c : cases) {
        // The 26 is what a full-screen window has beyond the screen's height, 320 + 26 = 346 and
        // 208 + 26 = 234, while the display area ends with the screen. It does not come from the
        // work area, whose top is 20 on the smaller screen.
        const ScreenLayout layout
            = LayoutFor(ScreenMetrics { c.width, c.height, c.work, 26, c.setting }, c.fullScreen);
        EXPECT_TRUE(layout.window == c.window) << c.width << " " << c.setting << c.fullScreen;
        EXPECT_EQ(layout.display.x, c.display.x);
        EXPECT_EQ(layout.display.y, c.display.y);
        EXPECT_EQ(layout.display.width, c.display.width);
        EXPECT_EQ(layout.display.height, c.display.height) << c.width << " " << c.setting;
        EXPECT_EQ(layout.screenMode, c.mode);
    }
}

TEST(VirtualScreen, RepeatEventsFollowDisableRepeatEvent)
{
    // The setting switches repeats off, so the result is inverted: absent or 0 gives 1, and 1 or 7
    // gives 0.
    const std::optional<DWORD> values[] = { std::nullopt, 0, 1, 7 };
    const int32_t expected[] = { 1, 1, 0, 0 };
    for (size_t i = 0; i < std::size(values); ++i) {
        platform::testsupport::TestDeviceRoot root;
        SetSetting(u"DisableRepeatEvent", values[i]);
        ASSERT_EQ(kjava_gfx_init(), 1);
        EXPECT_EQ(QmVideoGetPropertyRecord().repeatEvents, expected[i]) << i;
        kjava_gfx_fin();
    }
}

TEST(VirtualScreen, FullScreenChangesTheDisplayAreaOnlyWhenTheSettingAllowsIt)
{
    struct Case {
        std::optional<DWORD> setting;
        RECT fullArea;
        int32_t fullMode;
    };
    const RECT normal { 0, kTop, kWidth, kTop + kNormalHeight };
    const Case cases[] = {
        { std::nullopt, normal, 2 },
        { 0, normal, 2 },
        { 1, RECT { 0, 0, kWidth, kHeight }, 0 },
        { 2, RECT { 0, 0, kWidth, kHeight }, 0 },
    };
    for (const Case& c : cases) {
        platform::testsupport::TestDeviceRoot root;
        SetSetting(u"Full_Screen_Mode", c.setting);
        ASSERT_EQ(kjava_gfx_init(), 1);
        // The call reports 1 even where the setting refuses full screen; the refusal shows only in
        // the area and mode, which stay { 0, 26, 240, 294 } and 2.
        EXPECT_EQ(QmVideoSetFullScreen(1), 1);
        EXPECT_TRUE(DisplayArea() == c.fullArea);
        EXPECT_EQ(QmVideoGetPropertyRecord().screenMode, c.fullMode);
        EXPECT_EQ(QmVideoSetFullScreen(1), 1); // the same state changes nothing
        EXPECT_TRUE(DisplayArea() == c.fullArea);
        EXPECT_EQ(QmVideoSetFullScreen(0), 1);
        EXPECT_TRUE(DisplayArea() == normal);
        EXPECT_EQ(QmVideoGetPropertyRecord().screenMode, 2);
        kjava_gfx_fin();
    }
}

TEST(VirtualScreen, APaintCopiesTheDisplayRowsToTheWindowOnlyWhileARepaintIsPending)
{
    platform::testsupport::TestDeviceRoot root;
    std::shared_ptr<platform::display::Screen> device = platform::display::OpenScreen();
    ASSERT_TRUE(device);
    HWND window = MakeVmWindow();
    ASSERT_TRUE(window);
    LinkLog log;
    wm_gfx_SetWindowLink(LinkTo(log));
    ASSERT_EQ(kjava_gfx_init(), 1);
    QmOffScreen* screen = kjava_gfx_getVirtualScreen();
    // Values step by 37 across and 1031 down, so a copy shifted by a pixel or a row is noticed.
    // The sum wraps to 16 bits: pixel 239,319 is 337733, stored as 10053.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            screen->pixels[y * kWidth + x] = uint16_t(x * 37 + y * 1031 + 1);
    Blacken(*device);
    wm_gfx_SetRepaintPending(0);
    PaintTick(window, 1); // nothing pending, and no screen object yet
    EXPECT_EQ(device->ReadPixel(0, kTop), 0x0000);

    EXPECT_EQ(wm_gfx_Create(window), 1);
    QmVideoLock();
    QmVideoUnlock(1);
    EXPECT_EQ(wm_gfx_IsRepaintPending(), 1);
    PaintTick(window, 1);
    EXPECT_EQ(wm_gfx_IsRepaintPending(), 0);
    std::vector<uint8_t> shot = CaptureDevice(root.FsPath("shot.png"));
    ASSERT_EQ(shot.size(), size_t(kWidth * kHeight * 3));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The window starts at device row 26, so that row shows buffer row 0 and device row
            // 293 shows buffer row 267. Rows outside the window must still be black.
            const bool inside = y >= kTop && y < kTop + kNormalHeight;
            const platform::display::Rgb888 want = platform::display::ExpandRgb565(
                inside ? screen->pixels[(y - kTop) * kWidth + x] : 0x0000);
            const uint8_t* got = &shot[size_t(y * kWidth + x) * 3];
            ASSERT_TRUE((platform::display::Rgb888 { got[0], got[1], got[2] }) == want)
                << x << "," << y;
        }

    // Mode 2 (rectangles allowed) copies the whole buffer too
    Blacken(*device);
    wm_gfx_SetRepaintPending(1);
    PaintTick(window, 2);
    EXPECT_EQ(device->ReadPixel(5, kTop + 5), screen->pixels[5 * kWidth + 5]);
    EXPECT_EQ(device->ReadPixel(kWidth - 1, kTop + kNormalHeight - 1),
        screen->pixels[(kNormalHeight - 1) * kWidth + kWidth - 1]);

    // Mode 0 draws nothing but still takes the repaint
    Blacken(*device);
    wm_gfx_SetRepaintPending(1);
    PaintTick(window, 0);
    EXPECT_EQ(wm_gfx_IsRepaintPending(), 0);
    EXPECT_EQ(device->ReadPixel(5, kTop + 5), 0x0000);

    // After the port layer stopped, nothing is copied any more
    kjava_gfx_fin();
    // Marked again by hand, so that only the stopped port layer can be what holds the copy back.
    wm_gfx_SetRepaintPending(1);
    PaintTick(window, 1);
    EXPECT_EQ(device->ReadPixel(5, kTop + 5), 0x0000);
    HDC dc = GetDC(window);
    // The pixels are the test's own and white, so the refusal does not come from a missing buffer,
    // and a copy would show on the black screen.
    std::vector<uint16_t> pixels(size_t(kWidth * kHeight), 0xFFFF);
    EXPECT_EQ(wm_gfx_BlitRect(dc, 1, pixels.data(), kWidth, kHeight, 0, 0, kWidth, kHeight), 0);
    ReleaseDC(window, dc);
    EXPECT_EQ(device->ReadPixel(5, kTop + 5), 0x0000);
    EXPECT_EQ(wm_gfx_Destroy(), 1);
    EXPECT_EQ(wm_gfx_Destroy(), 1);
    EXPECT_EQ(wm_gfx_Suspend(), 0);
}

TEST(VirtualScreen, BlitRectCopiesTheRectangleOrTheWholeBuffer)
{
    platform::testsupport::TestDeviceRoot root;
    std::shared_ptr<platform::display::Screen> device = platform::display::OpenScreen();
    HWND window = MakeVmWindow();
    ASSERT_TRUE(window);
    ASSERT_EQ(kjava_gfx_init(), 1);
    wm_gfx_Create(window);
    const int w = 8, h = 6;
    std::vector<uint16_t> pixels(size_t(w * h));
    for (int i = 0; i < w * h; ++i)
        pixels[size_t(i)] = uint16_t(0x1000 + i);
    struct Case {
        int mode;
        int x, y, cw, ch;
        RECT changed; // in buffer coordinates; empty: nothing
    };
    // In mode 2 the rectangle keeps its place: x 2 and width 4 change columns 2 to 5 and leave the
    // others black. Modes 0 and 3 copy nothing and return 0.
    const Case cases[] = {
        { 1, 0, 0, w, h, { 0, 0, w, h } },
        { 2, 0, 0, w, h, { 0, 0, w, h } }, // the whole screen, as its caller passes it
        { 2, 2, 0, 4, h, { 2, 0, 6, h } },
        { 3, 0, 0, w, h, { 0, 0, 0, 0 } },
        { 0, 0, 0, w, h, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        Blacken(*device);
        HDC dc = GetDC(window);
        int copied = wm_gfx_BlitRect(dc, c.mode, pixels.data(), w, h, c.x, c.y, c.cw, c.ch);
        ReleaseDC(window, dc);
        EXPECT_EQ(copied, c.changed.right > 0 ? 1 : 0) << c.mode;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= c.changed.left && x < c.changed.right && y >= c.changed.top
                    && y < c.changed.bottom;
                EXPECT_EQ(
                    device->ReadPixel(x, kTop + y), inside ? pixels[size_t(y * w + x)] : 0x0000)
                    << c.mode << " " << x << "," << y;
            }
    }
    kjava_gfx_fin();
}

TEST(VirtualScreen, APaintAppliesTheFullScreenWishToTheShellAndTheWindow)
{
    platform::testsupport::TestDeviceRoot root;
    SetSetting(u"Full_Screen_Mode", 1);
    HWND window = MakeVmWindow();
    ASSERT_TRUE(window);
    LinkLog log;
    wm_gfx_SetWindowLink(LinkTo(log));
    ASSERT_EQ(kjava_gfx_init(), 1);
    wm_gfx_Create(window);
    // Drops what starting and creating may have reported, so the log holds only the calls that
    // follow.
    log.softKeyBar.clear();

    // The display area changes at once, but the window and the shell wait for the next paint.
    QmVideoSetFullScreen(1);
    RECT rect {};
    GetWindowRect(window, &rect);
    EXPECT_TRUE(rect == (RECT { 0, kTop, kWidth, kHeight - kTop })); // only at the next paint
    wm_gfx_SetRepaintPending(1);
    PaintTick(window, 1);
    platform::shell::ShellState shell = platform::shell::ReadShellState();
    EXPECT_FALSE(shell.taskBarShown);
    EXPECT_FALSE(shell.sipButtonShown);
    EXPECT_FALSE(shell.startIconShown);
    EXPECT_EQ(shell.fullScreenWindow, window);
    GetWindowRect(window, &rect);
    EXPECT_TRUE(rect == (RECT { 0, 0, kWidth, kHeight + GetSystemMetrics(SM_CYCAPTION) }));
    EXPECT_EQ(log.softKeyBar, std::vector<int> { 0 });

    // A later paint with no change leaves the shell alone
    const DWORD calls = platform::shell::RecordedCall(u"SHFullScreen").count;
    wm_gfx_SetRepaintPending(1);
    PaintTick(window, 1);
    EXPECT_EQ(platform::shell::RecordedCall(u"SHFullScreen").count, calls);

    QmVideoSetFullScreen(0);
    wm_gfx_SetRepaintPending(1);
    PaintTick(window, 1);
    shell = platform::shell::ReadShellState();
    EXPECT_TRUE(shell.taskBarShown);
    EXPECT_TRUE(shell.sipButtonShown);
    EXPECT_TRUE(shell.startIconShown);
    RECT work {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(window, &rect);
    EXPECT_TRUE(rect == work);
    EXPECT_EQ(log.softKeyBar, (std::vector<int> { 0, 1 }));

    // A wish the last MIDlet left pending is forgotten at the next start: the paint that follows
    // keeps the window in the work area
    QmVideoSetFullScreen(1);
    // Without the reset this paint would take the window to full screen, since the setting still
    // allows it.
    ResetFullScreenRequest(nullptr);
    wm_gfx_SetRepaintPending(1);
    PaintTick(window, 1);
    GetWindowRect(window, &rect);
    EXPECT_TRUE(rect == work);
    EXPECT_TRUE(platform::shell::ReadShellState().taskBarShown);
    kjava_gfx_fin();
}

TEST(VirtualScreen, FlushesCopyOncePerPaintTickAndADroppedOneStartsTheCountdown)
{
    platform::testsupport::TestDeviceRoot root;
    LinkLog log;
    wm_gfx_SetWindowLink(LinkTo(log));
    ASSERT_EQ(kjava_gfx_init(), 1);
    QmOffScreen* screen = kjava_gfx_getVirtualScreen();
    // Both start at values other than 0 so that a change shows. In frame 7 the first flush copies
    // and takes countdown from 3 to 0, the second is dropped and takes it from 0 to 1, and a 9
    // stays. Frame 8 copies again and takes 9 to 0.
    log.frame = 7;
    log.countdown = 3;
    QmVideoFlushScreen(0, screen, nullptr, 0);
    EXPECT_EQ(log.copies, 1);
    EXPECT_EQ(log.copiedRows, kHeight);
    EXPECT_EQ(log.countdown.load(), 0);
    QmVideoFlushScreen(0, screen, nullptr, 0); // same tick
    EXPECT_EQ(log.copies, 1);
    EXPECT_EQ(log.countdown.load(), 1);
    log.countdown = 9; // a countdown under way goes on
    QmVideoFlushScreen(0, screen, nullptr, 0);
    EXPECT_EQ(log.countdown.load(), 9);
    ++log.frame; // the next tick copies again
    QmVideoFlushScreen(0, screen, nullptr, 0);
    EXPECT_EQ(log.copies, 2);
    EXPECT_EQ(log.countdown.load(), 0);

    // A shorter surface gives only its rows
    std::vector<uint16_t> rows(size_t(kWidth * 10));
    QmOffScreen short_ { rows.data(), kWidth, 10, 0, 1, QM_NO_ALPHA_PLANE };
    // A new tick, or the flush would be dropped and copiedRows would still be 320.
    ++log.frame;
    QmVideoFlushScreen(0, &short_, nullptr, 0);
    EXPECT_EQ(log.copiedRows, 10);
    kjava_gfx_fin();
}

// A flush waits for the paint that copies its frame: a game flushing as fast as it can during a
// fixed number of paint ticks gets at most one flush a tick, each shown; a paused MIDlet's flush
// does not wait.
TEST(VirtualScreen, AFlushReturnsOnceAPaintHasCopiedItsFrame)
{
    platform::testsupport::TestDeviceRoot root;
    HWND window = MakeVmWindow();
    ASSERT_TRUE(window);
    LinkLog log;
    VideoWindowLink link = LinkTo(log);
    link.flushWaitMs = 600000; // no tick is ever late enough to let a flush go unshown
    wm_gfx_SetWindowLink(link);
    ASSERT_EQ(kjava_gfx_init(), 1);
    ASSERT_EQ(wm_gfx_Create(window), 1);

    constexpr int kTicks = 40;
    std::atomic<bool> ticking { true };
    std::atomic<bool> done { false };
    // Plays the window's thread. It must keep painting after the counted ticks, because the main
    // loop may have begun a flush just before ticking turned false and would then wait out the ten
    // minutes.
    std::thread windowThread([&] {
        for (int tick = 0; tick < kTicks; ++tick) {
            PaintTick(window, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ticking = false;
        while (!done) { // the paints the last flush may still wait for
            PaintTick(window, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int flushes = 0;
    int shown = 0;
    while (ticking) {
        ++flushes;
        shown += QmVideoAwaitShown();
    }
    done = true;
    windowThread.join();
    EXPECT_EQ(shown, flushes);
    EXPECT_GE(flushes, 1);
    // At most one flush for each of the 40 counted ticks, plus one begun before ticking ended and
    // shown by a later paint.
    EXPECT_LE(flushes, kTicks + 1);

    // Static because the callback cannot capture. The window thread has ended, so no paint could
    // release this flush; it has to return 0 by itself.
    static bool paused = true;
    link.isMidletPaused = [] { return paused ? 1 : 0; };
    wm_gfx_SetWindowLink(link);
    EXPECT_EQ(QmVideoAwaitShown(), 0);
    EXPECT_EQ(wm_gfx_IsRepaintPending(), 1); // its frame still comes at the next paint
    wm_gfx_Destroy();
    kjava_gfx_fin();
    DestroyWindow(window);
}

TEST(VirtualScreen, GameInputOpensOnceAndClosesOnlyWhatIsOpen)
{
    platform::testsupport::TestDeviceRoot root;
    EXPECT_EQ(wm_gfx_CloseInput(), 0);
    EXPECT_EQ(wm_gfx_OpenInput(), 1);
    EXPECT_EQ(wm_gfx_OpenInput(), 0);
    // The second open returned 0 without reaching GXOpenInput, so the count stays 1. In the same
    // way the three closes of this test make a single GXCloseInput call.
    EXPECT_EQ(platform::shell::RecordedCall(u"GXOpenInput").count, 1u);
    EXPECT_EQ(GXInputOpenCount(), 1);
    EXPECT_EQ(wm_gfx_CloseInput(), 1);
    EXPECT_EQ(wm_gfx_CloseInput(), 0);
    EXPECT_EQ(platform::shell::RecordedCall(u"GXCloseInput").count, 1u);
    EXPECT_EQ(GXInputOpenCount(), 0);
}

TEST(VirtualScreen, CleaningWhitesTheBufferOut)
{
    platform::testsupport::TestDeviceRoot root;
    ASSERT_EQ(kjava_gfx_init(), 1);
    QmOffScreen* screen = kjava_gfx_getVirtualScreen();
    // The buffer starts out white, so its first and last pixels, 0 and 76799, are blackened to
    // give the cleaning something to undo.
    screen->pixels[0] = 0;
    screen->pixels[kWidth * kHeight - 1] = 0;
    wm_gfx_CleanVirtualScreen();
    EXPECT_EQ(screen->pixels[0], 0xFFFF);
    EXPECT_EQ(screen->pixels[kWidth * kHeight - 1], 0xFFFF);
    kjava_gfx_fin();
}

namespace {

int g_paused = 0;

} // namespace

TEST(VirtualScreen, DrawingBracketsRaiseAndLowerTheVmRunThreadUnlessPaused)
{
    platform::testsupport::TestDeviceRoot root;
    LinkLog log;
    VideoWindowLink link = LinkTo(log);
    link.isMidletPaused = [] { return g_paused; };
    wm_gfx_SetWindowLink(link);
    ASSERT_EQ(kjava_gfx_init(), 1);
    // Saved because the unlock sets a fixed 4 and does not bring back the earlier priority.
    const int before = GetThreadPriority(GetCurrentThread());
    g_paused = 0;
    QmVideoLock();
    // With no run thread in the link the brackets act on the calling thread. Lock sets 2 and
    // unlock 4, the smaller number being the higher priority.
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 2);
    QmVideoUnlock(0);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 4);
    EXPECT_EQ(wm_gfx_IsRepaintPending(), 0);
    g_paused = 1;
    // While paused the priority stays at 4 where the lock would set 2, but the unlock still marks
    // the repaint.
    QmVideoLock();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 4);
    QmVideoUnlock(1);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 4);
    EXPECT_EQ(wm_gfx_IsRepaintPending(), 1);
    g_paused = 0;
    SetThreadPriority(GetCurrentThread(), before);

    // Called on another thread, the brackets set the VM run thread's priority, not their own
    static HANDLE s_runThread = nullptr;
    // The thread only waits for this event, so it stays alive while its priority is read.
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    s_runThread = CreateThread(
        nullptr, 0,
        [](LPVOID event) -> DWORD {
            WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
            return 0;
        },
        stop, 0, nullptr);
    ASSERT_NE(s_runThread, nullptr);
    link.vmRunThread = [] { return s_runThread; };
    wm_gfx_SetWindowLink(link);
    // 3 is neither 2 nor 4, so a bracket that touched the calling thread would be noticed.
    SetThreadPriority(GetCurrentThread(), 3);
    QmVideoLock();
    EXPECT_EQ(GetThreadPriority(s_runThread), 2);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 3);
    QmVideoUnlock(0);
    EXPECT_EQ(GetThreadPriority(s_runThread), 4);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), 3);
    SetEvent(stop);
    WaitForSingleObject(s_runThread, INFINITE);
    CloseHandle(s_runThread);
    CloseHandle(stop);
    SetThreadPriority(GetCurrentThread(), before);
    kjava_gfx_fin();
}

TEST(VirtualScreen, APortLayerStopNeverFreesTheBufferUnderACopy)
{
    platform::testsupport::TestDeviceRoot root;
    HWND window = MakeVmWindow();
    ASSERT_TRUE(window);
    ASSERT_EQ(kjava_gfx_init(), 1);
    wm_gfx_Create(window);
    std::atomic<bool> done { false };
    // The window thread's paint ticks, as fast as they come
    std::thread painter([&] {
        while (!done.load()) {
            // A paint takes the mark, so it is set anew each round; otherwise later paints would
            // have nothing to copy.
            wm_gfx_SetRepaintPending(1);
            PaintTick(window, 1);
        }
    });
    // Nothing is compared here. A copy out of a freed buffer may show as a crash, and 100 restarts
    // against a running painter give it many chances.
    for (int run = 0; run < 100; ++run) {
        kjava_gfx_fin();
        ASSERT_EQ(kjava_gfx_init(), 1);
    }
    done = true;
    painter.join();
    kjava_gfx_fin();
}
