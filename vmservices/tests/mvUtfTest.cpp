// The UTF-8 converters against iconv and python3 on valid text, and a table of the places where
// they deliberately differ from those codecs (count-mode bounds, surrogates, longer sequences).
#include "vmservices/mvUtf.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/testsupport/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::testsupport::PythonDecode;
using platform::testsupport::RunCommand;
using platform::testsupport::Utf16LeBytes;

// Every character of the basic plane but the surrogates, U+0000 included.
std::u16string EveryBmpCharacter()
{
    std::u16string text;
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF)
            text += static_cast<char16_t>(c);
    }
    return text;
}

std::u16string Decode(const std::string& bytes, uint32_t flags, int32_t* bad = nullptr)
{
    std::u16string out(bytes.size() + 1, u'\0');
    int32_t position = 0;
    int32_t badBytes = 0;
    int32_t result = mvUtf8ToUtf16(bytes.data(), 0, static_cast<int32_t>(bytes.size()), out.data(),
        0, static_cast<int32_t>(out.size()), &position, nullptr, &badBytes, flags);
    EXPECT_EQ(result, static_cast<int32_t>(bytes.size()));
    out.resize(static_cast<size_t>(position));
    if (bad)
        *bad = badBytes;
    return out;
}

std::string Encode(const std::u16string& text, uint32_t flags, int32_t* bad = nullptr)
{
    std::string out(text.size() * 3, '\0');
    int32_t position = 0;
    int32_t badChars = 0;
    int32_t result = mvUtf16ToUtf8(text.data(), 0, static_cast<int32_t>(text.size()), out.data(), 0,
        static_cast<int32_t>(out.size()), &position, &badChars, flags);
    EXPECT_EQ(result, static_cast<int32_t>(text.size()));
    out.resize(static_cast<size_t>(position));
    if (bad)
        *bad = badChars;
    return out;
}

std::u16string PortDecode(const std::string& bytes, int32_t* bad = nullptr, int32_t* used = nullptr)
{
    std::u16string out(bytes.size() + 1, u'\0');
    int32_t chars = 0;
    int32_t badChars = 0;
    int32_t consumed = vmUtf8ToUnicode(bytes.data(), static_cast<int32_t>(bytes.size()), out.data(),
        static_cast<int32_t>(out.size()), &chars, &badChars, 0);
    out.resize(static_cast<size_t>(chars));
    if (bad)
        *bad = badChars;
    if (used)
        *used = consumed;
    return out;
}

} // namespace

TEST(Utf, EveryBmpCharacterMatchesIconvBothWaysInBothCodecFamilies)
{
    const std::u16string text = EveryBmpCharacter();
    auto oracle = RunCommand({ "iconv", "-f", "UTF-16LE", "-t", "UTF-8" }, Utf16LeBytes(text));
    ASSERT_EQ(oracle.exitCode, 0);
    const std::string& utf8 = oracle.output;

    int32_t bad = -1;
    EXPECT_EQ(Encode(text, 0, &bad), utf8);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(Decode(utf8, 0, &bad), text);
    EXPECT_EQ(bad, 0);

    const auto count = static_cast<int32_t>(text.size());
    std::string portBytes(utf8.size(), '\0');
    int32_t written = 0;
    EXPECT_EQ(vmUnicodeToUtf8(text.data(), count, portBytes.data(),
                  static_cast<int32_t>(portBytes.size()), &written),
        count);
    EXPECT_EQ(portBytes, utf8);
    EXPECT_EQ(vmUtf8LengthOfUnicode(text.data(), count), static_cast<int32_t>(utf8.size()));
    int32_t used = 0;
    EXPECT_EQ(PortDecode(utf8, &bad, &used), text);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(used, static_cast<int32_t>(utf8.size()));
    EXPECT_EQ(vmUnicodeLengthOfUtf8(utf8.data(), static_cast<int32_t>(utf8.size())), count);

    // Count mode is an upper bound: U+0000 and U+007F are counted as two bytes each
    int32_t counted = 0;
    EXPECT_EQ(
        mvUtf16ToUtf8(text.data(), 0, count, nullptr, 0, 0, &counted, nullptr, kMvUtfCount), count);
    EXPECT_EQ(counted, static_cast<int32_t>(utf8.size()) + 2);
    EXPECT_EQ(mvUtf8ToUtf16(utf8.data(), 0, static_cast<int32_t>(utf8.size()), nullptr, 0, 0,
                  &counted, nullptr, nullptr, kMvUtfCount),
        static_cast<int32_t>(utf8.size()));
    EXPECT_EQ(counted, count);
}

TEST(Utf, DeliberateDifferencesFromPythonAreTabled)
{
    // python3's 'replace' decoding beside ours: the converter with flag 8, the port's decoder
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string python;
        std::u16string replaced; // mvUtf8ToUtf16, flag 8
        int32_t badBytes;
        std::u16string port; // vmUtf8ToUnicode
        int32_t portBad;
    };
    const Case cases[] = {
        { "overlong NUL: one bad sequence; the port reads modified UTF-8", "\xC0\x80",
            u"\uFFFD\uFFFD", u"\uFFFD", 2, std::u16string(1, u'\0'), 0 },
        { "4-byte character: no surrogate pair is made", "\xF0\x9F\x98\x80", u"\U0001F600", u"", 0,
            u"\uFFFD", 1 },
        { "5-byte form: the port decodes it as one bad character", "\xF8\x88\x80\x80\x80",
            u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", u"", 0, u"\uFFFD", 1 },
        { "encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD", 3,
            std::u16string(1, char16_t(0xD800)), 0 },
        { "a bad continuation swallows the byte in the converter", "\xC3\x41", u"\uFFFDA",
            u"\uFFFD", 2, u"\uFFFDA", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PythonDecode(c.bytes, "utf-8", "replace"), c.python);
        int32_t bad = -1;
        EXPECT_EQ(Decode(c.bytes, kMvUtfReplace, &bad), c.replaced);
        EXPECT_EQ(bad, c.badBytes);
        EXPECT_EQ(PortDecode(c.bytes, &bad), c.port);
        EXPECT_EQ(bad, c.portBad);
    }

    // Encoding a lone surrogate: python's 'surrogatepass' writes CESU-style bytes, which the
    // port's encoder shares; the converter calls it bad and follows its flags
    auto oracle = RunCommand({ "python3", "-c",
        "import sys; sys.stdout.buffer.write('\\ud800'.encode('utf-8', 'surrogatepass'))" });
    ASSERT_EQ(oracle.exitCode, 0);
    EXPECT_EQ(oracle.output, "\xED\xA0\x80");
    const char16_t surrogate[] = { u'a', 0xD800, u'b' };
    char port[8] = {};
    int32_t written = 0;
    EXPECT_EQ(vmUnicodeToUtf8(surrogate + 1, 1, port, 8, &written), 1);
    EXPECT_EQ(std::string(port, static_cast<size_t>(written)), oracle.output);
    struct Flagged {
        uint32_t flags;
        std::string expected;
    };
    const Flagged flagged[] = {
        { 0, "ab" }, // dropped
        { kMvUtfReplace, "a?b" },
        { kMvUtfReplace | (0x2Au << 16), "a*b" }, // a one-byte replacement
        { kMvUtfReplace | (0x8140u << 16),
            "a\x81\x40"
            "b" }, // two bytes, high first
        { kMvUtfPass,
            std::string("a\xD8\x00"
                        "b",
                4) }, // its raw bytes
    };
    for (const Flagged& f : flagged) {
        SCOPED_TRACE(f.flags);
        int32_t bad = -1;
        EXPECT_EQ(Encode(std::u16string(surrogate, 3), f.flags, &bad), f.expected);
        EXPECT_EQ(bad, 1);
    }
}

TEST(Utf, Utf16ToUtf8LimitsArgumentsAndDryRun)
{
    const std::u16string text = u"a\u00E9\u20AC";
    char out[8];
    std::fill(std::begin(out), std::end(out), 'x');
    int32_t position = -1;
    // U+20AC needs three bytes: with room for two nothing of it is written
    EXPECT_EQ(mvUtf16ToUtf8(u"\u20AC", 0, 1, out, 0, 2, &position, nullptr, 0), -1);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(position, 0);
    // Writing starts at the destination start and stops at the first misfit
    EXPECT_EQ(mvUtf16ToUtf8(text.data(), 0, 3, out, 1, 5, &position, nullptr, 0), -1);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(std::string(out + 1, 3), "a\xC3\xA9");
    EXPECT_EQ(out[4], 'x');
    // Dry run: nothing written, the bytes it would write
    EXPECT_EQ(mvUtf16ToUtf8(
                  text.data(), 0, 3, nullptr, 0, 0, &position, nullptr, kMvUtfCount | kMvUtfDry),
        3);
    EXPECT_EQ(position, 6);
    // Count mode of U+0000 and U+007F alone: two bytes; converting U+007F writes one
    for (char16_t c : { u'\0', u'\x7F' }) {
        EXPECT_EQ(mvUtf16ToUtf8(&c, 0, 1, nullptr, 0, 0, &position, nullptr, kMvUtfCount), 1);
        EXPECT_EQ(position, 2);
    }
    EXPECT_EQ(mvUtf16ToUtf8(u"\x7F", 0, 1, out, 0, 8, &position, nullptr, 0), 1);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(mvUtf16ToUtf8(text.data(), 2, 2, nullptr, 0, 0, &position, nullptr, kMvUtfCount), 0);
    EXPECT_EQ(position, 0);
    // Refused arguments
    EXPECT_EQ(mvUtf16ToUtf8(nullptr, 0, 1, out, 0, 8, &position, nullptr, 0), -1);
    EXPECT_EQ(mvUtf16ToUtf8(text.data(), 2, 1, out, 0, 8, &position, nullptr, 0), -1);
    EXPECT_EQ(mvUtf16ToUtf8(text.data(), 0, 1, out, 4, 3, &position, nullptr, 0), -1);
}

TEST(Utf, Utf8ToUtf16LeadBytesFullDestinationAndFlags)
{
    // A range ending in a lead byte hands the byte back for the next range
    const std::string split = "a\xE2";
    char16_t out[4] = {};
    int32_t position = -1;
    uint8_t lead = 0;
    EXPECT_EQ(mvUtf8ToUtf16(split.data(), 0, 2, out, 0, 4, &position, &lead, nullptr, 0), 2);
    EXPECT_EQ(lead, 0xE2);
    EXPECT_EQ(position, 1);
    // Overlong NUL: replaced, dropped, or decoded leniently
    int32_t bad = -1;
    EXPECT_EQ(Decode("\xC0\x80", kMvUtfReplace, &bad), u"\uFFFD");
    EXPECT_EQ(bad, 2);
    EXPECT_EQ(Decode("\xC0\x80", 0, &bad), u"");
    EXPECT_EQ(bad, 2);
    EXPECT_EQ(Decode("\xC0\x80", kMvUtfPass), std::u16string(1, u'\0'));
    EXPECT_EQ(Decode("\xE2\x02\xAC", kMvUtfPass), u"\u20AC") << "continuation forced to 10xxxxxx";
    EXPECT_EQ(Decode("\xC0\x80", kMvUtfReplace | (0x3Fu << 16)), u"?");
    // Stray continuation bytes and long leads are skipped without counting
    EXPECT_EQ(Decode("\x80"
                     "a\xF0"
                     "b",
                  kMvUtfReplace, &bad),
        u"ab");
    EXPECT_EQ(bad, 0);
    // A full destination: -2 with the position reached
    EXPECT_EQ(mvUtf8ToUtf16("abc", 0, 3, out, 1, 3, &position, nullptr, nullptr, 0), -2);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(std::u16string(out + 1, 2), u"ab");
    // Count mode: characters by lead byte, whatever follows
    EXPECT_EQ(mvUtf8ToUtf16("a\xC3\xA9\xE2\x82\xAC\x80", 0, 7, nullptr, 0, 0, &position, nullptr,
                  nullptr, kMvUtfCount),
        7);
    EXPECT_EQ(position, 3);
}

TEST(Utf, PortFunctionsRefuseStopAndCount)
{
    const char16_t text[] = { u'a', 0x20AC };
    char buffer[8];
    int32_t written = -1;
    EXPECT_EQ(vmUnicodeToUtf8(nullptr, 1, buffer, 8, &written), -2);
    EXPECT_EQ(vmUnicodeToUtf8(text, -1, buffer, 8, &written), -2);
    EXPECT_EQ(vmUnicodeToUtf8(text, 2, buffer, 0, &written), -1);
    EXPECT_EQ(vmUnicodeToUtf8(text, 2, buffer, 3, &written), -1);
    EXPECT_EQ(written, 1) << "the bytes that fitted";
    EXPECT_EQ(vmUnicodeToUtf8(u"\0", 1, buffer, 1, &written), 1) << "0 is one byte";
    EXPECT_EQ(vmUtf8LengthOfUnicode(nullptr, 1), -1);
    EXPECT_EQ(vmUtf8LengthOfUnicode(text, -1), -1);

    char16_t chars[2];
    int32_t count = -1;
    int32_t bad = -1;
    EXPECT_EQ(vmUtf8ToUnicode("abc", 3, chars, 2, &count, &bad, 0), -1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(vmUtf8ToUnicode("a\xE2\x82", 3, chars, 2, &count, &bad, 0), 1)
        << "a sequence cut by the end is left";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(vmUtf8ToUnicode("\xFF", 1, chars, 2, &count, &bad, u'#'), 1);
    EXPECT_EQ(chars[0], u'#');
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(vmUtf8ToUnicode(nullptr, 1, chars, 2, &count, &bad, 0), -2);

    struct Length {
        std::string bytes;
        int32_t expected;
    };
    const Length lengths[] = {
        { "abc", 3 }, { "\x80\x80", 2 }, // below 0xC0: one each
        { "\xC3\xA9\xE2\x82\xAC", 2 },
        { "\xFC\x80\x80\x80\x80\x80z", 2 }, // a 6-byte form skips five
        { "\xFE\xFF", 2 }, { "a\xE2\x82", 1 }, // cut off: not counted
    };
    for (const Length& l : lengths) {
        SCOPED_TRACE(l.bytes);
        EXPECT_EQ(vmUnicodeLengthOfUtf8(l.bytes.data(), static_cast<int32_t>(l.bytes.size())),
            l.expected);
    }
    EXPECT_EQ(vmUnicodeLengthOfUtf8(nullptr, 0), -1);
}
