// The test relay's SMS sending; see MixedSmsSendApi.h.
#include "proj/mivreldaemon/MixedSmsSendApi.h"

#include "platform/radio/SmsLibrary.h"
#include "platform/radio/WapLibrary.h"
#include "utils/Gsm7BitCodec.h"
#include "utils/LogRecord.h"
#include "utils/SmsUserData.h"
#include "utils/TraceLog.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Sends SMS for the test relay by two routes: text in segments through the SMS library, binary
// data as one datagram through the WAP library. SendTextSmsMsg measures the text, builds one
// header, and then for each segment takes a run from SmsTextSegmenter, puts the segment number
// into the header and sends it. SendBinarySms needs a port and uses the WAP route, with a source
// port from FindFreeWapPort. A failure stops the sending, but segments already sent are not taken
// back.
constexpr int kMaxSegments = 255;
constexpr DWORD kMaxWapPort = 65535;

// Atomic because connection threads can send at the same time, and each call must take a number of
// its own.
std::atomic<uint32_t> g_nextReference { 0 };

void LogHresult(const char* function, const char* what, HRESULT hr)
{
    LogRecord(kTraceError, function, __LINE__, __FILE__)
        << what << "hr=" << LogHex { static_cast<uint32_t>(hr), 8 };
}

// Copies at most capacity - 1 units, so the field keeps its NUL.
template <std::size_t N> void CopyAddress(WCHAR (&field)[N], const std::u16string& number)
{
    const std::size_t count = std::min(number.size(), N - 1);
    std::copy_n(number.data(), count, field);
    field[count] = u'\0';
}

} // namespace

// Wraps from 65535 to 0. SendTextSmsMsg keeps only the low byte, so its references repeat after
// 256 messages.
uint16_t TakeSmsMessageReference() { return static_cast<uint16_t>(g_nextReference.fetch_add(1)); }

// Gives out the text piece by piece as pointers into the caller's buffer, which must therefore
// outlive the runs. Each call goes on from m_position and takes as many whole characters as fit.
// With a capacity of 153 and 152 used, a GSM character of weight 2 would make 154, so it opens the
// next run.
HRESULT SmsTextSegmenter::GetSegment(const char16_t*& run, int& runLength)
{
    // An empty text yields one empty run, so that an empty message can still be sent, and E_FAIL
    // after that. Other texts give E_FAIL as soon as they are used up.
    if (m_position >= m_length) {
        if (m_length != 0 || m_gaveEmpty)
            return E_FAIL;
        m_gaveEmpty = true;
        run = m_text;
        runLength = 0;
        return S_OK;
    }
    const Gsm7BitCodecImpl& codec = Gsm7BitCodecImpl::Instance();
    int end = m_position;
    int used = 0;
    while (end < m_length) {
        const char16_t c = m_text[end];
        // At least 1, so that a character for which the codec counts no septets still takes up
        // room.
        int weight = m_gsm ? std::max(1, codec.SeptetCount(c)) : 1;
        if (!m_gsm && c >= 0xD800 && c <= 0xDBFF && end + 1 < m_length)
            weight = 2; // a surrogate pair goes whole
        if (used + weight > m_capacity)
            break;
        used += weight;
        // Weight and units differ: a GSM character of weight 2 is two septets but one UTF-16 unit,
        // while weight 2 in UCS-2 is a surrogate pair and moves on by two.
        end += (!m_gsm && weight == 2) ? 2 : 1;
    }
    // Not even one character fits the capacity. Failing here keeps the caller from being handed
    // empty runs without progress.
    if (end == m_position)
        return E_FAIL;
    run = m_text + m_position;
    runLength = end - m_position;
    m_position = end;
    return S_OK;
}

HRESULT MixedSmsSendApi::SendTextSmsMsg(
    const std::u16string& number, int32_t port, int32_t length, const char16_t* text)
{
    SmsSegmentRecord segments;
    SmsSegmentInfo(segments, port, false, length, text, false);
    // The segment number is written to the header as a single byte, so 255 is the highest that
    // fits.
    if (segments.segmentCount > kMaxSegments)
        return kHresultTooManySegments;
    if (segments.encoding != kSmsEncodingGsm7Bit && segments.encoding != kSmsEncodingUcs2)
        return E_INVALIDARG;
    const bool gsm = segments.encoding == kSmsEncodingGsm7Bit;

    // The header as it goes into the message: its length byte, then the elements.
    TEXT_PROVIDER_SPECIFIC_DATA provider {};
    int sequenceIndex = -1;
    int elementBytes = 0;
    SmsUserDataHeader(provider.pbHeaderData + 1, SMS_MAX_HEADER_DATA_BYTES - 1, port, 0,
        TakeSmsMessageReference() & 0xFF, 8, segments.segmentCount, sequenceIndex, elementBytes);
    // The elements were written from byte 1, leaving byte 0 for their length. With 5 element
    // bytes, byte 0 becomes 5 and the size 6; a sequence index of 4, counted from the elements'
    // start, becomes 5 in the full header. Without elements the size stays 0.
    if (elementBytes > 0) {
        provider.pbHeaderData[0] = static_cast<BYTE>(elementBytes);
        provider.dwHeaderDataSize = static_cast<DWORD>(elementBytes + 1);
        if (sequenceIndex >= 0)
            ++sequenceIndex;
    }
    provider.dwMessageOptions = 0;
    provider.psMessageClass = PS_MESSAGE_CLASS1;
    provider.psReplaceOption = PSRO_NONE;

    SMS_ADDRESS destination {};
    // A leading 0 marks a national number; all others, even an empty one, go out as international.
    destination.smsatAddressType
        = (!number.empty() && number[0] == u'0') ? SMSAT_NATIONAL : SMSAT_INTERNATIONAL;
    CopyAddress(destination.ptsAddress, number);

    SMS_HANDLE handle = 0;
    HANDLE event = nullptr;
    HRESULT hr = SmsOpen(u"Microsoft Text SMS Protocol", SMS_MODE_SEND, &handle, &event);
    if (FAILED(hr)) {
        LogRecord(kTraceError, "MixedSmsSendApi::SendTextSmsMsg", __LINE__, __FILE__)
            << "SmsOpen() failed, "
            << "hr=" << LogHex { static_cast<uint32_t>(hr), 8 }
            << ", smsHandle=" << static_cast<uint32_t>(handle);
        return hr;
    }
    SmsTextSegmenter segmenter(text, length, segments.payloadPerSegment, gsm);
    for (int segment = 1; segment <= segments.segmentCount; ++segment) {
        // Only this byte differs between the segments' headers; the reference and count stay the
        // same so that the receiver can join them. A negative index means there is no sequence
        // byte to fill.
        if (sequenceIndex >= 0)
            provider.pbHeaderData[sequenceIndex] = static_cast<BYTE>(segment);
        const char16_t* run = nullptr;
        int runLength = 0;
        if (FAILED(segmenter.GetSegment(run, runLength))) {
            TraceA(kTraceError, "MixedSmsSendApi::SendTextSmsMsg", __LINE__, 1, 1,
                "seger.GetSegment() failed");
            // Set by hand because hr still holds the success of SmsOpen or of the previous send.
            hr = E_FAIL; // a message cut off is not sent
            break;
        }
        SMS_MESSAGE_ID id = 0;
        // The size is in bytes, two for each UTF-16 unit, for GSM text as well: a run of 70 units
        // is passed as 140.
        hr = SmsSendMessage(handle, nullptr, &destination, nullptr,
            reinterpret_cast<const BYTE*>(run), static_cast<DWORD>(runLength) * 2,
            reinterpret_cast<const BYTE*>(&provider), sizeof provider, gsm ? SMSDE_GSM : SMSDE_UCS2,
            SMS_OPTION_DELIVERY_NONE, &id);
        if (FAILED(hr)) {
            LogHresult("MixedSmsSendApi::SendTextSmsMsg", "SmsSendMessage() failed, ", hr);
            break;
        }
    }
    SmsClose(handle);
    return hr;
}

// Probes ports from 0 upwards by opening and closing each one; port is written only on success.
// The port is free again on return, so the caller has to open it itself and check that result. If
// none opens, the error of the last try is returned.
HRESULT FindFreeWapPort(DWORD& port)
{
    HRESULT hr = E_FAIL;
    for (DWORD candidate = 0; candidate <= kMaxWapPort; ++candidate) {
        WAP_HANDLE handle = 0;
        hr = WapOpen(WAP_LAYER_WDP, candidate, &handle, nullptr);
        if (SUCCEEDED(hr)) {
            WapClose(handle);
            port = candidate;
            return S_OK;
        }
    }
    LogHresult("FindFreeWapPort", "FindFreeWapPort() failed, ", hr);
    return hr;
}

HRESULT MixedSmsSendApi::SendBinarySmsMsgUsingWap(
    const std::u16string& number, int32_t port, int32_t length, const BYTE* bytes)
{
    DWORD localPort = 0;
    HRESULT hr = FindFreeWapPort(localPort);
    if (FAILED(hr))
        return hr;
    WAP_HANDLE handle = 0;
    hr = WapOpen(WAP_LAYER_WDP, localPort, &handle, nullptr);
    if (FAILED(hr)) {
        LogHresult("MixedSmsSendApi::SendBinarySmsMsgUsingWap", "WapOpen() failed, ", hr);
        return hr;
    }
    WDP_UNITDATA unit {};
    unit.base.wpiPrimitiveID = WAP_PRIMITIVE_ID_T_DUNITDATA;
    unit.base.wptPrimitiveType = WAP_PRIMITIVE_TYPE_REQUEST;
    // Tells WapSend which members of the structure below carry values.
    unit.dwValidFields = WDP_FIELD_SOURCEADDRESS | WDP_FIELD_SOURCEPORT
        | WDP_FIELD_DESTINATIONADDRESS | WDP_FIELD_DESTINATIONPORT | WDP_FIELD_USERDATA;
    unit.waSourceAddress.watAddressType = WAP_ADDRESS_TYPE_GSM_SMS;
    unit.dwSourcePort = localPort;
    unit.waDestinationAddress.watAddressType = WAP_ADDRESS_TYPE_GSM_SMS;
    CopyAddress(unit.waDestinationAddress.ptsAddress, number);
    unit.dwDestinationPort = static_cast<DWORD>(port);
    unit.pbUserData = bytes;
    // A negative length becomes 0; cast directly, -1 would turn into 4294967295.
    unit.dwUserDataSize = static_cast<DWORD>(std::max(0, length));
    hr = WapSend(handle, &unit.base);
    const HRESULT closed = WapClose(handle);
    // A failed close is returned in place of the result of WapSend.
    if (FAILED(closed)) {
        LogHresult("MixedSmsSendApi::SendBinarySmsMsgUsingWap", "WapClose() failed, ", closed);
        return closed;
    }
    return hr;
}

HRESULT SendBinarySms(const std::u16string& number, int32_t port, int32_t length, const BYTE* bytes)
{
    // Only -1 counts as having no port; 0 still takes the WAP route.
    if (port != -1)
        return MixedSmsSendApi().SendBinarySmsMsgUsingWap(number, port, length, bytes);
    TraceA(kTraceError, "SendBinarySms", __LINE__, 1, 1,
        "binary SMS without a port needs the radio sender, not carried");
    return E_NOTIMPL;
}
