// The code-point core under each of its rules, against python3's codecs where they agree, and the
// places where a rule deliberately reads bytes differently.
#include "platform/win/Utf.h"

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace platform::win;
using platform::testsupport::RunCommand;

namespace {

std::string Hex(std::string_view bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// One python3 run over all inputs: each line is the hex of the bytes `expression` makes of the
// hex input `b`.
std::vector<std::string> PythonLines(
    const std::string& expression, const std::vector<std::string>& inputs)
{
    std::string input;
    for (const std::string& i : inputs)
        input += Hex(i) + "\n";
    auto result = RunCommand({ "python3", "-c",
                                 "import sys\n"
                                 "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                 "    b = bytes.fromhex(line)\n"
                                 "    print(("
                                     + expression + ").hex())\n" },
        input);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines.size(), inputs.size());
    lines.resize(inputs.size());
    return lines;
}

std::string Utf16Hex(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return Hex(bytes);
}

const char* StatusName(Utf8Status status)
{
    switch (status) {
    case Utf8Status::Ok:
        return "Ok";
    case Utf8Status::NotLead:
        return "NotLead";
    case Utf8Status::Malformed:
        return "Malformed";
    case Utf8Status::Truncated:
        return "Truncated";
    }
    return "?";
}

} // namespace

TEST(UtfCore, DecodesOneSequenceUnderEachRule)
{
    using S = Utf8Status;
    struct Case {
        const char* rule;
        Utf8Rules rules;
        std::string bytes;
        Utf8Status status;
        char32_t value; // checked when Ok
        unsigned length;
    };
    const Case cases[] = {
        { "utf8", kUtf8, "A", S::Ok, 'A', 1 },
        { "utf8", kUtf8, "\xC3\xA9", S::Ok, 0xE9, 2 },
        { "utf8", kUtf8, "\xEF\xBF\xBF", S::Ok, 0xFFFF, 3 },
        { "utf8", kUtf8, "\xF4\x8F\xBF\xBF", S::Ok, 0x10FFFF, 4 },
        { "utf8", kUtf8, "\x80", S::NotLead, 0, 1 },
        { "utf8", kUtf8, "\xF8\x88\x80\x80\x80", S::NotLead, 0, 1 },
        { "utf8", kUtf8, "\xC0\x80", S::Malformed, 0, 2 }, // overlong
        { "utf8", kUtf8, "\xE0\x9F\xBF", S::Malformed, 0, 3 }, // overlong
        { "utf8", kUtf8, "\xF4\x90\x80\x80", S::Malformed, 0, 4 }, // past U+10FFFF
        { "utf8", kUtf8, "\xED\xA0\x80", S::Malformed, 0, 3 }, // surrogate
        { "utf8", kUtf8, "\xE2\x82\x41", S::Malformed, 0, 2 }, // stops before the 'A'
        { "utf8", kUtf8, "\xE2\x82", S::Truncated, 0, 2 },
        { "keep", kUtf8KeepSurrogates, "\xED\xA0\x80", S::Ok, 0xD800, 3 },
        { "keep", kUtf8KeepSurrogates, "\xED\xBF\xBF", S::Ok, 0xDFFF, 3 },
        { "modified", kModifiedUtf8, "\xC0\x80", S::Ok, 0, 2 },
        { "modified", kModifiedUtf8, "\xC1\x81", S::Malformed, 0, 2 }, // only NUL has two
        { "modified", kModifiedUtf8, "\xED\xA0\xBD", S::Ok, 0xD83D, 3 },
        { "modified", kModifiedUtf8, "\xF0\x9F\x98\x80", S::NotLead, 0, 1 },
        { "services", kServicesUtf8, "\xE2\x02\xAC", S::Malformed, 0x20AC, 3 },
        { "services", kServicesUtf8, "\xC3\x41", S::Malformed, 0, 2 },
        { "services", kServicesUtf8, "\xC0\x80", S::Malformed, 0, 2 },
        { "services", kServicesUtf8, "\xF0\x9F\x98\x80", S::NotLead, 0, 1 },
        { "services", kServicesUtf8, "\xE2\x82", S::Truncated, 0, 2 },
        { "port", kPortUtf8, "\xC0\x80", S::Ok, 0, 2 },
        { "port", kPortUtf8, "\xE0\x81\x81", S::Ok, 0x41, 3 },
        { "port", kPortUtf8, "\xED\xA0\x80", S::Ok, 0xD800, 3 },
        { "port", kPortUtf8, "\xF0\x9F\x98\x80", S::Malformed, 0, 4 }, // past U+FFFF
        { "port", kPortUtf8, "\xFC\x80\x80\x80\x80\x80", S::Ok, 0, 6 },
        { "port", kPortUtf8, "\xFC\x80\x80\x41", S::Malformed, 0, 3 },
        { "port", kPortUtf8, "\xFE", S::NotLead, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + Hex(c.bytes));
        const Utf8Sequence s = DecodeUtf8(c.bytes, c.rules);
        EXPECT_STREQ(StatusName(s.status), StatusName(c.status));
        EXPECT_EQ(s.length, c.length);
        if (c.status == S::Ok || c.value != 0) {
            EXPECT_EQ(s.value, c.value);
        }
        EXPECT_EQ(s.expected, s.status == S::NotLead ? 0 : Utf8SequenceLength(c.bytes[0], c.rules));
    }
}

TEST(UtfCore, StrictDecodingAndBothEncodingsMatchPython)
{
    // Code points at every boundary of the forms, surrogates included
    const char32_t points[] = { 0, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF,
        0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF };
    std::vector<std::string> standard, modified;
    std::vector<std::string> codePoints;
    for (char32_t c : points) {
        char bytes[kMaxUtf8Encoded];
        std::size_t n = EncodeUtf8(c, Utf8Encoding::Standard, bytes);
        EXPECT_EQ(n, Utf8Length(c, Utf8Encoding::Standard));
        standard.emplace_back(bytes, n);
        n = EncodeUtf8(c, Utf8Encoding::Modified, bytes);
        EXPECT_EQ(n, Utf8Length(c, Utf8Encoding::Modified));
        modified.emplace_back(bytes, n);
        codePoints.push_back(std::string(1, static_cast<char>(c >> 16)) + static_cast<char>(c >> 8)
            + static_cast<char>(c));
    }
    // python's surrogatepass writes a surrogate in its 3-byte form; modified UTF-8 is that form
    // of each UTF-16 unit, with U+0000 as C0 80
    const auto pyStandard
        = PythonLines("chr(int.from_bytes(b, 'big')).encode('utf-8', 'surrogatepass')", codePoints);
    const auto pyModified = PythonLines(
        "b'\\xc0\\x80' if b == bytes(3) else b''.join(chr(u).encode('utf-8', 'surrogatepass') "
        "for u in memoryview(chr(int.from_bytes(b, 'big')).encode('utf-16-le', "
        "'surrogatepass')).cast('H'))",
        codePoints);
    for (std::size_t i = 0; i < std::size(points); ++i) {
        SCOPED_TRACE(static_cast<unsigned>(points[i]));
        EXPECT_EQ(Hex(standard[i]), pyStandard[i]);
        EXPECT_EQ(Hex(modified[i]), pyModified[i]);
        // Each rule that carries the code point reads back what its encoding wrote
        const bool surrogate = IsSurrogate(points[i]);
        const Utf8Sequence strict
            = DecodeUtf8(standard[i], surrogate ? kUtf8KeepSurrogates : kUtf8);
        EXPECT_EQ(strict.status, Utf8Status::Ok);
        EXPECT_EQ(strict.value, points[i]);
        EXPECT_EQ(DecodeUtf8(standard[i], kUtf8).status == Utf8Status::Ok, !surrogate);
        if (points[i] < 0x10000) {
            const Utf8Sequence back = DecodeUtf8(modified[i], kModifiedUtf8);
            EXPECT_EQ(back.status, Utf8Status::Ok);
            EXPECT_EQ(back.value, points[i]);
        }
    }
}

TEST(UtfCore, FromUtf8ReplacesMalformedBytesAsPythonDoesWhereTheyAgree)
{
    const std::vector<std::string> agreeing = {
        "plain \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
        "a\xC3(b", // a byte that does not continue
        "\xE2\x82\x41", // one replacement for the cut sequence, then the byte
        "\xF0\x9F\x41", // likewise for a 4-byte lead
        "\x80\xBF", // stray continuation bytes, one each
        "\xF8\x88\xFF\xFE", // no leads
    };
    const auto python = PythonLines("b.decode('utf-8', 'replace').encode('utf-16-le')", agreeing);
    for (std::size_t i = 0; i < agreeing.size(); ++i) {
        SCOPED_TRACE(Hex(agreeing[i]));
        EXPECT_EQ(Utf16Hex(FromUtf8(agreeing[i])), python[i]);
    }

    // python ends a sequence at the first byte its lead cannot take; the core reads the whole
    // sequence and refuses its value, giving one replacement, as the device root's names expect.
    // A sequence cut by the end gives one replacement per byte, as the VM core's callers expect.
    struct Difference {
        std::string bytes;
        std::u16string python;
        std::u16string ours;
    };
    const Difference differences[] = {
        { "\xC0\x80x", u"\uFFFD\uFFFDx", u"\uFFFDx" },
        { "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD" },
        { "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", u"\uFFFD" },
        { "a\xE2\x82", u"a\uFFFD", u"a\uFFFD\uFFFD" },
    };
    std::vector<std::string> bytes;
    for (const Difference& d : differences)
        bytes.push_back(d.bytes);
    const auto pyDiff = PythonLines("b.decode('utf-8', 'replace').encode('utf-16-le')", bytes);
    for (std::size_t i = 0; i < std::size(differences); ++i) {
        SCOPED_TRACE(Hex(differences[i].bytes));
        EXPECT_EQ(pyDiff[i], Utf16Hex(differences[i].python));
        EXPECT_EQ(FromUtf8(differences[i].bytes), differences[i].ours);
    }

    // Keep: encoded surrogates come back as themselves, and any UTF-16 survives the round trip
    const std::u16string lone
        = { u'a', char16_t(0xDC00), char16_t(0xD800), u'b', char16_t(0xD83D), char16_t(0xDE00) };
    EXPECT_EQ(FromUtf8(ToUtf8(lone, LoneSurrogates::Keep), LoneSurrogates::Keep), lone);
    EXPECT_EQ(FromUtf8(ToUtf8(lone)), u"a\uFFFD\uFFFDb\U0001F600");
}
