// The innermost pixel loops of the port: fills of RGB565 runs, square tile and rectangle copies,
// xRGB to RGB565 conversion and the keyed, blended copy of translucent sprites. Callers clip
// first; these never check bounds. Row skips are the pixels between the end of one row and the
// start of the next (row length - width).
#pragma once

#include <cstdint>

void gfxFillSpan16(uint16_t* dst, uint16_t colour, int32_t count);
void gfxFillSpan16Wide(uint16_t* dst, uint16_t colour, int32_t count);

// An N x N tile whose source rows are packed; `dstRowLength` pixels between destination rows.
void gfxCopyTile8(uint16_t* dst, const uint16_t* src, int32_t dstRowLength);
void gfxCopyTile12(uint16_t* dst, const uint16_t* src, int32_t dstRowLength);
void gfxCopyTile16(uint16_t* dst, const uint16_t* src, int32_t dstRowLength);
void gfxCopyTile32(uint16_t* dst, const uint16_t* src, int32_t dstRowLength);
void gfxCopyTile64(uint16_t* dst, const uint16_t* src, int32_t dstRowLength);

// Rows of `width` pixels; the two may overlap only as a forward copy would allow (dst <= src
// within a row, or separate rows).
void gfxCopyRect16(uint16_t* dst, const uint16_t* src, int32_t width, int32_t rows, int32_t dstSkip,
    int32_t srcSkip);

// `count` 0x??RRGGBB values to RGB565 by the one colour rule.
void gfxXrgbToRgb565(uint16_t* dst, const uint32_t* src, int32_t count);

// Keyed, blended copy from a translucent (alpha kind 2) source: a run mark copies its run, 0
// skips, a level blends as (d * (31 - level) + s * level) >> 5 per field. Levels above 31 count
// as 31.
void gfxBlitKeyed16Region(uint16_t* dst, const uint16_t* srcPixels, const uint8_t* srcAlpha,
    int32_t width, int32_t rows, int32_t dstSkip, int32_t srcSkip);

// The 5-bit blend of one pixel, shared with the region copies.
inline uint16_t gfxBlend565Level(uint16_t d, uint16_t s, uint32_t level)
{
    if (level > 31)
        level = 31;
    // Fields spread over one word with gaps (green high, red and blue low) so that one
    // multiplication per weight serves all three
    constexpr uint32_t kSpread = 0x07E0F81F;
    uint32_t dw = (d | uint32_t(d) << 16) & kSpread;
    uint32_t sw = (s | uint32_t(s) << 16) & kSpread;
    uint32_t r = ((dw * (31 - level) + sw * level) >> 5) & kSpread;
    return static_cast<uint16_t>(r | r >> 16);
}
