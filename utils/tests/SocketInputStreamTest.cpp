/*
 * Checks how SocketInputStream reads, skips, counts and fails on real loopback sockets. A
 * LoopbackPeer callback sends the bytes, and events order the two sides where timing matters. End
 * of stream and errors take different paths: a closed peer gives 0 from Read and -1 from ReadByte,
 * while failures in Available and Skip throw IOException.
 */
#include "utils/SocketInputStream.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Debug.h"
#include "platform/win/Sync.h"
#include "utils/DataInputStream.h"
#include "utils/Exceptions.h"
#include "utils/SocketConn.h"
#include "utils/tests/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using platform::testsupport::WaitUntil;
using utilstest::LoopbackPeer;

// Tells the peer when the reader's first recv has returned.
class ReadWatcher : public IInputStream {
public:
    ReadWatcher(IInputStream& inner, HANDLE firstReadDone)
        : m_inner(inner)
        , m_firstReadDone(firstReadDone)
    {
    }
    // Signals after the inner read has returned, whatever its result. The event is created as
    // manual-reset, so setting it again on later reads changes nothing.
    int Read(void* buffer, int n) override
    {
        int count = m_inner.Read(buffer, n);
        SetEvent(m_firstReadDone);
        return count;
    }
    int ReadByte() override { return m_inner.ReadByte(); }
    int Skip(int n) override { return m_inner.Skip(n); }
    int Available() override { return m_inner.Available(); }

private:
    IInputStream& m_inner;
    HANDLE m_firstReadDone;
};

// Returns the connected handle so that Connected can call it in its initializer list. The
// SocketConn stays with the caller.
SOCKET Connect(SocketConn& conn, int port)
{
    conn.Create();
    conn.Connect("127.0.0.1", port);
    return conn.GetSocket();
}

// Member order matters: conn is declared first and so is constructed before in, whose initializer
// connects it. Destruction runs in reverse, so the stream goes before its connection.
struct Connected {
    explicit Connected(int port)
        : in(Connect(conn, port))
    {
    }
    SocketConn conn;
    SocketInputStream in;
};

// A daemon packet that arrives in two TCP segments is still read whole.
TEST(SocketInputStream, PacketSentInTwoPiecesIsReadWhole)
{
    // Manual-reset and initially unset, so the peer's wait succeeds even if the first read returns
    // before the wait begins.
    HANDLE firstReadDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    LoopbackPeer peer([&](SOCKET s) {
        // First three bytes of the little-endian length 0C 00 00 00, which is 12, the size of
        // "hello, world". The explicit count keeps the zero bytes in the string. The fourth length
        // byte is sent only after the reader has taken something, so the length itself is split.
        LoopbackPeer::SendAll(s, std::string("\x0C\x00\x00", 3));
        WaitForSingleObject(firstReadDone, 10000);
        LoopbackPeer::SendAll(s, std::string("\x00", 1) + "hello, world");
    });
    Connected client(peer.Port());
    ReadWatcher watcher(client.in, firstReadDone);
    DataInputStream data(watcher);
    EXPECT_EQ(data.ReadString(), "hello, world");
    CloseHandle(firstReadDone);
}

TEST(SocketInputStream, ClosedPeerReadsAsZeroWithOneErrorLine)
{
    LoopbackPeer peer([](SOCKET s) { LoopbackPeer::SendAll(s, "ab"); });
    Connected client(peer.Port());
    EXPECT_EQ(client.in.ReadByte(), 'a');
    char buffer[8];
    // Asks for 8 bytes but gets the 1 that is left: Read returns what is there and does not wait
    // to fill the buffer.
    EXPECT_EQ(client.in.Read(buffer, 8), 1);
    // A null buffer or a count of 0 returns 0. Both calls come before the capture starts, so the
    // single expected line belongs to the read at the end of the stream.
    EXPECT_EQ(client.in.Read(nullptr, 8), 0);
    EXPECT_EQ(client.in.Read(buffer, 0), 0);
    platform::win::StartDebugCapture();
    EXPECT_EQ(client.in.Read(buffer, 8), 0);
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        u"[ERROR][SocketInputStream::Read]Socket recv() failed, connection has been gracefully "
        u"closed, err=0\n");
    platform::win::StartDebugCapture();
    // The end must be -1 here, since 0 is a possible byte value.
    EXPECT_EQ(client.in.ReadByte(), -1);
    platform::win::StopDebugCapture();
}

TEST(SocketInputStream, AvailableCountsWaitingBytesAndSkipDropsAtMostFourKilobytesACall)
{
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    LoopbackPeer peer([&](SOCKET s) {
        LoopbackPeer::SendAll(s, std::string(10000, 'x') + "end");
        // Holds the connection open until the checks are done, or for ten seconds at most.
        WaitForSingleObject(done, 10000);
    });
    Connected client(peer.Port());
    // Waits for all 10003 bytes, so that the counts below do not depend on how the data arrives.
    ASSERT_TRUE(WaitUntil([&] { return client.in.Available() == 10003; }));
    EXPECT_EQ(client.in.Skip(0), 0);
    int skipped = 0;
    // With at most 4096 bytes a call this takes at least three rounds, for instance 4096, 4096 and
    // 1808. Asking only for the remainder keeps "end" unread.
    while (skipped < 10000) {
        int n = client.in.Skip(10000 - skipped);
        ASSERT_GT(n, 0);
        ASSERT_LE(n, 4096);
        skipped += n;
    }
    EXPECT_EQ(client.in.Available(), 3);
    char end[3];
    IInputStream::ReadFully(client.in, end, 3);
    EXPECT_EQ(std::string(end, 3), "end");
    SetEvent(done);
    CloseHandle(done);
}

TEST(SocketInputStream, ErrorsOfSkipAndAvailableThrow)
{
    utilstest::StartWinsock();
    SocketInputStream closed(INVALID_SOCKET);
    try {
        closed.Available();
        ADD_FAILURE() << "no exception";
    } catch (const IOException& e) {
        // rfind with position 0 tests for a prefix, so the error number after "err=" is not
        // compared.
        EXPECT_EQ(e.GetMessage().rfind(
                      u"[SocketInputStream::Available]Socket ioctlsocket() failed, err=", 0),
            0u);
    }
    try {
        closed.Skip(10);
        ADD_FAILURE() << "no exception";
    } catch (const IOException& e) {
        // 10038 is WSAENOTSOCK, the same error that the code below carries as an HRESULT.
        EXPECT_EQ(e.GetMessage(), u"[SocketInputStream::Skip]Socket recv() failed, err=10038");
        EXPECT_EQ(e.GetCode(), HRESULT_FROM_WIN32(WSAENOTSOCK));
    }
}

} // namespace
