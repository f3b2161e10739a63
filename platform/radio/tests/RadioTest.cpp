// The radio interface over mivrel-cellnet on 127.0.0.1: submits answered and delivered to the
// addressed handset, the network's scripted failures as the result callback sees them, and the
// device tool sending to a handset and listing what handsets sent.
#include "platform/radio/CellConfig.h"
#include "platform/radio/CellControl.h"
#include "platform/radio/CellNetwork.h"
#include "platform/radio/RadioServices.h"
#include "platform/radio/Ril.h"
#include "platform/radio/SmsPdu.h"

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace platform::radio;
using platform::testsupport::TestDeviceRoot;

// What one radio link's callbacks saw.
struct Callbacks {
    // Guards both vectors, which the callbacks fill from a link's thread while the test waits on
    // changed.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<HRESULT, HRESULT>> results; // command id, S_OK or the error
    std::vector<RILMESSAGE> delivered;

    // Static because the radio takes plain functions; the Callbacks object travels as the
    // DWORD_PTR handed to RIL_Initialize.
    static void Result(DWORD code, HRESULT command, const void* data, DWORD size, DWORD_PTR self)
    {
        auto* c = reinterpret_cast<Callbacks*>(self);
        HRESULT error = S_OK;
        if (code == RIL_RESULT_ERROR && data && size == sizeof error)
            std::memcpy(&error, data, sizeof error);
        std::lock_guard<std::mutex> hold(c->lock);
        c->results.emplace_back(command, code == RIL_RESULT_OK ? S_OK : error);
        c->changed.notify_all();
    }
    static void Notify(DWORD code, const void* data, DWORD, DWORD_PTR self)
    {
        auto* c = reinterpret_cast<Callbacks*>(self);
        std::lock_guard<std::mutex> hold(c->lock);
        // Only this code has data cast to a RILMESSAGE, and the message is copied so that it can
        // be read after the callback returns. Other notifications just wake the waiter.
        if (code == RIL_NOTIFY_MESSAGE)
            c->delivered.push_back(*static_cast<const RILMESSAGE*>(data));
        c->changed.notify_all();
    }
    // Both counts are lower bounds, so 0 means that kind does not matter. Returns false if they
    // are not reached within 10 seconds.
    bool WaitFor(std::size_t results, std::size_t delivered)
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10),
            [&] { return this->results.size() >= results && this->delivered.size() >= delivered; });
    }
};

class Radio : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port has to be known before it is written to the configuration, and the
        // configuration has to be in the root before a test opens a link. The handset is +4911111
        // and its service centre +4917000.
        ASSERT_TRUE(m_network.Listening());
        m_network.Start();
        ASSERT_TRUE(WriteCellConfig({ "127.0.0.1", m_network.Port(), "+4911111", "+4917000" }));
    }
    HRIL Open(DWORD index = 1)
    {
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; after a failure the caller may get a null handle.
        HRIL ril = nullptr;
        EXPECT_EQ(RIL_Initialize(index, Callbacks::Result, Callbacks::Notify, RIL_NCLASS_MESSAGE,
                      reinterpret_cast<DWORD_PTR>(&m_callbacks), &ril),
            S_OK);
        return ril;
    }
    std::string Script(const std::string& line)
    {
        CellControl control("127.0.0.1", m_network.Port());
        return control.Request("SCRIPT " + line);
    }

    // Outlives the root, whose end closes the links and joins their callback threads.
    Callbacks m_callbacks;
    TestDeviceRoot m_root;
    // Declared last and so destroyed first: the network is gone before the root ends the links.
    CellNetwork m_network;
};

// A submit of `text` (ASCII, GSM) with the given header, to `number` typed `type`.
RILMESSAGE Submit(const std::string& number, DWORD type, const std::vector<uint8_t>& header,
    const std::string& text)
{
    // Zeroed, so the address copied below keeps a NUL after its last digit.
    RILMESSAGE m {};
    m.cbSize = sizeof m;
    m.dwType = RIL_MSGTYPE_OUT_SUBMIT;
    auto& out = m.msgOutSubmit;
    out.raDestAddress.dwType = type;
    out.raDestAddress.dwNumPlan = RIL_NUMPLAN_TELEPHONE;
    for (std::size_t i = 0; i < number.size(); ++i)
        out.raDestAddress.wszAddress[i] = static_cast<char16_t>(number[i]);
    out.rmdDataCoding.dwAlphabet = RIL_DCSALPHABET_DEFAULT;
    out.cbHdrLength = static_cast<DWORD>(header.size());
    if (!header.empty())
        std::memcpy(out.rgbHdr, header.data(), header.size());
    // Every character of text must have septets, as the result is dereferenced unchecked.
    const auto septets = GsmSeptets(std::u16string(text.begin(), text.end()));
    const auto packed = PackSeptets(*septets);
    // Counts septets, not bytes: "Hello @ 1" is 9 septets packed into 8 bytes.
    out.cchMsgLength = static_cast<DWORD>(septets->size());
    std::memcpy(out.rgbMsg, packed.data(), packed.size());
    return m;
}

TEST_F(Radio, ASubmitIsAnsweredAndDeliveredToTheAddressedHandset)
{
    HRIL ril = Open();
    ASSERT_TRUE(ril);
    // One link per index: the second opener of index 1 is refused, index 2 is free.
    HRIL second = nullptr;
    EXPECT_EQ(RIL_Initialize(1, nullptr, nullptr, 0, 0, &second), RIL_E_OPNOTALLOWED);
    EXPECT_EQ(RIL_Initialize(2, nullptr, nullptr, 0, 0, &second), S_OK);
    EXPECT_EQ(RIL_Deinitialize(second), S_OK);

    // Destination port 0x1388 is 5000, source port 0. There is no UDHL byte in front, as in
    // SmsUserData::header.
    const std::vector<uint8_t> ports { 0x05, 0x04, 0x13, 0x88, 0x00, 0x00 };
    // Addressed to the handset's own number, so one link sees both the answer and the delivery.
    // '@' is septet 0 in the default alphabet, which would cut the text short if anything took it
    // for a terminator.
    const RILMESSAGE m = Submit("+4911111", RIL_ADDRTYPE_INTERNATIONAL, ports, "Hello @ 1");
    // A positive return is the command's id and only says it was accepted; the outcome comes later
    // through Result under the same id.
    const HRESULT command = RIL_SendMsg(ril, &m, 0);
    ASSERT_GT(command, 0);
    ASSERT_TRUE(m_callbacks.WaitFor(1, 1));
    EXPECT_EQ(m_callbacks.results[0], std::make_pair(command, S_OK));
    const auto& in = m_callbacks.delivered[0].msgInDeliver;
    EXPECT_EQ(m_callbacks.delivered[0].dwType, RIL_MSGTYPE_IN_DELIVER);
    // The '+' is not part of the delivered digits; the international type checked next stands for
    // it.
    EXPECT_EQ(std::u16string(in.raOrigAddress.wszAddress), u"4911111");
    EXPECT_EQ(in.raOrigAddress.dwType, RIL_ADDRTYPE_INTERNATIONAL);
    EXPECT_EQ(in.rmdDataCoding.dwAlphabet, RIL_DCSALPHABET_DEFAULT);
    EXPECT_EQ(std::vector<uint8_t>(in.rgbHdr, in.rgbHdr + in.cbHdrLength), ports);
    EXPECT_EQ(in.cchMsgLength, 9u);
    // 9 septets are 63 bits, so 8 bytes hold the whole text.
    EXPECT_EQ(std::memcmp(in.rgbMsg, m.msgOutSubmit.rgbMsg, 8), 0);
    EXPECT_GE(in.stSCReceiveTime.wYear, 2024);

    CellControl control("127.0.0.1", m_network.Port());
    const auto sent = control.Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The PDU starts with 00 for no service-centre address, then 41: 0x01 for a submit plus 0x40
    // for the header.
    EXPECT_EQ(sent[0].rfind("SUBMIT +4911111 ok 0041", 0), 0u) << sent[0];
    EXPECT_EQ(RIL_Deinitialize(ril), S_OK);
    EXPECT_EQ(RIL_SendMsg(ril, &m, 0), E_HANDLE);
}

TEST_F(Radio, ScriptedFailuresReachTheResultCallback)
{
    HRIL ril = Open();
    // The cases below depend on their order: the first submit meets the scripted error, the second
    // is refused for its unknown address type, the third uses up the silence and the fourth goes
    // through.
    ASSERT_EQ(Script("error 81000448 1"), "OK");
    ASSERT_EQ(Script("refuse-type 0"), "OK");
    ASSERT_EQ(Script("silent 1"), "OK");
    struct Case {
        const char* number;
        DWORD type;
        HRESULT expected; // S_OK, an error, or 1: no answer
    } cases[] = {
        { "+491", RIL_ADDRTYPE_INTERNATIONAL, RIL_E_NETWKTEMPFAILURE },
        { "0301234", RIL_ADDRTYPE_UNKNOWN, RIL_E_INVALIDADDRESS },
        { "0301234", RIL_ADDRTYPE_NATIONAL, 1 }, // the silent one
        { "0301234", RIL_ADDRTYPE_NATIONAL, S_OK },
    };
    std::vector<std::pair<HRESULT, HRESULT>> expected;
    for (const Case& c : cases) {
        const RILMESSAGE m = Submit(c.number, c.type, {}, "x");
        const HRESULT command = RIL_SendMsg(ril, &m, 0);
        ASSERT_GT(command, 0);
        // The unanswered command gets no entry, so the final comparison also fails if a result
        // arrives for it.
        if (c.expected != 1)
            expected.emplace_back(command, c.expected);
    }
    ASSERT_TRUE(m_callbacks.WaitFor(expected.size(), 0));
    CellControl control("127.0.0.1", m_network.Port());
    // Three results do not show that the silent submit arrived; this waits until the network has
    // listed all four.
    EXPECT_EQ(control.Request("WAITSENT 4 10000"), "OK");
    // The link is still open and its thread could add to results during the comparison.
    std::lock_guard<std::mutex> hold(m_callbacks.lock);
    EXPECT_EQ(m_callbacks.results, expected);
}

TEST_F(Radio, OpeningFailsWithoutANetworkAndWhenTheNetworkRefuses)
{
    // One refusal is scripted, so the first open fails and the same call then succeeds.
    ASSERT_EQ(Script("refuse-init 1"), "OK");
    HRIL ril = nullptr;
    EXPECT_EQ(RIL_Initialize(1, nullptr, nullptr, 0, 0, &ril), RIL_E_OPNOTALLOWED);
    EXPECT_EQ(RIL_Initialize(1, nullptr, nullptr, 0, 0, &ril), S_OK);
    EXPECT_EQ(RIL_Initialize(16, nullptr, nullptr, 0, 0, &ril), E_INVALIDARG);
    SMS_ADDRESS smsc {};
    EXPECT_EQ(SmsGetSMSC(&smsc), S_OK);
    EXPECT_EQ(std::u16string(smsc.ptsAddress), u"+4917000");
    EXPECT_EQ(smsc.smsatAddressType, SMSAT_INTERNATIONAL);

    // A fresh root takes over from the fixture's and holds no cell configuration, so neither the
    // radio nor the service-centre query has anything to work with.
    TestDeviceRoot unattached;
    EXPECT_EQ(RIL_Initialize(1, nullptr, nullptr, 0, 0, &ril), RIL_E_RADIOUNAVAILABLE);
    EXPECT_EQ(SmsGetSMSC(&smsc), E_FAIL);
}

// Handset B in a process and a device root of its own: attached as +4922222, it exits 0 once an
// SMS from +4911111 reading "from A" has arrived.
MIVREL_TEST_CHILD(handset_b)
{
    Callbacks callbacks; // outlives the root, whose end joins the link's thread
    TestDeviceRoot root;
    // args holds the network's port and the path of the file to write. Each failing stage exits
    // with a code of its own, 2 to 5, so the parent's message shows how far the child got.
    if (!WriteCellConfig({ "127.0.0.1", std::stoi(args.at(0)), "+4922222", "" }))
        return 2;
    HRIL ril = nullptr;
    if (RIL_Initialize(1, Callbacks::Result, Callbacks::Notify, RIL_NCLASS_MESSAGE,
            reinterpret_cast<DWORD_PTR>(&callbacks), &ril)
        != S_OK)
        return 3;
    // Written only once the link is open, because the parent sends as soon as the file exists. The
    // temporary stream closes at the end of the statement.
    std::ofstream(args.at(1)) << "attached\n";
    if (!callbacks.WaitFor(0, 1))
        return 4;
    const auto& in = callbacks.delivered[0].msgInDeliver;
    const auto septets = GsmSeptets(u"from A");
    // Length and bytes are both compared: "from A" is 6 septets, 42 bits, in 6 bytes.
    const bool ok = std::u16string(in.raOrigAddress.wszAddress) == u"4911111"
        && in.cchMsgLength == septets->size()
        && std::vector<uint8_t>(in.rgbMsg, in.rgbMsg + (in.cchMsgLength * 7 + 7) / 8)
            == PackSeptets(*septets);
    RIL_Deinitialize(ril);
    return ok ? 0 : 5;
}

TEST_F(Radio, AnSmsCrossesFromOneHandsetToAnotherInItsOwnProcess)
{
    HRIL ril = Open();
    const std::string attached = m_root.Path() + "/b-attached";
    platform::testsupport::ChildProcess b(
        "handset_b", { std::to_string(m_network.Port()), attached });
    // Without this wait the submit could reach the network before +4922222 is attached.
    ASSERT_TRUE(platform::testsupport::WaitUntil([&] { return std::ifstream(attached).good(); }));
    const RILMESSAGE m = Submit("+4922222", RIL_ADDRTYPE_INTERNATIONAL, {}, "from A");
    ASSERT_GT(RIL_SendMsg(ril, &m, 0), 0);
    // Longer than the child's own 10-second wait, so a message that never arrives shows as exit
    // code 4 and not as a timeout here.
    EXPECT_EQ(b.Wait(std::chrono::seconds(20)), 0);
}

TEST_F(Radio, TheDeviceToolSendsATextToAHandsetAndListsWhatHandsetsSent)
{
    HRIL ril = Open();
    const std::string network = "127.0.0.1:" + std::to_string(m_network.Port());
    // 200 septets exceed the 152 that fit beside the port element, so by SegmentText's sums the
    // text goes as 146 and 54.
    const std::string text(200, 'a');
    auto result = platform::testsupport::RunCommand({ MIVREL_CELLNET_TOOL, "send", "--network",
        network, "--to", "+4911111", "--from", "+4922222", "--port", "5000", text });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "OK 2\n");
    ASSERT_TRUE(m_callbacks.WaitFor(0, 2));
    int septets = 0;
    for (int part = 0; part < 2; ++part) {
        const auto& in = m_callbacks.delivered[static_cast<std::size_t>(part)].msgInDeliver;
        EXPECT_EQ(std::u16string(in.raOrigAddress.wszAddress), u"4922222");
        // 16-bit ports 5000 -> 0, then 8-bit concatenation: one reference, two parts.
        const std::vector<uint8_t> header(in.rgbHdr, in.rgbHdr + in.cbHdrLength);
        ASSERT_EQ(header.size(), 11u);
        // The reference may be any value, so header[8] is compared with itself; the other eight
        // bytes are fixed.
        EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.begin() + 9),
            (std::vector<uint8_t> { 0x05, 0x04, 0x13, 0x88, 0, 0, 0x00, 0x03, header[8] }));
        EXPECT_EQ(header[9], 2);
        EXPECT_EQ(header[10], part + 1);
        septets += static_cast<int>(in.cchMsgLength);
    }
    // The parts together carry the whole text, wherever the cut fell.
    EXPECT_EQ(septets, 200);

    // No handset is attached as +4922222 here, yet the network answers the submit with ok and
    // lists it.
    const RILMESSAGE m = Submit("+4922222", RIL_ADDRTYPE_INTERNATIONAL, {}, "hi");
    ASSERT_GT(RIL_SendMsg(ril, &m, 0), 0);
    result = platform::testsupport::RunCommand(
        { MIVREL_CELLNET_TOOL, "sent", "--network", network, "--wait", "1" });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.rfind("SUBMIT +4911111 ok ", 0), 0u) << result.output;
    result = platform::testsupport::RunCommand(
        { MIVREL_CELLNET_TOOL, "send", "--network", network, "--to", "+4933333", "x" });
    // Nor is one attached as +4933333, and for a send to it the tool reports failure through its
    // exit code.
    EXPECT_EQ(result.exitCode, 1);
}

} // namespace
