// Immutable images: a QmOffScreen with an optional alpha plane and its alpha kind, created from
// encoded data (PNG through the own decoder, other formats through the imaging factory) or from
// ARGB values, and read back as ARGB. Images travel as handles of GfxHandles.h.
#pragma once

#include "graphics/QmOffScreen.h"

#include <cstdint>

using QmImage = QmOffScreen;

// The image's handle, or -1 with result -1 (out of memory) or -2 (wrong format).
int32_t QmImageCreate(const uint8_t* data, int32_t length, int32_t* result);
// argb holds width x height values; kind 2 with processAlpha, else kind 0 with a plane of 0xFF.
// -1 with result -1 for a size that is not positive, overflows or passes the image memory.
int32_t QmImageCreateFromARGB(
    const uint32_t* argb, int32_t width, int32_t height, int32_t processAlpha, int32_t* result);
// Regions of images under a transform are not offered natively: -1 with result -3.
int32_t QmImageCreateUnsupported(int32_t* result);
void QmImageDestroy(int32_t image);
// Images and offscreens alike; -1 for a bad handle.
int32_t QmImageGetWidth(int32_t image);
int32_t QmImageGetHeight(int32_t image);
// The region as 0xAARRGGBB, row k at out + k * scanLength (upwards for a negative one). Only
// indexes [-before, length) of out are written. 0, or -1 for a bad image or scan length.
int32_t QmImageGetARGB(int32_t image, uint32_t* out, int32_t before, int32_t length,
    int32_t scanLength, const QmRect* region);
// The record of a live image handle (or of an offscreen), or null.
QmImage* gfxImageFromHandle(int32_t image);

// The alpha kind of a plane written with alpha processing: 2 when a byte is translucent, else
// 1 when one is transparent, else 0.
int32_t gfxAlphaKindOfPlane(const uint8_t* plane, int64_t bytes);
