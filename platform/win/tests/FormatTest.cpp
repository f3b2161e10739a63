/*
 * Compares the formatter's output with literal text and, for narrow numbers, with what the C
 * library prints at run time, then checks the bounded printf, copy, cat and length calls. Small
 * variadic wrappers turn a test's arguments into the va_list that the functions under test take.
 * The table test formats each case twice, once for its text and once with no buffer for its
 * length, and holds both to the same expectation. The remaining tests look at the edges of a
 * buffer: an exact fit, a cut with its terminator, and sizes or pointers that are refused.
 */
#include "platform/win/Format.h"
#include "platform/win/StrSafe.h"
#include "platform/win/Utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

using platform::win::FormatA;
using platform::win::FormatV;
using platform::win::FormatW;

namespace {

// A format's text and what the counting pass (no buffer) says its length is.
struct Formatted {
    std::u16string text;
    std::size_t count;
};

Formatted RunW(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    // The first pass uses up args, and a va_list that has been read cannot be read again, so the
    // counting pass gets its own copy, made before either runs.
    va_list again;
    va_copy(again, args);
    Formatted result { platform::win::VFormatW(format, args), FormatV(nullptr, 0, format, again) };
    va_end(again);
    va_end(args);
    return result;
}

Formatted RunA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // Bytes widened one for one, so the table can hold narrow results too.
    std::string text = platform::win::VFormatA(format, args);
    Formatted result { std::u16string(text.begin(), text.end()),
        FormatV(nullptr, 0, format, again) };
    // Where char is signed, byte 0x80 widens to 0xFF80. Going through unsigned char drops the high
    // bits again and leaves 0x80, the value the table expects.
    for (char16_t& c : result.text)
        c = static_cast<unsigned char>(c);
    va_end(again);
    va_end(args);
    return result;
}

std::size_t FormatInto(char* buffer, std::size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::size_t length = FormatV(buffer, capacity, format, args);
    va_end(args);
    return length;
}

void* Word(std::uintptr_t value) { return reinterpret_cast<void*>(value); }

// Reaches the va_list form of the call, which a test body cannot feed directly because it has no
// variadic arguments of its own.
HRESULT VPrintfA(char* dest, std::size_t cch, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    HRESULT hr = StringCchVPrintfA(dest, cch, format, args);
    va_end(args);
    return hr;
}

} // namespace

TEST(Formatter, FormatsByTheHandsetsRulesAndCountsExactly)
{
    std::int64_t big = -1234567890123LL;
    // No terminator follows, so %.3s has to stop after three characters without looking for one.
    const char unterminated[3] = { 'a', 'b', 'c' };
    int untouched = 77;
    // The initialisers do the formatting, so every conversion has run before the loop starts.
    // Narrowed integers keep their low bits: %hd of 70000 gives 70000 - 65536 = 4464, %hhd of 300
    // gives 300 - 256 = 44. %5.1f of -2.25 is an exact tie and goes to the even digit, -2.2,
    // padded to five places.
    struct Case {
        const char* label;
        Formatted got;
        std::u16string expected;
    } cases[] = {
        // text widths: wide format
        { "wide %s %S", RunW(u"%s|%S", u"wide", "narrow"), u"wide|narrow" },
        { "wide %c %C", RunW(u"%c|%C", u'\u00e9', 'n'), u"\u00e9|n" },
        { "wide explicit", RunW(u"%hs|%ls|%ws|%hc|%lc", "h", u"l", u"w", 'h', u'l'), u"h|l|w|h|l" },
        // text widths: narrow format
        { "narrow %s %S", RunA("%s|%S", "narrow", u"wide"), u"narrow|wide" },
        { "narrow %c %C", RunA("%c|%C", 'n', u'w'), u"n|w" },
        { "narrow explicit", RunA("%hs|%ls|%hc|%lc", "h", u"l", 'h', u'l'), u"h|l|h|l" },
        // crossing widths goes through 1252, one for one
        { "narrow into wide", RunW(u"%S", "\x80\xe9"), u"\u20ac\u00e9" },
        { "wide into narrow", RunA("%S|%C", u"\u20ac\u0100", u'\u4e00'), u"\u0080?|?" },
        { "astral passes", RunW(u"%s", u"\U0001F600"), u"\U0001F600" },
        // null text, precision and padding of text
        { "null", RunW(u"%s|%S|%.3s", nullptr, nullptr, nullptr), u"(null)|(null)|(nu" },
        { "precision stops reading", RunA("%.3s", unterminated), u"abc" },
        { "width", RunW(u"[%5s][%-5s][%05s]", u"ab", u"ab", u"ab"), u"[   ab][ab   ][000ab]" },
        { "star width", RunA("[%*s][%*d][%*.s]", 4, "ab", -3, 7, 3, "abc"), u"[  ab][7  ][   ]" },
        { "negative precision", RunA("[%.*s]", -1, "abc"), u"[abc]" },
        // sizes
        { "I64", RunA("%I64d|%I64u|%I64X", big, ~0ULL, 0x123456789ABCDEFULL),
            u"-1234567890123|18446744073709551615|123456789ABCDEF" },
        { "I32 and l are 32 bits", RunW(u"%I32d|%ld|%lu", -5, -6, 4000000000u),
            u"-5|-6|4000000000" },
        { "h and hh", RunA("%hd|%hu|%hhd|%hhx", 70000, 65537, 300, 0x1FF), u"4464|1|44|ff" },
        { "ll", RunA("%lld|%llx", -1LL, 0xFFFFFFFFFULL), u"-1|fffffffff" },
        // %p: pointer-sized, upper case, at least 8 digits
        { "pointer", RunW(u"hr=0x%p", Word(0x80004005u)), u"hr=0x80004005" },
        { "short pointer", RunA("%p|%10p|%-10p|", Word(0x1234), Word(0xAB), Word(0xAB)),
            u"00001234|  000000AB|000000AB  |" },
        { "long pointer", RunA("%p", Word(0x123456789AULL)), u"123456789A" },
        // floats in a wide format
        { "floats", RunW(u"%.2f|%e|%G|%5.1f", 3.14159, 1e10, 0.00001, -2.25),
            u"3.14|1.000000e+10|1E-05| -2.2" },
        // what is refused or unknown writes nothing
        { "%n stores nothing", RunA("a%nb", &untouched), u"ab" },
        { "unknown conversion", RunA("[%y%d]", 5), u"[5]" },
        { "%F is a prefix", RunA("[%Fd]", 5), u"[5]" },
        { "trailing percent", RunA("100%"), u"100" },
        { "percent", RunW(u"%d%%", 50), u"50%" },
        { "text then a negative number", RunW(u"%s-%d", u"ab", -12), u"ab--12" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ToUtf8(c.got.text), ToUtf8(c.expected));
        // Lengths are in units of the format's own width, so the astral character, a surrogate
        // pair in UTF-16, counts as two.
        EXPECT_EQ(c.got.count, c.expected.size());
    }
    EXPECT_EQ(untouched, 77);
}

TEST(Formatter, NarrowNumbersMatchTheCLibrary)
{
    // Our format, the same conversion in glibc's spelling, and the value.
    struct IntCase {
        const char* ours;
        const char* glibc;
        long long value;
    } ints[] = {
        { "%d", "%d", -42 },
        { "%5d|", "%5d|", 42 },
        { "%-5d|", "%-5d|", -42 },
        { "%05d", "%05d", -42 },
        { "%+d", "%+d", 42 },
        { "% d", "% d", 42 },
        { "%.3d", "%.3d", 7 },
        { "[%.0d]", "[%.0d]", 0 },
        { "%08.3d", "%08.3d", 5 },
        { "%i", "%i", -2147483647 - 1 },
        { "%u", "%u", -1 },
        { "%x", "%x", 255 },
        { "%#x", "%#x", 255 },
        { "%#x", "%#x", 0 },
        { "%#X", "%#X", 0xBEEF },
        { "%#08x", "%#08x", 0x1F },
        { "%o", "%o", 8 },
        { "%#o", "%#o", 8 },
        { "[%#.0o]", "[%#.0o]", 0 },
        { "%-+8d|", "%-+8d|", 12 },
        { "%I64d", "%lld", -9223372036854775807LL - 1 },
        { "%I64x", "%llx", 0x7FFFFFFFFFFFFFFFLL },
        { "%+.5I64d", "%+.5lld", 12 },
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.ours);
        char expected[64];
        // The ll in the library's spelling decides how the value is passed to both calls. A
        // variadic argument must have the width its conversion reads, so the other rows are cast
        // to int; %u with -1 then prints 4294967295.
        bool is64 = std::string(c.glibc).find("ll") != std::string::npos;
        if (is64)
            std::snprintf(expected, sizeof expected, c.glibc, c.value);
        else
            std::snprintf(expected, sizeof expected, c.glibc, static_cast<int>(c.value));
        std::string got
            = is64 ? FormatA(c.ours, c.value) : FormatA(c.ours, static_cast<int>(c.value));
        EXPECT_EQ(got, expected);
    }

    // One format string serves both sides here, as the floating-point conversions are spelled
    // alike. Some values sit at a rounding edge: 2.675 is stored slightly below its decimal form,
    // so %.2f yields 2.67, and 2.5 with %+.0f is a tie that yields +2.
    struct FloatCase {
        const char* format;
        double value;
    } floats[] = {
        { "%f", 3.14159 },
        { "%.2f", 2.675 },
        { "%5.2f", 3.14159 },
        { "%-10.3f|", -1.5 },
        { "%010.2f", -3.5 },
        { "%+.0f", 2.5 },
        { "%#.0f", 3.0 },
        { "%f", 1e300 },
        { "%.30f", 0.1 },
        { "%e", 12345.678 },
        { "%.3e", 0.000123456 },
        { "%E", -1e-300 },
        { "%+.1e", 9.96 },
        { "%g", 100000.0 },
        { "%g", 1000000.0 },
        { "%G", 1e-5 },
        { "%.10g", 1.0 / 3 },
        { "%#g", 1.0 },
        { "%012.4e", 3.0 },
        { "%a", 1.5 },
        { "%010a", -1.5 },
        { "%8.3f", 1e-9 },
        { "%f", 1.0 / 0.0 },
        { "%08f", -1.0 / 0.0 },
        { "% f", 0.0 / 0.0 },
        { "%e", 0.0 },
    };
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(c.format);
        char expected[512];
        std::snprintf(expected, sizeof expected, c.format, c.value);
        EXPECT_EQ(FormatA(c.format, c.value), expected);
    }
}

TEST(Formatter, CutsAtTheBufferButCountsTheWhole)
{
    // Counting a huge width neither writes past the buffer nor allocates.
    char small[8];
    // The number 1 is padded with 2147483646 spaces, so the count is the largest int. Only seven
    // spaces and the terminator fit in the eight bytes.
    EXPECT_EQ(FormatInto(small, sizeof small, "%2147483647d", 1), 2147483647u);
    EXPECT_EQ(std::string(small), "       ");
    EXPECT_EQ(FormatInto(nullptr, 0, "%s%d", "abc", 12345), 8u);

    char16_t buffer[6];
    std::u16string whole = FormatW(u"%d-%s", 12345, u"abcdef");
    EXPECT_EQ(
        StringCchPrintfW(buffer, 6, u"%d-%s", 12345, u"abcdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer), whole.substr(0, 5));
}

TEST(StrSafe, ResultsOfPrintfCopyCatAndLength)
{
    char16_t w[8];
    char a[8];

    // printf: exact fit, cut, byte counts, refusals
    EXPECT_EQ(StringCchPrintfW(w, 8, u"%s", u"1234567"), S_OK);
    EXPECT_EQ(std::u16string(w), u"1234567");
    EXPECT_EQ(StringCchPrintfA(a, 8, "%S", u"12345678"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(a), "1234567");
    // The Cb forms take bytes. Eight bytes are four char16_t, which is three digits and the
    // terminator.
    EXPECT_EQ(StringCbPrintfW(w, 8, u"%d", 123456), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(w), u"123");
    EXPECT_EQ(StringCbPrintfA(a, 4, "%d", 12), S_OK);
    EXPECT_EQ(std::string(a), "12");
    EXPECT_EQ(VPrintfA(a, 3, "%s", "abc"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(a), "ab");
    EXPECT_EQ(StringCchPrintfW(w, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchPrintfW(nullptr, 8, u"x"), STRSAFE_E_INVALID_PARAMETER);
    // A marker, so that the check after the refused call proves the first element was overwritten
    // with a terminator although the size was rejected.
    w[0] = u'#';
    EXPECT_EQ(StringCchPrintfW(w, STRSAFE_MAX_CCH + 1, u"x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(w[0], u'\0');

    // copy and cat
    EXPECT_EQ(StringCchCopyW(w, 8, u"abc"), S_OK);
    EXPECT_EQ(StringCchCatW(w, 8, u"defg"), S_OK);
    EXPECT_EQ(std::u16string(w), u"abcdefg");
    EXPECT_EQ(StringCchCatW(w, 8, u"h"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(w), u"abcdefg");
    EXPECT_EQ(StringCchCopyA(a, 4, "abcdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(a), "abc");
    // The buffer holds abc from the cut copy above. A limit of six leaves two places before the
    // terminator, so x and y are added and z is dropped.
    EXPECT_EQ(StringCchCatA(a, 6, "xyz"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::string(a), "abcxy");
    char noTerminator[4] = { 'a', 'b', 'c', 'd' };
    // Without a terminator within the four elements there is no end to append at, so the call is
    // refused rather than cut.
    EXPECT_EQ(StringCchCatA(noTerminator, 4, "x"), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchCopyW(w, 8, nullptr), STRSAFE_E_INVALID_PARAMETER);

    // length
    std::size_t length = 99;
    // The limit includes the terminator: abc needs 4. With a limit of 3 no terminator is found,
    // and the length is set to 0 instead of keeping the earlier 3.
    EXPECT_EQ(StringCchLengthW(u"abc", 4, &length), S_OK);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(StringCchLengthW(u"abc", 3, &length), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(StringCchLengthW(nullptr, 3, &length), STRSAFE_E_INVALID_PARAMETER);
}

TEST(StrSafe, WsprintfHoldsToItsBuffer)
{
    // Larger than the 1024 units wsprintfW will fill, so the cut at 1023 characters and a
    // terminator comes from the function, which is given no size.
    char16_t out[1100];
    EXPECT_EQ(wsprintfW(out, u"%s=%d", u"x", 5), 3);
    EXPECT_EQ(std::u16string(out), u"x=5");
    EXPECT_EQ(wsprintfW(out, u"%2000d", 1), 1023);
    EXPECT_EQ(std::char_traits<char16_t>::length(out), 1023u);
}
