// The run thread's whole HTTP transactions (the test-harness downloads): mvhttpPostRequest
// queues the module's one request block to the run thread; mvhttpRequest runs it there step by
// step through the QmHttp functions, waiting after each step for the HTTP event that
// mvhttpPostEvent relays to the run thread's queue, with Basic authentication (two attempts),
// a chunked or counted body collected into the caller's buffer, and the callback kinds of
// PortServices.h. The block and the credentials are touched by the run thread only, once the
// request is queued.
#include "platform/win/ModuleState.h"
#include "qzc/src/qzmm_midpMalloc.h"
#include "utils/TraceLog.h"
#include "wbx/mivrel_sock/HttpResourceManager.h"
#include "wbx/mivrel_sock/PortServices.h"
#include "wbx/mivrel_sock/QmHttp.h"
#include "wbx/src/kjava/VmQueues.h"
#include "wbx/src/kjava/kjava_core.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Carries a request from the caller's arguments to the final callback. mvhttpPostRequest stores
// the arguments in the module's single block and queues a token; mvhttpRequest recognises the
// token and runs a Transaction, which repeats Attempt as long as Authenticate asks for another
// round. A step is a QmHttp call followed by Wait, which picks the matching event out of the queue
// that mvhttpPostEvent fills. Since there is one block, a new request must not be posted until the
// running one has ended.
constexpr int32_t kFinished = 1, kAskCredentials = 2, kProgress = 3, kUploaded = 4, kEnded = 5;
// These codes accompany kEnded, as does an HTTP status other than 200. A status has at most three
// digits as parsed here, so the two ranges can't be confused.
constexpr int32_t kTransport = 4099, kTooLong = 4100, kTooMuch = 4101, kBadUrl = 4102,
                  kChunkCut = 4105, kNoBasic = 4112;
constexpr int32_t kMethodPost = 3;
constexpr int32_t kPiece = 1024;
constexpr int32_t kBlock = 4096;
// A response header block longer than this ends the request as a transport failure.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr uint32_t kBlockToken = 0x48545450; // the one block; no address travels in a word
// The close of a connection opened with this cookie may reach the run thread after its request.
constexpr int32_t kLateCookie = 9001;

enum HttpEvent : int32_t { kError = 0, kOpened = 1, kHeadersSet = 3, kWritten = 4, kResponse = 6 };
constexpr int32_t kReceived = 7, kClosed = 8;

// Holds the caller's pointers, not copies: the URL, body and result buffer must stay valid until
// the transaction ends, and the header array until the first attempt has copied it.
struct HttpRequestBlock {
    int32_t cookie = 0;
    void* memory = nullptr;
    int32_t memorySize = 0;
    uint8_t* result = nullptr;
    int32_t resultSize = 0;
    const char* url = nullptr;
    int32_t urlLength = 0;
    const MvHttpHeader* headers = nullptr;
    int32_t headerCount = 0;
    int32_t method = 0;
    const uint8_t* body = nullptr;
    int32_t bodyLength = 0;
    MvHttpCallback callback = nullptr;
    // Counts authentication rounds: 0 before the first 401. It becomes 1 when stored credentials
    // are tried and 2 once the callback has been asked for them, after which another 401 is final.
    int32_t attempts = 0;
};

struct HttpModule {
    HttpRequestBlock block;
    std::string user, password, proxyUser, proxyPassword;
    // The caller's header list, copied on the first attempt (names, values).
    std::vector<std::pair<std::string, std::string>> headers;
};

HttpModule& Module() { return platform::win::Module<HttpModule>(); }

// Keeps the length unchanged, so an offset found in the upper-case text also fits the original.
// The cast to unsigned char is needed because toupper is undefined for negative char values.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool SameName(const std::string& a, const char* b) { return Upper(a) == Upper(b); }

std::string Basic(const std::string& user, const std::string& password)
{
    const std::string plain = user + ":" + password;
    // Base64 turns every started group of 3 bytes into 4 characters: "user:pass" has 9 bytes and
    // needs 12, "a:bc" has 4 and needs 8. The string is then cut to the length the encoder
    // reports.
    std::string out(((plain.size() + 2) / 3) * 4, '\0');
    const int n = kjava_core_base64Encode(
        reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int>(plain.size()), out.data());
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return "Basic " + out;
}

// The transaction's run: one connection at a time, and where its request stands.
class Transaction {
public:
    explicit Transaction(HttpModule& module)
        : m_module(module)
        , m_block(module.block)
    {
    }

    // The whole request: attempts until one ends, then the final callback (none after a cancel
    // whose close succeeded).
    void Run();

private:
    enum class Outcome { Again, Done, Cancelled };

    Outcome Attempt();
    // The next HTTP event of this request: its value, or -1 for an error event (event 0) or
    // another event than `expected`.
    int32_t Wait(int32_t expected);
    // Closes the open connection and waits for its close; false when the close was refused.
    bool Close();
    Outcome Fail(int32_t code);
    bool Progress(int32_t kind, int32_t value);
    bool AddHeaders();
    bool ReadHeaderBlock();
    Outcome Authenticate();
    Outcome ReadChunked();
    Outcome ReadCounted(bool counted, int64_t contentLength);
    // The body bytes of one receive into `into` (at most `length`); -1 on failure.
    int32_t Receive(uint8_t* into, int32_t length);
    bool Append(const uint8_t* data, size_t length);

    HttpModule& m_module;
    HttpRequestBlock& m_block;
    // -1 while no connection is open; Close relies on it to do nothing in that case.
    int32_t m_handle = -1;
    int32_t m_status = 0;
    int32_t m_got = 0; // body bytes in the result buffer
    int32_t m_finalKind = kEnded;
    int32_t m_finalValue = 0;
    std::string m_header; // the response header text as received
    std::string m_upper;
    std::vector<uint8_t> m_rest; // bytes after the header block that came with it
    std::vector<HttpHeaderEntry> m_entries;
};

// Blocks with no time limit of its own until an event with this request's cookie arrives. Steps
// run in strict order, so an event other than the expected one counts as a failure of the step.
int32_t Transaction::Wait(int32_t expected)
{
    for (;;) {
        VmRequest* reply = nullptr;
        if (!zvo_waitVmReply(&reply))
            continue;
        if (reply->code != VMREQ_HTTP || reply->origin != VMREQ_ORIGIN_HTTP) {
            TraceA(kTraceWarn, "mvhttpRequest", __LINE__, 1, 1,
                "request %u of origin %u arrived during an HTTP transaction and is dropped",
                reply->code, reply->origin);
            continue;
        }
        const auto cookie = static_cast<int32_t>(VmRequestWord(*reply, 0));
        const auto event = static_cast<int32_t>(VmRequestWord(*reply, 4));
        const auto value = static_cast<int32_t>(VmRequestWord(*reply, 8));
        if (cookie != m_block.cookie)
            continue; // an event of an earlier connection
        if (event == kError || event != expected)
            return -1;
        return value;
    }
}

bool Transaction::Close()
{
    if (m_handle < 0)
        return true;
    const int32_t handle = m_handle;
    // Forgotten before the close is tried, so a second Close, such as the one in Fail after a
    // refused close, returns at once instead of closing the same handle again.
    m_handle = -1;
    if (QmHttpClose(handle) != 0)
        return false;
    // The next attempt opens with the same cookie, so Wait could not tell a late close event of
    // this connection from an event of the new one. Waiting for it here keeps it from failing the
    // next kOpened step.
    return Wait(kClosed) >= 0;
}

// Ends the transaction with a code. The result of the close is ignored, so the first cause is what
// the callback gets; before a connection is open there is simply nothing to close.
Transaction::Outcome Transaction::Fail(int32_t code)
{
    Close();
    m_finalKind = kEnded;
    m_finalValue = code;
    return Outcome::Done;
}

// A progress callback; false when it cancels.
bool Transaction::Progress(int32_t kind, int32_t value)
{
    return !m_block.callback || m_block.callback(m_block.cookie, kind, value) != 0;
}

bool Transaction::AddHeaders()
{
    auto& headers = m_module.headers;
    auto has = [&](const char* name) {
        return std::any_of(headers.begin(), headers.end(),
            [&](const auto& header) { return SameName(header.first, name); });
    };
    // Added on the first attempt only, since the module's list lives on through later attempts. A
    // header of the same name given by the caller wins.
    if (m_block.attempts == 0 && !m_module.proxyUser.empty() && !m_module.proxyPassword.empty()
        && !has("Proxy-Authorization"))
        headers.emplace_back(
            "Proxy-Authorization", Basic(m_module.proxyUser, m_module.proxyPassword));
    if (m_block.method == kMethodPost) {
        // The comparison is on text: for a body of 10 bytes a caller's "10" is accepted and "010"
        // is refused. On a later attempt the header added here is found again and matches.
        auto length = std::find_if(headers.begin(), headers.end(),
            [](const auto& header) { return SameName(header.first, "Content-Length"); });
        if (length == headers.end())
            headers.emplace_back("Content-Length", std::to_string(m_block.bodyLength));
        else if (length->second != std::to_string(m_block.bodyLength))
            return false;
    }
    // The entries point into the strings of the list, so they are rebuilt after the last addition;
    // growing the list can move the strings and leave older pointers dangling.
    m_entries.clear();
    for (const auto& [name, value] : headers)
        m_entries.push_back({ name.c_str(), static_cast<int32_t>(name.size()), value.c_str(),
            static_cast<int32_t>(value.size()) });
    return true;
}

// Receives until the blank line that ends the header block (the layer hands it over first);
// what came after the blank line in the same piece is body.
bool Transaction::ReadHeaderBlock()
{
    std::vector<uint8_t> block(kBlock + 1, 0);
    m_header.clear();
    m_rest.clear();
    for (;;) {
        if (QmHttpReceive(m_handle, block.data(), kBlock) != 0)
            return false;
        const int32_t n = Wait(kReceived);
        if (n <= 0)
            return false;
        m_header.append(reinterpret_cast<const char*>(block.data()), static_cast<size_t>(n));
        // The search covers everything received so far, so a blank line split between two pieces
        // is still found. If 300 bytes have come and the header block takes 260, the other 40 go
        // to m_rest.
        const size_t end = m_header.find("\r\n\r\n");
        if (end != std::string::npos) {
            m_rest.assign(m_header.begin() + static_cast<std::ptrdiff_t>(end + 4), m_header.end());
            m_header.resize(end + 4);
            break;
        }
        if (m_header.size() > kMaxHeaderBytes)
            return false;
    }
    m_upper = Upper(m_header);
    m_status = 0;
    // The status digits stand at positions 9 to 11 of a line such as "HTTP/1.1 404", giving 4,
    // then 40, then 404. Without a digit at position 9 the status stays 0.
    for (size_t i = 9; i < 12 && i < m_upper.size() && std::isdigit(m_upper[i] & 0xFF); ++i)
        m_status = m_status * 10 + (m_upper[i] - '0');
    return true;
}

// Prepares the repeat after a 401: finds a Basic challenge, gets credentials, writes them into the
// header list and closes the connection. Any other scheme ends the request with kNoBasic.
Transaction::Outcome Transaction::Authenticate()
{
    const size_t challenge = m_upper.find("WWW-AUTHENTICATE: BASIC");
    if (challenge == std::string::npos)
        return Fail(kNoBasic);
    auto& headers = m_module.headers;
    auto authorization = [&] {
        return std::find_if(headers.begin(), headers.end(),
            [](const auto& header) { return SameName(header.first, "Authorization"); });
    };
    if (m_block.attempts == 0) {
        if (std::none_of(headers.begin(), headers.end(),
                [](const auto& header) { return SameName(header.first, "WWW-Authenticate"); })) {
            // The offset comes from the upper-case copy and is used on the original text, whose
            // case must be kept. The line end is always found, because the header block ends with
            // a blank line.
            const size_t start = challenge + std::strlen("WWW-Authenticate: ");
            const size_t end = m_header.find("\r\n", start);
            headers.emplace_back("WWW-Authenticate", m_header.substr(start, end - start));
        }
        if (m_module.user.empty() || m_module.password.empty()) {
            // The credentials are read from the module after the callback returns, so those it
            // sets with mvhttpSetCredentials are the ones used. A missing callback or a return of
            // 0 gives up.
            if (!m_block.callback || m_block.callback(m_block.cookie, kAskCredentials, 0) == 0)
                return Fail(kTransport);
            // Counted in addition to the increment below, taking attempts from 0 to 2: the user
            // has now been asked, and a further 401 is not answered with another question.
            ++m_block.attempts;
        }
        headers.emplace_back("Authorization", "");
    } else {
        // The stored credentials were refused, so the callback is asked once for others.
        if (!m_block.callback || m_block.callback(m_block.cookie, kAskCredentials, 0) == 0)
            return Fail(kTransport);
        if (authorization() == headers.end())
            headers.emplace_back("Authorization", "");
    }
    authorization()->second = Basic(m_module.user, m_module.password);
    ++m_block.attempts;
    if (!Close()) {
        m_finalValue = kTransport;
        return Outcome::Done;
    }
    return Outcome::Again;
}

// Body bytes that arrived with the header block are handed out first; reading from the connection
// before they are used up would put the body out of order. A result of 0 is taken by the callers
// as the end of the body.
int32_t Transaction::Receive(uint8_t* into, int32_t length)
{
    if (!m_rest.empty()) {
        const auto n = static_cast<int32_t>(std::min<size_t>(m_rest.size(), length));
        std::memcpy(into, m_rest.data(), static_cast<size_t>(n));
        m_rest.erase(m_rest.begin(), m_rest.begin() + n);
        return n;
    }
    if (QmHttpReceive(m_handle, into, length) != 0)
        return -1;
    return Wait(kReceived);
}

bool Transaction::Append(const uint8_t* data, size_t length)
{
    if (length > static_cast<size_t>(m_block.resultSize - m_got))
        return false;
    std::memcpy(m_block.result + m_got, data, length);
    m_got += static_cast<int32_t>(length);
    return true;
}

// The layer's framing: lines of hexadecimal size and CR LF, the data and CR LF, up to size 0.
Transaction::Outcome Transaction::ReadChunked()
{
    std::vector<uint8_t> block(kBlock + 1, 0);
    std::string pending; // received and not yet parsed
    bool ended = false; // a receive brought 0 bytes
    auto more = [&]() -> int32_t {
        // After a receive of 0 bytes the caller still gets one look at what is pending; the next
        // call returns -2 instead of receiving again, which tells a cut body from a transport
        // error.
        if (ended)
            return -2;
        const int32_t n = Receive(block.data(), kBlock);
        if (n < 0)
            return -1;
        if (n == 0)
            ended = true;
        pending.append(reinterpret_cast<const char*>(block.data()), static_cast<size_t>(n));
        return n;
    };
    for (;;) {
        size_t line = pending.find("\r\n");
        while (line == std::string::npos) {
            const int32_t n = more();
            if (n == -2)
                return Fail(kChunkCut);
            if (n < 0)
                return Fail(kTransport);
            line = pending.find("\r\n");
        }
        const std::string digits = Upper(pending.substr(0, line));
        size_t size = 0;
        for (char c : digits) {
            const char* hex = std::strchr("0123456789ABCDEF", c);
            // Parsing stops at the first character that is not a hexadecimal digit: "1a;x" gives
            // 1, then 26, and ends at the semicolon. The test of c is needed because strchr also
            // finds the terminator. A size that another digit could overflow stops here too, and
            // is then too large for the result buffer.
            if (!c || !hex || size > (SIZE_MAX >> 4))
                break;
            size = size * 16 + static_cast<size_t>(hex - "0123456789ABCDEF");
        }
        pending = pending.substr(line + 2);
        if (size == 0)
            return Outcome::Done;
        // The data and its CR LF; the result buffer is never passed.
        if (size > static_cast<size_t>(m_block.resultSize - m_got))
            return Fail(kTooMuch);
        // Waits for the data and its line end together: for "5", CR LF, "hello", CR LF it needs 7
        // bytes after the size line, stores 5 and drops 7.
        while (pending.size() < size + 2) {
            const int32_t n = more();
            if (n == -2)
                return Fail(kChunkCut);
            if (n < 0)
                return Fail(kTransport);
        }
        Append(reinterpret_cast<const uint8_t*>(pending.data()), size);
        pending = pending.substr(size + 2);
        if (m_status == 200 && !Progress(kProgress, m_got))
            return Outcome::Cancelled;
    }
}

// Reads straight into the result buffer. A counted body ends when m_got reaches the length,
// without a further receive; an uncounted one ends when a receive brings 0 bytes.
Transaction::Outcome Transaction::ReadCounted(bool counted, int64_t contentLength)
{
    if (counted && contentLength > m_block.resultSize)
        return Fail(kTooLong);
    const int64_t limit = counted ? contentLength : m_block.resultSize;
    uint8_t probe[1];
    for (;;) {
        if (counted && m_got == limit)
            return Outcome::Done;
        // With the buffer full, one byte more tells whether the body goes on.
        const bool full = m_got == m_block.resultSize;
        // Only an uncounted body gets as far as the probe, as a counted one has returned by the
        // time the buffer is full. With a buffer of 1000 bytes and 1000 received, a probe of 0
        // bytes means the body fitted exactly and 1 byte means kTooMuch.
        const int32_t n = full ? Receive(probe, 1)
                               : Receive(m_block.result + m_got, m_block.resultSize - m_got);
        if (n < 0)
            return Fail(kTransport);
        if (n == 0)
            return Outcome::Done;
        // A receive asks for all the room left, not for the rest of the counted length, so it can
        // bring too much: with a length of 10 and 8 stored, 4 more bytes make 12 and fail.
        if (full || m_got + n > limit)
            return Fail(kTooMuch);
        m_got += n;
        if (m_status == 200 && !Progress(kProgress, m_got))
            return Outcome::Cancelled;
    }
}

Transaction::Outcome Transaction::Attempt()
{
    KJavaUrl parts {};
    // Parsed just to reject a malformed URL before a connection is opened; the parts are not used
    // further.
    if (kjava_core_parseUrl(m_block.url, m_block.urlLength, &parts) != 0)
        return Fail(kBadUrl);
    m_handle = QmHttpOpen(m_block.url, m_block.urlLength, m_block.method, m_block.cookie);
    if (m_handle < 0 || Wait(kOpened) < 0)
        return Fail(kTransport);
    // Copied once, so that the Authorization header added after a 401 survives into the next
    // attempt.
    if (m_block.attempts == 0) {
        m_module.headers.clear();
        for (int32_t i = 0; i < m_block.headerCount && m_block.headers; ++i) {
            const MvHttpHeader& h = m_block.headers[i];
            m_module.headers.emplace_back(
                std::string(h.name ? h.name : "", static_cast<size_t>(std::max(h.nameLength, 0))),
                std::string(
                    h.value ? h.value : "", static_cast<size_t>(std::max(h.valueLength, 0))));
        }
    }
    if (!AddHeaders())
        return Fail(kTooMuch); // the caller's Content-Length is not the body's
    if (QmHttpSetRequestHeaders(m_handle, m_entries.data(), static_cast<int32_t>(m_entries.size()))
            != 0
        || Wait(kHeadersSet) < 0)
        return Fail(kTransport);
    for (int32_t sent = 0; m_block.body && sent < m_block.bodyLength;) {
        // A body of 2500 bytes goes out as 1024, 1024 and 452. The next piece is not sent until
        // the event for the previous one has come.
        const int32_t piece = std::min(kPiece, m_block.bodyLength - sent);
        if (QmHttpSendData(m_handle, m_block.body + sent, piece) != 0)
            return Fail(kTransport);
        const int32_t written = Wait(kWritten);
        if (written < 0)
            return Fail(kTransport);
        sent += piece;
        if (!Progress(kUploaded, written))
            return Outcome::Cancelled;
    }
    if (QmHttpSendRequest(m_handle) != 0 || Wait(kResponse) < 0 || !ReadHeaderBlock())
        return Fail(kTransport);
    // After the second round a 401 is treated like any other status: its body is read and the
    // callback gets kEnded with 401.
    if (m_status == 401 && m_block.attempts < 2)
        return Authenticate();
    m_got = 0;
    Outcome body = Outcome::Done;
    // The layer passes a chunked octet stream without its framing.
    if (m_upper.find("TRANSFER-ENCODING: CHUNKED\r\n") != std::string::npos
        && m_upper.find("CONTENT-TYPE: APPLICATION/OCTET-STREAM") == std::string::npos)
        body = ReadChunked();
    else {
        const size_t at = m_upper.find("CONTENT-LENGTH: ");
        int64_t length = 0;
        // Skips the 16 characters of the name, colon and space. Reading stops once the value
        // passes INT32_MAX, so a length with very many digits can't overflow and still fails as
        // kTooLong. With no such header, the test of at ends the loop before any character is
        // read.
        for (size_t i = at + 16; at != std::string::npos && i < m_upper.size()
             && std::isdigit(m_upper[i] & 0xFF) && length <= INT32_MAX;
             ++i)
            length = length * 10 + (m_upper[i] - '0');
        body = ReadCounted(at != std::string::npos, length);
    }
    // Fail also returns Done, so a nonzero m_finalValue is what marks a failure here; going on
    // would replace its code with the status or the byte count.
    if (body != Outcome::Done || m_finalValue != 0)
        return body;
    if (!Close())
        return Fail(kTransport);
    m_finalKind = m_status == 200 ? kFinished : kEnded;
    m_finalValue = m_status == 200 ? m_got : m_status;
    return Outcome::Done;
}

void Transaction::Run()
{
    Outcome outcome = Outcome::Again;
    while (outcome == Outcome::Again) {
        m_finalValue = 0;
        outcome = Attempt();
    }
    bool final = true;
    if (outcome == Outcome::Cancelled) {
        // A cancel leaves the connection open, so it is closed here; the final callback follows
        // only when that close fails.
        final = !Close();
        m_finalKind = kEnded;
        m_finalValue = kTransport;
    }
    // The entries point into the list's strings, so both are emptied together. The next request
    // starts with a fresh list, while the credentials stay in the module.
    m_module.headers.clear();
    m_entries.clear();
    // Undoes the set-up in mvhttpRequest under the same condition and in reverse: the port layer
    // stops before its memory is taken down.
    if (m_block.memory && m_block.memorySize > 0) {
        const MvHttpPortLayer portLayer = HttpRequestPortLayer();
        if (portLayer.stop)
            portLayer.stop();
        midpEndMemoryChecked();
    }
    // This is the last use of the block, so the callback may post the next request from here;
    // doing so from an earlier callback would overwrite the request that is still running.
    if (final && m_block.callback)
        m_block.callback(m_block.cookie, m_finalKind, m_finalValue);
}

void ResetMvHttpForTests()
{
    HttpModule& module = Module();
    module.block = HttpRequestBlock {};
    module.user.clear();
    module.password.clear();
    module.proxyUser.clear();
    module.proxyPassword.clear();
    module.headers.clear();
}
MIVREL_TEST_RESET(Services, ResetMvHttpForTests);

} // namespace

// A null argument leaves the stored value as it is. An empty string clears it, which makes
// Authenticate ask the callback at the first 401.
void mvhttpSetCredentials(const char* user, const char* password)
{
    if (user)
        Module().user = user;
    if (password)
        Module().password = password;
}

void mvhttpSetProxyCredentials(const char* user, const char* password)
{
    if (user)
        Module().proxyUser = user;
    if (password)
        Module().proxyPassword = password;
}

int32_t mvhttpPostRequest(const char* url, int32_t urlLength, int32_t method,
    const MvHttpHeader* headers, int32_t headerCount, const uint8_t* body, int32_t bodyLength,
    int32_t cookie, uint8_t* result, int32_t resultSize, void* memory, int32_t memorySize,
    MvHttpCallback callback)
{
    HttpRequestBlock& block = Module().block;
    // The values must follow the declaration order of HttpRequestBlock, which differs from the
    // parameter order. The block is filled before the message is posted, as the message carries
    // nothing but the token.
    block = HttpRequestBlock { cookie, memory, memorySize, result, resultSize, url, urlLength,
        headers, headerCount, method, body, bodyLength, callback, 0 };
    VmRequest request {};
    request.origin = memory && memorySize > 0 ? VMREQ_ORIGIN_CALLER : VMREQ_ORIGIN_COMMAND;
    request.code = VMREQ_HTTP;
    SetVmRequestWord(request, 0, kBlockToken);
    zvo_postMsg(kTargetRunThread, &request);
    return 0;
}

// The connection value must be the cookie given to QmHttpOpen, because Wait compares it with the
// block's cookie.
int32_t mvhttpPostEvent(int32_t connection, int32_t event, int32_t value)
{
    // No step waits for event 2; if it were queued, Wait would take it for an event out of order
    // and fail the running step.
    if (event == 2)
        return 1;
    VmRequest request {};
    request.origin = VMREQ_ORIGIN_HTTP;
    request.code = VMREQ_HTTP;
    SetVmRequestWord(request, 0, static_cast<uint32_t>(connection));
    SetVmRequestWord(request, 4, static_cast<uint32_t>(event));
    SetVmRequestWord(request, 8, static_cast<uint32_t>(value));
    zvo_postMsg(kTargetRunThread, &request);
    return 1;
}

int32_t mvhttpRequest(const VmRequest* request)
{
    if (!request)
        return 0;
    const auto word
        = [&](int offset) { return static_cast<int32_t>(VmRequestWord(*request, offset)); };
    TraceA(kTraceNone, "mvhttpRequest", __LINE__, 1, 0, "pHttpNotify=(%d,%d,%d)\n", word(0),
        word(4), word(8));
    // During a transaction Wait consumes the events, so one that gets here belongs to none. It is
    // logged, except for the successful late close of the known cookie.
    if (request->origin == VMREQ_ORIGIN_HTTP) {
        if (word(0) != kLateCookie || word(4) != kClosed || word(8) != 0)
            TraceA(kTraceWarn, "mvhttpRequest", __LINE__, 1, 1,
                "HTTP event (%d,%d,%d) outside a transaction is dropped", word(0), word(4),
                word(8));
        return 0;
    }
    if (static_cast<uint32_t>(word(0)) != kBlockToken)
        return 0;
    HttpModule& module = Module();
    HttpRequestBlock& block = module.block;
    TraceA(kTraceNone, "mvhttpRequest", __LINE__, 1, 0, "mvhttpRequest url=(0x%08X, %d)\n",
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(block.url)), block.urlLength);
    // With memory of its own, the request needs the heap, the event relay and the port layer in
    // place before the first QmHttp call. Without it nothing is set up here, and Run skips the
    // matching teardown.
    if (block.memory && block.memorySize > 0) {
        midpInitMemory(block.memory, block.memorySize);
        QmHttpSetNotifyCallback(mvhttpPostEvent);
        const MvHttpPortLayer portLayer = HttpRequestPortLayer();
        if (portLayer.start)
            portLayer.start();
    }
    // Keeps the run thread here until the request has ended; other messages that arrive meanwhile
    // are dropped by Wait.
    Transaction(module).Run();
    return 0;
}
