// SMS reception through the real radio link: PDUs built by an independent encoder
// (tests/data/make_deliver.py, checked by python3-gammu) are injected into mivrel-cellnet's network
// for this handset, and the daemon's radio side reads, routes and keeps them.
#include "proj/mivreldaemon/SmsReceive.h"
#include "proj/mivreldaemon/RilMsgHandler.h"

#include "platform/radio/CellConfig.h"
#include "platform/radio/CellControl.h"
#include "platform/radio/CellNetwork.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Window.h"
#include "platform/user/WindowClasses.h"
#include "platform/win/Sync.h"
#include "qzc/src/PushRegistry.h"
#include "utils/Exceptions.h"
#include "utils/RegUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::radio;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

constexpr char kOwnNumber[] = "+4911111";
// 2026-03-04 05:06:07 UTC in Java milliseconds; one second on for each later one.
constexpr int64_t kScts = 1772600767000;

// Runs the encoder script and returns the PDU it prints. In the calls below, type of address 91
// yields a sender with "+" and 81 one without, the body is UTF-8 text or, for 8bit, hex digits,
// and the user data header is hex without its length byte.
std::string Deliver(const std::string& sender, const std::string& toa, const std::string& scts,
    const std::string& dcs, const std::string& udh, const std::string& body)
{
    auto made = RunCommand(
        { "/usr/bin/python3", MIVREL_MAKE_DELIVER, sender, toa, scts, dcs, udh, body });
    EXPECT_EQ(made.exitCode, 0) << made.output;
    // The PDU becomes the end of a one-line INJECT request, so the line break the script prints
    // must not go with it.
    if (!made.output.empty() && made.output.back() == '\n')
        made.output.pop_back();
    return made.output;
}

TEST(SmsUdh, ReadsPortsAndConcatenationAndRefusesMalformedElements)
{
    struct Case {
        std::vector<BYTE> header;
        HRESULT result;
        SmsUdhFields fields;
    };
    // The expected fields are destination port, source port, reference, reference bits, total and
    // sequence. In the first row element 05 has length 04, then 0x0B84 = 2948 and 0x23F0 = 9200.
    // The third row carries a 16-bit reference and no ports, which leaves both ports at -1 and so
    // distinct from port 0. In the fourth, the unrelated element 24 is stepped over by its length.
    const Case cases[] = {
        { { 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0 }, S_OK, { 2948, 9200, 0, 0, 0, 0 } },
        { { 0x00, 0x03, 0x2A, 0x03, 0x01, 0x05, 0x04, 0x40, 0x00, 0x00, 0x00 }, S_OK,
            { 0x4000, 0, 0x2A, 8, 3, 1 } },
        { { 0x08, 0x04, 0x12, 0x34, 0x02, 0x02 }, S_OK, { -1, -1, 0x1234, 16, 2, 2 } },
        { { 0x24, 0x01, 0x00, 0x05, 0x04, 0x13, 0x88, 0x00, 0x00 }, S_OK, { 5000, 0, 0, 0, 0, 0 } },
        { { 0x04, 0x02, 0x10, 0x20 }, S_OK, {} }, // 8-bit ports are skipped
        { { 0x05, 0x04, 0x00, 0x01, 0x00, 0x00, 0x05, 0x04, 0x00, 0x02, 0x00, 0x00 }, S_OK,
            { 2, 0, 0, 0, 0, 0 } }, // the last one wins
        { { 0x00, 0x02, 0x2A, 0x03 }, E_FAIL, {} },
        { { 0x05, 0x04, 0x13, 0x88 }, E_FAIL, {} }, // ends early
        { { 0x24 }, E_FAIL, {} },
    };
    for (const Case& c : cases) {
        SmsUdhFields fields;
        EXPECT_EQ(
            ParseSmsUdh(c.header.data(), static_cast<int>(c.header.size()), fields), c.result);
        // Nothing is promised about the fields of a refused header, so they are not compared.
        if (c.result != S_OK)
            continue;
        EXPECT_EQ(fields.dstPort, c.fields.dstPort);
        EXPECT_EQ(fields.srcPort, c.fields.srcPort);
        EXPECT_EQ(fields.reference, c.fields.reference);
        EXPECT_EQ(fields.referenceBits, c.fields.referenceBits);
        EXPECT_EQ(fields.total, c.fields.total);
        EXPECT_EQ(fields.sequence, c.fields.sequence);
    }
    SmsUdhFields fields;
    const BYTE one = 0;
    // An empty or null header is a wrong argument and gets E_INVALIDARG, unlike the E_FAIL of a
    // malformed one.
    EXPECT_EQ(ParseSmsUdh(&one, 0, fields), E_INVALIDARG);
    EXPECT_EQ(ParseSmsUdh(nullptr, 4, fields), E_INVALIDARG);
}

TEST(SenderFilter, MatchesWildcardsOverTheWholeSender)
{
    struct Case {
        const char16_t* filter;
        const char16_t* sender;
        int match;
    };
    // A "*" stands for any run, even an empty one, and "?" for exactly one character. With "+12?"
    // on "+1234" the "?" takes the 3 and the 4 is left over, so there is no match. With "+1*34" on
    // "+1343434" the first "34" after "+1" leaves characters over, so the matcher has to try again
    // further along until "34" ends the sender.
    const Case cases[] = {
        { u"+12*", u"+1234", 1 },
        { u"+12?", u"+1234", 0 },
        { u"+12??", u"+1234", 1 },
        { u"*", u"+1234", 1 },
        { u"*", u"", 1 },
        { u"+1234", u"+1234", 1 },
        { u"+1234", u"+12345", 0 },
        { u"*34", u"+1234", 1 },
        { u"*3*4**", u"+1234", 1 },
        { u"+1*2*5", u"+1234", 0 },
        { u"+1*34", u"+1343434", 1 }, // the retry after the last "*"
        { u"?", u"", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchSenderFilter(c.filter, c.sender), c.match)
            << std::string(c.filter, c.filter + std::char_traits<char16_t>::length(c.filter));
}

TEST(PushLaunch, PutsEachFieldInQuotesAndRefusesAFieldHoldingAQuote)
{
    EXPECT_EQ(PushLaunchCommandLine(u"Suite", u"Vendor", u"a.Main"),
        u"-SuiteName \"Suite\" -VendorName \"Vendor\" -MIDletClass \"a.Main\"");
    // A quote inside a field would close the quoting early, and the rest of the field would be
    // read as further switches, here -tckauto. Such a field yields no command line at all,
    // whichever of the three positions it is in.
    EXPECT_FALSE(PushLaunchCommandLine(u"S\" -tckauto \"", u"V", u"M"));
    EXPECT_FALSE(PushLaunchCommandLine(u"S", u"V\"", u"M"));
    EXPECT_FALSE(PushLaunchCommandLine(u"S", u"V", u"M\" -R \"x"));

    std::u16string text;
    // Three bytes are one UCS-2 unit and half of another. The decoder must throw rather than drop
    // the odd byte.
    const BYTE odd[] = { 0x00, 0x41, 0x00 };
    EXPECT_THROW(DecodeUcs2Bytes(odd, 3, text), IOException);
}

// A record as the radio hands it over: ports 5000/0, a sender, 2026-03-04 05:06:07 UTC.
std::unique_ptr<RILMESSAGE> Record(DWORD alphabet, DWORD length)
{
    auto message = std::make_unique<RILMESSAGE>();
    // Zeroing the whole record also supplies the terminator after the one-character address below
    // and the all-zero body.
    std::memset(message.get(), 0, sizeof *message);
    message->cbSize = sizeof *message;
    message->dwType = RIL_MSGTYPE_IN_DELIVER;
    auto& in = message->msgInDeliver;
    in.raOrigAddress.dwType = RIL_ADDRTYPE_INTERNATIONAL;
    in.raOrigAddress.wszAddress[0] = u'1';
    in.rmdDataCoding.dwAlphabet = alphabet;
    // The order is that of SYSTEMTIME, where the third value is the day of the week. It is left at
    // 0, and the 4 after it is the day of the month.
    in.stSCReceiveTime = { 2026, 3, 0, 4, 5, 6, 7, 0 };
    // Element 05 with four bytes of ports: 0x1388 = 5000 as the destination and 0 as the source.
    const BYTE header[] = { 0x05, 0x04, 0x13, 0x88, 0x00, 0x00 };
    std::memcpy(in.rgbHdr, header, sizeof header);
    in.cbHdrLength = sizeof header;
    in.cchMsgLength = length; // the body stays all zero: "@" septets, U+0000 units
    return message;
}

// A window of this thread listening on port 5000.
HWND ListenerWindow(DaemonState& state)
{
    // Registers the class and creates the window on the calling thread, so that messages posted to
    // the window land in the queue this thread peeks. The caller must destroy the window.
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ComposingTestVm";
    RegisterClassW(&wc);
    HWND vm = CreateWindowW(
        u"ComposingTestVm", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    state.listeners.AddSmsListener(5000, vm);
    return vm;
}

TEST(Composing, ABodyLongerThanTheRecordIsReadOnlyAsFarAsTheRecordGoes)
{
    TestDeviceRoot root;
    DaemonState state;
    RilMsgHandler handler(state);
    HWND vm = ListenerWindow(state);
    struct Case {
        DWORD alphabet, length;
        std::size_t text, bytes;
    };
    // The lengths claim far more than the record can hold, and the results show a body of 256
    // bytes: 128 units of two bytes, 256 single bytes, or 292 septets, since 256 * 8 / 7 is 292.57
    // and a partial septet does not count.
    const Case cases[] = {
        { RIL_DCSALPHABET_UCS2, 1000, 128, 0 },
        { RIL_DCSALPHABET_8BIT, 5000, 0, 256 },
        { RIL_DCSALPHABET_DEFAULT, 100000, 292, 0 },
    };
    for (const Case& c : cases) {
        handler.ComposeMessage(*Record(c.alphabet, c.length));
        const int slot = state.store.FindSmsMsgByDstPort(5000);
        ASSERT_GE(slot, 0) << c.alphabet;
        auto msg = state.store.GetMsg(slot);
        EXPECT_EQ(msg->m_text.size(), c.text) << c.alphabet;
        EXPECT_EQ(static_cast<std::size_t>(msg->m_payload.GetSize()), c.bytes) << c.alphabet;
        // Frees the slot so that the search by port in the next round cannot find this message
        // again.
        state.store.RemoveMsg(slot);
    }
    DestroyWindow(vm);
}

TEST(Composing, AFullStoreLeavesTheSmsToTheInboxUntoldAndUntaken)
{
    TestDeviceRoot root;
    DaemonState state;
    RilMsgHandler handler(state);
    HWND vm = ListenerWindow(state);
    // Blank messages are enough, because it is the lack of a free slot that matters here and not
    // what the slots hold.
    for (int i = 0; i < SmsMsgStore::kSlotCount; ++i)
        ASSERT_EQ(state.store.PutMsgInFreeSlot(std::make_unique<SmsMsg>()), i);
    handler.ComposeMessage(*Record(RIL_DCSALPHABET_DEFAULT, 2));
    // A taken time stamp would mark the SMS as the daemon's own. As the store could not keep it,
    // the stamp must stay untaken and the listening window must hear nothing.
    EXPECT_FALSE(state.store.IsOnlyDaemonTimeStamp(kScts));
    const UINT notify = RegisterWindowMessageW(u"MivrelDaemon/MsgNotify");
    MSG posted {};
    EXPECT_FALSE(PeekMessageW(&posted, vm, notify, notify, PM_REMOVE));
    DestroyWindow(vm);
}

// Number of refusals FailingInitialize still has to give. It goes down with every call, also the
// successful one, so a test must set it again before each Init.
int g_failures = 0;
// Stands in for the radio's initialize call. It checks that the handler asks for radio 1 and for
// message notifications alone, and on success hands out a null handle.
HRESULT FailingInitialize(
    DWORD index, RILRESULTCALLBACK, RILNOTIFYCALLBACK, DWORD classes, DWORD_PTR, HRIL* ril)
{
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(classes, RIL_NCLASS_MESSAGE);
    if (g_failures-- > 0)
        return RIL_E_OPNOTALLOWED;
    *ril = nullptr;
    return S_OK;
}

TEST(RadioRegistration, TriesFifteenTimesThenFailsWithTheLastResult)
{
    TestDeviceRoot root;
    DaemonState state;
    RilMsgHandler handler(state);
    // Fourteen refusals leave the fifteenth try to succeed. With fifteen, below, every try is
    // refused and Init must throw with the code of the last refusal.
    g_failures = 14;
    EXPECT_NO_THROW(handler.Init(FailingInitialize));
    g_failures = 15;
    try {
        handler.Init(FailingInitialize);
        ADD_FAILURE() << "no error after fifteen refusals";
    } catch (const IOException& e) {
        EXPECT_EQ(e.GetCode(), RIL_E_OPNOTALLOWED);
    }
}

// The daemon's radio side on a real link to a network in the test.
class Reception : public ::testing::Test {
protected:
    // The order matters: the network has to listen before its port can be written to the cell
    // configuration, and the configuration has to be there before Init attaches the handler to the
    // radio.
    void SetUp() override
    {
        ASSERT_TRUE(m_network.Listening());
        m_network.Start();
        ASSERT_TRUE(WriteCellConfig({ "127.0.0.1", m_network.Port(), kOwnNumber, "+4917000" }));
        m_handler.Init();
        // A manual-reset event under the name the daemon signals. It stays set after a wait, which
        // is why Inject resets it.
        m_arrived = CreateEventW(nullptr, TRUE, FALSE, u"MivrelOnlySmsMsgEvent");
        ASSERT_NE(m_arrived, nullptr);
    }
    void TearDown() override { CloseHandle(m_arrived); }

    // Injects the PDU and waits until the daemon set its event for it.
    void Inject(const std::string& pdu)
    {
        // A failed ASSERT in this helper leaves Inject but not the test that called it, so the
        // checks after the call still run.
        ASSERT_FALSE(pdu.empty());
        // The reset comes before the request. Otherwise the signal of an earlier SMS would end the
        // wait at once, and a reset after the request could wipe out the signal of this one.
        ResetEvent(m_arrived);
        CellControl control("127.0.0.1", m_network.Port());
        ASSERT_EQ(
            control.Request("INJECT " + std::string(kOwnNumber) + " " + pdu).rfind("OK", 0), 0u);
        // The event is set for an SMS left to the Inbox as well, so tests can use this wait before
        // checking that nothing was kept.
        ASSERT_EQ(WaitForSingleObject(m_arrived, 10000), WAIT_OBJECT_0);
    }
    HWND MakeVmWindow()
    {
        WNDCLASSW wc {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"ReceptionTestVm";
        RegisterClassW(&wc);
        return CreateWindowW(
            u"ReceptionTestVm", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    // Gives the complete message waiting for the port, or null when there is none. Segments that
    // still wait for others do not count. The message itself stays in the store until RemoveMsg.
    std::unique_ptr<SmsMsg> Kept(int32_t port)
    {
        const int slot = m_state.store.FindSmsMsgByDstPort(port);
        return slot < 0 ? nullptr : m_state.store.GetMsg(slot);
    }

    // Members are built in this order and destroyed in reverse. The handler works on m_state and
    // must therefore come after it, and the device root has to outlast them all.
    TestDeviceRoot m_root;
    CellNetwork m_network;
    DaemonState m_state;
    RilMsgHandler m_handler { m_state };
    HANDLE m_arrived = nullptr;
};

TEST_F(Reception, DecodesEachAlphabetForAListenerAndTellsItsWindowEachTime)
{
    HWND vm = MakeVmWindow();
    ASSERT_NE(vm, nullptr);
    m_state.listeners.AddSmsListener(5000, vm);
    const UINT notify = RegisterWindowMessageW(u"MivrelDaemon/MsgNotify");
    struct Case {
        std::string toa, dcs, body;
        std::u16string sender, text;
        std::vector<BYTE> bytes;
    };
    // The euro sign takes two septets in the GSM alphabet but must come out as one character. The
    // 8-bit body holds a zero byte, which must not end the payload.
    const Case cases[] = {
        { "91", "gsm", "Hello [x] \xE2\x82\xAC@", u"+1234", u"Hello [x] \u20AC@", {} },
        { "81", "ucs2", "\xD0\x9F\xD1\x80\xD0\xB8", u"1234", u"\u041F\u0440\u0438", {} },
        { "91", "8bit", "00ff10", u"+1234", u"", { 0x00, 0xFF, 0x10 } },
    };
    int second = 7;
    for (const Case& c : cases) {
        // The last digit of the time stamp is the second, so the three rounds use 07, 08 and 09.
        // The digit is appended as it is, so a second of 10 or more would need another prefix.
        const std::string scts = "26030405060" + std::to_string(second++);
        Inject(Deliver("1234", c.toa, scts, c.dcs, "050413880000", c.body));
        auto msg = Kept(5000);
        ASSERT_NE(msg, nullptr) << c.dcs;
        EXPECT_EQ(msg->m_sender, c.sender);
        EXPECT_EQ(msg->m_binary, !c.bytes.empty());
        EXPECT_EQ(msg->m_text, c.text);
        EXPECT_EQ(std::vector<BYTE>(msg->m_payload.GetData(),
                      msg->m_payload.GetData() + msg->m_payload.GetSize()),
            c.bytes);
        EXPECT_EQ(msg->m_srcPort, 0);
        // The counter has already moved on, hence the 8: in the first round it is 8 and the stamp
        // is kScts itself, in the second it is 9 and the stamp is one second later.
        const int64_t stamp = kScts + (second - 8) * 1000;
        EXPECT_EQ(msg->m_timeStamp, stamp);
        EXPECT_TRUE(m_state.store.IsOnlyDaemonTimeStamp(stamp));
        MSG posted {};
        // Taking the message off the queue makes the next round prove a notification of its own.
        // The port is carried in wParam on top of a fixed value.
        ASSERT_TRUE(PeekMessageW(&posted, vm, notify, notify, PM_REMOVE)) << c.dcs;
        EXPECT_EQ(posted.wParam, static_cast<WPARAM>(0x02000000 + 5000));
        m_state.store.RemoveMsg(m_state.store.FindSmsMsgByDstPort(5000));
    }
    DestroyWindow(vm);
}

TEST_F(Reception, LeavesToTheInboxWhatNoPortOrNoBodyOfTheDaemonsClaims)
{
    HWND vm = MakeVmWindow();
    m_state.listeners.AddSmsListener(5000, vm);
    // The first has no header, the second an unrelated element and a one-part concatenation but no
    // port, and the third a concatenation element of length 2, which ParseSmsUdh refuses.
    const char* headers[] = { "-", "24010000030a0101", "00022a03" };
    for (const char* header : headers)
        Inject(Deliver("1234", "91", "260304050607", "gsm", header, "Hi"));
    // Here the header does name a port, 0x1389 = 5001, but the listener is on 5000 and no push
    // entry exists.
    Inject(Deliver("1234", "91", "260304050608", "gsm", "050413890000", "Hi")); // port 5001
    EXPECT_FALSE(m_state.store.IsOnlyDaemonTimeStamp(kScts));
    EXPECT_FALSE(m_state.store.IsOnlyDaemonTimeStamp(kScts + 1000));
    std::string type;
    // Looks at every slot instead of searching by port, so that a waiting segment or a message
    // under an unexpected port would show up too.
    for (int slot = 0; slot < SmsMsgStore::kSlotCount; ++slot)
        EXPECT_FALSE(m_state.store.HasMsg(slot, type)) << slot;
    DestroyWindow(vm);
}

TEST_F(Reception, AThreePartMessageCompletesWithItsLastSegmentsTimeStamp)
{
    HWND vm = MakeVmWindow();
    m_state.listeners.AddSmsListener(5000, vm);
    const char* parts[] = { "one ", "two ", "three" };
    for (int seq = 1; seq <= 3; ++seq) {
        // The header joins two elements: 00 03 42 03 and the sequence number for part seq of 3
        // under reference 0x42, then the ports, with 5000 as the destination. The time stamps end
        // in 07, 08 and 09.
        Inject(Deliver("1234", "91", "26030405060" + std::to_string(6 + seq), "gsm",
            "000342030" + std::to_string(seq) + "050413880000", parts[seq - 1]));
        // A segment's stamp is taken as soon as it is stored, before the message is complete.
        // Finding it by port has to wait for the third part.
        EXPECT_TRUE(m_state.store.IsOnlyDaemonTimeStamp(kScts + (seq - 1) * 1000)) << seq;
        EXPECT_EQ(Kept(5000) != nullptr, seq == 3) << seq;
    }
    auto msg = Kept(5000);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->m_text, u"one two three");
    EXPECT_EQ(msg->m_timeStamp, kScts + 2000);
    DestroyWindow(vm);
}

TEST_F(Reception, APushEntryTakesOnlyWhatItsFilterLetsThrough)
{
    // No window listens on 5000 in this test, so the registry entry alone decides what happens to
    // an SMS for that port.
    ASSERT_EQ(
        PushRegistry::Register(u"sms", u"5000", u"+12*", u"Suite", u"Vendor", u"a.Main"), S_OK);
    // A sender the filter refuses: the time stamp is taken, nothing is kept, nobody is started.
    Inject(Deliver("9999", "91", "260304050607", "gsm", "050413880000", "no"));
    EXPECT_TRUE(m_state.store.IsOnlyDaemonTimeStamp(kScts));
    EXPECT_EQ(Kept(5000), nullptr);

    // A sender it lets through, with no host installed to start: a whole message goes back to
    // the Inbox...
    Inject(Deliver("1234", "91", "260304050608", "gsm", "050413880000", "yes"));
    EXPECT_FALSE(m_state.store.IsOnlyDaemonTimeStamp(kScts + 1000));
    EXPECT_EQ(Kept(5000), nullptr);

    // ...but a joined one stays kept, since its first segments' Inbox copies are gone.
    Inject(Deliver("1234", "91", "260304050609", "gsm", "0003070201050413880000", "a"));
    // Both headers have reference 7 and total 2, so this segment completes the message. The stamps
    // ending in 09 and 10 are kScts + 2000 and kScts + 3000, and both stay taken.
    Inject(Deliver("1234", "91", "260304050610", "gsm", "0003070202050413880000", "b"));
    EXPECT_TRUE(m_state.store.IsOnlyDaemonTimeStamp(kScts + 2000));
    EXPECT_TRUE(m_state.store.IsOnlyDaemonTimeStamp(kScts + 3000));
    auto joined = Kept(5000);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->m_text, u"ab");
}

TEST_F(Reception, TheTestHarnessModeKeepsWhatNobodyListensFor)
{
    RegUtil::SetDword(HKEY_CURRENT_USER, u"Software\\Mivrel", u"RunWmaTck", 1, 1);
    m_state.relay.SetWaitForTests(10000);
    // WaitForEvent blocks until an SMS for its port arrives, so it runs on a thread of its own
    // while this one injects.
    std::thread relay([&] { EXPECT_EQ(m_state.relay.WaitForEvent(6000), WAIT_OBJECT_0); });
    // The SMS must not go out before the relay waits on port 6000, or it could arrive with nobody
    // waiting for it. GetPort shows when that point is reached.
    ASSERT_TRUE(platform::testsupport::WaitUntil(
        [&] { return m_state.relay.GetPort() == 6000; }, std::chrono::seconds(10)));
    Inject(Deliver("1234", "91", "260304050607", "gsm", "050417700000", "relay"));
    // After the join the relay has finished with this SMS, and its index can be compared with the
    // slot in the store. The header's 0x1770 is port 6000.
    relay.join();
    EXPECT_EQ(m_state.relay.GetIndex(), m_state.store.FindSmsMsgByDstPort(6000));
    EXPECT_TRUE(m_state.store.IsOnlyDaemonTimeStamp(kScts));
}

} // namespace
