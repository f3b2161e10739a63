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
#include "platform/win/PosixSync.h"

#include <thread>

namespace platform::user {

namespace {

// Current() holds the lock through the whole check, stop and start sequence, so two threads asking
// at once end up with one broker between them.
struct BrokerHolder {
    std::mutex lock;
    std::shared_ptr<Broker> current;
    platform::win::DeviceBound device; // the root current belongs to
};

BrokerHolder& Holder() { return platform::win::Module<BrokerHolder>(); }

// The start time keeps a reused process id from naming its predecessor's socket: pid 412 started
// at 9000 listens on "412-9000.sock", and a later process 412 gets another name.
std::string SocketName(const ProcessAddress& process)
{
    return std::to_string(process.pid) + "-" + std::to_string(process.startTime) + ".sock";
}

} // namespace

// One socket to or from another process. Any thread may write; one reader at a time reads.
class Connection {
public:
    // Takes ownership of the descriptor. It is closed when the last shared_ptr goes, not in
    // Broker::Close, so a thread still holding the connection cannot find its number reused for
    // something else.
    Connection(int fd, std::uint64_t key)
        : m_fd(fd)
        , m_key(key)
    {
    }
    ~Connection() { posix::CloseDescriptor(m_fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int Fd() const { return m_fd; }
    std::uint64_t Key() const { return m_key; }
    // The lock keeps packets of concurrent writers apart. Once Close has marked the connection,
    // this fails without touching the socket.
    bool Write(const std::vector<std::uint8_t>& bytes)
    {
        std::lock_guard lock(m_writeLock);
        return !closed.load() && posix::SendPacketBytes(m_fd, bytes);
    }

    std::atomic<bool> closed { false };
    std::mutex readLock; // held by the reader, over the buffer and the hand-on
    // Reused from packet to packet; DecodePacket copies the payload out, so nothing points into it
    // after the read.
    std::vector<std::uint8_t> buffer;

private:
    const int m_fd;
    const std::uint64_t m_key;
    std::mutex m_writeLock;
};

namespace {

constexpr std::uint64_t kListenKey = 0;

// A thread's reading of the sockets: its poller and the broker it reads for.
struct ReaderHold {
    platform::win::Poller poller;
    std::shared_ptr<Broker> broker;
    platform::win::DescriptorWait wait;
    // The broker keeps a bare pointer to the poller, so it must be taken off the list before the
    // members are destroyed; a destructor's body runs ahead of that.
    ~ReaderHold()
    {
        if (broker)
            broker->RemoveReader(poller);
    }
};

// Behind a plain pointer, so that it stays readable to the thread's last call (a main thread's
// static destructors may still wait); it ends with its thread through the end hook.
thread_local ReaderHold* t_reader = nullptr;

void EndReader(void* value)
{
    // Cleared first, so that code reached from the destructor does not see a hold that is half
    // gone.
    t_reader = nullptr;
    delete static_cast<ReaderHold*>(value);
}

platform::win::ThreadEndHook& ReaderEndHook()
{
    static platform::win::ThreadEndHook hook(&EndReader);
    return hook;
}

void ReadyForReader(void* context, std::uint64_t key)
{
    // The context is a bare pointer, kept alive by the shared_ptr in the same ReaderHold. One
    // packet is read per call, so the thread gets back to its own messages.
    static_cast<Broker*>(context)->ServeReady(key, false);
}

} // namespace

// The order and widths here must match DecodePacket field for field. The fixed part is eleven
// 32-bit values and three 64-bit ones, 44 + 24 = 68 bytes, which is kPacketHeaderBytes; a new
// field changes all three places.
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
    out.U32(packet.processor);
    out.U32(static_cast<std::uint32_t>(packet.payload.size()));
    out.Bytes(packet.payload);
    return bytes;
}

// Fields are filled in before the record is checked, so after false the packet holds partial data
// and must not be used.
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
    packet.processor = in.U32();
    std::uint32_t payloadBytes = in.U32();
    // The payload has to be exactly the rest of the record: a length of 5 with 4 or 6 bytes
    // remaining is refused. The range test on kind must follow PacketKind, whose values run from 1
    // to 4, before the cast below.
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

Broker::~Broker() { posix::CloseDescriptor(m_listenFd); }

std::shared_ptr<Broker> Broker::Current()
{
    BrokerHolder& holder = Holder();
    std::lock_guard lock(holder.lock);
    if (holder.current && holder.device.Current())
        return holder.current;
    // The device root has changed. Stop only signals the old broker; its thread holds its own
    // reference and finishes by itself.
    if (holder.current) {
        holder.current->Stop();
        holder.current.reset();
    }
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return nullptr;
    directory->OwnSlot(); // so that a sweep removes the socket once this process has gone
    auto broker = std::make_shared<Broker>(directory->RunDir());
    // The holder stays empty on failure, so the next call tries again from the beginning.
    if (!broker->Start())
        return nullptr;
    holder.current = broker;
    holder.device.Claim();
    return broker;
}

std::shared_ptr<Broker> Broker::Running()
{
    BrokerHolder& holder = Holder();
    std::lock_guard lock(holder.lock);
    if (holder.current && holder.device.Current())
        return holder.current;
    return nullptr;
}

void Broker::StopForTests()
{
    BrokerHolder& holder = Holder();
    std::lock_guard lock(holder.lock);
    if (holder.current)
        holder.current->Stop();
    holder.current.reset();
}

// Must run on an object already owned by a shared_ptr, because of shared_from_this below; that is
// why the constructor does not do this work.
bool Broker::Start()
{
    m_socketPath
        = m_runDir + "/" + SocketName({ posix::OwnProcessId(), platform::win::OwnStartTime() });
    // Binding a Unix-domain socket fails when its path already exists, so anything left under this
    // name goes first.
    posix::RemoveFile(m_socketPath);
    m_listenFd = posix::ListenSocket(m_socketPath);
    if (m_listenFd < 0 || !m_poller.Valid() || !m_poller.Add(m_listenFd, kListenKey, true))
        return false;
    // The thread is never joined. Its captured reference keeps the broker, and with it the
    // listening socket, alive until Run returns.
    std::thread([self = shared_from_this()] { self->Run(); }).detach();
    return true;
}

void Broker::Stop()
{
    posix::RemoveFile(m_socketPath); // no one finds this process here any more
    // The flag has to be set before the wake; the other way round, the thread could wake, see it
    // still false and go back to sleep.
    m_stop.store(true);
    m_poller.Wake();
}

void Broker::Run()
{
    std::vector<std::uint64_t> keys;
    for (;;) {
        // The stop flag is looked at between Arm and Wait, and again after Wait, so that no socket
        // is served once a stop has been seen.
        m_poller.Arm();
        if (m_stop.load())
            break;
        m_poller.Wait(-1, keys);
        if (m_stop.load())
            break;
        for (std::uint64_t key : keys)
            ServeReady(key, true);
    }
    // Close takes m_lock and erases from m_connections, so calling it inside this loop would
    // deadlock and break the iteration. Hence the copy.
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [key, connection] : m_connections)
            connections.push_back(connection);
    }
    for (const auto& connection : connections)
        Close(connection);
}

// One hold of m_lock covers both the existing connections and the new list entry: a connection
// made at the same moment is either in the map here or finds this reader in WatchLocked.
bool Broker::AddReader(platform::win::Poller& poller)
{
    std::lock_guard lock(m_lock);
    if (!poller.Add(m_listenFd, kListenKey, true))
        return false;
    for (const auto& [key, connection] : m_connections)
        poller.Add(connection->Fd(), key, true);
    m_readers.push_back(&poller);
    // the broker's thread reads only when no waiting thread does
    m_poller.Add(m_listenFd, kListenKey, true);
    for (const auto& [key, connection] : m_connections)
        m_poller.Add(connection->Fd(), key, true);
    return true;
}

void Broker::RemoveReader(platform::win::Poller& poller)
{
    std::lock_guard lock(m_lock);
    // A poller that never joined, or has already left, is ignored.
    if (std::erase(m_readers, &poller) == 0)
        return;
    poller.Remove(m_listenFd);
    for (const auto& [key, connection] : m_connections)
        poller.Remove(connection->Fd());
}

// The caller holds m_lock. Readers are added in list order and the broker's own poller last, the
// same order that AddReader sets up.
void Broker::WatchLocked(int fd, std::uint64_t key)
{
    for (platform::win::Poller* reader : m_readers)
        reader->Add(fd, key, true);
    m_poller.Add(fd, key, true);
}

void Broker::AddConnectionLocked(const std::shared_ptr<Connection>& connection)
{
    // A reader woken as soon as the descriptor is watched still finds the key, since ServeReady
    // needs m_lock for its lookup and the caller holds it until this is done.
    m_connections[connection->Key()] = connection;
    WatchLocked(connection->Fd(), connection->Key());
}

void Broker::ServeReady(std::uint64_t key, bool all)
{
    if (key == kListenKey) {
        // Takes every connection waiting, until the accept gives a negative value; another reader
        // may already have emptied the queue, and then the loop does nothing.
        for (int fd; (fd = posix::AcceptSocket(m_listenFd)) >= 0;) {
            std::lock_guard lock(m_lock);
            AddConnectionLocked(std::make_shared<Connection>(fd, m_nextKey++));
        }
        return;
    }
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(m_lock);
        auto it = m_connections.find(key);
        // Another reader closed the connection after this one was woken. Keys are counted up and
        // not reused, so a stale key cannot reach a newer connection.
        if (it == m_connections.end())
            return;
        connection = it->second;
    }
    // A packet that came while this reader was not asleep woke another reader, or, when none
    // slept, is left announced to all of them, the broker's thread among them: a thread may
    // read one and go back to its messages without looking for more.
    std::lock_guard read(connection->readLock);
    // With `all` false the body runs exactly once, and a packet that fails to decode uses up that
    // one turn.
    for (bool first = true; first || all; first = false) {
        std::size_t length = 0;
        posix::Received received = posix::ReceivePacketBytes(
            connection->Fd(), connection->buffer, kMaxPacketBytes, length);
        if (received == posix::Received::Nothing)
            return;
        if (received == posix::Received::Closed) {
            // This takes m_lock while readLock is held. No path may take them in the opposite
            // order, which is why the lookup above lets go of m_lock first.
            Close(connection);
            return;
        }
        Packet packet;
        if (!DecodePacket(connection->buffer.data(), length, packet))
            continue;
        // The wire value is one higher than the processor number: 3 means processor 2, and 0 (not
        // known) becomes -1.
        if (t_reader && packet.kind == PacketKind::Send)
            t_reader->poller.NotePeerProcessor(static_cast<int>(packet.processor) - 1);
        Handle(connection, packet);
    }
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
        // The empty function means that no answer is sent; a notify's sender does not wait for
        // one.
        DeliverSentPacket(packet, {});
        return;
    case PacketKind::Send: {
        // Held weakly, so that a message still being handled does not keep a closed connection's
        // descriptor open; the answer is then dropped. The request id is copied because the packet
        // belongs to the caller's loop and does not outlive it.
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
            reply.processor = platform::win::CurrentProcessor() + 1;
            reply.payload = sent.answer;
            back->Write(EncodePacket(reply));
        });
        return;
    }
    }
}

void Broker::Close(const std::shared_ptr<Connection>& connection)
{
    // Set before m_lock is taken, so that writers and ConnectionTo stop using the connection at
    // once. Several threads may get here for the same one; the erase below lets only the first go
    // on.
    connection->closed.store(true);
    std::lock_guard lock(m_lock);
    if (m_connections.erase(connection->Key()) == 0)
        return;
    for (platform::win::Poller* reader : m_readers)
        reader->Remove(connection->Fd());
    m_poller.Remove(connection->Fd());
    // Compared by connection, not by process: ConnectionTo may already have put a fresh connection
    // under the same process, and that one must stay. An accepted connection has no entry here.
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
    // Connecting happens without m_lock, so that a slow peer does not hold up the readers; the map
    // therefore has to be checked again afterwards.
    int fd = posix::ConnectSocket(SocketPath(to));
    if (fd < 0)
        return nullptr;
    std::lock_guard lock(m_lock);
    if (auto it = m_outgoing.find(key); it != m_outgoing.end() && !it->second->closed.load()) {
        posix::CloseDescriptor(fd); // another thread connected meanwhile
        return it->second;
    }
    auto connection = std::make_shared<Connection>(fd, m_nextKey++);
    m_outgoing[key] = connection;
    // A connection opened from here is read as well, which is how the peer's closing is noticed
    // and its m_outgoing entry removed.
    AddConnectionLocked(connection);
    return connection;
}

// True means that the packet went into the socket, not that the window has handled it. A failed
// write is not tried again here.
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

const platform::win::DescriptorWait* MessageSocketWait()
{
    std::shared_ptr<Broker> broker = Broker::Running();
    if (!broker)
        return nullptr;
    if (!t_reader) {
        t_reader = new ReaderHold;
        ReaderEndHook().Set(t_reader);
    }
    ReaderHold& hold = *t_reader;
    if (hold.broker != broker) {
        // The thread's waits moved to another broker, as after a change of root. The poller leaves
        // the old one while the reference still keeps it alive.
        if (hold.broker)
            hold.broker->RemoveReader(hold.poller);
        // Left empty until AddReader succeeds, so that a failure makes the next call try again.
        hold.broker.reset();
        hold.poller.SetSpinning(true);
        if (!hold.poller.Valid() || !broker->AddReader(hold.poller))
            return nullptr;
        hold.broker = broker;
        hold.wait = { &hold.poller, &ReadyForReader, broker.get() };
    }
    return &hold.wait;
}

} // namespace platform::user
