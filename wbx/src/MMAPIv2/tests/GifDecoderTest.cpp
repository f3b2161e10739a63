// The GIF decoder against giflib on files made by ImageMagick and gifsicle, and on hand-made
// bytes for the structures giflib and the makers never write.
#include "wbx/src/MMAPIv2/GifDecoder.h"

#include "wbx/src/MMAPIv2/tests/GifOracle.h"

#include <gtest/gtest.h>

#include <memory>

using giftest::Bytes;
using giftest::GifBuilder;

namespace {

// The error and the image are separate results: a file that ends early can give both an error and
// the frames completed so far. The deleter returns the image through gifDat_free.
struct Decoded {
    int32_t error = 0;
    std::unique_ptr<GifDecodedImage, void (*)(GifDecodedImage*)> image { nullptr, gifDat_free };
};

// The error has to be read after decodeAll and before the context is freed. The image is used
// after that, and some callers pass temporary bytes, so it must depend on neither the context nor
// the input.
Decoded Decode(const Bytes& bytes)
{
    Decoded out;
    GifDecoderContext* context = gifDec_createDecoder();
    gifDec_setData(context, bytes.data(), bytes.size());
    out.image.reset(gifDec_decodeAll(context));
    out.error = gifDec_getError(context);
    gifDec_freeDecoder(context);
    return out;
}

// Our frames against giflib's whole ones: geometry, tables, control values and index pixels.
void ExpectSameFrames(const GifDecodedImage& image, const giftest::OracleImage& oracle)
{
    // A failed ASSERT leaves only this function, and the caller goes on with its next case. The
    // counts must match first because the loop below indexes the oracle's frames by ours.
    ASSERT_EQ(image.frameCount, oracle.frames.size());
    EXPECT_EQ(image.screenWidth, oracle.width);
    EXPECT_EQ(image.screenHeight, oracle.height);
    // globalTableBits of 0 means no global table; otherwise the table has 1 << bits entries, so 2
    // bits give 4.
    ASSERT_EQ(oracle.globalTable.size(), image.globalTableBits ? 1u << image.globalTableBits : 0);
    for (size_t i = 0; i < oracle.globalTable.size(); ++i)
        EXPECT_EQ(image.globalColorTable[i], oracle.globalTable[i]);
    for (uint32_t n = 0; n < image.frameCount; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const GifFrame* f = gifDat_getFrame(&image, n);
        const giftest::OracleFrame& o = oracle.frames[n];
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->index, n);
        EXPECT_EQ(f->left, o.left);
        EXPECT_EQ(f->top, o.top);
        ASSERT_EQ(f->width, o.width);
        ASSERT_EQ(f->height, o.height);
        EXPECT_EQ(f->disposal, o.disposal);
        // 256 stands for no transparent colour, a value that no 8-bit pixel index can equal.
        EXPECT_EQ(f->transparentIndex, o.transparent < 0 ? 256 : o.transparent);
        const bool followed = n + 1 < image.frameCount;
        // Hundredths of a second become milliseconds, so 7 gives 70. A delay of 0 becomes 10 if
        // another frame follows and stays 0 on the last. "Last" goes by our own frame count, which
        // matters for files cut short.
        EXPECT_EQ(f->delay, o.delayCs == 0 && followed ? 10u : o.delayCs * 10u);
        ASSERT_EQ(f->localColorTable != nullptr, o.hasLocalTable);
        for (size_t i = 0; i < o.localTable.size(); ++i)
            EXPECT_EQ(f->localColorTable[i], o.localTable[i]);
        // The index pixels are packed, width by width with no padding, and hold transparent pixels
        // as their index too.
        EXPECT_EQ(Bytes(f->pixels, f->pixels + f->width * f->height), o.pixels);
    }
}

const char* kConvert = "/usr/bin/convert";

// Three frames with what the player must draw: interlace, local tables, transparency, disposal 2
// and 3, delays 0 and 7, the NETSCAPE block.
std::string ThreeFrames(const std::string& extra = "")
{
    // extra goes in after all three images and right before the output name, so an option such as
    // -interlace GIF applies to the whole file.
    return std::string(kConvert)
        + " -seed 7 -size 40x30 plasma:fractal -colors 200 -delay 7 -dispose 2"
          " \\( -size 40x30 xc:none -fill blue -draw 'circle 20,15 20,5' -delay 0 -dispose 3 \\)"
          " \\( -seed 9 -size 20x10 plasma: -colors 16 -delay 10 -set page +5+7 \\)"
          " -loop 2 "
        + extra + " a.gif";
}

} // namespace

TEST(GifDecoder, FilesOfTheMakersGiveGiflibsFramesAndIndexPixels)
{
    giftest::ScratchDir dir;
    // Height 3 is an edge case of interlacing: the second pass starts at row 4 and so has no row
    // at all. The 200 x 150 picture has 30000 pixels, to carry the LZW stream past a full
    // dictionary of 4096 codes.
    struct Case {
        const char* what;
        std::string command;
    } cases[] = {
        { "ImageMagick, three frames", ThreeFrames() },
        { "ImageMagick, interlaced", ThreeFrames("-interlace GIF") },
        { "interlaced, height 3",
            std::string(kConvert) + " -seed 3 -size 5x3 plasma: -colors 8 -interlace GIF a.gif" },
        { "gifsicle: local tables, disposal, interlace, loop count, comment",
            std::string(kConvert) + " -seed 1 -size 33x21 plasma: -colors 64 p.gif && " + kConvert
                + " -seed 2 -size 17x9 plasma: -colors 5 q.gif && gifsicle --loopcount=2"
                  " --comment 'three sub-blocks of comment' -d 7 --disposal=background p.gif"
                  " -d 0 --disposal=previous --position 4,6 q.gif -d 3 --interlace p.gif > a.gif" },
        { "gifsicle, a transparent index",
            std::string(kConvert) + " -size 24x24 xc:none -fill red -draw 'rectangle 4,4 12,20'"
                + " p.gif && gifsicle --transparent='#FF0000' p.gif p.gif > a.gif" },
        { "large frame past 4096 codes",
            std::string(kConvert) + " -seed 5 -size 200x150 plasma:fractal -colors 256 a.gif" },
        { "GIF87a", std::string(kConvert) + " -seed 4 -size 9x7 plasma: GIF87:a.gif" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = dir.Make(c.command, "a.gif");
        const giftest::OracleImage oracle = giftest::ReadWithGiflib(bytes);
        ASSERT_TRUE(oracle.accepted);
        const Decoded ours = Decode(bytes);
        // The error code is printed on failure, since without an image it is the only clue to what
        // the decoder refused.
        ASSERT_NE(ours.image, nullptr) << ours.error;
        EXPECT_EQ(ours.error, kGifOk);
        EXPECT_FALSE(ours.image->truncated);
        ExpectSameFrames(*ours.image, oracle);
    }
}

TEST(GifDecoder, AFileCutShortKeepsTheFramesItCompleted)
{
    giftest::ScratchDir dir;
    const Bytes whole = dir.Make(ThreeFrames(), "a.gif");
    const giftest::OracleImage all = giftest::ReadWithGiflib(whole);
    ASSERT_EQ(all.frames.size(), 3u);
    uint32_t kept = 0;
    std::vector<size_t> cuts;
    // The signature and screen descriptor take 6 + 7 = 13 bytes, so the first cut leaves one byte
    // after them. Cuts must ascend, because the check against kept expects that more data never
    // gives fewer frames.
    for (size_t cut = 14; cut < whole.size() - 1; cut += 23)
        cuts.push_back(cut);
    cuts.push_back(whole.size() - 1); // only the trailer is missing
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Bytes part(whole.begin(), whole.begin() + cut);
        const Decoded ours = Decode(part);
        // giflib counts the image it was reading when the data ended, whole or not.
        const size_t started = giftest::ReadWithGiflib(part).frames.size() + 1;
        // Without an image no frame can have been completed, so giflib must not have got beyond
        // its first one either.
        if (!ours.image) {
            EXPECT_TRUE(ours.error == kGifDataEnded || ours.error == kGifFormatError);
            EXPECT_LE(started, 1u);
            continue;
        }
        EXPECT_EQ(ours.error, kGifDataEnded);
        EXPECT_TRUE(ours.image->truncated);
        EXPECT_GE(ours.image->frameCount, kept);
        EXPECT_GE(ours.image->frameCount + 1, started);
        EXPECT_LE(ours.image->frameCount, started);
        kept = ours.image->frameCount;
        // The expected frames are the first ones of the whole file, not giflib's reading of the
        // part. With two frames kept, the second is now the last, so its delay of 0 stays 0 where
        // the whole file gives 10.
        giftest::OracleImage expected = all;
        expected.frames.resize(kept);
        ExpectSameFrames(*ours.image, expected);
    }
    // The last cut lacks just the trailer, so all three frames must survive it.
    EXPECT_EQ(kept, 3u);
}

TEST(GifDecoder, StructuresGiveTheirResultCodes)
{
    // Takes the builder by value and adds a 2 x 2 frame with all four pixels; the trailer is left
    // to the caller, so that a case can leave it out.
    const auto frame = [](GifBuilder b) {
        return b.Descriptor(0, 0, 2, 2).Literals(2, { 1, 2, 3, 0 });
    };
    const auto header = [] { return GifBuilder().Header(4, 4, 2); };
    // The LZW cases use code size 2: roots 0 to 3, clear 4, end 5, first free code 6. After 4 and
    // 1, code 6 is the one being defined and stands for 1, 1, so it is accepted, while 7 is one
    // too far. Straight after a clear, 6 has nothing to build on and is refused. The 65535 x 65535
    // frame would need 4294836225 pixels, more than a signed 32-bit count holds, and gets its own
    // code, -1.
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t error;
        int frames; // -1: no image
    } cases[] = {
        { "signature, screen, trailer", GifBuilder().Header(3, 3).Trailer().Done(), 0, 0 },
        { "GIF87a", GifBuilder().Text("GIF87a").U16(1).U16(1).Raw({ 0, 0, 0, 0x3B }).Done(), 0, 0 },
        { "another signature",
            GifBuilder().Text("GIF88a").U16(1).U16(1).Raw({ 0, 0, 0, 0x3B }).Done(), -2, -1 },
        { "five bytes", GifBuilder().Text("GIF89").Done(), -2, -1 },
        { "one frame", frame(header()).Trailer().Done(), 0, 1 },
        { "comment of three sub-blocks skipped",
            frame(header().Raw({ 0x21, 0xFE, 2, 'a', 'b', 1, 'c', 3, 'd', 'e', 'f', 0 }))
                .Trailer()
                .Done(),
            0, 1 },
        { "plain text skipped", frame(header().Raw({ 0x21, 0x01, 3, 1, 2, 3, 0 })).Trailer().Done(),
            0, 1 },
        { "NETSCAPE2.0 with sub-block 3",
            frame(header().Raw({ 0x21, 0xFF, 11 }).Text("NETSCAPE2.0").Raw({ 3, 1, 2, 0, 0 }))
                .Trailer()
                .Done(),
            0, 1 },
        { "NETSCAPE2.0 with sub-block 5",
            frame(header().Raw({ 0x21, 0xFF, 11 }).Text("NETSCAPE2.0").Raw({ 5, 1, 2, 0, 0, 0, 0 }))
                .Trailer()
                .Done(),
            -2, -1 },
        { "application block size 10",
            header().Raw({ 0x21, 0xFF, 10 }).Text("NETSCAPE2.").Raw({ 0 }).Trailer().Done(), -2,
            -1 },
        { "two graphic controls before one image",
            frame(header().GraphicControl(0, 1).GraphicControl(0, 1)).Trailer().Done(), -2, -1 },
        { "graphic control of size 5",
            header().Raw({ 0x21, 0xF9, 5, 0, 0, 0, 0, 0 }).Trailer().Done(), -2, -1 },
        { "unknown extension", header().Raw({ 0x21, 0x77, 0 }).Trailer().Done(), -2, -1 },
        { "unknown block", header().Raw({ 0x44 }).Trailer().Done(), -2, -1 },
        { "LZW code size 9",
            header().Descriptor(0, 0, 1, 1).Codes(9, { { 512, 10 }, { 0, 10 } }).Trailer().Done(),
            -2, -1 },
        { "a code past the next free one",
            header()
                .Descriptor(0, 0, 2, 2)
                .Codes(2, { { 4, 3 }, { 1, 3 }, { 7, 3 }, { 5, 3 } })
                .Trailer()
                .Done(),
            -2, -1 },
        { "the code being defined (KwKwK)",
            header()
                .Descriptor(0, 0, 2, 2)
                .Codes(2, { { 4, 3 }, { 1, 3 }, { 6, 3 }, { 5, 3 } })
                .Trailer()
                .Done(),
            0, 1 },
        { "a first code that is no root",
            header().Descriptor(0, 0, 2, 2).Codes(2, { { 4, 3 }, { 6, 3 } }).Trailer().Done(), -2,
            -1 },
        { "a frame wider than the screen",
            GifBuilder().Header(4, 4, 2).Descriptor(0, 0, 5, 1).Literals(2, { 0 }).Trailer().Done(),
            -2, -1 },
        { "a frame of 65535 x 65535 on a screen that size",
            GifBuilder()
                .Header(65535, 65535, 2)
                .Descriptor(0, 0, 65535, 65535)
                .Literals(2, { 0 })
                .Trailer()
                .Done(),
            -1, -1 },
        { "cut inside the only frame",
            [&] {
                Bytes b = frame(header()).Done();
                // No trailer has been added yet, so the three bytes taken off belong to the frame
                // itself. Its loss leaves no complete frame and hence no image, whereas a missing
                // trailer alone keeps the frame under the same code, -3.
                b.resize(b.size() - 3);
                return b;
            }(),
            -3, -1 },
        { "no trailer after a whole frame", frame(header()).Done(), -3, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded ours = Decode(c.bytes);
        EXPECT_EQ(ours.error, c.error);
        // A file with no frames still gives an image, with a count of 0; only -1 in the table asks
        // for a null one.
        if (c.frames < 0) {
            EXPECT_EQ(ours.image, nullptr);
        } else {
            ASSERT_NE(ours.image, nullptr);
            EXPECT_EQ(ours.image->frameCount, static_cast<uint32_t>(c.frames));
        }
    }
    // Five bytes are shorter than the six-byte signature, so the version cannot be read even
    // though they match its start.
    EXPECT_EQ(gifDec_readVersion(reinterpret_cast<const uint8_t*>("GIF89"), 5), -1);
}

TEST(GifDecoder, DelaysOfZeroBecomeTenMillisecondsWhenAFrameFollows)
{
    GifBuilder b;
    b.Header(2, 2, 1);
    for (int cs : { 0, 0, 7 })
        b.GraphicControl(0, cs).Descriptor(0, 0, 1, 1).Literals(1, { 1 });
    const Decoded three = Decode(b.Trailer().Done());
    ASSERT_NE(three.image, nullptr);
    // Start times add up the adjusted delays: 0, then 0 + 10, then 10 + 10. The floor of 50 ms
    // belongs to the animation scheduler and does not show here.
    const uint32_t delays[] = { 10, 10, 70 }, starts[] = { 0, 10, 20 };
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(gifDat_getFrame(three.image.get(), n)->delay, delays[n]);
        EXPECT_EQ(gifDat_getFrame(three.image.get(), n)->startTime, starts[n]);
    }
    // An index equal to the frame count gives null, not the last frame.
    EXPECT_EQ(gifDat_getFrame(three.image.get(), 3), nullptr);

    // With no frame to follow, a delay of 0 is kept as it is.
    const Decoded one = Decode(GifBuilder()
                                   .Header(2, 2, 1)
                                   .GraphicControl(0, 0)
                                   .Descriptor(0, 0, 1, 1)
                                   .Literals(1, { 1 })
                                   .Trailer()
                                   .Done());
    ASSERT_NE(one.image, nullptr);
    EXPECT_EQ(one.image->firstFrame->delay, 0u);
}

TEST(GifDecoder, PixelWriterFollowsInterlaceAndFrameBounds)
{
    // Interlaced rows arrive in the order 0, 4, 2, 6, 1, 3, 5, 7. Sending 0 to 7 into a
    // one-pixel-wide frame therefore puts 1 in row 4 and 4 in row 1, which read from the top gives
    // 0, 4, 2, 5, 1, 6, 3, 7.
    struct Case {
        const char* what;
        int width, height;
        bool interlaced;
        Bytes sent, expected;
    } cases[] = {
        { "interlaced height 3 fills rows 0, 2, 1", 1, 3, true, { 1, 2, 3 }, { 1, 3, 2 } },
        { "interlaced height 8", 1, 8, true, { 0, 1, 2, 3, 4, 5, 6, 7 },
            { 0, 4, 2, 5, 1, 6, 3, 7 } },
        { "extra pixels are dropped", 2, 2, false, { 1, 2, 3, 1, 2, 3 }, { 1, 2, 3, 1 } },
        { "pixels the data does not deliver are 0", 2, 2, false, { 3 }, { 3, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 8 x 8 screen holds the frame of each case, since a frame wider than the screen would
        // be refused before its pixels counted. Three bits are needed for the values up to 7.
        const Decoded ours = Decode(GifBuilder()
                                        .Header(8, 8, 3)
                                        .Descriptor(0, 0, c.width, c.height, c.interlaced)
                                        .Literals(3, c.sent)
                                        .Trailer()
                                        .Done());
        ASSERT_NE(ours.image, nullptr);
        const GifFrame* f = ours.image->firstFrame;
        // Width times height pixels are read even when the data delivered fewer, so the buffer
        // must have its full size and the rest must be 0.
        EXPECT_EQ(Bytes(f->pixels, f->pixels + c.width * c.height), c.expected);
    }
}

TEST(GifDecoder, ACodeStreamWithoutAClearAtTheFullDictionaryIsRefused)
{
    // One literal, then 4093 codes that each define an entry: the next free code reaches 4096
    // and the code after that must be a clear.
    std::vector<std::pair<int, int>> codes { { 4, 3 }, { 1, 3 } };
    int nextFree = 6, width = 3;
    while (nextFree < 4096) {
        codes.push_back({ 1, width });
        // The width grows once the next free code no longer fits: when nextFree goes from 7 to 8,
        // codes take four bits. At 4096 it stays at 12, the widest a GIF code can be.
        if (++nextFree > (1 << width) - 1 && nextFree != 4096)
            ++width;
    }
    auto withTail = [&](std::vector<std::pair<int, int>> tail) {
        std::vector<std::pair<int, int>> all = codes;
        all.insert(all.end(), tail.begin(), tail.end());
        // The codes give about 4100 pixels, well inside the 10000 of the frame, so neither result
        // comes from pixels that exceed it.
        return GifBuilder()
            .Header(100, 100, 2)
            .Descriptor(0, 0, 100, 100)
            .Codes(2, all)
            .Trailer()
            .Done();
    };
    // The clear itself is still sent with 12 bits; after it the width drops back to 3 for the
    // literal and the end code.
    EXPECT_EQ(Decode(withTail({ { 4, 12 }, { 2, 3 }, { 5, 3 } })).error, kGifOk);
    // The same stream with a literal in place of the clear must be refused, although 2 is a valid
    // root.
    EXPECT_EQ(Decode(withTail({ { 2, 12 }, { 5, 12 } })).error, kGifFormatError);
}
