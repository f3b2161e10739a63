// The manager's HTTP client over the platform's HTTP library and the data connection: Download
// fetches one URL with a GET into a stream, asynchronously, with progress, cancel, a time-out
// and the library's password dialog; Send posts a short text (an install status report) with an
// HTTP/1.0 POST, synchronously. The installer keeps one downloader for its downloads, the report
// sender makes one per report. One thread uses a downloader at a time; the library's callback
// thread only stores results and sets the event.
#pragma once

#include "platform/device/WinInetAsync.h"
#include "platform/win/Types.h"
#include "utils/IIOInterfaces.h"
#include "wbx/src/OtaConnMgr.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Results besides 0 and the library's and system's own codes.
constexpr DWORD kNetDlTimeout = 258; // WAIT_TIMEOUT
constexpr DWORD kNetDlCancelled = 1223; // ERROR_CANCELLED
constexpr DWORD kNetDlNotConnected = 10057;
constexpr DWORD kNetDlBadUrl = 12005;
constexpr DWORD kNetDlRedirect = 12019;
constexpr DWORD kNetDlHttpError = 12029;
constexpr DWORD kNetDlShortBody = 12030; // ERROR_INTERNET_CONNECTION_ABORTED
constexpr DWORD kNetDlNoLength = 12153;
constexpr DWORD kNetDlTooLarge = 8; // ERROR_NOT_ENOUGH_MEMORY: past the download's limit

// The parts of a URL as the library splits it.
struct HttpUrl {
    std::u16string url;
    std::u16string scheme;
    std::u16string user;
    std::u16string password;
    std::u16string host;
    uint16_t port = 0;
    std::u16string path;
    std::u16string extra; // the query
    // false when the URL does not split.
    bool Crack(const std::u16string& text);
};

class NetDownloader {
public:
    class IUserCancel {
    public:
        virtual ~IUserCancel() = default;
        virtual int IsCancelled() = 0;
    };
    class IProgressReporter {
    public:
        virtual ~IProgressReporter() = default;
        virtual void Progress(uint32_t done, uint32_t total) = 0; // total 0: unknown
        virtual void Status(DWORD internetStatus) = 0;
    };
    class DefUserCancel : public IUserCancel {
    public:
        int IsCancelled() override { return 0; }
    };
    class DefProgressReporter : public IProgressReporter {
    public:
        void Progress(uint32_t, uint32_t) override { }
        void Status(DWORD) override { }
    };

    NetDownloader(IUserCancel& cancel, IProgressReporter& progress);
    virtual ~NetDownloader();
    NetDownloader(const NetDownloader&) = delete;
    NetDownloader& operator=(const NetDownloader&) = delete;

    DWORD Open(bool async);
    // `limit` (0: none) bounds the body: a longer one ends the download with kNetDlTooLarge.
    DWORD Download(const std::u16string& url, const std::u16string& headers, IOutputStream& stream,
        DWORD chunkSize, DWORD timeoutMs, uint64_t limit = 0);
    DWORD Send(const std::u16string& url, const std::string& text, DWORD timeoutMs);

    // The last download's Content-Type and HTTP status (the caller tells 404 apart).
    const std::u16string& ContentType() const { return m_contentType; }
    DWORD StatusCode() const { return m_statusCode; }
    HINTERNET InternetHandle() const { return m_internet; }

    // For the library's callback and the wait. Each request gets a context of its own, so that
    // the statuses of a request given up before (cancelled, timed out) reach no later one.
    struct Context {
        NetDownloader* owner;
        uint32_t number;
    };
    void OnStatus(uint32_t number, HINTERNET handle, DWORD status, void* information);
    DWORD Wait(bool skipCancel, DWORD timeoutMs);
    bool AskCancel();

private:
    DWORD_PTR NewContext();

    HINTERNET m_internet = nullptr;
    std::atomic<HINTERNET> m_file { nullptr }; // the GET; the callback thread sets it
    HANDLE m_event = nullptr; // request complete, auto-reset
    HINTERNET m_connect = nullptr; // the POST's
    HINTERNET m_request = nullptr;
    IUserCancel& m_cancel;
    IProgressReporter& m_progress;
    std::atomic<bool> m_cancelled { false };
    std::atomic<int> m_phase { 0 }; // 0 opening the URL, 1 reading, 2-5 the POST's steps
    std::atomic<DWORD> m_lastError { 0 };
    OtaConnMgr m_connMgr;
    std::u16string m_contentType;
    DWORD m_statusCode = 0;
    std::vector<std::unique_ptr<Context>> m_contexts; // outlive the callback, removed first
    // The read buffers, one per download: a read given up may still fill its own until the
    // callback is removed.
    struct ReadBuffer {
        explicit ReadBuffer(DWORD size)
            : bytes(size)
        {
        }
        std::vector<BYTE> bytes;
        INTERNET_BUFFERSW buffers {};
    };
    std::vector<std::unique_ptr<ReadBuffer>> m_reads;
    std::atomic<uint32_t> m_current { 0 };
};

// The wait for the request-complete event in 500 ms slices: 0 or the completion error,
// kNetDlCancelled, or kNetDlTimeout once `timeoutMs` has passed (at least one slice).
DWORD WaitForWinInetOperation(NetDownloader& downloader, bool skipCancel, DWORD timeoutMs);
// 1 when the answer asks for authentication (401 with WWW-Authenticate, 407); `redirect` is set
// for any 3xx.
int NeedAuth(HINTERNET request, int& redirect);
// The names of the library's statuses and the connection manager's; unknown codes in decimal.
std::string InternetStatusName(DWORD code);
const char* ConnMgrStatusName(DWORD code);
// Eight times an option's value, saturated at 0xFFFFFFFF.
DWORD TimesEight(DWORD value);
