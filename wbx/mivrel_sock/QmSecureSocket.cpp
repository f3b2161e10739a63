// The secure-socket porting functions over cJSecureSocketThread, and the table of open secure
// sockets; see QmSecureSocket.h. The table keeps each object for its handle until
// QmSecureSocketClose, whatever its threads do, so no call reaches an object that is gone.
#include "wbx/mivrel_sock/QmSecureSocket.h"

#include "platform/user/Messages.h"
#include "platform/win/HandleTable.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Time.h"
#include "wbx/mivrel_sock/CertificateText.h"
#include "wbx/mivrel_sock/NetConnection.h"
#include "wbx/mivrel_sock/QmSocket.h"
#include "wbx/mivrel_sock/SecureSocket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns integer handles into calls on the secure socket objects of one module-wide table. An open
// acquires the data connection and Winsock, builds the object, enters it in the table and starts
// it; connect, send and receive then only post a request to its threads, while the option, address
// and certificate queries are answered on the calling thread. A close takes the entry out of the
// table first, so a second close finds nothing and the two acquisitions are given back just once.
// Callers open first, connect before they ask for the protocol or the certificate, and close last.
constexpr int32_t kFailed = -30000;

struct SecureSockets {
    platform::win::HandleTable<cJSecureSocketThread> table { 0x55C };
};

platform::win::HandleTable<cJSecureSocketThread>& Table()
{
    return platform::win::Module<SecureSockets>().table;
}

// Zero and negative handles are turned away before the cast, since -1, the answer of a refused
// open, would otherwise become the key 0xFFFFFFFF. The returned shared_ptr keeps the object alive
// until the caller is done with it, even if the table drops its own reference meanwhile.
std::shared_ptr<cJSecureSocketThread> Find(int32_t handle)
{
    return handle > 0 ? Table().Lookup(static_cast<uint32_t>(handle)) : nullptr;
}

// A certificate reference of the socket, freed with this object.
struct Certificate {
    explicit Certificate(const cJSecureSocket& socket)
        : context(socket.Certificate())
    {
    }
    ~Certificate() { CertFreeCertificateContext(context); }
    // A copy would free the same certificate reference twice.
    Certificate(const Certificate&) = delete;
    Certificate& operator=(const Certificate&) = delete;
    PCCERT_CONTEXT context;
};

// A text result: 0 copied, the length for a null buffer, -30000 when it does not fit.
template <typename Char>
int32_t WriteText(const std::basic_string<Char>& text, Char* buffer, int32_t length)
{
    // Tested before the length, so a caller may ask for the size with any length. For "X.509" it
    // learns 5; a buffer of 5 is then filled and gets 0, and one of 4 gets -30000 with nothing
    // written. The length counts characters of type Char, not bytes.
    if (!buffer)
        return static_cast<int32_t>(text.size());
    // The negative test has to come first: -1 cast to size_t is a huge number and would pass for
    // enough room.
    if (length < 0 || static_cast<std::size_t>(length) < text.size())
        return kFailed;
    std::copy(text.begin(), text.end(), buffer);
    return 0;
}

// Each char becomes one UTF-16 unit without any decoding, so this suits ASCII text only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

int32_t WriteTime(const FILETIME& time, char* buffer, int32_t length, int32_t* format)
{
    std::string text;
    int32_t form = 0;
    if (!CertificateTimeText(time, text, form))
        return kFailed;
    // Given out before the buffer is looked at, so a length query with a null buffer learns the
    // format too, as does a caller whose buffer turns out too short.
    if (format)
        *format = form;
    return WriteText(text, buffer, length);
}

// The common path of the certificate queries: -1 for a handle that is not in the table, -30000 for
// a socket without a certificate, else whatever the query returns. The query sees the certificate
// only during the call and must copy out what it needs.
template <typename Query> int32_t WithCertificate(int32_t handle, Query query)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    Certificate certificate(socket->Secure());
    return certificate.context ? query(*certificate.context) : kFailed;
}

void ResetSecureSocketsForTests()
{
    // Clear hands over the references it held, so each object is still alive while its socket is
    // closed and its quit message is posted.
    for (const std::shared_ptr<cJSecureSocketThread>& socket : Table().Clear()) {
        socket->Socket().Close();
        socket->Post(WM_QUIT);
    }
}
MIVREL_TEST_RESET(Services, ResetSecureSocketsForTests);

} // namespace

int32_t QmSecureSocketOpen(const char* host, int32_t length, int32_t port)
{
    // Nothing has been acquired yet, so this refusal has nothing to give back. The count is tested
    // with >= because the new socket would be one more than it.
    if (!host || length <= 0
        || static_cast<int32_t>(Table().Count()) >= QmSecureSocketGetMaxCount())
        return -1;
    // Both calls are made before either result is tested, so a refusal has the same two releases
    // to make whichever of them failed.
    const int32_t connected = NetConnectionAcquire();
    const int32_t started = WinsockAcquire();
    // A refused open gives back what it took
    auto refuse = [] {
        WinsockRelease(0);
        NetConnectionRelease(0);
        return -1;
    };
    if (!connected || !started)
        return refuse();
    auto socket = std::make_shared<cJSecureSocketThread>(std::make_unique<cJSecureSocket>(
        std::string(host, static_cast<std::size_t>(length)), port, SSL_PROTOCOL_TLS_CLIENT));
    const uint32_t handle = Table().Insert(socket);
    // 0 means that the table gave no handle; Find would not accept it either.
    if (handle == 0) {
        socket.reset(); // its socket closes before Winsock may end
        return refuse();
    }
    // Set before the start, because the completions are reported with this handle.
    socket->SetHandle(static_cast<int32_t>(handle));
    if (!socket->Start(socket)) {
        // The entry goes first, so the handle no longer leads to the object. Start was handed the
        // shared_ptr, so the reset below need not drop the last reference; the explicit Close
        // makes sure the socket is closed before the refusal releases Winsock.
        Table().Remove(handle);
        socket->Socket().Close();
        socket.reset();
        return refuse();
    }
    return static_cast<int32_t>(handle);
}

int32_t QmSecureSocketConnect(int32_t handle)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    // 0 says only that the request was queued. Whether the connection and its handshake succeeded
    // comes later, with the event of kind 0.
    return socket->Post(kSocketRequestConnect) ? 0 : kFailed;
}

int32_t QmSecureSocketSend(int32_t handle, const void* data, int32_t length)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    // The address is posted, not the bytes, so the data must stay in place and unchanged until the
    // worker has finished with it.
    return socket->Post(kSocketRequestSend, reinterpret_cast<WPARAM>(data), length) ? 0 : kFailed;
}

int32_t QmSecureSocketReceive(int32_t handle, void* buffer, int32_t length)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    // The worker fills the buffer after this function has returned, so the buffer must outlive the
    // call and last until the receive event.
    return socket->Post(kSocketRequestReceive, reinterpret_cast<WPARAM>(buffer), length) ? 0
                                                                                         : kFailed;
}

int32_t QmSecureSocketAvailable(int32_t handle)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    unsigned long count = 0;
    if (ioctlsocket(socket->Socket().Socket(), FIONREAD, &count) != 0)
        return socket->SecureSocketErrorCode(WSAGetLastError());
    // A count above 0x7FFFFFFF would turn negative in the cast and read as an error code, so it is
    // capped.
    return count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(count);
}

int32_t QmSecureSocketShutdown(int32_t handle, int32_t direction)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    const int how = socket->Socket().ShutdownDirection(direction);
    // The error is read at once, before another Winsock call on this thread can replace it.
    const int error = shutdown(socket->Socket().Socket(), how) == 0 ? 0 : WSAGetLastError();
    // A failed shutdown still returns 0 below; its error travels only with the completion.
    socket->ShutdownCompleted(error);
    return 0;
}

int32_t QmSecureSocketClose(int32_t handle)
{
    // Remove hands the table's reference to this local one, which keeps the object alive through
    // the steps below.
    std::shared_ptr<cJSecureSocketThread> socket
        = handle > 0 ? Table().Remove(static_cast<uint32_t>(handle)) : nullptr;
    if (!socket)
        return -1;
    // The socket closes first (the blocked workers end with errors), then the last close may
    // end Winsock and the data connection
    const int error = socket->Socket().Close();
    WinsockRelease(0);
    NetConnectionRelease(0);
    // A socket that closed with an error is gone from the table all the same: the error goes into
    // the completion, the function returns 0, and the handle must not be used again.
    socket->CloseCompleted(error);
    socket->Post(WM_QUIT);
    return 0;
}

int32_t QmSecureSocketGetAddress(int32_t handle, char* buffer, int32_t length)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    const std::string& host = socket->Socket().Host();
    // Unlike WriteText, this takes a null buffer as an error and returns the length on success:
    // "localhost" in a buffer of 9 bytes returns 9, with no terminator.
    if (!buffer || length < 0 || static_cast<std::size_t>(length) < host.size())
        return kFailed;
    std::memcpy(buffer, host.data(), host.size());
    return static_cast<int32_t>(host.size());
}

int32_t QmSecureSocketGetPort(int32_t handle)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    return socket ? socket->Socket().Port() : -1;
}

int32_t QmSecureSocketGetLocalAddress(int32_t handle, char* buffer, int32_t length)
{
    // The handle only has to be open; the address is the device's own and does not depend on this
    // socket.
    if (!Find(handle))
        return -1;
    char name[256];
    if (gethostname(name, sizeof name) != 0)
        return kFailed;
    const hostent* entry = gethostbyname(name);
    if (!entry || !entry->h_addr_list[0])
        return kFailed;
    uint32_t address;
    std::memcpy(&address, entry->h_addr_list[0], 4);
    const int32_t written = QmSocketWriteDottedAddress(address, buffer, length);
    // The shared writer answers -1 when the buffer is too short, which here would read as a bad
    // handle, so it becomes -30000.
    return written < 0 ? kFailed : written;
}

int32_t QmSecureSocketGetLocalPort(int32_t handle)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    sockaddr_in local {};
    int size = sizeof local;
    // Winsock refuses this for a socket that is not yet bound, which gives -30000.
    if (getsockname(socket->Socket().Socket(), reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return kFailed;
    return ntohs(local.sin_port);
}

int32_t QmSecureSocketSetOption(int32_t handle, int32_t option, int32_t value)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    const int name = socket->Socket().OptionName(option);
    const SOCKET s = socket->Socket().Socket();
    // TCP_NODELAY belongs to the TCP level, the other options to the socket level; the wrong level
    // would make the call fail or set something else.
    const int level = option == kQmSocketOptionDelay ? IPPROTO_TCP : SOL_SOCKET;
    int result = SOCKET_ERROR;
    // A negative name marks an option that OptionName does not know, and it must not reach
    // setsockopt.
    if (name < 0) {
        return kFailed;
    } else if (option == kQmSocketOptionLinger) {
        // The linger structure holds 16-bit fields, so 65536 would be cut to 0 by the cast below.
        if (value < 0 || value > 65535)
            return kFailed;
        // 0 gives { 0, 0 }, lingering off; 30 gives { 1, 30 }, on for 30 seconds.
        const linger given { static_cast<USHORT>(value != 0), static_cast<USHORT>(value) };
        result = setsockopt(s, level, name, reinterpret_cast<const char*>(&given), sizeof given);
    } else {
        // The delay option is the reverse of TCP_NODELAY: 0 passes 1 and anything else passes 0.
        // Keep-alive is folded to 0 or 1, and the remaining options pass their value unchanged.
        const int given = option == kQmSocketOptionDelay ? (value == 0 ? 1 : 0)
            : option == kQmSocketOptionKeepAlive         ? (value != 0 ? 1 : 0)
                                                         : value;
        result = setsockopt(s, level, name, reinterpret_cast<const char*>(&given), sizeof given);
    }
    return result == 0 ? 0 : kFailed;
}

int32_t QmSecureSocketGetOption(int32_t handle, int32_t option)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    const int name = socket->Socket().OptionName(option);
    const SOCKET s = socket->Socket().Socket();
    const int level = option == kQmSocketOptionDelay ? IPPROTO_TCP : SOL_SOCKET;
    if (name < 0)
        return kFailed;
    if (option == kQmSocketOptionLinger) {
        linger current {};
        int size = sizeof current;
        if (getsockopt(s, level, name, reinterpret_cast<char*>(&current), &size) != 0)
            return kFailed;
        // With lingering off the stored seconds mean nothing, so the answer is 0, the same value
        // that turns it off in QmSecureSocketSetOption.
        return current.l_onoff ? current.l_linger : 0;
    }
    int value = 0;
    int size = sizeof value;
    // A negative value is refused, as the caller could not tell it from an error code.
    if (getsockopt(s, level, name, reinterpret_cast<char*>(&value), &size) != 0 || value < 0)
        return kFailed;
    // Turns the platform's sense back: TCP_NODELAY on reads as 0, off as 1.
    if (option == kQmSocketOptionDelay)
        return value != 0 ? 0 : 1;
    if (option == kQmSocketOptionKeepAlive)
        return value != 0 ? 1 : 0;
    return value;
}

int32_t QmSecureSocketGetProtocol(int32_t handle)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    SSL_CONNECTION_INFO info {};
    if (!socket->Secure().ConnectionInformation(info))
        return kFailed;
    return ConnectionProtocol(info);
}

int32_t QmSecureSocketGetCipherSuite(int32_t handle, char16_t* buffer, int32_t length)
{
    std::shared_ptr<cJSecureSocketThread> socket = Find(handle);
    if (!socket)
        return -1;
    SSL_CONNECTION_INFO info {};
    if (!socket->Secure().ConnectionInformation(info))
        return kFailed;
    return WriteText(Wide(ConnectionCipherSuite(info)), buffer, length);
}

int32_t QmSecureSocketCertGetType(int32_t handle, char16_t* buffer, int32_t length)
{
    // The text is fixed, yet it goes through WithCertificate so that a socket without a
    // certificate gets -30000 and not a type.
    return WithCertificate(handle,
        [&](const CERT_CONTEXT&) { return WriteText(std::u16string(u"X.509"), buffer, length); });
}

int32_t QmSecureSocketCertGetVersion(int32_t handle)
{
    return WithCertificate(handle, [](const CERT_CONTEXT& certificate) {
        // The platform counts versions from 0, so a v3 certificate holds 2 and is reported as 3.
        return static_cast<int32_t>(certificate.pCertInfo->dwVersion + 1);
    });
}

int32_t QmSecureSocketCertGetSubject(int32_t handle, char16_t* buffer, int32_t length)
{
    return WithCertificate(handle, [&](const CERT_CONTEXT& certificate) {
        return WriteText(CertificateNameText(certificate.pCertInfo->Subject), buffer, length);
    });
}

int32_t QmSecureSocketCertGetIssuer(int32_t handle, char16_t* buffer, int32_t length)
{
    return WithCertificate(handle, [&](const CERT_CONTEXT& certificate) {
        return WriteText(CertificateNameText(certificate.pCertInfo->Issuer), buffer, length);
    });
}

int32_t QmSecureSocketCertGetSigAlgName(int32_t handle, char16_t* buffer, int32_t length)
{
    return WithCertificate(handle, [&](const CERT_CONTEXT& certificate) {
        return WriteText(Wide(CertificateSignatureName(certificate)), buffer, length);
    });
}

int32_t QmSecureSocketCertGetNotBefore(
    int32_t handle, char* buffer, int32_t length, int32_t* format)
{
    return WithCertificate(handle, [&](const CERT_CONTEXT& certificate) {
        return WriteTime(certificate.pCertInfo->NotBefore, buffer, length, format);
    });
}

int32_t QmSecureSocketCertGetNotAfter(int32_t handle, char* buffer, int32_t length, int32_t* format)
{
    return WithCertificate(handle, [&](const CERT_CONTEXT& certificate) {
        return WriteTime(certificate.pCertInfo->NotAfter, buffer, length, format);
    });
}

int32_t QmSecureSocketCertGetSerialNumber(int32_t handle, uint8_t* buffer, int32_t length)
{
    return WithCertificate(handle, [&](const CERT_CONTEXT& certificate) {
        const CRYPT_INTEGER_BLOB& serial = certificate.pCertInfo->SerialNumber;
        // The platform keeps the serial number least significant byte first. It is reversed in a
        // copy, as the certificate context is shared and must stay unchanged: 01 02 03 there is
        // handed out as 03 02 01.
        std::basic_string<uint8_t> bytes(serial.pbData, serial.pbData + serial.cbData);
        std::reverse(bytes.begin(), bytes.end());
        return WriteText(bytes, buffer, length);
    });
}

int32_t QmSecureSocketWorkersForTests() { return cJSocketThread::WorkersForTests(); }
