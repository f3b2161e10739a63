// The VM command thread and the VM run thread of a MIDlet run, and their start from the VM
// window thread. The handles of a run's threads are kept until the next start has seen both
// end, so a finishing run can never reset the control record of the next one.
#include "host/VmThreads.h"

#include "host/VmRunner.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Windows.h"
#include "platform/win/Winsock.h"
#include "qzc/src/SuiteStoreLink.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"
#include "wbx/mivrel_sock/PortServices.h"
#include "wbx/src/kjava/AmsWindow.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/VmQueues.h"
#include "wbx/src/kjava/mivreled_tck.h"
#include "wbx/src/kjava_ve.h"

#include <atomic>
#include <mutex>

namespace {

// Process-wide. The handles are changed on the VM window thread only; the lock lets other
// threads read them.
struct VmThreadState {
    std::mutex lock;
    HANDLE runThread = nullptr;
    HANDLE commandThread = nullptr;
    // One ready event for the process: a command thread that starts late may still set it.
    HANDLE readyEvent = nullptr;
};

VmThreadState& Threads() { return platform::win::Module<VmThreadState>(); }

// 1 when the thread has ended (or there is none) within the time left until the deadline.
int WaitThreadEnd(HANDLE thread, DWORD deadline)
{
    if (!thread)
        return 1;
    DWORD now = GetTickCount();
    DWORD leftMs = static_cast<int32_t>(deadline - now) > 0 ? deadline - now : 0;
    // Only a thread still running holds the start up; a handle that can no longer be waited on
    // names no thread.
    return WaitForSingleObject(thread, leftMs) == WAIT_TIMEOUT ? 0 : 1;
}

void CloseThreadHandle(HANDLE& thread)
{
    if (thread)
        CloseHandle(thread);
    thread = nullptr;
}

// Created suspended, given the normal priority, then let run; null when it cannot be created.
HANDLE StartVmThread(LPTHREAD_START_ROUTINE entry, LPVOID parameter)
{
    HANDLE thread = CreateThread(nullptr, 0, entry, parameter, CREATE_SUSPENDED, nullptr);
    if (thread) {
        SetThreadPriority(thread, kVmThreadPriority);
        ResumeThread(thread);
    }
    return thread;
}

void StartCommandThread()
{
    VmThreadState& state = Threads();
    HANDLE ready = nullptr;
    {
        std::lock_guard guard(state.lock);
        if (!state.readyEvent)
            state.readyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ready = state.readyEvent;
    }
    ResetEvent(ready);
    HANDLE thread = StartVmThread(VmCommandThread, ready);
    {
        std::lock_guard guard(state.lock);
        CloseThreadHandle(state.commandThread);
        state.commandThread = thread;
    }
    // A late thread is no error: a request posted before it runs waits in queue 3.
    WaitForSingleObject(ready, kCommandReadyWaitMs);
}

int CommandLoop()
{
    for (;;) {
        zvo_waitQueue(kCommandQueue);
        VmQueueMsg* message = nullptr;
        zvo_waitMsg(kCommandQueue, &message);
        if (!message)
            continue;
        int result = 0;
        if (message->kind == VMMSG_REQUEST)
            result = kjava_ve_handleRequest(&message->request);
        else if (message->kind == VMMSG_TIMER)
            kjava_ve_onTimer(message->timer.timerId, message->timer.generation);
        zvo_freeMsg(message);
        if (result == 2)
            return 0;
    }
}

int RunLoop()
{
    for (;;) {
        zvo_waitQueue(kRunQueue);
        VmQueueMsg* message = nullptr;
        zvo_waitMsg(kRunQueue, &message);
        if (!message)
            continue;
        int result = 0;
        if (message->kind == VMMSG_REQUEST)
            result = VmRequestDispatch(&message->request);
        zvo_freeMsg(message);
        if (result == 2 && !IsTckMode())
            return 0;
    }
}

} // namespace

int InitVmQueues()
{
    InitGfsPhysicalRoots();
    ClearMidletFlags();
    VmThreadState& state = Threads();
    HANDLE oldCommand = nullptr;
    HANDLE oldRun = nullptr;
    {
        std::lock_guard guard(state.lock);
        oldCommand = state.commandThread;
        oldRun = state.runThread;
    }
    // The previous run's threads still use the queues: replacing them under a live command
    // thread would let the old run end the new one, so the start is refused instead.
    DWORD deadline = GetTickCount() + kPreviousRunWaitMs;
    if (!WaitThreadEnd(oldCommand, deadline) || !WaitThreadEnd(oldRun, deadline)) {
        TraceA(kTraceError, "InitVmQueues", __LINE__, 1, 1,
            "the threads of the previous run did not end within %d ms, the start is refused",
            static_cast<int>(kPreviousRunWaitMs));
        PostToAms(VM_NOTIFY_STOP_MIDLET, static_cast<WPARAM>(VM_END_CODE_OK),
            VM_STOP_SHOW_LIST | VM_STOP_NOT_STARTED);
        return 0;
    }
    ResetVmQueues();
    WSADATA data {};
    WSAStartup(MAKEWORD(1, 1), &data);
    qzms_init(0);
    HANDLE thread = StartVmThread(VmRunThread, nullptr);
    std::lock_guard guard(state.lock);
    CloseThreadHandle(state.commandThread);
    CloseThreadHandle(state.runThread);
    state.runThread = thread;
    return 1;
}

void StartMidletThread(int suiteId, int midletIndex)
{
    StartCommandThread();
    qzms_midlet_launch(suiteId, midletIndex, kjava_ve_stateCallback);
}

void StartVmThreadForTck(const char* url)
{
    StartCommandThread();
    mvtckRequest(url);
}

DWORD WINAPI VmCommandThread(LPVOID parameter)
{
    kjava_ve_reset();
    SetEvent(static_cast<HANDLE>(parameter));
    CatchAtEdge("VmCommandThread", [] { CommandLoop(); });
    kjava_ve_reset();
    return 0;
}

DWORD WINAPI VmRunThread(LPVOID)
{
    CatchAtEdge("VmRunThread", [] { RunLoop(); });
    return 0;
}

int VmRequestDispatch(const VmRequest* request)
{
    switch (request->code) {
    case VMREQ_START:
        if (CheckVmMemory() != -1) {
            if (PortLayer_Start())
                kjava_ve_runVm(request);
            PortLayer_Stop();
            ReleaseVmMemory();
        }
        zvo_postCode(kTargetCommandThread, VMREQ_VM_ENDED);
        return 2;
    case VMREQ_HTTP:
        return mvhttpRequest(request);
    case VMREQ_TCK:
        return tck_handleRequest(request);
    default:
        return 0;
    }
}

HANDLE GetVmRunThread()
{
    std::lock_guard guard(Threads().lock);
    return Threads().runThread;
}

HANDLE GetVmCommandThread()
{
    std::lock_guard guard(Threads().lock);
    return Threads().commandThread;
}

int WaitForVmThreads(DWORD timeoutMs)
{
    DWORD deadline = GetTickCount() + timeoutMs;
    return WaitThreadEnd(GetVmCommandThread(), deadline)
            && WaitThreadEnd(GetVmRunThread(), deadline)
        ? 1
        : 0;
}

namespace {

// The handles belong to the device root that ends with a test: the next test starts without
// them, and without waiting for threads of a run it did not start.
void ResetVmThreadsForTests()
{
    VmThreadState& state = Threads();
    std::lock_guard guard(state.lock);
    CloseThreadHandle(state.commandThread);
    CloseThreadHandle(state.runThread);
    CloseThreadHandle(state.readyEvent);
}

} // namespace
MIVREL_TEST_RESET(Host, ResetVmThreadsForTests);
