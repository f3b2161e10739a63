// The VM window's handlers of a MIDlet's life cycle, entries of its message map: start, suspend,
// resume, stop and kill, the end of a run and the start that waited for it, the manager's
// queries and the uncaught-exception box. They keep the window state; the VM threads do the
// work. Window thread, except where a function says otherwise.
//
//   STOP 0 --start--> BF_RUN 3 --started--> RUN 1 --suspend--> BF_SUSPEND 5 --paused--> SUSPEND 2
//   1 --suspend before the MIDlet runs--> 2;  2 --resume--> BF_RESUME 4 --resumed--> 1
//   any but 0 --stop--> BF_STOP 6;  any --end of the run--> 0
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"
#include "qzc/src/SuiteRecord.h"

#include <cstdint>

// The stop guard: a MIDlet that has not ended this long after a stop request is ended by force.
constexpr UINT kStopGuardMs = 2000;
// The pause the suite store's control call allows the MIDlet.
constexpr int32_t kSuspendTimeoutMs = 10000;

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

// The suite the window copied in at the last start (the runner reads its trust).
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
