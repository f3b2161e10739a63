// Until the run thread's synchronous HTTP transactions and the datagram and secure-socket
// parts are built: a transaction fails, and the limits are the port's own.
#include "wbx/mivrel_sock/PortServices.h"

int32_t mvhttpRequest(const VmRequest*) { return -1; }

// No HTTP: every transaction ends at once with an error for its caller.
int32_t mvhttpPostRequest(const char*, int32_t, int32_t, const MvHttpHeader*, int32_t,
    const uint8_t*, int32_t, int32_t requestId, uint8_t*, int32_t, void*, int32_t,
    MvHttpCallback callback)
{
    if (callback)
        callback(requestId, 5, -1);
    return 0;
}

int32_t mvhttpPostEvent(int32_t, int32_t, int32_t) { return 1; }
