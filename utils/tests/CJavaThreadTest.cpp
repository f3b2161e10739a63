/*
 * Follows a CJavaThread object through its life: start, suspension, resumption, a second start,
 * failed creation, and the end by return, exception or ExitThread. Worker runs a function given by
 * the test and counts runs, hook calls and destruction in a Record that the test reads. Tests that
 * let a worker delete itself wait for the destroyed count, since the object may vanish at any
 * moment; the others wait on the thread handle. Debug output is captured where the traced lines
 * matter.
 */
#include "utils/CJavaThread.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Debug.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/Sync.h"
#include "platform/win/Utf.h"
#include "utils/Exceptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using platform::testsupport::WaitUntil;

// Counts what happens to it; the counters outlive a self-deleting object.
struct Record {
    // Atomic because the worker thread counts while the test's thread polls.
    std::atomic<int> runs { 0 };
    std::atomic<int> finalized { 0 };
    std::atomic<int> destroyed { 0 };
};

class Worker : public CJavaThread {
public:
    Worker(Record& record, std::function<void()> work, bool deleteWhenDone)
        : CJavaThread("Worker", 4096, deleteWhenDone)
        , m_record(record)
        , m_work(std::move(work))
    {
    }
    ~Worker() override { ++m_record.destroyed; }

    void Run() override
    {
        ++m_record.runs;
        if (m_work)
            m_work();
    }
    void finalize() override { ++m_record.finalized; }

private:
    Record& m_record;
    std::function<void()> m_work;
};

TEST(CJavaThread, RunsTheWorkThenTheHookThenDeletesItself)
{
    Record record;
    // Built with new because the last argument makes the object delete itself; a worker on the
    // stack passes false.
    auto* worker = new Worker(record, nullptr, true);
    worker->start(CJavaThread::kStartResumed);
    // Destruction comes last, so once it is counted the other two counts are final.
    ASSERT_TRUE(WaitUntil([&] { return record.destroyed == 1; }));
    EXPECT_EQ(record.runs, 1);
    EXPECT_EQ(record.finalized, 1);
}

// A thread whose hook ends its owner, as a server thread whose end ends the program: once the
// hook has run, the thread reads nothing of the object.
TEST(CJavaThread, NothingOfTheObjectIsReadAfterItsHook)
{
    class Ending : public CJavaThread {
    public:
        explicit Ending(HANDLE go)
            : CJavaThread("Ending", 4096, false)
            , m_go(go)
        {
        }
        // Holds the thread until the test has copied the handle, which finalize would overwrite.
        void Run() override { WaitForSingleObject(m_go, INFINITE); }
        // The owner's memory is used again at once (the handle stays the test's to wait on)
        void finalize() override { std::memset(static_cast<void*>(this), 0xA5, sizeof(Ending)); }

    private:
        HANDLE m_go;
    };
    platform::testsupport::ScopedHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Raw storage with placement new, so no destructor runs on the bytes finalize has overwritten.
    alignas(Ending) unsigned char storage[sizeof(Ending)];
    auto* thread = new (storage) Ending(go);
    thread->start(CJavaThread::kStartResumed);
    platform::testsupport::ScopedHandle ended(thread->GetHandle());
    SetEvent(go);
    // A read of the delete flag after the hook would free this stack storage
    EXPECT_EQ(WaitForSingleObject(ended, 10000), WAIT_OBJECT_0);
}

TEST(CJavaThread, EscapingExceptionsAreTracedWithTheThreadName)
{
    // Each case throws one kind of exception, and line is what gets traced for it: the code alone
    // for the first, the type with its message for the next two, a fixed text for the thrown int.
    // Code 5 becomes HRESULT 0x80070005, printed as -2147024891.
    struct Case {
        const char* what;
        std::function<void()> work;
        std::u16string line;
    } cases[] = {
        { "hresult", [] { throw IOException(u"denied", 5); },
            u"[ERROR][CJavaThread::ThreadRunProc][Worker] caught -2147024891\n" },
        { "ours without code", [] { throw CppException(u"torn"); },
            u"[ERROR][CJavaThread::ThreadRunProc][Worker] caught CppException(torn)\n" },
        { "standard", [] { throw std::runtime_error("boom"); },
            u"[ERROR][CJavaThread::ThreadRunProc][Worker] caught std::runtime_error(boom)\n" },
        { "unknown", [] { throw 42; },
            u"[ERROR][CJavaThread::ThreadRunProc][Worker] caught unknown exception\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::win::StartDebugCapture();
        Record record;
        (new Worker(record, c.work, true))->start(CJavaThread::kStartResumed);
        ASSERT_TRUE(WaitUntil([&] { return record.destroyed == 1; }));
        // The hook still runs after work that threw.
        EXPECT_EQ(record.finalized, 1);
        EXPECT_EQ(platform::win::CapturedDebugOutput(), c.line);
    }
    platform::win::StopDebugCapture();
}

TEST(CJavaThread, SuspendedUntilResumedAndStartsAgainAfterItEnded)
{
    Record record;
    // Manual-reset, so once set it stays open and the second run passes without waiting.
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Worker worker(
        record, [&] { WaitForSingleObject(gate, INFINITE); }, false);
    worker.start(0);
    EXPECT_EQ(worker.GetState(), CJavaThread::kStateSuspended);
    HANDLE first = worker.GetHandle();
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
    EXPECT_EQ(record.runs, 0);
    worker.resume();
    // Resuming a thread that already runs must change nothing.
    worker.resume();
    EXPECT_EQ(worker.GetState(), CJavaThread::kStateResumed);
    SetEvent(gate);
    ASSERT_TRUE(WaitUntil([&] { return worker.GetState() == CJavaThread::kStateNone; }));
    ASSERT_EQ(WaitForSingleObject(first, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(record.runs, 1);

    worker.start(CJavaThread::kStartResumed);
    EXPECT_NE(worker.GetHandle(), nullptr);
    ASSERT_EQ(WaitForSingleObject(worker.GetHandle(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(record.runs, 2);
    EXPECT_EQ(record.finalized, 2);
    // Until clear, the object keeps the ended thread's handle; clear drops it and the name.
    worker.clear();
    EXPECT_EQ(worker.GetHandle(), nullptr);
    EXPECT_EQ(worker.GetName(), "");
    CloseHandle(gate);
}

// ExitThread unwinds the thread's stack here; the entry's last catch must let that unwind go.
TEST(CJavaThread, ExitThreadFromTheWorkEndsTheThreadOnly)
{
    Record record;
    Worker worker(
        record, [] { ExitThread(7); }, false);
    worker.start(CJavaThread::kStartResumed);
    ASSERT_EQ(WaitForSingleObject(worker.GetHandle(), 10000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(worker.GetHandle(), &exitCode));
    // The 7 given to ExitThread is the thread's exit code, readable because the object still holds
    // the handle.
    EXPECT_EQ(exitCode, 7u);
    EXPECT_EQ(record.runs, 1);
    worker.clear();
}

// With the handle table full no thread can be made: the work must not be taken as started.
TEST(CJavaThread, FailedCreationIsReportedAndNeverTakenAsStarted)
{
    // Takes handles until CreateEventW returns null; the count check below rules out a loop that
    // failed almost at once.
    std::vector<HANDLE> events;
    for (HANDLE e; (e = CreateEventW(nullptr, TRUE, FALSE, nullptr)) != nullptr;)
        events.push_back(e);
    ASSERT_GT(events.size(), 100u);
    Record record;
    auto* worker = new Worker(record, nullptr, true);
    platform::win::StartDebugCapture();
    // Copied out of the handler so that it can be checked after the handles are closed.
    std::optional<HresultException> error;
    try {
        worker->start(CJavaThread::kStartResumed);
    } catch (const HresultException& e) {
        error = e;
    }
    // Freed before the checks, since a failing ASSERT_TRUE leaves the test at once.
    for (HANDLE e : events)
        CloseHandle(e);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetCode(), HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES));
    EXPECT_EQ(error->GetMessage(), u"[CJavaThread::start][Worker] CreateThread() failed, err=4");
    EXPECT_EQ(platform::win::CapturedDebugOutput(), u"[ERROR]" + error->GetMessage() + u"\n");
    EXPECT_EQ(worker->GetState(), CJavaThread::kStateNone);
    EXPECT_EQ(worker->GetHandle(), nullptr);
    EXPECT_EQ(record.runs, 0);
    platform::win::StopDebugCapture();
    // No thread ran to delete the worker, so the test does it.
    delete worker;
}

} // namespace
