// The platform-resource list and its VM callbacks (see mvPlatformResource.h).
#include "vmservices/mvPlatformResource.h"

#include "platform/vm/VmCore.h"
#include "platform/vm/VmSections.h"
#include "vmservices/mvAppState.h"
#include "vmservices/mvConnection.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvVm.h"
#include "vmservices/mvVmCallback.h"
#include "wbx/src/kjava/HostLink.h"

namespace {

// Keeps a linked list of resource records and calls their suspend, resume or release functions
// when the VM changes state. Parts add records with mvPlatformResource_register; the callbacks
// handed to the VM then update the application state and walk the list in registration order.
// Records are linked in place, not copied, so each must stay in memory while it is listed.
struct ResourceList {
    mvPlatformResourceRecord* first;
    int32_t released;
};

MIVREL_VM_BSS ResourceList g_resources;

void Each(void (*mvPlatformResourceRecord::*slot)())
{
    for (mvPlatformResourceRecord* record = g_resources.first; record; record = record->next) {
        // A record may leave a slot null when it has nothing to do for that event.
        if (record->*slot)
            (record->*slot)();
    }
}

void OnStarted() { vmNoOp(); }

constexpr MvVmCallback kCallbacks { OnStarted, mvPlatformResource_onVmSuspended,
    mvPlatformResource_onVmResumed, mvPlatformResource_onVmStopped };

} // namespace

int32_t mvPlatformResource_register(mvPlatformResourceRecord* record)
{
    if (!record)
        return 0;
    // The walk ends at the null pointer to fill, be it the list head or the last record's next, so
    // an empty list needs no case of its own.
    mvPlatformResourceRecord** link = &g_resources.first;
    for (; *link; link = &(*link)->next) {
        if (*link == record)
            return 1;
    }
    record->next = nullptr;
    *link = record;
    return 1;
}

void mvPlatformResourceSuspend()
{
    mvLog_info("--------- mvPlatformResourceSuspend()\n");
    Each(&mvPlatformResourceRecord::suspend);
}

void mvPlatformResourceResume()
{
    mvLog_info("--------- mvPlatformResourceResume()\n");
    Each(&mvPlatformResourceRecord::resume);
}

void mvPlatformResource_releaseAll()
{
    if (g_resources.released)
        return;
    // Set before the walk, so a release function that gets back here returns at once.
    g_resources.released = 1;
    Each(&mvPlatformResourceRecord::release);
}

void mvPlatformResource_registerCallbacks()
{
    if (!mvVmCallback_registerFunction(&kCallbacks))
        mvLog_error("ERROR: mvVmCallback_registerFunction.\n");
}

void mvPlatformResource_onVmSuspended()
{
    mvAppState_setVmSuspended(1);
    mvAppState_setPauseRequested(0);
    mvPlatformResourceSuspend();
}

void mvPlatformResource_onVmResumed()
{
    mvAppState_setVmSuspended(0);
    mvPlatformResourceResume();
}

void mvPlatformResource_onVmStopped()
{
    // The next MIDlet's bar starts without the labels of this one.
    HostClearSoftKeyLabels();
    // The labels above are cleared even outside a run; the steps below are for a run only.
    if (!mvVm_isInRun())
        return;
    mvRms_closeAllOpenFiles();
    mvAppState_setPauseRequested(0);
    mvPlatformResource_releaseAll();
}
