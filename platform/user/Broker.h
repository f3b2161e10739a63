// Messages between the processes of the device. Each process with windows listens on a
// Unix-domain packet socket, run/user/<pid>-<start time>.sock. Its connections (the ones others
// opened to it and the ones it opened to others) are read by whichever of its readers sleeps
// when a packet comes: the threads waiting for messages (MessageSocketWait, through the kernel
// layer's wait engine), oldest first, and the broker's own thread when none of them sleeps.
// The reader hands what arrives to the thread that owns the window it is for, so that a message
// to a thread waiting in GetMessageW reaches it with no thread in between. A message sent and
// waited for goes out on a connection of the sending thread's own (SendMessage.cpp), and its
// answer comes back on it straight to that thread; a sender whose peer dies (its connection
// closes) gets a failure, never a hang. A connection is read by one reader at a time, all it
// holds, so its packets are handed on in the order they were sent.
//
// Packets are little-endian records (EncodePacket): kind, flags, request id, window, message,
// time, wParam and lParam as 64-bit values, pen position, result, delivered flag, the
// sender's processor, payload.
#pragma once

#include "platform/user/MessageQueue.h"
#include "platform/user/WindowDirectory.h"
#include "platform/win/PosixPoller.h"
#include "platform/win/Sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::user {

class SentMessage;

enum class PacketKind : std::uint32_t { Post = 1, Send = 2, Notify = 3, Reply = 4 };
constexpr std::uint32_t kPacketCarried = 1; // the payload stands for lParam's data

struct Packet {
    PacketKind kind = PacketKind::Post;
    std::uint32_t flags = 0;
    std::uint32_t requestId = 0;
    std::uint32_t hwnd = 0;
    std::uint32_t message = 0;
    std::uint32_t time = 0;
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint64_t result = 0;
    std::uint32_t delivered = 0;
    // The sender's processor when it sent (+1; 0: not known): a peer on the same one sleeps
    // for its answer at once instead of spinning, so that the sender can run.
    std::uint32_t processor = 0;
    std::vector<std::uint8_t> payload;
};

constexpr std::size_t kPacketHeaderBytes = 68;
constexpr std::size_t kMaxPacketBytes = kPacketHeaderBytes + kMaxCarriedBytes + 1024;
std::vector<std::uint8_t> EncodePacket(const Packet& packet);
// False for a record too short or with a payload length that does not match.
bool DecodePacket(const std::uint8_t* data, std::size_t size, Packet& packet);

class Connection;

class Broker : public std::enable_shared_from_this<Broker> {
public:
    // The broker of the current device root, started on first use (and again after the root
    // changed); nullptr with the last error set when its socket cannot be made.
    static std::shared_ptr<Broker> Current();
    // The broker of the current device root when it runs; never starts one.
    static std::shared_ptr<Broker> Running();
    static void StopForTests();

    explicit Broker(std::string runDir);
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // ERROR_INVALID_WINDOW_HANDLE when the process cannot be reached.
    bool Post(const ProcessAddress& to, const Packet& packet);
    // Where a process's broker listens.
    std::string SocketPath(const ProcessAddress& process) const;

    // A thread's poller joins (or leaves) the readers, behind those before it and before the
    // broker's thread. False when its descriptors could not be added.
    bool AddReader(platform::win::Poller& poller);
    void RemoveReader(platform::win::Poller& poller);
    // Reads what came on the socket a reader's poller gave `key` for (one packet, or `all` of
    // them), and hands it on.
    void ServeReady(std::uint64_t key, bool all);

private:
    bool Start();
    void Stop();
    void Run();
    std::shared_ptr<Connection> ConnectionTo(const ProcessAddress& to);
    void AddConnectionLocked(const std::shared_ptr<Connection>& connection);
    void WatchLocked(int fd, std::uint64_t key);
    void Handle(const std::shared_ptr<Connection>& connection, Packet& packet);
    void Close(const std::shared_ptr<Connection>& connection);

    const std::string m_runDir;
    std::string m_socketPath;
    int m_listenFd = -1;
    std::atomic<bool> m_stop { false };
    platform::win::Poller m_poller; // the broker thread's
    std::mutex m_lock; // guards the four below
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::shared_ptr<Connection>> m_outgoing;
    std::map<std::uint64_t, std::shared_ptr<Connection>> m_connections; // by key
    std::uint64_t m_nextKey = 1; // 0 is the listening socket's
    std::vector<platform::win::Poller*> m_readers; // the threads', oldest first
};

// The calling thread's part in reading this process's sockets, for its message waits;
// nullptr while no broker runs. The thread leaves the readers when it ends.
const platform::win::DescriptorWait* MessageSocketWait();

// What came from another process, delivered in this one (SendMessage.cpp). `reply` carries a
// sent message's answer back; it is empty for a notify.
void DeliverPostedPacket(const Packet& packet);
void DeliverSentPacket(const Packet& packet, std::function<void(const SentMessage&)> reply);

} // namespace platform::user
