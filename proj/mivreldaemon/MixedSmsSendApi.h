// The test relay's SMS sending: text through the SMS library, one call per segment with the
// user-data header in the provider's data; port-addressed binary data through the WAP library's
// datagram layer. Runs on the relay connection's thread; the message reference is the one
// shared counter of the daemon.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <string>

// Too many segments for one message (more than 255).
constexpr HRESULT kHresultTooManySegments = static_cast<HRESULT>(0x82000100u);

class MixedSmsSendApi {
public:
    // Segments the text (GSM 7-bit when every character is in the alphabet, else UCS-2) and
    // sends each segment; the HRESULT of the last send, the first failure, or E_FAIL when the
    // text ran out before the last segment.
    HRESULT SendTextSmsMsg(
        const std::u16string& number, int32_t port, int32_t length, const char16_t* text);
    // One datagram from a free local WDP port to the number's port.
    HRESULT SendBinarySmsMsgUsingWap(
        const std::u16string& number, int32_t port, int32_t length, const BYTE* bytes);
};

// With a port: MixedSmsSendApi::SendBinarySmsMsgUsingWap. Port -1 would go through the radio
// interface's sender, which the daemon does not carry yet: E_NOTIMPL.
HRESULT SendBinarySms(
    const std::u16string& number, int32_t port, int32_t length, const BYTE* bytes);

// S_OK and the first local WDP port that opens (closed again), or the last WapOpen error.
HRESULT FindFreeWapPort(DWORD& port);

// The daemon's 16-bit message reference: its value now, incremented in the same step (wrapping
// at 65536). Starts at 0.
uint16_t TakeSmsMessageReference();

// Hands out the text in runs that fill one segment each: for GSM text a run's septets (two for
// an extension character) stay within the segment's capacity, for UCS-2 its code units do, and a
// surrogate pair is never split.
class SmsTextSegmenter {
public:
    SmsTextSegmenter(const char16_t* text, int length, int capacity, bool gsm)
        : m_text(text)
        , m_length(length)
        , m_capacity(capacity)
        , m_gsm(gsm)
    {
    }

    // S_OK with the next run; E_FAIL when no text is left (an empty text gives one empty run).
    HRESULT GetSegment(const char16_t*& run, int& runLength);

private:
    const char16_t* m_text;
    int m_length;
    int m_capacity;
    bool m_gsm;
    int m_position = 0;
    bool m_gaveEmpty = false;
};
