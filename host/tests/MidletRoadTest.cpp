// The MIDlet start road with real programs: a manager window of this process installs a suite
// with the store's own functions, starts Mivrel_VM, asks it to start a MIDlet of the suite's
// JAR and to stop it, and reads what the host reports back.
#include "host/tests/ManagerNotices.h"
#include "host/tests/TestSuite.h"
#include "platform/device/Simulator.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellState.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/testsupport/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Windows.h"
#include "qzc/src/PushRegistry.h"
#include "qzc/src/qzms_list.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TimeUtil.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

using namespace platform::testsupport;
using usertest::PumpUntil;

using host_test::Notice;
using host_test::Notices;

namespace {

constexpr const char16_t* kVmPath = u"\\Program Files\\Mivrel\\Mivrel_VM.exe";

LRESULT ManagerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= VM_NOTIFY_CREATE_VM_PROCESS && message <= VM_COMMAND_LINE)
        Notices().push_back({ message, wParam, lParam });
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The canvas's lines in the trace from `from` on ("key pressed 53 action 8 states 0"), or those
// of its pen calls ("pointer pressed 10 20").
std::vector<std::string> CanvasKeys(
    const std::string& trace, size_t from, const char* kind = "key ")
{
    std::vector<std::string> keys;
    for (size_t at = trace.find(kind, from); at != std::string::npos; at = trace.find(kind, at + 1))
        keys.push_back(trace.substr(at, trace.find('\n', at) - at));
    return keys;
}

class MidletRoad : public ::testing::Test {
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
        ASSERT_NO_FATAL_FAILURE(host_test::InstallTestSuite(m_root));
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
        if (m_process.hProcess) {
            TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, 10000);
            CloseHandle(m_process.hProcess);
            CloseHandle(m_process.hThread);
        }
        if (m_manager)
            DestroyWindow(m_manager);
        UnregisterClassW(u"Mivrel_AMS", nullptr);
    }

    // Closes the VM window, expects the host to end with 0 and forgets it, so that the test can
    // start another one.
    void CloseHost(HWND vm)
    {
        PostMessageW(vm, WM_CLOSE, 0, 0);
        EXPECT_EQ(ExitCode(), 0u);
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
        m_process = {};
    }

    // Starts the host, then the test suite's MIDlet at this index, and returns the VM window once
    // the MIDlet has printed the line it shows itself with; null when either fails.
    HWND StartShowing(int midlet, const char* shownLine)
    {
        HWND vm = StartHost();
        if (!vm || !PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, midlet), 0)
            || !WaitFor(VM_NOTIFY_START_MIDLET)
            || !PumpUntil([&] { return Trace().find(shownLine) != std::string::npos; })) {
            ADD_FAILURE() << "the MIDlet did not show itself: " << Trace();
            return nullptr;
        }
        return vm;
    }

    // Starts the host and returns its VM window once it has announced it.
    HWND StartHost(const std::u16string& commandLine = u"")
    {
        std::u16string line = commandLine;
        EXPECT_TRUE(CreateProcessW(kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
            nullptr, nullptr, &m_process));
        const Notice* created = nullptr;
        PumpUntil([&] { return (created = Find(VM_NOTIFY_CREATE_VM_PROCESS)) != nullptr; },
            std::chrono::seconds(30));
        return created ? reinterpret_cast<HWND>(created->wParam) : nullptr;
    }

    const Notice* Find(UINT message, size_t nth = 0)
    {
        size_t seen = 0;
        for (const Notice& n : Notices())
            if (n.message == message && seen++ == nth)
                return &n;
        return nullptr;
    }

    // The notice, serving this thread's messages until it came (null on time-out). The box of
    // an uncaught exception in the host's window is answered on the way.
    std::optional<Notice> WaitFor(UINT message, size_t nth = 0)
    {
        const Notice* found = nullptr;
        PumpUntil(
            [&] {
                if (HWND box = FindWindowW(u"Dialog", u"Java"))
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                return (found = Find(message, nth)) != nullptr;
            },
            std::chrono::seconds(60));
        return found ? std::optional<Notice>(*found) : std::nullopt;
    }

    DWORD ExitCode()
    {
        DWORD code = STILL_ACTIVE;
        PumpUntil(
            [&] { return GetExitCodeProcess(m_process.hProcess, &code) && code != STILL_ACTIVE; },
            std::chrono::seconds(40));
        return code;
    }

    std::string Trace() const
    {
        std::string bytes = host_test::ReadFileBytes(
            platform::win::InstallDirHostPath() + "/Mivrel_VM.trace.txt");
        return ToUtf8(FromUtf16LeBytes(bytes));
    }

    // Sends each key with mivrel-screen ("key" and its words), then reads the canvas's key lines
    // the sending brought, once `count` of them have come or the wait has run out.
    std::vector<std::string> SendKeys(
        const std::vector<std::vector<std::string>>& sent, size_t count)
    {
        const size_t from = Trace().size();
        for (std::vector<std::string> key : sent) {
            key.insert(key.begin(), { MIVREL_SCREEN_TOOL, "key" });
            EXPECT_EQ(RunCommand(key).exitCode, 0);
        }
        std::vector<std::string> keys;
        PumpUntil([&] {
            keys = CanvasKeys(Trace(), from);
            return keys.size() >= count;
        });
        return keys;
    }

    TestDeviceRoot m_root;
    HWND m_manager = nullptr;
    PROCESS_INFORMATION m_process {};
};

} // namespace

TEST_F(MidletRoad, ManagersStartRunsTheMidletAndItsStopIsReported)
{
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 0), 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_START_MIDLET)) << Trace();
    EXPECT_TRUE(IsWindowVisible(vm));
    // The manager's pause and resume go through the MIDlet.
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_SUSPEND_MIDLET, 0, 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_SUSPEND_MIDLET)) << Trace();
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_RESUME_MIDLET, 0, 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_RESUME_MIDLET)) << Trace();
    EXPECT_EQ(SendMessageW(vm, VM_CMD_GET_STATE, 0, 0), 1);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_STOP_MIDLET, kStopByManagerClear, kStopByManagerSet));
    std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(stopped) << Trace();
    EXPECT_EQ(*stopped, (Notice { VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_SHOW_LIST }));
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Stays started"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Stays paused"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Stays destroyed"), std::string::npos) << trace;
    EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(vm); }));
    // The manager's kill ends the host once no MIDlet is left.
    PostMessageW(vm, VM_CMD_KILL_VM_PROCESS, 0, 0);
    ASSERT_TRUE(WaitFor(VM_NOTIFY_KILL_VM_PROCESS));
    EXPECT_EQ(ExitCode(), 0u);
}

TEST_F(MidletRoad, MidletThatEndsByItselfIsReportedWithEndCodeZeroAndRunsAgain)
{
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 1), 0));
    std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(stopped) << Trace();
    EXPECT_EQ(*stopped,
        (Notice { VM_NOTIFY_STOP_MIDLET, static_cast<WPARAM>(VM_END_CODE_OK), VM_STOP_SHOW_LIST }));
    EXPECT_NE(Trace().find("Ends started"), std::string::npos);
    // A second start in the same host reuses the heap: no memory check, however little is free.
    std::ofstream(m_root.Path() + "/memory.conf") << "avail_phys_bytes=4096\n";
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 1), 0));
    std::optional<Notice> again = WaitFor(VM_NOTIFY_STOP_MIDLET, 1);
    ASSERT_TRUE(again) << Trace();
    EXPECT_EQ(*again, *stopped);
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Ends started", trace.find("Ends started") + 1), std::string::npos);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// A start while a MIDlet runs stops it (unreported: the stop was not the manager's) and starts
// the new one after its end.
TEST_F(MidletRoad, StartDuringARunStartsThePendingMidletAfterTheEnd)
{
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 0), 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_START_MIDLET)) << Trace();
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 1), 0));
    std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(stopped) << Trace();
    const std::string trace = Trace();
    EXPECT_NE(trace.find("Stays destroyed"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Ends started"), std::string::npos) << trace;
    EXPECT_LT(trace.find("Stays destroyed"), trace.find("Ends started"));
    EXPECT_EQ(std::count_if(Notices().begin(), Notices().end(),
                  [](const Notice& n) { return n.message == VM_NOTIFY_STOP_MIDLET; }),
        1);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// Too little free memory for the heap and the pool before the first run: a box, the manager
// told with lParam 1, and the run skipped (its end reported as one that never started).
TEST_F(MidletRoad, FirstStartWithoutTheMemoryForTheHeapIsRefused)
{
    std::ofstream(m_root.Path() + "/memory.conf")
        << "avail_phys_bytes=" << (0x200000 + 204800 - 1) << "\n";
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 1), 0));
    std::optional<Notice> refused = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(refused) << Trace();
    EXPECT_EQ(*refused, (Notice { VM_NOTIFY_STOP_MIDLET, 0, 1 }));
    std::optional<Notice> ended = WaitFor(VM_NOTIFY_STOP_MIDLET, 1);
    ASSERT_TRUE(ended) << Trace();
    EXPECT_EQ(
        *ended, (Notice { VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_SHOW_LIST | VM_STOP_NOT_STARTED }));
    EXPECT_EQ(Trace().find("Ends started"), std::string::npos);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// The handset's keys, sent to its foreground window with mivrel-screen, reach the running MIDlet's
// game canvas: each row of the port's key table and its typed characters as their MIDP codes
// (the host's key table), with their game actions and the key states (hexadecimal) polled
// at that moment; a held key repeats, a typed character held repeats too.
TEST_F(MidletRoad, KeysFromTheScreenToolReachTheCanvas)
{
    HWND vm = StartShowing(2, "Keys shown");
    ASSERT_NE(vm, nullptr);
    struct Case {
        std::vector<std::vector<std::string>> sent; // mivrel-screen key arguments
        std::vector<std::string> seen;
    };
    auto pressed = [](const std::string& rest) {
        return std::vector<std::string> { "key pressed " + rest, "key released " + rest };
    };
    const Case cases[] = {
        // Digits come as typed characters: no key states, the digits' game actions
        { { { "0" } }, pressed("48 action 0 states 0") },
        { { { "1" } }, pressed("49 action 9 states 0") },
        { { { "2" } }, pressed("50 action 1 states 0") },
        { { { "3" } }, pressed("51 action 10 states 0") },
        { { { "4" } }, pressed("52 action 2 states 0") },
        { { { "5" } }, pressed("53 action 8 states 0") },
        { { { "6" } }, pressed("54 action 5 states 0") },
        { { { "7" } }, pressed("55 action 11 states 0") },
        { { { "8" } }, pressed("56 action 6 states 0") },
        { { { "9" } }, pressed("57 action 12 states 0") },
        { { { "VK_MULTIPLY" } }, pressed("42 action 0 states 0") },
        // Other printable characters are 225 + the character: no key of the table
        { { { "a" } }, pressed("322 action 0 states 0") },
        { { { "VK_SPACE" } }, pressed("257 action 0 states 0") },
        // Backspace typed and the back key are both 256
        { { { "VK_BACK" } }, pressed("256 action 0 states 0") },
        { { { "VK_ESCAPE" } }, pressed("256 action 0 states 0") },
        // The arrows and the action key: game keys, held while the MIDlet is told of the press
        { { { "VK_LEFT" } },
            { "key pressed -3 action 2 states 4", "key released -3 action 2 states 0" } },
        { { { "VK_UP" } },
            { "key pressed -1 action 1 states 2", "key released -1 action 1 states 0" } },
        { { { "VK_RIGHT" } },
            { "key pressed -4 action 5 states 20", "key released -4 action 5 states 0" } },
        { { { "VK_DOWN" } },
            { "key pressed -2 action 6 states 40", "key released -2 action 6 states 0" } },
        { { { "VK_RETURN" } },
            { "key pressed -5 action 8 states 100", "key released -5 action 8 states 0" } },
        { { { "VK_TSOFT1" } }, pressed("-6 action 0 states 0") },
        { { { "VK_TSOFT2" } }, pressed("-7 action 0 states 0") },
        // The keypad's star and pound are keys of the table that also type their characters:
        // one press each
        { { { "VK_TSTAR" } }, pressed("42 action 0 states 0") },
        { { { "VK_TPOUND" } }, pressed("35 action 0 states 0") },
        // The Windows key goes back to the shell, and only there
        { { { "VK_LWIN" }, { "5" } }, pressed("53 action 8 states 0") },
        // A held arrow repeats with its state kept; a repeat count alone is no repeat
        { { { "VK_RIGHT", "down", "--repeat", "3" }, { "VK_RIGHT", "down" }, { "VK_RIGHT", "down" },
              { "VK_RIGHT", "up" } },
            { "key pressed -4 action 5 states 20", "key repeated -4 action 5 states 20",
                "key repeated -4 action 5 states 20", "key released -4 action 5 states 0" } },
        // A held digit repeats as its typed character
        { { { "5", "down" }, { "5", "down" }, { "5", "up" } },
            { "key pressed 53 action 8 states 0", "key repeated 53 action 8 states 0",
                "key released 53 action 8 states 0" } },
    };
    const size_t start = Trace().size();
    std::vector<std::string> all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent[0][0]);
        all.insert(all.end(), c.seen.begin(), c.seen.end());
        EXPECT_EQ(SendKeys(c.sent, c.seen.size()), c.seen);
    }
    // Nothing came late, or twice; the Windows key the shell got back never came back to the window
    const std::string trace = Trace();
    EXPECT_EQ(CanvasKeys(trace, start), all);
    size_t windowsKeys = 0;
    for (size_t at = trace.find("WM_KEYDOWN(0x0100, 0x0000005b", start); at != std::string::npos;
         at = trace.find("WM_KEYDOWN(0x0100, 0x0000005b", at + 1))
        ++windowsKeys;
    EXPECT_EQ(windowsKeys, 1u);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// Keys never stick: a press sent while no window has the focus leaves no key down (the next press
// of that key is a press, not a repeat); a release is always its own key's, so an arrow tapped
// while a digit is held is released and leaves no state behind; a press with a repeat count is
// released; and a key held longer than the keypad's delay repeats until it is let go, as the
// canvas's hasRepeatEvents says.
TEST_F(MidletRoad, KeysNeverStickAndAHeldKeyRepeats)
{
    const CommandResult unfocused
        = RunCommandWithErrors({ MIVREL_SCREEN_TOOL, "key", "VK_RIGHT", "down" });
    EXPECT_EQ(unfocused.exitCode, 1);
    EXPECT_NE(unfocused.errors.find("has the focus (no program runs, or the MIDlet is paused"),
        std::string::npos)
        << unfocused.errors;
    HWND vm = StartShowing(2, "Keys shown");
    ASSERT_NE(vm, nullptr);
    EXPECT_NE(Trace().find(" repeat true"), std::string::npos) << Trace();
    struct Case {
        std::vector<std::vector<std::string>> sent;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        { { { "VK_RIGHT" } },
            { "key pressed -4 action 5 states 20", "key released -4 action 5 states 0" } },
        { { { "2", "down" }, { "VK_RIGHT" }, { "2", "up" } },
            { "key pressed 50 action 1 states 0", "key pressed -4 action 5 states 20",
                "key released -4 action 5 states 0", "key released 50 action 1 states 0" } },
        { { { "7", "--repeat", "2" } },
            { "key pressed 55 action 11 states 0", "key released 55 action 11 states 0" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent[0][0]);
        EXPECT_EQ(SendKeys(c.sent, c.seen.size()), c.seen);
    }
    // The keypad's repeat: a held arrow repeats with its state kept until it is let go
    RegUtil::SetDword(HKEY_CURRENT_USER, u"ControlPanel\\Keybd", u"InitialDelay", 50, 1);
    RegUtil::SetDword(HKEY_CURRENT_USER, u"ControlPanel\\Keybd", u"RepeatRate", 50, 1);
    const size_t from = Trace().size();
    ASSERT_EQ(RunCommand({ MIVREL_SCREEN_TOOL, "key", "VK_LEFT", "down" }).exitCode, 0);
    std::vector<std::string> keys;
    EXPECT_TRUE(PumpUntil([&] {
        keys = CanvasKeys(Trace(), from);
        return keys.size() >= 3;
    }));
    ASSERT_EQ(RunCommand({ MIVREL_SCREEN_TOOL, "key", "VK_LEFT", "up" }).exitCode, 0);
    PumpUntil([&] {
        keys = CanvasKeys(Trace(), from);
        return !keys.empty() && keys.back().starts_with("key released");
    });
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys.front(), "key pressed -3 action 2 states 4");
    for (size_t i = 1; i + 1 < keys.size(); ++i)
        EXPECT_EQ(keys[i], "key repeated -3 action 2 states 4");
    EXPECT_EQ(keys.back(), "key released -3 action 2 states 0");
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// The pen, sent with mivrel-screen at points of the screen, reaches the running MIDlet's canvas at
// the same points of the VM window's client area, where the canvas starts: a press, each move as
// a drag and a release, in order and once each; the click that comes before the release is no
// call of its own.
TEST_F(MidletRoad, PenFromTheScreenToolReachesTheCanvas)
{
    HWND vm = StartShowing(2, "Keys shown");
    ASSERT_NE(vm, nullptr);
    int width = 0, height = 0;
    const size_t shown = Trace().find("Keys shown, pointer true motion true size ");
    ASSERT_NE(shown, std::string::npos) << Trace();
    ASSERT_EQ(std::sscanf(Trace().c_str() + shown,
                  "Keys shown, pointer true motion true size %d %d", &width, &height),
        2);
    POINT origin {};
    ASSERT_TRUE(ClientToScreen(vm, &origin));
    RECT client {};
    ASSERT_TRUE(GetClientRect(vm, &client));
    EXPECT_EQ(width, client.right);
    const int right = width - 1;
    struct Pen {
        const char* action; // "down", "move", "up", or "tap"
        int x, y; // in the client area
    };
    struct Case {
        std::vector<Pen> sent;
        std::vector<std::string> seen;
    };
    auto at = [](const char* call, int x, int y) {
        return "pointer " + std::string(call) + " " + std::to_string(x) + " " + std::to_string(y);
    };
    const Case cases[] = {
        { { { "down", 10, 20 }, { "move", 15, 26 }, { "move", 40, 61 }, { "up", 40, 61 } },
            { at("pressed", 10, 20), at("dragged", 15, 26), at("dragged", 40, 61),
                at("released", 40, 61) } },
        { { { "tap", 100, 150 } }, { at("pressed", 100, 150), at("released", 100, 150) } },
        // The canvas's top corners and its left edge
        { { { "tap", 0, 0 } }, { at("pressed", 0, 0), at("released", 0, 0) } },
        { { { "down", right, 0 }, { "move", 0, 200 }, { "up", 0, 200 } },
            { at("pressed", right, 0), at("dragged", 0, 200), at("released", 0, 200) } },
    };
    const size_t start = Trace().size();
    std::vector<std::string> all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen[0]);
        all.insert(all.end(), c.seen.begin(), c.seen.end());
        const size_t from = Trace().size();
        for (const Pen& pen : c.sent) {
            const std::string x = std::to_string(origin.x + pen.x);
            const std::string y = std::to_string(origin.y + pen.y);
            std::vector<std::string> command = std::strcmp(pen.action, "tap") == 0
                ? std::vector<std::string> { MIVREL_SCREEN_TOOL, "tap", x, y }
                : std::vector<std::string> { MIVREL_SCREEN_TOOL, "pen", pen.action, x, y };
            ASSERT_EQ(RunCommand(command).exitCode, 0);
        }
        std::vector<std::string> calls;
        PumpUntil([&] {
            calls = CanvasKeys(Trace(), from, "pointer ");
            return calls.size() >= c.seen.size();
        });
        EXPECT_EQ(calls, c.seen);
    }
    // Nothing came late, or twice, and no pen event reached the canvas as a key
    EXPECT_EQ(CanvasKeys(Trace(), start, "pointer "), all);
    EXPECT_TRUE(CanvasKeys(Trace(), start).empty()) << Trace().substr(start);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// The commands of the MIDlet's canvas on the VM window's menu bar, read as the shell records it
// for every process: the labels follow the command set as it changes, a soft key sent with
// mivrel-screen runs the command it shows, and a key without a command reaches the canvas.
TEST_F(MidletRoad, CommandsTakeTheSoftKeysAndRunFromThem)
{
    HWND vm = StartShowing(3, "Commands shown");
    ASSERT_NE(vm, nullptr);
    auto labels = [&] {
        std::u16string shown[2] = { u"(none)", u"(none)" };
        if (auto bar = platform::shell::FindMenuBarRecord(SHFindMenuBar(vm)))
            for (const platform::shell::SoftKeyRecord& button : bar->buttons)
                if (button.command == 401 || button.command == 402)
                    shown[button.command - 401] = button.label;
        return ToUtf8(shown[0]) + "|" + ToUtf8(shown[1]);
    };
    struct Step {
        std::vector<const char*> keys; // sent before the step's trace and labels are awaited
        const char* trace;
        const char* labels; // soft key 1, then soft key 2
    };
    // The long label where it fits in ten characters, else the short one cut to ten; the
    // dismissing command on the right key. More commands than keys: the left key opens the menu
    // of the others, OK before the screen command whatever their priorities (Go is its first)
    const Step steps[] = {
        { {}, "Commands shown", "Menu|Back to th" },
        { { "VK_TSOFT1", "1" }, "Commands changed", "Menu|Back to th" },
        { { "VK_TSOFT2" }, "Commands removed", " | " },
        { { "VK_TSOFT1" }, "key pressed -6", " | " },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.trace);
        for (const char* key : step.keys) {
            ASSERT_EQ(RunCommand({ MIVREL_SCREEN_TOOL, "key", key, "press" }).exitCode, 0);
        }
        EXPECT_TRUE(PumpUntil([&] {
            return Trace().find(step.trace) != std::string::npos && labels() == step.labels;
        })) << labels()
            << "\n"
            << Trace();
    }
    // Each soft key with a command ran it once, and only the last key reached the canvas
    std::string seen;
    const std::string trace = Trace();
    for (size_t at = trace.find("command "); at != std::string::npos;
         at = trace.find("command ", at + 1))
        if (trace.compare(at, 13, "command line=") != 0)
            seen += trace.substr(at, trace.find('\n', at) - at) + "|";
    EXPECT_EQ(seen, "command Go on the canvas|command Back to the menu on the canvas|");
    EXPECT_EQ(trace.find("key pressed"), trace.rfind("key pressed"));
    // A command without a label or of an unknown type is refused, and so is adding none
    EXPECT_NE(trace.find("Refused: NPE IAE IAE NPE"), std::string::npos) << trace;
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// The host's own command line starts a MIDlet: by number with the manager there, and in the
// daemon's push form without one, after which the host quits by itself.
TEST_F(MidletRoad, CommandLineStartsTheMidletItNames)
{
    HWND vm = StartHost(u"-R 0_1");
    ASSERT_NE(vm, nullptr);
    std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(stopped) << Trace();
    EXPECT_EQ(*stopped, (Notice { VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_SHOW_LIST }));
    EXPECT_NE(Trace().find("Ends started"), std::string::npos);
    CloseHost(vm);

    DestroyWindow(m_manager);
    m_manager = nullptr;
    std::u16string line = u"-SuiteName \"Road\" -VendorName \"Mivrel Tests\" -MIDletClass \"Ends\"";
    ASSERT_TRUE(CreateProcessW(
        kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &m_process));
    EXPECT_EQ(ExitCode(), 0u);
    const std::string trace = Trace();
    const size_t handed = trace.find("command line='-SuiteName");
    ASSERT_NE(handed, std::string::npos) << trace;
    EXPECT_NE(trace.find("Ends started", handed), std::string::npos) << trace;
}

namespace {

// The installed suite's descriptor information now claims this much attribute data.
void ClaimAttributeBytes(uint32_t sizeBytes)
{
    InitGfsPhysicalRoots();
    qzfs_init();
    ASSERT_EQ(kjava_fs_romExtFile_init(qzfstest::kOverlayPath), 0);
    ASSERT_EQ(qzms_init(0), 0);
    ASSERT_EQ(qzms_jdx_open(0), 0);
    SuiteDescriptorInfo info {};
    ASSERT_EQ(qzms_jdx_getSuiteInfo(&info), 0);
    info.jadSize = sizeBytes;
    ASSERT_EQ(qzms_jdx_setSuiteInfo(&info), 0);
    ASSERT_EQ(qzms_jdx_close(1), 0);
    qzms_uninit();
    qzfs_fin();
}

} // namespace

// A run whose JAR cannot be opened, or whose attribute data the pool cannot hold, is skipped
// with a trace and ends as one that never started.
TEST_F(MidletRoad, RunWithoutItsJarOrRoomForItsAttributesIsSkipped)
{
    struct Case {
        const char* what;
        bool removeJar;
        const char* trace;
    };
    for (const Case& c : { Case { "no JAR", true, "cannot be opened" },
             Case { "attributes larger than the pool", false, "no room for 300000 bytes" } }) {
        SCOPED_TRACE(c.what);
        Notices().clear();
        if (c.removeJar) {
            std::filesystem::remove(m_root.FsPath("Storage/X/java/0.jar"));
        } else {
            qzfstest::WriteHost(m_root.FsPath("Storage/X/java/0.jar"),
                host_test::ReadFileBytes(MIVREL_TESTMIDLET_JAR));
            ASSERT_NO_FATAL_FAILURE(ClaimAttributeBytes(300000));
        }
        HWND vm = StartHost();
        ASSERT_NE(vm, nullptr);
        ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 1), 0));
        std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
        ASSERT_TRUE(stopped) << Trace();
        EXPECT_EQ(*stopped,
            (Notice { VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_SHOW_LIST | VM_STOP_NOT_STARTED }));
        const std::string trace = Trace();
        EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
        EXPECT_EQ(trace.find("Ends started"), std::string::npos);
        CloseHost(vm);
    }
}

TEST_F(MidletRoad, StartOfAMissingPositionIsReportedWithItsCode)
{
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(5, 0), 0));
    std::optional<Notice> stopped = WaitFor(VM_NOTIFY_STOP_MIDLET);
    ASSERT_TRUE(stopped) << Trace();
    EXPECT_EQ(*stopped,
        (Notice { VM_NOTIFY_STOP_MIDLET, static_cast<WPARAM>(VM_END_CODE_NO_SUITE),
            VM_STOP_SHOW_LIST | VM_STOP_NOT_STARTED }));
    EXPECT_EQ(Find(VM_NOTIFY_START_MIDLET), nullptr);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

namespace {

// The "trusted:" lines of the VM's start traces, in order.
std::vector<std::string> TrustLines(const std::string& trace)
{
    std::vector<std::string> lines;
    for (size_t at = trace.find("trusted:"); at != std::string::npos;
         at = trace.find("trusted:", at + 1))
        lines.push_back(trace.substr(at, trace.find_first_of("\r\n", at) - at));
    return lines;
}

// The suite's position in the list the host builds from the store.
int32_t ListPosition(int32_t suiteId)
{
    EXPECT_TRUE(InitAppManager());
    const int32_t position = cQzmsList::FindIndexBySuiteId(suiteId);
    qzms_uninit();
    return position;
}

} // namespace

// A start while a MIDlet starts (state 3), resumes (4) or stops (6) waits for the end of that
// run and then goes on: the second suite's MIDlet runs, with its own trust (the first suite is
// untrusted, the second trusted), and the manager hears only of the ends it asked for and of
// the second MIDlet's own.
TEST_F(MidletRoad, StartWhileStartingResumingOrStoppingRunsAfterTheEndWithItsOwnTrust)
{
    host_test::SuiteToInstall trusted;
    trusted.name = "Trusted";
    trusted.midlets = { "Ends" };
    trusted.domainId = 1;
    const int32_t id = host_test::InstallSuite(m_root, trusted);
    ASSERT_GT(id, 0);
    const int32_t position = ListPosition(id);
    ASSERT_GE(position, 0);
    struct Case {
        const char* what;
        bool waitStarted; // Stays reported started first
        bool suspendFirst; // and suspended; the start then follows a resume
        bool stopFirst; // the manager's stop just before the start
        std::vector<Notice> stops;
    };
    const Notice endOfEnds { VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_SHOW_LIST };
    const Case cases[] = {
        { "state 3", false, false, false, { endOfEnds } },
        { "state 4", true, true, false, { endOfEnds } },
        { "state 6", true, false, true, { endOfEnds, endOfEnds } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Notices().clear();
        std::filesystem::remove(platform::win::InstallDirHostPath() + "/Mivrel_VM.trace.txt");
        HWND vm = StartHost();
        ASSERT_NE(vm, nullptr);
        ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(0, 0), 0));
        if (c.waitStarted) {
            ASSERT_TRUE(WaitFor(VM_NOTIFY_START_MIDLET)) << Trace();
        }
        if (c.suspendFirst) {
            ASSERT_TRUE(PostMessageW(vm, VM_CMD_SUSPEND_MIDLET, 0, 0));
            ASSERT_TRUE(WaitFor(VM_NOTIFY_SUSPEND_MIDLET)) << Trace();
            ASSERT_TRUE(PostMessageW(vm, VM_CMD_RESUME_MIDLET, 0, 0));
        }
        if (c.stopFirst) {
            ASSERT_TRUE(
                PostMessageW(vm, VM_CMD_STOP_MIDLET, kStopByManagerClear, kStopByManagerSet));
        }
        ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(position, 0), 0));
        ASSERT_TRUE(WaitFor(VM_NOTIFY_STOP_MIDLET, c.stops.size() - 1)) << Trace();
        ASSERT_TRUE(PumpUntil([&] { return Trace().find("Ends started") != std::string::npos; }))
            << Trace();
        // Nothing more comes: the host is idle again.
        EXPECT_TRUE(PumpUntil([&] { return SendMessageW(vm, VM_CMD_GET_STATE, 0, 0) == 0; }));
        std::vector<Notice> stops;
        for (const Notice& n : Notices())
            if (n.message == VM_NOTIFY_STOP_MIDLET)
                stops.push_back(n);
        EXPECT_EQ(stops, c.stops);
        const std::string trace = Trace();
        EXPECT_EQ(TrustLines(trace), (std::vector<std::string> { "trusted:0", "trusted:1" }))
            << trace;
        EXPECT_EQ(trace.find("the start is refused"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("cannot be opened"), std::string::npos) << trace;
        EXPECT_NE(trace.find("-> 6 BF_STOP by VmWnd_OnStopMidlet"), std::string::npos) << trace;
        // The manager's query names the suite that ran last.
        ASSERT_EQ(SendMessageW(vm, VM_CMD_GET_RUNNING_MIDLET_SUITE_NAME, 0, 0), 1);
        std::u16string name;
        ASSERT_TRUE(
            RegUtil::GetString(HKEY_CURRENT_USER, kSettingsKeyPath, kValueRunningSuiteName, name));
        EXPECT_EQ(name, u"Trusted");
        CloseHost(vm);
    }
}

// A suite installed from its JAR alone has no attribute data; the daemon's form of the command
// line runs it all the same, and the host quits after it without a manager.
TEST_F(MidletRoad, SuiteInstalledFromItsJarAloneRunsFromTheCommandLine)
{
    host_test::SuiteToInstall jarAlone;
    jarAlone.name = "JarAlone";
    jarAlone.midlets = { "Ends" };
    jarAlone.withDescriptor = false;
    ASSERT_GT(host_test::InstallSuite(m_root, jarAlone), 0);
    DestroyWindow(m_manager);
    m_manager = nullptr;
    std::u16string line = u"-SuiteName \"JarAlone\" -VendorName \"Mivrel Tests\"";
    ASSERT_TRUE(CreateProcessW(
        kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &m_process));
    EXPECT_EQ(ExitCode(), 0u);
    const std::string trace = Trace();
    // The start's record as the VM traces it, every field on a line of its own.
    auto traced = [&](const char* field) {
        const size_t at = trace.find(field);
        return at == std::string::npos ? std::string()
                                       : trace.substr(at, trace.find_first_of("\r\n", at) - at);
    };
    EXPECT_EQ(traced("jadSize:"), "jadSize:0") << trace;
    EXPECT_EQ(traced("jadAddr:"), "jadAddr:0x0");
    EXPECT_EQ(traced("jadRead:"), "jadRead:0x0");
    EXPECT_EQ(traced("vmParams:"), "vmParams:0x0");
    EXPECT_EQ(traced("vmParamLens:"), "vmParamLens:0x0");
    EXPECT_NE(traced("EventHandler:"), "");
    EXPECT_NE(traced("jarRead:0x"), "jarRead:0x0");
    EXPECT_NE(trace.find("Ends started"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("the VM refused the start"), std::string::npos) << trace;
}

// An alarm's start that reaches the host while a MIDlet runs leaves the alarm stored and the
// MIDlet running; once that MIDlet has ended, the alarm is taken and its MIDlet runs.
TEST_F(MidletRoad, AlarmStartWaitsForTheRunPresentAndKeepsItsAlarmUntilThen)
{
    HWND vm = StartShowing(0, "Stays started");
    ASSERT_NE(vm, nullptr);
    int64_t previous = 0;
    ASSERT_EQ(PushRegistry::SetAlarm(u"Road", u"Mivrel Tests", u"Ends",
                  GetCurrentJavaMillis() - 3600 * 1000, previous),
        S_OK);
    auto alarms = [] {
        std::vector<PushAlarmEntry> entries;
        PushRegistry::EnumerateAlarms(entries);
        return entries.size();
    };
    // A second instance hands its line over, as the run-at-time service starts it.
    PROCESS_INFORMATION second {};
    std::u16string line = u"AppRunAtTime";
    ASSERT_TRUE(CreateProcessW(
        kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &second));
    ASSERT_TRUE(PumpUntil([&] {
        return Trace().find("the line waits for the end of the run") != std::string::npos;
    })) << Trace();
    WaitForSingleObject(second.hProcess, 30000);
    CloseHandle(second.hProcess);
    CloseHandle(second.hThread);
    EXPECT_EQ(alarms(), 1u);
    EXPECT_EQ(Trace().find("Stays destroyed"), std::string::npos) << Trace();
    EXPECT_EQ(SendMessageW(vm, VM_CMD_GET_STATE, 0, 0), 1);
    // The manager ends the MIDlet; the alarm's start follows.
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_STOP_MIDLET, kStopByManagerClear, kStopByManagerSet));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_STOP_MIDLET, 1)) << Trace();
    const std::string trace = Trace();
    EXPECT_LT(trace.find("Stays destroyed"), trace.find("Ends started")) << trace;
    EXPECT_NE(trace.find("Ends started"), std::string::npos) << trace;
    EXPECT_EQ(alarms(), 0u);
    // With no alarm left a further line starts nothing, and its error line ends its line.
    ASSERT_TRUE(PumpUntil([&] { return SendMessageW(vm, VM_CMD_GET_STATE, 0, 0) == 0; }));
    ASSERT_TRUE(CreateProcessW(
        kVmPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &second));
    const char* failed = "PushRegistry::OnAlarmLaunched() failed, hr=0x80070490";
    ASSERT_TRUE(PumpUntil([&] { return Trace().find(failed) != std::string::npos; })) << Trace();
    WaitForSingleObject(second.hProcess, 30000);
    CloseHandle(second.hProcess);
    CloseHandle(second.hThread);
    const std::string after = Trace();
    const size_t end = after.find(failed) + std::strlen(failed);
    ASSERT_LT(end, after.size());
    EXPECT_TRUE(after[end] == '\r' || after[end] == '\n') << after.substr(end, 40);
    EXPECT_EQ(SendMessageW(vm, VM_CMD_GET_STATE, 0, 0), 0);
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// During a call a background MIDlet warns once that it has no audio: the host's own box, whose
// focus return is one more, and every later return of the window during that call show no box
// and bring the MIDlet back.
TEST_F(MidletRoad, CallWarningIsShownOnceForEveryFocusReturnOfOneCall)
{
    host_test::SuiteToInstall background;
    background.name = "Background";
    background.midlets = { "Stays" };
    background.moreAttributes = "Background: true\n";
    const int32_t position = ListPosition(host_test::InstallSuite(m_root, background));
    ASSERT_GE(position, 0);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"BackgroundRunning", 1, 1);
    HWND vm = StartHost();
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(PostMessageW(vm, VM_CMD_START_MIDLET, PackMidletIds(position, 0), 0));
    ASSERT_TRUE(WaitFor(VM_NOTIFY_START_MIDLET)) << Trace();
    ASSERT_TRUE(platform::device::IncomingCall());
    std::set<HWND> boxes;
    // Serves this thread until the notice came, answering every warning box on the way.
    auto serve = [&](UINT message, size_t nth) {
        return PumpUntil(
            [&] {
                if (HWND box = FindWindowW(u"Dialog", u"Java"); box && boxes.insert(box).second)
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                return Find(message, nth) != nullptr;
            },
            std::chrono::seconds(60));
    };
    for (size_t focusReturn = 0; focusReturn < 3; ++focusReturn) {
        SCOPED_TRACE(focusReturn);
        // Away: the call suspends the MIDlet; back: it is resumed.
        // Each notice is told before its handler has ended; a query sent after it is answered
        // once the handler is done, with the window where the notice left it.
        ASSERT_TRUE(SetForegroundWindow(m_manager));
        ASSERT_TRUE(serve(VM_NOTIFY_SUSPEND_MIDLET, focusReturn)) << Trace();
        ASSERT_EQ(SendMessageW(vm, VM_CMD_GET_STATE, 0, 0), 2);
        ASSERT_TRUE(SetForegroundWindow(vm));
        ASSERT_TRUE(serve(VM_NOTIFY_RESUME_MIDLET, focusReturn)) << Trace();
        ASSERT_EQ(SendMessageW(vm, VM_CMD_GET_STATE, 0, 0), 1);
        EXPECT_EQ(boxes.size(), 1u);
    }
    platform::device::EndCall();
    PostMessageW(vm, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
}
