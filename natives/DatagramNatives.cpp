#include "natives/DatagramNatives.h"

#include "natives/ConnectionRecords.h"
#include "natives/mvNative.h"
#include "wbx/mivrel_sock/QmUdp.h"

#include <cstring>

namespace {

constexpr std::int32_t kPortFailed = -30000;
// The dotted address text the port writes, without terminator.
constexpr std::int32_t kLocalAddressBytes = 15;

char* Bytes(JavaRef array) { return static_cast<char*>(mvNativeMethod_getArrayData(array)); }

// The record unless the shut-down has closed it.
MvConnectionRecord* Usable(std::int32_t h)
{
    MvConnectionRecord* record = mvConnectionRecord_of(h, kMvConnectionDatagram);
    return record && record->state != kMvConnectionClosed ? record : nullptr;
}

MvConnectionRecord* Open(std::int32_t h)
{
    MvConnectionRecord* record = mvConnectionRecord_of(h, kMvConnectionDatagram);
    return record && record->state == kMvConnectionOpen ? record : nullptr;
}

// (byte[] host, int port): the host array is the port's address buffer and stays pinned until
// the Java side unlocks it after the close; a refused open leaves it unpinned.
void Udp_nativeOpen()
{
    const std::int32_t port = vmNativePopInt();
    const JavaRef host = vmNativePopObject();
    mvNative_pinOrFail(host);
    const std::int32_t handle = host
        ? QmUdpOpen(Bytes(host), mvNativeMethod_getArrayLength(host), port)
        : QmUdpOpen(nullptr, 0, port);
    if (handle == -1) {
        mvNative_unpinOrFail(host);
        vmNativeReturnInt(0);
        return;
    }
    MvConnectionRecord* record = mvConnection_newRecord(kMvConnectionDatagram);
    if (!record || mvConnection_register(record) != 0) {
        if (record)
            mvMemory_freePointer(record);
        if (handle != 0)
            QmUdpClose(handle);
        mvNative_unpinOrFail(host);
        mvNative_throwOutOfMemory();
        return;
    }
    record->nativeHandle = handle;
    record->state = kMvConnectionOpen;
    const std::int32_t h = mvConnectionRecord_handOut(record);
    if (h == 0) {
        mvConnectionRecord_release(0, record);
        if (handle != 0)
            QmUdpClose(handle);
        mvNative_unpinOrFail(host);
        mvNative_throwOutOfMemory();
        return;
    }
    vmNativeReturnInt(h);
}

void Udp_nativeStart()
{
    const MvConnectionRecord* record = Open(vmNativePopInt());
    vmNativeReturnInt(record ? QmUdpStart(record->nativeHandle) : -1);
}

// The arrays of a send or receive: false with the exception pending for a null array or a data
// range outside its array (nothing pinned then).
bool CheckTransfer(JavaRef address, JavaRef data, std::int32_t offset, std::int32_t length)
{
    if (!address || !data) {
        mvNative_throwNullPointer();
        return false;
    }
    if (!mvNative_rangeInside(data, offset, length)) {
        mvNative_throwArrayIndexOutOfBounds();
        return false;
    }
    return true;
}

// (int h, byte[] address, int port, byte[] data, int offset, int length): both arrays stay
// pinned for the port until the Java side's unlockBuffer after the sent event; a send the port
// refuses keeps no pin.
void Udp_nativeSend()
{
    const std::int32_t length = vmNativePopInt();
    const std::int32_t offset = vmNativePopInt();
    const JavaRef data = vmNativePopObject();
    const std::int32_t port = vmNativePopInt();
    const JavaRef address = vmNativePopObject();
    const MvConnectionRecord* record = Usable(vmNativePopInt());
    if (!record) {
        vmNativeReturnInt(-1);
        return;
    }
    if (!CheckTransfer(address, data, offset, length))
        return;
    mvNative_pinOrFail(address);
    mvNative_pinOrFail(data);
    const std::int32_t result = QmUdpSend(record->nativeHandle, Bytes(data) + offset, length,
        Bytes(address), mvNativeMethod_getArrayLength(address), port);
    if (result != 0) {
        mvNative_unpinOrFail(data);
        mvNative_unpinOrFail(address);
    }
    vmNativeReturnInt(result);
}

// (int h, byte[] addressBuffer, byte[] data, int offset, int length): the worker writes into
// both after the native has returned; they stay pinned until the received event.
void Udp_nativeReceive()
{
    const std::int32_t length = vmNativePopInt();
    const std::int32_t offset = vmNativePopInt();
    const JavaRef data = vmNativePopObject();
    const JavaRef address = vmNativePopObject();
    const MvConnectionRecord* record = Usable(vmNativePopInt());
    if (!record) {
        vmNativeReturnInt(-1);
        return;
    }
    if (!CheckTransfer(address, data, offset, length))
        return;
    mvNative_pinOrFail(address);
    mvNative_pinOrFail(data);
    const std::int32_t result = QmUdpReceive(record->nativeHandle, Bytes(data) + offset, length,
        Bytes(address), mvNativeMethod_getArrayLength(address));
    if (result != 0) {
        mvNative_unpinOrFail(data);
        mvNative_unpinOrFail(address);
    }
    vmNativeReturnInt(result);
}

void Udp_nativeClose()
{
    const std::int32_t h = vmNativePopInt();
    MvConnectionRecord* record = mvConnectionRecord_of(h, kMvConnectionDatagram);
    if (!record) {
        vmNativeReturnInt(-1);
        return;
    }
    std::int32_t result = -1;
    if (record->state != kMvConnectionClosed) {
        record->state = kMvConnectionClosed;
        result = QmUdpClose(record->nativeHandle);
    }
    mvConnectionRecord_release(h, record);
    vmNativeReturnInt(result);
}

// (int h, byte[] buffer): the port writes into a buffer of its own size; the text reaches the
// array only when it fits there.
void Udp_nativeGetLocalAddress()
{
    const JavaRef buffer = vmNativePopObject();
    const MvConnectionRecord* record = Usable(vmNativePopInt());
    if (!record) {
        vmNativeReturnInt(-1);
        return;
    }
    if (!buffer) {
        mvNative_throwNullPointer();
        return;
    }
    char text[kLocalAddressBytes + 1] = {};
    const std::int32_t length = QmUdpGetLocalAddress(record->nativeHandle, text);
    if (length < 0 || length > kLocalAddressBytes) {
        vmNativeReturnInt(length < 0 ? length : kPortFailed);
        return;
    }
    if (length > mvNativeMethod_getArrayLength(buffer)) {
        vmNativeReturnInt(kPortFailed);
        return;
    }
    std::memcpy(Bytes(buffer), text, static_cast<std::size_t>(length));
    vmNativeReturnInt(length);
}

template <std::int32_t (*Ask)(std::int32_t)> void Udp_askOpen()
{
    const MvConnectionRecord* record = Open(vmNativePopInt());
    vmNativeReturnInt(record ? Ask(record->nativeHandle) : -1);
}

template <std::int32_t (*Size)()> void Udp_size()
{
    vmNativeReturnInt(Open(vmNativePopInt()) ? Size() : -1);
}

void Udp_nativeGetMaxCount() { vmNativeReturnInt(mvConnection_getMaxDatagrams()); }

void Udp_nativeGetHandle()
{
    const MvConnectionRecord* record
        = mvConnectionRecord_of(vmNativePopInt(), kMvConnectionDatagram);
    vmNativeReturnInt(record ? record->nativeHandle : -1);
}

void LockBuffer() { mvNative_pinOrFail(vmNativePopObject()); }
void UnlockBuffer() { mvNative_unpinOrFail(vmNativePopObject()); }

// (byte[] name): the look-up's result comes through the UDP query queue.
void Datagram_nativeQueryHostName()
{
    const JavaRef name = vmNativePopObject();
    if (!name) {
        mvNative_throwNullPointer();
        return;
    }
    mvNative_pinOrFail(name);
    const std::int32_t result
        = QmUdpQueryHostname(Bytes(name), mvNativeMethod_getArrayLength(name));
    mvNative_unpinOrFail(name);
    vmNativeReturnInt(result);
}

void Query_initQueryEventQueue()
{
    const std::int32_t words = vmNativePopInt();
    const std::int32_t events = vmNativePopInt();
    vmNativeReturnInt(mvUdpQueryEvent_initQueue(events, words));
}

constexpr const char* kUdp = "com/ostrel/cldc/io/j2me/udp/UDPConnectionImpl";
constexpr const char* kDatagram = "com/ostrel/cldc/io/j2me/udp/DatagramImpl";

constexpr platform::vm::NativeBinding kBindings[] = {
    { kUdp, "nativeOpen", "([BI)I", Udp_nativeOpen },
    { kUdp, "nativeStart", "(I)I", Udp_nativeStart },
    { kUdp, "nativeSend", "(I[BI[BII)I", Udp_nativeSend },
    { kUdp, "nativeReceive", "(I[B[BII)I", Udp_nativeReceive },
    { kUdp, "nativeClose", "(I)I", Udp_nativeClose },
    { kUdp, "nativeGetLocalAddress", "(I[B)I", Udp_nativeGetLocalAddress },
    { kUdp, "nativeGetLocalPort", "(I)I", Udp_askOpen<QmUdpGetLocalPort> },
    { kUdp, "nativeGetNominalLength", "(I)I", Udp_size<QmUdpGetNominalLength> },
    { kUdp, "nativeGetMaximumLength", "(I)I", Udp_size<QmUdpGetMaximumLength> },
    { kUdp, "nativeGetMaxCount", "()I", Udp_nativeGetMaxCount },
    { kUdp, "nativeGetHandle", "(I)I", Udp_nativeGetHandle },
    { kUdp, "unlockBuffer", "([B)V", UnlockBuffer },
    { kDatagram, "nativeQueryHostName", "([B)I", Datagram_nativeQueryHostName },
    { kDatagram, "lockBuffer", "([B)V", LockBuffer },
    { kDatagram, "unlockBuffer", "([B)V", UnlockBuffer },
    { "com/ostrel/cldc/io/j2me/udp/QueryEventListenerThread", "initQueryEventQueue", "(II)I",
        Query_initQueryEventQueue },
};

} // namespace

std::span<const platform::vm::NativeBinding> DatagramNativeBindings() { return kBindings; }
