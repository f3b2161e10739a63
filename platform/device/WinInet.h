// WinINet's process-wide options, as far as the ports ask for them: INTERNET_OPTION_PROXY, the
// proxy the handset's Internet settings give every process (HKEY_CURRENT_USER
// "Software\Microsoft\Windows\CurrentVersion\Internet Settings": "ProxyEnable" 1 with
// "ProxyServer", and "ProxyOverride" as the bypass list), in the layout WinINet answers with: the
// record, then its texts in the same buffer, narrow in the ANSI code page whatever the call's
// width. Any thread.
#pragma once

#include "platform/win/Types.h"

using HINTERNET = void*;

constexpr DWORD INTERNET_OPTION_PROXY = 38;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_INVALID_OPERATION = 12016;

constexpr const char16_t* kInternetSettingsPath
    = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

struct INTERNET_PROXY_INFO {
    DWORD dwAccessType; // INTERNET_OPEN_TYPE_DIRECT: no proxy, both texts null
    const char* lpszProxy;
    const char* lpszProxyBypass;
};

constexpr DWORD INTERNET_OPTION_SECURITY_CERTIFICATE_STRUCT = 32;

// The server certificate of an HTTPS request, its texts after the record in the same buffer.
struct INTERNET_CERTIFICATE_INFO {
    FILETIME ftExpiry;
    FILETIME ftStart;
    LPWSTR lpszSubjectInfo; // the name's values, CR LF between them
    LPWSTR lpszIssuerInfo;
    LPWSTR lpszProtocolName; // null: not known
    LPWSTR lpszSignatureAlgName;
    LPWSTR lpszEncryptionAlgName; // null: not known
    DWORD dwKeySize;
};

// INTERNET_OPTION_PROXY without a handle; INTERNET_OPTION_SECURITY_CERTIFICATE_STRUCT with a
// request handle whose server has been answered over HTTPS. TRUE with the record in buffer and
// its size in *length; FALSE with ERROR_INSUFFICIENT_BUFFER and the size needed in *length
// when the buffer is null or short; FALSE with ERROR_INTERNET_INCORRECT_HANDLE_TYPE for a
// handle of the wrong kind (or none), ERROR_INTERNET_INVALID_OPERATION for a request without
// a certificate and ERROR_INTERNET_INVALID_OPTION for another option.
BOOL InternetQueryOptionW(HINTERNET internet, DWORD option, void* buffer, DWORD* length);

// The HTTP subset of the library (WinInetHttp.cpp, over libcurl): a session from InternetOpen,
// a connection to one server from InternetConnect, one request from HttpOpenRequest. Each call
// blocks its thread as WinINet's synchronous mode does: HttpSendRequest / HttpEndRequest return
// once the final response's header block is in (interim and followed redirect responses are
// dropped; redirects are followed, a POST answered with 301 or 302 is repeated as a GET), and
// InternetReadFile pulls the body, de-chunked. No cookie engine and no cache. A body started
// with HttpSendRequestEx is held until HttpEndRequest and sent with its length. Closing a
// session aborts the calls under way on its requests. Failures set the last error to the
// ERROR_INTERNET_* codes below. Any thread; one thread at a time per request.
using INTERNET_PORT = WORD;

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;
constexpr DWORD INTERNET_OPTION_CONTROL_SEND_TIMEOUT = 5;
constexpr DWORD INTERNET_OPTION_CONTROL_RECEIVE_TIMEOUT = 6;
constexpr DWORD INTERNET_FLAG_RAW_DATA = 0x40000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
constexpr DWORD INTERNET_FLAG_NO_COOKIES = 0x00080000;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr DWORD HTTP_ADDREQ_FLAG_COALESCE = 0x40000000;
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;
constexpr DWORD ICU_DECODE = 0x10000000;
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
constexpr DWORD ERROR_INTERNET_SEC_CERT_ERRORS = 12055;
constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr DWORD ERROR_INTERNET_SEC_INVALID_CERT = 12169;

enum INTERNET_SCHEME {
    INTERNET_SCHEME_UNKNOWN = -1,
    INTERNET_SCHEME_HTTP = 3,
    INTERNET_SCHEME_HTTPS = 4
};

// The parts of a URL; a part whose pointer is null and length non-zero is answered as a
// pointer into the URL and its length.
struct URL_COMPONENTSW {
    DWORD dwStructSize;
    LPWSTR lpszScheme;
    DWORD dwSchemeLength;
    INTERNET_SCHEME nScheme;
    LPWSTR lpszHostName;
    DWORD dwHostNameLength;
    INTERNET_PORT nPort; // 0 when the URL names none
    LPWSTR lpszUserName;
    DWORD dwUserNameLength;
    LPWSTR lpszPassword;
    DWORD dwPasswordLength;
    LPWSTR lpszUrlPath;
    DWORD dwUrlPathLength;
    LPWSTR lpszExtraInfo;
    DWORD dwExtraInfoLength;
};

HINTERNET InternetOpenW(
    LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags);
// The control time-outs (options 5 and 6, milliseconds) of a session.
BOOL InternetSetOptionW(HINTERNET internet, DWORD option, void* buffer, DWORD length);
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR host, INTERNET_PORT port, LPCWSTR user,
    LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
    LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// Header lines "Name: value\r\n"; COALESCE joins a value to an earlier header of that name.
BOOL HttpAddRequestHeadersW(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers);
BOOL HttpSendRequestW(
    HINTERNET request, LPCWSTR headers, DWORD headersLength, void* optional, DWORD optionalLength);
BOOL HttpSendRequestExW(
    HINTERNET request, void* buffersIn, void* buffersOut, DWORD flags, DWORD_PTR context);
BOOL InternetWriteFile(HINTERNET request, const void* buffer, DWORD length, DWORD* written);
BOOL HttpEndRequestW(HINTERNET request, void* buffersOut, DWORD flags, DWORD_PTR context);
// RAW_HEADERS_CRLF as text (length in bytes, with room for the terminator), STATUS_CODE and
// CONTENT_LENGTH as text or, with HTTP_QUERY_FLAG_NUMBER, as a DWORD.
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* length, DWORD* index);
BOOL InternetQueryDataAvailable(
    HINTERNET request, DWORD* available, DWORD flags, DWORD_PTR context);
// Blocks for body bytes; *read 0 at the end of the body.
BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD length, DWORD* read);
BOOL InternetCloseHandle(HINTERNET internet);
// ICU_DECODE turns %XX sequences into their characters (UTF-8 sequences into one character).
BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, DWORD* length, DWORD flags);
BOOL InternetCrackUrlW(LPCWSTR url, DWORD length, DWORD flags, URL_COMPONENTSW* components);

// The trust store of HTTPS requests: a PEM file (the handset's root certificates); empty: the
// file "Windows\roots.pem" of the device's file system.
void InternetSetRootStore(const char* pemPath);
// The leaf certificate (DER) of the request's server; empty for HTTP or a reused connection.
bool InternetServerCertificate(HINTERNET request, BYTE* buffer, DWORD* length);
// The request's body has been read to its end without failure (a read gives 0 at once).
bool InternetRequestComplete(HINTERNET request);
// Tests shorten the 30000 ms time-outs with this (0 restores them).
void InternetSetTimeoutForTests(DWORD milliseconds);
