// The manager program's start: the settings it requires, and one manager per device with the
// hand-over of a second start's command line, as real processes under a test device root.
#include "port/ams/AmsEntry.h"

#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/testsupport/Text.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Process.h"
#include "platform/win/Utf.h"
#include "platform/win/Windows.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

using namespace platform::testsupport;
using platform::win::ToUtf8;

namespace {

// Checks the manager's start on two levels: the settings check called directly, with its trace
// caught in memory, and the built programs run as processes of their own. Those processes are
// watched from outside, through their windows, exit codes, trace file and registry values, so
// nearly every step is a wait with a time limit. The AmsProgram fixture puts programs, settings
// and ROM overlay in place before a test starts anything, and kills what is left afterwards. A
// typical test starts the manager, waits for a window or a trace line, acts by message or key,
// then posts WM_CLOSE and expects exit code 0.
std::mutex g_traceLock;
std::string g_trace;

void KeepTrace(const char16_t* text)
{
    // The lock keeps lines traced by two threads from being appended at the same time. Pieces are
    // joined as they come, so the tests look for substrings.
    std::lock_guard<std::mutex> guard(g_traceLock);
    g_trace += ToUtf8(text);
}

// Every setting the manager requires, with a value of its type.
void WriteRequiredSettings()
{
    for (const char16_t* name : { u"Ams_Run_Vm", u"TraceLog", u"Volume", u"BackLightAlways",
             u"NetworkTimeout", u"JavaHeapSize", u"AmsListIconSize", u"AMS_Font_Size",
             u"VM_Font_Size0", u"VM_Font_Size1", u"VM_Font_Size2" })
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, name, 0, 1);
    // Replaces the 0 written by the loop above, because the tests read what the manager traces.
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"TraceLog", 1, 1);
    for (const char16_t* name : { u"DEFAULT_DOWNLOAD_URL", u"ConnMgr_DestNet" })
        RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, name, u"x", 1);
    // A real folder, unlike the placeholder texts above; Trace looks for the trace file in the
    // same install folder.
    RegUtil::SetString(
        HKEY_CURRENT_USER, kSettingsKeyPath, u"Mivrel_Dir", platform::win::kInstallDir, 1);
}

} // namespace

TEST(AmsSettings, StartNamesTheFirstRequiredSettingMissing)
{
    TestDeviceRoot root;
    SetTraceDebugSinkForTests(KeepTrace);
    struct Case {
        const char16_t* removed; // null: the whole key is missing
        const char* named;
    };
    // The first two cases take one setting out of a full set, so that one must be named. With the
    // key gone everything is missing, and the name reported shows which setting is checked first.
    const Case cases[] = {
        { u"VM_Font_Size2", "'VM_Font_Size2'" },
        { u"Mivrel_Dir", "'Mivrel_Dir'" },
        { nullptr, "'Ams_Run_Vm'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // Starts the round from nothing, so the setting removed in the round before is written
        // again. The case with a null name leaves the key missing.
        RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKeyPath);
        if (c.removed) {
            WriteRequiredSettings();
            RegUtil::DeleteValue(HKEY_CURRENT_USER, kSettingsKeyPath, c.removed);
        }
        // Drops the trace of earlier rounds, so a match can only come from the call below.
        g_trace.clear();
        EXPECT_EQ(SoftwareReg::Init(), 0);
        EXPECT_NE(g_trace.find(std::string("Registry Value ") + c.named + " not defined"),
            std::string::npos)
            << g_trace;
    }
    // Only the type counts: a DWORD where a text belongs is missing, any data is present.
    WriteRequiredSettings();
    // The full set passes first, which leaves the change of type as the one reason for the 0 that
    // follows.
    EXPECT_EQ(SoftwareReg::Init(), 1);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"ConnMgr_DestNet", 7, 0);
    EXPECT_EQ(SoftwareReg::Init(), 0);
    // The sink is set for the whole test program and would go on collecting the trace of later
    // tests.
    SetTraceDebugSinkForTests(nullptr);
}

class AmsProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The macros stand for the built programs and their language modules, which are put in
        // place under the names the tests start, such as `Mivrel_AMS.exe`. Without them no test
        // here can run, hence the assertion.
        ASSERT_TRUE(platform::win::PrepareDeviceRoot({
            { "Mivrel_AMS.exe", MIVREL_AMS_PROGRAM },
            { "Mivrel_AMS.exe.0409.mui", MIVREL_AMS_LANGUAGE_MODULE },
            { "Mivrel_VM.exe", MIVREL_VM_PROGRAM },
            { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE },
        }));
        WriteRequiredSettings(); // "Ams_Run_Vm" 0: the manager starts no host
        // The suite store's start reads the ROM overlay of a fresh handset.
        ASSERT_TRUE(WriteRomOverlay(m_root));
    }

    // Ends what a failed test left running. A process that has already exited is not affected by
    // the kill, and the wait then returns at once. Waiting comes before closing the handles, so
    // the processes are gone before the device root is destroyed with the fixture. The host is not
    // in the list, since the manager starts it; the tests that turn it on wait for its window to
    // vanish.
    void TearDown() override
    {
        for (PROCESS_INFORMATION& process : m_processes) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 10000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }

    HANDLE Start(const std::u16string& commandLine)
    {
        // CreateProcessW may write into the command line it is given, so it gets a copy of its
        // own.
        std::u16string line = commandLine;
        PROCESS_INFORMATION process {};
        EXPECT_TRUE(CreateProcessW(u"\\Program Files\\Mivrel\\Mivrel_AMS.exe", line.data(), nullptr,
            nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process));
        // The list owns both handles until TearDown; callers use the returned one but must not
        // close it.
        m_processes.push_back(process);
        return process.hProcess;
    }

    // Gives STILL_ACTIVE when the process has not ended within 40 seconds, so a comparison with 0
    // fails for a hanging process.
    DWORD ExitCodeOf(HANDLE process)
    {
        DWORD code = STILL_ACTIVE;
        WaitUntil([&] { return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE; },
            std::chrono::seconds(40));
        return code;
    }

    // Reads the whole file anew at each call and turns its UTF-16 text into UTF-8. A file that
    // does not exist yet gives an empty string, so the trace can be polled from the moment of the
    // start.
    std::string Trace() const
    {
        std::ifstream file(
            platform::win::InstallDirHostPath() + "/Mivrel_ams.trace.txt", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), {});
        return ToUtf8(FromUtf16LeBytes(bytes));
    }

    bool TraceHas(const std::string& piece) const
    {
        return Trace().find(piece) != std::string::npos;
    }

    TestDeviceRoot m_root;
    std::vector<PROCESS_INFORMATION> m_processes;
};

TEST_F(AmsProgram, SecondStartHandsItsLineToTheFirstAndEnds)
{
    HANDLE first = Start(u"");
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (window = FindWindowW(u"Mivrel_AMS", nullptr)) != nullptr; },
        std::chrono::seconds(30)));
    // The line break makes this match an empty command line and not the later `-R 12_3`. Waiting
    // for it means the first manager is done with its own line before the second start hands one
    // over.
    EXPECT_TRUE(WaitUntil([&] { return TraceHas("AMS_OnCommandLine() strCmdLine=\n"); }));

    HANDLE second = Start(u"-R 12_3");
    // The second start ends with 0 by itself; what became of its line has to be looked up in the
    // trace and the registry.
    EXPECT_EQ(ExitCodeOf(second), 0u);
    EXPECT_TRUE(WaitUntil([&] { return TraceHas("AMS_OnCommandLine() strCmdLine=-R 12_3"); }));
    EXPECT_TRUE(WaitUntil([] { return !SettingExists(kValueAmsCmdLine); }))
        << "the first instance deletes the line it took";
    EXPECT_EQ(FindWindowW(u"Mivrel_AMS", nullptr), window) << "still the one manager window";
    DWORD pid = 0;
    // The window must belong to the process started first, which rules out that the second one
    // took its place.
    GetWindowThreadProcessId(window, &pid);
    EXPECT_EQ(pid, m_processes.front().dwProcessId);

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCodeOf(first), 0u);
}

TEST_F(AmsProgram, MissingSettingEndsTheStartShowingNothing)
{
    RegUtil::DeleteValue(HKEY_CURRENT_USER, kSettingsKeyPath, u"VM_Font_Size2");
    // A start refused for a missing setting also ends with 0, so the exit code alone says little;
    // the absent window is the other half of the check.
    EXPECT_EQ(ExitCodeOf(Start(u"")), 0u);
    EXPECT_EQ(FindWindowW(u"Mivrel_AMS", nullptr), nullptr);
}

TEST_F(AmsProgram, ManagerStartsTheHostRunsAHandedOverLineOnItAndStopsItAtItsEnd)
{
    // Has to be written before the manager starts, over the 0 that the fixture leaves.
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"Ams_Run_Vm", 1, 0);
    HANDLE manager = Start(u"");
    // The list is shown first, and the host is started in advance for it.
    HWND vm = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (vm = FindWindowW(u"Mivrel_VM", nullptr)) != nullptr; },
        std::chrono::seconds(30)));
    // The host's window can exist before the manager has dealt with the host's notice, so the
    // trace is waited for separately.
    EXPECT_TRUE(WaitUntil([&] { return TraceHas("VM_NOTIFY_CREATE_VM_PROCESS"); }));

    // Suite 5 is not installed: the host ends the start with -4, which the manager shows.
    EXPECT_EQ(ExitCodeOf(Start(u"-R 5_0")), 0u);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindWindowW(u"Dialog", u"Java")) != nullptr; },
        std::chrono::seconds(30)));
    EXPECT_TRUE(TraceHas("AMS_OnAmsListRunMidlet  suiteIndex=5, midletID=0"));
    // Command 1 is IDOK: it closes the message box before the manager is asked to end.
    PostMessageW(box, WM_COMMAND, 1, 0);

    // The manager's end tells the host to end.
    HWND window = FindWindowW(u"Mivrel_AMS", nullptr);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCodeOf(manager), 0u);
    EXPECT_TRUE(WaitUntil(
        [] { return FindWindowW(u"Mivrel_VM", nullptr) == nullptr; }, std::chrono::seconds(30)));
}

// The real manager and host with the installed demo: the list as the screen shows it (the
// manager's window area against a reference picture that was looked at), and the action key on
// it starting the demo in the host.
TEST_F(AmsProgram, ListShowsTheDemoAndTheActionKeyRunsItInTheHost)
{
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"Ams_Run_Vm", 1, 0);
    // Icon and font size decide how the list is drawn, so they must stay as they were for the
    // reference picture.
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"AmsListIconSize", 16, 0);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"AMS_Font_Size", 12, 0);
    // Installed before the manager starts, so the demo is in the list from its first painting.
    ASSERT_EQ(RunCommand({ MIVREL_INSTALL_TOOL, MIVREL_DEMO_JAD }).exitCode, 0);
    HANDLE manager = Start(u"");
    ASSERT_TRUE(WaitUntil(
        [&] { return TraceHas("VM_NOTIFY_CREATE_VM_PROCESS"); }, std::chrono::seconds(30)));
    HWND window = FindWindowW(u"Mivrel_AMS", nullptr);
    ASSERT_NE(window, nullptr);
    RECT area {};
    GetWindowRect(window, &area);

    const std::string shot = m_root.Path() + "/list.png";
    const std::string cut = m_root.Path() + "/list-area.png";
    const std::string reference
        = std::string(std::getenv("MIVREL_SOURCE_DIR")) + "/port/ams/tests/data/list-demo.png";
    // The crop geometry is width x height + left + top: a window from (0, 26) to (240, 320) gives
    // `240x294+0+26`.
    const std::string crop = std::to_string(area.right - area.left) + "x"
        + std::to_string(area.bottom - area.top) + "+" + std::to_string(area.left) + "+"
        + std::to_string(area.top);
    // The list paints once it is shown: the picture settles within the wait.
    auto looksAsReference = [&] {
        bool same = false;
        WaitUntil(
            [&] {
                // Each try takes the whole screen, cuts out the window and compares again. A tool
                // that fails counts as a try without success and is repeated until the time is up.
                if (RunCommand({ MIVREL_SCREEN_TOOL, "capture", shot }).exitCode != 0
                    || RunCommand({ "convert", shot, "-crop", crop, "+repage", cut }).exitCode != 0)
                    return false;
                // The AE metric counts differing pixels and `compare` exits with 0 when there are
                // none; `null:` throws the difference picture away.
                same = RunCommandWithErrors({ "compare", "-metric", "AE", reference, cut, "null:" })
                           .exitCode
                    == 0;
                return same;
            },
            std::chrono::seconds(10));
        if (!same) {
            // Kept beside the test program for a look.
            const std::string kept
                = std::filesystem::current_path().string() + "/list-demo.actual.png";
            std::error_code ignored;
            // The error code form does not throw: if no cut was made, the copy fails quietly and
            // the failure below is still reported.
            std::filesystem::copy_file(
                cut, kept, std::filesystem::copy_options::overwrite_existing, ignored);
            ADD_FAILURE() << "the list differs from " << reference << ": see " << kept;
        }
    };
    looksAsReference();

    ASSERT_EQ(RunCommand({ MIVREL_SCREEN_TOOL, "key", "VK_RETURN" }).exitCode, 0);
    EXPECT_TRUE(WaitUntil(
        [] {
            // The host is started in advance, so its window existing proves nothing. It must also
            // be visible and carry the title of the demo.
            HWND vm = FindWindowW(u"Mivrel_VM", nullptr);
            char16_t title[32] {};
            return vm && IsWindowVisible(vm) && GetWindowTextW(vm, title, 32) > 0
                && std::u16string(title) == u"Demo";
        },
        std::chrono::seconds(30)))
        << "the demo runs in the host";
    // The demo is the one suite installed here, and it is started as suite 0, MIDlet 0.
    EXPECT_TRUE(TraceHas("AMS_OnAmsListRunMidlet  suiteIndex=0, midletID=0"));

    // The MIDlet's end brings the list back.
    PostMessageW(FindWindowW(u"Mivrel_VM", nullptr), VM_CMD_STOP_MIDLET, 0, VM_STOP_SHOW_LIST);
    // The handle is the one found at the start: the same list window comes back, not a new one.
    EXPECT_TRUE(
        WaitUntil([&] { return IsWindowVisible(window) != FALSE; }, std::chrono::seconds(30)))
        << "the list is shown again";
    // After the round trip the list must look the same down to the pixel as before the start.
    looksAsReference();

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCodeOf(manager), 0u);
    EXPECT_TRUE(WaitUntil(
        [] { return FindWindowW(u"Mivrel_VM", nullptr) == nullptr; }, std::chrono::seconds(30)));
}
