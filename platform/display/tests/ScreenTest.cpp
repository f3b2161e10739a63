/*
 * Exercises the shared screen across processes: children paint or hold the lock while the test
 * reads pixels, waits for changes and takes the lock over. The fixture gives each test a device
 * root and a 240x320 setting, which must be in place before the first OpenScreen, since a screen
 * keeps the size it was made with. Expected pixels come from a separate walk over the same
 * patches, so the drawing code is not checked against itself. The last test needs no screen and
 * checks a failed PNG write.
 */
#include "platform/display/Screen.h"
#include "platform/display/Capture.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>

using namespace platform::display;
using platform::testsupport::ChildProcess;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

namespace {

// The 0x1234 patch exercises all three channels: its fields are 2, 17 and 20, which widen to 16,
// 68 + 1 = 69 and 160 + 5 = 165.
struct Patch {
    RECT rect;
    WORD color;
    Rgb888 expected; // worked out by hand from the widening rule, not by our code
};

// Drawn in order on a 240 x 320 screen; later patches cover earlier ones.
const Patch kPattern[] = {
    { { -5, -5, 10, 8 }, 0xF800, { 255, 0, 0 } }, // clipped at the top left corner
    { { 20, 10, 60, 30 }, 0x07E0, { 0, 255, 0 } }, { { 30, 20, 80, 50 }, 0x001F, { 0, 0, 255 } },
    { { 0, 100, 240, 101 }, 0x8410, { 132, 130, 132 } },
    { { 239, 0, 250, 320 }, 0x0841, { 8, 8, 8 } }, // the last column, and past the edge
    { { 100, 319, 140, 400 }, 0xFFFF, { 255, 255, 255 } }, // the last row
    { { 150, 150, 160, 170 }, 0x1234, { 16, 69, 165 } },
    { { 60, 200, 50, 210 }, 0xFFFF, { 255, 255, 255 } }, // right before left: nothing
};

// What the pattern leaves at each pixel of a black screen, by a plain per-pixel walk.
std::vector<const Patch*> ExpectedPatches(int width, int height)
{
    std::vector<const Patch*> at(std::size_t(width) * height, nullptr);
    // A later patch overwrites the pointer of an earlier one: (35, 25) lies in both the green and
    // the blue patch and ends up blue. Null means that the pixel stays black.
    for (const Patch& patch : kPattern)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (x >= patch.rect.left && x < patch.rect.right && y >= patch.rect.top
                    && y < patch.rect.bottom)
                    at[std::size_t(y) * width + x] = &patch;
    return at;
}

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<BYTE> rgb;
};

// On failure width and height stay 0, so the callers' size checks stop the test before it indexes
// `rgb`. The format is set before PNG_IMAGE_SIZE, which depends on it: 240 x 320 at 3 bytes a
// pixel is 230400 bytes. A row stride of 0 means rows without padding.
Decoded DecodePng(const std::string& path)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    Decoded decoded;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return decoded;
    image.format = PNG_FORMAT_RGB;
    decoded.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr)) {
        decoded.width = int(image.width);
        decoded.height = int(image.height);
    }
    png_image_free(&image);
    return decoded;
}

HANDLE NamedEvent(const char16_t* name) { return CreateEventW(nullptr, TRUE, FALSE, name); }

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("MIVREL_SCREEN", "240x320", 1); } // children inherit it
    void TearDown() override { unsetenv("MIVREL_SCREEN"); }

    TestDeviceRoot m_root;
};

} // namespace

MIVREL_TEST_CHILD(paint_pattern)
{
    std::shared_ptr<Screen> screen = OpenScreen();
    if (!screen)
        return 1;
    // The last patch is empty; FillRect565 still returns true for it but announces no change.
    for (const Patch& patch : kPattern)
        if (!screen->FillRect565(patch.rect, patch.color))
            return 2;
    return 0;
}

MIVREL_TEST_CHILD(hold_lock_until_killed)
{
    std::shared_ptr<Screen> screen = OpenScreen();
    if (!screen || screen->Lock() != LockResult::Acquired)
        return 1;
    screen->Row(0)[0] = 0xF800; // half a change, never announced
    // Signalled once the lock is held and the pixel written, so the test can rely on both.
    SetEvent(NamedEvent(u"ScreenTestHeld"));
    WaitForSingleObject(NamedEvent(u"ScreenTestNever"), INFINITE);
    return 0;
}

TEST_F(ScreenTest, PixelsDrawnByAChildAreReadHereAndCapturedAsExactRgb888)
{
    std::shared_ptr<Screen> screen = OpenScreen();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->Width(), 240);
    ASSERT_EQ(screen->Height(), 320);
    // Read before the child starts, so a change made before the wait begins still counts as one.
    DWORD before = screen->FrameCounter();

    ChildProcess child("paint_pattern");
    EXPECT_TRUE(screen->WaitForChange(before, 10000));
    // The first change wakes the wait above after a single patch; the child's exit is what says
    // that the whole pattern is drawn.
    ASSERT_EQ(child.Wait(), 0);

    std::vector<const Patch*> expected = ExpectedPatches(240, 320);
    int wrongPixels = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            const Patch* patch = expected[std::size_t(y) * 240 + x];
            WORD want = patch ? patch->color : 0x0000;
            // The count goes up for each wrong pixel, but only the first five are printed.
            if (screen->ReadPixel(x, y) != want && wrongPixels++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        }
    EXPECT_EQ(wrongPixels, 0);
    EXPECT_EQ(screen->ReadPixel(240, 0), std::nullopt);
    EXPECT_EQ(screen->ReadPixel(0, -1), std::nullopt);

    std::string png = m_root.Path() + "/shot.png";
    ASSERT_EQ(RunCommand({ MIVREL_SCREEN_TOOL, "capture", png }).exitCode, 0);
    Decoded decoded = DecodePng(png);
    ASSERT_EQ(decoded.width, 240);
    ASSERT_EQ(decoded.height, 320);
    wrongPixels = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 240; ++x) {
            const Patch* patch = expected[std::size_t(y) * 240 + x];
            Rgb888 want = patch ? patch->expected : Rgb888 {};
            const BYTE* got = &decoded.rgb[(std::size_t(y) * 240 + x) * 3];
            if (Rgb888 { got[0], got[1], got[2] } != want && wrongPixels++ < 5)
                ADD_FAILURE() << "PNG pixel (" << x << ", " << y << "): " << int(got[0]) << ","
                              << int(got[1]) << "," << int(got[2]);
        }
    EXPECT_EQ(wrongPixels, 0);

    // Nobody draws now: a reader's wait ends at its deadline.
    EXPECT_FALSE(screen->WaitForChange(screen->FrameCounter(), 20));
}

TEST_F(ScreenTest, AWriterThatDiesHoldingTheLockDoesNotWedgeTheNextOne)
{
    std::shared_ptr<Screen> screen = OpenScreen();
    ASSERT_TRUE(screen);
    HANDLE held = NamedEvent(u"ScreenTestHeld");
    ChildProcess child("hold_lock_until_killed");
    ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);

    // While the holder lives, the lock is its own.
    EXPECT_EQ(screen->Lock(50), LockResult::TimedOut);

    // The holder announced nothing, so the bump seen further down comes from Screen::Lock itself,
    // when it finds that the owner died.
    DWORD before = screen->FrameCounter();
    child.Kill(9);
    ASSERT_NE(child.Wait(), -1);
    {
        ScreenLock lock(*screen, 10000);
        ASSERT_TRUE(lock.Held());
        EXPECT_TRUE(lock.FromDeadWriter());
        EXPECT_NE(screen->FrameCounter(), before); // readers look again at the half change
        EXPECT_EQ(screen->ReadPixel(0, 0), 0xF800);
    }
    // A dead owner is reported once: after that lock has been released, the next one is an
    // ordinary Acquired.
    EXPECT_EQ(screen->Lock(10000), LockResult::Acquired);
    screen->Unlock();
    EXPECT_TRUE(screen->FillRect565({ 0, 0, 1, 1 }, 0x001F));
    EXPECT_EQ(screen->ReadPixel(0, 0), 0x001F);
    CloseHandle(held);
}

TEST_F(ScreenTest, SizeIsTheSettingWhenTheScreenIsMadeAndAHalfMadeFileIsMadeAgain)
{
    setenv("MIVREL_SCREEN", "101x7", 1);
    std::shared_ptr<Screen> screen = OpenScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->Width(), 101);
    EXPECT_EQ(screen->Height(), 7);
    EXPECT_EQ(screen->StrideBytes(), 204); // rows start on 32-bit boundaries
    screen->FillRect565({ 0, 0, 101, 7 }, 0xFFFF);

    // A screen that exists keeps its size and pixels for every later opener.
    setenv("MIVREL_SCREEN", "240x320", 1);
    // Both references have to go, the test's and the module's, or OpenScreen would hand back the
    // old mapping without reading the file.
    screen.reset();
    ResetScreenForTests();
    screen = OpenScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->Width(), 101);
    EXPECT_EQ(screen->ReadPixel(100, 6), 0xFFFF);

    // A file left behind by a process that died making it.
    screen.reset();
    // The old mapping must be gone before the file is cut short, since touching a mapped page past
    // the end of its file raises SIGBUS.
    ResetScreenForTests();
    std::string path = platform::win::DeviceRunDir() + "/screen";
    // The magic is right, but the file is shorter than a header, so Open makes it again, this time
    // with the current setting.
    std::ofstream(path, std::ios::trunc) << "MVSC\1\0\0\0garbage";
    screen = OpenScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->Width(), 240);
    EXPECT_EQ(screen->Height(), 320);
    // The last pixel is black, not the 0xFFFF drawn earlier: the remade file starts from zero
    // bytes.
    EXPECT_EQ(screen->ReadPixel(239, 319), 0x0000);
}

TEST(ScreenCapture, RefusesAPathThatCannotBeWritten)
{
    WORD pixel = 0xFFFF;
    // Cleared first, so that an error left by an earlier call cannot satisfy the check below.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WritePng565("/nonexistent-dir/x.png", &pixel, 1, 1, 1));
    EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
}
