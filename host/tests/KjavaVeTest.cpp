/*
 * Checks the control state machine behind kjava_ve_handleRequest and kjava_ve_onTimer, first by
 * direct calls on the test's own thread, then through whole runs on the VM's threads. The direct
 * tests feed it caller requests and VM events and read back the control record, the replies on
 * kRunQueue, the last timer arming and the calls the VM double recorded. The threaded tests call
 * InitVmQueues before StartMidletThread, post to the command thread and follow progress by window
 * posts and recorded calls. They wait for the VM threads to end before they finish, so that no run
 * reaches into the next test.
 */
#include "host/VmThreads.h"
#include "host/VmWnd.h"
#include "host/mivreled_tck.h"
#include "host/tests/TraceLines.h"
#include "host/tests/fakes/AmVmDouble.h"
#include "host/tests/fakes/PortStubs.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/User.h"
#include "platform/win/Windows.h"
#include "wbx/src/kjava/AmsWindow.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/QZTimer.h"
#include "wbx/src/kjava/VmQueues.h"
#include "wbx/src/kjava/mivreled_tck.h"
#include "wbx/src/kjava_ve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Upper bound for a single wait, not for a whole test. The 5000 ms in the refusal trace further
// down is InitVmQueues' own limit and does not follow this constant.
constexpr DWORD kWaitMs = 5000;

// SetUp resets the control machine only. Several tests compare a whole recorder log, so the
// recorders have to be empty when a test begins.
class KjavaVe : public ::testing::Test {
protected:
    void SetUp() override { kjava_ve_reset(); }

    platform::testsupport::TestDeviceRoot m_root;
};

// The request starts zeroed, so a data word that a test does not set reads as 0. A pause built
// without a time-out therefore asks for 0, which the machine turns into 2000 ms.
VmRequest Request(uint32_t code, uint32_t origin = VMREQ_ORIGIN_CALLER)
{
    VmRequest request {};
    request.origin = origin;
    request.code = code;
    return request;
}

// The event number travels in data byte 0, so it must fit in 0 to 255, and the VM origin sets it
// apart from a caller's request.
VmRequest VmEvent(int event)
{
    VmRequest request = Request(VMREQ_VM_EVENT, VMREQ_ORIGIN_VM);
    request.data[0] = static_cast<uint8_t>(event);
    return request;
}

// The tests expect 1 for a request that was taken and 0 for one that was ignored.
int Handle(const VmRequest& request) { return kjava_ve_handleRequest(&request); }

// The codes of the replies the command thread has posted to the run queue, oldest first.
std::vector<uint32_t> TakeReplies()
{
    std::vector<uint32_t> codes;
    VmQueueMsg* message = nullptr;
    // Empties the queue, so the next call sees only replies posted after this one. Some tests call
    // it just to drop what their preparation produced.
    while (zvo_getMsg(kRunQueue, &message)) {
        EXPECT_EQ(message->request.origin, VMREQ_ORIGIN_COMMAND);
        codes.push_back(message->request.code);
        // The code is copied out first, because the message is gone after this call.
        zvo_freeMsg(message);
    }
    return codes;
}

// Delivers a guard expiry by hand. The caller picks the generation, so a test can send the current
// expiry or an outdated one without waiting for the real timer.
void PostTimer(int timerId, uint32_t generation)
{
    VmQueueMsg* message = nullptr;
    zvo_allocMsg(VMMSG_TIMER, &message);
    message->timer.timerId = static_cast<uint16_t>(timerId);
    message->timer.generation = generation;
    zvo_putMsg(kCommandQueue, message);
}

// Word 0 carries the time-out in ms. The pause is only queued here, so a caller has to wait for a
// window post or a recorded call before it checks the effect.
void PostPause(uint32_t timeoutMs)
{
    VmRequest pause = Request(VMREQ_PAUSE);
    SetVmRequestWord(pause, 0, timeoutMs);
    zvo_postMsg(kTargetCommandThread, &pause);
}

// Compares whole entries, so "Ended 0" does not count an "Ended -11".
int Count(const std::vector<std::string>& calls, const std::string& name)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

// Codes the state callback saw, and whether the paint-ready ACK was already queued then.
std::vector<int> g_callbackCodes;
bool g_ackQueuedAtCallback = false;
void RecordingCallback(int32_t code)
{
    g_callbackCodes.push_back(code);
    // A zero time-out makes this a poll. The callback runs on the thread that is inside the
    // machine, so the ACK counts only if it was posted before the callback was made.
    g_ackQueuedAtCallback = WaitForSingleObject(VmQueueEventHandle(kRunQueue), 0) == WAIT_OBJECT_0;
}

} // namespace

TEST_F(KjavaVe, StartIsForwardedWithItsDataOnlyWhileIdle)
{
    VmRequest start = Request(VMREQ_START);
    SetVmRequestWord(start, 1, 7);
    // All bits set in a late word would show both a cut-off copy and a narrowed value.
    SetVmRequestWord(start, 9, 0xFFFFFFFF);
    EXPECT_EQ(Handle(start), 1);
    VmQueueMsg* message = nullptr;
    ASSERT_NE(zvo_getMsg(kRunQueue, &message), nullptr);
    EXPECT_EQ(message->request.origin, VMREQ_ORIGIN_COMMAND);
    EXPECT_EQ(message->request.code, VMREQ_START);
    EXPECT_EQ(VmRequestWord(message->request, 1), 7u);
    EXPECT_EQ(VmRequestWord(message->request, 9), 0xFFFFFFFFu);
    zvo_freeMsg(message);
    // Forwarding the start does not move the machine. It leaves KVE_IDLE on the VM's own event,
    // which is why the refusal is checked only after APPSTARTED.
    EXPECT_EQ(kjava_ve_getControl().state, KVE_IDLE);

    Handle(VmEvent(QM_VMEVENT_APPSTARTED));
    EXPECT_EQ(kjava_ve_getControl().state, KVE_APP_RUNNING);
    EXPECT_EQ(Handle(start), 0);
    EXPECT_TRUE(TakeReplies().empty());
}

TEST_F(KjavaVe, RequestsOutsideTheirStatesAreIgnored)
{
    struct Case {
        int event; // brings the machine to its state first (0: stays idle)
        uint32_t code;
    };
    for (Case c :
        { Case { 0, VMREQ_PAUSE }, { 0, VMREQ_RESUME }, { 0, VMREQ_STOP }, { 0, VMREQ_RELEASED },
            { QM_VMEVENT_APPSTARTED, VMREQ_RESUME }, { QM_VMEVENT_APPSTARTED, VMREQ_RELEASED },
            { QM_VMEVENT_VMSTOPPED, VMREQ_STOP }, { 0, 99 } }) {
        SCOPED_TRACE(testing::Message() << c.event << "/" << c.code);
        // Without this reset the event of one case would decide the starting state of the next.
        kjava_ve_reset();
        if (c.event)
            Handle(VmEvent(c.event));
        // Read after the preparing event, so that the comparison below covers the request alone.
        int before = kjava_ve_getControl().state;
        EXPECT_EQ(Handle(Request(c.code)), 0);
        EXPECT_EQ(kjava_ve_getControl().state, before);
        EXPECT_TRUE(TakeReplies().empty());
    }
    // The recorder is not cleared between the cases, so this one check covers them all: no ignored
    // request reached the VM.
    EXPECT_TRUE(amvm_double::Recorder().Calls().empty());
}

TEST_F(KjavaVe, PauseArmsItsGuardAndAZeroTimeOutMeans2000)
{
    // 0 must arm the guard with 2000 ms, while 10000 must be used as given.
    for (uint32_t timeoutMs : { 0u, 10000u }) {
        SCOPED_TRACE(timeoutMs);
        kjava_ve_reset();
        Handle(VmEvent(QM_VMEVENT_APPSTARTED));
        VmRequest pause = Request(VMREQ_PAUSE);
        SetVmRequestWord(pause, 0, timeoutMs);
        EXPECT_EQ(Handle(pause), 1);
        KveControl control = kjava_ve_getControl();
        EXPECT_EQ(control.state, KVE_PAUSING);
        EXPECT_EQ(control.pending[kPauseTimerId], 1);
        QZTimerArming arming = QZTimerLastArming(kPauseTimerId);
        EXPECT_EQ(arming.elapseMs, timeoutMs ? timeoutMs : 2000u);
        // The control record keeps the generation of its own arming. That is what later lets an
        // expiry be matched to the pause it belongs to.
        EXPECT_EQ(control.armed[kPauseTimerId], arming.generation);
    }
    // One call for each pass of the loop, since kjava_ve_reset leaves the recorder alone.
    EXPECT_EQ(Count(amvm_double::Recorder().Calls(), "Pause"), 2);
}

// A suspended VM is not destroyed directly. The stop only posts VMREQ_STOP to the run queue and
// keeps the state; the RELEASED answer is what calls Destroy and arms the destroy guard.
TEST_F(KjavaVe, StopWhileSuspendedReleasesTheVmAndItsReleaseDestroys)
{
    Handle(VmEvent(QM_VMEVENT_VMSUSPENDED));
    // This also takes the ACK off the queue, so the next check sees the forwarded stop alone.
    EXPECT_EQ(TakeReplies(), std::vector<uint32_t> { VMREQ_ACK });
    EXPECT_EQ(Handle(Request(VMREQ_STOP)), 1);
    EXPECT_EQ(kjava_ve_getControl().state, KVE_VM_SUSPENDED);
    EXPECT_EQ(TakeReplies(), std::vector<uint32_t> { VMREQ_STOP });
    EXPECT_EQ(Handle(Request(VMREQ_RELEASED, VMREQ_ORIGIN_CODE)), 1);
    EXPECT_EQ(kjava_ve_getControl().state, KVE_DESTROYING);
    EXPECT_EQ(kjava_ve_getControl().pending[kDestroyTimerId], 1);
    EXPECT_EQ(QZTimerLastArming(kDestroyTimerId).elapseMs, 3000u);
    EXPECT_EQ(amvm_double::Recorder().Calls(), std::vector<std::string> { "Destroy" });
}

// A stop the VM cannot take yet (its start forwarded, a pause or a resume on its way) is kept
// and carried out when the machine gets there; before a start it is ignored.
TEST_F(KjavaVe, StopBeforeTheVmCanTakeItIsCarriedOutWhenItCan)
{
    struct Case {
        const char* what;
        std::vector<VmRequest> before; // bring the machine to the waiting state
        int reached; // the event after which the stop can be taken
        std::vector<uint32_t> replies; // after that event
        std::vector<std::string> calls;
    };
    // Traced for "pausing": APPSTARTED and PAUSE lead to the waiting state, the stop returns 1
    // without a VM call, and VMSUSPENDED then yields ACK followed by STOP. Destroy is missing
    // there because it needs RELEASED first.
    const Case cases[] = {
        { "starting", { Request(VMREQ_START) }, QM_VMEVENT_VMSTARTED, {}, { "Destroy" } },
        { "pausing", { VmEvent(QM_VMEVENT_APPSTARTED), Request(VMREQ_PAUSE) },
            QM_VMEVENT_VMSUSPENDED, { VMREQ_ACK, VMREQ_STOP }, {} },
        { "resuming", { VmEvent(QM_VMEVENT_VMSUSPENDED), Request(VMREQ_RESUME) },
            QM_VMEVENT_VMRESUMED, { VMREQ_ACK }, { "Destroy" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kjava_ve_reset();
        for (const VmRequest& request : c.before)
            Handle(request);
        // Drops the forwarded start, the ACK and the Pause or Resume call of the preparation, so
        // that what follows belongs to the stop.
        TakeReplies();
        amvm_double::Recorder().Clear();
        const int waiting = kjava_ve_getControl().state;
        // For "starting" the machine is still idle here, so the state cannot tell a kept stop from
        // an ignored one. The result 1 can: the same request without a start returns 0 at the end
        // of this test.
        EXPECT_EQ(Handle(Request(VMREQ_STOP)), 1);
        EXPECT_EQ(kjava_ve_getControl().state, waiting);
        EXPECT_TRUE(amvm_double::Recorder().Calls().empty());
        Handle(VmEvent(c.reached));
        EXPECT_EQ(TakeReplies(), c.replies);
        EXPECT_EQ(amvm_double::Recorder().Calls(), c.calls);
        // Released from its pause, the VM answers RELEASED, which destroys.
        EXPECT_EQ(kjava_ve_getControl().state,
            c.reached == QM_VMEVENT_VMSUSPENDED ? KVE_VM_SUSPENDED : KVE_DESTROYING);
    }
    // No start: nothing to stop, nothing kept.
    kjava_ve_reset();
    EXPECT_EQ(Handle(Request(VMREQ_STOP)), 0);
    // A stop wrongly kept would show here, as VMSTARTED would then lead to KVE_DESTROYING as in
    // the "starting" case.
    Handle(VmEvent(QM_VMEVENT_VMSTARTED));
    EXPECT_EQ(kjava_ve_getControl().state, KVE_VM_STARTED);
}

TEST_F(KjavaVe, PaintReadyIsAcknowledgedBeforeTheCallbackAndKeepsTheState)
{
    kjava_ve_setStateCallback(RecordingCallback);
    g_callbackCodes.clear();
    Handle(VmEvent(QM_VMEVENT_VMSTARTED));
    EXPECT_EQ(Handle(VmEvent(QM_VMEVENT_VMPAINTREADY)), 1);
    // A single code after two events: VMSTARTED does not call back, only paint-ready does.
    EXPECT_EQ(g_callbackCodes, std::vector<int> { KVE_CB_STARTED });
    EXPECT_TRUE(g_ackQueuedAtCallback);
    EXPECT_EQ(kjava_ve_getControl().state, KVE_VM_STARTED);
    EXPECT_EQ(TakeReplies(), std::vector<uint32_t> { VMREQ_ACK });
    // An event number the machine does not know is ignored, and its name is a fixed text.
    EXPECT_EQ(Handle(VmEvent(5)), 0);
    EXPECT_STREQ(VmEventTypeName(5), "unknown QMVmEventType");
    EXPECT_STREQ(VmEventTypeName(QM_VMEVENT_APPDESTROYED), "QM_VMEVENT_APPDESTROYED");
}

TEST_F(KjavaVe, GuardExpiryKillsOnlyForTheCurrentArmingOfAPendingGuard)
{
    Handle(VmEvent(QM_VMEVENT_APPSTARTED));
    Handle(Request(VMREQ_PAUSE));
    uint32_t first = kjava_ve_getControl().armed[kPauseTimerId];
    Handle(VmEvent(QM_VMEVENT_APPPAUSED)); // answered in time
    // The generation matches, but the answer has already ended the guard, so the expiry must do
    // nothing.
    EXPECT_EQ(kjava_ve_onTimer(kPauseTimerId, first), 0);
    Handle(VmEvent(QM_VMEVENT_VMSUSPENDED));
    Handle(Request(VMREQ_RESUME));
    Handle(VmEvent(QM_VMEVENT_VMRESUMED));
    ASSERT_EQ(kjava_ve_getControl().state, KVE_APP_RUNNING);
    Handle(Request(VMREQ_PAUSE)); // the second pause is not answered
    uint32_t second = kjava_ve_getControl().armed[kPauseTimerId];
    // If both armings had the same number, the stale expiry below would be a current one and the
    // test would prove nothing.
    ASSERT_NE(second, first);

    // Three expiries that must miss while the second pause is pending: the right timer with the
    // old generation, timer id 3, and the destroy timer, which is not pending. Only the right
    // timer with the right generation kills.
    EXPECT_EQ(kjava_ve_onTimer(kPauseTimerId, first), 0);
    EXPECT_EQ(kjava_ve_onTimer(3, second), 0);
    EXPECT_EQ(kjava_ve_onTimer(kDestroyTimerId, second), 0);
    EXPECT_EQ(kjava_ve_getControl().state, KVE_PAUSING);
    EXPECT_EQ(kjava_ve_onTimer(kPauseTimerId, second), 1);
    EXPECT_EQ(kjava_ve_getControl().state, KVE_KILLING);
    EXPECT_EQ(Count(amvm_double::Recorder().Calls(), "Kill"), 1);
}

TEST_F(KjavaVe, StateCallbackPostsTheWindowNotificationsAgainstTheFlags)
{
    // Seven calls give four posts. The second STARTED is dropped because the MIDlet is paused, the
    // second RUNNING because it no longer is, and code 9 because it is unknown.
    kjava_ve_stateCallback(KVE_CB_STARTED);
    kjava_ve_stateCallback(KVE_CB_PAUSED);
    EXPECT_EQ(IsMidletPaused(), 1);
    kjava_ve_stateCallback(KVE_CB_STARTED); // no start notice while paused
    kjava_ve_stateCallback(KVE_CB_RUNNING);
    kjava_ve_stateCallback(KVE_CB_RUNNING); // no resume notice unless it was paused
    kjava_ve_stateCallback(KVE_CB_ENDED);
    kjava_ve_stateCallback(9);
    std::vector<UINT> expected { VM_NOTIFY_START_MIDLET, VM_NOTIFY_SUSPEND_MIDLET,
        VM_NOTIFY_RESUME_MIDLET, VM_NOTIFY_STOP_MIDLET };
    EXPECT_EQ(port_stubs::WindowPosts(), expected);
    EXPECT_EQ(IsMidletMarkedRunning(), 0);
}

TEST_F(KjavaVe, RunningMidletNeedsBothIndicesAndNoManagerWindowDropsPosts)
{
    port_stubs::SetRunningMidletIds(4, 1);
    EXPECT_EQ(IsMidletRunning(4, 1), 1);
    EXPECT_EQ(IsMidletRunning(4, 0), 0);
    EXPECT_EQ(IsMidletRunning(3, 1), 0);
    EXPECT_EQ(GetAmsWindow(), nullptr);
    // With no manager window set there is nobody to post to, and the caller learns it from FALSE.
    EXPECT_EQ(PostToAms(VM_NOTIFY_STOP_MIDLET, 0, 1), FALSE);
}

// A whole run through the services double, driven as the VM window drives it.
TEST_F(KjavaVe, FullRunStartsPausesResumesAndStops)
{
    // Capture has to be on before the threads start, or the first event lines would be missed.
    platform::win::StartDebugCapture();
    ASSERT_EQ(InitVmQueues(), 1);
    StartMidletThread(7, 2);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_START_MIDLET, 1, kWaitMs));
    // The start notice belongs to paint-ready, not to VMSTARTED, so this event must be the last
    // one seen by now.
    EXPECT_EQ(kve_getLastVmEvent(), QM_VMEVENT_VMPAINTREADY);
    for (const char16_t* line : { u"[kve_VMEventHandler] vmEventType = QM_VMEVENT_VMSTARTED",
             u"[kve_VMEventHandler] vmEventType = QM_VMEVENT_VMPAINTREADY" })
        EXPECT_TRUE(host_test::HasTraceLine(line)) << platform::win::ToUtf8(line);

    PostPause(10000);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_SUSPEND_MIDLET, 1, kWaitMs));
    // The suspend notice does not prove that the VM's handler has parked. Without this second
    // wait, the zero count of "Released" below could hold merely because it was read too early.
    ASSERT_TRUE(amvm_double::Recorder().WaitFor("Parked", 1, kWaitMs));
    EXPECT_EQ(QZTimerLastArming(kPauseTimerId).elapseMs, 10000u);
    EXPECT_EQ(IsMidletPaused(), 1);
    EXPECT_EQ(Count(amvm_double::Recorder().Calls(), "Released"), 0); // parked until told

    zvo_postCode(kTargetCommandThread, VMREQ_RESUME);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_RESUME_MIDLET, 1, kWaitMs));

    zvo_postCode(kTargetCommandThread, VMREQ_STOP);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_STOP_MIDLET, 1, kWaitMs));
    EXPECT_EQ(QZTimerLastArming(kDestroyTimerId).elapseMs, 3000u);
    // The lists below are compared whole, so the threads must have written their last entries
    // first.
    ASSERT_EQ(WaitForVmThreads(kWaitMs), 1);

    std::vector<UINT> posts { VM_NOTIFY_APPSTARTED, VM_NOTIFY_VMPAINTREADY, VM_NOTIFY_START_MIDLET,
        VM_NOTIFY_SUSPEND_MIDLET, VM_NOTIFY_RESUME_MIDLET, VM_NOTIFY_APPDESTORYED,
        VM_NOTIFY_STOP_MIDLET };
    EXPECT_EQ(port_stubs::WindowPosts(), posts);
    // "Released" is recorded when the parked handler returns, which races with the command
    // thread resuming the released VM: only its place after "Parked" is fixed.
    std::vector<std::string> calls = amvm_double::Recorder().Calls();
    auto parked = std::find(calls.begin(), calls.end(), "Parked");
    auto released = std::find(calls.begin(), calls.end(), "Released");
    // Has to stop the test on failure, because erasing the end iterator is undefined.
    ASSERT_NE(released, calls.end());
    EXPECT_LT(parked, released);
    // With the one racing entry taken out, the remaining order is fixed and can be compared
    // exactly.
    calls.erase(released);
    std::vector<std::string> vm { "Start", "Pause", "Parked", "Resume", "Destroy", "Ended 0" };
    EXPECT_EQ(calls, vm);
    // The 7 and 2 given to StartMidletThread must arrive unchanged in kjava_ve_runVm, with the
    // services started before that call and stopped after it.
    std::vector<std::string> neighbours { "CheckVmMemory", "PortLayer_Start", "WMA_SMS_Module_Init",
        "kjava_ve_runVm 7 2 -1", "PortLayer_Stop", "WMA_SMS_Module_Uninit", "HttpShutdown",
        "ReleaseVmMemory" };
    EXPECT_EQ(port_stubs::Recorder().Calls(), neighbours);
    EXPECT_EQ(kjava_ve_getControl().state, KVE_IDLE);
    // The end of a run also drops the state callback, so the next run has to set its own.
    EXPECT_EQ(kjava_ve_getControl().callback, nullptr);
    EXPECT_EQ(IsMidletMarkedRunning(), 0);
}

TEST_F(KjavaVe, UnansweredPauseIsKilledWhenItsGuardExpires)
{
    // The double answers no pause at all, so only the guard can end the wait.
    amvm_double::Reset({ .pausesAnswered = 0 });
    InitVmQueues();
    StartMidletThread(3, 0);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_START_MIDLET, 1, kWaitMs));
    PostPause(10000);
    ASSERT_TRUE(amvm_double::Recorder().WaitFor("Pause", 1, kWaitMs));
    // The expiry as the timer delivers it, without waiting the 10 s.
    PostTimer(kPauseTimerId, QZTimerLastArming(kPauseTimerId).generation);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_STOP_MIDLET, 1, kWaitMs));
    ASSERT_EQ(WaitForVmThreads(kWaitMs), 1);
    // A killed run ends with -11 instead of 0, yet it still sends the stop notice and stops the
    // port layer once.
    std::vector<std::string> vm { "Start", "Pause", "Kill", "Ended -11" };
    EXPECT_EQ(amvm_double::Recorder().Calls(), vm);
    EXPECT_EQ(Count(port_stubs::Recorder().Calls(), "PortLayer_Stop"), 1);
}

TEST_F(KjavaVe, StaleGuardOfAnEarlierPauseDoesNotKillALaterOne)
{
    // Only the first pause is answered, so the second one stays pending for both expiries.
    amvm_double::Reset({ .pausesAnswered = 1 });
    InitVmQueues();
    StartMidletThread(3, 0);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_START_MIDLET, 1, kWaitMs));
    PostPause(10000);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_SUSPEND_MIDLET, 1, kWaitMs));
    uint32_t first = QZTimerLastArming(kPauseTimerId).generation;
    zvo_postCode(kTargetCommandThread, VMREQ_RESUME);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_RESUME_MIDLET, 1, kWaitMs));
    PostPause(10000);
    // Reading the generation right after this wait relies on the guard being armed before the VM
    // is told to pause.
    ASSERT_TRUE(amvm_double::Recorder().WaitFor("Pause", 2, kWaitMs));
    uint32_t second = QZTimerLastArming(kPauseTimerId).generation;

    PostTimer(kPauseTimerId, first);
    // A harness step that records, handled after the stale expiry.
    SetTckLink(TckLink { nullptr,
        [](const VmRequest*) {
            port_stubs::Recorder().Record("tck_step");
            return 0;
        },
        nullptr, nullptr });
    // Posted behind the stale expiry on the same queue. Once the step has been recorded, the
    // expiry has been handled, so the missing "Kill" can be checked without a sleep.
    zvo_postCode(kTargetCommandThread, VMREQ_TCK);
    ASSERT_TRUE(port_stubs::Recorder().WaitFor("tck_step", 1, kWaitMs));
    RegisterTckLink();
    EXPECT_EQ(Count(amvm_double::Recorder().Calls(), "Kill"), 0);

    // The counterpart: the same pause with its own generation is killed, so the stale expiry was
    // passed over for its number and not for the state.
    PostTimer(kPauseTimerId, second);
    ASSERT_TRUE(amvm_double::Recorder().WaitFor("Ended -11", 1, kWaitMs));
    ASSERT_EQ(WaitForVmThreads(kWaitMs), 1);
}

TEST_F(KjavaVe, NextStartRightAfterAnEndRunsWithItsOwnControlRecord)
{
    InitVmQueues();
    StartMidletThread(1, 0);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_START_MIDLET, 1, kWaitMs));
    zvo_postCode(kTargetCommandThread, VMREQ_STOP);
    // As the window does: the end notice starts the waiting MIDlet at once.
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_STOP_MIDLET, 1, kWaitMs));
    // The end notice may arrive while the first run's threads are still finishing. InitVmQueues
    // gives them time to end before it replaces the queues.
    InitVmQueues();
    StartMidletThread(2, 0);
    // The stub's posts add up over both runs, so the second start is the second notice.
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_START_MIDLET, 2, kWaitMs));
    zvo_postCode(kTargetCommandThread, VMREQ_STOP);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_STOP_MIDLET, 2, kWaitMs));
    ASSERT_EQ(WaitForVmThreads(kWaitMs), 1);
    EXPECT_EQ(Count(amvm_double::Recorder().Calls(), "Ended 0"), 2);
}

// A start while the previous run's threads are still alive is refused: replacing the queues
// under them would let the old run end the new one.
TEST_F(KjavaVe, StartWhileThePreviousRunLivesIsRefusedAndReportedToTheManager)
{
    platform::testsupport::TestDeviceRoot root;
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RefusedStartManager";
    RegisterClassW(&wc);
    HWND manager = CreateWindowExW(
        0, u"RefusedStartManager", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(manager, nullptr);
    SetAmsWindow(manager);

    ASSERT_EQ(InitVmQueues(), 1);
    StartMidletThread(7, 2);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_START_MIDLET, 1, kWaitMs));
    // Kept to show later that the refused start did not replace the running thread.
    HANDLE oldRunThread = GetVmRunThread();
    platform::win::StartDebugCapture();
    // Returns only after the time named in the trace has passed, because the old run has not been
    // asked to stop.
    EXPECT_EQ(InitVmQueues(), 0);
    EXPECT_TRUE(host_test::HasTraceLine(u"[ERROR][InitVmQueues]the threads of the previous run did "
                                        u"not end within 5000 ms, the start is refused"));
    MSG msg {};
    // The window belongs to this thread, so the notice is waiting in its queue and can be taken
    // without dispatching.
    ASSERT_TRUE(
        PeekMessageW(&msg, manager, VM_NOTIFY_STOP_MIDLET, VM_NOTIFY_STOP_MIDLET, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, static_cast<LPARAM>(VM_STOP_SHOW_LIST | VM_STOP_NOT_STARTED));
    EXPECT_EQ(GetVmRunThread(), oldRunThread);

    // The old run goes on with its own queues and ends as asked.
    zvo_postCode(kTargetCommandThread, VMREQ_STOP);
    ASSERT_TRUE(port_stubs::WaitForWindowPost(VM_NOTIFY_STOP_MIDLET, 1, kWaitMs));
    ASSERT_EQ(WaitForVmThreads(kWaitMs), 1);
    EXPECT_EQ(Count(amvm_double::Recorder().Calls(), "Ended 0"), 1);
    // Cleared before the window is destroyed, so that no later post goes to a dead handle.
    SetAmsWindow(nullptr);
    DestroyWindow(manager);
    UnregisterClassW(u"RefusedStartManager", nullptr);
}
