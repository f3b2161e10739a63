// Linux sockets for Winsock.cpp: the handset's options, flags and addresses mapped onto the
// C library's, and errno onto WSA codes. Sends never raise SIGPIPE.
#include "platform/win/PosixSocket.h"

#include "platform/win/Errors.h"
#include "platform/win/PosixFd.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::win::posix_socket {

namespace {

// Wraps the C library's IPv4 socket calls, translating options, flags and addresses on the way in
// and errno to a WSA last error on the way out. Most functions make one call on a descriptor the
// caller owns and keep no state between calls. Calls that can be cut short by a signal are
// repeated, except connect, whose outcome is waited for instead. Readiness comes in two forms: a
// poll over a list for one-off waits, and an epoll set that hands back the caller's keys for a
// thread that watches many sockets.
int Failed()
{
    SetLastError(static_cast<DWORD>(WsaErrorFromErrno(errno)));
    return -1;
}

// The port and address are copied without swapping bytes, since both sides hold them in network
// order.
sockaddr_in ToLinux(const Address& address)
{
    sockaddr_in out {};
    out.sin_family = AF_INET;
    out.sin_port = address.port;
    out.sin_addr.s_addr = address.address;
    return out;
}

Address FromLinux(const sockaddr_in& in) { return Address { in.sin_addr.s_addr, in.sin_port }; }

// Translates bit by bit and drops bits it does not know. For example 0x10002 (peek, do not block)
// becomes MSG_NOSIGNAL | MSG_PEEK | MSG_DONTWAIT.
int ToLinuxFlags(int flags)
{
    int out = MSG_NOSIGNAL;
    if (flags & kFlagOutOfBand)
        out |= MSG_OOB;
    if (flags & kFlagPeek)
        out |= MSG_PEEK;
    if (flags & kFlagDontRoute)
        out |= MSG_DONTROUTE;
    if (flags & kFlagDontWait)
        out |= MSG_DONTWAIT;
    return out;
}

struct LinuxOption {
    int level;
    int name;
};

LinuxOption ToLinux(Option option)
{
    switch (option) {
    case Option::ReuseAddress:
        return { SOL_SOCKET, SO_REUSEADDR };
    case Option::KeepAlive:
        return { SOL_SOCKET, SO_KEEPALIVE };
    case Option::Broadcast:
        return { SOL_SOCKET, SO_BROADCAST };
    case Option::OutOfBandInline:
        return { SOL_SOCKET, SO_OOBINLINE };
    case Option::DontRoute:
        return { SOL_SOCKET, SO_DONTROUTE };
    case Option::SendBuffer:
        return { SOL_SOCKET, SO_SNDBUF };
    case Option::ReceiveBuffer:
        return { SOL_SOCKET, SO_RCVBUF };
    case Option::SendTimeoutMs:
        return { SOL_SOCKET, SO_SNDTIMEO };
    case Option::ReceiveTimeoutMs:
        return { SOL_SOCKET, SO_RCVTIMEO };
    case Option::Error:
        return { SOL_SOCKET, SO_ERROR };
    case Option::Type:
        return { SOL_SOCKET, SO_TYPE };
    case Option::AcceptsConnections:
        return { SOL_SOCKET, SO_ACCEPTCONN };
    case Option::NoDelay:
        return { IPPROTO_TCP, TCP_NODELAY };
    }
    return { SOL_SOCKET, 0 };
}

bool IsTimeout(Option option)
{
    return option == Option::SendTimeoutMs || option == Option::ReceiveTimeoutMs;
}

// A blocking connect cut short by a signal goes on in the kernel: wait for its outcome.
int FinishInterruptedConnect(int fd)
{
    pollfd entry { fd, POLLOUT, 0 };
    // Calling connect again would not give the result of the first attempt. The socket turns
    // writable when the attempt ends, whether it succeeded or failed, so SO_ERROR has to be read
    // to tell which.
    if (RetryOnEintr([&] { return ::poll(&entry, 1, -1); }) < 0)
        return Failed();
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return Failed();
    if (error != 0) {
        // The failure arrives as a value and not through errno, so it is put there for Failed to
        // translate.
        errno = error;
        return Failed();
    }
    return 0;
}

} // namespace

int Open(Kind kind)
{
    int type = (kind == Kind::Stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC;
    int fd = ::socket(AF_INET, type, 0);
    return fd < 0 ? Failed() : fd;
}

void Close(int fd) { UniqueFd(fd).Reset(); }

// Shuts both directions but leaves the descriptor open, so its number cannot be given to a new
// file while the woken calls are still returning. Close comes afterwards.
void Wake(int fd) { ::shutdown(fd, SHUT_RDWR); }

int SetNonBlocking(int fd, bool nonBlocking)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return Failed();
    // Changes one bit of the flags just read, so that the descriptor's other status flags survive.
    flags = nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return ::fcntl(fd, F_SETFL, flags) < 0 ? Failed() : 0;
}

int Connect(int fd, const Address& to)
{
    sockaddr_in address = ToLinux(to);
    if (::connect(fd, reinterpret_cast<const ::sockaddr*>(&address), sizeof address) == 0)
        return 0;
    if (errno == EINTR)
        return FinishInterruptedConnect(fd);
    // Sets the code directly instead of going through errno's translation, because Winsock callers
    // expect WSAEWOULDBLOCK for a connect still under way.
    if (errno == EINPROGRESS) {
        SetLastError(WSAEWOULDBLOCK);
        return -1;
    }
    return Failed();
}

int Bind(int fd, const Address& at)
{
    sockaddr_in address = ToLinux(at);
    return ::bind(fd, reinterpret_cast<const ::sockaddr*>(&address), sizeof address) == 0
        ? 0
        : Failed();
}

int Listen(int fd, int backlog)
{
    // Brings the backlog into 1..SOMAXCONN: 0 or a negative value becomes 1, and 0x7fffffff
    // becomes SOMAXCONN.
    if (backlog < 1)
        backlog = 1;
    if (backlog > SOMAXCONN)
        backlog = SOMAXCONN;
    return ::listen(fd, backlog) == 0 ? 0 : Failed();
}

// The new descriptor starts out blocking whatever the listener's mode, since Linux does not pass
// O_NONBLOCK on to accepted sockets. A null peer skips the address.
int Accept(int fd, Address* peer)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    int accepted = RetryOnEintr([&] {
        return ::accept4(fd, reinterpret_cast<::sockaddr*>(&address), &length, SOCK_CLOEXEC);
    });
    if (accepted < 0)
        return Failed();
    if (peer)
        *peer = FromLinux(address);
    return accepted;
}

// Without an address the data goes to the connected peer. The result may be smaller than length on
// a non-blocking stream, and the caller has to send the rest.
long Send(int fd, const void* data, std::size_t length, int flags, const Address* to)
{
    sockaddr_in address {};
    if (to)
        address = ToLinux(*to);
    ssize_t sent = RetryOnEintr([&] {
        return ::sendto(fd, data, length, ToLinuxFlags(flags),
            to ? reinterpret_cast<const ::sockaddr*>(&address) : nullptr, to ? sizeof address : 0);
    });
    return sent < 0 ? Failed() : static_cast<long>(sent);
}

long Receive(int fd, void* data, std::size_t length, int flags, Address* from, bool wholeLength)
{
    sockaddr_in address {};
    socklen_t addressLength = sizeof address;
    // MSG_NOSIGNAL concerns sending and is taken out. With MSG_TRUNC a 100-byte datagram read into
    // 40 bytes stores 40 and returns 100, so the result can exceed the buffer. On a TCP socket
    // that flag discards the bytes instead of storing them, so wholeLength is for datagrams.
    int linuxFlags = (ToLinuxFlags(flags) & ~MSG_NOSIGNAL) | (wholeLength ? MSG_TRUNC : 0);
    ssize_t received = RetryOnEintr([&] {
        return ::recvfrom(
            fd, data, length, linuxFlags, reinterpret_cast<::sockaddr*>(&address), &addressLength);
    });
    if (received < 0)
        return Failed();
    // A connected stream does not fill in the address, so the caller then gets the zeros set
    // above.
    if (from)
        *from = FromLinux(address);
    return static_cast<long>(received);
}

int Shutdown(int fd, bool receive, bool send)
{
    int how = receive && send ? SHUT_RDWR : receive ? SHUT_RD : SHUT_WR;
    return ::shutdown(fd, how) == 0 ? 0 : Failed();
}

// For a datagram socket Linux gives the size of the next datagram, not the sum of those queued.
// The count is left untouched on failure.
int Available(int fd, unsigned long& count)
{
    int value = 0;
    if (::ioctl(fd, FIONREAD, &value) != 0)
        return Failed();
    count = static_cast<unsigned long>(value);
    return 0;
}

int SetOption(int fd, Option option, int value)
{
    LinuxOption native = ToLinux(option);
    if (IsTimeout(option)) {
        // DWORD milliseconds on the handset; 0 waits without limit, as here
        unsigned ms = static_cast<unsigned>(value);
        // Splits into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. The unsigned
        // value keeps 0xFFFFFFFF a long wait of 4294967 s, where a negative timeval would be
        // wrong.
        timeval tv { static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000) };
        return ::setsockopt(fd, native.level, native.name, &tv, sizeof tv) == 0 ? 0 : Failed();
    }
    return ::setsockopt(fd, native.level, native.name, &value, sizeof value) == 0 ? 0 : Failed();
}

int GetOption(int fd, Option option, int& value)
{
    LinuxOption native = ToLinux(option);
    if (IsTimeout(option)) {
        timeval tv {};
        socklen_t length = sizeof tv;
        if (::getsockopt(fd, native.level, native.name, &tv, &length) != 0)
            return Failed();
        // The reverse of SetOption, in 64 bits so that the product cannot overflow. A time-out
        // above INT_MAX ms is reported as INT_MAX.
        long long ms = static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
        value = static_cast<int>(ms > INT_MAX ? INT_MAX : ms);
        return 0;
    }
    int raw = 0;
    socklen_t length = sizeof raw;
    if (::getsockopt(fd, native.level, native.name, &raw, &length) != 0)
        return Failed();
    switch (option) {
    // Reading SO_ERROR also clears it in the kernel, so a second read does not show the same error
    // again.
    case Option::Error:
        value = WsaErrorFromErrno(raw);
        break;
    case Option::Type:
        value = raw == SOCK_STREAM ? 1 : 2;
        break;
    default:
        value = raw;
        break;
    }
    return 0;
}

// Turned on with 0 seconds, closing a TCP connection drops unsent data and resets it instead of
// ending it in order.
int SetLinger(int fd, bool on, int seconds)
{
    ::linger value { on ? 1 : 0, seconds };
    return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &value, sizeof value) == 0 ? 0 : Failed();
}

int GetLinger(int fd, bool& on, int& seconds)
{
    ::linger value {};
    socklen_t length = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &value, &length) != 0)
        return Failed();
    on = value.l_onoff != 0;
    seconds = value.l_linger;
    return 0;
}

// A socket not bound yet succeeds with address and port 0; after binding to port 0 this tells
// which port the kernel chose.
int LocalAddress(int fd, Address& address)
{
    sockaddr_in in {};
    socklen_t length = sizeof in;
    if (::getsockname(fd, reinterpret_cast<::sockaddr*>(&in), &length) != 0)
        return Failed();
    address = FromLinux(in);
    return 0;
}

int PeerAddress(int fd, Address& address)
{
    sockaddr_in in {};
    socklen_t length = sizeof in;
    if (::getpeername(fd, reinterpret_cast<::sockaddr*>(&in), &length) != 0)
        return Failed();
    address = FromLinux(in);
    return 0;
}

int Poll(std::vector<PollEntry>& entries, int timeoutMs)
{
    std::vector<pollfd> fds;
    for (const PollEntry& e : entries) {
        short events = 0;
        if (e.wantRead)
            events |= POLLIN;
        if (e.wantWrite)
            events |= POLLOUT;
        if (e.wantExcept)
            events |= POLLPRI;
        // Pushed for each entry without skipping, so that fds[i] and entries[i] stay the same
        // socket when the results are copied back.
        fds.push_back(pollfd { e.fd, events, 0 });
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int rc;
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs >= 0) {
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                      .count();
            // After a signal the wait resumes with what is left: 1000 ms interrupted after 300 ms
            // goes on for about 700. Once the deadline has passed it polls with 0, which still
            // gives the current state. A negative time-out is passed on unchanged.
            wait = left < 0 ? 0 : static_cast<int>(left);
        }
        rc = ::poll(fds.data(), fds.size(), wait);
        if (rc >= 0 || errno != EINTR)
            break;
    }
    if (rc < 0)
        return Failed();
    int ready = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PollEntry& e = entries[i];
        short got = fds[i].revents;
        // poll reports POLLHUP and POLLERR unasked. They count as readable because a read then
        // returns at once, with the end of the stream or the error.
        e.readable = (got & (POLLIN | POLLHUP | POLLERR)) != 0;
        e.writable = (got & POLLOUT) != 0;
        e.failed = (got & POLLERR) != 0;
        e.urgent = (got & POLLPRI) != 0;
        // One closed descriptor fails the whole call, though entries before it already have their
        // results written.
        if (got & POLLNVAL) {
            errno = EBADF;
            return Failed();
        }
        if (got != 0)
            ++ready;
    }
    return ready;
}

std::string HostName()
{
    char name[256] = {};
    // One byte less than the buffer is offered, so the last byte stays 0 and the name is
    // terminated even if it was cut.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "mivrel-handset";
    return name;
}

ReadySet::ReadySet()
    : m_epoll(::epoll_create1(EPOLL_CLOEXEC))
{
}

ReadySet::~ReadySet() { UniqueFd(m_epoll).Reset(); }

int ReadySet::Add(int fd, std::uint64_t key)
{
    // The constructor cannot report that epoll_create1 failed; the -1 it leaves is reported here,
    // as EMFILE whatever the cause was.
    if (m_epoll < 0) {
        errno = EMFILE;
        return Failed();
    }
    epoll_event event {};
    // EPOLLET reports a change once, so whoever gets the key must read or write until the call
    // would block, or it may wait for an event that does not come. A socket already ready when
    // added is reported too.
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = key;
    return ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) == 0 ? 0 : Failed();
}

// The result is dropped, so removing a descriptor that is not in the set does nothing. Keys that
// Wait has already collected can still reach the caller afterwards.
void ReadySet::Remove(int fd)
{
    epoll_event unused {};
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, &unused);
}

int ReadySet::Wait(std::vector<std::uint64_t>& keys)
{
    // Takes at most 64 events per call; further ready descriptors stay queued in the kernel for
    // the next one. The keys are cleared first, so a failure leaves the list empty.
    epoll_event events[64];
    keys.clear();
    int count = RetryOnEintr([&] { return ::epoll_wait(m_epoll, events, 64, -1); });
    if (count < 0)
        return Failed();
    for (int i = 0; i < count; ++i)
        keys.push_back(events[i].data.u64);
    return count;
}

} // namespace platform::win::posix_socket
