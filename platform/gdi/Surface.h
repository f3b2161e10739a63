// A view of pixels that GDI draws into: a bitmap's memory, a DIB handed to SetDIBitsToDevice, or
// the display's framebuffer. Colours travel as COLORREF (0x00BBGGRR) and become pixels by
// truncation (RGB565: r >> 3, g >> 2, b >> 3); pixels are read back by widening each field with
// its top bits (r5 << 3 | r5 >> 2, g6 << 2 | g6 >> 4), as the display widens them.
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <algorithm>
#include <cstddef>

namespace platform::gdi {

enum class PixelFormat {
    Rgb565, // 16 bits: red 15-11, green 10-5, blue 4-0 (the display's format)
    Rgb555, // 16 bits: red 14-10, green 9-5, blue 4-0 (a 16-bit BI_RGB DIB)
    Bgr24, // bytes blue, green, red
    Bgrx32, // a little-endian word 0x00RRGGBB
};

constexpr int BytesPerPixel(PixelFormat format)
{
    return format == PixelFormat::Bgr24 ? 3 : format == PixelFormat::Bgrx32 ? 4 : 2;
}
constexpr int BitsPerPixel(PixelFormat format) { return BytesPerPixel(format) * 8; }

// Left and top inside, right and bottom outside, in a surface's pixels.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    PixelRect Intersect(const PixelRect& o) const
    {
        PixelRect r { std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom) };
        return r.Empty() ? PixelRect {} : r;
    }
    PixelRect Offset(int dx, int dy) const
    {
        return { left + dx, top + dy, right + dx, bottom + dy };
    }
    bool operator==(const PixelRect&) const = default;
};

// Rows from the top; `strideBytes` leads from a row to the one below it and is negative for a
// bottom-up DIB, whose top row is the last in memory.
struct Surface {
    BYTE* top = nullptr;
    std::ptrdiff_t strideBytes = 0;
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Rgb565;

    BYTE* Row(int y) const { return top + y * strideBytes; }
    BYTE* At(int x, int y) const { return Row(y) + x * BytesPerPixel(format); }
    PixelRect Bounds() const { return { 0, 0, width, height }; }
};

// Bytes of one DIB row: rows are padded to a multiple of 4 bytes.
constexpr std::ptrdiff_t DibStrideBytes(int width, int bitsPerPixel)
{
    return ((std::ptrdiff_t(width) * bitsPerPixel + 31) / 32) * 4;
}

DWORD EncodeColor(PixelFormat format, COLORREF color);
COLORREF DecodeColor(PixelFormat format, DWORD pixel);
// The colour a pixel of `format` shows for `color`: what SetPixel answers.
inline COLORREF NearestColor(PixelFormat format, COLORREF color)
{
    return DecodeColor(format, EncodeColor(format, color));
}

DWORD ReadPixel(const Surface& surface, int x, int y);
void WritePixel(const Surface& surface, int x, int y, DWORD pixel);

// The pixel value that every bit set gives (WHITENESS, DSTINVERT).
constexpr DWORD AllBits(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Rgb565:
        return 0xFFFF;
    case PixelFormat::Rgb555:
        return 0x7FFF;
    case PixelFormat::Bgr24:
    case PixelFormat::Bgrx32:
        return 0xFFFFFF;
    }
    return 0;
}

} // namespace platform::gdi
