#include "ShellTestSupport.h"

#include "platform/shell/Strips.h"

#include <algorithm>
#include <vector>

using namespace shelltest;
using namespace platform::shell;

namespace {

using Strips = ShellTest;

// Points inside each placeholder on the 240 x 320 screen.
constexpr POINT kTaskBar { 120, 13 };
constexpr POINT kStartIcon { 12, 13 };
constexpr POINT kSipButton { 120, 307 };
constexpr POINT kLeftLabel { 8, 299 }; // in the box, above its label's text
constexpr POINT kMenuBar { 70, 317 };

// Read under the screen's lock: the running shell may be in the middle of a redraw, with the
// strip filled and its labels not yet drawn.
WORD Pixel(POINT at)
{
    std::shared_ptr<platform::display::Screen> screen = platform::display::OpenScreen();
    platform::display::ScreenLock lock(*screen);
    return screen->ReadPixel(at.x, at.y).value_or(0x1234);
}

void SetLabel(HWND bar, int command, const char16_t* label)
{
    std::u16string text = label;
    TBBUTTONINFO info {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT;
    info.pszText = text.data();
    ASSERT_TRUE(SendMessageW(bar, TB_SETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info)));
}

TEST_F(Strips, FullScreenHidesAndShowsTheStripsInTheFramebuffer)
{
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner, 203, { { u"Menu", 401 }, { u"Exit", 402 } });
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Pixel(kTaskBar), kTaskBarColor);
    EXPECT_EQ(Pixel(kStartIcon), kStartIconColor);
    EXPECT_EQ(Pixel(kSipButton), kSipButtonColor);
    EXPECT_EQ(Pixel(kLeftLabel), kSoftKeyColor);
    EXPECT_EQ(Pixel(kMenuBar), kMenuBarColor);

    ASSERT_TRUE(SHFullScreen(owner, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON));
    EXPECT_EQ(Pixel(kTaskBar), kDesktopColor);
    EXPECT_EQ(Pixel(kStartIcon), kDesktopColor);
    EXPECT_EQ(Pixel(kSipButton), kMenuBarColor);
    EXPECT_EQ(Pixel(kLeftLabel), kSoftKeyColor);
    RECT work {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.top, 0);
    ShellState state = ReadShellState();
    EXPECT_FALSE(state.taskBarShown);
    EXPECT_EQ(state.fullScreenWindow, owner);

    ShowWindow(bar, SW_HIDE); // the host's full screen hides its soft-key bar too
    EXPECT_EQ(Pixel(kMenuBar), kDesktopColor);
    EXPECT_EQ(Pixel(kLeftLabel), kDesktopColor);

    ShowWindow(bar, SW_SHOWNA);
    ASSERT_TRUE(SHFullScreen(owner, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON));
    EXPECT_EQ(Pixel(kTaskBar), kTaskBarColor);
    EXPECT_EQ(Pixel(kStartIcon), kStartIconColor);
    EXPECT_EQ(Pixel(kSipButton), kSipButtonColor);
    EXPECT_EQ(Pixel(kMenuBar), kMenuBarColor);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.top, 26);

    EXPECT_FALSE(SHFullScreen(owner, SHFS_SHOWTASKBAR | SHFS_HIDETASKBAR));
    EXPECT_FALSE(
        SHFullScreen(reinterpret_cast<HWND>(std::uintptr_t { 0x7FFF0 }), SHFS_HIDETASKBAR));
    EXPECT_EQ(Pixel(kTaskBar), kTaskBarColor);
}

// A full-screen window over the strips keeps what it drew there when the shell redraws them;
// a hidden strip it does not cover is the desktop's again.
TEST_F(Strips, HiddenStripsUnderTheFullScreenWindowKeepItsPixels)
{
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner, 203, { { u"Menu", 401 }, { u"Exit", 402 } });
    ASSERT_TRUE(SHFullScreen(owner, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON));
    ShowWindow(bar, SW_HIDE);
    MoveWindow(owner, 0, 0, 240, 320 + GetSystemMetrics(SM_CYCAPTION), TRUE);
    constexpr WORD kDrawn = 0x1234;
    platform::display::OpenScreen()->FillRect565(RECT { 0, 0, 240, 320 }, kDrawn);
    ASSERT_TRUE(RedrawStrips());
    EXPECT_EQ(Pixel(kTaskBar), kDrawn);
    EXPECT_EQ(Pixel(kStartIcon), kDrawn);
    EXPECT_EQ(Pixel(kMenuBar), kDrawn);
    EXPECT_EQ(Pixel(kLeftLabel), kDrawn);

    MoveWindow(owner, 0, 26, 240, 268, TRUE);
    ASSERT_TRUE(RedrawStrips());
    EXPECT_EQ(Pixel(kTaskBar), kDesktopColor);
    EXPECT_EQ(Pixel(kMenuBar), kDesktopColor);
}

TEST_F(Strips, LabelBoxesFollowTheButtonsTextAndState)
{
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner);
    EXPECT_EQ(Pixel(kLeftLabel), kMenuBarColor); // a blank label draws no box
    const POINT farInLeftBox { 45, 299 };

    SetLabel(bar, 401, u"Menu");
    EXPECT_EQ(Pixel(kLeftLabel), kSoftKeyColor);
    EXPECT_EQ(Pixel(farInLeftBox), kMenuBarColor);
    SetLabel(bar, 401, u"Options");
    EXPECT_EQ(Pixel(farInLeftBox), kSoftKeyColor); // a longer label, a wider box

    ASSERT_EQ(SHEnableSoftkey(bar, 401, FALSE, FALSE), S_OK);
    EXPECT_EQ(Pixel(kLeftLabel), kDisabledSoftKeyColor);
    SetLabel(bar, 402, u"Back");
    EXPECT_EQ(Pixel({ 232, 299 }), kSoftKeyColor);
}

// The label's text in the box, as the built-in bitmap font draws it: ink where the letters are,
// other ink for another label, the disabled key's text greyed.
TEST_F(Strips, TheSoftKeysShowTheirLabels)
{
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner);
    auto ink = [](WORD color) {
        std::vector<POINT> points;
        for (int y = 298; y < 316; ++y)
            for (int x = 4; x < 110; ++x)
                if (Pixel({ x, y }) == color)
                    points.push_back({ x, y });
        return points;
    };
    SetLabel(bar, 401, u"Menu");
    const std::vector<POINT> menu = ink(kSoftKeyTextColor);
    ASSERT_GT(menu.size(), 20u);
    for (const POINT& p : menu) {
        EXPECT_GE(p.x, 8); // inside the box's margin
        EXPECT_LT(p.x, 8 + 4 * 6);
    }
    SetLabel(bar, 401, u"Exit");
    const std::vector<POINT> exit = ink(kSoftKeyTextColor);
    EXPECT_FALSE(exit.empty());
    EXPECT_FALSE(std::equal(menu.begin(), menu.end(), exit.begin(), exit.end(),
        [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; }));
    ASSERT_EQ(SHEnableSoftkey(bar, 401, FALSE, FALSE), S_OK);
    EXPECT_TRUE(ink(kSoftKeyTextColor).empty());
    EXPECT_EQ(ink(kDisabledSoftKeyTextColor).size(), exit.size());
}

TEST_F(Strips, TheRunningShellDrawsTheMenuBarOfTheForegroundWindow)
{
    ASSERT_TRUE(StartShell());
    HWND first = MakeOwner(u"first");
    MakeBar(first, 201, { { u"Install", 101 }, { u"Menu", 102 } });
    HWND second = MakeOwner(u"second");
    HWND secondBar = MakeBar(second, 202, { { u"X", 110 } });
    EXPECT_EQ(Pixel(kLeftLabel), kSoftKeyColor);
    const POINT rightLabel { 232, 299 };
    EXPECT_EQ(Pixel(rightLabel), kMenuBarColor); // one button: nothing on the right

    SetForegroundWindow(first); // no shell call: the shell sees the window change itself
    EXPECT_TRUE(
        platform::testsupport::WaitUntil([&] { return Pixel(rightLabel) == kSoftKeyColor; }));

    // Without a window of its own with a bar, the desktop's bar (the shell's) shows.
    DestroyWindow(first);
    DestroyWindow(secondBar);
    SetForegroundWindow(second);
    EXPECT_TRUE(platform::testsupport::WaitUntil(
        [&] { return Pixel(kLeftLabel) == kMenuBarColor && Pixel(rightLabel) == kMenuBarColor; }));
    EXPECT_EQ(Pixel(kSipButton), kSipButtonColor);
}

} // namespace
