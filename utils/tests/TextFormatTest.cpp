/*
 * Checks two layers of printf-style formatting: FormattedLengthA and FormattedLengthW, which
 * estimate a length, and the functions that build the text. The variadic helpers turn plain
 * arguments into the va_list that some of these functions take. The estimate follows rules of its
 * own and may be less than the real length, so the text functions are checked separately for
 * complete output.
 */
#include "utils/TextFormat.h"

#include "platform/win/Utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// FormattedLengthA takes a va_list, which only a variadic function can make. Nothing checks the
// arguments against the format, so each call must pass matching types.
int BoundA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = FormattedLengthA(format, args);
    va_end(args);
    return n;
}

int BoundW(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = FormattedLengthW(format, args);
    va_end(args);
    return n;
}

// Leaves the target's old content to FormatWStringInto, so that a test can see whether it is
// replaced.
void IntoW(std::u16string& target, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatWStringInto(target, format, args);
    va_end(args);
}

TEST(FormattedLength, CountsByTheHandsetsRules)
{
    EXPECT_EQ(BoundA(nullptr), 0);
    EXPECT_EQ(BoundA("ab%%c"), 4);
    // The bound for e and G here is a flat 128, whatever the value, not the length of the text.
    EXPECT_EQ(BoundA("%e", 1.0), 128);
    EXPECT_EQ(BoundA("%G", 1e300), 128);
    EXPECT_EQ(BoundA("%100.50e", 1.0), 150);
    EXPECT_GE(BoundA("%5.2f", 3.14159), 5);
    // The sum is 11, the length of "-123.500000".
    EXPECT_EQ(BoundA("%f", -123.5), 1 + 2 + 6 + 2);
    EXPECT_EQ(BoundA("%d|%i", -12, 7), 3 + 1 + 1);
    EXPECT_EQ(BoundA("%u %o %x", 4294967295u, 8u, 255u), 10 + 1 + 2 + 1 + 2);
    // Ten digits and the sign. The value does not fit 32 bits, so the I64 prefix must be honoured.
    EXPECT_EQ(BoundA("%I64d", static_cast<std::int64_t>(-9000000000LL)), 11);
    EXPECT_EQ(BoundA("%#x", 255u), 4);
    // The star takes the width 9 from the arguments before the number 1 is read.
    EXPECT_EQ(BoundA("%*d", 9, 1), 9);
    EXPECT_EQ(BoundA("%p", nullptr), 8);
    // A null text counts as the six characters of "(null)".
    EXPECT_EQ(BoundA("%s", static_cast<const char*>(nullptr)), 6);
    // Width raises the count of "abc" to 8, and precision cuts "abcdef" to 2.
    EXPECT_EQ(BoundA("%8s|%.2s", "abc", "abcdef"), 8 + 1 + 2);
    EXPECT_EQ(BoundA("%S", u"wide"), 4);
    EXPECT_EQ(BoundA("%hs%ls", "ab", u"abc"), 5);
    // One for the character and one for the exclamation mark; n adds nothing to the count.
    EXPECT_EQ(BoundA("%c%n!", 'x', static_cast<int*>(nullptr)), 2);
    // In a wide format the widths of s and S swap.
    EXPECT_EQ(BoundW(u"%s-%d", u"ab", -12), 6);
    EXPECT_EQ(BoundW(u"%S", "narrow"), 6);
    EXPECT_EQ(BoundW(u"%s", static_cast<const char16_t*>(nullptr)), 6);
}

// A text cut by its precision may end without a terminator: exactly sized heap blocks, so that
// a read of one unit more is an overflow.
TEST(FormattedLength, StopsAtThePrecisionOfAnUnterminatedText)
{
    // Exactly three units with no terminator, so the precision alone must stop the scan.
    auto narrow = std::make_unique<char[]>(3);
    std::memcpy(narrow.get(), "abc", 3);
    auto wide = std::make_unique<char16_t[]>(3);
    std::memcpy(wide.get(), u"abc", 3 * sizeof(char16_t));
    EXPECT_EQ(BoundA("%.3s|", narrow.get()), 4);
    EXPECT_EQ(BoundA("%.*s|", 3, narrow.get()), 4);
    EXPECT_EQ(BoundA("%.3S", wide.get()), 3);
    EXPECT_EQ(BoundW(u"%.3s|", wide.get()), 4);
    EXPECT_EQ(BoundW(u"%.*s", 3, wide.get()), 3);
    EXPECT_EQ(BoundW(u"%.3S", narrow.get()), 3);
    EXPECT_EQ(BoundA("%.0s", narrow.get()), 0);
    // Building the text has to respect the precision as well, not only the count.
    EXPECT_EQ(FormatString("%.*s|", 3, narrow.get()), "abc|");
    EXPECT_EQ(FormatWString(u"%.3s|", wide.get()), u"abc|");
}

// The bound under-counts some conversions; the text is still whole.
TEST(FormatString, NothingIsCutWhereTheBoundFallsShort)
{
    // Signs, blanks, padding and prefixes add characters: 5 under "%+d" becomes "+5", and 8 under
    // "%#o" becomes "010".
    struct Case {
        const char* format;
        int value;
    } cases[] = { { "%+d", 5 }, { "% d", 5 }, { "%5c", 'x' }, { "%-6c|", 'y' }, { "%+.3d", 7 },
        { "%#o", 8 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        char expected[64];
        // The C library's snprintf supplies the expected text for these standard conversions.
        std::snprintf(expected, sizeof expected, c.format, c.value);
        EXPECT_EQ(FormatString(c.format, c.value), expected);
    }
    void* pointer = reinterpret_cast<void*>(std::uintptr_t { 0x123456789ABCull });
    // Twelve upper-case digits without a prefix, more than the 8 counted for a null pointer above.
    EXPECT_EQ(FormatString("%p", pointer), "123456789ABC");
    EXPECT_EQ(FormatWString(u"%p", pointer), u"123456789ABC");
}

TEST(FormatString, FormatsWideAndNarrowInTheHandsetsWidths)
{
    EXPECT_EQ(FormatWString(u"%s-%d", u"ab", -12), u"ab--12");
    // In the wide format S and C take narrow arguments while c takes a wide one.
    EXPECT_EQ(FormatWString(u"%S=%c%C", "k", u'\u00E9', 'n'), u"k=\u00E9n");
    // The wide é becomes the single byte E9, not its two UTF-8 bytes. The number is the largest
    // unsigned 64-bit value.
    EXPECT_EQ(FormatString("%s %S %I64u", "a", u"\u00E9",
                  static_cast<std::uint64_t>(18446744073709551615ull)),
        "a \xE9 18446744073709551615");
    // With the brackets the result has 5002 characters, all of which must come through.
    const std::string longText(5000, 'z');
    EXPECT_EQ(FormatString("[%s]", longText.c_str()), "[" + longText + "]");
    // Pointer-sized and hexadecimal-float conversions read their argument, so the text after
    // them is the right one.
    EXPECT_EQ(FormatString("%zu %s", std::size_t { 7 }, "after"), "7 after");
    EXPECT_EQ(FormatString("%jd %s", std::intmax_t { -7 }, "after"), "-7 after");
    EXPECT_EQ(FormatString("%a %s", 1.0, "after"), "0x1p+0 after");
    std::u16string target = u"old content";
    // The result is only "n=3": formatting replaces the earlier content and does not append to it.
    IntoW(target, u"n=%d", 3);
    EXPECT_EQ(target, u"n=3");
}

} // namespace
