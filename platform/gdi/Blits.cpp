// BitBlt, StretchBlt, PatBlt and the DIB copies onto a DC.
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Raster.h"
#include "platform/win/Edge.h"

#include <cstring>

namespace platform::gdi {

// Carries out the block transfers: fills and inversions that need only a brush, copies and
// stretches between DCs, and drawing of DIB bits held in caller memory. SourceRop splits the
// raster operations; nullopt means the code names no supported source operation, which sends
// BitBlt and StretchBlt on to PatBlt and makes StretchDIBits fail. The public calls open a
// DrawTarget, bring coordinates into surface terms, and leave the pixel work to FillRop, CopyArea
// or StretchArea. Those clip against the target's rectangles and call MarkDrawn after drawing. A
// source that is also the destination is copied aside first, so no pixel is read after being
// overwritten.
std::optional<SourceOp> SourceRop(DWORD rop)
{
    switch (rop) {
    case SRCCOPY:
        return SourceOp::Copy;
    case SRCPAINT:
        return SourceOp::Or;
    case SRCAND:
        return SourceOp::And;
    case SRCINVERT:
        return SourceOp::Xor;
    case NOTSRCCOPY:
        return SourceOp::NotCopy;
    }
    return std::nullopt;
}

// Paints an already encoded pixel value. The rectangle is in surface coordinates and may reach
// outside the clips, since each clip cuts it down.
void FillArea(DrawTarget& target, const PixelRect& rect, DWORD pixel)
{
    for (const PixelRect& clip : target.clips())
        FillRect(target.surface(), rect.Intersect(clip), pixel);
    target.MarkDrawn();
}

// Returns false only for an operation it does not know, which PatBlt turns into
// ERROR_INVALID_PARAMETER. A hollow brush makes the two pattern operations succeed without
// drawing; BLACKNESS, WHITENESS and DSTINVERT ignore the brush.
bool FillRop(DrawTarget& target, const BrushObject& brush, const PixelRect& rect, DWORD rop)
{
    const PixelFormat format = target.surface().format;
    const bool hollow = brush.style == BS_NULL;
    switch (rop) {
    case BLACKNESS:
        FillArea(target, rect, 0);
        return true;
    case WHITENESS:
        FillArea(target, rect, AllBits(format));
        return true;
    case PATCOPY:
        if (!hollow)
            FillArea(target, rect, EncodeColor(format, brush.color));
        return true;
    case PATINVERT:
    case DSTINVERT: {
        if (rop == PATINVERT && hollow)
            return true;
        // Inverting is an XOR with all bits of the format set, so both operations share one loop.
        // This relies on clip rectangles that do not overlap: a pixel covered twice would be
        // flipped back to its old value.
        DWORD mask = rop == DSTINVERT ? AllBits(format) : EncodeColor(format, brush.color);
        for (const PixelRect& clip : target.clips())
            XorRect(target.surface(), rect.Intersect(clip), mask);
        target.MarkDrawn();
        return true;
    }
    }
    return false;
}

namespace {

// A private copy of a source area, for a blit whose source and target share pixels.
struct Scratch {
    std::vector<BYTE> storage;
    Surface surface;
};

// `area` must lie within the source; both callers clip it first. The copy is top-down with its
// origin at the area's top left corner, so callers have to rebase their source coordinates.
Scratch CopyOf(const Surface& src, const PixelRect& area)
{
    Scratch scratch;
    const std::ptrdiff_t stride = DibStrideBytes(area.Width(), BitsPerPixel(src.format));
    scratch.storage.resize(std::size_t(stride) * std::size_t(area.Height()));
    scratch.surface = { scratch.storage.data(), stride, area.Width(), area.Height(), src.format };
    BlitRect(scratch.surface, scratch.surface.Bounds(), src, area.left, area.top, SourceOp::Copy);
    return scratch;
}

// Compares the address of the top row, which is equal when a bitmap is blitted onto itself.
bool SharesPixels(const Surface& a, const Surface& b) { return a.top == b.top; }

// The source columns (or rows) of a nearest-pixel stretch of `srcLength` onto `length` pixels,
// for destination positions first .. last - 1 (counted from the start of the destination).
std::vector<int> NearestMap(
    int srcStart, int srcLength, int length, bool mirror, int first, int last)
{
    std::vector<int> map;
    map.reserve(std::size_t(std::max(last - first, 0)));
    for (int i = first; i < last; ++i) {
        // Samples at the centre of each destination pixel, hence the 2 * i + 1 over twice the
        // length. Two source pixels stretched onto four give 0, 0, 1, 1, and mirrored 1, 1, 0, 0;
        // four shrunk onto two give 1, 3. The product is formed in 64 bits to leave room for large
        // lengths.
        int t = int((std::int64_t(2 * i + 1) * srcLength) / (2 * std::int64_t(length)));
        map.push_back(srcStart + (mirror ? srcLength - 1 - t : t));
    }
    return map;
}

} // namespace

// Copies without scaling. Width and height are expected to be positive, with x and y in the target
// DC's coordinates and srcX and srcY in source surface coordinates; BitBlt straightens negative
// sizes beforehand.
void CopyArea(DrawTarget& target, int x, int y, int width, int height, const Surface& src, int srcX,
    int srcY, SourceOp op)
{
    PixelRect dest = target.ToSurface(x, y, x + width, y + height);
    // Only pixels that have a source are drawn.
    PixelRect from = PixelRect { srcX, srcY, srcX + width, srcY + height }.Intersect(src.Bounds());
    // The clipped source rectangle is moved onto the destination to cut it equally. With srcX =
    // -3, width 10 and dest.left = 20, source columns 0 to 6 exist, so only destination columns 23
    // to 29 are drawn.
    dest = dest.Intersect(from.Offset(dest.left - srcX, dest.top - srcY))
               .Intersect(target.ClipBounds());
    if (dest.Empty())
        return;
    // Adding this shift to a destination surface position gives its source position. It comes from
    // the unclipped origin, so the clipping above does not disturb it.
    const int toSrcX = srcX - (x + target.offsetX()), toSrcY = srcY - (y + target.offsetY());
    Scratch scratch;
    const Surface* source = &src;
    int shiftX = toSrcX, shiftY = toSrcY;
    if (SharesPixels(src, target.surface())) {
        // Only the part that will be drawn is copied. Its pixel (0, 0) belongs to dest's top left
        // corner, so the shifts become the negated corner.
        scratch = CopyOf(src, dest.Offset(toSrcX, toSrcY));
        source = &scratch.surface;
        shiftX = -dest.left;
        shiftY = -dest.top;
    }
    for (const PixelRect& clip : target.clips()) {
        PixelRect r = dest.Intersect(clip);
        if (!r.Empty())
            BlitRect(target.surface(), r, *source, r.left + shiftX, r.top + shiftY, op);
    }
    target.MarkDrawn();
}

// Scales by nearest pixel. Negative sizes are allowed on either side, and positions without a
// source pixel are left undrawn.
void StretchArea(DrawTarget& target, int x, int y, int width, int height, const Surface& src,
    int srcX, int srcY, int srcWidth, int srcHeight, SourceOp op)
{
    if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0)
        return;
    // An axis is mirrored only if exactly one of its two sizes is negative; two negatives cancel.
    // This must be read before the sizes are made positive below.
    const bool mirrorX = (width < 0) != (srcWidth < 0), mirrorY = (height < 0) != (srcHeight < 0);
    if (width < 0) {
        // A negative width extends leftwards from x: x = 10 with width -4 covers columns 6 to 9,
        // so the start becomes 6 and the width 4. The other three sizes follow the same rule.
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    if (srcWidth < 0) {
        srcX += srcWidth;
        srcWidth = -srcWidth;
    }
    if (srcHeight < 0) {
        srcY += srcHeight;
        srcHeight = -srcHeight;
    }
    PixelRect dest = target.ToSurface(x, y, x + width, y + height);
    Scratch scratch;
    const Surface* source = &src;
    if (SharesPixels(src, target.surface())) {
        PixelRect area
            = PixelRect { srcX, srcY, srcX + srcWidth, srcY + srcHeight }.Intersect(src.Bounds());
        if (area.Empty())
            return;
        scratch = CopyOf(src, area);
        source = &scratch.surface;
        // Rebased onto the copy. A start left of the source stays negative, for example -5 while
        // area.left is 0, so the scale is unchanged and the trimming below drops the missing
        // columns.
        srcX -= area.left;
        srcY -= area.top;
    }
    for (const PixelRect& clip : target.clips()) {
        PixelRect r = dest.Intersect(clip);
        if (r.Empty())
            continue;
        // The maps are built for the visible part only, but counted from the unclipped destination
        // edge. Neighbouring clips therefore sample the same grid and show no seam.
        std::vector<int> columns
            = NearestMap(srcX, srcWidth, width, mirrorX, r.left - dest.left, r.right - dest.left);
        std::vector<int> rows
            = NearestMap(srcY, srcHeight, height, mirrorY, r.top - dest.top, r.bottom - dest.top);
        // The mapping is monotonic, so the positions with a source are one run; trim the rest.
        auto trim = [](std::vector<int>& map, int limit, int& lo, int& hi) {
            while (lo < hi && (map[std::size_t(lo)] < 0 || map[std::size_t(lo)] >= limit))
                ++lo;
            while (hi > lo && (map[std::size_t(hi - 1)] < 0 || map[std::size_t(hi - 1)] >= limit))
                --hi;
        };
        int c0 = 0, c1 = int(columns.size()), r0 = 0, r1 = int(rows.size());
        trim(columns, source->width, c0, c1);
        trim(rows, source->height, r0, r1);
        if (c0 >= c1 || r0 >= r1)
            continue;
        std::vector<int> cols(columns.begin() + c0, columns.begin() + c1);
        std::vector<int> rws(rows.begin() + r0, rows.begin() + r1);
        // The target rectangle shrinks by the same amounts as the maps, keeping one map entry for
        // each column and row that is drawn.
        PixelRect part { r.left + c0, r.top + r0, r.left + c1, r.top + r1 };
        StretchRect(target.surface(), part, *source, cols, rws, op);
    }
    target.MarkDrawn();
}

} // namespace platform::gdi

using namespace platform::gdi;

namespace {

// The pixels of a source DC, for reading (a window or screen DC holds the screen's lock).
struct SourceView {
    std::shared_ptr<DeviceContext> dc;
    std::optional<DrawTarget> target;
};

bool OpenSource(HDC src, SourceView& view)
{
    view.dc = LookupDc(src);
    if (!view.dc)
        return false;
    view.target.emplace(*view.dc);
    return view.target->Ok();
}

// BitBlt and StretchBlt: an operation that reads no source is PatBlt's; else `copy` runs with
// the destination, the open source and the source operation.
template <class Copy>
BOOL BlitFromSource(HDC dest, int x, int y, int width, int height, HDC src, DWORD rop, Copy copy)
{
    std::optional<SourceOp> op = SourceRop(rop);
    // The source handle is not looked up on this path, so it may be null for operations such as
    // PATCOPY. Unknown codes also go this way and are refused by PatBlt.
    if (!op)
        return PatBlt(dest, x, y, width, height, rop);
    std::shared_ptr<DeviceContext> dc = LookupDc(dest);
    SourceView source;
    if (!dc || !OpenSource(src, source))
        return FALSE;
    DrawTarget target(*dc);
    if (!target.Ok())
        return FALSE;
    copy(target, *source.target, *op);
    return TRUE;
}

} // namespace

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return FALSE;
        DrawTarget target(*dc);
        if (!target.Ok())
            return FALSE;
        if (!FillRop(
                target, *dc->state.brush, target.ToSurface(x, y, x + width, y + height), rop)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return TRUE;
    });
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        return BlitFromSource(dest, x, y, width, height, src, rop,
            [&](DrawTarget& target, const DrawTarget& source, SourceOp op) {
                // Negative sizes move both origins by the same amount, so a plain blit never
                // mirrors; that is left to StretchBlt.
                if (width < 0) {
                    x += width;
                    srcX += width;
                    width = -width;
                }
                if (height < 0) {
                    y += height;
                    srcY += height;
                    height = -height;
                }
                CopyArea(target, x, y, width, height, source.surface(), srcX + source.offsetX(),
                    srcY + source.offsetY(), op);
            });
    });
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
    int srcWidth, int srcHeight, DWORD rop)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        return BlitFromSource(dest, x, y, width, height, src, rop,
            [&](DrawTarget& target, const DrawTarget& source, SourceOp op) {
                StretchArea(target, x, y, width, height, source.surface(), srcX + source.offsetX(),
                    srcY + source.offsetY(), srcWidth, srcHeight, op);
            });
    });
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int srcX, int srcY,
    UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return 0;
        std::optional<DibLayout> layout = ReadDibLayout(info);
        if (!layout)
            return 0;
        // The size limits come before the conversions to int, and startScan is checked before it
        // is subtracted from the height.
        if (!bits || usage != DIB_RGB_COLORS || width > 16384 || height > 16384
            || startScan >= UINT(layout->height) || lines == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // `lines` may exceed what the image has left; the surplus is ignored, so no rows beyond
        // the image are read.
        const int rows = int(std::min<UINT>(lines, UINT(layout->height) - startScan));
        const int w = int(width), h = int(height), H = layout->height;
        // The band's rows as image rows counted from the top, and the source rectangle's.
        const int bandTop = layout->topDown ? int(startScan) : H - int(startScan) - rows;
        const int srcTop = layout->topDown ? srcY : H - srcY - h;
        const int top = std::max(srcTop, bandTop), bottom = std::min(srcTop + h, bandTop + rows);
        if (bottom <= top)
            return 0;
        DrawTarget target(*dc);
        if (!target.Ok())
            return 0;
        Surface band = DibRowsSurface(*layout, bits, rows);
        // Moves the destination down by the rows of the source rectangle that lie above this band,
        // so an image sent in several bands lines up.
        CopyArea(target, x, y + (top - srcTop), w, bottom - top, band, srcX, top - bandTop,
            SourceOp::Copy);
        return bottom - top;
    });
}

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int srcX, int srcY, int srcWidth,
    int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = LookupDc(hdc);
        if (!dc)
            return 0;
        std::optional<DibLayout> layout = ReadDibLayout(info);
        if (!layout)
            return 0;
        std::optional<SourceOp> op = SourceRop(rop);
        // Operations that use no source are refused here instead of being passed to PatBlt.
        if (!bits || usage != DIB_RGB_COLORS || !op) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        DrawTarget target(*dc);
        if (!target.Ok())
            return 0;
        Surface image = DibRowsSurface(*layout, bits, layout->height);
        // A bottom-up DIB's srcY counts from its bottom row.
        const int top = layout->topDown ? srcY : layout->height - srcY - srcHeight;
        StretchArea(target, x, y, width, height, image, srcX, top, srcWidth, srcHeight, *op);
        return std::abs(srcHeight);
    });
}
