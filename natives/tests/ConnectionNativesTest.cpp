// The HTTP, TCP and secure-connection natives called on frames as the interpreter builds them:
// every handle they take from a Java int is checked against the connection table (0, one made
// up, one whose record was freed, one closed by the VM's stop), every offset and length of a
// Java array is checked before anything is pinned or started, the header lists are checked
// before their pins, and the pure parts (option numbers, serial and validity texts) against
// tables written from what MIDP and X.509 say.
#include "natives/ConnectionHandles.h"
#include "natives/HttpNatives.h"
#include "natives/SecureSocketNatives.h"
#include "natives/SocketNatives.h"

#include "platform/vm/Runtime.h"
#include "platform/win/HandleTable.h"
#include "vmservices/mvConnection.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/tests/NativeTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace platform::vm;

// One argument word of a call: a reference or an int.
struct Word {
    bool ref;
    std::uint32_t value;
};
Word I(std::int32_t v) { return { false, static_cast<std::uint32_t>(v) }; }
Word R(JavaRef v) { return { true, v }; }

vmNativeFunction Native(
    std::span<const NativeBinding> table, const char* className, const char* method)
{
    for (const NativeBinding& binding : table) {
        if (std::string(binding.methodName) == method
            && std::string(binding.className).ends_with(className))
            return binding.function;
    }
    ADD_FAILURE() << "no native " << className << "." << method;
    return nullptr;
}

class ConnectionNatives : public services_core::NativeTest {
protected:
    void SetUp() override
    {
        NativeTest::SetUp();
        WithoutStress();
        mvConnection_initialize();
    }

    // Calls the native over the words (this first for an instance native); the outcome's
    // result word, or the pending exception's class in `thrown`.
    std::int32_t Call(
        vmNativeFunction native, std::vector<Word> words, bool hasThis = false, char kind = 'I')
    {
        for (const Word& word : words) {
            if (word.ref)
                PushRef(m_thread, word.value);
            else
                PushInt(m_thread, static_cast<std::int32_t>(word.value));
        }
        thrown.clear();
        const auto count = static_cast<std::int32_t>(words.size()) - (hasThis ? 1 : 0);
        const NativeOutcome outcome = InvokeNative(m_thread, native, count, hasThis, kind);
        if (outcome == NativeOutcome::Threw) {
            thrown = m_thread->pendingClass;
            const char* message = PendingMessage(m_thread);
            thrownMessage = message ? message : "";
            ClearPendingException(m_thread);
            return INT32_MIN;
        }
        EXPECT_EQ(outcome, NativeOutcome::Returned);
        if (kind == 'V')
            return 0;
        const auto result = static_cast<std::int32_t>(PeekWord(m_thread, 0));
        PopWords(m_thread, 1);
        return result;
    }

    JavaRef Bytes(std::int32_t length) { return mvNativeMethod_newByteArray(nullptr, length); }
    JavaRef ByteArrays(std::vector<JavaRef> elements)
    {
        const JavaRef array
            = NewArray(LoadClass("[[B"), static_cast<std::int32_t>(elements.size()));
        for (std::size_t i = 0; i < elements.size(); ++i)
            mvNativeMethod_setObjectArrayElement(array, static_cast<std::int32_t>(i), elements[i]);
        return array;
    }

    // A record as an open would leave it, over a port handle that no port connection has.
    std::int32_t Record(std::int32_t type, std::int32_t state = kMvConnectionOpen)
    {
        const std::int32_t h = mvConnectionHandle_openRecord(type, 4242);
        EXPECT_GT(h, 0);
        mvConnectionHandle_lookup(h)->state = state;
        return h;
    }

    std::string thrown;
    std::string thrownMessage;
};

vmNativeFunction Tcp(const char* method)
{
    return Native(SocketNativeBindings(), "SocketConnectionImpl", method);
}
vmNativeFunction Secure(const char* className, const char* method)
{
    return Native(SecureSocketNativeBindings(), className, method);
}
vmNativeFunction Http(const char* method)
{
    return Native(HttpNativeBindings(), "HttpNativeConnection", method);
}

std::int32_t Forged()
{
    return static_cast<std::int32_t>(platform::win::HandleCodec::Make(1, 4000));
}

// Handles that name no open record: none, made up (outside the table, and a slot in use with
// another generation), one freed by its close.
std::vector<std::int32_t> DeadHandles(std::int32_t staleOf)
{
    return { 0, 0x12345678, -1, Forged(), staleOf };
}

TEST_F(ConnectionNatives, ATcpHandleThatIsNoOpenRecordGetsMinusOneAndReachesNoPort)
{
    const std::int32_t live = Record(kMvConnectionSocket);
    EXPECT_EQ(Call(Tcp("nativeGetHandle"), { I(live) }), 4242);
    EXPECT_EQ(Call(Tcp("nativeClose"), { I(live) }), -1) << "the port knows no socket 4242";
    const JavaRef buffer = Bytes(8);
    for (const std::int32_t h : DeadHandles(live)) {
        SCOPED_TRACE(h);
        EXPECT_EQ(Call(Tcp("nativeGetHandle"), { I(h) }), -1);
        for (const char* method : { "nativeConnect", "nativeClose", "nativeAvailable",
                 "nativeGetLocalPort", "nativeGetPort" })
            EXPECT_EQ(Call(Tcp(method), { I(h) }), -1) << method;
        EXPECT_EQ(Call(Tcp("nativeSend"), { I(h), R(buffer), I(0), I(8) }), -1);
        EXPECT_EQ(Call(Tcp("nativeReceive"), { I(h), R(buffer), I(0), I(8) }), -1);
        EXPECT_EQ(Call(Tcp("nativeShutdown"), { I(h), I(3) }), -1);
        EXPECT_EQ(Call(Tcp("nativeSetOption"), { I(h), I(0), I(1) }), -1);
        EXPECT_EQ(Call(Tcp("nativeGetOption"), { I(h), I(0) }), -1);
        EXPECT_EQ(Call(Tcp("nativeGetAddress"), { I(h), R(buffer) }), -1);
    }
    // A record the VM's stop closed keeps its port handle for the events, and goes at its close
    const std::int32_t closed = Record(kMvConnectionSocket, kMvConnectionClosed);
    EXPECT_EQ(Call(Tcp("nativeConnect"), { I(closed) }), -1);
    EXPECT_EQ(Call(Tcp("nativeGetHandle"), { I(closed) }), 4242);
    EXPECT_EQ(Call(Tcp("nativeClose"), { I(closed) }), -1);
    EXPECT_EQ(mvConnectionHandle_lookup(closed), nullptr);
    // Port handles with no record: -1 is refused here, an unknown one by the port
    EXPECT_EQ(Call(Tcp("nativeCloseHandle"), { I(-1) }), -1);
    EXPECT_EQ(Call(Tcp("nativeCloseHandle"), { I(4242) }), -1);
    EXPECT_EQ(Call(Tcp("nativeWrapHandle"), { I(-1) }), -1);
}

// The ranges every send and receive native takes, on an 8-byte array.
struct Range {
    std::int32_t offset, length;
};
constexpr Range kBadRanges[]
    = { { -1, 1 }, { 0, -1 }, { 5, 4 }, { 9, 0 }, { INT_MAX, 2 }, { 2, INT_MAX } };

TEST_F(ConnectionNatives, ARangeOutsideTheArrayThrowsBeforeAnythingIsPinnedOrStarted)
{
    const JavaRef buffer = Bytes(8);
    const std::int32_t tcp = Record(kMvConnectionSocket);
    const std::int32_t ssl = Record(kMvConnectionSecureSocket);
    const std::int32_t http = Record(kMvConnectionHttp);
    const std::vector<vmNativeFunction> natives { Tcp("nativeSend"), Tcp("nativeReceive"),
        Secure("SecureSocketOutputStream", "nativeWrite"),
        Secure("SecureSocketInputStream", "nativeRead"), Http("nativeSendData"),
        Http("nativeReceive") };
    const std::int32_t handles[] = { tcp, tcp, ssl, ssl, http, http };
    for (std::size_t n = 0; n < natives.size(); ++n) {
        for (const Range& range : kBadRanges) {
            SCOPED_TRACE(std::to_string(n) + ": " + std::to_string(range.offset) + ", "
                + std::to_string(range.length));
            Call(natives[n], { I(handles[n]), R(buffer), I(range.offset), I(range.length) });
            EXPECT_EQ(thrown, "java/lang/ArrayIndexOutOfBoundsException");
            EXPECT_EQ(PinCount(buffer), 0);
        }
        Call(natives[n], { I(handles[n]), R(0), I(0), I(0) });
        EXPECT_EQ(thrown, "java/lang/NullPointerException");
    }
    // The whole array and an empty range at its end are fine
    EXPECT_EQ(Call(Http("nativeSendData"), { I(0), R(buffer), I(8), I(0) }), -2);
    EXPECT_EQ(PinCount(buffer), 1) << "pinned for the worker, also for -2";
    Call(Http("unlockBuffer"), { R(buffer) }, false, 'V');
    EXPECT_EQ(PinCount(buffer), 0);
}

TEST_F(ConnectionNatives, AnHttpHandleThatIsNoOpenRecordGetsMinusTwo)
{
    const JavaRef buffer = Bytes(8);
    const std::int32_t closed = Record(kMvConnectionHttp, kMvConnectionClosed);
    EXPECT_EQ(Call(Http("nativeClose"), { I(closed) }), -2) << "closed by the VM's stop";
    const std::int32_t tcp = Record(kMvConnectionSocket);
    for (const std::int32_t h : { 0, 0x12345678, Forged(), closed, tcp }) {
        SCOPED_TRACE(h);
        for (const char* method :
            { "nativeFlush", "nativeSendRequest", "nativeAvailable", "nativeClose" })
            EXPECT_EQ(Call(Http(method), { I(h) }), -2) << method;
        EXPECT_EQ(Call(Http("nativeReceive"), { I(h), R(buffer), I(0), I(8) }), -2);
        EXPECT_EQ(PinCount(buffer), 1);
        Call(Http("unlockBuffer"), { R(buffer) }, false, 'V');
    }
    EXPECT_EQ(Call(Tcp("nativeGetHandle"), { I(tcp) }), 4242) << "an HTTP close left it";
    Call(Http("unlockBuffer"), { R(0) }, false, 'V');
    EXPECT_EQ(thrown, "java/lang/NullPointerException");
}

TEST_F(ConnectionNatives, HeaderListsAreCheckedBeforeTheirPinsAndReleasedWhole)
{
    Call(Http("nativeInitialize"), {}, false, 'V');
    const JavaRef self
        = NewInstance(LoadClass("com/ostrel/cldc/io/j2me/http/HttpNativeConnection"));
    ASSERT_NE(self, 0u);
    const JavaRef name = Bytes(4), value = Bytes(5);
    struct Case {
        JavaRef names, values;
        const char* exception;
    };
    const Case refused[] = {
        { 0, ByteArrays({ value }), "java/lang/NullPointerException" },
        { ByteArrays({ name }), 0, "java/lang/NullPointerException" },
        { ByteArrays({ name, name }), ByteArrays({ value }), "java/lang/IllegalArgumentException" },
        { ByteArrays({ name, 0 }), ByteArrays({ value, value }), "java/lang/NullPointerException" },
        { ByteArrays({ name }), ByteArrays({ 0 }), "java/lang/NullPointerException" },
    };
    for (const Case& c : refused) {
        Call(Http("nativeSetRequestHeaders"), { R(self), I(0), R(c.names), R(c.values) }, true);
        EXPECT_EQ(thrown, c.exception);
        EXPECT_EQ(PinCount(name), 0);
        EXPECT_EQ(PinCount(value), 0);
    }
    // A closed handle: -2, every name and value pinned until the release, no list made
    const JavaRef names = ByteArrays({ name }), values = ByteArrays({ value });
    EXPECT_EQ(
        Call(Http("nativeSetRequestHeaders"), { R(self), I(0), R(names), R(values) }, true), -2);
    EXPECT_EQ(PinCount(name), 1);
    EXPECT_EQ(PinCount(value), 1);
    Call(Http("nativeReleaseHeaders"), { R(self), R(names), R(values) }, true, 'V');
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(PinCount(name), 0);
    EXPECT_EQ(PinCount(value), 0);
    Call(Http("nativeReleaseHeaders"), { R(self), R(0), R(values) }, true, 'V');
    EXPECT_EQ(thrown, "java/lang/NullPointerException");

    // A list the port's worker may still read is not replaced: a second one is refused before
    // any pin, and the release frees the one there is
    const std::int32_t open = Record(kMvConnectionHttp);
    EXPECT_EQ(
        Call(Http("nativeSetRequestHeaders"), { R(self), I(open), R(names), R(values) }, true), -1)
        << "the port knows no connection 4242";
    EXPECT_EQ(
        Call(Http("nativeSetRequestHeaders"), { R(self), I(open), R(names), R(values) }, true), -2);
    EXPECT_EQ(PinCount(name), 1) << "pinned once, by the first";
    Call(Http("nativeReleaseHeaders"), { R(self), R(names), R(values) }, true, 'V');
    EXPECT_EQ(PinCount(name), 0);
    EXPECT_EQ(
        Call(Http("nativeSetRequestHeaders"), { R(self), I(open), R(names), R(values) }, true), -1)
        << "taken again once released";
    Call(Http("nativeReleaseHeaders"), { R(self), R(names), R(values) }, true, 'V');
}

TEST_F(ConnectionNatives, AnHttpOpenThatThePortRefusesLeavesNoRecord)
{
    // No http or https URL: the port refuses, the URL stays pinned for the Java side's release
    const JavaRef self
        = NewInstance(LoadClass("com/ostrel/cldc/io/j2me/http/HttpNativeConnection"));
    const JavaRef url = mvNativeMethod_newByteArray("ftp://127.0.0.1/", 16);
    EXPECT_EQ(Call(Http("nativeOpen"), { R(self), R(url), I(1), I(7), I(0) }, true), 0);
    EXPECT_EQ(PinCount(url), 1);
    mvConnection_closeAll(); // a record left behind in state 0 would end the run here
}

TEST_F(ConnectionNatives, ASecureHandleThatIsNoLiveRecordIsClosedAndItsSecurityInformationThrows)
{
    const std::int32_t closed = Record(kMvConnectionSecureSocket, kMvConnectionClosed);
    const JavaRef buffer = Bytes(8);
    for (const std::int32_t h : { 0, 0x12345678, Forged(), closed }) {
        SCOPED_TRACE(h);
        for (const char* method :
            { "nativeConnect", "nativeGetPort", "nativeGetLocalPort", "nativeGetHandle" })
            EXPECT_EQ(Call(Secure("SecureConnectionImpl", method), { I(h) }),
                h == closed && std::string(method) == "nativeGetHandle" ? 4242 : -1)
                << method;
        EXPECT_EQ(Call(Secure("SecureConnectionImpl", "nativeShutdown"), { I(h), I(3) }), -1);
        EXPECT_EQ(
            Call(Secure("SecureConnectionImpl", "nativeSetOption"), { I(h), I(1), I(5) }), -1);
        EXPECT_EQ(
            Call(Secure("SecureConnectionImpl", "nativeGetAddress"), { I(h), R(buffer) }), -1);
        EXPECT_EQ(Call(Secure("SecureSocketInputStream", "nativeAvailable"), { I(h) }), -1);
        for (const char* method : { "nativeGetType", "nativeGetSubject", "nativeGetIssuer",
                 "nativeGetSigAlgName", "nativeGetSerialNumber", "nativeGetNotBefore",
                 "nativeGetNotAfter", "nativeGetVersion" }) {
            Call(Secure("securesocket/ServerCertificate", method), { I(h) }, false,
                std::string(method) == "nativeGetVersion" ? 'I' : 'L');
            EXPECT_EQ(thrown, "java/io/IOException") << method;
            EXPECT_EQ(thrownMessage, "Connection was closed.") << method;
        }
        Call(Secure("securesocket/SecurityInfoImpl", "nativeGetProtocol"), { I(h) });
        EXPECT_EQ(thrownMessage, "Connection was closed.");
    }
    EXPECT_EQ(Call(Secure("SecureConnectionImpl", "nativeClose"), { I(closed) }), -1);
    EXPECT_EQ(mvConnectionHandle_lookup(closed), nullptr) << "freed at its close";
}

TEST_F(ConnectionNatives, AnHttpsHandleOfNoOpenRecordHasNoSecurityInformation)
{
    for (const std::int32_t h : { 0, Record(kMvConnectionHttp, kMvConnectionClosed) }) {
        SCOPED_TRACE(h);
        for (const char* method :
            { "nativeGetProtocolVersion", "nativeGetProtocolName", "nativeGetCipherSuite" })
            EXPECT_EQ(Call(Secure("j2me/SecurityInfoImpl", method), { I(h) }, false, 'L'), 0)
                << method;
        for (const char* method :
            { "nativeGetSubject", "nativeGetIssuer", "nativeGetSigAlgName", "nativeGetType" })
            EXPECT_EQ(Call(Secure("j2me/ServerCertificate", method), { I(h) }, false, 'L'), 0)
                << method;
        EXPECT_EQ(Call(Secure("j2me/ServerCertificate", "nativeGetVersion"), { I(h) }), -1);
        Call(Secure("j2me/ServerCertificate", "nativeGetSerialNumber"), { I(h) }, false, 'L');
        EXPECT_EQ(thrown, "java/io/IOException");
        EXPECT_EQ(thrownMessage, "connection closed");
    }
}

TEST(ConnectionTexts, SocketOptionsSerialNumbersAndValidityTimes)
{
    // SocketConnection's DELAY, LINGER, KEEPALIVE, RCVBUF, SNDBUF, then one passed unchanged
    const std::int32_t options[][2]
        = { { 0, 1 }, { 1, 3 }, { 2, 2 }, { 3, 4 }, { 4, 5 }, { 9, 9 } };
    for (const auto& option : options)
        EXPECT_EQ(mvSocket_portOption(option[0]), option[1]) << option[0];

    const std::uint8_t serial[] = { 0x0A, 0xFF, 0x00, 0x7C };
    EXPECT_EQ(mvSecure_serialText(serial, 2), "0A:FF");
    EXPECT_EQ(mvSecure_serialText(serial, 4), "0A:FF:00:7C");
    EXPECT_EQ(mvSecure_serialText(serial, 1), "0A");

    struct Time {
        const char* text;
        std::int32_t type;
        const char* expected; // "" refused
    };
    const Time times[] = {
        { "491231235959Z", 0, "20491231235959Z" },
        { "700101000000Z", 0, "19700101000000Z" },
        { "0001010000Z", 0, "200001010000Z" }, // 11 + 2: the 13-character form
        { "A00101000000Z", 0, "" },
        { "20301231235959Z", 1, "20301231235959Z" },
        { "2030123123Z", 1, "" }, // 11 characters
        { "491231235959Z", 2, "" },
    };
    for (const Time& t : times) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(mvSecure_validityText(
                      t.text, static_cast<std::int32_t>(std::string(t.text).size()), t.type),
            t.expected);
    }
}

} // namespace
