// The pixel loops against plain scalar loops: every width up to 70 at every placement within a
// 16-byte group, with guard pixels around each run, and the keyed copy on marked planes whose
// runs and transparent stretches reach past the end of the copied rows.
#include "graphics/GfxLoops.h"

#include "graphics/GfxColour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint16_t kGuard = 0xA5A5;
constexpr int kMaxWidth = 70;
constexpr int kAlignments = 8; // pixels per 16 bytes

std::vector<uint16_t> Random16(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint16_t> v(n);
    for (auto& p : v)
        p = static_cast<uint16_t>(rng());
    return v;
}

TEST(GfxLoops, FillsWriteExactlyTheirSpan)
{
    for (auto fill : { gfxFillSpan16, gfxFillSpan16Wide }) {
        for (int offset = 0; offset < kAlignments; ++offset) {
            // Past 256 the wide fill takes its longest stores
            for (int count = -1; count <= 600; ++count) {
                std::vector<uint16_t> buffer(offset + 620, kGuard);
                fill(buffer.data() + offset, 0x1234, count);
                for (int i = 0; i < static_cast<int>(buffer.size()); ++i) {
                    bool inside = i >= offset && i < offset + count;
                    ASSERT_EQ(buffer[i], inside ? 0x1234 : kGuard)
                        << "offset " << offset << " count " << count << " index " << i;
                }
            }
        }
    }
}

TEST(GfxLoops, RectCopyMatchesScalarAtEveryAlignmentAndSkip)
{
    constexpr int kRows = 3;
    for (int dstOffset = 0; dstOffset < kAlignments; ++dstOffset) {
        for (int srcOffset = 0; srcOffset < kAlignments; ++srcOffset) {
            for (int width = 0; width <= kMaxWidth; ++width) {
                // Row lengths of both parities: the skips are the pixels between rows
                int dstRow = width + 3, srcRow = width + (width & 1) + 2;
                auto src = Random16(srcOffset + kRows * srcRow, width * 64 + srcOffset);
                std::vector<uint16_t> got(dstOffset + kRows * dstRow + 4, kGuard);
                std::vector<uint16_t> want = got;
                gfxCopyRect16(got.data() + dstOffset, src.data() + srcOffset, width, kRows,
                    dstRow - width, srcRow - width);
                for (int r = 0; r < kRows; ++r)
                    for (int i = 0; i < width; ++i)
                        want[dstOffset + r * dstRow + i] = src[srcOffset + r * srcRow + i];
                ASSERT_EQ(got, want)
                    << "width " << width << " offsets " << dstOffset << "/" << srcOffset;
            }
        }
    }
}

TEST(GfxLoops, TilesMatchScalarForOddAndEvenRowLengths)
{
    struct Tile {
        int side;
        void (*copy)(uint16_t*, const uint16_t*, int32_t);
    };
    for (Tile tile : { Tile { 8, gfxCopyTile8 }, Tile { 12, gfxCopyTile12 },
             Tile { 16, gfxCopyTile16 }, Tile { 32, gfxCopyTile32 }, Tile { 64, gfxCopyTile64 } }) {
        int n = tile.side;
        auto src = Random16(n * n, n);
        for (int rowLength : { n, n + 1, n + 7, 2 * n }) {
            for (int offset : { 0, 1, 3 }) {
                std::vector<uint16_t> got(offset + rowLength * n + 8, kGuard);
                std::vector<uint16_t> want = got;
                tile.copy(got.data() + offset, src.data(), rowLength);
                for (int r = 0; r < n; ++r)
                    std::memcpy(&want[offset + r * rowLength], &src[r * n], n * 2);
                ASSERT_EQ(got, want) << "side " << n << " row " << rowLength;
            }
        }
    }
}

TEST(GfxLoops, XrgbConversionMatchesTheColourRule)
{
    std::mt19937 rng(7);
    for (int offset = 0; offset < kAlignments; ++offset) {
        for (int count = 0; count <= kMaxWidth; ++count) {
            std::vector<uint32_t> src(count + offset);
            for (auto& v : src)
                v = rng();
            std::vector<uint16_t> got(offset + count + 2, kGuard);
            std::vector<uint16_t> want = got;
            gfxXrgbToRgb565(got.data() + offset, src.data() + offset, count);
            for (int i = 0; i < count; ++i)
                want[offset + i] = gfxPackRGB565(src[offset + i]);
            ASSERT_EQ(got, want) << "count " << count << " offset " << offset;
        }
    }
}

// Per pixel, as the marks promise: opaque copies, 0 skips, a level blends (at most 31).
uint16_t KeyedPixel(uint16_t d, uint16_t s, uint8_t a)
{
    if (a & 0x80)
        return s;
    if (a == 0)
        return d;
    uint32_t l = a > 31 ? 31 : a;
    auto field = [&](int shift, uint32_t mask) {
        return ((((d >> shift) & mask) * (31 - l) + ((s >> shift) & mask) * l) >> 5) << shift;
    };
    return static_cast<uint16_t>(field(11, 0x1F) | field(5, 0x3F) | field(0, 0x1F));
}

TEST(GfxLoops, KeyedBlitMatchesPerPixelRuleOnClippedRegions)
{
    // A marked 40 x 6 plane of opaque runs, transparent stretches and levels (some above 31);
    // sub-regions cut runs and stretches at their right edge, where the walk must stop
    constexpr int kW = 40, kH = 6;
    std::mt19937 rng(11);
    std::vector<uint8_t> plane(kW * kH);
    for (auto& a : plane) {
        int k = rng() % 8;
        a = k < 3 ? 0xFF : k < 6 ? 0 : static_cast<uint8_t>(1 + rng() % 60);
    }
    // The last row ends in a transparent stretch: its skip must not run off the plane
    for (int i = kW - 12; i < kW; ++i)
        plane[(kH - 1) * kW + i] = 0;
    for (int y = 0; y < kH; ++y) {
        uint8_t* row = &plane[y * kW];
        int n = 0;
        for (int x = kW - 1; x >= 0; --x) {
            n = (row[x] & 0x80) ? n + 1 : 0;
            if (row[x] & 0x80)
                row[x] = static_cast<uint8_t>(0x80 | (n > 127 ? 127 : n));
        }
    }
    auto src = Random16(kW * kH, 3);
    for (int sx : { 0, 1, 5 }) {
        for (int width : { 0, 1, 7, 20, kW - 5 }) {
            if (sx + width > kW)
                continue;
            int rows = kH, dstRow = width + 5;
            auto base = Random16(dstRow * rows + 2, width);
            std::vector<uint16_t> got = base, want = base;
            gfxBlitKeyed16Region(
                got.data() + 1, &src[sx], &plane[sx], width, rows, dstRow - width, kW - width);
            for (int r = 0; r < rows; ++r)
                for (int i = 0; i < width; ++i) {
                    uint16_t& d = want[1 + r * dstRow + i];
                    d = KeyedPixel(d, src[r * kW + sx + i], plane[r * kW + sx + i]);
                }
            ASSERT_EQ(got, want) << "sx " << sx << " width " << width;
        }
    }
}

TEST(GfxLoops, KeyedBlitOnTheWorkedRow)
{
    // Marks 0x83 0x82 0x81, level 0, level 16: three copied, one skipped, one blended
    const uint8_t alpha[] = { 0x83, 0x82, 0x81, 0, 16 };
    const uint16_t src[] = { 1, 2, 3, 4, 0x0000 };
    uint16_t dst[] = { 9, 9, 9, 9, 0xFFFF };
    gfxBlitKeyed16Region(dst, src, alpha, 5, 1, 0, 0);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[2], 3);
    EXPECT_EQ(dst[3], 9);
    EXPECT_EQ(dst[4], (14 << 11) | (29 << 5) | 14);
}

TEST(GfxLoops, BlendLevelAboveThirtyOneCountsAsThirtyOne)
{
    for (uint32_t level : { 31u, 32u, 100u, 127u })
        EXPECT_EQ(gfxBlend565Level(0xFFFF, 0x0000, level), 0) << level;
    EXPECT_EQ(gfxBlend565Level(0x0000, 0xFFFF, 40), gfxBlend565Level(0x0000, 0xFFFF, 31));
}

} // namespace
