// The HTTP layer against a real server on 127.0.0.1 (tests/http_peer.py, a scripted server for
// the byte-exact answers), through the platform's HTTP library and the simulated handset's
// data connection; the events are what AmNotifyHttpEvent would have queued for the VM.
#include "wbx/mivrel_sock/QmHttp.h"
#include "wbx/mivrel_sock/NetConnection.h"
#include "wbx/mivrel_sock/NetLink.h"

#include "platform/device/WinInet.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Utf.h"
#include "qzc/src/qzmm_midpMalloc.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "wbx/mivrel_sock/QmSocket.h"
#include "wbx/mivrel_sock/tests/HttpPeer.h"
#include "wbx/src/OtaConnMgr.h"
#include "wbx/src/kjava/TckMode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using platform::testsupport::ChildProcess;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

// One queued notification. The tests read these codes: 1 opened, 2 secure session, 3 headers set,
// 4 data sent, 5 flushed, 6 response ready, 7 received, 8 closed, 0 error. The value is a byte
// count for 4 and 7 and an error code for 0.
struct Event {
    int32_t cookie;
    int32_t event;
    int32_t value;
};

// Collects what the HTTP layer posts and hands it out per cookie. Events stay in one list in
// arrival order and each cookie has its own read position, so a test can wait on one connection
// without losing the events of another. It is a single instance because the link takes a plain
// function pointer with no context argument.
class Events {
public:
    static Events& Instance()
    {
        static Events events;
        return events;
    }
    static int32_t Post(int32_t cookie, int32_t event, int32_t value)
    {
        Events& e = Instance();
        std::lock_guard hold(e.m_lock);
        e.m_events.push_back({ cookie, event, value });
        e.m_changed.notify_all();
        return 1;
    }
    // The positions must go together with the events: a cookie whose position was still 5 would
    // skip the first five events posted after the clear.
    void Clear()
    {
        std::lock_guard hold(m_lock);
        m_events.clear();
        m_next.clear();
    }
    // The next event of `cookie`, in order; {-1, -1} after 15 s without one.
    Event Next(int32_t cookie)
    {
        std::unique_lock hold(m_lock);
        // The reference stays valid while the wait lets go of the lock, since a map does not move
        // its nodes when others are added. Clear would destroy the node, so it must not run while
        // a Next is waiting.
        size_t& next = m_next[cookie];
        Event found { cookie, -1, -1 };
        // The list is scanned again after each wake-up, because the post may have been for another
        // cookie. With events for 60, 61, 60 queued, the first Next(60) takes index 0 and sets the
        // position to 1; the second passes over index 1, takes index 2 and sets the position to 3.
        m_changed.wait_for(hold, std::chrono::seconds(15), [&] {
            for (size_t i = next; i < m_events.size(); ++i)
                if (m_events[i].cookie == cookie) {
                    found = m_events[i];
                    // The position moves only on a match, so an event that comes after a time-out
                    // is still there for the next call.
                    next = i + 1;
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::map<int32_t, size_t> m_next;
};

// The suite record that RunningSuite shows to the network link; SetUp puts it back to zeros before
// each test.
SuiteRecord g_suite {};
const SuiteRecord* RunningSuite() { return &g_suite; }
int32_t AllowSuspend(int32_t) { return 1; }

} // namespace

// Runs its argument list as a command line in a child of the test binary; the proxy test starts
// tinyproxy through it.
MIVREL_TEST_CHILD(program) { return platform::testsupport::ExecProgram(args); }

MIVREL_TEST_CHILD(http_peer)
{
    std::vector<std::string> argv { "python3", HttpPeerScript() };
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::testsupport::ExecProgram(argv);
}

namespace {

// The payload expected from /file, /chunked and /octet, 102400 bytes by the Content-Length checked
// below.
const std::string& Body() { return HttpPeerBody(); }

// One response as the VM reads it: the header block, the pieces after it, the events.
struct Response {
    // Everything up to and including the blank line.
    std::string headers;
    // One entry per receive, not joined, so that a test can check how the body was split up.
    std::vector<std::string> pieces;
    // Every event of the exchange from the send on. The last one tells how the reading ended: 7
    // for a proper end, 0 for an error.
    std::vector<int32_t> events;
    std::string Body() const
    {
        std::string all;
        for (const std::string& p : pieces)
            all += p;
        return all;
    }
};

// An independent chunk decoder: the data of "size CR LF data CR LF" pieces up to the 0 size.
bool Dechunk(const std::string& framed, std::string& data)
{
    // For "5 CR LF hello CR LF 0 CR LF" the first size line ends at 1, the data starts at 3 and
    // its CR LF is at 8, so the next size line starts at 10. That one is 0 and leaves the position
    // at 13, the length of the whole string.
    size_t at = 0;
    for (;;) {
        const size_t end = framed.find("\r\n", at);
        if (end == std::string::npos)
            return false;
        const size_t size = std::stoul(framed.substr(at, end - at), nullptr, 16);
        at = end + 2;
        // The closing size line must be the very end: a blank line or anything else after it makes
        // the decoding fail.
        if (size == 0)
            return at == framed.size();
        if (framed.compare(at + size, 2, "\r\n") != 0)
            return false;
        data += framed.substr(at, size);
        at += size + 2;
    }
}

// Joins the HTTP layer to the event queue and the connection manager, and offers helpers that pair
// each call with the event it must cause. The calls only start the work; a step is done when its
// event has been taken.
class QmHttp : public testing::Test {
protected:
    void SetUp() override
    {
        Events::Instance().Clear();
        g_suite = SuiteRecord {};
        // Both links have to be in place before the first open, since the open needs the data
        // connection and reports through the posted event.
        SetNetLink(NetLink { nullptr, OtaConnMgr::Init, OtaConnMgr::Init_Network_Preinstalled,
            OtaConnMgr::Init_NetWork, OtaConnMgr::Open, OtaConnMgr::OpenPreinstalled,
            OtaConnMgr::OpenNetwork, OtaConnMgr::Release, OtaConnMgr::GetStatus, RunningSuite,
            AllowSuspend, nullptr });
        SetHttpLink(HttpLink { Events::Post, OtaConnMgr::getProxy });
    }
    void TearDown() override
    {
        // Shutdown comes before the count is checked, because some tests end with a connection
        // still open; it must give back their hold on the data connection. The time-out is a
        // setting of the library and would otherwise carry over to the next test.
        HttpShutdown();
        InternetSetTimeoutForTests(0);
        EXPECT_EQ(NetConnectionCountForTests(), 0);
    }

    // Returns only after the opened event was taken, so the next event of this cookie belongs to
    // the caller's next step. The checks are EXPECT because the ASSERT macros cannot be used in a
    // function that returns a value.
    int32_t Open(const std::string& url, int32_t method, int32_t cookie)
    {
        // The URL goes in with its length, in bytes, not as a terminated string.
        const int32_t handle
            = QmHttpOpen(url.data(), static_cast<int32_t>(url.size()), method, cookie);
        EXPECT_GE(handle, 0);
        Expect(cookie, 1, 0);
        return handle;
    }
    void Expect(int32_t cookie, int32_t event, int32_t value)
    {
        // Each message prints the other half of the event, so an unexpected error shows its code.
        // A wait that ran out shows as -1 and -1.
        const Event e = Events::Instance().Next(cookie);
        EXPECT_EQ(e.event, event) << "value " << e.value;
        EXPECT_EQ(e.value, value) << "event " << e.event;
    }
    // Sends the request and reads the whole response with a buffer of `size` bytes.
    Response Read(int32_t handle, int32_t cookie, int32_t size)
    {
        Response r;
        EXPECT_EQ(QmHttpSendRequest(handle), 0);
        r.events.push_back(Events::Instance().Next(cookie).event);
        // Only one more event is taken here, so over HTTPS the list starts 2, 6 and over plain
        // HTTP it starts 6.
        if (r.events.back() == 2) // HTTPS: the secure session, then the response
            r.events.push_back(Events::Instance().Next(cookie).event);
        std::vector<uint8_t> buffer(static_cast<size_t>(size));
        bool inHeaders = true;
        // The bound keeps a response that never ends from hanging the test.
        for (int i = 0; i < 100000; ++i) {
            EXPECT_EQ(QmHttpReceive(handle, buffer.data(), size), 0);
            // The buffer may be read only after this event, whose value says how many bytes of it
            // count.
            const Event e = Events::Instance().Next(cookie);
            r.events.push_back(e.event);
            // The event is recorded before the loop is left, so the last entry tells a receive of
            // 0 from an error or a time-out.
            if (e.event != 7 || e.value <= 0)
                break;
            std::string piece(reinterpret_cast<char*>(buffer.data()), static_cast<size_t>(e.value));
            // A piece that completes the blank line is counted wholly as header. Tests that
            // compare bodies therefore also check that the layer never puts body bytes into the
            // receive that ends the headers.
            if (inHeaders) {
                r.headers += piece;
                // The search runs over all header bytes so far, since the blank line may be split
                // between two receives.
                inHeaders = r.headers.find("\r\n\r\n") == std::string::npos;
            } else
                r.pieces.push_back(piece);
        }
        return r;
    }
    void Close(int32_t handle, int32_t cookie)
    {
        ASSERT_EQ(QmHttpClose(handle), 0);
        Expect(cookie, 8, 0);
    }

    // Must be declared before the peer, which is started with this directory and has to be gone
    // before the directory is.
    TestDeviceRoot m_root;
    Peer m_peer { m_root.Path() };
};

TEST_F(QmHttp, GetOfAFileGivesItsHeaderBlockThenItsBytes)
{
    // The body is 12 and a half times the 8192-byte buffer, so it takes at least 13 receives to
    // arrive.
    const int32_t h = Open(m_peer.Url("/file"), 1, 11);
    const Response r = Read(h, 11, 8192);
    EXPECT_EQ(r.events.front(), 6);
    EXPECT_EQ(r.events.back(), 7) << "the end is a receive of 0";
    // A search backwards from position 0 can match only at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ(r.headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r.headers;
    EXPECT_NE(r.headers.find("Content-Length: 102400\r\n"), std::string::npos);
    EXPECT_EQ(r.headers.substr(r.headers.size() - 4), "\r\n\r\n");
    EXPECT_EQ(r.Body(), Body());
    Close(h, 11);
    EXPECT_EQ(HttpOpenCountForTests(), 0);
}

TEST_F(QmHttp, ChunkedBodiesAreFramedAgainWithinTheBuffer)
{
    // A chunk costs its size digits and two CR LF pairs. For 507 bytes: three digits (1F4), 4 and
    // 500 of data. 4102 holds 4095 (FFF) in the same way, 4104 holds 4096 (1000) with four digits,
    // and 70000 holds 69991 (11167) with five.
    struct Case {
        int32_t buffer;
        size_t largest; // data bytes of the largest chunk
    };
    // 4103 bytes and more need a four-digit size line: the piece is one byte smaller.
    for (const Case c :
        { Case { 507, 500 }, Case { 4102, 4095 }, Case { 4104, 4096 }, Case { 70000, 69991 } }) {
        // The rounds share cookie 20, so each one starts with an empty queue.
        Events::Instance().Clear();
        const int32_t h = Open(m_peer.Url("/chunked"), 1, 20);
        const Response r = Read(h, 20, c.buffer);
        std::string framed;
        size_t largest = 0;
        for (const std::string& piece : r.pieces) {
            EXPECT_LE(piece.size(), static_cast<size_t>(c.buffer));
            framed += piece;
            // The conversion stops at the CR after the size. It works because each receive is
            // expected to start with a size line, which means that a chunk is never split over two
            // receives.
            largest = std::max(largest, std::stoul(piece, nullptr, 16));
        }
        // The closing chunk comes as a piece of its own, before the receive of 0 that ends the
        // reading.
        EXPECT_EQ(r.pieces.back(), "0\r\n");
        std::string data;
        EXPECT_TRUE(Dechunk(framed, data)) << c.buffer;
        EXPECT_EQ(data, Body()) << c.buffer;
        // An upper bound only: a chunk may be smaller when fewer bytes were at hand.
        EXPECT_LE(largest, c.largest) << c.buffer;
        // Only for the smallest buffer is the first chunk required to be full.
        if (c.buffer == 507) {
            EXPECT_EQ(r.pieces.front().substr(0, 5), "1F4\r\n");
        }
        Close(h, 20);
    }
}

TEST_F(QmHttp, ByteExactAnswersReachTheVmAsTheyShould)
{
    // An octet-stream chunked body passes through unframed.
    int32_t h = Open(m_peer.Url("/octet"), 1, 30);
    Response r = Read(h, 30, 4096);
    // The comparison is with the raw pieces: any size line left in or added would make it fail.
    EXPECT_EQ(r.Body(), Body());
    Close(h, 30);
    // A status line without a reason phrase gets "OK".
    h = Open(m_peer.Url("/bare"), 1, 31);
    r = Read(h, 31, 4096);
    EXPECT_EQ(r.headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r.headers;
    EXPECT_EQ(r.Body(), "hello");
    Close(h, 31);
    // A 404 with its Content-Length.
    h = Open(m_peer.Url("/nothing"), 1, 32);
    r = Read(h, 32, 4096);
    EXPECT_EQ(r.headers.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
    EXPECT_EQ(r.Body(), "not here");
    Close(h, 32);
}

TEST_F(QmHttp, HeadCountsOnlyTheHeaderBytes)
{
    // The method numbers used here are 1 for GET, 2 for HEAD and 3 for POST.
    const int32_t h = Open(m_peer.Url("/file"), 2, 40);
    ASSERT_EQ(QmHttpSendRequest(h), 0);
    Expect(40, 6, 0);
    // Taken after the response event and before any receive, this must equal what the next receive
    // delivers. The header block fits in the 4096 bytes, so one receive empties it and the one
    // after reports the end.
    const int32_t available = QmHttpAvailable(h);
    std::vector<uint8_t> buffer(4096);
    ASSERT_EQ(QmHttpReceive(h, buffer.data(), 4096), 0);
    Expect(40, 7, available);
    EXPECT_EQ(QmHttpAvailable(h), 0);
    ASSERT_EQ(QmHttpReceive(h, buffer.data(), 4096), 0);
    Expect(40, 7, 0);
    Close(h, 40);
}

TEST_F(QmHttp, PostBodyArrivesIntactAndHeadersGoOutNormalised)
{
    // 3000 bytes and 7 bytes (five ASCII characters and a two-byte one), so the Content-Length is
    // 3007.
    const std::string part1(3000, 'a'), part2 = "tail \xC3\xA9";
    std::string length = std::to_string(part1.size() + part2.size());
    const std::string untrusted = "MIDP-2.0 UNTRUSTED/1.0";
    // Names and values are given as pointer and byte length, and the pointers lead into the local
    // strings above. The middle entry has an empty value.
    const HttpHeaderEntry headers[] = {
        { "Content-Length", 14, length.data(), static_cast<int32_t>(length.size()) },
        { "X-Skipped", 9, "", 0 },
        { "User-Agent", 10, untrusted.data(), static_cast<int32_t>(untrusted.size()) },
    };
    // The configured user agent is stored before the connections are opened; the second half of
    // the test looks for it in the request.
    RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"UserAgent", u"Handset/1", 1);
    const int32_t h = Open(m_peer.Url("/post"), 3, 50);
    ASSERT_EQ(QmHttpSetRequestHeaders(h, headers, 3), 0);
    Expect(50, 3, 0);
    // The order is headers, data, flush, send; data before headers is refused, as another test
    // shows. Each part is confirmed with its own length, 3000 and then 7.
    for (const std::string* part : { &part1, &part2 }) {
        ASSERT_EQ(QmHttpSendData(h, reinterpret_cast<const uint8_t*>(part->data()),
                      static_cast<int32_t>(part->size())),
            0);
        Expect(50, 4, static_cast<int32_t>(part->size()));
    }
    ASSERT_EQ(QmHttpFlush(h), 0);
    Expect(50, 5, 0);
    const Response r = Read(h, 50, 4096);
    // The server answers with a digest of the body it got. The expected one is computed apart from
    // the layer, by Python from the same bytes on its input, and printed without a line end so
    // that the strings compare equal.
    const auto hash = platform::testsupport::RunCommand(
        { "python3", "-c",
            "import "
            "hashlib,sys;print(hashlib.sha256(sys.stdin.buffer.read()).hexdigest(),end='')" },
        part1 + part2);
    EXPECT_EQ(r.Body(), hash.output);
    Close(h, 50);

    // The UNTRUSTED value of an untrusted suite goes out as the configured user agent.
    const int32_t e = Open(m_peer.Url("/headers"), 1, 51);
    // Passes the third entry alone. Its value "MIDP-2.0 UNTRUSTED/1.0" must reach the server with
    // the first word replaced by "Handset/1".
    ASSERT_EQ(QmHttpSetRequestHeaders(e, headers + 2, 1), 0);
    Expect(51, 3, 0);
    const std::string echoed = Read(e, 51, 4096).Body();
    EXPECT_NE(echoed.find("User-Agent: Handset/1 UNTRUSTED/1.0\n"), std::string::npos) << echoed;
    Close(e, 51);
}

TEST_F(QmHttp, RefusedCallsAndTheFifthOpen)
{
    const std::string url = m_peer.Url("/file");
    // Refused one by one: no URL, an unknown method, a scheme other than HTTP, and a URL without a
    // host.
    EXPECT_EQ(QmHttpOpen(nullptr, 0, 1, 1), -1);
    EXPECT_EQ(QmHttpOpen(url.data(), static_cast<int32_t>(url.size()), 4, 1), -1);
    EXPECT_EQ(QmHttpOpen("ftp://x/", 8, 1, 1), -1);
    EXPECT_EQ(QmHttpOpen("http://", 7, 1, 1), -1);
    EXPECT_EQ(HttpOpenCountForTests(), 0) << "a failed open is not counted";
    std::vector<int32_t> handles;
    for (int32_t i = 0; i < 4; ++i)
        handles.push_back(Open(url, 1, 60 + i));
    // Four connections may be open at once. The fifth is refused by the return value, so no event
    // is awaited for its cookie.
    EXPECT_EQ(QmHttpOpen(url.data(), static_cast<int32_t>(url.size()), 1, 64), -1);
    uint8_t byte = 0;
    EXPECT_EQ(QmHttpSendData(handles[0], &byte, 1), -1) << "data before headers";
    EXPECT_EQ(QmHttpReceive(-1, &byte, 1), -1);
    EXPECT_EQ(QmHttpAvailable(12345), -1);
    for (int32_t i = 0; i < 4; ++i)
        Close(handles[static_cast<size_t>(i)], 60 + i);
    EXPECT_EQ(QmHttpClose(handles[0]), -1) << "closed already";
    // The closes have made room again. This connection is left open on purpose for the shutdown in
    // TearDown to end.
    Open(url, 1, 65);
}

TEST_F(QmHttp, ClosingTheLastConnectionLeavesTheSocketsTheirDataConnection)
{
    // A socket holds the data connection too (its open acquires it).
    ASSERT_EQ(NetConnectionAcquire(), 1);
    const int32_t h = Open(m_peer.Url("/file"), 1, 70);
    EXPECT_EQ(NetConnectionCountForTests(), 2);
    Close(h, 70);
    EXPECT_EQ(NetConnectionCountForTests(), 1);
    NetConnectionRelease(0);
}

TEST_F(QmHttp, FailuresAreReportedAsErrorsNeverAsAnEnd)
{
    // A body cut short.
    int32_t h = Open(m_peer.Url("/cut"), 1, 80);
    Response r = Read(h, 80, 4096);
    // Event 0 and not a receive of 0: otherwise the VM would take the shortened body for a
    // complete one.
    EXPECT_EQ(r.events.back(), 0);
    Close(h, 80);
    // A server that never answers: a time-out (shortened here).
    InternetSetTimeoutForTests(1000);
    h = Open(m_peer.Url("/never"), 1, 81);
    ASSERT_EQ(QmHttpSendRequest(h), 0);
    // A time-out is reported with value 1, a refused connection below with 10000.
    Expect(81, 0, 1);
    Close(h, 81);
    // Nobody listens.
    h = Open("http://127.0.0.1:1/", 1, 82);
    ASSERT_EQ(QmHttpSendRequest(h), 0);
    Expect(82, 0, 10000);
    Close(h, 82);
}

TEST_F(QmHttp, RedirectsAreFollowedAndConnectionsKeptAlive)
{
    // A POST answered with 302 is repeated as a GET; the VM sees the final answer only.
    int32_t h = Open(m_peer.Url("/redirect"), 3, 90);
    Response r = Read(h, 90, 4096);
    EXPECT_EQ(r.headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r.headers;
    // The body names the method of the request that reached the final address.
    EXPECT_EQ(r.Body(), "GET");
    Close(h, 90);
    std::string first;
    for (int32_t i = 0; i < 3; ++i) {
        // The body identifies the server's connection. Each round reads to the end and closes
        // before the next one opens, so the library has an idle connection to use again.
        h = Open(m_peer.Url("/conn"), 1, 91 + i);
        const std::string number = Read(h, 91 + i, 4096).Body();
        if (i == 0)
            first = number;
        EXPECT_EQ(number, first) << "one server connection for one after the other";
        Close(h, 91 + i);
    }
}

TEST_F(QmHttp, ShutdownEndsAWorkerBlockedInTheLibrary)
{
    const int32_t h = Open(m_peer.Url("/never"), 1, 100);
    ASSERT_EQ(QmHttpSendRequest(h), 0);
    // Gives the worker time to get into the blocking wait; without the pause the shutdown might
    // find it not yet there and the test would prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    HttpShutdown();
    // The server never answers, so an end within 5 s means that the shutdown broke the wait.
    // TearDown calls the shutdown again, which must do no harm when nothing is left.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(HttpWorkerCountForTests(), 0);
    EXPECT_EQ(HttpOpenCountForTests(), 0);
}

// A test CA with a server certificate for 127.0.0.1 signed by it, an expired one, and a
// self-signed one.
void MakeCertificates(const std::string& dir)
{
    // A failed ASSERT leaves only this lambda, so the later commands still run and may add errors
    // of their own; the first one reported is the cause.
    auto run = [](const std::vector<std::string>& argv) {
        const auto result = platform::testsupport::RunCommandWithErrors(argv);
        ASSERT_EQ(result.exitCode, 0) << result.errors;
    };
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // openssl reads it. The address has to be in this extension for the server's name to match.
    std::ofstream(dir + "/ext") << "subjectAltName=IP:127.0.0.1\n";
    run({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/ca.key",
        "-out", dir + "/ca.pem", "-days", "2", "-subj", "/CN=Test CA" });
    // This key and request serve several certificates: the good one, the expired one and, for the
    // key, the rich one made further down.
    run({ "openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/leaf.key", "-out",
        dir + "/leaf.csr", "-subj", "/CN=127.0.0.1" });
    run({ "openssl", "x509", "-req", "-in", dir + "/leaf.csr", "-CA", dir + "/ca.pem", "-CAkey",
        dir + "/ca.key", "-CAcreateserial", "-out", dir + "/leaf.pem", "-days", "2", "-extfile",
        dir + "/ext" });
    // The same key in a certificate of the CA that ended in 2020.
    std::ofstream(dir + "/ca.cnf") << "[ca]\ndefault_ca=d\n[d]\ndatabase=" << dir
                                   << "/index.txt\nnew_certs_dir=" << dir << "\nserial=" << dir
                                   << "/serial\ndefault_md=sha256\npolicy=p\n[p]\n"
                                      "commonName=supplied\n";
    // The "ca" command wants its database to exist, even if empty, and a serial number to start
    // from.
    std::ofstream(dir + "/index.txt");
    std::ofstream(dir + "/serial") << "01\n";
    // "ca" is used here because it accepts explicit start and end dates.
    run({ "openssl", "ca", "-batch", "-config", dir + "/ca.cnf", "-cert", dir + "/ca.pem",
        "-keyfile", dir + "/ca.key", "-in", dir + "/leaf.csr", "-out", dir + "/old.pem",
        "-startdate", "20200101000000Z", "-enddate", "20200102000000Z" });
    run({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir + "/self.key",
        "-out", dir + "/self.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
        "subjectAltName=IP:127.0.0.1" });
}

TEST_F(QmHttp, HttpsReportsItsSessionOrTheCertificateFailure)
{
    const std::string dir = m_root.Path();
    MakeCertificates(dir);
    // Makes the test CA the trusted root. The setting outlives the test, so it is taken back at
    // the end.
    InternetSetRootStore((dir + "/ca.pem").c_str());
    Peer good(dir, { dir + "/leaf.pem", dir + "/leaf.key" });
    int32_t h = Open(good.Url("/bare"), 1, 110);
    Response r = Read(h, 110, 4096);
    // Guards the two index accesses below when the exchange ended early.
    ASSERT_GE(r.events.size(), 2u);
    EXPECT_EQ(r.events[0], 2) << "the secure session comes first";
    EXPECT_EQ(r.events[1], 6);
    EXPECT_EQ(r.Body(), "hello");
    Close(h, 110);

    struct Case {
        std::string url;
        int32_t code;
    };
    // Each certificate is valid in all but one respect: this one is not signed by the CA, the next
    // has ended, and in the third case the good certificate is reached under a name that it does
    // not carry.
    Peer stranger(dir, { dir + "/self.pem", dir + "/self.key" });
    Peer expired(dir, { dir + "/old.pem", dir + "/leaf.key" });
    for (const Case& c : { Case { stranger.Url("/bare"), 108 }, Case { expired.Url("/bare"), 103 },
             Case { good.Url("/bare", "localhost"), 107 } }) {
        Events::Instance().Clear();
        h = Open(c.url, 1, 111);
        ASSERT_EQ(QmHttpSendRequest(h), 0);
        // The failure has to be the first event after the send, with no secure session reported
        // before it.
        Expect(111, 0, c.code);
        Close(h, 111);
    }
    InternetSetRootStore(nullptr);
}

TEST_F(QmHttp, TheConnectionsProxyCarriesTheRequests)
{
    // Binding to port 0 lets the system pick a free port. The output keeps its line end, which
    // also ends the "Port" line of the configuration below.
    const std::string port = RunCommand(
        { "python3", "-c",
            "import socket;s=socket.socket();s.bind(('127.0.0.1',0));print(s.getsockname()[1])" })
                                 .output;
    const std::string config = m_root.Path() + "/tinyproxy.conf";
    std::ofstream(config) << "Port " << port << "Listen 127.0.0.1\nTimeout 30\n"
                          << "Allow 127.0.0.1\nLogLevel Critical\nMaxClients 10\n";
    // The -d option keeps tinyproxy in the foreground, so the child process is the proxy itself
    // and ends with this object.
    ChildProcess proxy("program", { "tinyproxy", "-d", "-c", config });
    // Requests may start only once the proxy accepts connections. The line end inside the port
    // does no harm here, as it falls within Python's parentheses.
    ASSERT_TRUE(WaitUntil([&] {
        return RunCommand(
                   { "python3", "-c",
                       "import socket,sys;socket.create_connection(('127.0.0.1'," + port + "),1)" })
                   .exitCode
            == 0;
    }));
    std::string address = "127.0.0.1:" + port;
    address.pop_back(); // the line end
    RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"DefaultProxy",
        std::u16string(address.begin(), address.end()), 1);
    const int32_t h = Open(m_peer.Url("/headers"), 1, 120);
    const std::string echoed = Read(h, 120, 4096).Body();
    // The proxy adds a header with its own name, and /headers sends back what the server received,
    // so finding it proves the way the request took.
    EXPECT_NE(echoed.find("(tinyproxy/"), std::string::npos) << echoed;
    Close(h, 120);
}

} // namespace

namespace {

// A server certificate of the test CA with what the security record must carry whole: a
// 19-byte serial, a name with a non-ASCII value and one that needs quotes, a year-2051 end.
void MakeRichCertificate(const std::string& dir)
{
    // Needs the CA and the leaf key, so MakeCertificates has to run first.
    auto run = [](const std::vector<std::string>& argv) {
        const auto result = platform::testsupport::RunCommandWithErrors(argv);
        ASSERT_EQ(result.exitCode, 0) << result.errors;
    };
    // "preserve" keeps the name's parts in the order of the request instead of the policy's. The
    // database and serial files are separate from those of the expired certificate.
    std::ofstream(dir + "/rich.cnf")
        << "[ca]\ndefault_ca=d\n[d]\ndatabase=" << dir << "/rich-index.txt\nnew_certs_dir=" << dir
        << "\nserial=" << dir << "/rich-serial\ndefault_md=sha256\npolicy=p\n"
        << "preserve=yes\nstring_mask=utf8only\nunique_subject=no\nx509_extensions=x\n"
        << "[x]\nsubjectAltName=IP:127.0.0.1\n"
        << "[p]\ncountryName=optional\nstateOrProvinceName=optional\n"
           "organizationName=optional\norganizationalUnitName=optional\ncommonName=supplied\n";
    std::ofstream(dir + "/rich-index.txt");
    // The first byte is 7F, so its top bit is clear and the encoded number is exactly 19 bytes
    // with no leading zero byte.
    std::ofstream(dir + "/rich-serial") << "7F0102030405060708090A0B0C0D0E0F101112\n";
    run({ "openssl", "req", "-new", "-key", dir + "/leaf.key", "-out", dir + "/rich.csr", "-utf8",
        "-subj", "/C=FI/ST=Uusimaa/O=Mivrel \xC3\x96y/OU=Tests, Inc/CN=127.0.0.1" });
    run({ "openssl", "ca", "-batch", "-utf8", "-config", dir + "/rich.cnf", "-cert",
        dir + "/ca.pem", "-keyfile", dir + "/ca.key", "-in", dir + "/rich.csr", "-out",
        dir + "/rich.pem", "-startdate", "20260101000000Z", "-enddate", "20510601120000Z" });
}

// The name as the handset's CryptoAPI writes it, from openssl's own reading: the parts in
// their order, its short keys, a value with a separator in quotes.
std::string HandsetName(const std::string& opensslLines)
{
    // Lines such as "    ST=Uusimaa" and "    OU=Tests, Inc" become S=Uusimaa; OU="Tests, Inc".
    std::string out;
    std::istringstream in(opensslLines);
    for (std::string line; std::getline(in, line);) {
        const size_t start = line.find_first_not_of(' ');
        const size_t equals = line.find('=');
        // The parts are indented, while the heading line "subject=" or "issuer=" starts in the
        // first column and is passed over.
        if (start == std::string::npos || equals == std::string::npos || start == 0)
            continue;
        std::string key = line.substr(start, equals - start);
        std::string value = line.substr(equals + 1);
        if (key == "ST")
            key = "S";
        if (value.find_first_of(",;+=\"") != std::string::npos)
            value = "\"" + value + "\"";
        out += (out.empty() ? "" : "; ") + key + "=" + value;
    }
    return out;
}

// The text after "name=" up to the end of its line, or an empty string when the name does not
// occur.
std::string Field(const std::string& output, const std::string& name)
{
    const size_t at = output.find(name + "=");
    return at == std::string::npos
        ? ""
        : output.substr(at + name.size() + 1, output.find('\n', at) - at - name.size() - 1);
}

// Asks for the length first, with no buffer, then fetches the text into a buffer of just that
// size. The two marker strings tell a missing record from a failed copy in the test's output.
std::u16string WideText(int32_t (*query)(int32_t, char16_t*, int32_t), int32_t h)
{
    const int32_t length = query(h, nullptr, 0);
    if (length < 0)
        return u"<none>";
    std::u16string text(static_cast<size_t>(length), u'\0');
    return query(h, text.data(), length) == 0 ? text : u"<failed>";
}

std::string Utf8(const std::u16string& text) { return platform::win::ToUtf8(text); }

class HttpsSecurity : public QmHttp {
protected:
    // The memory pool is set up before any connection can need it, and the root store last, when
    // the CA file exists.
    void SetUp() override
    {
        QmHttp::SetUp();
        ASSERT_EQ(midpInitMemory(m_pool.data(), static_cast<int32_t>(m_pool.size())), 0);
        MakeCertificates(m_root.Path());
        MakeRichCertificate(m_root.Path());
        InternetSetRootStore((m_root.Path() + "/ca.pem").c_str());
    }
    void TearDown() override
    {
        // The base goes first because it shuts the connections down; only then may the root store
        // and the pool be taken away.
        QmHttp::TearDown();
        InternetSetRootStore(nullptr);
        midpEndMemory();
    }
    // The secure sockets (the probe) trust the test CA too.
    void TrustForProbe()
    {
        std::filesystem::create_directories(m_root.Path() + "/trust");
        std::filesystem::copy_file(m_root.Path() + "/ca.pem", m_root.Path() + "/trust/ca.pem");
    }
    // The handle is returned open, since the security queries fail once it is closed. The caller
    // has to close it.
    int32_t Fetch(const Peer& peer, int32_t cookie)
    {
        const int32_t h = Open(peer.Url("/bare"), 1, cookie);
        EXPECT_EQ(Read(h, cookie, 4096).Body(), "hello");
        return h;
    }
    // Handed to midpInitMemory, so it must stay in place and keep its size until midpEndMemory in
    // TearDown.
    std::vector<uint8_t> m_pool = std::vector<uint8_t>(256 * 1024);
};

TEST_F(HttpsSecurity, EveryFieldIsWhatOpensslReadsInTheServersCertificate)
{
    TrustForProbe();
    const std::string dir = m_root.Path();
    Peer server(dir, { dir + "/rich.pem", dir + "/leaf.key" });
    const int32_t h = Fetch(server, 130);

    const auto shown = RunCommand({ "openssl", "x509", "-in", dir + "/rich.pem", "-noout",
        "-serial", "-dates", "-dateopt", "iso_8601" });
    const auto subject = RunCommand({ "openssl", "x509", "-in", dir + "/rich.pem", "-noout",
        "-subject", "-nameopt", "sep_multiline,utf8,sname,dump_nostr" });
    const auto issuer = RunCommand({ "openssl", "x509", "-in", dir + "/rich.pem", "-noout",
        "-issuer", "-nameopt", "sep_multiline,utf8,sname,dump_nostr" });
    const auto text
        = RunCommand({ "openssl", "x509", "-in", dir + "/rich.pem", "-noout", "-text" });
    ASSERT_EQ(Utf8(WideText(QmServerCertGetSubject, h)), HandsetName(subject.output));
    EXPECT_NE(HandsetName(subject.output).find("O=Mivrel \xC3\x96y; OU=\"Tests, Inc\""),
        std::string::npos);
    EXPECT_EQ(Utf8(WideText(QmServerCertGetIssuer, h)), HandsetName(issuer.output));
    EXPECT_EQ(Utf8(WideText(QmServerCertGetType, h)), "X.509");
    // Nine characters past the match is the number itself; the conversion stops at the blank after
    // it.
    const size_t version = text.output.find("Version: ");
    ASSERT_NE(version, std::string::npos);
    EXPECT_EQ(QmServerCertGetVersion(h), std::stoi(text.output.substr(version + 9)));
    EXPECT_EQ(QmServerCertGetVersion(h), 3);
    EXPECT_NE(text.output.find("Signature Algorithm: sha256WithRSAEncryption"), std::string::npos);
    EXPECT_EQ(Utf8(WideText(QmServerCertGetSigAlgName, h)), "SHA256withRSA");

    uint8_t serial[32] {};
    // With no buffer the call returns the length needed. A buffer one byte short is refused, which
    // checks the exact limit.
    const int32_t count = QmServerCertGetSerialNumber(h, nullptr, 0);
    EXPECT_EQ(QmServerCertGetSerialNumber(h, serial, count - 1), -1);
    ASSERT_EQ(QmServerCertGetSerialNumber(h, serial, sizeof serial), 0);
    std::string hex;
    for (int32_t i = 0; i < count; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", serial[i]);
        hex += two;
    }
    EXPECT_EQ(hex, Field(shown.output, "serial"));

    // "2026-01-01 00:00:00Z" to the handset's forms: two digits of year up to 2049, else four.
    auto compact = [](std::string iso, bool shortYear) {
        // "2026-01-01 00:00:00Z" gives 20260101000000, and with the short year 260101000000Z. The
        // end in 2051 keeps all four digits: 20510601120000Z.
        std::string digits;
        for (char c : iso)
            if (std::isdigit(static_cast<unsigned char>(c)))
                digits += c;
        return (shortYear ? digits.substr(2) : digits) + "Z";
    };
    struct Time {
        int32_t (*query)(int32_t, char*, int32_t, int32_t*);
        std::string expected;
        // The second output value: 0 for the form with a two-digit year, 1 for four digits.
        int32_t format;
    };
    for (const Time& t :
        { Time { QmServerCertGetNotBefore, compact(Field(shown.output, "notBefore"), true), 0 },
            Time {
                QmServerCertGetNotAfter, compact(Field(shown.output, "notAfter"), false), 1 } }) {
        char buffer[32] {};
        int32_t out[2] { -1, -1 };
        ASSERT_EQ(t.query(h, nullptr, 0, out), static_cast<int32_t>(t.expected.size()));
        EXPECT_EQ(t.query(h, buffer, static_cast<int32_t>(t.expected.size()) - 1, out), -1);
        ASSERT_EQ(t.query(h, buffer, sizeof buffer, out), 0);
        EXPECT_EQ(std::string(buffer), t.expected);
        EXPECT_EQ(out[1], t.format);
    }

    // What openssl's client negotiates with the same server: the protocol and the suite's
    // cipher and hash.
    const std::string url = server.Url("");
    // With -brief the client writes its summary to the error stream, hence the errors and not the
    // output. The address is the URL without its scheme.
    const std::string said = platform::testsupport::RunCommandWithErrors(
        { "openssl", "s_client", "-brief", "-connect", url.substr(url.find("//") + 2) })
                                 .errors;
    auto line = [&](const std::string& key) {
        const size_t at = said.find(key);
        return at == std::string::npos
            ? std::string()
            : said.substr(at + key.size(), said.find('\n', at) - at - key.size());
    };
    EXPECT_EQ(line("Protocol version: ").rfind("TLSv1.", 0), 0u) << said;
    EXPECT_EQ(QmSecurityInfoGetProtocol(h), 1);
    const std::string negotiated = line("Ciphersuite: "); // e.g. TLS_AES_256_GCM_SHA384
    const std::string suite = Utf8(WideText(QmSecurityInfoGetCipherSuite, h));
    EXPECT_EQ(suite.rfind("TLS_ECDHE_WITH_AES_", 0), 0u) << suite;
    // The names follow different schemes, so only parts are compared: the key size must be found
    // in both or in neither, and the text from the last underscore, such as _SHA384, must be
    // equal.
    for (const char* part : { "AES_128", "AES_256" })
        EXPECT_EQ(suite.find(part) != std::string::npos, negotiated.find(part) != std::string::npos)
            << suite << " against " << negotiated;
    EXPECT_EQ(suite.substr(suite.rfind('_')), negotiated.substr(negotiated.rfind('_')));
    // One character less than needed, to check that the text is refused and not cut off.
    std::u16string shortBuffer(suite.size(), u'\0');
    EXPECT_EQ(
        QmSecurityInfoGetCipherSuite(h, shortBuffer.data(), static_cast<int32_t>(suite.size()) - 1),
        -1);
    Close(h, 130);
    EXPECT_EQ(QmServerCertGetVersion(h), -1) << "closed: no record";
}

TEST_F(HttpsSecurity, WithoutTheProbeOnlyTheHarnessModeUsesItsCertificate)
{
    const std::string dir = m_root.Path();
    Peer server(dir, { dir + "/rich.pem", dir + "/leaf.key" });
    // The probe's secure socket does not trust the server: it cannot connect.
    const auto der = RunCommand({ "openssl", "x509", "-in", dir + "/rich.pem", "-outform", "DER" });
    std::filesystem::create_directories(dir + "/fs/Storage");
    // The harness's certificate, in binary form, in the simulated handset's storage. It is there
    // in all three cases, so the first also shows that it is ignored outside the harness mode.
    std::ofstream(dir + "/fs/Storage/tck2.cer", std::ios::binary) << der.output;
    // Joins the time and its format number, so that one comparison covers both.
    auto notAfter = [](int32_t h) {
        char buffer[32] {};
        int32_t out[2] { -1, -1 };
        EXPECT_EQ(QmServerCertGetNotAfter(h, buffer, sizeof buffer, out), 0);
        return std::string(buffer) + " " + std::to_string(out[1]);
    };
    struct Case {
        bool harness;
        size_t padding; // bytes added to the file
        std::string subject;
        std::string notAfter;
    };
    for (const Case& c : {
             Case { false, 0, "Not available", "21050101000000Z 1" },
             Case { true, 0, "C=FI, S=Uusimaa, O=Mivrel \xC3\x96y, OU=\"Tests, Inc\", CN=127.0.0.1",
                 "20510601120000Z 1" },
             // Longer than the 4096 bytes a harness file may have: not used.
             Case { true, 5000, "Not available", "21050101000000Z 1" },
         }) {
        SCOPED_TRACE(c.subject);
        SetTckMode(c.harness ? 1 : 0);
        // Appended to the same file, so the case with padding has to come last: the file stays too
        // long from then on.
        if (c.padding)
            std::ofstream(dir + "/fs/Storage/tck2.cer", std::ios::binary | std::ios::app)
                << std::string(c.padding, '\0');
        Events::Instance().Clear();
        const int32_t h = Fetch(server, 131);
        EXPECT_EQ(Utf8(WideText(QmServerCertGetSubject, h)), c.subject);
        EXPECT_EQ(notAfter(h), c.notAfter);
        EXPECT_EQ(QmSecurityInfoGetProtocol(h), 1);
        EXPECT_EQ(WideText(QmSecurityInfoGetCipherSuite, h), u"");
        Close(h, 131);
    }
    // The mode is kept outside the fixture, so it is set back for the tests that follow.
    SetTckMode(0);
}

TEST_F(HttpsSecurity, AnHttpConnectionHasNoSecurityInformation)
{
    const int32_t h = Open(m_peer.Url("/bare"), 1, 132);
    EXPECT_EQ(Read(h, 132, 4096).Body(), "hello");
    // Real buffers of ample size, so that each -1 can only come from the missing security record
    // and not from the arguments.
    char16_t text[64];
    char narrow[64];
    uint8_t bytes[64];
    int32_t out[2] {};
    EXPECT_EQ(QmSecurityInfoGetProtocol(h), -1);
    EXPECT_EQ(QmSecurityInfoGetCipherSuite(h, text, 64), -1);
    EXPECT_EQ(QmServerCertGetType(h, text, 64), -1);
    EXPECT_EQ(QmServerCertGetVersion(h), -1);
    EXPECT_EQ(QmServerCertGetSubject(h, text, 64), -1);
    EXPECT_EQ(QmServerCertGetNotBefore(h, narrow, 64, out), -1);
    EXPECT_EQ(QmServerCertGetSerialNumber(h, bytes, 64), -1);
    EXPECT_EQ(QmServerCertGetIssuer(-1, text, 64), -1);
    Close(h, 132);
}

} // namespace
