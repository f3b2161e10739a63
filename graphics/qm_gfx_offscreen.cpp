// Offscreen records: creation within the image memory, read-back as ARGB and the writer of the
// alpha plane. Records come from the VM's native memory, pixels from the image memory.
#include "graphics/GfxHandles.h"
#include "graphics/ImageMem.h"
#include "graphics/QmOffScreen.h"
#include "graphics/VirtualScreen.h"

#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"

#include <algorithm>
#include <cstring>

namespace {

// Chosen at compile time: None leaves the top byte of a read pixel 0, Surface fills it from the
// record's alpha kind and plane.
enum class AlphaFrom { None, Surface };

// Turns a plane byte into 8-bit alpha by the record's kind. Kind 0 does not touch the plane, which
// may then be the QM_NO_ALPHA_PLANE marker.
uint32_t ImageAlpha(const QmOffScreen& s, size_t index)
{
    switch (s.alphaKind) {
    case 1:
        return s.alpha[index] ? 0xFF : 0;
    case 2: {
        uint8_t a = s.alpha[index];
        // Bit 7 means opaque whatever the run count beneath it. A level goes back up by the three
        // bits gfxWriteARGB dropped: alpha 0x85 was stored as 16 and reads as 0x80.
        return a & 0x80 ? 0xFF : (a * 8u) & 0xFF;
    }
    default:
        return 0xFF;
    }
}

// Copies the part of the rectangle that lies on the surface. Places in out for pixels outside it
// are left as they were, and a rectangle wholly outside is a success that writes nothing.
template <AlphaFrom kAlpha>
int32_t ReadARGB(uint32_t* out, int32_t scanLength, const QmOffScreen* surface, int32_t x,
    int32_t y, int32_t width, int32_t height)
{
    if (!surface || width < 0 || height < 0 || scanLength < width)
        return -1;
    // The edges are worked out in 64 bits because x + width can pass the int32_t range.
    int64_t left = std::max<int64_t>(x, 0);
    int64_t top = std::max<int64_t>(y, 0);
    int64_t right = std::min<int64_t>(int64_t(x) + width, surface->width);
    int64_t bottom = std::min<int64_t>(int64_t(y) + height, surface->height);
    if (left >= right || top >= bottom)
        return 0;
    // The clipped columns and rows keep their places in out
    out += (left - x) + (top - y) * int64_t(scanLength);
    for (int64_t row = top; row < bottom; ++row) {
        size_t base = static_cast<size_t>(row) * surface->width;
        const uint16_t* src = surface->pixels + base;
        for (int64_t col = left; col < right; ++col) {
            // Pixels and plane share one index, so base + col serves both. In out the column
            // counts from left, since the pointer has already been moved past the clipped part.
            uint32_t alpha = kAlpha == AlphaFrom::Surface ? ImageAlpha(*surface, base + col) : 0;
            out[col - left] = alpha << 24 | gfxWidenRGB565(src[col]);
        }
        out += scanLength;
    }
    return 0;
}

} // namespace

QmOffScreen* gfxSurfaceFromHandle(int32_t surface)
{
    return static_cast<QmOffScreen*>(gfxHandleLookup(GfxHandleType::Surface, surface));
}

// Returns a handle, or -1. The new surface is writable and black, and has no alpha plane, so its
// kind is 0.
int32_t QmOffScreenCreate(int32_t width, int32_t height)
{
    // The product in 64 bits: a wrapped size would leave the clear below writing past the block
    if (width <= 0 || height <= 0)
        return -1;
    // For example 40000 x 40000 needs 3,200,000,000 bytes, more than an int32_t can hold.
    int64_t bytes = int64_t(width) * height * 2;
    if (bytes > kImageMemLimitBytes)
        return -1;
    auto* record = static_cast<QmOffScreen*>(AmMemAllocPointer(sizeof(QmOffScreen)));
    if (!record) {
        mvLog_error("QmOffScreenCreate structure Fail (OutOfMemory)\n");
        return -1;
    }
    auto* pixels = static_cast<uint16_t*>(ImageMemAlloc(bytes));
    if (!pixels) {
        AmMemFreePointer(record);
        mvLog_error("QmOffScreenCreate buffer Fail (OutOfMemory)\n");
        return -1;
    }
    std::memset(pixels, 0, static_cast<size_t>(bytes));
    *record = QmOffScreen { pixels, width, height, 0, 1, QM_NO_ALPHA_PLANE };
    int32_t handle = gfxHandleInsert(GfxHandleType::Surface, record);
    if (handle == 0) {
        ImageMemFree(pixels);
        AmMemFreePointer(record);
        mvLog_error("QmOffScreenCreate structure Fail (OutOfMemory)\n");
        return -1;
    }
    return handle;
}

// The handle leaves the table before the memory is freed, so a later lookup cannot reach a dead
// record. There is no plane to free because QmOffScreenCreate makes none.
void QmOffScreenDestroy(int32_t surface)
{
    auto* record = static_cast<QmOffScreen*>(gfxHandleRemove(GfxHandleType::Surface, surface));
    if (!record)
        return;
    ImageMemFree(record->pixels);
    AmMemFreePointer(record);
}

int32_t QmOffScreenGetWidth(int32_t surface)
{
    return QmOffScreenWidthOf(gfxSurfaceFromHandle(surface));
}

int32_t QmOffScreenGetHeight(int32_t surface)
{
    return QmOffScreenHeightOf(gfxSurfaceFromHandle(surface));
}

// The surface of the video property reports the property's width in place of its own record's. The
// null test comes first because a null property.surface would otherwise match a null argument.
int32_t QmOffScreenWidthOf(const QmOffScreen* s)
{
    if (!s)
        return -1;
    const QmVideoProperty property = QmVideoGetPropertyRecord();
    return s == property.surface ? property.width : s->width;
}

int32_t QmOffScreenHeightOf(const QmOffScreen* s)
{
    if (!s)
        return -1;
    const QmVideoProperty property = QmVideoGetPropertyRecord();
    return s == property.surface ? property.height : s->height;
}

int32_t QmOffScreenGetARGB(int32_t surface, uint32_t* out, int32_t before, int32_t length,
    int32_t scanLength, const QmRect* region)
{
    return gfxGetRegionARGB(
        gfxSurfaceFromHandle(surface), false, out, before, length, scanLength, region);
}

// Reads a region into a caller's array where out may point into the middle: indices from -before
// up to, but not including, length are valid. A negative scanLength is allowed and puts later rows
// at lower addresses. Places outside the surface or the array are skipped, and the result is still
// 0.
int32_t gfxGetRegionARGB(const QmOffScreen* s, bool imageAlpha, uint32_t* out, int32_t before,
    int32_t length, int32_t scanLength, const QmRect* region)
{
    if (!s || !out || !region || region->width < 0 || region->height < 0 || before < 0
        || length < 0)
        return -1;
    // Widened before the sign is turned, because the lowest int32_t has no positive counterpart in
    // 32 bits.
    int64_t stride = scanLength;
    if ((stride < 0 ? -stride : stride) < region->width)
        return -1;
    // Rows come from the region's height, never from the array's length; a row goes only
    // where the caller's array has room for it, read in one span
    int64_t left = std::max<int64_t>(region->x, 0);
    int64_t top = std::max<int64_t>(region->y, 0);
    int64_t right = std::min<int64_t>(int64_t(region->x) + region->width, s->width);
    int64_t bottom = std::min<int64_t>(int64_t(region->y) + region->height, s->height);
    for (int64_t y = top; y < bottom; ++y) {
        // Chosen so that surface column x lands at out[rowStart + x]. With a region at 10,5 and a
        // scan length of 20, row 6 has rowStart 10 and its column 10 goes to out[20].
        int64_t rowStart = (y - region->y) * stride - region->x;
        // Both ends of the array become column limits. With rowStart 10 and length 25 the row
        // stops before column 15, so the last index written is 24.
        int64_t x0 = std::max(left, -int64_t(before) - rowStart);
        int64_t x1 = std::min(right, int64_t(length) - rowStart);
        // The loop goes on past an empty row, since with a negative stride the rows after it may
        // be the ones that fit.
        if (x0 >= x1)
            continue;
        uint32_t* at = out + rowStart + x0;
        const auto n = int32_t(x1 - x0);
        if (imageAlpha) {
            gfxReadImageARGB(at, n, s, int32_t(x0), int32_t(y), n, 1);
        } else {
            gfxReadOffScreenARGB(at, n, s, int32_t(x0), int32_t(y), n, 1);
            // The offscreen read leaves the top byte 0, and a surface read through this path
            // counts as opaque.
            for (int32_t k = 0; k < n; ++k)
                at[k] |= 0xFF000000u;
        }
    }
    return 0;
}

int32_t gfxReadOffScreenARGB(uint32_t* out, int32_t scanLength, const QmOffScreen* surface,
    int32_t x, int32_t y, int32_t width, int32_t height)
{
    return ReadARGB<AlphaFrom::None>(out, scanLength, surface, x, y, width, height);
}

int32_t gfxReadImageARGB(uint32_t* out, int32_t scanLength, const QmOffScreen* surface, int32_t x,
    int32_t y, int32_t width, int32_t height)
{
    return ReadARGB<AlphaFrom::Surface>(out, scanLength, surface, x, y, width, height);
}

// Draws tightly packed ARGB rows at x, y within the clip. Returns -1 for a missing or read-only
// surface, and 0 otherwise, also when nothing is visible.
int32_t gfxWriteARGB(QmOffScreen* surface, const QmRect* clip, int32_t x, int32_t y,
    const uint32_t* argb, int32_t width, int32_t height, int32_t processAlpha)
{
    if (!surface || !argb || !surface->writable)
        return -1;
    GfxClip c;
    QmOffScreen* target = surface;
    if (gfxResolveTarget(target, clip, c) <= 0 || width <= 0 || height <= 0)
        return 0;
    int64_t left = std::max<int64_t>(x, c.left);
    int64_t top = std::max<int64_t>(y, c.top);
    int64_t right = std::min<int64_t>(int64_t(x) + width, c.right);
    int64_t bottom = std::min<int64_t>(int64_t(y) + height, c.bottom);
    if (left >= right || top >= bottom)
        return 0;
    bool hasPlane = surface->alpha && surface->alpha != QM_NO_ALPHA_PLANE;
    for (int64_t row = top; row < bottom; ++row) {
        // Skips the values clipped off at the left and top. Rows of argb are width apart, not the
        // visible width.
        const uint32_t* src = argb + (left - x) + (row - y) * int64_t(width);
        size_t base = static_cast<size_t>(row) * surface->width;
        for (int64_t col = left; col < right; ++col) {
            uint32_t v = src[col - left];
            surface->pixels[base + col] = gfxPackRGB565(v);
            if (hasPlane) {
                uint32_t a = v >> 24;
                // Alpha from 0xF8 up becomes opaque, so stored levels end at 0xF7 >> 3 = 30 and
                // keep bit 7 free for the opaque mark. Alpha below 8 becomes 0, fully transparent.
                surface->alpha[base + col]
                    = !processAlpha || a >= 0xF8 ? 0xFF : static_cast<uint8_t>(a >> 3);
            }
        }
    }
    // The whole plane is counted again, because a written pixel can join or break a run that
    // starts outside the written rectangle.
    if (processAlpha && hasPlane)
        gfxMarkOpaqueRuns(surface->alpha, surface->width, surface->height);
    return 0;
}

// Gives each opaque byte the number of opaque pixels from it to the right within its row, itself
// included. Opaque, opaque, level 5, opaque becomes 0x82 0x81 0x05 0x81. Since bit 7 alone is
// tested, the pass can be repeated on a plane already marked.
void gfxMarkOpaqueRuns(uint8_t* plane, int32_t width, int32_t rows)
{
    for (int32_t row = 0; row < rows; ++row) {
        uint8_t* p = plane + static_cast<size_t>(row) * width;
        uint32_t n = 0;
        // From right to left, so that the length of the run is known when its left pixels are
        // reached.
        for (int32_t col = width - 1; col >= 0; --col) {
            if (!(p[col] & 0x80)) {
                n = 0;
                continue;
            }
            ++n;
            // The count has seven bits: 127 gives 0xFF, and longer runs stay at that value.
            p[col] = n >= 127 ? 0xFF : static_cast<uint8_t>(0x80 | n);
        }
    }
}
