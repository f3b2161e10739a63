/*
 * Checks that bytes written to a SocketOutputStream arrive in order at a loopback peer, and that a
 * failed send throws IOException with the Winsock error in both text and code.
 */
#include "utils/SocketOutputStream.h"

#include "utils/Exceptions.h"
#include "utils/SocketConn.h"
#include "utils/tests/LoopbackPeer.h"

#include <gtest/gtest.h>

namespace {

using utilstest::LoopbackPeer;

TEST(SocketOutputStream, WritesReachThePeer)
{
    // Declared outside the block because the peer's callback fills it. At the end of the block
    // conn is destroyed before peer, which lets ReceiveUntilClosed finish before the comparison.
    std::string received;
    {
        LoopbackPeer peer([&](SOCKET s) { received = LoopbackPeer::ReceiveUntilClosed(s); });
        SocketConn conn;
        conn.Create();
        conn.Connect("127.0.0.1", peer.Port());
        SocketOutputStream out(conn.GetSocket());
        // A null buffer or a count of 0 returns 0 and adds nothing to what the peer receives.
        EXPECT_EQ(out.Write(nullptr, 3), 0);
        EXPECT_EQ(out.Write("abc", 0), 0);
        IOutputStream::WriteFully(out, "packet", 6);
        EXPECT_EQ(out.WriteByte('!'), 1);
    }
    EXPECT_EQ(received, "packet!");
}

TEST(SocketOutputStream, SendErrorsThrowWithTheWinsockError)
{
    utilstest::StartWinsock();
    SocketOutputStream closed(INVALID_SOCKET);
    try {
        closed.Write("x", 1);
        ADD_FAILURE() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(e.GetMessage(), u"[SocketOutputStream::Write]Socket send() failed, dwErr=10038");
        EXPECT_EQ(e.GetCode(), HRESULT_FROM_WIN32(WSAENOTSOCK));
    }
}

} // namespace
