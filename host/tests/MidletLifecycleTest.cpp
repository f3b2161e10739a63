// The VM window's MIDlet life cycle in this process: what reaches the command thread's queue in
// each window state, the deferred posts, the stop guard, the phone-call watch, the kill while
// stopping and the platform requests. The VM threads are not started; the queue is read here.
#include "host/MidletLifecycle.h"
#include "host/FocusAndPower.h"
#include "host/PlatformRequests.h"
#include "host/VmWindow.h"
#include "host/tests/CommandQueue.h"
#include "host/tests/fakes/WindowStubs.h"
#include "platform/device/Simulator.h"
#include "platform/shell/ShellState.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Scripted.h"
#include "platform/user/User.h"
#include "platform/win/Windows.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "vmservices/AmVmApi.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/VmQueues.h"
#include "wbx/src/kjava_ve.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::testsupport;
using host_test::TakeCommands;
using usertest::PumpUntil;

namespace {

void Pump()
{
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
}

class MidletLifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The VM threads' posts reach the window itself here.
        m_observer = VmWnd_SetPostObserverForTests(nullptr);
        ResetVmQueues();
        ASSERT_EQ(CreateVmWindow(), 1);
        m_window = VmWnd_GetHandle();
        VmWindowRecord& record = VmWnd_Record();
        SetVmStateForTests(VmState::Run);
        record.focused = true;
        window_stubs::Reset();
    }

    void TearDown() override
    {
        DestroyWindow(m_window);
        Pump();
        VmWnd_SetPostObserverForTests(m_observer);
    }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendMessageW(m_window, message, wParam, lParam);
    }

    // The VM has reached the MIDlet: a suspend goes through the control state machine.
    void AtApplicationLevel() { kve_VMEventHandler(kHostVmId, QM_VMEVENT_APPSTARTED, 0); }

    TestDeviceRoot m_root;
    HWND m_window = nullptr;
    VmWndPostObserver m_observer = nullptr;
};

} // namespace

TEST_F(MidletLifecycle, ResumeAskedWhileSuspendingFollowsThePause)
{
    AtApplicationLevel();
    TakeCommands();
    EXPECT_EQ(Send(VM_CMD_SUSPEND_MIDLET), 1);
    EXPECT_EQ(CurrentVmState(), VmState::BeforeSuspend);
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t> { VMREQ_PAUSE });
    // The focus comes back before the VM has paused: the resume waits for the pause.
    EXPECT_EQ(Send(VM_CMD_RESUME_MIDLET), 0);
    EXPECT_TRUE(TakeCommands().empty());
    // The state callback of the command thread reports the pause by posting.
    kjava_ve_stateCallback(KVE_CB_PAUSED);
    ASSERT_TRUE(PumpUntil([] { return CurrentVmState() == VmState::BeforeResume; }));
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t> { VMREQ_RESUME });
}

TEST_F(MidletLifecycle, SuspendBeforeTheMidletRunsHoldsTheRunThreadAndIsRepeatedAfterAStart)
{
    // Starting: the suspend waits for the start notification.
    SetVmStateForTests(VmState::BeforeRun);
    EXPECT_EQ(Send(VM_CMD_SUSPEND_MIDLET), 0);
    EXPECT_EQ(CurrentVmState(), VmState::BeforeRun);
    Send(VM_NOTIFY_START_MIDLET);
    // The repeated suspend finds the VM before the MIDlet: no control call, the thread is held.
    ASSERT_TRUE(PumpUntil([&] { return CurrentVmState() == VmState::Suspend; }));
    EXPECT_TRUE(LifecycleForTests().runThreadSuspended);
    EXPECT_TRUE(TakeCommands().empty());
    // A second suspend does nothing; the resume lets the thread go without the control.
    EXPECT_EQ(Send(VM_CMD_SUSPEND_MIDLET), 0);
    EXPECT_EQ(Send(VM_CMD_RESUME_MIDLET), 1);
    EXPECT_FALSE(LifecycleForTests().runThreadSuspended);
    ASSERT_TRUE(PumpUntil([&] { return CurrentVmState() == VmState::Run; }));
    EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(MidletLifecycle, AStartToldAfterTheMidletsTextBoxTookTheFocusLeavesItRunning)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"StartEdit";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND edit = CreateWindowExW(
        0, u"StartEdit", u"", WS_CHILD, 0, 0, 10, 10, m_window, nullptr, nullptr, nullptr);
    SetVmStateForTests(VmState::BeforeRun);
    // The text box's editor has the focus, taken from the window while the MIDlet started.
    window_stubs::SetFocusedEdit(edit);
    VmWnd_Record().textInputMode = 1;
    SetFocus(edit);
    VmWnd_Record().focused = false;
    Send(VM_NOTIFY_START_MIDLET);
    Pump();
    EXPECT_EQ(CurrentVmState(), VmState::Run);
    EXPECT_FALSE(LifecycleForTests().runThreadSuspended);
    // Without the editor's focus the same start finds the MIDlet in the background.
    SetFocus(nullptr);
    VmWnd_Record().focused = false;
    SetVmStateForTests(VmState::BeforeRun);
    Send(VM_NOTIFY_START_MIDLET);
    ASSERT_TRUE(PumpUntil([] { return CurrentVmState() == VmState::Suspend; }));
    VmWnd_Record().textInputMode = 0;
}

TEST_F(MidletLifecycle, SuspendIsIgnoredWhileTheHostShowsItsOwnBox)
{
    AtApplicationLevel();
    TakeCommands();
    SetSuspendAllowed(0);
    EXPECT_EQ(Send(VM_CMD_SUSPEND_MIDLET), 1);
    EXPECT_EQ(CurrentVmState(), VmState::Run);
    SetSuspendAllowed(1);
    EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(MidletLifecycle, StopGuardEndsWithTheRunAndNeverOutlivesIt)
{
    LifecycleForTests().stopFlags = 0x3;
    EXPECT_EQ(Send(VM_CMD_STOP_MIDLET, 0x1, kStopByManagerSet), 1);
    EXPECT_EQ(LifecycleForTests().stopFlags, 0x2u | kStopByManagerSet);
    EXPECT_EQ(CurrentVmState(), VmState::BeforeStop);
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t> { VMREQ_STOP });
    UINT_PTR guard = LifecycleForTests().stopGuardTimer;
    ASSERT_NE(guard, 0u);
    // A second stop request replaces the guard instead of adding one.
    Send(VM_CMD_STOP_MIDLET, 0, 0);
    EXPECT_FALSE(KillTimer(nullptr, guard)) << "the first guard was killed";
    guard = LifecycleForTests().stopGuardTimer;
    Send(VM_NOTIFY_STOP_MIDLET);
    EXPECT_EQ(CurrentVmState(), VmState::Stop);
    EXPECT_EQ(LifecycleForTests().stopFlags, 0u);
    EXPECT_EQ(LifecycleForTests().stopGuardTimer, 0u);
    EXPECT_FALSE(KillTimer(nullptr, guard)) << "the guard of the ended run was killed";
}

TEST_F(MidletLifecycle, StartDuringARunStopsItAndStartsThePendingMidletAfterItsEnd)
{
    EXPECT_EQ(Send(VM_CMD_START_MIDLET, PackMidletIds(3, 1)), 1);
    EXPECT_TRUE(LifecycleForTests().pendingStart);
    ASSERT_TRUE(PumpUntil([&] { return CurrentVmState() == VmState::BeforeStop; }));
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t> { VMREQ_STOP });
    // The end of the run posts the pending start, which finds no suite at position 3 here.
    Send(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(PumpUntil([&] { return LifecycleForTests().endCode == VM_END_CODE_NO_SUITE; }));
    EXPECT_EQ(LifecycleForTests().runningSuiteListIndex, 3);
    EXPECT_EQ(LifecycleForTests().runningMidletIndex, 1);
    EXPECT_FALSE(LifecycleForTests().pendingStart);
}

// Only the end of the run leaves a stop under way: the started, resumed and suspended notices
// that were on their way change nothing, and a start then waits without a second stop.
TEST_F(MidletLifecycle, StopUnderWayIsLeftOnlyByTheEndOfTheRun)
{
    Send(VM_CMD_STOP_MIDLET, 0, 0);
    ASSERT_EQ(CurrentVmState(), VmState::BeforeStop);
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t> { VMREQ_STOP });
    for (UINT notice :
        { VM_NOTIFY_START_MIDLET, VM_NOTIFY_RESUME_MIDLET, VM_NOTIFY_SUSPEND_MIDLET }) {
        Send(notice);
        EXPECT_EQ(CurrentVmState(), VmState::BeforeStop) << notice;
    }
    EXPECT_EQ(Send(VM_CMD_START_MIDLET, PackMidletIds(3, 1)), 1);
    Pump();
    EXPECT_TRUE(LifecycleForTests().pendingStart);
    EXPECT_EQ(CurrentVmState(), VmState::BeforeStop);
    EXPECT_TRUE(TakeCommands().empty());
    Send(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(PumpUntil([] { return LifecycleForTests().endCode == VM_END_CODE_NO_SUITE; }));
    EXPECT_EQ(LifecycleForTests().runningSuiteListIndex, 3);
}

// A start while a MIDlet starts or resumes stops it first, as one while it runs does.
TEST_F(MidletLifecycle, StartWhileStartingOrResumingIsThePendingStart)
{
    for (VmState state : { VmState::BeforeRun, VmState::BeforeResume }) {
        SCOPED_TRACE(static_cast<int>(state));
        SetVmStateForTests(state);
        LifecycleForTests().runningSuiteListIndex = 0;
        TakeCommands();
        EXPECT_EQ(Send(VM_CMD_START_MIDLET, PackMidletIds(2, 1)), 1);
        EXPECT_EQ(LifecycleForTests().runningSuiteListIndex, 0) << "the running ids stay";
        ASSERT_TRUE(PumpUntil([] { return CurrentVmState() == VmState::BeforeStop; }));
        EXPECT_EQ(TakeCommands(), std::vector<uint32_t> { VMREQ_STOP });
        EXPECT_TRUE(LifecycleForTests().pendingStart);
        LifecycleForTests().pendingStart = false;
        KillStopGuardTimer();
    }
}

TEST_F(MidletLifecycle, PhoneCallWatchLivesOnlyWhileItsRunLasts)
{
    VmWindowRecord& record = VmWnd_Record();
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"BackgroundRunning", 1, 1);
    SetVmStateForTests(VmState::Stop);
    // A start without a suite ends at once; its watch must not stay.
    EXPECT_EQ(Send(VM_CMD_START_MIDLET, PackMidletIds(7, 0)), 0);
    EXPECT_NE(record.phoneCallNotification, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return CurrentVmState() == VmState::Stop; }));
    EXPECT_EQ(record.phoneCallNotification, nullptr);
    // Registering again closes a watch still held.
    ASSERT_TRUE(SUCCEEDED(RegisterActiveCallCountCallback()));
    HREGNOTIFY first = record.phoneCallNotification;
    ASSERT_TRUE(SUCCEEDED(RegisterActiveCallCountCallback()));
    EXPECT_NE(record.phoneCallNotification, first);
    EXPECT_FALSE(SUCCEEDED(RegistryCloseNotification(first)));
}

TEST_F(MidletLifecycle, KillWhileStoppingQuitsAfterTheRunInsteadOfAtOnce)
{
    Send(VM_CMD_STOP_MIDLET, 0, 0);
    ASSERT_EQ(CurrentVmState(), VmState::BeforeStop);
    EXPECT_EQ(Send(VM_CMD_KILL_VM_PROCESS), 1);
    EXPECT_TRUE(IsWindow(m_window));
    EXPECT_TRUE(LifecycleForTests().stopFlags & VM_STOP_QUIT_HOST);
    // A kill with a MIDlet running stops it with every flag cleared and quit set.
    SetVmStateForTests(VmState::Run);
    LifecycleForTests().stopFlags = 0xF;
    Send(VM_CMD_KILL_VM_PROCESS);
    EXPECT_EQ(LifecycleForTests().stopFlags, kStopKillSet);
    EXPECT_EQ(CurrentVmState(), VmState::BeforeStop);
}

TEST_F(MidletLifecycle, EndOfARunTellsTheManagerByTheStateAndFlags)
{
    struct Case {
        const char* what;
        VmState state;
        DWORD flags;
        bool told;
        LPARAM report;
    };
    const Case cases[] = {
        { "asked to stop by the manager", VmState::BeforeStop, 12, true, VM_STOP_SHOW_LIST },
        { "asked to stop, reported without the list", VmState::BeforeStop, VM_STOP_REPORT, true,
            0 },
        { "closed by the host's key", VmState::BeforeStop, VM_STOP_CLOSE_AMS, false, 0 },
        { "ended by itself", VmState::Run, 0, true, VM_STOP_SHOW_LIST },
        { "ended by itself, the manager to close", VmState::Run, VM_STOP_CLOSE_AMS, true,
            VM_STOP_CLOSE_AMS | VM_STOP_SHOW_LIST },
        { "ended before it had started", VmState::BeforeRun, 0, true,
            VM_STOP_SHOW_LIST | VM_STOP_NOT_STARTED },
    };
    // A manager window of this process, found by the link.
    WNDCLASSW wc {};
    static std::vector<std::pair<WPARAM, LPARAM>> seen;
    seen.clear();
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == VM_NOTIFY_STOP_MIDLET)
            seen.emplace_back(wParam, lParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = u"Mivrel_AMS";
    RegisterClassW(&wc);
    HWND manager = CreateWindowExW(
        0, u"Mivrel_AMS", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    Send(VM_CMD_SET_AMS_WINDOW, reinterpret_cast<WPARAM>(manager));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        SetVmStateForTests(c.state);
        LifecycleForTests().stopFlags = c.flags;
        LifecycleForTests().endCode = 0;
        Send(VM_NOTIFY_STOP_MIDLET);
        Pump();
        if (c.told) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].second, c.report);
        } else {
            EXPECT_TRUE(seen.empty());
        }
        EXPECT_EQ(CurrentVmState(), VmState::Stop);
        EXPECT_FALSE(IsWindowVisible(m_window));
    }
    DestroyWindow(manager);
    UnregisterClassW(u"Mivrel_AMS", nullptr);
}

TEST_F(MidletLifecycle, PlatformRequestsAreCarriedOutOnlyAfterAYes)
{
    struct Case {
        const char* what;
        const char16_t* url;
        int answer; // -1: no box is shown
        DWORD calls;
        DWORD opened;
    };
    const Case cases[] = {
        { "a call, yes", u"tel:123", IDYES, 1, 0 },
        { "a call, no", u"TEL:456", IDNO, 0, 0 },
        { "a call whose box failed", u"tel:789", 0, 0, 0 },
        { "a web page in capitals, yes", u"HTTP://example.org/x", IDYES, 0, 1 },
        { "a secure web page whose box failed", u"https://example.org/", 0, 0, 0 },
        { "another scheme", u"ftp://example.org/", -1, 0, 0 },
        { "a call without a number", u"tel:", -1, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD callsBefore = platform::device::ReadDeviceState().callsMade;
        DWORD openedBefore = platform::shell::RecordedCall(u"ShellExecuteEx").count;
        size_t boxesBefore = platform::user::MessageBoxRecords().size();
        if (c.answer >= 0)
            platform::user::QueueMessageBoxAnswer(c.answer);
        QueuePlatformRequest(c.url);
        ASSERT_TRUE(PumpUntil([] { return PlatformRequestList_Empty(); }));
        Pump();
        EXPECT_EQ(
            platform::user::MessageBoxRecords().size() - boxesBefore, c.answer >= 0 ? 1u : 0u);
        EXPECT_EQ(platform::device::ReadDeviceState().callsMade - callsBefore, c.calls);
        EXPECT_EQ(platform::shell::RecordedCall(u"ShellExecuteEx").count - openedBefore, c.opened);
        EXPECT_EQ(IsSuspendAllowed(), 1);
    }
}

TEST_F(MidletLifecycle, PlatformRequestOfAStartOrAPauseIsCarriedOutOnceTheMidletRuns)
{
    for (VmState state : { VmState::BeforeRun, VmState::BeforeSuspend }) {
        SCOPED_TRACE(static_cast<int>(state));
        SetVmStateForTests(state);
        DWORD callsBefore = platform::device::ReadDeviceState().callsMade;
        platform::user::QueueMessageBoxAnswer(IDYES);
        QueuePlatformRequest(u"tel:5550100");
        Pump();
        EXPECT_FALSE(PlatformRequestList_Empty()) << "nothing is posted before the MIDlet runs";
        // The start or the resume of the MIDlet lets the request through.
        Send(state == VmState::BeforeRun ? VM_NOTIFY_START_MIDLET : VM_NOTIFY_RESUME_MIDLET);
        ASSERT_TRUE(PumpUntil([] { return PlatformRequestList_Empty(); }));
        Pump();
        EXPECT_EQ(platform::device::ReadDeviceState().callsMade - callsBefore, 1u);
        EXPECT_EQ(platform::device::ReadDeviceState().lastDialled, u"5550100");
    }
    // While suspended the request waits for the resume notification.
    SetVmStateForTests(VmState::Suspend);
    platform::user::QueueMessageBoxAnswer(IDYES);
    QueuePlatformRequest(u"tel:1");
    Send(WM_PLATFORM_REQUEST);
    EXPECT_FALSE(PlatformRequestList_Empty());
    Send(VM_NOTIFY_RESUME_MIDLET);
    ASSERT_TRUE(PumpUntil([] { return PlatformRequestList_Empty(); }));
}

TEST_F(MidletLifecycle, IdleResetPeriodIsBoundedAndZeroMeansNone)
{
    struct Case {
        DWORD timeoutSeconds;
        UINT periodMs;
    };
    for (const Case& c : { Case { 0, 0 }, Case { 1, kMinIdleResetPeriodMs }, Case { 180, 179000 },
             Case { 0xFFFFFFFF, 0xFFFFFFFF } }) {
        SCOPED_TRACE(c.timeoutSeconds);
        EXPECT_EQ(IdleResetPeriodMs(c.timeoutSeconds), c.periodMs);
    }
}

TEST_F(MidletLifecycle, BacklightIsHeldWhileTheMidletRunsWhenAsked)
{
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"BackLightAlways", 1, 1);
    RegUtil::SetDword(HKEY_LOCAL_MACHINE, kPowerTimeoutsPath, kBattSuspendTimeoutValue, 0, 1);
    DWORD resetsBefore = platform::device::ReadDeviceState().idleTimerResets;
    JavaSettings_Begin();
    EXPECT_EQ(platform::device::DevicePowerState(u"BKL1:"), std::optional<int>(0));
    EXPECT_EQ(platform::device::ReadDeviceState().idleTimerResets, resetsBefore + 1);
    JavaSettings_End();
    EXPECT_TRUE(platform::device::PowerRequirements().empty());
}
