// The port's fills, copies, xRGB to RGB565 conversion and 90-degree transforms against pixman
// doing the same on the same buffers, on screens of 240 x 320 and 480 x 800.
#include "bench/support/Ratios.h"
#include "graphics/GfxCopy.h"
#include "graphics/GfxLoops.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using PixmanImage = std::unique_ptr<pixman_image_t, decltype(&pixman_image_unref)>;

// Times four kinds of pixel work, each as a pair of benchmarks over buffers of the same size and
// content. Each benchmark builds its own Buffers before the loop, then repeats one full-screen
// operation. The port's functions reach the pixels through the QmOffScreen records, pixman through
// image handles or the raw pointer. Speed is counted in pixels, so the two sides of a pair compare
// directly.
struct Size {
    int32_t w, h;
};

// The records hold raw pointers into the vectors of the same object. A copy's records would still
// point at the original's pixels, so the object is built in place and used there.
struct Buffers {
    explicit Buffers(Size s)
        : size(s)
        , src(static_cast<size_t>(s.w) * s.h)
        , dst(static_cast<size_t>(s.w) * s.h)
        , xrgb(static_cast<size_t>(s.w) * s.h)
        , rotated(static_cast<size_t>(s.w) * s.h)
    {
        // The fixed seed gives both sides of a pair the same source pixels.
        std::mt19937 rng(1);
        for (auto& p : src)
            p = static_cast<uint16_t>(rng());
        for (auto& v : xrgb)
            v = rng();
        srcRecord = QmOffScreen { src.data(), s.w, s.h, 0, 1, QM_NO_ALPHA_PLANE };
        dstRecord = QmOffScreen { dst.data(), s.w, s.h, 0, 1, QM_NO_ALPHA_PLANE };
        // Width and height change places for the result of a quarter turn: 240 x 320 becomes 320
        // wide and 240 high.
        rotatedRecord = QmOffScreen { rotated.data(), s.h, s.w, 0, 1, QM_NO_ALPHA_PLANE };
    }
    // Wraps existing pixels without taking ownership, so the buffer must outlive the image. The
    // callers declare their Buffers first, so the images are released before it. The row stride is
    // w * bpp bytes and pixman wants a multiple of 4, so 16-bit images need an even width.
    PixmanImage Image(pixman_format_code_t format, int32_t w, int32_t h, void* bits, int bpp)
    {
        return PixmanImage(
            pixman_image_create_bits(format, w, h, static_cast<uint32_t*>(bits), w * bpp),
            pixman_image_unref);
    }
    Size size;
    std::vector<uint16_t> src, dst;
    std::vector<uint32_t> xrgb;
    std::vector<uint16_t> rotated;
    QmOffScreen srcRecord, dstRecord, rotatedRecord;
};

// One factor is widened before the multiplication, so the product is computed in 64 bits.
int64_t Pixels(const Size& s) { return int64_t(s.w) * s.h; }

void FillOurs(benchmark::State& state, Size s)
{
    Buffers b(s);
    // The colour changes with each pass, and the 16-bit value simply wraps from 65535 to 0.
    uint16_t colour = 0;
    for (auto _ : state) {
        // A whole-width block is one span
        gfxFillSpan16Wide(b.dst.data(), colour++, s.w * s.h);
        // Makes the compiler treat the written pixels as used, so the stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels(s));
}

void FillPixman(benchmark::State& state, Size s)
{
    Buffers b(s);
    uint32_t colour = 0;
    for (auto _ : state) {
        // pixman_fill counts the stride in 32-bit words, and two 16-bit pixels share one: a row of
        // 240 pixels is 120 words.
        pixman_fill(
            reinterpret_cast<uint32_t*>(b.dst.data()), s.w / 2, 16, 0, 0, s.w, s.h, colour++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels(s));
}

void CopyOurs(benchmark::State& state, Size s)
{
    Buffers b(s);
    for (auto _ : state) {
        gfxCopySurface(&b.dstRecord, nullptr, 0, 0, &b.srcRecord);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels(s));
}

void CopyPixman(benchmark::State& state, Size s)
{
    Buffers b(s);
    // The handles are made outside the loop, so a pass times only the composite call.
    auto src = b.Image(PIXMAN_r5g6b5, s.w, s.h, b.src.data(), 2);
    auto dst = b.Image(PIXMAN_r5g6b5, s.w, s.h, b.dst.data(), 2);
    for (auto _ : state) {
        // The SRC operator without a mask replaces the destination, which makes this a plain copy
        // when both formats match.
        pixman_image_composite32(
            PIXMAN_OP_SRC, src.get(), nullptr, dst.get(), 0, 0, 0, 0, 0, 0, s.w, s.h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels(s));
}

void ConvertOurs(benchmark::State& state, Size s)
{
    Buffers b(s);
    GfxArgbSource source { b.xrgb.data(), s.w, s.h, 0, 0 };
    for (auto _ : state) {
        gfxDrawARGB(&b.dstRecord, nullptr, 0, 0, &source, 0, 0, s.w, s.h, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels(s));
}

void ConvertPixman(benchmark::State& state, Size s)
{
    Buffers b(s);
    // The top byte of this format is ignored, so the random values there do not affect the result.
    auto src = b.Image(PIXMAN_x8r8g8b8, s.w, s.h, b.xrgb.data(), 4);
    auto dst = b.Image(PIXMAN_r5g6b5, s.w, s.h, b.dst.data(), 2);
    for (auto _ : state) {
        // The same composite call as for the copy; the conversion comes from the different formats
        // of the two images.
        pixman_image_composite32(
            PIXMAN_OP_SRC, src.get(), nullptr, dst.get(), 0, 0, 0, 0, 0, 0, s.w, s.h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels(s));
}

void RotateOurs(benchmark::State& state, Size s, int32_t transform)
{
    Buffers b(s);
    for (auto _ : state) {
        // The region is given in source terms, s.w by s.h, while the target record has the sides
        // swapped.
        gfxDrawRegion(&b.rotatedRecord, nullptr, 0, 0, &b.srcRecord, 0, 0, s.w, s.h, transform);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels(s));
}

void RotatePixman(benchmark::State& state, Size s, int32_t transform)
{
    Buffers b(s);
    auto src = b.Image(PIXMAN_r5g6b5, s.w, s.h, b.src.data(), 2);
    auto dst = b.Image(PIXMAN_r5g6b5, s.h, s.w, b.rotated.data(), 2);
    // Destination (u, v) samples the source at (v, h - u) for 90 degrees, (w - v, u) for 270
    pixman_transform_t m;
    // pixman maps destination points back to the source, so the matrix is the inverse of the
    // visible turn. With h = 320, the centre of the first target pixel (0.5, 0.5) reads (0.5,
    // 319.5) for 90 degrees, the bottom left pixel. For 270 degrees with w = 240 it reads (239.5,
    // 0.5), the top right one.
    pixman_transform_init_identity(&m);
    // The identity's diagonal has to go, or each source coordinate would also include its own
    // destination coordinate.
    m.matrix[0][0] = 0;
    m.matrix[1][1] = 0;
    if (transform == GFX_TRANS_ROT90) {
        m.matrix[0][1] = pixman_fixed_1;
        m.matrix[1][0] = -pixman_fixed_1;
        m.matrix[1][2] = pixman_int_to_fixed(s.h);
    } else {
        m.matrix[0][1] = -pixman_fixed_1;
        m.matrix[0][2] = pixman_int_to_fixed(s.w);
        m.matrix[1][0] = pixman_fixed_1;
    }
    pixman_image_set_transform(src.get(), &m);
    // Each target pixel centre falls on a source pixel centre, so nearest sampling takes exactly
    // one pixel and blends none.
    pixman_image_set_filter(src.get(), PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        // The size here is the destination's, so height comes first.
        pixman_image_composite32(
            PIXMAN_OP_SRC, src.get(), nullptr, dst.get(), 0, 0, 0, 0, 0, 0, s.h, s.w);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Pixels(s));
}

} // namespace

int main(int argc, char** argv)
{
    for (Size s : { Size { 240, 320 }, Size { 480, 800 } }) {
        std::string n = " " + std::to_string(s.w) + "x" + std::to_string(s.h);
        benchmark::RegisterBenchmark(("fill" + n + "/ours").c_str(), FillOurs, s);
        benchmark::RegisterBenchmark(("fill" + n + "/pixman").c_str(), FillPixman, s);
        benchmark::RegisterBenchmark(("copy" + n + "/ours").c_str(), CopyOurs, s);
        benchmark::RegisterBenchmark(("copy" + n + "/pixman").c_str(), CopyPixman, s);
        benchmark::RegisterBenchmark(("8888 to 565" + n + "/ours").c_str(), ConvertOurs, s);
        benchmark::RegisterBenchmark(("8888 to 565" + n + "/pixman").c_str(), ConvertPixman, s);
        for (int32_t t : { GFX_TRANS_ROT90, GFX_TRANS_ROT270 }) {
            std::string r = (t == GFX_TRANS_ROT90 ? "rotate 90" : "rotate 270") + n;
            benchmark::RegisterBenchmark((r + "/ours").c_str(), RotateOurs, s, t);
            benchmark::RegisterBenchmark((r + "/pixman").c_str(), RotatePixman, s, t);
        }
    }
    return bench::RunWithRatios(argc, argv);
}
