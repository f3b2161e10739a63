// The broker: this process's socket, its connections to the device's other processes, and
// the thread that reads them all (see the header).
#include "platform/user/Broker.h"

#include "platform/user/MessageQueue.h"
#include "platform/user/PosixBroker.h"
#include "platform/user/PosixShared.h"
#include "platform/user/ThreadQueue.h"
#include "platform/win/Bytes.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixProcessAlive.h"

#include <thread>

namespace platform::user {

namespace {

struct BrokerHolder {
    std::mutex lock;
    std::shared_ptr<Broker> current;
    platform::win::DeviceBound device; // the root current belongs to
};

BrokerHolder& Holder() { return platform::win::Module<BrokerHolder>(); }

std::string SocketName(const ProcessAddress& process)
{
    return std::to_string(process.pid) + "-" + std::to_string(process.startTime) + ".sock";
}

} // namespace

// One socket to or from another process. Any thread may write; only the broker reads.
class Connection {
public:
    explicit Connection(int fd)
        : m_fd(fd)
    {
    }
    ~Connection() { posix::CloseDescriptor(m_fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int Fd() const { return m_fd; }
    bool Write(const std::vector<std::uint8_t>& bytes)
    {
        std::lock_guard lock(m_writeLock);
        return !closed.load() && posix::SendPacketBytes(m_fd, bytes);
    }

    std::atomic<bool> closed { false };

private:
    const int m_fd;
    std::mutex m_writeLock;
};

std::vector<std::uint8_t> EncodePacket(const Packet& packet)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kPacketHeaderBytes + packet.payload.size());
    platform::win::ByteWriter out(bytes);
    out.U32(static_cast<std::uint32_t>(packet.kind));
    out.U32(packet.flags);
    out.U32(packet.requestId);
    out.U32(packet.hwnd);
    out.U32(packet.message);
    out.U32(packet.time);
    out.U64(packet.wParam);
    out.U64(packet.lParam);
    out.Write<std::int32_t>(packet.x);
    out.Write<std::int32_t>(packet.y);
    out.U64(packet.result);
    out.U32(packet.delivered);
    out.U32(static_cast<std::uint32_t>(packet.payload.size()));
    out.Bytes(packet.payload);
    return bytes;
}

bool DecodePacket(const std::uint8_t* data, std::size_t size, Packet& packet)
{
    platform::win::ByteReader in(data, size);
    std::uint32_t kind = in.U32();
    packet.flags = in.U32();
    packet.requestId = in.U32();
    packet.hwnd = in.U32();
    packet.message = in.U32();
    packet.time = in.U32();
    packet.wParam = in.U64();
    packet.lParam = in.U64();
    packet.x = in.S32();
    packet.y = in.S32();
    packet.result = in.U64();
    packet.delivered = in.U32();
    std::uint32_t payloadBytes = in.U32();
    if (in.Failed() || kind < 1 || kind > 4 || payloadBytes != in.Remaining())
        return false;
    packet.kind = static_cast<PacketKind>(kind);
    const auto payload = in.Take(payloadBytes);
    packet.payload.assign(payload.begin(), payload.end());
    return true;
}

Broker::Broker(std::string runDir)
    : m_runDir(std::move(runDir))
{
}

Broker::~Broker()
{
    posix::CloseDescriptor(m_listenFd);
    posix::CloseDescriptor(m_wakeFd);
}

std::shared_ptr<Broker> Broker::Current()
{
    BrokerHolder& holder = Holder();
    std::lock_guard lock(holder.lock);
    if (holder.current && holder.device.Current())
        return holder.current;
    if (holder.current) {
        holder.current->Stop();
        holder.current.reset();
    }
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return nullptr;
    directory->OwnSlot(); // so that a sweep removes the socket once this process has gone
    auto broker = std::make_shared<Broker>(directory->RunDir());
    if (!broker->Start())
        return nullptr;
    holder.current = broker;
    holder.device.Claim();
    return broker;
}

void Broker::StopForTests()
{
    BrokerHolder& holder = Holder();
    std::lock_guard lock(holder.lock);
    if (holder.current)
        holder.current->Stop();
    holder.current.reset();
}

bool Broker::Start()
{
    m_socketPath
        = m_runDir + "/" + SocketName({ posix::OwnProcessId(), platform::win::OwnStartTime() });
    posix::RemoveFile(m_socketPath);
    m_listenFd = posix::ListenSocket(m_socketPath);
    m_wakeFd = posix::MakeWakeDescriptor();
    if (m_listenFd < 0 || m_wakeFd < 0)
        return false;
    std::thread([self = shared_from_this()] { self->Run(); }).detach();
    return true;
}

void Broker::Stop()
{
    posix::RemoveFile(m_socketPath); // no one finds this process here any more
    m_stop.store(true);
    Wake();
}

void Broker::Wake() { posix::WakeDescriptor(m_wakeFd); }

void Broker::Run()
{
    std::vector<std::uint8_t> buffer;
    while (!m_stop.load()) {
        std::vector<std::shared_ptr<Connection>> connections;
        {
            std::lock_guard lock(m_lock);
            connections = m_connections;
        }
        std::vector<int> fds { m_wakeFd, m_listenFd };
        for (const auto& connection : connections)
            fds.push_back(connection->Fd());
        std::vector<bool> ready;
        posix::WaitReadable(fds, ready);
        if (ready[0])
            posix::DrainWakeDescriptor(m_wakeFd);
        if (m_stop.load())
            break;
        if (ready[1]) {
            for (int fd; (fd = posix::AcceptSocket(m_listenFd)) >= 0;) {
                std::lock_guard lock(m_lock);
                m_connections.push_back(std::make_shared<Connection>(fd));
            }
        }
        // One packet per connection and wait: the next wait finds what else is there
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (!ready[i + 2])
                continue;
            posix::Received received
                = posix::ReceivePacketBytes(connections[i]->Fd(), buffer, kMaxPacketBytes);
            if (received == posix::Received::Closed) {
                Close(connections[i]);
                continue;
            }
            Packet packet;
            if (received == posix::Received::Packet
                && DecodePacket(buffer.data(), buffer.size(), packet))
                Handle(connections[i], packet);
        }
    }
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_lock);
        connections = m_connections;
    }
    for (const auto& connection : connections)
        Close(connection);
}

void Broker::Handle(const std::shared_ptr<Connection>& connection, Packet& packet)
{
    switch (packet.kind) {
    case PacketKind::Reply:
        return; // answers come to their senders' own connections
    case PacketKind::Post:
        DeliverPostedPacket(packet);
        return;
    case PacketKind::Notify:
        DeliverSentPacket(packet, {});
        return;
    case PacketKind::Send: {
        std::weak_ptr<Connection> via = connection;
        std::uint32_t requestId = packet.requestId;
        DeliverSentPacket(packet, [via, requestId](const SentMessage& sent) {
            std::shared_ptr<Connection> back = via.lock();
            if (!back)
                return;
            Packet reply;
            reply.kind = PacketKind::Reply;
            reply.requestId = requestId;
            reply.result = static_cast<std::uint64_t>(sent.Result());
            reply.delivered = sent.Delivered() ? 1 : 0;
            reply.payload = sent.answer;
            back->Write(EncodePacket(reply));
        });
        return;
    }
    }
}

void Broker::Close(const std::shared_ptr<Connection>& connection)
{
    connection->closed.store(true);
    std::lock_guard lock(m_lock);
    std::erase(m_connections, connection);
    std::erase_if(m_outgoing, [&](const auto& entry) { return entry.second == connection; });
}

std::shared_ptr<Connection> Broker::ConnectionTo(const ProcessAddress& to)
{
    auto key = std::make_pair(to.pid, to.startTime);
    {
        std::lock_guard lock(m_lock);
        if (auto it = m_outgoing.find(key); it != m_outgoing.end() && !it->second->closed.load())
            return it->second;
    }
    int fd = posix::ConnectSocket(SocketPath(to));
    if (fd < 0)
        return nullptr;
    auto connection = std::make_shared<Connection>(fd);
    {
        std::lock_guard lock(m_lock);
        if (auto it = m_outgoing.find(key); it != m_outgoing.end() && !it->second->closed.load())
            return it->second; // another thread connected meanwhile; ours closes
        m_outgoing[key] = connection;
        m_connections.push_back(connection);
    }
    Wake();
    return connection;
}

bool Broker::Post(const ProcessAddress& to, const Packet& packet)
{
    std::shared_ptr<Connection> connection = ConnectionTo(to);
    if (!connection || !connection->Write(EncodePacket(packet))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

std::string Broker::SocketPath(const ProcessAddress& process) const
{
    return m_runDir + "/" + SocketName(process);
}

} // namespace platform::user
