// The VM's host services: the wake-up event the VM thread idles on, the VM-wide lock of the
// services layer's event queues, the clocks, the periodic VM timer and the hand-over of
// platform requests. PortLayer_Start and PortLayer_Stop bracket each run with init and fini.
#include "wbx/src/kjava/kjava_core.h"

#include "wbx/src/kjava/HostLink.h"

#include "platform/win/ModuleState.h"
#include "utils/Exceptions.h"
#include "utils/TimeUtil.h"
#include "utils/TraceLog.h"

#include <atomic>
#include <climits>
#include <mutex>

namespace {

// Process-wide; the tick base, the lock object and the waiter's position outlive the runs.
struct KjavaCoreState {
    std::mutex guard; // init and fini
    static constexpr int64_t kNoTickBase = INT64_MIN;
    std::atomic<int64_t> tickBaseMs { kNoTickBase };
    std::atomic<HANDLE> wakeEvent { nullptr };
    bool lockMade = false;
    CRITICAL_SECTION lock {};
    std::atomic<bool> lockActive { false };
    // The stack position and thread of the first waiter, the VM thread.
    std::atomic<uintptr_t> waiterPosition { 0 };
    std::atomic<DWORD> waiterThread { 0 };
    // Never taken by the timer's callback, so a kill may wait for a running callback under it.
    std::mutex timerGuard;
    QmVmTimerHandler timerHandler = nullptr;
    int timerPeriodMs = 0;
    UINT timerId = 0;
};

KjavaCoreState& Core() { return platform::win::Module<KjavaCoreState>(); }

// Entries into the VM-wide lock made by this thread, so that a lock taken while active is left
// again even when fini ran in between.
thread_local int t_lockDepth = 0;

constexpr uintptr_t kSameStackBytes = 999;

uintptr_t StackPosition() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

// A 64-bit millisecond clock: the 32-bit tick count wraps after 49.7 days.
int64_t MonotonicMs()
{
    LARGE_INTEGER counter {};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart / 10000;
}

void Split(int64_t value, uint32_t* high, uint32_t* low)
{
    if (high)
        *high = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
    if (low)
        *low = static_cast<uint32_t>(value);
}

// The caller holds the timer guard.
int StopTimerLocked(KjavaCoreState& core)
{
    if (core.timerId == 0)
        return 0;
    int result = static_cast<int>(timeKillEvent(core.timerId));
    core.timerId = 0;
    core.timerHandler = nullptr;
    return result;
}

} // namespace

void kjava_core_init()
{
    KjavaCoreState& core = Core();
    std::lock_guard guard(core.guard);
    if (core.tickBaseMs.load() == KjavaCoreState::kNoTickBase)
        core.tickBaseMs = MonotonicMs();
    if (!core.wakeEvent.load())
        core.wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!core.lockMade) {
        InitializeCriticalSection(&core.lock);
        core.lockMade = true;
    }
    core.lockActive = true;
}

void kjava_core_fini()
{
    KjavaCoreState& core = Core();
    std::lock_guard guard(core.guard);
    core.lockActive = false;
    if (HANDLE event = core.wakeEvent.exchange(nullptr))
        CloseHandle(event);
}

int QmEventWait(int timeoutMs)
{
    if (kjava_core_waitVmEvent(timeoutMs) != 0)
        return -1;
    kjava_core_clearVmEvent();
    return 0;
}

int kjava_core_waitVmEvent(int timeoutMs)
{
    KjavaCoreState& core = Core();
    uintptr_t none = 0;
    if (core.waiterPosition.compare_exchange_strong(none, StackPosition()))
        core.waiterThread = GetCurrentThreadId();
    HANDLE event = core.wakeEvent.load();
    if (!event)
        return 0;
    DWORD waitMs = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return WaitForSingleObject(event, waitMs) == WAIT_OBJECT_0 ? 0 : -1;
}

// The VM thread does not wake itself while it is close to its idle wait; any other thread
// always signals, whatever its stack address.
void kjava_core_setVmEvent()
{
    KjavaCoreState& core = Core();
    uintptr_t waiter = core.waiterPosition.load();
    if (waiter != 0 && core.waiterThread.load() == GetCurrentThreadId()) {
        uintptr_t here = StackPosition();
        uintptr_t distance = here > waiter ? here - waiter : waiter - here;
        if (distance <= kSameStackBytes)
            return;
    }
    if (HANDLE event = core.wakeEvent.load())
        SetEvent(event);
}

void kjava_core_clearVmEvent()
{
    if (HANDLE event = Core().wakeEvent.load())
        ResetEvent(event);
}

void kjava_core_lock()
{
    KjavaCoreState& core = Core();
    if (!core.lockActive.load())
        return;
    EnterCriticalSection(&core.lock);
    ++t_lockDepth;
}

void kjava_core_unlock()
{
    if (t_lockDepth == 0)
        return;
    --t_lockDepth;
    LeaveCriticalSection(&Core().lock);
}

void kjava_core_getTime(uint32_t* high, uint32_t* low)
{
    KjavaCoreState& core = Core();
    int64_t base = core.tickBaseMs.load();
    Split(base == KjavaCoreState::kNoTickBase ? 0 : MonotonicMs() - base, high, low);
}

void kjava_core_getSystemTime(uint32_t* high, uint32_t* low)
{
    SYSTEMTIME now {};
    GetSystemTime(&now);
    FILETIME fileTime {};
    int64_t millis = 0;
    if (SystemTimeToFileTime(&now, &fileTime))
        FileTimeToJavaMillis(&fileTime, &millis);
    Split(millis, high, low);
}

int QmSetVmTimerHandler(QmVmTimerHandler handler, int periodMs)
{
    KjavaCoreState& core = Core();
    std::lock_guard guard(core.timerGuard);
    StopTimerLocked(core);
    if (!handler)
        return core.timerPeriodMs;
    core.timerHandler = handler;
    core.timerPeriodMs = periodMs;
    UINT period = periodMs > 0 ? static_cast<UINT>(periodMs) : 0;
    core.timerId = timeSetEvent(period, period, VmTimerTrampoline,
        reinterpret_cast<DWORD_PTR>(handler), TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
    if (core.timerId == 0) {
        core.timerHandler = nullptr;
        TraceA(kTraceError, "QmSetVmTimerHandler", __LINE__, 0, 1, "timeSetEvent failed");
    }
    return periodMs;
}

int QmStopVmTimer()
{
    KjavaCoreState& core = Core();
    std::lock_guard guard(core.timerGuard);
    return StopTimerLocked(core);
}

void CALLBACK VmTimerTrampoline(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto handler = reinterpret_cast<QmVmTimerHandler>(user);
    if (handler)
        CatchAtEdge("VmTimerTrampoline", [&] { handler(timerId, message); });
}

int PostPlatformRequest(const char16_t* url, int lengthChars)
{
    if (!url || lengthChars <= 0)
        return 1;
    HostQueuePlatformRequest(url, lengthChars);
    return 1;
}

namespace host {

void ResetKjavaCoreForTests()
{
    QmStopVmTimer();
    kjava_core_fini();
    KjavaCoreState& core = Core();
    core.tickBaseMs = KjavaCoreState::kNoTickBase;
    {
        std::lock_guard guard(core.timerGuard);
        core.timerPeriodMs = 0;
    }
    core.waiterPosition = 0;
    core.waiterThread = 0;
}
MIVREL_TEST_RESET(Host, ResetKjavaCoreForTests);

} // namespace host
