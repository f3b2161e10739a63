// SMS user data as 3GPP TS 23.040 lays it out: the user-data header with the 16-bit port and
// concatenation elements, the segment arithmetic of a message, and big-endian UCS-2 text.
// The SMS sender sizes a message with SmsSegmentInfo and builds each segment with these.
#pragma once

#include "utils/ByteArray.h"

// Encodings of SmsSegmentRecord.
constexpr int kSmsEncodingGsm7Bit = 1;
constexpr int kSmsEncoding8Bit = 2;
constexpr int kSmsEncodingUcs2 = 3;

struct SmsSegmentRecord {
    // The user-data header with its length byte (UDHL), as the peers count it: 0 for none, 6 for
    // 8-bit concatenation alone. SmsUserDataHeader writes one byte fewer.
    int headerBytesWithUdhl = 0;
    int payloadPerSegment = 0; // septets, bytes or UCS-2 characters
    int segmentCount = 0;
    int encoding = 0;
};

// Writes the header's information elements (not the header-length byte) into buffer: the
// 16-bit port element when destinationPort is not -1, and for 2 or more segments the
// concatenation element (reference width 8 or 16) with a sequence byte of 0 whose index goes to
// sequenceIndex (-1 when there is none). elementBytes gets the bytes written, the UDHL byte that
// goes in front of them not counted. A header that does not fit the capacity throws
// IOException "not enough memory".
void SmsUserDataHeader(BYTE* buffer, int capacity, int destinationPort, int sourcePort,
    int reference, int referenceWidth, int segmentCount, int& sequenceIndex, int& elementBytes);

// The segmentation of a message of `length` characters (bytes when binary). GSM 7-bit text is
// measured in septets, an extension character taking two, and a segment never ends between the
// escape and its extension septet; the sender must split the text the same way.
void SmsSegmentInfo(SmsSegmentRecord& record, int destinationPort, bool binary, int length,
    const char16_t* text, bool reference16);

// Appends each character as a big-endian 16-bit code unit; no length, no terminator.
void WriteUcs2Text(const IWString& text, IByteArray& target);
