// The Mivrel_VM program as a real process under a test device root: its window, its
// announcement to a manager window made here, the single instance and the hand-over.
#include "host/PrivateMessages.h"
#include "host/SingleInstance.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"
#include "platform/ui/Dialogs.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Windows.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

using namespace platform::testsupport;

namespace {

constexpr const char16_t* kVmPath = u"\\Program Files\\Mivrel\\Mivrel_VM.exe";

// The announcements the manager window has received.
std::vector<WPARAM>& Announcements()
{
    static std::vector<WPARAM> announcements;
    return announcements;
}

LRESULT ManagerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == VM_NOTIFY_CREATE_VM_PROCESS)
        Announcements().push_back(wParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

using usertest::PumpUntil;

// A device root with the program installed, trace on, and a manager window of this process.
class HostProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::win::PrepareDeviceRoot({
            { "Mivrel_VM.exe", MIVREL_VM_PROGRAM },
            { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE },
        }));
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"TraceLog", 1, 1);
        RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir",
            platform::win::kInstallDir, 1);
        Announcements().clear();
        WNDCLASSW wc {};
        wc.lpfnWndProc = ManagerProc;
        wc.lpszClassName = u"Mivrel_AMS";
        RegisterClassW(&wc);
        m_manager = CreateWindowExW(0, u"Mivrel_AMS", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
            nullptr, nullptr);
        ASSERT_NE(m_manager, nullptr);
    }

    void TearDown() override
    {
        for (PROCESS_INFORMATION& process : m_processes) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 10000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        if (m_manager)
            DestroyWindow(m_manager);
        UnregisterClassW(u"Mivrel_AMS", nullptr);
    }

    HANDLE Start(const std::u16string& commandLine)
    {
        std::u16string line = commandLine;
        PROCESS_INFORMATION process {};
        EXPECT_TRUE(CreateProcessW(kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
            nullptr, nullptr, &process));
        m_processes.push_back(process);
        return process.hProcess;
    }

    // The exit code once the process has ended, serving this thread's messages meanwhile.
    DWORD ExitCodeOf(HANDLE process)
    {
        DWORD code = STILL_ACTIVE;
        PumpUntil(
            [&] { return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE; },
            std::chrono::seconds(40));
        return code;
    }

    std::string Trace() const
    {
        std::ifstream file(platform::win::InstallDirHostPath() + "/Mivrel_VM.trace.txt",
            std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), {});
        std::u16string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(
                static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8));
        return ToUtf8(text);
    }

    bool TraceHas(const std::string& piece) const
    {
        return Trace().find(piece) != std::string::npos;
    }

    TestDeviceRoot m_root;
    HWND m_manager = nullptr;
    std::vector<PROCESS_INFORMATION> m_processes;
};

const platform::user::WindowInfo* FindInfo(
    const std::vector<platform::user::WindowInfo>& windows, HWND hwnd)
{
    for (const auto& info : windows)
        if (info.hwnd == hwnd)
            return &info;
    return nullptr;
}

} // namespace

TEST_F(HostProgram, FirstInstanceAnnouncesItsHiddenDisabledWindow)
{
    HANDLE vm = Start(u"");
    ASSERT_TRUE(PumpUntil([] { return !Announcements().empty(); }, std::chrono::seconds(30)));
    HWND window = reinterpret_cast<HWND>(Announcements().front());
    EXPECT_EQ(window, FindWindowW(u"Mivrel_VM", nullptr));
    std::vector<platform::user::WindowInfo> windows = platform::user::ListWindows();
    const platform::user::WindowInfo* info = FindInfo(windows, window);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->className, u"Mivrel_VM");
    EXPECT_FALSE(info->visible);
    EXPECT_FALSE(info->enabled);
    EXPECT_NE(info->processId, GetCurrentProcessId());

    // The own (empty) line reached the window; closing the window ends the program with 0.
    EXPECT_TRUE(WaitUntil([&] { return TraceHas("command line=''"); }));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCodeOf(vm), 0u);
}

TEST_F(HostProgram, NotFullyTrustedStartWarnsAndGoesOnOnceTheBoxIsClosed)
{
    ScopedEnvironment trust("MIVREL_CALLER_TRUST", "1");
    HANDLE vm = Start(u"");
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindWindowW(u"Dialog", u"Java")) != nullptr; },
        std::chrono::seconds(30)));
    EXPECT_TRUE(Announcements().empty()) << "the window comes after the warning";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(PumpUntil([] { return !Announcements().empty(); }, std::chrono::seconds(30)));
    PostMessageW(reinterpret_cast<HWND>(Announcements().front()), WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCodeOf(vm), 0u);
}

TEST_F(HostProgram, SecondStartHandsOverItsLineAndEnds)
{
    HANDLE first = Start(u"-SuiteName First");
    ASSERT_TRUE(PumpUntil([] { return !Announcements().empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(WaitUntil([&] { return TraceHas("command line='-SuiteName First'"); }));

    HANDLE second = Start(u"-SuiteName Second -VendorName V");
    EXPECT_EQ(ExitCodeOf(second), 0u);
    EXPECT_TRUE(WaitUntil([&] {
        return TraceHas("command line='-SuiteName Second -VendorName V'");
    }));
    EXPECT_TRUE(WaitUntil([] { return !SettingExists(kValueVmCommandLine); }));
    EXPECT_EQ(Announcements().size(), 1u) << "the second start made no window of its own";
    EXPECT_EQ(FindWindowW(u"Mivrel_VM", nullptr), reinterpret_cast<HWND>(Announcements().front()));

    PostMessageW(FindWindowW(u"Mivrel_VM", nullptr), WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCodeOf(first), 0u);
}

TEST_F(HostProgram, ForeignCommandLineWordIsNeverTakenAsAPointer)
{
    HANDLE vm = Start(u"");
    ASSERT_TRUE(PumpUntil([] { return !Announcements().empty(); }, std::chrono::seconds(30)));
    HWND window = reinterpret_cast<HWND>(Announcements().front());
    RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, kValueVmCommandLine, u"-Forged 1", 0);
    for (WPARAM word : { WPARAM { 0xDEADBEE0 }, WPARAM { 0x40004 }, WPARAM { 1 } })
        ASSERT_TRUE(PostMessageW(window, VM_COMMAND_LINE, word, 0));
    EXPECT_TRUE(WaitUntil([&] { return TraceHas("command line='-Forged 1'"); }));
    EXPECT_TRUE(WaitUntil([] { return !SettingExists(kValueVmCommandLine); }));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCodeOf(vm), 0u) << "the program survived the forged words";
}

MIVREL_TEST_CHILD(HoldVmMutexWithoutWindow)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Mivrel_VM");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"HostTest.MutexHeld");
    if (!mutex || !ready)
        return 1;
    SetEvent(ready);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
    return 0;
}

TEST_F(HostProgram, StartAfterAFirstInstanceDiedTakesOver)
{
    ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, u"HostTest.MutexHeld"));
    ChildProcess holder("HoldVmMutexWithoutWindow");
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);

    HANDLE vm = Start(u"-SuiteName Late");
    // While a live process holds the name, the start neither ends nor makes a window.
    EXPECT_EQ(WaitForSingleObject(vm, 1500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(FindWindowW(u"Mivrel_VM", nullptr), nullptr);
    holder.Kill(9);
    ASSERT_TRUE(PumpUntil([] { return !Announcements().empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(WaitUntil([&] { return TraceHas("command line='-SuiteName Late'"); }));
    EXPECT_TRUE(TraceHas("took over from a first instance that had gone"));
    PostMessageW(reinterpret_cast<HWND>(Announcements().front()), WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCodeOf(vm), 0u);
}

TEST(SingleInstanceWait, GivesUpWhenALiveHolderNeverShowsAWindow)
{
    TestDeviceRoot root;
    ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, u"HostTest.MutexHeld"));
    ChildProcess holder("HoldVmMutexWithoutWindow");
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);

    SingleInstance single(u"Mivrel_VM");
    ASSERT_FALSE(single.IsFirst());
    EXPECT_EQ(single.FindRunningWindow(300, 50), nullptr);
    EXPECT_TRUE(single.GaveUp());
    EXPECT_FALSE(single.TookOver());
}
