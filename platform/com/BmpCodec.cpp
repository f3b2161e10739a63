// Windows bitmaps: the file header, an info header of 40 bytes or more, uncompressed rows of
// 1, 4, 8, 24 or 32 bits (bottom-up, or top-down for a negative height). Every size is checked
// against the data in 64 bits before a pixel is read.
#include "platform/com/Imaging.h"

#include "platform/win/Bytes.h"

#include <new>

namespace platform::com {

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
    if (in.Failed() || headerSize < 40 || planes != 1 || compression != 0 || width <= 0
        || height == 0 || height == INT32_MIN)
        return E_FAIL;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return E_FAIL;
    bool topDown = height < 0;
    std::uint64_t rows = topDown ? -std::int64_t(height) : height;
    std::uint64_t stride = (std::uint64_t(width) * bits + 31) / 32 * 4;
    // Divided, not multiplied, so no claimed size can wrap the check
    if (pixelsAt > size || rows > (size - pixelsAt) / stride)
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
    try {
        out.argb.assign(std::size_t(width) * rows, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    out.width = std::uint32_t(width);
    out.height = std::uint32_t(rows);
    out.alpha = false;
    for (std::uint64_t y = 0; y < rows; ++y) {
        const std::uint8_t* row = data + pixelsAt + (topDown ? y : rows - 1 - y) * stride;
        std::uint32_t* dst = out.argb.data() + y * std::uint64_t(width);
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t rgb;
            if (bits == 24 || bits == 32) {
                const std::uint8_t* p = row + std::size_t(x) * (bits / 8);
                rgb = std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
            } else {
                std::uint32_t bit = std::uint32_t(x) * bits;
                std::uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                rgb = index < palette.size() ? palette[index] : 0;
            }
            dst[x] = 0xFF000000u | rgb;
        }
    }
    return S_OK;
}

} // namespace platform::com
