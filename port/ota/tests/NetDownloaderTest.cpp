// The download client against a real HTTP server on 127.0.0.1 (ota_peer.py), through the
// platform's HTTP library and the simulated data connection.
#include "port/ota/NetDownloader.h"

#include "platform/device/Simulator.h"
#include "platform/shell/InternetErrorDlg.h"
#include "platform/ui/Scripted.h"
#include "port/ota/tests/OtaPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ota_test;

// Runs the peer script under python3, with the child's own arguments appended after the script
// path, so whoever starts the child decides what the server is told.
MIVREL_TEST_CHILD(ota_peer)
{
    std::vector<std::string> argv { "python3", PeerScript() };
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::testsupport::ExecProgram(argv);
}

namespace {

// Collects a body in memory. The append goes by count, so zero bytes in a body survive, and the
// full count is returned so that the downloader never meets a short write.
class Bytes : public IOutputStream {
public:
    int Write(const void* buffer, int n) override
    {
        data.append(static_cast<const char*>(buffer), static_cast<size_t>(n));
        return n;
    }
    std::string data;
};

// Keeps the last pair of figures only. Nothing resets them between downloads, so a check made
// after a download reads that download's final report.
class Reporter : public NetDownloader::IProgressReporter {
public:
    void Progress(uint32_t done, uint32_t total) override
    {
        lastDone = done;
        lastTotal = total;
        ++reports;
    }
    void Status(DWORD) override { }
    uint32_t lastDone = 0, lastTotal = 0;
    int reports = 0;
};

class Cancel : public NetDownloader::IUserCancel {
public:
    int IsCancelled() override { return cancel ? 1 : 0; }
    // Atomic because the stall test sets it from a second thread while the download is asking for
    // it.
    std::atomic<bool> cancel { false };
};

// The test framework builds a new fixture for each test, so the peer's request list starts empty.
// The exact request counts and indexes below rely on that.
class NetDownloaderTest : public ::testing::Test {
protected:
    OtaRoot root;
    // Must stay declared after root: it is built from root's directory, and it is destroyed before
    // that directory's owner.
    Peer peer { root.Dir() };
    Cancel cancel;
    Reporter progress;
    Bytes out;

    // A limit of 0 means no limit: bodies of 5000 bytes arrive whole with it. The chunk size of
    // 1024 also lets answers without a length through, which a chunk size of 0 does not.
    DWORD Get(NetDownloader& dl, const std::string& path, DWORD timeout = 10000, uint64_t limit = 0)
    {
        return dl.Download(peer.Url(path), u"", out, 1024, timeout, limit);
    }
};

TEST_F(NetDownloaderTest, BodiesWithAndWithoutALengthArriveWholeWithProgress)
{
    const struct {
        const char* path;
        // A chunked answer carries no length, so its total is reported as 0 while the done count
        // still climbs to the full size.
        uint32_t total; // what progress reports as the total
    } cases[] = { { "/file/5000", 5000 }, { "/chunked/5000", 0 }, { "/file/1024", 1024 } };
    // The 1024 byte body is exactly one chunk long, the edge where a loop could drop the last
    // chunk or wait for another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        NetDownloader dl(cancel, progress);
        // The stream is shared by the cases and only appends, so an earlier body would otherwise
        // stand in front of this one.
        out.data.clear();
        ASSERT_EQ(0u, Get(dl, c.path));
        // The expected size is the number after the last slash: "/chunked/5000" gives 5000, used
        // for both the body and the final progress figure.
        const size_t n = std::stoul(std::string(c.path).substr(std::string(c.path).rfind('/') + 1));
        EXPECT_EQ(BodyOf(n), out.data);
        EXPECT_EQ(n, progress.lastDone);
        EXPECT_EQ(c.total, progress.lastTotal);
        EXPECT_EQ(u"application/java-archive", dl.ContentType());
        EXPECT_EQ(200u, dl.StatusCode());
    }
}

TEST_F(NetDownloaderTest, ErrorAndRedirectAnswersGiveTheirCodesAndStoreNothing)
{
    const struct {
        const char* path;
        DWORD result;
        DWORD status;
    } cases[] = {
        { "/status/404", kNetDlHttpError, 404 }, { "/status/500", kNetDlHttpError, 500 },
        { "/status/302", kNetDlRedirect, 302 }, { "/status/301", kNetDlRedirect, 301 },
        { "/status/307", kNetDlRedirect, 307 },
        { "/chunked/10", kNetDlNoLength, 200 }, // no chunk size given below, no length
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        NetDownloader dl(cancel, progress);
        out.data.clear();
        // Only the 200 case passes a chunk size of 0, which makes the missing length an error. The
        // error and redirect cases use 1024, so their codes cannot come from that rule.
        const DWORD chunk = c.status == 200 ? 0 : 1024;
        EXPECT_EQ(c.result, dl.Download(peer.Url(c.path), u"", out, chunk, 10000));
        EXPECT_EQ(c.status, dl.StatusCode());
        EXPECT_EQ("", out.data);
    }
    // No redirect was followed: the server saw each path once, and never /file/10.
    const auto requests = peer.Requests();
    EXPECT_EQ(6u, requests.size());
    for (const auto& r : requests)
        EXPECT_NE("/file/10", r.path);
}

TEST_F(NetDownloaderTest, BasicAuthenticationRetriesWithTheDialogsCredentials)
{
    {
        // No scripted answer: the dialog cancels.
        NetDownloader dl(cancel, progress);
        EXPECT_EQ(ERROR_CANCELLED, Get(dl, "/auth"));
        EXPECT_EQ("", out.data);
    }
    // The answer and the credentials must both be queued before the download starts, because the
    // dialog takes them while Get is still running.
    platform::user::QueueInternetErrorDialogAnswer(ERROR_INTERNET_FORCE_RETRY);
    platform::shell::QueueInternetErrorDialogCredentials("user", "pass");
    NetDownloader dl(cancel, progress);
    ASSERT_EQ(0u, Get(dl, "/auth"));
    EXPECT_EQ(BodyOf(64), out.data);
    const auto requests = peer.Requests();
    // Request 0 belongs to the cancelled download. Requests 1 and 2 are the second download's
    // first try, without credentials, and its retry with them.
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(0u, requests[1].headers.count("Authorization"));
    EXPECT_EQ("Basic dXNlcjpwYXNz", requests[2].headers.at("Authorization"));
}

TEST_F(NetDownloaderTest, ABodyCutShortIsAnErrorNeverASuccess)
{
    NetDownloader dl(cancel, progress);
    const DWORD result = Get(dl, "/cut");
    EXPECT_NE(0u, result);
    // The exact code is left open, but a closed connection must not be taken for a stall, so the
    // time-out code is excluded.
    EXPECT_NE(kNetDlTimeout, result);
}

TEST_F(NetDownloaderTest, AStallTimesOutAndACancelEndsTheWait)
{
    {
        NetDownloader dl(cancel, progress);
        EXPECT_EQ(kNetDlTimeout, Get(dl, "/stall", 1000));
    }
    NetDownloader dl(cancel, progress);
    std::thread user([&] {
        // The user cancels once the server holds the request.
        platform::testsupport::WaitUntil([&] { return peer.Requests().size() == 2; });
        cancel.cancel = true;
    });
    // The time-out of 60000 ms is far longer than the cancel should take, so the result shows that
    // the flag ended the wait.
    EXPECT_EQ(kNetDlCancelled, Get(dl, "/stall", 60000));
    // Joined before the flag is reset, so the thread cannot set it again during the next download.
    // Destroying an unjoined thread would also end the program.
    user.join();
    // The cancel ended that download only: the next one of the same downloader runs.
    cancel.cancel = false;
    EXPECT_EQ(0u, Get(dl, "/file/10"));
    // The stream was not cleared in this test, so this also shows that neither stalled download
    // stored a byte.
    EXPECT_EQ(BodyOf(10), out.data);
}

TEST_F(NetDownloaderTest, AStallInTheMiddleOfTheBodyTimesOutOrIsCancelled)
{
    {
        NetDownloader dl(cancel, progress);
        EXPECT_EQ(kNetDlTimeout, Get(dl, "/slow", 1000));
        // Bytes that came before the stall are kept in the stream. As 2000 is not a multiple of
        // 1024, a partly filled chunk has to be passed on too, not held back until it is full.
        EXPECT_EQ(2000u, out.data.size());
    }
    // The user cancels once the first 2000 bytes are in.
    class CancelAfterHalf : public Reporter {
    public:
        // Takes the same Cancel object that the downloader asks, so setting it here is seen by the
        // running download.
        explicit CancelAfterHalf(Cancel& cancel)
            : m_cancel(cancel)
        {
        }
        void Progress(uint32_t done, uint32_t total) override
        {
            Reporter::Progress(done, total);
            // Setting the flag from the progress report ties the cancel to the data and not to a
            // clock. The test is "at least" because the reports need not land on exactly 2000.
            if (done >= 2000)
                m_cancel.cancel = true;
        }

    private:
        Cancel& m_cancel;
    } reporter(cancel);
    NetDownloader dl(cancel, reporter);
    EXPECT_EQ(kNetDlCancelled, Get(dl, "/slow", 60000));
}

TEST_F(NetDownloaderTest, TheServerSeesTheAcceptHeaderAndTheUserAgent)
{
    const std::u16string accept
        = u"Accept: application/java-archive, text/vnd.sun.j2me.app-descriptor\r\n";
    // The setting is written before the downloader is made, and emptied before the second one, so
    // each request shows one source of the agent string.
    SetSetting(u"PIE_UA", u"Handset/1.0 Profile/MIDP-2.0");
    {
        NetDownloader dl(cancel, progress);
        ASSERT_EQ(0u, dl.Download(peer.Url("/file/10"), accept, out, 1024, 10000));
    }
    SetSetting(u"PIE_UA", u"");
    {
        NetDownloader dl(cancel, progress);
        ASSERT_EQ(0u, dl.Download(peer.Url("/file/10"), u"", out, 1024, 10000));
    }
    char platformAgent[256] = {};
    // Goes in as the buffer's capacity in bytes, so it must be set before the call.
    DWORD size = sizeof platformAgent;
    ASSERT_EQ(S_OK, ObtainUserAgentString(0, platformAgent, &size));
    const auto requests = peer.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("application/java-archive, text/vnd.sun.j2me.app-descriptor",
        requests[0].headers.at("Accept"));
    EXPECT_EQ("Handset/1.0 Profile/MIDP-2.0", requests[0].headers.at("User-Agent"));
    EXPECT_EQ(platformAgent, requests[1].headers.at("User-Agent"));
    EXPECT_EQ("HTTP/1.1", requests[0].version);
}

TEST_F(NetDownloaderTest, TheTimeOutOptionsEndAtEightTimesTheDefaultsSaturated)
{
    NetDownloader dl(cancel, progress);
    // The options are read from the session's handle, so the downloader has to be opened first.
    ASSERT_EQ(0u, dl.Open(false));
    const struct {
        DWORD option;
        DWORD value;
    } cases[] = {
        { INTERNET_OPTION_CONNECT_TIMEOUT, 8 * kInternetDefaultConnectTimeoutMs },
        { INTERNET_OPTION_CONNECT_RETRIES, 8 * kInternetDefaultConnectRetries },
        { INTERNET_OPTION_RECEIVE_TIMEOUT, 8 * kInternetDefaultReceiveTimeoutMs },
        { INTERNET_OPTION_SEND_TIMEOUT, 8 * kInternetDefaultSendTimeoutMs },
    };
    for (const auto& c : cases) {
        DWORD value = 0, length = sizeof value;
        ASSERT_TRUE(InternetQueryOptionW(dl.InternetHandle(), c.option, &value, &length));
        EXPECT_EQ(c.value, value) << c.option;
    }
    EXPECT_EQ(0xFFFFFFFFu, TimesEight(0xFFFFFFFFu));
    // 0x20000000 times eight is 2^32, which would wrap to 0 in 32 bits, so it is held at the
    // maximum. 0x1FFFFFFF is the largest input that still fits and gives 0xFFFFFFF8.
    EXPECT_EQ(0xFFFFFFFFu, TimesEight(0x20000000u));
    EXPECT_EQ(0xFFFFFFF8u, TimesEight(0x1FFFFFFFu));
}

TEST_F(NetDownloaderTest, ABodyPastTheLimitStopsTheDownload)
{
    // The chunked body announces no size, so there the limit can only be noticed by counting the
    // bytes as they arrive.
    for (const char* path : { "/file/5000", "/chunked/5000" }) {
        SCOPED_TRACE(path);
        NetDownloader dl(cancel, progress);
        out.data.clear();
        EXPECT_EQ(kNetDlTooLarge, Get(dl, path, 10000, 4000));
        EXPECT_LE(out.data.size(), 4000u);
    }
    NetDownloader dl(cancel, progress);
    // A body of exactly the limit is accepted: 4000 passes where 5000 is refused.
    EXPECT_EQ(0u, Get(dl, "/file/4000", 10000, 4000));
}

TEST_F(NetDownloaderTest, WithoutADataConnectionNothingIsSent)
{
    ASSERT_TRUE(platform::device::SetNetworkAvailable(false));
    {
        NetDownloader dl(cancel, progress);
        EXPECT_EQ(kNetDlNotConnected, Get(dl, "/file/10"));
        EXPECT_EQ(kNetDlNotConnected, dl.Send(peer.Url("/report"), "900 Success", 5000));
    }
    platform::device::SetNetworkAvailable(true);
    // The server was up all the time, so an empty list shows that both calls gave up before
    // sending anything.
    EXPECT_TRUE(peer.Requests().empty());
}

TEST_F(NetDownloaderTest, SendPostsTheExactTextAsHttp10AndAnyAnswerButARedirectCounts)
{
    const struct {
        const char* path;
        DWORD result;
    } cases[] = {
        { "/report?id=7&s=1", 0 },
        { "/status/500", 0 }, // the server answered: the report is sent
        { "/status/302", kNetDlRedirect },
    };
    for (const auto& c : cases) {
        NetDownloader::DefUserCancel none;
        NetDownloader::DefProgressReporter quiet;
        NetDownloader dl(none, quiet);
        // Send returns 0 for the 500 answer, where Download returns kNetDlHttpError for the same
        // path.
        EXPECT_EQ(c.result, dl.Send(peer.Url(c.path), "900 Success", 5000)) << c.path;
    }
    const auto requests = peer.Requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("/report?id=7&s=1", requests[0].path);
    EXPECT_EQ("HTTP/1.0", requests[0].version);
    EXPECT_EQ("900 Success", requests[0].body);
    NetDownloader::DefUserCancel none;
    NetDownloader::DefProgressReporter quiet;
    NetDownloader dl(none, quiet);
    EXPECT_EQ(kNetDlBadUrl, dl.Send(u"no url", "900 Success", 5000));
    // An https:// report goes over TLS: the plain server never reads the text in the clear.
    std::u16string secure = peer.Url("/secret");
    // Replaces only the four letters "http", so the host and port stay and the TLS client speaks
    // to the plain server. The handshake fails there, and any nonzero code will do.
    secure.replace(0, 4, u"https");
    EXPECT_NE(0u, dl.Send(secure, "900 Success", 5000));
    for (const auto& r : peer.Requests())
        EXPECT_NE("/secret", r.path);
}

TEST_F(NetDownloaderTest, ASilentReportServerHoldsTheSenderForTheReportsTimeOutOnly)
{
    // Eight times the library's time-out would hold it for minutes, past the test's own limit.
    NetDownloader::DefUserCancel none;
    NetDownloader::DefProgressReporter quiet;
    NetDownloader dl(none, quiet);
    // Send gives the library's own time-out code here, not the kNetDlTimeout that Download returns
    // for the same path.
    EXPECT_EQ(ERROR_INTERNET_TIMEOUT, dl.Send(peer.Url("/stall"), "900 Success", 1000));
}

TEST(InternetStatusNames, KnownCodesByNameOthersInDecimal)
{
    EXPECT_EQ("INTERNET_STATUS_HANDLE_CREATED", InternetStatusName(60));
    EXPECT_EQ("INTERNET_STATUS_PRIVACY_IMPACTED", InternetStatusName(324));
    // The two functions treat unknown codes differently: this one gives the number in decimal,
    // while ConnMgrStatusName gives one fixed name and the number is lost.
    EXPECT_EQ("77", InternetStatusName(77));
    EXPECT_STREQ("CONNMGR_STATUS_CONNECTED", ConnMgrStatusName(0x10));
    EXPECT_STREQ("CONNMGR_STATUS_WAITINGCONNECTIONABORT", ConnMgrStatusName(0x81));
    EXPECT_STREQ("CONNMGR_STATUS_UNKNOWN", ConnMgrStatusName(0x99));
}

} // namespace
