// The media worker thread: what its body throws, its exit code, and clear of a running thread.
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiCJavaThread.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

using platform::testsupport::ScopedHandle;
using platform::testsupport::TestDeviceRoot;

namespace {

// An upper limit for a hung thread; a passing wait ends as soon as its object is signalled.
constexpr DWORD kWaitMs = 20000;

enum class Body { Returns, ThrowsMedia, ThrowsStandard, ThrowsOther, WaitsForStop };

// Sets `done` from its destructor, so a self-destructing thread can be seen to end.
class Worker final : public MmapiCJavaThread {
public:
    Worker(Body body, bool selfDestruct, HANDLE done)
        : MmapiCJavaThread("worker", 4096, selfDestruct)
        , m_body(body)
        , m_done(done)
    {
    }
    // The thread is ended here and not left to the base destructor: by then this class's overrides
    // and members, which Run() uses, would be gone. The event is set after clear(), so whoever
    // waits on it knows the body has ended.
    ~Worker() override
    {
        clear();
        if (m_done)
            SetEvent(m_done);
    }

    void Run() override
    {
        switch (m_body) {
        case Body::Returns:
            return;
        case Body::ThrowsMedia:
            throw MmapiCppException(std::string("media"));
        case Body::ThrowsStandard:
            throw std::runtime_error("standard");
        case Body::ThrowsOther:
            throw 42;
        case Body::WaitsForStop:
            // Polls the flag that RequestStop() sets, so the body ends at a point of its own
            // choosing.
            while (!m_stop)
                Sleep(1);
            ++stopsSeen;
        }
    }
    void finalize() override { ++finalized; }
    void RequestStop() override { m_stop = true; }

    // Atomic because the worker's thread counts while the test's thread reads.
    std::atomic<int> finalized { 0 };
    std::atomic<int> stopsSeen { 0 };

private:
    Body m_body;
    HANDLE m_done;
    std::atomic<bool> m_stop { false };
};

} // namespace

TEST(MmapiCJavaThread, ABodyThatThrowsStillFinalisesAndSelfDestructs)
{
    TestDeviceRoot root;
    for (Body body :
        { Body::Returns, Body::ThrowsMedia, Body::ThrowsStandard, Body::ThrowsOther }) {
        SCOPED_TRACE(static_cast<int>(body));
        ScopedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // On the heap, since the worker deletes itself. After start() the pointer may dangle at
        // any moment, so the test watches the event alone.
        auto* worker = new Worker(body, true, done);
        worker->start(MmapiCJavaThread::kResumeAtOnce);
        EXPECT_EQ(WaitForSingleObject(done, kWaitMs), WAIT_OBJECT_0); // deleted on its thread
    }
}

TEST(MmapiCJavaThread, ReportsStillActiveWhileRunningAndStopsThroughRequestStop)
{
    TestDeviceRoot root;
    Worker worker(Body::WaitsForStop, false, nullptr);
    // Without kResumeAtOnce the thread is created suspended: state 1 until resume(), then 2 while
    // it runs.
    worker.start(0);
    EXPECT_EQ(worker.GetState(), 1);
    worker.resume();
    // Waiting for the started event first keeps the state check from racing with the thread's
    // start.
    ASSERT_EQ(WaitForSingleObject(worker.GetStartedEvent(), kWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(worker.GetState(), 2);
    EXPECT_EQ(worker.GetExitCode(), STILL_ACTIVE);
    worker.clear(); // asks, and waits for the body to end where it chooses
    // clear() has waited for the body, so both counts are final here; the state is back to 0 and
    // the handle is dropped.
    EXPECT_EQ(worker.stopsSeen, 1);
    EXPECT_EQ(worker.finalized, 1);
    EXPECT_EQ(worker.GetState(), 0);
    EXPECT_EQ(worker.GetHandle(), nullptr);

    Worker ended(Body::Returns, false, nullptr);
    ended.start(MmapiCJavaThread::kResumeAtOnce);
    // Waits on the thread itself, not through clear(), so that the exit code can still be read
    // from an open handle.
    ASSERT_EQ(WaitForSingleObject(ended.GetHandle(), kWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(ended.GetExitCode(), 0u);
    EXPECT_EQ(ended.GetState(), 0);
}

TEST(MmapiCJavaThread, ClearOfAThreadNeverResumedRunsNoneOfIt)
{
    TestDeviceRoot root;
    // If this body ran it would throw and then finalise; the zero count and the unset started
    // event show that it did not.
    Worker worker(Body::ThrowsMedia, false, nullptr);
    worker.start(0);
    worker.clear();
    EXPECT_EQ(worker.finalized, 0);
    EXPECT_EQ(WaitForSingleObject(worker.GetStartedEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(MmapiPrintExceptionInfo, NamesTheFaultAndTheAccess)
{
    // Static, because a lambda passed as a plain function pointer cannot capture a local. It
    // outlives the test and so is emptied first.
    static std::u16string log;
    log.clear();
    MmapiSetLogOutput([](const char16_t* piece) { log += piece; });
    int local = 0;
    // The 1 marks the access as a write, and address 0x10 is printed with eight digits.
    MmapiPrintExceptionInfo(
        { 0xC0000005u, &local, nullptr, 1, reinterpret_cast<const void*>(0x10) });
    // The access fields are left out and become zero; a code not in the table is still printed, as
    // unknown.
    MmapiPrintExceptionInfo({ 0x12345678u, &local, nullptr });
    // Unhooked before the checks, so nothing logged later is added to the text.
    MmapiSetLogOutput(nullptr);
    EXPECT_NE(log.find(u"     ReturnAddr   FramePtr"), std::u16string::npos);
    EXPECT_NE(log.find(u"EXCEPTION_ACCESS_VIOLATION)"), std::u16string::npos);
    EXPECT_NE(log.find(u"Access violation writing location 0x00000010"), std::u16string::npos);
    EXPECT_NE(log.find(u",(unknown code))"), std::u16string::npos);
}
