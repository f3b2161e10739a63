/*
 * Stands in for the VM runner, the VM window, the suite store and the network port, and records
 * calls by name so that tests can check what the host asked for. The stubs and the port_stubs
 * functions share one StubState: stubs append to it, and tests read copies, script answers or wait
 * for a count. A launch packs its ids into a start request for the command thread, and
 * kjava_ve_runVm reads the same words of its request before it starts the VM.
 */
#include "host/stubs/PortStubs.h"

#include "vmservices/AmVmApi.h"
#include "wbx/mivrel_sock/PortServices.h"
#include "qzc/src/SuiteStoreLink.h"
#include "host/VmQueues.h"
#include "host/VmRunner.h"
#include "host/VmWnd.h"
#include "host/VmWindow.h"
#include "host/kjava_ve.h"
#include "host/mivreled_tck.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct StubState {
    // Guards the fields below; it is not recursive, so no function may call Record while holding
    // it.
    std::mutex lock;
    // Signalled for calls and window posts alike; a waiter woken by the wrong kind counts again
    // and goes back to waiting.
    std::condition_variable posted;
    std::vector<std::string> calls;
    std::vector<UINT> windowPosts;
    int checkVmMemoryResult = 0;
    int runningSuite = -1;
    int runningMidlet = -1;
};

StubState& Stubs()
{
    static StubState state;
    return state;
}

void Record(const std::string& name)
{
    {
        std::lock_guard guard(Stubs().lock);
        Stubs().calls.push_back(name);
    }
    Stubs().posted.notify_all();
}

// The cast back to signed restores negative values: -1 is stored as 0xFFFFFFFF and comes out as
// -1.
int32_t LaunchWord(const VmRequest* request, int position)
{
    return static_cast<int32_t>(VmRequestWord(*request, position));
}

} // namespace

namespace port_stubs {

std::vector<std::string> Calls()
{
    std::lock_guard guard(Stubs().lock);
    return Stubs().calls;
}

std::vector<UINT> WindowPosts()
{
    std::lock_guard guard(Stubs().lock);
    return Stubs().windowPosts;
}

// Counts the entries since the last Reset, so a call made before the wait counts too, and a count
// of 0 succeeds at once. The name must match whole: a run is found only with its numbers, as in
// "kjava_ve_runVm 3 1 -1". False means the time ran out.
bool WaitForCall(const std::string& name, int count, DWORD timeoutMs)
{
    StubState& state = Stubs();
    std::unique_lock guard(state.lock);
    return state.posted.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        int seen = 0;
        for (const std::string& call : state.calls)
            seen += call == name ? 1 : 0;
        return seen >= count;
    });
}

bool WaitForWindowPost(UINT message, int count, DWORD timeoutMs)
{
    StubState& state = Stubs();
    std::unique_lock guard(state.lock);
    return state.posted.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        int seen = 0;
        for (UINT posted : state.windowPosts)
            seen += posted == message ? 1 : 0;
        return seen >= count;
    });
}

void SetCheckVmMemoryResult(int result)
{
    std::lock_guard guard(Stubs().lock);
    Stubs().checkVmMemoryResult = result;
}

void SetRunningMidletIds(int suiteListIndex, int midletIndex)
{
    std::lock_guard guard(Stubs().lock);
    Stubs().runningSuite = suiteListIndex;
    Stubs().runningMidlet = midletIndex;
}

void Reset()
{
    StubState& state = Stubs();
    std::lock_guard guard(state.lock);
    state.calls.clear();
    state.windowPosts.clear();
    state.checkVmMemoryResult = 0;
    state.runningSuite = -1;
    state.runningMidlet = -1;
}

} // namespace port_stubs

// The VM runner: no memory to prepare, and a run is one AmVmStartMIDP.
int CheckVmMemory()
{
    // Record takes and frees the lock itself, so the guard must come after it; the other order
    // would deadlock.
    Record("CheckVmMemory");
    std::lock_guard guard(Stubs().lock);
    return Stubs().checkVmMemoryResult;
}

void ReleaseVmMemory()
{
    Record("ReleaseVmMemory");
}

void PortLayer_Start()
{
    Record("PortLayer_Start");
    WMA_SMS_Module_Init();
}

void PortLayer_Stop()
{
    Record("PortLayer_Stop");
    WMA_SMS_Module_Uninit();
    HttpShutdown();
}

void kjava_ve_runVm(const VmRequest* request)
{
    Record("kjava_ve_runVm " + std::to_string(LaunchWord(request, 1)) + " "
        + std::to_string(LaunchWord(request, 5)) + " " + std::to_string(LaunchWord(request, 9)));
    AmVmStartMIDP(kHostVmId, 0, nullptr, nullptr, kve_VMEventHandler, 0, nullptr, nullptr);
}

// The VM window: its posts are recorded instead of reaching a window.
BOOL RecordWindowPost(UINT message, WPARAM, LPARAM)
{
    StubState& state = Stubs();
    {
        std::lock_guard guard(state.lock);
        state.windowPosts.push_back(message);
    }
    state.posted.notify_all();
    return TRUE;
}

// The comma expression registers the observer while the program's statics are initialised, so no
// test has to do it; the true only gives the constant a value.
const bool kWindowPostsRecorded = (VmWnd_SetPostObserverForTests(RecordWindowPost), true);

void GetRunningMidletIds(int* suiteListIndex, int* midletIndex)
{
    std::lock_guard guard(Stubs().lock);
    *suiteListIndex = Stubs().runningSuite;
    *midletIndex = Stubs().runningMidlet;
}

// The suite store: the launch posts its start request as the store does.
void InitGfsPhysicalRoots()
{
    Record("InitGfsPhysicalRoots");
}

int32_t qzms_init(int32_t)
{
    Record("qzms_init");
    return 0;
}

int32_t qzms_midlet_postLaunch(
    int32_t suiteId, int32_t midletIndex, int32_t domainOverride, KveStateCallback callback)
{
    Record("qzms_midlet_postLaunch");
    // Set before the post, because the command thread may take the request up at once.
    kjava_ve_setStateCallback(callback);
    VmRequest request {};
    request.origin = VMREQ_ORIGIN_CALLER;
    request.code = VMREQ_START;
    SetVmRequestWord(request, 1, static_cast<uint32_t>(suiteId));
    SetVmRequestWord(request, 5, static_cast<uint32_t>(midletIndex));
    SetVmRequestWord(request, 9, static_cast<uint32_t>(domainOverride));
    zvo_postMsg(kTargetCommandThread, &request);
    return 0;
}

int32_t qzms_midlet_launch(int32_t suiteId, int32_t midletIndex, KveStateCallback callback)
{
    // Leaves its entry under the name qzms_midlet_postLaunch, with -1 as the domain override.
    return qzms_midlet_postLaunch(suiteId, midletIndex, -1, callback);
}

// The network and messaging port.
void WMA_SMS_Module_Init()
{
    Record("WMA_SMS_Module_Init");
}

void WMA_SMS_Module_Uninit()
{
    Record("WMA_SMS_Module_Uninit");
}

int32_t HttpShutdown()
{
    Record("HttpShutdown");
    return 0;
}

int32_t mvhttpRequest(const VmRequest*)
{
    Record("mvhttpRequest");
    return 0;
}

int32_t QmSocketGetMaxCount()
{
    return 32;
}

int32_t QmUdpGetMaxCount()
{
    return 3;
}

int32_t QmSecureSocketGetMaxCount()
{
    return 6;
}

// The test-harness mode: never active here.
int mvtckRequest(const char* url)
{
    Record("mvtckRequest");
    // A null url is refused with -1, but the call has been recorded by then.
    return url ? 0 : -1;
}

int tck_step(const VmRequest*)
{
    Record("tck_step");
    return 0;
}

int tck_handleRequest(const VmRequest*)
{
    Record("tck_handleRequest");
    return 0;
}

int tck_getState()
{
    return 0;
}

int tck_isSequenceActive()
{
    return 0;
}
