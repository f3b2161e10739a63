/*
 * Tests DCs that draw on the screen: the whole-screen DC, a window's client DC and the DC from
 * BeginPaint. Drawing goes through GDI, and the result is read back from the Screen object in
 * screen coordinates, so the tests cover both the offset to the client area and the clipping.
 * Clipping is checked against the client edges, a window above, a hidden window and the update
 * region. Windows are moved, hidden and destroyed while a DC is held, so the order of the steps is
 * part of what is tested.
 */
#include "Canvas.h"

#include "platform/display/Screen.h"
#include "platform/gdi/Objects.h"
#include "platform/testsupport/TestSupport.h"

#include "platform/user/Inspect.h"
#include "platform/user/User.h"

#include <gtest/gtest.h>

using platform::display::OpenScreen;
using platform::display::Screen;

namespace {

class ScreenDc : public testing::Test {
protected:
    // FillRect takes the brush as an argument and does not select it, so it can be deleted
    // straight away. The result of FillRect is dropped; callers judge by the pixels.
    void Fill(HDC dc, RECT r, COLORREF color)
    {
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }

    // As a fixture member it is built before each test body and outlives the locals in it, the
    // Screen pointer included.
    platform::testsupport::TestDeviceRoot m_root;
};

// RGB565 values. kGray is what RGB(132, 130, 132) encodes to, a colour that comes back unchanged
// from GetPixel.
constexpr WORD kRed = 0xF800, kGray = 0x8410, kBlack = 0x0000, kGreen = 0x07E0;

} // namespace

TEST_F(ScreenDc, DrawsIntoTheFramebufferAndAnnouncesTheChange)
{
    std::shared_ptr<Screen> screen = OpenScreen();
    ASSERT_TRUE(screen);
    // Read before drawing, so that a changed counter afterwards shows the drawing was announced.
    const DWORD frame = screen->FrameCounter();
    HDC dc = GetDC(nullptr);
    ASSERT_TRUE(dc);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), screen->Width());
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    Fill(dc, { 10, 20, 12, 21 }, RGB(255, 0, 0));
    EXPECT_EQ(screen->ReadPixel(10, 20), kRed);
    EXPECT_EQ(screen->ReadPixel(11, 20), kRed);
    EXPECT_NE(screen->ReadPixel(12, 20), kRed);
    EXPECT_NE(screen->FrameCounter(), frame);
    // A blit from the screen reads the framebuffer.
    gditest::Canvas canvas(4, 4);
    // The source starts at (9, 19), so the red screen pixel (10, 20) lands on (1, 1) of the
    // canvas.
    ASSERT_TRUE(BitBlt(canvas.dc(), 0, 0, 4, 4, dc, 9, 19, SRCCOPY));
    EXPECT_EQ(canvas.At(1, 1), kRed);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    // The DC was already given back, so a second release reports 0.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
}

namespace {

HWND MakeWindow(const char16_t* className, HBRUSH background, int x, int y, int w, int h)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = className;
    wc.hbrBackground = background;
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(
        0, className, u"", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    // Drops the update region a new visible window starts with, so a later BeginPaint sees only
    // what the test itself invalidates.
    if (hwnd)
        ValidateRect(hwnd, nullptr);
    return hwnd;
}

} // namespace

TEST_F(ScreenDc, WindowDcDrawsAtTheClientAreaAndAroundWindowsAbove)
{
    std::shared_ptr<Screen> screen = OpenScreen();
    HWND below = MakeWindow(u"GdiTestBelow", nullptr, 30, 40, 100, 80);
    ASSERT_TRUE(below);
    POINT origin { 0, 0 };
    ASSERT_TRUE(ClientToScreen(below, &origin));
    RECT client;
    GetClientRect(below, &client);

    HDC dc = GetDC(below);
    ASSERT_TRUE(dc);
    EXPECT_EQ(WindowFromDC(dc), below);
    Fill(dc, { -50, -50, 500, 500 }, RGB(132, 130, 132)); // clipped to the client area
    // Both edges are exclusive: the last client pixel is (right - 1, bottom - 1).
    const int right = origin.x + client.right, bottom = origin.y + client.bottom;
    EXPECT_EQ(screen->ReadPixel(origin.x, origin.y), kGray);
    EXPECT_EQ(screen->ReadPixel(right - 1, bottom - 1), kGray);
    EXPECT_NE(screen->ReadPixel(right, bottom - 1), kGray);
    EXPECT_NE(screen->ReadPixel(origin.x - 1, origin.y), kGray);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(132, 130, 132));

    // A window above keeps its pixels; the DC notices it without being got again.
    HWND above = MakeWindow(u"GdiTestAbove", nullptr, 80, 60, 200, 200);
    ASSERT_TRUE(above);
    // The two flags make the zero position and size ignored; only the stacking order changes.
    SetWindowPos(above, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Fill(dc, { 0, 0, 100, 80 }, RGB(255, 0, 0));
    EXPECT_EQ(screen->ReadPixel(origin.x, origin.y), kRed);
    // The upper window begins at (80, 60), so this is the last pixel before its corner and the
    // next one checked is already covered.
    EXPECT_EQ(screen->ReadPixel(79, 59), kRed);
    EXPECT_EQ(screen->ReadPixel(80, 60), kGray);
    EXPECT_EQ(screen->ReadPixel(right - 1, bottom - 1), kGray);
    EXPECT_EQ(ReleaseDC(below, dc), 1);

    // A hidden window draws nothing; a DC of a destroyed window refuses to draw.
    dc = GetDC(above);
    ShowWindow(above, SW_HIDE);
    Fill(dc, { 0, 0, 200, 200 }, RGB(0, 0, 0));
    // Still the grey of the first fill; drawing through the hidden window's DC would have made it
    // black.
    EXPECT_EQ(screen->ReadPixel(100, 100), kGray);
    DestroyWindow(above);
    RECT r { 0, 0, 10, 10 };
    // Calls FillRect directly because Fill would hide the return value.
    EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    ReleaseDC(above, dc);
    DestroyWindow(below);
}

TEST_F(ScreenDc, BeginPaintErasesWithTheClassBrushInsideTheUpdate)
{
    std::shared_ptr<Screen> screen = OpenScreen();
    HDC whole = GetDC(nullptr);
    // A black screen makes the pixels that painting leaves alone recognisable.
    Fill(whole, { 0, 0, 240, 320 }, RGB(0, 0, 0));
    ReleaseDC(nullptr, whole);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HWND hwnd = MakeWindow(u"GdiTestPaint", green, 20, 20, 60, 60);
    ASSERT_TRUE(hwnd);
    POINT o { 0, 0 };
    ClientToScreen(hwnd, &o);

    RECT update { 10, 10, 20, 20 };
    // TRUE asks for the background to be erased, which BeginPaint does through the window
    // procedure.
    InvalidateRect(hwnd, &update, TRUE);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    ASSERT_TRUE(dc);
    EXPECT_EQ(ps.hdc, dc);
    EXPECT_TRUE(gditest::SameRect(&ps.rcPaint, &update));
    EXPECT_FALSE(ps.fErase); // DefWindowProcW erased it
    EXPECT_EQ(screen->ReadPixel(o.x + 10, o.y + 10), kGreen);
    EXPECT_EQ(screen->ReadPixel(o.x + 9, o.y + 10), kBlack); // outside the update
    // Covers the whole client area, yet only 10 to 19 in each direction may change, because the DC
    // is clipped to the update rectangle.
    Fill(dc, { 0, 0, 60, 60 }, RGB(255, 0, 0));
    EXPECT_EQ(screen->ReadPixel(o.x + 19, o.y + 19), kRed);
    EXPECT_EQ(screen->ReadPixel(o.x + 20, o.y + 19), kBlack);
    EXPECT_TRUE(EndPaint(hwnd, &ps));
    RECT left;
    EXPECT_FALSE(GetUpdateRect(hwnd, &left, FALSE)); // validated
    DestroyWindow(hwnd);
    DeleteObject(green);
}
