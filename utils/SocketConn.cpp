// The TCP client connection; see SocketConn.h.
#include "utils/SocketConn.h"

#include "utils/Exceptions.h"
#include "utils/TraceLog.h"

SocketConn::~SocketConn()
{
    if (m_socket == INVALID_SOCKET)
        return;
    shutdown(m_socket, SD_BOTH);
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
}

void SocketConn::Create()
{
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket == INVALID_SOCKET) {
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
    peer.sin_addr.s_addr = inet_addr(address);
    if (connect(m_socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR) {
        int error = WSAGetLastError();
        TraceA(kTraceError, "SocketConn::Connect", __LINE__, 0, 1, "connect() failed, error=%d",
            error);
        throw IOException(u"connect() failed", error);
    }
}
