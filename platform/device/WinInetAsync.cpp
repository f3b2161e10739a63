// The manager's additions to the HTTP library; see WinInetAsync.h. Built on the library's own
// calls of WinInet.h, so a URL handle is an ordinary request handle.
#include "platform/device/WinInetAsync.h"

#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Text.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What a handle's options hold. InternetNoteSession gives a new session these defaults, and
// InternetStoreOption overwrites single values. They are the record that InternetQueryHandleOption
// answers from; the time-out a transfer runs with is kept by the session object itself.
struct Options {
    DWORD connectTimeout = kInternetDefaultConnectTimeoutMs;
    DWORD connectRetries = kInternetDefaultConnectRetries;
    DWORD sendTimeout = kInternetDefaultSendTimeoutMs;
    DWORD receiveTimeout = kInternetDefaultReceiveTimeoutMs;
};

// One session's callback; `calling` is held while it runs, so that removing the callback waits
// for a call under way and no call reaches an owner that is gone.
struct SessionState {
    // Set by InternetNoteSession before the state enters the map and not changed afterwards, so
    // the calls below read it without a lock.
    DWORD flags = 0;
    // Recursive, so that a callback may itself call InternetSetStatusCallbackW on the thread that
    // already holds it. Callbacks of one session run one at a time, even when several workers
    // report at once.
    std::recursive_mutex calling;
    INTERNET_STATUS_CALLBACK callback = nullptr;
};

// What the calls here share, keyed by the library's handles. `lock` covers the maps alone and is
// released before a callback runs or a request goes out. It has to stay so: a callback may call
// back into these functions, which take `lock` again.
struct State {
    std::mutex lock;
    std::map<HINTERNET, std::shared_ptr<SessionState>> sessions;
    std::map<HINTERNET, Options> options;
    std::map<HINTERNET, std::string> requestServers; // "host:port" of InternetOpenUrl's requests
    std::map<HINTERNET, HINTERNET> requestSessions; // and their sessions
    std::map<std::string, std::string> credentials; // "host:port" -> base64 "user:password"
};

State& St() { return platform::win::Module<State>(); }

// Empties the credentials only; sessions, options and the request records keep their entries.
void ForgetCredentials()
{
    State& st = St();
    std::lock_guard hold(st.lock);
    st.credentials.clear();
}

MIVREL_TEST_RESET(Device, ForgetCredentials);

// Hands out shared ownership, so the state stays valid in a worker after `lock` is released. Null
// for a handle that InternetNoteSession has not recorded.
std::shared_ptr<SessionState> SessionOf(HINTERNET session)
{
    State& st = St();
    std::lock_guard hold(st.lock);
    auto it = st.sessions.find(session);
    return it == st.sessions.end() ? nullptr : it->second;
}

// true when a callback took the status.
bool Notify(SessionState& session, HINTERNET handle, DWORD_PTR context, DWORD status,
    void* information, DWORD length)
{
    // Held across the test and the call, so that InternetSetStatusCallbackW cannot swap the
    // callback between them.
    std::lock_guard hold(session.calling);
    if (!session.callback)
        return false;
    session.callback(handle, context, status, information, length);
    return true;
}

// Three bytes become four characters, and a short last group is padded with '='. "a:b" is the word
// 0x613A62, whose sextets 24, 19, 41 and 34 give "YTpi"; "ab" gives "YWI=". Empty input gives
// empty text.
std::string Base64(const std::string& bytes)
{
    static const char* kAlphabet
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The casts keep a byte of 0x80 or more from being sign-extended over the rest of the
        // word.
        uint32_t word = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            word |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            word |= static_cast<uint8_t>(bytes[i + 2]);
        out += kAlphabet[(word >> 18) & 63];
        out += kAlphabet[(word >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(word >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[word & 63] : '=';
    }
    return out;
}

// Serves the "host:port" key, not the wire: InternetConnectW gets the wide host.
std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The whole GET on the calling thread: the request handle, or null with the error.
HINTERNET OpenUrl(HINTERNET internet, const std::u16string& url, const std::u16string& headers,
    DWORD& error, std::string& server)
{
    URL_COMPONENTSW parts {};
    parts.dwStructSize = sizeof parts;
    // A length of 1 with a null pointer asks InternetCrackUrlW for a pointer into `url` instead of
    // a copy. Such a pointer holds only while `url` lives.
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = 1;
    parts.dwSchemeLength = 1;
    if (!InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)
        || parts.nScheme == INTERNET_SCHEME_UNKNOWN) {
        error = ERROR_INTERNET_INVALID_URL;
        return nullptr;
    }
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    const std::u16string host(parts.lpszHostName, parts.dwHostNameLength);
    const INTERNET_PORT port = parts.nPort
        ? parts.nPort
        : (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    std::u16string object = std::u16string(parts.lpszUrlPath, parts.dwUrlPathLength)
        + std::u16string(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (object.empty())
        object = u"/";
    server = Narrow(host) + ":" + std::to_string(port);
    HINTERNET connect = InternetConnectW(
        internet, host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!connect) {
        error = GetLastError();
        return nullptr;
    }
    HINTERNET request = HttpOpenRequestW(connect, u"GET", object.c_str(), u"HTTP/1.1", nullptr,
        nullptr, INTERNET_FLAG_NO_AUTO_REDIRECT | (secure ? INTERNET_FLAG_SECURE : 0), 0);
    InternetCloseHandle(connect); // the request keeps its connection
    if (!request) {
        error = GetLastError();
        return nullptr;
    }
    std::u16string lines = headers;
    {
        State& st = St();
        std::lock_guard hold(st.lock);
        // Recorded before the send, so that after a refusal InternetRememberCredentials can find
        // the server of this request, and InternetReadFileExW its session.
        st.requestServers[request] = server;
        st.requestSessions[request] = internet;
        auto it = st.credentials.find(server);
        if (it != st.credentials.end()) {
            // Base64 is plain ASCII, so widening it char by char is exact.
            const std::string line = "Authorization: Basic " + it->second + "\r\n";
            lines += std::u16string(line.begin(), line.end());
        }
    }
    if (!lines.empty()
        && !HttpAddRequestHeadersW(
            request, lines.c_str(), static_cast<DWORD>(lines.size()), HTTP_ADDREQ_FLAG_ADD)) {
        error = GetLastError();
        InternetCloseHandle(request);
        return nullptr;
    }
    error = 0;
    return request;
}

} // namespace

// Waits for a callback running on another thread before it swaps. Once a call with null has
// returned there, the old callback is not called again and its owner may go. An unknown session
// gives INTERNET_INVALID_STATUS_CALLBACK, because null already means that none was set.
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(
    HINTERNET internet, INTERNET_STATUS_CALLBACK callback)
{
    auto session = SessionOf(internet);
    if (!session) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INTERNET_INVALID_STATUS_CALLBACK;
    }
    std::lock_guard hold(session->calling);
    INTERNET_STATUS_CALLBACK before = session->callback;
    session->callback = callback;
    return before;
}

HINTERNET InternetOpenUrlW(
    HINTERNET internet, LPCWSTR url, LPCWSTR headers, DWORD headersLength, DWORD, DWORD_PTR context)
{
    auto session = SessionOf(internet);
    if (!session || !url) {
        SetLastError(session ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Copies, because in asynchronous mode the worker reads them after this call has returned.
    const std::u16string target(url);
    std::u16string extra;
    if (headers)
        extra = headersLength == DWORD(-1) ? std::u16string(headers)
                                           : std::u16string(headers, headersLength);
    // An explicit headersLength may count the terminator, which would hide a closing CR LF from
    // the test below. The CR LF matters because OpenUrl appends its Authorization line directly to
    // this text.
    while (!extra.empty() && extra.back() == u'\0')
        extra.pop_back();
    if (!extra.empty() && extra.size() >= 2 && extra.substr(extra.size() - 2) != u"\r\n")
        extra += u"\r\n";
    // The request, its send, and the statuses in WinINet's order.
    struct Outcome {
        HINTERNET request;
        DWORD error;
        bool taken;
    };
    // Runs on the caller's thread or on a worker. A failed send still reports REQUEST_COMPLETE
    // under the request handle, with result 0 and the error; when no request handle came about,
    // the session handle stands in for it.
    auto run = [internet, session, target, extra, context]() -> Outcome {
        DWORD error = 0;
        std::string server;
        HINTERNET request = OpenUrl(internet, target, extra, error, server);
        if (request) {
            INTERNET_ASYNC_RESULT created { reinterpret_cast<DWORD_PTR>(request), 0 };
            Notify(*session, internet, context, INTERNET_STATUS_HANDLE_CREATED, &created,
                sizeof created);
            Notify(*session, request, context, INTERNET_STATUS_SENDING_REQUEST, nullptr, 0);
            if (!HttpSendRequestW(request, nullptr, 0, nullptr, 0))
                error = GetLastError();
            else
                Notify(*session, request, context, INTERNET_STATUS_RESPONSE_RECEIVED, nullptr, 0);
        }
        INTERNET_ASYNC_RESULT complete { error ? 0 : reinterpret_cast<DWORD_PTR>(request), error };
        const bool taken = Notify(*session, request ? request : internet, context,
            INTERNET_STATUS_REQUEST_COMPLETE, &complete, sizeof complete);
        return { request, error, taken };
    };
    // A handle whose send failed is not closed by the worker if a callback took the completion:
    // the callback was given the handle, so its owner closes it. The synchronous path closes it,
    // since its caller gets only null.
    if (session->flags & INTERNET_FLAG_ASYNC) {
        std::thread([run] {
            // Nobody took the handle (its owner went): the worker closes it.
            const Outcome outcome = run();
            if (outcome.request && !outcome.taken)
                InternetCloseHandle(outcome.request);
        }).detach();
        // The last error is kept per thread, so the worker's own errors travel in
        // INTERNET_ASYNC_RESULT instead.
        SetLastError(ERROR_IO_PENDING);
        return nullptr;
    }
    const Outcome outcome = run();
    if (outcome.request && outcome.error) {
        InternetCloseHandle(outcome.request);
        SetLastError(outcome.error);
        return nullptr;
    }
    SetLastError(outcome.error);
    return outcome.request;
}

BOOL InternetReadFileExW(
    HINTERNET request, INTERNET_BUFFERSW* buffers, DWORD flags, DWORD_PTR context)
{
    if (!buffers || (!buffers->lpvBuffer && buffers->dwBufferLength > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<SessionState> session;
    {
        State& st = St();
        std::lock_guard hold(st.lock);
        auto it = st.requestSessions.find(request);
        if (it != st.requestSessions.end()) {
            auto found = st.sessions.find(it->second);
            if (found != st.sessions.end())
                session = found->second;
        }
    }
    // A worker is used only when InternetOpenUrlW made the request, its session is asynchronous
    // and IRF_ASYNC is given. Otherwise the read happens here and is reported by the return value,
    // without a callback.
    if (!session || !(session->flags & INTERNET_FLAG_ASYNC) || !(flags & IRF_ASYNC)) {
        DWORD read = 0;
        const BOOL ok
            = InternetReadFile(request, buffers->lpvBuffer, buffers->dwBufferLength, &read);
        buffers->dwBufferLength = ok ? read : 0;
        return ok;
    }
    // The structure is captured by pointer, so the caller keeps it and its memory until the
    // completion arrives or the callback has been removed.
    const DWORD size = buffers->dwBufferLength;
    std::thread([session, request, buffers, size, context] {
        // The worker reads into its own bytes: the caller's buffer is touched only under the
        // callback's lock, while the callback is still set.
        std::string bytes(size, '\0');
        DWORD read = 0;
        const BOOL ok = InternetReadFile(request, bytes.data(), size, &read);
        const DWORD error = ok ? 0 : GetLastError();
        // One hold covers the test, the copy and the call, so removing the callback from another
        // thread falls either before the whole delivery or after it.
        std::lock_guard hold(session->calling);
        if (!session->callback)
            return;
        // A failure leaves length 0, as the end of the body does; dwResult tells them apart, FALSE
        // against TRUE.
        std::memcpy(buffers->lpvBuffer, bytes.data(), ok ? read : 0);
        buffers->dwBufferLength = ok ? read : 0;
        INTERNET_ASYNC_RESULT complete { static_cast<DWORD_PTR>(ok), error };
        session->callback(
            request, context, INTERNET_STATUS_REQUEST_COMPLETE, &complete, sizeof complete);
    }).detach();
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

HRESULT ObtainUserAgentString(DWORD, char* buffer, DWORD* size)
{
    static const char kAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows CE; Mivrel)";
    if (!size)
        return E_INVALIDARG;
    // Both answers count the terminator, since sizeof includes it.
    if (!buffer || *size < sizeof kAgent) {
        *size = sizeof kAgent;
        return E_OUTOFMEMORY;
    }
    std::memcpy(buffer, kAgent, sizeof kAgent);
    *size = sizeof kAgent;
    return S_OK;
}

namespace platform::device {

// Makes a session known to the calls above, which otherwise refuse it with ERROR_INVALID_HANDLE.
// The flags are filled in before the state is entered, so no other thread sees it without them.
void InternetNoteSession(HINTERNET session, DWORD flags)
{
    auto state = std::make_shared<SessionState>();
    state->flags = flags;
    State& st = St();
    std::lock_guard hold(st.lock);
    st.sessions[session] = state;
    st.options[session] = Options {};
}

BOOL InternetStoreOption(HINTERNET handle, DWORD option, const void* buffer, DWORD length)
{
    if (!buffer || length < sizeof(DWORD)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD value = 0;
    std::memcpy(&value, buffer, sizeof value);
    State& st = St();
    std::lock_guard hold(st.lock);
    // Creates the record when the handle has none, with the other options at their defaults.
    Options& options = st.options[handle];
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        options.connectTimeout = value;
        return TRUE;
    case INTERNET_OPTION_CONNECT_RETRIES:
        options.connectRetries = value;
        return TRUE;
    case INTERNET_OPTION_SEND_TIMEOUT:
        options.sendTimeout = value;
        return TRUE;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
        options.receiveTimeout = value;
        return TRUE;
    default:
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return FALSE;
    }
}

BOOL InternetQueryHandleOption(HINTERNET handle, DWORD option, void* buffer, DWORD* length)
{
    State& st = St();
    std::unique_lock hold(st.lock);
    auto it = st.options.find(handle);
    // Unlike the store, a query creates no record. A session has one from InternetNoteSession on,
    // which is where its defaults come from.
    if (it == st.options.end()) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return FALSE;
    }
    DWORD value = 0;
    switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
        value = it->second.connectTimeout;
        break;
    case INTERNET_OPTION_CONNECT_RETRIES:
        value = it->second.connectRetries;
        break;
    case INTERNET_OPTION_SEND_TIMEOUT:
        value = it->second.sendTimeout;
        break;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
        value = it->second.receiveTimeout;
        break;
    default:
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return FALSE;
    }
    // The value is copied out by now, so the caller's memory is written without the lock.
    hold.unlock();
    if (!buffer || *length < sizeof value) {
        *length = sizeof value;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, &value, sizeof value);
    *length = sizeof value;
    return TRUE;
}

// Files the credentials under the server, not the request: this request stays as it is, and the
// next InternetOpenUrlW to the same "host:port" sends them. A second pair for that server replaces
// the first.
bool InternetRememberCredentials(
    HINTERNET request, const std::string& user, const std::string& password)
{
    State& st = St();
    std::lock_guard hold(st.lock);
    auto it = st.requestServers.find(request);
    if (it == st.requestServers.end())
        return false;
    st.credentials[it->second] = Base64(user + ":" + password);
    return true;
}

} // namespace platform::device
