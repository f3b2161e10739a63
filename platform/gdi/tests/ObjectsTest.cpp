/*
 * Checks a GDI implementation's handles, bitmaps, pens, fonts and device contexts through the
 * Win32 calls themselves. Each test makes the objects it needs, calls the API and compares return
 * values, the last error, or raw 16-bit pixels read from a Canvas or a DIB section's own memory. A
 * Canvas starts out as 0xFFFF, so a pixel still holding that value was not drawn on. Selected
 * objects, origin and clip stay in a DC from one call to the next, so the order of statements
 * inside a test matters.
 */
#include "Canvas.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gditest;

TEST(GdiHandles, StaleAndWrongTypeHandlesAreRefused)
{
    Canvas canvas(8, 8);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    ASSERT_TRUE(DeleteObject(brush));
    // Clears the last error so that the code read below can only come from the refused
    // SelectObject.
    SetLastError(0);
    EXPECT_EQ(SelectObject(canvas.dc(), brush), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(DeleteObject(brush));
    // The rectangle covers (0, 0). A fill that got through would leave 0x0000 there, since RGB(1,
    // 2, 3) is below one RGB565 step in each channel.
    RECT r { 0, 0, 4, 4 };
    EXPECT_EQ(FillRect(canvas.dc(), &r, brush), 0);
    EXPECT_EQ(canvas.At(0, 0), 0xFFFF);

    // A pen is no DC, a DC is no object, a made-up value is nothing.
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(pen), HORZRES), 0);
    EXPECT_EQ(SelectObject(canvas.dc(), reinterpret_cast<HGDIOBJ>(canvas.dc())), nullptr);
    EXPECT_EQ(FillRect(canvas.dc(), &r, reinterpret_cast<HBRUSH>(pen)), 0);
    EXPECT_EQ(
        SelectObject(canvas.dc(), reinterpret_cast<HGDIOBJ>(std::uintptr_t(0x12345678))), nullptr);
    DeleteObject(pen);

    HDC gone = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(DeleteDC(gone));
    EXPECT_FALSE(DeleteDC(gone));
    EXPECT_EQ(SetBkMode(gone, TRANSPARENT), 0);
}

TEST(GdiHandles, SelectionKeepsObjectsInUse)
{
    Canvas canvas(8, 8);
    // A bitmap selected into one DC cannot go into another, nor be deleted.
    HDC other = CreateCompatibleDC(canvas.dc());
    EXPECT_EQ(SelectObject(other, canvas.bitmap()), nullptr);
    EXPECT_FALSE(DeleteObject(canvas.bitmap()));

    // A selected brush loses its handle when deleted but paints until replaced.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // SelectObject hands back the brush it replaces, which shows that a new DC holds WHITE_BRUSH
    // and gives the test something to put back later.
    HGDIOBJ old = SelectObject(canvas.dc(), red);
    EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), red);
    ASSERT_TRUE(DeleteObject(red));
    // With no outline only the brush paints, so the pixel at (1, 1) shows the deleted brush: full
    // red is 31 << 11 = 0xF800.
    SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
    Rectangle(canvas.dc(), 0, 0, 3, 3);
    EXPECT_EQ(canvas.At(1, 1), 0xF800);
    SelectObject(canvas.dc(), old);

    // Stock objects survive DeleteObject.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
    DeleteDC(other);
}

TEST(GdiObjects, GetObjectDescribesWhatWasMade)
{
    std::vector<BYTE> storage;
    void* bits = nullptr;
    HBITMAP dib
        = CreateDIBSection(nullptr, Rgb565Info(5, 3, storage), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib && bits);
    DIBSECTION ds {};
    // The buffer size decides how much is reported: sizeof(DIBSECTION) brings the header and
    // colour masks too, while the sizeof(BITMAP) call below gets only the bitmap part.
    ASSERT_EQ(GetObjectW(dib, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidth, 5);
    EXPECT_EQ(ds.dsBm.bmHeight, 3);
    // 5 pixels of 2 bytes make 10, rounded up to the next multiple of 4.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 12); // rows padded to 4 bytes
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 16);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBitfields[0], 0xF800u);
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    BITMAP bm {};
    EXPECT_EQ(GetObjectW(dib, sizeof bm, &bm), int(sizeof bm));

    LOGPEN lp {};
    HPEN pen = CreatePen(PS_DASH, 4, RGB(9, 8, 7));
    ASSERT_EQ(GetObjectW(pen, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_DASH));
    EXPECT_EQ(lp.lopnWidth.x, 1); // styled pens are one pixel wide
    EXPECT_EQ(lp.lopnColor, RGB(9, 8, 7));

    LOGFONTW asked {};
    asked.lfHeight = -21;
    asked.lfWeight = FW_BOLD;
    // sizeof on the literal counts the terminator as well, so 7 characters are copied.
    std::memcpy(asked.lfFaceName, u"Tahoma", sizeof u"Tahoma");
    HFONT font = CreateFontIndirectW(&asked);
    LOGFONTW got {};
    ASSERT_EQ(GetObjectW(font, sizeof got, &got), int(sizeof got));
    EXPECT_EQ(got.lfHeight, -21);
    EXPECT_EQ(std::u16string(got.lfFaceName), u"Tahoma");
    // A null buffer asks only for the size that a real call would need.
    EXPECT_EQ(GetObjectW(font, 0, nullptr), int(sizeof(LOGFONTW)));

    LOGFONTW system {};
    ASSERT_TRUE(GetObjectW(GetStockObject(SYSTEM_FONT), sizeof system, &system));
    EXPECT_GT(system.lfHeight, 0);
    for (HGDIOBJ o : { HGDIOBJ(dib), HGDIOBJ(pen), HGDIOBJ(font) })
        DeleteObject(o);
}

TEST(GdiObjects, DibSectionRowsRunAsTheHeightSays)
{
    // A positive height makes a bottom-up DIB and a negative one a top-down DIB; both are 4 rows
    // tall.
    for (int height : { 4, -4 }) {
        SCOPED_TRACE(height);
        std::vector<BYTE> storage;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(
            nullptr, Rgb565Info(2, height, storage), DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, dib);
        SetPixel(dc, 1, 0, RGB(255, 0, 0)); // the top row
        const WORD* words = static_cast<const WORD*>(bits);
        // A row is 2 pixels or 4 bytes and so needs no padding, which lets the index below step by
        // the width: pixel (1, 0) is word 3 * 2 + 1 = 7 bottom-up and word 1 top-down.
        const int topRow = height < 0 ? 0 : 3; // a bottom-up DIB keeps its top row last
        EXPECT_EQ(words[topRow * 2 + 1], 0xF800);
        EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
        // x = 2 is the first column past the 2-pixel width.
        EXPECT_EQ(GetPixel(dc, 2, 0), CLR_INVALID);
        // The bitmap has to leave the DC before DeleteObject, which refuses a bitmap that is still
        // selected.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(dib);
    }
}

TEST(GdiObjects, SixteenBitRgbDibsAreFiveFiveFive)
{
    BITMAPINFO info {};
    // BI_RGB carries no colour masks, so 16 bits mean 5-5-5 here. The height of -2 puts the top
    // row first in memory, where words 0 and 1 are read below.
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), 4, -2, 1, 16, BI_RGB, 0, 0, 0, 0, 256 };
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(dib);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, dib);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    SetPixel(dc, 0, 0, RGB(255, 255, 255));
    SetPixel(dc, 1, 0, RGB(0, 255, 0));
    // White is 31 << 10 | 31 << 5 | 31 = 0x7FFF and green 31 << 5 = 0x03E0. In 5-6-5 they would be
    // 0xFFFF and 0x07E0.
    EXPECT_EQ(static_cast<WORD*>(bits)[0], 0x7FFF);
    EXPECT_EQ(static_cast<WORD*>(bits)[1], 0x03E0);
    // The DC goes first because a bitmap cannot be deleted while one still holds it.
    DeleteDC(dc);
    DeleteObject(dib);

    // Formats we do not take are refused, not guessed.
    info.bmiHeader.biBitCount = 8;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // bits still held the first section's address before this call, so null shows that a failed
    // call clears it.
    EXPECT_EQ(bits, nullptr);
    info.bmiHeader.biBitCount = 16;
    info.bmiHeader.biWidth = 0;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(GdiDc, SaveAndRestoreBringBackTheState)
{
    Canvas canvas(16, 16);
    HDC dc = canvas.dc();
    SetTextColor(dc, RGB(1, 1, 1));
    SetViewportOrgEx(dc, 2, 3, nullptr);
    const int level = SaveDC(dc);
    SetTextColor(dc, RGB(2, 2, 2));
    SetViewportOrgEx(dc, 5, 5, nullptr);
    IntersectClipRect(dc, 0, 0, 1, 1);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(RestoreDC(dc, level));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 1, 1));
    POINT org;
    GetViewportOrgEx(dc, &org);
    EXPECT_EQ(org.x, 2);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // The device edge at 16 less the restored origin of 2 gives 14. Had the origin stayed at 5 it
    // would be 11, and the one-pixel clip would give 1.
    EXPECT_EQ(box.right, 14); // the whole bitmap, in logical coordinates
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(RestoreDC(dc, 1)); // nothing saved any more
}

TEST(GdiDc, ClippingAndTheViewportOriginMeet)
{
    Canvas canvas(16, 16);
    HDC dc = canvas.dc();
    SetViewportOrgEx(dc, 4, 4, nullptr);
    EXPECT_EQ(IntersectClipRect(dc, 0, 0, 4, 4), SIMPLEREGION); // device 4..8
    // Given in device coordinates: columns 6 to 15, all 16 rows. The viewport origin of 4 does not
    // move it.
    HRGN region = CreateRectRgn(6, 0, 16, 16);
    RECT all { -4, -4, 10, 10 }; // device 0..14
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(canvas.At(4, 4), 0x0000);
    EXPECT_EQ(canvas.At(7, 7), 0x0000);
    // Right and bottom edges are exclusive, so device pixel 7 is the last one painted and 8 stays
    // white.
    EXPECT_EQ(canvas.At(8, 8), 0xFFFF);
    EXPECT_EQ(canvas.At(3, 4), 0xFFFF);
    // SelectClipRgn replaces the clip, in device coordinates.
    EXPECT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    // Row 10 lies below the earlier clip, which ended at 8, so grey at column 6 proves that clip
    // is gone, and white at column 5 proves the region's left edge holds.
    EXPECT_EQ(canvas.At(5, 10), 0xFFFF);
    // Stock grey is 128 in each channel: 16 << 11 | 32 << 5 | 16 = 0x8410.
    EXPECT_EQ(canvas.At(6, 10), 0x8410);
    EXPECT_EQ(canvas.At(13, 13), 0x8410);
    EXPECT_EQ(canvas.At(14, 14), 0xFFFF); // outside the rectangle
    SelectClipRgn(dc, nullptr);
    DeleteObject(region);
}
