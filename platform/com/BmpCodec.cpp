// Windows bitmaps: the file header, an info header of 40 bytes or more (V4 and V5 included),
// rows of 1, 4, 8, 16, 24 or 32 bits (bottom-up, or top-down for a negative height),
// uncompressed, with bit-field masks (16 and 32 bits, an alpha mask from a V4 header on), or
// run-length coded (8 and 4 bits). Every size is checked against the data in 64 bits before a
// pixel is read.
#include "platform/com/Imaging.h"

#include "platform/win/Bytes.h"

#include <bit>
#include <new>

namespace platform::com {

namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// One channel of a bit-field pixel, widened to 8 bits; 255 for an empty mask.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask, std::uint32_t empty)
{
    if (!mask)
        return empty;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask >> shift) > 8 ? 8 : std::popcount(mask >> shift);
    // The top bits of a wide mask; a narrow one repeats its bits down to fill the byte
    std::uint32_t v = (pixel & mask) >> shift >> (std::popcount(mask >> shift) - bits);
    std::uint32_t wide = 0;
    for (int filled = 0; filled < 8; filled += bits)
        wide = wide << bits | v;
    return (wide >> ((bits - 8 % bits) % bits)) & 0xFF;
}

// Run-length coded rows of 8 or 4 bits into palette indexes, bottom-up as stored; false for
// codes that run past the data. Pixels no code reaches keep index 0.
bool DecodeRle(const std::uint8_t* at, const std::uint8_t* end, int bits, std::uint32_t width,
    std::uint64_t rows, std::vector<std::uint8_t>& indexes)
{
    std::uint64_t x = 0, y = 0;
    auto put = [&](std::uint8_t index) {
        if (x < width && y < rows)
            indexes[std::size_t(y * width + x)] = index;
        ++x;
    };
    while (y < rows) {
        if (end - at < 2)
            return false;
        const std::uint8_t count = at[0], value = at[1];
        at += 2;
        if (count) {
            for (int i = 0; i < count; ++i)
                put(bits == 8 ? value : (i % 2 ? value & 0x0F : value >> 4));
            continue;
        }
        if (value == 0) { // end of line
            x = 0, ++y;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // delta
            if (end - at < 2)
                return false;
            x += at[0], y += at[1];
            at += 2;
        } else { // `value` literal pixels, padded to a word
            const std::size_t bytes = bits == 8 ? value : (value + 1u) / 2;
            const std::size_t padded = (bytes + 1) / 2 * 2;
            if (std::size_t(end - at) < padded)
                return false;
            for (int i = 0; i < value; ++i)
                put(bits == 8 ? at[i] : (i % 2 ? at[i / 2] & 0x0F : at[i / 2] >> 4));
            at += padded;
        }
    }
    return true;
}

} // namespace

bool IsBmp(const std::uint8_t* data, std::size_t size)
{
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

HRESULT DecodeBmp(const std::uint8_t* data, std::size_t size, DecodedImage& out)
{
    platform::win::ByteReader in(data, size);
    in.Skip(10);
    std::uint32_t pixelsAt = in.U32();
    std::uint32_t headerSize = in.U32();
    std::int32_t width = in.S32();
    std::int32_t height = in.S32();
    std::uint16_t planes = in.U16();
    std::uint16_t bits = in.U16();
    std::uint32_t compression = in.U32();
    in.Skip(12);
    std::uint32_t used = in.U32();
    in.Skip(4);
    if (in.Failed() || headerSize < 40 || planes != 1 || width <= 0 || height == 0
        || height == INT32_MIN)
        return E_FAIL;
    const bool rle = compression == kRle8 || compression == kRle4;
    const bool known
        = (compression == kRgb
              && (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        || (compression == kBitFields && (bits == 16 || bits == 32))
        || (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4);
    bool topDown = height < 0;
    if (!known || (rle && topDown))
        return E_FAIL;
    // The masks: after a 40-byte header, or inside a V2 header and larger; alpha from V3 on
    std::uint32_t masks[4] = { 0x7C00, 0x03E0, 0x001F, 0 };
    if (bits == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == kBitFields) {
        for (int i = 0; i < 3; ++i)
            masks[i] = in.U32();
        if (headerSize >= 56)
            masks[3] = in.U32();
        if (in.Failed() || !masks[0] || !masks[1] || !masks[2])
            return E_FAIL;
    }
    std::uint64_t rows = topDown ? -std::int64_t(height) : height;
    std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
    // Divided, not multiplied, so no claimed size can wrap the check; coded rows are at least
    // two bytes each
    if (pixelsAt > size || rows > (size - pixelsAt) / (rle ? 2 : stride))
        return E_FAIL;
    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        std::uint64_t entries = used ? used : 1u << bits;
        in.Seek(14 + std::size_t(headerSize));
        if (entries > 256 || 14 + std::uint64_t(headerSize) + entries * 4 > pixelsAt)
            return E_FAIL;
        for (std::uint64_t i = 0; i < entries; ++i)
            palette.push_back(in.U32() & 0xFFFFFF);
        if (in.Failed())
            return E_FAIL;
    }
    std::vector<std::uint8_t> indexes;
    try {
        out.argb.assign(std::size_t(width) * rows, 0);
        if (rle)
            indexes.assign(std::size_t(width) * rows, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (rle && !DecodeRle(data + pixelsAt, data + size, bits, std::uint32_t(width), rows, indexes))
        return E_FAIL;
    out.width = std::uint32_t(width);
    out.height = std::uint32_t(rows);
    out.alpha = false;
    for (std::uint64_t y = 0; y < rows; ++y) {
        const std::uint64_t stored = topDown ? y : rows - 1 - y;
        const std::uint8_t* row = data + pixelsAt + stored * stride;
        std::uint32_t* dst = out.argb.data() + y * std::uint64_t(width);
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t argb;
            if (rle) {
                const std::uint8_t index = indexes[std::size_t(stored * width + x)];
                argb = 0xFF000000u | (index < palette.size() ? palette[index] : 0);
            } else if (bits == 16 || compression == kBitFields) {
                const std::uint8_t* p = row + std::size_t(x) * (bits / 8);
                const std::uint32_t v = bits == 16
                    ? std::uint32_t(p[0] | p[1] << 8)
                    : std::uint32_t(p[0] | p[1] << 8 | p[2] << 16) | std::uint32_t(p[3]) << 24;
                argb = Channel(v, masks[3], 255) << 24 | Channel(v, masks[0], 0) << 16
                    | Channel(v, masks[1], 0) << 8 | Channel(v, masks[2], 0);
            } else if (bits == 24 || bits == 32) {
                const std::uint8_t* p = row + std::size_t(x) * (bits / 8);
                argb = 0xFF000000u | std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
            } else {
                std::uint32_t bit = std::uint32_t(x) * bits;
                std::uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                argb = 0xFF000000u | (index < palette.size() ? palette[index] : 0);
            }
            out.alpha = out.alpha || argb >> 24 != 0xFF;
            dst[x] = argb;
        }
    }
    return S_OK;
}

} // namespace platform::com
