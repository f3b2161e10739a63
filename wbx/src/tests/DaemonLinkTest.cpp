// The host's daemon link against a scripted daemon on 127.0.0.1: listeners opened and closed at
// the daemon, the arrival message turned into event 3, fetch and copy of the daemon's message,
// and the start of a daemon that does not run.
#include "wbx/src/MivrelDaemonProxy.h"
#include "wbx/src/QMWirelessMessaging.h"
#include "wbx/src/kjava/HostLink.h"
#include "wbx/src/tests/ScriptedDaemon.h"
#include "wbx/src/tests/WmaEventRecorder.h"

#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/User.h"
#include "platform/win/Debug.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Threads.h"
#include "platform/win/Utf.h"
#include "platform/win/Winsock.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using platform::testsupport::TestDeviceRoot;
using wbxtest::ScriptedDaemon;
using wbxtest::StoredSms;

// The VM window of these tests: a window of the test thread whose map holds what the module
// adds to it.
struct VmWindowDouble {
    HWND window = nullptr;
    // The number the module registers its handler under; VmProc passes on just this message.
    UINT message = 0;
    LRESULT (*handler)(UINT, WPARAM, LPARAM) = nullptr;
};
// Global because the window procedure and the capture-free lambdas of SetUp have no other way to
// reach it. SetUp resets it, so no handler is left over from an earlier test.
VmWindowDouble g_vm;

LRESULT CALLBACK VmProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_vm.handler && message == g_vm.message)
        return g_vm.handler(message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class DaemonLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        WSADATA data {}; // the host's entry starts Winsock
        ASSERT_EQ(WSAStartup(0x0202, &data), 0);
        WNDCLASSW wc {};
        wc.lpfnWndProc = VmProc;
        wc.lpszClassName = u"DaemonLinkVm";
        // The result is not checked: the class outlives a test, so a second registration in the
        // same process fails and the window is created from the first.
        RegisterClassW(&wc);
        g_vm = {};
        g_vm.window = CreateWindowExW(
            0, wc.lpszClassName, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(g_vm.window);
        HostLink link {};
        link.getVmWindow = [] { return g_vm.window; };
        link.addVmMessageHandler = [](UINT message, LRESULT (*handler)(UINT, WPARAM, LPARAM)) {
            g_vm.message = message;
            g_vm.handler = handler;
        };
        // Must come before WMA_SMS_Module_Init, so that the module finds the window and can add
        // its message handler.
        SetHostLink(link);
        RecordWmaEvents();
        WMA_SMS_Module_Init();
    }
    void TearDown() override
    {
        // The link is emptied first, so that nobody can be handed the window after it is
        // destroyed.
        SetHostLink(HostLink {});
        DestroyWindow(g_vm.window);
    }

    // Folds handle and error into one value, so a test can compare either with a single
    // expectation.
    static int32_t Open(const std::string& url)
    {
        int32_t handle = 0;
        int32_t result = QmWmaOpen(url.data(), static_cast<int32_t>(url.size()), &handle);
        return result == 0 ? handle : result;
    }
    // The window handle as the requests to the daemon spell it: its low 32 bits as a signed
    // decimal number.
    std::string WindowWord() const
    {
        return std::to_string(static_cast<int32_t>(reinterpret_cast<uintptr_t>(g_vm.window)));
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
    // test.
    TestDeviceRoot m_root;
};

// The text and address a copy gives, in buffers larger than the message.
struct Copied {
    int32_t result = 0;
    QmtWmaMessage info {};
    std::string address;
    std::u16string text;
    std::vector<uint8_t> payload;
};

// Receives in the two steps the interface asks for: the info call fetches the message and tells
// the sizes, then the receive call copies it into buffers prepared here. If the info call fails,
// its result is returned and nothing is copied.
Copied Receive(int32_t handle, int32_t roomBytes = 64)
{
    Copied c;
    c.result = QmWmaGetReceivedMessageInfo(handle, &c.info);
    if (c.result != 0)
        return c;
    std::vector<char> address(static_cast<std::size_t>(c.info.addressLength), 0);
    // The "#" and 0xAA fillings make untouched room recognisable, so a copy that writes too much
    // shows up in the comparison.
    std::vector<char16_t> text(static_cast<std::size_t>(roomBytes), u'#');
    c.payload.assign(static_cast<std::size_t>(roomBytes), 0xAA);
    QmtWmaMessage m {};
    m.address = address.data();
    m.addressLength = c.info.addressLength;
    m.text = text.data();
    m.textLength = c.info.type == QM_WMA_MESSAGE_TEXT ? c.info.textLength : 0;
    m.payload = c.payload.data();
    m.payloadLength = roomBytes; // more room than the message needs
    c.result = QmWmaReceiveMessage(handle, &m);
    c.address.assign(address.begin(), address.end());
    c.text.assign(text.data(), static_cast<std::size_t>(m.textLength));
    return c;
}

TEST_F(DaemonLink, OpensServerPortsAtTheDaemonAndRefusesTakenAndRestrictedOnes)
{
    ScriptedDaemon daemon;
    ASSERT_EQ(Open("sms://:5000"), 1);
    EXPECT_EQ(QmWmaIsPermittedToReceive(1), 1);
    struct Case {
        const char* url;
        int32_t result;
    } cases[] = {
        { "sms://:5000", QM_WMA_ERROR_IO_ERROR }, // taken in this run
        { "sms://:2948", QM_WMA_ERROR_CONNECTION_CANT_CREATE },
        { "sms://:49999", QM_WMA_ERROR_CONNECTION_CANT_CREATE },
        { "sms://:abc", QM_WMA_ERROR_CONNECTION_CANT_CREATE },
        { "sms:5000", QM_WMA_ERROR_IO_ERROR },
        { "sms://+456", 2 }, // client connections only send: any number of them
        { "sms://+123", 3 },
    };
    // The refused addresses use up no handle: the two client connections at the end still get 2
    // and 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Open(c.url), c.result);
    }
    EXPECT_EQ(QmWmaIsPermittedToReceive(2), 0);
    // One request in total shows that the refusals and the client connections were settled without
    // asking the daemon.
    EXPECT_EQ(daemon.Requests(), (std::vector<std::string> { "open 5000 " + WindowWord() }));

    // The daemon refuses a port another window holds: the port does not stay taken here.
    daemon.Listen(7000, 1234);
    EXPECT_EQ(Open("sms://:7000"), QM_WMA_ERROR_IO_ERROR);
    daemon.Forget(7000);
    // 5 and not 4, because the attempt the daemon refused had already taken a handle number.
    EXPECT_EQ(Open("sms://:7000"), 5);

    EXPECT_EQ(QmWmaClose(1), 0);
    EXPECT_EQ(QmWmaClose(1), QM_WMA_ERROR_IO_ERROR);
    EXPECT_EQ(QmWmaClose(2), 0);
    // Handle 5 is still open here, and the module's shutdown is what sends "close 7000". The
    // client connection closed before it sends nothing.
    WMA_SMS_Module_Uninit();
    const std::vector<std::string> requests = daemon.Requests();
    // Skips the first request, which was checked above.
    EXPECT_EQ(std::vector<std::string>(requests.begin() + 1, requests.end()),
        (std::vector<std::string> { "open 7000 " + WindowWord(), "open 7000 " + WindowWord(),
            "close 5000", "close 7000" }));
}

TEST_F(DaemonLink, ArrivalPostsEventThreeAndFetchAndCopyGiveTheDaemonsMessage)
{
    ScriptedDaemon daemon;
    ASSERT_EQ(Open("sms://:5000"), 1);
    ASSERT_EQ(Open("sms://:5001"), 2);
    // The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow, and "e" is one.
    daemon.Store({ 5001, "sms://+4912345", false, 1700000000123,
        "Gr\xC3\xBC\xC3\x9F"
        "e" });
    // Another connection type and a port without a connection post nothing.
    ASSERT_TRUE(daemon.Notify(5001, 0x1000000 + 5001));
    ASSERT_TRUE(daemon.Notify(5001, 0x2000000 + 6001));
    ASSERT_TRUE(daemon.Notify(5001));
    // The arrival reaches the module as a window message on this thread, so the event cannot
    // appear until messages are pumped.
    ASSERT_TRUE(usertest::PumpUntil([] { return !WmaEvents().Calls().empty(); }));
    // Three notifications lead to a single event, and its 2 is the handle of the connection on
    // port 5001.
    EXPECT_EQ(WmaEvents().Calls(), (std::vector<std::string> { "AMWmaEventPost 3 2 0" }));

    Copied c = Receive(2);
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(c.info.type, QM_WMA_MESSAGE_TEXT);
    EXPECT_EQ(c.info.timeStampPresent, 1);
    // The low half must be widened as unsigned. For this time it is 3487918203, which as a signed
    // number is negative and would spoil the high half when ORed in.
    EXPECT_EQ((static_cast<int64_t>(c.info.timeStampHigh) << 32)
            | static_cast<uint32_t>(c.info.timeStampLow),
        1700000000123);
    EXPECT_EQ(c.address, "sms://+4912345");
    EXPECT_EQ(c.text, u"Gr\u00FC\u00DFe");
    // A message is delivered once, so the same connection finds nothing more; connection 1 never
    // had one.
    EXPECT_EQ(Receive(2).result, QM_WMA_ERROR_NO_DATA_RECEIVED);
    EXPECT_EQ(Receive(1).result, QM_WMA_ERROR_NO_DATA_RECEIVED);

    // Binary: only the message's bytes are copied, however much room the caller gives.
    daemon.Store({ 5000, "sms://0301234", true, 5, std::string("\x01\x00\xFF", 3) });
    c = Receive(1, 16);
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(c.info.type, QM_WMA_MESSAGE_BINARY);
    EXPECT_EQ(c.info.payloadLength, 3);
    // The 3 bytes of the message are followed by 13 untouched filler bytes of the 16 offered.
    EXPECT_EQ(c.payload,
        (std::vector<uint8_t> { 1, 0, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
            0xAA, 0xAA, 0xAA, 0xAA }));
}

TEST_F(DaemonLink, PendingMessageStaysWithTheConnectionThatFetchedIt)
{
    ScriptedDaemon daemon;
    ASSERT_EQ(Open("sms://:5000"), 1);
    ASSERT_EQ(Open("sms://:5001"), 2);
    ASSERT_EQ(Open("sms://+49"), 3);
    daemon.Store({ 5000, "sms://+1", false, 1, "for 5000" });
    daemon.Store({ 5001, "sms://+2", false, 2, "for 5001" });
    QmtWmaMessage info {};
    ASSERT_EQ(QmWmaGetReceivedMessageInfo(1, &info), 0);
    // Connection 2 has a message of its own waiting, yet its fetch fails as long as connection 1
    // has not collected the pending one.
    EXPECT_EQ(QmWmaGetReceivedMessageInfo(2, &info), QM_WMA_ERROR_IO_ERROR);
    EXPECT_EQ(QmWmaGetReceivedMessageInfo(3, &info), QM_WMA_ERROR_NOT_PERMITTED);
    char16_t text[16] {};
    QmtWmaMessage other {};
    other.text = text;
    other.textLength = 16;
    // Neither attempt by another connection may use up the pending message, which connection 1
    // still receives below.
    EXPECT_EQ(QmWmaReceiveMessage(2, &other), QM_WMA_ERROR_NO_DATA_RECEIVED);
    EXPECT_EQ(QmWmaReceiveMessage(3, &other), QM_WMA_ERROR_NO_DATA_RECEIVED);
    EXPECT_EQ(QmWmaReceiveMessage(1, &other), 0);
    EXPECT_EQ(std::u16string(text), u"for 5000");

    // Closing the fetching connection drops its message; the others receive again.
    ASSERT_EQ(QmWmaGetReceivedMessageInfo(2, &info), 0);
    EXPECT_EQ(QmWmaClose(2), 0);
    daemon.Store({ 5000, "sms://+3", false, 3, "x" });
    // Would fail with an I/O error, as above, if the message fetched by the closed connection were
    // still pending.
    EXPECT_EQ(QmWmaGetReceivedMessageInfo(1, &info), 0);
}

TEST_F(DaemonLink, SenderThatIsNoConnectionAddressKeepsTheMessage)
{
    ScriptedDaemon daemon;
    ASSERT_EQ(Open("sms://:5000"), 1);
    daemon.Store({ 5000, "+4912345", false, 1, "kept" });
    Copied c = Receive(1);
    ASSERT_EQ(c.result, 0);
    // The daemon gave a bare number; the prefix is added on the way, and the message is not thrown
    // away for lacking it.
    EXPECT_EQ(c.address, "sms://+4912345");
    EXPECT_EQ(c.text, u"kept");
}

TEST_F(DaemonLink, ADaemonThatPublishesNoAddressFailsTheOpen)
{
    ScriptedDaemon daemon(false);
    EXPECT_EQ(Open("sms://:5000"), QM_WMA_ERROR_IO_ERROR);
    // A repeated open fails the same way, so the first failure does not leave a half-made link
    // that later passes for a working one.
    EXPECT_EQ(Open("sms://:5000"), QM_WMA_ERROR_IO_ERROR);
}

// The daemon a proxy launches: the scripted daemon in a process of its own, serving until its
// one client has gone.
MIVREL_TEST_CHILD(scripted_daemon)
{
    // Never outlives a test that did not connect.
    std::thread([] {
        // Detached, so the normal return below does not wait for the minute to pass; the timer
        // simply ends with the process.
        Sleep(60000);
        ExitProcess(1);
    }).detach();
    ScriptedDaemon daemon;
    daemon.ServeOneClient();
    daemon.Wait();
    return 0;
}

// MivrelDaemon.exe of the install directory: a script that counts its starts in `countFile`
// and then runs `command`.
void InstallDaemonScript(
    const TestDeviceRoot& root, const std::string& countFile, const std::string& command)
{
    const std::string script = root.Path() + "/daemon.sh";
    // Appending gives one line for each start, which CountLines reads later. The stream is a
    // temporary, so the file is complete and closed before it is made executable.
    std::ofstream(script) << "#!/bin/sh\necho started >> " << countFile << "\n" << command << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ASSERT_TRUE(platform::win::PrepareDeviceRoot({ { "MivrelDaemon.exe", script } }));
    // The registry value names the directory in which the proxy looks for the daemon, and the
    // mapping above places the script there.
    ASSERT_TRUE(RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", u"\\Program Files\\Mivrel", true));
}

// A file that was never written counts as 0 lines, meaning no start.
int CountLines(const std::string& path)
{
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

TEST_F(DaemonLink, ADaemonThatDoesNotRunIsStartedOnceAndWaitedFor)
{
    const std::string count = m_root.Path() + "/starts";
    // The link is resolved here because inside the script /proc/self would be the shell. With
    // "exec" the daemon takes over the shell's process instead of running as its child.
    InstallDaemonScript(m_root, count,
        "exec " + std::filesystem::read_symlink("/proc/self/exe").string()
            + " --child=scripted_daemon");
    ASSERT_EQ(Open("sms://:5000"), 1);
    // The second open finds the daemon already running, so the count below stays at one start.
    ASSERT_EQ(Open("sms://:5001"), 2);
    EXPECT_EQ(QmWmaClose(1), 0);
    EXPECT_EQ(CountLines(count), 1);
}

TEST_F(DaemonLink, ADaemonThatNeverSignalsFailsAfterTheWait)
{
    const std::string count = m_root.Path() + "/starts";
    // The script ends at once and signals nothing, so the open has to sit out the whole wait.
    InstallDaemonScript(m_root, count, "exit 0");
    platform::win::StartDebugCapture();
    EXPECT_EQ(Open("sms://:5000"), QM_WMA_ERROR_IO_ERROR);
    const std::string trace = ToUtf8(platform::win::CapturedDebugOutput());
    platform::win::StopDebugCapture();
    // 258 is WAIT_TIMEOUT, which shows that the open failed because the wait ran out and not for
    // an earlier reason such as a failed launch.
    EXPECT_NE(trace.find("WaitForSingleObject(hMivrelDaemonStartedEvent) failed, dwWaitRes=258"),
        std::string::npos)
        << trace;
    // The timeout does not lead to another launch within the same open.
    EXPECT_EQ(CountLines(count), 1);
}

} // namespace
