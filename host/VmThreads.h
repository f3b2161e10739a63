// The two threads of a MIDlet run and their start from the VM window thread: the command thread
// runs the control state machine on queue 3, the run thread runs the VM on queue 4. Both end on
// their own after one run (in test-harness mode the run thread stays for the process).
#pragma once

#include "platform/win/Types.h"
#include "wbx/src/kjava/TckMode.h"
#include "wbx/src/kjava/VmRequest.h"

constexpr int kVmThreadPriority = 3; // the normal priority of the handset's threads
constexpr DWORD kCommandReadyWaitMs = 1000;
constexpr DWORD kPreviousRunWaitMs = 5000;

// Waits (bounded) for the threads of an earlier run, then empties the queues and starts a new
// run thread: 1. VM window thread, before StartMidletThread or StartVmThreadForTck, which the
// caller leaves out on 0: the earlier run's threads outlived the wait, the start is refused and
// the manager is told of a run that ended before it had started.
int InitVmQueues();
void StartMidletThread(int suiteId, int midletIndex);
void StartVmThreadForTck(const char* url);

DWORD WINAPI VmCommandThread(LPVOID parameter);
DWORD WINAPI VmRunThread(LPVOID parameter);
// Run thread: 2 after a start request (the run is over), else the handler's result or 0.
int VmRequestDispatch(const VmRequest* request);

// The current run thread (the window suspends and resumes it) and command thread; may be null.
HANDLE GetVmRunThread();
HANDLE GetVmCommandThread();
// Waits for both threads of the current run to end: 1 when they did within timeoutMs.
int WaitForVmThreads(DWORD timeoutMs);
