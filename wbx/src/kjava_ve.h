// The VM control state machine: keeps one MIDlet run in step between the VM window (start,
// pause, resume, stop requests through queue 3), the VM on the run thread (its life-cycle events
// through kve_VMEventHandler) and the application manager (window messages). The machine runs
// on the VM command thread only, so the control record takes no lock.
//
//   IDLE 0 --START fwd--> (VMSTARTED) 1 --APPSTARTED--> APP_RUNNING 6
//   6 --PAUSE--> PAUSING 7 --VMSUSPENDED--> SUSPENDED 2 --RESUME--> RESUMING 3 --VMRESUMED--> 6
//   1/6 --STOP--> DESTROYING 8 --VMSTOPPED--> VM_STOPPED 5 --VM_ENDED--> 0
//   2 --STOP, RELEASED--> 8;  7/8 --guard expired--> KILLING 4
// A STOP while the VM is starting (0 after the start), pausing (7) or resuming (3) is kept and
// carried out when the machine reaches 1, 2 or 6.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "wbx/src/kjava/AmsWindow.h"
#include "wbx/src/kjava/VmRequest.h"
#include "wbx/src/kjava/kjava_ve_callback.h"

#include <cstdint>

constexpr int KVE_IDLE = 0;
constexpr int KVE_VM_STARTED = 1;
constexpr int KVE_VM_SUSPENDED = 2;
constexpr int KVE_RESUMING = 3;
constexpr int KVE_KILLING = 4;
constexpr int KVE_VM_STOPPED = 5;
constexpr int KVE_APP_RUNNING = 6;
constexpr int KVE_PAUSING = 7;
constexpr int KVE_DESTROYING = 8;

// VM life-cycle events as the services layer reports them.
constexpr int QM_VMEVENT_VMSTARTED = 1;
constexpr int QM_VMEVENT_VMSUSPENDED = 2;
constexpr int QM_VMEVENT_VMRESUMED = 3;
constexpr int QM_VMEVENT_VMSTOPPED = 4;
constexpr int QM_VMEVENT_VMPAINTREADY = 10;
constexpr int QM_VMEVENT_APPSTARTED = 20;
constexpr int QM_VMEVENT_APPPAUSED = 21;
constexpr int QM_VMEVENT_APPRESUMED = 22;
constexpr int QM_VMEVENT_APPDESTROYED = 23;

// State callback codes.
constexpr int KVE_CB_RUNNING = 1;
constexpr int KVE_CB_PAUSED = 2;
constexpr int KVE_CB_ENDED = 3;
constexpr int KVE_CB_STARTED = 4;

constexpr int kPendingPause = 1;
constexpr int kPendingDestroy = 2;
constexpr uint32_t kDefaultPauseTimeoutMs = 2000;
constexpr uint32_t kDestroyTimeoutMs = 3000;

// The control record. armed[] holds the generation of the guard timer that may still act for a
// timer id; an expiry of any other generation is stale.
struct KveControl {
    int32_t state;
    KveStateCallback callback;
    int32_t pending[4];
    uint32_t armed[3];
    VmRequest reply;
    int32_t startForwarded; // the run's start went to the run thread
    int32_t stopAsked; // a stop came before the VM could take it
};

void kjava_ve_reset();
// 0 not handled, 1 handled, 2 the command thread must end.
int kjava_ve_handleRequest(const VmRequest* request);
int kjava_ve_onVmNotification(const VmRequest* request);
// 1 when the expiry still guarded a pending pause or destroy and the VM was killed, else 0.
int kjava_ve_onTimer(int timerId, uint32_t generation);
// Reads the control record; for the VM window's diagnostics and the tests.
KveControl kjava_ve_getControl();

// The host's VM event handler, called on the VM thread.
void kve_VMEventHandler(int32_t vmId, int32_t eventType, int32_t parameter);
void kjava_ve_waitReply();
int kve_getLastVmEvent();
const char* VmEventTypeName(int eventType);

// The state callback of a normal start, and the MIDlet flags it keeps for the VM window.
void kjava_ve_stateCallback(int32_t code);
int IsMidletPaused();
int IsMidletMarkedRunning();
// The test harness marks its MIDlet running and ended itself.
void MarkMidletRunning(int running);
void ClearMidletFlags();

// Forgets the cached manager window and the last VM event.
void ResetVeLinksForTests();

int IsMidletRunning(int suiteListIndex, int midletIndex);
