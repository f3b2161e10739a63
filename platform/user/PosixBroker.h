// Linux back end of the broker and of the sends that wait on their own connection: Unix-domain
// packet sockets in run/user, an eventfd that wakes a poll, and the poll itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::user::posix {

// Descriptors, close-on-exec; -1 (the last error set) on failure. Sockets wait at most a few
// seconds for room to send, so that a peer that stopped reading cannot hang a sender.
int ListenSocket(const std::string& path);
int ConnectSocket(const std::string& path);
// -1 when nobody waits to connect.
int AcceptSocket(int listenFd);
bool SendPacketBytes(int fd, const std::vector<std::uint8_t>& bytes);

enum class Received { Packet, Nothing, Closed };
// One packet into `buffer`, `length` bytes of it; a packet longer than `capacity` is dropped.
// The buffer is grown to `capacity` once and kept so, not cleared for every packet.
Received ReceivePacketBytes(
    int fd, std::vector<std::uint8_t>& buffer, std::size_t capacity, std::size_t& length);

// Whether the other end of a connected socket has gone (without waiting).
bool PeerGone(int fd);

int MakeWakeDescriptor();
void WakeDescriptor(int fd);
void DrainWakeDescriptor(int fd);
void CloseDescriptor(int fd);

// Blocks until one of `fds` can be read (or has hung up); `ready` says which. A descriptor of
// -1 is left out. With a time-out (-1: none) `ready` may come back all false.
void WaitReadable(const std::vector<int>& fds, std::vector<bool>& ready, int timeoutMs = -1);

} // namespace platform::user::posix
