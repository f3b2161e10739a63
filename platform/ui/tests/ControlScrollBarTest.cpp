/*
 * Checks scroll bars as controls of their own and as part of a window, and then ScrollWindowEx.
 * Taps, keys and drags go to a bar as messages, and the fixture collects the notices that the bar
 * sends to its parent. Setting the position is left to that owner, so the tests look at the
 * notices and the stored position separately. A position set by a call is held between the minimum
 * and maximum - page + 1.
 */
#include "ControlFixture.h"

#include "platform/gdi/Gdi.h"

using controltest::ControlTest;
using controltest::Notice;

namespace {

constexpr int kBarId = 77;

// Asks for all fields, so callers can compare the range, page, position and track position of one
// read.
SCROLLINFO Info(HWND hwnd, int bar)
{
    SCROLLINFO info { sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0 };
    EXPECT_TRUE(GetScrollInfo(hwnd, bar, &info));
    return info;
}

class ScrollBarTest : public ControlTest {
protected:
    // A vertical bar of the scroll-bar port: 13 x 200 at the parent's right edge, 0 .. 100,
    // page 20.
    HWND MakeBar()
    {
        HWND bar = Make(WC_SCROLLBAR, SBS_VERT, { 227, 0, 240, 200 }, kBarId);
        // The mask leaves out SIF_POS, so the trailing zeros are not applied as a position.
        SCROLLINFO info { sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 100, 20, 0, 0 };
        SetScrollInfo(bar, SB_CTL, &info, FALSE);
        return bar;
    }

    // Keeps the order of arrival and takes both directions, so a test can compare a whole sequence
    // including the closing SB_ENDSCROLL.
    std::vector<WORD> Codes() const
    {
        std::vector<WORD> codes;
        for (const Notice& n : s_notices)
            if (n.message == WM_VSCROLL || n.message == WM_HSCROLL)
                codes.push_back(static_cast<WORD>(n.code));
        return codes;
    }

    // Both halves are needed: the press gives the line or page code and the release gives
    // SB_ENDSCROLL. The coordinates are relative to the bar.
    static void Tap(HWND bar, int x, int y)
    {
        SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
};

} // namespace

TEST_F(ScrollBarTest, InfoIsSetReadAndKeptInsideTheRange)
{
    HWND bar = MakeBar();
    // The rows run in order on one bar and each starts from what the row before left. The first
    // three rely on MakeBar's 0 .. 100 with page 20, whose last position is 100 - 20 + 1 = 81. The
    // first two fields of want are not compared.
    struct Case {
        UINT mask;
        int min, max;
        UINT page;
        int pos;
        SCROLLINFO want; // what GetScrollInfo gives after the set
    };
    const Case cases[] = {
        { SIF_POS, 0, 0, 0, 50, { 0, 0, 0, 100, 20, 50, 50 } },
        { SIF_POS, 0, 0, 0, 95, { 0, 0, 0, 100, 20, 81, 81 } }, // the page's last position
        { SIF_POS, 0, 0, 0, -5, { 0, 0, 0, 100, 20, 0, 0 } },
        { SIF_PAGE, 0, 0, 500, 0, { 0, 0, 0, 100, 101, 0, 0 } }, // no larger than the range
        { SIF_ALL, 10, 5, 0, 7, { 0, 0, 10, 10, 0, 10, 10 } }, // a maximum below the minimum
        { SIF_ALL, -50, 50, 10, 60, { 0, 0, -50, 50, 10, 41, 41 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " " << c.pos);
        SCROLLINFO set { sizeof(SCROLLINFO), c.mask, c.min, c.max, c.page, c.pos, 0 };
        EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &set, TRUE), c.want.nPos);
        SCROLLINFO got = Info(bar, SB_CTL);
        EXPECT_EQ(got.nMin, c.want.nMin);
        EXPECT_EQ(got.nMax, c.want.nMax);
        EXPECT_EQ(got.nPage, c.want.nPage);
        EXPECT_EQ(got.nPos, c.want.nPos);
        EXPECT_EQ(got.nTrackPos, c.want.nTrackPos);
    }
    // The page of 10 from the last row stays, so the old position 41 is cut to 30 - 10 + 1 = 21.
    // That is the previous value the next call returns.
    EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 0, 30, FALSE));
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 12, TRUE), 30 - 9); // the previous, kept for the page
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 12);
    EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), 12);
    int low = -1, high = -1;
    EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 30);
    // A size that fits no known form of the structure is refused as a whole: the position stays
    // 12.
    SCROLLINFO bad { sizeof(SCROLLINFO) + 4, SIF_POS, 0, 0, 0, 1, 0 };
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &bad, TRUE), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Read(bar).position, 12);
}

TEST_F(ScrollBarTest, PenAndKeysSendTheCodesToTheOwnerAndLeaveThePosition)
{
    HWND bar = MakeBar();
    SetScrollPos(bar, SB_CTL, 40, FALSE);
    Tap(bar, 6, 3); // the upper arrow
    Tap(bar, 6, 196); // the lower arrow
    Tap(bar, 6, 20); // the track above the thumb
    Tap(bar, 6, 180); // below it
    EXPECT_EQ(Codes(),
        (std::vector<WORD> { SB_LINEUP, SB_ENDSCROLL, SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP,
            SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL }));
    EXPECT_EQ(s_notices.front().from, bar);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40); // moving is the owner's part
    ClearNotices();
    for (UINT key : { VK_DOWN, VK_PRIOR, VK_HOME })
        Press(bar, key);
    EXPECT_EQ(Codes(),
        (std::vector<WORD> {
            SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEUP, SB_ENDSCROLL, SB_TOP, SB_ENDSCROLL }));

    // dragging the thumb to the bottom reports every new position up to the last one
    ClearNotices();
    // Position 0 puts the thumb right below the upper arrow, where the press at y 15 takes hold of
    // it. The moves run on to y 215, past the bar's end at 200, to show that the position stops at
    // 81.
    SendMessageW(bar, SBM_SETPOS, 0, FALSE);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6, 15));
    for (int y = 25; y <= 215; y += 10)
        SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(6, y));
    EXPECT_TRUE(Read(bar).tracking);
    // During the drag only the track position follows the pen. The stored position stays 0 because
    // nothing here sets it in answer to the notices.
    EXPECT_EQ(Info(bar, SB_CTL).nTrackPos, 81);
    EXPECT_EQ(Info(bar, SB_CTL).nPos, 0);
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(6, 215));
    std::vector<Notice> tracks = NoticesOf(WM_VSCROLL, SB_THUMBTRACK);
    ASSERT_GE(tracks.size(), 5u);
    // Strictly rising values also prove that moves beyond the end, which change nothing, send no
    // repeated notice.
    for (std::size_t i = 1; i < tracks.size(); ++i)
        EXPECT_GT(tracks[i].item, tracks[i - 1].item);
    EXPECT_EQ(tracks.back().item, 81);
    std::vector<Notice> ends = NoticesOf(WM_VSCROLL, SB_THUMBPOSITION);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].item, 81);
    EXPECT_EQ(Codes().back(), SB_ENDSCROLL);
    EXPECT_FALSE(Read(bar).tracking);
}

TEST_F(ScrollBarTest, AHorizontalBarSendsWmHScroll)
{
    HWND bar = Make(WC_SCROLLBAR, SBS_HORZ, { 0, 100, 200, 113 }, kBarId);
    SetScrollRange(bar, SB_CTL, 0, 10, FALSE);
    Tap(bar, 195, 6);
    // SB_LINERIGHT and SB_LINEDOWN have the same value, so only the message tells the two
    // directions apart.
    EXPECT_EQ(CountOf(WM_HSCROLL, SB_LINERIGHT), 1);
    EXPECT_EQ(CountOf(WM_VSCROLL, SB_LINEDOWN), 0);
}

TEST_F(ScrollBarTest, AWindowWithWsVscrollHasABarOfItsOwn)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"DOIView";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND view = Make(u"DOIView", WS_VSCROLL, { 0, 0, 200, 100 }, 9);
    HWND plain = Make(u"DOIView", 0, { 0, 150, 200, 250 }, 10);
    RECT client {};
    GetClientRect(view, &client);
    // The style alone takes the bar's width from the client area, before any range is set.
    EXPECT_EQ(client.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
    // a scrolling dialog's frame: the content's height as range, the client's as page
    SCROLLINFO set { sizeof(SCROLLINFO), SIF_ALL, 0, 300, 100, 250, 0 };
    // The wanted 250 is past the last position, 300 - 100 + 1 = 201, and the call returns the
    // position it really set.
    EXPECT_EQ(SetScrollInfo(view, SB_VERT, &set, TRUE), 201);
    SCROLLINFO got = Info(view, SB_VERT);
    EXPECT_EQ(got.nMax, 300);
    EXPECT_EQ(got.nPage, 100u);
    EXPECT_EQ(got.nPos, 201);
    EXPECT_EQ(SetScrollPos(view, SB_VERT, 10, TRUE), 201);
    std::optional<platform::ui::WindowScrollBar> bar
        = platform::ui::ReadWindowScrollBar(view, SB_VERT);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->position, 10);
    EXPECT_TRUE(bar->shown);
    // a window without the style and never given a bar has none
    SCROLLINFO none { sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0 };
    EXPECT_FALSE(GetScrollInfo(plain, SB_VERT, &none));
    // the bar is painted beside the client area when it is set: its upper arrow is not the
    // window's white
    Pump();
    SetScrollPos(view, SB_VERT, 0, TRUE);
    // A square inside the strip at the right edge of the 200 pixel wide view. Were all its pixels
    // 0xFFFF, the bar would not have been painted.
    std::vector<WORD> arrow = PixelsOf({ 188, 1, 199, 12 });
    EXPECT_NE(std::count(arrow.begin(), arrow.end(), WORD(0xFFFF)), std::ptrdiff_t(arrow.size()));
}

TEST_F(ScrollBarTest, ScrollWindowExMovesTheChildren)
{
    HWND rows[3];
    for (int i = 0; i < 3; ++i)
        rows[i] = Make(WC_STATIC, 0, { 5, 10 + 30 * i, 100, 30 + 30 * i }, 100 + i, u"row");
    // GetWindowRect gives screen coordinates; mapping the rectangle as two points brings it into
    // the parent's client area, where the rows were placed.
    auto topOf = [&](HWND child) {
        RECT rect {};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, m_parent, reinterpret_cast<LPPOINT>(&rect), 2);
        return rect.top;
    };
    // Clears what creating the rows left to paint, so that the update area found afterwards comes
    // from the scroll.
    ValidateRect(m_parent, nullptr);
    RECT update {};
    // Without a scroll rectangle the whole client area moves. The tops go from 10, 40 and 70 to
    // -15, 15 and 45, and the update rectangle is expected to cover the full client area.
    EXPECT_EQ(ScrollWindowEx(m_parent, 0, -25, nullptr, nullptr, nullptr, &update,
                  SW_ERASE | SW_INVALIDATE | SW_SCROLLCHILDREN),
        SIMPLEREGION);
    EXPECT_EQ(topOf(rows[0]), -15); // moved out of sight, and moved all the same
    EXPECT_EQ(topOf(rows[1]), 15);
    EXPECT_EQ(topOf(rows[2]), 45);
    RECT client {};
    GetClientRect(m_parent, &client);
    EXPECT_TRUE(EqualRect(&update, &client));
    RECT pending {};
    EXPECT_TRUE(GetUpdateRect(m_parent, &pending, FALSE));
    // no movement, or no SW_SCROLLCHILDREN, leaves them
    EXPECT_EQ(ScrollWindowEx(m_parent, 0, 0, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN),
        NULLREGION);
    ScrollWindowEx(m_parent, 0, 25, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    EXPECT_EQ(topOf(rows[1]), 15);
    // with a scroll rectangle only the children that meet it move
    RECT part { 0, 10, 240, 40 };
    // The rows are 20 high and now span -15 .. 5, 15 .. 35 and 45 .. 65. Only the middle one meets
    // 10 .. 40, so it alone moves by 5.
    ScrollWindowEx(m_parent, 0, 5, &part, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
    EXPECT_EQ(topOf(rows[0]), -15);
    EXPECT_EQ(topOf(rows[1]), 20);
    EXPECT_EQ(topOf(rows[2]), 45);
}
