// What the GIF tests share: giflib's reading of a file (the oracle), GIFs made at test time by
// ImageMagick and gifsicle in a scratch folder, and hand-made bytes for the malformed cases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace giftest {

using Bytes = std::vector<uint8_t>;

struct OracleFrame {
    int left = 0, top = 0, width = 0, height = 0;
    int delayCs = 0; // hundredths of a second, as stored
    int disposal = 0;
    int transparent = -1;
    bool hasLocalTable = false;
    std::vector<uint32_t> localTable; // 0xFFRRGGBB
    Bytes pixels; // rows top to bottom
};

struct OracleImage {
    bool accepted = false; // DGifSlurp succeeded
    int width = 0, height = 0;
    std::vector<uint32_t> globalTable;
    std::vector<OracleFrame> frames; // for a refused file, the images giflib read whole
};

// giflib's DGifSlurp over the bytes.
OracleImage ReadWithGiflib(const Bytes& bytes);

// A scratch folder removed at the end of the scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Runs the shell command in the folder (it must succeed) and gives the bytes of `name`.
    Bytes Make(const std::string& command, const std::string& name) const;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Little-endian GIF bytes written field by field.
class GifBuilder {
public:
    GifBuilder& Raw(std::initializer_list<int> bytes);
    GifBuilder& Text(const std::string& text);
    GifBuilder& U16(int value);
    // "GIF89a", the screen descriptor and, with tableBits, a grey global table.
    GifBuilder& Header(int width, int height, int tableBits = 0);
    GifBuilder& GraphicControl(int disposal, int delayCs, int transparent = -1);
    GifBuilder& Descriptor(int left, int top, int width, int height, bool interlaced = false);
    // LZW data of the given codes, each with its width, packed least significant bit first into
    // sub-blocks of at most `blockSize` bytes, then the terminating 0.
    GifBuilder& Codes(
        int minCodeSize, const std::vector<std::pair<int, int>>& codes, int blockSize = 255);
    // An image of literal pixels: clear, each pixel as a literal, end, at widths the decoder
    // follows (entries are still made, so widths grow).
    GifBuilder& Literals(int minCodeSize, const Bytes& pixels);
    GifBuilder& Trailer() { return Raw({ 0x3B }); }
    Bytes Done() const { return m_bytes; }

private:
    Bytes m_bytes;
};

} // namespace giftest
