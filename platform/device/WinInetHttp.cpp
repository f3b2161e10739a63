// The HTTP subset of the library over the libcurl back end; see WinInet.h.
#include "platform/device/PosixHttp.h"
#include "platform/device/WinInet.h"
#include "platform/device/WinInetAsync.h"
#include "platform/device/WinInetInternal.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Sizes are compared first, because std::equal reads as many characters of `b` as `a` has. The
// casts are needed because std::tolower is undefined for a negative char.
bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x))
            == std::tolower(static_cast<unsigned char>(y));
    });
}

// The common base of what a handle can name. The virtual destructor makes it polymorphic, which
// Find needs for its dynamic cast.
struct Object {
    virtual ~Object() = default;
};

struct SessionObject : Object {
    std::string agent;
    std::string proxy;
    // One time-out for sending and receiving alike: options 5 and 6 both write it, and the later
    // one counts.
    DWORD timeoutMs = 30000;
    posix_http::Session curl;
    std::mutex lock;
    // Weak, so that the list does not keep a transfer alive after its request has dropped it.
    // `lock` guards this list and `closed`.
    std::vector<std::weak_ptr<posix_http::Transfer>> transfers;
    bool closed = false;
};

// Owns its session as a request owns its connection, so a parent's handle may be closed while a
// request still uses the object behind it.
struct ConnectObject : Object {
    std::shared_ptr<SessionObject> session;
    std::string host;
    INTERNET_PORT port = 0;
};

// Gathered by the calls before the send, then carried into a transfer by Start. Headers and path
// stay for a further send of the same request; the body is replaced or cleared.
struct RequestObject : Object {
    std::shared_ptr<ConnectObject> connect;
    std::string method;
    std::string path;
    bool secure = false;
    bool noRedirect = false; // INTERNET_FLAG_NO_AUTO_REDIRECT
    bool http10 = false;
    std::vector<std::string> headers;
    std::string body;
    bool started = false; // HttpSendRequestEx until HttpEndRequest
    std::shared_ptr<posix_http::Transfer> transfer;
    // Filled only by a successful send. While it is empty, HttpQueryInfoW answers
    // ERROR_HTTP_HEADER_NOT_FOUND.
    std::string rawHeaders;
};

struct Library {
    std::mutex lock;
    std::map<HINTERNET, std::shared_ptr<Object>> handles;
    // Handles are numbers, not addresses: 0x1000, 0x1010, 0x1020 and so on. A closed one is not
    // handed out again, so a stale handle fails the lookup instead of reaching a newer object.
    uintptr_t next = 0x1000;
    std::string rootStore;
    DWORD timeoutForTests = 0;
};

Library& Lib()
{
    // Allocated once and never freed, so threads still running while the process ends do not meet
    // a destroyed table.
    static Library* library = new Library;
    return *library;
}

HINTERNET Add(std::shared_ptr<Object> object)
{
    Library& lib = Lib();
    std::lock_guard hold(lib.lock);
    auto handle = reinterpret_cast<HINTERNET>(lib.next);
    lib.next += 0x10;
    lib.handles[handle] = std::move(object);
    return handle;
}

// Checks the handle and its kind in one step: an unknown handle and one of another type both give
// null with ERROR_INVALID_HANDLE. The shared pointer keeps the object alive through the call, even
// if another thread closes the handle meanwhile.
template <typename T> std::shared_ptr<T> Find(HINTERNET handle)
{
    Library& lib = Lib();
    std::lock_guard hold(lib.lock);
    auto it = lib.handles.find(handle);
    auto typed = it == lib.handles.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
    if (!typed)
        SetLastError(ERROR_INVALID_HANDLE);
    return typed;
}

// Converts `length` units, or up to the terminator when it is negative. Empty text returns early,
// because WideCharToMultiByte takes a length of 0 as an error. The first call measures and the
// second fills.
std::string Utf8(LPCWSTR text, int length = -1)
{
    if (!text)
        return {};
    if (length < 0)
        length = static_cast<int>(std::char_traits<char16_t>::length(text));
    if (length == 0)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string Wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(n, 0)), u'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), n);
    return out;
}

// Gives false so that a caller can set the error and leave in one statement; in a BOOL function it
// becomes FALSE.
bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

// None and Other share the general code at the end. InternetReadFile therefore sorts out None
// before it asks here.
DWORD ErrorOf(posix_http::Failure failure)
{
    using posix_http::Failure;
    switch (failure) {
    case Failure::Timeout:
        return ERROR_INTERNET_TIMEOUT;
    case Failure::CertDate:
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case Failure::CertName:
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case Failure::CertAuthority:
        return ERROR_INTERNET_INVALID_CA;
    case Failure::CertChain:
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    case Failure::CertInvalid:
        return ERROR_INTERNET_SEC_INVALID_CERT;
    case Failure::Aborted:
        return ERROR_INTERNET_OPERATION_CANCELLED;
    case Failure::None:
    case Failure::Other:
        break;
    }
    return ERROR_INTERNET_CANNOT_CONNECT;
}

// The path as it goes on the wire: characters outside a URL's own set are %-encoded as UTF-8.
std::string WirePath(const std::string& path)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that the bytes of a UTF-8 sequence lie above the upper bound: "é" arrives as C3
    // A9 and leaves as "%C3%A9", and a space leaves as "%20". '/', '?' and '&' pass unchanged.
    for (unsigned char c : path) {
        const bool plain = c > 0x20 && c < 0x7F && !std::strchr("\"<>\\^`{|}%", c);
        if (plain)
            out += static_cast<char>(c);
        else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Takes lib.lock, which is not recursive, so it must not be called with that lock held.
std::string RootStore()
{
    Library& lib = Lib();
    std::lock_guard hold(lib.lock);
    return lib.rootStore.empty() ? platform::win::DeviceFsDir() + "/Windows/roots.pem"
                                 : lib.rootStore;
}

// Turns the request into a new transfer and blocks until its headers are in or it fails. Both ways
// of sending end here: HttpSendRequestW directly, and the HttpSendRequestExW sequence through
// HttpEndRequestW.
bool Start(RequestObject& request)
{
    ConnectObject& connect = *request.connect;
    SessionObject& session = *connect.session;
    posix_http::Request wire;
    const bool defaultPort = connect.port
        == (request.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    wire.url = std::string(request.secure ? "https://" : "http://") + connect.host
        + (defaultPort ? "" : ":" + std::to_string(connect.port))
        + WirePath(request.path.empty() ? "/" : request.path);
    wire.method = request.method;
    wire.headers = request.headers;
    // A User-Agent line added by the caller wins over the session's agent. The name with its colon
    // is 11 characters long.
    if (!session.agent.empty()
        && std::none_of(wire.headers.begin(), wire.headers.end(), [](const std::string& h) {
               return h.size() >= 11 && SameText(h.substr(0, 11), "User-Agent:");
           }))
        wire.headers.push_back("User-Agent: " + session.agent);
    wire.body = request.body;
    // A POST is marked as having a body even when that body is empty.
    wire.hasBody = request.method == "POST";
    wire.proxy = session.proxy;
    wire.followRedirects = !request.noRedirect;
    wire.http10 = request.http10;
    wire.caFile = request.secure ? RootStore() : std::string();
    DWORD timeout = session.timeoutMs;
    {
        Library& lib = Lib();
        std::lock_guard hold(lib.lock);
        if (lib.timeoutForTests > 0)
            timeout = lib.timeoutForTests;
    }
    wire.timeoutMs = static_cast<long>(timeout);
    auto transfer = std::make_shared<posix_http::Transfer>(session.curl, std::move(wire));
    {
        // The test and the entry in the list share one hold of the lock, as do the flag and the
        // aborts in InternetCloseHandle. A close therefore either comes first and is seen here, or
        // finds this transfer in the list and aborts it.
        std::lock_guard hold(session.lock);
        if (session.closed)
            return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        session.transfers.push_back(transfer);
    }
    request.transfer = transfer;
    // Cleared before the send, so that after a failure HttpQueryInfoW cannot answer from the
    // previous response.
    request.rawHeaders.clear();
    if (!transfer->Send())
        return Fail(ErrorOf(transfer->Error()));
    request.rawHeaders = transfer->Headers();
    return true;
}

// The value of the final response's header `name`, when it has one.
bool HeaderValue(const std::string& raw, const std::string& name, std::string& value)
{
    size_t at = 0;
    while (at < raw.size()) {
        size_t end = raw.find('\n', at);
        if (end == std::string::npos)
            end = raw.size();
        std::string line = raw.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t colon = line.find(':');
        // The colon must stand exactly where the name ends, so "Content-Type" does not match
        // "Content-Type-X:". The first matching line wins.
        if (colon == name.size() && SameText(line.substr(0, colon), name)) {
            value = line.substr(colon + 1);
            // For a blank value find_first_not_of gives npos, and the erase empties it.
            value.erase(0, value.find_first_not_of(" \t"));
            return true;
        }
        at = end + 1;
    }
    return false;
}

// Where the header line `name` begins in the header block.
size_t SameTextFind(const std::string& raw, const std::string& name)
{
    // The break at the end of the body comes before this step can run without a newline; npos + 1
    // would be 0 and restart the search.
    for (size_t at = 0; at < raw.size(); at = raw.find('\n', at) + 1) {
        if (at + name.size() < raw.size() && raw[at + name.size()] == ':'
            && SameText(raw.substr(at, name.size()), name))
            return at;
        if (raw.find('\n', at) == std::string::npos)
            break;
    }
    return raw.size();
}

// Hands a query's answer over. A null or short buffer gets the bytes needed in *length. Text needs
// room for its terminator but does not count it on success: "200" asks for 8 bytes and then
// reports 6.
BOOL Answer(const std::string& text, bool number, DWORD value, void* buffer, DWORD* length)
{
    if (!length)
        return Fail(ERROR_INVALID_PARAMETER);
    if (number) {
        if (!buffer || *length < sizeof(DWORD)) {
            *length = sizeof(DWORD);
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, &value, sizeof value);
        *length = sizeof(DWORD);
        return TRUE;
    }
    const std::u16string wide = Wide(text);
    const DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t));
    if (!buffer || *length < needed) {
        *length = needed;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, wide.c_str(), needed);
    *length = needed - sizeof(char16_t);
    return TRUE;
}

} // namespace

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR, DWORD flags)
{
    auto session = std::make_shared<SessionObject>();
    session->agent = Utf8(agent);
    // With another access type the proxy argument is ignored and the session's proxy stays empty.
    if (accessType == INTERNET_OPEN_TYPE_PROXY)
        session->proxy = Utf8(proxy);
    // The handle has to exist first, since the session record of the asynchronous calls is keyed
    // by it.
    HINTERNET handle = Add(session);
    platform::device::InternetNoteSession(handle, flags);
    return handle;
}

BOOL InternetSetOptionW(HINTERNET internet, DWORD option, void* buffer, DWORD length)
{
    auto session = Find<SessionObject>(internet);
    if (!session)
        return FALSE;
    // These two are recorded for later queries; Start does not take them into a transfer.
    if (option == INTERNET_OPTION_CONNECT_TIMEOUT || option == INTERNET_OPTION_CONNECT_RETRIES)
        return platform::device::InternetStoreOption(internet, option, buffer, length);
    if (option != INTERNET_OPTION_CONTROL_SEND_TIMEOUT
        && option != INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT)
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    if (!buffer || length < sizeof(DWORD))
        return Fail(ERROR_INVALID_PARAMETER);
    // Either option sets the one time-out, while the record keeps both. After 10000 for option 5
    // and then 20000 for option 6, transfers run with 20000 and the record still holds 10000 for
    // option 5.
    std::memcpy(&session->timeoutMs, buffer, sizeof(DWORD));
    return platform::device::InternetStoreOption(internet, option, buffer, length);
}

// Nothing goes over the network here: host and port wait for Start.
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR host, INTERNET_PORT port, LPCWSTR, LPCWSTR,
    DWORD service, DWORD, DWORD_PTR)
{
    auto owner = Find<SessionObject>(session);
    if (!owner)
        return nullptr;
    if (service != INTERNET_SERVICE_HTTP || !host || !*host) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto connect = std::make_shared<ConnectObject>();
    connect->session = owner;
    connect->host = Utf8(host);
    connect->port = port;
    return Add(connect);
}

HINTERNET HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
    LPCWSTR, LPCWSTR*, DWORD flags, DWORD_PTR)
{
    auto owner = Find<ConnectObject>(connect);
    if (!owner)
        return nullptr;
    auto request = std::make_shared<RequestObject>();
    request->connect = owner;
    request->method = verb && *verb ? Utf8(verb) : "GET";
    // Start puts a non-empty path straight after the host, so it has to bring its own leading
    // slash. A null or empty name becomes "/".
    request->path = Utf8(objectName);
    request->secure = (flags & INTERNET_FLAG_SECURE) != 0;
    request->noRedirect = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) != 0;
    // Only this exact text selects HTTP/1.0; a null version leaves the flag off.
    request->http10 = Utf8(version) == "HTTP/1.0";
    return Add(request);
}

BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers)
{
    auto owner = Find<RequestObject>(request);
    if (!owner)
        return FALSE;
    if (!headers)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::string text = Utf8(headers, length == DWORD(-1) ? -1 : static_cast<int>(length));
    size_t at = 0;
    bool any = false;
    // Lines take effect one by one: when a malformed line ends the call with an error, those
    // before it have already been added. Blank lines are skipped, and a text with nothing else is
    // an error.
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.empty())
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return Fail(ERROR_INVALID_PARAMETER);
        const std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        auto same
            = std::find_if(owner->headers.begin(), owner->headers.end(), [&](const std::string& h) {
                  // The size is tested before the index, so that a header shorter than the name is
                  // not read past its end.
                  return h.size() > name.size() && h[name.size()] == ':'
                      && SameText(h.substr(0, name.size()), name);
              });
        // With COALESCE, "Accept: a" followed by "Accept: b" becomes "Accept: a, b". Without it,
        // or with no earlier line of that name, a new line is added.
        if (same != owner->headers.end() && (modifiers & HTTP_ADDREQ_FLAG_COALESCE))
            *same += ", " + value;
        else
            owner->headers.push_back(name + ": " + value);
        any = true;
    }
    return any ? TRUE : Fail(ERROR_INVALID_PARAMETER);
}

BOOL HttpSendRequestW(
    HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional, DWORD optionalLength)
{
    auto owner = Find<RequestObject>(request);
    if (!owner)
        return FALSE;
    // These join the request's own headers and go out again if it is sent a second time.
    if (headers && headersLength != 0
        && !HttpAddRequestHeadersW(request, headers, headersLength, HTTP_ADDREQ_FLAG_ADD))
        return FALSE;
    owner->body.assign(static_cast<const char*>(optional), optional ? optionalLength : 0);
    return Start(*owner) ? TRUE : FALSE;
}

// Sends nothing yet: InternetWriteFile gathers the body from here on and HttpEndRequestW sends it.
// Calling this again drops what has been gathered.
BOOL HttpSendRequestExW(HINTERNET request, void*, void*, DWORD, DWORD_PTR)
{
    auto owner = Find<RequestObject>(request);
    if (!owner)
        return FALSE;
    owner->body.clear();
    owner->started = true;
    return TRUE;
}

BOOL InternetWriteFile(HINTERNET request, const void* buffer, DWORD length, DWORD* written)
{
    auto owner = Find<RequestObject>(request);
    if (!owner)
        return FALSE;
    if (!owner->started || (!buffer && length > 0) || !written)
        return Fail(ERROR_INVALID_PARAMETER);
    owner->body.append(static_cast<const char*>(buffer), length);
    *written = length;
    return TRUE;
}

BOOL HttpEndRequestW(HINTERNET request, void*, DWORD, DWORD_PTR)
{
    auto owner = Find<RequestObject>(request);
    if (!owner)
        return FALSE;
    if (!owner->started)
        return Fail(ERROR_INVALID_PARAMETER);
    // Cleared before the send, so even after a failure the sequence has to begin again with
    // HttpSendRequestExW.
    owner->started = false;
    return Start(*owner) ? TRUE : FALSE;
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* length, DWORD* index)
{
    auto owner = Find<RequestObject>(request);
    if (!owner)
        return FALSE;
    if (!owner->transfer || owner->rawHeaders.empty())
        return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    const bool number = (infoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
    // The low 16 bits name the item and the flags sit above them, so a status code asked for as a
    // number, 0x20000013, still selects case 19.
    switch (infoLevel & 0xFFFF) {
    case HTTP_QUERY_RAW_HEADERS_CRLF:
        return Answer(owner->rawHeaders, false, 0, buffer, length);
    case HTTP_QUERY_STATUS_CODE: {
        const auto status = static_cast<DWORD>(owner->transfer->Status());
        return Answer(std::to_string(status), number, status, buffer, length);
    }
    case HTTP_QUERY_CONTENT_LENGTH: {
        std::string value;
        if (!HeaderValue(owner->rawHeaders, "Content-Length", value))
            return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
        return Answer(value, number, static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10)),
            buffer, length);
    }
    case HTTP_QUERY_STATUS_TEXT: {
        // "HTTP/1.1 200 OK": the words after the code
        const std::string line = owner->rawHeaders.substr(0, owner->rawHeaders.find('\r'));
        // In "HTTP/1.1 200 OK" the spaces are at 8 and 12, so the text starts at 13. A status line
        // without a second space gives empty text.
        const size_t code = line.find(' ');
        const size_t text = code == std::string::npos ? code : line.find(' ', code + 1);
        return Answer(text == std::string::npos ? std::string() : line.substr(text + 1), false, 0,
            buffer, length);
    }
    case HTTP_QUERY_CONTENT_TYPE:
    case HTTP_QUERY_WWW_AUTHENTICATE:
    case HTTP_QUERY_PROXY_AUTHENTICATE: {
        // The index picks one of several lines of the name and advances past it.
        const DWORD level = infoLevel & 0xFFFF;
        const char* name = level == HTTP_QUERY_CONTENT_TYPE ? "Content-Type"
            : level == HTTP_QUERY_WWW_AUTHENTICATE          ? "WWW-Authenticate"
                                                            : "Proxy-Authenticate";
        const DWORD wanted = index ? *index : 0;
        std::string value;
        std::string rest = owner->rawHeaders;
        // Each round cuts the block after the line just found, so the next search meets the next
        // line of that name. With *index 1 and two such lines, the second round stops at the
        // second value.
        for (DWORD i = 0;; ++i) {
            if (!HeaderValue(rest, name, value))
                return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
            const size_t at = SameTextFind(rest, name);
            rest = rest.substr(rest.find('\n', at) + 1);
            if (i == wanted)
                break;
        }
        // A failure leaves *index as it was, so a retry with a larger buffer gets the same line.
        if (!Answer(value, false, 0, buffer, length))
            return FALSE;
        if (index)
            *index = wanted + 1;
        return TRUE;
    }
    default:
        return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    }
}

BOOL InternetQueryDataAvailable(HINTERNET request, DWORD* available, DWORD, DWORD_PTR)
{
    auto owner = Find<RequestObject>(request);
    if (!owner)
        return FALSE;
    if (!available || !owner->transfer)
        return Fail(ERROR_INVALID_PARAMETER);
    *available = static_cast<DWORD>(owner->transfer->Buffered());
    return TRUE;
}

BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD length, DWORD* read)
{
    auto owner = Find<RequestObject>(request);
    if (!owner)
        return FALSE;
    if (!read || (!buffer && length > 0) || !owner->transfer)
        return Fail(ERROR_INVALID_PARAMETER);
    *read = 0;
    // Returns before the transfer is asked, so *read 0 for a zero-length read says nothing about
    // the end of the body.
    if (length == 0)
        return TRUE;
    const long n = owner->transfer->Read(static_cast<char*>(buffer), length);
    // A negative count is a failure. When the transfer names no reason for it, the connection
    // counts as aborted.
    if (n < 0)
        return Fail(owner->transfer->Error() == posix_http::Failure::None
                ? ERROR_INTERNET_CONNECTION_ABORTED
                : ErrorOf(owner->transfer->Error()));
    *read = static_cast<DWORD>(n);
    return TRUE;
}

BOOL InternetCloseHandle(HINTERNET internet)
{
    std::shared_ptr<Object> object;
    {
        Library& lib = Lib();
        std::lock_guard hold(lib.lock);
        auto it = lib.handles.find(internet);
        if (it == lib.handles.end())
            return Fail(ERROR_INVALID_HANDLE);
        // The handle leaves the table under the library's lock, but the aborts run after that lock
        // is released, so they do not hold up calls on other handles. `object` keeps the target
        // alive until then.
        object = it->second;
        lib.handles.erase(it);
    }
    // Connections and requests of a closed session keep their own handles, which are closed
    // separately. A connection needs no more than its removal from the table.
    if (auto session = std::dynamic_pointer_cast<SessionObject>(object)) {
        std::lock_guard hold(session->lock);
        session->closed = true;
        for (auto& weak : session->transfers)
            if (auto transfer = weak.lock())
                transfer->Abort();
        session->transfers.clear();
    } else if (auto request = std::dynamic_pointer_cast<RequestObject>(object)) {
        if (request->transfer)
            request->transfer->Abort();
    }
    return TRUE;
}

BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, DWORD* length, DWORD flags)
{
    if (!url || !length)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string text = Utf8(url);
    if (flags & ICU_DECODE) {
        std::string decoded;
        // Decodes bytes of UTF-8, so several sequences can form one character: "%C3%A9" becomes C3
        // A9, which Wide turns into "é". A '%' without two hex digits after it is kept.
        for (size_t i = 0; i < text.size(); ++i) {
            auto hex = [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c))
                    ? (c <= '9' ? c - '0' : (std::tolower(c) - 'a' + 10))
                    : -1;
            };
            if (text[i] == '%' && i + 2 < text.size() + 0 && hex(text[i + 1]) >= 0
                && hex(text[i + 2]) >= 0) {
                decoded += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
                i += 2;
            } else
                decoded += text[i];
        }
        text = decoded;
    }
    const std::u16string wide = Wide(text);
    // Here *length counts characters, not bytes: for "a b" a short buffer is told 4, terminator
    // included, and success reports 3.
    if (!buffer || *length < wide.size() + 1) {
        *length = static_cast<DWORD>(wide.size() + 1);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    *length = static_cast<DWORD>(wide.size());
    return TRUE;
}

BOOL InternetCrackUrlW(LPCWSTR url, DWORD length, DWORD, URL_COMPONENTSW* parts)
{
    if (!url || !parts)
        return Fail(ERROR_INVALID_PARAMETER);
    const std::u16string text(url, length ? length : std::char_traits<char16_t>::length(url));
    const size_t schemeEnd = text.find(u"://");
    if (schemeEnd == std::u16string::npos || schemeEnd == 0)
        return Fail(ERROR_INTERNET_INVALID_URL);
    std::u16string scheme = text.substr(0, schemeEnd);
    for (char16_t& c : scheme)
        c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    const size_t hostStart = schemeEnd + 3;
    // A query or fragment may follow the host without a slash, so these characters end the
    // authority too.
    size_t pathStart = text.find_first_of(u"/?#", hostStart);
    if (pathStart == std::u16string::npos)
        pathStart = text.size();
    std::u16string authority = text.substr(hostStart, pathStart - hostStart);
    const size_t at = authority.rfind(u'@');
    const size_t authorityStart = hostStart + (at == std::u16string::npos ? 0 : at + 1);
    if (at != std::u16string::npos)
        authority = authority.substr(at + 1);
    size_t hostLength = authority.size();
    INTERNET_PORT port = 0;
    const size_t colon = authority.rfind(u':');
    if (colon != std::u16string::npos && authority.find(u']') == std::u16string::npos) {
        unsigned long value = 0;
        for (size_t i = colon + 1; i < authority.size(); ++i) {
            if (authority[i] < u'0' || authority[i] > u'9')
                return Fail(ERROR_INTERNET_INVALID_URL);
            value = value * 10 + (authority[i] - u'0');
            // Tested at each digit, so that a long run of digits cannot overflow `value`.
            if (value > 65535)
                return Fail(ERROR_INTERNET_INVALID_URL);
        }
        port = static_cast<INTERNET_PORT>(value);
        hostLength = colon;
    }
    if (hostLength == 0)
        return Fail(ERROR_INTERNET_INVALID_URL);
    // Answers a part in one of three ways. Null with length 0 is left alone; null with a length
    // gets a pointer into the caller's URL, without a terminator of its own; a buffer gets a
    // terminated copy. A buffer that is too small has its length set to the size needed,
    // terminator included.
    auto give = [&](LPWSTR& pointer, DWORD& partLength, size_t start, size_t count) {
        if (partLength == 0 && pointer == nullptr)
            return true;
        if (pointer == nullptr) {
            pointer = const_cast<LPWSTR>(url) + start;
            partLength = static_cast<DWORD>(count);
            return true;
        }
        if (partLength < count + 1) {
            partLength = static_cast<DWORD>(count + 1);
            return false;
        }
        std::memcpy(pointer, url + start, count * sizeof(char16_t));
        pointer[count] = u'\0';
        partLength = static_cast<DWORD>(count);
        return true;
    };
    parts->nScheme = scheme == u"http" ? INTERNET_SCHEME_HTTP
        : scheme == u"https"           ? INTERNET_SCHEME_HTTPS
                                       : INTERNET_SCHEME_UNKNOWN;
    parts->nPort = port;
    // Without an extra-info part asked for, the path keeps the query.
    const size_t extra = text.find_first_of(u"?#", pathStart);
    const bool split = parts->lpszExtraInfo != nullptr || parts->dwExtraInfoLength != 0;
    const size_t pathEnd = extra == std::u16string::npos || !split ? text.size() : extra;
    bool ok = give(parts->lpszScheme, parts->dwSchemeLength, 0, schemeEnd);
    // `give` stands before `&& ok`, so it runs even after an earlier failure and one call tells
    // the caller the size of each short buffer.
    ok = give(parts->lpszHostName, parts->dwHostNameLength, authorityStart, hostLength) && ok;
    ok = give(parts->lpszUrlPath, parts->dwUrlPathLength, pathStart, pathEnd - pathStart) && ok;
    ok = give(parts->lpszExtraInfo, parts->dwExtraInfoLength, pathEnd, text.size() - pathEnd) && ok;
    return ok ? TRUE : Fail(ERROR_INSUFFICIENT_BUFFER);
}

// Start reads the path for each HTTPS send, so a change counts from the next one on. Null brings
// back the default file.
void InternetSetRootStore(const char* pemPath)
{
    Library& lib = Lib();
    std::lock_guard hold(lib.lock);
    lib.rootStore = pemPath ? pemPath : "";
}

bool InternetServerCertificate(HINTERNET request, BYTE* buffer, DWORD* length)
{
    auto owner = Find<RequestObject>(request);
    if (!owner || !length || !owner->transfer)
        return false;
    const std::vector<uint8_t>& der = owner->transfer->Certificate();
    if (der.empty())
        return false;
    // False means either no certificate or a short buffer; only the short buffer changes *length.
    if (!buffer || *length < der.size()) {
        *length = static_cast<DWORD>(der.size());
        return false;
    }
    std::memcpy(buffer, der.data(), der.size());
    *length = static_cast<DWORD>(der.size());
    return true;
}

bool InternetRequestComplete(HINTERNET request)
{
    auto owner = Find<RequestObject>(request);
    return owner && owner->transfer && owner->transfer->Complete();
}

// Overrides the time-out of all sessions, for transfers started from now on; those under way keep
// theirs.
void InternetSetTimeoutForTests(DWORD milliseconds)
{
    Library& lib = Lib();
    std::lock_guard hold(lib.lock);
    lib.timeoutForTests = milliseconds;
}

namespace platform::device {

BOOL QueryCertificateOption(HINTERNET request, void* buffer, DWORD* length)
{
    auto owner = Find<RequestObject>(request);
    // Replaces the ERROR_INVALID_HANDLE that Find has set, as this option has its own code for a
    // wrong handle.
    if (!owner)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (!length)
        return Fail(ERROR_INVALID_PARAMETER);
    posix_http::CertificateSummary summary;
    if (!owner->transfer || !posix_http::Summarise(owner->transfer->Certificate(), summary))
        return Fail(ERROR_INTERNET_INVALID_OPERATION);
    const std::u16string texts[]
        = { Wide(summary.subject), Wide(summary.issuer), Wide(summary.signatureAlgorithm) };
    // The record, then each text with its terminator: texts of 10, 5 and 3 characters add (11 + 6
    // + 4) * 2 = 42 bytes. The size is settled before anything is written, so a short buffer is
    // left untouched.
    size_t needed = sizeof(INTERNET_CERTIFICATE_INFO);
    for (const std::u16string& text : texts)
        needed += (text.size() + 1) * sizeof(char16_t);
    if (!buffer || *length < needed) {
        *length = static_cast<DWORD>(needed);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    auto* info = static_cast<INTERNET_CERTIFICATE_INFO*>(buffer);
    // The texts start right behind the record, and its pointers lead into this same buffer. A byte
    // copy of the block would still point to the original.
    LPWSTR at = reinterpret_cast<LPWSTR>(info + 1);
    LPWSTR placed[3] {};
    for (size_t i = 0; i < 3; ++i) {
        placed[i] = at;
        std::memcpy(at, texts[i].c_str(), (texts[i].size() + 1) * sizeof(char16_t));
        at += texts[i].size() + 1;
    }
    // Scales the summary's dates, given in seconds, to the nanoseconds that FileTimeFromUnixNs
    // takes. The record is filled by position: notAfter comes first because ftExpiry precedes
    // ftStart, and the two nulls are the protocol and encryption names.
    constexpr int64_t kNsPerSecond = 1000000000;
    *info = { platform::win::FileTimeFromUnixNs(summary.notAfter * kNsPerSecond),
        platform::win::FileTimeFromUnixNs(summary.notBefore * kNsPerSecond), placed[0], placed[1],
        nullptr, placed[2], nullptr, static_cast<DWORD>(summary.keyBits) };
    *length = static_cast<DWORD>(needed);
    return TRUE;
}

} // namespace platform::device
