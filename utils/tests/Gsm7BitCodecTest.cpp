/*
 * Checks the GSM 7-bit codec in both directions, using the gammu library as reference. A text is
 * handed to Python as code points, gammu builds a complete SMS from it, and the packed user data
 * is cut out and compared with the codec's own bytes and septet count. Decoding takes gammu's
 * bytes back to the text. The remaining tests cover the mapping itself and how unmappable,
 * truncated or oversized data is handled.
 */
#include "utils/Gsm7BitCodec.h"

#include "platform/win/Debug.h"
#include "platform/win/Utf.h"
#include "utils/Exceptions.h"
#include "utils/tests/StreamFixtures.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace streamtest;

// The text as a python expression (code points, so nothing needs escaping).
std::string PythonText(const std::u16string& text)
{
    // The text "AB" becomes ''.join(map(chr,[65,66,])), where Python accepts the trailing comma.
    std::ostringstream list;
    list << "''.join(map(chr,[";
    for (char16_t c : text)
        list << static_cast<int>(c) << ",";
    list << "]))";
    return list.str();
}

// gammu's packed user data of a single-segment GSM 7-bit SMS of the text, and its septet count.
std::string GammuPacked(const std::u16string& text)
{
    // Prints the septet count, a space and the data as hex. The assert demands one message without
    // a header, since a header would sit in front of the text. The address length counts digits,
    // two to a byte: "123" takes 2 + (3+1)//2 = 4 bytes. The validity field takes 0, 1 or 7 bytes,
    // depending on two bits of the first octet.
    return RunPython("import gammu\n"
                     "t="
        + PythonText(text)
        + "\n"
          "m=gammu.EncodeSMS({'Class':-1,'Unicode':False,'Entries':[{'ID':'ConcatenatedTextLong','"
          "Buffer':t}]})\n"
          "assert len(m)==1 and m[0]['UDH']['Type']=='NoUDH'\n"
          "m[0]['SMSC']={'Location':1}; m[0]['Number']='123'\n"
          "p=gammu.EncodePDU(m[0])\n"
          // SMSC, first octet, reference, address, PID, DCS, validity, length, data.
          "i=1+p[0]; vpf=(p[i]>>3)&3; i+=2; i+=2+(p[i]+1)//2; i+=2\n"
          "i+={0:0,2:1}.get(vpf,7)\n"
          "print(p[i], p[i+1:].hex())\n");
}

std::string Packed(const std::u16string& text, int& septets)
{
    ByteArray target;
    Gsm7BitEncode(text.data(), static_cast<int>(text.size()), target, septets);
    return Hex(target);
}

// Builds the 127 characters with a single septet from the codec's own table, then adds the nine
// extension characters. That makes 127 + 18 = 145 septets, within the 160 that fit one SMS, as
// GammuPacked requires.
std::u16string WholeAlphabet()
{
    std::u16string text;
    for (int septet = 0; septet < 128; ++septet) {
        char16_t c = 0;
        if (septet != Gsm7BitCodecImpl::kEscape) {
            // An extension of 255 means there is none. EXPECT is used because ASSERT cannot appear
            // in a function that returns a value.
            EXPECT_TRUE(Gsm7BitCodecImpl::Instance().LookupPair(static_cast<BYTE>(septet), 255, c));
            text += c;
        }
    }
    return text + u"^{}\\[~]|\u20AC";
}

TEST(Gsm7BitCodec, PacksLikeGammuForPlainAndExtensionText)
{
    // Seven characters are 49 bits and leave seven bits of the seventh byte unused, while eight
    // are 56 bits and fill it exactly.
    for (std::u16string text : { std::u16string(u"AB"), std::u16string(u"\u20AC"),
             std::u16string(u"Hello {World} ~ 100\u20AC"), std::u16string(u"1234567"),
             std::u16string(u"12345678"), WholeAlphabet() }) {
        SCOPED_TRACE(ToUtf8(text));
        int septets = 0;
        std::string ours = Packed(text, septets);
        EXPECT_EQ(std::to_string(septets) + " " + ours, GammuPacked(text));
    }
    int septets = 0;
    // The second septet's low bit moves to the top of the first byte. For 0x41, 0x42 that bit is
    // 0, giving 41 21. The euro sign is 0x1B, 0x65, where it is 1, giving 9b 32.
    EXPECT_EQ(Packed(u"AB", septets), "4121");
    EXPECT_EQ(septets, 2);
    EXPECT_EQ(Packed(u"\u20AC", septets), "9b32");
    EXPECT_EQ(septets, 2);
}

TEST(Gsm7BitCodec, MapsTheDefaultAlphabetAndNineExtensionCharacters)
{
    const Gsm7BitCodecImpl& codec = Gsm7BitCodecImpl::Instance();
    BYTE septet = 0;
    BYTE extension = 0;
    EXPECT_EQ(codec.Lookup(u'\u20AC', septet, extension), 1);
    EXPECT_EQ(septet, 27);
    EXPECT_EQ(extension, 101);
    EXPECT_EQ(codec.Lookup(u'@', septet, extension), 1);
    EXPECT_EQ(septet, 0);
    EXPECT_EQ(extension, 255);
    EXPECT_EQ(codec.Lookup(u'\0', septet, extension), 1);
    EXPECT_EQ(septet, 27) << "U+0000 stands for the lone escape";

    // A value no earlier lookup left behind, so an overwritten output would be noticed.
    septet = 7;
    EXPECT_EQ(codec.Lookup(u'\u4E00', septet, extension), 0);
    EXPECT_EQ(septet, 7) << "outputs untouched";
    EXPECT_FALSE(codec.IsCompatible(u'\f')) << "the page break is not mapped";
    EXPECT_EQ(codec.SeptetCount(u'a'), 1);
    EXPECT_EQ(codec.SeptetCount(u'|'), 2);
    EXPECT_EQ(codec.SeptetCount(u'`'), 0);
    // A length of -1 checks up to the terminator. With length 2 the unmappable third character is
    // never looked at.
    EXPECT_EQ(codec.IsCompatibleText(u"abc{}", -1), 1);
    EXPECT_EQ(codec.IsCompatibleText(u"ab\u4E00", -1), 0);
    EXPECT_EQ(codec.IsCompatibleText(u"ab\u4E00", 2), 1);
}

TEST(Gsm7BitCodec, SkipsAndTracesWhatItCannotEncode)
{
    platform::win::StartDebugCapture();
    int septets = 0;
    std::string packed = Packed(u"A\u4E00B", septets);
    std::string trace = ToUtf8(platform::win::CapturedDebugOutput());
    platform::win::StopDebugCapture();
    // The unmappable character leaves no placeholder: the result equals that of "AB".
    EXPECT_EQ(packed, "4121");
    EXPECT_EQ(septets, 2);
    EXPECT_EQ(trace, "[ERROR][Gsm7BitCodecImpl::Encode]wc(\u4E00) is not Gsm7BitCompatible\n");
}

TEST(Gsm7BitCodec, EncodesThroughTheWideStringInterfaceIntoAFixedBuffer)
{
    char16_t text[] = u"Hi\u20AC";
    RefStaticWString wide(text, -1, -1);
    BYTE storage[4];
    RefStaticByteArray target(storage, 4);
    int septets = 0;
    // The euro sign takes two septets, so the text has four. Those 28 bits need four bytes, which
    // fill the buffer exactly.
    EXPECT_EQ(Gsm7BitCodecImpl::Instance().Encode(wide, target, septets), 4);
    EXPECT_EQ(Hex(target), "c8f4a60c");

    BYTE small[2];
    RefStaticByteArray tooSmall(small, 2);
    // A buffer that is too small raises an exception rather than yielding a shortened text.
    EXPECT_THROW(Gsm7BitEncode(wide, tooSmall, septets), IOException);
}

TEST(Gsm7BitCodec, DecodesWhatGammuPacks)
{
    for (std::u16string text : { std::u16string(u"Hello {World} ~ 100\u20AC"), WholeAlphabet() }) {
        SCOPED_TRACE(ToUtf8(text));
        std::string gammu = GammuPacked(text);
        int septets = std::stoi(gammu.substr(0, gammu.find(' ')));
        std::vector<BYTE> packed = FromHex(gammu.substr(gammu.find(' ') + 1));
        std::u16string decoded;
        // The return value counts characters, not septets, so an extension pair counts once.
        EXPECT_EQ(Gsm7BitCodecImpl::Instance().Decode(
                      septets, packed.data(), static_cast<int>(packed.size()), decoded),
            static_cast<int>(text.size()));
        EXPECT_EQ(decoded, text);
    }
}

TEST(Gsm7BitCodec, DecodingKeepsWhatItCanAndTracesTheRest)
{
    const Gsm7BitCodecImpl& codec = Gsm7BitCodecImpl::Instance();
    // A lone escape at the end comes back as U+0000, as it was encoded.
    ByteArray packed;
    int septets = 0;
    // The length is explicit because the text contains a NUL. The result is two septets, 0x41 and
    // 0x1B, in two bytes.
    Gsm7BitEncode(u"A\0", 2, packed, septets);
    std::u16string text;
    codec.Decode(septets, packed.GetData(), packed.GetSize(), text);
    EXPECT_EQ(text, std::u16string(u"A\0", 2));

    platform::win::StartDebugCapture();
    // Escape followed by 'B' (0x42): no such extension character.
    Gsm7BitEncode(u"\0BC", 3, packed, septets);
    std::u16string unmapped;
    // The second encoding was appended to the first, so its data starts after those two bytes. Its
    // septets are 0x1B, 0x42 and 0x43: the unknown pair is dropped whole and decoding resumes at
    // 'C'.
    codec.Decode(3, packed.GetData() + 2, packed.GetSize() - 2, unmapped);
    // Nine septets announced, two bytes given.
    std::u16string shortData;
    // Nine septets would need eight bytes. The two given hold two whole septets, which are still
    // decoded. The temporary vector lives until the call returns.
    codec.Decode(9, FromHex("4121").data(), 2, shortData);
    std::string trace = ToUtf8(platform::win::CapturedDebugOutput());
    platform::win::StopDebugCapture();

    EXPECT_EQ(unmapped, u"C");
    EXPECT_EQ(shortData, u"AB");
    EXPECT_NE(
        trace.find("[WARN][Gsm7BitCodecImpl::Decode]SeptetPair(0x1B,0x42) cannot map to UCS2"),
        std::string::npos)
        << trace;
    EXPECT_NE(trace.find("[ERROR][Gsm7BitCodecImpl::Decode]"), std::string::npos) << trace;
}

} // namespace
