/*
 * Compares the conversions between UTF-16, UTF-8 and the ANSI code page, and the lower-casing,
 * with the results of iconv and Python. Expected text comes from those tools, then each function
 * is run on the same input, mostly with length -1 for terminated text and in places with an
 * explicit length. Results of the Alloc functions go through Take, which frees them.
 */
#include "utils/TextConv.h"

#include "platform/win/Utf.h"
#include "utils/tests/UtilsTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace utilstest;

// Copies the text up to its terminator, then releases the block with std::free as owner goes out
// of scope. A null pointer gives an empty string, so a test that must tell null from empty
// compares the pointer itself.
template <typename Char> std::basic_string<Char> Take(Char* allocated)
{
    std::unique_ptr<Char, decltype(&std::free)> owner(allocated, &std::free);
    return allocated ? std::basic_string<Char>(allocated) : std::basic_string<Char>();
}

// Reads pairs of bytes as UTF-16 units, which fits a little-endian machine.
std::u16string Utf16From(const std::string& utf16le)
{
    return std::u16string(reinterpret_cast<const char16_t*>(utf16le.data()), utf16le.size() / 2);
}

// Holds characters of one, two, three and four UTF-8 bytes, with right-to-left letters among them.
const std::string kUtf8Sample = "A\u00E9\u20AC\u4E00 \U0001F600 \u05D0\u05D1 end";

TEST(TextConv, Utf8BothWaysAgreesWithIconv)
{
    std::u16string wide = Utf16From(IconvFromUtf8(kUtf8Sample, "UTF-16LE"));
    // There are 13 characters, but U+1F600 takes a surrogate pair, which makes 14 units.
    ASSERT_EQ(wide.size(), 14u);
    EXPECT_EQ(Take(WideToUtf8Alloc(wide.c_str(), -1)), kUtf8Sample);
    EXPECT_EQ(Take(Utf8ToWideAlloc(kUtf8Sample.c_str(), -1)), wide);
    EXPECT_EQ(Utf8ToWString(kUtf8Sample.c_str(), static_cast<int>(kUtf8Sample.size())), wide);
    // An explicit length stops short of the NUL: "A" and the two bytes of U+00E9.
    EXPECT_EQ(Utf8ToWString(kUtf8Sample.c_str(), 3), u"A\u00E9");
    // Here the length counts UTF-16 units: two units give three UTF-8 bytes.
    EXPECT_EQ(Take(WideToUtf8Alloc(wide.c_str(), 2)), "A\u00E9");
    EXPECT_EQ(Take(WideToUtf8Alloc(u"", -1)), "");
    EXPECT_EQ(Utf8ToWString(nullptr, -1), u"");
}

TEST(TextConv, AnsiCodePageIsWindows1252AsIconvHasIt)
{
    // Every byte iconv maps (it leaves 81 8D 8F 90 9D undefined).
    std::string bytes;
    // Starts at 1 because a zero byte would end the text early when the length is -1.
    for (int b = 1; b < 256; ++b) {
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            bytes.push_back(static_cast<char>(b));
    }
    std::u16string wide = Utf16From(IconvFromUtf8(IconvToUtf8(bytes, "WINDOWS-1252"), "UTF-16LE"));
    // Each byte of this code page maps to one UTF-16 unit, so the sizes must agree.
    ASSERT_EQ(wide.size(), bytes.size());
    EXPECT_EQ(Take(AcpToWideAlloc(bytes.c_str(), -1)), wide);
    EXPECT_EQ(Take(WideToAcpAlloc(wide.c_str(), -1)), bytes);
    EXPECT_EQ(AcpStringToWString(bytes), wide);
    std::u16string out;
    AcpStringToWString(bytes, out);
    EXPECT_EQ(out, wide);
    std::string narrow;
    WStringToAcpString(wide, narrow);
    EXPECT_EQ(narrow, bytes);
    EXPECT_EQ(WideToAcpString(wide.c_str(), 3), bytes.substr(0, 3));
    std::string target = "old";
    // The function returns a reference to its target, whose old content is replaced.
    EXPECT_EQ(&FormatNarrowInto(target, u"\u20AC5"), &target);
    // The euro sign is byte 80 in this code page. The literal is split so that the 5 is not read
    // as another hex digit of the escape.
    EXPECT_EQ(target,
        "\x80"
        "5");
}

TEST(TextConv, LowerCaseAgreesWithPython)
{
    const std::string upper = "ABC \u00C0\u00C9\u00DE \u0391\u03A9 \u0410\u042F \u0141 xyz";
    auto lower = platform::testsupport::RunCommand(
        { "python3", "-c", "import sys; sys.stdout.write(sys.stdin.read().lower())" }, upper);
    ASSERT_EQ(lower.exitCode, 0);
    std::u16string wide = FromUtf8(upper);
    EXPECT_EQ(ToUtf8(Take(WideToLowerAlloc(wide.c_str(), -1))), lower.output);
    // The length limits the result too: only the first two letters come back.
    EXPECT_EQ(Take(WideToLowerAlloc(u"ABCD", 2)), u"ab");
    EXPECT_EQ(WideToLowerAlloc(nullptr, -1), nullptr);
}

} // namespace
