// HTTP and HTTPS connections of the VM (HttpConnection and HttpsConnection), driven one step at
// a time from the run thread: open, request headers, body data, send, receive, close. Each step
// runs on the connection's worker (a pool of "WbxHttpMaxConnection" workers, default 4, made
// with the first open) over the platform's HTTP library, and ends with one event (cookie,
// event, value) to the VM:
//   0 error (1 time-out, 101/103/107/108/114 certificate failures, 10000 anything else),
//   1 opened, 2 secure session up (HTTPS), 3 headers set, 4 body written (bytes), 5 flushed,
//   6 response available, 7 data received (bytes placed in the caller's buffer), 8 closed.
// A receive gives the response's status line and header block first, then the body; a chunked
// body is passed on chunked again (the library removes the framing the VM's HTTP code
// expects), unless it is "application/octet-stream". The functions return at once: 0 or the
// handle, -1 for a refused call (bad handle, wrong state, full tables, data connection gone).
#pragma once

#include "platform/win/Types.h"
#include "wbx/mivrel_sock/PortServices.h"

#include <cstdint>
#include <string>

// method: 1 GET, 2 HEAD, 3 POST.
int32_t QmHttpOpen(const char* url, int32_t length, int32_t method, int32_t cookie);
// The list stays the caller's until event 3.
int32_t QmHttpSetRequestHeaders(int32_t handle, const HttpHeaderEntry* entries, int32_t count);
// The data stays the caller's until event 4.
int32_t QmHttpSendData(int32_t handle, const uint8_t* data, int32_t length);
int32_t QmHttpFlush(int32_t handle);
int32_t QmHttpSendRequest(int32_t handle);
// The buffer stays the caller's until event 7.
int32_t QmHttpReceive(int32_t handle, uint8_t* buffer, int32_t length);
// Bytes readable now without waiting: undelivered header bytes, plus held body bytes (not for
// HEAD).
int32_t QmHttpAvailable(int32_t handle);
int32_t QmHttpClose(int32_t handle);

// The security information of an HTTPS connection, as its last send step found it (a second,
// short connection to the server reads the certificate and the cipher; without it the
// test-harness certificate "\Storage\tck2.cer" in the test-automation mode, else placeholders
// whose texts say "Not available"). -1 for a bad handle, an HTTP connection or none yet.
// Text queries (wide, no terminator): a null buffer learns the length, 0 when copied, -1 when
// the buffer is short or the text empty.
// 0 SSL, 1 TLS, -30000 unknown.
int32_t QmSecurityInfoGetProtocol(int32_t handle);
int32_t QmSecurityInfoGetCipherSuite(int32_t handle, char16_t* buffer, int32_t length);
int32_t QmServerCertGetType(int32_t handle, char16_t* buffer, int32_t length);
// The X.509 version number (3 for a version-3 certificate).
int32_t QmServerCertGetVersion(int32_t handle);
// X.500 names with "; " between the parts.
int32_t QmServerCertGetSubject(int32_t handle, char16_t* buffer, int32_t length);
int32_t QmServerCertGetIssuer(int32_t handle, char16_t* buffer, int32_t length);
int32_t QmServerCertGetSigAlgName(int32_t handle, char16_t* buffer, int32_t length);
// Narrow text (YYMMDDHHMMSSZ or YYYYMMDDHHMMSSZ); out[1] gets the format (0 or 1 respectively).
int32_t QmServerCertGetNotBefore(int32_t handle, char* buffer, int32_t length, int32_t* out);
int32_t QmServerCertGetNotAfter(int32_t handle, char* buffer, int32_t length, int32_t* out);
// Most significant byte first.
int32_t QmServerCertGetSerialNumber(int32_t handle, uint8_t* buffer, int32_t length);

// What the HTTP layer reaches above it: the VM's event queues and the connection manager's
// proxy (the host registers it at start; until then no event is taken and there is no proxy).
struct HttpLink {
    int32_t (*notifyHttpEvent)(int32_t cookie, int32_t event, int32_t value);
    std::u16string& (*getProxy)(HANDLE* slot, std::u16string& proxy);
};
void SetHttpLink(const HttpLink& link);

// Open connections and running workers (tests check that nothing leaks).
int32_t HttpOpenCountForTests();
int32_t HttpWorkerCountForTests();
