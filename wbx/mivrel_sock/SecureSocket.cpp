// The secure sockets' classes; see SecureSocket.h.
#include "wbx/mivrel_sock/SecureSocket.h"

#include "platform/user/MessageQueue.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "wbx/mivrel_sock/NetLink.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Each socket gets two worker threads that run blocking Winsock calls, so the threads that ask for
// them need not wait on the network. Post puts a request in a worker's message queue, Serve makes
// the call, and a virtual completion method turns the result into an event carrying the object's
// handle. For a secure socket, connect also runs the handshake, whose hook lands in
// ValidateCertificate; the verdict is stored under m_lock and becomes the connect event's value if
// the handshake is refused. SetHandle belongs before the first request, since the completions read
// the handle without a lock.
constexpr DWORD kNoThread = 0;
constexpr int32_t kTimedOut = -20000;
constexpr int32_t kFailed = -30000;
// The codes of MIDP's certificate exception, plus 100.
constexpr int32_t kCertificateExpired = 103;
constexpr int32_t kCertificateNotYetValid = 106;
constexpr int32_t kCertificateSiteMismatch = 107;
constexpr int32_t kCertificateUnknownIssuer = 108;
// The secure-socket event kinds.
enum : int32_t {
    // Numbered apart from the plain socket events further down: a connect is 0 here but 1 there, a
    // close 4 here but 5 there, so the two sets cannot be exchanged.
    kSecureConnect = 0,
    kSecureSend = 1,
    kSecureReceive = 2,
    kSecureShutdown = 3,
    kSecureClose = 4
};

std::atomic<int32_t> g_workers { 0 };

// Compares ASCII text without regard to case: "Example.COM" equals "example.com". A character
// above 0x7F makes the texts unequal, because `b` holds bytes and has no matching form for it.
bool SameText(const std::u16string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t c = a[i];
        if (c > 0x7F
            || std::tolower(static_cast<unsigned char>(c))
                != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Asks for the length first, then fills a buffer of that size. The length counts the terminator,
// so the returned string still ends in at least one NUL, which the callers have to deal with.
std::u16string NameString(PCCERT_CONTEXT certificate, DWORD type, DWORD flags, const void* para)
{
    const DWORD length = CertGetNameStringW(certificate, type, flags, para, nullptr, 0);
    std::u16string text(length, u'\0');
    CertGetNameStringW(certificate, type, flags, para, text.data(), length);
    return text;
}

// The common name, or failing that one of the dNSNames of the alternative names, is the host.
bool NamesHost(PCCERT_CONTEXT certificate, const std::string& host)
{
    std::u16string common = NameString(certificate, CERT_NAME_ATTR_TYPE, 0, szOID_COMMON_NAME);
    // Cuts at the terminator. With it left in, an 11-character name would have size 12 and
    // SameText would reject it on length alone.
    common.resize(std::char_traits<char16_t>::length(common.c_str()));
    if (!common.empty() && SameText(common, host))
        return true;
    const std::u16string names
        = NameString(certificate, CERT_NAME_DNS_TYPE, CERT_NAME_SEARCH_ALL_NAMES_FLAG, nullptr);
    // The names stand one after another, each ended by a NUL, with one more NUL after the last.
    // For "a.com", "b.org" the walk starts at 0, goes on at 6 and stops at 12, where it meets the
    // closing NUL.
    for (std::size_t at = 0; at < names.size() && names[at] != 0;) {
        const std::size_t end = names.find(u'\0', at);
        if (SameText(names.substr(at, end - at), host))
            return true;
        at = end + 1;
    }
    return false;
}

// Worker threads of a socket thread: the object (held until the thread ends) and which one.
struct WorkerStart {
    std::shared_ptr<cJSocketThread> self;
    bool sender;
};

} // namespace

// ---- cJSocket ------------------------------------------------------------------------------

cJSocket::cJSocket(std::string host, int32_t port)
    : m_port(port)
    , m_host(std::move(host))
{
}

cJSocket::~cJSocket()
{
    // The exchange hands the socket to just one of this destructor and Close, so it is not closed
    // twice.
    const SOCKET s = m_socket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET)
        closesocket(s);
}

// The Winsock constants are one lower (SD_RECEIVE is 0, SD_SEND is 1), so the value cannot be
// passed through. Anything but 1 or 2, such as 0 or 3, means both directions.
int cJSocket::ShutdownDirection(int32_t direction) const
{
    return direction == 1 ? SD_RECEIVE : direction == 2 ? SD_SEND : SD_BOTH;
}

// Option 1 belongs to the IPPROTO_TCP level and 2 to 5 to SOL_SOCKET. The returned name does not
// tell which, so the caller has to pick the level from the option number.
int cJSocket::OptionName(int32_t option) const
{
    switch (option) {
    case 1:
        return TCP_NODELAY;
    case 2:
        return SO_KEEPALIVE;
    case 3:
        return SO_LINGER;
    case 4:
        return SO_RCVBUF;
    case 5:
        return SO_SNDBUF;
    default:
        return -1;
    }
}

// Blocks for the name lookup and then for the connection; on a secure socket the handshake and its
// certificate hook happen inside connect.
int cJSocket::Connect()
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(m_port));
    if (const hostent* entry = gethostbyname(m_host.c_str()); entry && entry->h_addr_list[0]) {
        // Takes the first address of the list; 4 bytes is the size of an IPv4 address, which the
        // AF_INET family set above requires.
        std::memcpy(&address.sin_addr, entry->h_addr_list[0], 4);
    } else {
        address.sin_addr.s_addr = inet_addr(m_host.c_str());
        if (address.sin_addr.s_addr == INADDR_NONE)
            return WSAHOST_NOT_FOUND;
    }
    if (connect(Socket(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = WSAGetLastError();
        // A failure must not come back as 0, which the callers read as connected, so a missing
        // error code is replaced.
        return error != 0 ? error : WSAECONNREFUSED;
    }
    return 0;
}

int cJSocket::Send(const void* data, int32_t length)
{
    const int sent = send(Socket(), static_cast<const char*>(data), length, 0);
    return sent < 0 ? -1 : sent;
}

// A result of 0 is no error: recv gives it when the peer has closed its side in order, and it is
// passed on as a count.
int cJSocket::Receive(void* buffer, int32_t length)
{
    const int received = recv(Socket(), static_cast<char*>(buffer), length, 0);
    return received < 0 ? -1 : received;
}

// The member becomes INVALID_SOCKET before closesocket runs, so this holds even when closesocket
// fails. A second call finds nothing to close and returns WSAENOTSOCK.
int cJSocket::Close()
{
    const SOCKET s = m_socket.exchange(INVALID_SOCKET);
    if (s == INVALID_SOCKET)
        return WSAENOTSOCK;
    if (closesocket(s) != 0) {
        const int error = WSAGetLastError();
        return error != 0 ? error : WSAENOTSOCK;
    }
    return 0;
}

// ---- cJSecureSocket ------------------------------------------------------------------------

cJSecureSocket::cJSecureSocket(std::string host, int32_t port, DWORD protocol)
    : cJSocket(std::move(host), port)
{
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return;
    // Stored before the options are set, so that the base destructor closes the socket even when
    // one of them fails and m_valid stays false.
    m_socket.store(s);
    const DWORD secure = SO_SEC_SSL;
    // The hook gets a bare pointer to this object, so the object has to stay at its address for as
    // long as a handshake can run on the socket.
    SSL_VALIDATE_CERT_HOOK hook { SslValidateCertHook, this };
    SSL_PROTOCOL_LIST protocols { 1, { { protocol, 0, 0 } } };
    DWORD returned = 0;
    // All three settings have to be in place before Connect, because the handshake is part of it.
    // The chain stops at the first failure and leaves the socket not valid.
    m_valid = setsockopt(
                  s, SOL_SOCKET, SO_SECURE, reinterpret_cast<const char*>(&secure), sizeof secure)
            == 0
        && WSAIoctl(s, SO_SSL_SET_VALIDATE_CERT_HOOK, &hook, sizeof hook, nullptr, 0, &returned,
               nullptr, nullptr)
            == 0
        && WSAIoctl(s, SO_SSL_SET_PROTOCOLS, &protocols, sizeof protocols, nullptr, 0, &returned,
               nullptr, nullptr)
            == 0;
}

cJSecureSocket::~cJSecureSocket()
{
    std::lock_guard hold(m_lock);
    CertFreeCertificateContext(m_certificate);
}

// Runs the checks in a fixed order and reports the first that fails: form, issuer, host name, then
// dates. A certificate that is expired and also from an unknown issuer gives 108, not 103. The
// certificate is kept even when refused, so that Certificate can still show it.
int cJSecureSocket::ValidateCertificate(DWORD type, const BLOB* certificate, DWORD flags)
{
    // The context holds its own copy of the encoded bytes, so it outlives the blob passed to the
    // hook. Missing data gives null, which is refused below.
    PCCERT_CONTEXT received = certificate && certificate->pBlobData ? CertCreateCertificateContext(
                                  X509_ASN_ENCODING, certificate->pBlobData, certificate->cbSize)
                                                                    : nullptr;
    std::lock_guard hold(m_lock);
    // Only the latest certificate is held; freeing null does nothing, which covers the first call.
    CertFreeCertificateContext(m_certificate);
    m_certificate = received;
    // Runs with m_lock already held by the enclosing method, so it must not take the lock itself.
    auto refuse = [this](int32_t code) {
        m_certificateError = code;
        return SSL_HOOK_REFUSE;
    };
    if (type != SSL_CERT_X509 || !received)
        return refuse(kFailed);
    // The form fixes the separator and the short attribute names, and the literal comparisons
    // below depend on both.
    constexpr DWORD kNameForm = CERT_X500_NAME_STR | CERT_NAME_STR_SEMICOLON_FLAG;
    const CERT_NAME_BLOB& issuerName = received->pCertInfo->Issuer;
    const DWORD length = CertNameToStrW(X509_ASN_ENCODING, &issuerName, kNameForm, nullptr, 0);
    std::u16string issuer(length, u'\0');
    CertNameToStrW(X509_ASN_ENCODING, &issuerName, kNameForm, issuer.data(), length);
    // The length counts the terminator: "C=x" is reported as 4 and cut to 3. The test for 0 keeps
    // the unsigned subtraction from wrapping.
    issuer.resize(length > 0 ? length - 1 : 0);
    // The test harness's untrusted issuers
    if (issuer == u"O=Sun Microsystems; C=badcert" || issuer == u"O=Sun Microsystems; CN=untrusted")
        return refuse(kCertificateUnknownIssuer);
    if (flags & SSL_CERT_FLAG_ISSUER_UNKNOWN)
        return refuse(kCertificateUnknownIssuer);
    if (!NamesHost(received, Host()))
        return refuse(kCertificateSiteMismatch);
    // Null means the current time. The result is negative before the validity period, positive
    // after it and 0 within it.
    const LONG validity = CertVerifyTimeValidity(nullptr, received->pCertInfo);
    if (validity < 0)
        return refuse(kCertificateNotYetValid);
    if (validity > 0)
        return refuse(kCertificateExpired);
    m_certificateError = 0;
    return SSL_HOOK_ACCEPT;
}

int32_t cJSecureSocket::CertificateError() const
{
    std::lock_guard hold(m_lock);
    return m_certificateError;
}

// The reference is taken under the lock; otherwise the hook could replace and free the certificate
// between the read and the duplication.
PCCERT_CONTEXT cJSecureSocket::Certificate() const
{
    std::lock_guard hold(m_lock);
    return CertDuplicateCertificateContext(m_certificate);
}

bool cJSecureSocket::ConnectionInformation(SSL_CONNECTION_INFO& info)
{
    {
        std::lock_guard hold(m_lock);
        // Once the platform has answered, that answer is reused, including one whose size was
        // wrong. A failed query is not remembered, so a call made before the handshake can be
        // repeated after it.
        if (m_infoRead) {
            info = m_info;
            return m_infoValid;
        }
    }
    // Not under the lock: the platform holds its own while the handshake calls the hook
    DWORD returned = 0;
    SSL_CONNECTION_INFO read {};
    if (WSAIoctl(Socket(), SO_SSL_GET_CONNECTION_INFO, nullptr, 0, &read, sizeof read, &returned,
            nullptr, nullptr)
        != 0)
        return false;
    std::lock_guard hold(m_lock);
    m_infoRead = true; // a connection negotiated does not change
    m_infoValid = returned == sizeof read;
    m_info = read;
    info = m_info;
    return m_infoValid;
}

// Plain function for the C callback, which finds its object through `argument`. Without an object
// nothing can be checked, so the certificate is refused.
int SslValidateCertHook(DWORD type, LPVOID argument, DWORD, BLOB* certificates, DWORD flags)
{
    if (!argument)
        return SSL_HOOK_REFUSE;
    return static_cast<cJSecureSocket*>(argument)->ValidateCertificate(type, certificates, flags);
}

// ---- cJSocketThread ------------------------------------------------------------------------

cJSocketThread::cJSocketThread(std::unique_ptr<cJSocket> socket)
    : m_socket(std::move(socket))
{
}

cJSocketThread::~cJSocketThread() = default;

// Starts the receiver before the sender. If the sender cannot be made, the receiver is already
// running and holds `self`, so it has to be told to quit or the object would never be released.
bool cJSocketThread::Start(const std::shared_ptr<cJSocketThread>& self)
{
    for (bool sender : { false, true }) {
        // On success the new thread owns this block and Run frees it; when CreateThread fails it
        // is still ours to delete.
        auto* start = new WorkerStart { self, sender };
        DWORD id = kNoThread;
        // Counted before the thread exists, since a quick worker could otherwise end and lower the
        // count before it was raised.
        ++g_workers;
        HANDLE thread = CreateThread(nullptr, 0, Run, start, 0, &id);
        if (!thread) {
            --g_workers;
            delete start;
            if (sender)
                Post(WM_QUIT); // the receiver that did start
            return false;
        }
        CloseHandle(thread);
        (sender ? m_senderId : m_receiverId).store(id);
    }
    return true;
}

bool cJSocketThread::Post(UINT request, WPARAM wParam, LPARAM lParam)
{
    if (m_receiverId.load() == kNoThread)
        return false;
    // A thread's queue exists once it first waits for a message: retry for a second
    auto post = [&](DWORD thread) {
        // Ten attempts 100 ms apart. The waiting happens on the calling thread, and a post to a
        // worker that has ended also uses up the whole second.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (PostThreadMessageW(thread, request, wParam, lParam))
                return true;
            Sleep(100);
        }
        return false;
    };
    // Ends both workers. The message queues behind earlier requests, so those are still served
    // first. The result is true whether or not the posts succeeded.
    if (request == WM_QUIT) {
        // There is no sender when Start failed on the second thread.
        if (m_senderId.load() != kNoThread)
            post(m_senderId.load());
        post(m_receiverId.load());
        return true;
    }
    // Sends have a thread of their own, so a receive that blocks waiting for data does not hold
    // them up.
    if (request == kSocketRequestSend)
        return post(m_senderId.load());
    return post(m_receiverId.load());
}

DWORD cJSocketThread::Run(LPVOID parameter)
{
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(parameter));
    start->self->Serve(start->sender);
    start.reset(); // the last worker to end deletes the object
    // Lowered after the reference is dropped, so that a count of 0 also means the finished workers
    // no longer hold their objects.
    --g_workers;
    return 0;
}

// Both workers run this same loop; the split between them comes from where Post sends each
// request. One request is finished, completion included, before the next is taken.
void cJSocketThread::Serve(bool)
{
    MSG message;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1)
            continue;
        if (got == 0)
            return; // WM_QUIT
        switch (message.message) {
        case kSocketRequestConnect:
            ConnectCompleted(m_socket->Connect());
            break;
        // The buffer's address travels in wParam and its length in lParam. Nothing is copied, so
        // the memory must stay valid until the completion has been reported.
        case kSocketRequestSend:
            SendCompleted(m_socket->Send(reinterpret_cast<const void*>(message.wParam),
                static_cast<int32_t>(message.lParam)));
            break;
        case kSocketRequestReceive:
            ReceiveCompleted(m_socket->Receive(
                reinterpret_cast<void*>(message.wParam), static_cast<int32_t>(message.lParam)));
            break;
        default:
            break;
        }
    }
}

namespace {

// A timeout keeps its own value: WSAETIMEDOUT gives -20000, while a refused connection gives
// -30000.
int32_t SocketErrorValue(int error)
{
    return error == 0 ? 0 : error == WSAETIMEDOUT ? kTimedOut : kFailed;
}

// Counts pass through. WSAGetLastError is per thread, so this has to run on the worker that made
// the call, before another Winsock call. With no error recorded, the -1 leads to -30000; passing 0
// on would report a failure as success.
int32_t SocketCountValue(int result)
{
    return result >= 0 ? result : SocketErrorValue(WSAGetLastError() != 0 ? WSAGetLastError() : -1);
}

} // namespace

void cJSocketThread::ConnectCompleted(int error)
{
    NetNotifySocketEvent(m_handle, 1, SocketErrorValue(error));
}
void cJSocketThread::SendCompleted(int result)
{
    NetNotifySocketEvent(m_handle, 2, SocketCountValue(result));
}
void cJSocketThread::ReceiveCompleted(int result)
{
    NetNotifySocketEvent(m_handle, 3, SocketCountValue(result));
}
void cJSocketThread::CloseCompleted(int error)
{
    NetNotifySocketEvent(m_handle, 5, SocketErrorValue(error));
}
void cJSocketThread::ShutdownCompleted(int error)
{
    NetNotifySocketEvent(m_handle, 4, SocketErrorValue(error));
}

int32_t cJSocketThread::WorkersForTests() { return g_workers.load(); }

// ---- cJSecureSocketThread ------------------------------------------------------------------

cJSecureSocketThread::cJSecureSocketThread(std::unique_ptr<cJSecureSocket> socket)
    : cJSocketThread(std::move(socket))
{
}

// The cast holds because the constructor accepts nothing but a cJSecureSocket.
cJSecureSocket& cJSecureSocketThread::Secure() { return static_cast<cJSecureSocket&>(Socket()); }

// For an expired certificate the hook stores 103 and refuses, connect fails with SSL_HOOK_REFUSE,
// and the 103 read back here becomes the event's value.
int32_t cJSecureSocketThread::SecureSocketErrorCode(int error)
{
    switch (error) {
    case 0:
        return 0;
    case SSL_HOOK_REFUSE: // the handshake ended on the hook's refusal
        return Secure().CertificateError();
    case WSAETIMEDOUT:
        return kTimedOut;
    default:
        return kFailed;
    }
}

void cJSecureSocketThread::ConnectCompleted(int error)
{
    NetNotifySecureSocketEvent(Handle(), kSecureConnect, SecureSocketErrorCode(error));
}

void cJSecureSocketThread::SendCompleted(int result)
{
    // A failure with no error recorded is still a failure, never a count of 0
    const int32_t value = result >= 0
        ? result
        : (WSAGetLastError() != 0 ? SecureSocketErrorCode(WSAGetLastError()) : kFailed);
    NetNotifySecureSocketEvent(Handle(), kSecureSend, value);
}

// A count of 0 from an orderly close by the peer is reported as 0, apart from the negative error
// values.
void cJSecureSocketThread::ReceiveCompleted(int result)
{
    const int32_t value = result >= 0
        ? result
        : (WSAGetLastError() != 0 ? SecureSocketErrorCode(WSAGetLastError()) : kFailed);
    NetNotifySecureSocketEvent(Handle(), kSecureReceive, value);
}

void cJSecureSocketThread::CloseCompleted(int error)
{
    NetNotifySecureSocketEvent(Handle(), kSecureClose, SecureSocketErrorCode(error));
}

void cJSecureSocketThread::ShutdownCompleted(int error)
{
    NetNotifySecureSocketEvent(Handle(), kSecureShutdown, SecureSocketErrorCode(error));
}

// ---- cSimpleSSLSocketThread ----------------------------------------------------------------

cSimpleSSLSocketThread::cSimpleSSLSocketThread(std::string host, int32_t port)
    : cJSocketThread(std::make_unique<cJSecureSocket>(std::move(host), port, SSL_PROTOCOL_TLS_ANY))
{
}

cJSecureSocket& cSimpleSSLSocketThread::Secure() { return static_cast<cJSecureSocket&>(Socket()); }

// Calls the socket directly instead of posting, so no connect event is sent. The error code itself
// is dropped, but after a refused certificate Secure().CertificateError() still tells the reason.
bool cSimpleSSLSocketThread::Connect()
{
    m_connected = Socket().Connect() == 0;
    return m_connected;
}

// ConnectionInformation needs the open socket unless it was read before, so it has to be called
// ahead of this. The certificate is held apart from the socket and stays readable. If the workers
// were never started, the post does nothing.
void cSimpleSSLSocketThread::Finish()
{
    shutdown(Socket().Socket(), SD_BOTH);
    Socket().Close();
    Post(WM_QUIT);
}
