/*
 * Drives the record-field and text helpers of kjava_core through tables of inputs and expected
 * results, with a trace that names the failing row. Several buffers are filled with a marker byte
 * first, so a write beyond the allowed size shows up as a changed marker. For the UTF-16 and
 * Base64 encoders the expected bytes come from running java and base64 as child processes, so
 * those two tests need both commands on the machine. The tests share no state and can run in any
 * order.
 */
#include "wbx/src/kjava/kjava_core.h"

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using platform::testsupport::RunCommand;

// Two lower-case digits per byte. The cast to unsigned char matters: a negative char would be
// widened to an int and print as ffffff.. instead of two digits.
std::string Hex(const char* bytes, size_t count)
{
    std::string hex;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
        hex += digits;
    }
    return hex;
}

TEST(KjavaCoreFields, EveryKindStopsAtTheBufferLength)
{
    // A good call returns the position after the field, so the next call can start there. A field
    // that does not fit, or a negative position or size, gives -1, and an unknown kind gives -2.
    struct Case {
        int kind, position, n, result;
    };
    // The length is 200 throughout. Kind 3 takes four bytes, so 196 + 4 = 200 just fits and 197 +
    // 4 = 201 does not. Kind 4 takes its size from n, and a size of 0 is still accepted at
    // position 200.
    const Case cases[] = {
        { 3, 196, 0, 200 },
        { 3, 197, 0, -1 }, // the last word fits, one byte later not
        { 0, 199, 0, 200 },
        { 0, 200, 0, -1 }, // a boolean needs its position below the length
        { 1, 200, 0, -1 },
        { 2, 198, 0, 200 },
        { 2, 199, 0, -1 },
        { 4, 190, 10, 200 },
        { 4, 191, 10, -1 },
        { 4, 200, 0, 200 },
        { 4, 0, -1, -1 },
        { 3, -1, 0, -1 }, // negative sizes and positions are refused
        { 5, 0, 0, -2 },
        { -1, 0, 0, -2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " at " + std::to_string(c.position));
        // Twelve bytes more than the length passed to the calls. They keep 0xEE, so an overrun
        // lands inside the array and is seen by the loop below.
        uint8_t buffer[212];
        std::memset(buffer, 0xEE, sizeof buffer);
        uint8_t value[16];
        std::memset(value, 0x01, sizeof value);
        EXPECT_EQ(kjava_core_putField(buffer, 200, c.position, c.kind, value, c.n), c.result);
        for (int i = 200; i < 212; ++i)
            ASSERT_EQ(buffer[i], 0xEE) << "written past the length at " << i;
        uint8_t out[16] = {};
        // Reading must accept and refuse exactly the same positions as writing, otherwise a record
        // could be written that cannot be read back.
        EXPECT_EQ(kjava_core_getField(buffer, 200, c.position, c.kind, out, c.n), c.result);
    }
    // A pool that had no memory hands over null: an error, never a write.
    int32_t value = 1;
    EXPECT_EQ(kjava_core_putField(nullptr, 200, 0, KJAVA_FIELD_INT, &value, 0), -1);
    EXPECT_EQ(kjava_core_getField(nullptr, 200, 0, KJAVA_FIELD_INT, &value, 0), -1);
    uint8_t buffer[4] = {};
    EXPECT_EQ(kjava_core_getField(buffer, 4, 0, KJAVA_FIELD_INT, nullptr, 0), -1);
}

TEST(KjavaCoreFields, ValuesKeepTheirWidthAndByteOrder)
{
    uint8_t buffer[16] = {};
    int32_t word = 0x01020304;
    int32_t two = 2;
    int32_t one = 1;
    // Every call continues at the position the last one returned: 4 after the word, 5 and 6 after
    // the booleans, 8 after the short.
    int position = kjava_core_putField(buffer, 16, 0, KJAVA_FIELD_INT, &word, 0);
    position = kjava_core_putField(buffer, 16, position, KJAVA_FIELD_BOOL, &two, 0);
    position = kjava_core_putField(buffer, 16, position, KJAVA_FIELD_BOOL, &one, 0);
    position = kjava_core_putField(buffer, 16, position, KJAVA_FIELD_SHORT, &word, 0);
    EXPECT_EQ(position, 8);
    // The word is stored with its low byte first. The boolean 2 is stored as 0, since only 1
    // counts as true, and the short keeps just the low half 0x0304 of the word.
    const uint8_t expected[] = { 4, 3, 2, 1, 0, 1, 4, 3 };
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);

    // A stored byte 2 is no true; kinds 1 and 2 leave the caller's upper bytes alone.
    buffer[4] = 2;
    int32_t flag = -1;
    kjava_core_getField(buffer, 16, 4, KJAVA_FIELD_BOOL, &flag, 0);
    EXPECT_EQ(flag, 0);
    kjava_core_getField(buffer, 16, 5, KJAVA_FIELD_BOOL, &flag, 0);
    EXPECT_EQ(flag, 1);
    // The pattern 0xAAAAAAAA shows which bytes the read touches. The short replaces the lower two
    // and the byte only the lowest, so a caller must clear a wider variable before reading into
    // it.
    uint32_t narrow = 0xAAAAAAAA;
    kjava_core_getField(buffer, 16, 6, KJAVA_FIELD_SHORT, &narrow, 0);
    EXPECT_EQ(narrow, 0xAAAA0304u);
    narrow = 0xAAAAAAAA;
    kjava_core_getField(buffer, 16, 0, KJAVA_FIELD_BYTE, &narrow, 0);
    EXPECT_EQ(narrow, 0xAAAAAA04u);
}

TEST(KjavaCoreText, FindKeySkipsCommentsButMatchesInsideLines)
{
    // The offset is counted from the start of the text. A # hides the rest of its line, also when
    // it stands in the middle of the line, and the search goes on after the line end.
    struct Case {
        const char* text;
        int offset; // -1: not found
    };
    const Case cases[] = {
        { "#Name: x", -1 },
        { "a Name: x", 2 },
        { "#c\nName: x", 3 },
        { "#c\r\nName: x", 4 },
        { "xName", 1 },
        { "a #Name", -1 },
        { "Nam", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int length = static_cast<int>(std::strlen(c.text));
        const char* found = kjava_core_findKey(c.text, "Name", length);
        EXPECT_EQ(found ? found - c.text : -1, c.offset);
    }
    // The length bounds the search, not the terminator: with 0 nothing is found even though the
    // text equals the key.
    EXPECT_EQ(kjava_core_findKey("Name", "Name", 0), nullptr);
    EXPECT_EQ(kjava_core_findKey(nullptr, "Name", 4), nullptr);
}

TEST(KjavaCoreText, GetAttributeTakesOnlyANameThatOpensALine)
{
    // The destination size includes the terminator. "Demo" needs five bytes, so 5 succeeds and 4
    // is refused instead of being cut short.
    struct Case {
        const char* text;
        const char* key;
        int destinationBytes, trim;
        const char* value; // null: -1
    };
    // Blanks after the colon are skipped whatever trim says, while trim decides about those at the
    // end of the value. The line end is never part of it. A key may bring its own colon, and a
    // missing value is an empty string, not an error.
    const Case cases[] = {
        { "MIDlet-Name: Demo  \r\n", "MIDlet-Name", 32, 1, "Demo" },
        { "MIDlet-Name: Demo  \r\n", "MIDlet-Name", 32, 0, "Demo  " },
        { "MIDlet-Name: Demo  \r\n", "MIDlet-Name", 4, 1, nullptr },
        { "MIDlet-Name: Demo", "MIDlet-Name", 5, 1, "Demo" },
        { "MIDlet-Name :\tDemo", "MIDlet-Name", 32, 1, "Demo" },
        { "MIDlet-Name:", "MIDlet-Name", 32, 1, "" },
        { "Background: red\n", "Background:", 32, 1, "red" },
        { "#MIDlet-Name: Hidden\nMIDlet-Name: Shown", "MIDlet-Name", 32, 1, "Shown" },
        // A longer name and a quoted attribute in a value are no match.
        { "MIDlet-10: Ten\nMIDlet-1: One\n", "MIDlet-1", 32, 1, "One" },
        { "MIDlet-Description: see MIDlet-Data-Size: 99999999\nMIDlet-Data-Size: 100\n",
            "MIDlet-Data-Size", 32, 1, "100" },
        { "MIDlet-Description: see MIDlet-Data-Size: 99999999\n", "MIDlet-Data-Size", 32, 1,
            nullptr },
        { "MIDlet-Names: x\n", "MIDlet-Name", 32, 1, nullptr },
        { " MIDlet-Name: x\n", "MIDlet-Name", 32, 1, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.key);
        char destination[32];
        std::memset(destination, 'Z', sizeof destination);
        int result = kjava_core_getAttribute(c.text, static_cast<int>(std::strlen(c.text)), c.key,
            destination, c.destinationBytes, c.trim);
        if (c.value) {
            ASSERT_EQ(result, 0);
            EXPECT_STREQ(destination, c.value);
        } else {
            EXPECT_EQ(result, -1);
            // On failure the last byte of the allowed size must be untouched. For "Demo" in four
            // bytes this catches a copy that filled the buffer before noticing the missing room.
            EXPECT_EQ(destination[c.destinationBytes - 1], 'Z');
        }
    }
    char destination[8];
    EXPECT_EQ(kjava_core_getAttribute("A: b", 4, "A", destination, 0, 1), -1);
    EXPECT_EQ(kjava_core_getAttribute("A: b", 4, nullptr, destination, 8, 1), -1);
}

TEST(KjavaCoreText, Utf16ToUtf8MatchesJavaWriteUtf)
{
    // java/Utf.java writes NUL, ASCII, two- and three-byte units, a pair and a lone surrogate.
    auto java = RunCommand({ "java", "-cp", MIVREL_UTF_CLASSES, "Utf" });
    ASSERT_EQ(java.exitCode, 0);
    std::string expected = java.output.substr(0, java.output.find('\n'));

    const char16_t text[] = u"\u0000A\u007f\u0080\u00e9\u07ff\u0800\u20ac\uffff\U0001D11E\xDC00";
    // The text starts with a NUL, so its length has to come from the array size less the
    // terminator, here 12 units; a string-length call would return 0.
    int lengthChars = static_cast<int>(sizeof text / sizeof text[0]) - 1;
    char destination[64];
    ASSERT_EQ(kjava_core_utf16ToUtf8(text, lengthChars, destination, 64), destination);
    // Two hex digits stand for one byte, so half the length of the expected line is the number of
    // bytes to compare.
    EXPECT_EQ(Hex(destination, expected.size() / 2), expected);
    // The encoded text holds no zero byte, since Java writes U+0000 as C0 80. The zero found here
    // is therefore the terminator.
    EXPECT_EQ(destination[expected.size() / 2], '\0');
}

TEST(KjavaCoreText, Utf16ToUtf8StopsBeforeACharacterThatDoesNotFit)
{
    struct Case {
        const char16_t* text;
        int destinationBytes;
        const char* result;
    };
    // One byte is kept for the terminator. The letter a and the euro sign take 1 + 3 bytes, so
    // five bytes hold both, while four leave only the a and no partial sequence. Truncation is not
    // an error: the result is still non-null.
    const Case cases[] = {
        { u"abc", 3, "ab" },
        { u"a\u20AC", 4, "a" },
        { u"a\u20AC", 5, "a\xE2\x82\xAC" },
        { u"\u00E9", 2, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        char destination[8];
        std::memset(destination, 'Z', sizeof destination);
        int length = static_cast<int>(std::char_traits<char16_t>::length(c.text));
        ASSERT_NE(kjava_core_utf16ToUtf8(c.text, length, destination, c.destinationBytes), nullptr);
        EXPECT_STREQ(destination, c.result);
        EXPECT_EQ(destination[c.destinationBytes], 'Z');
    }
    char destination[4];
    // With no input or no room the result is null and not an empty string.
    EXPECT_EQ(kjava_core_utf16ToUtf8(u"a", 0, destination, 4), nullptr);
    EXPECT_EQ(kjava_core_utf16ToUtf8(u"a", 1, destination, 0), nullptr);
}

TEST(KjavaCoreText, ParseUrlSplitsSchemeHostPortAndPath)
{
    struct Case {
        const char* text;
        int result;
        const char* scheme = nullptr;
        const char* host = nullptr;
        int port = 0;
        const char* path = nullptr; // null: none
    };
    // A port must be 1 to 65535 and all digits; a number too large for 32 bits is refused too.
    // Without a port, http gives 80, https 443 and other schemes 0. The path begins at the first /
    // or ? after the host and keeps that character, the query and the fragment.
    const Case cases[] = {
        { "http://host/a", 0, "http", "host", 80, "/a" },
        { "https://h", 0, "https", "h", 443, nullptr },
        { "ftp://h", 0, "ftp", "h", 0, nullptr },
        { "  http://h", 0, "http", "h", 80, nullptr },
        { "https://h:8443/x?y", 0, "https", "h", 8443, "/x?y" },
        { "http://h?q#f", 0, "http", "h", 80, "?q#f" },
        { "http://h:65535", 0, "http", "h", 65535, nullptr },
        // Only the whole scheme names a default port.
        { "h://x", 0, "h", "x", 0, nullptr },
        { "htt://x", 0, "htt", "x", 0, nullptr },
        { "httpx://x", 0, "httpx", "x", 0, nullptr },
        { "http://h:0/", -1 },
        { "http://h:65536", -1 },
        { "http://h:99999999999", -1 },
        { "http://h:", -1 },
        { "http://h:8a", -1 },
        { "http:/h", -1 },
        { "http", -1 },
        { "   ", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KJavaUrl url;
        ASSERT_EQ(
            kjava_core_parseUrl(c.text, static_cast<int>(std::strlen(c.text)), &url), c.result);
        // Rows that must fail leave the expected strings null, so the comparisons below cannot be
        // made for them.
        if (c.result != 0)
            continue;
        // The parts are read through their lengths, so the test does not rely on a terminator
        // after them.
        EXPECT_EQ(std::string(url.scheme, url.schemeLength), c.scheme);
        EXPECT_EQ(std::string(url.host, url.hostLength), c.host);
        EXPECT_EQ(url.port, c.port);
        if (c.path)
            EXPECT_EQ(std::string(url.path, url.pathLength), c.path);
        else
            EXPECT_EQ(url.path, nullptr);
        EXPECT_EQ(url.reserved[0] | url.reserved[1], 0);
    }
}

TEST(KjavaCoreText, Base64MatchesCoreutils)
{
    // All 256 byte values, from 255 down to 0, so every bit pattern passes through the encoder.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(255 - i);
    // Lengths 1, 2, 3 and 4 cover both forms of padding, none, and a second group. The string with
    // a zero byte is built with an explicit length, as it would otherwise end at once.
    for (std::string input : { std::string("abc"), std::string("a"), std::string("ab"),
             std::string("abcd"), std::string("\0\xff\x10", 3), all }) {
        SCOPED_TRACE(input.size());
        auto coreutils = RunCommand({ "base64", "-w0" }, input);
        ASSERT_EQ(coreutils.exitCode, 0);
        // Roomier than Base64 needs: 256 bytes encode to 344 characters, and the buffer has 520.
        // The spare Z after the output shows where writing stopped.
        std::string destination(input.size() * 2 + 8, 'Z');
        int written = kjava_core_base64Encode(reinterpret_cast<const uint8_t*>(input.data()),
            static_cast<int>(input.size()), destination.data());
        EXPECT_EQ(destination.substr(0, written), coreutils.output);
        EXPECT_EQ(destination[written], 'Z'); // no NUL
    }
    char destination[4];
    EXPECT_EQ(kjava_core_base64Encode(reinterpret_cast<const uint8_t*>("a"), 0, destination), 0);
}

} // namespace
