// Without the daemon link there is no daemon to reach: every request fails as a link that
// cannot connect.
#include "wbx/src/MivrelDaemonProxy.h"

#include "platform/win/Errors.h"
#include "utils/Exceptions.h"

MivrelDaemonProxy* MivrelDaemonProxy::GetInstance()
{
    throw IOException(u"MivrelDaemonProxy: no daemon link", ERROR_NOT_SUPPORTED);
}

int32_t MivrelDaemonProxy::FindMsgByPort(int32_t)
{
    throw IOException(u"MivrelDaemonProxy: no daemon link", ERROR_NOT_SUPPORTED);
}
