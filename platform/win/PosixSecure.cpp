// The secure sockets' TLS client over libssl; see PosixSecure.h.
#include "platform/win/PosixSecure.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>

namespace platform::win::posix_secure {

namespace {

// The handset's algorithm ids (those of its tables, and the additions of current servers).
enum : std::uint32_t {
    // No id in this table is 0, since the lookups below return 0 for an algorithm that has no
    // entry.
    kProtocolTls = 128,
    kCipherDes = 0x6601,
    kCipherRc2 = 0x6602,
    kCipher3Des = 0x6603,
    kCipherRc4 = 0x6801,
    kCipherAes128 = 0x660E,
    kCipherAes256 = 0x6610,
    kHashMd5 = 0x8003,
    kHashSha1 = 0x8004,
    kHashSha256 = 0x800C,
    kHashSha384 = 0x800D,
    kHashSha512 = 0x800E,
    kExchangeRsa = 0xA400,
    kExchangeEcdh = 0xAA05,
    kExchangeEcdhe = 0xAE06,
};

// Returns -1 so that a caller can set the last error and leave in one statement.
int Fail(int error)
{
    SetLastError(static_cast<DWORD>(error));
    return -1;
}

// Adds each certificate of the file to the store; a file that cannot be opened adds none.
void ReadPemFile(const std::filesystem::path& path, X509_STORE* store)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "r"), BIO_free);
    if (!bio)
        return;
    while (X509* x509 = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, x509);
        // The store took its own reference, so this one must be dropped.
        X509_free(x509);
    }
    // The loop ends on a failed read, which queues an error. Left there, SSL_get_error would take
    // it for a failure of the connection.
    ERR_clear_error(); // the end of the file
}

// Read at each handshake, as the handset's root store is read at each chain build.
void LoadTrustStore(X509_STORE* store)
{
    namespace fs = std::filesystem;
    // A variable that is set but empty counts as not set.
    const char* configured = std::getenv("MIVREL_TRUST_STORE");
    const fs::path path
        = configured && *configured ? fs::path(configured) : fs::path(DeviceRootDir()) / "trust";
    std::error_code error;
    // A path that is neither a directory nor a regular file leaves the store empty; chains then
    // reach the hook as untrusted.
    if (fs::is_directory(path, error)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(path, error))
            if (entry.is_regular_file(error))
                files.push_back(entry.path());
        // Directory order is unspecified; sorting loads the files in the same order each time.
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            ReadPemFile(file, store);
    } else if (fs::is_regular_file(path, error)) {
        ReadPemFile(path, store);
    }
}

// The mode is dropped and the key size kept: AES-128 in CBC, GCM or CCM gives one id. Ciphers
// outside the table, such as ChaCha20, give 0.
std::uint32_t CipherId(int nid)
{
    switch (nid) {
    case NID_des_cbc:
        return kCipherDes;
    case NID_rc2_cbc:
    case NID_rc2_40_cbc:
        return kCipherRc2;
    case NID_des_ede3_cbc:
        return kCipher3Des;
    case NID_rc4:
    case NID_rc4_40:
        return kCipherRc4;
    case NID_aes_128_cbc:
    case NID_aes_128_gcm:
    case NID_aes_128_ccm:
        return kCipherAes128;
    case NID_aes_256_cbc:
    case NID_aes_256_gcm:
    case NID_aes_256_ccm:
        return kCipherAes256;
    default:
        return 0;
    }
}

std::uint32_t HashId(int nid)
{
    switch (nid) {
    case NID_md5:
        return kHashMd5;
    case NID_sha1:
        return kHashSha1;
    case NID_sha256:
        return kHashSha256;
    case NID_sha384:
        return kHashSha384;
    case NID_sha512:
        return kHashSha512;
    default:
        return 0;
    }
}

// The version is needed because a TLS 1.3 suite does not name its key exchange. Under TLS 1.2 a
// finite-field DHE suite has no entry and gives 0.
std::uint32_t ExchangeId(int nid, int version)
{
    if (version >= TLS1_3_VERSION)
        return kExchangeEcdhe; // (EC)DHE is the only exchange of TLS 1.3
    switch (nid) {
    case NID_kx_rsa:
        return kExchangeRsa;
    case NID_kx_ecdhe:
        return kExchangeEcdhe;
    default:
        return 0;
    }
}

// The descriptor's BIO: sends never raise SIGPIPE at a peer that has gone (libssl's own socket
// BIO writes with write(), which does).
int BioWrite(BIO* bio, const char* data, int length)
{
    // The BIO's data pointer holds the descriptor number itself, so there is nothing to free with
    // the BIO.
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::send(fd, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    // The retry flag is what makes SSL_get_error answer SSL_ERROR_WANT_WRITE, on which WaitFor
    // polls. Without it a full socket buffer would end the session.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

// End of stream passes through as 0 with no retry flag, so a peer that closes without the TLS
// close alert makes Receive fail instead of returning 0.
int BioRead(BIO* bio, char* data, int length)
{
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::recv(fd, data, static_cast<std::size_t>(length), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

// Nothing is buffered here, but a flush must report success or libssl stops in the middle of the
// handshake.
long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// Built once, on first use, and shared by the BIOs of all sessions.
BIO_METHOD* DescriptorMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "handset socket");
        BIO_meth_set_write(m, BioWrite);
        BIO_meth_set_read(m, BioRead);
        BIO_meth_set_ctrl(m, BioControl);
        BIO_meth_set_create(m, [](BIO* bio) {
            // OpenSSL refuses reads and writes on a BIO that is not marked initialised.
            BIO_set_init(bio, 1);
            return 1;
        });
        return m;
    }();
    return method;
}

} // namespace

struct Session::Impl {
    explicit Impl(int fdIn)
        : fd(fdIn)
    {
    }

    // Borrowed: the session does not close it, so it must stay open while calls use it.
    const int fd;
    std::mutex lock; // one SSL call at a time
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context { nullptr, SSL_CTX_free };
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl { nullptr, SSL_free };
    // Atomic because Stop and the waits touch it without the lock.
    std::atomic<bool> stopped { false };
    std::atomic<bool> connected { false };
    // The caller's hook, set only while Handshake runs; Verify refuses the server when it is null.
    const CheckServer* check = nullptr;
    // Tells a refusal by the hook from other handshake failures, which SSL_connect reports alike.
    bool refusedByCheck = false;

    // Waits for the descriptor as the SSL call's error asks; false when the session stops or
    // the error is not a wait.
    bool WaitFor(int sslError)
    {
        if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE)
            return false;
        // The direction follows what libssl asks for, not the caller's call: a receive may have to
        // wait until the descriptor can be written.
        pollfd entry { fd, static_cast<short>(sslError == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT),
            0 };
        while (!stopped.load()) {
            const int n = ::poll(&entry, 1, -1);
            // A hang-up or socket error also counts as ready; the repeated SSL call then reports
            // it.
            if (n > 0)
                return !stopped.load();
            if (n < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    // The WSA code of a failed SSL call.
    int ErrorOf(int sslError, int savedErrno)
    {
        // A stop comes first, whatever error the closing descriptor produced.
        if (stopped.load())
            return WSAEINTR;
        if (sslError == SSL_ERROR_SYSCALL && savedErrno != 0)
            return WsaErrorFromErrno(savedErrno);
        return WSAECONNABORTED;
    }

    // Replaces libssl's own certificate check during SSL_connect: 1 goes on with the handshake, 0
    // ends it.
    static int Verify(X509_STORE_CTX* store, void* arg)
    {
        auto* self = static_cast<Impl*>(arg);
        X509* leaf = X509_STORE_CTX_get0_cert(store);
        if (!leaf || !self->check)
            return 0;
        // Times and names are the hook's to judge; the chain is judged here
        X509_STORE_CTX_set_flags(store, X509_V_FLAG_NO_CHECK_TIME);
        // A failed chain does not end the handshake here; it is passed to the hook, which may
        // still accept the server.
        const bool untrusted = X509_verify_cert(store) != 1;
        unsigned char* der = nullptr;
        const int n = i2d_X509(leaf, &der);
        if (n <= 0)
            return 0;
        std::vector<std::uint8_t> bytes(der, der + n);
        OPENSSL_free(der);
        // Runs inside SSL_connect with the session's lock held, so the hook must not call a method
        // of this session that takes the lock: it would deadlock.
        if ((*self->check)(bytes, untrusted)) {
            // Clears the error a failed chain left, so that the accepted server's verify result is
            // OK.
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
        }
        self->refusedByCheck = true;
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
};

Session::Session(int fd)
    : m_impl(std::make_unique<Impl>(fd))
{
}

Session::~Session() = default;

int Session::Handshake(const CheckServer& check)
{
    Impl& s = *m_impl;
    std::unique_lock hold(s.lock);
    // One handshake per session: ssl stays set after a failed attempt too, so a retry needs a new
    // Session.
    if (s.ssl)
        return Fail(WSAEISCONN);
    s.context.reset(SSL_CTX_new(TLS_client_method()));
    if (!s.context)
        return Fail(WSAENOBUFS);
    SSL_CTX* context = s.context.get();
    // No SSL 3, TLS 1.0 or 1.1, no export, null, RC4 or DES ciphers, whatever the machine's
    // configuration says
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // This list rules the TLS 1.2 suites; OpenSSL keeps those of TLS 1.3 in a separate list.
    SSL_CTX_set_cipher_list(context, "HIGH:!aNULL:!eNULL:!EXPORT:!RC4:!DES:!3DES:!MD5");
    // With SSL_VERIFY_PEER a 0 from Verify aborts the handshake; with SSL_VERIFY_NONE the client
    // would carry on.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(context, Impl::Verify, &s);
    LoadTrustStore(SSL_CTX_get_cert_store(context));
    s.ssl.reset(SSL_new(context));
    BIO* bio = s.ssl ? BIO_new(DescriptorMethod()) : nullptr;
    if (!bio)
        return Fail(WSAENOBUFS);
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(s.fd)));
    SSL_set_bio(s.ssl.get(), bio, bio); // the SSL object owns it
    // Non-blocking, so that an SSL call returns instead of sleeping with the lock held, which
    // would keep the other thread from sending or receiving.
    const int flags = ::fcntl(s.fd, F_GETFL);
    if (flags < 0 || ::fcntl(s.fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return Fail(WsaErrorFromErrno(errno));
    s.check = &check;
    for (;;) {
        // Cleared so that a nonzero value afterwards comes from this call, and saved below before
        // other calls can change it.
        errno = 0;
        const int result = SSL_connect(s.ssl.get());
        if (result == 1)
            break;
        const int saved = errno;
        const int error = SSL_get_error(s.ssl.get(), result);
        hold.unlock();
        const bool again = s.WaitFor(error);
        hold.lock();
        if (!again) {
            s.check = nullptr;
            // The error queue belongs to the thread; leftovers would spoil SSL_get_error for its
            // next SSL call, even on another session.
            ERR_clear_error();
            return Fail(s.refusedByCheck ? kRefusedByCheck : s.ErrorOf(error, saved));
        }
    }
    s.check = nullptr;
    // Set last: Send and Receive use ssl without a null check once they see this flag.
    s.connected.store(true);
    return 0;
}

long Session::Send(const void* data, std::size_t length)
{
    Impl& s = *m_impl;
    if (!s.connected.load())
        return Fail(WSAENOTCONN);
    std::size_t done = 0;
    std::unique_lock hold(s.lock);
    while (done < length) {
        // SSL_write takes an int, so a buffer goes in pieces of at most 1 GiB: 2.5 GiB takes
        // pieces of 1, 1 and 0.5. After a wait, done is unchanged and the same pointer and length
        // are passed again, as OpenSSL requires of a repeated write.
        const int chunk = static_cast<int>(std::min<std::size_t>(length - done, 1 << 30));
        errno = 0;
        const int result = SSL_write(s.ssl.get(), static_cast<const char*>(data) + done, chunk);
        if (result > 0) {
            done += static_cast<std::size_t>(result);
            continue;
        }
        const int saved = errno;
        const int error = SSL_get_error(s.ssl.get(), result);
        hold.unlock();
        const bool again = s.WaitFor(error);
        hold.lock();
        if (!again) {
            ERR_clear_error();
            // Pieces already written are not reported: the result is -1, not their count.
            return Fail(s.ErrorOf(error, saved));
        }
    }
    return static_cast<long>(done);
}

long Session::Receive(void* data, std::size_t length)
{
    Impl& s = *m_impl;
    if (!s.connected.load())
        return Fail(WSAENOTCONN);
    if (length == 0)
        return 0;
    const int chunk = static_cast<int>(std::min<std::size_t>(length, 1 << 30));
    std::unique_lock hold(s.lock);
    for (;;) {
        errno = 0;
        const int result = SSL_read(s.ssl.get(), data, chunk);
        if (result > 0)
            return result;
        const int saved = errno;
        const int error = SSL_get_error(s.ssl.get(), result);
        // The server's close alert is an orderly end, so the last error is left alone.
        if (error == SSL_ERROR_ZERO_RETURN)
            return 0;
        hold.unlock();
        const bool again = s.WaitFor(error);
        hold.lock();
        if (!again) {
            ERR_clear_error();
            return Fail(s.ErrorOf(error, saved));
        }
    }
}

// Counts bytes libssl has already decrypted, which polling the descriptor would not show. Data
// still in the socket is not counted, so 0 does not mean that nothing has arrived.
unsigned long Session::Pending()
{
    Impl& s = *m_impl;
    std::lock_guard hold(s.lock);
    return s.ssl ? static_cast<unsigned long>(SSL_pending(s.ssl.get())) : 0;
}

bool Session::Info(ConnectionInfo& info)
{
    Impl& s = *m_impl;
    std::lock_guard hold(s.lock);
    if (!s.connected.load())
        return false;
    SSL* ssl = s.ssl.get();
    const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl);
    if (!cipher)
        return false;
    // Cleared only once the connection is known to be usable; a false return leaves the caller's
    // structure as it was.
    info = {};
    info.protocol = kProtocolTls;
    info.cipher = CipherId(SSL_CIPHER_get_cipher_nid(cipher));
    info.cipherStrength = static_cast<std::uint32_t>(SSL_CIPHER_get_bits(cipher, nullptr));
    // An AEAD cipher has no MAC of its own: the hash is the suite's handshake hash
    int digest = SSL_CIPHER_get_digest_nid(cipher);
    // For example, TLS_AES_128_GCM_SHA256 has no MAC digest, so its handshake digest SHA-256 gives
    // kHashSha256 and, below, 32 bytes * 8 = 256 bits.
    if (digest == NID_undef) {
        const EVP_MD* md = SSL_CIPHER_get_handshake_digest(cipher);
        digest = md ? EVP_MD_get_type(md) : NID_undef;
    }
    info.hash = HashId(digest);
    if (const EVP_MD* md = EVP_get_digestbynid(digest))
        info.hashStrength = static_cast<std::uint32_t>(EVP_MD_get_size(md) * 8);
    info.exchange = ExchangeId(SSL_CIPHER_get_kx_nid(cipher), SSL_version(ssl));
    EVP_PKEY* key = nullptr;
    // With an ephemeral exchange the strength is that of the server's temporary key, 256 for
    // P-256. Otherwise it is that of the certificate's key, such as 2048 for RSA.
    if (SSL_get_peer_tmp_key(ssl, &key) == 1 && key) {
        info.exchangeStrength = static_cast<std::uint32_t>(EVP_PKEY_get_bits(key));
        EVP_PKEY_free(key);
    } else if (X509* peer = SSL_get1_peer_certificate(ssl)) {
        info.exchangeStrength
            = static_cast<std::uint32_t>(EVP_PKEY_get_bits(X509_get0_pubkey(peer)));
        X509_free(peer);
    }
    return true;
}

// Takes no lock, so it can run while another call is busy. The flag does not wake a sleeping poll:
// the caller must also shut the descriptor down, and by setting the flag first gets WSAEINTR from
// the interrupted call.
void Session::Stop() { m_impl->stopped.store(true); }

} // namespace platform::win::posix_secure
