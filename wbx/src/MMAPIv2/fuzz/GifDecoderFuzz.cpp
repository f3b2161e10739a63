// libFuzzer target: the GIF decoder over arbitrary bytes in a buffer exactly as long as the
// input, so a read past it stops the sanitizer. Where our decoder reads the whole file, giflib
// reads it too, and where giflib accepts it as well, both must give the same frames: geometry,
// colour tables, control values and index pixels.
#include "wbx/src/MMAPIv2/GifDecoder.h"

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The cursor giflib reads through. at never passes size, so size - at cannot wrap around.
struct Reader {
    const uint8_t* data;
    size_t size, at;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int wanted)
{
    auto* r = static_cast<Reader*>(gif->UserData);
    // Near the end the count is cut to what is left: wanted 8 with 3 remaining copies 3 and
    // returns 3, which giflib sees as a short read.
    const size_t n = std::min<size_t>(wanted, r->size - r->at);
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

bool SameTable(const uint32_t* ours, int oursBits, const ColorMapObject* theirs)
{
    // Two missing tables are equal; one missing table is a difference.
    if (!ours || !theirs)
        return !ours && !theirs;
    // Tested before the loop, which would otherwise index our table by giflib's count. 3 bits
    // stand for 8 entries.
    if (theirs->ColorCount != (1 << oursBits))
        return false;
    for (int i = 0; i < theirs->ColorCount; ++i) {
        const GifColorType& c = theirs->Colors[i];
        // Our entries are opaque ARGB words: red 1, green 2, blue 3 must be 0xFF010203.
        if (ours[i]
            != (0xFF000000u | uint32_t { c.Red } << 16 | uint32_t { c.Green } << 8 | c.Blue))
            return false;
    }
    return true;
}

void Compare(const GifDecodedImage& ours, GifFileType* gif)
{
    // The frame counts must agree before the loop below uses one index for both sides.
    if (ours.frameCount != static_cast<uint32_t>(gif->ImageCount) || ours.screenWidth != gif->SWidth
        || ours.screenHeight != gif->SHeight
        || !SameTable(ours.globalColorTable, ours.globalTableBits, gif->SColorMap))
        std::abort();
    for (int n = 0; n < gif->ImageCount; ++n) {
        const GifFrame* f = gifDat_getFrame(&ours, static_cast<uint32_t>(n));
        const SavedImage& image = gif->SavedImages[n];
        const GifImageDesc& d = image.ImageDesc;
        if (!f || f->left != d.Left || f->top != d.Top || f->width != d.Width
            || f->height != d.Height || (f->interlaced != 0) != d.Interlace
            || !SameTable(f->localColorTable, f->localTableBits, d.ColorMap))
            std::abort();
        // The length from giflib's geometry fits our pixels too, as width and height were just
        // found equal.
        if (std::memcmp(f->pixels, image.RasterBits, size_t(d.Width) * d.Height) != 0)
            std::abort();
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(gif, n, &gcb) == GIF_OK && image.ExtensionBlockCount > 0) {
            // giflib marks no transparency with a negative index; ours uses 256, just above the
            // largest byte index.
            const uint16_t transparent = gcb.TransparentColor < 0 ? 256 : gcb.TransparentColor;
            if (f->disposal != gcb.DisposalMode || f->transparentIndex != transparent)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    std::vector<uint8_t> data(input, input + size);
    GifDecoderContext* context = gifDec_createDecoder();
    if (!context)
        return 0;
    gifDec_setData(context, data.data(), data.size());
    GifDecodedImage* image = gifDec_decodeAll(context);
    // The image has to outlive its decoder, so the pixel reads below also catch any that still
    // point into the freed context.
    gifDec_freeDecoder(context);
    if (!image)
        return 0;
    for (uint32_t n = 0; n < image->frameCount; ++n) {
        const GifFrame* f = gifDat_getFrame(image, n);
        // volatile keeps the compiler from dropping the reads, which touch each pixel the frame's
        // size promises.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < size_t(f->width) * f->height; ++i)
            sum = sum + f->pixels[i];
    }
    // A truncated image holds only part of the file, so there is nothing whole to compare.
    if (!image->truncated) {
        Reader reader { data.data(), data.size(), 0 };
        int error = 0;
        if (GifFileType* gif = DGifOpen(&reader, ReadBytes, &error)) {
            if (DGifSlurp(gif) == GIF_OK)
                Compare(*image, gif);
            DGifCloseFile(gif, &error);
        }
    }
    gifDat_free(image);
    return 0;
}
