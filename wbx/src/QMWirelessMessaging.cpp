// Receiving SMS through the daemon link, and the connection table the sender shares; see
// QMWirelessMessaging.h. One pending message at a time, kept with the handle that fetched it:
//
//   none --QmWmaGetReceivedMessageInfo(h)--> pending(h) --QmWmaReceiveMessage(h)--> none
//   pending(h) --QmWmaClose(h), WMA_SMS_Module_Uninit--> none
//
// The lock guards the table, the handle counter and the pending message; it is never held
// across a request to the daemon.
#include "wbx/src/QMWirelessMessaging.h"

#include "platform/user/MessageQueue.h"
#include "platform/win/ModuleState.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "vmservices/mvMedia.h"
#include "wbx/src/MivrelDaemonProxy.h"
#include "wbx/src/QmPushRegistry_Sms.h"
#include "wbx/src/SmsMsg.h"
#include "wbx/src/kjava/HostLink.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Keeps the table of open SMS connections and moves received messages from the daemon to the
// caller in two steps. Opening a server port reserves it in the table and then registers it at the
// daemon; the daemon's window message is later mapped from port back to handle and posted as an
// event. QmWmaGetReceivedMessageInfo then fetches the message and reports its lengths, and
// QmWmaReceiveMessage copies it out and frees it. WMA_SMS_Module_Init must run first, since it
// installs the message handler and resets the table. A connection with port kClientPort can only
// send and is never registered at the daemon.
constexpr int32_t kClientPort = -1;
constexpr WPARAM kSmsConnectionType = 2;

struct WmaState {
    std::mutex lock;
    std::map<int32_t, int32_t> connections; // handle -> local port, in handle order
    int32_t lastHandle = 0;
    std::unique_ptr<SmsMsg> pending;
    // Has a meaning only while pending is set; QmWmaClose and QmWmaReceiveMessage empty pending
    // without resetting this field.
    int32_t pendingHandle = 0;
    UINT notifyMessage = 0;
    // Atomic because WmaSetEventPoster and WmaPostEvent use it without taking the lock.
    std::atomic<WmaEventPoster> poster { nullptr };
};

WmaState& State() { return platform::win::Module<WmaState>(); }

void ResetWmaForTests()
{
    WmaState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.connections.clear();
    state.lastHandle = 0;
    state.pending.reset();
    state.pendingHandle = 0;
    state.poster = nullptr;
}

MIVREL_TEST_RESET(Services, ResetWmaForTests);

void LogProxyFailure(const char* function, const char* text, const HresultException& e)
{
    TraceW(kTraceError, function, __LINE__, 1, 1, u"%S, Caught exception(%S) what=%s", text,
        ExceptionTypeName(typeid(e)).c_str(), e.GetMessage().c_str());
}

void SplitTimeStamp(int64_t timeStamp, QmtWmaMessage& info)
{
    info.timeStampPresent = 1;
    // The cast to unsigned makes the shift a plain move of bits. For example 5000000000 is 1 *
    // 2^32 + 705032704, so high is 1 and low is 705032704.
    info.timeStampHigh = static_cast<int32_t>(static_cast<uint64_t>(timeStamp) >> 32);
    info.timeStampLow = static_cast<int32_t>(static_cast<uint64_t>(timeStamp) & 0xFFFFFFFFu);
}

std::string SenderUrl(const SmsMsg& message)
{
    std::string narrow;
    WStringToAcpString(message.FormatSenderUrl(), narrow);
    return narrow;
}

// Leading decimal digits of a port text; -1 when there are none.
int32_t LeadingPort(const std::u16string& text)
{
    if (text.empty() || text[0] < u'0' || text[0] > u'9')
        return -1;
    int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        // Stops growing at INT32_MAX, and the 64-bit intermediate cannot overflow on the way:
        // "5000" gives 5000, while "99999999999" gives 2147483647.
        value = std::min<int64_t>(value * 10 + (c - u'0'), INT32_MAX);
    }
    return static_cast<int32_t>(value);
}

} // namespace

bool WmaRestrictedPortCheck(int32_t port)
{
    static constexpr int32_t kRestricted[] = { 2805, 2923, 2948, 2949, 5502, 5503, 5508, 5511, 5512,
        9200, 9201, 9202, 9203, 9207, 49996, 49999 };
    return std::find(std::begin(kRestricted), std::end(kRestricted), port) != std::end(kRestricted);
}

void WmaSetEventPoster(WmaEventPoster poster) { State().poster = poster; }

int32_t WmaPostEvent(int32_t kind, int32_t handle)
{
    // Loaded once into a local, so the pointer tested is also the one called, even if the poster
    // is changed meanwhile.
    WmaEventPoster poster = State().poster.load();
    return poster ? poster(kind, handle, 0) : AMWmaEventPost(kind, handle, 0);
}

// Copies the port out under the lock, so callers can go on to the daemon without holding it. The
// port is left unchanged when the handle is unknown.
bool WmaFindConnectionPort(int32_t handle, int32_t& port)
{
    WmaState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    auto found = state.connections.find(handle);
    if (found == state.connections.end())
        return false;
    port = found->second;
    return true;
}

int32_t QmWmaOpen(const char* url, int32_t urlLength, int32_t* handle)
{
    const std::u16string text = Utf8ToWString(url, urlLength);
    ConnectionUrl parsed;
    try {
        parsed.Parse(text);
    } catch (const HresultException& e) {
        LogRecord record(kTraceError, "QmWmaOpen", __LINE__, __FILE__);
        record << "connUrl.Parse(" << text << ") failed, caught " << e.GetMessage();
        return QM_WMA_ERROR_IO_ERROR;
    }

    int32_t port = kClientPort;
    // A URL without a host opens a server connection and needs a usable port. One with a host is a
    // client connection and keeps kClientPort, so its port is not checked here.
    if (parsed.m_host.empty()) {
        port = LeadingPort(parsed.m_port);
        if (port < 0 || WmaRestrictedPortCheck(port)) {
            TraceA(kTraceWarn, "QmWmaOpen", __LINE__, 1, 1,
                "exit with QM_WMA_ERROR_CONNECTION_CANT_CREATE, nLocalPort=%d", port);
            return QM_WMA_ERROR_CONNECTION_CANT_CREATE;
        }
    }

    WmaState& state = State();
    int32_t opened = 0;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        // Only a server port is one of a kind; any number of client connections may send.
        if (port != kClientPort) {
            // The search and the insertion below happen under one lock, so two threads opening the
            // same port cannot both find it free.
            for (const auto& [h, p] : state.connections) {
                if (p == port) {
                    TraceA(kTraceWarn, "QmWmaOpen", __LINE__, 1, 1,
                        "return QM_WMA_ERROR_IO_ERROR, port %d is alreay opened", port);
                    return QM_WMA_ERROR_IO_ERROR;
                }
            }
        }
        // Counting starts at 1, so 0 is free to mean "no connection" in
        // OnMivrelDaemon_MsgArrivedNotify.
        opened = ++state.lastHandle;
        state.connections[opened] = port;
    }

    if (port != kClientPort) {
        try {
            // The daemon gets the VM window along with the port, as the place to announce arriving
            // messages. A client connection skips this and does not start the daemon.
            MivrelDaemonProxy::GetInstance()->OpenListener(port, HostGetVmWindow());
        } catch (const HresultException& e) {
            LogProxyFailure("QmWmaOpen", "daemonProxy.OpenListener() failed", e);
            // The port is not registered at the daemon: it must not stay taken here.
            std::lock_guard<std::mutex> hold(state.lock);
            state.connections.erase(opened);
            return QM_WMA_ERROR_IO_ERROR;
        }
    }
    *handle = opened;
    return 0;
}

int32_t QmWmaClose(int32_t handle)
{
    int32_t port = 0;
    if (!WmaFindConnectionPort(handle, port)) {
        TraceA(kTraceWarn, "QmWmaClose", __LINE__, 1, 1,
            "QM_WMA_ERROR_IO_ERROR: cannot find qmHandle %d", handle);
        return QM_WMA_ERROR_IO_ERROR;
    }
    if (port != kClientPort) {
        // The daemon is told before the table changes. If that fails, the entry stays, the handle
        // remains valid and the close can be tried again.
        try {
            MivrelDaemonProxy::GetInstance()->CloseListener(port);
        } catch (const HresultException& e) {
            LogProxyFailure("QmWmaClose", "MivrelDaemonProxy.CloseListener() failed", e);
            return QM_WMA_ERROR_IO_ERROR;
        }
    }
    WmaState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.connections.erase(handle);
    // A message left pending by a closed connection would make QmWmaGetReceivedMessageInfo fail
    // for every other connection. A message fetched by another handle is kept.
    if (state.pending && state.pendingHandle == handle)
        state.pending.reset();
    return 0;
}

int32_t QmWmaIsPermittedToReceive(int32_t handle)
{
    int32_t port = 0;
    if (!WmaFindConnectionPort(handle, port)) {
        TraceA(kTraceError, "QmWmaIsPermittedToReceive", __LINE__, 1, 1,
            "Error: cannot find qmHandle %d", handle);
        return 0;
    }
    return port != kClientPort ? 1 : 0;
}

int32_t QmWmaGetReceivedMessageInfo(int32_t handle, QmtWmaMessage* info)
{
    int32_t port = 0;
    if (!WmaFindConnectionPort(handle, port)) {
        TraceA(kTraceWarn, "QmWmaGetReceivedMessageInfo", __LINE__, 1, 1,
            "QM_WMA_ERROR_IO_ERROR: cannot find qmHandle %d", handle);
        return QM_WMA_ERROR_IO_ERROR;
    }
    if (port == kClientPort) {
        TraceA(kTraceWarn, "QmWmaGetReceivedMessageInfo", __LINE__, 1, 1,
            "QM_WMA_ERROR_NOT_PERMITTED");
        return QM_WMA_ERROR_NOT_PERMITTED;
    }
    WmaState& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        // There is one place for a pending message across all connections. It is checked before
        // the request because RecvMsg takes the message out of the daemon, and there would be
        // nowhere to keep it.
        if (state.pending) {
            TraceA(kTraceError, "QmWmaGetReceivedMessageInfo", __LINE__, 1, 1,
                "m_RecvMsg is not NULL(%p), it has to be deleted in last calling of "
                "QmWmaReceiveMessage",
                static_cast<void*>(state.pending.get()));
            return QM_WMA_ERROR_IO_ERROR;
        }
    }

    // Held locally until the caller's structure is filled, so a failed or empty fetch leaves the
    // pending state as it was.
    auto message = std::make_unique<SmsMsg>();
    try {
        if (!MivrelDaemonProxy::GetInstance()->RecvMsg(port, *message))
            return QM_WMA_ERROR_NO_DATA_RECEIVED;
    } catch (const HresultException& e) {
        LogProxyFailure("QmWmaGetReceivedMessageInfo", "daemonProxy RecvMsg failed", e);
        return QM_WMA_ERROR_IO_ERROR;
    }

    info->type = message->m_binary ? QM_WMA_MESSAGE_BINARY : QM_WMA_MESSAGE_TEXT;
    SplitTimeStamp(message->m_timeStamp, *info);
    // Length in bytes of the sender URL after conversion to the ANSI code page.
    // QmWmaReceiveMessage builds the same string again, so the two agree.
    info->addressLength = static_cast<int32_t>(SenderUrl(*message).size());
    // Only the length that fits the type is written: bytes for a binary payload, char16_t units
    // for text.
    if (message->m_binary)
        info->payloadLength = message->m_payload.GetSize();
    else
        info->textLength = static_cast<int32_t>(message->m_text.size());

    std::lock_guard<std::mutex> hold(state.lock);
    state.pending = std::move(message);
    state.pendingHandle = handle;
    return 0;
}

int32_t QmWmaReceiveMessage(int32_t handle, QmtWmaMessage* message)
{
    int32_t port = 0;
    if (!WmaFindConnectionPort(handle, port)) {
        TraceA(kTraceWarn, "QmWmaReceiveMessage", __LINE__, 1, 1,
            "QM_WMA_ERROR_IO_ERROR: cannot find qmHandle %d", handle);
        return QM_WMA_ERROR_IO_ERROR;
    }
    if (port == kClientPort) {
        TraceA(kTraceError, "QmWmaReceiveMessage", __LINE__, 1, 1,
            "return QM_WMA_ERROR_NO_DATA_RECEIVED, nLocalPort(%d) is not Listener", port);
        return QM_WMA_ERROR_NO_DATA_RECEIVED;
    }
    WmaState& state = State();
    std::unique_ptr<SmsMsg> pending;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        // Another connection's message stays for the connection that fetched it.
        if (!state.pending || state.pendingHandle != handle) {
            TraceA(kTraceError, "QmWmaReceiveMessage", __LINE__, 1, 1,
                "return QM_WMA_ERROR_NO_DATA_RECEIVED, m_RecvMsg==NULL");
            return QM_WMA_ERROR_NO_DATA_RECEIVED;
        }
        // Moved out under the lock and copied after it is released. From here on the message is
        // consumed: whatever does not fit the caller's buffers is freed with it on return.
        pending = std::move(state.pending);
    }

    message->type = pending->m_binary ? QM_WMA_MESSAGE_BINARY : QM_WMA_MESSAGE_TEXT;
    SplitTimeStamp(pending->m_timeStamp, *message);
    const std::string address = SenderUrl(*pending);
    // On input the length fields give the room in the caller's buffers. They are not updated, and
    // no terminator is added to the copied address.
    if (message->address && message->addressLength > 0)
        std::memcpy(message->address, address.data(),
            std::min<std::size_t>(
                address.size(), static_cast<std::size_t>(message->addressLength)));
    // Never more than the message holds, whatever room the caller gives.
    if (pending->m_binary) {
        const int32_t n = std::min(message->payloadLength, pending->m_payload.GetSize());
        if (message->payload && n > 0)
            std::memcpy(
                message->payload, pending->m_payload.GetData(), static_cast<std::size_t>(n));
    } else {
        // Counted in char16_t units, and doubled to bytes only for the copy: room for 10 with a
        // text of 25 copies 10 units, or 20 bytes. A zero or negative length copies nothing.
        const int32_t n
            = std::min(message->textLength, static_cast<int32_t>(pending->m_text.size()));
        if (message->text && n > 0)
            std::memcpy(message->text, pending->m_text.data(),
                sizeof(char16_t) * static_cast<std::size_t>(n));
    }
    return 0;
}

LRESULT OnMivrelDaemon_MsgArrivedNotify(UINT, WPARAM wParam, LPARAM)
{
    // The bits from 24 up hold the connection type and the low 16 bits the port: 0x02001388 is
    // type 2 and port 0x1388 = 5000. Notifications of another type are ignored.
    if ((wParam >> 24) != kSmsConnectionType)
        return 0;
    const int32_t port = static_cast<int32_t>(wParam & 0xFFFF);
    int32_t handle = 0;
    {
        WmaState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        for (const auto& [h, p] : state.connections) {
            // Client entries hold -1 and cannot match, since the masked port lies between 0 and
            // 65535.
            if (p == port) {
                handle = h;
                break;
            }
        }
    }
    if (handle == 0) {
        TraceA(kTraceWarn, "OnMivrelDaemon_MsgArrivedNotify", __LINE__, 1, 1, "Cannot find port=%d",
            port);
        return 0;
    }
    // Posted after the lock is released. The mutex is not recursive, so an event poster that
    // called back into these functions would otherwise block on it.
    WmaPostEvent(AM_WMA_EVENT_MESSAGE_ARRIVED, handle);
    return 0;
}

void WMA_SMS_Module_Init()
{
    WmaState& state = State();
    // The system returns the same number for the same text in every process, which lets the daemon
    // and this host agree on the message without a fixed value. 0 means that registration failed,
    // and then no handler is added.
    const UINT message = RegisterWindowMessageW(u"MivrelDaemon/MsgNotify");
    {
        // The table and the counter are reset before the handler is installed, so the first
        // notification already meets the new state.
        std::lock_guard<std::mutex> hold(state.lock);
        state.notifyMessage = message;
        state.connections.clear();
        state.lastHandle = 0;
        state.pending.reset();
    }
    if (message != 0)
        HostAddVmMessageHandler(message, OnMivrelDaemon_MsgArrivedNotify);
}

void WMA_SMS_Module_Uninit()
{
    WmaState& state = State();
    // The ports are collected under the lock and closed after it is released, since each
    // CloseListener waits for a reply from the daemon.
    std::vector<int32_t> serverPorts;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        state.pending.reset();
        for (const auto& [h, p] : state.connections)
            if (p != kClientPort)
                serverPorts.push_back(p);
    }
    // A daemon that is gone holds no listener: it is not started only to be told so.
    if (!serverPorts.empty() && MivrelDaemonProxy::IsDaemonStarted()) {
        // A failure is only logged, so shutdown goes on and the table is cleared below in either
        // case.
        try {
            MivrelDaemonProxy* proxy = MivrelDaemonProxy::GetInstance();
            for (int32_t port : serverPorts)
                proxy->CloseListener(port);
        } catch (const HresultException& e) {
            LogRecord record(kTraceError, "WMA_SMS_Module_Uninit", __LINE__, __FILE__);
            record << "daemonProxy.CloseListener() failed, caught " << e.GetMessage();
        }
    }
    std::lock_guard<std::mutex> hold(state.lock);
    state.connections.clear();
}
