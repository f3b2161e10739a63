// The HTTP layer: session, porting functions, the workers' steps and URL parsing; see QmHttp.h.
// Tables, session and counts change on the run thread only (open, close, shutdown); a worker
// touches its own slot and record, and frees both at the close.
#include "platform/device/WinInet.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Sync.h"
#include "platform/win/Text.h"
#include "qzc/src/qzms_pcs.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "wbx/mivrel_sock/HttpResourceManager.h"
#include "wbx/mivrel_sock/HttpsSecurityInfo.h"
#include "wbx/mivrel_sock/NetConnection.h"
#include "wbx/mivrel_sock/NetLink.h"
#include "wbx/mivrel_sock/QmHttp.h"
#include "wbx/src/kjava/TckMode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// A slot's state holds the last step asked for, and the number lists given to StateIn are these
// values, so renumbering them changes which calls are accepted. kQuit is put in the slot's step
// field alone, never in its state.
enum Step : int32_t { kIdle = 0, kOpen, kHeaders, kData, kSend, kReceive, kClose, kQuit };
// Notify passes these numbers on unchanged, so a new event belongs at the end, where it moves none
// of the others.
enum Event : int32_t {
    kError = 0,
    kOpened,
    kSslEstablished,
    kHeadersSet,
    kDataWritten,
    kFlushed,
    kResponse,
    kReceived,
    kClosed,
};
// The value of an error event for a library error without a number of its own, and for failures
// found here, such as a header that does not convert or a buffer too small for a chunk.
constexpr int32_t kOtherError = 10000;
constexpr DWORD kDisconnected = 32;
// The library adds no cookies of its own and does not store the response in its cache; a cookie
// header has to come from the caller's entries.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RAW_DATA | INTERNET_FLAG_NO_CACHE_WRITE
    | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES;

// linkLock guards link and callback, which a worker reads when it posts an event. The other fields
// have no lock and rely on the run thread being the one that changes them.
struct HttpState {
    std::mutex linkLock;
    HttpLink link {};
    QmHttpNotifyCallback callback = nullptr;
    bool started = false;
    HttpResources resources;
    HINTERNET session = nullptr;
    std::u16string userAgent;
    // Taken from the running suite when the session starts and kept until the next start, together
    // with the user agent built from it.
    bool trusted = false;
    int32_t openCount = 0;
    // One hold on the data connection serves the whole layer, however many handles are open;
    // openCount tells when it can go.
    bool holdsConnection = false;
    int32_t nextHandle = 0;
};

HttpState& State() { return platform::win::Module<HttpState>(); }

HttpLink Link()
{
    // The link is copied under the lock, so its functions are called with the lock free and may
    // themselves reach code that takes it.
    HttpState& state = State();
    std::lock_guard hold(state.linkLock);
    return state.link;
}

void Notify(int32_t cookie, int32_t event, int32_t value)
{
    HttpState& state = State();
    QmHttpNotifyCallback callback = nullptr;
    {
        // The lock is let go before Link is called, because Link takes the same non-recursive
        // mutex and would block for good.
        std::lock_guard hold(state.linkLock);
        callback = state.callback;
    }
    const HttpLink link = Link();
    if (link.notifyHttpEvent)
        link.notifyHttpEvent(cookie, event, value);
    // The test harness's synchronous requests wait for these on the run thread.
    if (callback && IsTckMode() && event != kSslEstablished && event != kFlushed)
        callback(cookie, event, value);
}

int32_t HttpErrorToEvent(DWORD error)
{
    // A code not listed, 0 included, becomes kOtherError, so an error event always carries a
    // nonzero value.
    switch (error) {
    case ERROR_INTERNET_TIMEOUT:
        return 1;
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        return 103;
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        return 107;
    case ERROR_INTERNET_INVALID_CA:
        return 108;
    case ERROR_INTERNET_SEC_CERT_ERRORS:
        return 114;
    case ERROR_INTERNET_SEC_INVALID_CERT:
        return 101;
    default:
        return kOtherError;
    }
}

std::u16string Wide(const char* text, int32_t length)
{
    if (length <= 0)
        return {};
    // The length is given explicitly, so no terminating null is counted or written. Text that
    // cannot be converted comes back empty, which the URL and header code treats as a failure.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(n, 0)), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, length, out.data(), n);
    return out;
}

std::string Narrow(const std::u16string& text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int n
        = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), n, nullptr, nullptr);
    return out;
}

std::string Upper(std::string text)
{
    // The cast keeps bytes above 127 from reaching toupper as negative values. Bytes are replaced
    // one for one, so an offset found in the result is valid in the original too.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool RunningSuiteTrusted()
{
    const NetLink link = CurrentNetLink();
    // With no link function or no running suite record the answer is untrusted.
    const SuiteRecord* record = link.getRunningSuiteRecord ? link.getRunningSuiteRecord() : nullptr;
    return record && qzms_isTrustedDomain(record->domainId) == 1;
}

// The data connection, brought up again when it dropped; false when that fails.
bool ConnectionUp()
{
    return NetConnectionStatus() != kDisconnected || NetConnectionEnsureUp() == 1;
}

// Every run of CR and LF ends a line; a line without ':' continues the one before it.
std::u16string NormaliseHeader(const std::u16string& text)
{
    std::u16string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(u"\r\n", at);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string line = text.substr(at, end - at);
        at = text.find_first_not_of(u"\r\n", end);
        if (at == std::u16string::npos)
            at = text.size();
        if (line.empty())
            continue;
        // Taking off the last CR LF joins this line to the one before: "X-A: one\r\n two\r\n"
        // becomes "X-A: one two\r\n". A first line without a colon has nothing to join and stays
        // as it is.
        if (line.find(u':') == std::u16string::npos && out.size() >= 2)
            out.resize(out.size() - 2);
        out += line;
        out += u"\r\n";
    }
    return out + u"\r\n";
}

// The most data bytes of one re-chunked piece in `length` bytes: size line, data, CR LF.
int32_t ChunkRoom(int32_t length)
{
    // Counts hexadecimal digits, as the size line is written in hexadecimal: 255 takes two, 256
    // takes three.
    auto digits = [](int32_t value) {
        int32_t n = 1;
        while (value >= 16) {
            value /= 16;
            ++n;
        }
        return n;
    };
    // Seven bytes are three size digits and two CR LF pairs, enough for pieces up to 0xFFF. Longer
    // ones count the digits: 8192 bytes leave 8192 - 4 - 4 = 8184 for data. A length of 7 or less
    // leaves no room and gives 0.
    int32_t room = length - 7;
    if (room >= 0x1000)
        room = length - 4 - digits(length);
    while (room > 0 && digits(room) + 4 + room > length)
        --room;
    return std::max(room, 0);
}

bool HttpParseUrl(HttpConnection& connection, const char* url, int32_t length)
{
    // The URL's bytes are UTF-8 whatever the C locale says.
    const std::u16string wide = Wide(url, length);
    if (wide.empty())
        return false;
    // An escaped character grows to three, as %XX, so the buffer allows three for each and a few
    // more for the terminating null. On success size comes back as the length without that null.
    DWORD size = static_cast<DWORD>(wide.size() * 3 + 16);
    std::u16string canonical(size, u'\0');
    if (!InternetCanonicalizeUrlW(wide.c_str(), canonical.data(), &size, ICU_DECODE))
        return false;
    canonical.resize(size);
    URL_COMPONENTSW parts {};
    parts.dwStructSize = sizeof parts;
    // A nonzero length with a null pointer asks for a pointer into the canonical text instead of a
    // copy. The parts are not null-terminated, so they are taken by length below, while canonical
    // is still alive.
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    parts.dwSchemeLength = 1;
    if (!InternetCrackUrlW(canonical.c_str(), static_cast<DWORD>(canonical.size()), 0, &parts))
        return false;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
        return false;
    connection.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    connection.port = parts.nPort != 0
        ? parts.nPort
        : (connection.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    connection.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    connection.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (connection.path.empty())
        connection.path = u"/";
    return true;
}

// The receive step finds its bytes without waiting: the header block not yet delivered (the
// library holds it once the send step has ended), body bytes the library holds, or the end.
bool ReceiveWouldNotBlock(HttpConnection& connection)
{
    {
        std::lock_guard hold(connection.lock);
        // Before the header block is delivered the answer is yes at once, and the library is not
        // asked about body bytes.
        if (!connection.headerDelivered)
            return true;
    }
    DWORD held = 0;
    return (InternetQueryDataAvailable(connection.request, &held, 0, 0) && held > 0)
        || InternetRequestComplete(connection.request);
}

// ---- the worker's steps ----
// Each step ends with its event through Done, which marks the slot free for the next step
// first: a step that cannot block may then run on the caller's thread (see RunsInline).

void Done(HttpWorkerSlot& slot, int32_t event, int32_t value)
{
    // The release store pairs with the acquire loads in the porting functions: a caller that sees
    // the slot free also sees what the step wrote to the record.
    slot.pending.store(false, std::memory_order_release);
    Notify(slot.cookie, event, value);
}

void StepOpen(HttpState& state, HttpWorkerSlot& slot, HttpConnection& connection)
{
    // For HTTP neither library call here contacts the server; the connection is made when the
    // request is sent. That is why QmHttpOpen can run this step on its own thread.
    connection.connect = InternetConnectW(state.session, connection.host.c_str(), connection.port,
        nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (connection.connect) {
        const std::u16string method
            = Wide(connection.method, static_cast<int32_t>(std::strlen(connection.method)));
        connection.request = HttpOpenRequestW(connection.connect, method.c_str(),
            connection.path.c_str(), u"HTTP/1.1", nullptr, nullptr,
            kRequestFlags | (connection.secure ? INTERNET_FLAG_SECURE : 0), 0);
    }
    // One check covers both calls, since a failed connect leaves the request unassigned. It relies
    // on a record coming to its open with a null request.
    if (!connection.request)
        Done(slot, kError, HttpErrorToEvent(GetLastError()));
    else
        Done(slot, kOpened, 0);
}

void StepHeaders(HttpState& state, HttpWorkerSlot& slot, HttpConnection& connection)
{
    for (int32_t i = 0; i < connection.headerCount; ++i) {
        const HttpHeaderEntry& entry = connection.headers[i];
        // An entry with an empty value is left out without an error, whereas text that fails to
        // convert ends the step. Headers added before a failure stay on the request.
        if (entry.valueLength == 0)
            continue;
        const std::u16string name = Wide(entry.name, entry.nameLength);
        std::u16string value = Wide(entry.value, entry.valueLength);
        if (name.empty() || value.empty()) {
            Done(slot, kError, kOtherError);
            return;
        }
        // In an untrusted suite a value containing this word is replaced whole by the session's
        // user agent, whatever the header's name. The match is case-sensitive.
        if (value.find(u"UNTRUSTED") != std::u16string::npos && !state.trusted)
            value = state.userAgent;
        const std::u16string text = NormaliseHeader(name + u": " + value + u"\r\n");
        // Coalescing merges a repeated name into the header already on the request, so setting the
        // same name twice gives one header holding both values.
        if (!HttpAddRequestHeadersW(connection.request, text.c_str(),
                static_cast<DWORD>(text.size()), HTTP_ADDREQ_FLAG_COALESCE)) {
            Done(slot, kError, HttpErrorToEvent(GetLastError()));
            return;
        }
    }
    Done(slot, kHeadersSet, 0);
}

void StepData(HttpWorkerSlot& slot, HttpConnection& connection)
{
    // The first piece opens the request for writing and later pieces go on with the same one. The
    // flag also tells StepSend to end that request instead of sending a new one.
    if (!slot.bodyStarted) {
        if (!HttpSendRequestExW(connection.request, nullptr, nullptr, 0, 0)) {
            Done(slot, kError, HttpErrorToEvent(GetLastError()));
            return;
        }
        slot.bodyStarted = true;
    }
    DWORD written = 0;
    if (!InternetWriteFile(connection.request, connection.data,
            static_cast<DWORD>(connection.dataLength), &written)) {
        Done(slot, kError, HttpErrorToEvent(GetLastError()));
        return;
    }
    // The event carries the number of bytes the library took, not the length asked for.
    Done(slot, kDataWritten, static_cast<int32_t>(written));
}

void StepSend(HttpWorkerSlot& slot, HttpConnection& connection)
{
    BOOL sent = FALSE;
    // A request begun by StepData must be ended to get its response; one without body data is sent
    // here in a single call. Clearing the flag first lets the next request on this handle start
    // afresh, even if the ending fails.
    if (slot.bodyStarted) {
        slot.bodyStarted = false;
        sent = HttpEndRequestW(connection.request, nullptr, 0, 0);
    } else
        sent = HttpSendRequestW(connection.request, nullptr, 0, nullptr, 0);
    // The error is read before the lock and the string work, as later calls may overwrite the
    // thread's last error.
    const DWORD error = sent ? 0 : GetLastError();
    {
        std::lock_guard hold(connection.lock);
        // A handle may send again after a receive, so what was kept of the earlier response is
        // dropped here, also when the send failed. Otherwise the next receive would go on with the
        // old header block or body.
        connection.headerText.clear();
        connection.headerOffset = 0;
        connection.headerPrepared = connection.headerDelivered = false;
        connection.rechunk = false;
    }
    if (!sent) {
        Done(slot, kError, HttpErrorToEvent(error));
        return;
    }
    if (connection.secure) {
        // Each send step makes the record anew, in place of the one before.
        const std::string host = Narrow(connection.host);
        HttpsSecurityInfo* info = HttpsMakeSecurityInfo(host.c_str(), connection.port);
        {
            std::lock_guard hold(connection.lock);
            // The record is built before the lock and the old one freed after it, so a reader
            // holding the lock sees either the old or the new and waits for neither job.
            std::swap(info, connection.securityInfo);
        }
        HttpsFreeSecurityInfo(info);
        // Posted through Notify and not Done: the step goes on, so the slot stays pending until
        // the response event.
        Notify(slot.cookie, kSslEstablished, 0);
    }
    Done(slot, kResponse, 0);
}

// The response's status line and header block, once per response; caller holds the lock.
bool PrepareHeaderText(HttpConnection& connection)
{
    // Both StepReceive and QmHttpAvailable come here, and whichever is first prepares the text.
    // Sizes and offsets then refer to the same bytes for both.
    if (connection.headerPrepared)
        return true;
    // The first query has no buffer and fails on purpose, leaving the size needed. It is in bytes,
    // hence the halving to UTF-16 units; after the second query it no longer counts the
    // terminating null.
    DWORD size = 0;
    HttpQueryInfoW(connection.request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr);
    if (size == 0)
        return false;
    std::u16string text(size / 2 + 1, u'\0');
    if (!HttpQueryInfoW(
            connection.request, HTTP_QUERY_RAW_HEADERS_CRLF, text.data(), &size, nullptr))
        return false;
    text.resize(size / 2);
    std::string narrow = Narrow(text);
    const std::string upper = Upper(narrow);
    // A 200 status line without a reason phrase gets "OK". The 14 bytes replaced are "HTTP/1.1
    // 200" and its CR LF; the position comes from the uppercase copy, whose offsets are the same.
    const size_t bare = upper.find("HTTP/1.1 200\r\n");
    if (bare != std::string::npos)
        narrow.replace(bare, 14, "HTTP/1.1 200 OK\r\n");
    // The library removes the chunk framing from a body but the header block still announces it,
    // so StepReceive puts framing back for a reader that goes by the header. Octet streams are
    // passed on without it.
    connection.rechunk = upper.find("TRANSFER-ENCODING: CHUNKED") != std::string::npos
        && upper.find("CONTENT-TYPE: APPLICATION/OCTET-STREAM") == std::string::npos;
    connection.headerText = std::move(narrow);
    connection.headerOffset = 0;
    connection.headerPrepared = true;
    return true;
}

void StepReceive(HttpWorkerSlot& slot, HttpConnection& connection)
{
    {
        std::lock_guard hold(connection.lock);
        if (!connection.headerDelivered) {
            if (!PrepareHeaderText(connection)) {
                Done(slot, kError, HttpErrorToEvent(GetLastError()));
                return;
            }
            // The block goes out in pieces when the buffer is smaller: 300 bytes through a buffer
            // of 128 arrive as 128, 128 and 44. Body bytes are never added to a header piece; they
            // start with the next receive.
            const size_t left = connection.headerText.size() - connection.headerOffset;
            const size_t n = std::min(left, static_cast<size_t>(connection.bufferLength));
            std::memcpy(
                connection.buffer, connection.headerText.data() + connection.headerOffset, n);
            connection.headerOffset += n;
            if (connection.headerOffset == connection.headerText.size()) {
                connection.headerText.clear();
                connection.headerText.shrink_to_fit();
                connection.headerDelivered = true;
            }
            Done(slot, kReceived, static_cast<int32_t>(n));
            return;
        }
    }
    // Zero stands for no known length and is turned into the whole buffer below.
    DWORD size = 0;
    DWORD contentLength = 0;
    DWORD length = sizeof contentLength;
    if (HttpQueryInfoW(connection.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
            &contentLength, &length, nullptr)) {
        DWORD status = 0;
        // The query before wrote its result size into length, so it is set again for this one.
        length = sizeof status;
        if (!HttpQueryInfoW(connection.request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                &status, &length, nullptr)) {
            Done(slot, kError, HttpErrorToEvent(GetLastError()));
            return;
        }
        DWORD available = 0;
        if (status == 204 || status == 404)
            size = 0;
        else if ((status == 100 || status == 101)
            && !InternetQueryDataAvailable(connection.request, &available, 0, 0)) {
            Done(slot, kError, HttpErrorToEvent(GetLastError()));
            return;
        } else
            size = contentLength;
    }
    const auto bufferLength = static_cast<DWORD>(connection.bufferLength);
    // With a 4096-byte buffer, a content length of 500 asks for 500 bytes, while 10000 or none
    // asks for 4096. The length is that of the whole body, not of what is left, so the last read
    // simply returns fewer bytes.
    if (size == 0 || size > bufferLength)
        size = bufferLength;
    DWORD read = 0;
    if (!connection.rechunk) {
        if (!InternetReadFile(connection.request, connection.buffer, size, &read)) {
            Done(slot, kError, HttpErrorToEvent(GetLastError()));
            return;
        }
        // A successful read of 0 bytes is the end of the body and is reported as a receive of 0,
        // not as an error.
        Done(slot, kReceived, static_cast<int32_t>(read));
        return;
    }
    // The size line is reserved before the read, for the largest piece that fits.
    const int32_t room = ChunkRoom(connection.bufferLength);
    if (room == 0) {
        Done(slot, kError, kOtherError);
        return;
    }
    char line[16];
    // For a buffer of 4096 the room is 4089, or FF9, so the size line takes 5 bytes and the data
    // starts at offset 5; with the closing CR LF that is 5 + 4089 + 2 = 4096.
    const int reserved = std::snprintf(line, sizeof line, "%X\r\n", static_cast<unsigned>(room));
    uint8_t* data = connection.buffer + reserved;
    if (!InternetReadFile(connection.request, data, static_cast<DWORD>(room), &read)) {
        Done(slot, kError, HttpErrorToEvent(GetLastError()));
        return;
    }
    // The end of the body becomes the zero-size line. Clearing rechunk sends the next receive
    // through the plain branch, so the line is given once.
    if (read == 0) {
        std::memcpy(connection.buffer, "0\r\n", 3);
        connection.rechunk = false;
        Done(slot, kReceived, 3);
        return;
    }
    // A short read can need a shorter size line, so the data moves down to meet it: 10 bytes give
    // "A\r\n", data from offset 5 to 3 and a total of 15. The ranges overlap, hence memmove, and
    // the closing CR LF comes after the move because it may fall on bytes not yet moved.
    const int used = std::snprintf(line, sizeof line, "%X\r\n", static_cast<unsigned>(read));
    std::memmove(connection.buffer + used, data, read);
    std::memcpy(connection.buffer, line, static_cast<size_t>(used));
    std::memcpy(connection.buffer + used + read, "\r\n", 2);
    Done(slot, kReceived, used + static_cast<int32_t>(read) + 2);
}

void StepClose(HttpWorkerSlot& slot, HttpConnection& connection)
{
    // Copied first, because once the slot is marked free the next open may store its own cookie
    // there.
    const int32_t cookie = slot.cookie;
    HttpReleaseConnection(connection);
    // The slot is free before the VM hears of the close, so that its next open finds it.
    slot.bodyStarted = false;
    slot.state = kIdle;
    // Minus one marks the slot as belonging to no handle. It is stored after the record has been
    // released and the state reset, so whoever finds the slot free finds it ready.
    slot.connection.store(-1, std::memory_order_release);
    slot.pending.store(false, std::memory_order_release);
    Notify(cookie, kClosed, 0);
}

void HttpWorkerMain(HttpState* state, HttpWorkerSlot* slot)
{
    for (;;) {
        {
            std::unique_lock hold(slot->wakeLock);
            // The flag, and not the signal, decides: a wake-up sent before the worker waits is not
            // lost, and a spurious one sends it back to waiting.
            slot->wakeSignal.wait(hold, [slot] { return slot->woken; });
            slot->woken = false;
        }
        // step is read just for kQuit; the work is chosen by state. There is no queue, so a
        // request made before the worker gets here replaces the one before it, as a close does
        // with a waiting receive.
        const int32_t step = slot->step.exchange(kIdle);
        if (step == kQuit)
            return;
        const int32_t current = slot->state.load();
        if (current == kIdle)
            continue;
        HttpConnection* connection = HttpFindConnection(state->resources, slot->connection.load());
        if (!connection)
            continue;
        switch (current) {
        case kOpen:
            StepOpen(*state, *slot, *connection);
            break;
        case kHeaders:
            StepHeaders(*state, *slot, *connection);
            break;
        case kData:
            StepData(*slot, *connection);
            break;
        case kSend:
            StepSend(*slot, *connection);
            break;
        case kReceive:
            StepReceive(*slot, *connection);
            break;
        default:
            StepClose(*slot, *connection);
            break;
        }
    }
}

// A step that cannot block, run on the caller's thread while the slot's worker is free; its
// event is posted before the porting function returns.
template <typename Step> void RunHere(HttpWorkerSlot& slot, int32_t step, Step run)
{
    // The slot counts as busy until the step's Done or StepClose clears it. The worker is not
    // woken, as neither step nor woken is touched.
    slot.pending.store(true, std::memory_order_release);
    slot.state = step;
    run();
}

// The worker's wake-up: a plain condition, as each step is a hand-over of a few microseconds.
void Wake(HttpWorkerSlot& slot)
{
    {
        // The flag is set under the lock so that it cannot slip in between the worker's check and
        // its sleep. The signal follows after the lock is let go, so the worker does not wake just
        // to wait for it.
        std::lock_guard hold(slot.wakeLock);
        slot.woken = true;
    }
    slot.wakeSignal.notify_one();
}

int32_t Request(HttpWorkerSlot& slot, int32_t step)
{
    // The three fields are written before the wake-up, so the worker finds them complete. The 0
    // returned means the step was handed over; its outcome comes as an event.
    slot.pending.store(true, std::memory_order_release);
    slot.step = step;
    slot.state = step;
    Wake(slot);
    return 0;
}

// Run thread only, as every Winsock count.
void GiveBackWinsock(HttpConnection& connection)
{
    if (connection.holdsWinsock) {
        // Clearing the flag makes a second call harmless, as the close and StopWorkers can both
        // reach the same record.
        connection.holdsWinsock = false;
        WinsockRelease(0);
    }
}

void StopWorkers(HttpState& state)
{
    // The threads are joined before the slots and records are cleared, since a running step uses
    // both by reference. Quit overrides a step that has not begun, and no event is posted for that
    // one.
    for (auto& slot : state.resources.slots) {
        if (slot->thread.joinable()) {
            slot->step = kQuit;
            Wake(*slot);
            slot->thread.join();
        }
    }
    state.resources.slots.clear();
    for (auto& connection : state.resources.connections) {
        GiveBackWinsock(*connection);
        // A handle of -1 marks a record that is already free; the others were still open and are
        // released here without a close event.
        if (connection->handle.load() != -1)
            HttpReleaseConnection(*connection);
    }
    state.resources.connections.clear();
}

bool SessionStart(HttpState& state)
{
    if (state.started)
        return true;
    // The number of records and workers, and so of handles open at once. A configured value
    // replaces the four when it is above zero.
    DWORD count = 4;
    DWORD configured = 0;
    if (RegUtil::GetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"WbxHttpMaxConnection", configured)
        && configured > 0)
        count = configured;
    for (DWORD i = 0; i < count; ++i) {
        state.resources.connections.push_back(std::make_unique<HttpConnection>());
        auto slot = std::make_unique<HttpWorkerSlot>();
        // The thread keeps a plain pointer to its slot. Moving the unique_ptr into the vector, or
        // the vector growing, leaves the slot itself where it is.
        slot->thread = std::thread(HttpWorkerMain, &state, slot.get());
        state.resources.slots.push_back(std::move(slot));
    }
    const NetLink net = CurrentNetLink();
    // Suspending is switched off during the setup and the former setting is put back below; an
    // absent link function counts as allowed.
    const int32_t suspendWas = net.setSuspendAllowed ? net.setSuspendAllowed(0) : 1;
    state.trusted = RunningSuiteTrusted();
    state.userAgent = SoftwareReg::GetString(u"UserAgent");
    if (!state.trusted)
        state.userAgent += u" UNTRUSTED/1.0";
    DWORD atStart = 0;
    if (RegUtil::GetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"Init_GPRS_atStart", atStart)
        && atStart != 0 && !state.holdsConnection) {
        // The hold taken at the start is the same one that opens use, so closing the last handle
        // gives it up. A failed acquire is followed by a release, as in QmHttpOpen.
        if (NetConnectionAcquire() == 1)
            state.holdsConnection = true;
        else
            NetConnectionRelease(0);
    }
    std::u16string proxy;
    const HttpLink link = Link();
    if (link.getProxy) {
        HANDLE none = nullptr;
        HANDLE* slot = NetConnectionSlot();
        link.getProxy(slot ? slot : &none, proxy);
    }
    if (net.setSuspendAllowed)
        net.setSuspendAllowed(suspendWas);
    if (!state.session) {
        // Without a proxy from the link the library follows the system's own settings; a proxy
        // text is used as given.
        state.session = proxy.empty() ? InternetOpenW(state.userAgent.c_str(),
                            INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)
                                      : InternetOpenW(state.userAgent.c_str(),
                                          INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), nullptr, 0);
        // Milliseconds: sending and receiving each give up after 30 seconds, which reaches the
        // listener as the time-out error.
        DWORD timeout = 30000;
        InternetSetOptionW(
            state.session, INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
        InternetSetOptionW(
            state.session, INTERNET_OPTION_CONTROL_SEND_TIMEOUT, &timeout, sizeof timeout);
    }
    state.started = true;
    return true;
}

// The record and slot of a handle whose data connection is up; null otherwise.
HttpWorkerSlot* Checked(int32_t handle, HttpConnection** connection = nullptr)
{
    HttpState& state = State();
    if (!state.started)
        return nullptr;
    HttpConnection* record = HttpFindConnection(state.resources, handle);
    HttpWorkerSlot* slot = HttpFindSlot(state.resources, handle);
    // The data connection is tested last, as ConnectionUp may try to bring it up again; a handle
    // that is not open fails before that.
    if (!record || !slot || !ConnectionUp())
        return nullptr;
    if (connection)
        *connection = record;
    return slot;
}

bool StateIn(const HttpWorkerSlot& slot, std::initializer_list<int32_t> states)
{
    // One load is compared with the whole list, so a state changing meanwhile cannot match
    // halfway.
    const int32_t current = slot.state.load();
    return std::find(states.begin(), states.end(), current) != states.end();
}

void ResetHttpForTests()
{
    // The session ends before the lock is taken: a worker finishing its step may still post an
    // event, which needs this lock, and the join would then wait for ever.
    HttpEndSession();
    HttpState& state = State();
    std::lock_guard hold(state.linkLock);
    state.link = HttpLink {};
    state.callback = nullptr;
}
MIVREL_TEST_RESET(Services, ResetHttpForTests);

} // namespace

void SetHttpLink(const HttpLink& link)
{
    HttpState& state = State();
    std::lock_guard hold(state.linkLock);
    state.link = link;
}

int32_t QmHttpOpen(const char* url, int32_t length, int32_t method, int32_t cookie)
{
    HttpState& state = State();
    // The arguments are tested before SessionStart, so a bad call starts no threads.
    if (!url || length <= 0 || !SessionStart(state))
        return -1;
    bool acquired = false;
    // With a hold or an open handle the connection just has to be up. Otherwise this call takes
    // the hold; if that fails the open still goes on, and later calls test the connection through
    // Checked.
    if (state.holdsConnection || state.openCount > 0) {
        if (!ConnectionUp())
            return -1;
    } else if (NetConnectionAcquire() == 1) {
        state.holdsConnection = acquired = true;
    } else
        NetConnectionRelease(0);
    // Gives back the hold only when this call took it; one that was there before stays for the
    // other handles.
    auto giveUp = [&] {
        if (acquired) {
            state.holdsConnection = false;
            NetConnectionRelease(0);
        }
        return -1;
    };
    static const char* kMethods[] = { "GET", "HEAD", "POST" };
    HttpConnection* connection = HttpFreeConnection(state.resources);
    HttpWorkerSlot* slot = HttpFreeSlot(state.resources);
    if (method < 1 || method > 3 || !connection || !slot)
        return giveUp();
    // The range test above makes the index valid: 1 is GET, 2 HEAD and 3 POST.
    std::strcpy(connection->method, kMethods[method - 1]);
    if (!HttpParseUrl(*connection, url, length)) {
        HttpReleaseConnection(*connection);
        return giveUp();
    }
    // The send step's probe is a secure socket: Winsock is held on the run thread meanwhile.
    if (connection->secure && WinsockAcquire() == 1)
        connection->holdsWinsock = true;
    // Handles count up from 0 and wrap from INT32_MAX to 0, so they are never negative and cannot
    // be taken for the -1 of a failed open or a free record.
    const int32_t handle = state.nextHandle;
    state.nextHandle = state.nextHandle == INT32_MAX ? 0 : state.nextHandle + 1;
    slot->cookie = cookie;
    slot->bodyStarted = false;
    // The handle is published after the record's host, path and method are filled in, so a lookup
    // that finds it finds them too.
    connection->handle.store(handle, std::memory_order_release);
    slot->connection.store(handle, std::memory_order_release);
    ++state.openCount;
    // Making the library's objects never waits: the open step runs here.
    RunHere(*slot, kOpen, [&] { StepOpen(state, *slot, *connection); });
    return handle;
}

int32_t QmHttpSetRequestHeaders(int32_t handle, const HttpHeaderEntry* entries, int32_t count)
{
    HttpConnection* connection = nullptr;
    HttpWorkerSlot* slot = Checked(handle, &connection);
    // Headers are accepted after the open, after other headers, or after a receive when the handle
    // is used for another request. A count of 0 is allowed and still posts its event.
    if (!slot || count < 0 || (count > 0 && !entries) || !StateIn(*slot, { 1, 2, 5 }))
        return -1;
    // The pointer is kept, not the entries: they must stay unchanged until the headers event or
    // the error, as the worker may read them after this returns.
    connection->headers = entries;
    connection->headerCount = count;
    // Adding headers never waits either.
    if (!slot->pending.load(std::memory_order_acquire)) {
        RunHere(*slot, kHeaders, [&] { StepHeaders(State(), *slot, *connection); });
        return 0;
    }
    return Request(*slot, kHeaders);
}

int32_t QmHttpSendData(int32_t handle, const uint8_t* data, int32_t length)
{
    HttpConnection* connection = nullptr;
    HttpWorkerSlot* slot = Checked(handle, &connection);
    // Data needs a headers step before it, if only one with no entries, and may follow other data.
    // The bytes are not copied, so they must last until the event.
    if (!slot || !data || length < 0 || !StateIn(*slot, { 2, 3 }))
        return -1;
    connection->data = data;
    connection->dataLength = length;
    return Request(*slot, kData);
}

int32_t QmHttpFlush(int32_t handle)
{
    HttpWorkerSlot* slot = Checked(handle);
    if (!slot)
        return -1;
    // There is nothing to flush here, as StepData hands its bytes straight to the library. The
    // event is posted at once on the caller's thread and the slot's state stays as it was.
    Notify(slot->cookie, kFlushed, 0);
    return 0;
}

int32_t QmHttpSendRequest(int32_t handle)
{
    HttpWorkerSlot* slot = Checked(handle);
    if (!slot || !StateIn(*slot, { 1, 2, 3, 5 }))
        return -1;
    // Sending runs on the worker even when the slot is free, because it waits for the server.
    return Request(*slot, kSend);
}

int32_t QmHttpReceive(int32_t handle, uint8_t* buffer, int32_t length)
{
    HttpConnection* connection = nullptr;
    HttpWorkerSlot* slot = Checked(handle, &connection);
    if (!slot || !buffer || length <= 0)
        return -1;
    // The buffer is the caller's and is filled later when the worker does the step, so it must
    // last until the received or error event.
    connection->buffer = buffer;
    connection->bufferLength = length;
    // Bytes already held need no hand-over to the worker: the step runs here.
    if (!slot->pending.load(std::memory_order_acquire) && ReceiveWouldNotBlock(*connection)) {
        RunHere(*slot, kReceive, [&] { StepReceive(*slot, *connection); });
        return 0;
    }
    return Request(*slot, kReceive);
}

int32_t QmHttpAvailable(int32_t handle)
{
    HttpConnection* connection = nullptr;
    if (!Checked(handle, &connection))
        return -1;
    size_t headerBytes = 0;
    {
        std::lock_guard hold(connection->lock);
        if (!connection->headerDelivered) {
            if (!PrepareHeaderText(*connection))
                return -1;
            // Counts what is left of the block, so after a partial receive the figure falls by the
            // bytes already given: 300 less 128 leaves 172, plus the body bytes held.
            headerBytes = connection->headerText.size() - connection->headerOffset;
        }
    }
    DWORD body = 0;
    // A HEAD response has no body, so the library is not asked and body stays 0.
    if (std::strcmp(connection->method, "HEAD") != 0
        && !InternetQueryDataAvailable(connection->request, &body, 0, 0))
        return -1;
    return static_cast<int32_t>(headerBytes + body);
}

int32_t HttpCloseConnection(int32_t handle)
{
    HttpState& state = State();
    // Checked is not used here, so a handle can be closed after the data connection has dropped. A
    // second close while the first is under way gets -1.
    if (!state.started)
        return -1;
    HttpConnection* connection = HttpFindConnection(state.resources, handle);
    HttpWorkerSlot* slot = HttpFindSlot(state.resources, handle);
    if (!connection || !slot || slot->state.load() == kClose)
        return -1;
    // Given back here and not in StepClose, which may run on the worker, whereas the Winsock count
    // belongs to the run thread.
    GiveBackWinsock(*connection);
    // Only the HTTP layer's own hold goes: sockets may still hold the data connection.
    if (--state.openCount == 0 && state.holdsConnection) {
        state.holdsConnection = false;
        NetConnectionRelease(0);
    }
    // Closing never waits: with the worker free it runs here.
    if (!slot->pending.load(std::memory_order_acquire)) {
        RunHere(*slot, kClose, [&] { StepClose(*slot, *connection); });
        return 0;
    }
    // The worker is busy, so it takes the close after its current step; the hold and the count
    // have already been given up above.
    return Request(*slot, kClose);
}

void HttpStoreNotifyCallback(QmHttpNotifyCallback callback)
{
    HttpState& state = State();
    std::lock_guard hold(state.linkLock);
    state.callback = callback;
}

void HttpEndSession()
{
    HttpState& state = State();
    if (!state.started)
        return;
    // Closing the session aborts the transfers under way, so every worker can be joined.
    if (state.session)
        InternetCloseHandle(state.session);
    state.session = nullptr;
    // The workers are stopped while the session's other fields still stand, as a step ending now
    // still reads them. The count is then reset in one go, since these records did not pass
    // through HttpCloseConnection.
    StopWorkers(state);
    if (state.holdsConnection) {
        state.holdsConnection = false;
        NetConnectionRelease(0);
    }
    state.openCount = 0;
    state.started = false;
}

HttpConnection* HttpConnectionOf(int32_t handle)
{
    HttpState& state = State();
    // The pointer is good until the handle is closed or the session ends, as the table owns the
    // record.
    return state.started ? HttpFindConnection(state.resources, handle) : nullptr;
}

int32_t HttpOpenCountForTests() { return State().openCount; }

int32_t HttpWorkerCountForTests()
{
    int32_t running = 0;
    for (auto& slot : State().resources.slots)
        running += slot->thread.joinable() ? 1 : 0;
    return running;
}
