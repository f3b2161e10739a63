/*
 * Checks a progress bar through its messages and its painted pixels. One test follows the position
 * through a chain of changes to range, position and step, where each expected value depends on the
 * calls before it. The other counts the filled pixels of a half full bar.
 */
#include "ControlFixture.h"

#include "platform/gdi/Gdi.h"

using controltest::ControlTest;

namespace {

using ProgressTest = ControlTest;

// Drops the low bits of each channel to match the 16-bit pixels read back: pure red, 255, becomes
// 31 << 11, or 0xF800.
WORD Rgb565(COLORREF color)
{
    return static_cast<WORD>(
        ((GetRValue(color) >> 3) << 11) | ((GetGValue(color) >> 2) << 5) | (GetBValue(color) >> 3));
}

} // namespace

TEST_F(ProgressTest, KeepsItsPositionInsideTheRange)
{
    HWND bar = Make(PROGRESS_CLASS, PBS_SMOOTH, { 10, 10, 210, 24 }, 1);
    ASSERT_TRUE(bar);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 200)), MAKELRESULT(0, 100));
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 150, 0), 0);
    // The answer is the position before the call, 150; the 250 itself is cut to the maximum of
    // 200.
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 250, 0), 150);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 200);
    EXPECT_EQ(SendMessageW(bar, PBM_DELTAPOS, WPARAM(-60), 0), 200);
    EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 25, 0), 10);
    SendMessageW(bar, PBM_SETPOS, 190, 0);
    // 190 + 25 = 215 lies 15 past the maximum, and the bar goes on from 0 by that excess.
    EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), 190);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 15); // past the top it starts again
    // The new maximum lies below the position of 15, which is pulled down to 10.
    SendMessageW(bar, PBM_SETRANGE32, WPARAM(-50), 10);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 10);
    PBRANGE range {};
    SendMessageW(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, -50);
    EXPECT_EQ(range.iHigh, 10);
    platform::ui::ControlSnapshot snapshot = Read(bar);
    EXPECT_EQ(snapshot.minimum, -50);
    EXPECT_EQ(snapshot.position, 10);
    EXPECT_EQ(snapshot.step, 25);
}

TEST_F(ProgressTest, ASmoothBarFillsItsShareFromTheLeft)
{
    // the install screen's bar: 0 .. 100, at 50 percent
    HWND bar = Make(PROGRESS_CLASS, PBS_SMOOTH, { 10, 10, 210, 24 }, 1);
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessageW(bar, PBM_SETPOS, 50, 0);
    // One pixel row through the bar's middle, 200 pixels wide: half of it is the indexes 0 to 99.
    std::vector<WORD> row = PixelsOf({ 10, 17, 210, 18 });
    const WORD filled = Rgb565(GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(std::count(row.begin(), row.end(), filled), 100);
    EXPECT_EQ(row[99], filled);
    EXPECT_NE(row[100], filled);
}
