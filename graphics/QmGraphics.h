// The drawing operations of the port: what the Graphics natives, the toolkit's port table, the
// game natives and the native screens call with a graphics context. Each takes the context's
// target, clip and colour, picks the solid or the dotted rasteriser by the stroke style (fills
// are always solid) and returns the routine's result. Arguments are not checked here: the
// natives do that.
#pragma once

#include "graphics/QmOffScreen.h"

#include <cstdint>

void QmGraphicsDrawLine(QmGraphicsContext* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t QmGraphicsDrawRect(QmGraphicsContext* g, const QmRect* rect);
int32_t QmGraphicsFillRect(QmGraphicsContext* g, const QmRect* rect);
int32_t QmGraphicsDrawRoundRect(
    QmGraphicsContext* g, const QmRect* rect, int32_t arcWidth, int32_t arcHeight);
int32_t QmGraphicsFillRoundRect(
    QmGraphicsContext* g, const QmRect* rect, int32_t arcWidth, int32_t arcHeight);
// Angles in degrees counter-clockwise from three o'clock; the span is end - start, plus 360
// when negative.
void QmGraphicsDrawArc(QmGraphicsContext* g, const QmRect* rect, int32_t start, int32_t end);
int32_t QmGraphicsFillArc(QmGraphicsContext* g, const QmRect* rect, int32_t start, int32_t end);
int32_t QmGraphicsFillTriangle(
    QmGraphicsContext* g, const int32_t* xs, const int32_t* ys, int32_t count);
int32_t QmGraphicsDrawImage(
    QmGraphicsContext* g, const QmOffScreen* image, int32_t x, int32_t y, int32_t transform);
int32_t QmGraphicsDrawString(
    QmGraphicsContext* g, const char16_t* chars, int32_t count, int32_t x, int32_t y);

// A whole opaque surface at (x, y); the context's own target may be the source, also under a
// transform (it is drawn as it was before the call).
int32_t QmVideoDrawOffScreen(
    QmGraphicsContext* g, QmOffScreen* source, int32_t x, int32_t y, int32_t transform);
// `length` ARGB values as rows of |scanLength|; a negative scan length takes the rows upwards
// from `values` (row i starts at values + i * scanLength). Only the values the clip shows are
// read.
int32_t QmVideoDrawRegionARGBImage(QmGraphicsContext* g, const uint32_t* values, int32_t length,
    int32_t scanLength, int32_t x, int32_t y, int32_t processAlpha);
