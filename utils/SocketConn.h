// A TCP socket: a client connection to a dotted IPv4 address (the daemon link on
// 127.0.0.1:27021), the daemon's listening socket, or a connection it accepted. The socket
// streams borrow its socket and must not outlive it. Winsock is started by the program.
#pragma once

#include "platform/win/Winsock.h"

#include <string>

class SocketConn {
public:
    SocketConn() = default;
    // Owns a socket that Accept gave.
    explicit SocketConn(SOCKET socket)
        : m_socket(socket)
    {
    }
    virtual ~SocketConn();
    SocketConn(const SocketConn&) = delete;
    SocketConn& operator=(const SocketConn&) = delete;

    // socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); throws IOException "socket() failed".
    void Create();
    // Blocking connect to `address` (dotted digits) and `port` (host order); throws
    // IOException "connect() failed" with the Winsock error.
    void Connect(const char* address, int port);

    // Binds to `address` (dotted digits; empty: any address) and `port` (host order, 0: a free
    // one); 0 or the Winsock error, which the caller reports.
    int Bind(const char* address, int port);
    // Throws IOException "listen() failed" with the Winsock error.
    void Listen(int backlog);
    // The next connection and its peer as "%s:%d" (dotted address, port); throws IOException
    // "accept() failed" with the Winsock error (also once the socket was closed).
    SOCKET Accept(std::string& peer);
    // The bound port (host order), 0 when there is none.
    int GetLocalPort() const;

    SOCKET GetSocket() const { return m_socket; }

private:
    SOCKET m_socket = INVALID_SOCKET;
};
