// Portable forms of the hand-coded loops: simple bodies over restrict pointers that the compiler
// turns into wide stores, and the C library's block moves for rows.
#include "graphics/GfxLoops.h"

#include "graphics/GfxColour.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define MIVREL_GFX_AVX2 1
#endif

namespace {

// Sixteen-byte groups of pixels, stored through memcpy: one unaligned vector store each
typedef uint16_t Pixels8 __attribute__((vector_size(16)));

// kUnroll groups per pass; the head up to a 16-byte boundary goes pixel by pixel, so the
// passes store whole aligned groups
template <int kUnroll> void Fill(uint16_t* dst, uint16_t colour, int32_t count)
{
    if (count <= 0)
        return;
    int32_t i = 0;
    while (i < count && (reinterpret_cast<uintptr_t>(dst + i) & 15))
        dst[i++] = colour;
    Pixels8 group = { colour, colour, colour, colour, colour, colour, colour, colour };
    for (; i + 8 * kUnroll <= count; i += 8 * kUnroll)
        for (int k = 0; k < kUnroll; ++k)
            std::memcpy(dst + i + 8 * k, &group, sizeof group);
    for (; i + 8 <= count; i += 8)
        std::memcpy(dst + i, &group, sizeof group);
    for (; i < count; ++i)
        dst[i] = colour;
}

template <int N> void CopyTile(uint16_t* dst, const uint16_t* src, int32_t dstRowLength)
{
    for (int row = 0; row < N; ++row) {
        std::memcpy(dst, src, N * sizeof(uint16_t));
        dst += dstRowLength;
        src += N;
    }
}

#if MIVREL_GFX_AVX2
// Whether the processor runs the 256-bit forms below, asked once.
bool HasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// Long fills in 32-byte stores, four to a pass, after a head up to a 32-byte boundary
__attribute__((target("avx2"))) void FillAvx2(uint16_t* dst, uint16_t colour, int32_t count)
{
    int32_t i = 0;
    while (i < count && (reinterpret_cast<uintptr_t>(dst + i) & 31))
        dst[i++] = colour;
    const __m256i group = _mm256_set1_epi16(static_cast<int16_t>(colour));
    for (; i + 64 <= count; i += 64) {
        auto* at = reinterpret_cast<__m256i*>(dst + i);
        _mm256_store_si256(at, group);
        _mm256_store_si256(at + 1, group);
        _mm256_store_si256(at + 2, group);
        _mm256_store_si256(at + 3, group);
    }
    for (; i + 16 <= count; i += 16)
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), group);
    for (; i < count; ++i)
        dst[i] = colour;
}

// Sixteen values at a time, as the 128-bit form below does eight, with an unsigned pack in
// place of the biased signed one; returns how many it converted.
__attribute__((target("avx2"))) int32_t XrgbToRgb565Avx2(
    uint16_t* __restrict dst, const uint32_t* __restrict src, int32_t count)
{
    const __m256i redBlue = _mm256_set1_epi32(0x00F800F8), weights = _mm256_set1_epi32(0x08000001);
    const __m256i green = _mm256_set1_epi32(0x07E0);
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8));
        a = _mm256_or_si256(
            _mm256_srli_epi32(_mm256_madd_epi16(_mm256_and_si256(a, redBlue), weights), 3),
            _mm256_and_si256(_mm256_srli_epi32(a, 5), green));
        b = _mm256_or_si256(
            _mm256_srli_epi32(_mm256_madd_epi16(_mm256_and_si256(b, redBlue), weights), 3),
            _mm256_and_si256(_mm256_srli_epi32(b, 5), green));
        // The pack works lane by lane: a0 b0 a1 b1, put back in order
        __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), packed);
    }
    return i;
}
#endif

} // namespace

void gfxFillSpan16(uint16_t* dst, uint16_t colour, int32_t count) { Fill<2>(dst, colour, count); }

void gfxFillSpan16Wide(uint16_t* dst, uint16_t colour, int32_t count)
{
#if MIVREL_GFX_AVX2
    if (count >= 256 && HasAvx2()) {
        FillAvx2(dst, colour, count);
        return;
    }
#endif
    Fill<8>(dst, colour, count);
}

void gfxCopyTile8(uint16_t* dst, const uint16_t* src, int32_t n) { CopyTile<8>(dst, src, n); }
void gfxCopyTile12(uint16_t* dst, const uint16_t* src, int32_t n) { CopyTile<12>(dst, src, n); }
void gfxCopyTile16(uint16_t* dst, const uint16_t* src, int32_t n) { CopyTile<16>(dst, src, n); }
void gfxCopyTile32(uint16_t* dst, const uint16_t* src, int32_t n) { CopyTile<32>(dst, src, n); }
void gfxCopyTile64(uint16_t* dst, const uint16_t* src, int32_t n) { CopyTile<64>(dst, src, n); }

void gfxCopyRect16(uint16_t* dst, const uint16_t* src, int32_t width, int32_t rows, int32_t dstSkip,
    int32_t srcSkip)
{
    if (width <= 0 || rows <= 0)
        return;
    size_t bytes = static_cast<size_t>(width) * sizeof(uint16_t);
    if (dstSkip == 0 && srcSkip == 0) {
        // Whole rows of equal length: one block
        std::memmove(dst, src, bytes * static_cast<size_t>(rows));
        return;
    }
    for (int32_t row = 0; row < rows; ++row) {
        std::memmove(dst, src, bytes);
        dst += width + dstSkip;
        src += width + srcSkip;
    }
}

void gfxXrgbToRgb565(uint16_t* __restrict dst, const uint32_t* __restrict src, int32_t count)
{
    int32_t i = 0;
#if MIVREL_GFX_AVX2
    if (count >= 16 && HasAvx2())
        i = XrgbToRgb565Avx2(dst, src, count);
#endif
#if defined(__SSE2__)
    // Eight values at a time. Red and blue come out of one multiply-add of their 16-bit halves
    // (blue + red x 2048, shifted down by 3), green by a shift; the 32-bit results are narrowed
    // by one signed saturating pack of the values biased by 0x8000 (exact for 0..0xFFFF)
    const __m128i redBlue = _mm_set1_epi32(0x00F800F8), weights = _mm_set1_epi32(0x08000001);
    const __m128i green = _mm_set1_epi32(0x07E0), bias = _mm_set1_epi32(0x8000);
    const __m128i unbias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    auto pack = [&](__m128i x) {
        __m128i rb = _mm_srli_epi32(_mm_madd_epi16(_mm_and_si128(x, redBlue), weights), 3);
        __m128i g = _mm_and_si128(_mm_srli_epi32(x, 5), green);
        return _mm_sub_epi32(_mm_or_si128(rb, g), bias);
    };
    for (; i + 16 <= count; i += 16) {
        __m128i a = pack(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        __m128i b = pack(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4)));
        __m128i c = pack(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8)));
        __m128i d = pack(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 12)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(_mm_packs_epi32(a, b), unbias));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(dst + i + 8), _mm_xor_si128(_mm_packs_epi32(c, d), unbias));
    }
    for (; i + 8 <= count; i += 8) {
        __m128i lo = pack(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        __m128i hi = pack(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4)));
        __m128i packed = _mm_xor_si128(_mm_packs_epi32(lo, hi), unbias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), packed);
    }
#endif
    for (; i < count; ++i)
        dst[i] = gfxPackRGB565(src[i]);
}

void gfxBlitKeyed16Region(uint16_t* dst, const uint16_t* srcPixels, const uint8_t* srcAlpha,
    int32_t width, int32_t rows, int32_t dstSkip, int32_t srcSkip)
{
    for (int32_t row = 0; row < rows; ++row) {
        int32_t i = 0;
        while (i < width) {
            uint8_t a = srcAlpha[i];
            if (a & 0x80) {
                // A run mark: its opaque run, never past the row's end
                int32_t n = a & 0x7F;
                if (n > width - i)
                    n = width - i;
                if (n == 0)
                    n = 1;
                std::memcpy(dst + i, srcPixels + i, static_cast<size_t>(n) * sizeof(uint16_t));
                i += n;
            } else if (a == 0) {
                // A transparent stretch of up to ten pixels, within the row
                int32_t end = i + 10 < width ? i + 10 : width;
                ++i;
                while (i < end && srcAlpha[i] == 0)
                    ++i;
            } else {
                dst[i] = gfxBlend565Level(dst[i], srcPixels[i], a);
                ++i;
            }
        }
        dst += width + dstSkip;
        srcPixels += width + srcSkip;
        srcAlpha += width + srcSkip;
    }
}
