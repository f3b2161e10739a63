// The run thread's whole HTTP transactions against real servers on 127.0.0.1: nginx with Basic
// authentication (its password file made by openssl, the expected body fetched by curl) and
// the scripted server for the answers nginx does not give (a Digest-only challenge, a hand-made
// chunked body, a long header block). The test's thread plays the run thread: it takes the
// queued request and runs mvhttpRequest, which waits for the HTTP events on the same queue.
#include "wbx/mivrel_sock/PortServices.h"

#include "platform/testsupport/TestSupport.h"
#include "qzc/src/qzmm_midpMalloc.h"
#include "wbx/mivrel_sock/NetConnection.h"
#include "wbx/mivrel_sock/NetLink.h"
#include "wbx/mivrel_sock/QmHttp.h"
#include "wbx/mivrel_sock/tests/HttpPeer.h"
#include "wbx/src/OtaConnMgr.h"
#include "wbx/src/kjava/TckMode.h"
#include "wbx/src/kjava/VmQueues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using platform::testsupport::ChildProcess;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

MIVREL_TEST_CHILD(nginx) { return platform::testsupport::ExecProgram(args); }

namespace {

struct Call {
    int32_t kind;
    int32_t value;
    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& call)
{
    return out << "{" << call.kind << "," << call.value << "}";
}

std::vector<Call> g_calls;
std::function<int32_t()> g_onAsk; // the answer to kind 2
int32_t g_progressAnswer = 1; // the answer to kinds 3 and 4

int32_t Record(int32_t, int32_t kind, int32_t value)
{
    g_calls.push_back({ kind, value });
    if (kind == 2)
        return g_onAsk ? g_onAsk() : 0;
    return kind == 3 || kind == 4 ? g_progressAnswer : 1;
}

// The calls with each run of kind 3 reduced to its last one.
std::vector<Call> Story(const std::vector<Call>& calls)
{
    std::vector<Call> story;
    for (const Call& call : calls) {
        if (call.kind == 3 && !story.empty() && story.back().kind == 3) {
            EXPECT_GT(call.value, story.back().value);
            story.back() = call;
        } else
            story.push_back(call);
    }
    return story;
}

SuiteRecord g_suite {};
const SuiteRecord* RunningSuite() { return &g_suite; }
int32_t AllowSuspend(int32_t) { return 1; }

int g_starts = 0, g_stops = 0;
int CountStart() { return ++g_starts; }
void CountStop() { ++g_stops; }

// nginx serving DIR/www, with DIR/www/private/ behind Basic authentication for user:secret.
class Nginx {
public:
    explicit Nginx(const std::string& dir)
        : m_dir(dir)
    {
        std::filesystem::create_directories(dir + "/www/private");
        const auto hash = RunCommand({ "openssl", "passwd", "-apr1", "secret" });
        EXPECT_EQ(hash.exitCode, 0);
        std::ofstream(dir + "/htpasswd") << "user:" << hash.output;
        // A free port may be taken between the probe and nginx's bind: then another one.
        for (int attempt = 0; attempt < 5 && !m_process; ++attempt) {
            const auto port = RunCommand({ "python3", "-c",
                "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); "
                "print(s.getsockname()[1])" });
            m_port = std::stoi(port.output);
            WriteConfiguration();
            std::filesystem::remove(dir + "/nginx.pid");
            auto process = std::make_unique<ChildProcess>("nginx",
                std::vector<std::string> {
                    "nginx", "-p", dir, "-e", dir + "/error.log", "-c", dir + "/nginx.conf" });
            // nginx writes its pid file once it listens.
            bool ended = false;
            WaitUntil([&] {
                ended = process->Wait(std::chrono::milliseconds(1)) != -1;
                return ended || std::filesystem::exists(dir + "/nginx.pid");
            });
            if (!ended)
                m_process = std::move(process);
        }
        EXPECT_TRUE(m_process) << "nginx did not start";
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    void WriteConfiguration()
    {
        const std::string& d = m_dir;
        std::ofstream(d + "/nginx.conf")
            << "daemon off; master_process off; worker_processes 1; pid " << d
            << "/nginx.pid; error_log " << d << "/error.log;\n"
            << "events { worker_connections 64; }\n"
            << "http { access_log off; client_body_temp_path " << d << "; proxy_temp_path " << d
            << "; fastcgi_temp_path " << d << "; uwsgi_temp_path " << d << "; scgi_temp_path " << d
            << ";\n server { listen 127.0.0.1:" << m_port << "; root " << d << "/www;\n"
            << "  location /private/ { auth_basic \"peer\"; auth_basic_user_file " << d
            << "/htpasswd; } } }\n";
    }
    std::string m_dir;
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

class MvHttp : public testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_onAsk = nullptr;
        g_progressAnswer = 1;
        g_starts = g_stops = 0;
        SetNetLink(NetLink { nullptr, OtaConnMgr::Init, OtaConnMgr::Init_Network_Preinstalled,
            OtaConnMgr::Init_NetWork, OtaConnMgr::Open, OtaConnMgr::OpenPreinstalled,
            OtaConnMgr::OpenNetwork, OtaConnMgr::Release, OtaConnMgr::GetStatus, RunningSuite,
            AllowSuspend, nullptr });
        ResetVmQueues();
        SetTckMode(1);
        QmHttpSetNotifyCallback(mvhttpPostEvent);
    }
    void TearDown() override
    {
        HttpShutdown();
        EXPECT_EQ(NetConnectionCountForTests(), 0);
    }

    // One transaction as the run thread runs it; the calls it made.
    std::vector<Call> Run(const std::string& url, std::vector<uint8_t>& result, int32_t method = 1,
        const std::vector<MvHttpHeader>& headers = {}, const std::string& body = {},
        std::vector<uint8_t>* memory = nullptr)
    {
        g_calls.clear();
        mvhttpPostRequest(url.data(), static_cast<int32_t>(url.size()), method, headers.data(),
            static_cast<int32_t>(headers.size()), reinterpret_cast<const uint8_t*>(body.data()),
            static_cast<int32_t>(body.size()), 9001, result.data(),
            static_cast<int32_t>(result.size()), memory ? memory->data() : nullptr,
            memory ? static_cast<int32_t>(memory->size()) : 0, Record);
        VmQueueMsg* message = nullptr;
        zvo_waitMsg(kRunQueue, &message);
        EXPECT_EQ(message->request.code, VMREQ_HTTP);
        EXPECT_EQ(message->request.origin, memory ? 1u : 2u);
        mvhttpRequest(&message->request);
        zvo_freeMsg(message);
        return g_calls;
    }
    static std::string Text(const std::vector<uint8_t>& bytes, int32_t length)
    {
        return std::string(bytes.begin(), bytes.begin() + length);
    }

    TestDeviceRoot m_root;
};

TEST_F(MvHttp, BasicAuthenticationAsksForTheCredentialsThenFetches)
{
    Nginx nginx(m_root.Path());
    std::string page;
    for (int i = 0; i < 300; ++i)
        page += "line " + std::to_string(i) + " of the protected page\n";
    std::ofstream(m_root.Path() + "/www/private/page.txt") << page;
    const std::string url = nginx.Url("/private/page.txt");
    const auto expected = RunCommand({ "curl", "-s", "--user", "user:secret", url });
    ASSERT_EQ(expected.output, page);

    std::vector<uint8_t> result(16384);
    g_onAsk = [] {
        mvhttpSetCredentials("user", "secret");
        return 1;
    };
    const auto length = static_cast<int32_t>(page.size());
    EXPECT_EQ(
        Story(Run(url, result)), (std::vector<Call> { { 2, 0 }, { 3, length }, { 1, length } }));
    EXPECT_EQ(Text(result, length), expected.output);

    // The credentials now held go at the first attempt; wrong ones are asked for once more,
    // and a 401 after that is the answer.
    EXPECT_EQ(Story(Run(url, result)), (std::vector<Call> { { 3, length }, { 1, length } }));
    mvhttpSetCredentials("user", "wrong");
    g_onAsk = [] { return 1; };
    EXPECT_EQ(Story(Run(url, result)), (std::vector<Call> { { 2, 0 }, { 5, 401 } }));
    // A cancel at the prompt.
    mvhttpSetCredentials("", "");
    g_onAsk = [] { return 0; };
    EXPECT_EQ(Run(url, result), (std::vector<Call> { { 2, 0 }, { 5, 4099 } }));
}

TEST_F(MvHttp, BodiesEndAsTheirFramingAndTheResultBufferAllow)
{
    Peer peer(m_root.Path());
    struct Case {
        std::string path;
        size_t resultSize;
        std::vector<Call> story;
        std::string body; // what the buffer then holds ("" for untouched)
    };
    const Case cases[] = {
        // Content-Length 3 and 3 bytes.
        { "/method", 64, { { 3, 3 }, { 1, 3 } }, "GET" },
        { "/five", 64, { { 3, 5 }, { 1, 5 } }, "hello" },
        // Above the buffer: refused before any body byte.
        { "/big", 4096, { { 5, 4100 } }, "" },
        { "/digest", 64, { { 5, 4112 } }, "" },
        { "/nothing", 64, { { 5, 404 } }, "" },
        // A header block longer than one 4096-byte receive is no body.
        { "/longhead", 64, { { 3, 4 }, { 1, 4 } }, "tail" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> buffer(c.resultSize, 0xA5);
        EXPECT_EQ(Story(Run(peer.Url(c.path), buffer)), c.story);
        if (!c.body.empty()) {
            EXPECT_EQ(Text(buffer, static_cast<int32_t>(c.body.size())), c.body);
        }
        if (c.path == "/big") {
            EXPECT_EQ(buffer, std::vector<uint8_t>(c.resultSize, 0xA5));
        }
    }
    // A chunked body longer than the buffer stops at it (the sanitizer sees any write past);
    // what came before stays.
    std::vector<uint8_t> buffer(50000);
    const std::vector<Call> story = Story(Run(peer.Url("/chunked"), buffer));
    ASSERT_EQ(story.size(), 2u);
    EXPECT_EQ(story[0].kind, 3);
    EXPECT_EQ(story[1], (Call { 5, 4101 }));
    EXPECT_EQ(Text(buffer, story[0].value), HttpPeerBody().substr(0, story[0].value));
    buffer.resize(64);
    EXPECT_EQ(Run("nothing like a URL", buffer), (std::vector<Call> { { 5, 4102 } }));
}

TEST_F(MvHttp, PostSendsTheBodyInPiecesWithItsLength)
{
    Peer peer(m_root.Path());
    std::string body(3000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 26);
    const auto hash = RunCommand({ "sha256sum" }, body);
    std::vector<uint8_t> result(128);
    EXPECT_EQ(Story(Run(peer.Url("/post"), result, 3, {}, body)),
        (std::vector<Call> { { 4, 1024 }, { 4, 1024 }, { 4, 952 }, { 3, 64 }, { 1, 64 } }));
    EXPECT_EQ(Text(result, 64), hash.output.substr(0, 64));
    // The caller's own Content-Length must be the body's.
    const MvHttpHeader wrong { "content-length", 14, "12", 2 };
    EXPECT_EQ(
        Run(peer.Url("/post"), result, 3, { wrong }, body), (std::vector<Call> { { 5, 4101 } }));
}

TEST_F(MvHttp, TheCallersHeadersAndTheProxyCredentialsGoWithTheRequest)
{
    Peer peer(m_root.Path());
    mvhttpSetProxyCredentials("proxy", "pass:word");
    const auto basic = RunCommand({ "openssl", "base64", "-A" }, "proxy:pass:word");
    const MvHttpHeader accept { "Accept", 6, "text/plain", 10 };
    std::vector<uint8_t> result(4096);
    const std::vector<Call> calls = Run(peer.Url("/headers"), result, 1, { accept });
    ASSERT_FALSE(calls.empty());
    ASSERT_EQ(calls.back().kind, 1);
    const std::string echoed = Text(result, calls.back().value);
    EXPECT_NE(echoed.find("Accept: text/plain"), std::string::npos) << echoed;
    EXPECT_NE(echoed.find("Proxy-Authorization: Basic " + basic.output), std::string::npos)
        << echoed;
}

// A cancel closes the connection and ends without a final callback.
TEST_F(MvHttp, AProgressCallbackOfZeroCancels)
{
    Peer peer(m_root.Path());
    g_progressAnswer = 0;
    std::vector<uint8_t> result(200 * 1024);
    const std::vector<Call> download = Run(peer.Url("/file"), result);
    ASSERT_EQ(download.size(), 1u);
    EXPECT_EQ(download[0].kind, 3);
    EXPECT_EQ(Run(peer.Url("/post"), result, 3, {}, std::string(3000, 'x')),
        (std::vector<Call> { { 4, 1024 } }));
    EXPECT_EQ(HttpOpenCountForTests(), 0);
}

TEST_F(MvHttp, AMemoryAreaGetsItsOwnPoolAndPortLayer)
{
    Peer peer(m_root.Path());
    mvhttpSetPortLayer(MvHttpPortLayer { CountStart, CountStop });
    std::vector<uint8_t> memory(64 * 1024);
    std::vector<uint8_t> result(64);
    EXPECT_EQ(Story(Run(peer.Url("/five"), result, 1, {}, {}, &memory)),
        (std::vector<Call> { { 3, 5 }, { 1, 5 } }));
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(midpMalloc(16, __FILE__, __LINE__), nullptr) << "the pool ended with the request";
}

TEST_F(MvHttp, AnHttpEventOutsideATransactionIsDropped)
{
    mvhttpPostEvent(9001, 8, 0);
    mvhttpPostEvent(9001, 2, 0); // never posted
    VmQueueMsg* message = nullptr;
    zvo_waitMsg(kRunQueue, &message);
    EXPECT_EQ(message->request.origin, VMREQ_ORIGIN_HTTP);
    EXPECT_EQ(mvhttpRequest(&message->request), 0);
    zvo_freeMsg(message);
    EXPECT_EQ(zvo_getMsg(kRunQueue, &message), nullptr);
}

} // namespace
