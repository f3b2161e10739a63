// The Graphics natives' arithmetic. Sums of Java ints go through 64 bits wherever a MIDlet's
// arguments can make them wrap.
#include "natives/mvGraphicsGeometry.h"
#include "natives/mvRect.h"

#include <algorithm>

// Pure calculations on rectangles, anchors, arcs and array ranges, with no state and no calls into
// the VM, so the natives can check and place things before they touch the port. Rectangles are cut
// to an empty one when nothing is left, and array checks return a RgbRange that the caller turns
// into an exception. The anchor functions work in steps: an anchor is validated or repaired first,
// and only then turned into an offset, because the offset functions don't check it.
void mvGraphics_intersectClip(
    QmRect* r, const QmRect* s, int32_t surfaceWidth, int32_t surfaceHeight)
{
    const QmRect surface { 0, 0, surfaceWidth, surfaceHeight };
    if (!mvRect_intersects(s, &surface)) {
        *r = QmRect { 0, 0, 0, 0 };
        return;
    }
    QmRect cut = *s;
    mvRect_intersection(&cut, &surface);
    if (mvRect_intersects(r, &cut))
        mvRect_intersection(r, &cut);
    else
        *r = QmRect { cut.x, cut.y, 0, 0 };
}

// Cuts the rectangle by clip c on both axes and returns an empty one at 0, 0 for a negative size
// or a miss. Rectangles that only touch count as meeting and give a zero side at the shared edge.
// For a clip of 0 to 100, x 90 with w 20 gives left 90 and width 10.
QmRect mvGraphics_clipRectOf(const QmRect& c, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w < 0 || h < 0)
        return QmRect { 0, 0, 0, 0 };
    const int64_t right = int64_t(x) + w, bottom = int64_t(y) + h;
    const int64_t clipRight = int64_t(c.x) + c.width, clipBottom = int64_t(c.y) + c.height;
    if ((x < c.x && right < c.x) || clipRight < x || (y < c.y && bottom < c.y) || clipBottom < y)
        return QmRect { 0, 0, 0, 0 };
    const int32_t left = std::max(x, c.x), top = std::max(y, c.y);
    return QmRect { left, top, int32_t(std::min(right, clipRight) - left),
        int32_t(std::min(bottom, clipBottom) - top) };
}

bool mvGraphics_isValidTextAnchor(int32_t anchor)
{
    // Zero is MIDP's shorthand for top and left.
    if (anchor == 0)
        return true;
    if (anchor < 0 || anchor >= 128)
        return false;
    const int32_t h = anchor & (kAnchorLeft | kAnchorHCenter | kAnchorRight);
    const int32_t v = anchor & (kAnchorTop | kAnchorBottom | kAnchorBaseline);
    // Comparing the masked bits with single constants demands exactly one of each group: LEFT with
    // RIGHT fails, and so does an anchor lacking either part.
    return (h == kAnchorLeft || h == kAnchorHCenter || h == kAnchorRight)
        && (v == kAnchorTop || v == kAnchorBottom || v == kAnchorBaseline);
}

bool mvGraphics_isValidImageAnchor(int32_t anchor)
{
    if (anchor == 0)
        return true;
    if (anchor < 0 || anchor >= 128)
        return false;
    const int32_t h = anchor & (kAnchorLeft | kAnchorHCenter | kAnchorRight);
    // BASELINE is in the mask but not among the accepted values, so an image anchor that contains
    // it is refused.
    const int32_t v = anchor & (kAnchorTop | kAnchorVCenter | kAnchorBottom | kAnchorBaseline);
    return (h == kAnchorLeft || h == kAnchorHCenter || h == kAnchorRight)
        && (v == kAnchorTop || v == kAnchorVCenter || v == kAnchorBottom);
}

int32_t mvGraphics_repairImageAnchor(int32_t anchor)
{
    if (mvGraphics_isValidImageAnchor(anchor))
        return anchor;
    if (anchor < 0 || anchor >= 128)
        return kAnchorTop | kAnchorLeft;
    int32_t h = anchor & (kAnchorLeft | kAnchorHCenter | kAnchorRight);
    int32_t v = anchor & (kAnchorTop | kAnchorVCenter | kAnchorBottom);
    // Anything but a lone HCENTER or RIGHT becomes LEFT, and below anything but a lone BOTTOM or
    // VCENTER becomes TOP. RIGHT with BASELINE therefore gives RIGHT and TOP.
    if (h != kAnchorHCenter && h != kAnchorRight)
        h = kAnchorLeft;
    if (v != kAnchorBottom && v != kAnchorVCenter)
        v = kAnchorTop;
    return h | v;
}

int32_t mvGraphics_imageAnchorDx(int32_t anchor, int32_t width)
{
    // The half is rounded towards zero, so a width of 7 gives -3; left and zero anchors give no
    // shift.
    if (anchor & kAnchorHCenter)
        return width / -2;
    return (anchor & kAnchorRight) ? -width : 0;
}

int32_t mvGraphics_imageAnchorDy(int32_t anchor, int32_t height)
{
    if (anchor & kAnchorBottom)
        return -height;
    return (anchor & kAnchorVCenter) ? height / -2 : 0;
}

void mvGraphics_normalizeArc(int32_t start, int32_t arc, int32_t* first, int32_t* second)
{
    // C++'s remainder keeps the sign of the angle, so negative results are lifted by 360: -30
    // becomes 330.
    auto degrees = [](int64_t angle) {
        int32_t a = int32_t(angle % 360);
        return a < 0 ? a + 360 : a;
    };
    const int32_t a = degrees(start), b = degrees(int64_t(start) + arc);
    // The port gets start and end in one turning direction, so a negative sweep swaps them: start
    // 0 with arc -90 gives 270 to 0.
    if (arc < 0) {
        *first = b;
        *second = a;
    } else {
        *first = a;
        *second = b;
    }
}

void mvGraphics_regionPosition(int32_t transform, int32_t dx, int32_t dy, int32_t xSrc,
    int32_t ySrc, int32_t w, int32_t h, int32_t iw, int32_t ih, int32_t* px, int32_t* py)
{
    // How far the region's corner lies from the transformed image's corner, by transform
    const int32_t flipX = xSrc + w - iw, flipY = ySrc + h - ih;
    switch (transform) {
    case 1:
        *px = dx - xSrc, *py = dy + flipY;
        break;
    case 2:
        *px = dx + flipX, *py = dy - ySrc;
        break;
    case 3:
        *px = dx + flipX, *py = dy + flipY;
        break;
    // From here on the axes are exchanged, so the source's y decides px and its x decides py.
    case 4:
        *px = dx - ySrc, *py = dy - xSrc;
        break;
    case 5:
        *px = dx + flipY, *py = dy - xSrc;
        break;
    case 6:
        *px = dx - ySrc, *py = dy + flipX;
        break;
    case 7:
        *px = dx + flipY, *py = dy + flipX;
        break;
    default:
        *px = dx - xSrc, *py = dy - ySrc;
        break;
    }
}

RgbRange mvGraphics_checkDrawRgb(
    int64_t length, int32_t offset, int32_t scanLength, int32_t w, int32_t h)
{
    if (offset < 0 || offset >= length)
        return RgbRange::OutOfBounds;
    const int64_t span = scanLength < 0 ? -int64_t(scanLength) : scanLength;
    // m is the distance between the starts of the first and last rows: scan 10 with 3 rows gives
    // 20.
    const int64_t m = span * (int64_t(h) - 1);
    if (m > INT32_MAX)
        return RgbRange::OutOfBounds;
    // A positive scan extends the range upwards and a negative one downwards. With w 8 and m 20,
    // offset 0 covers 0 to 27 for scan 10, and offset 20 covers the same for scan -10.
    const int64_t first = scanLength > 0 ? offset : offset - m;
    const int64_t last = int64_t(offset) + w - 1 + (scanLength > 0 ? m : 0);
    if (m >= length || first < 0 || first >= length || last < 0 || last >= length || last < first)
        return RgbRange::OutOfBounds;
    return RgbRange::Ok;
}

RgbRange mvImage_checkGetRgb(
    int64_t length, int32_t offset, int32_t scanLength, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return RgbRange::Ok; // nothing is read or written
    const int64_t span = scanLength < 0 ? -int64_t(scanLength) : scanLength;
    // Rows closer together than their width would overlap, which is refused as a bad argument
    // before the range is looked at.
    if (span < width)
        return RgbRange::IllegalArgument;
    // The lowest and highest element any row touches: the first and last rows' ends
    const int64_t lastRow = int64_t(offset) + int64_t(scanLength) * (height - 1);
    const int64_t low = std::min<int64_t>(offset, lastRow);
    const int64_t high = std::max<int64_t>(offset, lastRow) + width - 1;
    if (low < 0 || high >= length)
        return RgbRange::OutOfBounds;
    return RgbRange::Ok;
}

RgbRange mvImage_checkRgbImage(int64_t length, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return RgbRange::IllegalArgument;
    // The rows follow each other without gaps, so width * height values are needed; the product is
    // formed in 64 bits, and a longer array is accepted.
    if (int64_t(width) * height > length)
        return RgbRange::OutOfBounds;
    return RgbRange::Ok;
}
