#include "natives/SecureSocketNatives.h"

#include "natives/ConnectionHandles.h"
#include "natives/SocketNatives.h"
#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"
#include "wbx/mivrel_sock/QmHttp.h"
#include "wbx/mivrel_sock/QmSecureSocket.h"

#include <vector>

// Location of ValidityDate.arrayData, filled in by CacheValidityFields and used only after that
// has run.
MIVREL_VM_BSS std::int32_t g_validityArrayField;
MIVREL_VM_BSS std::int32_t g_validityTypeField;
// Nonzero once both field locations above are known.
MIVREL_VM_BSS std::int32_t g_validityFieldsCached;

namespace {

constexpr const char* kConnection = "com/ostrel/cldc/io/j2me/securesocket/SecureConnectionImpl";
constexpr const char* kOutput = "com/ostrel/cldc/io/j2me/securesocket/SecureSocketOutputStream";
constexpr const char* kInput = "com/ostrel/cldc/io/j2me/securesocket/SecureSocketInputStream";
constexpr const char* kSocketInfo = "com/ostrel/cldc/io/j2me/securesocket/SecurityInfoImpl";
constexpr const char* kSocketCert = "com/ostrel/cldc/io/j2me/securesocket/ServerCertificate";
constexpr const char* kHttpsInfo = "com/ostrel/cldc/io/j2me/SecurityInfoImpl";
constexpr const char* kHttpsCert = "com/ostrel/cldc/io/j2me/ServerCertificate";
constexpr const char* kClosed = "Connection was closed.";

// ---- ssl:// -----------------------------------------------------------------------------------

// The port's socket of a secure record not closed, else -1 (a handle that is no live record,
// 0 among them, answers as a closed one).
std::int32_t LivePort(std::int32_t h)
{
    // The lookup asks for the record type as well, so the handle of another kind of connection is
    // not taken for a secure socket. Any state but closed passes, so a socket that is not yet
    // connected can be used.
    const MvConnectionRecord* record = mvConnectionHandle_lookupType(h, kMvConnectionSecureSocket);
    return record && record->state != kMvConnectionClosed ? record->nativeHandle : -1;
}

void GetMaxCount() { vmNativeReturnInt(mvConnection_getMaxSecureSockets()); }

// int (byte[] host, int port): the port socket first, then its record.
void Open()
{
    const std::int32_t port = vmNativePopInt();
    const JavaRef host = vmNativePopObject();
    if (!host) {
        mvNative_throwNullPointer();
        return;
    }
    // The port receives a raw pointer into the Java array, so the array must not move during the
    // open. It has to be unpinned on every path after this line.
    mvConnection_pinOrFatal(host);
    // The length goes along with the bytes, so the Java side need not end the host with a zero
    // byte.
    const std::int32_t socket
        = QmSecureSocketOpen(static_cast<const char*>(mvNativeMethod_getArrayData(host)),
            mvNativeMethod_getArrayLength(host), port);
    // Remains 0 when the port cannot open a socket, so Java sees 0 for that failure and a positive
    // handle for success.
    std::int32_t h = 0;
    bool outOfMemory = false;
    if (socket != -1) {
        h = mvConnectionHandle_openRecord(kMvConnectionSecureSocket, socket);
        if (h <= 0) {
            // Without a record nothing would own the socket, so it is closed here.
            QmSecureSocketClose(socket);
            // Only noted at this point; the exception is raised after the array has been unpinned.
            outOfMemory = true;
        }
    }
    mvConnection_unpinOrFatal(host);
    if (outOfMemory) {
        mvNative_throwOutOfMemory();
        return;
    }
    vmNativeReturnInt(h);
}

// Wraps a port call that takes nothing but the socket. Java cannot tell a -1 from the port from
// the -1 of a dead handle.
template <std::int32_t (*Step)(std::int32_t)> void Simple()
{
    const std::int32_t port = LivePort(vmNativePopInt());
    vmNativeReturnInt(port == -1 ? -1 : Step(port));
}

void Shutdown()
{
    const std::int32_t how = vmNativePopInt();
    const std::int32_t port = LivePort(vmNativePopInt());
    vmNativeReturnInt(port == -1 ? -1 : QmSecureSocketShutdown(port, how));
}

void Close()
{
    const std::int32_t h = vmNativePopInt();
    // Looks the record up directly instead of through LivePort, because a record already marked
    // closed must still be freed. In that case the result stays -1 and the port is not called.
    MvConnectionRecord* record = mvConnectionHandle_lookupType(h, kMvConnectionSecureSocket);
    if (!record) {
        vmNativeReturnInt(-1);
        return;
    }
    std::int32_t result = -1;
    if (record->state != kMvConnectionClosed) {
        // Marked closed before the port call, so from here on LivePort answers -1 for this handle.
        record->state = kMvConnectionClosed;
        result = QmSecureSocketClose(record->nativeHandle);
    }
    // Comes last, since the state and the port's handle are read from the record above.
    mvConnectionHandle_freeRecord(h, record);
    vmNativeReturnInt(result);
}

void SetOption()
{
    const std::int32_t value = vmNativePopInt();
    const std::int32_t option = vmNativePopInt();
    const std::int32_t port = LivePort(vmNativePopInt());
    vmNativeReturnInt(port == -1 ? -1 : QmSecureSocketSetOption(port, option, value));
}

void GetOption()
{
    const std::int32_t option = vmNativePopInt();
    const std::int32_t port = LivePort(vmNativePopInt());
    vmNativeReturnInt(port == -1 ? -1 : QmSecureSocketGetOption(port, option));
}

template <std::int32_t (*Query)(std::int32_t, char*, std::int32_t)> void Address()
{
    const JavaRef buffer = vmNativePopObject();
    const std::int32_t port = LivePort(vmNativePopInt());
    // Checked before the port, so a null buffer throws even when the handle is dead.
    if (!buffer) {
        mvNative_throwNullPointer();
        return;
    }
    if (port == -1) {
        vmNativeReturnInt(-1);
        return;
    }
    // Pins the whole array; its size is the capacity given to the port.
    const PinnedRange<char> bytes(buffer);
    if (!bytes.CheckOrThrow())
        return;
    vmNativeReturnInt(
        Query(port, bytes.Elements().data(), static_cast<std::int32_t>(bytes.Elements().size())));
}

// int (int h, byte[] buffer, int offset, int length) of the streams; pinned by lockBuffer.
template <bool Send> void Transfer()
{
    const std::int32_t length = vmNativePopInt();
    const std::int32_t offset = vmNativePopInt();
    const JavaRef buffer = vmNativePopObject();
    const std::int32_t port = LivePort(vmNativePopInt());
    // A bad buffer or range throws even on a closed connection, as this check comes before the one
    // for the port.
    if (!mvConnection_rangeOrThrow(buffer, offset, length))
        return;
    if (port == -1) {
        vmNativeReturnInt(-1);
        return;
    }
    // The data pointer is the start of the array, so offset is added by hand. Nothing is pinned
    // here: the pointer holds only while the Java caller keeps the array locked, which means
    // lockBuffer before the call and unlockBuffer after it.
    auto* data = static_cast<std::uint8_t*>(mvNativeMethod_getArrayData(buffer)) + offset;
    vmNativeReturnInt(
        Send ? QmSecureSocketSend(port, data, length) : QmSecureSocketReceive(port, data, length));
}

// ---- Security information of ssl:// ---------------------------------------------------------

// The port socket, or the IOException "Connection was closed." and -1.
std::int32_t LivePortOrThrow(std::int32_t h)
{
    // On -1 the exception is already pending, so callers must return at once without pushing a
    // value.
    const std::int32_t port = LivePort(h);
    if (port == -1)
        mvNative_throwIOException(kClosed);
    return port;
}

void ReturnText(const std::u16string& text)
{
    // The size is passed explicitly, so the text needs no terminator.
    vmNativeReturnInt(static_cast<std::int32_t>(
        mvNativeMethod_newString(text.data(), static_cast<std::int32_t>(text.size()))));
}

using TextQuery = std::int32_t (*)(std::int32_t, char16_t*, std::int32_t);

// The text, or false when its length is 0 or less or the read fails.
bool ReadText(TextQuery query, std::int32_t port, std::u16string& text)
{
    // The first call, with no buffer, yields the length in UTF-16 units. The second fills a buffer
    // of exactly that length and reports success as 0.
    const std::int32_t length = query(port, nullptr, 0);
    if (length <= 0)
        return false;
    text.assign(static_cast<std::size_t>(length), u'\0');
    return query(port, text.data(), length) == 0;
}

void SocketProtocol()
{
    const std::int32_t port = LivePortOrThrow(vmNativePopInt());
    if (port == -1)
        return;
    const std::int32_t protocol = QmSecureSocketGetProtocol(port);
    // Only 0 and 1 are passed on; another code, 2 for instance, becomes an IOException.
    if (protocol != 0 && protocol != 1) {
        mvNative_throwIOException("Failed to get security protocol.");
        return;
    }
    vmNativeReturnInt(protocol);
}

// Message is a template argument, and C++ does not accept a string literal there. That is why the
// messages below are named arrays. An empty text counts as a failure here and throws as well.
template <TextQuery Query, const char* Message> void SocketText()
{
    const std::int32_t port = LivePortOrThrow(vmNativePopInt());
    if (port == -1)
        return;
    std::u16string text;
    if (!ReadText(Query, port, text)) {
        mvNative_throwIOException(Message);
        return;
    }
    ReturnText(text);
}

constexpr char kNoCipherSuite[] = "Failed to get cipher suite.";
constexpr char kNoType[] = "failed to get certificate type.";
constexpr char kNoSubject[] = "failed to get subject field.";
constexpr char kNoIssuer[] = "failed to get issuer field.";
constexpr char kNoAlgorithm[] = "failed to get signature algorithm.";
constexpr char kNoValidity[] = "failed to get validity period.";

void SocketCertVersion()
{
    const std::int32_t port = LivePortOrThrow(vmNativePopInt());
    if (port == -1)
        return;
    const std::int32_t version = QmSecureSocketCertGetVersion(port);
    // -30000 is the one value treated as a failure; any other number goes to Java unchanged,
    // negative ones included.
    if (version == -30000) {
        mvNative_throwIOException("failed to get certificate version.");
        return;
    }
    vmNativeReturnInt(version);
}

void SocketCertSerial()
{
    const std::int32_t port = LivePortOrThrow(vmNativePopInt());
    if (port == -1)
        return;
    const std::int32_t count = QmSecureSocketCertGetSerialNumber(port, nullptr, 0);
    // No serial number is not an error: Java gets null. A negative count or a failed read throws
    // instead.
    if (count == 0) {
        vmNativeReturnInt(0);
        return;
    }
    // A negative count is mapped to 0 first, because cast to size_t it would ask for an enormous
    // vector. The test below then rejects it before the second port call.
    std::vector<std::uint8_t> bytes(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count < 0 || QmSecureSocketCertGetSerialNumber(port, bytes.data(), count) != 0) {
        mvNative_throwIOException("failed to get serial number.");
        return;
    }
    const std::string text = mvSecure_serialText(bytes.data(), count);
    // The text holds only hex digits and colons, so widening it char by char is exact.
    ReturnText(std::u16string(text.begin(), text.end()));
}

using TimeQuery = std::int32_t (*)(std::int32_t, char*, std::int32_t, std::int32_t*);

// Has four outcomes: a length of 0 gives null, a failed read throws ReadMessage, a time of
// unexpected form throws kNoValidity, and anything else is returned as text.
template <TimeQuery Query, const char* ReadMessage> void SocketCertTime()
{
    const std::int32_t port = LivePortOrThrow(vmNativePopInt());
    if (port == -1)
        return;
    // Starts as neither of the two known types, so a type the port leaves unset is rejected by
    // mvSecure_validityText.
    std::int32_t type = -1;
    const std::int32_t length = Query(port, nullptr, 0, &type);
    if (length == 0) {
        vmNativeReturnInt(0);
        return;
    }
    std::vector<char> raw(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (length < 0 || Query(port, raw.data(), length, &type) != 0) {
        mvNative_throwIOException(ReadMessage);
        return;
    }
    const std::string text = mvSecure_validityText(raw.data(), length, type);
    if (text.empty()) {
        mvNative_throwIOException(kNoValidity);
        return;
    }
    ReturnText(std::u16string(text.begin(), text.end()));
}

// Used when the start of the validity period cannot be read; the end of the period uses
// kNoValidity for that too.
constexpr char kNoValidatedDate[] = "failed to get validated date.";

// ---- Security information of https:// ------------------------------------------------------

// The port's handle of an open HTTP record, else -1.
std::int32_t HttpPort(std::int32_t h)
{
    // Stricter than LivePort: the record must be in the open state, not merely not closed.
    const MvConnectionRecord* record = mvConnectionHandle_lookupType(h, kMvConnectionHttp);
    return record && record->state == kMvConnectionOpen ? record->nativeHandle : -1;
}

struct ProtocolEntry {
    const char16_t* version;
    const char16_t* name;
};

ProtocolEntry HttpsProtocol(std::int32_t h)
{
    static constexpr ProtocolEntry kTable[]
        = { { u"3.0", u"SSL" }, { u"3.1", u"TLS" }, { u"1", u"WTLS" } };
    const std::int32_t port = HttpPort(h);
    if (port == -1)
        return { nullptr, nullptr };
    const std::int32_t code = QmSecurityInfoGetProtocol(port);
    return code >= 0 && code < 3 ? kTable[code] : ProtocolEntry { u"UNKNOWN", u"UNKNOWN" };
}

// Version and name are separate Java calls, and each one asks the port again.
template <bool Version> void HttpsProtocolText()
{
    const ProtocolEntry entry = HttpsProtocol(vmNativePopInt());
    const char16_t* text = Version ? entry.version : entry.name;
    if (!text) {
        vmNativeReturnInt(0);
        return;
    }
    ReturnText(text);
}

// String (int h): null for an invalid handle, a length of 0 or less or a failing read.
template <TextQuery Query> void HttpsText()
{
    const std::int32_t port = HttpPort(vmNativePopInt());
    std::u16string text;
    if (port == -1 || !ReadText(Query, port, text)) {
        vmNativeReturnInt(0);
        return;
    }
    ReturnText(text);
}

void HttpsCertVersion()
{
    const std::int32_t port = HttpPort(vmNativePopInt());
    vmNativeReturnInt(port == -1 ? -1 : QmServerCertGetVersion(port));
}

void HttpsCertSerial()
{
    const std::int32_t port = HttpPort(vmNativePopInt());
    if (port == -1) {
        mvNative_throwIOException("connection closed");
        return;
    }
    const std::int32_t count = QmServerCertGetSerialNumber(port, nullptr, 0);
    if (count < 0) {
        mvNative_throwIOException("failed to get a certificate.");
        return;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    if (count == 0 || QmServerCertGetSerialNumber(port, bytes.data(), count) != 0) {
        vmNativeReturnInt(0);
        return;
    }
    const std::string text = mvSecure_serialText(bytes.data(), count);
    ReturnText(std::u16string(text.begin(), text.end()));
}

void CacheValidityFields()
{
    // The lookup by name is done once; later calls use the stored locations.
    if (g_validityFieldsCached)
        return;
    static constexpr mvNativeField kFields[] = {
        { "arrayData", "[B", &g_validityArrayField },
        { "timeType", "I", &g_validityTypeField },
    };
    mvNative_cacheFields("com/ostrel/cldc/io/j2me/ValidityDate", kFields);
    g_validityFieldsCached = 1;
}

// int (int h, ValidityDate date), instance: the time text's bytes and type into the date.
template <TimeQuery Query> void HttpsCertTime()
{
    TemporaryRootsMark mark;
    JavaRef date = vmNativePopObject();
    // The reference lives in a C++ variable, and creating the byte array below may start a garbage
    // collection. As a temporary root the object is kept, and the variable stays usable
    // afterwards.
    vmNativeAddTemporaryRoot(&date);
    const std::int32_t port = HttpPort(vmNativePopInt());
    vmNativePopObject(); // this
    if (!date) {
        mvNative_throwNullPointer();
        return;
    }
    // The port writes the format flag into the second word of its out record.
    std::int32_t out[2] = { 0, -1 };
    // A dead handle is folded into the length as -1, so it leaves through the same exit as a
    // missing time or a failed read: -1 to Java, with the date object unchanged.
    const std::int32_t length = port == -1 ? -1 : Query(port, nullptr, 0, out);
    std::vector<char> text(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (length <= 0 || Query(port, text.data(), length, out) != 0) {
        vmNativeReturnInt(-1);
        return;
    }
    CacheValidityFields();
    JavaRef bytes = mvNativeMethod_newByteArray(text.data(), length);
    if (!bytes)
        return; // OutOfMemoryError is pending
    // Both fields are written only after the array exists, so running out of memory leaves the
    // date as it was.
    mvNativeMethod_setIntField(g_validityTypeField, date, out[1]);
    mvNativeMethod_setObjectField(g_validityArrayField, date, bytes);
    vmNativeReturnInt(length);
}

// Template arguments choose the port call, so one function body serves several rows. Handle lookup
// and buffer locking are shared with the plain sockets. Each signature must match what its
// function pops and pushes.
constexpr platform::vm::NativeBinding kBindings[] = {
    { kConnection, "nativeGetMaxCount", "()I", GetMaxCount },
    { kConnection, "nativeGetHandle", "(I)I", mvSocket_getHandle },
    { kConnection, "nativeOpen", "([BI)I", Open },
    { kConnection, "nativeConnect", "(I)I", Simple<QmSecureSocketConnect> },
    { kConnection, "nativeShutdown", "(II)I", Shutdown },
    { kConnection, "nativeClose", "(I)I", Close },
    { kConnection, "nativeSetOption", "(III)I", SetOption },
    { kConnection, "nativeGetOption", "(II)I", GetOption },
    { kConnection, "nativeGetAddress", "(I[B)I", Address<QmSecureSocketGetAddress> },
    { kConnection, "nativeGetPort", "(I)I", Simple<QmSecureSocketGetPort> },
    { kConnection, "nativeGetLocalAddress", "(I[B)I", Address<QmSecureSocketGetLocalAddress> },
    { kConnection, "nativeGetLocalPort", "(I)I", Simple<QmSecureSocketGetLocalPort> },
    { kConnection, "lockBuffer", "([B)V", mvSocket_lockBuffer },
    { kConnection, "unlockBuffer", "([B)V", mvSocket_unlockBuffer },
    { kOutput, "nativeWrite", "(I[BII)I", Transfer<true> },
    { kInput, "nativeRead", "(I[BII)I", Transfer<false> },
    { kInput, "nativeAvailable", "(I)I", Simple<QmSecureSocketAvailable> },
    { kSocketInfo, "nativeGetProtocol", "(I)I", SocketProtocol },
    { kSocketInfo, "nativeGetCipherSuite", "(I)Ljava/lang/String;",
        SocketText<QmSecureSocketGetCipherSuite, kNoCipherSuite> },
    { kSocketCert, "nativeGetType", "(I)Ljava/lang/String;",
        SocketText<QmSecureSocketCertGetType, kNoType> },
    { kSocketCert, "nativeGetSubject", "(I)Ljava/lang/String;",
        SocketText<QmSecureSocketCertGetSubject, kNoSubject> },
    { kSocketCert, "nativeGetIssuer", "(I)Ljava/lang/String;",
        SocketText<QmSecureSocketCertGetIssuer, kNoIssuer> },
    { kSocketCert, "nativeGetSigAlgName", "(I)Ljava/lang/String;",
        SocketText<QmSecureSocketCertGetSigAlgName, kNoAlgorithm> },
    { kSocketCert, "nativeGetSerialNumber", "(I)Ljava/lang/String;", SocketCertSerial },
    { kSocketCert, "nativeGetNotBefore", "(I)Ljava/lang/String;",
        SocketCertTime<QmSecureSocketCertGetNotBefore, kNoValidatedDate> },
    { kSocketCert, "nativeGetNotAfter", "(I)Ljava/lang/String;",
        SocketCertTime<QmSecureSocketCertGetNotAfter, kNoValidity> },
    { kSocketCert, "nativeGetVersion", "(I)I", SocketCertVersion },
    { kHttpsInfo, "nativeGetProtocolVersion", "(I)Ljava/lang/String;", HttpsProtocolText<true> },
    { kHttpsInfo, "nativeGetProtocolName", "(I)Ljava/lang/String;", HttpsProtocolText<false> },
    { kHttpsInfo, "nativeGetCipherSuite", "(I)Ljava/lang/String;",
        HttpsText<QmSecurityInfoGetCipherSuite> },
    { kHttpsCert, "nativeGetVersion", "(I)I", HttpsCertVersion },
    { kHttpsCert, "nativeGetNotBefore", "(ILcom/ostrel/cldc/io/j2me/ValidityDate;)I",
        HttpsCertTime<QmServerCertGetNotBefore> },
    { kHttpsCert, "nativeGetNotAfter", "(ILcom/ostrel/cldc/io/j2me/ValidityDate;)I",
        HttpsCertTime<QmServerCertGetNotAfter> },
    { kHttpsCert, "nativeGetSerialNumber", "(I)Ljava/lang/String;", HttpsCertSerial },
    { kHttpsCert, "nativeGetSubject", "(I)Ljava/lang/String;", HttpsText<QmServerCertGetSubject> },
    { kHttpsCert, "nativeGetIssuer", "(I)Ljava/lang/String;", HttpsText<QmServerCertGetIssuer> },
    { kHttpsCert, "nativeGetSigAlgName", "(I)Ljava/lang/String;",
        HttpsText<QmServerCertGetSigAlgName> },
    { kHttpsCert, "nativeGetType", "(I)Ljava/lang/String;", HttpsText<QmServerCertGetType> },
};

} // namespace

// Writes each byte as two uppercase hex digits with colons between them: the bytes 10 and 255 give
// 0A:FF. A count of 0 gives an empty string.
std::string mvSecure_serialText(const std::uint8_t* bytes, std::int32_t count)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ':';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Brings a certificate time to a form with a four-digit year, or returns an empty string when type
// or length do not fit. Type 1 already has four digits and is returned unchanged.
std::string mvSecure_validityText(const char* text, std::int32_t length, std::int32_t type)
{
    // These are the accepted lengths with a four-digit year; a two-digit year makes the text two
    // characters shorter, hence the length + 2 below.
    auto wellSized = [](std::int32_t n) { return n == 13 || n == 15 || n == 17 || n == 19; };
    if (type == 1 && wellSized(length))
        return std::string(text, static_cast<std::size_t>(length));
    // The length is tested before the first character is read, so an empty text is rejected
    // without being accessed.
    if (type != 0 || !wellSized(length + 2) || text[0] < '0' || text[0] > '9')
        return {};
    // Years 00 to 49 belong to 20xx and 50 to 99 to 19xx: 491231235959Z becomes 20491231235959Z,
    // and 500101000000Z becomes 19500101000000Z.
    return (text[0] <= '4' ? "20" : "19") + std::string(text, static_cast<std::size_t>(length));
}

// Hands out the static table itself, so the caller must not free it and may keep the span.
std::span<const platform::vm::NativeBinding> SecureSocketNativeBindings() { return kBindings; }
