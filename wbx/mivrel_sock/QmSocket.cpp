// The TCP porting functions over COverlappedSocket, and the table of open sockets; see
// QmSocket.h. The table is the port's process state (the VM closes every socket it opened
// before a run ends); its handles are what the socket natives keep.
#include "wbx/mivrel_sock/QmSocket.h"

#include "platform/win/HandleTable.h"
#include "platform/win/ModuleState.h"
#include "wbx/mivrel_sock/COverlappedSocket.h"
#include "wbx/mivrel_sock/NetConnection.h"

#include <cstring>
#include <string>

namespace {

// Carries plain TCP client sockets from integer handles to the COverlappedSocket objects of a
// module-wide table. An open acquires the data connection and Winsock, creates the socket,
// resolves the host, enters the object in the table and starts its worker, undoing the earlier
// steps when one fails. Connect, send, receive and shutdown are passed on to the object, while
// options, waiting bytes and the local port are asked of Winsock directly. A close removes the
// entry, closes the socket and only then gives back what the open acquired.
constexpr int32_t kTimedOut = -20000;
constexpr int32_t kFailed = -30000;

struct Sockets {
    platform::win::HandleTable<COverlappedSocket> table { 0x50C7 };
};

platform::win::HandleTable<COverlappedSocket>& Table()
{
    return platform::win::Module<Sockets>().table;
}

// Only positive values are handles, so the -1 of a refused open finds nothing. The caller's
// shared_ptr holds the object for the length of its call.
std::shared_ptr<COverlappedSocket> Find(int32_t handle)
{
    return handle > 0 ? Table().Lookup(static_cast<uint32_t>(handle)) : nullptr;
}

// Has to follow the failed Winsock call directly, since a later call on the same thread may
// replace the last error.
int32_t ErrorValue() { return WSAGetLastError() == WSAETIMEDOUT ? kTimedOut : kFailed; }

// An option's value as the platform reports it; false when it reports none of the expected size.
template <typename T> bool GetPlatformOption(SOCKET s, int level, int name, T& value)
{
    int length = sizeof value;
    // An answer of another size would leave the value only partly written, so it counts as a
    // failure.
    return getsockopt(s, level, name, reinterpret_cast<char*>(&value), &length) == 0
        && length == static_cast<int>(sizeof value);
}

// The size of T is passed as the option's length, so T must be exactly what Winsock expects, int
// or linger; the callers name the type for that reason.
template <typename T> int32_t SetPlatformOption(SOCKET s, int level, int name, const T& value)
{
    return setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0
        ? 0
        : kFailed;
}

void ResetSocketsForTests()
{
    for (const std::shared_ptr<COverlappedSocket>& socket : Table().Clear())
        socket->Close(false);
}
MIVREL_TEST_RESET(Services, ResetSocketsForTests);

} // namespace

int32_t QmSocketOpen(const char* host, int32_t length, int32_t port)
{
    // Refused before anything is acquired. With a maximum of 4 and 4 sockets open, the count
    // already equals the limit and a fifth is turned away.
    if (!host || length <= 0 || static_cast<int32_t>(Table().Count()) >= QmSocketGetMaxCount())
        return -1;
    // Both are acquired before either result is tested, which lets every later refusal release the
    // same pair.
    const int32_t connected = NetConnectionAcquire();
    const int32_t started = WinsockAcquire();
    // A refused open gives back what it took, so the data connection is not held for it
    auto refuse = [] {
        WinsockRelease(0);
        NetConnectionRelease(0);
        return -1;
    };
    if (!connected || !started)
        return refuse();
    auto socket = std::make_shared<COverlappedSocket>(
        std::string(host, static_cast<std::size_t>(length)), port);
    // Needs Winsock running, hence the acquisition above. The host is looked at only once the
    // socket exists.
    if (!socket->Create() || !socket->ParseServerAddress()) {
        socket.reset(); // its socket closes before Winsock may end
        return refuse();
    }
    const uint32_t handle = Table().Insert(socket);
    if (handle == 0) {
        socket.reset();
        return refuse();
    }
    // The worker reports its events with the handle, so the table entry must come first. If the
    // worker does not start, the entry is removed before the object is let go, or the table would
    // keep a socket that the caller never learned of.
    if (!socket->StartWorker(socket, static_cast<int32_t>(handle))) {
        Table().Remove(handle);
        socket.reset();
        return refuse();
    }
    return static_cast<int32_t>(handle);
}

int32_t QmSocketConnect(int32_t handle)
{
    std::shared_ptr<COverlappedSocket> socket = Find(handle);
    if (!socket)
        return -1;
    // The 0 returned next says only that the handle was good; the outcome comes as event 1.
    socket->Connect();
    return 0;
}

int32_t QmSocketSend(int32_t handle, const void* data, int32_t length)
{
    std::shared_ptr<COverlappedSocket> socket = Find(handle);
    // Only the handle is tested here. The refusal of a second send while one is pending comes from
    // the object, and its result is passed on as it is.
    return socket ? socket->Send(data, length) : -1;
}

int32_t QmSocketReceive(int32_t handle, void* buffer, int32_t length)
{
    std::shared_ptr<COverlappedSocket> socket = Find(handle);
    // The receive finishes on the worker thread, so the buffer must stay in place until event 3
    // has come.
    return socket ? socket->Receive(buffer, length) : -1;
}

int32_t QmSocketAvailable(int32_t handle)
{
    std::shared_ptr<COverlappedSocket> socket = Find(handle);
    if (!socket)
        return -1;
    unsigned long count = 0;
    if (ioctlsocket(socket->PlatformSocket(), FIONREAD, &count) != 0)
        return ErrorValue();
    // Capped, because a larger count would turn negative and be taken for an error.
    return count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(count);
}

int32_t QmSocketShutdown(int32_t handle, int32_t direction)
{
    std::shared_ptr<COverlappedSocket> socket = Find(handle);
    return socket ? socket->Shutdown(direction) : -1;
}

int32_t QmSocketClose(int32_t handle)
{
    // Taken out of the table before it is closed, so a repeated close gets -1 and does not release
    // the acquisitions a second time.
    std::shared_ptr<COverlappedSocket> socket
        = handle > 0 ? Table().Remove(static_cast<uint32_t>(handle)) : nullptr;
    if (!socket)
        return -1;
    socket->Close();
    // After the socket is closed: the last close may end Winsock and the data connection
    WinsockRelease(0);
    NetConnectionRelease(0);
    return 0;
}

int32_t QmSocketGetAddress(int32_t handle, char* buffer, int32_t length)
{
    std::shared_ptr<COverlappedSocket> socket = Find(handle);
    if (!socket)
        return -1;
    const std::string& host = socket->Host();
    // There is no length query here: a null buffer is an error like a short one, and nothing is
    // copied in either case.
    if (!buffer || length < 0 || static_cast<std::size_t>(length) < host.size())
        return kFailed;
    std::memcpy(buffer, host.data(), host.size());
    return static_cast<int32_t>(host.size());
}

int32_t QmSocketGetPort(int32_t handle)
{
    std::shared_ptr<COverlappedSocket> socket = Find(handle);
    if (!socket)
        return -1;
    const int32_t port = socket->Port();
    // The stored port is checked on the way out, so 0 or 70000 would be answered with -30000.
    return port >= 1 && port <= 65535 ? port : kFailed;
}

int32_t QmSocketWriteDottedAddress(uint32_t address, char* buffer, int32_t length)
{
    const auto* bytes
        = reinterpret_cast<const uint8_t*>(&address); // network order: first byte first
    int32_t written = 0;
    for (int part = 0; part < 4; ++part) {
        char digits[3];
        int count = 0;
        unsigned value = bytes[part];
        // The digits come out lowest first and are then written from the end: 192 is stored as 2,
        // 9, 1. The do loop gives 0 its one digit, and three places are enough for 255.
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) {
            // What was written before this point stays in the buffer, so after -1 its content is
            // of no use.
            if (!buffer || written >= length)
                return -1;
            buffer[written++] = digits[--count];
        }
        if (part < 3 && written < length)
            buffer[written++] = '.'; // a dot that does not fit is left out
    }
    return written;
}

int32_t QmSocketGetLocalAddress(int32_t handle, char* buffer, int32_t length)
{
    if (!Find(handle))
        return -1;
    // The device's name as the resolver answers it, not the socket's own end
    char name[256];
    if (gethostname(name, sizeof name) != 0)
        return kFailed;
    const hostent* entry = gethostbyname(name);
    if (!entry || !entry->h_addr_list[0])
        return kFailed;
    uint32_t address;
    std::memcpy(&address, entry->h_addr_list[0], 4);
    // A buffer that is too short gives -1 here, the same value as a bad handle.
    return QmSocketWriteDottedAddress(address, buffer, length);
}

int32_t QmSocketGetLocalPort(int32_t handle)
{
    std::shared_ptr<COverlappedSocket> socket = Find(handle);
    if (!socket)
        return -1;
    sockaddr_in local {};
    int size = sizeof local;
    // Fails for a socket that has not been bound yet, by a connect for example.
    if (getsockname(socket->PlatformSocket(), reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return kFailed;
    return ntohs(local.sin_port);
}

int32_t QmSocketSetOption(int32_t handle, int32_t option, int32_t value)
{
    std::shared_ptr<COverlappedSocket> socket = Find(handle);
    if (!socket)
        return -1;
    const SOCKET s = socket->PlatformSocket();
    switch (option) {
    case kQmSocketOptionDelay:
        // The sense is reversed: a delay of 0 turns TCP_NODELAY on with 1, any other value turns
        // it off.
        return SetPlatformOption(s, IPPROTO_TCP, TCP_NODELAY, int { value == 0 ? 1 : 0 });
    case kQmSocketOptionKeepAlive:
        return SetPlatformOption(s, SOL_SOCKET, SO_KEEPALIVE, int { value != 0 ? 1 : 0 });
    case kQmSocketOptionLinger:
        // The seconds go into a 16-bit field, where 65536 would become 0.
        if (value < 0 || value > 65535)
            return kFailed;
        return SetPlatformOption(s, SOL_SOCKET, SO_LINGER,
            linger { static_cast<USHORT>(value != 0), static_cast<USHORT>(value) });
    case kQmSocketOptionReceiveBuffer:
    case kQmSocketOptionSendBuffer:
        // The platform's answer does not count here
        SetPlatformOption(
            s, SOL_SOCKET, option == kQmSocketOptionReceiveBuffer ? SO_RCVBUF : SO_SNDBUF, value);
        // A caller who needs to know the size in force reads it back with QmSocketGetOption.
        return 0;
    default:
        return kFailed;
    }
}

int32_t QmSocketGetOption(int32_t handle, int32_t option)
{
    std::shared_ptr<COverlappedSocket> socket = Find(handle);
    if (!socket)
        return -1;
    const SOCKET s = socket->PlatformSocket();
    int value = 0;
    switch (option) {
    case kQmSocketOptionDelay:
        // Negative values are refused here and below, because they would look like error codes to
        // the caller.
        if (!GetPlatformOption(s, IPPROTO_TCP, TCP_NODELAY, value) || value < 0)
            return kFailed;
        return value != 0 ? 0 : 1;
    case kQmSocketOptionKeepAlive:
        if (!GetPlatformOption(s, SOL_SOCKET, SO_KEEPALIVE, value) || value < 0)
            return kFailed;
        return value != 0 ? 1 : 0;
    case kQmSocketOptionLinger: {
        linger current {};
        if (!GetPlatformOption(s, SOL_SOCKET, SO_LINGER, current))
            return kFailed;
        // Seconds left in the structure while lingering is off are not reported; 0 stands for off,
        // as in QmSocketSetOption.
        return current.l_onoff ? current.l_linger : 0;
    }
    case kQmSocketOptionReceiveBuffer:
    case kQmSocketOptionSendBuffer:
        if (!GetPlatformOption(s, SOL_SOCKET,
                option == kQmSocketOptionReceiveBuffer ? SO_RCVBUF : SO_SNDBUF, value)
            || value < 0)
            return kFailed;
        return value;
    default:
        return kFailed;
    }
}

uintptr_t QmSocketPlatformSocketForTests(int32_t handle)
{
    std::shared_ptr<COverlappedSocket> socket = Find(handle);
    return socket ? socket->PlatformSocket() : INVALID_SOCKET;
}
