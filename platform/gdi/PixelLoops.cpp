// Row loops for fills, raster operations, stretches and coverage blends, one instance per pixel
// format: the format is chosen once per call, before any loop runs.
#include "platform/gdi/PixelLoops.h"

#include <cstring>

namespace platform::gdi {
namespace {

// Raw pixel access for one format, with no colour conversion: Load returns the pixel's bits in the
// low end of a DWORD and Store writes them back. It holds no data, so ForFormat can pass an
// instance purely to carry the type, which the loops recover with decltype. The memcpy calls allow
// a pixel at any address.
template <PixelFormat F> struct Pixels {
    static constexpr int kBytes = BytesPerPixel(F);
    static DWORD Load(const BYTE* p)
    {
        if constexpr (kBytes == 2) {
            WORD v;
            std::memcpy(&v, p, 2);
            return v;
        } else if constexpr (kBytes == 3) {
            // The first byte is the lowest: bytes 10 20 30 (hex) load as 0x302010.
            return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
        } else {
            DWORD v;
            std::memcpy(&v, p, 4);
            // Drops the unused fourth byte, so raster operations see colour bits only. Store
            // writes all four bytes, so 0xFF123456 loaded and stored again becomes 0x00123456.
            return v & 0xFFFFFF;
        }
    }
    static void Store(BYTE* p, DWORD v)
    {
        if constexpr (kBytes == 2) {
            WORD w = WORD(v);
            std::memcpy(p, &w, 2);
        } else if constexpr (kBytes == 3) {
            p[0] = BYTE(v);
            p[1] = BYTE(v >> 8);
            p[2] = BYTE(v >> 16);
        } else {
            std::memcpy(p, &v, 4);
        }
    }
};

// Turns the run-time format into a compile-time one: `fn` is a generic lambda, instantiated once
// per case. Nesting two calls, as BlitRect and StretchRect do, builds a loop for each pair of
// formats. A value outside the enum runs nothing.
template <typename Fn> void ForFormat(PixelFormat format, Fn&& fn)
{
    switch (format) {
    case PixelFormat::Rgb565:
        fn(Pixels<PixelFormat::Rgb565> {});
        break;
    case PixelFormat::Rgb555:
        fn(Pixels<PixelFormat::Rgb555> {});
        break;
    case PixelFormat::Bgr24:
        fn(Pixels<PixelFormat::Bgr24> {});
        break;
    case PixelFormat::Bgrx32:
        fn(Pixels<PixelFormat::Bgrx32> {});
        break;
    }
}

DWORD Combine(SourceOp op, DWORD dst, DWORD src, DWORD allBits)
{
    switch (op) {
    case SourceOp::Copy:
        return src;
    case SourceOp::Or:
        return dst | src;
    case SourceOp::And:
        return dst & src;
    case SourceOp::Xor:
        return dst ^ src;
    case SourceOp::NotCopy:
        // The complement also sets the bits above the pixel, and the mask removes them: with
        // allBits 0xFFFF, source 0x001F gives 0xFFE0.
        return ~src & allBits;
    }
    return src;
}

} // namespace

void FillSpan16Plain(WORD* row, int count, WORD pixel)
{
    for (int i = 0; i < count; ++i)
        row[i] = pixel;
}

void FillSpan16Fast(WORD* row, int count, WORD pixel)
{
    // Writes single pixels up to an 8-byte boundary, at most three for a WORD-aligned row. With a
    // row 2 bytes past a boundary and count 9, this loop writes 3 pixels, the next one 4 and the
    // last one 2.
    while (count > 0 && (reinterpret_cast<std::uintptr_t>(row) & 7) != 0) {
        *row++ = pixel;
        --count;
    }
    // The multiplication repeats the pixel in each 16-bit lane without carries: 0x1234 becomes
    // 0x1234123412341234. As the lanes are equal, byte order does not matter.
    const std::uint64_t quad = std::uint64_t(pixel) * 0x0001000100010001ull;
    for (; count >= 4; count -= 4, row += 4)
        std::memcpy(row, &quad, 8);
    while (count-- > 0)
        *row++ = pixel;
}

void FillRect(const Surface& dst, const PixelRect& rect, DWORD pixel)
{
    if (rect.Empty())
        return;
    const int width = rect.Width();
    // Both 16-bit formats share the fast span, because `pixel` is already encoded for the surface
    // and only its low 16 bits count. The generic loop below therefore serves the 24-bit and
    // 32-bit formats.
    if (BytesPerPixel(dst.format) == 2) {
        for (int y = rect.top; y < rect.bottom; ++y)
            FillSpan16Fast(reinterpret_cast<WORD*>(dst.At(rect.left, y)), width, WORD(pixel));
        return;
    }
    ForFormat(dst.format, [&](auto px) {
        using P = decltype(px);
        for (int y = rect.top; y < rect.bottom; ++y) {
            BYTE* p = dst.At(rect.left, y);
            for (int x = 0; x < width; ++x, p += P::kBytes)
                P::Store(p, pixel);
        }
    });
}

// `mask` is in the surface's own pixel bits, not a COLORREF. Applying the same mask twice restores
// the colour bits, so a drawn inversion can be undone by repeating it.
void XorRect(const Surface& dst, const PixelRect& rect, DWORD mask)
{
    ForFormat(dst.format, [&](auto px) {
        using P = decltype(px);
        for (int y = rect.top; y < rect.bottom; ++y) {
            BYTE* p = dst.At(rect.left, y);
            for (int x = rect.left; x < rect.right; ++x, p += P::kBytes)
                P::Store(p, P::Load(p) ^ mask);
        }
    });
}

void BlitRect(
    const Surface& dst, const PixelRect& rect, const Surface& src, int srcX, int srcY, SourceOp op)
{
    if (rect.Empty())
        return;
    const int width = rect.Width();
    // With equal formats a plain copy needs no per-pixel work. It still goes row by row, since the
    // two surfaces may have different strides and the area may be narrower than either.
    if (op == SourceOp::Copy && dst.format == src.format) {
        const std::size_t rowBytes = std::size_t(width) * BytesPerPixel(dst.format);
        for (int y = 0; y < rect.Height(); ++y)
            std::memcpy(dst.At(rect.left, rect.top + y), src.At(srcX, srcY + y), rowBytes);
        return;
    }
    const PixelFormat dstFormat = dst.format, srcFormat = src.format;
    const DWORD allBits = AllBits(dstFormat);
    ForFormat(dstFormat, [&](auto dpx) {
        using D = decltype(dpx);
        ForFormat(srcFormat, [&](auto spx) {
            using S = decltype(spx);
            for (int y = 0; y < rect.Height(); ++y) {
                BYTE* d = dst.At(rect.left, rect.top + y);
                const BYTE* s = src.At(srcX, srcY + y);
                for (int x = 0; x < width; ++x, d += D::kBytes, s += S::kBytes) {
                    DWORD v = S::Load(s);
                    // The conversion comes before Combine, so that Or, And and Xor work on two
                    // values in the destination's bit layout and the result can be stored as it
                    // is.
                    if (srcFormat != dstFormat)
                        v = EncodeColor(dstFormat, DecodeColor(srcFormat, v));
                    D::Store(d, Combine(op, D::Load(d), v, allBits));
                }
            }
        });
    });
}

// The tables need at least rect.Width() and rect.Height() entries, which are not checked here.
// Their order is free: columns {0, 0, 1, 1} double two pixels, and {1, 0} mirrors them.
void StretchRect(const Surface& dst, const PixelRect& rect, const Surface& src,
    const std::vector<int>& srcColumns, const std::vector<int>& srcRows, SourceOp op)
{
    const PixelFormat dstFormat = dst.format, srcFormat = src.format;
    const DWORD allBits = AllBits(dstFormat);
    ForFormat(dstFormat, [&](auto dpx) {
        using D = decltype(dpx);
        ForFormat(srcFormat, [&](auto spx) {
            using S = decltype(spx);
            for (int j = 0; j < rect.Height(); ++j) {
                BYTE* d = dst.At(rect.left, rect.top + j);
                const BYTE* srcRow = src.Row(srcRows[j]);
                for (int i = 0; i < rect.Width(); ++i, d += D::kBytes) {
                    DWORD v = S::Load(srcRow + srcColumns[i] * S::kBytes);
                    if (srcFormat != dstFormat)
                        v = EncodeColor(dstFormat, DecodeColor(srcFormat, v));
                    // A copy skips reading the destination, whose old value would not affect the
                    // result.
                    D::Store(d, op == SourceOp::Copy ? v : Combine(op, D::Load(d), v, allBits));
                }
            }
        });
    });
}

void BlendCoverage(const Surface& dst, const PixelRect& rect, const BYTE* coverage,
    std::ptrdiff_t coverageStride, COLORREF color)
{
    const PixelFormat format = dst.format;
    const DWORD solid = EncodeColor(format, color);
    const int sr = GetRValue(color), sg = GetGValue(color), sb = GetBValue(color);
    // Moves d towards s by a/255, rounded to nearest. Integer division truncates towards zero, so
    // the bias must have the sign of s - d: for d 200, s 100, a 130 it computes (-13000 - 127) /
    // 255 = -51 and returns 149, where no bias would give 150.
    auto mix = [](int d, int s, int a) { return d + ((s - d) * a + (s > d ? 127 : -127)) / 255; };
    ForFormat(format, [&](auto px) {
        using P = decltype(px);
        for (int y = 0; y < rect.Height(); ++y) {
            BYTE* d = dst.At(rect.left, rect.top + y);
            const BYTE* a = coverage + y * coverageStride;
            for (int x = 0; x < rect.Width(); ++x, d += P::kBytes) {
                // The two end values are handled apart from the mix: 0 leaves the stored bits
                // untouched, and 255 writes the colour encoded once above, without decoding the
                // pixel beneath.
                if (a[x] == 0)
                    continue;
                if (a[x] == 255) {
                    P::Store(d, solid);
                    continue;
                }
                COLORREF under = DecodeColor(format, P::Load(d));
                COLORREF mixed = RGB(mix(GetRValue(under), sr, a[x]),
                    mix(GetGValue(under), sg, a[x]), mix(GetBValue(under), sb, a[x]));
                P::Store(d, EncodeColor(format, mixed));
            }
        }
    });
}

} // namespace platform::gdi
