/*
 * Drives the daemon's request handling inside the test process, without starting the real program.
 * LoopbackDaemon accepts connections on a free port and serves them from one shared DaemonState,
 * while a Python client sends the scenarios and prints the replies as text. The tests fill the
 * store or the relay directly through that state, then compare the printed reply and what is left
 * in the state. The relay tests also switch on the harness mode in the registry and inspect what
 * reached the radio library. One test skips the socket and feeds the packet processor from
 * in-memory streams.
 */
#include "proj/mivreldaemon/DaemonIpcPacket.h"
#include "proj/mivreldaemon/DaemonServer.h"

#include "platform/radio/SmsLibrary.h"
#include "platform/radio/WapLibrary.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/User.h"
#include "platform/win/Utf.h"
#include "utils/RegUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

// The daemon's connection handling on a free loopback port, one thread per connection.
class LoopbackDaemon {
public:
    LoopbackDaemon()
    {
        WSADATA data {};
        WSAStartup(0x0202, &data);
        m_server.Create();
        EXPECT_EQ(m_server.Bind("127.0.0.1", 0), 0);
        m_server.Listen(4);
        m_port = m_server.GetLocalPort();
        // The thread starts last, when the socket already listens and the port is known, because
        // it uses both the socket and the members through this.
        m_accepter = std::thread([this] {
            for (;;) {
                std::string peer;
                SOCKET s = m_server.Accept(peer);
                // Accept blocks, so the flag can only be seen after a connection comes in; the
                // destructor makes one for that purpose, and it is closed here unserved.
                if (m_stopping)
                    return closesocket(s), void();
                m_connections.emplace_back([this, s, peer] {
                    SocketConn conn(s);
                    ServeDaemonConnection(m_state, s, peer);
                });
            }
        });
    }
    // The order matters: set the flag, wake the accepter, join it, then join the connections. Once
    // the accepter has ended, nothing adds to the vector being walked. A connection's thread ends
    // when its client has gone.
    ~LoopbackDaemon()
    {
        m_stopping = true;
        SocketConn wake;
        wake.Create();
        wake.Connect("127.0.0.1", m_port);
        m_accepter.join();
        for (auto& connection : m_connections)
            connection.join();
    }

    // What the client printed for the scenario.
    std::string Client(const std::vector<std::string>& scenario)
    {
        std::vector<std::string> argv { "python3", MIVREL_DAEMON_CLIENT, std::to_string(m_port) };
        argv.insert(argv.end(), scenario.begin(), scenario.end());
        auto result = RunCommand(argv);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        std::string out = result.output;
        // Line ends are stripped so that the tests can compare with the bare reply.
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // Public so that tests can put messages in and look at the result without a radio.
    DaemonState m_state;

private:
    SocketConn m_server;
    int m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::thread m_accepter;
    std::vector<std::thread> m_connections;
};

// A text message with its segment fields left at their defaults. The tests use the time stamp as a
// key to find it again in the store.
std::unique_ptr<SmsMsg> TextMsg(int port, const std::u16string& text, int64_t timeStamp)
{
    auto msg = std::make_unique<SmsMsg>();
    msg->m_dstPort = port;
    msg->m_timeStamp = timeStamp;
    msg->m_sender = u"+123";
    msg->m_text = text;
    return msg;
}

LRESULT CALLBACK PlainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The handle's low 32 bits as a signed decimal, the form in which the client script takes a
// window.
std::string WindowWord(HWND window)
{
    return std::to_string(static_cast<int32_t>(reinterpret_cast<std::uintptr_t>(window)));
}

TEST(DaemonProtocol, UnknownRequestsAndTheTakenListKeepTheConnection)
{
    TestDeviceRoot root;
    LoopbackDaemon daemon;
    daemon.m_state.store.AddOnlyDaemonTimeStamp(42);
    EXPECT_EQ(daemon.Client({ "unknown-and-taken" }), "ok");
}

TEST(DaemonProtocol, ASecondOpenFailsWhileTheWindowLivesAndPurgesThePortAfter)
{
    TestDeviceRoot root;
    LoopbackDaemon daemon;
    WNDCLASSW wc {};
    wc.lpfnWndProc = PlainWndProc;
    wc.lpszClassName = u"DaemonTestVm";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND vm
        = CreateWindowW(u"DaemonTestVm", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(vm, nullptr);

    EXPECT_EQ(daemon.Client({ "open", "5000", WindowWord(vm) }), "00000000");
    // b7 00 07 80 is 0x800700B7, ERROR_ALREADY_EXISTS as an HRESULT: the first open still holds
    // the port because its window exists.
    EXPECT_EQ(daemon.Client({ "open", "5000", WindowWord(vm) }), "b7000780");
    bool complete = false;
    // Stored while the first listener is still registered, so the next open has something left
    // over to purge.
    daemon.m_state.store.AddSmsMsg(TextMsg(5000, u"old", 1), complete);
    DestroyWindow(vm);
    // The window is gone, so the port can be taken over, and the new listener does not inherit the
    // old one's message.
    EXPECT_EQ(daemon.Client({ "open", "5000", "0" }), "00000000");
    EXPECT_EQ(daemon.m_state.store.FindSmsMsgByTimeStamp(1), -1);
    EXPECT_EQ(daemon.Client({ "close", "5000" }), "00000000");
    // The first close removed the listener, so the second finds none and gets
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(daemon.Client({ "close", "5000" }), "02000780");
}

TEST(DaemonProtocol, ReceiveHandsOutEachMessageOnceInSlotOrderEvenFromSplitRequests)
{
    TestDeviceRoot root;
    LoopbackDaemon daemon;
    bool complete = false;
    daemon.m_state.store.AddSmsMsg(TextMsg(5000, u"Hi", 1000), complete);
    daemon.m_state.store.AddSmsMsg(TextMsg(5000, u"\u00e9", 2000), complete);
    EXPECT_EQ(daemon.Client({ "find", "5000", "2000" }), "0 1");
    // The last field is a little-endian length and then the UTF-8 body: 02000000 is 2, and 4869 is
    // "Hi". In the next reply the single character takes two bytes, c3a9, so the length is 2
    // again.
    EXPECT_EQ(daemon.Client({ "receive", "5000" }), "sms://+123 0 1000 020000004869");
    EXPECT_EQ(daemon.Client({ "receive", "5000" }), "sms://+123 0 2000 02000000c3a9");
    EXPECT_EQ(daemon.Client({ "receive", "5000" }), "02000780");
    EXPECT_EQ(daemon.Client({ "find", "5000", "2000" }), "-1 -1");
}

// A socket stream that takes nothing: the reply cannot be written.
class RefusingSink final : public IOutputStream {
public:
    // Reports a short write instead of throwing, so it is the processor that has to turn it into a
    // failure.
    int Write(const void*, int) override { return 0; }
};

class BytesSource final : public IInputStream {
public:
    explicit BytesSource(std::vector<BYTE> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    int Read(void* buffer, int n) override
    {
        // Clamped to what is left, so a read at the end gives 0 and never runs past the vector.
        const int count = std::min<int>(n, static_cast<int>(m_bytes.size() - m_at));
        std::copy_n(m_bytes.data() + m_at, count, static_cast<BYTE*>(buffer));
        m_at += static_cast<std::size_t>(count);
        return count;
    }
    int ReadByte() override
    {
        BYTE b = 0;
        // Going through BYTE keeps a data byte of 0xFF at 255, distinct from the -1 that marks the
        // end.
        return Read(&b, 1) == 1 ? b : -1;
    }
    int Skip(int) override { return 0; }
    int Available() override { return static_cast<int>(m_bytes.size() - m_at); }

private:
    std::vector<BYTE> m_bytes;
    std::size_t m_at = 0;
};

TEST(DaemonProtocol, AReceiveWhoseReplyFailsKeepsTheMessage)
{
    TestDeviceRoot root;
    DaemonState state;
    bool complete = false;
    const int slot = state.store.AddSmsMsg(TextMsg(5000, u"Hi", 1), complete);
    // A receive request for port 5000: 88 13 00 00 is little-endian 0x1388.
    BytesSource request({ 2, 3, 0x88, 0x13, 0, 0 });
    RefusingSink sink;
    DaemonIpcPacketProcessor processor(state);
    EXPECT_ANY_THROW(processor.ProcessPacket(request, sink));
    // The message still sits in its slot, so a receive may remove it only after the reply has been
    // written; removing it earlier would lose it here.
    EXPECT_EQ(state.store.FindSmsMsgByDstPort(5000), slot);
}

TEST(DaemonProtocol, ATruncatedRequestClosesOnlyItsOwnConnection)
{
    TestDeviceRoot root;
    LoopbackDaemon daemon;
    EXPECT_EQ(daemon.Client({ "truncated" }), "closed");
    // A fresh connection still gets its normal answer, so the cut-off request did not end the
    // accepter or harm the shared state.
    EXPECT_EQ(daemon.Client({ "close", "5000" }), "02000780");
}

class RelayTest : public ::testing::Test {
protected:
    // The relay refuses to send until this registry value is set. It is written under the test's
    // own device root, so each test starts with the mode off.
    void TurnRelayOn()
    {
        RegUtil::SetDword(HKEY_CURRENT_USER, u"Software\\Mivrel", u"RunWmaTck", 1, 1);
    }

    // Declared before the daemon, so the device root exists when the daemon is built and outlasts
    // its threads.
    TestDeviceRoot m_root;
    LoopbackDaemon m_daemon;
};

std::string Hex(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // Unsigned, because a negative char would give a negative index into the digits for bytes from
    // 0x80 up.
    for (unsigned char c : text) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

std::string Hex(const std::vector<BYTE>& bytes)
{
    return Hex(std::string(bytes.begin(), bytes.end()));
}

TEST_F(RelayTest, IsRefusedUnlessTheTestHarnessModeIsOn)
{
    EXPECT_EQ(m_daemon.Client({ "send", "sms://+123:5000", "0", Hex("hi") }), "ff");
    // The refusal has to come before anything reaches the radio, so an "ff" reply alone is not
    // enough.
    EXPECT_TRUE(platform::radio::SentSmsMessages().empty());
    TurnRelayOn();
    // Even with the mode on, a message type of 2 is refused; the tests send text as 0 and binary
    // as 1.
    EXPECT_EQ(m_daemon.Client({ "send", "sms://+123:5000", "2", Hex("hi") }), "ff");
    EXPECT_EQ(m_daemon.Client({ "send", "sms://+123:5000", "0", Hex("hi") }), "00");
    EXPECT_EQ(platform::radio::SentSmsMessages().size(), 1u);
}

// A 140-byte SMS holds 160 septets. The 12-byte header (length 1, ports 6, concatenation 5) takes
// 14 of them, leaving 146, so 200 characters split into 146 and 54. With ports alone the header is
// 7 bytes, or 8 septets, so 152 characters still fit in one message.
TEST_F(RelayTest, ALongGsmTextGoesInTwoSegmentsUnderOneHeader)
{
    TurnRelayOn();
    EXPECT_EQ(
        m_daemon.Client({ "send", "sms://+123:5000", "0", Hex(std::string(200, 'a')) }), "00");
    EXPECT_EQ(
        m_daemon.Client({ "send", "sms://0123:5000", "0", Hex(std::string(152, 'b')) }), "00");
    auto sent = platform::radio::SentSmsMessages();
    ASSERT_EQ(sent.size(), 3u);
    std::string reference;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].text.size(), i == 0 ? 146u : 54u);
        EXPECT_EQ(sent[i].encoding, SMSDE_GSM);
        EXPECT_EQ(sent[i].addressType, SMSAT_INTERNATIONAL);
        EXPECT_EQ(sent[i].destination, u"+123");
        EXPECT_EQ(sent[i].header.size(), 12u);
        EXPECT_EQ(sent[i].messageClass, PS_MESSAGE_CLASS1);
        const std::string decoded = m_daemon.Client({ "decode-udh", Hex(sent[i].header) });
        const std::string prefix = "ports=5000,0 concat=";
        // The decoded text ends in reference, total and sequence. The reference is kept from the
        // first segment and compared with the second, since a receiver joins segments by it.
        ASSERT_EQ(decoded.rfind(prefix, 0), 0u) << decoded;
        const std::string concat = decoded.substr(prefix.size());
        EXPECT_EQ(concat.substr(concat.find(',')), i == 0 ? ",2,1" : ",2,2");
        if (i == 0)
            reference = concat.substr(0, concat.find(','));
        else
            EXPECT_EQ(concat.substr(0, concat.find(',')), reference);
    }
    EXPECT_EQ(sent[2].text.size(), 152u);
    // The number without a leading plus goes out as national, the ones with it as international.
    EXPECT_EQ(sent[2].addressType, SMSAT_NATIONAL);
    EXPECT_EQ(m_daemon.Client({ "decode-udh", Hex(sent[2].header) }), "ports=5000,0");
}

// The same headers leave 140 - 12 = 128 bytes, or 64 UCS-2 characters, per segment, and 140 - 7 =
// 133 bytes, or 66 characters, for a single message. So 100 characters go as 64 and 36, and 66 go
// unsplit.
TEST_F(RelayTest, TextOutsideTheGsmAlphabetGoesAsUcs2In64CharacterSegments)
{
    TurnRelayOn();
    auto repeat = [](int n) {
        std::string hex;
        for (int i = 0; i < n; ++i)
            hex += "d0b6"; // U+0436 in UTF-8
        return hex;
    };
    EXPECT_EQ(m_daemon.Client({ "send", "sms://+123:5000", "0", repeat(100) }), "00");
    EXPECT_EQ(m_daemon.Client({ "send", "sms://+123:5000", "0", repeat(66) }), "00");
    auto sent = platform::radio::SentSmsMessages();
    ASSERT_EQ(sent.size(), 3u);
    const std::size_t lengths[] = { 64, 36, 66 };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].encoding, SMSDE_UCS2);
        EXPECT_EQ(sent[i].text, std::u16string(lengths[i], u'\u0436'));
    }
}

TEST_F(RelayTest, BinaryDataGoesFromTheFirstFreeWdpPort)
{
    TurnRelayOn();
    // Ports 0 to 2 are busy, so the search has to settle on 3, which the source port below
    // confirms.
    platform::radio::SetWapPortsBusy(0, 2, true);
    EXPECT_EQ(m_daemon.Client({ "send", "sms://+123:16000", "1", "0001ff" }), "00");
    // With the whole range busy no source port can be found, so the send fails and no second unit
    // appears in the list.
    platform::radio::SetWapPortsBusy(0, 65535, true);
    EXPECT_EQ(m_daemon.Client({ "send", "sms://+123:16000", "1", "00" }), "ff");
    auto sent = platform::radio::SentWapUnits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].sourcePort, 3u);
    EXPECT_EQ(sent[0].destinationPort, 16000u);
    EXPECT_EQ(sent[0].destinationAddress, u"+123");
    EXPECT_EQ(sent[0].validFields, 0x1Fu);
    EXPECT_EQ(Hex(sent[0].userData), "0001ff");
    // Holds after both the successful and the failed send, so neither path may leave a WAP handle
    // open.
    EXPECT_EQ(platform::radio::OpenWapHandles(), 0);
}

TEST_F(RelayTest, AWaitGetsTheNextMessageForItsPortOrTimesOut)
{
    TurnRelayOn();
    std::thread radio([&] {
        // Deliver returns false while nobody waits on the port, so the thread holds back until the
        // client's request has registered it.
        ASSERT_TRUE(platform::testsupport::WaitUntil(
            [&] { return m_daemon.m_state.relay.GetPort() == 5000; }));
        bool complete = false;
        // The message goes into the store before its slot is handed over, because the woken relay
        // reads that slot at once.
        const int slot = m_daemon.m_state.store.AddSmsMsg(TextMsg(5000, u"Hi", 77), complete);
        m_daemon.m_state.relay.Deliver(5000, slot);
    });
    // Here the length is big-endian, 00000002, unlike in the receive reply.
    EXPECT_EQ(m_daemon.Client({ "wait", "sms://:5000" }), "sms://+123 0 77 000000024869");
    radio.join();
    // A successful wait takes the message out of the store and clears the registered port.
    EXPECT_EQ(m_daemon.m_state.store.FindSmsMsgByTimeStamp(77), -1);
    EXPECT_EQ(m_daemon.m_state.relay.GetPort(), -1);

    m_daemon.m_state.relay.SetWaitForTests(20);
    EXPECT_EQ(m_daemon.Client({ "wait", "sms://:5001" }), "ff");
    // After a time-out the port stays registered, in contrast to the successful wait above. The
    // short wait set before it keeps the test from lasting the full default.
    EXPECT_EQ(m_daemon.m_state.relay.GetPort(), 5001);
}

} // namespace
