// One received SMS as the host's daemon link and the daemon keep it: ports, the concatenation
// fields the daemon's receiver fills, the service-centre time stamp, the sender and the body.
// Owned by whoever made it and deleted through GenericMsg.
#pragma once

#include "utils/ByteArray.h"

#include <cstdint>
#include <string>

class GenericMsg {
public:
    virtual ~GenericMsg();
};

class SmsMsg : public GenericMsg {
public:
    SmsMsg() = default;
    SmsMsg(const SmsMsg& other);
    SmsMsg& operator=(const SmsMsg&) = delete;

    // Segments of one concatenated message: same ports, reference and its width, total, sender
    // and kind (the sequence and the time stamp may differ).
    bool IsSameConcatenation(const SmsMsg& other) const;
    void ClearPayload();
    // Appends the other's bytes (binary) or text.
    void AppendPayload(const SmsMsg& other);
    // The bytes of a binary message; the UTF-8 of a text message's text, up to its first U+0000.
    ByteArray GetPayloadBytes() const;

    // "sms://" and the sender: the address a MIDlet reads.
    std::u16string FormatSenderUrl() const { return u"sms://" + m_sender; }
    // Binary: the bytes are the payload. Text: the bytes are UTF-8 and become the text (empty
    // when there are none).
    void SetPayload(const ByteArray& bytes);

    int32_t m_dstPort = -1;
    int32_t m_srcPort = -1;
    uint16_t m_reference = 0;
    uint8_t m_referenceBits = 0; // 0: not concatenated, 8 or 16
    uint8_t m_totalSegments = 0; // 0: not concatenated
    uint8_t m_sequence = 0; // 1-based
    int64_t m_timeStamp = 0; // Java milliseconds since 1970 UTC
    std::u16string m_sender; // "+" before an international number
    bool m_binary = false;
    std::u16string m_text;
    ByteArray m_payload;
};
