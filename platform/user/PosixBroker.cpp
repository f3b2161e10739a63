// Unix-domain packet sockets, an eventfd and poll for the broker.
#include "platform/user/PosixBroker.h"

#include "platform/win/Errors.h"
#include "platform/win/PosixFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::user::posix {

using platform::win::RetryOnEintr;
using platform::win::UniqueFd;

namespace {

// Wraps the descriptors over which processes exchange packets: listening, connecting and accepting
// sockets, sends and reads of whole packets, an eventfd for waking, and a poll over a set of them.
// Callers own the descriptors they get and give them back through CloseDescriptor. Reads do not
// wait, so a caller sleeps in WaitReadable and then reads until there is nothing left.
constexpr int kSendTimeoutSeconds = 3;

// Reads errno at once: in `return Fail()` it runs before the caller's UniqueFd closes its
// descriptor, which could change errno.
int Fail()
{
    platform::win::SetLastErrorFromErrno(errno);
    return -1;
}

void LimitSendWait(int fd)
{
    timeval timeout { kSendTimeoutSeconds, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Binds or connects `fd` to `path`; a path too long for sun_path goes through the directory's
// descriptor in /proc/self/fd.
int AtPath(int fd, const std::string& path, bool bindIt)
{
    std::string target = path;
    UniqueFd dir;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The comparison keeps room for the closing zero. Where sun_path has 108 bytes, 107 characters
    // fit and 108 take the detour.
    if (target.size() >= sizeof address.sun_path) {
        std::size_t slash = path.rfind('/');
        // `dir` is declared outside this block because the /proc/self/fd path works for as long as
        // the descriptor is open, and bind or connect come later.
        dir.Reset(::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!dir)
            return -1;
        target = "/proc/self/fd/" + std::to_string(dir.Get()) + path.substr(slash);
        if (target.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return -1;
        }
    }
    std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
    auto* raw = reinterpret_cast<const sockaddr*>(&address);
    if (bindIt)
        return ::bind(fd, raw, sizeof address);
    return RetryOnEintr([&] { return ::connect(fd, raw, sizeof address); });
}

} // namespace

int ListenSocket(const std::string& path)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || AtPath(fd.Get(), path, true) != 0 || ::listen(fd.Get(), 64) != 0)
        return Fail();
    return fd.Release();
}

int ConnectSocket(const std::string& path)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd || AtPath(fd.Get(), path, false) != 0)
        return Fail();
    LimitSendWait(fd.Get());
    return fd.Release();
}

int AcceptSocket(int listenFd)
{
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so its sends
    // can wait, and the send limit set below matters.
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        LimitSendWait(fd);
    return fd;
}

bool SendPacketBytes(int fd, const std::vector<std::uint8_t>& bytes)
{
    // MSG_NOSIGNAL makes a vanished peer an EPIPE error here instead of a SIGPIPE that would end
    // the process.
    ssize_t n = RetryOnEintr([&] { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    if (n >= 0)
        return static_cast<std::size_t>(n) == bytes.size();
    platform::win::SetLastErrorFromErrno(errno);
    return false;
}

Received ReceivePacketBytes(
    int fd, std::vector<std::uint8_t>& buffer, std::size_t capacity, std::size_t& length)
{
    if (buffer.size() < capacity)
        buffer.resize(capacity);
    length = 0;
    for (;;) {
        // MSG_TRUNC makes recv give the packet's real length even when the buffer was too short,
        // which is how an oversized packet is recognised. MSG_DONTWAIT is needed since connected
        // sockets are blocking ones.
        ssize_t n = ::recv(fd, buffer.data(), capacity, MSG_DONTWAIT | MSG_TRUNC);
        if (n > 0 && static_cast<std::size_t>(n) <= capacity) {
            length = static_cast<std::size_t>(n);
            return Received::Packet;
        }
        if (n > 0)
            continue; // longer than any packet of ours: dropped
        if (n == 0)
            return Received::Closed;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? Received::Nothing : Received::Closed;
    }
}

bool PeerGone(int fd)
{
    pollfd one { fd, POLLIN, 0 };
    RetryOnEintr([&] { return ::poll(&one, 1, 0); });
    return (one.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int MakeWakeDescriptor()
{
    // Wakes add up in the counter and one read resets it to zero, so three wakes before a drain
    // cost one round.
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd < 0 ? Fail() : fd;
}

void WakeDescriptor(int fd)
{
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

void DrainWakeDescriptor(int fd)
{
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(fd, &count, sizeof count);
}

void CloseDescriptor(int fd) { UniqueFd(fd).Reset(); }

void WaitReadable(const std::vector<int>& fds, std::vector<bool>& ready, int timeoutMs)
{
    std::vector<pollfd> polls(fds.size());
    for (std::size_t i = 0; i < fds.size(); ++i)
        polls[i] = pollfd { fds[i], POLLIN, 0 };
    RetryOnEintr([&] { return ::poll(polls.data(), polls.size(), timeoutMs); });
    // Hang-ups and errors count as ready too, so that the reader goes to the descriptor and finds
    // out that it is closed.
    ready.assign(fds.size(), false);
    for (std::size_t i = 0; i < fds.size(); ++i)
        ready[i] = (polls[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace platform::user::posix
