// The manager's HTTP client; see NetDownloader.h.
#include "port/ota/NetDownloader.h"

#include "platform/shell/InternetErrorDlg.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/Sync.h"
#include "port/ams/AmsWindow.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"

#include <vector>

namespace {

// Downloads a URL into a stream and posts texts over WinInet. Download opens an asynchronous
// session: each request gets a numbered context, OnStatus stores the handle or error and sets
// m_event, and Wait on the caller's thread picks up the result or ends on a cancel or time-out.
// Send opens a synchronous session and takes its results from the calls themselves. Open creates
// the session once, so the first of the two decides its mode. m_phase tells OnStatus what is under
// way: 0 opening the URL, 1 reading the body, 2 connecting, 3 creating the request, 4 sending, 5
// finished.
constexpr DWORD kSliceMs = 500;
constexpr DWORD kAuthFlags = FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS
    | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA;
// For a body of unknown length: this many empty reads in a row count as its end.
constexpr int kEmptyReadsAtEnd = 5;

// Every caller here passes the result to a trace, so the loss of non-ASCII characters to '?' does
// not reach the network.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// In an asynchronous session WinInet can call this on a thread of its own. context is the pointer
// NewContext handed out; it stays valid because m_contexts keeps the Context objects.
void StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, void* information, DWORD)
{
    const auto* request = reinterpret_cast<const NetDownloader::Context*>(context);
    request->owner->OnStatus(request->number, handle, status, information);
}

DWORD QueryNumber(HINTERNET request, DWORD level, DWORD& value)
{
    DWORD length = sizeof value;
    // Zeroed first: callers that ignore the returned error rely on reading 0, for example when the
    // answer has no Content-Length.
    value = 0;
    return HttpQueryInfoW(request, level | HTTP_QUERY_FLAG_NUMBER, &value, &length, nullptr)
        ? 0
        : GetLastError();
}

std::u16string QueryText(HINTERNET request, DWORD level, DWORD* index = nullptr)
{
    // Starts with 32 characters; for a longer value WinInet reports the size in bytes and the
    // query is repeated. For 100 bytes the new buffer has 51 units, the extra one a terminating
    // zero.
    std::vector<char16_t> buffer(64 / sizeof(char16_t));
    DWORD length = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
    DWORD at = index ? *index : 0;
    if (!HttpQueryInfoW(request, level, buffer.data(), &length, &at)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return {};
        buffer.assign(length / sizeof(char16_t) + 1, u'\0');
        // The repeat has to ask for the same header again. *index moves on after a success, so a
        // caller can step through repeated headers until the result is empty.
        at = index ? *index : 0;
        if (!HttpQueryInfoW(request, level, buffer.data(), &length, &at))
            return {};
    }
    if (index)
        *index = at;
    return std::u16string(buffer.data());
}

// What the answer's status makes of a download: 0 to read the body, or the failure.
DWORD DownloadVerdict(DWORD status)
{
    // Status 0, left by a failed query, ends as kNetDlHttpError just like 404 or 500.
    if (status >= 200 && status < 300)
        return 0;
    if (status >= 300 && status < 400)
        return kNetDlRedirect;
    return kNetDlHttpError;
}

} // namespace

bool HttpUrl::Crack(const std::u16string& text)
{
    URL_COMPONENTSW parts {};
    parts.dwStructSize = sizeof parts;
    // A nonzero length beside a null pointer asks for a pointer into text for that part. Those
    // pieces are not null-terminated, hence the copies by length in part().
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = 1;
    parts.dwPasswordLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
    if (!InternetCrackUrlW(text.c_str(), static_cast<DWORD>(text.size()), 0, &parts))
        return false;
    auto part = [](LPWSTR pointer, DWORD length) {
        return pointer ? std::u16string(pointer, length) : std::u16string();
    };
    url = text;
    scheme = part(parts.lpszScheme, parts.dwSchemeLength);
    user = part(parts.lpszUserName, parts.dwUserNameLength);
    password = part(parts.lpszPassword, parts.dwPasswordLength);
    host = part(parts.lpszHostName, parts.dwHostNameLength);
    path = part(parts.lpszUrlPath, parts.dwUrlPathLength);
    extra = part(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // A port of 0 becomes 443 for https and 80 for any other scheme.
    port = parts.nPort ? parts.nPort
                       : (parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT
                                                                 : INTERNET_DEFAULT_HTTP_PORT);
    return true;
}

// The event is auto-reset and starts unset, so one completion releases one Wait.
NetDownloader::NetDownloader(IUserCancel& cancel, IProgressReporter& progress)
    : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    , m_cancel(cancel)
    , m_progress(progress)
{
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "##2 netdl.m_strContentType = %s, %d \n", "", 0);
}

// The callback is detached while m_contexts and m_reads still exist, as members are destroyed
// after this body. The connection is released last, when the handles that used it are closed.
NetDownloader::~NetDownloader()
{
    if (m_file && !InternetCloseHandle(m_file))
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "NetDownloader::m_hFile Clean failed, Err=%d\n",
            static_cast<int>(GetLastError()));
    if (m_internet) {
        // Waits for a callback under way, so none reaches this object once it is gone.
        InternetSetStatusCallbackW(m_internet, nullptr);
        if (!InternetCloseHandle(m_internet))
            TraceA(
                kTraceNone, nullptr, __LINE__, 1, 0, "NetDownloader::m_hInternet Clean failed\n");
    }
    if (m_request)
        InternetCloseHandle(m_request);
    if (m_connect)
        InternetCloseHandle(m_connect);
    if (m_event)
        CloseHandle(m_event);
    OtaConnMgr::Release(m_connMgr.Slot());
}

// Saturates where the product would wrap: 30000 gives 240000, while 0x20000000, which would wrap
// to 0, gives 0xFFFFFFFF.
DWORD TimesEight(DWORD value) { return value > 0xFFFFFFFFu / 8 ? 0xFFFFFFFFu : value * 8; }

// Returns 0 at once when a session exists, whatever async says. The connection comes first because
// the proxy is read from it, and the proxy decides how the session is opened.
DWORD NetDownloader::Open(bool async)
{
    if (m_internet)
        return 0;
    if (!OtaConnMgr::Init(m_connMgr.Slot())) {
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "otaConnMgr not connected");
        return kNetDlNotConnected;
    }
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "m_OtaConnMgr.checkStatus=%s\n",
        ConnMgrStatusName(OtaConnMgr::GetStatus(m_connMgr.Slot())));
    std::u16string proxy;
    OtaConnMgr::getProxy(m_connMgr.Slot(), proxy);
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "strProxy = %s\n", Narrow(proxy).c_str());
    // A PIE_UA value wins; without one the system's browser agent string is used, and when that
    // fails too the agent stays empty.
    std::u16string agent = SoftwareReg::GetString(u"PIE_UA");
    if (agent.empty()) {
        char buffer[256] = {};
        DWORD size = sizeof buffer;
        if (ObtainUserAgentString(0, buffer, &size) == S_OK)
            for (const char* c = buffer; *c; ++c)
                agent += static_cast<char16_t>(static_cast<unsigned char>(*c));
    }
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "InternetOpen(UserAgent: \"%s\") \n",
        Narrow(agent).c_str());
    if (proxy.empty()) {
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "InternetOpen(INTERNET_OPEN_TYPE_DIRECT)\n");
        m_internet = InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr,
            async ? INTERNET_FLAG_ASYNC : 0);
    } else {
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
            "InternetOpen(INTERNET_OPEN_TYPE_PROXY, \"%s\") \n", Narrow(proxy).c_str());
        m_internet = InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), nullptr,
            async ? INTERNET_FLAG_ASYNC : 0);
    }
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "m_hInternet=0x%08X\n",
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_internet)));
    if (!m_internet)
        return GetLastError();
    // Handles made from the session inherit the callback, so it is set before any of them is
    // opened.
    InternetSetStatusCallbackW(m_internet, StatusCallback);
    static const struct {
        DWORD option;
        const char* name;
    } kOptions[] = {
        { INTERNET_OPTION_CONNECT_TIMEOUT, "INTERNET_OPTION_CONNECT_TIMEOUT" },
        { INTERNET_OPTION_CONNECT_RETRIES, "INTERNET_OPTION_CONNECT_RETRIES" },
        { INTERNET_OPTION_RECEIVE_TIMEOUT, "INTERNET_OPTION_RECEIVE_TIMEOUT" },
        { INTERNET_OPTION_SEND_TIMEOUT, "INTERNET_OPTION_SEND_TIMEOUT" },
    };
    // Raises each setting to eight times its present value, the number of connect retries
    // included. An option that cannot be read keeps its value.
    for (const auto& entry : kOptions) {
        DWORD value = 0;
        DWORD length = sizeof value;
        if (!InternetQueryOptionW(m_internet, entry.option, &value, &length))
            continue;
        TraceA(
            kTraceNone, nullptr, __LINE__, 1, 0, "%s = %d\n", entry.name, static_cast<int>(value));
        value = TimesEight(value);
        InternetSetOptionW(m_internet, entry.option, &value, sizeof value);
    }
    return 0;
}

bool NetDownloader::AskCancel()
{
    // Once seen, a cancel sticks in m_cancelled even if IsCancelled turns false again, until the
    // next Download clears it.
    if (m_cancel.IsCancelled())
        m_cancelled = true;
    return m_cancelled;
}

DWORD_PTR NetDownloader::NewContext()
{
    // Raising m_current makes earlier requests stale: with it at 7, a late callback numbered 6 is
    // turned away in OnStatus. The Context is on the heap, so growth of m_contexts does not move
    // it, and it is kept because a late callback may still carry its address. Callbacks can come
    // before the WinInet call returns, so the number is raised while that call's arguments are
    // built.
    m_contexts.push_back(std::make_unique<Context>(Context { this, ++m_current }));
    return reinterpret_cast<DWORD_PTR>(m_contexts.back().get());
}

void NetDownloader::OnStatus(uint32_t number, HINTERNET, DWORD status, void* information)
{
    if (m_cancel.IsCancelled()) {
        TraceA(
            kTraceNone, nullptr, __LINE__, 1, 0, "Download is cancelled, skip internet status\n");
        m_cancelled = true;
    }
    // For these two statuses information is an INTERNET_ASYNC_RESULT; for others it may be
    // something else or null, so result is read below under one of the two alone.
    const bool handleOrComplete
        = status == INTERNET_STATUS_HANDLE_CREATED || status == INTERNET_STATUS_REQUEST_COMPLETE;
    if (handleOrComplete && !information) {
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
            "Special unexpected event comes,lpvStatusInformation==NULL\n");
        return;
    }
    const auto* result = static_cast<const INTERNET_ASYNC_RESULT*>(information);
    if (number != m_current) {
        // A request given up before: its late handle goes, its completion is not ours.
        if (status == INTERNET_STATUS_HANDLE_CREATED)
            InternetCloseHandle(reinterpret_cast<HINTERNET>(result->dwResult));
        return;
    }
    const int phase = m_phase;
    // Connection statuses during a send are kept from m_progress.
    if (phase == 4
        && (status == INTERNET_STATUS_CONNECTING_TO_SERVER
            || status == INTERNET_STATUS_CONNECTED_TO_SERVER))
        return;
    if (phase == 1) {
        if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
            // The error is stored before the event is set, since Wait reads m_lastError as soon as
            // it wakes. Other statuses during the body are dropped and do not reach m_progress.
            m_lastError = result->dwError;
            SetEvent(m_event);
        }
        return;
    }
    // A completion without a handle must not wake Wait, or Download would go on to query a null
    // m_file. Wait goes on until another completion, a cancel or the time-out.
    if (phase == 0 && status == INTERNET_STATUS_REQUEST_COMPLETE && !m_file) {
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
            "ignore INTERNET_STATUS_REQUEST_COMPLETE becausewe should get "
            "INTERNET_STATUS_HANDLE_CREATED before\n");
        return;
    }
    if (!m_cancelled)
        m_progress.Status(status);
    if (status == INTERNET_STATUS_HANDLE_CREATED) {
        auto created = reinterpret_cast<HINTERNET>(result->dwResult);
        if (phase == 0) {
            // After an authentication retry m_file still holds the previous answer's handle; the
            // exchange swaps it and the old one is closed. The event stays unset here, because the
            // answer can be queried once REQUEST_COMPLETE comes, and that sets it below.
            HINTERNET older = m_file.exchange(created);
            if (older && older != created)
                InternetCloseHandle(older);
            m_lastError = 0;
            return;
        }
        // Phase 2 stores the connection, phase 3 the request; for 4 and 5 slot is null.
        HINTERNET* slot = phase == 2 ? &m_connect : phase == 3 ? &m_request : nullptr;
        if (!slot)
            return;
        if (*slot && *slot != created)
            InternetCloseHandle(*slot);
        *slot = created;
        m_lastError = 0;
        SetEvent(m_event);
    } else if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
        m_lastError = result->dwError;
        SetEvent(m_event);
    }
}

DWORD NetDownloader::Wait(bool skipCancel, DWORD timeoutMs)
{
    DWORD waited = 0;
    // Sleeps in slices so that a cancel is noticed within about half a second. The time-out is
    // counted in whole slices and at least one runs: 1200 ms takes three, 1500 ms in all, and 0
    // takes one.
    do {
        const DWORD result = WaitForSingleObject(m_event, kSliceMs);
        // Asked before the result is looked at, so a cancel wins over a completion that arrived in
        // the same slice.
        if (!skipCancel && AskCancel()) {
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "WaitForWinInetOperation: cancelled\n");
            return kNetDlCancelled;
        }
        if (result == WAIT_OBJECT_0)
            return m_lastError;
        // A failed wait is returned as its own code and not repeated.
        if (result != WAIT_TIMEOUT)
            return result;
        waited += kSliceMs;
    } while (waited < timeoutMs);
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "WaitForWinInetOperation returns WAIT_TIMEOUT\n");
    return kNetDlTimeout;
}

DWORD WaitForWinInetOperation(NetDownloader& downloader, bool skipCancel, DWORD timeoutMs)
{
    return downloader.Wait(skipCancel, timeoutMs);
}

// Returns 1 for 401 and 407 alone. A 3xx gives 0 with redirect set; a status that cannot be read
// gives 0 with redirect 0, which leaves the decision to the caller's own error or status check.
int NeedAuth(HINTERNET request, int& redirect)
{
    redirect = 0;
    DWORD status = 0;
    if (DWORD error = QueryNumber(request, HTTP_QUERY_STATUS_CODE, status)) {
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "HttpQueryInfo failed, errno=%d\n",
            static_cast<int>(error));
        return 0;
    }
    // Every 3xx is a redirect; automatic redirects are off.
    if (status >= 300 && status < 400) {
        redirect = 1;
        return 0;
    }
    if (status != 401 && status != 407)
        return 0;
    const DWORD level = status == 401 ? HTTP_QUERY_WWW_AUTHENTICATE : HTTP_QUERY_PROXY_AUTHENTICATE;
    // Walks the offered schemes for the trace; QueryText moves index on and its empty result ends
    // the loop. The return value does not depend on what is found.
    for (DWORD index = 0;;) {
        const std::u16string scheme = QueryText(request, level, &index);
        if (scheme.empty())
            break;
        TraceA(
            kTraceNone, nullptr, __LINE__, 1, 0, "Found auth scheme: %s\n", Narrow(scheme).c_str());
    }
    return 1;
}

DWORD NetDownloader::Download(const std::u16string& url, const std::u16string& headers,
    IOutputStream& stream, DWORD chunkSize, DWORD timeoutMs, uint64_t limit)
{
    // A handle left by an earlier download is closed first, because in phase 0 OnStatus takes a
    // non-null m_file as a sign that this request has its handle.
    if (HINTERNET older = m_file.exchange(nullptr))
        InternetCloseHandle(older);
    m_phase = 0;
    // A cancel belongs to the download it stopped; the installer's next input starts afresh.
    m_cancelled = false;
    m_statusCode = 0;
    if (!m_internet)
        if (DWORD error = Open(true))
            return error;
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "URL=%s, hInternet=0x%08X\n", Narrow(url).c_str(),
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_internet)));
    for (;;) {
        if (AskCancel()) {
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
                "Download is cancelled, skip internet status\n");
            return kNetDlCancelled;
        }
        // Clears a signal left by an earlier request, which would let Wait return before this one
        // is done. It has to come before the call, as the new completion can arrive at once.
        ResetEvent(m_event);
        // opened serves as a success test; the handle gets into m_file through OnStatus. Null with
        // ERROR_IO_PENDING is the normal asynchronous start. The length -1 lets WinInet measure
        // the headers itself.
        HINTERNET opened = InternetOpenUrlW(m_internet, url.c_str(), headers.c_str(),
            static_cast<DWORD>(-1), INTERNET_FLAG_KEEP_CONNECTION, NewContext());
        if (!opened && GetLastError() != ERROR_IO_PENDING)
            return GetLastError();
        if (DWORD error = Wait(false, timeoutMs))
            return error;
        int redirect = 0;
        if (NeedAuth(m_file, redirect)) {
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "Auth needed\n");
            const DWORD answer = InternetErrorDlg(Ams_GetMainWindow(), m_file,
                ERROR_INTERNET_INCORRECT_PASSWORD, kAuthFlags, nullptr);
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "dwErr=%d\n", static_cast<int>(answer));
            // The dialog asks for another try: the URL is opened again under a new context number,
            // after a fresh look at the cancel flag.
            if (answer == ERROR_INTERNET_FORCE_RETRY)
                continue;
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "InternetErrorDlg failed, errno=%d\n",
                static_cast<int>(answer));
            // A dialog that lets the request go on without credentials gives the status's
            // verdict, never a success with the 401 page as the archive.
            return answer ? answer : kNetDlHttpError;
        }
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "Auth not needed\n");
        if (redirect) {
            // Read here so that m_statusCode holds the redirect's code, such as 302, beside the
            // returned kNetDlRedirect.
            QueryNumber(m_file, HTTP_QUERY_STATUS_CODE, m_statusCode);
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "Cannot handle this status code\n");
            return kNetDlRedirect;
        }
        break;
    }
    // From here to the end of the body loop, 0 stands for no declared length.
    DWORD length = 0;
    QueryNumber(m_file, HTTP_QUERY_CONTENT_LENGTH, length);
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "Content-Length = %d\n", static_cast<int>(length));
    m_contentType = QueryText(m_file, HTTP_QUERY_CONTENT_TYPE);
    TraceA(
        kTraceNone, nullptr, __LINE__, 1, 0, "Content-Type = %s\n", Narrow(m_contentType).c_str());
    QueryNumber(m_file, HTTP_QUERY_STATUS_CODE, m_statusCode);
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "HTTP status code = %d(%s)\n",
        static_cast<int>(m_statusCode), Narrow(QueryText(m_file, HTTP_QUERY_STATUS_TEXT)).c_str());
    if (DWORD verdict = DownloadVerdict(m_statusCode))
        return verdict;
    // A limit of 0 means none. A declared length over it ends the download before the body is
    // read; the loop checks the received bytes again, as the length may be missing.
    if (limit && length > limit)
        return kNetDlTooLarge;
    // With chunkSize 0 the buffer takes the whole declared body: a length of 5000 gives one buffer
    // of 5000 bytes. When both are 0 there is no size to allocate.
    const DWORD bufferSize = chunkSize ? chunkSize : length;
    if (bufferSize == 0)
        return kNetDlNoLength;
    // Owned by m_reads and not by this call: after a cancel or time-out a pending read may still
    // write into the buffer, so it has to outlive the return.
    ReadBuffer& buffer = *m_reads.emplace_back(std::make_unique<ReadBuffer>(bufferSize));
    buffer.buffers.dwStructSize = sizeof buffer.buffers;
    m_phase = 1;
    uint64_t done = 0;
    int emptyReads = 0;
    for (;;) {
        if (AskCancel()) {
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
                "Download is cancelled, skip internet status\n");
            return kNetDlCancelled;
        }
        // Set again each round, because the read replaces dwBufferLength with the number of bytes
        // it got.
        buffer.buffers.lpvBuffer = buffer.bytes.data();
        buffer.buffers.dwBufferLength = bufferSize;
        ResetEvent(m_event);
        // A read that waits on the server is waited for in slices, so that a cancel or the
        // time-out ends a stall in the middle of the body too.
        if (!InternetReadFileExW(m_file, &buffer.buffers, IRF_ASYNC, NewContext())) {
            // ERROR_IO_PENDING means that the bytes come later, announced by a completion in phase
            // 1; a read that succeeded at once skips this block.
            if (GetLastError() != ERROR_IO_PENDING)
                return GetLastError();
            if (DWORD error = Wait(false, timeoutMs))
                return error;
        }
        const DWORD read = buffer.buffers.dwBufferLength;
        if (read == 0 && length != 0) {
            // The server ended the body before its length: never a success.
            TraceA(
                kTraceNone, nullptr, __LINE__, 1, 0, "NetDownloader::Download(): dwBytesRead==0\n");
            return kNetDlShortBody;
        }
        if (read > 0) {
            // Checked before writing: with limit 1000, 900 done and 200 read, 1100 is too much and
            // the chunk is dropped. Chunks written before stay in the stream, so a caller must
            // look at the result before using them.
            if (limit && done + read > limit)
                return kNetDlTooLarge;
            if (stream.Write(buffer.bytes.data(), static_cast<int>(read)) != static_cast<int>(read))
                return ERROR_WRITE_FAULT;
            done += read;
            m_progress.Progress(static_cast<uint32_t>(done), length);
            emptyReads = 0;
        }
        // Has to end the loop as soon as the declared length is reached: one more read would come
        // back empty and be taken for kNetDlShortBody above.
        if (length != 0 && done >= length)
            return 0;
        // With no declared length, five empty reads in a row end the body as a success; data in
        // between sets the count back to 0.
        if (read == 0 && ++emptyReads >= kEmptyReadsAtEnd)
            return 0;
    }
}

DWORD NetDownloader::Send(const std::u16string& url, const std::string& text, DWORD timeoutMs)
{
    // timeoutMs is applied when the session is opened here; on a session already open the
    // time-outs stay as they are. With 0 the eightfold values from Open remain, and the connect
    // time-out keeps its eightfold value in either case.
    if (!m_internet) {
        if (DWORD error = Open(false))
            return error;
        // The report's own time-out bounds the synchronous calls, so that a silent server holds
        // the install for that long, not for eight times the library's time-outs.
        if (timeoutMs != 0)
            for (DWORD option : { INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT })
                InternetSetOptionW(m_internet, option, &timeoutMs, sizeof timeoutMs);
    }
    HttpUrl parts;
    if (!parts.Crack(url))
        return kNetDlBadUrl;
    // Set before the call, because OnStatus can be told of the new handle while InternetConnectW
    // is still running.
    m_phase = 2;
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "Send message to host: %s\n",
        Narrow(parts.host).c_str());
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "                port: %d\n", parts.port);
    if (m_connect)
        InternetCloseHandle(m_connect);
    m_connect = InternetConnectW(m_internet, parts.host.c_str(), parts.port, nullptr, nullptr,
        INTERNET_SERVICE_HTTP, 0, NewContext());
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "m_hConnect=%08X",
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_connect)));
    if (!m_connect) {
        const DWORD error = GetLastError();
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "InternetConnect error\n");
        return error;
    }
    m_phase = 3;
    // The query string is in extra: "/a" and "?x=1" give "/a?x=1". A URL with a bare host leaves
    // object empty, and the request line needs at least "/".
    std::u16string object = parts.path + parts.extra;
    if (object.empty())
        object = u"/";
    TraceA(
        kTraceNone, nullptr, __LINE__, 1, 0, "Send request to path: %s\n", Narrow(object).c_str());
    // An https:// report goes over TLS, not in clear text to port 443.
    const DWORD secure = parts.scheme == u"https" ? INTERNET_FLAG_SECURE : 0;
    if (m_request)
        InternetCloseHandle(m_request);
    // Redirects are not followed, so a 3xx reaches the check after the send and the report is not
    // passed on to another address.
    m_request = HttpOpenRequestW(m_connect, u"POST", object.c_str(), u"HTTP/1.0", nullptr, nullptr,
        INTERNET_FLAG_NO_AUTO_REDIRECT | secure, NewContext());
    if (!m_request && GetLastError() != 0) {
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "HttpOpenRequest error\n");
        return GetLastError();
    }
    m_phase = 4;
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "send message:\n%s\n", text.c_str());
    for (;;) {
        DWORD error = 0;
        // The body goes out with its exact size and no terminator, and no extra headers. The
        // const_cast is there because the parameter is a pointer to non-const.
        const BOOL sent = HttpSendRequestW(
            m_request, nullptr, 0, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()));
        if (!sent)
            error = GetLastError();
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "HttpSendRequest() returns dwErr = %d",
            static_cast<int>(error));
        if (sent) {
            DWORD status = 0;
            QueryNumber(m_request, HTTP_QUERY_STATUS_CODE, status);
            TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "Status: %d\n", static_cast<int>(status));
            // The nonzero result makes SendQueuedNotifies keep the record and count a failed try.
            if (status >= 300 && status < 400)
                return kNetDlRedirect;
            m_phase = 5;
            return 0;
        }
        TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "HttpSendRequest error\n");
        int redirect = 0;
        // After a failed send the request is asked for its status: 401 or 407 leads to the dialog,
        // 3xx to kNetDlRedirect, and anything else returns the WinInet error.
        if (!NeedAuth(m_request, redirect)) {
            if (redirect) {
                TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "Cannot handle this status code\n");
                return kNetDlRedirect;
            }
            m_phase = 5;
            return error;
        }
        const DWORD answer
            = InternetErrorDlg(Ams_GetMainWindow(), m_request, error, kAuthFlags, nullptr);
        if (answer != ERROR_INTERNET_FORCE_RETRY)
            return answer;
    }
}

// An unknown code comes back as its decimal number, so 999 gives "999".
std::string InternetStatusName(DWORD code)
{
    static const struct {
        DWORD code;
        const char* name;
    } kNames[] = {
        { 10, "INTERNET_STATUS_RESOLVING_NAME" },
        { 11, "INTERNET_STATUS_NAME_RESOLVED" },
        { 20, "INTERNET_STATUS_CONNECTING_TO_SERVER" },
        { 21, "INTERNET_STATUS_CONNECTED_TO_SERVER" },
        { 30, "INTERNET_STATUS_SENDING_REQUEST" },
        { 31, "INTERNET_STATUS_REQUEST_SENT" },
        { 40, "INTERNET_STATUS_RECEIVING_RESPONSE" },
        { 41, "INTERNET_STATUS_RESPONSE_RECEIVED" },
        { 42, "INTERNET_STATUS_CTL_RESPONSE_RECEIVED" },
        { 43, "INTERNET_STATUS_PREFETCH" },
        { 50, "INTERNET_STATUS_CLOSING_CONNECTION" },
        { 51, "INTERNET_STATUS_CONNECTION_CLOSED" },
        { 60, "INTERNET_STATUS_HANDLE_CREATED" },
        { 70, "INTERNET_STATUS_HANDLE_CLOSING" },
        { 80, "INTERNET_STATUS_DETECTING_PROXY" },
        { 100, "INTERNET_STATUS_REQUEST_COMPLETE" },
        { 110, "INTERNET_STATUS_REDIRECT" },
        { 120, "INTERNET_STATUS_INTERMEDIATE_RESPONSE" },
        { 140, "INTERNET_STATUS_USER_INPUT_REQUIRED" },
        { 200, "INTERNET_STATUS_STATE_CHANGE" },
        { 320, "INTERNET_STATUS_COOKIE_SENT" },
        { 321, "INTERNET_STATUS_COOKIE_RECEIVED" },
        { 324, "INTERNET_STATUS_PRIVACY_IMPACTED" },
    };
    for (const auto& entry : kNames)
        if (entry.code == code)
            return entry.name;
    return std::to_string(code); // by value: both threads name statuses
}

// Returns a string literal, which the caller must not free. A code outside the table gets the same
// name as 0, so the two look alike in a trace.
const char* ConnMgrStatusName(DWORD code)
{
    static const struct {
        DWORD code;
        const char* name;
    } kNames[] = {
        { 0x00, "CONNMGR_STATUS_UNKNOWN" },
        { 0x10, "CONNMGR_STATUS_CONNECTED" },
        { 0x20, "CONNMGR_STATUS_DISCONNECTED" },
        { 0x21, "CONNMGR_STATUS_CONNECTIONFAILED" },
        { 0x22, "CONNMGR_STATUS_CONNECTIONCANCELED" },
        { 0x23, "CONNMGR_STATUS_CONNECTIONDISABLED" },
        { 0x24, "CONNMGR_STATUS_NOPATHTODESTINATION" },
        { 0x25, "CONNMGR_STATUS_WAITINGFORPATH" },
        { 0x26, "CONNMGR_STATUS_WAITINGFORPHONE" },
        { 0x40, "CONNMGR_STATUS_WAITINGCONNECTION" },
        { 0x41, "CONNMGR_STATUS_WAITINGFORRESOURCE" },
        { 0x42, "CONNMGR_STATUS_WAITINGFORNETWORK" },
        { 0x80, "CONNMGR_STATUS_WAITINGDISCONNECTION" },
        { 0x81, "CONNMGR_STATUS_WAITINGCONNECTIONABORT" },
    };
    for (const auto& entry : kNames)
        if (entry.code == code)
            return entry.name;
    return "CONNMGR_STATUS_UNKNOWN";
}
