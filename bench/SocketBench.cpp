// The TCP porting functions (QmSocketSend and QmSocketReceive, their worker thread and the
// platform's overlapped Winsock with its I/O thread) against plain blocking Linux sockets, both
// to the same echo peer on 127.0.0.1: a bulk transfer of 64 MiB and the round trip of 64 bytes.
#include "bench/support/Ratios.h"
#include "platform/win/PosixSocket.h"
#include "wbx/mivrel_sock/NetLink.h"
#include "wbx/mivrel_sock/QmSocket.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ps = platform::win::posix_socket;

namespace {

constexpr std::size_t kBulkBytes = 64u << 20;
// Serves as the size of the peer's buffer and as the largest single send and receive of the bulk
// runs.
constexpr std::size_t kChunk = 64u << 10;
constexpr std::size_t kMessage = 64;

uint16_t g_port = 0; // network order

// The echo peer: one thread per connection, sending back whatever comes.
void RunPeer(int listener)
{
    for (;;) {
        int fd = ps::Accept(listener, nullptr);
        if (fd < 0)
            return;
        // Small echoes would otherwise be open to delay by Nagle's algorithm, which would distort
        // the 64-byte round trip.
        ps::SetOption(fd, ps::Option::NoDelay, 1);
        std::thread([fd] {
            std::vector<char> buffer(kChunk);
            for (;;) {
                long n = ps::Receive(fd, buffer.data(), buffer.size(), 0, nullptr, false);
                if (n <= 0)
                    break;
                // A send may take part of the data, so it resumes at the first unsent byte: after
                // 40,000 of 65,536 bytes the next call offers the remaining 25,536.
                for (long at = 0; at < n;) {
                    long k = ps::Send(fd, buffer.data() + at, std::size_t(n - at), 0, nullptr);
                    if (k <= 0)
                        break;
                    at += k;
                }
            }
            ps::Close(fd);
        }).detach();
    }
}

// Binds to port 0 so that the system chooses a free one, then reads it back into g_port. Listening
// starts before the accept thread does, so a client may connect as soon as this returns.
void StartPeer()
{
    int listener = ps::Open(ps::Kind::Stream);
    ps::Address any { 0x0100007Fu, 0 }; // 127.0.0.1, network order on a little-endian host
    ps::Bind(listener, any);
    ps::Listen(listener, 16);
    ps::Address bound;
    ps::LocalAddress(listener, bound);
    g_port = bound.port;
    std::thread(RunPeer, listener).detach();
}

// Swaps the two bytes to get host order on a little-endian machine. Port 8080 is 0x1F90 and is
// held as 0x901F: the high byte gives 0x90, the low byte moved up gives 0x1F00, together 0x1F90.
int32_t HostPort() { return static_cast<int32_t>((g_port >> 8) | ((g_port & 0xFF) << 8)); }

// The socket events, as the VM's queue would take them.
struct Event {
    int32_t event;
    int32_t value;
};
std::mutex g_lock;
std::condition_variable g_changed;
std::deque<Event> g_events;

// Queues the event and wakes the benchmark thread. The lock is released before the notify, so the
// woken thread need not wait for it.
int32_t Post(int32_t, int32_t event, int32_t value)
{
    {
        std::lock_guard hold(g_lock);
        g_events.push_back({ event, value });
    }
    g_changed.notify_one();
    return 1;
}

// Blocks until an event is there and returns them in the order posted. It has no time limit, so
// callers must have an operation outstanding.
Event NextEvent()
{
    std::unique_lock hold(g_lock);
    g_changed.wait(hold, [] { return !g_events.empty(); });
    Event e = g_events.front();
    g_events.pop_front();
    return e;
}

int Connected(HANDLE*) { return 1; }
int ConnectedTo(HANDLE*, const GUID&) { return 1; }
int Released(HANDLE*) { return 1; }
DWORD Status(HANDLE*) { return 0x10; }

// Returns a connected socket, or -1. The connect event is awaited when the connect call itself
// returned 0, and its value must be 0 too.
int32_t OpenOurs()
{
    SetNetLink(NetLink { Post, Connected, Connected, ConnectedTo, Connected, Connected, ConnectedTo,
        Released, Status, nullptr, nullptr, nullptr });
    int32_t s = QmSocketOpen("127.0.0.1", 9, HostPort());
    if (s <= 0 || QmSocketConnect(s) != 0 || NextEvent().value != 0)
        return -1;
    // Turns the delay off to match the NoDelay option that OpenPlain sets; otherwise the two sides
    // would be compared under different TCP settings.
    QmSocketSetOption(s, kQmSocketOptionDelay, 0);
    return s;
}

// Discards events until the close is reported (5), so the queue holds nothing stale when the next
// benchmark opens its socket.
void CloseOurs(int32_t s)
{
    QmSocketClose(s);
    while (NextEvent().event != 5) { }
}

int OpenPlain()
{
    int fd = ps::Open(ps::Kind::Stream);
    // g_port is already in network order, which Address takes, so no swap is needed here, unlike
    // for QmSocketOpen.
    ps::Connect(fd, ps::Address { 0x0100007Fu, g_port });
    ps::SetOption(fd, ps::Option::NoDelay, 1);
    return fd;
}

// Keeps one send and one receive outstanding at once: the two calls before the loop start both
// directions, and each completion posts the next call of its own kind until that direction reaches
// 64 MiB.
void BulkOurs(benchmark::State& state)
{
    int32_t s = OpenOurs();
    if (s < 0) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<char> out(kChunk, 'x'), in(kChunk);
    for (auto _ : state) {
        std::size_t sent = 0, received = 0;
        QmSocketSend(s, out.data(), int32_t(kChunk));
        QmSocketReceive(s, in.data(), int32_t(in.size()));
        // Until both ends are done: the last send may report after the last receive
        while (received < kBulkBytes || sent < kBulkBytes) {
            Event e = NextEvent();
            if (e.value <= 0) {
                state.SkipWithError("a failed operation");
                break;
            }
            // The total is raised inside the condition, then decides whether to go on. The
            // remainder caps the last send: with 1,000 bytes left, min gives 1,000. Sending from
            // the start of out each time is fine because its bytes are all alike.
            if (e.event == 2 && (sent += std::size_t(e.value)) < kBulkBytes)
                QmSocketSend(s, out.data(), int32_t(std::min(kChunk, kBulkBytes - sent)));
            // Asking for a full buffer cannot take bytes of the next iteration, since the peer
            // returns just what was sent and this iteration sends exactly 64 MiB.
            if (e.event == 3 && (received += std::size_t(e.value)) < kBulkBytes)
                QmSocketReceive(s, in.data(), int32_t(in.size()));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBulkBytes));
    CloseOurs(s);
}

void BulkPlain(benchmark::State& state)
{
    int fd = OpenPlain();
    std::vector<char> out(kChunk, 'x'), in(kChunk);
    for (auto _ : state) {
        // Sending needs its own thread. With one blocking thread that sent everything first, the
        // unread echo would fill the socket buffers, the peer would stop reading, and both ends
        // would wait for ever.
        std::thread sender([&] {
            for (std::size_t sent = 0; sent < kBulkBytes;) {
                long k = ps::Send(fd, out.data(), std::min(kChunk, kBulkBytes - sent), 0, nullptr);
                if (k <= 0)
                    return;
                sent += std::size_t(k);
            }
        });
        for (std::size_t received = 0; received < kBulkBytes;) {
            long n = ps::Receive(fd, in.data(), in.size(), 0, nullptr, false);
            if (n <= 0)
                break;
            received += std::size_t(n);
        }
        // The sender uses locals by reference and the shared fd, so it must finish before the next
        // iteration starts another one.
        sender.join();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBulkBytes));
    ps::Close(fd);
}

void RoundTripOurs(benchmark::State& state)
{
    int32_t s = OpenOurs();
    if (s < 0) {
        state.SkipWithError("no connection");
        return;
    }
    char out[kMessage] = {}, in[kMessage];
    for (auto _ : state) {
        QmSocketSend(s, out, int32_t(kMessage));
        std::size_t received = 0;
        QmSocketReceive(s, in, int32_t(kMessage));
        bool sent = false;
        // Waits for the send event as well as the whole echo, in whichever order they come; a send
        // event left in the queue would be counted for the next round trip.
        while (!sent || received < kMessage) {
            Event e = NextEvent();
            if (e.event == 2)
                sent = true;
            // Asks for the rest after a partial receive: 40 of 64 bytes leave 24, read to in + 40.
            if (e.event == 3 && (received += std::size_t(e.value)) < kMessage)
                QmSocketReceive(s, in + received, int32_t(kMessage - received));
        }
    }
    CloseOurs(s);
}

void RoundTripPlain(benchmark::State& state)
{
    int fd = OpenPlain();
    char out[kMessage] = {}, in[kMessage];
    for (auto _ : state) {
        ps::Send(fd, out, kMessage, 0, nullptr);
        // TCP keeps no message boundaries, so the 64 bytes are gathered until complete. No sender
        // thread is needed, as so small a message fits in the socket buffers.
        for (std::size_t received = 0; received < kMessage;) {
            long n = ps::Receive(fd, in + received, kMessage - received, 0, nullptr, false);
            if (n <= 0)
                break;
            received += std::size_t(n);
        }
    }
    ps::Close(fd);
}

} // namespace

BENCHMARK(BulkOurs)->Name("bulk 64 MiB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BulkPlain)->Name("bulk 64 MiB/plain")->Unit(benchmark::kMillisecond);
BENCHMARK(RoundTripOurs)->Name("round trip 64 B/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundTripPlain)->Name("round trip 64 B/plain")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Has to run first, because each benchmark connects to the port it stores. The peer's detached
    // threads last until the process ends.
    StartPeer();
    return bench::RunWithRatios(argc, argv);
}
