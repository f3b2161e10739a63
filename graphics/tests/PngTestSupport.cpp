/*
 * Makes PNG files and decodes them in two ways, so that tests can compare the project's decoder
 * with libpng pixel by pixel. Both decoders deliver 32-bit pixels with alpha in the top byte, then
 * red, green and blue. Files come either from libpng's writer, with random but repeatable content,
 * or from a list of chunks put together by hand. Splitting a file into chunks, changing them and
 * building it again gives a damaged file whose CRCs are still right, so a test reaches the fault
 * it means to and not a checksum error.
 */
#include "graphics/tests/PngTestSupport.h"

#include "graphics/DevCodecPng.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace png_test {

namespace {

// Read position in a file held in memory; the bytes belong to the caller of OracleDecode.
struct Reader {
    const Bytes* file;
    size_t at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t n)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in OracleDecode, so the copy below never
    // reads past the end.
    if (r->at + n > r->file->size())
        png_error(png, "truncated");
    std::memcpy(out, r->file->data() + r->at, n);
    r->at += n;
}

void WriteBytes(png_structp png, png_bytep in, png_size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), in, in + n);
}

// libpng wants a flush callback beside the writer; a vector has nothing to flush.
void Flush(png_structp) { }

void PutBe32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

} // namespace

// Returns false on any libpng error, including one after the last row; width and height may
// already be set by then.
bool OracleDecode(const Bytes& file, int& width, int& height, std::vector<uint32_t>& pixels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader { &file, 0 };
    std::vector<png_bytep> rows;
    // Errors in the libpng calls below land here. The reader and the rows are declared above it,
    // so that no jump skips their destructors.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadBytes);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_tRNS_to_alpha(png);
    // Images without alpha get an opaque byte, so every pixel has four.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Bytes in the order B, G, R, A read as 0xAARRGGBB on a little-endian machine: 10, 20, 30 with
    // alpha 0x40 is 0x400A141E.
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    pixels.assign(size_t(width) * height, 0);
    rows.resize(height);
    for (int y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(pixels.data() + size_t(y) * width);
    png_read_image(png, rows.data());
    // Reads on to IEND, so a file without one fails here although its rows are complete.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool OwnDecode(const Bytes& file, int& width, int& height, std::vector<uint32_t>& pixels)
{
    DevPngGetPngSize(file.data(), int32_t(file.size()), &width, &height);
    int64_t size = DevPngGetDecodedDataSize(width, height);
    // Sizes that cannot be represented come back as -1 and must stop here, before the allocation.
    if (size <= 0)
        return false;
    // Words, to align the pixels; the extra one covers a size that is no multiple of 4. Zeroed, so
    // pixels the decoder never writes read as 0.
    std::vector<uint32_t> buffer(size_t(size) / 4 + 1, 0);
    auto* decoded = reinterpret_cast<DevPngDecoded*>(buffer.data());
    if (DevPngCreateImage(file.data(), int32_t(file.size()), decoded) <= 0)
        return false;
    pixels.assign(decoded->pixels, decoded->pixels + size_t(width) * height);
    return true;
}

// The same spec and seed give the same file, so a test can write it again to get the intact image.
// Returns an empty file if libpng refuses the spec.
Bytes Write(const WriteSpec& s, uint32_t seed)
{
    std::mt19937 random(seed);
    int channels = s.colourType == 2 ? 3 : s.colourType == 4 ? 2 : s.colourType == 6 ? 4 : 1;
    // Rounded up to whole bytes: 37 pixels of 1 bit take (37 + 7) / 8 = 5.
    size_t rowBytes = (size_t(s.width) * channels * s.depth + 7) / 8;
    std::vector<Bytes> rows(s.height, Bytes(rowBytes));
    for (auto& row : rows)
        for (auto& b : row)
            b = static_cast<uint8_t>(random());
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteBytes, Flush);
    // libpng writes an IDAT each time this buffer fills, so a small size splits the data over many
    // chunks.
    png_set_compression_buffer_size(png, s.idatBytes ? s.idatBytes : 8192);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourType,
        s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    // 0 to 4 shift the flag for None on to Sub, Up, Average and Paeth; a negative value lets
    // libpng choose among all of them.
    png_set_filter(png, 0, s.filter < 0 ? PNG_ALL_FILTERS : PNG_FILTER_NONE << s.filter);
    std::vector<png_color> palette(1 << std::min(s.depth, 8));
    // Just over half the palette, 129 of 256 entries at depth 8, so that the later colours test
    // the opaque default.
    std::vector<png_byte> alpha(palette.size() / 2 + 1);
    if (s.colourType == 3) {
        for (auto& c : palette)
            c = { png_byte(random()), png_byte(random()), png_byte(random()) };
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    }
    if (s.trns) {
        png_color_16 key {};
        // The first sample sits in the top bits of its byte: at depth 2, 0xB4 >> 6 gives 2.
        uint32_t mask = (1u << s.depth) - 1;
        // The first pixel's samples, so that at least one pixel matches the key
        if (s.colourType == 0)
            key.gray = s.depth == 16 ? png_uint_16(rows[0][0] << 8 | rows[0][1])
                                     : png_uint_16((rows[0][0] >> (8 - s.depth)) & mask);
        if (s.colourType == 2) {
            auto sample = [&](int i) {
                return s.depth == 16 ? png_uint_16(rows[0][i * 2] << 8 | rows[0][i * 2 + 1])
                                     : png_uint_16(rows[0][i]);
            };
            key.red = sample(0), key.green = sample(1), key.blue = sample(2);
        }
        for (auto& a : alpha)
            a = png_byte(random());
        // A palette image uses the alpha list, grey and RGB use the key.
        png_set_tRNS(png, info, alpha.data(), int(alpha.size()), &key);
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A file that cannot be opened gives no bytes.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lengths and CRCs are computed here, so chunks may have any content and order; each type must be
// four characters.
Bytes Build(const std::vector<Chunk>& chunks)
{
    Bytes out = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    for (const auto& c : chunks) {
        PutBe32(out, uint32_t(c.data.size()));
        size_t typeAt = out.size();
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        // The CRC covers the type and the data but not the length, hence the 4.
        PutBe32(out, uint32_t(crc32(0, out.data() + typeAt, uInt(4 + c.data.size()))));
    }
    return out;
}

Bytes Ihdr(uint32_t width, uint32_t height, int depth, int colourType, int interlace)
{
    Bytes d;
    PutBe32(d, width);
    PutBe32(d, height);
    d.insert(d.end(), { uint8_t(depth), uint8_t(colourType), 0, 0, uint8_t(interlace) });
    return d;
}

Bytes Deflate(const Bytes& raw)
{
    // The worst case for this input; compress2 then sets size to what it used.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

// Skips the 8-byte signature and drops each CRC, which Build computes anew. The lengths are taken
// as they stand, so the file must be well formed.
std::vector<Chunk> Parse(const Bytes& file)
{
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t len
            = uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        Chunk c { std::string(file.begin() + at + 4, file.begin() + at + 8),
            Bytes(file.begin() + at + 8, file.begin() + at + 8 + len) };
        chunks.push_back(std::move(c));
        at += len + 12;
    }
    return chunks;
}

} // namespace png_test
