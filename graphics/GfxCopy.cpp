// Every region copy walks the destination rectangle after clipping and steps through the source
// by the transform's column and row steps; the untransformed cases hand whole rows to the pixel
// loops.
#include "graphics/GfxCopy.h"

#include "graphics/GfxLoops.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Where the walk over a clipped destination rectangle starts in the source, and how it steps.
struct Walk {
    uint16_t* dst;
    // Counted in pixels, not bytes, like the source steps.
    ptrdiff_t dstStride;
    ptrdiff_t src; // index of the source value of the first destination pixel
    // Change of the source index for one destination column: 1 or -1 when rows stay rows, plus or
    // minus the source width when the transform swaps the axes. rowStep is the counterpart for one
    // destination row.
    ptrdiff_t colStep;
    ptrdiff_t rowStep;
    int32_t width;
    int32_t rows;
};

// False when nothing is left to draw.
bool PlanWalk(QmOffScreen* target, const GfxClip& clip, int32_t x, int32_t y, int32_t sourceWidth,
    int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t transform, Walk& walk)
{
    // A region 10 wide and 20 high covers 20 by 10 destination pixels under transforms 4 to 7.
    bool swap = transform >= 4;
    int64_t dw = swap ? h : w;
    int64_t dh = swap ? w : h;
    // The edges are worked out in 64 bits, so a position near the 32-bit limit plus the size
    // cannot wrap round and slip past the clip.
    int64_t left = std::max<int64_t>(x, clip.left);
    int64_t top = std::max<int64_t>(y, clip.top);
    int64_t right = std::min<int64_t>(x + dw, clip.right);
    int64_t bottom = std::min<int64_t>(y + dh, clip.bottom);
    // The walk is not filled in on this path, so callers must not use it after false.
    if (left >= right || top >= bottom)
        return false;
    ptrdiff_t W = sourceWidth;
    ptrdiff_t first = ptrdiff_t(sy) * W + sx; // (sx, sy)
    ptrdiff_t lastCol = w - 1;
    ptrdiff_t lastRow = (h - 1) * W;
    ptrdiff_t base = 0;
    // base is the offset, within the region, of the pixel that lands in the destination's top left
    // corner. Take transform 5 on a region 3 wide and 2 high in a source 3 wide: base is 3, the
    // bottom left pixel, the next column reads index 0 above it, and the next row starts at index
    // 4.
    switch (transform) {
    case 0:
        base = 0;
        walk.colStep = 1;
        walk.rowStep = W;
        break;
    case 1:
        base = lastRow;
        walk.colStep = 1;
        walk.rowStep = -W;
        break;
    case 2:
        base = lastCol;
        walk.colStep = -1;
        walk.rowStep = W;
        break;
    case 3:
        base = lastRow + lastCol;
        walk.colStep = -1;
        walk.rowStep = -W;
        break;
    case 4:
        base = 0;
        walk.colStep = W;
        walk.rowStep = 1;
        break;
    case 5:
        base = lastRow;
        walk.colStep = -W;
        walk.rowStep = 1;
        break;
    case 6:
        base = lastCol;
        walk.colStep = W;
        walk.rowStep = -1;
        break;
    // Only 7 arrives here, since CheckRegion has refused everything outside 0 to 7.
    default:
        base = lastRow + lastCol;
        walk.colStep = -W;
        walk.rowStep = -1;
        break;
    }
    // Columns and rows the clip cut off at the left and top. The source start moves on by as many
    // steps: with x = -2 and a clip starting at 0, i is 2, and a mirrored walk begins two source
    // pixels further left.
    ptrdiff_t i = left - x;
    ptrdiff_t j = top - y;
    walk.src = first + base + i * walk.colStep + j * walk.rowStep;
    walk.dstStride = target->width;
    walk.dst = target->pixels + static_cast<ptrdiff_t>(top) * target->width + left;
    walk.width = static_cast<int32_t>(right - left);
    walk.rows = static_cast<int32_t>(bottom - top);
    return true;
}

// The checks the three region routines share: -1, 0 (nothing to draw) or 1.
int32_t CheckRegion(QmOffScreen*& target, const QmRect* clip, int32_t sourceWidth,
    int32_t sourceHeight, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t transform,
    GfxClip& c)
{
    // Runs before the target is resolved, so a bad region gives -1 even when the clip is empty.
    // The sums are 64-bit so that a huge width cannot wrap into range.
    if (sx < 0 || sy < 0 || int64_t(sx) + w > sourceWidth || int64_t(sy) + h > sourceHeight)
        return -1;
    if (transform < 0 || transform > 7)
        return -1;
    int32_t r = gfxResolveTarget(target, clip, c);
    if (r <= 0)
        return r;
    // A zero or negative size counts as nothing to draw, not as an error.
    return w > 0 && h > 0 ? 1 : 0;
}

// Walks the rows; `pixel(dst, srcIndex)` draws one destination pixel.
template <typename Pixel> void Each(const Walk& walk, Pixel pixel)
{
    uint16_t* dstRow = walk.dst;
    ptrdiff_t srcRow = walk.src;
    for (int32_t row = 0; row < walk.rows; ++row) {
        ptrdiff_t s = srcRow;
        for (int32_t col = 0; col < walk.width; ++col) {
            pixel(dstRow + col, s);
            s += walk.colStep;
        }
        dstRow += walk.dstStride;
        srcRow += walk.rowStep;
    }
}

// The transposing cases read the source down its columns; blocks of 8 destination rows keep
// those reads in few cache lines
void Transposed(const Walk& walk, const uint16_t* src)
{
    constexpr int32_t kBlock = 8;
    for (int32_t row0 = 0; row0 < walk.rows; row0 += kBlock) {
        // The last block may be shorter: 20 rows go as 8, 8 and 4.
        int32_t rows = std::min(kBlock, walk.rows - row0);
        uint16_t* dstBlock = walk.dst + row0 * walk.dstStride;
        ptrdiff_t srcBlock = walk.src + row0 * walk.rowStep;
        ptrdiff_t s = srcBlock;
        for (int32_t col = 0; col < walk.width; ++col) {
            ptrdiff_t t = s;
            uint16_t* d = dstBlock + col;
            // The inner loop runs down the destination, where the source index moves by only 1 or
            // -1, so each pass reads up to eight neighbouring values of one source row.
            for (int32_t r = 0; r < rows; ++r) {
                *d = src[t];
                d += walk.dstStride;
                t += walk.rowStep;
            }
            s += walk.colStep;
        }
    }
}

void CopyOpaque(const Walk& walk, const uint16_t* src, int32_t transform)
{
    if (transform == 0) {
        // The row loop takes the gap between rows, not the stride: 100 pixels drawn into a target
        // 240 wide leave a gap of 140.
        gfxCopyRect16(walk.dst, src + walk.src, walk.width, walk.rows,
            static_cast<int32_t>(walk.dstStride - walk.width),
            static_cast<int32_t>(walk.rowStep - walk.width));
        return;
    }
    if (transform >= 4) {
        Transposed(walk, src);
        return;
    }
    // Left for transforms 1 to 3, which keep rows as rows but reverse their order, their direction
    // or both.
    Each(walk, [src](uint16_t* d, ptrdiff_t s) { *d = src[s]; });
}

} // namespace

int32_t gfxCopySurface(
    QmOffScreen* target, const QmRect* clip, int32_t x, int32_t y, const QmOffScreen* source)
{
    if (!source)
        return -1;
    GfxClip c;
    int32_t r = gfxResolveTarget(target, clip, c);
    if (r <= 0)
        return r;
    // A source with transparency is reported as 0, not as a failure, so the caller gets no sign
    // that nothing was drawn.
    if (source->alphaKind != 0)
        return 0;
    int64_t left = std::max<int64_t>(x, c.left);
    int64_t top = std::max<int64_t>(y, c.top);
    int64_t right = std::min<int64_t>(int64_t(x) + source->width, c.right);
    int64_t bottom = std::min<int64_t>(int64_t(y) + source->height, c.bottom);
    if (left >= right || top >= bottom)
        return 0;
    auto width = static_cast<int32_t>(right - left);
    auto rows = static_cast<int32_t>(bottom - top);
    uint16_t* dst = target->pixels + static_cast<ptrdiff_t>(top) * target->width + left;
    const uint16_t* src
        = source->pixels + static_cast<ptrdiff_t>(top - y) * source->width + (left - x);
    if (source == target) {
        // As if read first: rows bottom-up when the picture moves down, each row a block move
        size_t bytes = static_cast<size_t>(width) * sizeof(uint16_t);
        ptrdiff_t stride = target->width;
        // With y = 1, copying row 0 first would overwrite row 1 before it was read, hence the
        // bottom-up order. For y of 0 or less, top-down is right, and memmove handles the sideways
        // overlap within a row.
        if (y > 0) {
            for (int32_t row = rows - 1; row >= 0; --row)
                std::memmove(dst + row * stride, src + row * stride, bytes);
        } else {
            for (int32_t row = 0; row < rows; ++row)
                std::memmove(dst + row * stride, src + row * stride, bytes);
        }
        return 0;
    }
    int32_t side = source->width;
    // The tile loops have fixed sizes and take no source stride, so they fit only a square source
    // that the clip left whole. A clipped tile goes to the general loop.
    bool whole = width == side && rows == source->height && side == source->height;
    if (whole && side == 8)
        gfxCopyTile8(dst, src, target->width);
    else if (whole && side == 12)
        gfxCopyTile12(dst, src, target->width);
    else if (whole && side == 16)
        gfxCopyTile16(dst, src, target->width);
    else if (whole && side == 32)
        gfxCopyTile32(dst, src, target->width);
    else if (whole && side == 64)
        gfxCopyTile64(dst, src, target->width);
    else
        gfxCopyRect16(dst, src, width, rows, target->width - width, source->width - width);
    return 0;
}

int32_t gfxDrawRegion(QmOffScreen* target, const QmRect* clip, int32_t x, int32_t y,
    const QmOffScreen* source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t transform)
{
    if (!source)
        return -1;
    GfxClip c;
    int32_t r
        = CheckRegion(target, clip, source->width, source->height, sx, sy, w, h, transform, c);
    if (r <= 0)
        return r;
    Walk walk;
    // The alpha kind is tested first; when it is not 0, the walk is never planned.
    if (source->alphaKind != 0
        || !PlanWalk(target, c, x, y, source->width, sx, sy, w, h, transform, walk))
        return 0;
    CopyOpaque(walk, source->pixels, transform);
    return 0;
}

int32_t gfxDrawRegionKeyed(QmOffScreen* target, const QmRect* clip, int32_t x, int32_t y,
    const QmOffScreen* source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t transform)
{
    if (!source)
        return -1;
    GfxClip c;
    int32_t r
        = CheckRegion(target, clip, source->width, source->height, sx, sy, w, h, transform, c);
    if (r <= 0)
        return r;
    Walk walk;
    if (!PlanWalk(target, c, x, y, source->width, sx, sy, w, h, transform, walk))
        return 0;
    const uint16_t* px = source->pixels;
    const uint8_t* alpha = source->alpha;
    switch (source->alphaKind) {
    case 0:
        CopyOpaque(walk, px, transform);
        break;
    case 1:
        Each(walk, [px, alpha](uint16_t* d, ptrdiff_t s) {
            // Here the alpha value is only a switch: any value but 0 copies the pixel whole.
            if (alpha[s])
                *d = px[s];
        });
        break;
    default:
        if (transform == 0) {
            // The alpha plane is indexed exactly like the pixels, so one skip value serves both.
            auto skip = static_cast<int32_t>(walk.rowStep - walk.width);
            gfxBlitKeyed16Region(walk.dst, px + walk.src, alpha + walk.src, walk.width, walk.rows,
                static_cast<int32_t>(walk.dstStride - walk.width), skip);
            break;
        }
        Each(walk, [px, alpha](uint16_t* d, ptrdiff_t s) {
            uint8_t a = alpha[s];
            // The top bit alone means opaque, 0 leaves the target as it is, and 1 to 127 is the
            // blend level. So 0x80 copies, while 0x40 blends at level 64.
            if (a & 0x80)
                *d = px[s];
            else if (a)
                *d = gfxBlend565Level(*d, px[s], a);
        });
        break;
    }
    return 0;
}

int32_t gfxDrawARGB(QmOffScreen* target, const QmRect* clip, int32_t x, int32_t y,
    const GfxArgbSource* source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t transform)
{
    if (!source || !source->values)
        return -1;
    GfxClip c;
    int32_t r
        = CheckRegion(target, clip, source->rowLength, source->rows, sx, sy, w, h, transform, c);
    if (r <= 0)
        return r;
    Walk walk;
    if (!PlanWalk(target, c, x, y, source->rowLength, sx, sy, w, h, transform, walk))
        return 0;
    const uint32_t* v = source->values;
    switch (source->alphaKind) {
    case 0:
        if (transform == 0) {
            uint16_t* dst = walk.dst;
            const uint32_t* src = v + walk.src;
            // Both steps must equal the clipped width; a gap on either side would make one long
            // run drift out of line after the first row.
            if (walk.rowStep == walk.width && walk.dstStride == walk.width) {
                // Rows without gaps on both sides: one run
                gfxXrgbToRgb565(dst, src, walk.width * walk.rows);
                break;
            }
            for (int32_t row = 0; row < walk.rows; ++row) {
                gfxXrgbToRgb565(dst, src, walk.width);
                dst += walk.dstStride;
                src += walk.rowStep;
            }
            break;
        }
        Each(walk, [v](uint16_t* d, ptrdiff_t s) { *d = gfxPackRGB565(v[s]); });
        break;
    case 1:
        Each(walk, [v](uint16_t* d, ptrdiff_t s) {
            // Any top byte but 0 draws the pixel at full strength, with no blending.
            if (v[s] >> 24)
                *d = gfxPackRGB565(v[s]);
        });
        break;
    default:
        Each(walk, [v](uint16_t* d, ptrdiff_t s) {
            uint32_t a = v[s] >> 24;
            // Full and zero alpha must bypass the blend, which divides by 256 and not 255. At
            // alpha 255 a channel of 8 would come out as 7 and pack to 0 instead of 1, and at
            // alpha 0 the target itself would darken in the same way.
            if (a == 0xFF)
                *d = gfxPackRGB565(v[s]);
            else if (a)
                *d = gfxBlendArgb(*d, v[s]);
        });
        break;
    }
    return 0;
}
