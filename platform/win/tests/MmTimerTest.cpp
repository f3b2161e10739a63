/*
 * Exercises the multimedia timer calls against real time: periodic and one-shot events, kills from
 * inside a callback, between ticks and from another thread while the callback runs, plus refused
 * arguments and the period calls. Callbacks run on a timer thread, so a test passes the address of
 * a record as the user value, and the callback changes that record under its lock and signals a
 * condition the test waits on. To show that a killed or spent timer stays silent, a test lets a
 * later one-shot fire and then compares the tick count.
 */
#include "platform/win/MmTimer.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// What a callback saw, with a condition to wait on.
struct Record {
    std::mutex lock;
    std::condition_variable changed;
    int ticks = 0;
    UINT id = 0;
    // 0xFFFF marks that the kill has not returned yet. The periodic test waits for this to change,
    // so it must differ from what timeKillEvent can give.
    MMRESULT killResult = 0xFFFF;
    std::chrono::steady_clock::time_point lastTick;

    // Evaluates done with the lock held, so a predicate may read the fields directly but must not
    // lock again. The result is the predicate's last value: false means the timeout passed with it
    // still unmet.
    template <typename Predicate>
    bool WaitFor(Predicate done, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, timeout, [&] { return done(*this); });
    }
};

// The user value is the record's bare address, so the record must outlive the timer's last
// callback.
Record& From(DWORD_PTR user) { return *reinterpret_cast<Record*>(user); }

void CALLBACK CountTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    Record& r = From(user);
    std::lock_guard guard(r.lock);
    ++r.ticks;
    // Notified with the lock still held: a waiter with the record on its stack cannot leave
    // WaitFor and destroy the condition before this call is done.
    r.changed.notify_all();
}

void CALLBACK KillItselfAtTen(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    Record& r = From(user);
    std::unique_lock guard(r.lock);
    if (++r.ticks == 10) {
        // The record is unlocked around the kill, so its lock is not held during a call that can
        // wait for callbacks.
        guard.unlock();
        MMRESULT result = timeKillEvent(id);
        guard.lock();
        // Both values are written under one hold of the lock, so a test that sees the kill result
        // also sees the time that goes with it.
        r.killResult = result;
        r.lastTick = std::chrono::steady_clock::now();
    }
    r.changed.notify_all();
}

// Callbacks run one at a time in due order, so once a later one-shot has fired, every earlier
// tick a live timer would have had has run too.
void WaitForFence(std::chrono::milliseconds delay)
{
    Record fence;
    // The one-shot comes due the given delay from now. With 100 ms, a 20 ms timer that was still
    // alive would have had about five ticks before it.
    ASSERT_NE(timeSetEvent(static_cast<UINT>(delay.count()), 0, CountTick,
                  reinterpret_cast<DWORD_PTR>(&fence), TIME_ONESHOT),
        0u);
    ASSERT_TRUE(fence.WaitFor([](Record& r) { return r.ticks == 1; }));
}

class MmTimer : public testing::Test {
protected:
    platform::testsupport::TestDeviceRoot m_root; // stops the timer thread at the end
};

} // namespace

TEST_F(MmTimer, PeriodicKeepsItsPeriodAndStopsWhenKilledFromItsCallback)
{
    Record r;
    auto start = std::chrono::steady_clock::now();
    UINT id = timeSetEvent(20, 20, KillItselfAtTen, reinterpret_cast<DWORD_PTR>(&r),
        TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(r.WaitFor([](Record& r) { return r.killResult != 0xFFFF; }));
    EXPECT_EQ(r.killResult, MMSYSERR_NOERROR);
    auto took = r.lastTick - start;
    // Ten periods of 20 ms come to about 200 ms, so the lower bound allows for somewhat early
    // ticks and the upper one for a busy machine.
    EXPECT_GE(took, 150ms);
    EXPECT_LE(took, 2s);

    WaitForFence(100ms);
    std::lock_guard guard(r.lock);
    EXPECT_EQ(r.ticks, 10);
    // The kill inside the callback already took the id away, so a second kill finds no timer.
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST_F(MmTimer, KillWhileTheTimerThreadWaitsForThatTimer)
{
    // After its first tick the thread waits for this timer's next one; the kill takes the timer
    // away under that wait, which must not leave the thread looking at it.
    Record r;
    UINT id = timeSetEvent(10, 10, CountTick, reinterpret_cast<DWORD_PTR>(&r), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(r.WaitFor([](Record& r) { return r.ticks >= 1; }));
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
    // Read after the kill, because more ticks may have come between the wait and the kill. From
    // here the count must stand still, over a fence about three periods long.
    int ticks = 0;
    {
        std::lock_guard guard(r.lock);
        ticks = r.ticks;
    }
    WaitForFence(30ms);
    std::lock_guard guard(r.lock);
    EXPECT_EQ(r.ticks, ticks);
}

TEST_F(MmTimer, OneShotFiresOnceAndIsGoneAfterwards)
{
    Record r;
    UINT id = timeSetEvent(10, 10, CountTick, reinterpret_cast<DWORD_PTR>(&r), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(r.WaitFor([](Record& r) { return r.ticks == 1; }));
    WaitForFence(60ms);
    std::lock_guard guard(r.lock);
    EXPECT_EQ(r.ticks, 1);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

namespace {

// Shared by the callback, the killer and the test, and touched only under lock. The callback sets
// entered when it begins and returned as its last act, killStarted lets it go on, and calls would
// show a tick that came after the kill.
struct Blocking {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool killStarted = false;
    bool returned = false;
    int calls = 0;
};

void CALLBACK BlockUntilKillStarts(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto& b = *reinterpret_cast<Blocking*>(user);
    std::unique_lock guard(b.lock);
    ++b.calls;
    b.entered = true;
    b.changed.notify_all();
    // The wait gives up the lock, which the test needs to see entered and the killer needs to set
    // killStarted. The 5 s limit lets the callback end even if no kill comes.
    b.changed.wait_for(guard, 5s, [&] { return b.killStarted; });
    guard.unlock();
    // Still inside the callback while the killer reaches timeKillEvent.
    std::this_thread::sleep_for(30ms);
    guard.lock();
    b.returned = true;
}

} // namespace

TEST_F(MmTimer, KillFromAnotherThreadWaitsForTheRunningCallbackWithoutDeadlock)
{
    Blocking b;
    UINT id
        = timeSetEvent(5, 5, BlockUntilKillStarts, reinterpret_cast<DWORD_PTR>(&b), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    {
        std::unique_lock guard(b.lock);
        ASSERT_TRUE(b.changed.wait_for(guard, 5s, [&] { return b.entered; }));
    }
    // The kill runs in a thread of its own, so a deadlock shows as a timeout of the future below.
    auto kill = std::async(std::launch::async, [&] {
        {
            // killStarted must be set, and the lock released, before timeKillEvent: the kill waits
            // for the callback, and the callback waits for this flag.
            std::lock_guard guard(b.lock);
            b.killStarted = true;
            b.changed.notify_all();
        }
        MMRESULT result = timeKillEvent(id);
        // Read right after the kill. Had it come back during the callback's 30 ms sleep, returned
        // would still be false.
        std::lock_guard guard(b.lock);
        return std::make_tuple(result, b.returned, b.calls);
    });
    ASSERT_EQ(kill.wait_for(5s), std::future_status::ready);
    auto [result, callbackHadReturned, callsAtKill] = kill.get();
    EXPECT_EQ(result, MMSYSERR_NOERROR);
    EXPECT_TRUE(callbackHadReturned);

    WaitForFence(30ms);
    std::lock_guard guard(b.lock);
    EXPECT_EQ(b.calls, callsAtKill);
}

TEST_F(MmTimer, RefusalsPeriodsAndCaps)
{
    Record r;
    auto user = reinterpret_cast<DWORD_PTR>(&r);
    // A refusal gives id 0. Refused here are a zero delay, a null callback and the event-set flag.
    EXPECT_EQ(timeSetEvent(0, 0, CountTick, user, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(10, 0, nullptr, user, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(10, 0, CountTick, user, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET), 0u);
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeKillEvent(12345), MMSYSERR_INVALPARAM);

    EXPECT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
    // Begin and end pair up by value: the first end uses up the one begin for 5, so the second is
    // refused.
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);

    TIMECAPS caps {};
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_GE(caps.wPeriodMax, 1000u);
    // TIMECAPS holds two UINTs, 8 bytes, so a size of 4 is too small.
    EXPECT_EQ(timeGetDevCaps(&caps, 4), TIMERR_STRUCT);

    // Two timers get different ids; a kill names only its own.
    UINT a = timeSetEvent(100000, 0, CountTick, user, TIME_ONESHOT);
    // With 100 s to go, neither timer comes due before its kill, so both ids are still live below.
    UINT b = timeSetEvent(100000, 0, CountTick, user, TIME_ONESHOT);
    EXPECT_NE(a, b);
    EXPECT_EQ(timeKillEvent(a), MMSYSERR_NOERROR);
    EXPECT_EQ(timeKillEvent(a), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeKillEvent(b), MMSYSERR_NOERROR);
}
