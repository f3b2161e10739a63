// A TCP connection and its worker thread; see COverlappedSocket.h.
#include "wbx/mivrel_sock/COverlappedSocket.h"

#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"
#include "wbx/mivrel_sock/NetLink.h"

#include <cstring>

namespace {

constexpr int32_t kTimedOut = -20000;
constexpr int32_t kFailed = -30000;
constexpr DWORD kIdleWaitMs = 300000; // every pending operation fails after this long of quiet

int32_t ErrorValue(int error) { return error == WSAETIMEDOUT ? kTimedOut : kFailed; }

} // namespace

COverlappedSocket::COverlappedSocket(std::string host, int32_t port)
    : m_host(std::move(host))
    , m_port(port)
{
}

COverlappedSocket::~COverlappedSocket()
{
    CloseSocketOnce();
    for (WSAEVENT& event : m_events)
        if (event != WSA_INVALID_EVENT)
            WSACloseEvent(event);
    if (m_thread)
        CloseHandle(m_thread);
}

bool COverlappedSocket::Create()
{
    m_socket = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (m_socket.load() == INVALID_SOCKET)
        return false;
    for (WSAEVENT& event : m_events) {
        event = WSACreateEvent();
        if (event == WSA_INVALID_EVENT)
            return false;
    }
    return true;
}

bool COverlappedSocket::ParseServerAddress()
{
    m_server.sin_family = AF_INET;
    m_server.sin_port = htons(static_cast<USHORT>(m_port));
    const bool dotted
        = !m_host.empty() && m_host.find_first_not_of("0123456789.") == std::string::npos;
    if (dotted) {
        const ULONG address = inet_addr(m_host.c_str());
        if (address == INADDR_NONE)
            return false;
        m_server.sin_addr.s_addr = address;
        return true;
    }
    const hostent* entry = gethostbyname(m_host.c_str());
    if (!entry || !entry->h_addr_list[0]) {
        TraceA(kTraceError, "COverlappedSocket::ParseServerAddress", __LINE__, 1, 0,
            "gethostbyname() failed, returns %d", WSAGetLastError());
        return false;
    }
    std::memcpy(&m_server.sin_addr.s_addr, entry->h_addr_list[0], 4);
    return true;
}

bool COverlappedSocket::StartWorker(const std::shared_ptr<COverlappedSocket>& self, int32_t handle)
{
    m_handle = handle;
    auto* holder = new std::shared_ptr<COverlappedSocket>(self);
    m_thread = CreateThread(nullptr, 0, WorkerEntry, holder, CREATE_SUSPENDED, &m_threadId);
    if (!m_thread) {
        delete holder;
        return false;
    }
    return true;
}

void COverlappedSocket::Connect()
{
    if (!m_resumed.exchange(true))
        ResumeThread(m_thread);
}

int32_t COverlappedSocket::Send(const void* data, int32_t length)
{
    const SOCKET s = m_socket.load();
    if (s == INVALID_SOCKET)
        return kFailed;
    if (m_sendPending.exchange(true))
        return -1; // one send at a time: the record is in use
    m_overlapped[kSend] = WSAOVERLAPPED {};
    m_overlapped[kSend].hEvent = m_events[kSend];
    m_sendBuffer
        = WSABUF { static_cast<ULONG>(length), static_cast<char*>(const_cast<void*>(data)) };
    DWORD sent = 0;
    if (WSASend(s, &m_sendBuffer, 1, &sent, 0, &m_overlapped[kSend], nullptr) == 0
        || WSAGetLastError() == WSA_IO_PENDING)
        return 0; // the worker reports it, once, with its byte count
    // A shutdown or close that the worker ran meanwhile has reported it already
    return m_sendPending.exchange(false) ? kFailed : 0;
}

int32_t COverlappedSocket::Receive(void* buffer, int32_t length)
{
    const SOCKET s = m_socket.load();
    if (s == INVALID_SOCKET)
        return kFailed;
    if (m_receivePending.exchange(true))
        return -1;
    m_overlapped[kReceive] = WSAOVERLAPPED {};
    m_overlapped[kReceive].hEvent = m_events[kReceive];
    m_receiveBuffer = WSABUF { static_cast<ULONG>(length), static_cast<char*>(buffer) };
    m_receiveFlags = 0;
    DWORD received = 0;
    if (WSARecv(
            s, &m_receiveBuffer, 1, &received, &m_receiveFlags, &m_overlapped[kReceive], nullptr)
            == 0
        || WSAGetLastError() == WSA_IO_PENDING)
        return 0;
    return m_receivePending.exchange(false) ? kFailed : 0;
}

int32_t COverlappedSocket::Shutdown(int32_t direction)
{
    if (m_shutdownPending.exchange(true))
        return -1; // one at a time: two requests would share one event and one report
    m_shutdownDirection = direction;
    WSASetEvent(m_events[kShutdown]);
    return 0;
}

void COverlappedSocket::Close(bool notify)
{
    bool postNow;
    {
        std::lock_guard hold(m_endLock);
        if (m_closeRequested)
            return;
        m_closeRequested = true;
        m_notifyClose = notify;
        postNow = m_workerEnded && !m_closePosted;
        m_closePosted = m_closePosted || postNow;
    }
    // Closed here, before the caller lets go of Winsock; a pending operation is dropped unsignalled
    // and a connect under way is cut short.
    CloseSocketOnce();
    if (postNow) {
        if (notify)
            Notify(5, 0);
        return;
    }
    WSASetEvent(m_events[kClose]);
    Connect(); // a worker never started runs only to report the close
}

DWORD COverlappedSocket::WorkerEntry(LPVOID parameter)
{
    std::shared_ptr<COverlappedSocket> self;
    {
        std::unique_ptr<std::shared_ptr<COverlappedSocket>> holder(
            static_cast<std::shared_ptr<COverlappedSocket>*>(parameter));
        self = std::move(*holder);
    }
    try {
        self->Run();
    } catch (const std::exception& e) {
        LogCaught("COverlappedSocket worker", e);
    }
    return 0;
}

void COverlappedSocket::Run()
{
    bool closing;
    {
        std::lock_guard hold(m_endLock);
        closing = m_closeRequested;
    }
    if (!closing) {
        if (connect(m_socket.load(), reinterpret_cast<const sockaddr*>(&m_server), sizeof m_server)
            == 0) {
            m_connected = true;
            Notify(1, 0);
            WaitLoop();
        } else {
            // Closed before the VM hears of it: from then on every start fails at once
            const int32_t error = ErrorValue(WSAGetLastError());
            CloseSocketOnce();
            EndPending(true, true, true);
            Notify(1, error);
        }
    }
    bool post;
    bool notify;
    {
        std::lock_guard hold(m_endLock);
        m_workerEnded = true;
        post = m_closeRequested && !m_closePosted;
        m_closePosted = m_closePosted || post;
        notify = m_notifyClose;
    }
    if (post && notify)
        Notify(5, 0);
}

void COverlappedSocket::WaitLoop()
{
    while (!m_closed) {
        const DWORD woke = WSAWaitForMultipleEvents(4, m_events, FALSE, kIdleWaitMs, FALSE);
        int first = 0;
        if (woke == WSA_WAIT_TIMEOUT || woke == WSA_WAIT_FAILED) {
            EndPending(true, true, true);
            if (woke == WSA_WAIT_TIMEOUT)
                continue;
        } else {
            first = static_cast<int>(woke - WSA_WAIT_EVENT_0);
        }
        for (int index = first; index < 4 && !m_closed; ++index) {
            if (WSAWaitForMultipleEvents(1, &m_events[index], TRUE, 0, FALSE) != WSA_WAIT_EVENT_0)
                continue;
            WSAResetEvent(m_events[index]);
            ProcessEvent(index);
        }
    }
}

void COverlappedSocket::ProcessEvent(int index)
{
    switch (index) {
    case kReceive:
    case kSend: {
        // The result is read before the pending flag is cleared: the next operation reuses the
        // record only after that. An operation already ended (shutdown, close, the idle time-out)
        // is not reported again.
        DWORD bytes = 0;
        DWORD flags = 0;
        int32_t value;
        if (WSAGetOverlappedResult(m_socket.load(), &m_overlapped[index], &bytes, FALSE, &flags))
            value = static_cast<int32_t>(bytes);
        else
            value = ErrorValue(WSAGetLastError()); // a failure is no end of stream
        std::atomic<bool>& pending = index == kReceive ? m_receivePending : m_sendPending;
        if (pending.exchange(false))
            Notify(index == kReceive ? 3 : 2, value);
        break;
    }
    case kShutdown: {
        const int32_t direction = m_shutdownDirection;
        const int how = direction == 1 ? SD_RECEIVE : direction == 2 ? SD_SEND : SD_BOTH;
        // Shut down first: the platform drops the operations of that direction, which then end
        // here, so none reports after its -30000.
        const int32_t result
            = shutdown(m_socket.load(), how) == 0 ? 0 : ErrorValue(WSAGetLastError());
        EndPending(how != SD_RECEIVE, how != SD_SEND, false);
        if (m_shutdownPending.exchange(false))
            Notify(4, result);
        break;
    }
    case kClose: {
        CloseSocketOnce();
        EndPending(true, true, true);
        bool post;
        bool notify;
        {
            std::lock_guard hold(m_endLock);
            post = !m_closePosted;
            m_closePosted = true;
            notify = m_notifyClose;
        }
        if (post && notify)
            Notify(5, 0);
        m_closed = true;
        break;
    }
    }
}

void COverlappedSocket::EndPending(bool send, bool receive, bool shutdown)
{
    if (send && m_sendPending.exchange(false))
        Notify(2, kFailed);
    if (receive && m_receivePending.exchange(false))
        Notify(3, kFailed);
    if (shutdown && m_shutdownPending.exchange(false))
        Notify(4, kFailed);
}

void COverlappedSocket::CloseSocketOnce()
{
    const SOCKET s = m_socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        closesocket(s);
}

void COverlappedSocket::Notify(int32_t event, int32_t value)
{
    NetNotifySocketEvent(m_handle, event, value);
}
