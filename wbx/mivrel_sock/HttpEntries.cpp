// The host's entries into the HTTP layer, in a unit of their own; see HttpResourceManager.h.
#include "wbx/mivrel_sock/HttpResourceManager.h"
#include "wbx/mivrel_sock/PortServices.h"

int32_t HttpShutdown()
{
    HttpEndSession();
    return 0;
}

int32_t QmHttpSetNotifyCallback(QmHttpNotifyCallback callback)
{
    HttpStoreNotifyCallback(callback);
    return 0;
}
