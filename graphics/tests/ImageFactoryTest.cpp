// Images through the imaging factory on a started core: BMP files written here (bit fields and
// run-length codes among them), GIFs written by giflib, a JPEG against djpeg, and a test codec
// with and without alpha that fails on demand.
#include "graphics/ImageMem.h"
#include "graphics/QmImage.h"

#include "platform/com/Imaging.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Appends `v` low byte first, as BMP fields are stored. Bytes past the fourth are zero, because
// shifting a 32-bit value by 32 or more is undefined; this lets one call fill 8 or 12 bytes of
// zeros.
void Put(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(i < 4 ? uint8_t(v >> (8 * i)) : 0);
}

// The file header and a 40-byte info header, then the palette: `dataBytes` of pixel data follow.
Bytes BmpHead(int32_t width, int32_t height, int bits, uint32_t compression, uint32_t dataBytes,
    const std::vector<uint32_t>& palette)
{
    // The offset counts from the start of the file: 14 bytes of file header, 40 of info header and
    // 4 for each palette entry, so five colours put the pixels at 74.
    const uint32_t pixelsAt = 14 + 40 + uint32_t(palette.size()) * 4;
    Bytes b = { 'B', 'M' };
    Put(b, pixelsAt + dataBytes, 4);
    Put(b, 0, 4);
    Put(b, pixelsAt, 4);
    Put(b, 40, 4);
    Put(b, uint32_t(width), 4);
    // A negative height keeps its two's complement bits through the cast, and that sign is what
    // marks the rows as top-down.
    Put(b, uint32_t(height), 4);
    Put(b, 1, 2);
    Put(b, bits, 2);
    Put(b, compression, 4);
    // An uncompressed bitmap may leave its data size at 0, but a run-length coded one has to state
    // it.
    Put(b, compression ? dataBytes : 0, 4);
    Put(b, 0, 8);
    Put(b, uint32_t(palette.size()), 4);
    Put(b, 0, 4);
    // Written low byte first, 0x00RRGGBB becomes blue, green, red and a zero, the order of a BMP
    // palette entry.
    for (uint32_t c : palette)
        Put(b, c, 4);
    return b;
}

// A bitmap of `bits` bits per pixel; rows given top to bottom as palette indexes or 0xRRGGBB.
Bytes Bmp(int32_t width, int32_t height, int bits, const std::vector<uint32_t>& pixels,
    const std::vector<uint32_t>& palette = {})
{
    int32_t rows = height < 0 ? -height : height;
    // Rows are padded to a multiple of four bytes: three pixels take 4 bytes at 1 bit each and 12
    // bytes at 24 bits, where the colours fill only 9.
    size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    Bytes b = BmpHead(width, height, bits, 0, uint32_t(stride * rows), palette);
    for (int32_t r = 0; r < rows; ++r) {
        int32_t y = height < 0 ? r : rows - 1 - r; // bottom-up unless the height is negative
        Bytes row(stride, 0);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t v = pixels[size_t(y) * width + x];
            // Colours are stored blue first. At 32 bits the fourth byte stays zero, and the depth
            // test still expects such a picture to be opaque.
            if (bits >= 24) {
                row[x * (bits / 8)] = uint8_t(v), row[x * (bits / 8) + 1] = uint8_t(v >> 8);
                row[x * (bits / 8) + 2] = uint8_t(v >> 16);
            } else {
                // Pixels fill each byte from its high end: at 4 bits, x = 0 is shifted by 4 and x
                // = 1 by 0. Indexes must fit in `bits`, or they spill into a neighbour.
                int bit = x * bits;
                row[bit / 8] |= uint8_t(v << (8 - bits - bit % 8));
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// The core is shared by the suite, and each test is held to the image memory in use when it began.
// That covers refused files as well: a decode that fails halfway must return whatever it had
// taken.
class ImageFactory : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_core = new services_core::ServicesCore(1 << 20, 8 << 20); }
    static void TearDownTestSuite()
    {
        delete s_core;
        s_core = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_core->Started());
        m_total = ImageMemTotal();
    }
    void TearDown() override
    {
        for (int32_t h : m_images)
            QmImageDestroy(h);
        EXPECT_EQ(ImageMemTotal(), m_total);
        console_recorder::Take();
    }
    // Returns null when the factory refuses the data, with the reason in `result`. The data may be
    // a temporary, since tests read the pixels after it is gone. The pointer stays good until
    // TearDown destroys the recorded handle.
    QmImage* Create(const Bytes& data, int32_t& result)
    {
        int32_t h = QmImageCreate(data.data(), int32_t(data.size()), &result);
        if (h == -1)
            return nullptr;
        m_images.push_back(h);
        return gfxImageFromHandle(h);
    }

    static services_core::ServicesCore* s_core;
    std::vector<int32_t> m_images;
    int64_t m_total = 0;
};

services_core::ServicesCore* ImageFactory::s_core = nullptr;

TEST_F(ImageFactory, BitmapsOfEveryDepthAndRowOrderDecodeOpaque)
{
    const std::vector<uint32_t> palette = { 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456 };
    const std::vector<uint32_t> indexes = { 0, 1, 1, 0, 1, 0, 0, 1, 1 };
    const std::vector<uint32_t> colours = { 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x102030,
        0xFFFFFF, 0x000000, 0xABCDEF, 0x13579B };
    struct Case {
        const char* what;
        Bytes file;
        std::vector<uint32_t> expected;
    };
    // Turns palette indexes into the colours that the decoded picture should show.
    auto through = [&](const std::vector<uint32_t>& idx) {
        std::vector<uint32_t> out;
        for (uint32_t i : idx)
            out.push_back(palette[i]);
        return out;
    };
    const std::vector<uint32_t> idx4 = { 0, 1, 2, 3, 4, 3, 2, 1, 0 };
    const Case cases[] = {
        { "1 bit", Bmp(3, 3, 1, indexes, { palette[0], palette[1] }), through(indexes) },
        { "4 bits", Bmp(3, 3, 4, idx4, palette), through(idx4) },
        { "8 bits top-down", Bmp(3, -3, 8, idx4, palette), through(idx4) },
        { "24 bits", Bmp(3, 3, 24, colours), colours },
        { "32 bits", Bmp(3, 3, 32, colours), colours },
    };
    for (const auto& c : cases) {
        // Starts at a value that is not the expected code, so the check for 0 proves that the call
        // wrote it.
        int32_t result = 7;
        QmImage* image = Create(c.file, result);
        ASSERT_NE(image, nullptr) << c.what;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(image->alphaKind, 0) << c.what;
        EXPECT_EQ(image->alpha, QM_NO_ALPHA_PLANE) << c.what;
        // Expected colours are listed top to bottom, so this also proves that bottom-up files are
        // turned over and the top-down one is not.
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ(image->pixels[i], gfxPackRGB565(c.expected[i])) << c.what << " " << i;
    }
    // Rows that run past the data, and a palette index past the palette
    int32_t result;
    Bytes cut = Bmp(3, 3, 24, colours);
    // One missing byte is enough for a refusal. The file is bottom-up, so the byte belongs to the
    // top row of the picture.
    cut.resize(cut.size() - 1);
    EXPECT_EQ(Create(cut, result), nullptr);
    EXPECT_EQ(result, -2);
    // Sizes that claim far more rows than the data holds, up to 2^31 - 1 each way
    for (auto [w, h] : { std::pair { 70000u, 70000u }, { 0x7FFFFFFFu, 0x7FFFFFFFu },
             { 0x7FFFFFFFu, 0x80000001u } }) {
        Bytes huge = Bmp(1, 1, 32, { 0 });
        // Width and height sit at file offsets 18 and 22, after the 14-byte file header and the
        // 4-byte size of the info header. As a height, 0x80000001 reads as -(2^31 - 1), a top-down
        // picture.
        for (int i = 0; i < 4; ++i)
            huge[18 + i] = uint8_t(w >> (8 * i)), huge[22 + i] = uint8_t(h >> (8 * i));
        EXPECT_EQ(Create(huge, result), nullptr) << w;
        EXPECT_EQ(result, -2) << w;
    }
    // Index 9 with a palette of one colour is not an error: the pixel comes out black.
    QmImage* image = Create(Bmp(1, 1, 8, { 9 }, { 0x112233 }), result);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels[0], 0);
}

// A bitmap with bit fields: 16 or 32 bits a pixel given as stored, the masks after a 40-byte
// header or inside a V5 header of 124 bytes (alpha mask included).
Bytes BitFieldsBmp(int32_t width, int32_t height, int bits, const std::vector<uint32_t>& stored,
    const std::vector<uint32_t>& masks, bool v5)
{
    const uint32_t headerSize = v5 ? 124 : 40;
    const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    // Both layouts put the masks at file offset 54. After a 40-byte header they are 12 extra bytes
    // before the pixels, while a V5 header already counts them in its 124.
    const uint32_t pixelsAt = 14 + headerSize + (v5 ? 0 : 12);
    Bytes b = { 'B', 'M' };
    Put(b, pixelsAt + uint32_t(stride * height), 4);
    Put(b, 0, 4);
    Put(b, pixelsAt, 4);
    Put(b, headerSize, 4);
    Put(b, uint32_t(width), 4);
    Put(b, uint32_t(height), 4);
    Put(b, 1, 2);
    Put(b, bits, 2);
    Put(b, 3, 4); // BI_BITFIELDS
    // These zeros stand for the data size and the two resolutions; the next 8 bytes are the two
    // palette counts. Together they bring the header to 40 bytes, where the masks must start.
    Put(b, 0, 12);
    Put(b, 0, 8);
    for (size_t i = 0; i < (v5 ? 4u : 3u); ++i)
        Put(b, masks[i], 4);
    // Fills the rest of the V5 header with zeros, so that the pixels begin at byte 138 as the file
    // header promised.
    if (v5)
        b.resize(14 + headerSize, 0);
    // The height is positive, so the last row is written first.
    for (int32_t r = height - 1; r >= 0; --r) {
        Bytes row(stride, 0);
        for (int32_t x = 0; x < width; ++x)
            for (int i = 0; i < bits / 8; ++i)
                row[size_t(x) * (bits / 8) + i] = uint8_t(stored[size_t(r) * width + x] >> (8 * i));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// A run-length coded bitmap (compression 1 for 8 bits, 2 for 4) of the given codes.
Bytes RleBmp(int32_t width, int32_t height, int bits, const Bytes& codes,
    const std::vector<uint32_t>& palette)
{
    // The code length goes in as the data size, which BmpHead writes because the compression is
    // not 0.
    Bytes b = BmpHead(width, height, bits, bits == 8 ? 1 : 2, uint32_t(codes.size()), palette);
    b.insert(b.end(), codes.begin(), codes.end());
    return b;
}

// A GIF written by giflib: a logical screen with a global colour table, one frame at (left,
// top) of its indexes (rows top to bottom), a transparent index or -1.
Bytes Gif(int screenWidth, int screenHeight, int left, int top, int width, int height,
    const std::vector<uint32_t>& colours, const std::vector<uint8_t>& indexes, int transparent,
    bool interlace)
{
    Bytes out;
    // Giflib takes a plain function pointer, so the lambda captures nothing and finds the output
    // through UserData. Returning the full length tells giflib that the write succeeded.
    auto write = [](GifFileType* gif, const GifByteType* bytes, int length) {
        auto* into = static_cast<Bytes*>(gif->UserData);
        into->insert(into->end(), bytes, bytes + length);
        return length;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write, &error);
    if (!gif)
        return {};
    // Giflib accepts only colour tables whose size is a power of two. Entries beyond the given
    // colours stay black, and colours past the eighth are dropped.
    std::vector<GifColorType> table(8);
    for (size_t i = 0; i < colours.size() && i < 8; ++i)
        table[i] = { uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i]) };
    ColorMapObject* map = GifMakeMapObject(8, table.data());
    // Selects GIF89a, the version that has the graphics control extension used for transparency.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 3, 0, map) == GIF_OK;
    if (transparent >= 0) {
        GraphicsControlBlock control {};
        control.TransparentColor = transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        // A graphics control extension applies to the image that follows it, so it must be written
        // before the image descriptor.
        ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, left, top, width, height, interlace, nullptr) == GIF_OK;
    // An interlaced frame is written in its passes' row order
    std::vector<int> order;
    if (interlace) {
        // The four interlace passes. For ten rows the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        for (auto [start, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } })
            for (int y = start; y < height; y += step)
                order.push_back(y);
    } else {
        for (int y = 0; y < height; ++y)
            order.push_back(y);
    }
    for (int y : order) {
        // Giflib wants a line it may modify, so each row is copied out of the const indexes.
        std::vector<GifPixelType> line(
            indexes.begin() + size_t(y) * width, indexes.begin() + size_t(y + 1) * width);
        ok = ok && EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
    // The close stands first in the condition so that it runs even after an earlier failure; the
    // other way round, a false `ok` would skip it and leak the encoder.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    // The screen descriptor took its own copy of the map, so this one still has to be freed here.
    GifFreeMapObject(map);
    return ok ? out : Bytes {};
}

TEST_F(ImageFactory, BitFieldsAndRunLengthBitmapsDecode)
{
    int32_t result = 7;
    // 16 bits 5-6-5 after a 40-byte header
    QmImage* rgb565 = Create(BitFieldsBmp(2, 2, 16, { 0xF800, 0x07E0, 0x001F, 0xFFFF },
                                 { 0xF800, 0x07E0, 0x001F }, false),
        result);
    ASSERT_NE(rgb565, nullptr);
    EXPECT_EQ(rgb565->alphaKind, 0);
    // The file's masks match the surface format, so the stored values must come through unchanged.
    EXPECT_EQ(std::vector<uint16_t>(rgb565->pixels, rgb565->pixels + 4),
        (std::vector<uint16_t> { 0xF800, 0x07E0, 0x001F, 0xFFFF }));
    // 32 bits in a V5 header with an alpha mask: opaque, clear and half-clear pixels
    QmImage* v5 = Create(BitFieldsBmp(3, 1, 32, { 0xFF112233, 0x00445566, 0x80778899 },
                             { 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000 }, true),
        result);
    ASSERT_NE(v5, nullptr);
    EXPECT_EQ(v5->alphaKind, 1);
    // The alpha bytes are kept as stored: the half-clear pixel holds 0x80 and is not turned into a
    // level or a run mark.
    EXPECT_EQ(std::vector<uint8_t>(v5->alpha, v5->alpha + 3),
        (std::vector<uint8_t> { 0xFF, 0x00, 0x80 }));
    EXPECT_EQ(v5->pixels[0], gfxPackRGB565(0x112233));
    EXPECT_EQ(v5->pixels[2], gfxPackRGB565(0x778899));
    // Run-length codes, rows bottom-up: a run, literals, a delta, line ends and the end
    const std::vector<uint32_t> palette = { 0x000000, 0xFF0000, 0x00FF00, 0x0000FF };
    // The codes read as three of index 1, one of index 2, end of line, then three literals 2, 3, 1
    // with a pad byte to keep the codes even, and the end of the bitmap.
    QmImage* rle8
        = Create(RleBmp(4, 2, 8, { 3, 1, 1, 2, 0, 0, 0, 3, 2, 3, 1, 0, 0, 1 }, palette), result);
    ASSERT_NE(rle8, nullptr);
    // The bottom row: 1, 1, 1, 2; the top: literals 2, 3, 1, then nothing (index 0)
    EXPECT_EQ(std::vector<uint16_t>(rle8->pixels, rle8->pixels + 8),
        (std::vector<uint16_t> { 0x07E0, 0x001F, 0xF800, 0x0000, 0xF800, 0xF800, 0xF800, 0x07E0 }));
    // A 4-bit run alternates the two halves of its byte: four pixels of 0x12 give 1, 2, 1, 2.
    QmImage* rle4 = Create(RleBmp(4, 1, 4, { 4, 0x12, 0, 1 }, palette), result);
    ASSERT_NE(rle4, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(rle4->pixels, rle4->pixels + 4),
        (std::vector<uint16_t> { 0xF800, 0x07E0, 0xF800, 0x07E0 }));
    // Codes that run past the data
    EXPECT_EQ(Create(RleBmp(4, 2, 8, { 0, 3, 1, 2 }, palette), result), nullptr);
    // The code promises three literals but only two bytes follow, so the whole picture is refused
    // instead of being shown in part.
    EXPECT_EQ(result, -2);
}

TEST_F(ImageFactory, GifsShowTheirFirstFrameWithItsTransparency)
{
    const std::vector<uint32_t> colours = { 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF };
    int32_t result = 7;
    // A plain 3 x 2 picture
    QmImage* plain
        = Create(Gif(3, 2, 0, 0, 3, 2, colours, { 1, 2, 3, 4, 0, 1 }, -1, false), result);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(plain->width, 3);
    EXPECT_EQ(plain->height, 2);
    EXPECT_EQ(plain->alphaKind, 0);
    EXPECT_EQ(std::vector<uint16_t>(plain->pixels, plain->pixels + 6),
        (std::vector<uint16_t> { 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF800 }));
    // A 2 x 2 frame at (1, 1) of a 3 x 3 screen, index 4 transparent: the rest of the screen
    // and the transparent pixel are clear
    QmImage* framed = Create(Gif(3, 3, 1, 1, 2, 2, colours, { 1, 4, 2, 3 }, 4, false), result);
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->alphaKind, 1);
    // The frame covers screen positions 4, 5, 7 and 8. Its second pixel has index 4, the
    // transparent one, so position 5 is clear like the border.
    EXPECT_EQ(std::vector<uint8_t>(framed->alpha, framed->alpha + 9),
        (std::vector<uint8_t> { 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF }));
    EXPECT_EQ(framed->pixels[4], 0xF800);
    EXPECT_EQ(framed->pixels[8], 0x001F);
    // Interlaced rows come out in order
    std::vector<uint8_t> rows;
    // Neighbouring rows start with different indexes, so rows left in file order would show: the
    // second row in the file is row 8 with index 0, where row 1 needs index 1.
    for (int y = 0; y < 10; ++y)
        rows.insert(rows.end(), { uint8_t(y % 4), uint8_t((y + 1) % 4) });
    QmImage* laced = Create(Gif(2, 10, 0, 0, 2, 10, colours, rows, -1, true), result);
    ASSERT_NE(laced, nullptr);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(laced->pixels[y * 2], gfxPackRGB565(colours[size_t(y % 4)])) << y;
    // Cut short, or claiming a screen past 16 megapixels
    Bytes cut = Gif(3, 2, 0, 0, 3, 2, colours, { 1, 2, 3, 4, 0, 1 }, -1, false);
    // Six bytes reach back past the trailer and the block terminator into the coded pixels.
    cut.resize(cut.size() - 6);
    EXPECT_EQ(Create(cut, result), nullptr);
    EXPECT_EQ(result, -2);
    Bytes huge = Gif(3, 2, 0, 0, 3, 2, colours, { 1, 2, 3, 4, 0, 1 }, -1, false);
    // Bytes 6 to 9 hold the screen's width and height after the six-byte signature, so the file
    // now claims 65535 x 65535 while its frame is still 3 x 2.
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    EXPECT_EQ(Create(huge, result), nullptr);
}

// The process id in the name keeps test runs that go on at the same time from overwriting each
// other's files.
std::string Temp(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name)).string();
}

// A file that cannot be opened gives an empty result, which the caller's size check then catches.
Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef MIVREL_IMAGING_JPEG
TEST_F(ImageFactory, JpegDecodesAsDjpegDoes)
{
    // A 37 x 21 gradient through cjpeg, then djpeg's pixels as the oracle
    std::string ppm = Temp("-in.ppm"), jpg = Temp(".jpg"), out = Temp("-out.ppm");
    {
        // The inner block closes the stream, so the picture is fully on disk before cjpeg reads
        // it.
        std::ofstream f(ppm, std::ios::binary);
        f << "P6\n37 21\n255\n";
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x)
                f << char(x * 7) << char(y * 12) << char((x * y) & 0xFF);
    }
    // Needs cjpeg and djpeg on the path; a missing tool fails the test here, since the shell then
    // returns a non-zero status.
    ASSERT_EQ(std::system(("cjpeg -quality 80 " + ppm + " > " + jpg).c_str()), 0);
    ASSERT_EQ(std::system(("djpeg -ppm " + jpg + " > " + out).c_str()), 0);
    Bytes oracle = ReadAll(out);
    Bytes file = ReadAll(jpg);
    std::filesystem::remove(ppm);
    std::filesystem::remove(jpg);
    std::filesystem::remove(out);
    const std::string header = "P6\n37 21\n255\n";
    // Checks the length before the loop indexes into the data: 13 bytes of header and 37 x 21 x 3
    // = 2,331 of pixels.
    ASSERT_EQ(oracle.size(), header.size() + 37 * 21 * 3);
    int32_t result;
    QmImage* image = Create(file, result);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 37);
    EXPECT_EQ(image->height, 21);
    EXPECT_EQ(image->alphaKind, 0);
    for (size_t i = 0; i < 37 * 21; ++i) {
        const uint8_t* p = oracle.data() + header.size() + i * 3;
        // The match must be exact after packing to RGB565; no tolerance is allowed for rounding in
        // the decoder.
        ASSERT_EQ(image->pixels[i], gfxPackRGB565(uint32_t(p[0]) << 16 | p[1] << 8 | p[2])) << i;
    }
}

#endif

// The test codec: data "TST" then a mode byte.
HRESULT g_createResult = S_OK;
// The test sets these globals before each creation and DecodeTest reads them when it runs, so one
// registered codec can play every failure.
HRESULT g_lockResult = S_OK;
uint32_t g_bitmapWidth = 0;

// Asking for four bytes, not just the three letters, is what lets DecodeTest read the mode at
// data[3] without a check of its own.
bool IsTest(const uint8_t* data, size_t size)
{
    return size >= 4 && data[0] == 'T' && data[1] == 'S' && data[2] == 'T';
}

HRESULT DecodeTest(const uint8_t* data, size_t, platform::com::DecodedImage& out)
{
    // This failure happens in the codec itself. A lock failure is only passed on in `out`, so it
    // strikes later, when the pixels are fetched.
    if (FAILED(g_createResult))
        return g_createResult;
    out.width = 3;
    out.height = 2;
    // The pixels carry the same alpha bytes in either mode; only this flag says whether they
    // count.
    out.alpha = data[3] == 'A';
    out.argb = { 0xFF102030, 0x00405060, 0x80708090, 0x01A0B0C0, 0xFFFFFFFF, 0x7F000000 };
    out.lockResult = g_lockResult;
    out.bitmapWidth = g_bitmapWidth;
    return S_OK;
}

TEST_F(ImageFactory, TestCodecWithAndWithoutAlphaAndItsFailures)
{
    platform::com::RegisterImagingCodec({ "test", IsTest, DecodeTest });
    g_createResult = S_OK, g_lockResult = S_OK, g_bitmapWidth = 0;
    int32_t result;
    // With alpha: kind 1 with the raw alpha bytes, so any non-zero alpha draws
    QmImage* alpha = Create({ 'T', 'S', 'T', 'A' }, result);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->alphaKind, 1);
    EXPECT_EQ(std::vector<uint8_t>(alpha->alpha, alpha->alpha + 6),
        (std::vector<uint8_t> { 0xFF, 0x00, 0x80, 0x01, 0xFF, 0x7F }));
    // A fully clear pixel still keeps its colour.
    EXPECT_EQ(alpha->pixels[1], gfxPackRGB565(0x405060));
    QmImage* opaque = Create({ 'T', 'S', 'T', 'O' }, result);
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->alphaKind, 0);
    EXPECT_EQ(opaque->alpha, QM_NO_ALPHA_PLANE);
    // The source pixel is 0x7F000000; without alpha it is plain black and its 0x7F is ignored.
    EXPECT_EQ(opaque->pixels[5], 0);
    EXPECT_EQ(opaque->pixels[2], gfxPackRGB565(0x708090));
    console_recorder::Take();
    struct Case {
        const char* what;
        HRESULT create;
        HRESULT lock;
        uint32_t bitmapWidth;
        int32_t result;
        const char* trace;
    };
    // The result code tells the stages apart: a codec that refuses and a bitmap 4 wide for an
    // image of 3 both give -2, while a failed lock gives -1.
    const Case cases[] = {
        { "codec refuses", E_OUTOFMEMORY, S_OK, 0, -2,
            "CreateImageFromBuffer(BufferDisposalFlagNone) failed, hr=0x8007000E" },
        { "lock fails", S_OK, E_FAIL, 0, -1,
            "LockBits(ImageLockModeRead, PixelFormat32bppARGB) failed, hr=0x80004005" },
        { "bitmap of another size", S_OK, S_OK, 4, -2, "QM_IMAGE_WRONG_FORMAT" },
    };
    for (const auto& c : cases) {
        g_createResult = c.create, g_lockResult = c.lock, g_bitmapWidth = c.bitmapWidth;
        // Each failure is tried with and without alpha, since both kinds of picture must end in
        // the same code and message.
        for (char mode : { 'A', 'O' }) {
            EXPECT_EQ(Create({ 'T', 'S', 'T', uint8_t(mode) }, result), nullptr) << c.what;
            EXPECT_EQ(result, c.result) << c.what;
            // The trace is searched for as a part of the output, so other text around it does no
            // harm.
            EXPECT_NE(console_recorder::Take().find(c.trace), std::string::npos) << c.what;
        }
    }
}

} // namespace
