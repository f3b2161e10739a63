// What the VM window has asked of the command thread, as the tests of its handlers read it.
#pragma once

#include "wbx/src/kjava/VmQueues.h"

#include <cstdint>
#include <vector>

namespace host_test {

// The codes waiting in the command thread's queue, oldest first; the queue is emptied.
inline std::vector<uint32_t> TakeCommands()
{
    std::vector<uint32_t> codes;
    VmQueueMsg* message = nullptr;
    while (zvo_getMsg(kCommandQueue, &message) && message) {
        if (message->kind == VMMSG_REQUEST)
            codes.push_back(message->request.code);
        zvo_freeMsg(message);
        message = nullptr;
    }
    return codes;
}

} // namespace host_test
