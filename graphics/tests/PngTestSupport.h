// PNG files for the decoder's tests: libpng's reader as the oracle of the decoded pixels, its
// writer for generated images, and a chunk-level builder for files libpng would not write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace png_test {

using Bytes = std::vector<uint8_t>;

// libpng's pixels as 0xAARRGGBB (expanded, 16 bits stripped, grey to RGB, tRNS to alpha, no
// gamma); false when libpng refuses the file.
bool OracleDecode(const Bytes& file, int& width, int& height, std::vector<uint32_t>& pixels);

// Ours, through the decoded buffer; false when the decoder fails.
bool OwnDecode(const Bytes& file, int& width, int& height, std::vector<uint32_t>& pixels);

struct WriteSpec {
    int width;
    int height;
    int colourType;
    int depth;
    bool interlace;
    bool trns;
    size_t idatBytes; // libpng's IDAT size: small values split the data over many chunks
    int filter = -1; // one row filter (0 None to 4 Paeth) for every row, or -1 for libpng's pick
};
// Random samples (one fixed seed for each image), written by libpng.
Bytes Write(const WriteSpec& spec, uint32_t seed);

Bytes ReadFile(const std::string& path);

// A file from chunks: the signature, then each (type, data) with its length and CRC.
struct Chunk {
    std::string type;
    Bytes data;
};
Bytes Build(const std::vector<Chunk>& chunks);
Bytes Ihdr(uint32_t width, uint32_t height, int depth, int colourType, int interlace = 0);
// Raw filtered rows compressed by zlib.
Bytes Deflate(const Bytes& raw);
// The chunks of a file (after the signature).
std::vector<Chunk> Parse(const Bytes& file);

} // namespace png_test
