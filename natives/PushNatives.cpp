/*
 * Implements the Java push classes' natives on top of the push port: each takes its arguments off
 * the VM stack, copies the Strings to native memory, calls the port and hands back its result.
 * Registrations and alarms are single calls. A listing or a query first fills g_pushCall and
 * installs the two callbacks, which the port uses to deliver names or texts during the call; the
 * state is cleared right after it. A listing's names outlive that call in g_pushResults, from
 * which later calls take them one at a time or clear them together.
 */
#include "natives/PushNatives.h"

#include "natives/PushCallState.h"
#include "natives/PushCallbacks.h"
#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"
#include "platform/win/Word32.h"
#include "wbx/src/QmPushRegistry_Sms.h"

#include <cstring>

// Its address is also the context given to the port, which the callbacks compare before acting.
MIVREL_VM_BSS PushCallState g_pushCall;
// Head of the linked name list as a 32-bit pointer word, 0 when empty. It keeps its value between
// native calls.
MIVREL_VM_BSS std::uint32_t g_pushResults;

namespace {

using platform::win::PointerToWord32;
using platform::win::Word32ToPointerAs;

// A copy of a String argument for the port; a null String or no memory ends the run, as the
// port's texts are no MIDlet's choice.
bool CopyOrFatal(const NativeStringCopy& copy)
{
    // After false a Java exception is pending, so the caller returns at once without a result.
    if (copy.IsNull()) {
        mvNative_throwNullPointer();
        return false;
    }
    if (!copy.Copied())
        mvNativeMethod_fatalError("OutOfMemoryError");
    return true;
}

void FreeResults()
{
    // The head moves on before its node is freed, so the list ends at 0 and freeing an empty list
    // does nothing.
    while (g_pushResults) {
        auto* name = Word32ToPointerAs<PushResultName>(g_pushResults);
        g_pushResults = name->next;
        mvMemory_freePointer(name);
    }
}

// static int nativeRegisterConnection(String suite, String vendor, String connection,
// String midlet, String filter)
void PushRegistryStorage_nativeRegisterConnection()
{
    // Arguments come off the stack last one first, so these declarations must stay in the reverse
    // of the Java parameter order.
    const NativeStringCopy filter(vmNativePopObject());
    const NativeStringCopy midlet(vmNativePopObject());
    const NativeStringCopy connection(vmNativePopObject());
    const NativeStringCopy vendor(vmNativePopObject());
    const NativeStringCopy suite(vmNativePopObject());
    for (const NativeStringCopy* copy : { &suite, &vendor, &connection, &midlet, &filter }) {
        if (!CopyOrFatal(*copy))
            return;
    }
    // The record only points into the copies above, which live until this native returns.
    const QmPushRegistration registration { connection.Chars(), connection.Length(), midlet.Chars(),
        midlet.Length(), filter.Chars(), filter.Length(), suite.Chars(), suite.Length(),
        vendor.Chars(), vendor.Length() };
    vmNativeReturnInt(QmPushRegisterConnection(&registration));
}

void PushRegistryStorage_nativeUnregisterConnection()
{
    const NativeStringCopy connection(vmNativePopObject());
    if (!CopyOrFatal(connection))
        return;
    vmNativeReturnInt(QmPushUnregisterConnection(connection.Chars(), connection.Length()));
}

// static long nativeRegisterAlarm(String suite, String vendor, String midlet, long time,
// PushNativeError error): the port's result in error.error, the previous time or 0.
void PushRegistryStorage_nativeRegisterAlarm()
{
    TemporaryRootsMark mark;
    JavaRef error = vmNativePopObject();
    // The error object is used again after the String copies and the port call, so it is
    // registered as a root before either can run.
    vmNativeAddTemporaryRoot(&error);
    const std::int64_t time = vmNativePopLong();
    const NativeStringCopy midlet(vmNativePopObject());
    const NativeStringCopy vendor(vmNativePopObject());
    const NativeStringCopy suite(vmNativePopObject());
    for (const NativeStringCopy* copy : { &suite, &vendor, &midlet }) {
        if (!CopyOrFatal(*copy))
            return;
    }
    // Checked before the port is called, so no alarm is set when there is no object to take the
    // result.
    if (!error) {
        mvNative_throwNullPointer();
        return;
    }
    // The time travels as two words: 0x18C00000001 gives high 0x18C and low 1. Going through
    // unsigned keeps the shift free of sign bits.
    const auto bits = static_cast<std::uint64_t>(time);
    const QmPushAlarmArgs args { midlet.Chars(), midlet.Length(),
        static_cast<std::int32_t>(bits >> 32), static_cast<std::int32_t>(bits & 0xFFFFFFFFu),
        suite.Chars(), suite.Length(), vendor.Chars(), vendor.Length() };
    QmPushAlarmResult previous {};
    const std::int32_t result = QmPushRegisterAlarm(&args, &previous);
    mvNativeMethod_setFieldByName("error", "I", error, result);
    // Each half is made unsigned before widening; otherwise a low word of -1 would set the whole
    // high word. High 1 and low -1 give 0x1FFFFFFFF.
    const std::uint64_t previousBits
        = static_cast<std::uint64_t>(static_cast<std::uint32_t>(previous.previousHigh)) << 32
        | static_cast<std::uint32_t>(previous.previousLow);
    // A 0 can mean failure or a previous time of 0; only the error field tells them apart.
    vmNativeReturnLong(result == 0 ? static_cast<std::int64_t>(previousBits) : 0);
}

// static int nativeListConnections(String suite, String vendor, boolean pendingOnly)
void PushRegistryStorage_nativeListConnections()
{
    // Only the low byte of the stack word counts as the boolean.
    const std::int32_t pendingOnly = vmNativePopInt() & 0xFF;
    const NativeStringCopy vendor(vmNativePopObject());
    const NativeStringCopy suite(vmNativePopObject());
    if (!CopyOrFatal(suite) || !CopyOrFatal(vendor))
        return;
    QmPushSuite requester { suite.Chars(), suite.Length(), vendor.Chars(), vendor.Length() };
    // Must be set before the port call, as the callbacks refuse while the state is idle. The
    // requester lives in this frame, so the pointer is good only until the reset below.
    g_pushCall = { kPushListing, 0, &requester, 0 };
    QmPushSetAnswers({ AmPushSetConnectionInfo, AmPushAddConnection });
    const std::int32_t result = QmPushEnumerateConnections(&requester, pendingOnly, &g_pushCall);
    // The outcome is copied out first because the reset wipes the count and the memory flag.
    const PushCallState done = g_pushCall;
    g_pushCall = {};
    // A failed listing leaves no names behind. Lack of memory wins over the port's result, even a
    // 0.
    if (result != 0 || done.outOfMemory) {
        FreeResults();
        if (done.outOfMemory) {
            mvNative_throwOutOfMemory();
            return;
        }
        vmNativeReturnInt(result);
        return;
    }
    // Names left from an earlier listing are not in this count and sit behind the new ones, so
    // they should be taken or cleared before listing again.
    vmNativeReturnInt(done.count);
}

void PushRegistryStorage_nativeNextConnection()
{
    // An empty list answers 0, the null reference, which marks the end of the names.
    if (!g_pushResults) {
        vmNativeReturnInt(0);
        return;
    }
    auto* name = Word32ToPointerAs<PushResultName>(g_pushResults);
    // Unlinked before the String is made; the node itself is freed only after its characters have
    // been copied.
    g_pushResults = name->next;
    const JavaRef text = mvNativeMethod_newString(name->chars, name->length);
    mvMemory_freePointer(name);
    vmNativeReturnInt(static_cast<std::int32_t>(text));
}

void PushRegistryStorage_nativeClearConnections() { FreeResults(); }

// int nativeQuery(String connection): 0 with the four fields set, the port's error, or -5 when
// the connection cannot be copied.
void PushConnectionInfo_nativeQuery()
{
    // Seven handles: connection, self, class and the four results. Another Declare needs a larger
    // scope.
    HandleScope<7> scope;
    JavaRef* connection = scope.Declare();
    JavaRef* self = scope.Declare();
    JavaRef* cls = scope.Declare();
    JavaRef* results[kQuerySlots];
    for (JavaRef*& slot : results)
        slot = scope.Declare();
    vmNativeGetParameterObject(1, connection);
    vmNativeGetThis(self);
    vmFindClassHandle("com/ostrel/cldc/io/j2me/PushConnectionInfo", cls);
    // Same order as the texts in AmPushSetConnectionInfo; changing one alone would put values in
    // the wrong fields.
    static constexpr const char* kFields[kQuerySlots] = { "midlet", "filter", "suite", "vendor" };
    std::int32_t offsets[kQuerySlots];
    for (int i = 0; i < kQuerySlots; ++i)
        offsets[i] = vmGetFieldOffset(cls, kFields[i], "Ljava/lang/String;");
    if (!*connection) {
        mvNative_throwNullPointer();
        return;
    }
    // Stays the answer when the copy fails and the port is never asked.
    std::int32_t result = -5;
    {
        const NativeStringCopy copy(*connection);
        if (copy.Copied()) {
            // The callback gets the array of handles and stores its new Strings through them.
            g_pushCall = { kPushQuerying, 0, results, 0 };
            QmPushSetAnswers({ AmPushSetConnectionInfo, AmPushAddConnection });
            result = QmPushQueryConnectionInfo(copy.Chars(), copy.Length(), &g_pushCall);
            g_pushCall = {};
        }
    }
    // On an error the object's fields keep their old values.
    if (result != 0)
        return vmNativeReturnInt(result);
    for (int i = 0; i < kQuerySlots; ++i)
        vmSetObjectField(self, offsets[i], results[i]);
    vmNativeReturnInt(0);
}

constexpr const char* kStorage = "com/ostrel/cldc/io/j2me/PushRegistryStorage";

// Each signature must agree with what its native pops and returns; a String result goes back as a
// 32-bit reference through vmNativeReturnInt.
constexpr platform::vm::NativeBinding kBindings[] = {
    { kStorage, "nativeRegisterConnection",
        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
        "Ljava/lang/String;)I",
        PushRegistryStorage_nativeRegisterConnection },
    { kStorage, "nativeUnregisterConnection", "(Ljava/lang/String;)I",
        PushRegistryStorage_nativeUnregisterConnection },
    { kStorage, "nativeRegisterAlarm",
        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J"
        "Lcom/ostrel/cldc/io/j2me/PushNativeError;)J",
        PushRegistryStorage_nativeRegisterAlarm },
    { kStorage, "nativeListConnections", "(Ljava/lang/String;Ljava/lang/String;Z)I",
        PushRegistryStorage_nativeListConnections },
    { kStorage, "nativeNextConnection", "()Ljava/lang/String;",
        PushRegistryStorage_nativeNextConnection },
    { kStorage, "nativeClearConnections", "()V", PushRegistryStorage_nativeClearConnections },
    { "com/ostrel/cldc/io/j2me/PushConnectionInfo", "nativeQuery", "(Ljava/lang/String;)I",
        PushConnectionInfo_nativeQuery },
};

} // namespace

std::span<const platform::vm::NativeBinding> PushNativeBindings() { return kBindings; }
