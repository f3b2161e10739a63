// Region, image and ARGB copies: a whole opaque surface, a region under one of the eight sprite
// transforms (plain or keyed by the source's alpha plane), and blocks of ARGB values with alpha
// blending. Each returns -1 for a bad source region or an unwritable target, else 0 (also when
// the clip leaves nothing to draw).
#pragma once

#include "graphics/QmOffScreen.h"

#include <cstdint>

// Sprite transforms; 4 to 7 swap the destination's width and height.
enum : int32_t {
    GFX_TRANS_NONE = 0,
    GFX_TRANS_MIRROR_ROT180 = 1,
    GFX_TRANS_MIRROR = 2,
    GFX_TRANS_ROT180 = 3,
    GFX_TRANS_MIRROR_ROT270 = 4,
    GFX_TRANS_ROT90 = 5,
    GFX_TRANS_ROT270 = 6,
    GFX_TRANS_MIRROR_ROT90 = 7,
};

// A block of 0xAARRGGBB values to draw.
struct GfxArgbSource {
    const uint32_t* values;
    int32_t rowLength; // values per row
    int32_t rows;
    int32_t alphaKind; // 0 opaque, 1 bit mask, 2 blended
    int32_t reserved;
};

// The whole source to (x, y); a surface copied onto itself comes out as if read first. Sources
// of alpha kind 1 or 2 are not drawn here (callers send them to gfxDrawRegionKeyed).
int32_t gfxCopySurface(
    QmOffScreen* target, const QmRect* clip, int32_t x, int32_t y, const QmOffScreen* source);
// Opaque sources only, as gfxCopySurface; the source must not be the target.
int32_t gfxDrawRegion(QmOffScreen* target, const QmRect* clip, int32_t x, int32_t y,
    const QmOffScreen* source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t transform);
// Transparency from the source's alpha kind and plane.
int32_t gfxDrawRegionKeyed(QmOffScreen* target, const QmRect* clip, int32_t x, int32_t y,
    const QmOffScreen* source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t transform);
int32_t gfxDrawARGB(QmOffScreen* target, const QmRect* clip, int32_t x, int32_t y,
    const GfxArgbSource* source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t transform);

// The 8-bit blend of an ARGB value over an RGB565 pixel, shared with the rasteriser.
inline uint16_t gfxBlendArgb(uint16_t dst, uint32_t argb)
{
    uint32_t a = argb >> 24;
    uint32_t d = gfxWidenRGB565(dst);
    // Red and blue together in one word, green in another
    uint32_t rb = (((d & 0xFF00FF) * (255 - a) + (argb & 0xFF00FF) * a) >> 8) & 0xFF00FF;
    uint32_t g = (((d & 0xFF00) * (255 - a) + (argb & 0xFF00) * a) >> 8) & 0xFF00;
    return gfxPackRGB565(rb | g);
}
