// What the host uses of the network port: the HTTP shutdown of the port layer's stop, the run
// thread's HTTP transaction and the connection limits (the messaging steps: wbx/src).
#pragma once

#include "wbx/src/kjava/VmRequest.h"

#include <cstdint>

int32_t HttpShutdown();
// Runs the HTTP transaction of a VMREQ_HTTP request on the run thread.
int32_t mvhttpRequest(const VmRequest* request);
int32_t QmSocketGetMaxCount();
int32_t QmUdpGetMaxCount();
int32_t QmSecureSocketGetMaxCount();
