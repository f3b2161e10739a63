// The daemon link's client side; see MivrelDaemonProxy.h.
#include "wbx/src/MivrelDaemonProxy.h"

#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Sync.h"
#include "utils/DataInputStream.h"
#include "utils/DataOutputStream.h"
#include "utils/Exceptions.h"
#include "utils/LaunchProcess.h"
#include "utils/OutputStreams.h"
#include "utils/SocketInputStream.h"
#include "utils/SocketOutputStream.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "utils/WinHandle.h"
#include "wbx/src/QmPushRegistry_Sms.h"
#include "wbx/src/SmsMsg.h"

#include <initializer_list>
#include <memory>
#include <mutex>

namespace {

// Finds or starts the daemon process, connects a socket to it and runs SMS requests over that
// socket as request/reply pairs. GetInstance decides whether the kept proxy can still be used; the
// constructor launches the daemon if needed, waits for it, reads the published address and
// connects. The requests run inside Exchange, which takes the same lock as GetInstance and marks
// the proxy broken when anything throws on the way. Negative reply codes are judged after Exchange
// has returned, so a refusal by the daemon leaves the link usable.
constexpr LONG kErrorBadFormat = 11;
constexpr const char16_t* kStartedEventName = u"MivrelDaemonStartedEvent";
// A cold daemon needs this long before it publishes its port.
constexpr DWORD kDaemonStartWaitMs = 5000;

constexpr BYTE kConnTypeSms = 2;
constexpr BYTE kSubOpenListener = 1;
constexpr BYTE kSubCloseListener = 2;
constexpr BYTE kSubRecvMsg = 3;
constexpr BYTE kSubFindMsgByPort = 5;

// The process's proxy; `lock` keeps one request (and one replacement) at a time.
struct ProxyState {
    // Recursive, so a thread that already holds it can enter GetInstance or Exchange again without
    // blocking itself.
    std::recursive_mutex lock;
    std::unique_ptr<MivrelDaemonProxy> proxy;
};

ProxyState& State() { return platform::win::Module<ProxyState>(); }

void ResetDaemonProxyForTests()
{
    ProxyState& state = State();
    std::lock_guard<std::recursive_mutex> hold(state.lock);
    state.proxy.reset();
}

MIVREL_TEST_RESET(Services, ResetDaemonProxyForTests);

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

void SendRequest(SOCKET socket, BYTE sub, std::initializer_list<int32_t> arguments)
{
    SocketOutputStream raw(socket);
    BufferedOutputStream buffered(raw);
    DataOutputStream out(buffered);
    out.PutByte(kConnTypeSms).PutByte(sub);
    for (int32_t argument : arguments)
        out.PutLong(argument);
    // The caller goes straight on to read the reply, so the request must have left the buffer by
    // now; otherwise both sides would wait for each other.
    buffered.Flush();
}

} // namespace

bool MivrelDaemonProxy::IsDaemonStarted()
{
    // CreateEventW opens the event if the name exists and then sets ERROR_ALREADY_EXISTS, which is
    // what tells the two cases apart. An event that this probe had to create goes away again when
    // the handle closes on return.
    WinHandle event(CreateEventW(nullptr, TRUE, FALSE, kStartedEventName));
    return event.IsValid() && GetLastError() == ERROR_ALREADY_EXISTS;
}

MivrelDaemonProxy* MivrelDaemonProxy::GetInstance()
{
    ProxyState& state = State();
    std::lock_guard<std::recursive_mutex> hold(state.lock);
    const bool started = IsDaemonStarted();
    // A missing event means the process behind the socket is gone, so the proxy is dropped even if
    // no request has failed yet.
    if (state.proxy && !started) {
        TraceA(kTraceError, "MivrelDaemonProxy::GetInstance", __LINE__, 1, 1,
            "Daemon is killed by unknown reason. So we have to re-launch it again!!");
        state.proxy.reset();
    } else if (state.proxy && state.proxy->IsBroken()) {
        state.proxy.reset();
    }
    // If the constructor throws, state.proxy stays empty and the next call tries the start and the
    // connect again.
    if (!state.proxy)
        state.proxy.reset(new MivrelDaemonProxy());
    return state.proxy.get();
}

MivrelDaemonProxy::MivrelDaemonProxy()
{
    WinHandle event(CreateEventW(nullptr, TRUE, FALSE, kStartedEventName));
    // Read at once, before another API call can overwrite it: the value is both the failure code
    // and the sign that the event was there already.
    const DWORD created = GetLastError();
    if (!event.IsValid())
        throw IOException(u"CreateEvent(MivrelDaemonStartedEvent) failed", created);
    if (created != ERROR_ALREADY_EXISTS) {
        TraceA(kTraceWarn, "MivrelDaemonProxy::MivrelDaemonProxy", __LINE__, 1, 1,
            "Launch Daemon Process, because hMivrelDaemonStartedEvent isn't existed before, "
            "dwErr=%d",
            static_cast<int>(created));
        const std::u16string program
            = SoftwareReg::GetString(u"Mivrel_Dir") + u"\\MivrelDaemon.exe";
        if (!LaunchProcess(program, u""))
            throw IOException(u"Cannot find MivrelDaemon.exe", static_cast<LONG>(GetLastError()));
        // The handle made above must stay open until here, since it is the object being waited on.
        // It is a manual-reset event, so this wait does not clear the signal for others.
        const DWORD waited = WaitForSingleObject(event.Get(), kDaemonStartWaitMs);
        if (waited != WAIT_OBJECT_0) {
            TraceA(kTraceError, "MivrelDaemonProxy::MivrelDaemonProxy", __LINE__, 1, 1,
                "WaitForSingleObject(hMivrelDaemonStartedEvent) failed, dwWaitRes=%d, "
                "GetLastError()=%d",
                static_cast<int>(waited), static_cast<int>(GetLastError()));
            throw IOException(u"WaitForSingleObject(hMivrelDaemonStartedEvent) failed",
                static_cast<LONG>(ERROR_TIMEOUT));
        }
    }

    // Read only after the wait: a daemon that was just launched has not published its address
    // before that.
    const std::u16string published = SoftwareReg::GetString(u"MivrelDaemon");
    if (published.empty())
        throw IOException(u"MivrelDaemon registry key not found", ERROR_NOT_FOUND);
    const std::size_t colon = published.find(u':');
    // The tests run left to right, so the index is checked before the character is read. "host",
    // "host:" and "host:x" are all refused here.
    if (colon == std::u16string::npos || colon + 1 >= published.size()
        || !IsDigit(published[colon + 1]))
        throw IOException(u"MivrelDaemon registry key ill-formated", kErrorBadFormat);
    int port = 0;
    // Reads digits up to the first other character: "host:5000" has its colon at 4 and gives 5,
    // 50, 500, 5000. The limit on port stops the loop before an int can overflow, as the largest
    // value reached is 65535 * 10 + 9 = 655359.
    for (std::size_t i = colon + 1; i < published.size() && IsDigit(published[i]) && port < 65536;
         ++i)
        port = port * 10 + (published[i] - u'0');
    std::string address;
    WStringToAcpString(published.substr(0, colon), address);

    m_conn.Create();
    m_conn.Connect(address.c_str(), port);
    // The daemon holds the event while it runs; this handle closes here.
}

MivrelDaemonProxy::~MivrelDaemonProxy() = default;

// The lock is held from the first byte sent to the last byte read, so replies cannot be mixed up
// between threads. Any exception marks the link broken, because part of a reply may still be in
// the stream and would be read as the answer to the next request.
template <typename Body> auto MivrelDaemonProxy::Exchange(Body&& body)
{
    std::lock_guard<std::recursive_mutex> hold(State().lock);
    if (m_broken)
        throw IOException(u"daemon link broken by an earlier request", ERROR_BROKEN_PIPE);
    try {
        return body();
    } catch (...) {
        m_broken = true;
        throw;
    }
}

void MivrelDaemonProxy::OpenListener(int32_t port, HWND window)
{
    // Window handles have only 32 significant bits, even in a 64-bit process, so the cast keeps
    // what identifies the window.
    const auto windowWord
        = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
    const int32_t reply = Exchange([&] {
        SendRequest(m_conn.GetSocket(), kSubOpenListener, { port, windowWord });
        SocketInputStream raw(m_conn.GetSocket());
        DataInputStream in(raw);
        return in.ReadLong();
    });
    // Thrown outside Exchange on purpose: the reply was read completely, so the stream is still in
    // step.
    if (reply < 0)
        throw IOException(u"_Sms_OpenListen failed", reply);
}

void MivrelDaemonProxy::CloseListener(int32_t port)
{
    const int32_t reply = Exchange([&] {
        SendRequest(m_conn.GetSocket(), kSubCloseListener, { port });
        SocketInputStream raw(m_conn.GetSocket());
        DataInputStream in(raw);
        return in.ReadLong();
    });
    if (reply < 0)
        throw IOException(u"_Sms_CloseListen failed", reply);
}

bool MivrelDaemonProxy::RecvMsg(int32_t port, SmsMsg& message)
{
    struct Reply {
        int32_t code = 0;
        std::string sender;
        bool binary = false;
        int64_t timeStamp = 0;
        ByteArray body;
    };
    const Reply reply = Exchange([&] {
        SendRequest(m_conn.GetSocket(), kSubRecvMsg, { port });
        SocketInputStream raw(m_conn.GetSocket());
        DataInputStream in(raw);
        Reply r;
        r.code = in.ReadLong();
        // A negative code comes alone. Reading the message fields after it would block or take
        // bytes of a later reply.
        if (r.code >= 0) {
            r.sender = in.ReadString();
            r.binary = in.ReadBool();
            r.timeStamp = in.ReadInt64();
            r.body.Deserialize(in);
        }
        return r;
    });
    // An empty queue is an ordinary result, so this code is tested before the general negative
    // case.
    if (reply.code == kDaemonNotFound)
        return false;
    if (reply.code < 0)
        throw IOException(u"_Sms_RecvMsg failed", reply.code);

    // The message has left the daemon: a sender that is no connection address is kept as
    // written (without "sms://") rather than losing the message.
    const std::u16string sender = AcpStringToWString(reply.sender);
    try {
        message.m_sender = ConnectionUrl(sender).m_host;
    } catch (const HresultException&) {
        TraceA(kTraceWarn, "MivrelDaemonProxy::RecvMsg", __LINE__, 1, 1,
            "sender '%s' is not a connection URL, kept as it is", reply.sender.c_str());
        message.m_sender = sender.rfind(u"sms://", 0) == 0 ? sender.substr(6) : sender;
    }
    message.m_dstPort = port;
    message.m_binary = reply.binary;
    message.m_timeStamp = reply.timeStamp;
    message.SetPayload(reply.body);
    return true;
}

int32_t MivrelDaemonProxy::FindMsgByPort(int32_t port)
{
    // The reply is passed on as it is, negative values included, so only a failure of the link
    // throws here.
    return Exchange([&] {
        SendRequest(m_conn.GetSocket(), kSubFindMsgByPort, { port });
        SocketInputStream raw(m_conn.GetSocket());
        DataInputStream in(raw);
        return in.ReadLong();
    });
}
