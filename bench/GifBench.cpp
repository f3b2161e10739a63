// The media layer's GIF decoder against giflib's DGifSlurp on animated GIFs of the handset's
// screen sizes, 240 x 320 and 480 x 800, 20 full frames each. The files are made here by
// giflib's own encoder from a smooth picture with some noise, as a photo-like animation has.
#include "bench/support/Ratios.h"
#include "wbx/src/MMAPIv2/GifDecoder.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Creates two animations in memory and times two decoders on the same bytes. MakeAnimation feeds
// giflib's encoder, which hands its output to WriteBytes, and Animation keeps the finished files.
// Each pass covers the full life of a decoder, from creation to freeing the images, and checks the
// frame count. Speed is reported as decoded pixels, one byte each, not as compressed size.
constexpr int kFrames = 20;

// UserData is the vector given to EGifOpen. Returning the full count tells giflib that the write
// succeeded.
int WriteBytes(GifFileType* gif, const GifByteType* bytes, int count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// The encoder needs this order: screen description, then for each frame its control block, its
// image description and exactly height lines.
std::vector<uint8_t> MakeAnimation(int width, int height)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteBytes, &error);
    GifColorType colors[256];
    // Each index gets its own colour, for example 100 gives (100, 155, 188), as 700 & 255 is 188.
    for (int i = 0; i < 256; ++i)
        colors[i] = { GifByteType(i), GifByteType(255 - i), GifByteType((i * 7) & 255) };
    ColorMapObject* map = GifMakeMapObject(256, colors);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    // The fixed seed gives the same noise, and so the same file, on every run.
    std::mt19937 random(71);
    std::vector<GifPixelType> line(width);
    for (int f = 0; f < kFrames; ++f) {
        // The delay is in hundredths of a second, so 10 means 100 ms. The block applies to the
        // image that follows it.
        GraphicsControlBlock gcb { DISPOSE_DO_NOT, false, 10, NO_TRANSPARENT_COLOR };
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The waves stay within 128 +/- 120, so 8 to 248, and the noise adds 0 to 5. The
                // index therefore stays below 256 and the mask never wraps it. The frame number
                // shifts both waves, so each frame differs from the last.
                const double v
                    = 128 + 60 * std::sin((x + 3 * f) * 0.05) + 60 * std::cos((y - 2 * f) * 0.04);
                line[x] = GifPixelType((int(v) + int(random() % 6)) & 255);
            }
            EGifPutLine(gif, line.data(), width);
        }
    }
    // Closing writes the trailer, so the vector is a complete GIF only after this. The encoder
    // keeps its own copy of the colour map, which is why the map is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

const std::vector<uint8_t>& Animation(int width, int height)
{
    // Both files are made on the first call, whichever size it asks for, and before the caller's
    // timed loop.
    static const std::vector<uint8_t> small = MakeAnimation(240, 320);
    static const std::vector<uint8_t> large = MakeAnimation(480, 800);
    return width == 240 && height == 320 ? small : large;
}

void DecodeOurs(benchmark::State& state, int width, int height)
{
    const std::vector<uint8_t>& bytes = Animation(width, height);
    for (auto _ : state) {
        GifDecoderContext* context = gifDec_createDecoder();
        gifDec_setData(context, bytes.data(), bytes.size());
        GifDecodedImage* image = gifDec_decodeAll(context);
        // The decoder is freed before the image is looked at; the image has its own release below.
        gifDec_freeDecoder(context);
        if (!image || image->frameCount != kFrames)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image);
        gifDat_free(image);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(width) * height * kFrames);
}

// A read position in bytes it does not own. Each pass starts a new one at 0.
struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int wanted)
{
    auto* r = static_cast<Reader*>(gif->UserData);
    // Near the end this gives fewer bytes than wanted, and then 0, so the copy never runs past the
    // file.
    const size_t n = std::min<size_t>(wanted, r->bytes->size() - r->at);
    std::memcpy(out, r->bytes->data() + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

void DecodeGiflib(benchmark::State& state, int width, int height)
{
    const std::vector<uint8_t>& bytes = Animation(width, height);
    for (auto _ : state) {
        Reader reader { &bytes, 0 };
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, ReadBytes, &error);
        // DGifSlurp decodes all frames into the GifFileType, and DGifCloseFile releases them with
        // it.
        if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != kFrames)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(gif);
        DGifCloseFile(gif, &error);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(width) * height * kFrames);
}

} // namespace

int main(int argc, char** argv)
{
    for (auto [w, h] : { std::pair { 240, 320 }, std::pair { 480, 800 } }) {
        const std::string name = "decode GIF " + std::to_string(w) + "x" + std::to_string(h) + ", "
            + std::to_string(kFrames) + " frames";
        benchmark::RegisterBenchmark((name + "/ours").c_str(), DecodeOurs, w, h);
        benchmark::RegisterBenchmark((name + "/giflib").c_str(), DecodeGiflib, w, h);
    }
    return bench::RunWithRatios(argc, argv, bench::RatioTime::Cpu);
}
