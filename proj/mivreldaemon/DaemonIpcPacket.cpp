// The daemon's local protocol; see DaemonIpcPacket.h.
#include "proj/mivreldaemon/DaemonIpcPacket.h"

#include "platform/win/Errors.h"
#include "platform/win/Sync.h"
#include "proj/mivreldaemon/MixedSmsSendApi.h"
#include "qzc/src/TextFields.h"
#include "utils/DataInputStream.h"
#include "utils/DataOutputStream.h"
#include "utils/Exceptions.h"
#include "utils/LogRecord.h"
#include "utils/OutputStreams.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "wbx/src/QmPushRegistry_Sms.h"

#include <memory>

namespace {

// Serves the requests of one connection. ProcessPacket reads the connection type byte and passes
// the streams to HandleSms or HandleWmaNciTck, which read a command byte and its fields and write
// the reply through a buffer. A message is copied out of the shared store, written and flushed,
// and only then removed, so a write that throws leaves it in the store.
constexpr BYTE kTckSuccess = 0;
constexpr BYTE kTckFailure = 255;

HWND WindowOfWord(int32_t word)
{
    // The step through uint32_t keeps the upper half of a 64-bit handle zero. Widened directly, a
    // word with its top bit set would be sign-extended: -1 gives 0xFFFFFFFF here, not
    // 0xFFFFFFFFFFFFFFFF.
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(static_cast<uint32_t>(word)));
}

// The fields every message reply carries after its status: sender, kind, time, payload.
void WriteMessage(IDataOutputStream& out, const SmsMsg& msg)
{
    std::string sender;
    WStringToAcpString(u"sms://" + msg.m_sender, sender);
    out.WriteString(sender);
    out.WriteBool(msg.m_binary);
    out.WriteInt64(msg.m_timeStamp);
    const ByteArray payload = msg.GetPayloadBytes();
    out.WriteInt(payload.GetSize());
    // An empty payload goes out as the count 0 alone.
    if (payload.GetSize() != 0)
        out.WriteFully(payload.GetData(), payload.GetSize());
}

// The port of a relay URL: the leading digits of its port part, 0 when it has none.
int32_t RelayPort(const ConnectionUrl& url) { return DecimalPrefixValueW(url.m_port); }

// The caller passes its own name because __LINE__ here is this helper's, whoever calls it.
void LogCaughtIn(const char* function, const std::u16string& description)
{
    LogRecord(kTraceError, function, __LINE__, __FILE__) << "Caught " << description;
}

} // namespace

ByteArray ReadDaemonByteArray(IDataInputStream& in)
{
    const int count = in.ReadInt();
    // The limit itself is allowed: 1048576 passes, 1048577 and -1 throw. Throwing ends the
    // connection, which is needed because the bytes after the count stay unread and the next
    // request could not be found among them.
    if (count < 0 || count > kMaxDaemonPayloadBytes) {
        TraceA(kTraceError, "ReadDaemonByteArray", __LINE__, 1, 1,
            "byte array count=%d is out of range 0..%d", count, kMaxDaemonPayloadBytes);
        ThrowIOException(nullptr, u"invalid arg", E_INVALIDARG);
    }
    ByteArray bytes;
    bytes.Resize(count);
    if (count != 0)
        in.ReadFully(bytes.GetData(), count);
    return bytes;
}

int DaemonIpcPacketProcessor::ProcessPacket(IInputStream& in, IOutputStream& out)
{
    const int type = in.ReadByte();
    // End of stream between requests is the normal close; the 0 ends the loop in
    // ServeDaemonConnection.
    if (type == -1)
        return 0;
    if (type == kDaemonConnTypeSms)
        HandleSms(in, out);
    else if (type == kDaemonConnTypeTck)
        HandleWmaNciTck(in, out);
    else
        TraceA(kTraceError, "DaemonIpcPacketProcessor::ProcessPacket", __LINE__, 1, 1,
            "Error connType=%d, not implemented", type);
    return 1;
}

void DaemonIpcPacketProcessor::HandleSms(IInputStream& raw, IOutputStream& rawOut)
{
    DataInputStream in(raw);
    // Collects the small field writes so that the reply leaves in one piece at Flush.
    BufferedOutputStream buffer(rawOut);
    DataOutputStream out(buffer);
    const int command = in.ReadUInt8();
    switch (command) {
    case kDaemonSmsOpenListener: {
        const int32_t port = in.ReadInt();
        const int32_t window = in.ReadInt();
        out.WriteHresult(m_state.listeners.OpenSmsListener(port, WindowOfWord(window)));
        break;
    }
    case kDaemonSmsCloseListener: {
        const int32_t port = in.ReadInt();
        if (m_state.listeners.RemoveSmsListener(port)) {
            out.WriteHresult(S_OK);
        } else {
            TraceA(kTraceError, "DaemonIpcPacketProcessor::HandleSms", __LINE__, 1, 1,
                "failed to find Sms Listener");
            out.WriteHresult(kHresultNotFound);
        }
        break;
    }
    case kDaemonSmsReceiveMessage: {
        const int32_t port = in.ReadInt();
        // Other connections work on the same store from their own threads, so the message is
        // handled as a copy. CopySmsMsg also gives back a filling number, which goes to
        // RemoveMsgIf with the index, because the store may have changed while the reply was being
        // written.
        const int index = m_state.store.FindSmsMsgByDstPort(port);
        uint32_t filling = 0;
        std::unique_ptr<SmsMsg> msg;
        std::string typeName;
        if (index < 0) {
            TraceA(kTraceError, "DaemonIpcPacketProcessor::HandleSms", __LINE__, 1, 1,
                "FindSmsMsgByDstPort(nLocalPort=%d) failed", port);
        } else if (!(msg = m_state.store.CopySmsMsg(index, filling))) {
            m_state.store.HasMsg(index, typeName);
            TraceA(kTraceError, "DaemonIpcPacketProcessor::HandleSms", __LINE__, 1, 1,
                "dynamic_cast pGenMsg to SmsMsg failed, type of pGenMsg=%s ", typeName.c_str());
        }
        // No message for the port and an entry that is not an SmsMsg end in the same reply: the
        // status alone, with no message fields after it.
        if (!msg) {
            out.WriteHresult(kHresultNotFound);
            break;
        }
        out.WriteHresult(S_OK);
        WriteMessage(out, *msg);
        // Delivered once: removed only after the whole reply went out.
        buffer.Flush();
        m_state.store.RemoveMsgIf(index, filling);
        break;
    }
    case kDaemonSmsFindByTimeStamp:
        out.WriteInt(m_state.store.FindSmsMsgByTimeStamp(in.ReadInt64()));
        break;
    case kDaemonSmsFindByPort:
        out.WriteInt(m_state.store.FindSmsMsgByDstPort(in.ReadInt()));
        break;
    case kDaemonSmsIsOnlyDaemon:
        out.WriteBool(m_state.store.IsOnlyDaemonTimeStamp(in.ReadInt64()));
        break;
    default:
        out.WriteHresult(E_NOTIMPL);
        break;
    }
    buffer.Flush();
}

void DaemonIpcPacketProcessor::HandleWmaNciTck(IInputStream& raw, IOutputStream& rawOut)
{
    ByteOrderReversedDataInputStream in(raw);
    const int command = in.ReadUInt8();
    if (command != kDaemonTckSendSms && command != kDaemonTckWaitForSms)
        return; // nothing read, nothing answered
    if (command == kDaemonTckWaitForSms) {
        WaitForSms(in, rawOut);
        return;
    }

    // All three fields are read before any check, so a refused request is still consumed whole and
    // the stream stands at the start of the next one.
    const std::string urlText = in.ReadString();
    const int binaryByte = in.ReadUInt8();
    const ByteArray data = ReadDaemonByteArray(in);
    // Starts as failure and changes in one place only, so each refusal, failed send and caught
    // exception below is answered with 255.
    BYTE status = kTckFailure;
    if (GetSettingDword(u"RunWmaTck") == 0) {
        TraceA(kTraceError, "DaemonIpcPacketProcessor::HandleWmaNciTck", __LINE__, 1, 1,
            "send SMS refused: RunWmaTck is off");
    } else if (binaryByte != 0 && binaryByte != 1) {
        TraceA(kTraceError, "DaemonIpcPacketProcessor::HandleWmaNciTck", __LINE__, 1, 1,
            "send SMS refused: binary flag %d", binaryByte);
    } else {
        // A URL or send that throws HresultException costs the client a failure byte, not its
        // connection.
        try {
            ConnectionUrl url(AcpStringToWString(urlText));
            const int32_t port = RelayPort(url);
            HRESULT hr = S_OK;
            if (binaryByte == 1) {
                hr = SendBinarySms(url.m_host, port, data.GetSize(), data.GetData());
            } else {
                // The text arrives as UTF-8, but the sender wants its length in UTF-16 units: "é"
                // is 2 bytes in data and length 1 in the call.
                const std::u16string text
                    = Utf8ToWString(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
                hr = MixedSmsSendApi().SendTextSmsMsg(
                    url.m_host, port, static_cast<int32_t>(text.size()), text.c_str());
            }
            if (SUCCEEDED(hr))
                status = kTckSuccess;
            else
                LogRecord(
                    kTraceError, "DaemonIpcPacketProcessor::HandleWmaNciTck", __LINE__, __FILE__)
                    << "Caught HresultException(" << LogHex { static_cast<uint32_t>(hr), 8 } << ")";
        } catch (const HresultException& e) {
            LogCaughtIn("DaemonIpcPacketProcessor::HandleWmaNciTck", DescribeCaughtException(e));
        }
    }
    BufferedOutputStream buffer(rawOut);
    buffer.WriteByte(status);
    buffer.Flush();
}

void DaemonIpcPacketProcessor::WaitForSms(IDataInputStream& in, IOutputStream& rawOut)
{
    // Read outside the try block: a request cut short ends the connection, while errors inside the
    // block are answered with the failure byte.
    const std::string urlText = in.ReadString();
    BufferedOutputStream buffer(rawOut);
    ByteOrderReversedDataOutputStream out(buffer);
    std::unique_ptr<SmsMsg> msg;
    int index = -1;
    uint32_t filling = 0;
    try {
        if (GetSettingDword(u"RunWmaTck") == 0)
            ThrowIOException("DaemonIpcPacketProcessor::WaitForSms",
                u"wait for SMS refused: RunWmaTck is off", E_ACCESSDENIED);
        ConnectionUrl url(AcpStringToWString(urlText));
        // Blocks this connection's thread until the relay is signalled or its wait runs out. Any
        // result but WAIT_OBJECT_0 is reported as a timeout.
        if (m_state.relay.WaitForEvent(RelayPort(url)) != WAIT_OBJECT_0)
            ThrowIOException("DaemonIpcPacketProcessor::WaitForSms", u"WaitForEvent() timeout",
                static_cast<LONG>(WAIT_TIMEOUT));
        index = m_state.relay.GetIndex();
        // A negative index never reaches the store, because the test stops at its first half; the
        // trace then gives the type as "none".
        if (index < 0 || !(msg = m_state.store.CopySmsMsg(index, filling))) {
            std::string typeName = "none";
            if (index >= 0)
                m_state.store.HasMsg(index, typeName);
            TraceA(kTraceError, "DaemonIpcPacketProcessor::WaitForSms", __LINE__, 1, 1,
                "typeof GenericMsg(msgIndex=%d) is not SmsMsg, the actual type is %s", index,
                typeName.c_str());
            // The wait has succeeded by now, so the relay is reset here just as on the path that
            // delivers a message. A refusal or timeout leaves it as it was.
            m_state.relay.Reset();
            ThrowIOException(nullptr, u"typeof msg is not SmsMsg", E_FAIL);
        }
    } catch (const HresultException& e) {
        LogCaughtIn("DaemonIpcPacketProcessor::WaitForSms", DescribeCaughtException(e));
        out.WriteUInt8(kTckFailure);
        buffer.Flush();
        return;
    }
    // Comes before the reply, so that a write failure cannot skip it.
    m_state.relay.Reset();
    try {
        out.WriteUInt8(kTckSuccess);
        WriteMessage(out, *msg);
        buffer.Flush();
    } catch (const HresultException& e) {
        LogRecord(kTraceError, "DaemonIpcPacketProcessor::WaitForSms", __LINE__, __FILE__)
            << "DataOutputStream.Write() failed, Caught " << DescribeCaughtException(e);
        // Part of the reply may be out already, so no failure byte can follow. Rethrowing ends the
        // connection and skips RemoveMsgIf, which keeps the message in the store.
        throw;
    }
    m_state.store.RemoveMsgIf(index, filling);
}
