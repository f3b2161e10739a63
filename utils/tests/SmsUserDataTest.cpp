/*
 * Checks how a message text is divided into SMS segments and how the header in front of each
 * segment is built. The gammu library, run through Python, is the reference: it encodes the same
 * text, and its segment count and header bytes are compared with the results here. SmsSegmentInfo
 * decides on encoding, header size and payload; its segment count is then fed to
 * SmsUserDataHeader, which leaves the sequence number for the caller to fill in. Port and binary
 * cases use fixed expected values, and UCS-2 output is compared with Python's own encoder.
 */
#include "utils/SmsUserData.h"

#include "platform/win/Utf.h"
#include "utils/Exceptions.h"
#include "utils/tests/StreamFixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace streamtest;

std::u16string Repeat(char16_t c, int n) { return std::u16string(static_cast<std::size_t>(n), c); }

struct GammuSegments {
    int count = 0;
    std::string header; // the user-data header with its length byte, of the first segment
};

// How gammu splits the text into concatenated segments (8- or 16-bit reference).
GammuSegments GammuSplit(const std::u16string& text, bool ucs2, bool reference16)
{
    // The text travels as a list of character codes, so quotes, braces or non-ASCII characters
    // need no escaping in the script.
    std::ostringstream codes;
    for (char16_t c : text)
        codes << static_cast<int>(c) << ",";
    // The script prints "-" for a missing header, because an empty field would leave nothing for
    // the stream extraction below to read.
    std::string out = RunPython(std::string("import gammu\n") + "t=''.join(map(chr,[" + codes.str()
        + "]))\n" + "m=gammu.EncodeSMS({'Class':-1,'Unicode':" + (ucs2 ? "True" : "False")
        + ",'Entries':[{'ID':'ConcatenatedTextLong" + (reference16 ? "16bit" : "")
        + "','Buffer':t}]})\n"
          "print(len(m), m[0]['UDH']['Text'].hex() or '-')\n");
    GammuSegments segments;
    std::istringstream fields(out);
    fields >> segments.count >> segments.header;
    if (segments.header == "-")
        segments.header.clear();
    return segments;
}

TEST(SmsSegmentInfo, SplitsTextAsGammuDoesCountingExtensionCharactersTwice)
{
    // A segment holds 140 bytes: 160 septets or 70 UCS-2 units. A 6-byte header takes 48 bits,
    // rounded up to 7 septets, leaving 153, or 67 units; a 7-byte header takes 8 septets, leaving
    // 152. The euro sign and braces cost two septets each, so 159 letters and a euro sign make 161
    // and need a second segment, and two braces with 301 letters make 305, one more than 2 * 152.
    // One Cyrillic letter turns the whole text into UCS-2.
    struct Case {
        const char* what;
        std::u16string text;
        bool reference16;
        int encoding;
        int header;
        int payload;
    } cases[] = {
        { "160 plain", Repeat(u'A', 160), false, 1, 0, 160 },
        { "161 plain", Repeat(u'A', 161), false, 1, 6, 153 },
        { "159 plain and a euro sign", Repeat(u'A', 159) + u"\u20AC", false, 1, 6, 153 },
        { "a euro sign on a segment boundary", Repeat(u'A', 152) + u"\u20AC" + Repeat(u'B', 152),
            false, 1, 6, 153 },
        { "306 plain", Repeat(u'A', 306), false, 1, 6, 153 },
        { "161 plain, 16-bit reference", Repeat(u'A', 161), true, 1, 7, 152 },
        { "305 with braces, 16-bit reference", Repeat(u'{', 2) + Repeat(u'A', 301), true, 1, 7,
            152 },
        { "70 UCS-2", Repeat(u'\u0416', 70), false, 3, 0, 70 },
        { "71 UCS-2", Repeat(u'\u0416', 71), false, 3, 6, 67 },
        { "134 UCS-2", Repeat(u'\u0416', 134), false, 3, 6, 67 },
        { "135 UCS-2", u"A" + Repeat(u'\u0416', 134), false, 3, 6, 67 },
        { "empty", u"", false, 1, 0, 160 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmsSegmentRecord record;
        SmsSegmentInfo(
            record, -1, false, static_cast<int>(c.text.size()), c.text.c_str(), c.reference16);
        EXPECT_EQ(record.encoding, c.encoding);
        EXPECT_EQ(record.headerBytesWithUdhl, c.header);
        EXPECT_EQ(record.payloadPerSegment, c.payload);

        // In the boundary case 152 + 2 + 152 is 306 septets, two full segments by sum, but the
        // euro sign would straddle them; gammu's count decides.
        GammuSegments gammu = GammuSplit(c.text, c.encoding == 3, c.reference16);
        EXPECT_EQ(record.segmentCount, gammu.count);
        EXPECT_EQ(record.headerBytesWithUdhl, static_cast<int>(gammu.header.size() / 2));
        // A single segment has no concatenation header to compare.
        if (gammu.count < 2)
            continue;
        // The same header bytes, with gammu's reference and the first sequence number.
        int reference = std::stoi(gammu.header.substr(6, c.reference16 ? 4 : 2), nullptr, 16);
        BYTE buffer[16];
        // Neither a valid index nor the -1 for "no sequence byte", so a value that was never set
        // would show.
        int sequenceIndex = -2;
        int length = 0;
        // The reference is gammu's own, taken from hex digit 6 on, behind the header length,
        // element id and element length bytes.
        SmsUserDataHeader(buffer, 16, -1, 0, reference, c.reference16 ? 16 : 8, record.segmentCount,
            sequenceIndex, length);
        // A fatal check, since the index is used to write into the buffer.
        ASSERT_GE(sequenceIndex, 0);
        EXPECT_EQ(length + 1, record.headerBytesWithUdhl); // the UDHL byte goes in front
        // The header comes with the sequence number still open; 1 matches gammu's first segment.
        buffer[sequenceIndex] = 1;
        // Skipping two hex digits leaves out gammu's length byte, which the buffer does not
        // contain.
        EXPECT_EQ(Hex(buffer, static_cast<std::size_t>(length)), gammu.header.substr(2));
    }
}

TEST(SmsSegmentInfo, PortsAndBinaryDataUseTheirOwnLimits)
{
    // The port element takes 6 bytes and the length byte 1: 7 bytes, or 8 septets, leaving 152
    // characters or 133 bytes. Splitting adds 5 bytes for an 8-bit reference, 12 in total: 96 bits
    // round up to 14 septets, leaving 146 characters or 128 bytes. With a 16-bit reference it is
    // 13 bytes, 15 septets and 145 characters.
    struct Case {
        const char* what;
        int port;
        bool binary;
        int length;
        bool reference16;
        int encoding;
        int header;
        int payload;
        int segments;
    } cases[] = {
        { "152 text with a port", 5000, false, 152, false, 1, 7, 152, 1 },
        { "153 text with a port", 5000, false, 153, false, 1, 12, 146, 2 },
        { "153 text with a port, 16-bit reference", 5000, false, 153, true, 1, 13, 145, 2 },
        { "140 bytes", -1, true, 140, false, 2, 0, 140, 1 },
        { "141 bytes", -1, true, 141, false, 2, 6, 134, 2 },
        { "133 bytes with a port", 5000, true, 133, false, 2, 7, 133, 1 },
        { "134 bytes with a port", 5000, true, 134, false, 2, 12, 128, 2 },
        { "no bytes", -1, true, 0, false, 2, 0, 140, 1 },
    };
    // Longer than the text lengths in the table, so the length argument and not the terminator
    // sets the size.
    std::u16string text = Repeat(u'a', 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmsSegmentRecord record;
        SmsSegmentInfo(record, c.port, c.binary, c.length, text.c_str(), c.reference16);
        EXPECT_EQ(record.encoding, c.encoding);
        EXPECT_EQ(record.headerBytesWithUdhl, c.header);
        EXPECT_EQ(record.payloadPerSegment, c.payload);
        EXPECT_EQ(record.segmentCount, c.segments);
    }
    std::u16string ucs2 = Repeat(u'\u0416', 67);
    SmsSegmentRecord record;
    // With the 7-byte port header 133 bytes remain, room for 66 units, so 67 must be split; then
    // (140 - 12) / 2 leaves 64 per segment.
    SmsSegmentInfo(record, 5000, false, 67, ucs2.c_str(), false);
    EXPECT_EQ(record.encoding, 3);
    EXPECT_EQ(record.headerBytesWithUdhl, 12);
    EXPECT_EQ(record.payloadPerSegment, 64);
    EXPECT_EQ(record.segmentCount, 2);

    // Preset to 9 so that the zeros below prove that a negative length resets these fields.
    SmsSegmentRecord negative { 9, 9, 9, 9 };
    SmsSegmentInfo(negative, -1, false, -1, text.c_str(), false);
    EXPECT_EQ(negative.headerBytesWithUdhl, 0);
    EXPECT_EQ(negative.payloadPerSegment, 0);
    EXPECT_EQ(negative.segmentCount, 0);
}

TEST(SmsUserDataHeader, WritesThePortAndConcatenationElements)
{
    // Port 5000 is 0x1388 and is followed by the source port 0. The concatenation element ends
    // with reference, segment count and a zero for the sequence number, whose offset is returned:
    // 10 in the first row. With width 8 the reference 0x1FF is cut to FF. A single segment gets no
    // concatenation element, and the index is -1.
    struct Case {
        const char* what;
        int port;
        int reference;
        int width;
        int segments;
        const char* bytes;
        int sequenceIndex;
    } cases[] = {
        { "port and 8-bit concatenation", 5000, 7, 8, 3, "0504138800000003070300", 10 },
        { "port and 16-bit concatenation", 0xFFFF, 0x1234, 16, 2, "0504ffff0000080412340200", 11 },
        { "port, one segment", 5000, 7, 8, 1, "050413880000", -1 },
        { "no port, 8-bit concatenation", -1, 0x1FF, 8, 2, "0003ff0200", 4 },
        { "nothing", -1, 7, 8, 1, "", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BYTE buffer[32];
        int sequenceIndex = -2;
        int length = -1;
        SmsUserDataHeader(
            buffer, 32, c.port, 0, c.reference, c.width, c.segments, sequenceIndex, length);
        EXPECT_EQ(Hex(buffer, static_cast<std::size_t>(length)), c.bytes);
        EXPECT_EQ(sequenceIndex, c.sequenceIndex);
    }
    BYTE small[8];
    int sequenceIndex = 0;
    int length = 0;
    // Port and concatenation elements need 6 + 5 = 11 bytes, more than the 8 given.
    EXPECT_THROW(SmsUserDataHeader(small, 8, 5000, 0, 7, 8, 3, sequenceIndex, length), IOException);
}

TEST(WriteUcs2Text, AppendsBigEndianCodeUnitsAfterWhatTheTargetHolds)
{
    char16_t text[] = u"\u00E9A\u20AC";
    RefStaticWString wide(text, -1, -1);
    // One byte is already in the target, to show that the text is added behind it and does not
    // replace it.
    ByteArray target(1, "\x7F");
    WriteUcs2Text(wide, target);
    EXPECT_EQ(Hex(target), "7f00e9004120ac");
    EXPECT_EQ(Hex(target), "7f" + RunPython("print('\\u00e9A\\u20ac'.encode('utf-16-be').hex())"));
}

} // namespace
