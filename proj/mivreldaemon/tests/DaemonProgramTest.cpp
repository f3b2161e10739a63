// The real MivrelDaemon program, started from a test device root attached to a network in the
// test: its published address and started event, the single instance, a taken port, two clients,
// a virtual-machine window in another process told of an SMS injected into the radio and
// fetching it, and a restart after kill -9. All but the first run on a free port given through
// MIVREL_DAEMON_PORT, so that parallel tests never meet.
#include "proj/mivreldaemon/DaemonServer.h"

#include "platform/radio/CellConfig.h"
#include "platform/radio/CellControl.h"
#include "platform/radio/CellNetwork.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Window.h"
#include "platform/user/WindowClasses.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"
#include "platform/win/Utf.h"
#include "platform/win/Winsock.h"
#include "utils/SoftwareReg.h"
#include "wbx/src/MivrelDaemonProxy.h"
#include "wbx/src/SmsMsg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace platform::radio;
using platform::testsupport::ChildProcess;
using platform::testsupport::RunCommand;
using platform::testsupport::ScopedEnvironment;
using platform::testsupport::ScopedHandle;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

constexpr char kOwnNumber[] = "+4911111";

// The caller owns the returned process handle and must close it; nullptr when the process could
// not be created. The thread handle is not needed and is closed here.
HANDLE StartDaemon()
{
    std::u16string path = u"\\Program Files\\Mivrel\\MivrelDaemon.exe";
    PROCESS_INFORMATION info {};
    if (!CreateProcessW(
            path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

DWORD ExitCode(HANDLE process)
{
    // 1234 stays when the call fails, so a failed query cannot pass for the exit code 0 that the
    // tests look for.
    DWORD code = 1234;
    GetExitCodeProcess(process, &code);
    return code;
}

// A file that does not exist yet reads as an empty string, so a test can poll with this until the
// content appears.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own device root and cell network, with the cell configuration written before
// any daemon starts. The tests start and end the daemon themselves; TearDown only closes the event
// and Winsock.
class DaemonProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::win::PrepareDeviceRoot(
            { { platform::win::kDaemonProgramName, MIVREL_DAEMON_PROGRAM } }));
        ASSERT_TRUE(m_network.Listening());
        m_network.Start();
        // The configuration carries the network's port, so the network has to be listening before
        // this is written.
        ASSERT_TRUE(WriteCellConfig({ "127.0.0.1", m_network.Port(), kOwnNumber, "+4917000" }));
        WSADATA data {};
        WSAStartup(0x0202, &data);
        // Manual reset: once the daemon sets it, the event stays set through any number of waits
        // until StartListening resets it.
        m_started = CreateEventW(nullptr, TRUE, FALSE, u"MivrelDaemonStartedEvent");
        ASSERT_NE(m_started, nullptr);
    }
    void TearDown() override
    {
        CloseHandle(m_started);
        WSACleanup();
    }

    // A port no listener holds now.
    static int FreePort()
    {
        // Binding to port 0 lets the system choose a free port, which is read back from the
        // socket. The probe never listens.
        SocketConn probe;
        probe.Create();
        probe.Bind("127.0.0.1", 0);
        return probe.GetLocalPort();
    }
    // Starts the daemon on the port and waits until it listens.
    HANDLE StartListening(int port)
    {
        // The variable has to be set before the start, since the new process gets its environment
        // at creation. The member keeps it set after this method returns, until the next emplace
        // or the end of the test.
        m_port.emplace("MIVREL_DAEMON_PORT", std::to_string(port));
        // Without the reset, the event left set by an earlier daemon would end the wait below
        // before the new one listens.
        ResetEvent(m_started);
        HANDLE daemon = StartDaemon();
        EXPECT_NE(daemon, nullptr);
        // The order matters: index 0 is the started event, so WAIT_OBJECT_0 means listening, while
        // WAIT_OBJECT_0 + 1 means the daemon ended first.
        HANDLE waits[] = { m_started, daemon };
        EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, 30000), WAIT_OBJECT_0);
        return daemon;
    }
    void Inject(const std::string& pdu)
    {
        CellControl control("127.0.0.1", m_network.Port());
        // rfind with position 0 looks only at the start of the reply, so this accepts any answer
        // that begins with OK.
        EXPECT_EQ(
            control.Request("INJECT " + std::string(kOwnNumber) + " " + pdu).rfind("OK", 0), 0u);
    }

    TestDeviceRoot m_root;
    CellNetwork m_network;
    HANDLE m_started = nullptr; // held, so that a test sees whether it was ever set
    std::optional<ScopedEnvironment> m_port;
};

// Runs on the fixed port, so it skips when that port is taken, both before the start and in the
// gap between the probe and the daemon's own bind.
TEST_F(DaemonProgram, PublishesItsAddressOnceListeningAndASecondStartEndsAtOnce)
{
    {
        SocketConn probe;
        probe.Create();
        if (probe.Bind("127.0.0.1", kDaemonPort) != 0)
            GTEST_SKIP() << "port 27021 is taken by another program of this machine";
    }
    ScopedEnvironment fixed("MIVREL_DAEMON_PORT", std::nullopt);
    ScopedHandle daemon(StartDaemon());
    ASSERT_NE(static_cast<HANDLE>(daemon), nullptr);
    HANDLE waits[] = { m_started, daemon };
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 30000);
    // A daemon that cannot bind ends with code 0 and leaves the event unset, so this pair of
    // results means a lost port and not a failure of the daemon.
    if (woke == WAIT_OBJECT_0 + 1 && ExitCode(daemon) == 0)
        GTEST_SKIP() << "another program took port 27021 in the meantime";
    ASSERT_EQ(woke, WAIT_OBJECT_0);
    EXPECT_EQ(platform::win::ToUtf8(SoftwareReg::GetString(u"MivrelDaemon")), "127.0.0.1:27021");

    // The first daemon is still running here, so the second has to end by itself, and with code 0.
    ScopedHandle second(StartDaemon());
    ASSERT_EQ(WaitForSingleObject(second, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(second), 0u);

    auto client = RunCommand({ "python3", MIVREL_DAEMON_CLIENT, "27021", "close", "5000" });
    // The reply is a little-endian HRESULT: bytes 02 00 07 80 are 0x80070002, ERROR_FILE_NOT_FOUND
    // as an HRESULT, because nobody opened port 5000.
    EXPECT_EQ(client.output, "02000780\n");
    TerminateProcess(daemon, 9);
    EXPECT_EQ(WaitForSingleObject(daemon, 30000), WAIT_OBJECT_0);
}

TEST_F(DaemonProgram, ATakenPortEndsItWithoutTheStartedEvent)
{
    // The holder listens before the daemon starts and stays in scope to the end, so the port is
    // taken for the daemon's whole life.
    SocketConn holder;
    holder.Create();
    ASSERT_EQ(holder.Bind("127.0.0.1", 0), 0);
    holder.Listen(4);
    m_port.emplace("MIVREL_DAEMON_PORT", std::to_string(holder.GetLocalPort()));
    ScopedHandle daemon(StartDaemon());
    ASSERT_EQ(WaitForSingleObject(daemon, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCode(daemon), 0u); // the server's end, not the radio's
    // The fixture has held this manual-reset event since before the start, so a time-out proves
    // that it was never set, not merely that it was reset or gone.
    EXPECT_EQ(WaitForSingleObject(m_started, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(DaemonProgram, ServesTwoClientsAtOnceAndClosingOneLeavesTheOther)
{
    const int port = FreePort();
    ScopedHandle daemon(StartListening(port));
    auto ask = [](SOCKET s) {
        // The port is a little-endian 32-bit value: 39 30 00 00 is 0x3039, which is 12345.
        const char request[] = { 2, 2, 0x39, 0x30, 0, 0 }; // close port 12345
        if (send(s, request, sizeof request, 0) != sizeof request)
            return std::string("send failed");
        char reply[4] {};
        int got = 0;
        // TCP may deliver the four bytes in pieces, so the loop reads on until all are there; 0 or
        // a negative count means the connection is gone.
        while (got < 4) {
            const int n = recv(s, reply + got, 4 - got, 0);
            if (n <= 0)
                return std::string("closed");
            got += n;
        }
        char hex[9];
        // The casts stop sign extension where char is signed: 0x80 would otherwise print as
        // ffffff80 and spoil the eight digits.
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", static_cast<unsigned char>(reply[0]),
            static_cast<unsigned char>(reply[1]), static_cast<unsigned char>(reply[2]),
            static_cast<unsigned char>(reply[3]));
        return std::string(hex);
    };
    // Held by pointer so that this connection can be closed in the middle of the test while the
    // other stays open.
    auto first = std::make_unique<SocketConn>();
    SocketConn second;
    first->Create();
    second.Create();
    first->Connect("127.0.0.1", port);
    second.Connect("127.0.0.1", port);
    EXPECT_EQ(ask(second.GetSocket()), "02000780");
    EXPECT_EQ(ask(first->GetSocket()), "02000780");
    first.reset();
    EXPECT_EQ(ask(second.GetSocket()), "02000780");
    TerminateProcess(daemon, 9);
    WaitForSingleObject(daemon, 30000);
}

// A virtual-machine window of its own process: opens a listener for port args[0] through the
// host's daemon link, writes "open" to the file args[1], waits for the daemon's notify message
// and writes its wParam and the fetched message.
MIVREL_TEST_CHILD(vm_window_listener)
{
    const int32_t port = std::stoi(args.at(0));
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"DaemonTestVmWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowW(
        u"DaemonTestVmWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    WSADATA data {};
    WSAStartup(0x0202, &data);
    MivrelDaemonProxy::GetInstance()->OpenListener(port, window);
    // Written only after OpenListener returns, since the test injects the SMS as soon as it reads
    // this word. The temporary stream closes at the end of the statement, which flushes it.
    std::ofstream(args.at(1)) << "open\n";
    const UINT notify = RegisterWindowMessageW(u"MivrelDaemon/MsgNotify");
    MSG msg {};
    // Other messages are dropped. The loop also ends on WM_QUIT or an error, after which RecvMsg
    // decides the result.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != notify) { }
    SmsMsg received;
    if (!MivrelDaemonProxy::GetInstance()->RecvMsg(port, received))
        return 2;
    const ByteArray bytes = received.GetPayloadBytes();
    // Opening the file again truncates it, so the result replaces "open".
    std::ofstream out(args.at(1));
    char wparam[16];
    std::snprintf(wparam, sizeof wparam, "%08lx", static_cast<unsigned long>(msg.wParam));
    out << wparam << " " << platform::win::ToUtf8(received.m_sender) << " " << received.m_binary
        << " " << received.m_timeStamp << " "
        << std::string(bytes.GetData(), bytes.GetData() + bytes.GetSize()) << "\n";
    return 0;
}

TEST_F(DaemonProgram, AVmWindowIsToldOfAnInjectedSmsAndFetchesItAndARestartAfterAKillServesAgain)
{
    const int port = FreePort();
    HANDLE daemon = StartListening(port);
    // 0591947100f0: the centre; 44: deliver with a header; +1234; GSM text "Hi" to port 5000;
    // 2026-03-04 05:06:07 UTC. Made by tests/data/make_deliver.py.
    const std::string pdu = RunCommand({ "/usr/bin/python3", MIVREL_MAKE_DELIVER, "1234", "91",
                                           "260304050607", "gsm", "050413880000", "Hi" })
                                .output;
    // The second round repeats the whole exchange against the daemon restarted at the end of the
    // first, with a new listener process and file.
    for (int round = 0; round < 2; ++round) {
        const std::string file = m_root.FsPath("listener" + std::to_string(round) + ".txt");
        ChildProcess vm("vm_window_listener", { "5000", file });
        ASSERT_TRUE(
            WaitUntil([&] { return ReadFile(file) == "open\n"; }, std::chrono::seconds(30)));
        // Drops the last character of the script's output, its line end, so that the PDU fits into
        // the one-line request.
        Inject(pdu.substr(0, pdu.size() - 1));
        ASSERT_EQ(vm.Wait(), 0);
        // The low word of the wParam is the port, 0x1388 = 5000. After the sender come 0 for text,
        // the PDU's time as Java milliseconds, and the body.
        EXPECT_EQ(ReadFile(file), "02001388 +1234 0 1772600767000 Hi\n") << round;
        if (round == 0) {
            // A kill leaves the old connections lingering; the new daemon binds all the same.
            TerminateProcess(daemon, 9);
            // The old process must be gone before the restart, or the new daemon could find it as
            // the running instance and end at once.
            ASSERT_EQ(WaitForSingleObject(daemon, 30000), WAIT_OBJECT_0);
            CloseHandle(daemon);
            daemon = StartListening(port);
            ASSERT_NE(daemon, nullptr);
        }
    }
    TerminateProcess(daemon, 9);
    WaitForSingleObject(daemon, 30000);
    CloseHandle(daemon);
}

TEST(DaemonAddress, TheTestHarnessModeBindsTheFirstDesktopLinkAddressOnly)
{
    // With the mode off, loopback is the answer even though a desktop-link address is present.
    // With it on, other addresses are passed over, and loopback is again the answer when none
    // fits.
    EXPECT_EQ(GetDeviceServerIP(false, { "192.168.55.101" }), "127.0.0.1");
    EXPECT_EQ(
        GetDeviceServerIP(true, { "10.0.0.5", "192.168.55.101", "169.254.1.1" }), "192.168.55.101");
    EXPECT_EQ(GetDeviceServerIP(true, { "10.0.0.5", "172.16.0.1" }), "127.0.0.1");
    EXPECT_EQ(GetDeviceServerIP(true, {}), "127.0.0.1");
}

} // namespace
