/*
 * Checks the formatter in three ways. Where it agrees with the C library, the same call is made to
 * snprintf and the results are compared; where it has rules of its own, the expected text stands
 * in a table. The remaining tests look at the edges: buffers that are too small, missing or
 * unlimited, the integer writer on its own, and output that goes to the console instead of a
 * buffer. Two small variadic helpers turn an argument list into the va_list that the lower
 * functions take.
 */
#include "vmservices/mvFormat.h"

#include "vmservices/mvLog.h"
#include "vmservices/tests/ConsoleRecorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Format(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    int32_t length = mvVsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A result as long as the buffer would mean that the text was cut, and the comparison in the
    // test would then be against half a text.
    EXPECT_LT(length, static_cast<int32_t>(sizeof buffer));
    return buffer;
}

// Every format of the part both share, at every buffer size up to one past the text, gives what
// glibc gives: the same stored bytes and the same length.
void ExpectSameAsLibc(const std::string& format, int value)
{
    SCOPED_TRACE(format + " with " + std::to_string(value));
    char expected[64];
    int expectedLength = std::snprintf(expected, sizeof expected, format.c_str(), value);
    // For "%5d" with 7 the length is 5, so sizes 0 to 6 are tried. At size 3 both must store two
    // spaces and the NUL and still answer 5.
    for (int size = 0; size <= expectedLength + 1; ++size) {
        char ours[64];
        char theirs[64];
        // Both buffers start with the same filler and are compared over all 64 bytes, so a byte
        // written past the given size shows up too.
        std::memset(ours, '#', sizeof ours);
        std::memset(theirs, '#', sizeof theirs);
        int32_t ourLength = mvSnprintf(ours, size, format.c_str(), value);
        std::snprintf(theirs, static_cast<std::size_t>(size), format.c_str(), value);
        ASSERT_EQ(ourLength, expectedLength) << "size " << size;
        ASSERT_EQ(std::string(ours, sizeof ours), std::string(theirs, sizeof theirs))
            << "size " << size;
    }
}

TEST(mvFormat, NumbersMatchLibcForTheSharedFlagsAndWidths)
{
    const std::vector<int> values = { 0, 1, -1, 7, -42, 255, 4096, INT_MAX, INT_MIN };
    const std::vector<std::string> widths = { "", "1", "5", "12" };
    for (char conversion : std::string("diuoxX")) {
        // Each of the four bits switches one flag on, so 16 rounds cover every combination. For
        // example 5 is bits 0 and 2, which gives the minus and the space.
        for (int flags = 0; flags < 16; ++flags) {
            std::string flagText;
            for (int bit = 0; bit < 4; ++bit) {
                if (flags & (1 << bit))
                    flagText += "-+ 0"[bit];
            }
            // A minus flag cancels the zero flag, because text aligned to the left is filled with
            // spaces.
            bool zeroPad = flagText.find('0') != std::string::npos
                && flagText.find('-') == std::string::npos;
            bool isSigned = conversion == 'd' || conversion == 'i';
            for (const std::string& width : widths) {
                for (int value : values) {
                    // Zero padding before a sign is our own rule (tabled below).
                    bool signShown = isSigned
                        && (value < 0 || flagText.find_first_of("+ ") != std::string::npos);
                    // "%05d" with -42 gives 00-42 here but -0042 in the C library. Without a width
                    // there is nothing to pad, so those cases are still compared.
                    if (zeroPad && signShown && !width.empty())
                        continue;
                    ExpectSameAsLibc("%" + flagText + width + conversion, value);
                }
            }
        }
    }
}

TEST(mvFormat, StringsCharactersAndTextMatchLibc)
{
    struct Case {
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        { "%s", "ab" },
        { "%5s", "ab" },
        { "%-5s|", "ab" },
        { "%.1s", "ab" },
        { "%.0s", "ab" },
        { "%8.3s", "hello world" },
        { "%-8.3s|", "hello" },
        { "%s", "" },
        { "%3s", "" },
        { "[%s] %s", "x" },
        { "100%% %s", "sure" },
        { "%1s", "longer than the width" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        char expected[64];
        // The text is passed twice for the one format that has two conversions. The other formats
        // leave the second argument unused, which printf allows.
        int expectedLength = std::snprintf(expected, sizeof expected, c.format, c.text, c.text);
        char ours[64];
        EXPECT_EQ(mvSnprintf(ours, sizeof ours, c.format, c.text, c.text), expectedLength);
        EXPECT_STREQ(ours, expected);
    }
    EXPECT_EQ(Format("%c%c%c", 'a', 'B', '1'), "aB1");
    EXPECT_EQ(Format("%*d|%-*d|", 6, 42, 4, 7), "    42|7   |");
    // A negative width taken from the arguments means left alignment in a field of 4. In the next
    // line a negative precision counts as none, so "cd" stays whole.
    EXPECT_EQ(Format("%*d|", -4, 7), "7   |");
    EXPECT_EQ(Format("%.*s|%.*s", 1, "ab", -1, "cd"), "a|cd");
}

TEST(mvFormat, OwnRulesWhereItDiffersFromLibc)
{
    // Starts at -1 so that the store made by "%n" can be told from no store. It happens while the
    // table is being built, before the check at the end, and gives 2 for the characters of "ab".
    int produced = -1;
    struct Case {
        std::string got;
        const char* expected;
    };
    const Case cases[] = {
        { Format("%05d", -42), "00-42" }, // zero padding goes before the sign
        { Format("%+04d", 5), "00+5" },
        { Format("%05s", "ab"), "   ab" }, // strings pad with spaces under "0"
        { Format("%5c|", 'x'), "x|" }, // no width for characters
        { Format("%5%|"), "%|" }, // nor for "%"
        { Format("%.2d|%.3x", 5, 10), "5|a" }, // precision limits strings only
        { Format("%p", reinterpret_cast<void*>(0xabcdef12345)), "abcdef12345" }, // no "0x"
        { Format("%p", static_cast<void*>(nullptr)), "0" },
        { Format("%q%d", 7), "?7" }, // unknown: "?" and the argument stays
        { Format("abc%"), "abc" }, // the format ends inside a conversion
        { Format("abc%-05"), "abc" },
        { Format("%.-3s", "abc"), "abc" }, // "." and "-": no precision
        { Format("% +d|%+ d|% d", 5, 5, 5), "+5|+5| 5" },
        { Format("%ld|%hd|%Lu|%lld", 5, 6, 7u, 8), "5|6|7|8" }, // length modifiers skipped
        { Format("%S|%s", "wide?", static_cast<const char*>(nullptr)), "wide?|(null)" },
        { Format("ab%ncd", &produced), "abcd" },
        { Format("%u|%x|%X|%o", -1, 255, 255, 8), "4294967295|ff|FF|10" },
        { Format("%d|%+d|% d", INT_MIN, 0, 0), "-2147483648|+0| 0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(produced, 2);
}

TEST(mvFormat, BufferLimitsAndResults)
{
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Size 4 leaves room for three characters and the NUL, but the answer is the full length of 6.
    // The fifth byte must keep its filler.
    EXPECT_EQ(mvSnprintf(buffer, 4, "abcdef"), 6);
    EXPECT_EQ(std::string(buffer, 5), std::string("abc\0#", 5));

    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(mvSnprintf(buffer, 0, "x"), 1);
    EXPECT_EQ(buffer[0], '#'); // size 0 stores not even the NUL
    // Without a buffer or a format the answer is 0, not a length. A missing format still leaves an
    // empty string in the buffer.
    EXPECT_EQ(mvSnprintf(nullptr, 8, "x"), 0);
    EXPECT_EQ(mvSnprintf(buffer, 8, nullptr), 0);
    EXPECT_STREQ(buffer, "");

    // A negative size is no limit.
    char large[32];
    EXPECT_EQ(mvSnprintf(large, -1, "%s-%d", "unbounded", 12), 12);
    EXPECT_STREQ(large, "unbounded-12");
}

TEST(mvFormat, IntegerIsWrittenRightAlignedAtTheEnd)
{
    struct Case {
        int32_t value;
        char sign;
        const char* expected;
    };
    const Case cases[] = {
        { INT_MIN, 0, "-2147483648" },
        { INT_MAX, '+', "+2147483647" },
        { 0, 0, "0" },
        { 5, ' ', " 5" },
        { -5, '+', "-5" },
        { 120, 0, "120" },
    };
    for (const Case& c : cases) {
        // 12 bytes are just enough for the longest value: a sign, ten digits and the NUL.
        char buffer[12];
        std::memset(buffer, '#', sizeof buffer);
        char* first = mvFormat_integer(buffer, sizeof buffer, c.value, c.sign);
        EXPECT_STREQ(first, c.expected);
        // The NUL sits in the last byte and the text ends right before it, so the returned pointer
        // depends on the length. For "120" it is the buffer's start plus 8.
        EXPECT_EQ(first + std::strlen(c.expected), buffer + sizeof buffer - 1);
    }
    char tiny[3];
    // Two characters fit beside the NUL, so the lowest digits stay and the higher ones are lost
    // along with the minus sign.
    EXPECT_STREQ(mvFormat_integer(tiny, sizeof tiny, -12345, 0), "45"); // cut, never overrun
}

int ToConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int count = mvFormat_toConsole(format, args);
    va_end(args);
    return count;
}

TEST(mvFormat, ConsoleModeWritesEveryCharacter)
{
    // Drops what earlier tests may have written, so that only this call's text is compared.
    console_recorder::Take();
    const std::string expected = "[mvTest]    -7|ff |\n";
    // The count covers the whole text, padding and line end included: 20 characters here.
    EXPECT_EQ(ToConsole("[%s] %5d|%-3x|\n", "mvTest", -7, 255), static_cast<int>(expected.size()));
    EXPECT_EQ(console_recorder::Take(), expected);
}

} // namespace
