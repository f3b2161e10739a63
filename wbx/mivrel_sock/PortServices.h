// What the host uses of the network port: the HTTP shutdown of the port layer's stop, the run
// thread's HTTP transaction, the HTTP client of the test-harness mode and the connection limits
// (the messaging steps: wbx/src).
#pragma once

#include "wbx/src/kjava/VmRequest.h"

#include <cstdint>

int32_t HttpShutdown();
// Runs the HTTP transaction of a VMREQ_HTTP request on the run thread.
int32_t mvhttpRequest(const VmRequest* request);

// A request header of mvhttpPostRequest.
struct MvHttpHeader {
    const char* name;
    int32_t nameLength;
    const char* value;
    int32_t valueLength;
};
// (request id, event type, value): type 1 with the bytes received for a 200 answer, type 5 with
// the HTTP status or an error code otherwise; 3 and 4 report progress, 2 a notice.
using MvHttpCallback = int32_t (*)(int32_t requestId, int32_t eventType, int32_t value);
// Queues one transaction for the run thread (its answer into result, at most resultSize
// bytes); method 1 is GET. 0.
int32_t mvhttpPostRequest(const char* url, int32_t urlLength, int32_t method,
    const MvHttpHeader* headers, int32_t headerCount, const uint8_t* body, int32_t bodyLength,
    int32_t requestId, uint8_t* result, int32_t resultSize, void* memory, int32_t memorySize,
    MvHttpCallback callback);
// The HTTP module's event function (connection, event, value); 0, or -1 while a request runs.
using QmHttpNotifyCallback = int32_t (*)(int32_t connection, int32_t event, int32_t value);
int32_t QmHttpSetNotifyCallback(QmHttpNotifyCallback callback);
// The HTTP client's relay of the module's events to the run thread's queue; 1.
int32_t mvhttpPostEvent(int32_t connection, int32_t event, int32_t value);

int32_t QmSocketGetMaxCount();
int32_t QmUdpGetMaxCount();
int32_t QmSecureSocketGetMaxCount();
