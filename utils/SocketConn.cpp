// The TCP client connection; see SocketConn.h.
#include "utils/SocketConn.h"

#include "utils/Exceptions.h"
#include "utils/TextFormat.h"
#include "utils/TraceLog.h"

SocketConn::~SocketConn()
{
    if (m_socket == INVALID_SOCKET)
        return;
    // Ends both directions before the handle is released. The object owns its socket alike whether
    // it came from Create() or from the constructor.
    shutdown(m_socket, SD_BOTH);
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
}

void SocketConn::Create()
{
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket == INVALID_SOCKET) {
        // Read at once, because a later call such as the trace could change the thread's last
        // error.
        int error = WSAGetLastError();
        TraceA(kTraceError, "SocketConn::Create", __LINE__, 0, 1, "socket() failed, error = %d",
            error);
        throw IOException(u"socket() failed", error);
    }
}

void SocketConn::Connect(const char* address, int port)
{
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<USHORT>(port));
    // inet_addr parses numeric addresses only and looks up no host names. Port and address must be
    // in network byte order: 27021 is 0x698D, stored as 69 then 8D.
    peer.sin_addr.s_addr = inet_addr(address);
    if (connect(m_socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        TraceA(kTraceError, "SocketConn::Connect", __LINE__, 0, 1, "connect() failed, error=%d",
            error);
        throw IOException(u"connect() failed", error);
    }
}

int SocketConn::Bind(const char* address, int port)
{
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<USHORT>(port));
    local.sin_addr.s_addr = (!address || !*address) ? htonl(INADDR_ANY) : inet_addr(address);
    // Unlike Create() and Listen(), this returns the error without a trace or an exception.
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR)
        return WSAGetLastError();
    return 0;
}

void SocketConn::Listen(int backlog)
{
    if (listen(m_socket, backlog) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        TraceA(
            kTraceError, "SocketConn::Listen", __LINE__, 0, 1, "listen() failed, error=%d", error);
        throw IOException(u"listen() failed", error);
    }
}

SOCKET SocketConn::Accept(std::string& peer)
{
    sockaddr_in remote {};
    int length = sizeof remote;
    SOCKET accepted = accept(m_socket, reinterpret_cast<sockaddr*>(&remote), &length);
    if (accepted == INVALID_SOCKET) {
        int error = WSAGetLastError();
        TraceA(
            kTraceError, "SocketConn::Accept", __LINE__, 0, 1, "accept() failed, error=%d", error);
        throw IOException(u"accept() failed", error);
    }
    // inet_ntoa returns a buffer that a later Winsock call on the thread may reuse, so the text is
    // formatted into peer right away. The accepted socket belongs to the caller, who can hand it
    // to the SocketConn(SOCKET) constructor.
    peer = FormatString("%s:%d", inet_ntoa(remote.sin_addr), ntohs(remote.sin_port));
    return accepted;
}

int SocketConn::GetLocalPort() const
{
    sockaddr_in local {};
    int length = sizeof local;
    // This is how the port chosen after Bind() with port 0 is found; getsockname fails on a socket
    // not yet bound.
    if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) == SOCKET_ERROR)
        return 0;
    return ntohs(local.sin_port);
}
