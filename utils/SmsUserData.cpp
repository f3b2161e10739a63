// SMS user-data headers, segmentation and UCS-2 text; see SmsUserData.h.
#include "utils/SmsUserData.h"

#include "utils/DataOutputStream.h"
#include "utils/Gsm7BitCodec.h"
#include "utils/OutputStreams.h"

namespace {

// Information elements of TS 23.040.
constexpr BYTE kIeiConcat8 = 0x00;
constexpr BYTE kIeiConcat16 = 0x08;
constexpr BYTE kIeiPorts16 = 0x05;

struct SegmentLimits {
    int withoutPort;
    int withPort;
};
// Most units a lone segment holds, indexed by encoding - 1 and so tied to the order of the
// kSmsEncoding constants. The withPort figures follow from the 7-byte header: 160 - 62 / 7 = 152,
// 140 - 7 = 133, 70 - 8 / 2 = 66.
constexpr SegmentLimits kSingleSegmentLimit[] = { { 160, 152 }, { 140, 133 }, { 70, 66 } };

// The header's bytes with its UDHL byte.
int HeaderBytesWithUdhl(bool concatenated, bool port, bool reference16)
{
    // The port element takes 6 bytes, concatenation 5 or, with a 16-bit reference, 6, and the UDHL
    // byte 1: port with 8-bit concatenation gives 6 + 5 + 1 = 12.
    if (!concatenated)
        return port ? 7 : 0;
    if (reference16)
        return port ? 13 : 7;
    return port ? 12 : 6;
}

int PayloadPerSegment(int encoding, int header)
{
    switch (encoding) {
    case kSmsEncodingGsm7Bit:
        // The header's bits are rounded up to whole septets, since the text starts on a septet
        // boundary: 6 bytes are 48 bits, (48 + 6) / 7 = 7 septets, leaving 153.
        return 160 - (8 * header + 6) / 7;
    case kSmsEncoding8Bit:
        return 140 - header;
    default:
        return 70 - (header + 1) / 2;
    }
}

// Segments of `payload` septets each, filled in order without splitting an extension pair.
int Gsm7BitSegmentCount(const char16_t* text, int length, int payload)
{
    const Gsm7BitCodecImpl& codec = Gsm7BitCodecImpl::Instance();
    int segments = 1;
    int used = 0;
    for (int i = 0; i < length; ++i) {
        int septets = codec.SeptetCount(text[i]);
        // A two-septet character that finds one septet left moves on whole. With payload 153, 152
        // single septets, a pair and 152 more make 306 septets but need 3 segments, not 2.
        if (used + septets > payload) {
            ++segments;
            used = 0;
        }
        used += septets;
    }
    return segments;
}

int Gsm7BitSeptets(const char16_t* text, int length)
{
    const Gsm7BitCodecImpl& codec = Gsm7BitCodecImpl::Instance();
    int septets = 0;
    for (int i = 0; i < length; ++i)
        septets += codec.SeptetCount(text[i]);
    return septets;
}

} // namespace

void SmsUserDataHeader(BYTE* buffer, int capacity, int destinationPort, int sourcePort,
    int reference, int referenceWidth, int segmentCount, int& sequenceIndex, int& elementBytes)
{
    RefStaticByteArray bytes(buffer, capacity);
    GeneralByteArrayOutputStream sink(bytes);
    ByteOrderReversedDataOutputStream out(sink);
    if (destinationPort != -1) {
        out.PutByte(kIeiPorts16)
            .PutByte(4)
            .PutUShort(static_cast<std::uint16_t>(destinationPort))
            .PutUShort(static_cast<std::uint16_t>(sourcePort));
    }
    sequenceIndex = -1;
    if (segmentCount >= 2) {
        if (referenceWidth == 16)
            out.PutByte(kIeiConcat16).PutByte(4).PutUShort(static_cast<std::uint16_t>(reference));
        else
            out.PutByte(kIeiConcat8).PutByte(3).PutByte(static_cast<BYTE>(reference));
        // The count has one byte, so segmentCount must not exceed 255.
        out.PutByte(static_cast<BYTE>(segmentCount));
        // Taken before the placeholder is written. With ports and an 8-bit reference the index is
        // 10 and elementBytes 11, one less than HeaderBytesWithUdhl's 12.
        sequenceIndex = sink.Tell();
        out.PutByte(0);
    }
    elementBytes = sink.Tell();
}

void SmsSegmentInfo(SmsSegmentRecord& record, int destinationPort, bool binary, int length,
    const char16_t* text, bool reference16)
{
    if (length < 0) {
        record.headerBytesWithUdhl = 0;
        record.payloadPerSegment = 0;
        record.segmentCount = 0;
        return;
    }
    const Gsm7BitCodecImpl& codec = Gsm7BitCodecImpl::Instance();
    // Binary data is measured by length alone; text is not read for it.
    if (binary)
        record.encoding = kSmsEncoding8Bit;
    else
        record.encoding
            = codec.IsCompatibleText(text, length) ? kSmsEncodingGsm7Bit : kSmsEncodingUcs2;

    bool gsm = record.encoding == kSmsEncodingGsm7Bit;
    int units = gsm ? Gsm7BitSeptets(text, length) : length;
    bool port = destinationPort != -1;
    const SegmentLimits& limits = kSingleSegmentLimit[record.encoding - 1];
    // Decided before the header size, because only a message over the single-segment limit carries
    // the concatenation element, which then shrinks each payload.
    bool concatenated = units > (port ? limits.withPort : limits.withoutPort);

    record.headerBytesWithUdhl = HeaderBytesWithUdhl(concatenated, port, reference16);
    record.payloadPerSegment = PayloadPerSegment(record.encoding, record.headerBytesWithUdhl);
    // An empty message still takes one segment; the rounding division below would give 0. That
    // division turns 71 UCS-2 characters at 67 each into (71 + 66) / 67 = 2.
    if (units == 0)
        record.segmentCount = 1;
    else if (gsm)
        record.segmentCount = Gsm7BitSegmentCount(text, length, record.payloadPerSegment);
    else
        record.segmentCount = (units + record.payloadPerSegment - 1) / record.payloadPerSegment;
}

void WriteUcs2Text(const IWString& text, IByteArray& target)
{
    target.Reserve(target.GetSize() + 2 * text.GetSize());
    GeneralByteArrayOutputStream sink(target);
    // The characters go after the bytes target already holds.
    sink.Seek(0, kSeekEnd);
    ByteOrderReversedDataOutputStream out(sink);
    for (int i = 0; i < text.GetSize(); ++i)
        out.PutWChar(text.GetAt(i));
}
