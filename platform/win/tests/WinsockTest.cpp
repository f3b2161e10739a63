#include "platform/win/Winsock.h"
#include "platform/testsupport/TestSupport.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

// Fixture for the tests that need Winsock already running. The root member is built before SetUp
// runs, so the startup takes place in the new root. Nothing here calls WSACleanup or closes what a
// test leaves open.
class Winsock : public testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data;
        // A fatal failure in SetUp makes googletest skip the test body, so no body runs with
        // Winsock not started.
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }

    TestDeviceRoot m_root; // sockets and startups of earlier tests are gone
};

// Takes the port in host order and converts it here, so callers must not apply htons themselves.
// Port 0 in a bind asks the system for a free port.
sockaddr_in Loopback(USHORT port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Returns the port in host order, ready for Loopback. The socket must already be bound or
// connected. The helpers that return a value use EXPECT because the ASSERT macros only compile in
// functions returning void, so after a failure they carry on.
USHORT LocalPort(SOCKET s)
{
    sockaddr_in address {};
    int length = sizeof address;
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
    return ntohs(address.sin_port);
}

// A listening socket on 127.0.0.1 at a port the system picks.
SOCKET Listener(USHORT& port)
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(s, INVALID_SOCKET);
    sockaddr_in address = Loopback(0);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(s, SOMAXCONN), 0);
    port = LocalPort(s);
    return s;
}

// The two ends of one TCP connection. They are plain handles without a destructor, so a test
// closes them itself when the close matters.
struct Connection {
    SOCKET client = INVALID_SOCKET;
    SOCKET server = INVALID_SOCKET;
};

// Works on one thread because the system completes the handshake into the listener's backlog, so
// connect returns before accept is called. The listener must have no other connection waiting, or
// accept would hand back that one and the two ends would not belong together.
Connection Connect(SOCKET listener, USHORT port)
{
    Connection c;
    c.client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    EXPECT_EQ(connect(c.client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << WSAGetLastError();
    c.server = accept(listener, nullptr, nullptr);
    EXPECT_NE(c.server, INVALID_SOCKET);
    return c;
}

// Collects exactly count bytes, however TCP splits them. Each request is capped at what is still
// missing, so later bytes stay in the socket: for 300 bytes it asks for 256 and, if those all
// come, for 44. The end of the stream or an error gives a shorter string, which the caller's
// comparison then catches. It blocks while the peer stays open and sends too little.
std::string Receive(SOCKET s, std::size_t count)
{
    std::string data;
    char buffer[256];
    while (data.size() < count) {
        int n = recv(s, buffer, static_cast<int>(std::min(sizeof buffer, count - data.size())), 0);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

} // namespace

// Uses plain TEST instead of the fixture, whose SetUp would have started Winsock before the first
// checks could see it stopped.
TEST(WinsockStartup, VersionsAreNegotiatedAndCallsNeedStartup)
{
    TestDeviceRoot root;
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

    // The low byte of a version word is the major number and the high byte the minor. A request
    // for 3.3 is lowered to 2.2, 1.1 is granted as asked, and 0.0 is refused.
    struct Case {
        WORD requested;
        int result;
        WORD granted;
    } cases[] = {
        { 0x0202, 0, 0x0202 },
        { 0x0101, 0, 0x0101 },
        { 0x0303, 0, 0x0202 },
        { 0x0000, WSAVERNOTSUPPORTED, 0 },
    };
    int started = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        WSADATA data;
        ASSERT_EQ(WSAStartup(c.requested, &data), c.result);
        // The highest supported version is filled in even when the request is refused, so this
        // check stands outside the success branch.
        EXPECT_EQ(data.wHighVersion, 0x0202);
        if (c.result == 0) {
            EXPECT_EQ(data.wVersion, c.granted);
            // Only granted startups count. Three of the four cases succeed, so three cleanups are
            // due below.
            ++started;
        }
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    // Startups are counted, so each granted one needs its own cleanup, and the socket above stays
    // usable until the last of them.
    for (int i = 0; i < started; ++i)
        EXPECT_EQ(WSACleanup(), 0);
    // The last cleanup closed the socket and ended Winsock
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(Winsock, LoopbackEchoCarriesBytesBothWaysAndCountsPendingBytes)
{
    USHORT port = 0;
    SOCKET listener = Listener(port);
    ASSERT_NE(port, 0);
    Connection c = Connect(listener, port);

    sockaddr_in peer {};
    int length = sizeof peer;
    ASSERT_EQ(getpeername(c.server, reinterpret_cast<sockaddr*>(&peer), &length), 0);
    EXPECT_EQ(length, static_cast<int>(sizeof peer));
    EXPECT_EQ(peer.sin_family, AF_INET);
    EXPECT_EQ(ntohl(peer.sin_addr.s_addr), INADDR_LOOPBACK);
    // The client never bound itself, so the system chose its port during connect. The server must
    // see that same port as its peer's.
    EXPECT_EQ(ntohs(peer.sin_port), LocalPort(c.client));

    const std::string message = "hello, handset";
    ASSERT_EQ(send(c.client, message.data(), static_cast<int>(message.size()), 0),
        static_cast<int>(message.size()));
    unsigned long pending = 0;
    // A finished send does not mean the bytes have reached the other socket's queue, so the count
    // is polled until all 14 are there. FIONREAD only counts and consumes nothing, which leaves
    // the whole message for Receive.
    EXPECT_TRUE(WaitUntil([&] {
        return ioctlsocket(c.server, FIONREAD, &pending) == 0 && pending == message.size();
    }));
    // The same query through a DWORD must give the same count. Starting from 0 shows that the call
    // really wrote it.
    DWORD pendingWord = 0;
    EXPECT_EQ(ioctlsocket(c.server, FIONREAD, &pendingWord), 0);
    EXPECT_EQ(pendingWord, message.size());
    std::string got = Receive(c.server, message.size());
    EXPECT_EQ(got, message);

    ASSERT_EQ(
        send(c.server, got.data(), static_cast<int>(got.size()), 0), static_cast<int>(got.size()));
    EXPECT_EQ(Receive(c.client, got.size()), message);

    // The client's half-close reaches the server as the end of the stream
    EXPECT_EQ(shutdown(c.client, SD_SEND), 0);
    char byte;
    EXPECT_EQ(recv(c.server, &byte, 1, 0), 0);
    // 7 is none of SD_RECEIVE, SD_SEND and SD_BOTH, so the call must fail on its argument although
    // the socket is still open.
    EXPECT_EQ(shutdown(c.client, 7), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    for (SOCKET s : { c.client, c.server, listener })
        EXPECT_EQ(closesocket(s), 0);
    EXPECT_EQ(closesocket(listener), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(Winsock, ConnectToAPortNobodyListensOnIsRefused)
{
    // Bound but not listening: the port stays ours, and a connect to it is answered with a reset
    SOCKET bound = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Bind was given port 0, so the port really assigned has to be read back before anyone can
    // connect to it.
    address.sin_port = htons(LocalPort(bound));

    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);

    // What the socket connection of the utility library sends for a host name: inet_addr's
    // INADDR_NONE, which fails inside connect
    address.sin_addr.s_addr = inet_addr("mivrel.example");
    EXPECT_EQ(address.sin_addr.s_addr, INADDR_NONE);
    SOCKET other = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(other, reinterpret_cast<sockaddr*>(&address), sizeof address), SOCKET_ERROR);
    // Only a failure with some error code is required here; which code it is stays open.
    EXPECT_NE(WSAGetLastError(), 0);
}

TEST_F(Winsock, TimeoutsAndNonBlockingModeGiveTheHandsetsCodes)
{
    USHORT port = 0;
    SOCKET listener = Listener(port);
    Connection c = Connect(listener, port);
    char buffer[8];

    // The receive timeout is a DWORD in milliseconds. When it runs out, a blocking socket reports
    // WSAETIMEDOUT, while the non-blocking socket below reports WSAEWOULDBLOCK for the same lack
    // of data.
    DWORD timeoutMs = 50;
    ASSERT_EQ(setsockopt(c.client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeoutMs),
                  sizeof timeoutMs),
        0);
    EXPECT_EQ(recv(c.client, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

    unsigned long on = 1;
    ASSERT_EQ(ioctlsocket(c.server, FIONBIO, &on), 0);
    EXPECT_EQ(recv(c.server, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // An unknown ioctl command gives WSAEINVAL, unlike an unknown socket option, which gives
    // WSAENOPROTOOPT at the end of this test.
    EXPECT_EQ(ioctlsocket(c.server, 0x12345678, &on), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    // Options read back in the handset's shapes
    struct IntCase {
        int level;
        int name;
        int value;
    } ints[] = {
        { IPPROTO_TCP, TCP_NODELAY, 1 },
        { SOL_SOCKET, SO_REUSEADDR, 1 },
        { SOL_SOCKET, SO_KEEPALIVE, 1 },
        { SOL_SOCKET, SO_RCVTIMEO, 1500 },
        { SOL_SOCKET, SO_SNDTIMEO, 250 },
    };
    for (const IntCase& o : ints) {
        SCOPED_TRACE(o.name);
        ASSERT_EQ(setsockopt(c.client, o.level, o.name, reinterpret_cast<const char*>(&o.value),
                      sizeof o.value),
            0);
        // Starts at a value no case uses, so an output that was never written cannot pass.
        int value = -1;
        int length = sizeof value;
        ASSERT_EQ(
            getsockopt(c.client, o.level, o.name, reinterpret_cast<char*>(&value), &length), 0);
        EXPECT_EQ(value, o.value);
        EXPECT_EQ(length, static_cast<int>(sizeof value));
    }
    // Linger has a shape of its own, an on/off flag and a time in seconds, so it is checked
    // outside the int table.
    linger setLinger { 1, 3 };
    ASSERT_EQ(setsockopt(c.client, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&setLinger),
                  sizeof setLinger),
        0);
    linger gotLinger {};
    int length = sizeof gotLinger;
    ASSERT_EQ(
        getsockopt(c.client, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&gotLinger), &length),
        0);
    EXPECT_EQ(gotLinger.l_onoff, 1);
    EXPECT_EQ(gotLinger.l_linger, 3);
    int type = 0;
    length = sizeof type;
    ASSERT_EQ(
        getsockopt(c.client, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length), 0);
    EXPECT_EQ(type, SOCK_STREAM);

    // The length passed in is the room available. Two bytes cannot hold the int result, so the
    // call must fail instead of writing past the variable.
    short tooSmall = 0;
    length = sizeof tooSmall;
    EXPECT_EQ(
        getsockopt(c.client, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&tooSmall), &length),
        SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    int any = 1;
    EXPECT_EQ(setsockopt(c.client, SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&any), sizeof any),
        SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
}

TEST_F(Winsock, SelectKeepsOnlyTheReadySockets)
{
    USHORT port = 0;
    SOCKET listener = Listener(port);
    Connection quiet = Connect(listener, port);
    Connection busy = Connect(listener, port);

    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(quiet.server, &readSet);
    FD_SET(busy.server, &readSet);
    FD_SET(busy.server, &readSet); // once is enough
    // A Winsock fd_set is a counted array of handles. FD_SET skips a handle already in it, so
    // three calls leave two entries.
    EXPECT_EQ(readSet.fd_count, 2u);
    // A zero timeout makes select poll and return at once. Its first argument is ignored by
    // Winsock, hence the 0 in each call.
    timeval none { 0, 0 };
    EXPECT_EQ(select(0, &readSet, nullptr, nullptr, &none), 0);
    // Select rewrites the sets it is given. With nothing ready the set comes back empty, so it has
    // to be filled again before the next call.
    EXPECT_EQ(readSet.fd_count, 0u);

    ASSERT_EQ(send(busy.client, "x", 1, 0), 1);
    FD_SET(quiet.server, &readSet);
    FD_SET(busy.server, &readSet);
    fd_set writeSet;
    FD_ZERO(&writeSet);
    FD_SET(quiet.client, &writeSet);
    timeval generous { 10, 0 };
    // The result counts ready entries over all sets: one readable socket and one writable socket
    // make 2. The 10 seconds are only an upper limit on the wait.
    EXPECT_EQ(select(0, &readSet, &writeSet, nullptr, &generous), 2);
    EXPECT_FALSE(FD_ISSET(quiet.server, &readSet));
    EXPECT_TRUE(FD_ISSET(busy.server, &readSet));
    EXPECT_TRUE(FD_ISSET(quiet.client, &writeSet));

    // A pending connection makes the listener readable
    SOCKET third = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    // The third client is connected but deliberately not accepted, which leaves its connection
    // waiting in the listener's backlog.
    ASSERT_EQ(connect(third, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    FD_ZERO(&readSet);
    FD_SET(listener, &readSet);
    EXPECT_EQ(select(0, &readSet, nullptr, nullptr, &generous), 1);

    // One handle that is no socket fails the whole call, even though the listener in the same set
    // is ready.
    FD_SET(static_cast<SOCKET>(0x7FFF0004), &readSet);
    EXPECT_EQ(select(0, &readSet, nullptr, nullptr, &none), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    // With no set at all there is nothing to wait for, and that is reported as a bad argument
    // instead of a timeout.
    EXPECT_EQ(select(0, static_cast<fd_set*>(nullptr), nullptr, nullptr, &none), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(Winsock, NonBlockingConnectCompletesThroughSelect)
{
    USHORT port = 0;
    SOCKET listener = Listener(port);
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    unsigned long on = 1;
    ASSERT_EQ(ioctlsocket(client, FIONBIO, &on), 0);
    sockaddr_in address = Loopback(port);
    int rc = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // A loopback connect may finish at once or still be under way when the call returns, so both
    // outcomes are accepted.
    if (rc == SOCKET_ERROR) {
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    fd_set writeSet;
    fd_set exceptSet;
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    FD_SET(client, &writeSet);
    FD_SET(client, &exceptSet);
    timeval generous { 10, 0 };
    // A successful connect shows up in the write set and a failed one in the except set. The
    // client is in both, so a result of 1 together with the next two checks means success.
    EXPECT_EQ(select(0, nullptr, &writeSet, &exceptSet, &generous), 1);
    EXPECT_TRUE(FD_ISSET(client, &writeSet));
    EXPECT_FALSE(FD_ISSET(client, &exceptSet));

    // The accepted socket takes the listener's blocking mode
    ASSERT_EQ(ioctlsocket(listener, FIONBIO, &on), 0);
    // The select above has seen the connect complete, so the listener, now non-blocking, has a
    // connection to hand out. The second accept below finds none.
    SOCKET server = accept(listener, nullptr, nullptr);
    ASSERT_NE(server, INVALID_SOCKET);
    char byte;
    EXPECT_EQ(recv(server, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(Winsock, WritingToAResetPeerFailsWithoutKillingTheProcess)
{
    USHORT port = 0;
    SOCKET listener = Listener(port);
    Connection c = Connect(listener, port);
    // Linger switched on with zero seconds makes closesocket send a reset instead of an orderly
    // end of stream.
    linger abortive { 1, 0 };
    ASSERT_EQ(setsockopt(c.server, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&abortive),
                  sizeof abortive),
        0);
    ASSERT_EQ(closesocket(c.server), 0);

    std::string block(4096, 'z');
    int result = 0;
    // Early sends may still succeed, since send only hands bytes to the local buffers and the
    // reset may not have been noticed yet. The loop goes on until one fails, with 1000 blocks as
    // the limit so that it cannot run for ever.
    for (int i = 0; i < 1000 && result != SOCKET_ERROR; ++i)
        result = send(c.client, block.data(), static_cast<int>(block.size()), 0);
    ASSERT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(Winsock, ClosesocketEndsAReceiveBlockedInAnotherThread)
{
    USHORT port = 0;
    SOCKET listener = Listener(port);
    Connection c = Connect(listener, port);
    // Starts at a value other than SOCKET_ERROR, so the check below passes only if the receive
    // really returned a failure.
    std::atomic<int> result { 1 };
    std::atomic<int> error { 0 };
    std::atomic<bool> started { false };
    std::thread reader([&] {
        char buffer[16];
        // Set before the receive, so it only shows that the thread has got this far. The close may
        // therefore come before or during the recv, which is why two error codes are accepted.
        started = true;
        result = recv(c.client, buffer, sizeof buffer, 0);
        // Winsock keeps the last error per thread, so it has to be read here and passed to the
        // main thread.
        error = WSAGetLastError();
    });
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    EXPECT_EQ(closesocket(c.client), 0);
    reader.join(); // without the wake-up, this would wait for the peer for ever
    EXPECT_EQ(result.load(), SOCKET_ERROR);
    // WSAENOTSOCK when the close came before the receive had found its socket
    EXPECT_TRUE(error.load() == WSAEINTR || error.load() == WSAENOTSOCK) << error.load();
}

TEST_F(Winsock, DatagramsCarryTheirSourceAndOversizeIsReported)
{
    SOCKET a = socket(AF_INET, SOCK_DGRAM, 0);
    SOCKET b = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in address = Loopback(0);
    // Both sockets bind with the same address structure; its port 0 lets the system give each a
    // port of its own.
    ASSERT_EQ(bind(a, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(bind(b, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockaddr_in toB = Loopback(LocalPort(b));

    ASSERT_EQ(sendto(a, "datagram", 8, 0, reinterpret_cast<sockaddr*>(&toB), sizeof toB), 8);
    char buffer[32] = {};
    sockaddr_in from {};
    int fromLength = sizeof from;
    ASSERT_EQ(
        recvfrom(b, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), 8);
    EXPECT_EQ(std::string(buffer, 8), "datagram");
    EXPECT_EQ(ntohs(from.sin_port), LocalPort(a));
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), INADDR_LOOPBACK);

    ASSERT_EQ(sendto(a, "0123456789", 10, 0, reinterpret_cast<sockaddr*>(&toB), sizeof toB), 10);
    char small[4] = {};
    // The ten-byte datagram does not fit into four bytes. The first four are delivered, yet the
    // call fails with WSAEMSGSIZE, so a caller must not take the error to mean an untouched
    // buffer. The source address is optional and passed as null.
    EXPECT_EQ(recvfrom(b, small, sizeof small, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::string(small, 4), "0123");

    // The remaining calls are refusals with a code each: listening on a datagram socket, a
    // protocol that does not fit the socket type, and a family other than AF_INET.
    EXPECT_EQ(listen(a, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEOPNOTSUPP);
    EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEPROTONOSUPPORT);
    EXPECT_EQ(socket(23, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST_F(Winsock, HostNamesComeFromTheDeviceTableNeverFromDns)
{
    TestDeviceRoot root;
    // The temporary stream is closed at the end of this statement, so the table is completely
    // written before the first lookup. It mixes usable lines with an IPv6 entry, an octet out of
    // range and a localhost line that must not replace 127.0.0.1.
    std::ofstream(root.Path() + "/hosts") << "# the device's hosts table\n"
                                          << "127.0.0.5   Printer.Local printer   # office\n"
                                          << "::1         ip6-only\n"
                                          << "127.0.0.6   printer.local spare\n"
                                          << "127.0.0.300 broken\n"
                                          << "127.0.0.2   localhost\n";
    struct Case {
        const char* name;
        const char* canonical; // nullptr: not found
        std::vector<const char*> addresses;
        std::vector<const char*> aliases;
    } cases[] = {
        { "printer", "Printer.Local", { "127.0.0.5" }, { "printer" } },
        { "PRINTER.LOCAL", "Printer.Local", { "127.0.0.5", "127.0.0.6" }, { "printer", "spare" } },
        { "localhost", "localhost", { "127.0.0.1" }, {} },
        { "127.1.2.3", "127.1.2.3", { "127.1.2.3" }, {} },
        { "ip6-only", nullptr, {}, {} },
        { "broken", nullptr, {}, {} },
        { "www.mivrel.invalid", nullptr, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostent* entry = gethostbyname(c.name);
        if (!c.canonical) {
            EXPECT_EQ(entry, nullptr);
            EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->h_name, c.canonical);
        EXPECT_EQ(entry->h_addrtype, AF_INET);
        EXPECT_EQ(entry->h_length, 4);
        std::vector<std::string> addresses;
        // The list ends with a null pointer, and each entry points to four raw bytes in network
        // order, not to text. The text from inet_ntoa is copied into a string at once because the
        // next call reuses its buffer.
        for (char** a = entry->h_addr_list; *a; ++a) {
            in_addr address;
            std::memcpy(&address, *a, 4);
            addresses.push_back(inet_ntoa(address));
        }
        EXPECT_EQ(addresses, std::vector<std::string>(c.addresses.begin(), c.addresses.end()));
        std::vector<std::string> aliases;
        for (char** a = entry->h_aliases; *a; ++a)
            aliases.push_back(*a);
        EXPECT_EQ(aliases, std::vector<std::string>(c.aliases.begin(), c.aliases.end()));
    }

    // The device's own name, as the network port looks up its own address
    char name[128];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    hostent* self = gethostbyname(name);
    ASSERT_NE(self, nullptr);
    in_addr first;
    std::memcpy(&first, self->h_addr, 4);
    EXPECT_STREQ(inet_ntoa(first), "127.0.0.1");
    // One byte cannot hold the name and its terminator, so the call fails instead of cutting the
    // name short.
    EXPECT_EQ(gethostname(name, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST(WinsockAddresses, InetAddrReadsWhatTheCLibraryReads)
{
    // The oracle: python's inet_aton (the C library's parser), "none" for a refusal
    const std::vector<std::string> inputs = { "127.0.0.1", "1.2.3.4", "0.0.0.0", "255.255.255.254",
        "1.2.3", "1.2", "16909060", "0x7f.1", "0177.0.0.1", "0x7F000001", "1.2.3.4 trailing",
        "1.2.3.256", "1.2.65536", "1.16777216", "4294967296", "1.2.3.4.5", "1..2.3", ".1.2.3", "",
        "abc", "08.1.1.1", "0x", "1.2.3.4x", "-1.2.3.4", " 1.2.3.4" };
    // Each input line gives exactly one output line, in the same order, so the loop below can pair
    // them up. Splitting on the newline keeps spaces at the edges of an input, and [:-1] drops the
    // piece after the final newline.
    std::string script = "import socket,sys\n"
                         "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                         "    try: print(socket.inet_aton(line).hex())\n"
                         "    except OSError: print('none')\n";
    std::string input;
    for (const std::string& text : inputs)
        input += text + "\n";
    auto oracle = RunCommand({ "python3", "-c", script }, input);
    ASSERT_EQ(oracle.exitCode, 0);
    std::istringstream expected(oracle.output);
    for (const std::string& text : inputs) {
        SCOPED_TRACE(text);
        std::string want;
        ASSERT_TRUE(std::getline(expected, want));
        ULONG got = inet_addr(text.c_str());
        if (want == "none") {
            EXPECT_EQ(got, INADDR_NONE);
            continue;
        }
        // The result is in network order, so its bytes in memory follow the dotted order. The last
        // part of a short form fills the bytes that are left: "1.2.3" becomes 01020003, and the
        // single number 16909060 becomes 01020304.
        unsigned char bytes[4];
        std::memcpy(bytes, &got, 4);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
        EXPECT_EQ(hex, want);
    }
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);

    // The last text parses to the same value as INADDR_NONE, so the result alone cannot tell it
    // from a refusal, but it still has to come back as the same text.
    for (const char* text : { "0.0.0.0", "127.0.0.1", "10.20.30.40", "255.255.255.255" }) {
        in_addr address;
        address.s_addr = inet_addr(text);
        EXPECT_STREQ(inet_ntoa(address), text);
    }
    // The expected values hold on a little-endian machine, where host and network order differ.
    EXPECT_EQ(htons(0x1234), 0x3412);
    EXPECT_EQ(htonl(0x01020304u), 0x04030201u);
}

namespace {

// An overlapped operation's record with an event of its own.
struct OverlappedCall {
    // The record is zeroed by its member initializer before this body runs, so the event stored
    // here is kept. The object has to stay alive as long as an operation may still use the record.
    OverlappedCall()
    {
        record.hEvent = WSACreateEvent();
        EXPECT_NE(record.hEvent, WSA_INVALID_EVENT);
    }
    // Closes only the event and does not cancel an operation that is still using it.
    ~OverlappedCall() { WSACloseEvent(record.hEvent); }
    // With the default timeout of 0 this is a poll. WSACreateEvent makes a manual-reset event, so
    // asking does not clear it. A timeout and a failed wait both give false.
    bool Signalled(DWORD timeoutMs = 0)
    {
        return WSAWaitForMultipleEvents(1, &record.hEvent, FALSE, timeoutMs, FALSE)
            == WSA_WAIT_EVENT_0;
    }
    WSAOVERLAPPED record {};
};

// Returns 0 when the receive finished at once, otherwise the error code; WSA_IO_PENDING means it
// was queued, not that it failed. The WSABUF may live on this stack because Winsock captures it
// before returning, but the data buffer and the record must outlive the operation.
int StartReceive(SOCKET s, OverlappedCall& call, char* buffer, ULONG length)
{
    WSABUF wsaBuffer { length, buffer };
    DWORD flags = 0;
    int result = WSARecv(s, &wsaBuffer, 1, nullptr, &flags, &call.record, nullptr);
    return result == SOCKET_ERROR ? WSAGetLastError() : 0;
}

} // namespace

TEST_F(Winsock, OverlappedCallsCompleteOnTheirEventsWithTheByteCount)
{
    USHORT port = 0;
    SOCKET listener = Listener(port);
    Connection c = Connect(listener, port);

    // A receive waits for the bytes; its result is there once its event is
    char buffer[16] = {};
    OverlappedCall receive;
    ASSERT_EQ(StartReceive(c.client, receive, buffer, sizeof buffer), WSA_IO_PENDING);
    DWORD count = 99;
    // FALSE for the wait argument asks without blocking, so an unfinished operation gives
    // WSA_IO_INCOMPLETE.
    EXPECT_FALSE(WSAGetOverlappedResult(c.client, &receive.record, &count, FALSE, nullptr));
    EXPECT_EQ(WSAGetLastError(), WSA_IO_INCOMPLETE);
    EXPECT_FALSE(receive.Signalled());
    ASSERT_EQ(send(c.server, "hello", 5, 0), 5);
    ASSERT_TRUE(receive.Signalled(10000));
    ASSERT_TRUE(WSAGetOverlappedResult(c.client, &receive.record, &count, FALSE, nullptr));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");

    // A send larger than the socket's buffers finishes on the I/O thread as the peer reads
    std::string big(4 << 20, '\0');
    // The pattern repeats every 253 bytes, which does not line up with power-of-two block sizes,
    // so lost, repeated or swapped blocks would show in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 253);
    OverlappedCall sending;
    // Two buffers of 1000 and 4,193,304 bytes cover the 4 MiB block. They must arrive as one
    // stream in order, and the final count must cover both.
    WSABUF pieces[2]
        = { { 1000, big.data() }, { static_cast<ULONG>(big.size() - 1000), big.data() + 1000 } };
    ASSERT_EQ(WSASend(c.client, pieces, 2, nullptr, 0, &sending.record, nullptr), SOCKET_ERROR);
    ASSERT_EQ(WSAGetLastError(), WSA_IO_PENDING);
    // This read makes room for the rest of the send. It has to come before the wait for the event,
    // which would otherwise run out.
    EXPECT_EQ(Receive(c.server, big.size()), big);
    ASSERT_TRUE(sending.Signalled(10000));
    ASSERT_TRUE(WSAGetOverlappedResult(c.client, &sending.record, &count, FALSE, nullptr));
    EXPECT_EQ(count, big.size());

    // The peer's end completes a receive with 0 bytes
    OverlappedCall end;
    ASSERT_EQ(StartReceive(c.client, end, buffer, sizeof buffer), WSA_IO_PENDING);
    ASSERT_EQ(shutdown(c.server, SD_SEND), 0);
    ASSERT_TRUE(end.Signalled(10000));
    ASSERT_TRUE(WSAGetOverlappedResult(c.client, &end.record, &count, FALSE, nullptr));
    EXPECT_EQ(count, 0u);
}

TEST_F(Winsock, ShutdownAndClosesocketDropPendingOperationsUnsignalled)
{
    USHORT port = 0;
    SOCKET listener = Listener(port);
    Connection c = Connect(listener, port);

    char first[8] = {};
    OverlappedCall dropped;
    ASSERT_EQ(StartReceive(c.client, dropped, first, sizeof first), WSA_IO_PENDING);
    // The receive already queued is dropped, not completed: its event stays unset, its status
    // stays pending and its buffer is not written, even though bytes arrive afterwards.
    ASSERT_EQ(shutdown(c.client, SD_RECEIVE), 0);
    ASSERT_EQ(send(c.server, "late", 4, 0), 4);
    // A receive after the shutdown ends at once; one still queued before it would have gone first
    char second[8] = {};
    OverlappedCall after;
    ASSERT_EQ(StartReceive(c.client, after, second, sizeof second), WSA_IO_PENDING);
    // Waiting for the later receive gives the checks on the dropped one a fixed point in time: had
    // it still been queued, it would have been served by now.
    ASSERT_TRUE(after.Signalled(10000));
    EXPECT_FALSE(dropped.Signalled());
    EXPECT_EQ(dropped.record.Internal, static_cast<ULONG_PTR>(WSA_IO_PENDING));
    EXPECT_EQ(std::string(first, sizeof first), std::string(sizeof first, '\0'));

    Connection d = Connect(listener, port);
    OverlappedCall closed;
    char third[8] = {};
    ASSERT_EQ(StartReceive(d.client, closed, third, sizeof third), WSA_IO_PENDING);
    ASSERT_EQ(closesocket(d.client), 0);
    ASSERT_EQ(send(d.server, "gone", 4, 0), 4);
    EXPECT_FALSE(closed.Signalled());
    DWORD count = 0;
    // The handle is closed, so the query fails on the socket itself, not with WSA_IO_INCOMPLETE,
    // although the operation never completed.
    EXPECT_FALSE(WSAGetOverlappedResult(d.client, &closed.record, &count, FALSE, nullptr));
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

namespace {

// The secure mode's settings: only on a stream socket switched to it, only TLS, no overlapped
// calls; a plain TCP peer that is no TLS server ends the connect with an error, never a hang.
TEST_F(Winsock, SecureModeTakesItsSettingsAndRefusesWhatItCannotDo)
{
    SOCKET plain = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SSL_CONNECTION_INFO info {};
    DWORD returned = 0;
    // On a socket not switched to secure mode the query is invalid. Once switched but not yet
    // connected, the same query below gives WSAENOTCONN instead.
    EXPECT_EQ(WSAIoctl(plain, SO_SSL_GET_CONNECTION_INFO, nullptr, 0, &info, sizeof info, &returned,
                  nullptr, nullptr),
        SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    SOCKET datagram = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const DWORD secure = SO_SEC_SSL;
    EXPECT_EQ(setsockopt(datagram, SOL_SOCKET, SO_SECURE, reinterpret_cast<const char*>(&secure),
                  sizeof secure),
        SOCKET_ERROR);

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(
        setsockopt(s, SOL_SOCKET, SO_SECURE, reinterpret_cast<const char*>(&secure), sizeof secure),
        0);
    struct Case {
        DWORD protocol;
        int result;
    };
    // Each case passes a list with a single entry. The two TLS client values are accepted, while
    // the values 1 and 2 are refused without spoiling the socket for the steps that follow.
    for (const Case& c : { Case { SSL_PROTOCOL_TLS_CLIENT, 0 }, Case { SSL_PROTOCOL_TLS_ANY, 0 },
             Case { 1, SOCKET_ERROR }, Case { 2, SOCKET_ERROR } }) {
        SSL_PROTOCOL_LIST list { 1, { { c.protocol, 0, 0 } } };
        EXPECT_EQ(WSAIoctl(s, SO_SSL_SET_PROTOCOLS, &list, sizeof list, nullptr, 0, &returned,
                      nullptr, nullptr),
            c.result)
            << c.protocol;
    }
    EXPECT_EQ(WSAIoctl(s, SO_SSL_GET_CONNECTION_INFO, nullptr, 0, &info, sizeof info, &returned,
                  nullptr, nullptr),
        SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    char byte;
    WSABUF buffer { 1, &byte };
    WSAOVERLAPPED overlapped {};
    DWORD flags = 0;
    // The refusal comes straight from the call and nothing is queued, so the record needs no
    // event.
    EXPECT_EQ(WSARecv(s, &buffer, 1, nullptr, &flags, &overlapped, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEOPNOTSUPP);

    // A peer that closes at once instead of answering the handshake
    USHORT port = 0;
    SOCKET listener = Listener(port);
    // On a secure socket connect also carries out the handshake, so it waits for the peer's
    // answer. The accept and close therefore need a thread of their own, joined before the
    // listener is closed.
    std::thread peer([&] { closesocket(accept(listener, nullptr, nullptr)); });
    sockaddr_in address = Loopback(port);
    // Fails although the TCP connection itself was made, because the handshake counts as part of
    // the connect.
    EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), SOCKET_ERROR);
    EXPECT_NE(WSAGetLastError(), 0);
    peer.join();
    for (SOCKET each : { plain, datagram, s, listener })
        closesocket(each);
}

} // namespace
