// What the host uses of the network and messaging port: the port layer's start and stop steps,
// the run thread's HTTP transaction and the connection limits.
#pragma once

#include "wbx/src/kjava/VmRequest.h"

#include <cstdint>

void WMA_SMS_Module_Init();
void WMA_SMS_Module_Uninit();
int32_t HttpShutdown();
// Runs the HTTP transaction of a VMREQ_HTTP request on the run thread.
int32_t mvhttpRequest(const VmRequest* request);
int32_t QmSocketGetMaxCount();
int32_t QmUdpGetMaxCount();
int32_t QmSecureSocketGetMaxCount();
