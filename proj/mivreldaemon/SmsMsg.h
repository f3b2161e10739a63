// One received SMS as the daemon keeps it: ports, concatenation fields from its user-data header,
// the service-centre time stamp, the sender and the body. The record is the one the host's
// daemon link reads; the daemon adds what reassembly needs. Deleted through GenericMsg.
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
