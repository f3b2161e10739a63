// The Shift_JIS, GB2312 and ASCII converters against glibc's iconv on the whole code range of
// each encoding, both ways, with the handset's listed choices as the only differences; then the
// range converters' flags, limits, malformed and truncated input and the pending lead byte.
#include "vmservices/mvCharConv.h"
#include "vmservices/mvUtf.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Ties one encoding's converters to the iconv name they are measured against, so the same two
// sweeps serve each encoding. A choice listed in the maps replaces iconv's answer as the expected
// value.
struct Encoding {
    const char* name; // iconv's
    int32_t (*decodeRange)(const uint8_t*, int32_t, int32_t, char16_t*, int32_t, int32_t, int32_t*,
        uint8_t*, int32_t*, uint32_t);
    mvCharEncoder encodeRange;
    // Where the handset differs from iconv: code -> character (0: unmapped), character -> code.
    std::map<uint32_t, char16_t> decodeChoices;
    // 0 means that the character must have no code, as for U+2015 in Shift_JIS.
    std::map<char16_t, uint32_t> encodeChoices;
};

const Encoding kSjis { "SHIFT_JIS", mvSjis_nativeToUnicode, mvSjis_unicodeToNative,
    // iconv reads 0x5C and 0x7E as YEN SIGN and OVERLINE and 0x815C as HORIZONTAL BAR
    { { 0x5C, 0x5C }, { 0x7E, 0x7E }, { 0x815C, 0x2014 } },
    // ASCII stays ASCII; EM DASH takes 0x815C, HORIZONTAL BAR has no code, nor have the
    // full-width cent, pound and not signs, which iconv writes one way as their JIS cells
    { { 0x5C, 0x5C }, { 0x7E, 0x7E }, { 0x2014, 0x815C }, { 0x2015, 0 }, { 0xFFE0, 0 },
        { 0xFFE1, 0 }, { 0xFFE2, 0 } } };
// Both maps are empty, so iconv's answer is expected for this encoding without exception.
const Encoding kEucCn { "GB2312", mvEucCn_nativeToUnicode, mvEucCn_unicodeToNative, {}, {} };

// iconv's reading of one code: the character, or nothing when iconv refuses or gives more.
std::optional<char16_t> IconvDecode(const char* from, const Bytes& code)
{
    // A descriptor opened for each code starts in the initial state, so a refused sequence cannot
    // affect the next reading.
    iconv_t cd = iconv_open("UTF-16LE", from);
    char16_t out[4] {};
    auto* in = reinterpret_cast<char*>(const_cast<uint8_t*>(code.data()));
    size_t inLeft = code.size(), outLeft = sizeof out;
    auto* o = reinterpret_cast<char*>(out);
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // Accepts only input that was used up and gave exactly one UTF-16 unit. The bytes B1 41 in
    // Shift_JIS are two characters, hence four output bytes, and count as no reading.
    if (r == static_cast<size_t>(-1) || inLeft || sizeof out - outLeft != 2)
        return std::nullopt;
    return out[0];
}

// iconv's code of one character as lead << 8 | trail (or the byte); 0 when it has none.
uint32_t IconvEncode(iconv_t cd, char16_t c)
{
    // Null buffers put the descriptor back into its initial state. It is shared by the whole
    // sweep, so state left by a refused character would otherwise leak into the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(&c);
    uint8_t out[8] {};
    size_t inLeft = 2, outLeft = sizeof out;
    auto* o = reinterpret_cast<char*>(out);
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1))
        return 0;
    const size_t n = sizeof out - outLeft;
    // An output of no bytes or of more than two becomes 0xFFFFFFFF, which equals no one- or
    // two-byte code and so shows up as a mismatch.
    return n == 1 ? out[0] : n == 2 ? (out[0] << 8 | out[1]) : 0xFFFFFFFF;
}

// Our reading of one code alone, with replacement: the character, or nothing when it is bad.
std::optional<char16_t> OurDecode(const Encoding& e, const Bytes& code)
{
    // Room for four characters lets a sequence that reads as two complete normally; the check of
    // the output position then rejects it, as IconvDecode does.
    char16_t out[4] {};
    int32_t at = 0, bad = 0;
    const int32_t consumed = e.decodeRange(code.data(), 0, static_cast<int32_t>(code.size()), out,
        0, 4, &at, nullptr, &bad, kMvUtfReplace);
    // Bad input is consumed too. The return value counts source bytes, and the bad counter alone
    // tells that something was wrong.
    EXPECT_EQ(consumed, static_cast<int32_t>(code.size()));
    if (bad || at != 1)
        return std::nullopt;
    return out[0];
}

// Returns the code in IconvEncode's form, with 0 for an unmapped character. U+0000 also gives 0,
// so the value alone does not tell the two apart.
uint32_t OurEncode(const Encoding& e, char16_t c)
{
    uint8_t out[4] {};
    int32_t at = 0, bad = 0;
    // With flags of 0 an unmapped character writes nothing but is still consumed, hence the
    // expected return of 1.
    EXPECT_EQ(e.encodeRange(&c, 0, 1, out, 0, 4, &at, &bad, 0), 1);
    if (bad)
        return 0;
    return at == 1 ? out[0] : static_cast<uint32_t>(out[0] << 8 | out[1]);
}

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

class Oracle : public testing::TestWithParam<const Encoding*> { };

TEST_P(Oracle, EveryCodeDecodesAsIconvReadsItButTheListedChoices)
{
    const Encoding& e = *GetParam();
    std::string mismatches;
    int mapped = 0;
    auto check = [&](uint32_t code, const Bytes& bytes) {
        std::optional<char16_t> expected = IconvDecode(e.name, bytes);
        // A listed choice overrides iconv, and a choice of 0 turns into no expected character. The
        // keys cannot clash, since single bytes end at 0xFF and the pairs start at 0x8040.
        if (auto choice = e.decodeChoices.find(code); choice != e.decodeChoices.end())
            expected = choice->second ? std::optional<char16_t>(choice->second) : std::nullopt;
        const std::optional<char16_t> ours = OurDecode(e, bytes);
        mapped += ours ? 1 : 0;
        // Differences are gathered in one string, so a single run shows each differing code and
        // not just the first.
        if (ours != expected)
            mismatches += " " + Hex(code) + ":" + (ours ? Hex(*ours) : "-") + "/"
                + (expected ? Hex(*expected) : "-");
    };
    for (uint32_t b = 0; b < 0x100; ++b)
        check(b, { static_cast<uint8_t>(b) });
    // Covers 128 leads by 192 trails, 24576 pairs, including leads that are complete characters by
    // themselves. For those both readings give two characters and agree on nothing.
    for (uint32_t lead = 0x80; lead < 0x100; ++lead)
        for (uint32_t trail = 0x40; trail < 0x100; ++trail)
            check(lead << 8 | trail, { static_cast<uint8_t>(lead), static_cast<uint8_t>(trail) });
    EXPECT_EQ(mismatches, "") << "code:ours/expected";
    // Two decoders that refused nearly everything would also agree, so a minimum of mapped codes
    // keeps the comparison meaningful.
    EXPECT_GT(mapped, 6000);
}

TEST_P(Oracle, EveryCharacterEncodesAsIconvWritesItButTheListedChoices)
{
    const Encoding& e = *GetParam();
    // UTF-16LE is named explicitly so that iconv expects no byte order mark; IconvEncode hands it
    // the raw bytes of a char16_t, which relies on a little-endian host.
    iconv_t cd = iconv_open(e.name, "UTF-16LE");
    std::string mismatches;
    for (uint32_t c = 0; c < 0x10000; ++c) {
        // A surrogate alone is not a character, so the expected result is set to no code without
        // asking iconv.
        uint32_t expected = (c >= 0xD800 && c <= 0xDFFF) ? 0 : IconvEncode(cd, char16_t(c));
        if (auto choice = e.encodeChoices.find(char16_t(c)); choice != e.encodeChoices.end())
            expected = choice->second;
        const uint32_t ours = OurEncode(e, char16_t(c));
        if (ours != expected && !(c == 0 && ours == 0 && expected == 0))
            mismatches += " " + Hex(c) + ":" + Hex(ours) + "/" + Hex(expected);
    }
    iconv_close(cd);
    EXPECT_EQ(mismatches, "") << "character:ours/expected";
}

// The parameters are pointers, so the name generator can tell the encodings apart by address.
INSTANTIATE_TEST_SUITE_P(Encodings, Oracle, testing::Values(&kSjis, &kEucCn),
    [](const auto& info) { return info.param == &kSjis ? "ShiftJis" : "Gb2312"; });

// ---- Malformed and truncated input -----------------------------------------------------------

struct DecodeCase {
    const Encoding* encoding;
    Bytes bytes;
    uint32_t flags;
    std::u16string chars;
    // Counts source bytes, not sequences: the rejected pair 81 7F adds 2.
    int32_t badBytes;
};

// Each row must consume its whole input whatever the flags say; the flags decide only what is
// written. For 81 7F, replacement writes one U+FFFD, a flag of 0 writes nothing, and passing
// writes the pair as the single unit U+817F. The bad count is 2 in all three.
TEST(CharConvDecode, InvalidSequencesFollowTheFlags)
{
    const DecodeCase cases[] = {
        { &kSjis, { 0x81, 0x7F }, kMvUtfReplace, u"\uFFFD", 2 }, // 0x7F trails nothing
        { &kSjis, { 0x81, 0x7F }, 0, u"", 2 }, // dropped
        { &kSjis, { 0x81, 0x7F }, kMvUtfPass, u"\u817F", 2 }, // passed through as lead, trail
        { &kSjis, { 0x87, 0x40, 0x41 }, kMvUtfReplace, u"\uFFFDA", 2 }, // row 13 is unmapped
        { &kSjis, { 0x87, 0x40 }, 0, u"", 2 },
        { &kSjis, { 0xF0, 0x40 }, kMvUtfReplace, u"\uFFFD", 2 }, // user-defined area
        { &kSjis, { 0x80, 0xA0, 0xFD, 0xFF }, kMvUtfReplace, u"\uFFFD\uFFFD\uFFFD\uFFFD", 4 },
        { &kSjis, { 0x41, 0x82 }, kMvUtfReplace, u"A\uFFFD", 1 }, // cut off, no pending byte
        { &kSjis, { 0x87, 0x40 }, kMvUtfReplace | 0x2A0000, u"*", 2 }, // replacement in bits 16-31
        { &kSjis, { 0x5C, 0xB1, 0x82, 0xA0 }, 0, u"\\\uFF71\u3042", 0 },
        { &kEucCn, { 0xB0, 0xA1, 0xA3, 0xA4, 0xA3, 0xFE }, 0, u"\u554A\uFFE5\uFFE3", 0 },
        { &kEucCn, { 0xA1, 0x40 }, kMvUtfReplace, u"\uFFFD", 2 }, // looked up, has no character
        { &kEucCn, { 0x80, 0xA0, 0xFF }, kMvUtfReplace, u"\uFFFD\uFFFD\uFFFD", 3 },
        { &kEucCn, { 0xA2, 0xA1 }, kMvUtfReplace, u"\uFFFD", 2 }, // an empty cell of row 2
        { &kEucCn, { 0xF8, 0xA1 }, kMvUtfPass, u"\uF8A1", 2 }, // past the last hanzi row
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // Eight units are more than any row produces, so the limit plays no part in these results.
        std::u16string out(8, u'\0');
        int32_t at = 0, bad = 0;
        const auto n = static_cast<int32_t>(c.bytes.size());
        EXPECT_EQ(c.encoding->decodeRange(
                      c.bytes.data(), 0, n, out.data(), 0, 8, &at, nullptr, &bad, c.flags),
            n);
        EXPECT_EQ(out.substr(0, static_cast<std::size_t>(at)), c.chars);
        EXPECT_EQ(bad, c.badBytes);
    }
}

// A caller that reads a stream in pieces passes a pending byte, which carries a lead byte from one
// call to the next. Without it, as in the cut-off row above, the same lead is counted as bad.
TEST(CharConvDecode, ALeadByteEndingAChunkPairsWithTheNextChunk)
{
    for (const Encoding* e : { &kSjis, &kEucCn }) {
        const Bytes text = e == &kSjis ? Bytes { 0x41, 0x82, 0xA0 } : Bytes { 0x41, 0xB0, 0xA1 };
        const char16_t pair = e == &kSjis ? u'\u3042' : u'\u554A';
        char16_t out[4] {};
        int32_t at = 0, bad = 0;
        uint8_t pending = 0;
        // The range holds two bytes but the return is 1, because the lead kept in pending is not
        // counted as consumed.
        EXPECT_EQ(e->decodeRange(text.data(), 0, 2, out, 0, 4, &at, &pending, &bad, 0), 1);
        EXPECT_EQ(at, 1);
        EXPECT_EQ(pending, text[1]);
        // Only the trail lies in this range, so the return is again 1, though the character is
        // made from the pending byte and the trail. Output resumes at the position the first call
        // left.
        EXPECT_EQ(e->decodeRange(text.data(), 2, 3, out, at, 4, &at, &pending, &bad, 0), 1);
        EXPECT_EQ(std::u16string(out, 2), std::u16string({ u'A', pair }));
        EXPECT_EQ(bad, 0);
    }
}

TEST(CharConvDecode, AFullDestinationStopsWithoutWritingPastIt)
{
    const Bytes text { 0x82, 0xA0, 0x82, 0xA2, 0x41 };
    // The third unit is a sentinel outside the limit of 2 and shows a write past the end.
    char16_t out[3] { u'#', u'#', u'#' };
    int32_t at = 0, bad = 0;
    // The text holds three characters and there is room for two. The call reports -1, but the two
    // that fit are written and the position says so.
    EXPECT_EQ(mvSjis_nativeToUnicode(text.data(), 0, 5, out, 0, 2, &at, nullptr, &bad, 0), -1);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(out[2], u'#');
    // A lead byte with no trail inside the range is not read past the range's end.
    const uint8_t cut[] = { 0x82, 0xA0 };
    // The byte after the range would complete the pair as U+3042. Getting U+FFFD proves that the
    // range's end was respected and not the array's.
    EXPECT_EQ(mvSjis_nativeToUnicode(cut, 0, 1, out, 0, 3, &at, nullptr, &bad, kMvUtfReplace), 1);
    EXPECT_EQ(out[0], u'\uFFFD');
}

// The count serves to size a buffer before decoding, so it may be too large but not too small.
// Here replacement needs all 5 places, while dropping the bad sequences would leave only 3
// characters.
TEST(CharConvDecode, CountModeGivesAnUpperBoundOfTheCharacters)
{
    const Bytes text { 0x41, 0x82, 0xA0, 0xB1, 0x81, 0x7F, 0x82 };
    int32_t count = 0;
    // Counting needs neither a destination nor a bad counter, so both are null and the destination
    // limit is 0.
    EXPECT_EQ(mvSjis_nativeToUnicode(
                  text.data(), 0, 7, nullptr, 0, 0, &count, nullptr, nullptr, kMvUtfCount),
        7);
    EXPECT_EQ(count, 5); // A, the pair, kana, the bad pair, the cut lead
    char16_t out[8];
    int32_t at = 0;
    mvSjis_nativeToUnicode(text.data(), 0, 7, out, 0, 8, &at, nullptr, nullptr, kMvUtfReplace);
    EXPECT_LE(at, count);
}

TEST(CharConvArguments, BadRangesAreRefused)
{
    const char16_t chars[] = u"ab";
    const uint8_t bytes[] = { 0x41, 0x42 };
    uint8_t out[4];
    char16_t outChars[4];
    int32_t at = 0;
    for (mvCharEncoder encode :
        { mvSjis_unicodeToNative, mvEucCn_unicodeToNative, mvAscii_unicodeToNative }) {
        // The four refusals are a null source, a source start after its end, a destination start
        // after its limit, and a null destination outside count mode.
        EXPECT_EQ(encode(nullptr, 0, 1, out, 0, 4, &at, nullptr, 0), -1);
        EXPECT_EQ(encode(chars, 2, 1, out, 0, 4, &at, nullptr, 0), -1);
        EXPECT_EQ(encode(chars, 0, 2, out, 3, 2, &at, nullptr, 0), -1);
        EXPECT_EQ(encode(chars, 0, 2, nullptr, 0, 4, &at, nullptr, 0), -1);
    }
    for (const Encoding* e : { &kSjis, &kEucCn }) {
        EXPECT_EQ(e->decodeRange(nullptr, 0, 1, outChars, 0, 4, &at, nullptr, nullptr, 0), -1);
        EXPECT_EQ(e->decodeRange(bytes, 2, 1, outChars, 0, 4, &at, nullptr, nullptr, 0), -1);
        EXPECT_EQ(e->decodeRange(bytes, 0, 2, outChars, 3, 2, &at, nullptr, nullptr, 0), -1);
    }
}

// ---- Encoding ----------------------------------------------------------------------------------

TEST(CharConvEncode, UnmappedCharactersFollowTheFlags)
{
    struct Case {
        mvCharEncoder encode;
        std::u16string chars;
        uint32_t flags;
        Bytes bytes;
        int32_t bad;
    };
    // Bits 16 to 31 of the flags hold the replacement code. With none given the encoder writes a
    // question mark; 0x2A gives one byte, and 0x8148 gives two, lead first. Passing writes the
    // UTF-16 unit high byte first, so U+0100 becomes 01 00. In the first row the yen sign and the
    // backslash share 5C, so decoding cannot restore which one it was.
    const Case cases[] = {
        { mvSjis_unicodeToNative, u"\u00A5\\\u203E~", 0, { 0x5C, 0x5C, 0x7E, 0x7E }, 0 },
        { mvSjis_unicodeToNative, u"a\u0100b", kMvUtfReplace, { 'a', '?', 'b' }, 1 },
        { mvSjis_unicodeToNative, u"\u0100", kMvUtfReplace | 0x2A0000, { '*' }, 1 },
        { mvSjis_unicodeToNative, u"\u0100", kMvUtfReplace | 0x81480000, { 0x81, 0x48 }, 1 },
        { mvSjis_unicodeToNative, u"\u0100", kMvUtfPass, { 0x01, 0x00 }, 1 },
        { mvSjis_unicodeToNative, u"a\u0100", 0, { 'a' }, 1 },
        // each half of a pair is a character without a code
        { mvSjis_unicodeToNative, u"\U0001F600", kMvUtfReplace, { '?', '?' }, 2 },
        { mvEucCn_unicodeToNative, u"\u554A\uFFE5\u3042", 0, { 0xB0, 0xA1, 0xA3, 0xA4, 0xA4, 0xA2 },
            0 },
        { mvEucCn_unicodeToNative, u"\uFF71", kMvUtfReplace, { '?' }, 1 },
        { mvAscii_unicodeToNative, u"sms\u00E9", kMvUtfReplace, { 's', 'm', 's', '?' }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        uint8_t out[8] {};
        int32_t at = 0, bad = 0;
        const auto n = static_cast<int32_t>(c.chars.size());
        EXPECT_EQ(c.encode(c.chars.data(), 0, n, out, 0, 8, &at, &bad, c.flags), n);
        EXPECT_EQ(Bytes(out, out + at), c.bytes);
        EXPECT_EQ(bad, c.bad);
        int32_t size = 0;
        // With 4 added to the count flag, the size has to match what the real run wrote under the
        // same flags. For an a followed by U+0100 with flags of 0 that is 1, as the unmapped
        // character takes no room.
        c.encode(c.chars.data(), 0, n, nullptr, 0, 0, &size, &bad, c.flags | kMvUtfCount | 4);
        EXPECT_EQ(size, at) << "the dry run's size";
    }
}

TEST(CharConvEncode, ACharacterThatDoesNotFitStopsAtTheLimit)
{
    const std::u16string text = u"a\u65E5\u672C";
    uint8_t out[5] { 0xEE, 0xEE, 0xEE, 0xEE, 0xEE };
    int32_t at = 0, bad = 0;
    // The text needs 1 + 2 + 2 = 5 bytes. With a limit of 4 the second kanji would fit only by
    // half, so output ends at 3 and the fourth byte keeps its filler.
    EXPECT_EQ(mvSjis_unicodeToNative(text.data(), 0, 3, out, 0, 4, &at, &bad, 0), -1);
    EXPECT_EQ(at, 3);
    EXPECT_EQ(out[3], 0xEE);
    // The run above wrote here, so the filler is put back before the next check depends on it.
    out[1] = 0xEE;
    EXPECT_EQ(mvEucCn_unicodeToNative(text.data(), 0, 3, out, 0, 2, &at, &bad, 0), -1);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(out[1], 0xEE) << "the kanji's first byte alone is not written";
    // the ASCII encoder tells how far it came
    const std::u16string ascii = u"abc";
    EXPECT_EQ(mvAscii_unicodeToNative(ascii.data(), 0, 3, out, 0, 2, &at, &bad, 0), -2);
    EXPECT_EQ(at, 2);
}

// Plain count mode goes by the kind of character, not by its flags or whether a code exists:
// U+0081 counts two bytes for Shift_JIS. The strings probe where the kinds change, with U+0080
// against U+0081 and U+FF9E against U+FF9F.
TEST(CharConvEncode, CountModeCountsBytesByTheCharactersKind)
{
    const std::u16string ones = u"A\u0080\u00A0\u00A5\u203E\uFF61\uFF9E";
    const std::u16string twos = u"\u0081\uFF9F\u3042\u00D7";
    int32_t count = 0;
    EXPECT_EQ(
        mvSjis_unicodeToNative(ones.data(), 0, 7, nullptr, 0, 0, &count, nullptr, kMvUtfCount), 7);
    EXPECT_EQ(count, 7);
    mvSjis_unicodeToNative(twos.data(), 0, 4, nullptr, 0, 0, &count, nullptr, kMvUtfCount);
    EXPECT_EQ(count, 8);
    mvEucCn_unicodeToNative(ones.data(), 0, 7, nullptr, 0, 0, &count, nullptr, kMvUtfCount);
    // The letter A is the only one-byte character for this encoder, so the total is 1 + 6 * 2 =
    // 13.
    EXPECT_EQ(count, 13);
    mvAscii_unicodeToNative(twos.data(), 0, 4, nullptr, 0, 0, &count, nullptr, kMvUtfCount);
    // One byte for each character, even for those ASCII cannot represent.
    EXPECT_EQ(count, 4);
}

} // namespace
