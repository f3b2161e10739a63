// The rule client with the real daemon, radio and host: an SMS for port 5000 injected into the
// radio reaches the real MivrelDaemon, which keeps it for a MIDlet listening in a real Mivrel_VM
// and tells the filter; the Inbox's copy, passed through the filter by mivrel-comhost, is then
// taken out of the Inbox, and the MIDlet's listener receives the message.
#include "platform/com/tests/ComHostRun.h"
#include "platform/radio/CellConfig.h"
#include "platform/radio/CellControl.h"
#include "platform/radio/CellNetwork.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"
#include "platform/win/Winsock.h"
#include "utils/RegUtil.h"
#include "utils/SocketConn.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace platform::testsupport;

constexpr char kOwnNumber[] = "+4911111";
// The service centre's time of the SMS, 2026-03-04 05:06:07 UTC: as the Inbox gives it to the
// filter (100 ns since 1601) and in Java time (python's datetime).
constexpr const char* kScts = "260304050607";
constexpr const char* kFileTime = "134170743670000000";
constexpr const char* kJavaTime = "1772600767000";
constexpr char16_t kDaemonStop[] = u"RealDaemonTestStop";

// Starts the real daemon and ends it when the test sets kDaemonStop.
MIVREL_TEST_CHILD(real_daemon)
{
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, kDaemonStop);
    const std::u16string path = u"\\Program Files\\Mivrel\\MivrelDaemon.exe";
    PROCESS_INFORMATION info {};
    if (!stop
        || !CreateProcessW(
            path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info))
        return 4;
    WaitForSingleObject(stop, INFINITE);
    TerminateProcess(info.hProcess, 9);
    WaitForSingleObject(info.hProcess, 30000);
    return 0;
}

// args[0] takes the program's standard output, the rest is its command line.
MIVREL_TEST_CHILD(program_to_file)
{
    if (!std::freopen(args.at(0).c_str(), "w", stdout))
        return 3;
    return ExecProgram(std::vector<std::string>(args.begin() + 1, args.end()));
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SmsFilterRealDaemon, AnSmsAListeningMidletTakesIsDeletedFromTheInbox)
{
    TestDeviceRoot root;
    ScratchDir dir;
    ASSERT_TRUE(platform::win::PrepareDeviceRoot({
        { "Mivrel_VM.exe", MIVREL_VM_PROGRAM },
        { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE },
        { platform::win::kDaemonProgramName, MIVREL_DAEMON_PROGRAM },
        { "MivrelSmsMsgFilter.dll", MIVREL_SMS_FILTER_LIBRARY },
    }));
    RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"JavaHeapSize", 0x1000000, 1);
    ASSERT_TRUE(WriteRomOverlay(root));
    ASSERT_EQ(comtest::RunComHost(
                  MIVREL_COMHOST_TOOL, { "register", MIVREL_SMS_FILTER_LIBRARY })["register"],
        "0x00000000");

    // The listening MIDlet's suite
    const std::string head
        = "MIDlet-Name: Listener\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\n"
          "MIDlet-1: Listener, , com.example.Listener\n"
          "MicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n";
    const std::string manifest = dir / "listener.mf";
    std::ofstream(manifest) << head;
    const std::string jar = dir / "Listener.jar";
    ASSERT_EQ(
        RunCommand({ "jar", "cfm", jar, manifest, "-C", MIVREL_LISTENER_CLASSES, "." }).exitCode,
        0);
    const std::string jad = dir / "Listener.jad";
    std::ofstream(jad) << head
                       << "MIDlet-Jar-URL: Listener.jar\nMIDlet-Jar-Size: " << fs::file_size(jar)
                       << "\n";
    const CommandResult installed = RunCommandWithErrors({ MIVREL_INSTALL_TOOL, jad });
    ASSERT_EQ(installed.exitCode, 0) << installed.errors;

    // The radio's network, and the daemon on a free port
    platform::radio::CellNetwork network;
    ASSERT_TRUE(network.Listening());
    network.Start();
    ASSERT_TRUE(
        platform::radio::WriteCellConfig({ "127.0.0.1", network.Port(), kOwnNumber, "+4917000" }));
    WSADATA data {};
    WSAStartup(0x0202, &data);
    int port = 0;
    {
        SocketConn probe;
        probe.Create();
        probe.Bind("127.0.0.1", 0);
        port = probe.GetLocalPort();
    }
    ScopedEnvironment daemonPort("MIVREL_DAEMON_PORT", std::to_string(port));
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, kDaemonStop);
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, u"MivrelDaemonStartedEvent");
    ChildProcess daemon("real_daemon");
    struct EndDaemon {
        HANDLE stop;
        ChildProcess& child;
        ~EndDaemon()
        {
            SetEvent(stop);
            EXPECT_EQ(child.Wait(), 0);
            CloseHandle(stop);
        }
    } ending { stop, daemon };
    ASSERT_EQ(WaitForSingleObject(started, 30000), WAIT_OBJECT_0);

    const std::string output = dir / "listener.txt";
    ChildProcess host("program_to_file",
        { output, "timeout", "90", MIVREL_VM_PROGRAM, "-SuiteName", "Listener", "-VendorName",
            "Tests" });
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(output).find("listening") != std::string::npos; },
        std::chrono::seconds(60)))
        << ReadAll(output);

    const CommandResult deliver = RunCommand({ "/usr/bin/python3", MIVREL_MAKE_DELIVER, "1234",
        "91", kScts, "gsm", "050413880000", "Hi filter" });
    ASSERT_EQ(deliver.exitCode, 0);
    platform::radio::CellControl control("127.0.0.1", network.Port());
    control.Request("INJECT " + std::string(kOwnNumber) + " "
        + deliver.output.substr(0, deliver.output.find('\n')));
    EXPECT_EQ(host.Wait(std::chrono::seconds(60)), 0);
    EXPECT_EQ(ReadAll(output),
        "listening\nreceived sms://+1234 " + std::string(kJavaTime) + " Hi filter\n");

    // The Inbox's copy of the same SMS: the daemon took its time stamp, so the filter deletes it
    const comtest::ComHostRun inbox
        = comtest::RunComHost(MIVREL_COMHOST_TOOL, { "sms", "--time", kFileTime });
    EXPECT_EQ(inbox["process"], "0x00000000");
    EXPECT_EQ(inbox["handled"], "2");
    EXPECT_EQ(inbox["deleted"], "1");
    // Another SMS of the Inbox, which the daemon never saw, stays
    const comtest::ComHostRun other
        = comtest::RunComHost(MIVREL_COMHOST_TOOL, { "sms", "--time", "134170743680000000" });
    EXPECT_EQ(other["handled"], "0");
    EXPECT_EQ(other["deleted"], "0");

    CloseHandle(started);
    WSACleanup();
}

} // namespace
