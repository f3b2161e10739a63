/*
 * Checks the kernel-style objects (events, semaphores, mutexes), the waits on them, critical
 * sections and the interlocked operations. Most checks use waits with a time-out of 0, which
 * report an object's state at once but also take an auto-reset event, a semaphore count or a
 * mutex, so the order of the lines matters. Where a wait has to be blocked before something
 * signals it, the test polls BlockedWaits and does not sleep. Ownership is probed from a second
 * thread, since the owner of a mutex or critical section may enter it again.
 */
#include "platform/win/Sync.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Threads.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

// Closes on every path out of a test.
using Handle = platform::testsupport::ScopedHandle;

// Counts the waits blocked beyond those there were when it was made, so that a test can wait
// for its own threads to block.
struct BlockedWaits {
    // Read on construction, so make the object before starting the threads it is to count. The
    // difference is unsigned and would wrap if older waits ended in the meantime.
    std::size_t before = platform::win::BlockedWaitCountForTests();
    std::size_t operator()() const { return platform::win::BlockedWaitCountForTests() - before; }
};

} // namespace

TEST(Event, AutoResetEndsOneWaitManualResetStaysSignalled)
{
    struct Case {
        BOOL manualReset;
        // What a second wait gives once the first has succeeded: an auto-reset event was used up
        // by the first, a manual-reset one was not.
        DWORD secondWait;
    } cases[] = { { TRUE, WAIT_OBJECT_0 }, { FALSE, WAIT_TIMEOUT } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manualReset ? "manual" : "auto");
        Handle event(CreateEventW(nullptr, c.manualReset, FALSE, nullptr));
        ASSERT_NE(HANDLE(event), nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        ASSERT_TRUE(SetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
        // The manual-reset event is still signalled here and the auto-reset one is not; after
        // EVENT_SET both are, so ResetEvent has something to clear in either case.
        ASSERT_TRUE(EventModify(event, EVENT_SET));
        ASSERT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    }
}

TEST(Event, SetFromAnotherThreadEndsABlockedWait)
{
    Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    BlockedWaits blocked;
    std::thread setter([&] {
        // Signalling only once the main thread is blocked makes this a test of waking a wait; an
        // earlier SetEvent would merely leave a signal for the wait to find.
        EXPECT_TRUE(WaitUntil([&] { return blocked() == 1; }));
        SetEvent(event);
    });
    EXPECT_EQ(WaitForSingleObject(event, 20000), WAIT_OBJECT_0);
    setter.join();
}

TEST(Event, PulseReleasesTheWaitsBlockedNowAndLeavesItReset)
{
    struct Case {
        BOOL manualReset;
        // How many of the two blocked waits one pulse ends.
        int released;
    } cases[] = { { TRUE, 2 }, { FALSE, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manualReset ? "manual" : "auto");
        Handle event(CreateEventW(nullptr, c.manualReset, FALSE, nullptr));
        std::atomic<int> released { 0 };
        BlockedWaits blocked;
        std::vector<std::thread> waiters;
        for (int i = 0; i < 2; ++i)
            waiters.emplace_back([&] {
                if (WaitForSingleObject(event, 20000) == WAIT_OBJECT_0)
                    ++released;
            });
        // A pulse reaches only the waits blocked at that moment, so both have to be in place
        // first.
        ASSERT_TRUE(WaitUntil([&] { return blocked() == 2; }));
        ASSERT_TRUE(PulseEvent(event));
        ASSERT_TRUE(WaitUntil([&] { return released == c.released; }));
        // Counts the waits still blocked: 2 - 2 = 0 for manual reset, 2 - 1 = 1 for auto reset.
        EXPECT_TRUE(WaitUntil([&] { return blocked() == std::size_t(2 - c.released); }));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        if (c.released < 2)
            SetEvent(event); // the wait the pulse left blocked takes it
        for (auto& waiter : waiters)
            waiter.join();
        EXPECT_EQ(released, 2);
    }
}

TEST(Wait, AnyTakesTheLowestSignalledObjectAllTakesEveryOneOrNone)
{
    Handle first(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle second(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle semaphore(CreateSemaphoreW(nullptr, 1, 1, nullptr));
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    // Wait results are indexes into these arrays, so `first` is 0 and `second` is 1.
    HANDLE events[] = { first, second };
    HANDLE all[] = { first, second, semaphore, mutex };

    SetEvent(first);
    // `second` is not signalled, so the wait-all must fail without taking the objects that were
    // ready. The semaphore's single count shows it: the next wait can still take it, after which
    // it is put back for the later steps.
    EXPECT_EQ(WaitForMultipleObjects(4, all, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0) << "a failed wait-all took it";
    ReleaseSemaphore(semaphore, 1, nullptr);

    SetEvent(second);
    // Both events are signalled. The lowest index wins and is reset by the wait, so the second
    // call gets index 1 and the third finds nothing.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);

    SetEvent(first);
    SetEvent(second);
    EXPECT_EQ(WaitForMultipleObjects(4, all, TRUE, 0), WAIT_OBJECT_0);
    // The successful wait-all reset both events, used the semaphore's count and left this thread
    // owning the mutex.
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    // Asked from another thread, since a wait by the owner would succeed.
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT); }).join();
    EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Wait, WaitAllEndsOnlyWhenTheLastObjectIsSignalled)
{
    // Manual reset and signalled from the start, so only `second` holds the wait back.
    Handle first(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    Handle second(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    HANDLE both[] = { first, second };
    BlockedWaits blocked;
    std::thread setter([&] {
        EXPECT_TRUE(WaitUntil([&] { return blocked() == 1; }));
        SetEvent(second);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20000), WAIT_OBJECT_0);
    setter.join();
    // The wait-all consumed the auto-reset signal when it ended.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
}

TEST(Wait, TimeOutsReturn258AfterTheirTime)
{
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    for (DWORD timeoutMs : { 0u, 30u, 200u }) {
        SCOPED_TRACE(timeoutMs);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(WaitForSingleObject(event, timeoutMs), WAIT_TIMEOUT);
        auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_GE(elapsed, std::chrono::milliseconds(timeoutMs));
        // The lower bound is strict; the upper one leaves 5 s of slack so that a busy machine does
        // not fail the test.
        EXPECT_LT(elapsed, std::chrono::milliseconds(timeoutMs + 5000));
    }
}

TEST(Wait, RefusesBadHandlesCountsAndOneObjectTwiceInAWaitAll)
{
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    // Created after the close on purpose or not, this event must not get the closed handle's
    // value, or the first wait on `closed` below would succeed.
    Handle event(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    for (HANDLE bad : { closed, HANDLE(nullptr), INVALID_HANDLE_VALUE }) {
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        // The valid event is signalled and comes first, yet the wait fails: one bad handle spoils
        // the whole array, even for a wait-any.
        HANDLE pair[] = { event, bad };
        EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 0), WAIT_FAILED);
        EXPECT_FALSE(SetEvent(bad));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }

    // One more entry than a wait accepts, all the same handle. Repeats are allowed in a wait-any,
    // so the full MAXIMUM_WAIT_OBJECTS succeeds below, but two of them in a wait-all are refused.
    std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, HANDLE(event));
    for (DWORD count : { 0u, MAXIMUM_WAIT_OBJECTS + 1 }) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(count, many.data(), FALSE, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, many.data(), TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // A live handle of the wrong kind gives the same ERROR_INVALID_HANDLE as a closed one.
    Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
    EXPECT_FALSE(SetEvent(mutex)) << "a mutex is no event";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReleaseSemaphore(event, 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Semaphore, CountsUpToItsMaximumAndRefusesMore)
{
    Handle semaphore(CreateSemaphoreW(nullptr, 1, 2, nullptr));
    ASSERT_NE(HANDLE(semaphore), nullptr);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    // The count is 0 after the waits above, so releasing 2 just reaches the maximum, and
    // `previous` receives the count before the release.
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    previous = -1;
    // 2 + 1 would pass the maximum of 2. The release is refused as a whole: `previous` stays
    // untouched, and the three waits below find exactly two counts.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(previous, -1);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);

    struct Bad {
        LONG initial, maximum;
    } bad[] = { { -1, 1 }, { 2, 1 }, { 0, 0 } };
    for (const Bad& b : bad) {
        SCOPED_TRACE(testing::Message() << b.initial << "/" << b.maximum);
        EXPECT_EQ(CreateSemaphoreW(nullptr, b.initial, b.maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(Mutex, OwnerTakesItAgainAndOnlyTheOwnerReleases)
{
    Handle mutex(CreateMutexW(nullptr, TRUE, nullptr));
    // Created as owned, so this wait makes the mutex held twice and two releases are needed before
    // another thread can have it.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    }).join();
    EXPECT_TRUE(ReleaseMutex(mutex));
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT); }).join();
    EXPECT_TRUE(ReleaseMutex(mutex));
    // A third release has no matching wait, and the former owner is refused like a stranger.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    std::thread([&] {
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(mutex));
    }).join();
}

TEST(Mutex, ThreadEndingWhileOwningItAbandonsIt)
{
    TestDeviceRoot root;
    struct Case {
        const char* what;
        const char16_t* name;
        bool kernelThread; // CreateThread, or a thread the kernel layer did not start
    } cases[] = {
        { "unnamed, CreateThread", nullptr, true },
        { "unnamed, std::thread", nullptr, false },
        { "named, CreateThread", u"Mivrel_abandon_a", true },
        { "named, std::thread", u"Mivrel_abandon_b", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle mutex(CreateMutexW(nullptr, FALSE, c.name));
        // Never signalled; it puts the mutex at index 1 so that the abandoned result is seen to
        // carry the index too.
        Handle idle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // Takes the mutex and returns without releasing it. The wait result becomes the exit code,
        // which only the CreateThread path can read back.
        auto take = [](LPVOID m) -> DWORD { return WaitForSingleObject(m, 0); };
        if (c.kernelThread) {
            Handle thread(CreateThread(nullptr, 0, take, HANDLE(mutex), 0, nullptr));
            ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
            // Starts as 1 so that a failed GetExitCodeThread cannot pass for WAIT_OBJECT_0, which
            // is 0.
            DWORD code = 1;
            GetExitCodeThread(thread, &code);
            ASSERT_EQ(code, WAIT_OBJECT_0);
        } else {
            std::thread(take, HANDLE(mutex)).join();
        }
        HANDLE both[] = { idle, mutex };
        // An abandoned result still hands over ownership, so the release that follows succeeds.
        // The next wait reports the plain result.
        EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_ABANDONED_0 + 1);
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1) << "told once";
        EXPECT_TRUE(ReleaseMutex(mutex));
    }
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION section {}; // all zero is ready for use
    // Tries to enter from a fresh thread and leaves again at once on success, so the probe does
    // not change who holds the section.
    auto otherEnters = [&] {
        BOOL entered = FALSE;
        std::thread([&] {
            entered = TryEnterCriticalSection(&section);
            if (entered)
                LeaveCriticalSection(&section);
        }).join();
        return entered;
    };
    EnterCriticalSection(&section);
    // Held twice from here on. The stranger's leave must not count, so after one leave by the
    // owner the section is still held once and others stay out; the second leave frees it.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    std::thread([&] { LeaveCriticalSection(&section); }).join(); // not the owner: no effect
    LeaveCriticalSection(&section);
    EXPECT_FALSE(otherEnters());
    LeaveCriticalSection(&section);
    EXPECT_TRUE(otherEnters());

    InitializeCriticalSection(&section);
    // A plain long, so increments would be lost if two threads were ever inside together. Four
    // threads of 20000 rounds give 80000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&section);
                ++counter;
                LeaveCriticalSection(&section);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
    DeleteCriticalSection(&section);
}

TEST(Interlocked, GiveTheValueTheirNameSaysAndCountUnderContention)
{
    // Increment and decrement return the new value, the exchange calls the old one: 5 to 6, back
    // to 5, plus 10 is 15 (returns 5), set to 3 (returns 15).
    LONG value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&value, 10), 5);
    EXPECT_EQ(InterlockedExchange(&value, 3), 15);
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, 4), 3) << "no match, no change";
    EXPECT_EQ(InterlockedCompareExchange(&value, 9, 3), 3);
    EXPECT_EQ(value, 9);
    int a = 0, b = 0;
    PVOID pointer = &a;
    // The comparand &b does not match the stored &a, so the pointer stays and the next exchange
    // still returns &a.
    EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &b, &b), &a);
    EXPECT_EQ(InterlockedExchangePointer(&pointer, &b), &a);
    EXPECT_EQ(pointer, &b);

    // No lock guards this counter: 8 threads of 10000 increments reach 80000 only if each
    // increment is atomic.
    volatile LONG counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
                InterlockedIncrement(&counter);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}
