// The one colour rule of the system: 0x00RRGGBB packs to RGB565 by dropping the low bits of each
// channel (the top byte ignored); RGB565 widens back by repeating the top bits of each field.
#pragma once

#include <cstdint>

inline uint16_t gfxPackRGB565(uint32_t colour)
{
    return static_cast<uint16_t>(
        ((colour >> 8) & 0xF800) | ((colour >> 5) & 0x07E0) | ((colour >> 3) & 0x001F));
}

inline uint32_t gfxWidenRGB565(uint16_t pixel)
{
    uint32_t r = pixel >> 11;
    uint32_t g = (pixel >> 5) & 0x3F;
    uint32_t b = pixel & 0x1F;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}
