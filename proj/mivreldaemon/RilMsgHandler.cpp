// The radio side of the daemon; see RilMsgHandler.h.
#include "proj/mivreldaemon/RilMsgHandler.h"

#include "platform/user/MessageQueue.h"
#include "platform/user/Window.h"
#include "platform/win/Errors.h"
#include "proj/mivreldaemon/SmsReceive.h"
#include "qzc/src/PushRegistry.h"
#include "utils/Exceptions.h"
#include "utils/Gsm7BitCodec.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"

#include <algorithm>
#include <memory>

namespace {

// The radio's "network out of order" error, named in the result trace.
constexpr HRESULT kRilNetworkOutOfOrder = static_cast<HRESULT>(0x81000447);

// The most septets the 256 body bytes hold.
constexpr int kMaxBodySeptets = kRilDeliverBodyBytes * 8 / 7;

// Stops at the first zero character or after kRilAddressChars, so an address field without a
// terminator is not read past its end.
std::u16string SenderOf(const RILADDRESS& address)
{
    std::u16string sender;
    for (int i = 0; i < kRilAddressChars && address.wszAddress[i]; ++i)
        sender.push_back(address.wszAddress[i]);
    // The plus is added only where it is missing: an international "49151" becomes "+49151", and
    // "+49151" stays as it is. Sender filters and the comparison of segments both see this form.
    if (address.dwType == RIL_ADDRTYPE_INTERNATIONAL && (sender.empty() || sender[0] != u'+'))
        sender.insert(sender.begin(), u'+');
    return sender;
}

// A length the radio gave, bounded by what its record holds; an over-long one is logged and
// read as far as the record goes.
int Bounded(DWORD given, int most, const char* what)
{
    // Compared as unsigned, so a length such as 0xFFFFFFFF is cut down to the limit instead of
    // turning into a negative int.
    if (given <= static_cast<DWORD>(most))
        return static_cast<int>(given);
    TraceA(kTraceWarn, "RilMsgHandler::ComposeMessage", __LINE__, 1, 1,
        "%s %u is beyond the record's %d, read as truncated", what, given, most);
    return most;
}

// Fills m_text for the two text alphabets, or m_binary and m_payload for everything else. The unit
// of cchMsgLength changes with the alphabet, so each case bounds it by its own limit.
void DecodeBody(const RILMESSAGE& message, SmsMsg& msg)
{
    const auto& in = message.msgInDeliver;
    switch (in.rmdDataCoding.dwAlphabet) {
    case RIL_DCSALPHABET_DEFAULT:
        // The limit is 256 * 8 / 7 = 292 septets, so a given length of 300 is read as 292.
        Gsm7BitCodecImpl::Instance().Decode(Bounded(in.cchMsgLength, kMaxBodySeptets, "septets"),
            in.rgbMsg, kRilDeliverBodyBytes, msg.m_text);
        break;
    case RIL_DCSALPHABET_UCS2:
        // Doubling after the bounding keeps the byte count even, which DecodeUcs2Bytes insists on,
        // and at most the size of the body.
        DecodeUcs2Bytes(in.rgbMsg,
            2 * Bounded(in.cchMsgLength, kRilDeliverBodyBytes / 2, "UCS-2 characters"), msg.m_text);
        break;
    default:
        msg.m_binary = true;
        msg.m_payload.Append(
            in.rgbMsg, Bounded(in.cchMsgLength, kRilDeliverBodyBytes, "body bytes"));
        break;
    }
}

} // namespace

RilMsgHandler::RilMsgHandler(DaemonState& state)
    : m_state(state)
{
}

RilMsgHandler::~RilMsgHandler()
{
    // The handle is null unless an Init attempt succeeded, so only an opened link is given back.
    if (m_ril)
        RIL_Deinitialize(m_ril);
}

void RilMsgHandler::Init(Initializer initialize)
{
    HRESULT hr = E_FAIL;
    for (int attempt = 1; attempt <= kInitAttempts; ++attempt) {
        // The handler's own address travels as the callback parameter and comes back in
        // NotifyCallback, so the object must outlive the link.
        hr = initialize(1, ResultCallback, NotifyCallback, RIL_NCLASS_MESSAGE,
            reinterpret_cast<DWORD_PTR>(this), &m_ril);
        if (SUCCEEDED(hr))
            return;
        // Clears whatever the failed call left in the handle, so that the destructor does not give
        // back a link that never opened.
        m_ril = nullptr;
        TraceA(kTraceError, "RilMsgHandler::Init", __LINE__, 1, 1,
            "RIL_Initialize(%d) failed, hr=%p, RIL_E_OPNOTALLOWED=%p", attempt,
            reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(hr))),
            reinterpret_cast<void*>(
                static_cast<uintptr_t>(static_cast<uint32_t>(RIL_E_OPNOTALLOWED))));
    }
    throw IOException(u"RIL_Initialize failed", hr);
}

// Only traces the outcome of a radio command; no state changes here. Codes other than OK and ERROR
// pass without a trace.
void RilMsgHandler::ResultCallback(DWORD code, HRESULT, const void* data, DWORD size, DWORD_PTR)
{
    HRESULT hr = S_OK;
    // The result is read only when the data is large enough to hold one; otherwise the trace shows
    // S_OK.
    if (data && size >= sizeof hr)
        hr = *static_cast<const HRESULT*>(data);
    // The step through uint32_t stops sign extension where pointers have 64 bits: 0x81000447 is
    // printed with those digits and no leading Fs.
    const auto asPointer = [](HRESULT value) {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
    };
    if (code == RIL_RESULT_OK) {
        TraceA(
            kTraceInfo, "RilMsgHandler::ResultCallback", __LINE__, 1, 1, "dwCode = RIL_RESULT_OK");
        TraceA(kTraceInfo, "RilMsgHandler::ResultCallback", __LINE__, 1, 1, "hresult = 0x%p",
            asPointer(hr));
    } else if (code == RIL_RESULT_ERROR) {
        TraceA(kTraceInfo, "RilMsgHandler::ResultCallback", __LINE__, 1, 1,
            "dwCode = RIL_RESULT_ERROR");
        TraceA(kTraceInfo, "RilMsgHandler::ResultCallback", __LINE__, 1, 1,
            "hresult = 0x%p, RIL_E_NETWKOUTOFORDER=0x%p", asPointer(hr),
            asPointer(kRilNetworkOutOfOrder));
    }
}

void RilMsgHandler::NotifyCallback(DWORD code, const void* data, DWORD size, DWORD_PTR parameter)
{
    if (code != RIL_NOTIFY_MESSAGE)
        return;
    auto* handler = reinterpret_cast<RilMsgHandler*>(parameter);
    // A missing or short record is not composed, but the event below is still set. The event comes
    // after composing so that the filter, once awake, finds the time stamp already noted.
    if (data && size >= sizeof(RILMESSAGE))
        CatchAtEdge("RilMsgHandler::NotifyCallback",
            [&] { handler->ComposeMessage(*static_cast<const RILMESSAGE*>(data)); });
    handler->m_arrived.SetEvent();
}

// Runs in three stages: parse the header and find the port, decide whether anyone wants the
// message, then store it and announce it. Each early return before AddSmsMsg leaves the store
// without this message.
void RilMsgHandler::ComposeMessage(const RILMESSAGE& message)
{
    const auto& in = message.msgInDeliver;
    const int headerLength = Bounded(in.cbHdrLength, kRilHeaderBytes, "header length");
    // Without a user-data header there is no port to route by.
    if (headerLength == 0)
        return;
    SmsUdhFields udh;
    if (ParseSmsUdh(in.rgbHdr, headerLength, udh) != S_OK) {
        TraceA(kTraceError, "RilMsgHandler::ComposeMessage", __LINE__, 1, 1,
            "ERROR: Parse UDH failed");
        return;
    }
    auto msg = std::make_unique<SmsMsg>();
    msg->m_dstPort = udh.dstPort;
    msg->m_srcPort = udh.srcPort;
    msg->m_reference = udh.reference;
    msg->m_referenceBits = udh.referenceBits;
    msg->m_totalSegments = udh.total;
    msg->m_sequence = udh.sequence;
    SetSmsTimeStamp(*msg, in.stSCReceiveTime);
    msg->m_sender = SenderOf(in.raOrigAddress);
    // Port, time stamp and sender are copied out because the message itself is moved into the
    // store below, while routing still needs them.
    const int32_t port = msg->m_dstPort;
    const int64_t timeStamp = msg->m_timeStamp;
    const std::u16string sender = msg->m_sender;
    // A port read from a header lies in 0..65535, so -1 cannot be a real one.
    if (port == -1)
        return;

    // A live listener is enough to keep the message. The push registry is asked only when there is
    // none, and the RunWmaTck setting only when the registry has no entry either.
    HWND window = nullptr;
    if (!m_state.listeners.FindLiveSmsListener(port, window)) {
        std::u16string filter, suite, vendor, midletClass;
        if (PushRegistry::Query(u"sms", AcpStringToWString(std::to_string(port)), filter, suite,
                vendor, midletClass)
            != S_OK) {
            if (GetSettingDword(u"RunWmaTck") == 0)
                return;
        } else if (!MatchSenderFilter(filter, sender)) {
            m_state.store.AddOnlyDaemonTimeStamp(timeStamp);
            return;
        }
    }

    // Decoded only once the message is wanted, but before AddSmsMsg, which compares the kind (text
    // or binary) of segments and joins their payloads.
    DecodeBody(message, *msg);
    bool complete = false;
    const int slot = m_state.store.AddSmsMsg(std::move(msg), complete);
    if (slot < 0) {
        // A full store: the SMS stays in the Inbox, announced to nobody.
        TraceA(kTraceWarn, "RilMsgHandler::ComposeMessage", __LINE__, 1, 1,
            "no free slot for the SMS to port %d, left to the Inbox", port);
        return;
    }
    // A waiting segment, such as 1 of 3, is noted as taken but announced to nobody; the segment
    // that completes the message does that.
    if (!complete) {
        m_state.store.AddOnlyDaemonTimeStamp(timeStamp);
        return;
    }

    // The push launch, the relay and the listener are all tried, and one success does not skip the
    // others. LaunchPushMidlet repeats the registry lookup and the filter check, so it also
    // answers 0 for a port that only has a listener.
    bool reached = LaunchPushMidlet(port, sender) == 1;
    if (m_state.relay.Deliver(port, slot))
        reached = true;
    // Looked up afresh, since a connection thread may have opened or removed a listener in the
    // meantime.
    if (m_state.listeners.FindLiveSmsListener(port, window)) {
        // Registering the same string gives the same message number in every process of the
        // session, so one lookup is kept for the life of the daemon.
        static const UINT notify = RegisterWindowMessageW(u"MivrelDaemon/MsgNotify");
        // The mask keeps the port out of the type bits: port 50000 (0xC350) gives 0x0200C350.
        if (PostMessageW(window, notify, kNotifyTypeBits | (static_cast<WPARAM>(port) & 0xFFFF), 0))
            reached = true;
        else {
            TraceA(kTraceError, "RilMsgHandler::ComposeMessage", __LINE__, 1, 1,
                "PostMessage to VM(hwnd=%p) failed, error=%d", static_cast<void*>(window),
                static_cast<int>(GetLastError()));
            // A post can also fail while the window exists, for instance on a full queue, and then
            // the listener stays. Removing it also discards the messages stored for its port, this
            // one included, which is why HasMsg is asked below.
            if (!IsWindow(window))
                m_state.listeners.RemoveSmsListener(port);
        }
    }
    std::string typeName;
    // A total of 0 or 1 means there were no earlier segments already noted as taken, so dropping
    // the stored copy loses nothing.
    if (!reached && udh.total <= 1) {
        m_state.store.RemoveMsg(slot); // left to the Inbox
        return;
    }
    // A joined message stays kept even when nobody was told: its earlier segments' Inbox copies
    // are already gone, so a later fetch is its only way out.
    if (m_state.store.HasMsg(slot, typeName))
        m_state.store.AddOnlyDaemonTimeStamp(timeStamp);
}
