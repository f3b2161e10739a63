// The software rasteriser: lines, rectangles, rounded rectangles, elliptical arcs, filled pies
// and polygons in RGB565, integers only. Every routine resolves its target and clip first
// (gfxResolveTarget) and writes only inside the effective clip. Results: -1 for an unwritable
// target and the size checks named below, else 0 (also when nothing was drawn). Dotted routines
// draw every other pixel of their drawing order, the first one included.
#pragma once

#include "graphics/QmOffScreen.h"

#include <cstdint>

// Sine of whole degrees in 16.16 fixed point, from a table of even degrees.
int32_t gfxSin(int32_t degrees);

int32_t gfxDrawLine(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x1,
    int32_t y1, int32_t x2, int32_t y2);
int32_t gfxDrawLineDotted(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x1,
    int32_t y1, int32_t x2, int32_t y2);

// Outline of the (width + 1) x (height + 1) box.
int32_t gfxDrawRect(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x, int32_t y,
    int32_t width, int32_t height);
int32_t gfxDrawRectDotted(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x,
    int32_t y, int32_t width, int32_t height);
int32_t gfxFillRect(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x, int32_t y,
    int32_t width, int32_t height);

// -1 when the box is smaller than the arc.
int32_t gfxDrawRoundRect(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t arcWidth, int32_t arcHeight);
int32_t gfxDrawRoundRectDotted(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t arcWidth, int32_t arcHeight);
int32_t gfxFillRoundRect(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t arcWidth, int32_t arcHeight);

// Angles in degrees counter-clockwise from three o'clock; a span of 360 or more is the whole
// ellipse, 0 nothing.
int32_t gfxDrawArc(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x, int32_t y,
    int32_t width, int32_t height, int32_t start, int32_t span);
int32_t gfxDrawArcDotted(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t start, int32_t span);
int32_t gfxFillArc(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x, int32_t y,
    int32_t width, int32_t height, int32_t start, int32_t span);

// 3 to 32 corners, else -1.
int32_t gfxFillPolygon(QmOffScreen* target, const QmRect* clip, uint16_t colour, const int32_t* xs,
    const int32_t* ys, int32_t count);
