// The datagram porting functions and the host-name lookup against a real peer on 127.0.0.1: a
// datagram socket of the test on the platform's Winsock, the connection manager of the simulated
// handset and the events each operation reports.
#include "wbx/mivrel_sock/QmUdp.h"
#include "wbx/mivrel_sock/NetConnection.h"
#include "wbx/mivrel_sock/NetLink.h"
#include "wbx/mivrel_sock/UdpCommLink.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Winsock.h"
#include "wbx/src/OtaConnMgr.h"
#include "wbx/src/kjava/TckMode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

// The port itself reports kinds 0 for the bind, 1 for a send and 2 for a close through Udp; 10 and
// 20 stand apart from them, so one expected kind cannot match an event that came by another
// callback.
constexpr int32_t kReceived = 10; // our kind for AmNotifyUdpReceiveEvent
constexpr int32_t kHostName = 20; // and for AmNotifyHostNameEvent

struct Event {
    int32_t handle;
    int32_t kind;
    int32_t value; // the datagram's length for a receive
    int32_t addressLength = 0;
    int32_t port = 0;
};

// What the services layer would have queued for the VM, in order.
class EventLog {
public:
    // The link structures take plain functions with no context argument, so the callbacks are
    // static and reach the one log of the process through here.
    static EventLog& Instance()
    {
        static EventLog log;
        return log;
    }
    static int32_t Udp(int32_t handle, int32_t kind, int32_t value)
    {
        return Instance().Add({ handle, kind, value });
    }
    static int32_t Receive(int32_t handle, int32_t length, int32_t addressLength, int32_t port)
    {
        return Instance().Add({ handle, kReceived, length, addressLength, port });
    }
    static int32_t HostName(int32_t result) { return Instance().Add({ 0, kHostName, result }); }

    void Clear()
    {
        std::lock_guard hold(m_lock);
        m_events.clear();
        m_next = 0;
    }
    // The next event of any handle, in order; fails the test after 10 s.
    Event Next()
    {
        // Events may be added by the port's workers while the test waits, so the wait gives the
        // lock up and tests the condition again after each wake; an event that came before the
        // call is returned at once.
        std::unique_lock hold(m_lock);
        if (!m_changed.wait_for(
                hold, std::chrono::seconds(10), [&] { return m_next < m_events.size(); })) {
            ADD_FAILURE() << "no event";
            // Kind -1 matches none of the kinds the tests expect, so the caller's comparisons fail
            // as well and the test runs on instead of hanging.
            return { 0, -1, 0 };
        }
        return m_events[m_next++];
    }
    // Events that were logged but not yet taken by Next. Zero at the end of a test shows that no
    // operation reported twice.
    std::size_t Pending()
    {
        std::lock_guard hold(m_lock);
        return m_events.size() - m_next;
    }

private:
    int32_t Add(const Event& event)
    {
        std::lock_guard hold(m_lock);
        m_events.push_back(event);
        m_changed.notify_all();
        return 1;
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    // Index of the first event not yet taken. Taken events stay in the vector until Clear, which
    // must reset both together.
    std::size_t m_next = 0;
};

SuiteRecord g_suite {};
const SuiteRecord* RunningSuite() { return &g_suite; }
int32_t SetSuspendAllowed(int32_t) { return 1; }

// Linux lists one directory entry per thread of the process here. The count includes threads the
// port did not start, so it means something only beside an earlier count.
std::size_t ThreadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
        std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A datagram socket of the test on 127.0.0.1.
class Peer {
public:
    Peer()
    {
        WSADATA data;
        EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        m_socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        // The port is left at zero, so the system picks a free one at the bind and getsockname
        // reads back which.
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_socket, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        int length = sizeof at;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&at), &length);
        m_port = ntohs(at.sin_port);
    }
    ~Peer()
    {
        // The socket goes before WSACleanup, which pairs with the constructor's WSAStartup and may
        // end Winsock for the process.
        closesocket(m_socket);
        WSACleanup();
    }
    int32_t Port() const { return m_port; }
    void SendTo(int32_t port, const std::string& bytes)
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<USHORT>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(sendto(m_socket, bytes.data(), static_cast<int>(bytes.size()), 0,
                      reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<int>(bytes.size()));
    }
    // One datagram and the port it came from.
    std::string Receive(int32_t& fromPort)
    {
        char buffer[2048];
        sockaddr_in from {};
        int length = sizeof from;
        // This blocks until a datagram is there, so call it after the event of the send has come.
        int n = recvfrom(
            m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        fromPort = ntohs(from.sin_port);
        // An empty datagram and a failed call both give an empty string.
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
    int32_t m_port = 0;
};

class QmUdp : public testing::Test {
protected:
    void SetUp() override
    {
        // The log outlives each test, so events left by a failed one are dropped before the next
        // begins.
        EventLog::Instance().Clear();
        SetNetLink(NetLink { nullptr, OtaConnMgr::Init, OtaConnMgr::Init_Network_Preinstalled,
            OtaConnMgr::Init_NetWork, OtaConnMgr::Open, OtaConnMgr::OpenPreinstalled,
            OtaConnMgr::OpenNetwork, OtaConnMgr::Release, OtaConnMgr::GetStatus, RunningSuite,
            SetSuspendAllowed, nullptr });
        SetUdpCommLink(
            UdpCommLink { EventLog::Udp, EventLog::Receive, EventLog::HostName, nullptr });
        // The baseline for ExpectNothingLeft, taken before the test opens anything that could
        // start a worker.
        m_threads = ThreadCount();
    }

    // Open and started: the bound event 0 has come.
    int32_t OpenBound(int32_t localPort = -1)
    {
        // With -1 the caller names no port; the one in use can be read with QmUdpGetLocalPort once
        // the bound event has come.
        const int32_t h = QmUdpOpen(m_address, sizeof m_address, localPort);
        EXPECT_GT(h, 0);
        EXPECT_EQ(QmUdpStart(h), 0);
        ExpectEvent(h, 0, 0);
        return h;
    }
    void ExpectEvent(int32_t handle, int32_t kind, int32_t value)
    {
        // This takes the next event whatever its handle, so the calls check the order of events
        // across connections too.
        const Event e = EventLog::Instance().Next();
        EXPECT_EQ(e.handle, handle);
        EXPECT_EQ(e.kind, kind);
        EXPECT_EQ(e.value, value);
    }
    // Hands the event back because the length, address length and port differ from case to case
    // and are checked by the caller.
    Event NextReceive(int32_t handle)
    {
        const Event e = EventLog::Instance().Next();
        EXPECT_EQ(e.handle, handle);
        EXPECT_EQ(e.kind, kReceived);
        return e;
    }
    void Close(int32_t handle)
    {
        ASSERT_EQ(QmUdpClose(handle), 0);
        ExpectEvent(handle, 2, 0);
    }
    // Every worker has ended, and nothing of the port is held.
    void ExpectNothingLeft()
    {
        // A worker may still be ending after its last event was logged, so the thread count is
        // polled before the other counts are read.
        EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= m_threads; }))
            << ThreadCount() << " threads, " << m_threads << " before";
        EXPECT_EQ(NetConnectionCountForTests(), 0);
        // This holds while a Peer is still alive, so the count covers the port's own use of
        // Winsock and not the test's.
        EXPECT_EQ(WinsockCountForTests(), 0);
        EXPECT_EQ(EventLog::Instance().Pending(), 0u);
    }

    TestDeviceRoot m_root;
    std::size_t m_threads = 0;
    char m_address[16] = {};
};

TEST_F(QmUdp, DatagramsGoBothWaysWithTheSourceAddressAndPortInHostOrder)
{
    Peer peer;
    const int32_t h = OpenBound();
    const int32_t localPort = QmUdpGetLocalPort(h);
    ASSERT_GT(localPort, 0);
    char local[15];
    ASSERT_EQ(QmUdpGetLocalAddress(h, local), 9);
    EXPECT_EQ(std::string(local, 9), "127.0.0.1");

    for (const std::string host : { "127.0.0.1", "localhost" }) {
        const std::string text = "to " + host;
        // The result 0 says that the send was accepted; whether it succeeded comes as the value of
        // event 1.
        ASSERT_EQ(QmUdpSend(h, text.data(), static_cast<int32_t>(text.size()), host.data(),
                      static_cast<int32_t>(host.size()), peer.Port()),
            0);
        ExpectEvent(h, 1, 0);
        int32_t from = 0;
        EXPECT_EQ(peer.Receive(from), text);
        EXPECT_EQ(from, localPort);
    }

    // Ten bytes take the 4 of "back" but not the 20 of the long datagram below.
    char buffer[10];
    char address[16];
    std::memset(address, '#', sizeof address);
    // The receive is asked for first and the buffers are filled later, so both must stay alive
    // until its event has come.
    ASSERT_EQ(QmUdpReceive(h, buffer, sizeof buffer, address, sizeof address), 0);
    peer.SendTo(localPort, "back");
    Event got = NextReceive(h);
    EXPECT_EQ(got.value, 4);
    EXPECT_EQ(std::string(buffer, 4), "back");
    EXPECT_EQ(got.addressLength, 9);
    EXPECT_EQ(std::string(address, 10), "127.0.0.1#") << "no terminator";
    EXPECT_EQ(got.port, peer.Port());

    // An empty datagram, and one longer than the buffer, which leaves the queue all the same
    for (const std::string& bytes : { std::string(), std::string(20, 'x') }) {
        SCOPED_TRACE(bytes.size());
        ASSERT_EQ(QmUdpReceive(h, buffer, sizeof buffer, address, sizeof address), 0);
        peer.SendTo(localPort, bytes);
        // Both cases report -30000 in place of a length. That the later receive gets "next" shows
        // the long datagram was not left in the queue.
        EXPECT_EQ(NextReceive(h).value, -30000);
    }

    // An address buffer shorter than the text gets only what fits
    std::memset(address, '#', sizeof address);
    ASSERT_EQ(QmUdpReceive(h, buffer, sizeof buffer, address, 4), 0);
    peer.SendTo(localPort, "next");
    got = NextReceive(h);
    EXPECT_EQ(got.value, 4);
    EXPECT_EQ(got.addressLength, 4);
    EXPECT_EQ(std::string(address, 6), "127.##");

    Close(h);
    ExpectNothingLeft();
}

TEST_F(QmUdp, ACloseWhileAReceiveIsPendingEndsItAndReportsTheClose)
{
    for (int round = 0; round < 2; ++round) {
        const int32_t h = OpenBound();
        char buffer[64];
        char address[16];
        ASSERT_EQ(QmUdpReceive(h, buffer, sizeof buffer, address, sizeof address), 0);
        EXPECT_EQ(QmUdpReceive(h, buffer, sizeof buffer, address, sizeof address), -1)
            << "one receive at a time";
        // The pending receive must report first, with -30000, and the close after it. Once both
        // events are in, the buffers of this round may go out of scope.
        ASSERT_EQ(QmUdpClose(h), 0);
        EXPECT_EQ(NextReceive(h).value, -30000);
        ExpectEvent(h, 2, 0);
        EXPECT_EQ(QmUdpClose(h), -1);
    }
    // A connection never started reports its close at once
    const int32_t h = QmUdpOpen(m_address, sizeof m_address, -1);
    ASSERT_GT(h, 0);
    Close(h);
    ExpectNothingLeft();
}

TEST_F(QmUdp, RefusalsComeAsTheirResults)
{
    Peer peer;
    const int32_t h = OpenBound();
    // The .invalid domain is reserved and does not resolve, so the send is accepted with 0 and
    // fails through its event.
    const char host[] = "no-such-host.invalid";
    EXPECT_EQ(QmUdpSend(h, "x", 1, host, sizeof host - 1, peer.Port()), 0);
    ExpectEvent(h, 1, -30000);

    // A port in use: the bind fails
    const int32_t taken = QmUdpOpen(m_address, sizeof m_address, peer.Port());
    ASSERT_GT(taken, 0);
    ASSERT_EQ(QmUdpStart(taken), 0);
    ExpectEvent(taken, 0, -1);
    EXPECT_EQ(QmUdpStart(taken), -1) << "started already";

    // The connection whose bind failed keeps its place until it is closed, so this one is the
    // third and the next open is refused.
    const int32_t third = QmUdpOpen(m_address, sizeof m_address, -1);
    EXPECT_GT(third, 0);
    EXPECT_EQ(QmUdpOpen(m_address, sizeof m_address, -1), -1) << "three at most";
    EXPECT_EQ(NetConnectionCountForTests(), 3) << "the refused open keeps nothing";
    EXPECT_EQ(QmUdpReceive(third, m_address, 1, m_address, 1), -1) << "not started";

    for (int32_t c : { h, taken, third })
        Close(c);
    // A closed handle is refused in two ways: the send gives -1, the port query -30000.
    EXPECT_EQ(QmUdpSend(h, "x", 1, "127.0.0.1", 9, peer.Port()), -1);
    EXPECT_EQ(QmUdpGetLocalPort(h), -30000);
    ExpectNothingLeft();
}

TEST_F(QmUdp, TheTestHarnessModeNeitherTakesNorGivesBackTheDataConnection)
{
    Peer peer; // starts Winsock, as the host does at its start
    // The mode is set before the open and put back after the close, so both ends of the connection
    // run under the same mode and later tests find it off.
    SetTckMode(1);
    const int32_t h = OpenBound();
    EXPECT_EQ(NetConnectionCountForTests(), 0);
    EXPECT_EQ(WinsockCountForTests(), 0);
    Close(h);
    SetTckMode(0);
    ExpectNothingLeft();
}

TEST_F(QmUdp, AHostNameLookupReportsOnlyWhetherTheNameResolved)
{
    Peer peer; // Winsock, started by the host
    struct Case {
        const char* host;
        int32_t result;
    };
    for (const Case& c : { Case { "localhost", 1 }, Case { "1.2.3.4", 1 }, Case { "999.1.1.1", 0 },
             Case { "no-such-host.invalid", 0 } }) {
        SCOPED_TRACE(c.host);
        ASSERT_EQ(QmUdpQueryHostname(c.host, static_cast<int32_t>(std::strlen(c.host))), 0);
        // A lookup belongs to no connection, so the log files it under handle 0. Waiting here
        // keeps the lookups one at a time, and a result cannot be taken for that of another name.
        ExpectEvent(0, kHostName, c.result);
    }
    ExpectNothingLeft();
}

} // namespace
