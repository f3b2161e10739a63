// Game layers on a started core: tiled-layer painting against a hand-composed sequence of region
// copies, sprites under the eight transforms, animated tiles, and collisions by rectangle and by
// pixel for every transform.
#include "graphics/QmGameLayer.h"
#include "graphics/GfxCopy.h"
#include "graphics/GfxHandles.h"
#include "graphics/ImageMem.h"
#include "graphics/QmImage.h"

#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One core serves the whole suite, while layers, images and surfaces belong to a single test. The
// helpers record each handle they create and TearDown destroys them, so a test body never frees
// these itself.
class GameLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_core = new services_core::ServicesCore(1 << 20, 8 << 20); }
    static void TearDownTestSuite()
    {
        delete s_core;
        s_core = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_core->Started()); }
    void TearDown() override
    {
        // Layers go before the images they were created from. The kind is stored with each handle
        // because destroying a layer needs both.
        for (auto [kind, h] : m_layers)
            QmGameLayerDestroy(kind, h);
        for (int32_t h : m_images)
            QmImageDestroy(h);
        for (int32_t h : m_surfaces)
            QmOffScreenDestroy(h);
        console_recorder::Take();
    }
    // An image of distinct pixels; alpha 0 where `clear` says so.
    int32_t Image(int32_t w, int32_t h, std::vector<int> clear = {})
    {
        std::vector<uint32_t> argb(w * h);
        // Pixel 0 is 0x102030 and pixel 1 is 0x152A3F. From i = 48 on the sum no longer fits in 24
        // bits; the OR with 0xFF000000 absorbs the carry, so alpha stays 255.
        for (int32_t i = 0; i < w * h; ++i)
            argb[i] = 0xFF000000u | uint32_t(i * 0x050A0F + 0x102030);
        // Only the alpha byte is cleared. The colour stays, so a paint that ignored transparency
        // would leave a visible difference.
        for (int i : clear)
            argb[i] &= 0x00FFFFFF;
        int32_t result;
        int32_t handle = QmImageCreateFromARGB(argb.data(), w, h, 1, &result);
        m_images.push_back(handle);
        return handle;
    }
    int32_t Surface(int32_t w, int32_t h)
    {
        int32_t s = QmOffScreenCreate(w, h);
        m_surfaces.push_back(s);
        return s;
    }
    int32_t Layer(int32_t kind, std::vector<int32_t> params)
    {
        int32_t h = QmGameLayerCreate(kind, params.data());
        m_layers.push_back({ kind, h });
        return h;
    }
    static std::vector<uint16_t> Pixels(int32_t surface)
    {
        // Rows are packed without padding, so width * height values are the whole surface. The
        // result is a copy that can be compared by value.
        QmOffScreen* s = gfxSurfaceFromHandle(surface);
        return std::vector<uint16_t>(s->pixels, s->pixels + s->width * s->height);
    }

    static services_core::ServicesCore* s_core;
    std::vector<std::pair<int32_t, int32_t>> m_layers;
    std::vector<int32_t> m_images;
    std::vector<int32_t> m_surfaces;
};

services_core::ServicesCore* GameLayer::s_core = nullptr;

TEST_F(GameLayer, TiledPaintEqualsRegionCopiesOfTheVisibleCells)
{
    // Tiles 4 x 3 in an image of 3 x 2 tiles, with some transparent pixels
    int32_t tiles = Image(12, 6, { 0, 5, 13, 40, 71 });
    // The last four values are the tile size, 4 x 3, and the grid, 5 columns by 4 rows. Painted at
    // (3, 2), the layer covers x 3 to 22 and y 2 to 13.
    int32_t layer = Layer(QM_LAYER_TILED, { tiles, 0, 4, 3, 5, 4 });
    ASSERT_NE(layer, -1);
    // Row by row, five to a row: 0 is an empty cell, 1 to 6 are tiles of the image, and negative
    // values name animated tiles.
    const std::vector<int32_t> cells
        = { 1, 2, 0, -1, 6, -2, 3, 3, -3, 5, 4, 0, -1, 2, 1, 6, 5, -2, 0, 3 };
    for (int32_t i = 0; i < 20; ++i) {
        // Property 0 takes column, row, columns, rows and tile, and fills that block of cells.
        // Here each block is a single cell: i = 7 gives column 2, row 1.
        int32_t v[5] = { i % 5, i / 5, 1, 1, cells[i] };
        QmGameLayerSetProperty(QM_LAYER_TILED, layer, 0, v);
    }
    // -1 and -2 stored; -3 has no node and paints nothing
    int32_t a1[2] = { -1, 4 }, a2[2] = { -2, 6 };
    QmGameLayerSetProperty(QM_LAYER_TILED, layer, 6, a1);
    QmGameLayerSetProperty(QM_LAYER_TILED, layer, 6, a2);
    int32_t which = -3, got = 9;
    EXPECT_EQ(QmGameLayerGetCell(QM_LAYER_TILED, layer, 1, &which, &got), 1);
    EXPECT_EQ(got, 0);
    // The first clip holds the whole layer. The second starts and ends inside tiles, at x 9 and x
    // 20, so partial tiles are compared too. The last two miss the layer, one to its left and one
    // beyond its right and bottom edges.
    for (QmRect clip : { QmRect { 0, 0, 40, 30 }, QmRect { 9, 5, 11, 7 }, QmRect { 0, 0, 3, 30 },
             QmRect { 30, 20, 10, 10 } }) {
        int32_t painted = Surface(40, 30), composed = Surface(40, 30);
        int32_t context = QmGraphicsCreateContext(painted);
        QmGraphicsContext* ctx = gfxContextFromHandle(context);
        QmGraphicsSetClip(context, &clip);
        QmGameLayerPaint(ctx, QM_LAYER_TILED, layer, 3, 2);
        QmGraphicsDestroyContext(context);
        const int32_t resolved[] = { 0, 1, 2, 3, 4, 5, 6 };
        for (int32_t i = 0; i < 20; ++i) {
            // Repeats the animated lookup by hand: -1 shows tile 4, -2 shows tile 6, and -3 counts
            // as empty. Values from 0 up stand for themselves.
            int32_t t = cells[i] == -1 ? 4
                : cells[i] == -2       ? 6
                : cells[i] < 0         ? 0
                                       : resolved[cells[i]];
            if (t == 0)
                continue;
            // Tiles count from 1, three to an image row. Cell 4 holds tile 6, so its source is ((5
            // % 3) * 4, (5 / 3) * 3) = (8, 3) and its target is (3 + 4 * 4, 2) = (19, 2).
            gfxDrawRegionKeyed(gfxSurfaceFromHandle(composed), &clip, 3 + (i % 5) * 4,
                2 + (i / 5) * 3, gfxImageFromHandle(tiles), ((t - 1) % 3) * 4, ((t - 1) / 3) * 3, 4,
                3, GFX_TRANS_NONE);
        }
        EXPECT_EQ(Pixels(painted), Pixels(composed)) << clip.x << "," << clip.y;
        // Two blank surfaces would also compare equal, so the full clip must show some ink. The
        // other clips are left out because two of them rightly paint nothing.
        if (clip.width == 40) {
            EXPECT_NE(Pixels(painted), std::vector<uint16_t>(40 * 30, 0));
        }
    }
    // A clip wholly left of or above the layer paints nothing
    for (QmRect clip : { QmRect { 0, 0, 3, 30 }, QmRect { 0, 0, 40, 2 } }) {
        int32_t target = Surface(40, 30);
        int32_t context = QmGraphicsCreateContext(target);
        QmGraphicsSetClip(context, &clip);
        QmGameLayerPaint(gfxContextFromHandle(context), QM_LAYER_TILED, layer, 3, 2);
        QmGraphicsDestroyContext(context);
        EXPECT_EQ(Pixels(target), std::vector<uint16_t>(40 * 30, 0));
    }
}

TEST_F(GameLayer, AnimatedTilesAppendNodesAndCountStores)
{
    int32_t layer = Layer(QM_LAYER_TILED, { Image(4, 4), 1, 2, 2, 3, 2 });
    auto* t = static_cast<QmTiledLayer*>(gfxHandleLookup(GfxHandleType::Layer, layer));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cells, 36);
    // -1 then -3: two nodes, -3 in the first value of the second; -6 skips ahead to a third
    for (auto [index, tile] : { std::pair { -1, 2 }, { -3, 3 }, { -6, 4 } }) {
        int32_t v[2] = { index, tile };
        QmGameLayerSetProperty(QM_LAYER_TILED, layer, 6, v);
    }
    EXPECT_EQ(t->animatedCount, 3);
    // A node holds two values: -1 and -2, then -3 and -4, then -5 and -6. Slots passed over by the
    // stores read 0, and so do indices beyond the last node, such as -7 and -300.
    for (auto [index, tile] : { std::pair { -1, 2 }, { -2, 0 }, { -3, 3 }, { -4, 0 }, { -5, 0 },
             { -6, 4 }, { -7, 0 }, { -300, 0 } }) {
        // Starts at a value no lookup here should give, so an expected 0 has to be written by the
        // call.
        int32_t got = -1;
        EXPECT_EQ(QmGameLayerGetCell(QM_LAYER_TILED, layer, 1, &index, &got), 1);
        EXPECT_EQ(got, tile) << index;
    }
    // Column 3 lies just past the columns 0 to 2. The next two calls pass a tiled handle as a
    // sprite, and a selector other than 0 (cell) or 1 (animated tile). Each returns 0.
    int32_t outside[2] = { 3, 0 }, value;
    EXPECT_EQ(QmGameLayerGetCell(QM_LAYER_TILED, layer, 0, outside, &value), 0);
    EXPECT_EQ(QmGameLayerGetCell(QM_LAYER_SPRITE, layer, 0, outside, &value), 0);
    EXPECT_EQ(QmGameLayerGetCell(QM_LAYER_TILED, layer, 2, outside, &value), 0);
}

// Where frame pixel (u, v) of a fw x fh frame lands in the transformed frame, for the layer
// transform numbers, from the MIDP definitions (mirror about the vertical axis, then rotate
// clockwise).
std::pair<int, int> Lands(int transform, int fw, int fh, int u, int v)
{
    // Transforms 1 to 3 turn by 90, 180 and 270 degrees, and 4 to 7 mirror first and then turn by
    // 0, 270 less the mirror's reversal aside, as the formulas give. Odd numbers swap the axes, so
    // a 5 x 3 frame lands in a 3 x 5 box.
    switch (transform) {
    case 0:
        return { u, v };
    case 1:
        return { fh - 1 - v, u };
    case 2:
        return { fw - 1 - u, fh - 1 - v };
    case 3:
        return { v, fw - 1 - u };
    case 4:
        return { fw - 1 - u, v };
    case 5:
        return { fh - 1 - v, fw - 1 - u };
    case 6:
        return { u, fh - 1 - v };
    default:
        return { v, u };
    }
}

TEST_F(GameLayer, SpritesUnderEveryTransformKeepEachFramePixelAndTheReferencePixel)
{
    // Frame 1 of a 5 x 3 frame strip: every pixel distinct
    int32_t strip = Image(10, 3);
    int32_t sprite = Layer(QM_LAYER_SPRITE, { strip, 1, 5, 3 });
    // Property 2 takes the frame's origin in image pixels, not its number: frame 1 starts at x =
    // 5. Property 4 is the reference pixel, counted within the untransformed frame.
    int32_t frame[2] = { 5, 0 }, ref[2] = { 3, 1 };
    QmGameLayerSetProperty(QM_LAYER_SPRITE, sprite, 2, frame);
    QmGameLayerSetProperty(QM_LAYER_SPRITE, sprite, 4, ref);
    QmImage* image = gfxImageFromHandle(strip);
    for (int32_t transform = 0; transform < 8; ++transform) {
        QmGameLayerSetProperty(QM_LAYER_SPRITE, sprite, 5, &transform);
        // The Java side places the frame so that the reference pixel stays at (10, 10)
        auto [rx, ry] = Lands(transform, 5, 3, ref[0], ref[1]);
        int32_t target = Surface(20, 20);
        int32_t context = QmGraphicsCreateContext(target);
        // Under transform 1 the reference pixel (3, 1) lands at (3 - 1 - 1, 3) = (1, 3), so the
        // frame is painted at (9, 7) and the reference pixel falls on (10, 10).
        QmGameLayerPaint(gfxContextFromHandle(context), QM_LAYER_SPRITE, sprite, 10 - rx, 10 - ry);
        QmGraphicsDestroyContext(context);
        QmOffScreen* out = gfxSurfaceFromHandle(target);
        // The strip is 10 pixels wide and frame 1 starts at column 5, so reference pixel (3, 1) is
        // image pixel 1 * 10 + 5 + 3 = 18.
        EXPECT_EQ(out->pixels[10 * 20 + 10], image->pixels[1 * 10 + 5 + 3]) << transform;
        for (int v = 0; v < 3; ++v)
            for (int u = 0; u < 5; ++u) {
                auto [X, Y] = Lands(transform, 5, 3, u, v);
                EXPECT_EQ(
                    out->pixels[(10 - ry + Y) * 20 + 10 - rx + X], image->pixels[v * 10 + 5 + u])
                    << "transform " << transform << " at " << u << "," << v;
            }
    }
}

TEST_F(GameLayer, RectangleCollisionsFollowTheTransform)
{
    int32_t strip = Image(5, 3);
    int32_t sprite = Layer(QM_LAYER_SPRITE, { strip, 1, 5, 3 });
    // Property 3 sets the collision rectangle as x, y, width and height in the untransformed
    // frame; the layer's transform must then carry it along.
    int32_t rect[4] = { 1, 0, 2, 1 }; // frame pixels (1, 0) and (2, 0)
    QmGameLayerSetProperty(QM_LAYER_SPRITE, sprite, 3, rect);
    int32_t dot = Image(1, 1);
    for (int32_t transform = 0; transform < 8; ++transform) {
        QmGameLayerSetProperty(QM_LAYER_SPRITE, sprite, 5, &transform);
        auto [ax, ay] = Lands(transform, 5, 3, 1, 0);
        auto [bx, by] = Lands(transform, 5, 3, 2, 0);
        // The range runs past the transformed frame on every side, in both its 5 x 3 and 3 x 5
        // shapes, so misses just outside are tested as well.
        for (int py = -1; py < 7; ++py)
            for (int px = -1; px < 7; ++px) {
                // Under transform 1 the two pixels land at (2, 1) and (2, 2): the flat 2 x 1
                // rectangle becomes an upright one.
                bool inside = (px == ax && py == ay) || (px == bx && py == by);
                // The strip and the dot are fully opaque, so the rectangle test (0) and the pixel
                // test (1) must agree.
                for (int32_t pixel : { 0, 1 }) {
                    QmGameCollision q { pixel, sprite, 0, 0, 3, dot, px, py };
                    EXPECT_EQ(QmGameLayerCollides(&q), inside ? 1 : 0)
                        << "transform " << transform << " at " << px << "," << py;
                }
            }
    }
}

TEST_F(GameLayer, PixelCollisionsSkipTransparentSourcePixels)
{
    // A 3 x 3 sprite transparent everywhere but frame pixel (0, 0); a 3 x 3 opaque one
    int32_t mostlyClear = Image(3, 3, { 1, 2, 3, 4, 5, 6, 7, 8 });
    int32_t solid = Image(3, 3);
    int32_t a = Layer(QM_LAYER_SPRITE, { mostlyClear, 0, 3, 3 });
    int32_t b = Layer(QM_LAYER_SPRITE, { solid, 1, 3, 3 });
    for (int32_t transform = 0; transform < 8; ++transform) {
        QmGameLayerSetProperty(QM_LAYER_SPRITE, a, 5, &transform);
        auto [ox, oy] = Lands(transform, 3, 3, 0, 0);
        // b covers one screen pixel of a's frame at a time
        for (int py = 0; py < 3; ++py)
            for (int px = 0; px < 3; ++px) {
                // Shrinks b's collision area to its top left pixel, so b at (10 + px, 10 + py)
                // touches just one pixel of a.
                int32_t bRect[4] = { 0, 0, 1, 1 };
                QmGameLayerSetProperty(QM_LAYER_SPRITE, b, 3, bRect);
                QmGameCollision byPixel { 1, a, 10, 10, 0, b, 10 + px, 10 + py };
                QmGameCollision byRect { 0, a, 10, 10, 0, b, 10 + px, 10 + py };
                // No collision rectangle was set for a, so its whole 3 x 3 frame counts and the
                // rectangle test hits at all nine positions. Only the pixel test depends on where
                // the opaque pixel landed: under transform 2 that is (2, 2).
                EXPECT_EQ(QmGameLayerCollides(&byRect), 1);
                EXPECT_EQ(QmGameLayerCollides(&byPixel), px == ox && py == oy ? 1 : 0)
                    << "transform " << transform << " at " << px << "," << py;
            }
    }
    // Against a tiled layer: only non-empty cells, animated ones resolved
    int32_t tiled = Layer(QM_LAYER_TILED, { solid, 1, 3, 3, 2, 1 });
    // The tiled layer has two 3 x 3 cells side by side from x = 17, so b's single pixel at (20,
    // 20) falls on the first pixel of column 1, which is still empty.
    QmGameCollision onEmpty { 0, b, 20, 20, 1, tiled, 17, 20 };
    EXPECT_EQ(QmGameLayerCollides(&onEmpty), 0);
    // The cell is set to animated tile -1 before that index has a value, so it still counts as
    // empty. Once property 6 maps -1 to tile 1, the same query hits.
    int32_t cell[5] = { 1, 0, 1, 1, -1 }, animated[2] = { -1, 1 };
    QmGameLayerSetProperty(QM_LAYER_TILED, tiled, 0, cell);
    EXPECT_EQ(QmGameLayerCollides(&onEmpty), 0);
    QmGameLayerSetProperty(QM_LAYER_TILED, tiled, 6, animated);
    EXPECT_EQ(QmGameLayerCollides(&onEmpty), 1);
}

} // namespace
