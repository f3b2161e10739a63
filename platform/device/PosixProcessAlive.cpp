// Linux back end of ProcessIsAlive: a signal 0 reaches any process that exists.
#include "platform/device/ProcessAlive.h"

#include <cerrno>
#include <signal.h>

namespace platform::device {

bool ProcessIsAlive(DWORD processId)
{
    if (processId == 0)
        return false;
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

} // namespace platform::device
