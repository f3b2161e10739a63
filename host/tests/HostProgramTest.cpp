// The Mivrel_VM program as a real process under a test device root: its window, its
// announcement to a manager window made here, the single instance and the hand-over.
#include "host/SingleInstance.h"
#include "host/tests/ManagerNotices.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/testsupport/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Windows.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

using namespace platform::testsupport;

using host_test::Notice;
using host_test::Notices;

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
    if (message >= VM_CMD_START_MIDLET && message <= VM_COMMAND_LINE)
        Notices().push_back({ message, wParam, lParam });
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
        RegUtil::SetString(
            HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
        Announcements().clear();
        Notices().clear();
        WNDCLASSW wc {};
        wc.lpfnWndProc = ManagerProc;
        wc.lpszClassName = u"Mivrel_AMS";
        RegisterClassW(&wc);
        m_manager = CreateWindowExW(
            0, u"Mivrel_AMS", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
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
        EXPECT_TRUE(CreateProcessW(
            kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process));
        m_processes.push_back(process);
        return process.hProcess;
    }

    // The exit code once the process has ended, serving this thread's messages meanwhile.
    DWORD ExitCodeOf(HANDLE process)
    {
        DWORD code = STILL_ACTIVE;
        PumpUntil([&] { return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE; },
            std::chrono::seconds(40));
        return code;
    }

    std::string Trace() const
    {
        std::ifstream file(
            platform::win::InstallDirHostPath() + "/Mivrel_VM.trace.txt", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), {}); // none yet: empty
        return ToUtf8(FromUtf16LeBytes(bytes));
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
    EXPECT_TRUE(
        WaitUntil([&] { return TraceHas("command line='-SuiteName Second -VendorName V'"); }));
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
    HANDLE mutex = CreateMutexW(nullptr, TRUE, u"Mivrel_VM"); // owned, as a first instance owns it
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"HostTest.MutexHeld");
    if (!mutex || !ready)
        return 1;
    SetEvent(ready);
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, INFINITE);
    return 0;
}

// The test's own handle on the first instance's name, not owning it: a start that is still on
// its way when the holder dies (a loaded machine) then finds the name held by the dead owner
// and takes over, as one that was already waiting does, instead of finding it free.
HANDLE HoldTheName()
{
    HANDLE name = CreateMutexW(nullptr, FALSE, u"Mivrel_VM");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    return name;
}

TEST_F(HostProgram, StartAfterAFirstInstanceDiedTakesOver)
{
    ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, u"HostTest.MutexHeld"));
    ChildProcess holder("HoldVmMutexWithoutWindow");
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    ScopedHandle name(HoldTheName());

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

// A first instance that is alive but slow (its trust box is up, so it has no window yet) is
// waited for: the second start's line arrives once the window exists.
TEST_F(HostProgram, SecondStartWaitsForASlowFirstInstancesWindow)
{
    HANDLE first = nullptr;
    {
        ScopedEnvironment trust("MIVREL_CALLER_TRUST", "1");
        first = Start(u"-SuiteName First");
    }
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindWindowW(u"Dialog", u"Java")) != nullptr; },
        std::chrono::seconds(30)));
    HANDLE second = Start(u"-SuiteName Waited");
    // Longer than half a minute: a live first instance is waited for however long it takes.
    EXPECT_EQ(WaitForSingleObject(second, 31000), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the second start neither ends nor gives up while the first is alive";
    EXPECT_EQ(FindWindowW(u"Mivrel_VM", nullptr), nullptr);

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(ExitCodeOf(second), 0u);
    EXPECT_TRUE(WaitUntil([&] { return TraceHas("command line='-SuiteName Waited'"); }));
    EXPECT_TRUE(TraceHas("command line='-SuiteName First'"));
    ASSERT_EQ(Announcements().size(), 1u);
    PostMessageW(reinterpret_cast<HWND>(Announcements().front()), WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCodeOf(first), 0u);
}

// After kill -9 of the first instance, exactly one of the starts waiting for it takes over at
// once, and the others hand their lines to it.
TEST_F(HostProgram, OneOfSeveralWaitersTakesOverAfterACrashAndTheOthersHandOver)
{
    for (int waiters : { 2, 3 }) {
        SCOPED_TRACE(waiters);
        Announcements().clear();
        ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, u"HostTest.MutexHeld"));
        ChildProcess holder("HoldVmMutexWithoutWindow");
        ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
        ScopedHandle name(HoldTheName());
        std::vector<HANDLE> starts;
        for (int i = 0; i < waiters; ++i)
            starts.push_back(Start(u"-SuiteName W" + std::u16string(1, char16_t(u'1' + i))));
        EXPECT_EQ(
            WaitForMultipleObjects(static_cast<DWORD>(starts.size()), starts.data(), FALSE, 1500),
            static_cast<DWORD>(WAIT_TIMEOUT));
        holder.Kill(9);

        ASSERT_TRUE(PumpUntil([] { return !Announcements().empty(); }, std::chrono::seconds(30)));
        HWND window = reinterpret_cast<HWND>(Announcements().front());
        // Each line reaches the one first instance, well before any bound could have run out.
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (int i = 0; i < waiters; ++i)
                    if (!TraceHas("command line='-SuiteName W" + std::to_string(i + 1) + "'"))
                        return false;
                return true;
            },
            std::chrono::seconds(15)));
        // All but the one that took over (the window's process) have ended with 0.
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        int tookOver = 0;
        for (std::size_t i = m_processes.size() - starts.size(); i < m_processes.size(); ++i) {
            if (m_processes[i].dwProcessId == owner)
                ++tookOver;
            else
                EXPECT_EQ(ExitCodeOf(m_processes[i].hProcess), 0u);
        }
        EXPECT_EQ(tookOver, 1);
        EXPECT_EQ(Announcements().size(), 1u);
        EXPECT_TRUE(TraceHas("took over from a first instance that had gone"));
        PostMessageW(window, WM_CLOSE, 0, 0);
        for (HANDLE start : starts)
            EXPECT_EQ(ExitCodeOf(start), 0u);
    }
}

// A stand-in first instance in this process that takes its lines only when the test lets it.
std::vector<std::u16string>& HandedLines()
{
    static std::vector<std::u16string> lines;
    return lines;
}

LRESULT FirstInstanceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == VM_COMMAND_LINE) {
        HandedLines().push_back(SoftwareReg::GetString(kValueVmCommandLine));
        RegUtil::DeleteValue(HKEY_CURRENT_USER, kSettingsKeyPath, kValueVmCommandLine);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Two starts handing over at once share one registry value: they take turns, so neither line
// is overwritten before the first instance has read it.
TEST_F(HostProgram, StartsHandingOverAtOnceBothReachTheFirstInstance)
{
    HandedLines().clear();
    ScopedHandle mutex(CreateMutexW(nullptr, TRUE, u"Mivrel_VM"));
    WNDCLASSW wc {};
    wc.lpfnWndProc = FirstInstanceProc;
    wc.lpszClassName = u"Mivrel_VM";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND first = CreateWindowExW(
        0, u"Mivrel_VM", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);

    HANDLE a = Start(u"-SuiteName A");
    HANDLE b = Start(u"-SuiteName B");
    // Not served yet: a start that writes its line and ends at once would leave only the
    // later line in the value.
    HANDLE both[] = { a, b };
    WaitForMultipleObjects(2, both, TRUE, 3000);
    EXPECT_TRUE(PumpUntil([] { return HandedLines().size() >= 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(ExitCodeOf(a), 0u);
    EXPECT_EQ(ExitCodeOf(b), 0u);
    std::vector<std::u16string> lines = HandedLines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::u16string> { u"-SuiteName A", u"-SuiteName B" }));
    DestroyWindow(first);
    UnregisterClassW(u"Mivrel_VM", nullptr);
}

// The pause the state callback reports reaches the manager, a window of another process.
TEST_F(HostProgram, PausedMidletIsReportedToTheManager)
{
    HANDLE vm = Start(u"");
    ASSERT_TRUE(PumpUntil([] { return !Announcements().empty(); }, std::chrono::seconds(30)));
    HWND window = reinterpret_cast<HWND>(Announcements().front());
    ASSERT_TRUE(PostMessageW(window, VM_NOTIFY_SUSPEND_MIDLET, 0, 0));
    const Notice pausedNotice { VM_NOTIFY_SUSPEND_MIDLET, 0, 0 };
    auto paused = [&] { return std::count(Notices().begin(), Notices().end(), pausedNotice) > 0; };
    ASSERT_TRUE(PumpUntil(paused, std::chrono::seconds(30)));
    EXPECT_EQ(std::count(Notices().begin(), Notices().end(), pausedNotice), 1);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCodeOf(vm), 0u);
}
