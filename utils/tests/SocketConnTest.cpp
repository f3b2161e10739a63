/*
 * Exercises SocketConn against real loopback connections, both as a client and as a server. A
 * LoopbackPeer runs the other end of the client tests, while the server test joins two SocketConn
 * objects directly. Data passes through stream objects built on the handle from GetSocket, so
 * Create and then Connect or Accept come first. The failure test provokes connection errors and
 * checks the exception's text and code as well as the debug line.
 */
#include "utils/SocketConn.h"

#include "platform/win/Debug.h"
#include "utils/Exceptions.h"
#include "utils/SocketInputStream.h"
#include "utils/SocketOutputStream.h"
#include "utils/tests/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using utilstest::LoopbackPeer;

// Returns the exception of a failed Connect by value, so it outlives the socket, or nullopt when
// the connection succeeds. Create stays outside the try block, so a failure there is not taken for
// a connect error.
std::optional<IOException> ConnectError(const char* address, int port)
{
    SocketConn conn;
    conn.Create();
    try {
        conn.Connect(address, port);
    } catch (const IOException& e) {
        return e;
    }
    return std::nullopt;
}

TEST(SocketConn, ConnectsToALoopbackPeerAndTalksThroughTheStreams)
{
    LoopbackPeer peer([](SOCKET s) {
        std::string request = LoopbackPeer::ReceiveUntilClosed(s);
        LoopbackPeer::SendAll(s, "echo:" + request);
    });
    SocketConn conn;
    conn.Create();
    conn.Connect("127.0.0.1", peer.Port());
    SocketOutputStream out(conn.GetSocket());
    EXPECT_EQ(out.Write("ping", 4), 4);
    // Ends only the sending half. The peer's ReceiveUntilClosed waits for this end before it
    // answers, and the receiving half must stay open for the 9 bytes of "echo:ping".
    shutdown(conn.GetSocket(), SD_SEND);
    SocketInputStream in(conn.GetSocket());
    char answer[9] = {};
    IInputStream::ReadFully(in, answer, 9);
    EXPECT_EQ(std::string(answer, 9), "echo:ping");
}

TEST(SocketConn, FailedConnectsThrowWithTheWinsockError)
{
    // Takes its number from a peer that is gone once the block ends, so the later connect finds no
    // listener and is refused.
    int closedPort = 0;
    {
        LoopbackPeer peer([](SOCKET) {});
        closedPort = peer.Port();
        SocketConn conn;
        conn.Create();
        conn.Connect("127.0.0.1", closedPort);
    }
    platform::win::StartDebugCapture();
    auto refused = ConnectError("127.0.0.1", closedPort);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->GetMessage(), u"connect() failed");
    EXPECT_EQ(refused->GetCode(), HRESULT_FROM_WIN32(WSAECONNREFUSED));
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        u"[ERROR][SocketConn::Connect]connect() failed, error=10061\n");

    // Only dotted digits are addresses: a host name becomes INADDR_NONE.
    auto named = ConnectError("localhost", closedPort);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->GetMessage(), u"connect() failed");
    // A failure HRESULT has its top bit set, so it is negative as a signed number. The exact code
    // is left open here.
    EXPECT_LT(named->GetCode(), 0);
    platform::win::StopDebugCapture();
}

TEST(SocketConn, ServesAClientOnAFreePortAndNamesItsPeer)
{
    utilstest::StartWinsock();
    SocketConn server;
    server.Create();
    // Port 0 lets the system choose a free port, which GetLocalPort then reports.
    ASSERT_EQ(server.Bind("127.0.0.1", 0), 0);
    server.Listen(4);
    const int port = server.GetLocalPort();
    ASSERT_GT(port, 0);

    SocketConn client;
    client.Create();
    // This can finish before Accept is called, because the listening socket queues the connection.
    client.Connect("127.0.0.1", port);
    std::string peer;
    SocketConn accepted(server.Accept(peer));
    EXPECT_EQ(peer.rfind("127.0.0.1:", 0), 0u) << peer;
    // The name carries the client's own port, which differs from the port the server listens on.
    EXPECT_NE(peer, "127.0.0.1:" + std::to_string(port));

    // A four-byte value sent in two pieces is read whole.
    SocketOutputStream out(client.GetSocket());
    out.Write("ab", 2);
    out.Write("cd", 2);
    char read[4] = {};
    SocketInputStream in(accepted.GetSocket());
    IInputStream::ReadFully(in, read, 4);
    EXPECT_EQ(std::string(read, 4), "abcd");

    // A port in use cannot be bound again.
    SocketConn second;
    second.Create();
    EXPECT_NE(second.Bind("127.0.0.1", port), 0);
}

} // namespace
