/*
 * Lets Java drive HTTP requests through connection records named by int handles. Open makes the
 * record and starts the port connection; the later steps turn the handle into the port's own
 * handle and give kInvalid when the record is not open; Close frees the record. Memory handed to
 * the port is pinned first and stays so after the return, so each successful start needs its
 * matching unlockBuffer or nativeReleaseHeaders call. The native header list hangs on the Java
 * object through one cached field, which Initialize must have looked up before headers are set.
 */
#include "natives/HttpNatives.h"

#include "natives/ConnectionHandles.h"
#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"
#include "platform/win/Word32.h"
#include "vmservices/mvAppState.h"
#include "wbx/mivrel_sock/QmHttp.h"

// Index of the Java field that holds the native header list's pointer as a 32-bit word, 0 when
// there is no list.
MIVREL_VM_BSS std::int32_t g_httpHeaderListField;

namespace {

using platform::win::PointerToWord32;
using platform::win::Word32ToPointerAs;

constexpr const char* kClass = "com/ostrel/cldc/io/j2me/http/HttpNativeConnection";
// What Java gets for a handle without an open HTTP record; PortHandle's -1 is turned into this by
// its callers.
constexpr std::int32_t kInvalid = -2;

// The port's handle of an HTTP record that is open, else -1.
std::int32_t PortHandle(std::int32_t h)
{
    // The type is part of the look-up, so a datagram or other handle finds nothing here.
    const MvConnectionRecord* record = mvConnectionHandle_lookupType(h, kMvConnectionHttp);
    return record && record->state == kMvConnectionOpen ? record->nativeHandle : -1;
}

void Initialize()
{
    static constexpr mvNativeField kFields[]
        = { { "nativeHeaderList_", "I", &g_httpHeaderListField } };
    mvNative_cacheFields(kClass, kFields);
}

// int (byte[] url, int method, int connectionId, boolean flag), instance
void Open()
{
    // Not used, but it lies on top of the arguments and has to come off first.
    vmNativePopInt(); // flag
    const std::int32_t connectionId = vmNativePopInt();
    const std::int32_t method = vmNativePopInt();
    const JavaRef url = vmNativePopObject();
    if (!url) {
        mvNative_throwNullPointer();
        return;
    }
    // The worker reads the URL after the return: the Java side unpins it after event 1 or 0,
    // or at once when the result is 0
    mvConnection_pinOrFatal(url);
    // Record, handle and registration come before the port is opened, so running out of room is
    // found while there is no port connection to undo. A null record gives handle 0 and takes the
    // same failure path.
    MvConnectionRecord* record = mvConnection_newRecord(kMvConnectionHttp);
    const std::int32_t h = record ? mvConnectionHandle_insert(record) : 0;
    if (h == 0 || mvConnection_register(record) != 0) {
        // No event follows a throw: the pin goes with it
        mvConnectionHandle_remove(h);
        mvMemory_freePointer(record);
        mvConnection_unpinOrFatal(url);
        mvNative_throwOutOfMemory();
        return;
    }
    const std::int32_t port = QmHttpOpen(static_cast<const char*>(mvNativeMethod_getArrayData(url)),
        mvNativeMethod_getArrayLength(url), method, connectionId);
    if (port == -1) {
        // The record is registered by now, so it must leave the open-connection list as well as
        // the handle table before its memory goes.
        mvConnectionHandle_freeRecord(h, record);
        vmNativeReturnInt(0);
        return;
    }
    record->nativeHandle = port;
    // Until this line PortHandle answers -1 for the new handle.
    record->state = kMvConnectionOpen;
    vmNativeReturnInt(h);
}

// Null arrays or elements, or fewer values than names: refused before anything is pinned.
bool HeadersOrThrow(JavaRef names, JavaRef values)
{
    if (!names || !values) {
        mvNative_throwNullPointer();
        return false;
    }
    const std::int32_t count = mvNativeMethod_getArrayLength(names);
    // Surplus values are accepted and ignored: with 2 names and 3 values, only the first 2 values
    // are checked, pinned and passed on.
    if (mvNativeMethod_getArrayLength(values) < count) {
        mvNative_throwIllegalArgument("fewer header values than names");
        return false;
    }
    // Elements are references, read as int words; 0 is a null element. No names at all passes the
    // check.
    for (std::int32_t i = 0; i < count; ++i) {
        if (!mvNativeMethod_getIntArrayElement(names, i)
            || !mvNativeMethod_getIntArrayElement(values, i)) {
            mvNative_throwNullPointer();
            return false;
        }
    }
    return true;
}

// int (int h, byte[][] names, byte[][] values), instance
void SetRequestHeaders()
{
    const JavaRef values = vmNativePopObject();
    const JavaRef names = vmNativePopObject();
    const std::int32_t h = vmNativePopInt();
    const JavaRef self = vmNativePopObject();
    if (!HeadersOrThrow(names, values))
        return;
    // A list not yet released still belongs to a worker: a second one is refused
    if (mvNativeMethod_getIntField(g_httpHeaderListField, self) != 0) {
        vmNativeReturnInt(kInvalid);
        return;
    }
    const std::int32_t count = mvNativeMethod_getArrayLength(names);
    // Pinning comes before any data address is taken, because the list built below keeps raw
    // pointers into these arrays.
    for (std::int32_t i = 0; i < count; ++i) {
        mvConnection_pinOrFatal(static_cast<JavaRef>(mvNativeMethod_getIntArrayElement(names, i)));
        mvConnection_pinOrFatal(static_cast<JavaRef>(mvNativeMethod_getIntArrayElement(values, i)));
    }
    const std::int32_t port = PortHandle(h);
    if (port == -1) {
        vmNativeReturnInt(kInvalid);
        return;
    }
    // One entry more than needed is asked for, so that no headers still means a non-zero size. For
    // 3 headers there is room for 4 entries, of which 3 are filled and counted.
    auto* list = static_cast<HttpHeaderEntry*>(
        mvMemory_allocPointer(static_cast<std::int32_t>(sizeof(HttpHeaderEntry)) * (count + 1)));
    // Kept on the Java object so that ReleaseHeaders can find the list and free it later.
    mvNativeMethod_setIntField(g_httpHeaderListField, self, PointerToWord32(list));
    if (!list) {
        mvNative_throwOutOfMemory();
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const auto name = static_cast<JavaRef>(mvNativeMethod_getIntArrayElement(names, i));
        const auto value = static_cast<JavaRef>(mvNativeMethod_getIntArrayElement(values, i));
        // Bytes are not copied and carry explicit lengths; the entries hold good only while the
        // pins do.
        list[i] = { static_cast<const char*>(mvNativeMethod_getArrayData(name)),
            mvNativeMethod_getArrayLength(name),
            static_cast<const char*>(mvNativeMethod_getArrayData(value)),
            mvNativeMethod_getArrayLength(value) };
    }
    vmNativeReturnInt(QmHttpSetRequestHeaders(port, list, count));
}

// void (byte[][] names, byte[][] values), instance
void ReleaseHeaders()
{
    const JavaRef values = vmNativePopObject();
    const JavaRef names = vmNativePopObject();
    const JavaRef self = vmNativePopObject();
    // The arrays must be the ones given to SetRequestHeaders, with unchanged elements, for the
    // pins to balance.
    if (!HeadersOrThrow(names, values))
        return;
    const std::int32_t count = mvNativeMethod_getArrayLength(names);
    for (std::int32_t i = 0; i < count; ++i) {
        mvConnection_unpinOrFatal(
            static_cast<JavaRef>(mvNativeMethod_getIntArrayElement(names, i)));
        mvConnection_unpinOrFatal(
            static_cast<JavaRef>(mvNativeMethod_getIntArrayElement(values, i)));
    }
    const auto word
        = static_cast<std::uint32_t>(mvNativeMethod_getIntField(g_httpHeaderListField, self));
    // Without a list there is nothing to free, yet the pins above have still been taken back.
    // Setting the field to 0 lets the next SetRequestHeaders through.
    if (word != 0) {
        mvMemory_freePointer(Word32ToPointerAs<HttpHeaderEntry>(word));
        mvNativeMethod_setIntField(g_httpHeaderListField, self, 0);
    }
}

// int (int h, byte[] buffer, int offset, int length): the buffer stays pinned, also for -2,
// until the Java side's unlockBuffer.
template <bool Send> void Transfer()
{
    const std::int32_t length = vmNativePopInt();
    const std::int32_t offset = vmNativePopInt();
    const JavaRef buffer = vmNativePopObject();
    const std::int32_t h = vmNativePopInt();
    // Checked before the pin, so a call that throws leaves nothing for Java to unlock.
    if (!mvConnection_rangeOrThrow(buffer, offset, length))
        return;
    mvConnection_pinOrFatal(buffer);
    const std::int32_t port = PortHandle(h);
    if (port == -1) {
        vmNativeReturnInt(kInvalid);
        return;
    }
    // Offset 4 and length 10 hand the port bytes 4 to 13 of the array.
    auto* data = static_cast<std::uint8_t*>(mvNativeMethod_getArrayData(buffer)) + offset;
    vmNativeReturnInt(
        Send ? QmHttpSendData(port, data, length) : QmHttpReceive(port, data, length));
}

template <std::int32_t (*Step)(std::int32_t)> void Simple()
{
    const std::int32_t port = PortHandle(vmNativePopInt());
    vmNativeReturnInt(port == -1 ? kInvalid : Step(port));
}

// int (int h): frees the record in any state; only an open one closes its port connection.
void Close()
{
    const std::int32_t h = vmNativePopInt();
    MvConnectionRecord* record = mvConnectionHandle_lookupType(h, kMvConnectionHttp);
    if (!record) {
        vmNativeReturnInt(kInvalid);
        return;
    }
    // State and port handle are read out first, because the record's memory is gone after the
    // free.
    const bool open = record->state == kMvConnectionOpen;
    const std::int32_t port = record->nativeHandle;
    mvConnectionHandle_freeRecord(h, record);
    vmNativeReturnInt(open ? QmHttpClose(port) : kInvalid);
}

// Takes back the pin left by Open on the URL or by Transfer on its buffer; null throws here
// instead of being ignored.
void UnlockBuffer()
{
    const JavaRef buffer = vmNativePopObject();
    if (!buffer) {
        mvNative_throwNullPointer();
        return;
    }
    mvConnection_unpinOrFatal(buffer);
}

// void (int, boolean)
void NoOperation()
{
    vmNativePopInt();
    vmNativePopInt();
}

constexpr platform::vm::NativeBinding kBindings[] = {
    { kClass, "nativeInitialize", "()V", Initialize },
    { kClass, "nativeOpen", "([BIIZ)I", Open },
    { kClass, "nativeSetRequestHeaders", "(I[[B[[B)I", SetRequestHeaders },
    { kClass, "nativeSendData", "(I[BII)I", Transfer<true> },
    { kClass, "nativeFlush", "(I)I", Simple<QmHttpFlush> },
    { kClass, "nativeSendRequest", "(I)I", Simple<QmHttpSendRequest> },
    { kClass, "nativeAvailable", "(I)I", Simple<QmHttpAvailable> },
    { kClass, "nativeReceive", "(I[BII)I", Transfer<false> },
    { kClass, "nativeClose", "(I)I", Close },
    { kClass, "unlockBuffer", "([B)V", UnlockBuffer },
    { kClass, "nativeReleaseHeaders", "([[B[[B)V", ReleaseHeaders },
    { kClass, "nativeIsTrustedSuite", "()Z", mvHttp_isTrustedSuite },
    { kClass, "nativeNoOperation", "(IZ)V", NoOperation },
};

} // namespace

// Folds every non-zero answer to 1, the value a Java boolean needs.
void mvHttp_isTrustedSuite() { vmNativeReturnInt(mvVm_isTrustedSuite() != 0 ? 1 : 0); }

std::span<const platform::vm::NativeBinding> HttpNativeBindings() { return kBindings; }
