// The handler list's order and control words, the file parsers' signature tests, and the table
// that the data chooses for real files made at test time by sox, python, ffmpeg, lame and
// ImageMagick.
#include "wbx/src/MMAPIv2/MediaHandlerList.h"
#include "wbx/src/MMAPIv2/MediaTypeProps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The first table in list order whose checkData accepts the data, as the services layer picks.
int32_t ChosenType(const Bytes& data)
{
    int32_t count = 0;
    const int32_t* codes = MediaHandlerList_GetAll(&count);
    for (int32_t i = 0; i < count; ++i) {
        // The result is used without a null check because GetAll and Find must agree: a code
        // listed without a table would crash here. The first test below asserts that agreement for
        // the whole list.
        const MediaHandlerTable* table = MediaHandlerList_Find(codes[i]);
        if (table->checkData(data.data(), static_cast<int32_t>(data.size())) == 1)
            return codes[i];
    }
    // -1 marks data that no listed table accepts; the 3GP row of the last test expects exactly
    // this.
    return -1;
}

// Asks one parser about the signature alone, without the handler table. A type that has no parser
// counts as a refusal, and the caller owns what FileParser returns, hence the unique_ptr.
bool Signature(int32_t type, const Bytes& data)
{
    std::unique_ptr<BasicMediaFileParser> parser(
        QmMediaType::FileParser(type, data.data(), static_cast<int32_t>(data.size())));
    return parser && parser->CheckSignature();
}

// Takes a std::string so that zero bytes survive, but only if the caller built it with an explicit
// length; a plain literal stops at its first zero.
Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The order is part of the behaviour, because the first accepting table wins. FF F9 passes the
// signature tests of both 266 and 267, so 266 must stand earlier or such data would go to 267.
TEST(MediaHandlerList, ListsSeventeenTablesInSelectionOrder)
{
    int32_t count = 0;
    const int32_t* codes = MediaHandlerList_GetAll(&count);
    ASSERT_EQ(count, 17);
    EXPECT_EQ(std::vector<int32_t>(codes, codes + count),
        (std::vector<int32_t> {
            257, 262, 263, 264, 258, 260, 259, 261, 266, 265, 275, 276, 267, 268, 269, 273, 274 }));
    for (int32_t i = 0; i < count; ++i) {
        const MediaHandlerTable* table = MediaHandlerList_Find(codes[i]);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->typeCode, codes[i]);
        EXPECT_EQ(MediaHandlerList_Find(codes[i]), table) << "built once, the same address";
    }
    // 270 to 272 fall in the gap between the listed 269 and 273, while 256 and 277 lie just
    // outside the range. A code may be unlisted and still known to QmMediaType: 270 has a MIME
    // type and 272 has a parser.
    for (int32_t type : { 270, 271, 272, 256, 277 }) {
        EXPECT_EQ(MediaHandlerList_Find(type), nullptr);
        EXPECT_EQ(MediaHandlerList_Has(type), 0);
    }
    EXPECT_NE(MediaHandlerList_Has(262), 0);
}

TEST(MediaHandlerList, FileTablesCarryTheControlsOfTheirPlayerClass)
{
    const MediaHandlerTable* gif = MediaHandlerList_Find(274);
    EXPECT_EQ(gif->volumeControl, nullptr);
    EXPECT_EQ(gif->primaryControls->controls[0], nullptr);
    EXPECT_NE(gif->extendedControls->controls[kMediaFrameControl], nullptr);
    const MediaHandlerTable* wave = MediaHandlerList_Find(262);
    const MediaHandlerTable* mp3 = MediaHandlerList_Find(267);
    for (const MediaHandlerTable* table : { wave, mp3 }) {
        EXPECT_NE(table->volumeControl, nullptr);
        EXPECT_NE(table->primaryControls->controls[0], nullptr);
        EXPECT_EQ(table->primaryControls->controls[2], nullptr);
        EXPECT_EQ(table->extendedControls->controls[kMediaFrameControl], nullptr);
        for (int position : { 5, 6, 9, 10, 11, 12 })
            EXPECT_EQ(table->extendedControls->controls[position], nullptr);
    }
    // Tags come from the control player only.
    EXPECT_EQ(wave->extendedControls->controls[kMediaMetaDataControl], nullptr);
    EXPECT_NE(mp3->extendedControls->controls[kMediaMetaDataControl], nullptr);
    EXPECT_NE(wave->primaryControls->controls[0], mp3->primaryControls->controls[0])
        << "each class's stream checkOpen looks for its own last player";
    // The two tables hold the same video control pointer, so that entry does not depend on the
    // player class, unlike the stream control compared above.
    EXPECT_EQ(wave->extendedControls->controls[kMediaVideoControl],
        gif->extendedControls->controls[kMediaVideoControl]);

    const char16_t* text = nullptr;
    // The return value is the length in characters without the terminator: "audio/mp3" has 9.
    EXPECT_EQ(mp3->getMimeType(&text), 9);
    EXPECT_EQ(std::u16string(text), u"audio/mp3");
    EXPECT_EQ(QmMediaType::MimeType(270), std::u16string(u"audio/x-mpeg"));
    EXPECT_EQ(QmMediaType::FileExt(276), std::u16string(u".3gp"));
    EXPECT_EQ(QmMediaType::MimeType(277), nullptr);
    EXPECT_EQ(QmMediaType::FileParser(256, nullptr, 0), nullptr);
}

TEST(MediaFileParser, SignaturesNeedTheirWholeLength)
{
    // The explicit length 16 keeps the three zeros after \x24. Without it the string would end
    // after five characters and the WAVE tag would be lost.
    Bytes wave = Of(std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
    struct Case {
        int32_t type;
        Bytes data;
        bool accepted;
    } cases[] = {
        { 262, wave, true },
        { 262, Bytes(wave.begin(), wave.end() - 1), false },
        { 266, { 0xFF, 0xF9 }, true },
        { 267, { 0xFF, 0xF9 }, true },
        { 266, { 0xFF, 0xFB }, false },
        { 267, { 0xFF, 0xFB }, true },
        { 272, { 0xFF, 0xE2 }, true },
        { 267, { 0xFF, 0xD0 }, false },
        { 267, Of("ID3"), true },
        { 267, { 0xFF }, false },
        { 274, Of("GIF87a"), true },
        { 274, Of("GIF89a"), true },
        { 274, Of("GIF88a"), false },
        { 274, Of("GIF89"), false },
        { 257, { 0xFE, 0x01, 0x3C, 0x08 }, true },
        { 257, { 0xFE, 0x02, 0x3C, 0x08 }, false },
        { 257, { 0xFE, 0x01, 0x3C }, false },
        { 258, Of("MThd"), true },
        { 258, Of("MTh"), false },
        { 265, Of("#!AMR"), true },
        { 265, Of("#!AM"), false },
        { 275,
            Of(std::string("\0\0\0\x18"
                           "ftyp3gp4",
                12)),
            false },
        { 262, {}, false },
    };
    // For 267 the accepted second bytes F9 and FB begin with the bits 111, while the refused D0 is
    // 1101 0000. Several rows drop just the last byte of a good signature, which must turn
    // acceptance into refusal. The 3GP row is refused although its ftyp mark is present.
    for (const Case& c : cases)
        EXPECT_EQ(Signature(c.type, c.data), c.accepted)
            << c.type << " " << ::testing::PrintToString(c.data);
    // No data at all must be answered with 0 and not read through the null pointer.
    EXPECT_EQ(MediaHandlerList_Find(262)->checkData(nullptr, 0), 0);

    // The WAVE header's playability reads past the signature only when the data holds it.
    Bytes header(44, 0);
    // Only the 16 signature bytes are filled in; the other 28 stay zero apart from the sample rate
    // set next.
    std::copy(wave.begin(), wave.end(), header.begin());
    // The rate is stored low byte first: 0x77 * 256 + 0x01 * 65536 = 30464 + 65536 = 96000.
    header[24] = 0x00, header[25] = 0x77, header[26] = 0x01; // 96000 samples per second
    EXPECT_FALSE(WaveFileParser(header.data(), 44).IsPlayable());
    // The same buffer passes when only 16 bytes are declared, because the rate at offset 24 then
    // lies beyond the data and must not be consulted.
    EXPECT_TRUE(WaveFileParser(header.data(), 16).IsPlayable());
    EXPECT_EQ(WaveFileParser(header.data(), 16).GetMediaKind(), kMediaKindAudio);
    EXPECT_EQ(GifFileParser(nullptr, 0).GetMediaKind(), kMediaKindVideo);
}

// Gives each test a temporary folder of its own, so that the fixed file names cannot clash with
// another run.
class RealFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/mediafilesXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Runs `command` in the folder and gives the bytes of `name`.
    Bytes Make(const std::string& command, const std::string& name)
    {
        // The parentheses make the redirection cover the whole command, including both halves of a
        // "sox && lame" chain.
        std::string line = "cd " + m_dir + " && (" + command + ") >/dev/null 2>&1";
        // An ASSERT cannot be used in a function that returns a value. A failed command that
        // leaves no file gives empty bytes, and the caller's ASSERT_FALSE stops there.
        EXPECT_EQ(std::system(line.c_str()), 0) << command;
        std::ifstream file(m_dir + "/" + name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), {});
    }

    std::string m_dir;
};

TEST_F(RealFiles, TheDataChoosesTheTableOfItsType)
{
    // A shared prefix that ends in a space so each row can append its encoder and file name. The
    // -y matters because two rows write a.aac in the same folder, and the second must replace the
    // first.
    const std::string sine = "ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=0.3 ";
    // The track is one note: on at delta 0, off after 0x60 = 96 ticks, then the end-of-track
    // event. With 96 ticks per quarter in the header, the note lasts one quarter.
    const std::string midi = "python3 -c \"import struct,sys; t=bytes([0,0x90,60,100,0x60,0x80,"
                             "60,0,0,0xFF,0x2F,0]); open('a.mid','wb').write(b'MThd'+struct.pack("
                             "'>IHHH',6,0,1,96)+b'MTrk'+struct.pack('>I',len(t))+t)\"";
    struct Case {
        const char* what;
        std::string command;
        const char* name;
        int32_t type;
    } cases[] = {
        { "WAVE", "sox -n -r 8000 -c 1 -b 16 a.wav synth 0.3 sine 440", "a.wav", 262 },
        { "MIDI", midi, "a.mid", 258 },
        { "AAC in ADTS, MPEG-2", sine + "-c:a aac -f adts -write_mpeg2 1 a.aac", "a.aac", 266 },
        { "AAC in ADTS, MPEG-4 (FF F1)", sine + "-c:a aac -f adts a.aac", "a.aac", 267 },
        { "MP3 without tags",
            "sox -n -r 44100 -c 1 b.wav synth 0.3 sine 440 && lame --silent "
            "b.wav a.mp3",
            "a.mp3", 267 },
        { "MP3 with ID3",
            "sox -n -r 44100 -c 1 b.wav synth 0.3 sine 440 && lame --silent "
            "--id3v2-only --tt Tune b.wav a.mp3",
            "a.mp3", 267 },
        { "WMA", sine + "-c:a wmav2 a.wma", "a.wma", 273 },
        { "GIF", "/usr/bin/convert -size 4x4 xc:red a.gif", "a.gif", 274 },
        { "GIF87a", "/usr/bin/convert -size 4x4 xc:red GIF87:a.gif", "a.gif", 274 },
        { "3GP", sine + "-c:a aac a.3gp", "a.3gp", -1 },
        // No AMR encoder on the machine: the AMR file's magic line and one empty frame.
        { "AMR", "printf '#!AMR\\n\\174' > a.amr", "a.amr", 265 },
    };
    // Rows reuse file names, so each file is read straight after it is made, before a later row
    // overwrites it. The two ADTS rows part ways here: 266 does not take the MPEG-4 form, which
    // falls through to 267.
    for (const Case& c : cases) {
        Bytes data = Make(c.command, c.name);
        ASSERT_FALSE(data.empty()) << c.what;
        EXPECT_EQ(ChosenType(data), c.type) << c.what;
    }
}

} // namespace
