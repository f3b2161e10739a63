// Sending one SMS over the radio interface; see RilMsgSender.h.
#include "wbx/src/RilMsgSender.h"

#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Sync.h"
#include "utils/Exceptions.h"
#include "utils/Gsm7BitCodec.h"
#include "utils/SmsUserData.h"
#include "utils/TraceLog.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr DWORD kRilPorts = 15;
// A radio that does not answer a segment in this time has lost it.
constexpr DWORD kResultWaitMs = 60000;
constexpr HRESULT kTooManySegments = static_cast<HRESULT>(0x82000100);
constexpr int kMaxSegments = 255;
// Negative like the idle value -1 but distinct from it, and no answer can match either, because
// ResultCallback drops command ids of 0 and below.
constexpr HRESULT kCommandPending = -2;

// Shared by every sender in the module, hence the atomics: senders on different threads draw
// references from the one counter.
struct SenderState {
    std::atomic<uint16_t> reference { 0 };
    std::atomic<DWORD> resultWaitMs { kResultWaitMs };
};

SenderState& State() { return platform::win::Module<SenderState>(); }

void ResetSenderForTests()
{
    State().reference = 0;
    State().resultWaitMs = kResultWaitMs;
}

MIVREL_TEST_RESET(Services, ResetSenderForTests);

void* Hex(HRESULT hr)
{
    // The step through uint32_t stops a negative HRESULT from being sign-extended on a 64-bit
    // build: 0x80004005 prints with leading zeros, not as FFFFFFFF80004005.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(hr)));
}

} // namespace

// fetch_add returns the old value, so the first message gets 1; after 65535 the count wraps to 0.
uint16_t NextSmsReference()
{
    // One counter for every message of the process, so that two long messages to one recipient
    // never share a reference.
    return static_cast<uint16_t>(State().reference.fetch_add(1) + 1);
}

void RilMsgSender::SetResultWaitForTests(DWORD waitMs) { State().resultWaitMs = waitMs; }

// The event is auto-reset, so one SetEvent releases one wait and leaves nothing behind for the
// next segment.
RilMsgSender::RilMsgSender()
    : m_resultEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    if (!m_resultEvent.IsValid())
        throw IOException(u"CreateEvent() failed", static_cast<LONG>(GetLastError()));
    HRESULT hr = E_FAIL;
    for (DWORD index = 1; index <= kRilPorts; ++index) {
        // The object's own address is the callback parameter, so the sender must stay at that
        // address until RIL_Deinitialize.
        hr = RIL_Initialize(
            index, ResultCallback, nullptr, 0, reinterpret_cast<DWORD_PTR>(this), &m_ril);
        if (SUCCEEDED(hr))
            return;
        TraceA(kTraceError, "RilMsgSender::RilMsgSender", __LINE__, 1, 1,
            "RIL_Initialize(%d) failed, hr=%p, RIL_E_OPNOTALLOWED=%p", static_cast<int>(index),
            Hex(hr), Hex(RIL_E_OPNOTALLOWED));
    }
    m_ril = nullptr;
    throw IOException(u"RIL_Initialize failed", hr);
}

RilMsgSender::~RilMsgSender()
{
    if (m_ril)
        RIL_Deinitialize(m_ril);
}

void RilMsgSender::ResultCallback(
    DWORD code, HRESULT commandId, const void* data, DWORD dataSize, DWORD_PTR parameter)
{
    auto* sender = reinterpret_cast<RilMsgSender*>(parameter);
    if (!sender || commandId <= 0)
        return;
    // E_FAIL stands for every code other than the two handled below, and for an error whose data
    // is too short to hold an HRESULT.
    HRESULT result = E_FAIL;
    if (code == RIL_RESULT_OK) {
        result = S_OK;
        TraceA(kTraceInfo, "RilMsgSender::ResultCallback", __LINE__, 1, 1,
            "dwCode== RIL_RESULT_OK, sentResult=%p", Hex(result));
    } else if (code == RIL_RESULT_ERROR) {
        if (data && dataSize >= sizeof result)
            std::memcpy(&result, data, sizeof result);
        TraceA(kTraceWarn, "RilMsgSender::ResultCallback", __LINE__, 1, 1,
            "dwCode== RIL_RESULT_ERROR, sentResult=%p, RIL_E_NETWKTEMPFAILURE=%p", Hex(result),
            Hex(RIL_E_NETWKTEMPFAILURE));
    }
    std::lock_guard<std::mutex> hold(sender->m_lock);
    if (sender->m_awaitedCommand == kCommandPending) {
        sender->m_earlyResults[commandId] = result; // RIL_SendMsg has not returned it yet
        return;
    }
    // Drops the late answer of a segment that has already timed out: by then m_awaitedCommand is
    // -1 or the id of a later segment.
    if (commandId != sender->m_awaitedCommand)
        return;
    sender->m_sentResult = result;
    sender->m_awaitedCommand = -1; // a second answer for the command changes nothing
    SetEvent(sender->m_resultEvent.Get());
}

// For a number such as "0123", the first failure switches the address type from UNKNOWN to
// NATIONAL and the next failure switches it back. Other numbers leave the setting alone.
void RilMsgSender::ToggleNational(const std::u16string& number)
{
    if (number.empty() || number[0] != u'0')
        return;
    m_nationalNumCtrl = m_nationalNumCtrl ? 0 : 1;
    TraceA(kTraceWarn, "RilMsgSender::SendMsg", __LINE__, 1, 1,
        "RIL_SendMsg() failed in national region, need to be retried. m_nationalNumCtrl(%ld)",
        static_cast<long>(m_nationalNumCtrl));
}

// Sends one segment and blocks until its answer, a failed RIL_SendMsg or the timeout. There is one
// set of wait fields per sender, so only one segment may be under way on it at a time.
HRESULT RilMsgSender::SendSegment(RILMESSAGE& message, int segment)
{
    // An answer can arrive just after the previous wait timed out but before that wait was marked
    // as over. It leaves the event set, and without this reset the next segment would return at
    // once with no answer of its own.
    ResetEvent(m_resultEvent.Get());
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_sentResult = E_FAIL;
        // Must be set before RIL_SendMsg, since the callback may run before that call returns. If
        // the answer for id 7 comes first, it is stored under 7 and found below once the call
        // returns 7.
        m_awaitedCommand = kCommandPending;
        m_earlyResults.clear();
    }
    const HRESULT command = RIL_SendMsg(m_ril, &message, 0);
    bool answered = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A failed call also ends the pending state here, so later answers are no longer
        // collected.
        m_awaitedCommand = command < 0 ? -1 : command;
        auto early = m_earlyResults.find(command);
        if (early != m_earlyResults.end()) {
            m_sentResult = early->second;
            m_awaitedCommand = -1;
            answered = true;
        }
        m_earlyResults.clear();
    }
    if (command < 0) {
        TraceA(kTraceError, "RilMsgSender::SendMsg", __LINE__, 1, 1,
            "RIL_SendMsg() failed, hr = 0x%p", Hex(command));
        return command;
    }
    // The early path in ResultCallback does not signal the event, so waiting after an early answer
    // would run into the timeout.
    const DWORD waited = answered
        ? WAIT_OBJECT_0
        : WaitForSingleObject(m_resultEvent.Get(), State().resultWaitMs.load());
    std::lock_guard<std::mutex> hold(m_lock);
    // The timeout wins even if the answer slipped in between the end of the wait and this lock.
    if (waited != WAIT_OBJECT_0) {
        m_awaitedCommand = -1;
        m_sentResult = HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    }
    TraceA(FAILED(m_sentResult) ? kTraceError : kTraceInfo, "RilMsgSender::SendMsg", __LINE__, 1, 1,
        FAILED(m_sentResult) ? "RIL_SendMsg(curSeg=%d) failed, hr=%p"
                             : "RIL_SendMsg(curSeg=%d) succeeded, hr=%p",
        segment, Hex(m_sentResult));
    return m_sentResult;
}

// `length` counts bytes of `payload` when binary and UTF-16 units of `text` otherwise. Segments go
// out strictly one after another and the first failure ends the message; those already accepted
// are not taken back, so calling again sends them a second time.
HRESULT RilMsgSender::SendMsg(const std::u16string& number, int32_t port, bool binary,
    int32_t length, const BYTE* payload, const char16_t* text, int* segmentsAccepted)
{
    if (segmentsAccepted)
        *segmentsAccepted = 0;
    SmsSegmentRecord info;
    SmsSegmentInfo(info, port, binary, length, text, false);
    // The sequence number is written into a single header byte, so 255 is the highest it can
    // reach.
    if (info.segmentCount > kMaxSegments)
        return kTooManySegments;

    auto message = std::make_unique<RILMESSAGE>();
    std::memset(message.get(), 0, sizeof(RILMESSAGE));
    RILMESSAGE& m = *message;
    auto& out = m.msgOutSubmit;
    m.cbSize = sizeof(RILMESSAGE);
    m.dwType = RIL_MSGTYPE_OUT_SUBMIT;
    out.raDestAddress.cbSize = sizeof out.raDestAddress;
    out.raDestAddress.dwParams = 7;
    if (!number.empty() && number[0] == u'+')
        out.raDestAddress.dwType = RIL_ADDRTYPE_INTERNATIONAL;
    else
        out.raDestAddress.dwType
            = m_nationalNumCtrl == 1 ? RIL_ADDRTYPE_NATIONAL : RIL_ADDRTYPE_UNKNOWN;
    out.raDestAddress.dwNumPlan = RIL_NUMPLAN_TELEPHONE;
    // Copies at most kRilAddressChars - 1 characters, so the zero left by the memset ends the
    // text; a longer number is cut.
    std::copy_n(number.data(), std::min<std::size_t>(number.size(), kRilAddressChars - 1),
        out.raDestAddress.wszAddress);
    out.dwProtocolID = 1;
    out.rmdDataCoding.cbSize = 32;
    out.rmdDataCoding.dwParams = 9;
    out.rmdDataCoding.dwType = 1;
    out.rmdDataCoding.dwAlphabet = static_cast<DWORD>(info.encoding);

    int sequenceIndex = -1, headerBytes = 0;
    // The header is built once for the whole message. sequenceIndex gives the place of the
    // sequence byte, which the loop rewrites for each segment; it stays negative when there is
    // none.
    SmsUserDataHeader(out.rgbHdr, kRilHeaderBytes, port, 0, NextSmsReference() & 0xFF, 8,
        info.segmentCount, sequenceIndex, headerBytes);
    out.cbHdrLength = static_cast<DWORD>(headerBytes);
    m.dwParams = headerBytes ? 0x0D80CA26 : 0x0980CA26;
    m.dwFlags = headerBytes ? RIL_MSGFLAG_HEADER : 0;

    const Gsm7BitCodecImpl& codec = Gsm7BitCodecImpl::Instance();
    HRESULT result = S_OK;
    int sent = 0;
    for (int segment = 1; segment <= info.segmentCount; ++segment) {
        if (sequenceIndex >= 0)
            out.rgbHdr[sequenceIndex] = static_cast<BYTE>(segment);
        int n = std::min(length - sent, info.payloadPerSegment);
        // `body` writes straight into the message's own buffer, and Resize(0) makes each segment
        // start at its front again.
        RefStaticByteArray body(out.rgbMsg, kRilSubmitBodyBytes);
        body.Resize(0);
        if (binary) {
            body.Append(payload + sent, n);
            out.cchMsgLength = static_cast<DWORD>(n);
        } else if (info.encoding == kSmsEncodingGsm7Bit) {
            // Septets, an extension character taking two and never split from its escape.
            int septets = 0;
            // Counts characters afresh, because the limit is in septets. With a limit of 153 and
            // 152 already used, a two-septet character would make 154, so it moves to the next
            // segment. SmsSegmentInfo must split by the same rule, or the loop would end before
            // the text does.
            n = 0;
            while (sent + n < length
                && septets + codec.SeptetCount(text[sent + n]) <= info.payloadPerSegment)
                septets += codec.SeptetCount(text[sent + n++]);
            int encoded = 0;
            Gsm7BitEncode(text + sent, n, body, encoded);
            out.cchMsgLength = static_cast<DWORD>(encoded);
        } else {
            RefStaticWString chars(const_cast<char16_t*>(text + sent), n, n);
            WriteUcs2Text(chars, body);
            // Counts UTF-16 units, not bytes: 70 characters give 70, though they fill 140 bytes.
            out.cchMsgLength = static_cast<DWORD>(n);
        }
        result = SendSegment(m, segment);
        if (FAILED(result)) {
            ToggleNational(number);
            return result;
        }
        if (segmentsAccepted)
            ++*segmentsAccepted;
        sent += n;
    }
    return result;
}
