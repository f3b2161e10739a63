// GIF through giflib: the first frame on the logical screen, its transparent colour as alpha 0
// and the screen outside the frame transparent too (an index past the colour table as well).
// Interlaced frames come out in row order; sizes are checked before anything is allocated.
#include "platform/com/Imaging.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace platform::com {

namespace {

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

int ReadSource(GifFileType* gif, GifByteType* into, int length)
{
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(std::size_t(length), source->size - source->at);
    std::memcpy(into, source->data + source->at, n);
    source->at += n;
    return int(n);
}

struct CloseGif {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

} // namespace

bool IsGif(const std::uint8_t* data, std::size_t size)
{
    return size >= 6
        && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

HRESULT DecodeGif(const std::uint8_t* data, std::size_t size, DecodedImage& out)
{
    Source source { data, size, 0 };
    int error = 0;
    std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&source, ReadSource, &error));
    if (!gif)
        return E_FAIL;
    const std::uint64_t width = std::uint64_t(gif->SWidth), height = std::uint64_t(gif->SHeight);
    if (!width || !height)
        return E_FAIL;
    // The handset gives up on pictures beyond 16 megapixels, as for JPEG
    if (width * height > (16u << 20))
        return E_OUTOFMEMORY;
    // Records up to the first frame: its graphic control extension, then the frame itself;
    // nothing after it is read
    int transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) != GIF_OK || record == TERMINATE_RECORD_TYPE)
            return E_FAIL;
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
        if (record != EXTENSION_RECORD_TYPE)
            return E_FAIL;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK)
            return E_FAIL;
        for (bool first = true; block; first = false) {
            GraphicsControlBlock control {};
            if (first && code == GRAPHICS_EXT_FUNC_CODE
                && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparentIndex = control.TransparentColor;
            if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK)
                return E_FAIL;
        }
    }
    if (DGifGetImageDesc(gif.get()) != GIF_OK)
        return E_FAIL;
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    const std::uint64_t frameWidth = std::uint64_t(frame.Width);
    const std::uint64_t frameHeight = std::uint64_t(frame.Height);
    if (!colours || !frameWidth || !frameHeight)
        return E_FAIL;
    if (frameWidth * frameHeight > (16u << 20))
        return E_OUTOFMEMORY;
    std::vector<GifPixelType> raster;
    try {
        raster.assign(std::size_t(frameWidth * frameHeight), 0);
        out.argb.assign(std::size_t(width * height), 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // An interlaced frame comes as every eighth row from 0, every eighth from 4, every fourth
    // from 2, every second from 1
    const std::uint64_t starts[4] = { 0, 4, 2, 1 }, steps[4] = { 8, 8, 4, 2 };
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint64_t y = frame.Interlace ? starts[pass] : 0; y < frameHeight;
             y += frame.Interlace ? steps[pass] : 1)
            if (DGifGetLine(gif.get(), raster.data() + y * frameWidth, int(frameWidth)) != GIF_OK)
                return E_FAIL;
    out.width = std::uint32_t(width);
    out.height = std::uint32_t(height);
    const std::int64_t left = frame.Left, top = frame.Top;
    bool transparent = false;
    for (std::int64_t y = 0; y < std::int64_t(height); ++y)
        for (std::int64_t x = 0; x < std::int64_t(width); ++x) {
            const std::int64_t fx = x - left, fy = y - top;
            std::uint32_t argb = 0;
            if (fx >= 0 && fy >= 0 && fx < std::int64_t(frameWidth)
                && fy < std::int64_t(frameHeight)) {
                const int index = raster[std::size_t(fy * std::int64_t(frameWidth) + fx)];
                if (index != transparentIndex && index < colours->ColorCount) {
                    const GifColorType& c = colours->Colors[index];
                    argb = 0xFF000000u | std::uint32_t(c.Red) << 16 | c.Green << 8 | c.Blue;
                }
            }
            transparent = transparent || !argb;
            out.argb[std::size_t(y * std::int64_t(width) + x)] = argb;
        }
    out.alpha = transparent;
    return S_OK;
}

} // namespace platform::com
