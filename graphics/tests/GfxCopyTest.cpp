// Region copies against pixman: the eight transforms as SRC with the same matrices and the
// nearest filter, on clipped and partly outside destinations; keyed and ARGB sources carry
// their alpha through pixman beside the pixel so that the geometry of both comes from it.
// Self-copies against copies from a snapshot, and the blends on their worked values.
#include "graphics/GfxCopy.h"

#include "graphics/GfxLoops.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

using PixmanImage = std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)>;

// A test surface that owns its buffers, with a record pointing into them. The contents follow from
// the seed, so two surfaces of equal size, seed and kind are equal.
struct Surface {
    // The alpha vector exists for kind 0 too, filled with 0xFF, although the record then carries
    // the marker. Carried reads that vector directly whatever the kind.
    Surface(int32_t w, int32_t h, uint32_t seed, int32_t kind = 0)
        : pixels(static_cast<size_t>(w) * h)
        , alpha(static_cast<size_t>(w) * h, 0xFF)
    {
        std::mt19937 rng(seed);
        for (auto& p : pixels)
            p = static_cast<uint16_t>(rng());
        // The record borrows the vectors' storage, so neither vector may be resized after this.
        record
            = QmOffScreen { pixels.data(), w, h, kind, 1, kind ? alpha.data() : QM_NO_ALPHA_PLANE };
        if (kind == 1)
            // Shown where non-zero: full bytes, clear ones, and bytes 1 to 127 (the imaging
            // factory's raw alpha)
            for (auto& a : alpha) {
                // Of four draws two give opaque, one gives clear and one gives a byte from 1 to
                // 127.
                const uint32_t k = rng() % 4;
                a = k < 2 ? 0xFF : k == 2 ? 0 : static_cast<uint8_t>(1 + rng() % 127);
            }
        if (kind == 2) {
            // Opaque runs, transparent pixels and levels, some above the writers' 30
            for (auto& a : alpha) {
                // Of six draws two give opaque, one gives clear and three give a level from 1 to
                // 40. Levels above 31 reach the clamp in Blend5.
                uint32_t k = rng() % 6;
                a = k < 2 ? 0xFF : k == 2 ? 0 : static_cast<uint8_t>(1 + rng() % 40);
            }
            // Puts the run counts into the opaque bytes, as gfxWriteARGB does for a plane it has
            // processed.
            gfxMarkOpaqueRuns(alpha.data(), w, h);
        }
    }
    // A member-wise copy would leave the record pointing at the other surface's buffers, and a
    // snapshot would then change along with its original. Kind 0 keeps the marker it copied.
    Surface(const Surface& other)
        : pixels(other.pixels)
        , alpha(other.alpha)
        , record(other.record)
    {
        record.pixels = pixels.data();
        if (record.alphaKind)
            record.alpha = alpha.data();
    }
    QmOffScreen* operator->() { return &record; }
    QmOffScreen* get() { return &record; }

    std::vector<uint16_t> pixels;
    std::vector<uint8_t> alpha;
    QmOffScreen record;
};

// pixman wants strides of whole words: images are copied through padded buffers.
template <typename T> struct Padded {
    // The stride counts elements, with rows rounded up to four bytes. For 13 pixels of 16 bits, 26
    // bytes become 28, a stride of 14; for 32-bit elements it equals the width. The data starts
    // zeroed, which the drawn markers rely on.
    Padded(int32_t w, int32_t h)
        : width(w)
        , stride((w * int32_t(sizeof(T)) + 3) / 4 * 4 / int32_t(sizeof(T)))
        , data(static_cast<size_t>(stride) * h)
    {
    }
    T& at(int32_t x, int32_t y) { return data[static_cast<size_t>(y) * stride + x]; }
    // pixman works directly on this storage without copying or owning it. A composite therefore
    // shows up in data, and the buffer must outlive the image.
    PixmanImage Image(pixman_format_code_t format)
    {
        return PixmanImage(
            pixman_image_create_bits(format, width, int32_t(data.size()) / stride,
                reinterpret_cast<uint32_t*>(data.data()), stride * int32_t(sizeof(T))),
            pixman_image_unref);
    }
    int32_t width;
    int32_t stride;
    std::vector<T> data;
};

// A rectangle in source coordinates, before the transform. Transforms 4 to 7 swap its width and
// height at the destination.
struct Region {
    int32_t sx, sy, w, h;
};

// Destination pixel (u, v) relative to (x, y) samples the source at M (u, v).
pixman_transform_t Matrix(int32_t t, const Region& r)
{
    // Row t holds a, b, c, d of sx = a*u + b*v and sy = c*u + d*v. The first four rows keep or
    // mirror the axes, the last four exchange them.
    static const int kCoeffs[8][4] = { { 1, 0, 0, 1 }, { 1, 0, 0, -1 }, { -1, 0, 0, 1 },
        { -1, 0, 0, -1 }, { 0, 1, 1, 0 }, { 0, 1, -1, 0 }, { 0, -1, 1, 0 }, { 0, -1, -1, 0 } };
    const int* k = kCoeffs[t];
    // An axis that runs backwards starts at the far edge of the region. With sx 2 and width 7
    // under transform 2, the centre of destination column 0 maps to 9 - 0.5 = 8.5, which is column
    // 8, the region's last.
    int32_t cx = r.sx + (k[0] < 0 || k[1] < 0 ? r.w : 0);
    int32_t cy = r.sy + (k[2] < 0 || k[3] < 0 ? r.h : 0);
    pixman_transform_t m;
    pixman_transform_init_identity(&m);
    m.matrix[0][0] = pixman_int_to_fixed(k[0]);
    m.matrix[0][1] = pixman_int_to_fixed(k[1]);
    m.matrix[0][2] = pixman_int_to_fixed(cx);
    m.matrix[1][0] = pixman_int_to_fixed(k[2]);
    m.matrix[1][1] = pixman_int_to_fixed(k[3]);
    m.matrix[1][2] = pixman_int_to_fixed(cy);
    return m;
}

// Composites `src` onto `dst` by SRC under transform t, within the clip.
void PixmanSrc(pixman_image_t* src, pixman_image_t* dst, int32_t t, const Region& r, int32_t x,
    int32_t y, const std::optional<QmRect>& clip)
{
    pixman_transform_t m = Matrix(t, r);
    pixman_image_set_transform(src, &m);
    // Nearest sampling takes one source pixel unmixed. This matters for Carried, whose words are
    // not colours and would be ruined by interpolation.
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_region32_t region;
    if (clip) {
        pixman_region32_init_rect(&region, clip->x, clip->y, clip->width, clip->height);
        pixman_image_set_clip_region32(dst, &region);
        // pixman keeps its own copy of the clip region, so the local one can be released at once.
        pixman_region32_fini(&region);
    }
    // A 7 x 5 region covers 5 x 7 destination pixels when the axes are exchanged.
    int32_t dw = t >= 4 ? r.h : r.w, dh = t >= 4 ? r.w : r.h;
    // The source offset is 0,0 because the matrix already carries the region's position.
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, x, y, dw, dh);
}

// The source's pixel and alpha byte in one x8r8g8b8-shaped word (top byte 0xFF), sent through
// pixman into a cleared buffer: after the composite a word with top byte 0 was not drawn.
Padded<uint32_t> Carried(Surface& src, const QmOffScreen& target, int32_t t, const Region& r,
    int32_t x, int32_t y, const std::optional<QmRect>& clip)
{
    Padded<uint32_t> in(src->width, src->height);
    for (int32_t j = 0; j < src->height; ++j)
        for (int32_t i = 0; i < src->width; ++i) {
            size_t k = static_cast<size_t>(j) * src->width + i;
            // For example pixel 0xF800 with alpha byte 0x10 travels as 0xFF10F800.
            in.at(i, j) = 0xFF000000u | uint32_t(src.alpha[k]) << 16 | src.pixels[k];
        }
    Padded<uint32_t> out(target.width, target.height);
    // Both sides have the same 32-bit format, so SRC moves the words without converting them.
    auto a = in.Image(PIXMAN_a8r8g8b8);
    auto b = out.Image(PIXMAN_a8r8g8b8);
    PixmanSrc(a.get(), b.get(), t, r, x, y, clip);
    return out;
}

// The expected kind 2 blend, written out on its own, so the copy is checked against the formula
// and not against its own helpers.
uint16_t Blend5(uint16_t d, uint16_t s, uint32_t level)
{
    level = level > 31 ? 31 : level;
    auto f = [&](int shift, uint32_t mask) {
        // The weights add up to 31 but the sum is divided by 32. White under black at level 16
        // gives 31 * 15 = 465, and 465 >> 5 = 14; in green 63 * 15 = 945 gives 29.
        return ((((d >> shift) & mask) * (31 - level) + ((s >> shift) & mask) * level) >> 5)
            << shift;
    };
    return static_cast<uint16_t>(f(11, 0x1F) | f(5, 0x3F) | f(0, 0x1F));
}

// Where a copy lands, with an optional clip in destination coordinates.
struct Placement {
    int32_t x, y;
    std::optional<QmRect> clip;
};

// For a 13 x 9 source: the whole of it, an inner part, its last pixel alone, and a narrow strip of
// full height.
const Region kRegions[] = { { 0, 0, 13, 9 }, { 2, 1, 7, 5 }, { 12, 8, 1, 1 }, { 4, 0, 3, 9 } };
// For a 20 x 17 destination: the corner, an inner position, cut off at the top left, running over
// the bottom right, a clip inside the destination, and a clip that reaches outside it.
const Placement kPlacements[] = { { 0, 0, std::nullopt }, { 5, 3, std::nullopt },
    { -3, -2, std::nullopt }, { 15, 12, std::nullopt }, { 4, 2, QmRect { 2, 3, 10, 6 } },
    { -1, 1, QmRect { -5, -5, 8, 8 } } };

std::string Name(int32_t t, const Region& r, const Placement& p)
{
    return "transform " + std::to_string(t) + " region " + std::to_string(r.sx) + ","
        + std::to_string(r.sy) + " " + std::to_string(r.w) + "x" + std::to_string(r.h) + " at "
        + std::to_string(p.x) + "," + std::to_string(p.y) + (p.clip ? " clipped" : "");
}

// The pointer leads into the placement itself, so it is good as long as that object lives. The
// loops take placements by value because the parameter is not const.
QmRect* ClipOf(Placement& p) { return p.clip ? &*p.clip : nullptr; }

TEST(GfxDrawRegion, EveryTransformMatchesPixmanSrc)
{
    Surface src(13, 9, 1);
    for (int32_t t = 0; t < 8; ++t)
        for (const Region& r : kRegions)
            for (Placement p : kPlacements) {
                // Made anew from the same seed for each case, so one case cannot hide an error of
                // the one before.
                Surface dst(20, 17, 2);
                Padded<uint16_t> want(20, 17);
                for (int32_t j = 0; j < 17; ++j)
                    for (int32_t i = 0; i < 20; ++i)
                        want.at(i, j) = dst.pixels[j * 20 + i];
                Padded<uint16_t> in(13, 9);
                for (int32_t j = 0; j < 9; ++j)
                    for (int32_t i = 0; i < 13; ++i)
                        in.at(i, j) = src.pixels[j * 13 + i];
                // RGB565 on both sides, so pixman copies the pixels without conversion.
                auto a = in.Image(PIXMAN_r5g6b5);
                auto b = want.Image(PIXMAN_r5g6b5);
                PixmanSrc(a.get(), b.get(), t, r, p.x, p.y, p.clip);
                ASSERT_EQ(gfxDrawRegion(
                              dst.get(), ClipOf(p), p.x, p.y, src.get(), r.sx, r.sy, r.w, r.h, t),
                    0);
                // The comparison covers the whole destination, so a write outside the region or
                // the clip fails as well.
                for (int32_t j = 0; j < 17; ++j)
                    for (int32_t i = 0; i < 20; ++i)
                        ASSERT_EQ(dst.pixels[j * 20 + i], want.at(i, j))
                            << Name(t, r, p) << " pixel " << i << "," << j;
            }
}

TEST(GfxDrawRegion, KeyedSourcesMatchPixmanGeometryWithTheirAlphaRule)
{
    for (int32_t kind : { 0, 1, 2 }) {
        Surface src(13, 9, 3, kind);
        for (int32_t t = 0; t < 8; ++t)
            for (const Region& r : kRegions)
                for (Placement p : kPlacements) {
                    Surface dst(20, 17, 4);
                    // Keeps the destination as it was, which is needed for undrawn pixels and as
                    // the lower layer of the blend.
                    Surface before = dst;
                    Padded<uint32_t> carried = Carried(src, dst.record, t, r, p.x, p.y, p.clip);
                    ASSERT_EQ(gfxDrawRegionKeyed(dst.get(), ClipOf(p), p.x, p.y, src.get(), r.sx,
                                  r.sy, r.w, r.h, t),
                        0);
                    for (int32_t j = 0; j < 17; ++j)
                        for (int32_t i = 0; i < 20; ++i) {
                            uint32_t c = carried.at(i, j);
                            uint16_t d = before.pixels[j * 20 + i];
                            uint16_t s = static_cast<uint16_t>(c);
                            uint8_t a = static_cast<uint8_t>(c >> 16);
                            uint16_t want = d;
                            // A non-zero top byte means that pixman drew here. Then kind 0 and
                            // bytes with bit 7 take the source, byte 0 keeps the destination, and
                            // a byte from 1 to 127 shows the source for kind 1 and blends it for
                            // kind 2.
                            if (c >> 24)
                                want = kind == 0 || (a & 0x80) ? s
                                    : a == 0                   ? d
                                    : kind == 1                ? s
                                                               : Blend5(d, s, a);
                            ASSERT_EQ(dst.pixels[j * 20 + i], want)
                                << "kind " << kind << " " << Name(t, r, p) << " pixel " << i << ","
                                << j;
                        }
                }
    }
}

TEST(GfxDrawRegion, RefusesBadRegionsAndLeavesNonOpaqueSourcesToTheKeyedCopy)
{
    Surface src(13, 9, 5), dst(20, 17, 6);
    Surface before = dst;
    // The first four regions each cross one edge of the source. In the last, 0x7FFFFFF0 + 0x20
    // wraps to a negative number in 32 bits, so a bounds test on a 32-bit sum would let it
    // through.
    for (Region r : { Region { -1, 0, 2, 2 }, Region { 0, -1, 2, 2 }, Region { 12, 0, 2, 1 },
             Region { 0, 8, 1, 2 }, Region { 0x7FFFFFF0, 0, 0x20, 1 } }) {
        EXPECT_EQ(gfxDrawRegion(dst.get(), nullptr, 0, 0, src.get(), r.sx, r.sy, r.w, r.h, 0), -1);
        EXPECT_EQ(
            gfxDrawRegionKeyed(dst.get(), nullptr, 0, 0, src.get(), r.sx, r.sy, r.w, r.h, 0), -1);
    }
    EXPECT_EQ(gfxDrawRegion(dst.get(), nullptr, 0, 0, nullptr, 0, 0, 1, 1, 0), -1);
    // Transforms run from 0 to 7, so 8 is the first value to be refused.
    EXPECT_EQ(gfxDrawRegion(dst.get(), nullptr, 0, 0, src.get(), 0, 0, 1, 1, 8), -1);
    // An empty region is no error: it returns 0 and draws nothing.
    EXPECT_EQ(gfxDrawRegion(dst.get(), nullptr, 0, 0, src.get(), 0, 0, 0, 5, 0), 0);
    Surface keyed(13, 9, 7, 2);
    // A source with alpha is turned away with 0, not -1. That nothing was drawn shows only in the
    // pixel comparison below, which also covers the refused calls above.
    EXPECT_EQ(gfxDrawRegion(dst.get(), nullptr, 0, 0, keyed.get(), 0, 0, 13, 9, 0), 0);
    EXPECT_EQ(gfxCopySurface(dst.get(), nullptr, 0, 0, keyed.get()), 0);
    EXPECT_EQ(dst.pixels, before.pixels);
    // Cleared after the comparison, so that the earlier refusals are due to their own arguments
    // and not to a read-only destination.
    dst->writable = 0;
    EXPECT_EQ(gfxDrawRegion(dst.get(), nullptr, 0, 0, src.get(), 0, 0, 1, 1, 0), -1);
    EXPECT_EQ(gfxCopySurface(dst.get(), nullptr, 0, 0, src.get()), -1);
}

TEST(GfxDrawRegion, BlendsOnTheWorkedValues)
{
    // Level 16, black over white: 14 in red and blue, 29 in green, plain and transformed
    Surface src(2, 2, 0, 2), dst(2, 2, 0);
    std::fill(src.pixels.begin(), src.pixels.end(), 0x0000);
    std::fill(src.alpha.begin(), src.alpha.end(), 16);
    // One transform that keeps the axes and one that exchanges them. The destination is refilled
    // for both, since a blend builds on what is there.
    for (int32_t t : { 0, 5 }) {
        std::fill(dst.pixels.begin(), dst.pixels.end(), 0xFFFF);
        ASSERT_EQ(gfxDrawRegionKeyed(dst.get(), nullptr, 0, 0, src.get(), 0, 0, 2, 2, t), 0);
        EXPECT_EQ(dst.pixels[3], (14 << 11) | (29 << 5) | 14) << t;
    }
    // Alpha 0x80 red over black: 127 in red, packed to 0x7800
    const uint32_t red = 0x80FF0000;
    // The 2 is the alpha kind, which makes the source blend by its top byte.
    GfxArgbSource argb { &red, 1, 1, 2, 0 };
    std::fill(dst.pixels.begin(), dst.pixels.end(), 0x0000);
    ASSERT_EQ(gfxDrawARGB(dst.get(), nullptr, 1, 1, &argb, 0, 0, 1, 1, 0), 0);
    // Index 3 is pixel 1,1 of the 2 x 2 destination. 255 * 128 >> 8 = 127, then 127 >> 3 = 15, and
    // 15 << 11 = 0x7800.
    EXPECT_EQ(dst.pixels[3], 0x7800);
    EXPECT_EQ(dst.pixels[0], 0x0000);
}

TEST(GfxDrawARGB, EveryKindMatchesPixmanGeometryAndTheColourRule)
{
    // Widths up to 70 at odd and even destination columns for the row converter, then every
    // transform on a small block
    std::mt19937 rng(9);
    // Rows of 71 values are one longer than the widest region, so the source stride differs from
    // the width in each case.
    std::vector<uint32_t> values(71 * 3);
    for (auto& v : values)
        v = rng();
    for (int32_t width = 0; width <= 70; ++width)
        for (int32_t x : { 0, 1 }) {
            GfxArgbSource src { values.data(), 71, 3, 0, 0 };
            // With 72 columns, 70 pixels drawn from column 1 still leave one column on the right
            // that must stay unchanged.
            Surface dst(72, 3, 10);
            Padded<uint16_t> want(72, 3);
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 72; ++i)
                    want.at(i, j) = dst.pixels[j * 72 + i];
            Padded<uint32_t> in(71, 3);
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 71; ++i)
                    in.at(i, j) = values[j * 71 + i];
            // This format ignores the top byte, as kind 0 must, although the values have random
            // alpha.
            auto a = in.Image(PIXMAN_x8r8g8b8);
            auto b = want.Image(PIXMAN_r5g6b5);
            // For width 0 the expected image stays a plain copy of the destination: the call has
            // to succeed and change nothing.
            if (width > 0)
                PixmanSrc(a.get(), b.get(), 0, Region { 0, 0, width, 3 }, x, 0, std::nullopt);
            ASSERT_EQ(gfxDrawARGB(dst.get(), nullptr, x, 0, &src, 0, 0, width, 3, 0), 0);
            for (int32_t j = 0; j < 3; ++j)
                for (int32_t i = 0; i < 72; ++i)
                    ASSERT_EQ(dst.pixels[j * 72 + i], want.at(i, j))
                        << "width " << width << " at " << x;
        }
    for (int32_t kind : { 0, 1, 2 })
        for (int32_t t = 0; t < 8; ++t)
            for (Placement p : kPlacements) {
                Region r { 2, 1, 7, 5 };
                std::vector<uint32_t> block(13 * 9);
                for (auto& v : block) {
                    v = rng();
                    uint32_t k = rng() % 4;
                    // A quarter of the values get alpha 0 and a quarter 0xFF. Random bytes alone
                    // would seldom hit these two ends, where the rules change.
                    v = (v & 0xFFFFFF) | (k == 0 ? 0 : k == 1 ? 0xFF000000u : v & 0xFF000000u);
                }
                GfxArgbSource src { block.data(), 13, 9, kind, 0 };
                Surface dst(20, 17, 11);
                Surface before = dst;
                Padded<uint32_t> in(13, 9), out(20, 17);
                for (int32_t j = 0; j < 9; ++j)
                    for (int32_t i = 0; i < 13; ++i)
                        in.at(i, j) = block[j * 13 + i];
                // The values' alpha would be lost in a cleared target: carry a drawn marker in
                // a second pass over a copy whose alpha is forced opaque
                Padded<uint32_t> mark(13, 9), marked(20, 17);
                for (size_t k = 0; k < mark.data.size(); ++k)
                    mark.data[k] = 0xFF000000u;
                {
                    // Both passes use the same transform, placement and clip, so a word in marked
                    // tells whether the word at the same place in out was drawn.
                    auto a = in.Image(PIXMAN_a8r8g8b8), b = out.Image(PIXMAN_a8r8g8b8);
                    PixmanSrc(a.get(), b.get(), t, r, p.x, p.y, p.clip);
                    auto c = mark.Image(PIXMAN_a8r8g8b8), d = marked.Image(PIXMAN_a8r8g8b8);
                    PixmanSrc(c.get(), d.get(), t, r, p.x, p.y, p.clip);
                }
                ASSERT_EQ(
                    gfxDrawARGB(dst.get(), ClipOf(p), p.x, p.y, &src, r.sx, r.sy, r.w, r.h, t), 0);
                for (int32_t j = 0; j < 17; ++j)
                    for (int32_t i = 0; i < 20; ++i) {
                        uint16_t d = before.pixels[j * 20 + i];
                        uint32_t v = out.at(i, j);
                        uint32_t alpha = v >> 24;
                        uint16_t want = d;
                        // Needed because a drawn value with alpha 0 and colour 0 looks the same in
                        // out as a place that was not drawn.
                        if (marked.at(i, j)) {
                            if (kind == 0 || alpha == 0xFF || (kind == 1 && alpha))
                                want = gfxPackRGB565(v);
                            else if (kind == 2 && alpha) {
                                // ARGB blends are worked out in 8 bits per channel: the
                                // destination is widened, mixed and packed again, unlike the 5-bit
                                // levels of Blend5.
                                uint32_t w = gfxWidenRGB565(d), mix = 0;
                                for (int shift : { 0, 8, 16 }) {
                                    uint32_t dc = (w >> shift) & 0xFF, sc = (v >> shift) & 0xFF;
                                    // Weights of 255 in total are divided by 256. Source 0 with
                                    // alpha 0x40 over 255 gives 255 * 191 = 48705, and 48705 >> 8
                                    // = 190.
                                    mix |= ((dc * (255 - alpha) + sc * alpha) >> 8) << shift;
                                }
                                want = gfxPackRGB565(mix);
                            }
                        }
                        ASSERT_EQ(dst.pixels[j * 20 + i], want)
                            << "kind " << kind << " " << Name(t, r, p) << " pixel " << i << ","
                            << j;
                    }
            }
}

TEST(GfxCopySurface, SelfCopiesEqualCopiesFromASnapshot)
{
    // The offsets move the surface onto itself in both directions on both axes, so source and
    // destination overlap. A copy in the wrong order would read pixels it had already overwritten.
    for (int32_t dy = -4; dy <= 4; dy += 2)
        for (int32_t dx : { -5, -1, 0, 1, 2, 7 })
            for (bool clipped : { false, true }) {
                Surface s(23, 11, 12);
                Surface snapshot = s;
                Surface want = s;
                QmRect clip { 1, 2, 15, 6 };
                const QmRect* c = clipped ? &clip : nullptr;
                // The expected result comes from a source that shares no memory with its
                // destination, so the order of copying cannot affect it.
                ASSERT_EQ(gfxCopySurface(want.get(), c, dx, dy, snapshot.get()), 0);
                ASSERT_EQ(gfxCopySurface(s.get(), c, dx, dy, s.get()), 0);
                ASSERT_EQ(s.pixels, want.pixels) << dx << "," << dy << (clipped ? " clipped" : "");
            }
}

TEST(GfxCopySurface, TilesAndPartlyVisibleSourcesMatchPixman)
{
    // Square sources of several sizes, with 15 as the odd one. The placements show the source
    // whole, cut off at the left, and cut by a clip; in the last, sides from 12 up run past the
    // clip.
    for (int32_t side : { 8, 12, 16, 32, 64, 15 })
        for (Placement p : { Placement { 3, 5, std::nullopt }, Placement { -4, 2, std::nullopt },
                 Placement { 10, 10, QmRect { 0, 0, 20, 20 } } }) {
            // With 81 x 70 even the largest source fits at 3,5: it ends before column 67 and row
            // 69.
            Surface src(side, side, side), dst(81, 70, 13);
            Padded<uint16_t> in(side, side), want(81, 70);
            for (int32_t j = 0; j < side; ++j)
                for (int32_t i = 0; i < side; ++i)
                    in.at(i, j) = src.pixels[j * side + i];
            for (int32_t j = 0; j < 70; ++j)
                for (int32_t i = 0; i < 81; ++i)
                    want.at(i, j) = dst.pixels[j * 81 + i];
            auto a = in.Image(PIXMAN_r5g6b5), b = want.Image(PIXMAN_r5g6b5);
            // Transform 0 over the full source is a plain copy, which is what gfxCopySurface must
            // produce.
            PixmanSrc(a.get(), b.get(), 0, Region { 0, 0, side, side }, p.x, p.y, p.clip);
            ASSERT_EQ(gfxCopySurface(dst.get(), ClipOf(p), p.x, p.y, src.get()), 0);
            for (int32_t j = 0; j < 70; ++j)
                for (int32_t i = 0; i < 81; ++i)
                    ASSERT_EQ(dst.pixels[j * 81 + i], want.at(i, j)) << "side " << side;
        }
}

} // namespace
