/*
 * Lets Java code open, configure, read, write and close serial ports. A native pops its arguments
 * from the VM stack last one first, finds the connection record behind the Java handle, and calls
 * the port with the handle stored in that record. Opening creates and registers the record, and
 * most other natives insist on the open state through OpenOrLog. Closing gives the record up.
 * Transfers leave their buffer pinned after returning, so Java has to call unlockBuffer once the
 * transfer has finished.
 */
#include "natives/CommNatives.h"

#include "natives/ConnectionRecords.h"
#include "natives/mvNative.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvProperty.h"
#include "wbx/mivrel_sock/QmComm.h"

#include <cstring>
#include <string_view>

namespace {

// Both users pin the array before taking this address and keep the pin for as long as the port may
// use it.
char* Bytes(JavaRef array) { return static_cast<char*>(mvNativeMethod_getArrayData(array)); }

// Whether the name is one of the handset's ports ("microedition.commports", comma-separated):
// a MIDlet's "comm:" name never reaches the port otherwise.
bool IsListedPort(std::string_view name)
{
    const char* ports = mvProperty_getUtf8("microedition.commports");
    std::string_view list = ports ? ports : "";
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (list.substr(0, comma) == name && !name.empty())
            return true;
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// The open record, or null after logging the illegal state.
template <typename Log> MvConnectionRecord* OpenOrLog(std::int32_t h, Log log)
{
    MvConnectionRecord* record = mvConnectionRecord_of(h, kMvConnectionSerial);
    if (record && record->state == kMvConnectionOpen)
        return record;
    log(record ? record->state : -1);
    mvNative_throwIOException();
    return nullptr;
}

// (byte[] name): the name must end with a zero byte inside the array.
void Comm_open()
{
    const JavaRef name = vmNativePopObject();
    if (!name) {
        mvNative_throwNullPointer();
        return;
    }
    mvNative_pinOrFail(name);
    const char* text = Bytes(name);
    const std::size_t size = static_cast<std::size_t>(mvNativeMethod_getArrayLength(name));
    // The search stops at the array's end. If there is no zero byte, length equals size and the
    // open is refused below: the four bytes "COM1" fail, while the same four and a zero byte give
    // 4 < 5 and pass.
    const std::size_t length = strnlen(text, size);
    const std::string_view port(text, length);
    MvConnectionRecord* record = mvConnection_newRecord(kMvConnectionSerial);
    if (!record) {
        mvNative_unpinOrFail(name);
        vmNativeReturnInt(-1);
        return;
    }
    // A record that isn't registered yet is freed directly. The later failure paths use
    // mvConnectionRecord_release, with 0 in place of a handle because none has been handed out.
    if (mvConnection_register(record) != 0) {
        mvMemory_freePointer(record);
        mvNative_unpinOrFail(name);
        mvNative_throwOutOfMemory();
        return;
    }
    // The length test has to come first, as QmCommOpen gets a bare pointer and relies on the zero
    // byte. An unlisted name never reaches the port and ends in the same -1 as a failed open.
    const std::int32_t handle = length < size && IsListedPort(port) ? QmCommOpen(text) : -1;
    if (handle == -1) {
        mvLog_warning("[CommConnection] open(%.*s) failed\n", static_cast<int>(length), text);
        mvConnectionRecord_release(0, record);
        mvNative_unpinOrFail(name);
        vmNativeReturnInt(-1);
        return;
    }
    record->nativeHandle = handle;
    record->state = kMvConnectionOpen;
    mvNative_unpinOrFail(name);
    const std::int32_t h = mvConnectionRecord_handOut(record);
    // The port is already open here, so it is closed before the record, which holds its handle, is
    // given up.
    if (h == 0) {
        QmCommClose(handle);
        mvConnectionRecord_release(0, record);
        mvNative_throwOutOfMemory();
        return;
    }
    vmNativeReturnInt(h);
}

// Returns nothing to Java; only a negative port result becomes an exception.
void Comm_setParam()
{
    const std::int32_t value = vmNativePopInt();
    const std::int32_t param = vmNativePopInt();
    const std::int32_t h = vmNativePopInt();
    const MvConnectionRecord* record = OpenOrLog(h, [&](std::int32_t state) {
        mvLog_warning(
            "[CommConnection] setParam(%08x,%d,%d) illegal state=%d.\n", h, param, value, state);
    });
    if (!record)
        return;
    const std::int32_t result = QmCommSetParam(record->nativeHandle, param, value);
    if (result < 0) {
        mvLog_warning(
            "[CommConnection] setParam(%08x,%d,%d) failed=%d.\n", h, param, value, result);
        mvNative_throwIOException();
    }
}

void Comm_getParam()
{
    const std::int32_t param = vmNativePopInt();
    const std::int32_t h = vmNativePopInt();
    const MvConnectionRecord* record = OpenOrLog(h, [&](std::int32_t state) {
        mvLog_warning("[CommConnection] getParam(%08x,%d) illegal state=%d.\n", h, param, state);
    });
    if (!record)
        return;
    std::int32_t value = 0;
    const std::int32_t result = QmCommGetParam(record->nativeHandle, param, &value);
    // The failure path returns early, so Java gets either the exception or a value, not both.
    if (result < 0) {
        mvLog_warning("[CommConnection] getParam(%08x,%d) failed=%d.\n", h, param, result);
        mvNative_throwIOException();
        return;
    }
    vmNativeReturnInt(value);
}

void Comm_connect()
{
    const std::int32_t h = vmNativePopInt();
    const MvConnectionRecord* record = OpenOrLog(h, [&](std::int32_t state) {
        mvLog_warning("[CommConnection] connect(%08x) illegal state=%d.\n", h, state);
    });
    if (!record)
        return;
    const std::int32_t result = QmCommConnect(record->nativeHandle);
    if (result < 0) {
        mvLog_warning("[CommConnection] connect(%08x) failed=%d.\n", h, result);
        mvNative_throwIOException();
    }
}

// A record that is not open gets its disconnected event from here, so that its waiter wakes.
void Comm_disconnect()
{
    const std::int32_t h = vmNativePopInt();
    const MvConnectionRecord* record = mvConnectionRecord_of(h, kMvConnectionSerial);
    if (!record || record->state != kMvConnectionOpen) {
        mvLog_info("[CommConnection] disconnect(%08x) illegal state=%d or already closed.\n", h,
            record ? record->state : -1);
        // Only an existing record can supply the port handle the event needs. With no record the
        // call is just logged, and in neither case is an exception thrown.
        if (record)
            AmCommNotifyEvent(record->nativeHandle, 4, 0);
        return;
    }
    const std::int32_t result = QmCommDisconnect(record->nativeHandle);
    if (result < 0) {
        mvLog_warning("[CommConnection] disconnect(%08x) failed=%d.\n", h, result);
        mvNative_throwIOException();
    }
}

// The stored port handle, whatever the state.
void Comm_nativeClose()
{
    const std::int32_t h = vmNativePopInt();
    MvConnectionRecord* record = mvConnectionRecord_of(h, kMvConnectionSerial);
    if (!record) {
        vmNativeReturnInt(-1);
        return;
    }
    // Copied before the release, since the record must not be read after it. The port is closed
    // only if the record was still open, but the handle is returned either way.
    const std::int32_t handle = record->nativeHandle;
    if (record->state == kMvConnectionOpen) {
        record->state = kMvConnectionClosed;
        QmCommClose(handle);
    }
    mvConnectionRecord_release(h, record);
    vmNativeReturnInt(handle);
}

void Comm_nativeGetHandle()
{
    // Needs no open state: a record in another state still gives its stored handle, and -1 means
    // that no record was found.
    const MvConnectionRecord* record = mvConnectionRecord_of(vmNativePopInt(), kMvConnectionSerial);
    vmNativeReturnInt(record ? record->nativeHandle : -1);
}

// (int h, byte[] buffer, int offset, int length): the buffer stays pinned for the worker until
// the Java side's unlockBuffer after the event; a transfer the port refuses keeps no pin.
template <bool kWrite> void Comm_transfer()
{
    // Everything is checked before the pin: open state, null buffer, then range. The port works on
    // the raw address after this native has returned, so a range outside the array would touch
    // other memory.
    const std::int32_t length = vmNativePopInt();
    const std::int32_t offset = vmNativePopInt();
    const JavaRef buffer = vmNativePopObject();
    const std::int32_t h = vmNativePopInt();
    const char* name = kWrite ? "write" : "read";
    const MvConnectionRecord* record = OpenOrLog(h, [&](std::int32_t state) {
        mvLog_warning("[CommConnection] %s(%08x,%08x,%d,%d) illegal state=%d.\n", name, h, buffer,
            offset, length, state);
    });
    if (!record)
        return;
    if (!buffer) {
        mvNative_throwNullPointer();
        return;
    }
    if (!mvNative_rangeInside(buffer, offset, length)) {
        mvNative_throwArrayIndexOutOfBounds();
        return;
    }
    mvNative_pinOrFail(buffer);
    char* data = Bytes(buffer) + offset;
    const std::int32_t result = kWrite ? QmCommWrite(record->nativeHandle, data, length)
                                       : QmCommRead(record->nativeHandle, data, length);
    // Any result of 0 or more keeps the pin, because the port may still be using the buffer. A
    // negative one means that no transfer is running, so the pin is dropped before the throw.
    if (result < 0) {
        mvLog_warning("[CommConnection] %s(%08x,%08x,%d,%d) failed=%d.\n", name, h, buffer, offset,
            length, result);
        mvNative_unpinOrFail(buffer);
        mvNative_throwIOException();
    }
}

// Passes on the port's count, 0 included; only a negative result is an error.
void Comm_available()
{
    const std::int32_t h = vmNativePopInt();
    const MvConnectionRecord* record = OpenOrLog(h, [&](std::int32_t state) {
        mvLog_warning("[CommConnection] available(%08x) illegal state=%d.\n", h, state);
    });
    if (!record)
        return;
    const std::int32_t result = QmCommAvailable(record->nativeHandle);
    if (result < 0) {
        mvLog_warning("[CommConnection] available(%08x) failed=%d.\n", h, result);
        mvNative_throwIOException();
        return;
    }
    vmNativeReturnInt(result);
}

// Releases the pin that an accepted Comm_transfer left on the same array; shared by the input and
// the output stream.
void UnlockBuffer() { mvNative_unpinOrFail(vmNativePopObject()); }

constexpr const char* kConnection = "com/ostrel/cldc/io/j2me/comm/CommConnectionImpl";
constexpr const char* kInput = "com/ostrel/cldc/io/j2me/comm/CommInputStream";
constexpr const char* kOutput = "com/ostrel/cldc/io/j2me/comm/CommOutputStream";

// The signatures must agree with what the functions pop and return: "(I[BII)V" means a handle, an
// array and two ints popped in reverse, with no result pushed.
constexpr platform::vm::NativeBinding kBindings[] = {
    { kConnection, "open", "([B)I", Comm_open },
    { kConnection, "setParam", "(III)V", Comm_setParam },
    { kConnection, "getParam", "(II)I", Comm_getParam },
    { kConnection, "connect", "(I)V", Comm_connect },
    { kConnection, "disconnect", "(I)V", Comm_disconnect },
    { kConnection, "nativeClose", "(I)I", Comm_nativeClose },
    { kConnection, "nativeGetHandle", "(I)I", Comm_nativeGetHandle },
    { kOutput, "write", "(I[BII)V", Comm_transfer<true> },
    { kOutput, "unlockBuffer", "([B)V", UnlockBuffer },
    { kInput, "read", "(I[BII)V", Comm_transfer<false> },
    { kInput, "available", "(I)I", Comm_available },
    { kInput, "unlockBuffer", "([B)V", UnlockBuffer },
};

} // namespace

std::span<const platform::vm::NativeBinding> CommNativeBindings() { return kBindings; }
