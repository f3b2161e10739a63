// The HTTP library's calls that the manager's download client adds to WinInet.h: the status
// callback and the asynchronous mode (INTERNET_FLAG_ASYNC), the one-call GET of a URL, the
// per-handle time-out options, a password cache that the error dialog fills, and the platform's
// user-agent text. In asynchronous mode InternetOpenUrl answers NULL with ERROR_IO_PENDING and a
// worker thread of the library delivers INTERNET_STATUS_HANDLE_CREATED and then
// INTERNET_STATUS_REQUEST_COMPLETE to the callback; in synchronous mode the callback runs on the
// calling thread and the handle is returned. InternetOpenUrl never follows a redirect: a 3xx is
// the answer. Reads of the body stay synchronous (they complete at once). Any thread.
#pragma once

#include "platform/device/WinInet.h"
#include "platform/win/Errors.h" // ERROR_IO_PENDING

#include <string>

constexpr DWORD INTERNET_FLAG_ASYNC = 0x10000000;
constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;

constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_CONNECT_RETRIES = 3;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
// What a session's options hold before anyone sets them.
constexpr DWORD kInternetDefaultConnectTimeoutMs = 60000;
constexpr DWORD kInternetDefaultConnectRetries = 5;
constexpr DWORD kInternetDefaultSendTimeoutMs = 30000;
constexpr DWORD kInternetDefaultReceiveTimeoutMs = 30000;

constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
constexpr DWORD HTTP_QUERY_WWW_AUTHENTICATE = 40;
constexpr DWORD HTTP_QUERY_PROXY_AUTHENTICATE = 41;

constexpr DWORD ERROR_CANCELLED = 1223; // the user cancelled
constexpr DWORD ERROR_INTERNET_INCORRECT_PASSWORD = 12014;
constexpr DWORD ERROR_INTERNET_FORCE_RETRY = 12032;

constexpr DWORD INTERNET_STATUS_RESOLVING_NAME = 10;
constexpr DWORD INTERNET_STATUS_NAME_RESOLVED = 11;
constexpr DWORD INTERNET_STATUS_CONNECTING_TO_SERVER = 20;
constexpr DWORD INTERNET_STATUS_CONNECTED_TO_SERVER = 21;
constexpr DWORD INTERNET_STATUS_SENDING_REQUEST = 30;
constexpr DWORD INTERNET_STATUS_REQUEST_SENT = 31;
constexpr DWORD INTERNET_STATUS_RECEIVING_RESPONSE = 40;
constexpr DWORD INTERNET_STATUS_RESPONSE_RECEIVED = 41;
constexpr DWORD INTERNET_STATUS_HANDLE_CREATED = 60;
constexpr DWORD INTERNET_STATUS_REQUEST_COMPLETE = 100;

struct INTERNET_ASYNC_RESULT {
    DWORD_PTR dwResult;
    DWORD dwError;
};

using INTERNET_STATUS_CALLBACK
    = void (*)(HINTERNET handle, DWORD_PTR context, DWORD status, void* information, DWORD length);
inline const INTERNET_STATUS_CALLBACK INTERNET_INVALID_STATUS_CALLBACK
    = reinterpret_cast<INTERNET_STATUS_CALLBACK>(-1);

// The callback before; null when there was none.
INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(
    HINTERNET internet, INTERNET_STATUS_CALLBACK callback);
// A GET of an http:// or https:// URL (HTTP/1.1) with the extra header lines; credentials that
// the error dialog left for the server go with it as Basic authorization.
HINTERNET InternetOpenUrlW(HINTERNET internet, LPCWSTR url, LPCWSTR headers, DWORD headersLength,
    DWORD flags, DWORD_PTR context);
// A read of the body. IRF_ASYNC in an asynchronous session: FALSE with ERROR_IO_PENDING, a
// worker of the library reads, fills the buffer and its dwBufferLength (0 at the end) and then
// delivers INTERNET_STATUS_REQUEST_COMPLETE {TRUE or FALSE, the error}; once the session's
// callback is removed the worker no longer touches the buffer. Otherwise it reads at once.
struct INTERNET_BUFFERSW {
    DWORD dwStructSize;
    INTERNET_BUFFERSW* Next;
    LPCWSTR lpcszHeader;
    DWORD dwHeadersLength;
    DWORD dwHeadersTotal;
    void* lpvBuffer;
    DWORD dwBufferLength;
    DWORD dwBufferTotal;
    DWORD dwOffsetLow;
    DWORD dwOffsetHigh;
};
constexpr DWORD IRF_ASYNC = 0x1;
BOOL InternetReadFileExW(
    HINTERNET request, INTERNET_BUFFERSW* buffers, DWORD flags, DWORD_PTR context);
// The platform's user agent, narrow: S_OK, or E_OUTOFMEMORY with the size needed in *size.
HRESULT ObtainUserAgentString(DWORD option, char* buffer, DWORD* size);

namespace platform::device {

// The library's own bookkeeping, for its other units: a session's open flags, and the time-out
// options of a handle (options 2, 3, 5 and 6; a handle never set answers the defaults above).
void InternetNoteSession(HINTERNET session, DWORD flags);
BOOL InternetStoreOption(HINTERNET handle, DWORD option, const void* buffer, DWORD length);
BOOL InternetQueryHandleOption(HINTERNET handle, DWORD option, void* buffer, DWORD* length);
// The error dialog's "retry with these credentials": kept for the server of a request that
// InternetOpenUrl made (until the test device root resets); false for another handle.
bool InternetRememberCredentials(
    HINTERNET request, const std::string& user, const std::string& password);

} // namespace platform::device
