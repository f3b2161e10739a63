// The VM-callback registry (see mvVmCallback.h): record pointers in registration order.
#include "vmservices/mvVmCallback.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvAppState.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvTime.h"
#include "vmservices/mvVm.h"

namespace {

struct Registry {
    // Pointers only, never copies: a record must outlive its registration, which lasts until the
    // reset.
    const MvVmCallback* records[kMvVmCallbackSlots];
    int32_t count;
};

MIVREL_VM_BSS Registry g_callbacks;

} // namespace

int32_t mvVmCallback_registerFunction(const MvVmCallback* record)
{
    if (g_callbacks.count >= kMvVmCallbackSlots)
        return 0;
    // A null record is accepted and uses up a slot; ToParts passes over it.
    g_callbacks.records[g_callbacks.count++] = record;
    return 1;
}

// Old pointers stay in the array, but neither mvVmCallback_at nor ToParts looks past the count.
void mvVmCallback_reset() { g_callbacks.count = 0; }

int32_t mvVmCallback_count() { return g_callbacks.count; }

const MvVmCallback* mvVmCallback_at(int32_t index)
{
    return index >= 0 && index < g_callbacks.count ? g_callbacks.records[index] : nullptr;
}

namespace {

// The count is read afresh after every call: a record registered by a callback is called too.
void ToParts(void (*MvVmCallback::*slot)())
{
    // One pass serves all four events, the member pointer picking the slot. A reset from within a
    // callback ends the pass, as the count is then 0.
    for (int32_t i = 0; i < g_callbacks.count; ++i) {
        if (const MvVmCallback* record = g_callbacks.records[i]; record && record->*slot)
            (record->*slot)();
    }
}

// Paint ready (10) has no internal code: it goes out as it is.
void ToHost(int32_t code, int32_t parameter, const char* name)
{
    mvLog_info("----- %s callback begin.\n", name);
    // Converting 10 would give 0, which mvVmCallback_sendToHost does not deliver.
    const int32_t event = code == kMvVmEventPaintReady ? code : mvVmCallback_convertEvents(code);
    mvVmCallback_sendToHost(mvVm_getVmId(), event, parameter);
    mvLog_info("----- %s callback end.\n", name);
}

} // namespace

int32_t mvVmCallback_convertEvents(int32_t code)
{
    if (code >= 1 && code <= 4)
        return code;
    if (code >= 11 && code <= 14)
        return code + 9;
    // 5 to 10 and everything outside 1..14 end here; the 0 keeps the event from the host.
    mvLog_error("mvVmCallback_convertEvents : Illegal parameter.\n");
    return 0;
}

void mvVmCallback_sendToHost(int32_t vmId, int32_t event, int32_t parameter)
{
    if (mvVmHostHandler handler = mvVm_getHostHandler(); handler && event > 0)
        handler(vmId, event, parameter);
}

void mvVmCallback_notifyStarted()
{
    ToHost(kMvVmEventStarted, 0, "MV_VMEVENT_VM_STARTED");
    ToParts(&MvVmCallback::onStarted);
}

void mvVmCallback_notifySuspended()
{
    ToParts(&MvVmCallback::onSuspended);
    ToHost(kMvVmEventSuspended, 0, "MV_VMEVENT_VM_SUSPENDED");
}

void mvVmCallback_notifyResumed()
{
    // Comes first so that the parts and the host already read the clock from its new base.
    mvTime_resync();
    ToParts(&MvVmCallback::onResumed);
    ToHost(kMvVmEventResumed, 0, "MV_VMEVENT_VM_RESUMED");
}

void mvVmCallback_notifyStopped(int32_t exitCode)
{
    // The parts are not given the exit code; it goes to the host alone, as the event's parameter.
    ToParts(&MvVmCallback::onStopped);
    ToHost(kMvVmEventStopped, exitCode, "MV_VMEVENT_VM_STOPPED");
}

void mvVmCallback_notifyPaintReady()
{
    ToHost(kMvVmEventPaintReady, 0, "VM QM_VMEVENT_VMPAINTREADY");
}

void mvVmCallback_notifyAppStarted() { ToHost(kMvAppEventStarted, 0, "APP QM_VMEVENT_APPSTARTED"); }

void mvVmCallback_notifyAppPaused()
{
    if (!mvAppState_isRunning())
        return;
    // Set before the run check, so a pause outside a run is still remembered though nobody is
    // told.
    mvAppState_setPaused(1);
    if (!mvVm_isInRun())
        return;
    ToHost(kMvAppEventPaused, 0, "APP QM_VMEVENT_APPPAUSED");
    if (mvAppState_isSelectorUsed())
        mvAppState_setPausedFromSelector(1);
    // The request bit is set before the post, so it is in place when the event is taken. Posts are
    // refused outside a run, which the check above has ruled out.
    mvAppState_changeBits(kMvAppPauseRequested, 1);
    mvProcessEvent_postPause(0);
}

void mvVmCallback_notifyAppResumed()
{
    // Cleared even outside a run; only the host's event depends on one.
    mvAppState_setPaused(0);
    if (mvVm_isInRun())
        ToHost(kMvAppEventResumed, 0, "APP QM_VMEVENT_APPRESUMED");
}

void mvVmCallback_notifyAppDestroyed()
{
    // Both flags are cleared before the host hears, so its handler sees the state already reset.
    // Unlike pause and resume, this does not ask whether a run is on.
    mvAppState_setResumeNotified(0);
    mvAppState_setPaused(0);
    ToHost(kMvAppEventDestroyed, 0, "APP QM_VMEVENT_APPDESTROYED");
}
