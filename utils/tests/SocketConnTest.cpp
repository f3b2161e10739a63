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
    shutdown(conn.GetSocket(), SD_SEND);
    SocketInputStream in(conn.GetSocket());
    char answer[9] = {};
    IInputStream::ReadFully(in, answer, 9);
    EXPECT_EQ(std::string(answer, 9), "echo:ping");
}

TEST(SocketConn, FailedConnectsThrowWithTheWinsockError)
{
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
    EXPECT_LT(named->GetCode(), 0);
    platform::win::StopDebugCapture();
}

} // namespace
