// The VM window's sharing of the handset in this process: focus loss and return, background
// running with phone calls driven through the registry, the call warning, the rotation notice
// and the per-suite key. The suite is installed in the test's device root; the queue of the
// command thread is read here.
#include "host/FocusAndPower.h"
#include "host/MidletLifecycle.h"
#include "host/VmWindow.h"
#include "host/tests/CommandQueue.h"
#include "host/tests/TestSuite.h"
#include "platform/device/Simulator.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Scripted.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "qzc/src/qzms_list.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "vmservices/AmVmApi.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/VmQueues.h"
#include "wbx/src/kjava_ve.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform::testsupport;
using host_test::TakeCommands;
using usertest::PumpUntil;

namespace {

void Pump()
{
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
}

size_t BoxesWith(const std::u16string& text)
{
    size_t n = 0;
    for (const auto& box : platform::user::MessageBoxRecords())
        n += box.text == text ? 1 : 0;
    return n;
}

// A running MIDlet of the installed suite (position 0), its window focused, and another
// top-level window of this process to take the focus away.
class FocusAndPower : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
        ASSERT_NO_FATAL_FAILURE(host_test::InstallTestSuite(m_root, "Background: TRUE\n"));
        ASSERT_TRUE(InitAppManager());
        m_observer = VmWnd_SetPostObserverForTests(nullptr);
        ResetVmQueues();
        ASSERT_EQ(CreateVmWindow(), 1);
        m_window = VmWnd_GetHandle();
        WNDCLASSW wc {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"OtherProgram";
        RegisterClassW(&wc);
        m_other = CreateWindowExW(
            0, u"OtherProgram", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(m_window, SW_SHOW);
        ShowWindow(m_other, SW_SHOW);
        VmWindowRecord& record = VmWnd_Record();
        SetVmStateForTests(VmState::Run);
        kjava_ve_stateCallback(KVE_CB_RUNNING);
        kve_VMEventHandler(kHostVmId, QM_VMEVENT_APPSTARTED, 0);
        FocusVm();
        ASSERT_TRUE(record.focused);
        TakeCommands();
    }

    void TearDown() override
    {
        DestroyWindow(m_other);
        DestroyWindow(m_window);
        UnregisterClassW(u"OtherProgram", nullptr);
        Pump();
        VmWnd_SetPostObserverForTests(m_observer);
        qzms_uninit();
    }

    void FocusVm()
    {
        SetForegroundWindow(m_window);
        SetFocus(m_window);
        Pump();
    }

    void FocusOther()
    {
        SetForegroundWindow(m_other);
        SetFocus(m_other);
        Pump();
    }

    void WithBackgroundRunning()
    {
        VmWindowRecord& record = VmWnd_Record();
        record.backgroundRunning = 1;
        record.phoneCallSuiteListIndex = 0;
        KeepBackgroundPermission();
        ASSERT_TRUE(BackgroundPermitted());
        ASSERT_TRUE(SUCCEEDED(RegisterActiveCallCountCallback()));
    }

    TestDeviceRoot m_root;
    HWND m_window = nullptr;
    HWND m_other = nullptr;
    VmWndPostObserver m_observer = nullptr;
};

} // namespace

TEST_F(FocusAndPower, FocusLossSuspendsAndAQuickReturnResumesAfterThePause)
{
    VmWindowRecord& record = VmWnd_Record();
    FocusOther();
    EXPECT_FALSE(record.focused);
    ASSERT_TRUE(PumpUntil([&] { return CurrentVmState() == VmState::BeforeSuspend; }));
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t> { VMREQ_PAUSE });
    // Back before the VM has paused: the resume is kept until the pause is confirmed.
    FocusVm();
    EXPECT_TRUE(record.focused);
    EXPECT_TRUE(TakeCommands().empty());
    kjava_ve_stateCallback(KVE_CB_PAUSED);
    ASSERT_TRUE(PumpUntil([&] { return CurrentVmState() == VmState::BeforeResume; }));
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t> { VMREQ_RESUME });
}

TEST_F(FocusAndPower, BackgroundSuiteRunsOnUntilACallAndResumesWhenTheCallEnds)
{
    VmWindowRecord& record = VmWnd_Record();
    ASSERT_NO_FATAL_FAILURE(WithBackgroundRunning());
    FocusOther();
    Pump();
    EXPECT_EQ(CurrentVmState(), VmState::Run);
    EXPECT_TRUE(TakeCommands().empty());
    // A call comes in while the window is in the background.
    ASSERT_TRUE(platform::device::IncomingCall());
    ASSERT_TRUE(PumpUntil([&] { return CurrentVmState() == VmState::BeforeSuspend; }));
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t> { VMREQ_PAUSE });
    kjava_ve_stateCallback(KVE_CB_PAUSED);
    ASSERT_TRUE(PumpUntil([&] { return CurrentVmState() == VmState::Suspend; }));
    // The call ends: the MIDlet is resumed without its window coming forward.
    ASSERT_TRUE(platform::device::EndCall());
    ASSERT_TRUE(PumpUntil([&] { return CurrentVmState() == VmState::BeforeResume; }));
    EXPECT_TRUE(record.resumedByCall);
    EXPECT_EQ(TakeCommands(), std::vector<uint32_t> { VMREQ_RESUME });
    kjava_ve_stateCallback(KVE_CB_RUNNING);
    ASSERT_TRUE(PumpUntil([&] { return CurrentVmState() == VmState::Run; }));
    EXPECT_FALSE(record.resumedByCall);
    EXPECT_EQ(GetForegroundWindow(), m_other);
}

TEST_F(FocusAndPower, CallWarningIsShownOnceForOneCall)
{
    ASSERT_NO_FATAL_FAILURE(WithBackgroundRunning());
    ASSERT_TRUE(platform::device::IncomingCall());
    const std::u16string warning = u"Active Phone Call: Audio Not Available";
    // Answers for a box at every focus return, so that a second box is counted, not waited on.
    for (int answer = 0; answer < 3; ++answer)
        platform::user::QueueMessageBoxAnswer(IDOK);
    // The box's own focus return is one of these: none of them may take the once-flag away.
    for (int focusReturn = 0; focusReturn < 3; ++focusReturn) {
        FocusOther();
        FocusVm();
        EXPECT_EQ(BoxesWith(warning), 1u) << "focus return " << focusReturn;
    }
    // A focus return after the call forgets it; the next call warns again.
    platform::device::EndCall();
    FocusOther();
    FocusVm();
    ASSERT_TRUE(platform::device::IncomingCall());
    platform::user::QueueMessageBoxAnswer(IDOK);
    FocusOther();
    FocusVm();
    EXPECT_EQ(BoxesWith(warning), 2u);
    platform::device::EndCall();
    while (platform::user::TakeMessageBoxAnswer()) { }
}

TEST_F(FocusAndPower, RotationSuspendsShowsTheNoticeAndStopsTheMidlet)
{
    VmWindowRecord& record = VmWnd_Record();
    record.rotationAtStart = GetScreenRotation();
    platform::user::QueueMessageBoxAnswer(IDOK);
    ASSERT_TRUE(platform::device::RotateScreen(90));
    ASSERT_TRUE(PumpUntil([&] { return CurrentVmState() == VmState::BeforeStop; }));
    EXPECT_TRUE(record.rotationRestartPending);
    EXPECT_EQ(LifecycleForTests().stopFlags, kStopByManagerSet);
    EXPECT_EQ(BoxesWith(u"Screen Rotation Detected,\nPlease restart the Java application"), 1u);
    EXPECT_EQ(TakeCommands(), (std::vector<uint32_t> { VMREQ_PAUSE, VMREQ_STOP }));
    platform::device::RotateScreen(0);
}

TEST_F(FocusAndPower, PerSuiteKeyGivesTheAliasAndRefusesNamesThatWouldNestKeys)
{
    SuiteRecord suite {};
    std::strcpy(suite.name, "Road");
    std::strcpy(suite.vendor, "Mivrel Tests");
    EXPECT_EQ(PerAppSettingHelper::KeyPath(suite),
        u"\\Software\\Mivrel\\PerAppSettings\\Road\tMivrel Tests");
    std::u16string alias;
    {
        PerAppSettingHelper key(suite);
        EXPECT_EQ(key.GetString(u"Alias", alias), 0) << "the key was created empty";
    }
    RegUtil::SetString(HKEY_CURRENT_USER, u"Software\\Mivrel\\PerAppSettings\\Road\tMivrel Tests",
        u"Alias", u"R", 0);
    PerAppSettingHelper key(suite);
    EXPECT_EQ(key.GetString(u"Alias", alias), 1);
    EXPECT_EQ(alias, u"R");
    for (const char* name : { "A\\B", "A\tB" }) {
        SuiteRecord odd = suite;
        std::strcpy(odd.name, name);
        EXPECT_FALSE(PerAppSettingHelper::IsUsable(odd)) << name;
    }
    EXPECT_TRUE(PerAppSettingHelper::IsUsable(suite));
}
