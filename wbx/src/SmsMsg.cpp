// The received-SMS record; see SmsMsg.h.
#include "wbx/src/SmsMsg.h"

#include "utils/TextConv.h"

#include <cstdlib>
#include <memory>

GenericMsg::~GenericMsg() = default;

// m_binary must be set before this call, since it decides whether the bytes are kept or decoded.
void SmsMsg::SetPayload(const ByteArray& bytes)
{
    if (m_binary) {
        m_payload.Assign(bytes);
        return;
    }
    m_text.clear();
    if (bytes.GetSize() > 0)
        m_text = Utf8ToWString(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
}

// Lists each field by hand, so a new field must be added here too or copies will hold its default
// value.
SmsMsg::SmsMsg(const SmsMsg& other)
    : GenericMsg()
    , m_dstPort(other.m_dstPort)
    , m_srcPort(other.m_srcPort)
    , m_reference(other.m_reference)
    , m_referenceBits(other.m_referenceBits)
    , m_totalSegments(other.m_totalSegments)
    , m_sequence(other.m_sequence)
    , m_timeStamp(other.m_timeStamp)
    , m_sender(other.m_sender)
    , m_binary(other.m_binary)
    , m_text(other.m_text)
{
    m_payload.Assign(other.m_payload);
}

// The reference width counts as well: an 8-bit reference 5 does not match a 16-bit reference 5.
bool SmsMsg::IsSameConcatenation(const SmsMsg& other) const
{
    return m_dstPort == other.m_dstPort && m_srcPort == other.m_srcPort
        && m_reference == other.m_reference && m_referenceBits == other.m_referenceBits
        && m_totalSegments == other.m_totalSegments && m_sender == other.m_sender
        && m_binary == other.m_binary;
}

void SmsMsg::ClearPayload()
{
    if (m_binary)
        m_payload.Resize(0);
    else
        m_text.clear();
}

// This message's kind picks the body, so both must be of the same kind. The addition goes at the
// end, so segments must be appended in sequence order.
void SmsMsg::AppendPayload(const SmsMsg& other)
{
    if (m_binary)
        m_payload.Append(other.m_payload.GetData(), other.m_payload.GetSize());
    else
        m_text += other.m_text;
}

ByteArray SmsMsg::GetPayloadBytes() const
{
    ByteArray bytes;
    if (m_binary) {
        bytes.Assign(m_payload);
        return bytes;
    }
    // The converted buffer is released with free, not delete; a null result yields an empty array.
    std::unique_ptr<char, decltype(&std::free)> utf8(
        WideToUtf8Alloc(m_text.c_str(), -1), &std::free);
    if (utf8)
        bytes.Append(utf8.get(), static_cast<int>(std::char_traits<char>::length(utf8.get())));
    return bytes;
}
