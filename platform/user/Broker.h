// Messages between the processes of the device. Each process with windows listens on a
// Unix-domain packet socket, run/user/<pid>-<start time>.sock, served by a thread of its own:
// the broker, which reads every connection of the process (the ones others opened to it and the
// ones it opened to others) and hands what arrives to the thread that owns the window it is
// for. A message sent and waited for goes out on a connection of the sending thread's own
// (SendMessage.cpp), and its answer comes back on it straight to that thread, with no broker on
// the way back; a sender whose peer dies (its connection closes) gets a failure, never a hang.
//
// Packets are little-endian records (EncodePacket): kind, flags, request id, window, message,
// time, wParam and lParam as 64-bit values, pen position, result, delivered flag, payload.
#pragma once

#include "platform/user/MessageQueue.h"
#include "platform/user/WindowDirectory.h"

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
    std::vector<std::uint8_t> payload;
};

constexpr std::size_t kPacketHeaderBytes = 64;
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
    static void StopForTests();

    explicit Broker(std::string runDir);
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // ERROR_INVALID_WINDOW_HANDLE when the process cannot be reached.
    bool Post(const ProcessAddress& to, const Packet& packet);
    // Where a process's broker listens.
    std::string SocketPath(const ProcessAddress& process) const;

private:
    bool Start();
    void Stop();
    void Run();
    void Wake();
    std::shared_ptr<Connection> ConnectionTo(const ProcessAddress& to);
    void Handle(const std::shared_ptr<Connection>& connection, Packet& packet);
    void Close(const std::shared_ptr<Connection>& connection);

    const std::string m_runDir;
    std::string m_socketPath;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::atomic<bool> m_stop { false };
    std::mutex m_lock; // guards the two below
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::shared_ptr<Connection>> m_outgoing;
    std::vector<std::shared_ptr<Connection>> m_connections;
};

// What came from another process, delivered in this one (SendMessage.cpp). `reply` carries a
// sent message's answer back; it is empty for a notify.
void DeliverPostedPacket(const Packet& packet);
void DeliverSentPacket(const Packet& packet, std::function<void(const SentMessage&)> reply);

} // namespace platform::user
