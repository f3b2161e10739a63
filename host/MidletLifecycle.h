// The VM window's handlers of a MIDlet's life cycle, entries of its message map: start, suspend,
// resume, stop and kill, the end of a run and the start that waited for it, the manager's
// queries and the uncaught-exception box. They keep the life-cycle record; the VM threads do
// the work. Window thread, except where a function says otherwise.
//
// Every move of the state is made by MoveTo, which traces it; the handler behind each arrow:
//   Stop          --OnVmCmdStartMidlet-->        BeforeRun
//   BeforeRun     --VmWnd_OnMidletStarted-->     Run
//   Run           --VmWnd_OnSuspendMidlet-->     BeforeSuspend, or Suspend while the VM has
//                                                not reached the MIDlet (its run thread held)
//   BeforeSuspend --NotifyAmsMidletSuspended-->  Suspend
//   Suspend       --OnVmCmdResumeMidlet-->       BeforeResume
//   BeforeResume  --VmWnd_OnMidletResumed-->     Run
//   any but Stop  --VmWnd_OnStopMidlet-->        BeforeStop
//   any           --VmWnd_OnMidletStopped-->     Stop;  BeforeRun --a refused start--> Stop
// Only Stop follows BeforeStop, so the stop guard always ends a MIDlet that does not stop. A start
// in any state but Stop is the pending start: the MIDlet present is stopped (unless its stop is
// already under way) and the new one starts when its run has ended.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "qzc/src/SuiteRecord.h"

#include <atomic>
#include <cstdint>
#include <string>

// The stop guard: a MIDlet that has not ended this long after a stop request is ended by force.
constexpr UINT kStopGuardMs = 2000;
// The pause the suite store's control call allows the MIDlet.
constexpr int32_t kSuspendTimeoutMs = 10000;

// The window's life-cycle state, with the numbers VmWnd_GetState and the traces give.
enum class VmState : int32_t {
    Stop = 0,
    Run = 1,
    Suspend = 2,
    BeforeRun = 3,
    BeforeResume = 4,
    BeforeSuspend = 5,
    BeforeStop = 6,
};

// The life cycle of the window's MIDlet. Only the handlers of MidletLifecycle.cpp write it; the
// state is also read on the run thread and the registry's watcher thread.
struct LifecycleRecord {
    std::atomic<VmState> state { VmState::Stop };
    DWORD stopFlags = 0;
    int32_t endCode = 0;
    // The MIDlet of the last start that went on, and the suite the window copied for it.
    uint16_t runningSuiteListIndex = 0;
    uint16_t runningMidletIndex = 0;
    SuiteRecord runningSuite {};
    // A start that waits for the end of the run present.
    bool pendingStart = false;
    uint16_t pendingSuiteListIndex = 0;
    uint16_t pendingMidletIndex = 0;
    LPARAM pendingParameter = 0;
    // A command line handed to the window again at the end of the run present (an alarm's).
    std::u16string startAfterRun;
    bool launched = false; // the suite store was opened for a run
    bool runThreadSuspended = false; // held before the VM reached the MIDlet
    UINT_PTR stopGuardTimer = 0; // the thread timer of a stop request, 0 when none
};

const LifecycleRecord& Lifecycle();
// Any thread.
VmState CurrentVmState();
// "STOP", "RUN", ... as the traces name them.
const char* VmStateName(VmState state);
// The host quits when the MIDlet now starting or running ends (stop flag VM_STOP_QUIT_HOST);
// `only` makes it the one flag, as the test harness's run wants.
void QuitHostAfterRun(bool only = false);
// The line is dispatched again once the run present has ended (the last such line wins).
void DispatchAfterRun(const std::u16string& commandLine);
// Tests: the record, to put the window into a state.
LifecycleRecord& LifecycleForTests();
void SetVmStateForTests(VmState state);

// Strings of the language module.
constexpr UINT kStrExceptionNoClassDef = 2526;
constexpr UINT kStrExceptionOutOfMemory = 2525;
constexpr UINT kStrExceptionIllegalState = 2528;
constexpr UINT kStrExceptionOther = 2529; // %s: the console line

LRESULT OnVmCmdStartMidlet(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnMidletStarted(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnSuspendMidlet(UINT message, WPARAM wParam, LPARAM lParam);
// VM_NOTIFY_SUSPEND_MIDLET, posted by the state callback when the VM reports the pause: the
// window's state is "suspended", the manager is told and deferred resumes are released.
LRESULT NotifyAmsMidletSuspended(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnVmCmdResumeMidlet(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnMidletResumed(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnStopMidlet(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnMidletStopped(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnKillVmProcess(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_GetState(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnSetAmsWindow(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnGetRunningSuiteName(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnGetRunningSuiteInfo(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnVmPaintReady(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT OnVmNotifyAppStarted(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_OnExceptionHandle(UINT message, WPARAM wParam, LPARAM lParam);
void CALLBACK StopGuardTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

// The suite the window copied in at the last start that went on (the key table and the
// manager's queries read it; a run takes its suite and trust from its own request).
const SuiteRecord* GetRunningSuiteRecord();

// The suspend-allowed word: while 0, VM_CMD_SUSPEND_MIDLET is ignored (the host's own modal
// boxes, and the ports around system dialogs). Any thread; returns the value before.
int32_t SetSuspendAllowed(int32_t allowed);
int32_t IsSuspendAllowed();

// The console line of the last uncaught exception, kept by PostExceptionText.
void SetExceptionText(const char16_t* line);

// Stops and forgets the stop guard; the end of a run and every new guard do it first.
void KillStopGuardTimer();
void DestroyChildWindows();
