// Colour conversions and single-pixel access for every surface format.
#include "platform/gdi/Surface.h"

#include <cstring>

namespace platform::gdi {

// Both 24-bit and 32-bit formats use the value 0x00RRGGBB, so red and blue change places relative
// to COLORREF. In Rgb565, RGB(255, 128, 0) gives 31 << 11 | 32 << 5 | 0 = 0xFC00.
DWORD EncodeColor(PixelFormat format, COLORREF color)
{
    unsigned r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    switch (format) {
    case PixelFormat::Rgb565:
        return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case PixelFormat::Rgb555:
        return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case PixelFormat::Bgr24:
    case PixelFormat::Bgrx32:
        return r << 16 | g << 8 | b;
    }
    return 0;
}

COLORREF DecodeColor(PixelFormat format, DWORD pixel)
{
    // Repeating the top bits makes the range reach both ends: 31 becomes 248 | 7 = 255 and 0 stays
    // 0, where a plain shift would leave white at 248.
    auto widen5 = [](unsigned c) { return c << 3 | c >> 2; };
    switch (format) {
    case PixelFormat::Rgb565: {
        unsigned g = (pixel >> 5) & 0x3F;
        return RGB(widen5((pixel >> 11) & 0x1F), g << 2 | g >> 4, widen5(pixel & 0x1F));
    }
    case PixelFormat::Rgb555:
        return RGB(widen5((pixel >> 10) & 0x1F), widen5((pixel >> 5) & 0x1F), widen5(pixel & 0x1F));
    case PixelFormat::Bgr24:
    case PixelFormat::Bgrx32:
        return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }
    return 0;
}

DWORD ReadPixel(const Surface& surface, int x, int y)
{
    // Neither x nor y is checked here or in WritePixel; the caller has to clip to Bounds() first.
    const BYTE* p = surface.At(x, y);
    switch (surface.format) {
    case PixelFormat::Rgb565:
    case PixelFormat::Rgb555: {
        // Copied bytewise because `p` is a BYTE pointer that carries no alignment promise for a
        // WORD.
        WORD v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case PixelFormat::Bgr24:
        return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
    case PixelFormat::Bgrx32: {
        DWORD v;
        std::memcpy(&v, p, 4);
        // Drops the unused top byte, so the result compares equal to what EncodeColor gives for
        // the same colour.
        return v & 0xFFFFFF;
    }
    }
    return 0;
}

void WritePixel(const Surface& surface, int x, int y, DWORD pixel)
{
    BYTE* p = surface.At(x, y);
    switch (surface.format) {
    case PixelFormat::Rgb565:
    case PixelFormat::Rgb555: {
        WORD v = WORD(pixel);
        std::memcpy(p, &v, 2);
        break;
    }
    case PixelFormat::Bgr24:
        p[0] = BYTE(pixel);
        p[1] = BYTE(pixel >> 8);
        p[2] = BYTE(pixel >> 16);
        break;
    case PixelFormat::Bgrx32:
        std::memcpy(p, &pixel, 4);
        break;
    }
}

} // namespace platform::gdi
