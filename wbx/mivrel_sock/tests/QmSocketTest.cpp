// The TCP porting functions against real peers on 127.0.0.1: a peer thread of the test on the
// platform's blocking sockets, the connection manager of the simulated handset (brought up
// through the host's OtaConnMgr) and the events each operation reports.
#include "wbx/mivrel_sock/QmSocket.h"
#include "wbx/mivrel_sock/NetConnection.h"
#include "wbx/mivrel_sock/NetLink.h"

#include "platform/device/ConnMgr.h"
#include "platform/device/Simulator.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/FaultSwitch.h"
#include "platform/win/Hosts.h"
#include "platform/win/PosixSocket.h"
#include "platform/win/Winsock.h"
#include "qzc/src/qzms.h"
#include "qzc/src/tests/RunningSuite.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "wbx/src/OtaConnMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

// The kinds for plain sockets are 1 connect, 2 send, 3 receive, 4 shutdown and 5 close. The value
// is the byte count for a successful send or receive, 0 for the success of the others and -30000
// for a failure.
struct Event {
    int32_t socket;
    int32_t event;
    int32_t value;
};

// What AmNotifySocketEvent would have queued for the VM, in order.
class EventLog {
public:
    static EventLog& Instance()
    {
        static EventLog log;
        return log;
    }
    // Has the signature NetLink expects and may be called from a worker thread, so it goes through
    // the static log and its lock.
    static int32_t Post(int32_t socket, int32_t event, int32_t value)
    {
        EventLog& log = Instance();
        std::lock_guard hold(log.m_lock);
        log.m_events.push_back({ socket, event, value });
        log.m_changed.notify_all();
        return 1;
    }
    void Clear()
    {
        std::lock_guard hold(m_lock);
        m_events.clear();
        // Has to go together with the events: m_taken holds positions in m_events, and stale ones
        // would hide new events that land on the same positions.
        m_taken.clear();
    }
    // The value of the next event `event` of `socket` not yet taken; fails the test after 10 s.
    int32_t Next(int32_t socket, int32_t event)
    {
        // Finds the oldest matching event that has not been taken. Events are marked by position
        // and not removed, so Of can still show the full order after a test has consumed them.
        std::unique_lock hold(m_lock);
        std::size_t found = 0;
        bool ok = m_changed.wait_for(hold, std::chrono::seconds(10), [&] {
            for (std::size_t i = 0; i < m_events.size(); ++i) {
                if (m_events[i].socket == socket && m_events[i].event == event && !Taken(i)) {
                    found = i;
                    return true;
                }
            }
            return false;
        });
        if (!ok) {
            ADD_FAILURE() << "no event " << event << " for socket " << socket;
            return 0;
        }
        m_taken.push_back(found);
        return m_events[found].value;
    }
    // Returns a copy, taken events included, in the order they were posted, so the caller can look
    // at it without the lock.
    std::vector<Event> Of(int32_t socket)
    {
        std::lock_guard hold(m_lock);
        std::vector<Event> out;
        for (const Event& e : m_events)
            if (e.socket == socket)
                out.push_back(e);
        return out;
    }

private:
    // Call it with m_lock held; Next does so from within its wait predicate.
    bool Taken(std::size_t i) const
    {
        return std::find(m_taken.begin(), m_taken.end(), i) != m_taken.end();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::vector<std::size_t> m_taken;
};

// Reduces a socket's history to its kinds, which lets a test compare the whole order of events
// with one expected list.
std::vector<int32_t> EventsOf(int32_t socket)
{
    std::vector<int32_t> kinds;
    for (const Event& e : EventLog::Instance().Of(socket))
        kinds.push_back(e.event);
    return kinds;
}

// Atomic, so that calls made from another thread are counted correctly without a lock. SetUp
// resets it for each test.
std::atomic<int> g_suspendCalls { 0 };
std::atomic<int> g_suspendAllowed { 1 };
// The link hands out a pointer to this record, so a test can change the running suite between two
// bring-ups without setting the link again.
SuiteRecord g_suite {};

// Returns the previous setting, so the caller can put it back afterwards. One bring-up therefore
// makes two calls and leaves the setting at 1.
int32_t SetSuspendAllowed(int32_t allowed)
{
    ++g_suspendCalls;
    return g_suspendAllowed.exchange(allowed);
}
const SuiteRecord* RunningSuite() { return &g_suite; }

std::size_t ThreadCount()
{
    // Linux keeps one entry in this directory for each thread of the process, so counting the
    // entries counts the threads.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
        std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Reads a counter the simulated network keeps in the registry. The tests compare it with an
// earlier reading, so its starting value does not matter.
DWORD NetworkCounter(const char16_t* name)
{
    DWORD value = 0;
    RegUtil::GetDword(HKEY_LOCAL_MACHINE, u"System\\Simulator\\Network", name, value);
    return value;
}

// A peer on 127.0.0.1: accepts connections and, unless silent, sends back what it receives and
// notes the client's end of stream.
class Peer {
public:
    // The zeroed address asks for port 0, so the system picks one and getsockname tells which. The
    // socket listens before the constructor returns, so a client can connect at once.
    explicit Peer(bool echo = true)
        : m_echo(echo)
    {
        WSADATA data;
        EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(m_listener, SOMAXCONN), 0);
        int length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, when the listener is ready and the members Accept uses have been
        // initialised.
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~Peer()
    {
        // Closing the listener makes accept fail, which ends the acceptor. Only after its join is
        // it certain that no connection or server thread will be added, so the connections are
        // closed next; that ends the blocked recv calls, and the server threads can be joined.
        closesocket(m_listener);
        m_acceptor.join();
        {
            std::lock_guard hold(m_lock);
            for (SOCKET s : m_connections)
                closesocket(s);
        }
        for (std::thread& t : m_servers)
            t.join();
        WSACleanup();
    }
    int32_t Port() const { return m_port; }
    // Becomes true with the first clean end on any connection of this peer and stays true.
    bool SawEndOfStream() const { return m_endsSeen.load() > 0; }
    // Resets every connection taken so far (a close without lingering sends RST).
    void ResetConnections()
    {
        std::lock_guard hold(m_lock);
        for (SOCKET s : m_connections) {
            // Lingering on with a time of 0 makes closesocket drop the connection with a reset
            // instead of the usual orderly end.
            const linger abort { 1, 0 };
            setsockopt(
                s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
            closesocket(s);
        }
        // The sockets are closed, so they are forgotten here; otherwise the destructor would close
        // the same handles again.
        m_connections.clear();
    }
    std::size_t Connections()
    {
        std::lock_guard hold(m_lock);
        return m_connections.size();
    }

private:
    void Accept()
    {
        for (;;) {
            SOCKET s = accept(m_listener, nullptr, nullptr);
            if (s == INVALID_SOCKET)
                return;
            // Taken after accept has returned, because holding it during the blocking call would
            // shut out Connections and ResetConnections.
            std::lock_guard hold(m_lock);
            m_connections.push_back(s);
            if (m_echo) // a silent peer leaves its connections alone, so a reset is a reset
                m_servers.emplace_back([this, s] { Serve(s); });
        }
    }
    void Serve(SOCKET s)
    {
        char buffer[8192];
        for (;;) {
            int n = recv(s, buffer, sizeof buffer, 0);
            // Only a result of 0 is the client's orderly end. A negative result is an error or a
            // reset and is not counted.
            if (n == 0)
                ++m_endsSeen;
            if (n <= 0)
                return;
            // One send may take only a part: with 8192 received and 5000 sent, the loop goes on
            // with the remaining 3192.
            for (int sent = 0; sent < n;) {
                int k = send(s, buffer + sent, n - sent, 0);
                if (k <= 0)
                    return;
                sent += k;
            }
        }
    }

    const bool m_echo;
    SOCKET m_listener = INVALID_SOCKET;
    int32_t m_port = 0;
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<SOCKET> m_connections;
    std::vector<std::thread> m_servers;
    std::atomic<int> m_endsSeen { 0 };
};

// Gives each test its own device root and a fresh link. Tests that look for leftovers follow an
// order: make the peers, call CountThreads, use the sockets, close them, then call
// ExpectNothingLeft.
class QmSocket : public testing::Test {
protected:
    void SetUp() override
    {
        EventLog::Instance().Clear();
        g_suite = SuiteRecord {};
        g_suspendCalls = 0;
        // The values go by position, so they have to stay in the order in which NetLink declares
        // its fields.
        SetNetLink(NetLink { EventLog::Post, OtaConnMgr::Init,
            OtaConnMgr::Init_Network_Preinstalled, OtaConnMgr::Init_NetWork, OtaConnMgr::Open,
            OtaConnMgr::OpenPreinstalled, OtaConnMgr::OpenNetwork, OtaConnMgr::Release,
            OtaConnMgr::GetStatus, RunningSuite, SetSuspendAllowed, nullptr });
        StartIoThread();
    }

    // The platform's one I/O thread stays once an overlapped call made it; make it before the
    // count of threads is taken.
    static void StartIoThread()
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        SOCKET s = WSASocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        char byte;
        WSABUF buffer { 1, &byte };
        WSAOVERLAPPED overlapped {};
        DWORD flags = 0;
        // An unconnected socket has nothing to receive, so an error is the expected result. The
        // call is made for the thread it starts.
        EXPECT_EQ(WSARecv(s, &buffer, 1, nullptr, &flags, &overlapped, nullptr), SOCKET_ERROR);
        closesocket(s);
        WSACleanup();
    }
    // The threads there are before the port's first worker (the peers' among them).
    void CountThreads() { m_threads = ThreadCount(); }

    int32_t Open(const std::string& host, int32_t port)
    {
        return QmSocketOpen(host.data(), static_cast<int32_t>(host.size()), port);
    }
    int32_t OpenConnected(int32_t port)
    {
        int32_t s = Open("127.0.0.1", port);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros can be used only in functions
        // that return void.
        EXPECT_GT(s, 0);
        EXPECT_EQ(QmSocketConnect(s), 0);
        EXPECT_EQ(EventLog::Instance().Next(s, 1), 0);
        return s;
    }
    void Close(int32_t s)
    {
        ASSERT_EQ(QmSocketClose(s), 0);
        EXPECT_EQ(EventLog::Instance().Next(s, 5), 0);
    }
    // Every worker has ended, and nothing of the port is held.
    void ExpectNothingLeft()
    {
        // Threads end a little after the close event, so the count is polled. An echoing peer's
        // server threads are started after CountThreads and must go too, which they do once their
        // client has closed.
        EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= m_threads; }))
            << ThreadCount() << " threads, " << m_threads << " before";
        EXPECT_EQ(NetConnectionCountForTests(), 0);
        EXPECT_EQ(WinsockCountForTests(), 0);
    }

    TestDeviceRoot m_root;
    // ExpectNothingLeft cannot succeed while this is 0, as the test's own thread is counted;
    // CountThreads must have run first.
    std::size_t m_threads = 0;
};

TEST_F(QmSocket, EchoPeerGetsItsBytesBackWithOneEventPerOperation)
{
    Peer peer;
    CountThreads();
    for (const char* host : { "127.0.0.1", "localhost" }) {
        SCOPED_TRACE(host);
        int32_t s = Open(host, peer.Port());
        ASSERT_GT(s, 0);
        ASSERT_EQ(QmSocketConnect(s), 0);
        EXPECT_EQ(EventLog::Instance().Next(s, 1), 0);

        // The pattern i * 7 alone repeats after 256 bytes. The added i / 251 shifts it, so byte 0
        // is 0 and byte 256 is 1, and data that is lost or moved by a multiple of 256 shows up.
        std::vector<char> sent(64 * 1024);
        for (std::size_t i = 0; i < sent.size(); ++i)
            sent[i] = static_cast<char>(i * 7 + i / 251);
        int sends = 0;
        // The pieces grow by 3000: 1000, 4000, 7000, 10000, 13000 and 16000 make 51000 bytes, and
        // the seventh is cut from 19000 to the 14536 that are left of 65536.
        for (std::size_t at = 0, piece = 1000; at < sent.size(); at += piece, piece += 3000) {
            const int32_t length = static_cast<int32_t>(std::min(piece, sent.size() - at));
            ASSERT_EQ(QmSocketSend(s, sent.data() + at, length), 0);
            EXPECT_EQ(EventLog::Instance().Next(s, 2), length);
            ++sends;
        }
        std::vector<char> received;
        // TCP does not keep the boundaries of the sends, so the number of receives is not known
        // beforehand and is counted for the expected list.
        int receives = 0;
        while (received.size() < sent.size()) {
            char buffer[5000];
            ASSERT_EQ(QmSocketReceive(s, buffer, sizeof buffer), 0);
            const int32_t n = EventLog::Instance().Next(s, 3);
            ASSERT_GT(n, 0);
            received.insert(received.end(), buffer, buffer + n);
            ++receives;
        }
        EXPECT_EQ(received, sent);

        // Direction 2 ends the sending side, which the peer sees as the end of the stream. The
        // socket itself stays open until Close.
        ASSERT_EQ(QmSocketShutdown(s, 2), 0);
        EXPECT_EQ(EventLog::Instance().Next(s, 4), 0);
        EXPECT_TRUE(WaitUntil([&] { return peer.SawEndOfStream(); }));
        Close(s);
        ExpectNothingLeft();

        // Exactly one connect, one event per send and per receive, then shutdown and close. The
        // log is not cleared between the two hosts, so the match also needs the second socket to
        // have a handle different from the first.
        std::vector<int32_t> expected { 1 };
        expected.insert(expected.end(), sends, 2);
        expected.insert(expected.end(), receives, 3);
        expected.insert(expected.end(), { 4, 5 });
        EXPECT_EQ(EventsOf(s), expected);
    }
}

TEST_F(QmSocket, DataConnectionComesUpOnceForTwoSocketsAndGoesDownWithTheLast)
{
    Peer peer;
    CountThreads();
    // The starting values are read after the peer has been made, because the peer starts Winsock
    // for itself and that must not count towards the port.
    const DWORD connections = NetworkCounter(u"Connections");
    const DWORD releases = NetworkCounter(u"Releases");
    const int startups = platform::win::winsock::StartupsForTests();

    int32_t first = OpenConnected(peer.Port());
    int32_t second = OpenConnected(peer.Port());
    EXPECT_EQ(NetworkCounter(u"Connections"), connections + 1);
    EXPECT_EQ(g_suspendCalls.load(), 2) << "held off once around the one bring-up";
    EXPECT_EQ(g_suspendAllowed.load(), 1);
    EXPECT_EQ(platform::win::winsock::StartupsForTests(), startups + 1);
    Close(first);
    EXPECT_EQ(NetworkCounter(u"Releases"), releases);
    Close(second);
    EXPECT_EQ(NetworkCounter(u"Releases"), releases + 1);
    EXPECT_EQ(platform::win::winsock::StartupsForTests(), startups) << "ended after the close";
    ExpectNothingLeft();

    // A refused bring-up holds nothing: the next open, with the network back, brings it up
    ASSERT_TRUE(platform::device::SetNetworkAvailable(false));
    // The open brings up the connection, so without a network it is refused. Its share of the
    // connection and of Winsock is given back, as the two counts show.
    EXPECT_EQ(Open("127.0.0.1", peer.Port()), -1);
    EXPECT_EQ(NetConnectionCountForTests(), 0);
    EXPECT_EQ(WinsockCountForTests(), 0);
    ASSERT_TRUE(platform::device::SetNetworkAvailable(true));
    Close(OpenConnected(peer.Port()));

    // A holder (HTTP) that acquired while the network was off: the next open tries again
    ASSERT_TRUE(platform::device::SetNetworkAvailable(false));
    // The result 0 says that no connection came up, yet the caller is counted as a holder. It has
    // to be released like a successful one, which happens below after the retry.
    EXPECT_EQ(NetConnectionAcquire(), 0);
    ASSERT_TRUE(platform::device::SetNetworkAvailable(true));
    int32_t retried = OpenConnected(peer.Port());
    EXPECT_EQ(NetConnectionStatus(), 0x10u);
    Close(retried);
    NetConnectionRelease(0);
    ExpectNothingLeft();

    // Winsock that does not start refuses the open the same way
    platform::win::SetFaultForTests(platform::win::FaultPoint::WSAStartup, 1, WSASYSNOTREADY);
    // The fault is set for one startup only, so this open fails and the one after the checks
    // succeeds. The connection count must be 0 here as well: a failure at either step leaves no
    // hold behind.
    EXPECT_EQ(Open("127.0.0.1", peer.Port()), -1);
    EXPECT_EQ(NetConnectionCountForTests(), 0);
    EXPECT_EQ(WinsockCountForTests(), 0);
    Close(OpenConnected(peer.Port()));

    // A forced release takes the connection down whatever the count
    const DWORD before = NetworkCounter(u"Releases");
    ASSERT_EQ(NetConnectionAcquire(), 1);
    // The second acquire also returns 1, so the result means success and not the number of
    // holders.
    ASSERT_EQ(NetConnectionAcquire(), 1);
    NetConnectionRelease(1);
    EXPECT_EQ(NetworkCounter(u"Releases"), before + 1);
    EXPECT_EQ(NetConnectionCountForTests(), 0);
    ExpectNothingLeft();
}

// Two destinations are set in the registry, one for ordinary suites and one for preinstalled ones,
// and the simulator records which of them a bring-up used.
TEST_F(QmSocket, DestinationIsThePreinstalledNetworkForARomSuite)
{
    RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"ConnMgr_DestNet", u"IID_DestNetWAP", 1);
    RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"PreInstalled_ConnMgr_DestNet",
        u"IID_DestNetCorp", 1);
    struct Case {
        int32_t romSuite;
        int32_t lastFlag;
        const char16_t* destination;
    };
    // Either flag alone is enough to choose the preinstalled destination; with both at 0 the
    // ordinary setting is used.
    for (const Case c : { Case { 0, 0, u"{7022E968-5A97-4051-BC1C-C578E2FBA5D9}" },
             Case { 1, 0, u"{A1182988-0D73-439E-87AD-2A5B369F808B}" },
             Case { 0, 1, u"{A1182988-0D73-439E-87AD-2A5B369F808B}" } }) {
        g_suite.romSuite = c.romSuite;
        g_suite.deletionRefused = c.lastFlag;
        ASSERT_EQ(NetConnectionAcquire(), 1);
        std::u16string destination;
        RegUtil::GetString(
            HKEY_LOCAL_MACHINE, u"System\\Simulator\\Network", u"LastDestination", destination);
        EXPECT_EQ(destination, c.destination);
        // The forced release takes the connection down, so the next case has to bring it up again
        // and records a destination of its own.
        NetConnectionRelease(1);
    }
}

TEST_F(QmSocket, ASuitesOwnDestinationNetworkWinsOverThePreinstalledOne)
{
    qzfstest::RunningSuite suite; // a store with one suite, in a device root of its own
    SetUp(); // whose resets dropped the link
    // Written after the suite's device root has been made, so the setting is in the root that the
    // acquire will read.
    RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"PreInstalled_ConnMgr_DestNet",
        u"IID_DestNetCorp", 1);
    ASSERT_EQ(qzms_jdx_open(suite.record.suiteId), 0);
    SuiteDescriptorInfo info {};
    ASSERT_EQ(qzms_jdx_getSuiteInfo(&info), 0);
    // Stores the network in the suite's own record. The change goes through open, read, write and
    // close of the store, so the port finds it there and not in g_suite.
    std::memcpy(info.destinationNetwork, &IID_DestNetWAP, sizeof info.destinationNetwork);
    ASSERT_EQ(qzms_jdx_setSuiteInfo(&info), 0);
    ASSERT_EQ(qzms_jdx_close(1), 0);
    g_suite = suite.record;
    // Marks the suite as preinstalled, which by itself would lead to IID_DestNetCorp. The
    // identifier expected below is the one IID_DestNetWAP gave in the test before, so the suite's
    // own choice has won.
    g_suite.romSuite = 1;

    ASSERT_EQ(NetConnectionAcquire(), 1);
    std::u16string destination;
    RegUtil::GetString(
        HKEY_LOCAL_MACHINE, u"System\\Simulator\\Network", u"LastDestination", destination);
    EXPECT_EQ(destination, u"{7022E968-5A97-4051-BC1C-C578E2FBA5D9}");
    NetConnectionRelease(1);
}

TEST_F(QmSocket, RefusalsComeAsTheirResults)
{
    // A port nobody listens on: the connect fails, and the handle stays good until it is closed
    Peer peer;
    CountThreads();
    int32_t closedPort;
    {
        // The inner peer is there only to obtain a port. Leaving the block closes its listener, so
        // a connect to that port is refused.
        Peer gone;
        closedPort = gone.Port();
    }
    int32_t s = Open("127.0.0.1", closedPort);
    ASSERT_GT(s, 0);
    ASSERT_EQ(QmSocketConnect(s), 0);
    EXPECT_EQ(EventLog::Instance().Next(s, 1), -30000);
    char byte = 'x';
    // Refused in the result itself, without an event: the list checked after the close holds only
    // the connect and the close.
    EXPECT_EQ(QmSocketSend(s, &byte, 1), -30000);
    EXPECT_EQ(QmSocketGetPort(s), closedPort);
    Close(s);
    EXPECT_EQ(EventsOf(s), (std::vector<int32_t> { 1, 5 }));
    EXPECT_EQ(QmSocketSend(s, &byte, 1), -1) << "a closed handle is refused";
    EXPECT_EQ(QmSocketClose(s), -1);

    // A name the hosts table does not know fails at once, holding nothing
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Open("no-such-host.invalid", peer.Port()), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(Open("256.1.1.1", peer.Port()), -1);
    // A null name is refused although its length is 3.
    EXPECT_EQ(QmSocketOpen(nullptr, 3, peer.Port()), -1);

    // The local address is the device's name as the resolver answers it
    platform::testsupport::WriteTextFile(platform::win::HostsFilePath(),
        "192.168.100.200 " + platform::win::DeviceHostName() + "\n");
    s = OpenConnected(peer.Port());
    struct AddressCase {
        int32_t length;
        int32_t result;
        const char* text;
    };
    // The address has 15 characters and fits a length of 15 exactly, so no terminator is counted.
    // One less is refused with -1, whereas QmSocketGetAddress below answers -30000 when its buffer
    // is too short.
    for (const AddressCase c : { AddressCase { 15, 15, "192.168.100.200" },
             AddressCase { 7, -1, "" }, AddressCase { 14, -1, "" } }) {
        char buffer[16] = {};
        EXPECT_EQ(QmSocketGetLocalAddress(s, buffer, c.length), c.result) << c.length;
        if (c.result > 0) {
            EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.result)), c.text);
        }
    }
    char address[9];
    EXPECT_EQ(QmSocketGetAddress(s, address, 8), -30000);
    EXPECT_EQ(QmSocketGetAddress(s, address, 9), 9);
    EXPECT_EQ(std::string(address, 9), "127.0.0.1");
    // Winsock keeps the linger time in 16 bits, so 70000 is beyond the largest value of 65535.
    EXPECT_EQ(QmSocketSetOption(s, kQmSocketOptionLinger, 70000), -30000);
    EXPECT_EQ(QmSocketSetOption(s, 6, 1), -30000);
    EXPECT_EQ(QmSocketGetOption(s, 0), -30000);
    Close(s);
    ExpectNothingLeft();
}

TEST_F(QmSocket, OptionsRoundTripAndAgreeWithTheDescriptor)
{
    namespace ps = platform::win::posix_socket;
    Peer peer;
    CountThreads();
    int32_t s = OpenConnected(peer.Port());
    // The descriptor beneath the socket lets the test ask Linux directly, so an option that was
    // only remembered and not applied would be found.
    const int fd = platform::win::winsock::DescriptorForTests(QmSocketPlatformSocketForTests(s));
    ASSERT_GE(fd, 0);
    struct Case {
        int32_t option;
        int32_t value;
        int32_t reads; // what QmSocketGetOption gives back
        int kernel; // what Linux reports for the descriptor
    };
    // The delay option is the reverse of TCP_NODELAY, and any value other than 0 reads back as 1:
    // setting 5 reads 1 and leaves the kernel's option at 0. Buffer sizes read back as they were
    // set, though the kernel reports twice as much.
    const Case cases[] = {
        { kQmSocketOptionDelay, 0, 0, 1 }, // 0 turns TCP_NODELAY on
        { kQmSocketOptionDelay, 5, 1, 0 },
        { kQmSocketOptionKeepAlive, 1, 1, 1 },
        { kQmSocketOptionKeepAlive, 0, 0, 0 },
        { kQmSocketOptionLinger, 10, 10, 10 },
        { kQmSocketOptionLinger, 0, 0, -1 }, // off
        { kQmSocketOptionReceiveBuffer, 8192, 8192, 16384 }, // Linux doubles what it is given
        { kQmSocketOptionSendBuffer, 16384, 16384, 32768 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << " = " << c.value);
        ASSERT_EQ(QmSocketSetOption(s, c.option, c.value), 0);
        EXPECT_EQ(QmSocketGetOption(s, c.option), c.reads);
        int kernel = 0;
        switch (c.option) {
        case kQmSocketOptionDelay:
            ASSERT_EQ(ps::GetOption(fd, ps::Option::NoDelay, kernel), 0);
            break;
        case kQmSocketOptionKeepAlive:
            ASSERT_EQ(ps::GetOption(fd, ps::Option::KeepAlive, kernel), 0);
            break;
        case kQmSocketOptionLinger: {
            bool on = false;
            ASSERT_EQ(ps::GetLinger(fd, on, kernel), 0);
            // Switched-off lingering is turned into -1, which keeps it apart from lingering that
            // is on with a time of 0.
            kernel = on ? kernel : -1;
            break;
        }
        case kQmSocketOptionReceiveBuffer:
            ASSERT_EQ(ps::GetOption(fd, ps::Option::ReceiveBuffer, kernel), 0);
            break;
        case kQmSocketOptionSendBuffer:
            ASSERT_EQ(ps::GetOption(fd, ps::Option::SendBuffer, kernel), 0);
            break;
        }
        EXPECT_EQ(kernel, c.kernel);
    }
    Close(s);
}

TEST_F(QmSocket, ThirtyTwoSocketsOpenAndTheThirtyThirdIsRefused)
{
    Peer peer;
    CountThreads();
    ASSERT_EQ(QmSocketGetMaxCount(), 32);
    std::vector<int32_t> sockets;
    // A place is taken by the open and not by the connect, so the limit is reached with no
    // connection made.
    for (int i = 0; i < 32; ++i) {
        sockets.push_back(Open("127.0.0.1", peer.Port()));
        ASSERT_GT(sockets.back(), 0) << i;
    }
    EXPECT_EQ(Open("127.0.0.1", peer.Port()), -1);
    // One hold for each open socket; the refused open has not added any.
    EXPECT_EQ(NetConnectionCountForTests(), 32);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        // Even positions, 16 of the 32, are connected. Closing must work for both sorts and give
        // back the same hold.
        if (i % 2 == 0) { // half of them connected, half never
            ASSERT_EQ(QmSocketConnect(sockets[i]), 0);
            EXPECT_EQ(EventLog::Instance().Next(sockets[i], 1), 0);
        }
    }
    for (int32_t s : sockets)
        Close(s);
    ExpectNothingLeft();
}

TEST_F(QmSocket, CloseOrShutdownEndsAPendingReceiveOnce)
{
    // The peer sends nothing back, so a receive stays pending until the close or the shutdown ends
    // it.
    Peer silent(false);
    CountThreads();
    for (int32_t direction : { 0, 1, 3 }) { // 0: close, 1: shut down receiving, 3: both ways
        SCOPED_TRACE(direction);
        int32_t s = OpenConnected(silent.Port());
        char buffer[100];
        ASSERT_EQ(QmSocketReceive(s, buffer, sizeof buffer), 0);
        // The second receive is refused by its result alone; the lists below contain a single
        // receive event.
        EXPECT_EQ(QmSocketReceive(s, buffer, sizeof buffer), -1) << "one receive at a time";
        if (direction != 0) {
            ASSERT_EQ(QmSocketShutdown(s, direction), 0);
            EXPECT_EQ(EventLog::Instance().Next(s, 3), -30000);
            EXPECT_EQ(EventLog::Instance().Next(s, 4), 0);
            Close(s);
            // The pending receive is reported before the shutdown that ended it, and the close
            // afterwards adds no second receive event.
            EXPECT_EQ(EventsOf(s), (std::vector<int32_t> { 1, 3, 4, 5 }));
        } else {
            Close(s);
            EXPECT_EQ(EventsOf(s), (std::vector<int32_t> { 1, 3, 5 }));
            // Position 1 follows the connect and is the receive, which must carry the failure and
            // not an end of stream.
            EXPECT_EQ(EventLog::Instance().Of(s)[1].value, -30000);
        }
        ExpectNothingLeft();
    }
}

TEST_F(QmSocket, AConnectionResetEndsAPendingReceiveWithAnErrorNotAnEnd)
{
    Peer peer(false);
    CountThreads();
    int32_t s = OpenConnected(peer.Port());
    char buffer[100];
    ASSERT_EQ(QmSocketReceive(s, buffer, sizeof buffer), 0);
    // The client's connect can complete while the connection still waits in the peer's backlog.
    // Without this wait the reset could find no connection to act on, and the receive would stay
    // pending.
    ASSERT_TRUE(WaitUntil([&] { return peer.Connections() == 1; }));
    peer.ResetConnections();
    EXPECT_EQ(EventLog::Instance().Next(s, 3), -30000) << "0 would be the peer's end of stream";
    Close(s);
    ExpectNothingLeft();
}

} // namespace
