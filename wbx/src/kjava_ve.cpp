// The VM control state machine (command thread), the VM event handler (VM thread), the state
// callback of a normal start and the link to the manager's window.
#include "wbx/src/kjava_ve.h"

#include "platform/user/User.h"
#include "platform/win/ModuleState.h"
#include "utils/TraceLog.h"
#include "vmservices/AmVmApi.h"
#include "wbx/src/kjava/HostLink.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/QZTimer.h"
#include "wbx/src/kjava/VmQueues.h"
#include "wbx/src/kjava/mivreled_tck.h"

#include <atomic>
#include <cstring>

namespace {

// Process-wide. The control record is touched by the command thread only (and by tests that
// drive the machine directly); the words below it are read by other threads.
struct VeState {
    // All zero is a valid start: KVE_IDLE, no guard pending and no stop kept.
    KveControl control {};
    std::atomic<int> lastVmEvent { 0 };
    std::atomic<int> paused { 0 };
    std::atomic<int> running { 0 };
};

VeState& Ve() { return platform::win::Module<VeState>(); }

KveControl& Control() { return Ve().control; }

void Callback(int32_t code)
{
    // The pointer is read once into a local, so a change between the test and the call cannot make
    // it null.
    if (const KveStateCallback callback = kjava_ve_getStateCallback())
        callback(code);
}

void Reply(uint32_t code)
{
    // The record's single reply slot is used again for every answer and is cleared first, so no
    // data of an earlier answer, such as a copied start request, goes out with this one. The
    // command origin is what kjava_ve_waitReply looks for.
    VmRequest& reply = Control().reply;
    std::memset(&reply, 0, sizeof reply);
    reply.origin = VMREQ_ORIGIN_COMMAND;
    reply.code = code;
    zvo_postMsg(kTargetRunThread, &reply);
}

// A guard timer acts only for the arming it remembers here.
void ArmGuard(int timerId, UINT elapseMs)
{
    KveControl& control = Control();
    control.pending[timerId] = 1;
    control.armed[timerId] = QZTimerArm(elapseMs, timerId);
}

// The timer itself is not cancelled. Its expiry may still arrive, and kjava_ve_onTimer then drops
// it because nothing is pending.
void ClearGuard(int timerId)
{
    Control().pending[timerId] = 0;
    Control().armed[timerId] = 0;
}

// The guard is armed before the application is asked to end. If neither APPDESTROYED nor the end
// of the run clears it within 3000 ms, its expiry kills the VM.
void StartDestroy()
{
    Control().state = KVE_DESTROYING;
    ArmGuard(kDestroyTimerId, kDestroyTimeoutMs);
    AmVmDestroyApp(kHostVmId);
}

int ForwardStart(const VmRequest* request)
{
    // The state stays KVE_IDLE until VMSTARTED arrives. This flag tells that waiting time from
    // true idleness, so a stop in between is kept and not refused.
    Control().startForwarded = 1;
    Control().stopAsked = 0;
    VmRequest& reply = Control().reply;
    std::memset(&reply, 0, sizeof reply);
    std::memcpy(reply.data, request->data, sizeof reply.data);
    reply.origin = VMREQ_ORIGIN_COMMAND;
    reply.code = VMREQ_START;
    zvo_postMsg(kTargetRunThread, &reply);
    return 1;
}

int StartPause(const VmRequest* request)
{
    // The request brings its own limit in word 0, and 0 selects the default: 0 becomes 2000 ms,
    // 5000 stays 5000.
    uint32_t timeoutMs = VmRequestWord(*request, 0);
    if (timeoutMs == 0)
        timeoutMs = kDefaultPauseTimeoutMs;
    Control().state = KVE_PAUSING;
    ArmGuard(kPauseTimerId, timeoutMs);
    AmVmPauseApp(kHostVmId);
    return 1;
}

int OnVmEnded()
{
    // No guard outlives its run, also when the command thread stays for the next one.
    ClearGuard(kPauseTimerId);
    ClearGuard(kDestroyTimerId);
    Control().state = KVE_IDLE;
    Control().startForwarded = 0;
    Control().stopAsked = 0;
    Callback(KVE_CB_ENDED);
    // 2 ends the command thread. An active harness sequence gets 1, since it needs the thread for
    // its next run.
    return tck_isSequenceActive() ? 1 : 2;
}

// A stop kept while the VM could not take it, now that it can.
void TakeKeptStop()
{
    KveControl& control = Control();
    if (!control.stopAsked)
        return;
    // Cleared before acting, so a kept stop is carried out once.
    control.stopAsked = 0;
    // A suspended VM has its thread parked in kve_VMEventHandler. It must be let go first; its
    // RELEASED then starts the destroy.
    if (control.state == KVE_VM_SUSPENDED)
        Reply(VMREQ_STOP);
    else
        StartDestroy();
}

int OnHttp(const VmRequest* request)
{
    int tckState = tck_getState();
    if (tckState != 2 && tckState != 4)
        return 0;
    tck_step(request);
    // Read again, because the step may have moved the sequence on. The step's own result is
    // ignored here; only the new state decides whether the command thread ends.
    tckState = tck_getState();
    return tckState == 8 || tckState == 9 ? 2 : 0;
}

} // namespace

void kjava_ve_reset()
{
    KveControl& control = Control();
    std::memset(&control, 0, sizeof control);
    // The callback is stored apart from the record, so clearing the record does not remove it. The
    // MIDlet flags and the last event are left alone.
    kjava_ve_setStateCallback(nullptr);
}

KveControl kjava_ve_getControl()
{
    KveControl control = Control();
    // The machine keeps the callback in its own store, so the field is filled in only for this
    // copy.
    control.callback = kjava_ve_getStateCallback();
    return control;
}

int kjava_ve_handleRequest(const VmRequest* request)
{
    // The state at entry decides what a request may do. One that does not fit it returns 0 and
    // changes nothing.
    int state = Control().state;
    switch (request->code) {
    case VMREQ_START:
        return state == KVE_IDLE ? ForwardStart(request) : 0;
    case VMREQ_PAUSE:
        return state == KVE_APP_RUNNING ? StartPause(request) : 0;
    case VMREQ_RESUME:
        if (state != KVE_VM_SUSPENDED)
            return 0;
        // Resuming takes three steps: this reply frees the parked VM thread, its RELEASED leads to
        // AmVmResumeApp, and VMRESUMED finally sets KVE_APP_RUNNING.
        Control().state = KVE_RESUMING;
        Reply(VMREQ_RESUME);
        return 1;
    case VMREQ_STOP:
        if (state == KVE_VM_STARTED || state == KVE_APP_RUNNING) {
            StartDestroy();
            return 1;
        }
        if (state == KVE_VM_SUSPENDED) {
            Reply(VMREQ_STOP); // the released VM thread answers RELEASED, which destroys
            return 1;
        }
        if ((state == KVE_IDLE && Control().startForwarded) || state == KVE_PAUSING
            || state == KVE_RESUMING) {
            // The VM cannot take it yet: dropped, the MIDlet would run on after its stop.
            Control().stopAsked = 1;
            return 1;
        }
        return 0;
    case VMREQ_VM_EVENT:
        return kjava_ve_onVmNotification(request);
    case VMREQ_RELEASED:
        // The VM thread sends the same RELEASED after a resume and after a stop. Only the state
        // tells them apart, which is why a stop in KVE_VM_SUSPENDED must not change the state when
        // it replies.
        if (state == KVE_RESUMING) {
            AmVmResumeApp(kHostVmId);
            return 1;
        }
        if (state == KVE_VM_SUSPENDED) {
            StartDestroy();
            return 1;
        }
        return 0;
    case VMREQ_VM_ENDED:
        return OnVmEnded();
    case VMREQ_HTTP:
        return OnHttp(request);
    case VMREQ_TCK:
        return tck_step(request);
    default:
        return 0;
    }
}

int kjava_ve_onVmNotification(const VmRequest* request)
{
    uint32_t event = request->data[0];
    KveControl& control = Control();
    switch (static_cast<int>(event)) {
    case QM_VMEVENT_VMSTARTED:
        control.state = KVE_VM_STARTED;
        TakeKeptStop();
        break;
    case QM_VMEVENT_VMSUSPENDED:
        control.state = KVE_VM_SUSPENDED;
        Callback(KVE_CB_PAUSED);
        // The acknowledgement must go out before a kept stop. The VM thread's first wait takes any
        // command reply; a STOP sent first would be used up there, and the parking loop would then
        // ignore the ACK and go on waiting.
        Reply(VMREQ_ACK);
        TakeKeptStop();
        break;
    case QM_VMEVENT_VMRESUMED:
        control.state = KVE_APP_RUNNING;
        Callback(KVE_CB_RUNNING);
        Reply(VMREQ_ACK);
        TakeKeptStop();
        break;
    case QM_VMEVENT_VMSTOPPED:
        control.state = KVE_VM_STOPPED;
        break;
    case QM_VMEVENT_VMPAINTREADY:
        Reply(VMREQ_ACK);
        Callback(KVE_CB_STARTED);
        break;
    case QM_VMEVENT_APPSTARTED:
        control.state = KVE_APP_RUNNING;
        Callback(KVE_CB_RUNNING);
        TakeKeptStop();
        break;
    case QM_VMEVENT_APPPAUSED:
        // Only the guard ends here. The state remains KVE_PAUSING until VMSUSPENDED, so a stop
        // arriving in between is still kept.
        ClearGuard(kPauseTimerId);
        Reply(VMREQ_ACK);
        break;
    case QM_VMEVENT_APPRESUMED:
        break;
    case QM_VMEVENT_APPDESTROYED:
        // The application has answered in time. The state moves on only with VMSTOPPED.
        ClearGuard(kDestroyTimerId);
        break;
    default:
        return 0;
    }
    return 1;
}

int kjava_ve_onTimer(int timerId, uint32_t generation)
{
    // Checked first, because the id is used as an index into the arrays below.
    if (timerId != kPauseTimerId && timerId != kDestroyTimerId)
        return 0;
    KveControl& control = Control();
    // An expiry of an earlier arming (a pause long answered, a run long over) never kills.
    if (!control.pending[timerId] || generation == 0 || control.armed[timerId] != generation)
        return 0;
    control.state = KVE_KILLING;
    // Forgetting the generation keeps a repeated expiry from killing again. For example, after an
    // arming with generation 7 an expiry of 7 kills once; a second 7, or an older 6, returns 0.
    control.armed[timerId] = 0;
    AmVmKill(kHostVmId);
    return 1;
}

void kjava_ve_waitReply()
{
    VmRequest* reply = nullptr;
    // Replies of another origin are thrown away, while any code from the command thread ends the
    // wait.
    do
        zvo_waitVmReply(&reply);
    while (reply->origin != VMREQ_ORIGIN_COMMAND);
}

void kve_VMEventHandler(int32_t, int32_t eventType, int32_t)
{
    // Runs on the VM thread and hands the event to the command thread. For VMPAINTREADY,
    // VMRESUMED, APPPAUSED and VMSUSPENDED it blocks until the machine has answered, so the
    // machine must reply to each of these or the VM hangs.
    Ve().lastVmEvent = eventType;
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[kve_VMEventHandler] vmEventType = %s\n",
        VmEventTypeName(eventType));
    VmRequest request {};
    request.origin = VMREQ_ORIGIN_VM;
    request.code = VMREQ_VM_EVENT;
    // One byte is enough, as the largest event code is 23; kjava_ve_onVmNotification reads the
    // same byte.
    request.data[0] = static_cast<uint8_t>(eventType);
    switch (eventType) {
    case QM_VMEVENT_VMSTARTED:
    case QM_VMEVENT_VMSTOPPED:
    case QM_VMEVENT_APPRESUMED:
        zvo_postMsg(kTargetCommandThread, &request);
        break;
    case QM_VMEVENT_APPSTARTED:
        zvo_postMsg(kTargetCommandThread, &request);
        HostPostToVmWindow(VM_NOTIFY_APPSTARTED, 0, 0);
        break;
    case QM_VMEVENT_APPDESTROYED:
        HostPostToVmWindow(VM_NOTIFY_APPDESTORYED, 0, 0);
        zvo_postMsg(kTargetCommandThread, &request);
        break;
    case QM_VMEVENT_VMPAINTREADY:
        HostPostToVmWindow(VM_NOTIFY_VMPAINTREADY, 0, 0);
        zvo_postMsg(kTargetCommandThread, &request);
        kjava_ve_waitReply();
        break;
    case QM_VMEVENT_VMRESUMED:
    case QM_VMEVENT_APPPAUSED:
        zvo_postMsg(kTargetCommandThread, &request);
        kjava_ve_waitReply();
        break;
    case QM_VMEVENT_VMSUSPENDED: {
        zvo_postMsg(kTargetCommandThread, &request);
        kjava_ve_waitReply();
        // Parked: the VM stays here until the command thread releases it.
        VmRequest* reply = nullptr;
        for (;;) {
            if (zvo_waitVmReply(&reply) && reply->origin == VMREQ_ORIGIN_COMMAND
                && (reply->code == VMREQ_RESUME || reply->code == VMREQ_STOP))
                break;
        }
        // Sent only after the loop has ended, so the command thread asks for the resume or destroy
        // when this thread no longer waits for replies.
        zvo_postCode(kTargetCommandThread, VMREQ_RELEASED);
        break;
    }
    default:
        break;
    }
}

int kve_getLastVmEvent() { return Ve().lastVmEvent; }

const char* VmEventTypeName(int eventType)
{
    switch (eventType) {
    case QM_VMEVENT_VMSTARTED:
        return "QM_VMEVENT_VMSTARTED";
    case QM_VMEVENT_VMSUSPENDED:
        return "QM_VMEVENT_VMSUSPENDED";
    case QM_VMEVENT_VMRESUMED:
        return "QM_VMEVENT_VMRESUMED";
    case QM_VMEVENT_VMSTOPPED:
        return "QM_VMEVENT_VMSTOPPED";
    case QM_VMEVENT_VMPAINTREADY:
        return "QM_VMEVENT_VMPAINTREADY";
    case QM_VMEVENT_APPSTARTED:
        return "QM_VMEVENT_APPSTARTED";
    case QM_VMEVENT_APPPAUSED:
        return "QM_VMEVENT_APPPAUSED";
    case QM_VMEVENT_APPRESUMED:
        return "QM_VMEVENT_APPRESUMED";
    case QM_VMEVENT_APPDESTROYED:
        return "QM_VMEVENT_APPDESTROYED";
    default:
        return "unknown QMVmEventType";
    }
}

void kjava_ve_stateCallback(int32_t code)
{
    VeState& ve = Ve();
    switch (code) {
    case KVE_CB_RUNNING:
        ve.running = 1;
        // The exchange reads and clears the flag in one step. The first start was not paused and
        // posts no resume; only a return from a pause does.
        if (ve.paused.exchange(0))
            HostPostToVmWindow(VM_NOTIFY_RESUME_MIDLET, 0, 0);
        break;
    case KVE_CB_PAUSED:
        ve.paused = 1;
        // Posted, so the window's suspend handler runs on the window thread.
        HostPostToVmWindow(VM_NOTIFY_SUSPEND_MIDLET, 0, 0);
        break;
    case KVE_CB_ENDED:
        ve.running = 0;
        ve.paused = 0;
        HostPostToVmWindow(VM_NOTIFY_STOP_MIDLET, 0, 0);
        break;
    case KVE_CB_STARTED:
        ve.running = 1;
        // A paint-ready report during a pause does not tell the window to start.
        if (!ve.paused)
            HostPostToVmWindow(VM_NOTIFY_START_MIDLET, 0, 0);
        break;
    default:
        break;
    }
}

int IsMidletPaused() { return Ve().paused; }

void MarkMidletRunning(int running) { Ve().running = running ? 1 : 0; }

int IsMidletMarkedRunning() { return Ve().running; }

void ClearMidletFlags()
{
    Ve().paused = 0;
    Ve().running = 0;
}

void ResetVeLinksForTests()
{
    // The control record and the callback are not touched; kjava_ve_reset clears those.
    SetAmsWindow(nullptr);
    Ve().lastVmEvent = 0;
    ClearMidletFlags();
}
MIVREL_TEST_RESET(Host, ResetVeLinksForTests);

int IsMidletRunning(int suiteListIndex, int midletIndex)
{
    // Starting at -1 keeps index 0 from matching if the host call leaves the ids unset. Both ids
    // must match.
    int runningSuite = -1;
    int runningMidlet = -1;
    HostGetRunningMidletIds(&runningSuite, &runningMidlet);
    return runningSuite == suiteListIndex && runningMidlet == midletIndex ? 1 : 0;
}
