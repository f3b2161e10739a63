// The test-harness mode on the VM threads against a scripted harness on loopback: the host
// fetches each descriptor and JAR the harness names, installs the suite, runs its MIDlet,
// deletes the suite after the run and asks for the next descriptor, until the harness has none.
#include "wbx/src/kjava/TckMode.h"
#include "host/VmThreads.h"
#include "host/mivreled_tck.h"
#include "host/tests/fakes/AmVmDouble.h"
#include "host/tests/fakes/PortStubs.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/User.h"
#include "platform/win/Windows.h"
#include "platform/win/Winsock.h"
#include "qzc/src/SuiteStoreLink.h"
#include "qzc/src/kjava_fs_romExtFile.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzfs_gfs.h"
#include "qzc/src/qzms.h"
#include "qzc/src/tests/QzfsTestHelpers.h"
#include "qzc/src/tests/RunningSuite.h"
#include "qzc/src/tests/SuitePki.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/VmQueues.h"
#include "wbx/src/kjava/mivreled_tck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the harness mode of the VM threads over a real loopback socket and then checks what each
// side recorded. A Harness answers on its own thread with the VM threads as its client. Meanwhile
// the test thread stops each started MIDlet and waits for the command thread to end; only then
// does it read the request log, the stub recorders and the store directory. The port exists only
// once a Harness does, so harness, suites, script and RunSequence come in that order. The last
// test needs no server: it calls the request function directly and looks at the command queue.
constexpr DWORD kWaitMs = 20000;

// An HTTP/1.0 server on 127.0.0.1 that answers GETs from a script: "/next" gives the next
// descriptor of the list (404 once they are used up), any other path the file of that name.
// It keeps each request's line and headers.
class Harness {
public:
    Harness()
    {
        WSADATA data {};
        WSAStartup(MAKEWORD(1, 1), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.S_un.S_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address carries port 0, so the system picks a free port; getsockname below
        // reads back which one, for Url to build on.
        bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        listen(m_listener, 4);
        int length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread starts last, when the listener and the port are set. Neither is locked, so
        // nothing may change them while requests are being served.
        m_thread = std::thread([this] { Serve(); });
    }
    ~Harness()
    {
        closesocket(m_listener); // ends the accept
        m_thread.join();
    }

    // Serve is already running when the script arrives, because the descriptors must contain this
    // server's port. Hence the lock, and hence no sequence may start before this call.
    void Script(std::vector<std::string> descriptors, std::map<std::string, std::string> files)
    {
        std::lock_guard guard(m_lock);
        m_descriptors = std::move(descriptors);
        m_files = std::move(files);
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<std::string> Requests()
    {
        std::lock_guard guard(m_lock);
        return m_requests;
    }

private:
    // Handles one connection at a time, a single request on each, until accept fails on the closed
    // listener.
    void Serve()
    {
        for (;;) {
            SOCKET client = accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            std::string request;
            char buffer[1024];
            // A request may arrive in pieces, so reading goes on until the blank line that ends
            // the headers. A request body is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // The blank line is cut off, so the log holds the request line and headers without a
            // trailing line break, which lets the tests compare whole strings.
            const std::string head = request.substr(0, request.find("\r\n\r\n"));
            // Skips the four characters of "GET " and stops at the next blank: in "GET /one.jar
            // HTTP/1.0" that blank is at 12, so 8 characters from 4 give "/one.jar".
            const std::string path = head.substr(4, head.find(' ', 4) - 4);
            std::string body;
            bool found = false;
            {
                std::lock_guard guard(m_lock);
                m_requests.push_back(head);
                // Once the descriptors are used up, "/next" falls through to the file lookup,
                // finds nothing there and gets the 404 with an empty body.
                if (path == "/next" && m_next < m_descriptors.size()) {
                    body = m_descriptors[m_next++];
                    found = true;
                } else if (auto file = m_files.find(path); file != m_files.end()) {
                    body = file->second;
                    found = true;
                }
            }
            const std::string reply = (found ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n")
                + std::string("Content-Length: ") + std::to_string(body.size()) + "\r\n\r\n" + body;
            send(client, reply.data(), static_cast<int>(reply.size()), 0);
            closesocket(client);
        }
    }

    std::vector<std::string> m_descriptors;
    std::map<std::string, std::string> m_files;
    // Index of the descriptor the next "/next" gets. It only moves forward and Script does not
    // rewind it, so a harness is good for one script.
    std::size_t m_next = 0;
    // Guards the script, m_next and m_requests, which the serving thread and the test thread
    // share.
    std::mutex m_lock;
    std::vector<std::string> m_requests;
    SOCKET m_listener = INVALID_SOCKET;
    USHORT m_port = 0;
    std::thread m_thread;
};

// A suite of the test MIDlets ("Stays" first) under its own name, as the harness serves it.
struct HarnessSuite {
    std::string jar, jad;
};

// The manifest and the descriptor are built from the same attribute text, so they cannot disagree.
// The JAR comes first because the descriptor states its size in bytes.
HarnessSuite MakeSuite(const std::string& dir, const std::string& name, const std::string& jarUrl)
{
    const std::string attributes = "MIDlet-Name: " + name
        + "\nMIDlet-Version: 1.0\nMIDlet-Vendor: Harness\nMIDlet-1: Stays, , Stays\n"
          "MicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n";
    HarnessSuite suite;
    suite.jar = suitepki::MakeJar(dir,
        { { "META-INF/MANIFEST.MF", attributes },
            { "Stays.class", qzfstest::ReadHost(MIVREL_TESTMIDLET_CLASSES "/Stays.class") } });
    suite.jad = attributes + "MIDlet-Jar-URL: " + jarUrl
        + "\nMIDlet-Jar-Size: " + std::to_string(suite.jar.size()) + "\n";
    return suite;
}

class TckMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto files = qzfstest::PermissionDomainFiles();
        std::string seed(4096, '\0');
        // The same index seed InstallTestSuite uses for a store without suites, so whatever is in
        // the store later came from the harness.
        seed[10] = 1;
        files["midlet/_suites.idx"] = seed;
        files["midlet/permission/CertificateTable.txt"]
            = suitepki::CertificateTableFile("3\tTrusted\tO=Mivrel Test\n");
        ASSERT_EQ(m_fs.LoadOverlay(files), 0);
        port_stubs::Reset();
        amvm_double::Reset();
    }
    void TearDown() override
    {
        // The run thread stays for the whole sequence; a start that finds no memory ends it.
        SetTckMode(0);
        // Set before the start request is posted, so that the run thread meets the failing memory
        // check when it serves that request.
        port_stubs::SetCheckVmMemoryResult(-1);
        zvo_postCode(kTargetRunThread, VMREQ_START);
        EXPECT_EQ(WaitForVmThreads(kWaitMs), 1);
        // The store is closed only after the wait for the threads, which use it until they end.
        qzms_uninit();
        port_stubs::Reset();
    }

    // Runs the sequence from the harness's "/next" and stops each MIDlet once it has started;
    // returns when the command thread has ended.
    void RunSequence(const Harness& harness, int midlets)
    {
        ASSERT_EQ(InitVmQueues(), 1);
        SetTckMode(1);
        StartVmThreadForTck(harness.Url("/next").c_str());
        for (int i = 1; i <= midlets; ++i) {
            // Counts from 1 because i is the number of calls expected so far; the recorders are
            // not reset between MIDlets.
            ASSERT_TRUE(amvm_double::Recorder().WaitFor("Start", i, kWaitMs))
                << "MIDlet " << i << " in state " << tck_getState() << ", calls "
                << testing::PrintToString(port_stubs::Recorder().Calls());
            // The terminate request waits for this post too, not just for the recorded start.
            ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_SETKEYCODETABLE, i, kWaitMs));
            qzms_midlet_terminate();
        }
        ASSERT_EQ(WaitForSingleObject(GetVmCommandThread(), kWaitMs), WAIT_OBJECT_0);
    }

    qzfstest::FileSystem m_fs;
};

TEST_F(TckMode, EachSuiteTheHarnessNamesIsInstalledRunAndDeletedInTurn)
{
    Harness harness;
    const HarnessSuite one
        = MakeSuite(m_fs.root.Path() + "/one", "Tck One", harness.Url("/one.jar"));
    const HarnessSuite two
        = MakeSuite(m_fs.root.Path() + "/two", "Tck Two", harness.Url("/two.jar"));
    harness.Script({ one.jad, two.jad }, { { "/one.jar", one.jar }, { "/two.jar", two.jar } });
    ASSERT_NO_FATAL_FAILURE(RunSequence(harness, 2));

    const std::vector<std::string> requests = harness.Requests();
    // Two rounds of descriptor and JAR make four requests, and the fifth is the "/next" answered
    // with 404.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0], "GET /next HTTP/1.0\r\ncontent-length: 0");
    EXPECT_EQ(requests[1], "GET /one.jar HTTP/1.0");
    EXPECT_EQ(requests[2], "GET /next HTTP/1.0\r\ncontent-length: 0");
    EXPECT_EQ(requests[3], "GET /two.jar HTTP/1.0");
    EXPECT_EQ(requests[4], "GET /next HTTP/1.0\r\ncontent-length: 0");
    EXPECT_EQ(tck_getState(), 8) << "the harness had no further descriptor";
    // Both MIDlets ran, and no suite is left in the store.
    EXPECT_EQ(amvm_double::Recorder().CallsStartingWith("Start").size(), 2u);
    const auto runs = port_stubs::Recorder().CallsStartingWith("kjava_ve_runVm");
    ASSERT_EQ(runs.size(), 2u);
    for (const std::string& run : runs)
        EXPECT_EQ(run.substr(run.find(' ', 15)), " 0 -1") << "MIDlet 0 of the suite: " << run;
    std::vector<std::string> left;
    for (const auto& entry :
        std::filesystem::directory_iterator(m_fs.root.FsPath("Storage/X/java")))
        if (entry.path().extension() != ".idx" && entry.path().extension() != ".dat")
            left.push_back(entry.path().filename().string());
    // Comparing with an empty list, rather than testing for emptiness, prints the leftover names
    // on failure.
    EXPECT_EQ(left, std::vector<std::string>()) << "the suites' files are gone";
}

TEST_F(TckMode, ADescriptorTheCheckRefusesDestroysTheVmWindow)
{
    Harness harness;
    // The descriptor has a name but no version, vendor or JAR address.
    harness.Script({ "MIDlet-Name: Broken\n" }, {});
    ASSERT_NO_FATAL_FAILURE(RunSequence(harness, 0));
    EXPECT_EQ(tck_getState(), 9);
    EXPECT_TRUE(port_stubs::WaitForWindowPost(WM_DESTROY, 1, kWaitMs));
    // The one request is the "/next" itself: after the refusal neither a JAR nor another
    // descriptor is asked for.
    EXPECT_EQ(harness.Requests().size(), 1u);
    EXPECT_TRUE(amvm_double::Recorder().Calls().empty()) << "nothing ran";
}

TEST(TckRequest, AnAddressLongerThanItsRecordIsRefused)
{
    platform::testsupport::TestDeviceRoot root;
    EXPECT_EQ(mvtckRequest(nullptr), -1);
    // The address up to its last slash is 22 characters, so 93 more make 115, the longest
    // accepted; one more is refused.
    const std::string longest = "http://127.0.0.1:8080/" + std::string(115 - 22, 'a');
    const std::string tooLong = longest + "a";
    EXPECT_EQ(mvtckRequest(tooLong.c_str()), -1);
    VmQueueMsg* message = nullptr;
    // One look at the queue covers both refusals above, the null address and the long one.
    EXPECT_EQ(zvo_getMsg(kCommandQueue, &message), nullptr) << "nothing was posted";
    EXPECT_EQ(mvtckRequest(longest.c_str()), 0);
    ASSERT_NE(zvo_getMsg(kCommandQueue, &message), nullptr);
    EXPECT_EQ(message->request.code, VMREQ_TCK);
    EXPECT_EQ(VmRequestWord(message->request, 0), 100u);
    // A message taken off the queue belongs to the taker, who has to free it.
    zvo_freeMsg(message);
}

} // namespace
