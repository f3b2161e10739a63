// The datagram, comm-port and messaging natives called directly on a started core, where a
// MIDlet's Java side never reaches: arrays too short or ranges outside them, names without their
// terminator or off the handset's port list, records the shut-down has closed, and native text
// ids that name nothing.
#include "natives/mvNatives.h"
#include "platform/testsupport/PseudoTerminal.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/Runtime.h"
#include "platform/win/Comm.h"
#include "platform/win/Winsock.h"
#include "vmservices/mvConnection.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/mvProperty.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"
#include "vmservices/tests/fakes/mvVmFake.h"
#include "wbx/mivrel_sock/QmComm.h"
#include "wbx/src/kjava/TckMode.h"
#include "wbx/src/kjava/kjava_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace platform::vm;

constexpr std::int32_t kThrew = INT32_MIN;

class DatagramCommSmsNatives : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_core.Started());
        m_thread = CurrentThread();
        SetStressCollection(true);
        kjava_core_init();
        mvProperty_initBuffer();
        mvConnection_initialize();
        mvEventSource_reset();
        mvK6Event_initialize();
        m_eventThread = mvConnectionEvent_initQueues();
        mvNatives_registerBindings();
        console_recorder::Take();
    }
    void TearDown() override
    {
        SetStressCollection(false);
        mvConnection_onRelease();
        kjava_core_fini();
    }
    // The native's int result over the words pushed already, kThrew when it threw.
    std::int32_t Call(const char* cls, const char* name, const char* descriptor, std::int32_t words,
        bool hasThis = false, char kind = 'I')
    {
        const vmNativeFunction native = FindNativeBinding(cls, name, descriptor);
        EXPECT_NE(native, nullptr) << name;
        if (!native)
            return kThrew;
        const NativeOutcome outcome = InvokeNative(m_thread, native, words, hasThis, kind);
        if (outcome != NativeOutcome::Returned)
            return kThrew;
        if (kind == 'V')
            return 0;
        const auto result = static_cast<std::int32_t>(PeekWord(m_thread, 0));
        PopWords(m_thread, 1);
        return result;
    }
    JavaRef Bytes(const std::string& bytes)
    {
        JavaRef array = 0;
        vmNewArray(kVmArrayByte, static_cast<std::int32_t>(bytes.size()), &array);
        std::memcpy(mvNativeMethod_getArrayData(array), bytes.data(), bytes.size());
        return array;
    }
    std::string Text(JavaRef array)
    {
        return std::string(static_cast<const char*>(mvNativeMethod_getArrayData(array)),
            static_cast<std::size_t>(mvNativeMethod_getArrayLength(array)));
    }

    platform::testsupport::TestDeviceRoot m_root;
    services_core::ServicesCore m_core;
    VmThread* m_thread = nullptr;
    std::int32_t m_eventThread = 0;
};

constexpr const char* kUdp = "com/ostrel/cldc/io/j2me/udp/UDPConnectionImpl";

// A local address longer than the array stays out of it; a data range outside its array is
// refused before the port sees it; a record the shut-down closed answers -1 and is freed.
TEST_F(DatagramCommSmsNatives, DatagramArraysAreCheckedAndAClosedRecordAnswersMinusOne)
{
    SetStressCollection(false); // the test reads its arrays after the calls
    SetTckMode(1); // the port opens its socket without the data connection
    WSADATA data {};
    WSAStartup(0x0202, &data);
    PushRef(m_thread, 0);
    PushInt(m_thread, -1);
    const std::int32_t h = Call(kUdp, "nativeOpen", "([BI)I", 2);
    ASSERT_NE(h, 0);
    ASSERT_NE(h, kThrew);

    JavaRef shortArray = Bytes("....");
    PushInt(m_thread, h);
    PushRef(m_thread, shortArray);
    EXPECT_EQ(Call(kUdp, "nativeGetLocalAddress", "(I[B)I", 2), -30000);
    EXPECT_EQ(Text(shortArray), "....");
    JavaRef longArray = Bytes(std::string(15, '.'));
    PushInt(m_thread, h);
    PushRef(m_thread, longArray);
    const std::int32_t length = Call(kUdp, "nativeGetLocalAddress", "(I[B)I", 2);
    ASSERT_GT(length, 4);
    EXPECT_NE(
        Text(longArray).substr(0, static_cast<std::size_t>(length)).find('.'), std::string::npos);

    struct Range {
        std::int32_t offset, length;
    };
    for (const Range range : { Range { 90, 20 }, Range { -1, 5 }, Range { 0, -1 } }) {
        SCOPED_TRACE(range.offset);
        PushInt(m_thread, h);
        PushRef(m_thread, Bytes("127.0.0.1"));
        PushInt(m_thread, 9);
        PushRef(m_thread, Bytes(std::string(100, 'x')));
        PushInt(m_thread, range.offset);
        PushInt(m_thread, range.length);
        EXPECT_EQ(Call(kUdp, "nativeSend", "(I[BI[BII)I", 6), kThrew);
        PushInt(m_thread, h);
        PushRef(m_thread, Bytes(std::string(64, ' ')));
        PushRef(m_thread, Bytes(std::string(100, 'x')));
        PushInt(m_thread, range.offset);
        PushInt(m_thread, range.length);
        EXPECT_EQ(Call(kUdp, "nativeReceive", "(I[B[BII)I", 5), kThrew);
    }

    mvConnection_closeAll(); // the shut-down
    PushInt(m_thread, h);
    EXPECT_EQ(Call(kUdp, "nativeGetNominalLength", "(I)I", 1), -1);
    PushInt(m_thread, h);
    PushRef(m_thread, Bytes("127.0.0.1"));
    PushInt(m_thread, 9);
    PushRef(m_thread, Bytes("x"));
    PushInt(m_thread, 0);
    PushInt(m_thread, 1);
    EXPECT_EQ(Call(kUdp, "nativeSend", "(I[BI[BII)I", 6), -1);
    PushInt(m_thread, h);
    EXPECT_EQ(Call(kUdp, "nativeClose", "(I)I", 1), -1);
    // Once closed the handle names nothing, nor does a made-up one or the record's own
    // address word: no native reads a freed record.
    for (const std::int32_t stale : { h, h + 1, 0x12345678, -1 }) {
        SCOPED_TRACE(stale);
        PushInt(m_thread, stale);
        EXPECT_EQ(Call(kUdp, "nativeGetHandle", "(I)I", 1), -1);
        PushInt(m_thread, stale);
        EXPECT_EQ(Call(kUdp, "nativeClose", "(I)I", 1), -1);
    }
    SetTckMode(0);
    WSACleanup();
}

constexpr const char* kComm = "com/ostrel/cldc/io/j2me/comm/CommConnectionImpl";

// Only a zero-terminated name of the handset's list reaches the port, even one the device maps;
// parity 2 is even on the line's settings; a range outside the buffer is refused; a record the
// shut-down closed gets its disconnected event from the native, and its close still gives its
// port handle.
TEST_F(DatagramCommSmsNatives, CommNamesMustBeTerminatedAndListedAndRangesLieInsideTheBuffer)
{
    platform::testsupport::PseudoTerminal first, second;
    std::ofstream(m_root.Path() + "/comports.conf")
        << "COM1=" << first.DevicePath() << "\nCOM20=" << second.DevicePath() << "\n";
    const struct {
        std::string name;
        const char* log;
    } refused[] = {
        { "COM1", "[CommConnection] open(COM1) failed\n" },
        { std::string("COM20", 6), "[CommConnection] open(COM20) failed\n" },
    };
    for (const auto& name : refused) {
        SCOPED_TRACE(name.log);
        PushRef(m_thread, Bytes(name.name));
        EXPECT_EQ(Call(kComm, "open", "([B)I", 1), -1);
        EXPECT_NE(console_recorder::Take().find(name.log), std::string::npos);
    }
    PushRef(m_thread, Bytes(std::string("COM1", 5)));
    const std::int32_t h = Call(kComm, "open", "([B)I", 1);
    ASSERT_NE(h, -1);
    PushInt(m_thread, h);
    const std::int32_t port = Call(kComm, "nativeGetHandle", "(I)I", 1);
    PushInt(m_thread, h);
    PushInt(m_thread, 4);
    PushInt(m_thread, 2);
    EXPECT_EQ(Call(kComm, "setParam", "(III)V", 3, false, 'V'), 0);
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(QmCommDeviceForTests(port), &dcb));
    EXPECT_EQ(dcb.Parity, EVENPARITY);

    PushInt(m_thread, h);
    PushRef(m_thread, Bytes(std::string(8, 'x')));
    PushInt(m_thread, 5);
    PushInt(m_thread, 10);
    EXPECT_EQ(
        Call("com/ostrel/cldc/io/j2me/comm/CommOutputStream", "write", "(I[BII)V", 4, false, 'V'),
        kThrew);

    // The shut-down closes it; a disconnect then wakes its waiter with the event it posts itself
    mvConnection_closeAll();
    mv_vm_fake::SetInRun(true); // events are posted only inside a run
    PushInt(m_thread, h);
    EXPECT_EQ(Call(kComm, "disconnect", "(I)V", 1, false, 'V'), 0);
    mv_vm_fake::SetInRun(false);
    std::int32_t count = 0;
    const std::int32_t* event = mvK6Event_receive(m_eventThread, &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(
        std::vector<std::int32_t>(event, event + 4), (std::vector<std::int32_t> { 5, port, 4, 0 }));
    PushInt(m_thread, h);
    EXPECT_EQ(Call(kComm, "nativeClose", "(I)I", 1), port);
}

constexpr const char* kSms = "com/ostrel/cldc/wireless/messaging/SMSConnectionImpl";

// A text id that no copy has is never taken for an address: a send with it is -4, a free of it
// does nothing; a count by a null URL is 0.
TEST_F(DatagramCommSmsNatives, MessagingTextIdsThatNameNoCopyAreRefused)
{
    PushRef(m_thread, 0); // this
    PushRef(m_thread, Bytes("sms://+4912345"));
    const std::int32_t handle = Call(kSms, "nativeSmsOpen", "([B)I", 1, true);
    ASSERT_GT(handle, 0);
    for (std::int32_t id : { 0x7777, -1 }) {
        SCOPED_TRACE(id);
        PushRef(m_thread, 0);
        PushInt(m_thread, handle);
        PushInt(m_thread, 1);
        PushRef(m_thread, Bytes("sms://+4912345"));
        PushRef(m_thread, 0);
        PushInt(m_thread, id);
        EXPECT_EQ(Call(kSms, "nativeSmsSend", "(II[B[BI)I", 5, true), -4);
        PushRef(m_thread, 0);
        PushInt(m_thread, id);
        EXPECT_EQ(Call(kSms, "nativeFreeString", "(I)V", 1, true, 'V'), 0);
    }
    PushRef(m_thread, 0);
    PushRef(m_thread, 0);
    PushRef(m_thread, Bytes("sms://+4912345"));
    PushRef(m_thread, Bytes("payload"));
    EXPECT_EQ(Call(kSms, "nativeSmsNumberOfSegmentsByUrlBinaryMessage", "([B[B[B)I", 3, true), 0);
    PushRef(m_thread, 0);
    PushInt(m_thread, handle);
    EXPECT_EQ(Call(kSms, "nativeSmsClose", "(I)I", 1, true), 0);
}

} // namespace
