// A TCP client connection to a dotted IPv4 address (the daemon link on 127.0.0.1:27021). The
// socket streams borrow its socket and must not outlive it. Winsock is started by the program.
#pragma once

#include "platform/win/Winsock.h"

class SocketConn {
public:
    SocketConn() = default;
    virtual ~SocketConn();
    SocketConn(const SocketConn&) = delete;
    SocketConn& operator=(const SocketConn&) = delete;

    // socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); throws IOException "socket() failed".
    void Create();
    // Blocking connect to `address` (dotted digits) and `port` (host order); throws
    // IOException "connect() failed" with the Winsock error.
    void Connect(const char* address, int port);

    SOCKET GetSocket() const { return m_socket; }

private:
    SOCKET m_socket = INVALID_SOCKET;
};
