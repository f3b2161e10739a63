// What the host uses of the network port: the HTTP shutdown of the port layer's stop, the run
// thread's HTTP transaction, the HTTP client of the test-harness mode and the connection limits
// (the messaging steps: wbx/src).
#pragma once

#include "wbx/src/kjava/VmRequest.h"

#include <cstdint>

int32_t HttpShutdown();
// Runs the HTTP transaction of a VMREQ_HTTP request on the run thread (origin 1 or 2); an HTTP
// event that reaches it outside a transaction (origin 4) is dropped. 0.
int32_t mvhttpRequest(const VmRequest* request);

// One request header (of QmHttpSetRequestHeaders and of mvhttpPostRequest).
struct HttpHeaderEntry {
    const char* name;
    int32_t nameLength;
    const char* value;
    int32_t valueLength;
};
using MvHttpHeader = HttpHeaderEntry;
// (cookie, kind, value): kind 1 finished with 200 (the body length), 2 credentials needed (0),
// 3 body progress (bytes so far), 4 upload progress (bytes of the last piece), 5 finished
// otherwise (a status other than 200, or 4099 transport failure or cancel at the prompt, 4100 a
// Content-Length above the result size, 4101 more body than it or the result allows, 4102 a bad
// URL, 4105 the connection ended inside a chunked body, 4112 a 401 without a Basic challenge).
// For 2, 3 and 4 a return of 0 cancels the request.
using MvHttpCallback = int32_t (*)(int32_t cookie, int32_t kind, int32_t value);
// Queues one whole transaction (method 1 GET, 2 HEAD, 3 POST) for the run thread, whose
// mvhttpRequest runs it; the body goes into result, at most resultSize bytes. With a memory
// area the transaction has its own MIDP pool and port layer. One transaction at a time: the
// arguments stay the caller's until the final callback. 0.
int32_t mvhttpPostRequest(const char* url, int32_t urlLength, int32_t method,
    const MvHttpHeader* headers, int32_t headerCount, const uint8_t* body, int32_t bodyLength,
    int32_t cookie, uint8_t* result, int32_t resultSize, void* memory, int32_t memorySize,
    MvHttpCallback callback);
// What a transaction with its own memory area starts and stops around it: the port layer, which
// the host registers at its start (until then nothing is started).
struct MvHttpPortLayer {
    int (*start)();
    void (*stop)();
};
void mvhttpSetPortLayer(const MvHttpPortLayer& portLayer);
// The texts the transactions' Basic authentication sends (server, then proxy); a caller sets
// them before its request or when asked (kind 2). Null leaves a text as it is.
void mvhttpSetCredentials(const char* user, const char* password);
void mvhttpSetProxyCredentials(const char* user, const char* password);
// The HTTP module's event function (connection, event, value); 0, or -1 while a request runs.
using QmHttpNotifyCallback = int32_t (*)(int32_t connection, int32_t event, int32_t value);
int32_t QmHttpSetNotifyCallback(QmHttpNotifyCallback callback);
// The HTTP client's relay of the module's events to the run thread's queue (VMREQ_HTTP, origin
// VMREQ_ORIGIN_HTTP, words cookie, event, value), where mvhttpRequest waits for them; event 2
// is dropped. 1.
int32_t mvhttpPostEvent(int32_t connection, int32_t event, int32_t value);

int32_t QmSocketGetMaxCount();
int32_t QmUdpGetMaxCount();
int32_t QmSecureSocketGetMaxCount();
