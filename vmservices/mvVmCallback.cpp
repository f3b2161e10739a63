// The VM-callback registry (see mvVmCallback.h): record pointers in registration order.
#include "vmservices/mvVmCallback.h"

#include "platform/vm/VmSections.h"

namespace {

struct Registry {
    const MvVmCallback* records[kMvVmCallbackSlots];
    int32_t count;
};

MIVREL_VM_BSS Registry g_callbacks;

} // namespace

int32_t mvVmCallback_registerFunction(const MvVmCallback* record)
{
    if (g_callbacks.count >= kMvVmCallbackSlots)
        return 0;
    g_callbacks.records[g_callbacks.count++] = record;
    return 1;
}

void mvVmCallback_reset() { g_callbacks.count = 0; }

int32_t mvVmCallback_count() { return g_callbacks.count; }

const MvVmCallback* mvVmCallback_at(int32_t index)
{
    return index >= 0 && index < g_callbacks.count ? g_callbacks.records[index] : nullptr;
}
