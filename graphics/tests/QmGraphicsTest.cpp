// The port's drawing operations on a started core: the stroke style choosing the dotted
// rasteriser, arc spans from end angles, the offscreen draw's tile fast path against the
// general copy and its transformed self-draw against a snapshot, and ARGB blocks with a
// negative scan length read only where the clip lets them draw.
#include "graphics/QmGraphics.h"

#include "graphics/GfxCopy.h"
#include "graphics/GfxRaster.h"

#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace {

// Draws through the context-level operations and compares the resulting 16-bit pixels with what
// the lower raster and copy routines put on a second surface, or with values worked out in the
// test. Surface owns the pixel vector and the record that points into it, and Context binds such a
// record to a clip and a stroke style. Copying a Surface copies the record's pointer as it is, so
// the copy must be pointed at its own vector before it is drawn on. All tests of the suite share
// one ServicesCore and each requires it to have started.
struct Surface {
    Surface(int32_t w, int32_t h, uint32_t seed = 0)
        : pixels(static_cast<size_t>(w) * h, 0)
    {
        // Seed 0 leaves the surface black. Any other seed gives a repeatable picture, so two
        // surfaces made with the same seed start out equal.
        std::mt19937 rng(seed);
        if (seed)
            for (auto& p : pixels)
                p = static_cast<uint16_t>(rng());
        record = QmOffScreen { pixels.data(), w, h, 0, 1, QM_NO_ALPHA_PLANE };
    }
    QmOffScreen* get() { return &record; }
    std::vector<uint16_t> pixels;
    QmOffScreen record;
};

QmGraphicsContext Context(QmOffScreen* target, QmRect clip, int32_t stroke = 0)
{
    QmGraphicsContext g {};
    g.target = target;
    g.clip = clip;
    // The same red in both forms: 0xFF0000 packs to 0xF800, the value the reference calls pass
    // directly.
    g.colour565 = 0xF800;
    g.colour = 0xFF0000;
    g.strokeStyle = stroke;
    return g;
}

} // namespace

class QmGraphics : public ::testing::Test {
protected:
    // Built once for the suite, so state left in the core by one test is still there for the next.
    static void SetUpTestSuite() { s_core = new services_core::ServicesCore(0x40000, 8 << 20); }
    static void TearDownTestSuite()
    {
        delete s_core;
        s_core = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_core->Started()); }
    void TearDown() override { console_recorder::Take(); }
    static services_core::ServicesCore* s_core;
};

services_core::ServicesCore* QmGraphics::s_core = nullptr;

TEST_F(QmGraphics, StrokeStyleChoosesDottedOutlinesAndFillsStaySolid)
{
    const QmRect clip { 0, 0, 40, 40 };
    const QmRect box { 3, 4, 20, 14 };
    using Op = std::function<void(QmGraphicsContext*)>;
    using Ref = std::function<void(QmOffScreen*, bool dotted)>;
    // Pairs an operation on the context with the raster call that should give the same pixels. The
    // fill cases ignore the dotted flag, so both their references are equal and the stroke style
    // must make no difference to them.
    struct Case {
        const char* name;
        Op op;
        Ref ref;
    };
    // The references run without a clip, which is equivalent here because the clip covers the
    // whole 40 x 40 surface. The arc operations take a start and an end angle while the raster
    // calls take a span: from 300 to 30 is 30 - 300 + 360 = 90.
    const Case cases[] = {
        { "line", [](QmGraphicsContext* g) { QmGraphicsDrawLine(g, 1, 2, 30, 17); },
            [](QmOffScreen* s, bool d) {
                (d ? gfxDrawLineDotted : gfxDrawLine)(s, nullptr, 0xF800, 1, 2, 30, 17);
            } },
        { "rect", [&](QmGraphicsContext* g) { QmGraphicsDrawRect(g, &box); },
            [](QmOffScreen* s, bool d) {
                (d ? gfxDrawRectDotted : gfxDrawRect)(s, nullptr, 0xF800, 3, 4, 20, 14);
            } },
        { "round rect", [&](QmGraphicsContext* g) { QmGraphicsDrawRoundRect(g, &box, 8, 6); },
            [](QmOffScreen* s, bool d) {
                (d ? gfxDrawRoundRectDotted : gfxDrawRoundRect)(
                    s, nullptr, 0xF800, 3, 4, 20, 14, 8, 6);
            } },
        { "arc", [&](QmGraphicsContext* g) { QmGraphicsDrawArc(g, &box, 300, 30); },
            [](QmOffScreen* s, bool d) {
                (d ? gfxDrawArcDotted : gfxDrawArc)(s, nullptr, 0xF800, 3, 4, 20, 14, 300, 90);
            } },
        { "fill rect", [&](QmGraphicsContext* g) { QmGraphicsFillRect(g, &box); },
            [](QmOffScreen* s, bool) { gfxFillRect(s, nullptr, 0xF800, 3, 4, 20, 14); } },
        { "fill round rect", [&](QmGraphicsContext* g) { QmGraphicsFillRoundRect(g, &box, 8, 6); },
            [](QmOffScreen* s, bool) {
                gfxFillRoundRect(s, nullptr, 0xF800, 3, 4, 20, 14, 8, 6);
            } },
        { "fill arc", [&](QmGraphicsContext* g) { QmGraphicsFillArc(g, &box, 300, 30); },
            [](QmOffScreen* s, bool) { gfxFillArc(s, nullptr, 0xF800, 3, 4, 20, 14, 300, 90); } },
        { "triangle",
            [](QmGraphicsContext* g) {
                const int32_t xs[] = { 2, 30, 12 }, ys[] = { 1, 9, 33 };
                QmGraphicsFillTriangle(g, xs, ys, 3);
            },
            [](QmOffScreen* s, bool) {
                const int32_t xs[] = { 2, 30, 12 }, ys[] = { 1, 9, 33 };
                gfxFillPolygon(s, nullptr, 0xF800, xs, ys, 3);
            } },
    };
    for (const Case& c : cases)
        for (int32_t stroke : { 0, 1, 7 }) {
            // Fresh surfaces for each stroke, so nothing drawn by an earlier case can hide a
            // missing pixel. Style 7 checks that dotting does not depend on the value being
            // exactly 1.
            Surface drawn(40, 40), solid(40, 40), dotted(40, 40);
            QmGraphicsContext g = Context(drawn.get(), clip, stroke);
            c.op(&g);
            c.ref(solid.get(), false);
            c.ref(dotted.get(), true);
            EXPECT_EQ(drawn.pixels, stroke ? dotted.pixels : solid.pixels)
                << c.name << " " << stroke;
        }
    // The same start and end angle is a span of 0
    Surface none(40, 40);
    QmGraphicsContext g = Context(none.get(), clip);
    QmGraphicsDrawArc(&g, &box, 30, 30);
    EXPECT_EQ(none.pixels, std::vector<uint16_t>(1600, 0));
}

TEST_F(QmGraphics, OffScreenTilesMatchTheGeneralCopy)
{
    for (int32_t n : { 8, 12, 16, 32, 64 })
        for (auto [x, y] : { std::pair { 4, 4 }, std::pair { 5, 4 }, std::pair { -1, 3 } }) {
            // The positions exercise the clip, which ends at 4 + n: at (4, 4) the tile just fits,
            // at (5, 4) it loses its last column, and at (-1, 3) its first.
            Surface source(n, n, 7 + n);
            // Both targets start from the same noise, so a pixel written outside the tile or the
            // clip shows up as a difference too.
            Surface viaOp(80, 80, 3), viaCopy(80, 80, 3);
            const QmRect clip { 0, 0, 4 + n, 4 + n };
            QmGraphicsContext g = Context(viaOp.get(), clip);
            EXPECT_EQ(QmVideoDrawOffScreen(&g, source.get(), x, y, 0), 0);
            EXPECT_EQ(gfxCopySurface(viaCopy.get(), &clip, x, y, source.get()), 0);
            EXPECT_EQ(viaOp.pixels, viaCopy.pixels) << n << " at " << x << "," << y;
        }
}

TEST_F(QmGraphics, TransformedSelfDrawShowsThePictureAsItWas)
{
    Surface self(24, 16, 11);
    Surface snapshot = self;
    // The copied record still points at self's pixels. Without this the snapshot would change
    // along with self.
    snapshot.record.pixels = snapshot.pixels.data();
    Surface expected = self;
    // Needed for the same reason: otherwise the reference draw below would land in self and spoil
    // the picture under test.
    expected.record.pixels = expected.pixels.data();
    const QmRect clip { 0, 0, 24, 16 };
    // Source and target are separate buffers here, so no source pixel can be overwritten before it
    // is read.
    gfxDrawRegion(expected.get(), &clip, 3, -2, snapshot.get(), 0, 0, 24, 16, GFX_TRANS_ROT90);
    QmGraphicsContext g = Context(self.get(), clip);
    EXPECT_EQ(QmVideoDrawOffScreen(&g, self.get(), 3, -2, GFX_TRANS_ROT90), 0);
    EXPECT_EQ(self.pixels, expected.pixels);
    // Guards against a draw that leaves the surface untouched.
    EXPECT_NE(self.pixels, snapshot.pixels);
}

TEST_F(QmGraphics, NegativeScanTakesRowsUpwardsAndReadsOnlyWhatTheClipShows)
{
    // length 12, scan -4: the four values at the start, then the four before them, then those
    // before; values are 0xFF0000nn with nn their index
    std::vector<uint32_t> values(12);
    // The index sits in the top five bits of the blue byte, the ones RGB565 keeps, so the twelve
    // values pack to twelve different colours: index 11 becomes 0x58, blue level 11.
    for (uint32_t i = 0; i < 12; ++i)
        values[i] = 0xFF000000 | (i << 3);
    Surface drawn(8, 8);
    QmGraphicsContext g = Context(drawn.get(), QmRect { 0, 0, 8, 8 });
    // The pointer is at index 8, so the top row shows values 8 to 11, the next 4 to 7 and the last
    // 0 to 3, placed from (1, 1).
    EXPECT_EQ(QmVideoDrawRegionARGBImage(&g, values.data() + 8, 12, -4, 1, 1, 0), 0);
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col < 4; ++col)
            EXPECT_EQ(
                drawn.pixels[(1 + row) * 8 + 1 + col], gfxPackRGB565(values[8 - 4 * row + col]))
                << row << "," << col;
    // A scan length of 0 holds no rows
    Surface empty(8, 8);
    QmGraphicsContext z = Context(empty.get(), QmRect { 0, 0, 8, 8 });
    EXPECT_EQ(QmVideoDrawRegionARGBImage(&z, values.data(), 12, 0, 0, 0, 0), 0);
    EXPECT_EQ(empty.pixels, std::vector<uint16_t>(64, 0));
    // A block wider than the clip lets through, its first row ending the caller's array: only
    // the visible columns are read (a read past the end would stop the sanitised run)
    const int32_t d = 40, rows = 3, visible = 5;
    // Holds 2 * 40 + 5 = 85 values although the length passed below is 120. The first row drawn
    // starts at index 80 and has just the five visible values behind it; the later rows start at
    // 40 and 0.
    std::vector<uint32_t> exact((rows - 1) * d + visible, 0xFF00FF00);
    Surface narrow(16, 8);
    QmGraphicsContext n = Context(narrow.get(), QmRect { 0, 0, visible, 8 });
    EXPECT_EQ(
        QmVideoDrawRegionARGBImage(&n, exact.data() + (rows - 1) * d, d * rows, -d, 0, 2, 0), 0);
    // Green packs to 0x07E0 and may appear in rows 2 to 4 and columns 0 to 4 only; the rest must
    // still be black.
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t col = 0; col < 16; ++col)
            EXPECT_EQ(narrow.pixels[row * 16 + col],
                row >= 2 && row < 2 + rows && col < visible ? 0x07E0 : 0)
                << row << "," << col;
}
