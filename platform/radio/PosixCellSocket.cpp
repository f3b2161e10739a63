// POSIX sockets behind PosixCellSocket.h.
#include "platform/radio/PosixCellSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::radio {

// Moves newline-ended text over loopback TCP, with bare descriptors that the caller owns. A server
// passes the descriptor from ListenLoopback to AcceptConnection, and a client gets its own from
// ConnectLoopback; both then write with SendText and read through a LineReader. ShutdownSocket
// ends a blocked read but keeps the descriptor number, so it comes before CloseSocket, which gives
// the number back.
int ListenLoopback(int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    // getsockname comes after bind because the kernel has replaced port 0 with a real one only by
    // then.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

int AcceptConnection(int listener)
{
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

int ConnectLoopback(const std::string& address, int port)
{
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1
        || (ntohl(target.sin_addr.s_addr) >> 24) != 127)
        return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendText(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        // send may take part of the text, hence the loop; MSG_NOSIGNAL makes a vanished peer an
        // error instead of a SIGPIPE.
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void ShutdownSocket(int fd)
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void CloseSocket(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

bool LineReader::ReadLine(std::string& line)
{
    for (;;) {
        // Look in the buffer before receiving: after "OK\nRES" arrives, "OK" is returned and "RES"
        // waits for the rest.
        std::size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return true;
        }
        if (m_buffer.size() > (1u << 20))
            return false; // no line of the network is this long
        char chunk[4096];
        ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace platform::radio
