// libcurl under the HTTP library's stand-in; see PosixHttp.h.
#include "platform/device/PosixHttp.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <strings.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>

namespace posix_http {

namespace {

// The body the transfer holds before it pauses (the reader pulls the rest).
constexpr size_t kWindow = 256 * 1024;
// Also counted in OnHeader, which must agree with libcurl on which redirects are followed. With
// redirects_ starting at 0, ten are passed over and the headers of an eleventh are kept as the
// response.
constexpr int kMaxRedirects = 10;
// One read from the socket (libcurl's default is 16 KiB).
constexpr long kReadSize = 256 * 1024;

// The static makes the initialisation run once, even when several threads arrive together. Both
// constructors call it before they touch any other libcurl function.
void GlobalInit()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// One slot number for the whole process: OnSslContext stores the transfer's hook in it and
// OnVerify fetches it from there.
int TransferIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

Failure FromVerifyError(int error)
{
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return Failure::CertDate;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return Failure::CertAuthority;
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return Failure::CertInvalid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
        return Failure::CertName;
    default:
        return Failure::CertChain;
    }
}

using TransferHook = Transfer::Hook;

// Called by OpenSSL during the handshake for the certificates of the chain. It only observes: ok
// is returned unchanged, so the outcome stays OpenSSL's, while the hook carries the error and the
// certificate back to the transfer.
int OnVerify(int ok, X509_STORE_CTX* store)
{
    auto* ssl = static_cast<SSL*>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* hook = ssl
        ? static_cast<TransferHook*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), TransferIndex()))
        : nullptr;
    if (!hook)
        return ok;
    // Keeps the first error, as later ones in the same chain would hide the cause that Finish
    // translates.
    if (!ok && *hook->verifyError == 0)
        *hook->verifyError = X509_STORE_CTX_get_error(store);
    // Depth 0 is the server's own certificate. The callback can run more than once at that depth,
    // hence the test for an empty one.
    if (X509_STORE_CTX_get_error_depth(store) == 0 && hook->certificate->empty()) {
        X509* leaf = X509_STORE_CTX_get_current_cert(store);
        unsigned char* der = nullptr;
        // With a null der, i2d_X509 allocates the buffer itself, which is why it is freed below.
        const int length = leaf ? i2d_X509(leaf, &der) : 0;
        if (length > 0)
            hook->certificate->assign(der, der + length);
        OPENSSL_free(der);
    }
    return ok;
}

} // namespace

Session::Session()
{
    GlobalInit();
    // Each transfer has its own multi handle, so connections, DNS results and TLS sessions are
    // kept in this share for the next transfer to reuse. The lock callbacks receive this session's
    // address, so it must stay where it is while the share exists.
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Session::Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Session::Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

Session::~Session()
{
    // The easy handles go first: resetting a handle does not detach it from the share, and libcurl
    // refuses to free a share still in use. For the same reason transfers must end before their
    // session.
    for (const Handles& handles : idle_) {
        curl_easy_cleanup(handles.easy);
        curl_multi_cleanup(handles.multi);
    }
    curl_share_cleanup(share_);
}

// A transfer's handles: kept ones are reset (their buffers and the multi handle's wake-up pair
// stay), so a request does not pay for making them.
Session::Handles Session::Take()
{
    {
        std::lock_guard hold(idleLock_);
        if (!idle_.empty()) {
            Handles handles = idle_.back();
            idle_.pop_back();
            curl_easy_reset(handles.easy);
            return handles;
        }
    }
    return Handles { curl_multi_init(), curl_easy_init() };
}

// Takes ownership of the handles, which must already be reset and detached from each other. Up to
// kIdleHandles pairs are kept; the rest are freed after the lock is let go.
void Session::Give(Handles handles)
{
    {
        std::lock_guard hold(idleLock_);
        if (idle_.size() < kIdleHandles) {
            idle_.push_back(handles);
            return;
        }
    }
    curl_easy_cleanup(handles.easy);
    curl_multi_cleanup(handles.multi);
}

void Session::Lock(void*, int data, int, void* self)
{
    // One mutex for each kind of shared data, so a DNS lookup does not hold up the connection
    // cache. Unlock must pick the mutex by the same sum.
    static_cast<Session*>(self)->locks_[static_cast<size_t>(data) % 8].lock();
}

void Session::Unlock(void*, int data, void* self)
{
    static_cast<Session*>(self)->locks_[static_cast<size_t>(data) % 8].unlock();
}

// Only prepares the transfer; nothing is sent until Drive first runs. libcurl is given this
// object's address for its callbacks, so a transfer must not be moved or copied.
Transfer::Transfer(Session& session, Request request)
    : session_(session)
    , request_(std::move(request))
{
    GlobalInit();
    const Session::Handles handles = session.Take();
    multi_ = handles.multi;
    easy_ = handles.easy;
    CURL* easy = easy_;
    const long timeout = request_.timeoutMs;
    curl_easy_setopt(easy, CURLOPT_SHARE, session.Share());
    curl_easy_setopt(easy, CURLOPT_URL, request_.url.c_str());
    // Keeps libcurl from using signals for its time-outs, which would not suit a process with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadSize);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request_.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
    if (request_.http10)
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    // A server that sends nothing for the time-out ends the transfer.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes whole seconds here, so the time-out is rounded up and is at least 1: 1500 ms
    // gives 2 and 200 ms gives 1.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeout + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // Progress reports are off by default, and without them OnProgress would not be called to see
    // an abort.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // Set even when empty: an empty text tells libcurl to use no proxy, where leaving the option
    // out would let the environment's proxy variables decide.
    curl_easy_setopt(easy, CURLOPT_PROXY, request_.proxy.c_str());
    if (!request_.caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, request_.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Transfer::OnSslContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    if (request_.method == "HEAD")
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else if (request_.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The explicit size lets the body contain zero bytes. libcurl does not copy the body, so
        // request_.body must stay unchanged until the transfer is destroyed.
        curl_easy_setopt(
            easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request_.body.data());
        // POST 301/302 becomes a GET, as the handset's library does.
        curl_easy_setopt(easy, CURLOPT_POSTREDIR, 0L);
    } else if (request_.method != "GET")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
    curl_slist* list = nullptr;
    bool hasExpect = false;
    for (const std::string& header : request_.headers) {
        list = curl_slist_append(list, header.c_str());
        hasExpect = hasExpect || strncasecmp(header.c_str(), "Expect:", 7) == 0;
    }
    // A header name with nothing after the colon removes that header. This stops libcurl from
    // adding "Expect: 100-continue" to larger posts and waiting for the reply; a caller's own
    // Expect header is left in place.
    if (!hasExpect)
        list = curl_slist_append(list, "Expect:");
    // libcurl keeps the pointer and does not copy the list, so it is freed only in the destructor,
    // after the handle has been reset.
    headerList_ = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_multi_add_handle(multi_, easy);
}

Transfer::~Transfer()
{
    // The easy handle must leave the multi handle before it is reset and passed on to another
    // transfer.
    curl_multi_remove_handle(multi_, easy_);
    // Its options point into this transfer: none may outlive it.
    curl_easy_reset(easy_);
    session_.Give(Session::Handles { multi_, easy_ });
    curl_slist_free_all(static_cast<curl_slist*>(headerList_));
}

int Transfer::OnSslContext(void*, void* context, void* self)
{
    auto* transfer = static_cast<Transfer*>(self);
    auto* ctx = static_cast<SSL_CTX*>(context);
    // A new connection's context: its handshake runs within this transfer.
    SSL_CTX_set_ex_data(ctx, TransferIndex(), &transfer->hook_);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &OnVerify);
    return CURLE_OK;
}

// Called for one header line at a time, for every response on the way. pending_ gathers one block
// from its status line to the blank line; the first block that is neither interim nor a followed
// redirect becomes headers_ and status_. Later blocks, such as trailers, do not replace it.
size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<Transfer*>(self);
    const size_t length = size * count;
    std::string line(data, length);
    if (line.rfind("HTTP/", 0) == 0)
        transfer->pending_.clear();
    transfer->pending_ += line;
    if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(transfer->easy_, CURLINFO_RESPONSE_CODE, &code);
        // The transfer follows a redirect that names its target (up to its limit).
        std::string lower = transfer->pending_;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool redirect
            = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
        const bool interim = code / 100 == 1;
        // The leading newline ties the match to the start of a line, so "X-Location:" does not
        // count. The counter stands last so that only a redirect with a target uses up one of the
        // ten.
        const bool followed = redirect && transfer->request_.followRedirects
            && lower.find("\nlocation:") != std::string::npos
            && transfer->redirects_++ < kMaxRedirects;
        if (!interim && !followed && !transfer->headersDone_) {
            transfer->headers_ = transfer->pending_;
            transfer->status_ = code;
            transfer->headersDone_ = true;
        }
        transfer->pending_.clear();
    }
    // Any other count would make libcurl end the transfer with an error.
    return length;
}

// Takes body bytes while libcurl runs inside Drive or resumes from a pause. They go first to the
// buffer of a waiting Read, then to body_, where bodyStart_ marks how much has been read already.
size_t Transfer::OnWrite(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<Transfer*>(self);
    size_t length = size * count;
    const size_t whole = length;
    // A reader waiting with nothing held takes the bytes straight into its buffer.
    if (transfer->direct_ && transfer->directFilled_ < transfer->directSize_) {
        // With a 4096-byte buffer and a piece of 16384 bytes, 4096 go to the reader and the other
        // 12288 on to body_.
        const size_t n = std::min(length, transfer->directSize_ - transfer->directFilled_);
        std::memcpy(transfer->direct_ + transfer->directFilled_, data, n);
        transfer->directFilled_ += n;
        data += n;
        length -= n;
        if (length == 0)
            return whole;
    }
    std::lock_guard hold(transfer->bodyLock_);
    if (transfer->body_.size() - transfer->bodyStart_ >= kWindow) {
        // Part of this piece went to the reader: the rest is held all the same (a paused
        // write must be refused whole).
        if (length == whole) {
            // libcurl delivers a refused piece again in full, so pausing after part of it was
            // taken would repeat those bytes. Read or Available resumes the transfer once body_
            // has been emptied.
            transfer->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
    }
    // What was read goes, so the held bytes never grow past the window and a piece.
    if (transfer->bodyStart_ > 0
        && (transfer->bodyStart_ == transfer->body_.size() || transfer->bodyStart_ >= kWindow)) {
        std::string& body = transfer->body_;
        // Moving only when all is read or at least 256 KiB lies in front keeps small reads from
        // shifting the rest each time. With 400 KiB stored and 300 read, the last 100 move to the
        // front.
        const size_t held = body.size() - transfer->bodyStart_;
        std::memmove(body.data(), body.data() + transfer->bodyStart_, held);
        body.resize(held);
        transfer->bodyStart_ = 0;
    }
    transfer->body_.append(data, length);
    return whole;
}

int Transfer::OnProgress(void* self, int64_t, int64_t, int64_t, int64_t)
{
    // A non-zero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
    // Finish reports as Aborted.
    return static_cast<Transfer*>(self)->abort_ ? 1 : 0;
}

// Marks the end of the transfer and turns libcurl's code into a Failure; success leaves failure_
// as it is. After this Drive does nothing more.
void Transfer::Finish(int code)
{
    done_ = true;
    switch (code) {
    case CURLE_OK:
        return;
    case CURLE_OPERATION_TIMEDOUT:
        failure_ = Failure::Timeout;
        return;
    case CURLE_ABORTED_BY_CALLBACK:
        failure_ = Failure::Aborted;
        return;
    case CURLE_PEER_FAILED_VERIFICATION:
        // No recorded error means OpenSSL accepted the chain and libcurl's own check of the host
        // name failed afterwards.
        failure_ = verifyError_ != 0 ? FromVerifyError(verifyError_) : Failure::CertName;
        return;
    default:
        failure_ = verifyError_ != 0 ? FromVerifyError(verifyError_) : Failure::Other;
    }
}

// Gives the transfer one turn on the caller's thread and returns true while it is still going. The
// header, body and progress callbacks run inside curl_multi_perform, so their effects are visible
// when it returns.
bool Transfer::Drive()
{
    if (done_)
        return false;
    if (abort_) {
        Finish(CURLE_ABORTED_BY_CALLBACK);
        return false;
    }
    // Taken before the turn so that the test below can tell whether it brought body bytes, bytes
    // for the reader or the headers.
    const size_t before = Buffered();
    const size_t directBefore = directFilled_;
    const bool hadHeaders = headersDone_;
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left))
        if (message->msg == CURLMSG_DONE)
            Finish(message->data.result);
    if (done_)
        return false;
    // Wait for the socket only when this turn brought nothing (a resumed transfer may hold
    // data the socket no longer signals).
    if (Buffered() == before && directFilled_ == directBefore && headersDone_ == hadHeaders
        && !paused_)
        curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    return true;
}

// A connection kept alive from an earlier transfer had its handshake there: its certificate
// comes from the connection itself.
void Transfer::KeepPeerCertificate()
{
    // Empty here means that OnVerify saw no handshake in this transfer. Over plain HTTP there is
    // no TLS object either, and the certificate stays empty.
    if (!certificate_.empty())
        return;
    curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info
        || info->backend != CURLSSLBACKEND_OPENSSL || !info->internals)
        return;
    // Returns a reference of our own, released below; the SSL object itself belongs to libcurl.
    X509* peer = SSL_get1_peer_certificate(static_cast<SSL*>(info->internals));
    unsigned char* der = nullptr;
    const int length = peer ? i2d_X509(peer, &der) : 0;
    if (length > 0)
        certificate_.assign(der, der + length);
    OPENSSL_free(der);
    X509_free(peer);
}

bool Transfer::Send()
{
    // Runs until the response's headers are kept or the transfer ends. Some of the body may have
    // reached body_ by then.
    while (!headersDone_ && Drive()) { }
    // libcurl offers the TLS object only while the transfer is under way, so a finished one is not
    // asked.
    if (headersDone_ && !done_)
        KeepPeerCertificate();
    if (!headersDone_ && failure_ == Failure::None)
        failure_ = Failure::Other; // ended before a response came
    // Finish sets done_ along with any failure, so this is true whenever the headers came. A later
    // failure shows in Read or Available as -1.
    return headersDone_ && (failure_ == Failure::None || Buffered() > 0 || done_);
}

size_t Transfer::Buffered() const
{
    std::lock_guard hold(bodyLock_);
    return body_.size() - bodyStart_;
}

// Blocks until there is something to return: a count of bytes, 0 at the proper end or -1 after a
// failure. Held bytes are looked at before done_, so what arrived ahead of a failure is still
// delivered.
long Transfer::Read(char* buffer, size_t size)
{
    for (;;) {
        {
            std::lock_guard hold(bodyLock_);
            const size_t held = body_.size() - bodyStart_;
            if (held > 0) {
                const size_t n = std::min(held, size);
                std::memcpy(buffer, body_.data() + bodyStart_, n);
                bodyStart_ += n;
                return static_cast<long>(n);
            }
        }
        if (done_)
            return failure_ == Failure::None ? 0 : -1;
        if (paused_) {
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
        }
        direct_ = buffer;
        directSize_ = size;
        directFilled_ = 0;
        Drive();
        // The buffer is the caller's and is valid only during this call, so OnWrite must not find
        // it afterwards.
        direct_ = nullptr;
        if (directFilled_ > 0)
            return static_cast<long>(directFilled_);
    }
}

// Blocks like Read and ends with the same 0 or -1, but takes nothing: the count is what the next
// Read can have from body_ without waiting.
long Transfer::Available()
{
    for (;;) {
        const size_t held = Buffered();
        if (held > 0)
            return static_cast<long>(held);
        if (done_)
            return failure_ == Failure::None ? 0 : -1;
        if (paused_) {
            // Cleared before resuming, because libcurl may call OnWrite from within
            // curl_easy_pause, and that can set the flag again.
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
        }
        Drive();
    }
}

bool Summarise(const std::vector<uint8_t>& der, CertificateSummary& summary)
{
    // d2i_X509 moves the pointer it is given, so it gets a copy. Data that does not parse returns
    // false with the summary untouched.
    const unsigned char* p = der.data();
    std::unique_ptr<X509, decltype(&X509_free)> x509(
        d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
    if (!x509)
        return false;
    // Joins the values of a name with line breaks, without their attribute names: country US and
    // organisation Example give "US", a line break and "Example". An entry that cannot be
    // converted to UTF-8 is left out.
    auto lines = [](const X509_NAME* name) {
        std::string text;
        for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
            unsigned char* utf8 = nullptr;
            const int n = ASN1_STRING_to_UTF8(
                &utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
            if (n < 0)
                continue;
            if (!text.empty())
                text += "\r\n";
            text.append(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
            OPENSSL_free(utf8);
        }
        return text;
    };
    auto seconds = [](const ASN1_TIME* time) {
        std::tm tm {};
        // A time that cannot be read becomes 0. Certificate times are in UTC, so timegm is used;
        // mktime would shift them by the local time zone.
        if (!ASN1_TIME_to_tm(time, &tm))
            return int64_t { 0 };
        return static_cast<int64_t>(timegm(&tm));
    };
    summary.subject = lines(X509_get_subject_name(x509.get()));
    summary.issuer = lines(X509_get_issuer_name(x509.get()));
    summary.notBefore = seconds(X509_get0_notBefore(x509.get()));
    summary.notAfter = seconds(X509_get0_notAfter(x509.get()));
    summary.signatureAlgorithm = OBJ_nid2ln(X509_get_signature_nid(x509.get()));
    // The key is borrowed from the certificate and not freed here; one that cannot be decoded
    // gives 0 bits.
    summary.keyBits
        = X509_get0_pubkey(x509.get()) ? EVP_PKEY_bits(X509_get0_pubkey(x509.get())) : 0;
    return true;
}

void Transfer::Abort()
{
    // Set before the wake-up, so that a Drive woken from its wait, which lasts up to 100 ms, finds
    // the flag on its next turn. The call does not wait for the transfer to end.
    abort_ = true;
    curl_multi_wakeup(multi_);
}

} // namespace posix_http
