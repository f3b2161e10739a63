// Surfaces and contexts on a started core: the colour rule against pixman over every RGB565
// value, sizes that overflow or pass the image memory, handles that are stale, forged or of
// another type, ARGB read-back and write with the alpha plane's levels and run marks.
#include "graphics/GfxHandles.h"
#include "graphics/ImageMem.h"
#include "graphics/QmOffScreen.h"

#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <memory>
#include <vector>

namespace {

using PixmanImage = std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)>;

// The image borrows `bits` and frees only its own header, so the buffer must outlive the returned
// pointer. Pixman counts its stride in bytes and wants a multiple of four, whatever the pixel
// size.
PixmanImage Wrap(pixman_format_code_t format, int w, int h, void* bits, int strideBytes)
{
    return PixmanImage(
        pixman_image_create_bits(format, w, h, static_cast<uint32_t*>(bits), strideBytes),
        pixman_image_unref);
}

TEST(GfxColour, WidenAndPackMatchPixmanForEveryValue)
{
    // All 65,536 RGB565 values as one 256 x 256 image, widened by pixman to x8r8g8b8
    std::vector<uint16_t> all(65536);
    for (uint32_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint16_t>(i);
    std::vector<uint32_t> wide(65536);
    auto src = Wrap(PIXMAN_r5g6b5, 256, 256, all.data(), 512);
    auto dst = Wrap(PIXMAN_x8r8g8b8, 256, 256, wide.data(), 1024);
    // The SRC operator without a mask copies each pixel and converts its format, which makes
    // pixman the oracle for the widening rule.
    pixman_image_composite32(
        PIXMAN_OP_SRC, src.get(), nullptr, dst.get(), 0, 0, 0, 0, 0, 0, 256, 256);
    for (uint32_t i = 0; i < all.size(); ++i) {
        // The x byte of x8r8g8b8 carries no colour, so it is masked off before the comparison.
        ASSERT_EQ(gfxWidenRGB565(all[i]), wide[i] & 0xFFFFFF) << std::hex << i;
        ASSERT_EQ(gfxPackRGB565(gfxWidenRGB565(all[i])), all[i]) << std::hex << i;
    }
    // Every 0x00RRGGBB with the top byte set too, packed by pixman as 4096 x 4096
    std::vector<uint32_t> colours(1 << 24);
    // The product wraps in 32 bits and only its top byte is kept: i = 1 gives 0x9E000001. The low
    // 24 bits still run through every colour.
    for (uint32_t i = 0; i < colours.size(); ++i)
        colours[i] = i | (i * 0x9E3779B9u & 0xFF000000u);
    std::vector<uint16_t> packed(1 << 24);
    auto from = Wrap(PIXMAN_x8r8g8b8, 4096, 4096, colours.data(), 4096 * 4);
    auto to = Wrap(PIXMAN_r5g6b5, 4096, 4096, packed.data(), 4096 * 2);
    pixman_image_composite32(
        PIXMAN_OP_SRC, from.get(), nullptr, to.get(), 0, 0, 0, 0, 0, 0, 4096, 4096);
    // The colours go in with their top bytes set, so a packer that let those bits reach the red
    // field would fail here. ASSERT stops at the first mismatch instead of printing millions.
    for (uint32_t i = 0; i < colours.size(); ++i)
        ASSERT_EQ(gfxPackRGB565(colours[i]), packed[i]) << std::hex << colours[i];
}

TEST(GfxColour, WorkedValues)
{
    EXPECT_EQ(gfxWidenRGB565(0xF800), 0xFF0000u);
    // Widening repeats a field's high bits in its low ones. Red and blue are 16, giving 128 | 4 =
    // 0x84; green is 32 of 63, giving 128 | 2 = 0x82.
    EXPECT_EQ(gfxWidenRGB565(0x8410), 0x848284u);
    EXPECT_EQ(gfxWidenRGB565(0x0841), 0x080808u);
    // The colour is packed and widened again: 0x12 falls to 2 and returns as 0x10, 0x34 survives
    // in green's six bits, and 0x56 falls to 10 and returns as 80 | 2 = 0x52.
    EXPECT_EQ(QmVideoGetDisplayColor(0x123456), 0x103452u);
}

// One core serves the whole suite, so each test must give back what it took. SetUp notes the image
// memory in use, Create records handles, and TearDown destroys them and compares the total.
class GfxSurface : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_core = new services_core::ServicesCore(0x40000, 8 << 20); }
    static void TearDownTestSuite()
    {
        delete s_core;
        s_core = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_core->Started());
        m_total = ImageMemTotal();
    }
    void TearDown() override
    {
        for (int32_t h : m_surfaces)
            QmOffScreenDestroy(h);
        // This has to follow the destroy loop, since live surfaces still count in the total. It
        // ties a leak to the test that caused it.
        EXPECT_EQ(ImageMemTotal(), m_total);
        console_recorder::Take();
    }
    // Use this for surfaces that TearDown should destroy. A refused size returns -1 and is not
    // recorded.
    int32_t Create(int32_t w, int32_t h)
    {
        int32_t handle = QmOffScreenCreate(w, h);
        if (handle != -1)
            m_surfaces.push_back(handle);
        return handle;
    }

    static services_core::ServicesCore* s_core;
    std::vector<int32_t> m_surfaces;
    int64_t m_total = 0;
};

services_core::ServicesCore* GfxSurface::s_core = nullptr;

TEST_F(GfxSurface, CreateGivesBlackWritableOpaqueSurface)
{
    int32_t h = Create(3, 2);
    ASSERT_GT(h, 0);
    QmOffScreen* s = gfxSurfaceFromHandle(h);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(QmOffScreenGetWidth(h), 3);
    EXPECT_EQ(QmOffScreenGetHeight(h), 2);
    EXPECT_EQ(s->alphaKind, 0);
    EXPECT_EQ(s->writable, 1);
    EXPECT_EQ(s->alpha, QM_NO_ALPHA_PLANE);
    // Six consecutive values cover both rows: even with an odd width of 3 there is no padding
    // between rows.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s->pixels[i], 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->pixels) % 4, 0u);
}

TEST_F(GfxSurface, SizesThatOverflowOrPassTheImageMemoryAreRefused)
{
    struct Case {
        int32_t w, h;
    };
    // 65536 x 32768 x 2 wraps to 0 in 32 bits; 2048 x 2048 x 2 is the whole 8 MiB without the
    // header's charge
    for (Case c :
        { Case { 65536, 32768 }, Case { 0x7FFFFFFF, 0x7FFFFFFF }, Case { 0, 10 }, Case { 10, 0 },
            Case { -1, 10 }, Case { 10, -5 }, Case { 2048, 2048 }, Case { 1, 0x7FFFFFFF } })
        EXPECT_EQ(QmOffScreenCreate(c.w, c.h), -1) << c.w << " x " << c.h;
    // A refusal must leave no charge behind, even when it comes late in the creation.
    EXPECT_EQ(ImageMemTotal(), m_total);
    // 2048 x 2047 x 2 is 8,384,512 bytes, 4,096 short of 8 MiB. A 64 x 64 surface needs 8,192 for
    // its pixels alone, so it cannot fit beside this one.
    int32_t big = Create(2048, 2047);
    EXPECT_GT(big, 0);
    EXPECT_EQ(Create(64, 64), -1) << "the account is full";
}

TEST_F(GfxSurface, StaleForgedAndWrongTypeHandlesAreRefused)
{
    // Created without the fixture's Create because the test destroys this surface itself.
    int32_t h = QmOffScreenCreate(4, 4);
    ASSERT_GT(h, 0);
    int32_t context = QmGraphicsCreateContext(h);
    ASSERT_GT(context, 0);
    // Both handles are live here, so only the type check can turn them away.
    EXPECT_EQ(gfxSurfaceFromHandle(context), nullptr);
    EXPECT_EQ(gfxContextFromHandle(h), nullptr);
    // The surface is still alive while these are tried, so values close to its handle must fail on
    // their own account and not because the slot is empty.
    for (int32_t forged : { 0, -1, h + 1, h ^ (1 << 18), h + 4, 0x7FFFFFFC })
        EXPECT_EQ(gfxSurfaceFromHandle(forged), nullptr) << std::hex << forged;
    QmGraphicsDestroyContext(context);
    QmOffScreenDestroy(h);
    EXPECT_EQ(gfxSurfaceFromHandle(h), nullptr);
    EXPECT_EQ(QmOffScreenGetWidth(h), -1);
    QmOffScreenDestroy(h); // a second destroy finds nothing
    EXPECT_EQ(QmGraphicsCreateContext(h), -1);
    // The slot is used again under a new handle; the old one still finds nothing
    int32_t again = Create(2, 2);
    EXPECT_NE(again, h);
    EXPECT_EQ(gfxSurfaceFromHandle(h), nullptr);
}

TEST_F(GfxSurface, ContextKeepsColourAndClipAsGiven)
{
    int32_t h = Create(176, 208);
    int32_t context = QmGraphicsCreateContext(h);
    ASSERT_GT(context, 0);
    QmRect clip {};
    QmGraphicsGetClip(context, &clip);
    EXPECT_EQ(clip.width, 176);
    EXPECT_EQ(clip.height, 208);
    // The call returns the packed colour: 0x34, 0x56 and 0x78 become 6, 21 and 15, which is
    // 0x32AF. The context keeps all 32 bits as given, top byte included.
    EXPECT_EQ(QmGraphicsSetColor(context, 0x12345678), 0x32AF);
    QmGraphicsContext* c = gfxContextFromHandle(context);
    EXPECT_EQ(c->colour, 0x12345678u);
    EXPECT_EQ(c->target, gfxSurfaceFromHandle(h));
    QmGraphicsSetStrokeStyle(context, 1);
    EXPECT_EQ(QmGraphicsGetStrokeStyle(context), 1);

    QmRect given { -5, -5, 20, 20 };
    QmGraphicsSetClip(context, &given);
    QmGraphicsGetClip(context, &clip);
    EXPECT_EQ(clip.x, -5);
    EXPECT_EQ(clip.width, 20);
    QmOffScreen* target = c->target;
    GfxClip effective;
    // The stored clip stays unclipped; only the resolved one is cut to the surface. From -5 a
    // width of 20 ends at 15, so the edges are 0 and 15, the right one exclusive.
    EXPECT_EQ(gfxResolveTarget(target, &c->clip, effective), 1);
    EXPECT_EQ(effective.left, 0);
    EXPECT_EQ(effective.right, 15);
    EXPECT_EQ(effective.bottom, 15);
    QmRect negative { 0, 0, -1, 10 };
    // 0 means there is nothing to draw, while -1 further down means the target itself is refused.
    EXPECT_EQ(gfxResolveTarget(target, &negative, effective), 0);
    QmRect huge { 100, 100, 0x7FFFFFFF, 0x7FFFFFFF }; // x + width in 64 bits
    EXPECT_EQ(gfxResolveTarget(target, &huge, effective), 1);
    EXPECT_EQ(effective.right, 176);
    target->writable = 0;
    EXPECT_EQ(gfxResolveTarget(target, nullptr, effective), -1);
    // The fixture tracks surfaces only, so a context has to be destroyed by the test that made it.
    QmGraphicsDestroyContext(context);
}

// A 4 x 3 surface whose pixel (x, y) is 0x0841 * (x + 4 y + 1) (grey steps).
QmOffScreen* Steps(int32_t handle)
{
    // The handle must be live and its surface must hold at least 12 pixels; neither is checked
    // here.
    QmOffScreen* s = gfxSurfaceFromHandle(handle);
    for (int i = 0; i < 12; ++i)
        s->pixels[i] = static_cast<uint16_t>(0x0841 * (i + 1));
    return s;
}

// The expected 24-bit value of pixel i in Steps. The channels may differ slightly through
// widening: Grey(0) is 0x080808, but Grey(5) is 0x313031.
uint32_t Grey(int i) { return gfxWidenRGB565(static_cast<uint16_t>(0x0841 * (i + 1))); }

TEST_F(GfxSurface, GetARGBWithNegativeScanWritesOnlyTheRegionInsideTheArray)
{
    int32_t h = Create(4, 3);
    Steps(h);
    constexpr uint32_t kUntouched = 0x55555555;
    // Scan -4, length w x h: row 0 at out, row k at out - 4k
    std::vector<uint32_t> array(12, kUntouched);
    uint32_t* out = array.data() + 8;
    QmRect region { 0, 0, 4, 3 };
    // The 8 and 4 match the elements before `out` and from `out` on. Row 0 lands in array[8..11],
    // row 1 in [4..7] and row 2 in [0..3].
    ASSERT_EQ(QmOffScreenGetARGB(h, out, 8, 4, -4, &region), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out[x - 4 * y], 0xFF000000u | Grey(x + 4 * y));

    // A region of two rows with scan -5 in an array that has room above out for one row only:
    // the second row would land before the array and is not written
    std::vector<uint32_t> small(2 + 5 + 3, kUntouched);
    QmRect two { 1, 1, 3, 2 };
    // Row y = 1 goes to small[5..7] and row y = 2 five elements lower, to small[0..2]. The scan is
    // two wider than the region, so small[3] and small[8] lie in the gaps.
    ASSERT_EQ(QmOffScreenGetARGB(h, small.data() + 5, 5, 5, -5, &two), 0);
    EXPECT_EQ(small[5], 0xFF000000u | Grey(5));
    EXPECT_EQ(small[7], 0xFF000000u | Grey(7));
    EXPECT_EQ(small[0], 0xFF000000u | Grey(9));
    EXPECT_EQ(small[1], 0xFF000000u | Grey(10));
    EXPECT_EQ(small[2], 0xFF000000u | Grey(11));
    EXPECT_EQ(small[3], kUntouched);
    EXPECT_EQ(small[8], kUntouched);

    // A length shorter than the region: rows still come from the region, cut at the array's end
    std::vector<uint32_t> shortArray(6, kUntouched);
    ASSERT_EQ(QmOffScreenGetARGB(h, shortArray.data(), 0, 6, 4, &region), 0);
    // Row 0 fills four elements and row 1 gets the remaining two, so the last one is pixel (1, 1),
    // index 5.
    EXPECT_EQ(shortArray[5], 0xFF000000u | Grey(5));
    EXPECT_EQ(QmOffScreenGetARGB(h, out, 0, 4, -3, &region), -1) << "|scan| below the width";
    EXPECT_EQ(QmOffScreenGetARGB(h + 4, out, 0, 4, 4, &region), -1);
}

TEST_F(GfxSurface, ReadBackShiftsRegionsClippedAtTheLeftAndTop)
{
    QmOffScreen* s = Steps(Create(4, 3));
    constexpr uint32_t kUntouched = 0x55555555;
    std::vector<uint32_t> out(4 * 3, kUntouched);
    // Region (-1, -1, 3, 3) keeps the place of its clipped column and row
    ASSERT_EQ(gfxReadOffScreenARGB(out.data(), 4, s, -1, -1, 3, 3), 0);
    EXPECT_EQ(out[0], kUntouched);
    EXPECT_EQ(out[4], kUntouched);
    // Pixel (0, 0) lands one row and one column in, at 4 + 1 = 5. Unlike QmOffScreenGetARGB, this
    // call leaves the top byte zero.
    EXPECT_EQ(out[5], Grey(0));
    EXPECT_EQ(out[6], Grey(1));
    EXPECT_EQ(out[9], Grey(4));
    EXPECT_EQ(gfxReadOffScreenARGB(out.data(), 2, s, 0, 0, 3, 1), -1);
    EXPECT_EQ(gfxReadOffScreenARGB(out.data(), 4, nullptr, 0, 0, 3, 1), -1);
    EXPECT_EQ(gfxReadOffScreenARGB(out.data(), 4, s, 0, 0, -1, 1), -1);
    // A region wholly outside the surface is a success that copies nothing; a stride below the
    // width, no surface or a negative width gives -1.
    EXPECT_EQ(gfxReadOffScreenARGB(out.data(), 4, s, 9, 9, 2, 2), 0);
}

TEST_F(GfxSurface, ImageReadBackTakesAlphaFromKindAndPlane)
{
    QmOffScreen* s = gfxSurfaceFromHandle(Create(4, 1));
    uint8_t plane[4] = { 0, 1, 31, 0x85 };
    // The surface only borrows this local array, so the plane must be detached before the test
    // returns and TearDown destroys the surface.
    s->alpha = plane;
    uint32_t out[4];
    struct Case {
        int32_t kind;
        uint32_t alpha[4];
    };
    // Kind 0 ignores the plane, kind 1 makes any non-zero byte opaque, and kind 2 scales levels by
    // 8 (31 gives 0xF8) and reads a byte with the top bit set as opaque.
    for (Case c : { Case { 0, { 0xFF, 0xFF, 0xFF, 0xFF } }, Case { 1, { 0, 0xFF, 0xFF, 0xFF } },
             Case { 2, { 0, 0x08, 0xF8, 0xFF } } }) {
        s->alphaKind = c.kind;
        ASSERT_EQ(gfxReadImageARGB(out, 4, s, 0, 0, 4, 1), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i] >> 24, c.alpha[i]) << "kind " << c.kind << " byte " << i;
    }
    s->alpha = QM_NO_ALPHA_PLANE;
    s->alphaKind = 0;
}

TEST_F(GfxSurface, WriteARGBStoresLevelsAndRunMarks)
{
    QmOffScreen* s = gfxSurfaceFromHandle(Create(5, 2));
    std::vector<uint8_t> plane(10, 0x11);
    s->alpha = plane.data();
    s->alphaKind = 2;
    // Alpha is cut to five bits: 0xF7 gives level 30, while 0xF8 reaches 31 and counts as opaque.
    // The two opaque neighbours therefore become run marks 0x82 and 0x81, each counting itself.
    const uint32_t argb[] = { 0xF7FF0000, 0xF800FF00, 0xFF0000FF, 0x00123456, 0x80FFFFFF };
    QmRect clip { 0, 0, 5, 1 };
    ASSERT_EQ(gfxWriteARGB(s, &clip, 0, 0, argb, 5, 1, 1), 0);
    EXPECT_EQ(plane[0], 30);
    EXPECT_EQ(plane[1], 0x82);
    EXPECT_EQ(plane[2], 0x81);
    EXPECT_EQ(plane[3], 0);
    EXPECT_EQ(plane[4], 16);
    EXPECT_EQ(plane[5], 0x11) << "the clip keeps row 1";
    EXPECT_EQ(s->pixels[0], 0xF800);
    // The colour is stored even where alpha is 0.
    EXPECT_EQ(s->pixels[3], gfxPackRGB565(0x123456));
    // Without alpha processing every byte is opaque; a clipped write starts inside the source
    ASSERT_EQ(gfxWriteARGB(s, nullptr, -3, 1, argb, 5, 1, 0), 0);
    // With x = -3 the first three source pixels fall off the left edge, so argb[3] lands at column
    // 0 of row 1, which is index 5.
    EXPECT_EQ(s->pixels[5], gfxPackRGB565(argb[3]));
    EXPECT_EQ(plane[5], 0xFF);
    EXPECT_EQ(plane[7], 0x11);
    s->writable = 0;
    EXPECT_EQ(gfxWriteARGB(s, nullptr, 0, 0, argb, 5, 1, 0), -1);
    s->alpha = QM_NO_ALPHA_PLANE;
    s->alphaKind = 0;
}

TEST(GfxAlphaPlane, MarkOpaqueRunsCountsToTheRightAndCapsAt127)
{
    std::vector<uint8_t> row { 255, 255, 0, 255, 255, 255, 5, 255, 255, 255 };
    gfxMarkOpaqueRuns(row.data(), 10, 1);
    EXPECT_EQ(row, (std::vector<uint8_t> { 0x82, 0x81, 0, 0x83, 0x82, 0x81, 5, 0x83, 0x82, 0x81 }));
    // In each row a level is followed by 130 opaque bytes. The first has 130 to go and is capped
    // at 127 (0xFF), the fourth has exactly 127, the fifth 126 (0xFE) and the last 1 (0x81).
    std::vector<uint8_t> run(2 * 131, 0x80);
    run[0] = run[131] = 7;
    gfxMarkOpaqueRuns(run.data(), 131, 2);
    for (int r = 0; r < 2; ++r) {
        const uint8_t* p = &run[r * 131 + 1];
        EXPECT_EQ(p[0], 0xFF);
        EXPECT_EQ(p[3], 0xFF);
        EXPECT_EQ(p[4], 0xFE);
        EXPECT_EQ(p[129], 0x81);
        EXPECT_EQ(run[r * 131], 7);
    }
}

} // namespace
