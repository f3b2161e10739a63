// Sending SMS from the messaging natives: the segment counts they ask for before a send, and
// QmWmaSendMessage, which hands the message to a RilMsgSenderThread of its own. The thread
// sends through a RilMsgSender, retries a national number once with the other address type
// when no segment went out, and tells Java the outcome as event 1 (sent) or 4 (failed).
#include "wbx/src/QMWirelessMessaging.h"

#include "utils/CJavaThread.h"
#include "utils/Exceptions.h"
#include "utils/Gsm7BitCodec.h"
#include "utils/LogRecord.h"
#include "utils/SmsUserData.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "wbx/src/QmPushRegistry_Sms.h"
#include "wbx/src/RilMsgSender.h"

#include <string>
#include <vector>

namespace {

// The limit is inclusive: QmWmaSendMessage lets a message of 10 segments through and refuses one
// of 11.
constexpr int32_t kMaxSegments = 10;
constexpr char16_t kLastGsmCodeUnit = 8364; // the euro sign

// Carries one outgoing message to the radio and reports its outcome. It owns copies of the number,
// text and payload, so the caller's buffers are not needed once QmWmaSendMessage has returned.
class RilMsgSenderThread final : public CJavaThread {
public:
    RilMsgSenderThread(int32_t handle, std::u16string number, int32_t port, bool binary,
        int32_t length, std::u16string text, std::vector<BYTE> payload)
        : CJavaThread("RilMsgSenderThread", 4096, true)
        , m_handle(handle)
        , m_number(std::move(number))
        , m_port(port)
        , m_binary(binary)
        , m_length(length)
        , m_text(std::move(text))
        , m_payload(std::move(payload))
    {
    }

    void Run() override
    {
        HRESULT result = E_FAIL;
        try {
            RilMsgSender sender;
            int accepted = 0;
            // The count in accepted decides about the retry: a failure with accepted at 0 and a
            // number starting with 0 is tried again, while a failure with accepted at 2 stands,
            // because two segments have already gone out.
            result = sender.SendMsg(
                m_number, m_port, m_binary, m_length, m_payload.data(), m_text.c_str(), &accepted);
            // Once a segment went out the number was right: a retry would send it twice.
            if (FAILED(result) && !m_number.empty() && m_number[0] == u'0' && accepted == 0) {
                TraceA(kTraceWarn, "RilMsgSenderThread::run", __LINE__, 1, 1,
                    "SendMsg in national region fail !! retry again.");
                // This result replaces the first one, so a second failure is final and a success
                // hides the earlier failure from Java.
                result = sender.SendMsg(
                    m_number, m_port, m_binary, m_length, m_payload.data(), m_text.c_str());
            }
        } catch (const HresultException& e) {
            LogRecord record(kTraceError, "RilMsgSenderThread::run", __LINE__, __FILE__);
            record << "msgSender constructor failed, caught " << e.GetMessage();
            result = e.GetCode();
        }
        // The sender went out of scope with the try block, so it is destroyed before the event is
        // posted. The handle serves only as a number here; the thread does not look the connection
        // up again.
        if (FAILED(result)) {
            TraceA(kTraceError, "RilMsgSenderThread::run", __LINE__, 1, 1,
                "AMWmaEventPost(%d, AM_WMA_EVENT_IO_ERROR)", m_handle);
            WmaPostEvent(AM_WMA_EVENT_IO_ERROR, m_handle);
        } else {
            WmaPostEvent(AM_WMA_EVENT_MESSAGE_SENT, m_handle);
        }
    }
    void finalize() override { }

private:
    int32_t m_handle;
    std::u16string m_number;
    int32_t m_port;
    bool m_binary;
    // Bytes for a binary message, UTF-16 units for text; it counts whichever of m_payload and
    // m_text is filled.
    int32_t m_length;
    std::u16string m_text;
    std::vector<BYTE> m_payload;
};

// Turns a parse failure into a log record and false, so the callers can answer with an error code.
// The length is explicit because the address text is not terminated.
bool ParseLogged(const char* function, const char* url, int32_t length, ConnectionUrl& parsed)
{
    const std::u16string text = Utf8ToWString(url, length);
    try {
        parsed.Parse(text);
        return true;
    } catch (const HresultException& e) {
        LogRecord record(kTraceError, function, __LINE__, __FILE__);
        record << "connUrl.Parse(" << text << ") failed, caught " << e.GetMessage();
        return false;
    }
}

// Reads the leading digits of a port text. An empty text gives -1, meaning no port; "5000" gives
// 5000, "50x" stops at the x and gives 50, and a text without a leading digit gives 0.
int32_t PortValue(const std::u16string& text)
{
    if (text.empty())
        return -1;
    int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        // The 64-bit product cannot overflow, because value never exceeds INT32_MAX before the
        // multiplication; longer numbers stay at that cap.
        value = std::min<int64_t>(value * 10 + (c - u'0'), INT32_MAX);
    }
    return static_cast<int32_t>(value);
}

} // namespace

bool WmaIsGsmDefaultAlphabet(char16_t c)
{
    return c <= kLastGsmCodeUnit && Gsm7BitCodecImpl::Instance().IsCompatible(c);
}

int32_t WmaNumberOfSegments(const QmtWmaMessage* message, int32_t port)
{
    const bool binary = message->type == QM_WMA_MESSAGE_BINARY;
    const int32_t length = binary ? message->payloadLength : message->textLength;
    // The count of 16-bit references; GSM text in septets, so that what the sender splits
    // never needs more segments than the natives were told.
    SmsSegmentRecord record;
    // Binary data is counted by length alone, so an empty text is passed for it, as it is for a
    // null text pointer.
    SmsSegmentInfo(
        record, port, binary, length, binary || !message->text ? u"" : message->text, true);
    return record.segmentCount;
}

int32_t QmWmaNumberOfSegments(int32_t handle, const QmtWmaMessage* message)
{
    int32_t port = 0;
    if (!WmaFindConnectionPort(handle, port)) {
        TraceA(kTraceWarn, "QmWmaNumberOfSegments", __LINE__, 1, 1,
            "QM_WMA_ERROR_IO_ERROR: cannot find qmHandle %d", handle);
        return QM_WMA_ERROR_IO_ERROR;
    }
    return WmaNumberOfSegments(message, port);
}

int32_t QmWmaNumberOfSegmentsByUrl(const char* url, int32_t urlLength, const QmtWmaMessage* message)
{
    ConnectionUrl parsed;
    if (!ParseLogged("QmWmaNumberOfSegmentsByUrl", url, urlLength, parsed))
        return -1;
    if (parsed.m_scheme != u"sms")
        return 0;
    // A URL without a port passes -1 on to the count.
    return WmaNumberOfSegments(message, PortValue(parsed.m_port));
}

int32_t QmWmaSendMessage(int32_t handle, const QmtWmaMessage* message)
{
    int32_t localPort = 0;
    // The lookup only proves that the handle is open; the port used from here on is the
    // destination's, taken from the message address.
    if (!WmaFindConnectionPort(handle, localPort)) {
        TraceA(kTraceWarn, "QmWmaSendMessage", __LINE__, 1, 1,
            "QM_WMA_ERROR_IO_ERROR: cannot find qmHandle %d", handle);
        return QM_WMA_ERROR_IO_ERROR;
    }
    ConnectionUrl parsed;
    if (!ParseLogged("QmWmaSendMessage", message->address, message->addressLength, parsed))
        return QM_WMA_ERROR_IO_ERROR;
    const int32_t port = PortValue(parsed.m_port);
    // Only a port written in the address is checked; -1 stands for none.
    if (port != -1 && WmaRestrictedPortCheck(port))
        return QM_WMA_ERROR_NOT_PERMITTED;
    if (WmaNumberOfSegments(message, port) > kMaxSegments)
        return QM_WMA_ERROR_TOO_MANY_SEGMENTS;

    const bool binary = message->type == QM_WMA_MESSAGE_BINARY;
    const int32_t length = binary ? message->payloadLength : message->textLength;
    std::u16string text;
    std::vector<BYTE> payload;
    if (binary && length > 0)
        payload.assign(message->payload, message->payload + length);
    else if (!binary && length > 0)
        text.assign(message->text, static_cast<std::size_t>(length));
    // The thread object must outlive this call, hence the bare pointer: it is deleted here only if
    // the start throws, and not touched again after a successful start.
    auto* thread = new RilMsgSenderThread(
        handle, parsed.m_host, port, binary, length, std::move(text), std::move(payload));
    try {
        thread->start(CJavaThread::kStartResumed);
    } catch (const HresultException& e) {
        delete thread; // never started: nothing else holds it
        LogCaught("QmWmaSendMessage", e);
        return QM_WMA_ERROR_IO_ERROR;
    }
    return 0;
}
