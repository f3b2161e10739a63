// The drawing operations of the port over the rasteriser and the copies.
#include "graphics/QmGraphics.h"

#include "graphics/GfxCopy.h"
#include "graphics/GfxLoops.h"
#include "graphics/GfxRaster.h"
#include "graphics/QmFont.h"

#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"

#include <algorithm>
#include <cstring>

namespace {

// Passes a context's target, clip and 565 colour to the raster, text and copy routines, taking the
// dotted variant of an outline when strokeStyle is non-zero. Arcs arrive as start and end angles
// but the rasteriser wants a span, so a negative difference gains one turn: 350 to 10 gives -340 +
// 360 = 20, while 0 to 360 stays 360. The two QmVideo calls do more themselves: they choose
// between copy routines and build temporary pixel blocks, which they free before returning.
int32_t arcSpan(int32_t start, int32_t end)
{
    int64_t span = int64_t(end) - start;
    if (span < 0)
        span += 360;
    return static_cast<int32_t>(std::clamp<int64_t>(span, INT32_MIN, INT32_MAX));
}

} // namespace

void QmGraphicsDrawLine(QmGraphicsContext* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    auto draw = g->strokeStyle ? gfxDrawLineDotted : gfxDrawLine;
    draw(g->target, &g->clip, g->colour565, x1, y1, x2, y2);
}

int32_t QmGraphicsDrawRect(QmGraphicsContext* g, const QmRect* r)
{
    auto draw = g->strokeStyle ? gfxDrawRectDotted : gfxDrawRect;
    return draw(g->target, &g->clip, g->colour565, r->x, r->y, r->width, r->height);
}

int32_t QmGraphicsFillRect(QmGraphicsContext* g, const QmRect* r)
{
    return gfxFillRect(g->target, &g->clip, g->colour565, r->x, r->y, r->width, r->height);
}

int32_t QmGraphicsDrawRoundRect(
    QmGraphicsContext* g, const QmRect* r, int32_t arcWidth, int32_t arcHeight)
{
    auto draw = g->strokeStyle ? gfxDrawRoundRectDotted : gfxDrawRoundRect;
    return draw(
        g->target, &g->clip, g->colour565, r->x, r->y, r->width, r->height, arcWidth, arcHeight);
}

// Fills ignore strokeStyle.
int32_t QmGraphicsFillRoundRect(
    QmGraphicsContext* g, const QmRect* r, int32_t arcWidth, int32_t arcHeight)
{
    return gfxFillRoundRect(
        g->target, &g->clip, g->colour565, r->x, r->y, r->width, r->height, arcWidth, arcHeight);
}

void QmGraphicsDrawArc(QmGraphicsContext* g, const QmRect* r, int32_t start, int32_t end)
{
    auto draw = g->strokeStyle ? gfxDrawArcDotted : gfxDrawArc;
    draw(g->target, &g->clip, g->colour565, r->x, r->y, r->width, r->height, start,
        arcSpan(start, end));
}

int32_t QmGraphicsFillArc(QmGraphicsContext* g, const QmRect* r, int32_t start, int32_t end)
{
    return gfxFillArc(g->target, &g->clip, g->colour565, r->x, r->y, r->width, r->height, start,
        arcSpan(start, end));
}

int32_t QmGraphicsFillTriangle(
    QmGraphicsContext* g, const int32_t* xs, const int32_t* ys, int32_t count)
{
    return gfxFillPolygon(g->target, &g->clip, g->colour565, xs, ys, count);
}

int32_t QmGraphicsDrawImage(
    QmGraphicsContext* g, const QmOffScreen* image, int32_t x, int32_t y, int32_t transform)
{
    return gfxDrawRegionKeyed(
        g->target, &g->clip, x, y, image, 0, 0, image->width, image->height, transform);
}

int32_t QmGraphicsDrawString(
    QmGraphicsContext* g, const char16_t* chars, int32_t count, int32_t x, int32_t y)
{
    return KJF_DrawString(g->target, &g->clip, g->font, chars, count, x, y, g->colour565);
}

// A null target means the screen surface. It is settled first because the source is compared with
// it to notice a surface drawn onto itself. Returns -1 when the snapshot cannot be allocated, 0
// after a tile copy, otherwise the copy routine's result.
int32_t QmVideoDrawOffScreen(
    QmGraphicsContext* g, QmOffScreen* source, int32_t x, int32_t y, int32_t transform)
{
    QmOffScreen* target = g->target ? g->target : gfxGetScreenSurface();
    if (transform != GFX_TRANS_NONE) {
        if (source != target)
            return gfxDrawRegion(
                target, &g->clip, x, y, source, 0, 0, source->width, source->height, transform);
        // A transformed copy of a surface onto itself reads from a snapshot
        auto* copy = static_cast<QmOffScreen*>(AmMemAllocPointer(sizeof(QmOffScreen)));
        // Two bytes a pixel, worked out in 64 bits: 40000 x 40000 needs 3200000000, more than the
        // allocator's int32_t size can carry.
        const int64_t bytes = int64_t(source->width) * source->height * 2;
        uint16_t* pixels = nullptr;
        if (copy && bytes <= INT32_MAX)
            pixels = static_cast<uint16_t*>(AmMemAllocPointer(static_cast<int32_t>(bytes)));
        // Reached by a failed record, an oversized surface or a failed pixel block alike.
        if (!pixels) {
            AmMemFreePointer(copy);
            mvLog_error("QmVideoDrawOffScreen(OutOfMemory)\n");
            return -1;
        }
        // Colour alone is copied; the snapshot is described as having no alpha plane.
        std::memcpy(pixels, source->pixels, static_cast<size_t>(bytes));
        *copy = QmOffScreen { pixels, source->width, source->height, 0, 1, QM_NO_ALPHA_PLANE };
        int32_t result = gfxDrawRegion(
            target, &g->clip, x, y, copy, 0, 0, copy->width, copy->height, transform);
        AmMemFreePointer(pixels);
        AmMemFreePointer(copy);
        return result;
    }
    const int32_t n = source->width;
    GfxClip e;
    QmOffScreen* resolved = target;
    // The tile routines get no clip, so the whole square must lie inside it. gfxResolveTarget has
    // to run before the edges in e are read. With e.right at 240, a 16-pixel tile at x = 224
    // passes (224 + 16 = 240), while one at 225 falls through to gfxCopySurface.
    if (source->alphaKind == 0 && n == source->height
        && (n == 8 || n == 12 || n == 16 || n == 32 || n == 64)
        && gfxResolveTarget(resolved, &g->clip, e) == 1 && x >= e.left && y >= e.top
        && int64_t(x) + n <= e.right && int64_t(y) + n <= e.bottom && source != resolved) {
        uint16_t* dst = resolved->pixels + int64_t(y) * resolved->width + x;
        switch (n) {
        case 8:
            gfxCopyTile8(dst, source->pixels, resolved->width);
            break;
        case 12:
            gfxCopyTile12(dst, source->pixels, resolved->width);
            break;
        case 16:
            gfxCopyTile16(dst, source->pixels, resolved->width);
            break;
        case 32:
            gfxCopyTile32(dst, source->pixels, resolved->width);
            break;
        // Only 64 is left, as the test above admits just five sizes.
        default:
            gfxCopyTile64(dst, source->pixels, resolved->width);
            break;
        }
        return 0;
    }
    return gfxCopySurface(target, &g->clip, x, y, source);
}

// A negative scanLength means each following row starts that many values earlier in memory. A last
// partial row is dropped: length 25 with scanLength 10 draws 2 rows.
int32_t QmVideoDrawRegionARGBImage(QmGraphicsContext* g, const uint32_t* values, int32_t length,
    int32_t scanLength, int32_t x, int32_t y, int32_t processAlpha)
{
    GfxArgbSource source { values, scanLength, 0, processAlpha ? 2 : 0, 0 };
    if (scanLength >= 0) {
        if (scanLength == 0)
            return 0;
        source.rows = length / scanLength;
        return gfxDrawARGB(g->target, &g->clip, x, y, &source, 0, 0, scanLength, source.rows, 0);
    }
    const int64_t d = -int64_t(scanLength);
    const int64_t rows = length / d;
    QmOffScreen* target = g->target;
    GfxClip e;
    // Resolved before allocating, since the clip edges decide which values may be read.
    int32_t resolved = gfxResolveTarget(target, &g->clip, e);
    if (resolved != 1 || rows == 0)
        return resolved;
    // Only the columns and rows the clip lets through are read from the caller's rows; the
    // rest of the temporary block is never drawn
    const int64_t c0 = std::max<int64_t>(e.left - int64_t(x), 0);
    // With x = -5, d = 10 and clip edges 0 and 240, c0 is 5 and c1 is min(245, 10) = 10, so
    // columns 5 to 9 are read.
    const int64_t c1 = std::min<int64_t>(e.right - int64_t(x), d);
    const int64_t r0 = std::max<int64_t>(e.top - int64_t(y), 0);
    const int64_t r1 = std::min<int64_t>(e.bottom - int64_t(y), rows);
    if (c0 >= c1 || r0 >= r1)
        return 0;
    const int64_t bytes = d * rows * 4;
    auto* block = bytes <= INT32_MAX
        ? static_cast<uint32_t*>(AmMemAllocPointer(static_cast<int32_t>(bytes)))
        : nullptr;
    if (!block) {
        mvLog_error("QmVideoDrawRegionARGBImage Fail (OutOfMemory)\n");
        return -1;
    }
    // Turns the rows into a forward layout: with scanLength -10, row 2 is read from values - 20
    // and stored at block + 20.
    for (int64_t i = r0; i < r1; ++i)
        std::memcpy(
            block + i * d + c0, values + i * scanLength + c0, static_cast<size_t>(c1 - c0) * 4);
    // The block must outlive the draw call below, which reads through source.
    source.values = block;
    source.rowLength = static_cast<int32_t>(d);
    source.rows = static_cast<int32_t>(rows);
    int32_t result
        = gfxDrawARGB(target, &g->clip, x, y, &source, 0, 0, source.rowLength, source.rows, 0);
    AmMemFreePointer(block);
    return result;
}
