// The VM-callback registry (see mvVmCallback.h): record pointers in registration order.
#include "vmservices/mvVmCallback.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvVm.h"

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

namespace {

void ToParts(void (*MvVmCallback::*slot)())
{
    for (int32_t i = 0; i < g_callbacks.count; ++i) {
        if (const MvVmCallback* record = g_callbacks.records[i]; record && record->*slot)
            (record->*slot)();
    }
}

void ToHost(int32_t event, int32_t parameter)
{
    if (mvVmHostHandler handler = mvVm_getHostHandler())
        handler(mvVm_getVmId(), event, parameter);
}

} // namespace

void mvVmCallback_notifyStarted()
{
    ToHost(kMvVmEventStarted, 0);
    ToParts(&MvVmCallback::onStarted);
}

void mvVmCallback_notifySuspended()
{
    ToParts(&MvVmCallback::onSuspended);
    ToHost(kMvVmEventSuspended, 0);
}

void mvVmCallback_notifyResumed()
{
    ToParts(&MvVmCallback::onResumed);
    ToHost(kMvVmEventResumed, 0);
}

void mvVmCallback_notifyStopped(int32_t exitCode)
{
    ToParts(&MvVmCallback::onStopped);
    ToHost(kMvVmEventStopped, exitCode);
}
