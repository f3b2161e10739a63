// A scripted scene through the drawing operations, compared pixel for pixel with the reference
// picture checked in beside the tests. MIVREL_WRITE_SCENE=<file> writes the scene as drawn
// instead, to look at before it replaces the reference.
#include "graphics/GfxRaster.h"
#include "graphics/QmGraphics.h"

#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Draws a fixed scene into a 240 x 320 buffer of 16-bit pixels, widens it to RGB bytes and
// compares it with a stored PNG. DrawScene works through a single graphics context, so colour,
// stroke style and clip carry over from one step to the next until they are changed. With the
// environment variable set, the test writes the picture and skips before the reference is opened,
// so it can produce a first picture when there is none.
constexpr int32_t kWidth = 240, kHeight = 320;

// The order is part of the picture, since later shapes cover earlier ones. The surface must
// measure kWidth x kHeight, the area the clip allows.
void DrawScene(QmOffScreen* screen)
{
    QmGraphicsContext g {};
    g.target = screen;
    g.clip = QmRect { 0, 0, kWidth, kHeight };
    // Keeps the two colour fields in step; changing only one would leave the context with two
    // different colours.
    auto colour = [&](uint32_t rgb) {
        g.colour = rgb;
        g.colour565 = gfxPackRGB565(rgb);
    };
    const QmRect all { 0, 0, kWidth, kHeight };
    colour(0x202830);
    QmGraphicsFillRect(&g, &all);

    // A fan of lines from one corner, solid and dotted
    for (int32_t i = 0; i <= 12; ++i) {
        // Red falls by 3 and green by 8 at each step without borrowing: the last line has
        // 0x1C40FF.
        colour(0x40A0FF - i * 0x030800);
        g.strokeStyle = i & 1;
        // The end points run from (4, 100), straight down, to (112, 4), straight across. Odd lines
        // are dotted.
        QmGraphicsDrawLine(&g, 4, 4, 4 + i * 9, 100 - i * 8);
    }
    g.strokeStyle = 0;
    colour(0xFFFFFF);
    QmRect box { 120, 6, 50, 30 };
    QmGraphicsDrawRect(&g, &box);
    g.strokeStyle = 1;
    box = QmRect { 176, 6, 56, 30 };
    QmGraphicsDrawRect(&g, &box);
    g.strokeStyle = 0;

    // Rounded boxes, outlined, dotted and filled
    colour(0xF0C040);
    box = QmRect { 120, 44, 50, 36 };
    QmGraphicsFillRoundRect(&g, &box, 20, 16);
    colour(0xFF6060);
    box = QmRect { 176, 44, 56, 36 };
    QmGraphicsDrawRoundRect(&g, &box, 24, 24);
    g.strokeStyle = 1;
    box = QmRect { 180, 48, 48, 28 };
    QmGraphicsDrawRoundRect(&g, &box, 12, 10);
    g.strokeStyle = 0;

    // Arcs of one ellipse in four colours and pies of a circle
    const uint32_t quarters[] = { 0xFF4040, 0x40FF40, 0x4080FF, 0xFFFF40 };
    box = QmRect { 8, 110, 100, 70 };
    for (int32_t q = 0; q < 4; ++q) {
        colour(quarters[q]);
        // Each quarter covers 70 degrees, 10 to 80 and then 100 to 170, which leaves gaps of 20
        // degrees between the colours.
        QmGraphicsDrawArc(&g, &box, q * 90 + 10, q * 90 + 80);
    }
    // Start and end angles. The last pair passes through 360, a span of 0 - 330 + 360 = 30, and
    // closes the circle: 60 + 90 + 50 + 130 + 30 = 360.
    const int32_t pies[][2] = { { 0, 60 }, { 60, 150 }, { 150, 200 }, { 200, 330 }, { 330, 0 } };
    for (int32_t i = 0; i < 5; ++i) {
        // At the last pie the blue byte overflows into green: 0x3060C0 + 4 * 0x302010 = 0xF0E100.
        // The reference contains this colour.
        colour(0x3060C0 + i * 0x302010);
        box = QmRect { 124, 108, 100, 80 };
        QmGraphicsFillArc(&g, &box, pies[i][0], pies[i][1]);
    }
    colour(0xFFFFFF);
    box = QmRect { 124, 108, 100, 80 };
    QmGraphicsDrawArc(&g, &box, 0, 360);

    // Triangles, one crossing the clip
    colour(0x80FF80);
    const int32_t xs[] = { 10, 100, 40 }, ys[] = { 200, 215, 260 };
    QmGraphicsFillTriangle(&g, xs, ys, 3);
    // Lets through columns 120 to 179 and rows 200 to 249, so the shapes up to the reset below are
    // cut at these edges.
    g.clip = QmRect { 120, 200, 60, 50 };
    colour(0xC080FF);
    const int32_t xs2[] = { 100, 230, 160 }, ys2[] = { 190, 230, 300 };
    QmGraphicsFillTriangle(&g, xs2, ys2, 3);
    // Shapes cut by the same clip
    colour(0xFFFFFF);
    box = QmRect { 110, 190, 80, 70 };
    QmGraphicsDrawArc(&g, &box, 0, 360);
    box = QmRect { 150, 220, 60, 60 };
    QmGraphicsDrawRoundRect(&g, &box, 30, 30);
    g.clip = all;
    colour(0xFF8000);
    // Starts one pixel outside the earlier clip, and origin plus size gives 180 and 250, the first
    // column and row past it. The full clip must be back by now or this frame would be cut away.
    box = QmRect { 119, 199, 61, 51 };
    g.strokeStyle = 1;
    QmGraphicsDrawRect(&g, &box);
    g.strokeStyle = 0;

    // A checkered tile and an ARGB block taken upwards
    std::vector<uint16_t> tile(16 * 16);
    // Squares of four pixels: at (0, 0) the sum is 0 and gives blue, at (4, 0) it is 1 and gives
    // white.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            tile[y * 16 + x] = ((x / 4 + y / 4) & 1) ? 0xFFFF : 0x001F;
    QmOffScreen tileSurface { tile.data(), 16, 16, 0, 1, QM_NO_ALPHA_PLANE };
    QmVideoDrawOffScreen(&g, &tileSurface, 16, 280, 0);
    QmVideoDrawOffScreen(&g, &tileSurface, 40, 280, 5);
    std::vector<uint32_t> block(24 * 16);
    // Half-transparent pixels whose red grows with the row, up to 240, and whose green grows with
    // the column, up to 230, so a flipped or shifted block is visible.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x)
            block[y * 24 + x] = 0x80000000 | (uint32_t(y * 16) << 16) | (uint32_t(x * 10) << 8);
    // Starts at the last row, index 360, and steps back 24 values a row, so the reddest row comes
    // out on top.
    QmVideoDrawRegionARGBImage(&g, block.data() + 15 * 24, 24 * 16, -24, 64, 280, 1);
}

std::vector<uint8_t> Rgb(const std::vector<uint16_t>& pixels)
{
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.size() * 3);
    for (uint16_t p : pixels) {
        uint32_t c = gfxWidenRGB565(p);
        rgb.push_back(uint8_t(c >> 16));
        rgb.push_back(uint8_t(c >> 8));
        rgb.push_back(uint8_t(c));
    }
    return rgb;
}

// Expects exactly kWidth * kHeight * 3 bytes; the row stride of 0 lets libpng work it out from the
// width.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::string& path, std::vector<uint8_t>& rgb)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    if (image.width != uint32_t(kWidth) || image.height != uint32_t(kHeight)) {
        // The finishing read, which would release the image, is not reached on this path.
        png_image_free(&image);
        return false;
    }
    rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

} // namespace

TEST(RasterScene, MatchesTheReferencePicture)
{
    services_core::ServicesCore core(0x40000, 8 << 20);
    ASSERT_TRUE(core.Started());
    std::vector<uint16_t> pixels(size_t(kWidth) * kHeight);
    QmOffScreen screen { pixels.data(), kWidth, kHeight, 0, 1, QM_NO_ALPHA_PLANE };
    DrawScene(&screen);
    console_recorder::Take();
    const std::vector<uint8_t> drawn = Rgb(pixels);
    if (const char* out = std::getenv("MIVREL_WRITE_SCENE")) {
        ASSERT_TRUE(WritePng(out, drawn));
        GTEST_SKIP() << "scene written to " << out;
    }
    std::vector<uint8_t> reference;
    ASSERT_TRUE(ReadPng(MIVREL_GRAPHICS_TEST_DATA "/raster-scene.png", reference));
    // The loop below indexes both buffers by the same position, so unequal sizes must stop the
    // test here.
    ASSERT_EQ(reference.size(), drawn.size());
    // Starts above any pixel index, so the first mismatch always replaces it.
    size_t differing = 0, first = drawn.size();
    for (size_t i = 0; i < drawn.size(); i += 3)
        if (drawn[i] != reference[i] || drawn[i + 1] != reference[i + 1]
            || drawn[i + 2] != reference[i + 2]) {
            ++differing;
            first = std::min(first, i / 3);
        }
    // Turns the pixel index back into a position: 2405 would be reported as 5,10.
    EXPECT_EQ(differing, 0u) << "first at " << first % kWidth << "," << first / kWidth;
}
