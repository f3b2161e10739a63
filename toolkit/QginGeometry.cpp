// Rectangles, client areas, content anchoring, clipping and patterns.
#include "toolkit/QginGeometry.h"

#include "toolkit/QginGraphics.h"

#include <algorithm>

namespace {

// x + size, the largest 32-bit value when it would overflow.
int32_t End(int32_t start, int32_t size)
{
    // Added in 64 bits so the sum can't wrap: 2147483000 + 1000 gives 2147483647. The lower bound
    // matters for a negative start with a negative size.
    const int64_t end = static_cast<int64_t>(start) + size;
    return end > INT32_MAX ? INT32_MAX : end < INT32_MIN ? INT32_MIN : static_cast<int32_t>(end);
}

// Zero sizes pass; only negative ones are refused.
bool Sized(const QmRect* r) { return r->width >= 0 && r->height >= 0; }

// One axis of QginRectIntersects: each start lies before the other's end; a zero size turns
// the test into "this start is at or after the other's start".
bool Overlaps(int32_t start, int32_t size, int32_t otherStart, int32_t otherSize)
{
    // Touching ranges do not overlap: 0 with size 10 against 10 with size 10 fails, as 10 < 10 is
    // false. A zero-size range at 5 does meet 0 with size 10.
    const bool otherBefore = size == 0 ? start >= otherStart : otherStart < End(start, size);
    const bool thisBefore
        = otherSize == 0 ? otherStart >= start : start < End(otherStart, otherSize);
    return otherBefore && thisBefore;
}

uint32_t PatternPixel(uint8_t value, uint32_t current)
{
    switch (value) {
    case 1:
        return 0xFF000000;
    case 2:
        return 0xFFFFFFFF;
    case 3:
        return 0xFFC0C0C0;
    case 4:
        return 0xFF808080;
    case 255:
        // Forces full alpha on the context's colour, so these pixels are not lost as transparent.
        return 0xFF000000 | (current & 0xFFFFFF);
    default:
        return 0;
    }
}

} // namespace

void QginComponentGetClientRect(const QginComponent* object, QmRect* out)
{
    out->x = End(object->x, static_cast<int16_t>(object->insetLeft));
    out->y = End(object->y, static_cast<int16_t>(object->insetTop));
    const int64_t width
        = static_cast<int64_t>(object->width) - object->insetLeft - object->insetRight;
    const int64_t height
        = static_cast<int64_t>(object->height) - object->insetTop - object->insetBottom;
    // Insets wider than the component leave an empty area, not a negative one: width 3 with insets
    // 2 and 2 gives 0.
    out->width = static_cast<int32_t>(std::max<int64_t>(width, 0));
    out->height = static_cast<int32_t>(std::max<int64_t>(height, 0));
}

void QginComponentAlignContent(const QginComponent* object, const QmRect* rect,
    int32_t contentWidth, int32_t contentHeight, int32_t* outX, int32_t* outY)
{
    const int64_t spareX = static_cast<int64_t>(rect->width) - contentWidth;
    int64_t x = rect->x;
    // Content that fits uses the alignment, with centring for values other than 1 and 2. A width
    // of 100 and content of 40 give offsets 0, 60 or 30.
    if (spareX >= 0) {
        if (object->alignX == 1)
            x = rect->x;
        else if (object->alignX == 2)
            x = rect->x + spareX;
        else
            x = rect->x + spareX / 2;
    } else if (object->direction == 1) {
        x = rect->x + spareX; // the end stays visible
    } else if (object->direction == 2) {
        // Content that is too wide gets a negative offset: 140 in 100 starts 20 to the left here,
        // 40 under direction 1, and at the rectangle's own x otherwise.
        x = rect->x + spareX / 2;
    }
    const int64_t spareY = static_cast<int64_t>(rect->height) - contentHeight;
    int64_t y = rect->y;
    if (spareY >= 0) {
        if (object->alignY == 1)
            y = rect->y;
        else if (object->alignY == 2)
            y = rect->y + spareY;
        else
            y = rect->y + spareY / 2;
    } else if (object->overflowAlignY == 1) {
        y = rect->y + spareY;
    } else if (object->overflowAlignY == 2) {
        y = rect->y + spareY / 2;
    }
    *outX = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    *outY = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
}

int32_t QginRectContainsPoint(const QmRect* rect, int32_t x, int32_t y)
{
    // The far edges count as inside, unlike in QginRectIntersects: x 0 with width 10 contains 10.
    return Sized(rect) && x >= rect->x && x <= End(rect->x, rect->width) && y >= rect->y
        && y <= End(rect->y, rect->height);
}

int32_t QginRectContainsRect(const QmRect* outer, const QmRect* inner)
{
    // Testing two opposite corners is enough, and since edges count, a rectangle contains itself.
    return Sized(outer) && Sized(inner) && QginRectContainsPoint(outer, inner->x, inner->y)
        && QginRectContainsPoint(outer, End(inner->x, inner->width), End(inner->y, inner->height));
}

int32_t QginRectIntersects(const QmRect* a, const QmRect* b)
{
    return Sized(a) && Sized(b) && Overlaps(a->x, a->width, b->x, b->width)
        && Overlaps(a->y, a->height, b->y, b->height);
}

void QginRectIntersect(QmRect* a, const QmRect* b)
{
    if (!Sized(a))
        return;
    // A negative b is treated as no overlap, and so are rectangles that only touch.
    if (!Sized(b) || !QginRectIntersects(a, b)) {
        a->width = 0;
        a->height = 0;
        return;
    }
    const int32_t x = std::max(a->x, b->x), y = std::max(a->y, b->y);
    // The ends saturate, so a very large size acts as unbounded. { 0, 0, 10, 10 } with { 5, 5, 10,
    // 10 } gives { 5, 5, 5, 5 }.
    const int32_t right = std::min(End(a->x, a->width), End(b->x, b->width));
    const int32_t bottom = std::min(End(a->y, a->height), End(b->y, b->height));
    *a = { x, y, std::max(right - x, 0), std::max(bottom - y, 0) };
}

void QginGraphicsClipRect(int32_t context, const QmRect* rect)
{
    QmRect clip {};
    QginGraphicsGetClip(context, &clip);
    // Can only narrow the clip, so a caller that needs the old one must save it first, as the
    // gauge's painting does.
    QginRectIntersect(&clip, rect);
    QginGraphicsSetClip(context, &clip);
}

void QginGraphicsDrawPattern(int32_t context, uint32_t* scratch, const uint8_t* pattern,
    int32_t width, int32_t height, int32_t x, int32_t y)
{
    const uint32_t current = QginGraphicsGetColor(context);
    // The scratch buffer must hold width times height pixels, and the pattern as many bytes, row
    // after row.
    for (int32_t i = 0; i < width * height; ++i)
        scratch[i] = PatternPixel(pattern[i], current);
    QginGraphicsDrawARGB(context, scratch, width * height, width, x, y, 1);
}

void QginGraphicsDrawPattern9x9(int32_t context, const uint8_t* pattern, int32_t x, int32_t y)
{
    // Sized to the pattern exactly, 81 pixels, and needed only until the draw call returns.
    uint32_t scratch[9 * 9];
    QginGraphicsDrawPattern(context, scratch, pattern, 9, 9, x, y);
}

void QginGraphicsDrawPattern5x3(int32_t context, const uint8_t* pattern, int32_t x, int32_t y)
{
    uint32_t scratch[5 * 3];
    QginGraphicsDrawPattern(context, scratch, pattern, 5, 3, x, y);
}
