// The secure-socket porting functions against `openssl s_server` on 127.0.0.1, with
// certificates the test makes from a test CA (make-test-certificates.sh) and the CA in the
// device root's trust store; the events each operation reports, the certificate checks and the
// certificate and connection queries, compared with what `openssl x509` prints.
#include "wbx/mivrel_sock/QmSecureSocket.h"
#include "wbx/mivrel_sock/NetConnection.h"
#include "wbx/mivrel_sock/NetLink.h"
#include "wbx/mivrel_sock/SecureSocket.h"

#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "wbx/src/OtaConnMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using platform::testsupport::ReadTextFile;
using platform::testsupport::RunCommand;
using platform::testsupport::ScratchDir;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

// The event kinds the tests ask Events::Next for. They start at 0 here, while the plain sockets in
// QmSocketTest.cpp number the same five operations from 1.
enum : int32_t { kConnect = 0, kSend = 1, kReceive = 2, kShutdown = 3, kClose = 4 };
// The result when a valid handle cannot carry out what is asked, such as a certificate query
// before a connection. An unknown or closed handle gives -1 instead, and the tests keep the two
// apart.
constexpr int32_t kFailed = -30000;

// What AmNotifySecureSocketEvent would have queued for the VM.
class Events {
public:
    static Events& Instance()
    {
        // NetLink takes a plain function, so Post has no object of its own and writes to this one
        // static log. The tests share it, which is why SetUp clears it.
        static Events events;
        return events;
    }
    static int32_t Post(int32_t socket, int32_t kind, int32_t value)
    {
        Events& e = Instance();
        // Events come from the port's worker threads while the test waits in Next, so the append
        // is made under the lock and followed by a wake-up.
        std::lock_guard hold(e.m_lock);
        e.m_events.push_back({ socket, kind, value, false });
        e.m_changed.notify_all();
        return 1;
    }
    void Clear()
    {
        std::lock_guard hold(m_lock);
        m_events.clear();
    }
    // The value of the next event `kind` of `socket` not yet taken; fails the test after 20 s.
    int32_t Next(int32_t socket, int32_t kind)
    {
        // Kinds can be taken in a different order from the one they were posted in: an event that
        // does not match stays untaken for a later call. A test may therefore wait for the close
        // first and look at the receive afterwards.
        std::unique_lock hold(m_lock);
        Event* found = nullptr;
        const bool ok = m_changed.wait_for(hold, std::chrono::seconds(20), [&] {
            for (Event& e : m_events)
                if (e.socket == socket && e.kind == kind && !e.taken) {
                    // The pointer goes into m_events, which a later push_back could reallocate. It
                    // stays good because the lock is held from the moment the predicate succeeds
                    // until the value has been read.
                    found = &e;
                    return true;
                }
            return false;
        });
        if (!ok) {
            ADD_FAILURE() << "no event " << kind << " for socket " << socket;
            return 0;
        }
        found->taken = true;
        return found->value;
    }
    // Counts taken events as well, so the result is how many were posted for the socket since the
    // last Clear.
    std::size_t CountOf(int32_t socket)
    {
        std::lock_guard hold(m_lock);
        std::size_t n = 0;
        for (const Event& e : m_events)
            n += e.socket == socket;
        return n;
    }

private:
    struct Event {
        int32_t socket, kind, value;
        bool taken;
    };
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

// The certificates of every test, made once.
ScratchDir& Certificates()
{
    // The initialiser runs on the first call only, and the directory is never deleted, so its
    // files stay usable for every later server in the process. If the script fails, the failure is
    // recorded in the test that happened to call first.
    static ScratchDir* dir = [] {
        auto* made = new ScratchDir;
        const char* source = std::getenv("MIVREL_SOURCE_DIR");
        const std::string script = std::string(source ? source : ".")
            + "/wbx/mivrel_sock/tests/make-test-certificates.sh";
        const auto result = RunCommand({ "sh", script, made->Path() });
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return made;
    }();
    return *dir;
}

// `openssl s_server` on 127.0.0.1 with one of the certificates, ended by its id.
class Server {
public:
    // Accepting on port 0 lets the system choose a free port, which is then read from the log.
    // With the default -rev the server sends each line it receives back reversed.
    Server(const std::string& certificate, const std::string& options = "-rev")
        : m_log(m_dir / "server.log")
    {
        const ScratchDir& certs = Certificates();
        // The shell puts openssl in the background and prints its process id with echo $!. The
        // server's own output goes to the log, so the id is the only text std::stoi gets.
        const std::string command = "openssl s_server -accept 127.0.0.1:0 -cert "
            + certs / (certificate + ".pem") + " -key " + certs / (certificate + ".key") + " "
            + options + " </dev/null >" + m_log + " 2>&1 & echo $!";
        m_pid = std::stoi(RunCommand({ "sh", "-c", command }).output);
        const std::regex accept("ACCEPT 127\\.0\\.0\\.1:([0-9]+)");
        EXPECT_TRUE(WaitUntil([&] {
            std::smatch match;
            const std::string log = Log();
            if (!std::regex_search(log, match, accept))
                return false;
            m_port = std::stoi(match[1]);
            return true;
        })) << Log();
    }
    ~Server() { Stop(); }
    // Ends the server and waits until it has gone (its sockets closed), for at most 10 s.
    void Stop()
    {
        // A test may stop the server itself, and the destructor then calls Stop again. The zeroed
        // id makes that second call do nothing, so no kill goes to an id that may have been
        // reused.
        if (m_pid == 0)
            return;
        const std::string p = std::to_string(m_pid);
        // The loop makes at most 1000 rounds of 0.01 s, which is the 10 s limit. State Z in the
        // third field of /proc/<id>/stat counts as gone: a zombie has closed its sockets and only
        // waits to be reaped.
        RunCommand({ "sh", "-c",
            "kill " + p + "; i=0; while [ -e /proc/" + p + " ] && [ \"$(cut -d' ' -f3 /proc/" + p
                + "/stat 2>/dev/null)\" != Z ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); "
                  "done" });
        m_pid = 0;
    }
    int32_t Port() const { return m_port; }
    // A log that cannot be read counts as empty, so the constructor's wait simply looks again.
    std::string Log() const
    {
        try {
            return ReadTextFile(m_log);
        } catch (const std::exception&) {
            return {};
        }
    }

private:
    // Has to be declared before m_log, because members are initialised in declaration order and
    // m_log is built from this directory's path.
    ScratchDir m_dir;
    std::string m_log;
    int m_pid = 0;
    int32_t m_port = 0;
};

// Cuts each UTF-16 unit down to one char, so it fits only ASCII text such as the names the tests
// compare.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// What `openssl x509 -noout` prints for `field` of a certificate, after "field=".
std::string X509Field(const std::string& certificate, const std::string& field)
{
    const auto result
        = RunCommand({ "openssl", "x509", "-in", Certificates() / (certificate + ".pem"), "-noout",
            "-" + field, "-nameopt", "sep_semi_plus_space,sname", "-dateopt", "iso_8601" });
    // Only the first line counts, and it is cut after its first equals sign: "serial=0A" gives
    // "0A", while the later equals signs inside a subject stay. The name options set the
    // separators and short names that the port's text is compared with.
    std::string line = result.output.substr(0, result.output.find('\n'));
    return line.substr(line.find('=') + 1);
}

// Each test gets a new fixture, and so a device root of its own, with the connection manager
// linked in and the secure-socket events going to Events. The helpers pair an operation with the
// event that completes it.
class SecureSocket : public testing::Test {
protected:
    void SetUp() override
    {
        Events::Instance().Clear();
        // The braces zero the fields that are not assigned below, so the link holds just the
        // connection manager's functions and the secure event callback.
        NetLink link {};
        link.init = OtaConnMgr::Init;
        link.initPreinstalled = OtaConnMgr::Init_Network_Preinstalled;
        link.initNetwork = OtaConnMgr::Init_NetWork;
        link.open = OtaConnMgr::Open;
        link.openPreinstalled = OtaConnMgr::OpenPreinstalled;
        link.openNetwork = OtaConnMgr::OpenNetwork;
        link.release = OtaConnMgr::Release;
        link.getStatus = OtaConnMgr::GetStatus;
        link.notifySecureSocketEvent = Events::Post;
        SetNetLink(link);
        // The handset trusts the test CA and the CA of the harness's untrusted name
        namespace fs = std::filesystem;
        fs::create_directories(m_root.Path() + "/trust");
        for (const char* ca : { "ca.pem", "sun-ca.pem" })
            fs::copy_file(Certificates() / ca, m_root.Path() + "/trust/" + ca);
    }

    int32_t Open(const std::string& host, int32_t port)
    {
        // The name is passed with its length, as the function takes a counted string.
        return QmSecureSocketOpen(host.data(), static_cast<int32_t>(host.size()), port);
    }
    // Opens and connects; the connect event's value.
    int32_t Connect(int32_t socket)
    {
        // Takes a handle that Open has returned. The result 0 of the call only means the connect
        // was accepted; whether it worked is in the event's value.
        EXPECT_GT(socket, 0);
        EXPECT_EQ(QmSecureSocketConnect(socket), 0); // posted at once, before the queue exists
        return Events::Instance().Next(socket, kConnect);
    }
    void Close(int32_t socket)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, and the wait for
        // the close event is then skipped.
        ASSERT_EQ(QmSecureSocketClose(socket), 0);
        EXPECT_EQ(Events::Instance().Next(socket, kClose), 0);
    }
    // Sends a line and reads what the server sends back until the line's end.
    std::string Exchange(int32_t socket, const std::string& line)
    {
        EXPECT_EQ(QmSecureSocketSend(socket, line.data(), static_cast<int32_t>(line.size())), 0);
        EXPECT_EQ(Events::Instance().Next(socket, kSend), static_cast<int32_t>(line.size()));
        std::string back;
        char buffer[256];
        // TLS may deliver the line in several pieces, so receives are repeated until the newline
        // is there. Each receive goes on after its call has returned, so buffer must stay in place
        // until the event has been taken.
        while (back.find('\n') == std::string::npos) {
            EXPECT_EQ(QmSecureSocketReceive(socket, buffer, sizeof buffer), 0);
            const int32_t n = Events::Instance().Next(socket, kReceive);
            // An end of stream, an error and the 0 that Next returns after a timeout all stop the
            // loop. The caller's comparison then fails on the short text instead of the loop
            // running on.
            if (n <= 0)
                break;
            back.append(buffer, static_cast<std::size_t>(n));
        }
        return back;
    }
    // After the probe, which holds Winsock of its own
    void ExpectProbeGone()
    {
        EXPECT_TRUE(WaitUntil([] { return QmSecureSocketWorkersForTests() == 0; }));
        // Gives back the WinsockAcquire that the probe test made itself. Any count still left
        // after it would belong to the probe.
        WinsockRelease(0);
        EXPECT_EQ(WinsockCountForTests(), 0);
    }
    void ExpectNothingLeft()
    {
        // Polled because a worker may still be finishing when its close event has already been
        // taken. The two counts below are read once, after the last worker has gone.
        EXPECT_TRUE(WaitUntil([] { return QmSecureSocketWorkersForTests() == 0; }))
            << QmSecureSocketWorkersForTests() << " workers left";
        EXPECT_EQ(NetConnectionCountForTests(), 0);
        EXPECT_EQ(WinsockCountForTests(), 0);
    }

    TestDeviceRoot m_root;
};

// Runs one server per certificate, all reached as "localhost", so the certificate alone decides
// the connect code. A refused certificate still leaves a handle that has to be closed, hence the
// Close in every case.
TEST_F(SecureSocket, EachCertificateCheckGivesItsConnectCode)
{
    struct Case {
        const char* certificate;
        // The expected value of the connect event. A certificate that fails a check gives a
        // positive code, unlike the negative kFailed that the weak servers further down lead to.
        int32_t code;
    };
    for (const Case& c :
        {
            Case { "good", 0 }, Case { "expired", 103 }, Case { "future", 106 },
            Case { "other-name", 107 }, Case { "stranger", 108 }, // a CA the handset does not trust
            Case { "sun", 108 }, // trusted, but the harness's untrusted issuer name
            Case { "alt-name", 0 }, // the host is one of the alternative names
        }) {
        SCOPED_TRACE(c.certificate);
        Server server(c.certificate);
        const int32_t s = Open("localhost", server.Port());
        EXPECT_EQ(Connect(s), c.code);
        // Data is exchanged only over an accepted connection. The reply is the text reversed by
        // -rev with the newline kept at the end, so "secure hello" comes back as "olleh eruces".
        if (c.code == 0) {
            EXPECT_EQ(Exchange(s, "secure hello\n"), "olleh eruces\n") << server.Log();
        }
        Close(s);
    }
    ExpectNothingLeft();
}

TEST_F(SecureSocket, CertificateQueriesAgreeWithOpenssl)
{
    Server server("good");
    const int32_t s = Open("localhost", server.Port());
    ASSERT_EQ(Connect(s), 0);

    // Exercises the two-step convention of the text queries: a null buffer asks for the length, a
    // second call fills a buffer of that size. For "X.509" the length is 5, a room of 4 is refused
    // and 5 is enough, so no terminator is counted.
    auto text = [&](int32_t (*query)(int32_t, char16_t*, int32_t)) {
        const int32_t length = query(s, nullptr, 0);
        EXPECT_GT(length, 0);
        std::u16string out(static_cast<std::size_t>(length), u'\0');
        EXPECT_EQ(query(s, out.data(), length - 1), kFailed); // one short
        EXPECT_EQ(query(s, out.data(), length), 0);
        return Narrow(out);
    };
    EXPECT_EQ(text(QmSecureSocketCertGetType), "X.509");
    EXPECT_EQ(QmSecureSocketCertGetVersion(s), 3);
    EXPECT_EQ(text(QmSecureSocketCertGetSubject), X509Field("good", "subject"));
    EXPECT_EQ(text(QmSecureSocketCertGetIssuer), X509Field("good", "issuer"));
    EXPECT_EQ(text(QmSecureSocketCertGetSigAlgName), "SHA256withRSA");

    uint8_t serial[64];
    const int32_t serialLength = QmSecureSocketCertGetSerialNumber(s, nullptr, 0);
    ASSERT_GT(serialLength, 0);
    ASSERT_EQ(QmSecureSocketCertGetSerialNumber(s, serial, serialLength), 0);
    // The bytes are written as two upper-case hex digits each, the way openssl prints a serial
    // number, so they have to come most significant first to match.
    std::string hex;
    for (int32_t i = 0; i < serialLength; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", serial[i]);
        hex += digits;
    }
    EXPECT_EQ(hex, X509Field("good", "serial"));

    // "2026-12-27 11:10:46Z" -> "261227111046Z"
    auto handsetTime = [](std::string iso) {
        // Dropping the punctuation leaves 14 digits, 20261227111046; cutting the century leaves
        // 12, and the Z makes 13 characters. That is the length the null-buffer query below must
        // report.
        std::string digits;
        for (char c : iso)
            if (c >= '0' && c <= '9')
                digits += c;
        return digits.substr(2) + "Z";
    };
    char time[32] = {};
    // Starts at a value that neither form uses, so a query that does not write the format is
    // noticed. 0 goes with two-digit years, and the test for 2050 expects 1 with four.
    int32_t format = -1;
    EXPECT_EQ(QmSecureSocketCertGetNotBefore(s, nullptr, 0, &format), 13);
    EXPECT_EQ(QmSecureSocketCertGetNotBefore(s, time, sizeof time, &format), 0);
    EXPECT_EQ(std::string(time, 13), handsetTime(X509Field("good", "startdate")));
    EXPECT_EQ(format, 0);
    EXPECT_EQ(QmSecureSocketCertGetNotAfter(s, time, sizeof time, &format), 0);
    EXPECT_EQ(std::string(time, 13), handsetTime(X509Field("good", "enddate")));

    // s_server's default is TLS 1.3: its exchange is ECDHE
    EXPECT_EQ(QmSecureSocketGetProtocol(s), 1);
    const int32_t suiteLength = QmSecureSocketGetCipherSuite(s, nullptr, 0);
    std::u16string suite(static_cast<std::size_t>(suiteLength), u'\0');
    EXPECT_EQ(QmSecureSocketGetCipherSuite(s, suite.data(), suiteLength), 0);
    // The name is put together from key exchange, cipher and hash. The TLS 1.3 suite itself,
    // TLS_AES_256_GCM_SHA384, names no exchange, so ECDHE is added and the GCM mode left out.
    EXPECT_EQ(Narrow(suite), "TLS_ECDHE_WITH_AES_256_SHA384");
    Close(s);
    ExpectNothingLeft();
}

// Covers the longer form of the date: four digits for the year and ten for the rest make 14, and
// the Z makes 15. One certificate ends on the second day of 2050, close to the point where the
// form changes.
TEST_F(SecureSocket, NotAfterFrom2050OnIsWrittenWithFourDigits)
{
    struct Case {
        const char* certificate;
        const char* notAfter;
    };
    // 2050 would read back as 1950 in two digits
    for (const Case& c :
        { Case { "far", "20510601120000Z" }, Case { "y2050", "20500102030405Z" } }) {
        SCOPED_TRACE(c.certificate);
        Server server(c.certificate);
        const int32_t s = Open("localhost", server.Port());
        ASSERT_EQ(Connect(s), 0);
        char time[32] = {};
        int32_t format = -1;
        EXPECT_EQ(QmSecureSocketCertGetNotAfter(s, nullptr, 0, &format), 15);
        EXPECT_EQ(QmSecureSocketCertGetNotAfter(s, time, 14, &format), kFailed);
        EXPECT_EQ(QmSecureSocketCertGetNotAfter(s, time, sizeof time, &format), 0);
        // Reads up to the first zero byte. The array is zeroed and larger than 15, so the text is
        // terminated whether or not the query writes a terminator.
        EXPECT_EQ(std::string(time), c.notAfter);
        EXPECT_EQ(format, 1);
        Close(s);
    }
}

// The HTTPS layer's probe: a connect on the caller's thread, then the certificate.
TEST_F(SecureSocket, SimpleProbeConnectsOnItsCallersThread)
{
    Server server("good");
    {
        // The probe does not go through QmSecureSocketOpen, so the test has to start Winsock for
        // it. ExpectProbeGone gives this hold back.
        ASSERT_EQ(WinsockAcquire(), 1);
        auto probe = std::make_shared<cSimpleSSLSocketThread>("localhost", server.Port());
        ASSERT_TRUE(probe->Start(probe));
        // The result comes straight from the call, so no event is waited for here.
        EXPECT_TRUE(probe->Connect());
        EXPECT_TRUE(probe->Connected());
        // The caller owns the context it gets and has to free it, as is done below. X.509 stores
        // version 3 as 2, which is why dwVersion is 2 here while QmSecureSocketCertGetVersion
        // answers 3.
        PCCERT_CONTEXT certificate = probe->Secure().Certificate();
        ASSERT_NE(certificate, nullptr);
        EXPECT_EQ(certificate->pCertInfo->dwVersion, 2u);
        CertFreeCertificateContext(certificate);
        probe->Finish();
    }
    ExpectProbeGone();
}

TEST_F(SecureSocket, CurrentTlsVersionsWorkAndWeakServersAreRefused)
{
    struct Case {
        const char* options;
        int32_t code;
        // Null marks the servers that must be refused, and the loop below branches on it.
        const char* suite;
    };
    // SECLEVEL=0 makes OpenSSL itself willing to use the old protocol and the null cipher, so that
    // the refusal comes from the port and not from the server. The expected names leave out the
    // authentication and the mode: ECDHE-RSA-AES128-GCM-SHA256 becomes
    // TLS_ECDHE_WITH_AES_128_SHA256.
    for (const Case& c : {
             Case { "-rev -tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256", 0,
                 "TLS_ECDHE_WITH_AES_128_SHA256" },
             Case { "-rev -tls1_3", 0, "TLS_ECDHE_WITH_AES_256_SHA384" },
             Case { "-rev -tls1_2 -cipher AES256-SHA256", 0, "TLS_RSA_WITH_AES_256_SHA256" },
             // An old protocol only, or a cipher that protects nothing
             Case { "-rev -tls1 -cipher DEFAULT@SECLEVEL=0", kFailed, nullptr },
             Case { "-rev -tls1_2 -cipher NULL-SHA256@SECLEVEL=0", kFailed, nullptr },
         }) {
        SCOPED_TRACE(c.options);
        Server server("good", c.options);
        const int32_t s = Open("localhost", server.Port());
        EXPECT_EQ(Connect(s), c.code);
        if (c.suite) {
            EXPECT_EQ(Exchange(s, "abc\n"), "cba\n");
            EXPECT_EQ(QmSecureSocketGetProtocol(s), 1);
            // A buffer larger than needed is accepted too. The filling call returns 0 and not a
            // length, so a second, null-buffer call tells where to cut the string.
            std::u16string suite(64, u'\0');
            EXPECT_EQ(QmSecureSocketGetCipherSuite(s, suite.data(), 64), 0);
            suite.resize(static_cast<std::size_t>(QmSecureSocketGetCipherSuite(s, nullptr, 0)));
            EXPECT_EQ(Narrow(suite), c.suite);
        } else {
            EXPECT_EQ(QmSecureSocketGetProtocol(s), kFailed);
        }
        Close(s);
    }
    ExpectNothingLeft();
}

// The receive and the close run at the same time on different threads, and both must report
// exactly once before the handle goes away.
TEST_F(SecureSocket, CloseWhileAReceiveIsBlockedEndsBothThreads)
{
    Server server("good");
    const int32_t s = Open("localhost", server.Port());
    ASSERT_EQ(Connect(s), 0);
    char buffer[64];
    ASSERT_EQ(QmSecureSocketReceive(s, buffer, sizeof buffer), 0);
    // The receive is blocked in the platform; the close ends it with an error
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The -rev server speaks only after it has been sent a line, so nothing is waiting to be read.
    EXPECT_EQ(QmSecureSocketAvailable(s), 0);
    Close(s);
    EXPECT_EQ(Events::Instance().Next(s, kReceive), kFailed);
    ExpectNothingLeft();
    EXPECT_EQ(Events::Instance().CountOf(s), 3u); // connect, receive, close
    // The handle is gone with its object
    EXPECT_EQ(QmSecureSocketReceive(s, buffer, sizeof buffer), -1);
    EXPECT_EQ(QmSecureSocketCertGetVersion(s), -1);
    EXPECT_EQ(QmSecureSocketClose(s), -1);
}

// A send to a server that has gone fails with its event; the program is not ended by SIGPIPE.
TEST_F(SecureSocket, SendsToAServerThatHasGoneFail)
{
    Server server("good");
    const int32_t s = Open("localhost", server.Port());
    ASSERT_EQ(Connect(s), 0);
    server.Stop();
    // The first sends may still land in the socket's buffers; the reset comes after them
    const std::string data(16384, 'x');
    int32_t result = 0;
    // Sends go one at a time until one reports an error. The limit of 1000 sends of 16384 bytes,
    // about 16 MB, is far more than the socket buffers would be expected to hold.
    for (int i = 0; i < 1000 && result >= 0; ++i) {
        ASSERT_EQ(QmSecureSocketSend(s, data.data(), static_cast<int32_t>(data.size())), 0);
        result = Events::Instance().Next(s, kSend);
    }
    EXPECT_EQ(result, kFailed);
    Close(s);
    ExpectNothingLeft();
}

TEST_F(SecureSocket, ShutdownReportsAtOnceAndEndsABlockedReceive)
{
    Server server("good");
    const int32_t s = Open("localhost", server.Port());
    ASSERT_EQ(Connect(s), 0);
    char buffer[64];
    ASSERT_EQ(QmSecureSocketReceive(s, buffer, sizeof buffer), 0);
    EXPECT_EQ(QmSecureSocketShutdown(s, 3), 0);
    EXPECT_EQ(Events::Instance().Next(s, kShutdown), 0);
    // Accepts both an end of stream, 0, and an error, as either shows that the blocked receive has
    // ended without data.
    EXPECT_LT(Events::Instance().Next(s, kReceive), 1); // ended, nothing received
    Close(s);
    ExpectNothingLeft();
}

TEST_F(SecureSocket, QueriesWithoutACertificateOrSocketAreRefused)
{
    EXPECT_EQ(QmSecureSocketGetMaxCount(), 6);
    std::vector<int32_t> open;
    // An open does not connect, so nothing has to listen on port 9. Each open handle still takes
    // one of the six places.
    for (int i = 0; i < 6; ++i)
        open.push_back(Open("localhost", 9));
    for (int32_t s : open)
        EXPECT_GT(s, 0);
    EXPECT_EQ(Open("localhost", 9), -1); // the seventh
    const int32_t s = open[0];
    char16_t wide[16];
    char narrow[16];
    int32_t format = 0;
    EXPECT_EQ(QmSecureSocketCertGetSubject(s, wide, 16), kFailed);
    EXPECT_EQ(QmSecureSocketCertGetNotAfter(s, narrow, 16, &format), kFailed);
    EXPECT_EQ(QmSecureSocketGetProtocol(s), kFailed);
    // Returns the length, 9 for "localhost", and needs no room for a terminator: 9 characters
    // would be enough, while the 8 tried below are refused.
    EXPECT_EQ(QmSecureSocketGetAddress(s, narrow, 16), 9);
    EXPECT_EQ(std::string(narrow, 9), "localhost");
    EXPECT_EQ(QmSecureSocketGetAddress(s, narrow, 8), kFailed);
    EXPECT_EQ(QmSecureSocketGetPort(s), 9);
    EXPECT_EQ(QmSecureSocketSetOption(s, 2, 1), 0);
    EXPECT_EQ(QmSecureSocketGetOption(s, 2), 1);
    EXPECT_EQ(QmSecureSocketGetOption(s, 9), kFailed);
    // Handles that were never connected also report their close, and must give back what their
    // open took.
    for (int32_t h : open)
        Close(h);
    ExpectNothingLeft();
    EXPECT_EQ(QmSecureSocketConnect(0), -1);
}

} // namespace
