// The timer queue: one process-wide object, made at the first timer, owning the timer thread.
#include "platform/win/MmTimer.h"

#include "platform/win/Debug.h"
#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Time.h"
#include "platform/win/Utf.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace platform::win {

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

struct Timer {
    Clock::time_point due;
    Clock::duration period;
    bool periodic;
    LPTIMECALLBACK callback;
    DWORD_PTR user;
};

// Runs timers on one thread that sleeps until the earliest due time. Other threads change the
// timer map under m_lock and signal m_wake, upon which the thread looks at the map afresh.
// Callbacks run with the lock released, so they may set and kill timers themselves; m_runningId
// tells Kill which one is in progress.
class TimerQueue {
public:
    ~TimerQueue() { Stop(); }

    MMRESULT Add(UINT delayMs, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic)
    {
        std::lock_guard lock(m_lock);
        // The thread starts with the first timer, and again with the first one after Stop. m_stop
        // is cleared beforehand, since Run would otherwise return at once.
        if (!m_thread.joinable()) {
            m_stop = false;
            m_thread = std::thread([this] { Run(); });
        }
        UINT id = m_nextId;
        // Skips 0, which tells the caller of timeSetEvent that it failed, and ids still in use
        // once the counter has wrapped. The running id is tested separately because a one-shot
        // timer has left the map by the time its callback runs.
        while (id == 0 || m_timers.count(id) || id == m_runningId)
            ++id;
        m_nextId = id + 1;
        auto period = std::chrono::milliseconds(delayMs);
        m_timers[id] = Timer { Clock::now() + period, period, periodic, callback, user };
        // The new timer may be due before the one the thread is sleeping towards.
        m_wake.notify_one();
        return id;
    }

    // Removes a timer and, when called from another thread, returns only after a callback of it in
    // progress has ended, so the caller may then free what the callback uses. A one-shot timer
    // already in its callback is no longer in the map but still counts as known through
    // m_runningId.
    MMRESULT Kill(UINT id)
    {
        std::unique_lock lock(m_lock);
        bool known = m_timers.erase(id) > 0;
        if (!known && m_runningId != id)
            return MMSYSERR_INVALPARAM;
        m_wake.notify_one();
        // From the timer thread the callback is this very call's caller, or not running at all.
        if (std::this_thread::get_id() != m_thread.get_id())
            m_callbackDone.wait(lock, [&] { return m_runningId != id; });
        return MMSYSERR_NOERROR;
    }

    MMRESULT BeginPeriod(UINT period)
    {
        if (period < kPeriodMin || period > kPeriodMax)
            return TIMERR_NOCANDO;
        std::lock_guard lock(m_lock);
        // Counts nested requests: a period begun twice must be ended twice, and a further end gets
        // TIMERR_NOCANDO.
        ++m_periods[period];
        return TIMERR_NOERROR;
    }

    MMRESULT EndPeriod(UINT period)
    {
        std::lock_guard lock(m_lock);
        auto it = m_periods.find(period);
        if (it == m_periods.end())
            return TIMERR_NOCANDO;
        if (--it->second == 0)
            m_periods.erase(it);
        return TIMERR_NOERROR;
    }

    // Drops all timers and periods and waits for the thread, including a callback in progress. The
    // lock is released before the join because Run needs it to see m_stop and return.
    void Stop()
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
            m_timers.clear();
            m_periods.clear();
            m_wake.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
        m_thread = std::thread();
    }

private:
    void Run()
    {
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            auto next = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                // The comparison is strict, so of two timers due at the same moment the one with
                // the lower id goes first.
                if (next == m_timers.end() || it->second.due < next->second.due)
                    next = it;
            }
            if (next == m_timers.end()) {
                m_wake.wait(lock);
                continue;
            }
            auto now = Clock::now();
            if (now < next->second.due) {
                // by value: a kill while we wait erases the timer this would point into
                Clock::time_point due = next->second.due;
                m_wake.wait_until(lock, due);
                // Starts over after the sleep instead of firing, because the wake may come from a
                // new timer, a kill, a stop or nothing at all.
                continue;
            }
            UINT id = next->first;
            // Copied because the entry may be erased while the lock is released for the callback.
            Timer timer = next->second;
            if (timer.periodic) {
                // The next tick stays on the grid of the start time; ticks already missed
                // are skipped rather than run back to back.
                Clock::time_point due = timer.due + timer.period;
                // With a period of 100, a tick due at 1000 and handled at 1350, due is first 1100;
                // (1350 - 1100) / 100 + 1 = 3 more periods make it 1400. The result is always
                // later than now.
                if (due <= now)
                    due += timer.period * ((now - due) / timer.period + 1);
                next->second.due = due;
            } else {
                m_timers.erase(next);
            }
            // Set before the lock is released, so no Kill can slip in between and miss that the
            // callback is about to run.
            m_runningId = id;
            lock.unlock();
            Call(id, timer);
            lock.lock();
            m_runningId = 0;
            m_callbackDone.notify_all();
        }
    }

    static void Call(UINT id, const Timer& timer)
    {
        try {
            timer.callback(id, 0, timer.user, 0, 0);
        } catch (const std::exception& e) {
            // The callback is the edge; what it let escape is reported, not propagated.
            OutputDebugStringW(
                FromUtf8(std::string("timer callback threw: ") + e.what() + "\n").c_str());
        }
    }

    std::mutex m_lock; // guards everything below; never held while a callback runs
    std::condition_variable m_wake; // the timer thread: a timer came or went, or stop
    std::condition_variable m_callbackDone; // killers waiting for a running callback
    std::map<UINT, Timer> m_timers;
    std::map<UINT, unsigned> m_periods;
    UINT m_nextId = 1;
    UINT m_runningId = 0;
    bool m_stop = false;
    std::thread m_thread;
};

TimerQueue& Queue() { return platform::win::Module<TimerQueue>(); }

} // namespace

void ResetMmTimersForTests() { Queue().Stop(); }
MIVREL_TEST_RESET(Kernel, ResetMmTimersForTests);

} // namespace platform::win

MMRESULT timeSetEvent(
    UINT uDelay, UINT /*uResolution*/, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent)
{
    constexpr UINT kOffered = TIME_PERIODIC | TIME_KILL_SYNCHRONOUS;
    // TIME_KILL_SYNCHRONOUS is accepted but changes nothing, as Kill waits for a running callback
    // with or without it.
    if (!lpTimeProc || uDelay < platform::win::kPeriodMin || uDelay > platform::win::kPeriodMax
        || (fuEvent & ~kOffered) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return platform::win::Queue().Add(uDelay, lpTimeProc, dwUser, (fuEvent & TIME_PERIODIC) != 0);
}

MMRESULT timeKillEvent(UINT uTimerID)
{
    // Id 0 has to be refused here: m_runningId is 0 while no callback runs, so Kill would take 0
    // for a running timer.
    return uTimerID == 0 ? MMSYSERR_INVALPARAM : platform::win::Queue().Kill(uTimerID);
}

MMRESULT timeBeginPeriod(UINT uPeriod) { return platform::win::Queue().BeginPeriod(uPeriod); }

MMRESULT timeEndPeriod(UINT uPeriod) { return platform::win::Queue().EndPeriod(uPeriod); }

DWORD timeGetTime() { return GetTickCount(); }

MMRESULT timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc)
{
    // The size must match exactly; a larger buffer is refused as well.
    if (!ptc || cbtc != sizeof(TIMECAPS))
        return TIMERR_STRUCT;
    ptc->wPeriodMin = platform::win::kPeriodMin;
    ptc->wPeriodMax = platform::win::kPeriodMax;
    return TIMERR_NOERROR;
}
