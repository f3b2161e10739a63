// The HTTP library's back end over libcurl: one transfer per request, driven by the caller's
// thread in WinINet's blocking per-call model. Send returns once the final response's header
// block is in (100-continue and followed redirects dropped); Read pulls the de-chunked body,
// holding at most a window of it (the transfer pauses while the window is full). Abort may come
// from any thread and ends a blocked call. Standard types only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace posix_http {

// Why a call failed, in the library's terms (the WinINet stand-in maps them to its codes).
enum class Failure {
    None,
    Timeout,
    CertDate, // expired or not yet valid
    CertName, // host name mismatch
    CertAuthority, // unknown issuer, self-signed
    CertChain, // any other chain error
    CertInvalid, // the certificate could not be parsed
    Aborted,
    Other,
};

// Connections kept alive between transfers of one session (libcurl's shared cache).
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    void* Share() const { return share_; }

    // The handles of one transfer (a multi handle driving one easy handle), kept between
    // transfers.
    struct Handles {
        void* multi;
        void* easy;
    };
    Handles Take();
    void Give(Handles handles);

private:
    static constexpr size_t kIdleHandles = 8;
    void* share_;
    std::mutex idleLock_;
    std::vector<Handles> idle_;
    std::mutex locks_[8];
    static void Lock(void*, int data, int, void* self);
    static void Unlock(void*, int data, void* self);
};

struct Request {
    std::string url; // the wire form (path encoded)
    std::string method;
    std::vector<std::string> headers; // "Name: value"
    std::string body;
    bool hasBody = false;
    std::string proxy; // empty: direct
    std::string caFile; // trust store for HTTPS (PEM)
    long timeoutMs = 30000;
    bool followRedirects = true; // false: a redirect is the final answer
    bool http10 = false; // the request goes as HTTP/1.0
};

class Transfer {
public:
    Transfer(Session& session, Request request);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // true once the final header block is in.
    bool Send();
    // The final response's header lines with CR LF, ending with the blank line.
    const std::string& Headers() const { return headers_; }
    long Status() const { return status_; }
    // Up to `size` body bytes; 0 at the end; -1 on failure.
    long Read(char* buffer, size_t size);
    // Body bytes held now, without waiting.
    size_t Buffered() const;
    // Bytes readable without waiting past the next arrival: held, or waits for some; -1 failure.
    long Available();
    void Abort();
    // The body was read to its end without failure (the reading thread's view).
    bool Complete() const { return done_ && failure_ == Failure::None && Buffered() == 0; }
    Failure Error() const { return failure_; }
    // The server's leaf certificate in DER (also over a connection kept alive), empty for plain
    // HTTP.
    const std::vector<uint8_t>& Certificate() const { return certificate_; }

private:
    bool Drive(); // one turn of the transfer; false once it ended
    void KeepPeerCertificate();
    void Finish(int code);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, int64_t, int64_t, int64_t, int64_t);
    static int OnSslContext(void* curl, void* context, void* self);

    Session& session_;
    Request request_;
    void* multi_ = nullptr;
    void* easy_ = nullptr;
    void* headerList_ = nullptr;
    std::string pending_; // header lines of the response being read
    std::string headers_;
    long status_ = 0;
    bool headersDone_ = false;
    int redirects_ = 0;
    bool done_ = false;
    bool paused_ = false;
    mutable std::mutex bodyLock_;
    std::string body_;
    size_t bodyStart_ = 0;
    // The reader's buffer while it drives the transfer with nothing held (its thread only).
    char* direct_ = nullptr;
    size_t directSize_ = 0;
    size_t directFilled_ = 0;
    std::atomic<bool> abort_ { false };
    Failure failure_ = Failure::None;
    int verifyError_ = 0;
    std::vector<uint8_t> certificate_;

public:
    // What the certificate check reaches of this transfer (held by the TLS context).
    struct Hook {
        int* verifyError;
        std::vector<uint8_t>* certificate;
    };

private:
    Hook hook_ { &verifyError_, &certificate_ };
};

// What the library tells of a server certificate (its security-certificate option).
struct CertificateSummary {
    int64_t notBefore = 0, notAfter = 0; // seconds since 1970 UTC
    std::string subject, issuer; // the names' values, one line each (CR LF between)
    std::string signatureAlgorithm;
    int keyBits = 0;
};
// false for bytes that are no DER certificate.
bool Summarise(const std::vector<uint8_t>& der, CertificateSummary& summary);

} // namespace posix_http
