// A datagram connection and its worker thread; see cJUDPSocket.h.
#include "wbx/mivrel_sock/cJUDPSocket.h"

#include "platform/user/MessageQueue.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"
#include "wbx/mivrel_sock/UdpCommLink.h"

#include <algorithm>
#include <cstring>

namespace {

// Moves datagrams over one IPv4 socket and gives the blocking calls a thread of their own. Start
// hands the new thread a shared reference to its own object and returns once that thread can take
// messages; Post then queues bind, receive and close requests, which Run takes one after another
// and answers with a notification carrying the handle given to Start. Sending has no message here
// and runs on the caller's thread. The socket handle is atomic because a close can come from one
// thread while another sits in recvfrom.
constexpr int32_t kFailed = -30000;
constexpr int kHostNameBytes = 50;
constexpr std::size_t kMaxHostBytes = 255;

} // namespace

bool UdpOwnAddress(std::string& text)
{
    char name[kHostNameBytes];
    if (gethostname(name, sizeof name) != 0)
        return false;
    const hostent* entry = gethostbyname(name);
    if (!entry || !entry->h_addr_list[0])
        return false;
    // The host entry belongs to Winsock and a later lookup may overwrite it, so the address is
    // copied out before it is turned into text.
    in_addr address;
    std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    text = inet_ntoa(address);
    return true;
}

cJUDPSocket::cJUDPSocket(int32_t localPort)
    : m_port(localPort == -1 ? 0 : localPort)
{
}

cJUDPSocket::~cJUDPSocket() { CloseSocket(); }

bool cJUDPSocket::Create()
{
    m_socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    m_valid = m_socket.load() != INVALID_SOCKET;
    return m_valid;
}

// Must run before the first Receive, which overwrites m_port with the sender's port. A port of 0,
// made from -1 by the constructor, lets Winsock pick a free one.
int32_t cJUDPSocket::Bind()
{
    std::string own;
    if (!UdpOwnAddress(own))
        return -1;
    TraceA(kTraceInfo, "cJUDPSocket::Bind", __LINE__, 1, 0, "getlocaladdress1 = %s", own.c_str());
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<USHORT>(m_port));
    at.sin_addr.s_addr = inet_addr(own.c_str());
    return bind(m_socket.load(), reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 ? 0 : -1;
}

int32_t cJUDPSocket::Receive(void* buffer, int32_t length, int32_t& addressLength, int32_t& port)
{
    addressLength = 0;
    port = 0;
    sockaddr_in from {};
    int fromLength = sizeof from;
    // Blocks until a datagram comes or the socket is closed from another thread; the close makes
    // recvfrom fail, and the caller then gets kFailed with address length and port still 0.
    const int received = recvfrom(m_socket.load(), static_cast<char*>(buffer), length, 0,
        reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received <= 0)
        return kFailed;
    const char* text = inet_ntoa(from.sin_addr);
    const int32_t written = std::min<int32_t>(
        static_cast<int32_t>(std::strlen(text)), m_address ? std::max(m_addressLength, 0) : 0);
    if (written > 0)
        std::memcpy(m_address, text, static_cast<std::size_t>(written));
    // The natives hand the port to Java as it stands: host order
    m_port = ntohs(from.sin_port);
    addressLength = written;
    port = m_port;
    return received;
}

int32_t cJUDPSocket::Send(
    const void* data, int32_t length, const char* host, int32_t hostLength, int32_t port)
{
    if (!host || hostLength <= 0 || length < 0 || (length > 0 && !data))
        return kFailed;
    // The host text comes with a length and need not be terminated; the copy gives the resolver a
    // terminated string of at most 255 bytes.
    const std::string name(host, std::min(static_cast<std::size_t>(hostLength), kMaxHostBytes));
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<USHORT>(port));
    if (const hostent* entry = gethostbyname(name.c_str()); entry && entry->h_addr_list[0]) {
        std::memcpy(&to.sin_addr.s_addr, entry->h_addr_list[0], 4);
    } else {
        to.sin_addr.s_addr = inet_addr(name.c_str());
        if (to.sin_addr.s_addr == INADDR_NONE)
            return kFailed;
    }
    const int sent = sendto(m_socket.load(), static_cast<const char*>(data), length, 0,
        reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent > 0 ? 0 : kFailed;
}

int32_t cJUDPSocket::CloseSocket()
{
    // The exchange lets just one caller obtain the handle, so the close request, the destructor
    // and a direct call can't close it twice. Later calls return the stored result of the first
    // close.
    const SOCKET s = m_socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        m_closeError = closesocket(s) == 0 ? 0 : WSAGetLastError();
    return m_closeError;
}

void cJUDPSocket::SetAddressBuffer(char* buffer, int32_t length)
{
    m_address = buffer;
    m_addressLength = length;
}

cJUDPSocketThread::cJUDPSocketThread(int32_t localPort, char* addressBuffer, int32_t addressLength)
    : m_socket(std::make_unique<cJUDPSocket>(localPort))
{
    m_socket->SetAddressBuffer(addressBuffer, addressLength);
}

cJUDPSocketThread::~cJUDPSocketThread() = default;

namespace {

struct WorkerStart {
    std::shared_ptr<cJUDPSocketThread> self;
    HANDLE ready;
};

} // namespace

bool cJUDPSocketThread::Start(const std::shared_ptr<cJUDPSocketThread>& self, int32_t handle)
{
    m_handle = handle;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!ready)
        return false;
    // The start block belongs to the worker once CreateThread succeeds; it is deleted here only
    // when no thread was made.
    auto* start = new WorkerStart { self, ready };
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WorkerEntry, start, 0, &id);
    if (!thread) {
        delete start;
        CloseHandle(ready);
        return false;
    }
    CloseHandle(thread);
    WaitForSingleObject(ready, INFINITE); // the worker's queue exists: posts reach it
    CloseHandle(ready);
    // Published after the wait, because PostThreadMessageW fails for a thread that has no message
    // queue yet. Until then Post returns false.
    m_threadId = id;
    return true;
}

bool cJUDPSocketThread::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    const DWORD id = m_threadId.load();
    return id != kNoThread && PostThreadMessageW(id, message, wParam, lParam);
}

DWORD cJUDPSocketThread::WorkerEntry(LPVOID parameter)
{
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(parameter));
    // This local reference keeps the object alive while Run uses it, even if the other holders let
    // go meanwhile.
    std::shared_ptr<cJUDPSocketThread> self = std::move(start->self);
    try {
        self->Run(start->ready);
    } catch (const std::exception& e) {
        LogCaught("cJUDPSocketThread worker", e);
    }
    return 0;
}

void cJUDPSocketThread::Run(HANDLE ready)
{
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // makes the queue
    SetEvent(ready);
    for (;;) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0)
            return;
        if (got == -1)
            continue;
        switch (msg.message) {
        case kBind:
            NetNotifyUdpEvent(m_handle, 0, m_socket->Bind());
            break;
        case kReceive: {
            int32_t addressLength = 0, port = 0;
            const int32_t length = m_socket->Receive(reinterpret_cast<void*>(msg.wParam),
                static_cast<int32_t>(msg.lParam), addressLength, port);
            // Cleared before the notification goes out, so that a listener answering it with the
            // next receive request finds no receive pending.
            receivePending = false;
            NetNotifyUdpReceiveEvent(m_handle, length, addressLength, port);
            break;
        }
        case kClose:
            NetNotifyUdpEvent(m_handle, 2, m_socket->CloseSocket());
            return;
        default:
            break;
        }
    }
}
