// The PNG decoder against libpng, each decoding to the same 32-bit BGRA rows (expanded, 16 bits
// stripped, grey to RGB, tRNS to alpha), over real PNGs: PngSuite icons, Go's 256 x 256 test
// pictures and a full 480 x 800 RGBA screen tiled from one of them and written by libpng.
#include "bench/support/Ratios.h"
#include "graphics/DevCodecPng.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr const char* kGoTestData = "/usr/share/go-1.19/src/image/png/testdata";

// The read position in a file held in memory. The bytes are borrowed and must outlive the decode.
struct Reader {
    const Bytes* file;
    size_t at;
};

// The read callback for libpng, which expects exactly n bytes. On a short file png_error does not
// return: it jumps to the setjmp in Libpng, so the copy below is not reached.
void ReadBytes(png_structp png, png_bytep out, png_size_t n)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->at + n > r->file->size())
        png_error(png, "truncated");
    std::memcpy(out, r->file->data() + r->at, n);
    r->at += n;
}

// Decodes a whole file into pixels, with rows as the line pointers libpng asks for. Both belong to
// the caller, so repeated decodes can reuse their storage. Returns false when libpng reports an
// error.
bool Libpng(const Bytes& file, std::vector<uint32_t>& pixels, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader { &file, 0 };
    // Errors raised by the libpng calls below land here, so this must come before them. The
    // structures are freed on this path as well as at the end.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadBytes);
    png_read_info(png, info);
    // Turns palette entries into RGB and grey of fewer than 8 bits into 8. With the next calls,
    // each kind of picture ends up with 8-bit colour channels.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_tRNS_to_alpha(png);
    // Pictures without alpha get an opaque fourth byte; those with alpha keep their own. Each
    // pixel is then four bytes, which the buffer size below relies on.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Must follow the transformations above, so that libpng's row layout describes the converted
    // rows and not the stored ones.
    png_read_update_info(png, info);
    uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    pixels.resize(size_t(w) * h);
    rows.resize(h);
    // The pointers are taken after the resize, since that may move the storage. Rows lie end to
    // end, w * 4 bytes apart.
    for (uint32_t y = 0; y < h; ++y)
        rows[y] = reinterpret_cast<png_bytep>(pixels.data() + size_t(y) * w);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void WriteBytes(png_structp png, png_bytep in, png_size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), in, in + n);
}

// The bytes go straight into a vector, so there is nothing to flush.
void Flush(png_structp) { }

// 480 x 800 RGBA tiled from a 256 x 256 picture
Bytes Screen(const Bytes& tile)
{
    std::vector<uint32_t> src;
    std::vector<png_bytep> srcRows;
    Bytes out;
    // A tile that can't be decoded gives an empty file.
    if (!Libpng(tile, src, srcRows))
        return out;
    std::vector<uint32_t> screen(480 * 800);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 480; ++x) {
            // The tile repeats in both directions: screen row 300 takes tile row 300 - 256 = 44.
            // The indexing needs a tile 256 pixels wide. In the swap, 0xFF112233 becomes
            // 0xFF332211, with alpha and green left in place.
            uint32_t bgra = src[(y % 256) * 256 + x % 256];
            // libpng writes RGBA bytes; swap blue and red back
            screen[y * 480 + x] = (bgra & 0xFF00FF00u) | (bgra >> 16 & 0xFF) | (bgra & 0xFF) << 16;
        }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteBytes, Flush);
    png_set_IHDR(png, info, 480, 800, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_bytep> rows(800);
    for (int y = 0; y < 800; ++y)
        rows[y] = reinterpret_cast<png_bytep>(screen.data() + y * 480);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Ours(benchmark::State& state, const Bytes* file)
{
    int32_t w, h;
    DevPngGetPngSize(file->data(), int32_t(file->size()), &w, &h);
    // Counted in 32-bit words so that the result is aligned for them. The division rounds down and
    // the added word covers the rest: 10 bytes give 2 + 1 = 3 words.
    std::vector<uint32_t> buffer(size_t(DevPngGetDecodedDataSize(w, h)) / 4 + 1);
    for (auto _ : state) {
        auto* decoded = reinterpret_cast<DevPngDecoded*>(buffer.data());
        if (DevPngCreateImage(file->data(), int32_t(file->size()), decoded) <= 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded->pixels[0]);
    }
    // Throughput is counted in decoded bytes, four a pixel, not in the size of the compressed
    // file; Reference counts the same way.
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}

// The two vectors live outside the loop, so only the first decode has to allocate them; libpng's
// own structures are made anew for each decode.
void Reference(benchmark::State& state, const Bytes* file)
{
    std::vector<uint32_t> pixels;
    std::vector<png_bytep> rows;
    int64_t bytes = 0;
    for (auto _ : state) {
        if (!Libpng(*file, pixels, rows))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels[0]);
        bytes += int64_t(pixels.size()) * 4;
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    static std::vector<std::pair<std::string, Bytes>> files;
    std::string suite = std::string(kGoTestData) + "/pngsuite/";
    for (const char* icon : { "basn2c08.png", "basn3p04.png", "basn6a08.png", "ftbwn3p08.png" })
        files.push_back({ icon, ReadFile(suite + icon) });
    for (const char* picture : { "benchRGB.png", "benchNRGBA-gradient.png", "benchGray.png",
             "benchPaletted.png", "benchRGB-interlace.png" })
        files.push_back({ picture, ReadFile(std::string(kGoTestData) + "/" + picture) });
    files.push_back({ "screen 480x800 RGBA",
        Screen(ReadFile(std::string(kGoTestData) + "/benchNRGBA-gradient.png")) });
    // Each benchmark keeps a pointer to an element of files, so registration waits until the last
    // push_back, which could have moved the elements. The vector is static and stays alive while
    // they run.
    for (const auto& [name, bytes] : files) {
        benchmark::RegisterBenchmark(("png " + name + "/ours").c_str(), Ours, &bytes);
        benchmark::RegisterBenchmark(("png " + name + "/libpng").c_str(), Reference, &bytes);
    }
    return bench::RunWithRatios(argc, argv);
}
