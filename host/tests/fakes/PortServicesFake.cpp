// The network and messaging port.
#include "wbx/mivrel_sock/PortServices.h"
#include "wbx/src/QMWirelessMessaging.h"

#include "host/tests/fakes/PortStubs.h"

void WMA_SMS_Module_Init() { port_stubs::Recorder().Record("WMA_SMS_Module_Init"); }
void WMA_SMS_Module_Uninit() { port_stubs::Recorder().Record("WMA_SMS_Module_Uninit"); }

int32_t HttpShutdown()
{
    port_stubs::Recorder().Record("HttpShutdown");
    return 0;
}

int32_t mvhttpRequest(const VmRequest*)
{
    port_stubs::Recorder().Record("mvhttpRequest");
    return 0;
}

int32_t QmSocketGetMaxCount() { return 32; }
int32_t QmUdpGetMaxCount() { return 3; }
int32_t QmSecureSocketGetMaxCount() { return 6; }
