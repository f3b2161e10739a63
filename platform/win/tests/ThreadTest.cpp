/*
 * Checks the Win32-style thread calls: creation, suspension, exit codes, termination, priorities,
 * thread-local slots and stack capture. Worker routines report through atomics, either in a record
 * passed as the thread parameter or in function statics, and the test body polls these or waits on
 * the thread handle before it reads results. Waits meant to succeed have long limits, while short
 * ones show that a thread is still held. The case about a thread's last moments runs in a child
 * process and is judged by its exit code.
 */
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using platform::testsupport::RunChild;
using platform::testsupport::RunCommand;
using platform::testsupport::WaitUntil;

namespace {

using Handle = platform::testsupport::ScopedHandle;

struct StartRecord {
    std::atomic<bool> ran { false };
    DWORD seenId = 0;
};

// Writes the whole buffer so the stack is really used, then reads one element into the result:
// each byte is 1, so the exit code is 7 + 1 - 1 = 7. seenId is stored before ran, so a reader that
// sees ran true also sees the id.
DWORD RunOnSmallStack(LPVOID parameter)
{
    auto* record = static_cast<StartRecord*>(parameter);
    volatile char buffer[64 * 1024]; // more than the 4096 bytes asked for
    std::memset(const_cast<char*>(buffer), 1, sizeof buffer);
    record->seenId = GetCurrentThreadId();
    record->ran = true;
    return 7u + buffer[100] - 1;
}

HANDLE g_endMutex = nullptr;
HANDLE g_endEvent = nullptr; // set

// Zero timeouts make a wait that cannot be met fail at once instead of hanging. The mutex is
// released again for the next caller. _exit is used because this also runs from exit handlers,
// where calling exit again is undefined.
void WaitAndTakeAtTheEnd()
{
    if (WaitForSingleObject(g_endEvent, 0) != WAIT_OBJECT_0
        || WaitForSingleObject(g_endMutex, 0) != WAIT_OBJECT_0 || !ReleaseMutex(g_endMutex))
        _exit(3);
}

struct TakesAtTheEnd {
    ~TakesAtTheEnd() { WaitAndTakeAtTheEnd(); }
};

} // namespace

// Waits and takes a mutex where the thread's own record may be ending: from a thread-local
// object's destructor on another thread, and on the main thread from an exit handler and a
// static object's destructor, which run after its thread-local objects are gone. A failed call
// exits with 3; a use of the freed record ends the process through the address sanitizer.
MIVREL_TEST_CHILD(thread_waits_at_its_end)
{
    g_endMutex = CreateMutexW(nullptr, FALSE, nullptr);
    g_endEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    std::thread([] {
        thread_local TakesAtTheEnd late; // made before the thread's record, so ended after it
        WaitAndTakeAtTheEnd();
    }).join();
    // Handlers and static destructors run in reverse order of registration: the atexit function
    // first, then this object's destructor.
    static TakesAtTheEnd afterMain;
    std::atexit(WaitAndTakeAtTheEnd);
    WaitAndTakeAtTheEnd(); // the main thread's record exists before its end
    return 0;
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterResume)
{
    StartRecord record;
    DWORD id = 0;
    // Suspended creation starts the thread with a suspend count of 1, and the reservation flag
    // makes 4096 the reserved stack size, not the initial commit.
    Handle thread(CreateThread(nullptr, 4096, RunOnSmallStack, &record,
        CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, &id));
    ASSERT_NE(HANDLE(thread), nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 100), WAIT_TIMEOUT);
    EXPECT_FALSE(record.ran);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(record.ran);
    EXPECT_EQ(record.seenId, id);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(ResumeThread(thread), 0u);

    HANDLE stale = thread;
    thread.Close();
    EXPECT_FALSE(GetExitCodeThread(stale, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(stale, 0), WAIT_FAILED);
    EXPECT_EQ(ResumeThread(stale), 0xFFFFFFFFu);
}

TEST(Thread, ExitThreadEndsWithItsCodeAndUnwinds)
{
    // Statics, because a lambda used as a thread routine cannot capture. They are reset since they
    // keep their values if the test is repeated in one process.
    static std::atomic<bool> unwound, pastExit;
    unwound = pastExit = false;
    struct Guard {
        ~Guard() { unwound = true; }
    };
    auto routine = [](LPVOID) -> DWORD {
        Guard guard;
        // Exits from a nested call, so unwinding has to leave this inner frame and still reach
        // guard in the outer one.
        [] { ExitThread(42); }();
        pastExit = true;
        return 1;
    };
    Handle thread(CreateThread(nullptr, 0, routine, nullptr, 0, nullptr));
    ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(pastExit);
}

TEST(Thread, WaitsAndMutexesWorkToTheVeryEndOfTheThread)
{
    EXPECT_EQ(RunChild("thread_waits_at_its_end"), 0);
}

TEST(Thread, SuspendedThreadTakesNothingUntilResumed)
{
    struct Shared {
        Handle semaphore { CreateSemaphoreW(nullptr, 0, 10, nullptr) };
        std::atomic<int> taken { 0 };
    } shared;
    auto routine = [](LPVOID parameter) -> DWORD {
        auto* s = static_cast<Shared*>(parameter);
        // The increment runs only after a successful wait, so taken counts units really received.
        // The second one makes 2 < 2 false and ends the thread; a timeout ends it too.
        while (WaitForSingleObject(s->semaphore, 20000) == WAIT_OBJECT_0 && ++s->taken < 2) { }
        return 0;
    };
    Handle thread(CreateThread(nullptr, 0, routine, &shared, 0, nullptr));
    ReleaseSemaphore(shared.semaphore, 1, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return shared.taken == 1; }));

    // once SuspendThread has returned, the blocked wait can no longer take a count
    EXPECT_EQ(SuspendThread(thread), 0u);
    // Suspensions nest: the two calls return the earlier counts 0 and 1, leaving 2. The first
    // resume returns 2 and leaves 1, so the thread is still held while this test takes the unit
    // itself. Only the second resume, from 1 to 0, lets it run.
    EXPECT_EQ(SuspendThread(thread), 1u);
    ReleaseSemaphore(shared.semaphore, 1, nullptr);
    EXPECT_EQ(ResumeThread(thread), 2u);
    EXPECT_EQ(WaitForSingleObject(shared.semaphore, 0), WAIT_OBJECT_0) << "the thread took it";
    EXPECT_EQ(shared.taken, 1);

    ReleaseSemaphore(shared.semaphore, 1, nullptr);
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(shared.taken, 2);
}

TEST(Thread, ThreadSuspendingItselfWaitsForResume)
{
    static std::atomic<int> stage;
    stage = 0;
    auto routine = [](LPVOID) -> DWORD {
        stage = 1;
        SuspendThread(GetCurrentThread());
        stage = 2;
        return 0;
    };
    Handle thread(CreateThread(nullptr, 0, routine, nullptr, 0, nullptr));
    ASSERT_TRUE(WaitUntil([] { return stage == 1; }));
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    EXPECT_EQ(stage, 1);
    // The returned 1 proves the thread had really suspended itself; 0 would mean the resume came
    // too early.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(stage, 2);
}

TEST(Thread, TerminatedThreadStopsWithTheCodeAndAbandonsItsMutex)
{
    struct Shared {
        Handle mutex { CreateMutexW(nullptr, FALSE, nullptr) };
        Handle never { CreateEventW(nullptr, TRUE, FALSE, nullptr) };
        std::atomic<bool> owning { false }, pastWait { false };
    } shared;
    auto routine = [](LPVOID parameter) -> DWORD {
        auto* s = static_cast<Shared*>(parameter);
        WaitForSingleObject(s->mutex, INFINITE);
        s->owning = true;
        WaitForSingleObject(s->never, INFINITE);
        s->pastWait = true;
        return 1;
    };
    Handle thread(CreateThread(nullptr, 0, routine, &shared, 0, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return shared.owning.load(); }));
    EXPECT_TRUE(TerminateThread(thread, 5));
    ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 5u);
    // WAIT_ABANDONED still gives the caller ownership, but tells it that the last owner ended
    // without a release.
    EXPECT_EQ(WaitForSingleObject(shared.mutex, 0), WAIT_ABANDONED);
    SetEvent(shared.never);
    EXPECT_FALSE(shared.pastWait);
}

TEST(Thread, PrioritiesAreRecordedInTheHandsetRange)
{
    Handle thread(CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr));
    for (HANDLE h : { HANDLE(thread), GetCurrentThread() }) {
        EXPECT_EQ(GetThreadPriority(h), THREAD_PRIORITY_NORMAL);
        for (int priority : { 0, 2, 4, 7 }) {
            SCOPED_TRACE(priority);
            EXPECT_TRUE(SetThreadPriority(h, priority));
            EXPECT_EQ(GetThreadPriority(h), priority);
            EXPECT_EQ(CeGetThreadPriority(h), 248 + priority);
        }
        for (int bad : { -1, 8 }) {
            EXPECT_FALSE(SetThreadPriority(h, bad));
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        }
        // The last accepted value must survive both refusals. Normal priority is then restored,
        // because the calling thread goes on to run other tests.
        EXPECT_EQ(GetThreadPriority(h), 7);
        EXPECT_TRUE(SetThreadPriority(h, THREAD_PRIORITY_NORMAL));
    }
    EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
    ResumeThread(thread);
    WaitForSingleObject(thread, 20000);
}

TEST(Tls, ValuesArePerThreadAndDoNotOutliveTheirSlot)
{
    DWORD index = TlsAlloc();
    ASSERT_NE(index, TLS_OUT_OF_INDEXES);
    int mine = 1, theirs = 2;
    ASSERT_TRUE(TlsSetValue(index, &mine));
    // A std::thread, so slots must also work on threads that CreateThread did not make. The error
    // is preset to 5 because an unset slot and a failure both return nullptr; success has to clear
    // it.
    std::thread([&] {
        SetLastError(5);
        EXPECT_EQ(TlsGetValue(index), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        TlsSetValue(index, &theirs);
        EXPECT_EQ(TlsGetValue(index), &theirs);
    }).join();
    EXPECT_EQ(TlsGetValue(index), &mine);

    ASSERT_TRUE(TlsFree(index));
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(TlsFree(index));
    ASSERT_EQ(TlsAlloc(), index) << "the lowest free slot";
    EXPECT_EQ(TlsGetValue(index), nullptr) << "a value of the freed slot came back";
    TlsFree(index);

    std::vector<DWORD> all;
    // Takes slots until none is left. Others in the process may hold some, hence at most the limit
    // below.
    for (DWORD i = TlsAlloc(); i != TLS_OUT_OF_INDEXES; i = TlsAlloc())
        all.push_back(i);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_LE(all.size(), TLS_MINIMUM_AVAILABLE);
    for (DWORD i : all)
        TlsFree(i);
}

TEST(CallStack, FramesAreReturnAddressesThatResolveToTheCaller)
{
    CallSnapshotEx frames[32];
    std::memset(frames, 0xFF, sizeof frames);
    ULONG count = GetThreadCallStack(GetCurrentThread(), 32, frames,
        STACKSNAP_EXTENDED_INFO | STACKSNAP_RETURN_FRAMES_ON_ERROR, 0);
    ASSERT_GT(count, 1u);
    ASSERT_LE(count, 32u);
    for (ULONG i = 0; i < count; ++i) {
        EXPECT_EQ(frames[i].dwFramePtr, 0u);
        EXPECT_EQ(frames[i].dwParams[3], 0u);
    }
    char address[16];
    // A return address points past the call, which may already belong to another line or function;
    // one byte less falls inside the call instruction.
    std::snprintf(address, sizeof address, "0x%x", frames[0].dwReturnAddr - 1);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto resolved = RunCommand({ "addr2line", "-f", "-C", "-e", self, address });
    EXPECT_NE(
        resolved.output.find("FramesAreReturnAddressesThatResolveToTheCaller"), std::string::npos)
        << resolved.output;

    // This capture has a different call site, so its own innermost address would differ from
    // frames[0]. The next frame, in the caller of this test body, is the same for both captures,
    // which makes frames[1] the one to compare.
    CallSnapshot shifted[2];
    ASSERT_EQ(GetThreadCallStack(GetCurrentThread(), 2, shifted, 0, 1), 2u);
    EXPECT_EQ(shifted[0].dwReturnAddr, frames[1].dwReturnAddr) << "skip drops the innermost";

    Handle other(CreateThread(
        nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr));
    EXPECT_EQ(GetThreadCallStack(other, 32, frames, 0, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    ResumeThread(other);
    WaitForSingleObject(other, 20000);
}
