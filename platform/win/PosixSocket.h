// What Winsock.cpp asks of Linux sockets, in plain types (this header and PosixSocket.cpp never
// see the handset's socket structs, which share the C library's names). Every call that fails
// returns -1 and sets the last error to a WSA code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::win::posix_socket {

// An IPv4 address and port, both in network byte order.
struct Address {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

enum class Kind { Stream, Datagram };

// Message flags, the handset's bits: 1 out-of-band, 2 peek, 4 do not route.
constexpr int kFlagOutOfBand = 0x1;
constexpr int kFlagPeek = 0x2;
constexpr int kFlagDontRoute = 0x4;
// Ours: this one call does not block, whatever the descriptor's mode.
constexpr int kFlagDontWait = 0x10000;

enum class Option {
    ReuseAddress,
    KeepAlive,
    Broadcast,
    OutOfBandInline,
    DontRoute,
    SendBuffer,
    ReceiveBuffer,
    SendTimeoutMs,
    ReceiveTimeoutMs,
    Error, // read only; the value is a WSA code
    Type, // read only; 1 stream, 2 datagram
    AcceptsConnections, // read only
    NoDelay,
};

int Open(Kind kind); // a descriptor, close-on-exec
void Close(int fd);
// Wakes calls blocked on the socket in other threads (before its handle goes away).
void Wake(int fd);
int SetNonBlocking(int fd, bool nonBlocking);
// -1 with WSAEWOULDBLOCK when a non-blocking connect goes on in the background.
int Connect(int fd, const Address& to);
int Bind(int fd, const Address& address);
int Listen(int fd, int backlog);
int Accept(int fd, Address* peer);
long Send(int fd, const void* data, std::size_t length, int flags, const Address* to);
// With `wholeLength`, a datagram longer than the buffer is cut and its whole length returned.
long Receive(int fd, void* data, std::size_t length, int flags, Address* from, bool wholeLength);
int Shutdown(int fd, bool receive, bool send);
int Available(int fd, unsigned long& count);
int SetOption(int fd, Option option, int value);
int GetOption(int fd, Option option, int& value);
int SetLinger(int fd, bool on, int seconds);
int GetLinger(int fd, bool& on, int& seconds);
int LocalAddress(int fd, Address& address);
int PeerAddress(int fd, Address& address);

struct PollEntry {
    int fd = -1;
    bool wantRead = false;
    bool wantWrite = false;
    bool wantExcept = false;
    bool readable = false; // data, a pending connection, the peer's end or an error
    bool writable = false;
    bool failed = false; // an error is pending (a failed connect)
    bool urgent = false; // out-of-band data
};
// Waits until an entry is ready or `timeoutMs` passes (negative: no limit); the count of ready
// entries, 0 at the time-out.
int Poll(std::vector<PollEntry>& entries, int timeoutMs);

std::string HostName();

// The descriptors the I/O thread of the overlapped calls watches: each edge-triggered for input,
// output and the peer's end, under a key of the caller's. Any thread may add and remove.
class ReadySet {
public:
    ReadySet();
    ~ReadySet();
    ReadySet(const ReadySet&) = delete;
    ReadySet& operator=(const ReadySet&) = delete;

    int Add(int fd, std::uint64_t key);
    void Remove(int fd);
    // Blocks until some descriptors became ready: their keys (a key may come twice).
    int Wait(std::vector<std::uint64_t>& keys);

private:
    int m_epoll;
};

} // namespace platform::win::posix_socket
