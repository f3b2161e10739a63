/*
 * Gives the tests a second opinion on a GIF and the bytes to ask it about. ReadWithGiflib runs
 * giflib over a buffer in memory and copies what it finds into plain structs, so nothing of giflib
 * outlives the call. ScratchDir lets shell tools make files in a folder of its own. GifBuilder
 * appends bytes and returns itself for chaining; it checks no order, so the caller writes header,
 * graphic control, descriptor, data and trailer as the format wants them. Literals works out the
 * code widths and leaves the packing to Codes.
 */
#include "wbx/src/MMAPIv2/tests/GifOracle.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace giftest {

namespace {

// The read position that giflib hands back through UserData. It does not own the bytes, which must
// last until the file is closed.
struct Reader {
    const Bytes* bytes;
    size_t at;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int wanted)
{
    auto* r = static_cast<Reader*>(gif->UserData);
    // Near the end fewer bytes are given than wanted, and the count returned tells giflib so: 10
    // wanted with 3 left gives 3, then 0.
    const size_t n = std::min<size_t>(wanted, r->bytes->size() - r->at);
    std::memcpy(out, r->bytes->data() + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

// Packs each colour as opaque 0xFFRRGGBB, so red 0x12, green 0x34, blue 0x56 becomes 0xFF123456. A
// missing map gives an empty table.
std::vector<uint32_t> Table(const ColorMapObject* map)
{
    std::vector<uint32_t> table;
    if (!map)
        return table;
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        table.push_back(
            0xFF000000u | uint32_t { c.Red } << 16 | uint32_t { c.Green } << 8 | c.Blue);
    }
    return table;
}

} // namespace

OracleImage ReadWithGiflib(const Bytes& bytes)
{
    OracleImage out;
    Reader reader { &bytes, 0 };
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadBytes, &error);
    if (!gif)
        return out;
    // A refusal does not end the reading: size, global table and the whole images are still
    // copied.
    out.accepted = DGifSlurp(gif) == GIF_OK;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.globalTable = Table(gif->SColorMap);
    // A refused file's last image may be partly read: only whole ones count.
    const int whole = out.accepted ? gif->ImageCount : gif->ImageCount - 1;
    // A refused file with no image at all makes `whole` -1, and the loop does not run.
    for (int i = 0; i < whole; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        OracleFrame frame;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        frame.hasLocalTable = image.ImageDesc.ColorMap != nullptr;
        frame.localTable = Table(image.ImageDesc.ColorMap);
        if (image.RasterBits)
            frame.pixels.assign(image.RasterBits, image.RasterBits + frame.width * frame.height);
        GraphicsControlBlock gcb;
        // A frame without a graphic control block keeps the defaults of OracleFrame, such as -1
        // for no transparent colour.
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
            frame.delayCs = gcb.DelayTime;
            frame.disposal = gcb.DisposalMode;
            frame.transparent = gcb.TransparentColor;
        }
        out.frames.push_back(std::move(frame));
    }
    // Closing frees the saved images and colour maps, so it comes after the copying.
    DGifCloseFile(gif, &error);
    return out;
}

ScratchDir::ScratchDir()
{
    // mkdtemp writes the final name over the X's, so this must be a writable array. On failure
    // m_path stays empty and the destructor removes nothing.
    char pattern[] = "/tmp/giftestXXXXXX";
    if (mkdtemp(pattern))
        m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    if (!m_path.empty())
        std::filesystem::remove_all(m_path);
}

Bytes ScratchDir::Make(const std::string& command, const std::string& name) const
{
    // The parentheses make the redirection cover a command of several parts, and && keeps it from
    // running if the cd fails.
    const std::string line = "cd " + m_path + " && (" + command + ") >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << command;
    std::ifstream file(m_path + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

GifBuilder& GifBuilder::Raw(std::initializer_list<int> bytes)
{
    for (int b : bytes)
        m_bytes.push_back(static_cast<uint8_t>(b));
    return *this;
}

GifBuilder& GifBuilder::Text(const std::string& text)
{
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

// Low byte first: 320 is 0x140 and becomes 0x40, 0x01.
GifBuilder& GifBuilder::U16(int value) { return Raw({ value & 0xFF, (value >> 8) & 0xFF }); }

GifBuilder& GifBuilder::Header(int width, int height, int tableBits)
{
    Text("GIF89a").U16(width).U16(height);
    // The flag byte stores the table's bits less one: tableBits 2 gives 0x81 and four greys, 0,
    // 85, 170 and 255. With 0 there is neither flag nor table.
    Raw({ tableBits ? 0x80 | (tableBits - 1) : 0, 0, 0 });
    for (int i = 0; tableBits && i < (1 << tableBits); ++i) {
        const int grey = i * 255 / ((1 << tableBits) - 1);
        Raw({ grey, grey, grey });
    }
    return *this;
}

GifBuilder& GifBuilder::GraphicControl(int disposal, int delayCs, int transparent)
{
    // Disposal sits above the transparency flag: disposal 2 with a transparent index gives 2 << 2
    // | 1 = 9. A negative index clears the flag and writes 0 for the index.
    Raw({ 0x21, 0xF9, 4, disposal << 2 | (transparent >= 0 ? 1 : 0) });
    U16(delayCs);
    return Raw({ transparent >= 0 ? transparent : 0, 0 });
}

GifBuilder& GifBuilder::Descriptor(int left, int top, int width, int height, bool interlaced)
{
    Raw({ 0x2C }).U16(left).U16(top).U16(width).U16(height);
    return Raw({ interlaced ? 0x40 : 0 });
}

GifBuilder& GifBuilder::Codes(
    int minCodeSize, const std::vector<std::pair<int, int>>& codes, int blockSize)
{
    Bytes packed;
    uint32_t buffer = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        // New codes go in above the bits still waiting. Codes 4, 1, 5 at 3 bits each make 4 + 8 +
        // 320 = 0x14C, written as 0x4C and then 0x01.
        buffer |= static_cast<uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            packed.push_back(static_cast<uint8_t>(buffer));
            buffer >>= 8;
            bits -= 8;
        }
    }
    if (bits)
        packed.push_back(static_cast<uint8_t>(buffer));
    Raw({ minCodeSize });
    // 600 bytes at 255 become blocks of 255, 255 and 90. blockSize must be 1 to 255, since the
    // length is one byte and 0 would never advance.
    for (size_t at = 0; at < packed.size(); at += blockSize) {
        const size_t n = std::min<size_t>(blockSize, packed.size() - at);
        m_bytes.push_back(static_cast<uint8_t>(n));
        m_bytes.insert(m_bytes.end(), packed.begin() + at, packed.begin() + at + n);
    }
    return Raw({ 0 });
}

GifBuilder& GifBuilder::Literals(int minCodeSize, const Bytes& pixels)
{
    const int clear = 1 << minCodeSize;
    std::vector<std::pair<int, int>> codes;
    int width = minCodeSize + 1, nextFree = clear + 2;
    bool first = true;
    // The clear code is written at the width still in force, because the decoder learns of the
    // reset only by reading it.
    auto restart = [&] {
        codes.push_back({ clear, width });
        width = minCodeSize + 1;
        nextFree = clear + 2;
        first = true;
    };
    restart();
    for (uint8_t p : pixels) {
        // Restarting at 4000 keeps the table below the 4096 entries that 12-bit codes can reach.
        if (nextFree >= 4000)
            restart();
        codes.push_back({ p, width });
        // The decoder makes an entry for each code after the first. With minCodeSize 2 the free
        // code starts at 6; the third pixel brings it to 8, over the 7 that 3 bits hold, so the
        // fourth pixel takes 4 bits.
        if (!first)
            ++nextFree;
        first = false;
        if (nextFree > (1 << width) - 1 && nextFree != 4096)
            ++width;
    }
    codes.push_back({ clear + 1, width });
    return Codes(minCodeSize, codes);
}

} // namespace giftest
