// The push start end to end: a suite installed by mivrel-install whose descriptor registers its
// MIDlet for sms://:5000 with the sender filter "+12*", the real daemon on a radio attached to a
// network in the test, and the real host that the daemon starts on the MIDlet when an SMS from
// a sender the filter lets through arrives. The daemon's standard output (which the host
// inherits) goes to a file, where the MIDlet says it was started.
#include "platform/radio/CellConfig.h"
#include "platform/radio/CellControl.h"
#include "platform/radio/CellNetwork.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"
#include "platform/win/Winsock.h"
#include "qzc/src/PushRegistry.h"
#include "utils/RegUtil.h"
#include "utils/SocketConn.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace platform::radio;
using namespace platform::testsupport;

constexpr char kOwnNumber[] = "+4911111";
constexpr int64_t kScts = 1772600767000; // 2026-03-04 05:06:07 UTC

constexpr char16_t kStopEvent[] = u"PushLaunchTestStop";

// Starts the daemon with this process's standard output, redirected to the file args[0], and
// ends it when the test sets kStopEvent.
MIVREL_TEST_CHILD(daemon_to_file)
{
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, kStopEvent);
    if (!stop || !std::freopen(args.at(0).c_str(), "w", stdout))
        return 3;
    const std::u16string path = u"\\Program Files\\Mivrel\\MivrelDaemon.exe";
    PROCESS_INFORMATION info {};
    if (!CreateProcessW(
            path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info))
        return 4;
    WaitForSingleObject(stop, INFINITE);
    TerminateProcess(info.hProcess, 9);
    WaitForSingleObject(info.hProcess, 30000);
    return 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Deliver(const std::string& sender, const std::string& scts, const std::string& body)
{
    auto made = RunCommand({ "/usr/bin/python3", MIVREL_MAKE_DELIVER, sender, "91", scts, "gsm",
        "050413880000", body });
    EXPECT_EQ(made.exitCode, 0);
    return made.output.substr(0, made.output.find('\n'));
}

// One request of the local protocol and its reply of `replyBytes`.
std::string Ask(int port, const std::string& request, int replyBytes)
{
    SocketConn conn;
    conn.Create();
    conn.Connect("127.0.0.1", port);
    if (send(conn.GetSocket(), request.data(), static_cast<int>(request.size()), 0)
        != static_cast<int>(request.size()))
        return "";
    std::string reply(static_cast<std::size_t>(replyBytes), '\0');
    int got = 0;
    while (got < replyBytes) {
        const int n = recv(conn.GetSocket(), reply.data() + got, replyBytes - got, 0);
        if (n <= 0)
            return "";
        got += n;
    }
    return reply;
}

bool IsTaken(int port, int64_t timeStamp)
{
    std::string request("\x02\x06", 2);
    request.append(reinterpret_cast<const char*>(&timeStamp), sizeof timeStamp);
    return Ask(port, request, 1) == std::string(1, '\x01');
}

int32_t FindByPort(int port, int32_t smsPort)
{
    std::string request("\x02\x05", 2);
    request.append(reinterpret_cast<const char*>(&smsPort), sizeof smsPort);
    const std::string reply = Ask(port, request, 4);
    int32_t index = -2;
    if (reply.size() == 4)
        std::memcpy(&index, reply.data(), 4);
    return index;
}

TEST(PushLaunch, AMatchingSenderStartsTheRegisteredMidletInARealHost)
{
    TestDeviceRoot root;
    ScratchDir dir;
    ASSERT_TRUE(platform::win::PrepareDeviceRoot({
        { "Mivrel_VM.exe", MIVREL_VM_PROGRAM },
        { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE },
        { platform::win::kDaemonProgramName, MIVREL_DAEMON_PROGRAM },
    }));
    RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"JavaHeapSize", 0x1000000, 1);
    ASSERT_TRUE(WriteRomOverlay(root));

    const std::string manifest = dir / "pushed.mf";
    std::ofstream(manifest) << "MIDlet-Name: Pushed\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\n"
                               "MIDlet-1: Pushed, , Pushed\nMicroEdition-Profile: MIDP-2.0\n"
                               "MicroEdition-Configuration: CLDC-1.1\n";
    const std::string jar = dir / "Pushed.jar";
    ASSERT_EQ(
        RunCommand({ "jar", "cfm", jar, manifest, "-C", MIVREL_PUSHMIDLET_CLASSES, "Pushed.class" })
            .exitCode,
        0);
    const std::string jad = dir / "Pushed.jad";
    std::ofstream(jad) << "MIDlet-Name: Pushed\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\n"
                          "MIDlet-1: Pushed, , Pushed\n"
                          "MIDlet-Push-1: sms://:5000, Pushed, +12*\n"
                          "MIDlet-Jar-URL: Pushed.jar\nMIDlet-Jar-Size: "
                       << fs::file_size(jar) << "\n";
    const CommandResult installed = RunCommandWithErrors({ MIVREL_INSTALL_TOOL, jad });
    ASSERT_EQ(installed.exitCode, 0) << installed.errors;
    std::u16string filter, suite, vendor, midletClass;
    ASSERT_EQ(PushRegistry::Query(u"sms", u"5000", filter, suite, vendor, midletClass), S_OK);
    EXPECT_EQ(filter, u"+12*");

    CellNetwork network;
    ASSERT_TRUE(network.Listening());
    network.Start();
    ASSERT_TRUE(WriteCellConfig({ "127.0.0.1", network.Port(), kOwnNumber, "+4917000" }));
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
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, kStopEvent);
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, u"MivrelDaemonStartedEvent");
    const std::string output = root.FsPath("daemon-output.txt");
    ChildProcess daemon("daemon_to_file", { output });
    // Also when an assertion ends the test early: the daemon never outlives it.
    struct EndDaemon {
        HANDLE stop;
        ChildProcess& child;
        ~EndDaemon()
        {
            SetEvent(stop);
            EXPECT_EQ(child.Wait(), 0);
        }
    } ending { stop, daemon };
    ASSERT_EQ(WaitForSingleObject(started, 30000), WAIT_OBJECT_0);
    CellControl control("127.0.0.1", network.Port());

    // A sender the filter refuses: its time stamp is taken, nothing waits, nobody is started.
    control.Request(
        "INJECT " + std::string(kOwnNumber) + " " + Deliver("9999", "260304050607", "no"));
    ASSERT_TRUE(WaitUntil([&] { return IsTaken(port, kScts); }));
    EXPECT_EQ(FindByPort(port, 5000), -1);

    control.Request(
        "INJECT " + std::string(kOwnNumber) + " " + Deliver("1234", "260304050608", "yes"));
    ASSERT_TRUE(
        WaitUntil([&] { return ReadFile(output).find("Pushed started") != std::string::npos; },
            std::chrono::seconds(120)))
        << ReadFile(output);
    EXPECT_TRUE(IsTaken(port, kScts + 1000));
    EXPECT_GE(FindByPort(port, 5000), 0); // kept for the MIDlet to fetch
    EXPECT_EQ(ReadFile(output).find("Pushed started"), ReadFile(output).rfind("Pushed started"));

    CloseHandle(started);
    WSACleanup();
}

} // namespace
