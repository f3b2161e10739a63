// MIDlets of the network and messaging API installed by mivrel-install and run in a real
// Mivrel_VM: datagrams through a socat echo peer on loopback, a serial round trip over a
// pseudo-terminal whose settings stty reads, an SMS sent through the radio to the network in the
// test (whose PDUs python3-gammu decodes), and an SMS injected into the radio that the real
// MivrelDaemon keeps for a MIDlet listening on its port.
#include "natives/tests/run/DeviceScreen.h"
#include "platform/radio/CellConfig.h"
#include "platform/radio/CellControl.h"
#include "platform/radio/CellNetwork.h"
#include "platform/testsupport/Files.h"
#include "platform/testsupport/PseudoTerminal.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Sync.h"
#include "platform/win/Winsock.h"
#include "utils/SocketConn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace platform::testsupport;

// A peer program beside the test: args are its command line.
MIVREL_TEST_CHILD(run_program) { return ExecProgram(args); }

// args[0] is the file that takes the program's standard output, the rest its command line.
MIVREL_TEST_CHILD(run_program_to_file)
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

class NetworkRun : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(run_test::PrepareHostDevice(m_root)); }

    // The suite `name` by "Tests" whose one MIDlet is com.example.`name`, with the descriptor's
    // further attributes.
    void Install(const std::string& name, const std::string& attributes)
    {
        const std::string head = "MIDlet-Name: " + name
            + "\nMIDlet-Vendor: Tests\nMIDlet-Version: 1.0\nMIDlet-1: " + name + ", , com.example."
            + name + "\nMicroEdition-Profile: MIDP-2.0\nMicroEdition-Configuration: CLDC-1.1\n";
        const std::string manifest = m_dir / (name + ".mf");
        std::ofstream(manifest) << head;
        const std::string jar = m_dir / (name + ".jar");
        ASSERT_EQ(RunCommand({ "jar", "cfm", jar, manifest, "-C", MIVREL_NETWORK_CLASSES,
                                 "com/example/" + name + ".class" })
                      .exitCode,
            0);
        const std::string jad = m_dir / (name + ".jad");
        std::ofstream(jad) << head << attributes << "MIDlet-Jar-URL: " << name
                           << ".jar\nMIDlet-Jar-Size: " << fs::file_size(jar) << "\n";
        const CommandResult installed = RunCommandWithErrors({ MIVREL_INSTALL_TOOL, jad });
        ASSERT_EQ(installed.exitCode, 0) << installed.errors;
    }

    // The host's command line that starts the suite's MIDlet, for a minute at most.
    static std::vector<std::string> HostLine(const std::string& name)
    {
        return { "timeout", "90", MIVREL_VM_PROGRAM, "-SuiteName", name, "-VendorName", "Tests" };
    }

    TestDeviceRoot m_root;
    ScratchDir m_dir;
};

// A UDP port nobody holds now.
int FreeUdpPort()
{
    const auto found = RunCommand({ "/usr/bin/python3", "-c",
        "import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
        "s.bind(('127.0.0.1', 0)); print(s.getsockname()[1])" });
    return std::stoi(found.output);
}

TEST_F(NetworkRun, DatagramsEchoWithTheirAddressesLengthsAndATruncatedOne)
{
    const int port = FreeUdpPort();
    const std::string listen = "UDP4-RECVFROM:" + std::to_string(port) + ",bind=127.0.0.1,fork";
    ChildProcess echo("run_program", { "socat", listen, "EXEC:cat" });
    // The peer answers before the MIDlet's first datagram
    ASSERT_TRUE(WaitUntil([&] {
        return RunCommandWithErrors(
                   { "socat", "-T1", "-", "UDP4:127.0.0.1:" + std::to_string(port) }, "probe")
                   .output
            == "probe";
    }));
    Install("Udp", "Echo-Port: " + std::to_string(port) + "\n");
    const CommandResult run = RunCommandWithErrors(HostLine("Udp"));
    const std::string peer = "datagram://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(run.output,
        "lengths 500 1000\n"
        "local 9 true\n"
        "new "
            + peer
            + " 100 0\n"
              "written 11\n"
              "echo "
            + peer
            + " 11 hello 42\n"
              "reset 0 0\n"
              "truncated 10 2 0 9\n"
              "range 3 123\n"
              "address datagram://localhost:9 taken\n"
              "address datagram://no.such.host:9 refused\n"
              "address datagram://127.0.0.1 refused\n"
              "address http://127.0.0.1:9 refused\n"
              "size 1001 refused\n"
              "server 1 7 true\n"
              "send after close refused\n"
              "done\n")
        << run.errors;
}

// The MIDlet's "comm:COM1;baudrate=19200;parity=odd;stopbits=2" over a pseudo-terminal: stty
// reads those settings while the MIDlet holds the port, and bytes go both ways.
TEST_F(NetworkRun, ASerialRoundTripOverAPseudoTerminalWithTheSettingsTheNameGives)
{
    PseudoTerminal line;
    std::ofstream(m_root.Path() + "/comports.conf") << "COM1=" << line.DevicePath() << "\n";
    Install("Serial", "Comm-Url: comm:COM1;baudrate=19200;parity=odd;stopbits=2;blocking=on\n");
    ChildProcess host("run_program_to_file", [&] {
        std::vector<std::string> argv { m_dir / "serial.txt" };
        for (const std::string& word : HostLine("Serial"))
            argv.push_back(word);
        return argv;
    }());
    ASSERT_EQ(line.Read(6), "ready\n") << ReadAll(m_dir / "serial.txt");
    const CommandResult stty = RunCommand({ "stty", "-F", line.DevicePath(), "-a" });
    EXPECT_NE(stty.output.find("speed 19200 baud"), std::string::npos) << stty.output;
    for (const char* flag : { " cstopb", " parodd" })
        EXPECT_NE(stty.output.find(flag), std::string::npos) << flag << " in " << stty.output;
    line.Write("go\nabcdef");
    EXPECT_EQ(line.Read(6), "got 9\n") << ReadAll(m_dir / "serial.txt");
    EXPECT_EQ(host.Wait(std::chrono::seconds(60)), 0);
    EXPECT_EQ(ReadAll(m_dir / "serial.txt"),
        "open comm:COM99 refused\n"
        "open comm:/dev/null refused\n"
        "open comm:COM1;parity=mark refused\n"
        "baud 19200\n"
        "heard go\n"
        "block abcdef\n"
        "was 19200 now 9600\n"
        "write after close refused\n"
        "done\n");
}

// The network of the test, attached as the handset's radio.
class SmsRun : public NetworkRun {
protected:
    void SetUp() override
    {
        NetworkRun::SetUp();
        ASSERT_TRUE(m_network.Listening());
        m_network.Start();
        ASSERT_TRUE(platform::radio::WriteCellConfig(
            { "127.0.0.1", m_network.Port(), kOwnNumber, "+4917000" }));
    }

    static constexpr char kOwnNumber[] = "+4911111";
    platform::radio::CellNetwork m_network;
};

// The MIDlet sends a 200-character text and a binary message to sms://+4912345:5000; the
// network's PDUs, read by the independent decoder, are two parts of the text to port 5000 and
// one 8-bit part with the bytes.
TEST_F(SmsRun, ATextOfTwoPartsAndABinaryMessageLeaveThroughTheRadio)
{
    Install("Sms", "Sms-Mode: send\n");
    const CommandResult run = RunCommandWithErrors(HostLine("Sms"));
    EXPECT_EQ(run.output,
        "segments 1 2 1 2 3 1\n"
        "binary 2\n"
        "to sms://+4912345:5000 in 2\n"
        "sent text\n"
        "sent binary\n"
        "client receive refused\n"
        "done\n")
        << run.errors;

    platform::radio::CellControl control("127.0.0.1", m_network.Port());
    std::vector<std::string> pdus;
    for (const std::string& sent : control.Sent())
        pdus.push_back(sent.substr(sent.rfind(' ') + 1));
    ASSERT_EQ(pdus.size(), 3u);
    const CommandResult decoded = RunCommand(
        { "/usr/bin/python3", MIVREL_DECODE_SUBMITS }, pdus[0] + "\n" + pdus[1] + "\n");
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
    std::vector<std::string> lines;
    std::istringstream in(decoded.output);
    for (std::string text; std::getline(in, text);)
        lines.push_back(text);
    ASSERT_EQ(lines.size(), 3u) << decoded.output;
    for (int i = 0; i < 2; ++i) {
        std::istringstream fields(lines[static_cast<std::size_t>(i)]);
        std::string number, toa, coding, port, reference, part;
        fields >> number >> toa >> coding >> port >> reference >> part;
        EXPECT_EQ(number, "+4912345");
        EXPECT_EQ(toa, "91");
        EXPECT_EQ(coding, "Default_No_Compression");
        EXPECT_EQ(port, "5000");
        EXPECT_EQ(part, i ? "2/2" : "1/2");
    }
    std::string hex;
    for (int i = 0; i < 200; ++i) {
        static const char kDigits[] = "0123456789abcdef";
        const unsigned char c = static_cast<unsigned char>('a' + i % 26);
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 15]);
    }
    EXPECT_EQ(lines[2], "text " + hex) << "the parts' texts in order";
    // The binary part: 8-bit data after a port header, read by gammu
    const CommandResult binary = RunCommand({ "/usr/bin/python3", "-c",
        "import gammu, sys; s = gammu.DecodePDU(bytes.fromhex(sys.argv[1])); "
        "t = s['Text']; t = t if isinstance(t, bytes) else t.encode('latin-1'); "
        "print(s['Number'], s['Coding'], s['UDH']['Text'].hex(), t.hex())",
        pdus[2] });
    EXPECT_EQ(binary.output, "+4912345 8bit 0605041388" + std::string("0000") + " 010203ff\n");
}

// The deliver PDU of the independent encoder, to this handset's port 5000.
std::string Deliver(const std::string& sender, const std::string& scts, const std::string& coding,
    const std::string& body)
{
    const CommandResult made = RunCommand({ "/usr/bin/python3", MIVREL_MAKE_DELIVER, sender, "91",
        scts, coding, "050413880000", body });
    EXPECT_EQ(made.exitCode, 0);
    return made.output.substr(0, made.output.find('\n'));
}

constexpr char16_t kDaemonStop[] = u"NetworkRunTestDaemonStop";

// Starts the daemon as the host's link would, and ends it when the test sets kDaemonStop.
MIVREL_TEST_CHILD(daemon_until_stopped)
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

// The real daemon on a free port beside the radio, until the test ends.
class DaemonRun : public SmsRun {
protected:
    void SetUp() override
    {
        SmsRun::SetUp();
        ASSERT_TRUE(platform::win::PrepareDeviceRoot(
            { { platform::win::kDaemonProgramName, MIVREL_DAEMON_PROGRAM } }));
        WSADATA data {};
        WSAStartup(0x0202, &data);
        {
            SocketConn probe;
            probe.Create();
            probe.Bind("127.0.0.1", 0);
            m_daemonPort = probe.GetLocalPort();
        }
        m_portSetting.emplace("MIVREL_DAEMON_PORT", std::to_string(m_daemonPort));
        m_stop = CreateEventW(nullptr, TRUE, FALSE, kDaemonStop);
        m_started = CreateEventW(nullptr, TRUE, FALSE, u"MivrelDaemonStartedEvent");
        m_daemon.emplace("daemon_until_stopped");
        ASSERT_EQ(WaitForSingleObject(m_started, 30000), WAIT_OBJECT_0);
    }
    void TearDown() override
    {
        if (m_daemon) {
            SetEvent(m_stop);
            EXPECT_EQ(m_daemon->Wait(), 0);
        }
        CloseHandle(m_started);
        CloseHandle(m_stop);
        WSACleanup();
    }

    int m_daemonPort = 0;
    std::optional<ScopedEnvironment> m_portSetting;
    HANDLE m_stop = nullptr;
    HANDLE m_started = nullptr;
    std::optional<ChildProcess> m_daemon;
};

// A MIDlet listening on sms://:5000 is told of each SMS injected into the radio once the daemon
// keeps it, and receives it with its sender and its service-centre time stamp: a text, a binary
// message and one without payload (null data); a restricted port and a port already open are
// refused.
TEST_F(DaemonRun, AListeningMidletIsToldOfEachInjectedSmsAndReceivesTextAndBinaryWithSenderAndTime)
{
    Install("Sms", "Sms-Mode: receive\n");
    const std::string output = m_dir / "sms.txt";
    std::vector<std::string> argv { output };
    for (const std::string& word : HostLine("Sms"))
        argv.push_back(word);
    ChildProcess host("run_program_to_file", argv);
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(output).find("listening") != std::string::npos; },
        std::chrono::seconds(60)))
        << ReadAll(output);
    platform::radio::CellControl control("127.0.0.1", m_network.Port());
    // A text, a binary message and one without payload, each once the last was received
    const struct {
        const char* scts;
        const char* coding;
        const char* body;
        const char* line;
    } messages[] = {
        { "260304050607", "gsm", "Hi there", "at 1772600767000 text Hi there" },
        { "260304050608", "8bit", "0102ff", "at 1772600768000 binary 0102ff" },
        { "260304050609", "8bit", "", "at 1772600769000 binary null" },
    };
    for (const auto& m : messages) {
        SCOPED_TRACE(m.line);
        control.Request(
            "INJECT " + std::string(kOwnNumber) + " " + Deliver("1234", m.scts, m.coding, m.body));
        ASSERT_TRUE(WaitUntil([&] { return ReadAll(output).find(m.line) != std::string::npos; },
            std::chrono::seconds(60)))
            << ReadAll(output);
    }
    EXPECT_EQ(host.Wait(std::chrono::seconds(60)), 0);
    EXPECT_EQ(ReadAll(output),
        "open sms://:2948 refused\n"
        "open sms://:5000 refused\n"
        "listening\n"
        "from sms://+1234 at 1772600767000 text Hi there\n"
        "from sms://+1234 at 1772600768000 binary 0102ff\n"
        "from sms://+1234 at 1772600769000 binary null\n"
        "notified 3\n"
        "done\n");
}

} // namespace
