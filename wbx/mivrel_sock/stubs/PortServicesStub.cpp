// Until the network and messaging port is built: its steps do nothing, an HTTP transaction
// fails, and the limits are the port's own.
#include "wbx/mivrel_sock/PortServices.h"

void WMA_SMS_Module_Init() { }
void WMA_SMS_Module_Uninit() { }
int32_t HttpShutdown() { return 0; }
int32_t mvhttpRequest(const VmRequest*) { return -1; }
int32_t QmUdpGetMaxCount() { return 3; }
int32_t QmSecureSocketGetMaxCount() { return 6; }
