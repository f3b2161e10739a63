// Sending SMS from the port over the radio to mivrel-cellnet on 127.0.0.1: the SUBMIT PDUs the
// network captured, read by an independent decoder (python3-gammu and the alphabet of the GSM
// standard), the national retry, the
// failures that end in event 4, and the segment counts and refusals before a thread starts.
#include "wbx/src/QMWirelessMessaging.h"
#include "wbx/src/RilMsgSender.h"
#include "wbx/src/tests/WmaEventRecorder.h"

#include "platform/radio/CellConfig.h"
#include "platform/radio/CellControl.h"
#include "platform/radio/CellNetwork.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Debug.h"
#include "platform/win/Utf.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using platform::radio::CellControl;
using platform::radio::CellNetwork;
using platform::testsupport::TestDeviceRoot;

// Each test gets its own device root, network and open connection. SendText drives one message to
// its outcome, while Sent and Decoded look at what reached the network, and Script sets up how the
// network answers.
class SmsSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_network.Listening());
        m_network.Start();
        // The configuration carries the network's port, so the network has to be up first. The
        // number given here is the one at the front of the captured SUBMIT lines.
        ASSERT_TRUE(
            platform::radio::WriteCellConfig({ "127.0.0.1", m_network.Port(), "+4911111", "" }));
        // Recording starts before the module does, so no event of it can be missed.
        RecordWmaEvents();
        WMA_SMS_Module_Init();
        const std::string client = "sms://+4912345";
        ASSERT_EQ(QmWmaOpen(client.data(), static_cast<int32_t>(client.size()), &m_handle), 0);
    }

    // Sends and waits for the outcome's event: "AMWmaEventPost <kind> <handle> 0".
    std::string SendText(const std::string& url, const std::u16string& text)
    {
        // The message only points into url and text, and its fields are not const, hence the
        // casts.
        QmtWmaMessage m {};
        m.type = QM_WMA_MESSAGE_TEXT;
        m.address = const_cast<char*>(url.data());
        m.addressLength = static_cast<int32_t>(url.size());
        m.text = const_cast<char16_t*>(text.data());
        m.textLength = static_cast<int32_t>(text.size());
        // Counted before the thread starts: a quick failure may post before the call returns.
        const std::size_t before = WmaEvents().Calls().size();
        const int32_t started = QmWmaSendMessage(m_handle, &m);
        // A refusal is returned by the call itself, so waiting for an event would only run into
        // the timeout.
        if (started != 0)
            return "refused " + std::to_string(started);
        if (!WmaEvents().WaitFor("AMWmaEventPost", before + 1, 10000))
            return "no event";
        // The last event belongs to this message as long as a test sends one at a time.
        return WmaEvents().Calls().back();
    }
    std::vector<std::string> Sent()
    {
        CellControl control("127.0.0.1", m_network.Port());
        return control.Sent();
    }
    std::string Script(const std::string& line)
    {
        CellControl control("127.0.0.1", m_network.Port());
        return control.Request("SCRIPT " + line);
    }
    // The decoder's lines for the captured PDUs.
    std::vector<std::string> Decoded()
    {
        std::string input;
        // The PDU is the last field of a captured line; the decoder gets one per line on its
        // input.
        for (const std::string& line : Sent())
            input += line.substr(line.rfind(' ') + 1) + "\n";
        const auto result = platform::testsupport::RunCommand(
            { "/usr/bin/python3", std::string(MIVREL_SOURCE_DIR_TESTS) + "/decode_submits.py" },
            input);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        std::vector<std::string> lines;
        std::istringstream in(result.output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static std::string Hex(const std::u16string& text)
    {
        static const char kDigits[] = "0123456789abcdef";
        std::string hex;
        // Hex of the UTF-8 bytes, as in the decoder's "text" lines: "a" gives 61. The unsigned
        // type keeps the shift within the digit table for bytes from 0x80 up.
        for (unsigned char c : ToUtf8(text)) {
            hex.push_back(kDigits[c >> 4]);
            hex.push_back(kDigits[c & 15]);
        }
        return hex;
    }
    std::string Event(int kind) const
    {
        return "AMWmaEventPost " + std::to_string(kind) + " " + std::to_string(m_handle) + " 0";
    }

    TestDeviceRoot m_root;
    CellNetwork m_network;
    int32_t m_handle = 0;
};

TEST_F(SmsSend, ALongGsmTextLeavesTwoSubmitsThatAnIndependentDecoderReassembles)
{
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    // Takes the place of one letter, so the 200 characters need 201 septets.
    text[100] = u'{'; // an extension character: two septets, never split from its escape
    ASSERT_EQ(SendText("sms://+4912345:5000", text), Event(AM_WMA_EVENT_MESSAGE_SENT));
    // 21 + 180 = 201 characters, again too long for one SUBMIT.
    const std::u16string second = u"and another long one " + std::u16string(180, u'x');
    ASSERT_EQ(SendText("sms://+4912345:5000", second), Event(AM_WMA_EVENT_MESSAGE_SENT));

    const std::vector<std::string> lines = Decoded();
    // Two messages of two parts give four lines for the PDUs, followed by one line of joined text
    // for each message.
    ASSERT_EQ(lines.size(), 6u);
    // number, type of address, coding, port, reference, part
    for (int i = 0; i < 4; ++i) {
        std::istringstream in(lines[static_cast<std::size_t>(i)]);
        std::string number, toa, coding, port, reference, part;
        in >> number >> toa >> coding >> port >> reference >> part;
        EXPECT_EQ(number, "+4912345");
        EXPECT_EQ(toa, "91");
        EXPECT_EQ(coding, "Default_No_Compression");
        EXPECT_EQ(port, "5000");
        EXPECT_EQ(reference, i < 2 ? "1" : "2"); // one reference per message of the process
        EXPECT_EQ(part, i % 2 ? "2/2" : "1/2");
    }
    EXPECT_EQ(lines[4], "text " + Hex(text));
    EXPECT_EQ(lines[5], "text " + Hex(second));
}

TEST_F(SmsSend, AnAnswerThatComesBeforeTheRadioReturnsTheCommandIsNotLost)
{
    ASSERT_EQ(Script("answer-first 1"), "OK");
    // If the early answer were lost, the segment would fail after this wait, well before SendText
    // gives up, and the test would see the error event rather than "no event".
    RilMsgSender::SetResultWaitForTests(2000);
    // With the port in each header, 300 characters do not fit two parts, so three answers have to
    // be matched.
    EXPECT_EQ(SendText("sms://+4912345:5000", std::u16string(300, u'a')),
        Event(AM_WMA_EVENT_MESSAGE_SENT));
    EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(SmsSend, ANationalNumberRefusedOnceIsSentAgainWithTheOtherAddressType)
{
    ASSERT_EQ(Script("refuse-type 0"), "OK");
    // The refused first try posts no outcome of its own: the sender tries the other address type
    // and reports success.
    ASSERT_EQ(SendText("sms://0301234", u"hallo"), Event(AM_WMA_EVENT_MESSAGE_SENT));
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    // Both tries are captured, the refused one too, so Decoded can compare their address types.
    EXPECT_EQ(sent[0].substr(0, 22), "SUBMIT +4911111 error ");
    EXPECT_EQ(sent[1].substr(0, 19), "SUBMIT +4911111 ok ");
    const std::vector<std::string> lines = Decoded();
    EXPECT_EQ(lines[0].substr(0, 11), "0301234 81 "); // unknown type
    EXPECT_EQ(lines[1].substr(0, 11), "0301234 A1 "); // national
}

TEST_F(SmsSend, ANationalNumberIsNotSentAgainOnceASegmentWentOut)
{
    ASSERT_EQ(Script("error 81000448 1 1"), "OK"); // the second segment fails
    // 200 characters make two segments. The first is accepted, so sending the message again would
    // deliver that part twice; the count of 2 below shows that no retry followed.
    EXPECT_EQ(SendText("sms://0301234", std::u16string(200, u'a')), Event(AM_WMA_EVENT_IO_ERROR));
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].substr(0, 22), "SUBMIT +4911111 error ");
}

TEST_F(SmsSend, RadioErrorsSilenceAndAMissingRadioEndInEventFour)
{
    const std::string failed = Event(AM_WMA_EVENT_IO_ERROR);
    // A '+' number is not retried.
    ASSERT_EQ(Script("error 81000448 1"), "OK");
    // One captured SUBMIT shows that the failure is final at the first try.
    EXPECT_EQ(SendText("sms://+4912345", u"x"), failed);
    EXPECT_EQ(Sent().size(), 1u);

    // A segment the radio never answers fails after the result wait.
    RilMsgSender::SetResultWaitForTests(200);
    // The wait was cut to 200 above so that the silence is over long before SendText's own limit
    // of 10000.
    ASSERT_EQ(Script("silent 1"), "OK");
    EXPECT_EQ(SendText("sms://+4912345", u"x"), failed);

    // No radio on any index: Java is told all the same.
    TestDeviceRoot unattached;
    // Capturing only around this one send keeps the output of the earlier cases out of the trace.
    platform::win::StartDebugCapture();
    // The send is still accepted and the failure arrives as an event, not as a refusal.
    EXPECT_EQ(SendText("sms://+4912345", u"x"), failed);
    const std::string trace = ToUtf8(platform::win::CapturedDebugOutput());
    platform::win::StopDebugCapture();
    // Index 15 in the trace shows that the search for a radio went on that far before giving up.
    EXPECT_NE(trace.find("RIL_Initialize(15) failed"), std::string::npos) << trace;
    EXPECT_NE(
        trace.find("msgSender constructor failed, caught RIL_Initialize failed"), std::string::npos)
        << trace;
}

TEST_F(SmsSend, SegmentCountsAndRefusalsBeforeAnythingIsSent)
{
    // Port -1 stands for an address without one. A single SMS holds 160 septets; a port header of
    // 7 bytes takes 8 of them, which leaves 152. The euro sign needs two septets, so 80 of them
    // fill one SMS. Cyrillic takes two bytes a character: 70 fill 140 bytes, and in a split
    // message a part of 133 bytes holds 66, so 133 characters need a third part.
    struct Case {
        int type;
        std::u16string text;
        int32_t bytes;
        int32_t port;
        int32_t segments;
    } cases[] = {
        { QM_WMA_MESSAGE_TEXT, std::u16string(160, u'a'), 0, -1, 1 },
        { QM_WMA_MESSAGE_TEXT, std::u16string(161, u'a'), 0, -1, 2 },
        { QM_WMA_MESSAGE_TEXT, std::u16string(152, u'a'), 0, 5000, 1 },
        { QM_WMA_MESSAGE_TEXT, std::u16string(153, u'a'), 0, 5000, 2 },
        { QM_WMA_MESSAGE_TEXT, std::u16string(80, u'\u20AC'), 0, -1, 1 }, // 160 septets
        { QM_WMA_MESSAGE_TEXT, std::u16string(81, u'\u20AC'), 0, -1, 2 },
        { QM_WMA_MESSAGE_TEXT, std::u16string(70, u'\u0416'), 0, -1, 1 },
        { QM_WMA_MESSAGE_TEXT, std::u16string(71, u'\u0416'), 0, -1, 2 },
        { QM_WMA_MESSAGE_TEXT, std::u16string(133, u'\u0416'), 0, -1, 3 },
        { QM_WMA_MESSAGE_TEXT, u"", 0, -1, 1 },
        { QM_WMA_MESSAGE_BINARY, u"", 1330, -1, 10 },
        { QM_WMA_MESSAGE_BINARY, u"", 1331, -1, 11 },
    };
    // Sized for the largest binary case; the smaller one passes a shorter length. At 133 bytes a
    // part, 1330 bytes make exactly 10 parts and one more byte starts the eleventh.
    std::vector<uint8_t> payload(1331, 7);
    for (Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.text.substr(0, 3)) + " " + std::to_string(c.text.size()) + " "
            + std::to_string(c.bytes) + " port " + std::to_string(c.port));
        QmtWmaMessage m {};
        m.type = c.type;
        m.text = c.text.data();
        m.textLength = static_cast<int32_t>(c.text.size());
        m.payload = payload.data();
        m.payloadLength = c.bytes;
        // The count has to be the same whether the port is passed directly or taken from the URL.
        EXPECT_EQ(WmaNumberOfSegments(&m, c.port), c.segments);
        const std::string url = c.port < 0 ? "sms://+1" : "sms://+1:" + std::to_string(c.port);
        EXPECT_EQ(QmWmaNumberOfSegmentsByUrl(url.data(), static_cast<int32_t>(url.size()), &m),
            c.segments);
    }
    // The euro sign belongs to the alphabet through its escape, so it does not force a text into
    // the two-byte coding as the Cyrillic letter does.
    EXPECT_TRUE(WmaIsGsmDefaultAlphabet(u'\u20AC'));
    EXPECT_TRUE(WmaIsGsmDefaultAlphabet(0));
    EXPECT_FALSE(WmaIsGsmDefaultAlphabet(u'\u0416'));

    QmtWmaMessage big {};
    big.type = QM_WMA_MESSAGE_BINARY;
    big.payload = payload.data();
    big.payloadLength = 1331;
    // The same 11-part message is used for each address, so the order of the checks shows: port
    // 2948 gives -1 and the malformed URL -4, although the size alone would give -5.
    for (const auto& [url, result] : { std::pair<std::string, int32_t> { "sms://+1", -5 },
             { "sms://+1:2948", -1 }, { "sms:+1", -4 } }) {
        SCOPED_TRACE(url);
        big.address = const_cast<char*>(url.data());
        big.addressLength = static_cast<int32_t>(url.size());
        EXPECT_EQ(QmWmaSendMessage(m_handle, &big), result);
    }
    EXPECT_EQ(QmWmaSendMessage(m_handle + 1, &big), -4);
    EXPECT_EQ(QmWmaNumberOfSegments(m_handle + 1, &big), -4);
    EXPECT_EQ(QmWmaNumberOfSegments(m_handle, &big), 11);
    const std::string http = "http://x";
    // A URL of another scheme gives a count of 0, not a negative code.
    EXPECT_EQ(QmWmaNumberOfSegmentsByUrl(http.data(), 8, &big), 0);
    // None of the refused messages above reached the network.
    EXPECT_TRUE(Sent().empty());
}

} // namespace
