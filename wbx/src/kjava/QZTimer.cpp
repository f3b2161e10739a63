// One-shot guard timers of the VM control state machine on the multimedia timer thread. An
// expiry becomes a timer message on queue 3 carrying the timer id and the arming's generation.
#include "wbx/src/kjava/QZTimer.h"

#include "platform/win/ModuleState.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/VmQueues.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

struct PendingTimer {
    int timerId;
    UINT platformId;
};

// Process-wide; the lock is never held across timeKillEvent, which waits for a running expiry.
struct QZTimerState {
    std::mutex lock;
    uint32_t nextGeneration = 1;
    std::map<uint32_t, PendingTimer> pending; // by generation
    QZTimerArming last[3] {};
};

QZTimerState& State() { return platform::win::Module<QZTimerState>(); }

} // namespace

uint32_t QZTimerArm(UINT elapseMs, int timerId)
{
    QZTimerState& state = State();
    std::lock_guard guard(state.lock);
    uint32_t generation = state.nextGeneration++;
    if (state.nextGeneration == 0)
        state.nextGeneration = 1;
    // Recorded before the timer exists: a short timer may expire before timeSetEvent returns,
    // and its expiry waits for this lock.
    state.pending[generation] = { timerId, 0 };
    UINT platformId = timeSetEvent(elapseMs, 10, QZTimerHandler, generation, TIME_ONESHOT);
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
        "[QZTimerStart] SetTimer() creates uTimerID = %d \n", static_cast<int>(platformId));
    if (platformId == 0) {
        state.pending.erase(generation);
        return 0;
    }
    state.pending[generation].platformId = platformId;
    if (timerId >= 0 && timerId < 3)
        state.last[timerId] = { elapseMs, timerId, generation };
    return generation;
}

int QZTimerStart(UINT elapseMs, int timerId) { return QZTimerArm(elapseMs, timerId) != 0 ? 1 : 0; }

namespace {

void QZTimerExpired(UINT platformTimerId, DWORD_PTR user)
{
    auto generation = static_cast<uint32_t>(user);
    int timerId = 0;
    {
        QZTimerState& state = State();
        std::lock_guard guard(state.lock);
        auto found = state.pending.find(generation);
        if (found == state.pending.end())
            return; // forgotten by a reset
        timerId = found->second.timerId;
        state.pending.erase(found);
    }
    // A one-shot timer has already ended; stopping it reports that it named no timer.
    BOOL stopped = timeKillEvent(platformTimerId) == TIMERR_NOERROR;
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0, "[QZTimerHandler] call KillTimer(%d), bRet = %d\n",
        timerId, stopped);
    VmQueueMsg* message = nullptr;
    zvo_allocMsg(VMMSG_TIMER, &message);
    if (!message)
        return;
    message->timer.timerId = static_cast<uint16_t>(timerId);
    message->timer.generation = generation;
    zvo_putMsg(kCommandQueue, message);
}

} // namespace

void CALLBACK QZTimerHandler(UINT platformTimerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    CatchAtEdge("QZTimerHandler", [&] { QZTimerExpired(platformTimerId, user); });
}

QZTimerArming QZTimerLastArming(int timerId)
{
    QZTimerState& state = State();
    std::lock_guard guard(state.lock);
    if (timerId < 0 || timerId >= 3)
        return {};
    return state.last[timerId];
}

void ResetQZTimersForTests()
{
    std::vector<UINT> platformIds;
    {
        QZTimerState& state = State();
        std::lock_guard guard(state.lock);
        for (const auto& [generation, timer] : state.pending)
            platformIds.push_back(timer.platformId);
        state.pending.clear();
        for (QZTimerArming& arming : state.last)
            arming = {};
    }
    for (UINT platformId : platformIds)
        timeKillEvent(platformId);
}
MIVREL_TEST_RESET(Host, ResetQZTimersForTests);
