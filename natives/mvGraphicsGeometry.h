// The arithmetic of the Graphics natives, apart from the Java objects: the device clip, the
// MIDP anchor rules, arc angles, where drawRegion puts the transformed image, the anchor that
// copyArea repairs, and the range checks of the ARGB calls, done in 64 bits before any pixel
// moves. Pure functions; the natives in mvGraphics.cpp read the fields and call the port.
#pragma once

#include "graphics/QmOffScreen.h"

#include <cstdint>

enum : int32_t {
    kAnchorHCenter = 1,
    kAnchorVCenter = 2,
    kAnchorLeft = 4,
    kAnchorRight = 8,
    kAnchorTop = 16,
    kAnchorBottom = 32,
    kAnchorBaseline = 64,
};

// r becomes r cut by s, where s is first cut to the surface (0, 0, W, H); (0, 0, 0, 0) when s
// misses the surface, (s.x, s.y, 0, 0) when r misses s.
void mvGraphics_intersectClip(
    QmRect* r, const QmRect* s, int32_t surfaceWidth, int32_t surfaceHeight);

// The MIDlet's clip after clipRect (x, y, w, h) against its clip c, in user coordinates.
QmRect mvGraphics_clipRectOf(const QmRect& c, int32_t x, int32_t y, int32_t w, int32_t h);

bool mvGraphics_isValidTextAnchor(int32_t anchor);
bool mvGraphics_isValidImageAnchor(int32_t anchor);
// copyArea takes any anchor: an invalid one is repaired to one it can use.
int32_t mvGraphics_repairImageAnchor(int32_t anchor);
// The shift of an image's top-left corner from the anchor point (HCENTER/RIGHT, VCENTER/BOTTOM).
int32_t mvGraphics_imageAnchorDx(int32_t anchor, int32_t width);
int32_t mvGraphics_imageAnchorDy(int32_t anchor, int32_t height);

// The two angles the port draws between, counter-clockwise from the first, for an arc of
// `arc` degrees from `start`, with -359 <= arc <= 359.
void mvGraphics_normalizeArc(int32_t start, int32_t arc, int32_t* first, int32_t* second);

// Where the whole image of size (iw, ih) lands under a MIDP transform so that its region at
// (xSrc, ySrc, w, h) comes to the destination corner (dx, dy).
void mvGraphics_regionPosition(int32_t transform, int32_t dx, int32_t dy, int32_t xSrc,
    int32_t ySrc, int32_t w, int32_t h, int32_t iw, int32_t ih, int32_t* px, int32_t* py);

// The outcome of a range check of an int[] against the rows an ARGB call reads or writes.
enum class RgbRange { Ok, OutOfBounds, IllegalArgument };

// drawRGB: rows h of width w, row i at offset + i * scanLength, in an array of `length`.
RgbRange mvGraphics_checkDrawRgb(
    int64_t length, int32_t offset, int32_t scanLength, int32_t w, int32_t h);
// Image.getRGB: every row start offset + i * scanLength and its end + width - 1 inside the
// array, and |scanLength| not below the width.
RgbRange mvImage_checkGetRgb(
    int64_t length, int32_t offset, int32_t scanLength, int32_t width, int32_t height);
// Image.createRGBImage: width x height values, both sides positive, in an array of `length`.
RgbRange mvImage_checkRgbImage(int64_t length, int32_t width, int32_t height);
