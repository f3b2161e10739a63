/*
 * Checks when timers fire, on which thread, and what a WM_TIMER may cause. Timers are set for a
 * window or for a bare thread with a procedure, and the tests read the results from a probe's
 * record or from the global counters that the timer procedures fill. Those globals and the handles
 * passed between threads are atomic, because an owner thread writes them while the test's thread
 * polls. Tests that use a counter reset it first, since it outlives a single test.
 */
#include "ProbeWindow.h"

#include <atomic>

using namespace probe;

namespace {

using TimerTest = UserTest;

std::atomic<int> g_procCalls { 0 };
std::atomic<DWORD> g_procThread { 0 };
std::atomic<UINT_PTR> g_procId { 0 };

// Stores the id and thread before raising the count, so a reader that has seen the count rise also
// finds the other two set.
void CALLBACK CountingTimerProc(HWND, UINT message, UINT_PTR id, DWORD)
{
    EXPECT_EQ(message, WM_TIMER);
    g_procId = id;
    g_procThread = GetCurrentThreadId();
    ++g_procCalls;
}

std::atomic<int> g_forgedCalls { 0 };
void CALLBACK ForgedTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_forgedCalls; }

TEST_F(TimerTest, WindowTimersAndTimerProcsRunOnTheOwningThread)
{
    Probe probe;
    std::atomic<HWND> hwnd { nullptr };
    std::atomic<bool> stop { false };
    std::atomic<UINT_PTR> threadTimer { 0 };
    g_procCalls = 0;
    Thread owner([&] {
        hwnd = MakeWindow({ .probe = &probe });
        threadTimer = SetTimer(nullptr, 0, 10, CountingTimerProc);
        PumpUntil([&] { return stop.load(); });
    });
    // Both values must be there before the test goes on: the handle is needed for SetTimer, the id
    // for the comparison at the end.
    ASSERT_TRUE(
        platform::testsupport::WaitUntil([&] { return hwnd.load() && threadTimer.load(); }));
    // set from this thread, the window's timer still fires on the window's thread
    EXPECT_EQ(SetTimer(hwnd, 5, 10, nullptr), 5u);
    ASSERT_TRUE(platform::testsupport::WaitUntil(
        [&] { return probe.Count(WM_TIMER) >= 2 && g_procCalls >= 2; }));
    for (const Seen& seen : probe.Only({ WM_TIMER })) {
        EXPECT_EQ(seen.wParam, 5u);
        EXPECT_EQ(seen.threadId, owner.Id());
    }
    EXPECT_EQ(g_procThread.load(), owner.Id());
    EXPECT_EQ(g_procId.load(), threadTimer.load());
    EXPECT_TRUE(KillTimer(hwnd, 5));
    // The first call removed the timer, so a second one finds nothing to kill.
    EXPECT_FALSE(KillTimer(hwnd, 5));
    // Ends the owner's pump, which would otherwise run on to its deadline and hold up the join.
    stop = true;
    owner.Join();
}

TEST_F(TimerTest, TimersComeAfterPostedMessagesAndDoNotPileUp)
{
    Probe probe;
    HWND hwnd = MakeWindow({ .probe = &probe });
    ASSERT_EQ(SetTimer(hwnd, 1, 10, nullptr), 1u);
    // With no handles to wait for, WAIT_OBJECT_0 means that input of the asked kind is there. The
    // wait removes nothing, so the timer is already due when WM_USER is posted after it.
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_TIMER), WAIT_OBJECT_0);
    PostMessageW(hwnd, WM_USER, 0, 0);
    MSG msg {};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // one WM_TIMER however late
    KillTimer(hwnd, 1);
}

TEST_F(TimerTest, AWaitForOneWindowSleepsThroughAnotherWindowsDueTimer)
{
    std::atomic<HWND> first { nullptr };
    MSG got {};
    Thread owner([&] {
        HWND a = MakeWindow({});
        HWND b = MakeWindow({});
        SetTimer(b, 1, 10, nullptr);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_TIMER); // b's timer is due now
        // Published only after the wait above, so whoever sees the handle knows that b's timer is
        // due and the filtered GetMessageW comes next.
        first = a;
        GetMessageW(&got, a, 0, 0);
    });
    // a waiter that spun on b's timer would never block in the wait engine
    bool slept = platform::testsupport::WaitUntil(
        [&] { return first.load() && platform::win::BlockedWaitCountForTests() > 0; });
    // If the first wait gave up early, the handle may still be unset; the post below needs a real
    // window to release the owner.
    platform::testsupport::WaitUntil(
        [&] { return first.load() != nullptr; }, std::chrono::seconds(30));
    PostMessageW(first, WM_USER, 0, 0); // ends the owner's wait either way
    owner.Join();
    EXPECT_TRUE(slept);
    EXPECT_EQ(got.message, WM_USER);
}

TEST_F(TimerTest, APostedTimerMessageCannotNameAProcedure)
{
    Probe probe;
    HWND hwnd = MakeWindow({ .probe = &probe });
    g_forgedCalls = 0;
    // No timer 9 was set; the message only has the shape of one, with a procedure's address in
    // lParam.
    PostMessageW(hwnd, WM_TIMER, 9, reinterpret_cast<LPARAM>(&ForgedTimerProc));
    MSG msg {};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageW(&msg);
    EXPECT_EQ(g_forgedCalls.load(), 0);
    EXPECT_EQ(probe.Count(WM_TIMER), 1); // the window got it as a plain message
}

} // namespace
