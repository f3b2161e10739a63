// The system service natives: a program of a MIDlet's package drives the rectangle arithmetic,
// the caller-package check, the log, the protocol registry, the options and the URL checker on
// our VM; two Java threads wait for one resume in Timer.waitResume.
#include "natives/mvNatives.h"
#include "natives/mvTimer.h"
#include "natives/tests/JavaRun.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/vm/Bindings.h"
#include "platform/vm/Runtime.h"
#include "platform/win/Word32.h"
#include "vmservices/mvClassAccess.h"
#include "vmservices/mvEvent.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/NativeTest.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::vm;

TEST(SystemServiceNatives, AProgramOfAMidletPackageSeesTheServicesAnswers)
{
    platform::testsupport::TestDeviceRoot root;
    console_recorder::Take();
    // java/services, compiled against the ROM at build time.
    const auto run = natives_test::RunJavaMain(MIVREL_SERVICES_JAR, "com.example.Services",
        [] { mvURLChecker_registerClassName("com.ostrel.cldc.io.MIDPURLChecker"); });
    ASSERT_EQ(run.exitCode, 0) << run.vmOutput << run.out;
    EXPECT_EQ(run.out,
        "containsPoint true false false\n"
        "contains true false true false\n"
        "intersects false true true\n"
        "intersection true 5,0,5,5\n"
        "disjoint 20,20,0,0\n"
        "union -5,0,15,25\n"
        "negative -5,0,15,25\n"
        "overflow -5,0,2147483647,25\n"
        "null rectangle\n"
        // The caller's package is com/example: below no trusted prefix.
        "secure () refused\n"
        "secure com.example passes\n"
        "secure com.exam passes\n"
        "secure com.other refused\n"
        "secure [] refused\n"
        "secure [org.x, com/example] passes\n"
        "null log\n"
        "protocol null\n"
        "set true\n"
        "set again false\n"
        "protocol com.example.T\n"
        "option null\n"
        // The device record is filled by nothing; this run has no virtual screen.
        "device UNKNOWN UNKNOWN UNKNOWN [] 0 [] 0x0\n"
        "checker com.ostrel.cldc.io.MIDPURLChecker true\n");
    const std::string log = console_recorder::Take();
    EXPECT_NE(log.find("log line\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[com.mivrel.util.Secure.checkPackage] com/example\n"), std::string::npos)
        << log;
}

class TimerWait : public services_core::NativeTest {
protected:
    void SetUp() override
    {
        NativeTest::SetUp();
        mvNatives_registerBindings();
        m_waitResume = FindNativeBinding("java/util/Timer", "waitResume", "()V");
        ASSERT_NE(m_waitResume, nullptr);
        mvEventSource_reset();
    }

    NativeOutcome CallOn(VmThread* thread)
    {
        SetCurrentThread(thread);
        const NativeOutcome outcome = InvokeNative(thread, m_waitResume, 0, false, 'V');
        SetCurrentThread(m_thread);
        return outcome;
    }

    // What the idle wait hands the thread's event source.
    vmWaitRecord WaitRecordOf(VmThread* thread)
    {
        SetCurrentThread(thread);
        std::int32_t size = 0;
        void* record = vmGetReentryData(&size);
        SetCurrentThread(m_thread);
        return { ThreadRefOf(thread), platform::win::PointerToWord32(record), size,
            kVmWaitNativeBlock };
    }

    vmNativeFunction m_waitResume = nullptr;
};

TEST_F(TimerWait, EveryWaitingThreadWaitsForTheNextResumeAndReturnsOnce)
{
    VmThread* second = NewThread(256);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(CallOn(m_thread), NativeOutcome::Blocked);
    // A second timer's thread does not take the first one's wait for its own wake-up.
    ASSERT_EQ(CallOn(second), NativeOutcome::Blocked);
    for (VmThread* thread : { m_thread, second }) {
        const vmWaitRecord entry = WaitRecordOf(thread);
        mvEventSource_poll(&entry);
        EXPECT_TRUE(thread->blocked) << "woken before any resume";
    }
    mvTimer_onVmResumed();
    for (VmThread* thread : { m_thread, second }) {
        const vmWaitRecord entry = WaitRecordOf(thread);
        mvEventSource_poll(&entry);
        EXPECT_FALSE(thread->blocked);
        // Called again after the wake-up, each returns; a further call waits for the next resume.
        EXPECT_EQ(CallOn(thread), NativeOutcome::Returned);
        EXPECT_EQ(CallOn(thread), NativeOutcome::Blocked);
    }
    mvTimer_onVmResumed();
    const vmWaitRecord entry = WaitRecordOf(second);
    mvEventSource_poll(&entry);
    EXPECT_FALSE(second->blocked);
    EXPECT_EQ(CallOn(second), NativeOutcome::Returned);
    mvEventSource_reset();
}

} // namespace
