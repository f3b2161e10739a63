// The pixel loops under every GDI drawing call. Callers clip once (against the surface and the
// device context's clip) and hand in rectangles that lie wholly on the surface; the loops walk
// rows with a row pointer and the stride and test no bounds per pixel.
#pragma once

#include "platform/gdi/Surface.h"

#include <vector>

namespace platform::gdi {

// Fills `count` pixels from `row`. The plain loop is the reference; the fast one aligns and then
// stores four pixels at a time. Both must give the same pixels for any width and alignment.
void FillSpan16Plain(WORD* row, int count, WORD pixel);
void FillSpan16Fast(WORD* row, int count, WORD pixel);

void FillRect(const Surface& dst, const PixelRect& rect, DWORD pixel);
// dst ^= mask over the rectangle (DSTINVERT, PATINVERT).
void XorRect(const Surface& dst, const PixelRect& rect, DWORD mask);

enum class SourceOp {
    Copy, // SRCCOPY
    Or, // SRCPAINT
    And, // SRCAND
    Xor, // SRCINVERT
    NotCopy, // NOTSRCCOPY
};

// Combines the source pixels from (srcX, srcY) into `rect` of dst, converting the format when the
// two differ. The two areas must not overlap (copy through a scratch surface when they may).
void BlitRect(
    const Surface& dst, const PixelRect& rect, const Surface& src, int srcX, int srcY, SourceOp op);

// Nearest-pixel stretch: destination column rect.left + i takes source column srcColumns[i],
// row rect.top + j takes source row srcRows[j] (all inside the source).
void StretchRect(const Surface& dst, const PixelRect& rect, const Surface& src,
    const std::vector<int>& srcColumns, const std::vector<int>& srcRows, SourceOp op);

// Draws `color` through an 8-bit coverage mask (0 leaves the pixel, 255 replaces it, values
// between mix with the pixel in 8-bit channels and truncate back). `coverage` points at the
// mask's value for rect's top-left pixel.
void BlendCoverage(const Surface& dst, const PixelRect& rect, const BYTE* coverage,
    std::ptrdiff_t coverageStride, COLORREF color);

} // namespace platform::gdi
