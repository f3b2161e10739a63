/*
 * Carries the Java socket class's calls to the TCP port. Java holds a record handle, which
 * OpenPort turns into the port's own socket handle on each call; a handle of another type or a
 * record that is not open gives -1 and the port is not called. Open and WrapHandle create records,
 * and Close frees them. Send and receive work directly on the Java array, so Java calls lockBuffer
 * before them and unlockBuffer after the operation's event.
 */
#include "natives/SocketNatives.h"

#include "natives/ConnectionHandles.h"
#include "natives/mvNative.h"
#include "wbx/mivrel_sock/QmSocket.h"

namespace {

constexpr const char* kClass = "com/ostrel/cldc/io/j2me/socket/SocketConnectionImpl";

// The port's handle of a TCP record that is open, else -1.
std::int32_t OpenPort(std::int32_t h)
{
    // Type and state are both checked, so a datagram handle or a record that Close has marked is
    // turned away here.
    const MvConnectionRecord* record = mvConnectionHandle_lookupType(h, kMvConnectionSocket);
    return record && record->state == kMvConnectionOpen ? record->nativeHandle : -1;
}

void GetMaxCount() { vmNativeReturnInt(mvConnection_getMaxSockets()); }

// int (int portHandle): an open record around a port socket the Java side already holds.
void WrapHandle()
{
    const std::int32_t portHandle = vmNativePopInt();
    if (portHandle == -1) {
        vmNativeReturnInt(-1);
        return;
    }
    // Two failures are kept apart: -1 becomes an out-of-memory exception, while 0, which is no
    // valid handle, becomes a plain -1 for Java.
    const std::int32_t h = mvConnectionHandle_openRecord(kMvConnectionSocket, portHandle);
    if (h == -1) {
        mvNative_throwOutOfMemory();
        return;
    }
    vmNativeReturnInt(h == 0 ? -1 : h);
}

// int (byte[] host, int port)
void Open()
{
    const std::int32_t port = vmNativePopInt();
    const JavaRef host = vmNativePopObject();
    if (!host) {
        mvNative_throwNullPointer();
        return;
    }
    // The port reads the host bytes through a raw pointer, so the array is pinned before the
    // record is allocated and stays so until the port call is over.
    mvConnection_pinOrFatal(host);
    std::int32_t result = -1;
    // The exception is put off through this flag, so that every path from here on passes the unpin
    // below.
    bool outOfMemory = false;
    // When no record can be had, the result stays -1 and no exception is raised here.
    if (MvConnectionRecord* record = mvConnection_newRecord(kMvConnectionSocket)) {
        const std::int32_t h = mvConnectionHandle_insert(record);
        // The record gets its handle and is registered before a socket exists, so failing here
        // leaves no port socket to close.
        if (h == 0 || mvConnection_register(record) != 0) {
            mvConnectionHandle_remove(h);
            mvMemory_freePointer(record);
            outOfMemory = true;
        } else {
            // The port number is cut to 16 bits: 65616 becomes 80, and -1 becomes 65535. The
            // host's length is passed along because a Java byte array has no terminator.
            const std::int32_t socket
                = QmSocketOpen(static_cast<const char*>(mvNativeMethod_getArrayData(host)),
                    mvNativeMethod_getArrayLength(host), port & 0xFFFF);
            if (socket == -1) {
                mvConnectionHandle_freeRecord(h, record);
            } else {
                record->nativeHandle = socket;
                // From here on OpenPort accepts the record; the socket handle has to be in place
                // first.
                record->state = kMvConnectionOpen;
                result = h;
            }
        }
    }
    mvConnection_unpinOrFatal(host);
    if (outOfMemory) {
        mvNative_throwOutOfMemory();
        return;
    }
    vmNativeReturnInt(result);
}

template <std::int32_t (*Step)(std::int32_t)> void Simple()
{
    // Step is fixed at compile time, so the table gets one such body for each port function of
    // this shape.
    const std::int32_t port = OpenPort(vmNativePopInt());
    vmNativeReturnInt(port == -1 ? -1 : Step(port));
}

// int (int h): an open record has its socket closed (its pending operations fail, then event
// 4); the record goes in any state.
void Close()
{
    const std::int32_t h = vmNativePopInt();
    MvConnectionRecord* record = mvConnectionHandle_lookupType(h, kMvConnectionSocket);
    if (!record) {
        vmNativeReturnInt(-1);
        return;
    }
    std::int32_t result = -1;
    if (record->state == kMvConnectionOpen) {
        // Marked before the port call, so that OpenPort already refuses the record while the
        // socket is being closed.
        record->state = kMvConnectionClosed;
        result = QmSocketClose(record->nativeHandle);
    }
    // Freed last, since the close above still reads the port handle from it. A record that was not
    // open is freed too, but Java then gets -1.
    mvConnectionHandle_freeRecord(h, record);
    vmNativeReturnInt(result);
}

// int (int portHandle): the port refuses a handle it does not know.
void CloseHandle()
{
    // Works on the port's handle, not on a record handle, so no record is looked up or freed.
    const std::int32_t portHandle = vmNativePopInt();
    vmNativeReturnInt(portHandle == -1 ? -1 : QmSocketClose(portHandle));
}

// int (int h, byte[] buffer, int offset, int length); the buffer is pinned by lockBuffer.
template <bool Send> void Transfer()
{
    const std::int32_t length = vmNativePopInt();
    const std::int32_t offset = vmNativePopInt();
    const JavaRef buffer = vmNativePopObject();
    const std::int32_t port = OpenPort(vmNativePopInt());
    // The range is checked before the connection, so a bad offset or length throws even when the
    // socket is already closed.
    if (!mvConnection_rangeOrThrow(buffer, offset, length))
        return;
    if (port == -1) {
        vmNativeReturnInt(-1);
        return;
    }
    // The port may go on using this address after the native has returned. The pin must last until
    // the operation's event, or the array could move or be collected under it.
    auto* data = static_cast<std::uint8_t*>(mvNativeMethod_getArrayData(buffer)) + offset;
    vmNativeReturnInt(
        Send ? QmSocketSend(port, data, length) : QmSocketReceive(port, data, length));
}

void Shutdown()
{
    const std::int32_t how = vmNativePopInt();
    const std::int32_t port = OpenPort(vmNativePopInt());
    vmNativeReturnInt(port == -1 ? -1 : QmSocketShutdown(port, how));
}

void SetOption()
{
    const std::int32_t value = vmNativePopInt();
    const std::int32_t option = vmNativePopInt();
    const std::int32_t port = OpenPort(vmNativePopInt());
    vmNativeReturnInt(
        port == -1 ? -1 : QmSocketSetOption(port, mvSocket_portOption(option), value));
}

void GetOption()
{
    const std::int32_t option = vmNativePopInt();
    const std::int32_t port = OpenPort(vmNativePopInt());
    vmNativeReturnInt(port == -1 ? -1 : QmSocketGetOption(port, mvSocket_portOption(option)));
}

// int (int h, byte[] buffer): dotted text into the buffer.
template <std::int32_t (*Query)(std::int32_t, char*, std::int32_t)> void Address()
{
    const JavaRef buffer = vmNativePopObject();
    const std::int32_t port = OpenPort(vmNativePopInt());
    // A null buffer throws even when the connection is closed, because this test comes before the
    // one for the port.
    if (!buffer) {
        mvNative_throwNullPointer();
        return;
    }
    if (port == -1) {
        vmNativeReturnInt(-1);
        return;
    }
    const PinnedRange<char> bytes(buffer);
    if (!bytes.CheckOrThrow())
        return;
    // The array's whole length is given as the capacity, which bounds what the port may write.
    vmNativeReturnInt(
        Query(port, bytes.Elements().data(), static_cast<std::int32_t>(bytes.Elements().size())));
}

void GetLocalPort()
{
    const std::int32_t port = OpenPort(vmNativePopInt());
    const std::int32_t local = port == -1 ? -1 : QmSocketGetLocalPort(port);
    // A number outside 0 to 65535, such as 70000, is reported as -1. The remote port goes through
    // Simple and is returned as the port gives it.
    vmNativeReturnInt(local < 0 || local > 0xFFFF ? -1 : local);
}

constexpr platform::vm::NativeBinding kBindings[] = {
    { kClass, "nativeGetMaxCount", "()I", GetMaxCount },
    { kClass, "nativeGetHandle", "(I)I", mvSocket_getHandle },
    { kClass, "nativeWrapHandle", "(I)I", WrapHandle },
    { kClass, "nativeOpen", "([BI)I", Open },
    { kClass, "nativeConnect", "(I)I", Simple<QmSocketConnect> },
    { kClass, "nativeClose", "(I)I", Close },
    { kClass, "nativeCloseHandle", "(I)I", CloseHandle },
    { kClass, "nativeAvailable", "(I)I", Simple<QmSocketAvailable> },
    { kClass, "nativeReceive", "(I[BII)I", Transfer<false> },
    { kClass, "nativeSend", "(I[BII)I", Transfer<true> },
    { kClass, "nativeShutdown", "(II)I", Shutdown },
    { kClass, "nativeSetOption", "(III)I", SetOption },
    { kClass, "nativeGetOption", "(II)I", GetOption },
    { kClass, "nativeGetLocalAddress", "(I[B)I", Address<QmSocketGetLocalAddress> },
    { kClass, "nativeGetLocalPort", "(I)I", GetLocalPort },
    { kClass, "nativeGetAddress", "(I[B)I", Address<QmSocketGetAddress> },
    { kClass, "nativeGetPort", "(I)I", Simple<QmSocketGetPort> },
    { kClass, "lockBuffer", "([B)V", mvSocket_lockBuffer },
    { kClass, "unlockBuffer", "([B)V", mvSocket_unlockBuffer },
};

} // namespace

std::int32_t mvSocket_portOption(std::int32_t option)
{
    // The position is the Java option number: 0 is delay, 1 linger, 2 keep-alive, 3 receive buffer
    // and 4 send buffer. Option 7 would pass through as 7.
    static constexpr std::int32_t kPort[] = { kQmSocketOptionDelay, kQmSocketOptionLinger,
        kQmSocketOptionKeepAlive, kQmSocketOptionReceiveBuffer, kQmSocketOptionSendBuffer };
    return option >= 0 && option < 5 ? kPort[option] : option;
}

// Any record type: the datagram and serial-port classes share this body. A handle that is no
// live record (0 among them) gives -1.
void mvSocket_getHandle()
{
    // Unlike OpenPort, this checks neither type nor state.
    const MvConnectionRecord* record = mvConnectionHandle_lookup(vmNativePopInt());
    vmNativeReturnInt(record ? record->nativeHandle : -1);
}

void mvSocket_lockBuffer()
{
    const JavaRef buffer = vmNativePopObject();
    if (!buffer) {
        mvNative_throwNullPointer();
        return;
    }
    // Pins and releases have to be paired by the Java side; a missing unlockBuffer would leave the
    // array pinned.
    mvConnection_pinOrFatal(buffer);
}

void mvSocket_unlockBuffer()
{
    const JavaRef buffer = vmNativePopObject();
    if (!buffer) {
        mvNative_throwNullPointer();
        return;
    }
    mvConnection_unpinOrFatal(buffer);
}

std::span<const platform::vm::NativeBinding> SocketNativeBindings() { return kBindings; }
