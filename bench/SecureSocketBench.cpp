// The secure-socket porting functions (QmSecureSocket*, their two worker threads and the
// platform's TLS mode) against plain OpenSSL client calls, both to the same TLS echo server of
// this program on 127.0.0.1 (plain OpenSSL, a thread per connection): handshakes, each with the
// certificate checked against the test CA, and a bulk transfer of 16 MiB echoed back in 16 KiB
// pieces.
#include "bench/support/Ratios.h"
#include "wbx/mivrel_sock/NetLink.h"
#include "wbx/mivrel_sock/QmSecureSocket.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both bulk loops step by kChunk until kBulkBytes is reached, so the total has to stay a multiple
// of the piece: 16,777,216 / 16,384 = 1,024 pieces per iteration.
constexpr std::size_t kBulkBytes = 16u << 20;
constexpr std::size_t kChunk = 16u << 10;

std::string g_certificates;
int g_port = 0;
SSL_CTX* g_serverContext = nullptr;
SSL_CTX* g_clientContext = nullptr;

// Runs on its own thread and owns fd. Each read is written back before the next one, and the loop
// ends when a read gives nothing or a write falls short. A failed handshake skips the echo but
// still reaches the cleanup.
void Serve(int fd)
{
    SSL* ssl = SSL_new(g_serverContext);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        std::vector<char> buffer(kChunk);
        for (;;) {
            const int n = SSL_read(ssl, buffer.data(), int(buffer.size()));
            if (n <= 0 || SSL_write(ssl, buffer.data(), n) != n)
                break;
        }
    }
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it and the
    // close after it is needed.
    SSL_free(ssl);
    close(fd);
}

// The order matters: the certificates must exist before the contexts load them, and the listener
// is bound and listening before its thread starts. When this returns, g_port is set and a client
// may connect at once, as the backlog holds it until accept runs.
void StartServer()
{
    const std::string dir = "/tmp/mivrel-secure-bench-" + std::to_string(getpid());
    const std::string make = "mkdir -p " + dir
        + " && sh " MIVREL_SOURCE_DIR "/wbx/mivrel_sock/tests/make-test-certificates.sh " + dir;
    if (std::system(make.c_str()) != 0)
        std::abort();
    g_certificates = dir;
    // Names the same ca.pem that g_clientContext loads below. It is set while no server thread
    // runs yet, since setenv must not race with other threads reading the environment.
    setenv("MIVREL_TRUST_STORE", (dir + "/ca.pem").c_str(), 1);
    g_serverContext = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(g_serverContext, (dir + "/good.pem").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(g_serverContext, (dir + "/good.key").c_str(), SSL_FILETYPE_PEM);
    g_clientContext = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(g_clientContext, (dir + "/ca.pem").c_str(), nullptr);
    // Without SSL_VERIFY_PEER a client finishes the handshake even when the chain does not verify,
    // and the plain side would be timed without the cost of a binding check.
    SSL_CTX_set_verify(g_clientContext, SSL_VERIFY_PEER, nullptr);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in address is still 0, so the kernel picks a free one; getsockname then reads it
    // back and ntohs turns it to host order for g_port.
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 64);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    g_port = ntohs(address.sin_port);
    std::thread([listener] {
        for (;;) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            std::thread(Serve, fd).detach();
        }
    }).detach();
}

// The secure-socket events, as the VM's queue would take them.
struct Event {
    int32_t kind;
    int32_t value;
};
std::mutex g_lock;
std::condition_variable g_changed;
std::deque<Event> g_events;

// Called through NetLink to report a socket event. The first argument is dropped, so events of
// different sockets cannot be told apart in g_events; the benchmarks therefore keep one socket
// open at a time.
int32_t Post(int32_t, int32_t kind, int32_t value)
{
    {
        std::lock_guard hold(g_lock);
        g_events.push_back({ kind, value });
    }
    g_changed.notify_one();
    return 1;
}

// Blocks without a time limit until Post has queued something, then takes the oldest event. The
// predicate covers both a spurious wake and an event posted before the wait began.
Event NextEvent()
{
    std::unique_lock hold(g_lock);
    g_changed.wait(hold, [] { return !g_events.empty(); });
    const Event e = g_events.front();
    g_events.pop_front();
    return e;
}

// The link callbacks answer at once with fixed values and leave their arguments alone, so no link
// setup enters the timing.
int Connected(HANDLE*) { return 1; }
int ConnectedTo(HANDLE*, const GUID&) { return 1; }
int Released(HANDLE*) { return 1; }
DWORD Status(HANDLE*) { return 0x10; }

// Returns a connected socket, or -1. The host is passed by name because the certificate is checked
// against it, and the port in host order.
int32_t OpenOurs()
{
    NetLink link {};
    link.init = link.initPreinstalled = link.open = link.openPreinstalled = Connected;
    link.initNetwork = link.openNetwork = ConnectedTo;
    link.release = Released;
    link.getStatus = Status;
    link.notifySecureSocketEvent = Post;
    SetNetLink(link);
    const int32_t s = QmSecureSocketOpen("localhost", 9, g_port);
    // A return of 0 from the connect call means that its outcome comes as an event, so NextEvent
    // is reached just in that case; a value of 0 in that event means connected.
    if (s <= 0 || QmSecureSocketConnect(s) != 0 || NextEvent().value != 0)
        return -1;
    QmSecureSocketSetOption(s, 1, 0); // no delay
    return s;
}

// Waits for the event of kind 4 and discards whatever comes before it, so that the next OpenOurs
// does not take a leftover event for its connect result.
void CloseOurs(int32_t s)
{
    QmSecureSocketClose(s);
    while (NextEvent().kind != 4) { }
}

// Owns both members. A null ssl marks a failed handshake; fd may still be open then, and
// ClosePlain handles both states.
struct Plain {
    int fd = -1;
    SSL* ssl = nullptr;
};

Plain OpenPlain()
{
    Plain p;
    p.fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(g_port));
    connect(p.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int one = 1;
    setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    p.ssl = SSL_new(g_clientContext);
    SSL_set_fd(p.ssl, p.fd);
    // The connection is made by address, so the expected name has to be given here for the
    // certificate's host name to be checked as well as its chain. It is the same name that
    // OpenOurs passes.
    SSL_set1_host(p.ssl, "localhost");
    if (SSL_connect(p.ssl) != 1) {
        SSL_free(p.ssl);
        p.ssl = nullptr;
    }
    return p;
}

// Frees the session without a TLS shutdown message; closing the descriptor is what makes the
// server's SSL_read return and its thread end.
void ClosePlain(Plain& p)
{
    if (p.ssl)
        SSL_free(p.ssl);
    close(p.fd);
}

// One iteration covers the open, the TCP connect, the TLS handshake and the close up to its event,
// so the teardown is part of the measured time.
void HandshakeOurs(benchmark::State& state)
{
    for (auto _ : state) {
        const int32_t s = OpenOurs();
        if (s < 0) {
            state.SkipWithError("no connection");
            return;
        }
        CloseOurs(s);
    }
}

void HandshakePlain(benchmark::State& state)
{
    for (auto _ : state) {
        Plain p = OpenPlain();
        if (!p.ssl) {
            state.SkipWithError("no connection");
            return;
        }
        ClosePlain(p);
    }
}

// The connection is opened and closed outside the timed loop. Pieces go in lockstep: the next one
// is sent after the current one has been reported sent and has come back whole.
void BulkOurs(benchmark::State& state)
{
    const int32_t s = OpenOurs();
    if (s < 0) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<char> out(kChunk, 'x'), in(kChunk);
    for (auto _ : state) {
        for (std::size_t done = 0; done < kBulkBytes; done += kChunk) {
            QmSecureSocketSend(s, out.data(), int32_t(kChunk));
            std::size_t received = 0;
            QmSecureSocketReceive(s, in.data(), int32_t(kChunk));
            bool sent = false;
            // The send and receive events may arrive in either order. Waiting for both leaves the
            // queue empty for the next piece.
            while (!sent || received < kChunk) {
                const Event e = NextEvent();
                if (e.value <= 0) {
                    state.SkipWithError("a failed operation");
                    return;
                }
                if (e.kind == 1)
                    sent = true;
                // A receive may deliver part of a piece. If 4,096 bytes come first, received
                // becomes 4,096 and the next call asks for the other 12,288 at that offset. After
                // the full 16,384 no receive is posted, so none stays pending.
                if (e.kind == 2 && (received += std::size_t(e.value)) < kChunk)
                    QmSecureSocketReceive(s, in.data() + received, int32_t(kChunk - received));
            }
        }
    }
    // Counts the payload once, although it travels both ways; BulkPlain counts the same way, which
    // keeps the two rates comparable.
    state.SetBytesProcessed(int64_t(state.iterations() * kBulkBytes));
    CloseOurs(s);
}

void BulkPlain(benchmark::State& state)
{
    Plain p = OpenPlain();
    if (!p.ssl) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<char> out(kChunk, 'x'), in(kChunk);
    for (auto _ : state) {
        for (std::size_t done = 0; done < kBulkBytes; done += kChunk) {
            SSL_write(p.ssl, out.data(), int(kChunk));
            // SSL_read hands out at most one TLS record and may return less than asked, so the
            // piece is collected at a growing offset.
            for (std::size_t received = 0; received < kChunk;) {
                const int n = SSL_read(p.ssl, in.data() + received, int(kChunk - received));
                if (n <= 0)
                    break;
                received += std::size_t(n);
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBulkBytes));
    ClosePlain(p);
}

} // namespace

BENCHMARK(HandshakeOurs)->Name("handshake/ours");
BENCHMARK(HandshakePlain)->Name("handshake/openssl");
BENCHMARK(BulkOurs)->Name("bulk 16 MiB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BulkPlain)->Name("bulk 16 MiB/openssl")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN); // the echo server's writes to clients that closed
    // Must come before the benchmarks, which need g_port and the client context.
    StartServer();
    const int result = bench::RunWithRatios(argc, argv);
    std::system(("rm -rf " + g_certificates).c_str());
    return result;
}
