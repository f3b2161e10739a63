/*
 * Tests the low-level pixel routines directly on memory, with no DC involved: span fills, colour
 * conversion and coverage blending. The two fill versions are compared with each other and with
 * the expected contents. Colour conversion is checked both ways against a table and against the
 * display's own widening. Expected values are worked out by hand from the bit layout of each
 * format.
 */
#include "platform/gdi/PixelLoops.h"

#include "platform/display/Screen.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::gdi;

TEST(PixelLoops, PlainAndFastFillAgreeForEveryWidthAndAlignment)
{
    // Starts 0 to 7 put the span at each 2-byte offset within a 16-byte block. Widths up to 17
    // reach two whole blocks and one pixel over, and the furthest end, 7 + 17 = 24, still leaves 8
    // guard pixels.
    for (int start = 0; start < 8; ++start) {
        for (int width = 0; width <= 17; ++width) {
            SCOPED_TRACE(testing::Message() << "start " << start << " width " << width);
            // Guards around the span show a loop that writes one pixel too many.
            alignas(16) WORD plain[32], fast[32];
            std::fill(std::begin(plain), std::end(plain), WORD(0x1234));
            std::fill(std::begin(fast), std::end(fast), WORD(0x1234));
            FillSpan16Plain(plain + start, width, 0xBEEF);
            FillSpan16Fast(fast + start, width, 0xBEEF);
            ASSERT_TRUE(std::equal(std::begin(plain), std::end(plain), std::begin(fast)));
            // Equal buffers could both be wrong in the same way, so the contents are checked pixel
            // by pixel as well.
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ(plain[i], (i >= start && i < start + width) ? 0xBEEF : 0x1234) << i;
        }
    }
}

TEST(PixelLoops, ColoursTruncateToPixelsAndWidenBack)
{
    struct Case {
        PixelFormat format;
        COLORREF color;
        DWORD pixel;
        COLORREF widened;
    };
    // Encoding drops low bits and decoding repeats the high ones: red 132 becomes 132 >> 3 = 16,
    // and 16 << 3 | 16 >> 2 is 132 again. In the 24 and 32 bit formats red is the high byte, the
    // reverse of COLORREF.
    const Case cases[] = {
        { PixelFormat::Rgb565, RGB(255, 0, 0), 0xF800, RGB(255, 0, 0) },
        { PixelFormat::Rgb565, RGB(0, 255, 0), 0x07E0, RGB(0, 255, 0) },
        { PixelFormat::Rgb565, RGB(0, 0, 255), 0x001F, RGB(0, 0, 255) },
        { PixelFormat::Rgb565, RGB(7, 3, 7), 0x0000,
            RGB(0, 0, 0) }, // below one step: truncated away
        { PixelFormat::Rgb565, RGB(132, 130, 132), 0x8410, RGB(132, 130, 132) },
        { PixelFormat::Rgb565, RGB(255, 255, 254), 0xFFFF, RGB(255, 255, 255) },
        { PixelFormat::Rgb555, RGB(255, 255, 255), 0x7FFF, RGB(255, 255, 255) },
        { PixelFormat::Rgb555, RGB(0, 255, 0), 0x03E0, RGB(0, 255, 0) },
        { PixelFormat::Bgr24, RGB(1, 2, 3), 0x010203, RGB(1, 2, 3) },
        { PixelFormat::Bgrx32, RGB(1, 2, 3), 0x010203, RGB(1, 2, 3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color);
        EXPECT_EQ(EncodeColor(c.format, c.color), c.pixel);
        EXPECT_EQ(DecodeColor(c.format, c.pixel), c.widened);
    }
    // Widening agrees with the display's for every RGB565 value.
    for (DWORD pixel = 0; pixel <= 0xFFFF; ++pixel) {
        platform::display::Rgb888 d = platform::display::ExpandRgb565(WORD(pixel));
        ASSERT_EQ(DecodeColor(PixelFormat::Rgb565, pixel), RGB(d.r, d.g, d.b)) << pixel;
    }
}

TEST(PixelLoops, CoverageBlendsBetweenTheColours)
{
    std::vector<WORD> pixels(4, 0x0000);
    // One row of 4 pixels, 8 bytes long.
    Surface s { reinterpret_cast<BYTE*>(pixels.data()), 8, 4, 1, PixelFormat::Rgb565 };
    const BYTE coverage[4] = { 0, 128, 255, 64 };
    BlendCoverage(s, { 0, 0, 4, 1 }, coverage, 4, RGB(255, 255, 255));
    EXPECT_EQ(pixels[0], 0x0000);
    // 128/255 of white over black: 128 in each channel, truncated to 16/32/16.
    EXPECT_EQ(pixels[1], WORD(16 << 11 | 32 << 5 | 16));
    EXPECT_EQ(pixels[2], 0xFFFF);
    // Coverage 64 leaves 64 in each channel, truncated to 8/16/8.
    EXPECT_EQ(pixels[3], WORD(8 << 11 | 16 << 5 | 8));
}
