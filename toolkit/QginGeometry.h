// Geometry for layout and clipping: rectangles {x, y, width, height} whose sums saturate at the
// largest 32-bit value, a component's client rectangle and content anchoring, clipping a
// context, and the small patterns of list items and scroll markers drawn as ARGB pixels.
#pragma once

#include "graphics/QmOffScreen.h"
#include "toolkit/QginComponent.h"

#include <cstdint>

void QginComponentGetClientRect(const QginComponent* object, QmRect* out);
void QginComponentAlignContent(const QginComponent* object, const QmRect* rect,
    int32_t contentWidth, int32_t contentHeight, int32_t* outX, int32_t* outY);

int32_t QginRectContainsPoint(const QmRect* rect, int32_t x, int32_t y);
int32_t QginRectContainsRect(const QmRect* outer, const QmRect* inner);
int32_t QginRectIntersects(const QmRect* a, const QmRect* b);
// a becomes its intersection with b (an empty one keeps a's position with size 0); a with a
// negative size stays as it is.
void QginRectIntersect(QmRect* a, const QmRect* b);
void QginGraphicsClipRect(int32_t context, const QmRect* rect);

// Pattern bytes: 1 black, 2 white, 3 light grey, 4 grey, 255 the context's colour, any other
// transparent; drawn through the port with alpha processing.
void QginGraphicsDrawPattern(int32_t context, uint32_t* scratch, const uint8_t* pattern,
    int32_t width, int32_t height, int32_t x, int32_t y);
void QginGraphicsDrawPattern9x9(int32_t context, const uint8_t* pattern, int32_t x, int32_t y);
void QginGraphicsDrawPattern5x3(int32_t context, const uint8_t* pattern, int32_t x, int32_t y);
