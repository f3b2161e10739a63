// The PNG decoder against libpng: PngSuite and Go's test images, a generated set of every colour
// type and depth, the structural failures, and the memory bound on well compressed images.
#include "graphics/DevCodecPng.h"
#include "graphics/tests/PngTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace png_test;

constexpr const char* kGoTestData = "/usr/share/go-1.19/src/image/png/testdata";

void ExpectSameAsLibpng(const Bytes& file, const std::string& name)
{
    int ow = 0, oh = 0, w = 0, h = 0;
    std::vector<uint32_t> oracle, own;
    ASSERT_TRUE(OracleDecode(file, ow, oh, oracle)) << name;
    ASSERT_TRUE(OwnDecode(file, w, h, own)) << name;
    ASSERT_EQ(w, ow) << name;
    ASSERT_EQ(h, oh) << name;
    for (size_t i = 0; i < own.size(); ++i)
        ASSERT_EQ(own[i], oracle[i]) << name << " pixel " << i % w << "," << i / w;
}

bool Decodes(const Bytes& file)
{
    int w, h;
    std::vector<uint32_t> pixels;
    return OwnDecode(file, w, h, pixels);
}

TEST(PngDecoder, PngSuiteAndGoImagesMatchLibpng)
{
    int files = 0;
    for (const char* dir : { "/pngsuite", "" }) {
        for (const auto& entry :
            std::filesystem::directory_iterator(std::string(kGoTestData) + dir)) {
            std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".png" || name.rfind("invalid-", 0) == 0)
                continue;
            ExpectSameAsLibpng(ReadFile(entry.path().string()), name);
            ++files;
        }
    }
    EXPECT_GE(files, 40);
}

TEST(PngDecoder, GoInvalidImagesFail)
{
    // invalid-palette holds indexes past its palette, which are black here: a picture, not a
    // failure; invalid-zlib has every row and a wrong Adler-32 after them, and shows
    for (const char* name : { "invalid-crc32.png", "invalid-noend.png", "invalid-trunc.png" })
        EXPECT_FALSE(Decodes(ReadFile(std::string(kGoTestData) + "/" + name))) << name;
    EXPECT_TRUE(Decodes(ReadFile(std::string(kGoTestData) + "/invalid-zlib.png")));
}

TEST(PngDecoder, GeneratedImagesOfEveryTypeAndDepthMatchLibpng)
{
    struct Type {
        int colourType;
        std::vector<int> depths;
        bool keyable;
    };
    const Type types[] = { { 0, { 1, 2, 4, 8, 16 }, true }, { 2, { 8, 16 }, true },
        { 3, { 1, 2, 4, 8 }, true }, { 4, { 8, 16 }, false }, { 6, { 8, 16 }, false } };
    uint32_t seed = 1;
    for (const auto& t : types)
        for (int depth : t.depths)
            for (bool interlace : { false, true })
                for (bool trns : { false, true }) {
                    if (trns && !t.keyable)
                        continue;
                    // Odd sizes reach every partial byte and every Adam7 pass; small IDATs
                    // split the data over many chunks
                    for (auto [w, h, idat] : { std::tuple { 37, 23, size_t(0) }, { 1, 1, 0 },
                             { 5, 3, 0 }, { 64, 17, size_t(61) } }) {
                        WriteSpec spec { w, h, t.colourType, depth, interlace, trns, idat };
                        Bytes file = Write(spec, seed++);
                        ASSERT_FALSE(file.empty());
                        ExpectSameAsLibpng(file,
                            "type " + std::to_string(t.colourType) + " depth "
                                + std::to_string(depth) + (interlace ? " interlaced" : "")
                                + (trns ? " tRNS" : "") + " " + std::to_string(w) + "x"
                                + std::to_string(h) + " idat " + std::to_string(idat));
                    }
                }
}

TEST(PngDecoder, EachRowFilterAtEveryPixelSizeMatchesLibpng)
{
    // Filtering works on whole bytes per pixel: 1 (up to 8-bit grey and palette), 2, 3, 4, 6, 8
    const std::pair<int, int> types[] = { { 0, 1 }, { 0, 8 }, { 3, 4 }, { 3, 8 }, { 0, 16 },
        { 4, 8 }, { 2, 8 }, { 6, 8 }, { 4, 16 }, { 2, 16 }, { 6, 16 } };
    uint32_t seed = 1000;
    for (auto [colourType, depth] : types)
        for (int filter = 0; filter <= 4; ++filter)
            for (bool interlace : { false, true })
                for (auto [w, h] : { std::pair { 1, 3 }, { 7, 5 }, { 33, 4 } }) {
                    WriteSpec spec { w, h, colourType, depth, interlace, false, 0, filter };
                    Bytes file = Write(spec, seed++);
                    ASSERT_FALSE(file.empty());
                    ExpectSameAsLibpng(file,
                        "type " + std::to_string(colourType) + " depth " + std::to_string(depth)
                            + " filter " + std::to_string(filter) + (interlace ? " interlaced" : "")
                            + " " + std::to_string(w) + "x" + std::to_string(h));
                }
}

// One grey row of width samples at depth 8 (filter byte 0), as a file from chunks.
Bytes Grey(uint32_t width, uint32_t height, const std::vector<Chunk>& before,
    const std::vector<Chunk>& after = { { "IEND", {} } })
{
    Bytes raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < width; ++x)
            raw.push_back(uint8_t(x * 7 + y));
    }
    std::vector<Chunk> chunks = { { "IHDR", Ihdr(width, height, 8, 0) } };
    chunks.insert(chunks.end(), before.begin(), before.end());
    chunks.push_back({ "IDAT", Deflate(raw) });
    chunks.insert(chunks.end(), after.begin(), after.end());
    return Build(chunks);
}

TEST(PngDecoder, StructuralFaultsFail)
{
    Bytes rows = Deflate({ 0, 0x80 });
    struct Case {
        const char* what;
        Bytes file;
        bool decodes;
    };
    const Case cases[] = {
        { "plain image", Grey(3, 2, {}), true },
        { "critical and ancillary unknown chunks are skipped",
            Grey(3, 2, { { "CRIT", { 1, 2 } }, { "anCi", {} } },
                { { "tEXt", { 'a' } }, { "IEND", {} } }),
            true },
        { "no IEND", Grey(3, 2, {}, {}), false },
        { "IEND before any IDAT",
            Build({ { "IHDR", Ihdr(1, 1, 8, 0) }, { "IEND", {} }, { "IDAT", rows } }), false },
        { "palette image without PLTE",
            Build({ { "IHDR", Ihdr(1, 1, 8, 3) }, { "IDAT", rows }, { "IEND", {} } }), false },
        { "width above 2^31 - 1",
            Build({ { "IHDR", Ihdr(0x80000000u, 1, 8, 0) }, { "IDAT", rows }, { "IEND", {} } }),
            false },
        { "height above 2^31 - 1",
            Build({ { "IHDR", Ihdr(1, 0x80000001u, 8, 0) }, { "IDAT", rows }, { "IEND", {} } }),
            false },
        { "depth 16 palette", Build({ { "IHDR", Ihdr(1, 1, 16, 3) }, { "IEND", {} } }), false },
        { "filter type 5",
            Build({ { "IHDR", Ihdr(1, 1, 8, 0) }, { "IDAT", Deflate({ 5, 1 }) }, { "IEND", {} } }),
            false },
        { "a second PLTE",
            [] {
                auto chunks = Parse(Write({ 4, 4, 2, 8, false, false, 0 }, 3));
                chunks.insert(
                    chunks.begin() + 1, { { "PLTE", { 1, 2, 3 } }, { "PLTE", { 4, 5, 6 } } });
                return Build(chunks);
            }(),
            false },
        { "IDAT run resumed after another chunk",
            [] {
                auto chunks = Parse(Write({ 40, 40, 2, 8, false, false, 100 }, 7));
                for (size_t i = 1; i < chunks.size(); ++i)
                    if (chunks[i].type == "IDAT" && chunks[i - 1].type == "IDAT") {
                        chunks.insert(chunks.begin() + i, Chunk { "tEXt", { 'x' } });
                        break;
                    }
                return Build(chunks);
            }(),
            false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decodes(c.file), c.decodes) << c.what;
}

TEST(PngDecoder, DepthScalingAndPaletteEdges)
{
    int w, h;
    std::vector<uint32_t> px;
    // Grey depth 1 sample 1 is white; depth 2 sample 2 is 170
    ASSERT_TRUE(OwnDecode(
        Build({ { "IHDR", Ihdr(1, 1, 1, 0) }, { "IDAT", Deflate({ 0, 0x80 }) }, { "IEND", {} } }),
        w, h, px));
    EXPECT_EQ(px[0], 0xFFFFFFFFu);
    ASSERT_TRUE(OwnDecode(
        Build({ { "IHDR", Ihdr(1, 1, 2, 0) }, { "IDAT", Deflate({ 0, 0x80 }) }, { "IEND", {} } }),
        w, h, px));
    EXPECT_EQ(px[0], 0xFFAAAAAAu);
    // Index 3 is past a palette of two entries and is opaque black, as in libpng; indexes 1 and
    // 3 are past the tRNS entries and stay opaque
    ASSERT_TRUE(
        OwnDecode(Build({ { "IHDR", Ihdr(3, 1, 8, 3) }, { "PLTE", { 10, 20, 30, 40, 50, 60 } },
                      { "tRNS", { 0x40 } }, { "IDAT", Deflate({ 0, 0, 1, 3 }) }, { "IEND", {} } }),
            w, h, px));
    EXPECT_EQ(px, (std::vector<uint32_t> { 0x400A141Eu, 0xFF28323Cu, 0xFF000000u }));
    // An interlaced 1 x 1 image has data only in the first pass
    ASSERT_TRUE(OwnDecode(Build({ { "IHDR", Ihdr(1, 1, 8, 0, 1) }, { "IDAT", Deflate({ 0, 0x33 }) },
                              { "IEND", {} } }),
        w, h, px));
    EXPECT_EQ(px[0], 0xFF333333u);
}

TEST(PngDecoder, ZlibHeaderMaySpanAOneByteIdat)
{
    Bytes z = Deflate({ 0, 0x11, 0, 0x22 });
    Bytes first(z.begin(), z.begin() + 1), rest(z.begin() + 1, z.end());
    int w, h;
    std::vector<uint32_t> px;
    ASSERT_TRUE(OwnDecode(Build({ { "IHDR", Ihdr(1, 2, 8, 0) }, { "IDAT", first }, { "IDAT", rest },
                              { "IEND", {} } }),
        w, h, px));
    EXPECT_EQ(px, (std::vector<uint32_t> { 0xFF111111u, 0xFF222222u }));
    // A preset dictionary is refused at the header
    Bytes dict = z;
    dict[1] |= 0x20;
    dict[1] = uint8_t(dict[1] + (31 - (dict[0] * 256 + dict[1]) % 31) % 31);
    EXPECT_FALSE(
        Decodes(Build({ { "IHDR", Ihdr(1, 2, 8, 0) }, { "IDAT", dict }, { "IEND", {} } })));
}

TEST(PngDecoder, DamagedLaterIdatKeepsTheRowsBeforeIt)
{
    auto chunks = Parse(Write({ 32, 64, 6, 8, false, false, 200 }, 11));
    int idats = 0;
    for (auto& c : chunks)
        if (c.type == "IDAT" && ++idats == 3)
            for (size_t i = 0; i < c.data.size(); ++i)
                c.data[i] ^= 0x5A;
    ASSERT_GT(idats, 3);
    Bytes damaged = Build(chunks);
    int w, h, ow, oh;
    std::vector<uint32_t> px, oracle;
    ASSERT_TRUE(OwnDecode(damaged, w, h, px));
    ASSERT_TRUE(OracleDecode(Write({ 32, 64, 6, 8, false, false, 200 }, 11), ow, oh, oracle));
    // Rows before the damage equal the intact image; the last row never arrived
    EXPECT_EQ(px[0], oracle[0]);
    EXPECT_EQ(std::vector<uint32_t>(px.begin(), px.begin() + w),
        std::vector<uint32_t>(oracle.begin(), oracle.begin() + w));
    std::vector<uint32_t> last(px.end() - w, px.end());
    EXPECT_EQ(last, std::vector<uint32_t>(w, 0u));
}

TEST(PngDecoder, FlatImagesLargerThanOneOutputBlockDecode)
{
    // 240 x 320 RGBA of one colour: 307,520 filtered bytes from a few hundred compressed ones
    Bytes raw;
    for (int y = 0; y < 320; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 240; ++x)
            raw.insert(raw.end(), { 0x10, 0x20, 0x30, 0x00 });
    }
    Bytes z = Deflate(raw);
    ASSERT_LT(z.size(), 1024u);
    int w, h;
    std::vector<uint32_t> px;
    ASSERT_TRUE(OwnDecode(
        Build({ { "IHDR", Ihdr(240, 320, 8, 6) }, { "IDAT", z }, { "IEND", {} } }), w, h, px));
    EXPECT_EQ(px, std::vector<uint32_t>(240 * 320, 0x00102030u));
    // A row wider than the output ceiling still fails
    Bytes wide(1 + 80000 * 4, 0);
    EXPECT_FALSE(Decodes(
        Build({ { "IHDR", Ihdr(80000, 1, 8, 6) }, { "IDAT", Deflate(wide) }, { "IEND", {} } })));
}

TEST(PngDecoder, AnalyzeReadsOnlyAGoodFirstIhdr)
{
    Bytes file = Grey(5, 9, {});
    int32_t w = -1, h = -1;
    EXPECT_EQ(PNG_analyze(file.data(), int32_t(file.size()), &w, &h), 0);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 9);
    // Too short for the chunk, or a bad CRC: a PNG without a size
    EXPECT_EQ(PNG_analyze(file.data(), 32, &w, &h), 0);
    EXPECT_EQ(w, 0);
    file[29] ^= 1;
    EXPECT_EQ(PNG_analyze(file.data(), int32_t(file.size()), &w, &h), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(PNG_analyze(file.data(), 7, &w, &h), 1);
    EXPECT_EQ(DevPngGetDecodedDataSize(0x7FFFFFFF, 0x3FFFFFFF),
        int64_t(0x3FFFFFFF) * 0x10000000 * 32 + 16);
    EXPECT_EQ(DevPngGetDecodedDataSize(0x7FFFFFFF, 0x7FFFFFFF), -1);
}

} // namespace

namespace {

// The file with the CRC of the nth chunk of the type made wrong.
Bytes WithBadCrc(Bytes file, const std::string& type, int nth = 0)
{
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length
            = uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == type && nth-- == 0) {
            file[at + 8 + length] ^= 0x55;
            break;
        }
        at += 12 + length;
    }
    return file;
}

// An 8-bit palette image of 4 x 2 pixels (indexes 0 to 3) with the chunks between PLTE and IDAT
// and after it.
Bytes Indexed(const Bytes& palette, const std::vector<Chunk>& before,
    const std::vector<Chunk>& after = {}, const Bytes& indexes = { 0, 1, 2, 3, 3, 2, 1, 0 })
{
    Bytes raw;
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (i % 4 == 0)
            raw.push_back(0);
        raw.push_back(indexes[i]);
    }
    std::vector<Chunk> chunks = { { "IHDR", Ihdr(4, 2, 8, 3) }, { "PLTE", palette } };
    chunks.insert(chunks.end(), before.begin(), before.end());
    chunks.push_back({ "IDAT", Deflate(raw) });
    chunks.insert(chunks.end(), after.begin(), after.end());
    chunks.push_back({ "IEND", {} });
    return Build(chunks);
}

} // namespace

// Where only an ancillary chunk is at fault, or a palette index or the end of the stream, the
// image is libpng's: the faulty chunk is dropped, an index past the palette is black, and a
// stream fault after the last row leaves the image whole.
TEST(PngDecoder, FaultsLibpngRecoversFromDecodeAsLibpngDoes)
{
    const Bytes palette = { 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120 };
    const Bytes alpha = { 0x10, 0x20, 0x30, 0x40 };
    const Bytes rgb = Write({ 5, 4, 2, 8, false, true, 0 }, 21);
    const Bytes rgba = Write({ 5, 4, 6, 8, false, false, 0 }, 22);
    auto insertBeforeIdat = [](const Bytes& file, const std::vector<Chunk>& more) {
        auto chunks = Parse(file);
        for (size_t i = 0; i < chunks.size(); ++i)
            if (chunks[i].type == "IDAT") {
                chunks.insert(chunks.begin() + i, more.begin(), more.end());
                break;
            }
        return Build(chunks);
    };
    auto insertBeforeIend = [](const Bytes& file, const std::vector<Chunk>& more) {
        auto chunks = Parse(file);
        chunks.insert(chunks.end() - 1, more.begin(), more.end());
        return Build(chunks);
    };
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        { "an index past the palette", Indexed({ 1, 2, 3, 4, 5, 6 }, {}) },
        { "a tRNS longer than the palette",
            Indexed({ 1, 2, 3, 4, 5, 6 }, { { "tRNS", { 0x10, 0x20, 0x30 } } }) },
        { "a second tRNS", Indexed(palette, { { "tRNS", alpha }, { "tRNS", { 0, 0, 0, 0 } } }) },
        { "a tRNS after the image data", Indexed(palette, {}, { { "tRNS", alpha } }) },
        { "a tRNS of no entries", Indexed(palette, { { "tRNS", {} } }) },
        { "a tRNS with a bad CRC", WithBadCrc(Indexed(palette, { { "tRNS", alpha } }), "tRNS") },
        { "a tRNS of the wrong length", Grey(3, 2, { { "tRNS", { 0, 7, 1 } } }) },
        { "a tRNS where the pixels have alpha", insertBeforeIdat(rgba, { { "tRNS", alpha } }) },
        { "a second key on an RGB image",
            insertBeforeIdat(rgb, { { "tRNS", { 0, 1, 0, 2, 0, 3 } } }) },
        { "a PLTE in a grey image", Grey(3, 2, { { "PLTE", { 1, 2, 3 } } }) },
        { "a PLTE after the image data", insertBeforeIend(rgb, { { "PLTE", { 1, 2, 3 } } }) },
        { "a PLTE of a wrong size in an RGB image",
            insertBeforeIdat(rgb, { { "PLTE", { 1, 2, 3, 4 } } }) },
        { "a gAMA of 3 bytes", Grey(3, 2, { { "gAMA", { 0, 0, 1 } } }) },
        { "a gAMA after the image data",
            Grey(3, 2, {}, { { "gAMA", { 0, 0, 0xB1, 0x8F } }, { "IEND", {} } }) },
        { "a gAMA with a bad CRC",
            WithBadCrc(Grey(3, 2, { { "gAMA", { 0, 0, 0xB1, 0x8F } } }), "gAMA") },
    };
    for (const Case& c : cases)
        ExpectSameAsLibpng(c.file, c.what);

    // A wrong Adler-32 after the last row, in one IDAT and over many: every row is sound, and
    // the image is the intact file's. (libpng refuses it where zlib finds the fault in the call
    // that gave the last row, and shows it where a later call does.)
    const Bytes intact = Write({ 96, 64, 6, 8, false, false, 0 }, 23);
    int ow = 0, oh = 0;
    std::vector<uint32_t> oracle;
    ASSERT_TRUE(OracleDecode(intact, ow, oh, oracle));
    for (size_t split : { size_t(0), size_t(97), size_t(1000) }) {
        Bytes stream;
        std::vector<Chunk> kept;
        for (auto& chunk : Parse(intact)) {
            if (chunk.type == "IDAT")
                stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
            else if (chunk.type != "IEND")
                kept.push_back(chunk);
        }
        stream.back() ^= 0x01;
        const size_t piece = split ? split : stream.size();
        for (size_t at = 0; at < stream.size(); at += piece)
            kept.push_back({ "IDAT",
                Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + piece)) });
        kept.push_back({ "IEND", {} });
        int w = 0, h = 0;
        std::vector<uint32_t> own;
        ASSERT_TRUE(OwnDecode(Build(kept), w, h, own)) << split;
        EXPECT_EQ(own, oracle) << "a wrong Adler-32, IDATs of " << split;
    }
}
