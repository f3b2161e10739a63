/*
 * Runs the screen tool as a separate process and checks what its key, pen and window commands do
 * to a probe window in a child process. StartProbe tells the child how many input messages to
 * expect and returns once its window has the focus. The child logs each message, writes the log
 * file at the expected count and quits, so a test waits for the child to end before it reads the
 * log. A wrong count would leave the child running or cut the log short.
 */
#include "platform/testsupport/TestSupport.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using platform::testsupport::ChildProcess;
using platform::testsupport::CommandResult;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;

namespace {

CommandResult Tool(std::vector<std::string> args)
{
    args.insert(args.begin(), MIVREL_SCREEN_TOOL);
    return RunCommand(args);
}

// The probe window's input log, one "message wParam lParam" line (hex) per message.
std::vector<std::string> g_log;
// Set in the child from its arguments; the test process leaves these globals alone and reads the
// file instead.
std::size_t g_expected = 0;
std::string g_logPath;

// Only the listed messages are logged and counted, so focus, paint and character messages cannot
// upset the expected number. The file is closed before the quit is posted, so it is complete by
// the time the child exits.
LRESULT ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
        char line[64];
        std::snprintf(
            line, sizeof line, "%04x %x %08x", message, unsigned(wParam), unsigned(DWORD(lParam)));
        g_log.push_back(line);
        if (g_log.size() == g_expected) {
            std::ofstream out(g_logPath);
            for (const std::string& entry : g_log)
                out << entry << "\n";
            PostQuitMessage(0);
        }
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

std::vector<std::string> ReadLog(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Bits of a key message's lParam that the keypad decides: repeat count, previous state,
// transition.
std::string KeyBits(const std::string& entry)
{
    // The mask keeps bits 0-15, 30 and 31. The scan code and the extended-key bit drop out, so the
    // tests do not depend on them.
    unsigned message = 0, key = 0, lParam = 0;
    std::sscanf(entry.c_str(), "%x %x %x", &message, &key, &lParam);
    char line[64];
    std::snprintf(line, sizeof line, "%04x %x %08x", message, key, lParam & 0xC000FFFFu);
    return line;
}

class ScreenInput : public ::testing::Test {
protected:
    // Runs the probe in a child, waits until it is the foreground window, and returns it.
    std::unique_ptr<ChildProcess> StartProbe(std::size_t expected)
    {
        // Created before the child starts, and manual-reset, so the signal stays set even if the
        // child gets there before the wait begins.
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"ScreenInputReady");
        auto child = std::make_unique<ChildProcess>(
            "input_probe", std::vector<std::string> { std::to_string(expected), LogPath() });
        // EXPECT rather than ASSERT, because gtest's fatal checks cannot be used in a function
        // that returns a value.
        EXPECT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
        CloseHandle(ready);
        return child;
    }
    std::string LogPath() const { return m_root.Path() + "/input.log"; }

    TestDeviceRoot m_root;
};

} // namespace

// A top-level window at (20, 40)-(120, 140) with no frame, foreground and focused.
MIVREL_TEST_CHILD(input_probe)
{
    g_expected = std::stoul(args.at(0));
    g_logPath = args.at(1);
    WNDCLASSW wc {};
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = u"InputProbe";
    if (!RegisterClassW(&wc))
        return 1;
    HWND hwnd = CreateWindowExW(0, u"InputProbe", u"probe", WS_POPUP | WS_VISIBLE, 20, 40, 100, 100,
        nullptr, nullptr, nullptr, nullptr);
    if (!hwnd || !SetForegroundWindow(hwnd))
        return 2;
    SetFocus(hwnd);
    // Signalled after the focus is set, because the test sends its input as soon as it sees this.
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, u"ScreenInputReady"));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

TEST_F(ScreenInput, KeysFromTheToolReachTheForegroundWindowOfAnotherProcess)
{
    // Four tool runs make five messages, since \"press\" gives a down and an up. Each run is a
    // process of its own, so the held state of VK_LEFT has to outlast the first run for the second
    // to report 40000003: bit 30 for a key already down, and a count of 3.
    auto child = StartProbe(5);
    for (std::vector<std::string> args : std::vector<std::vector<std::string>> {
             { "key", "VK_LEFT", "down" },
             { "key", "VK_LEFT", "down", "--repeat", "3" }, // held: the previous-state bit
             { "key", "vk_left", "up" },
             { "key", "VK_TSOFT1", "press", "--repeat", "2" },
         }) {
        SCOPED_TRACE(args[1]);
        EXPECT_EQ(Tool(args).exitCode, 0);
    }
    ASSERT_EQ(child->Wait(), 0);
    std::vector<std::string> log = ReadLog(LogPath());
    std::vector<std::string> bits;
    for (const std::string& entry : log)
        bits.push_back(KeyBits(entry));
    EXPECT_EQ(bits,
        (std::vector<std::string> {
            "0100 25 00000001", "0100 25 40000003", "0101 25 c0000001", "0100 70 00000002",
            "0101 70 c0000001", // a release counts once
        }));
}

TEST_F(ScreenInput, PenFromTheToolReachesTheWindowUnderItInClientCoordinates)
{
    // The window's origin (20, 40) is taken off each point: (25, 50) arrives as 5,10 and (119,
    // 139) as 99,99, the last pixel inside. The tap at the origin itself gives a down and an up at
    // 0,0, which makes five messages.
    auto child = StartProbe(5);
    EXPECT_EQ(Tool({ "pen", "down", "25", "50" }).exitCode, 0);
    EXPECT_EQ(Tool({ "pen", "move", "119", "139" }).exitCode, 0);
    EXPECT_EQ(Tool({ "pen", "up", "30", "60" }).exitCode, 0);
    EXPECT_EQ(Tool({ "tap", "20", "40" }).exitCode, 0);
    ASSERT_EQ(child->Wait(), 0);
    std::vector<std::string> log = ReadLog(LogPath());
    ASSERT_EQ(log.size(), 5u);
    auto point = [](const std::string& entry) {
        unsigned message = 0, wParam = 0, lParam = 0;
        std::sscanf(entry.c_str(), "%x %x %x", &message, &wParam, &lParam);
        std::ostringstream text;
        text << std::hex << message << std::dec << " " << GET_X_LPARAM(LPARAM(lParam)) << ","
             << GET_Y_LPARAM(LPARAM(lParam));
        return text.str();
    };
    std::vector<std::string> points;
    for (const std::string& entry : log)
        points.push_back(point(entry));
    EXPECT_EQ(points,
        (std::vector<std::string> { "201 5,10", "200 99,99", "202 10,20", "201 0,0", "202 0,0" }));
}

TEST_F(ScreenInput, WindowsListsTheDevicesTopLevelWindowsWithTheirOwners)
{
    // Expecting one message keeps the probe, and so its window, alive while the list is taken; the
    // key at the end lets it go.
    auto child = StartProbe(1);
    HWND probe = FindWindowW(u"InputProbe", nullptr);
    ASSERT_TRUE(probe);
    char want[200];
    std::snprintf(want, sizeof want,
        "z=0 hwnd=0x%08X pid=%d visible=1 rect=20,40,120,140 class=\"InputProbe\" "
        "title=\"probe\"\n",
        unsigned(reinterpret_cast<UINT_PTR>(probe)), child->Pid());
    CommandResult windows = Tool({ "windows" });
    EXPECT_EQ(windows.exitCode, 0);
    // The whole output is compared, so a second window in the list would fail the test too.
    EXPECT_EQ(windows.output, want);
    EXPECT_EQ(Tool({ "key", "VK_TBACK", "down" }).exitCode, 0); // the one key the probe waits for
    child->Wait();
}

TEST_F(ScreenInput, ToolRefusesBadUsageAndFailsWhenNoWindowTakesTheInput)
{
    // Exit code 2 stands for bad usage and 1 for input that no window took. No probe runs here, so
    // getting 2 shows that the arguments are judged first. Counts of 0 and 65536 lie just outside
    // what the 16-bit repeat field can usefully carry.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>> {
             {},
             { "shoot" },
             { "capture" },
             { "key" },
             { "key", "VK_NOPE" },
             { "key", "VK_LEFT", "sideways" },
             { "key", "VK_LEFT", "--repeat", "0" },
             { "key", "VK_LEFT", "--repeat", "65536" },
             { "pen", "hover", "1", "2" },
             { "pen", "down", "1" },
             { "tap", "x", "2" },
             { "windows", "extra" },
         }) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(Tool(args).exitCode, 2);
    }
    // Nobody on this device has a window yet.
    EXPECT_EQ(Tool({ "key", "VK_LEFT" }).exitCode, 1);
    EXPECT_EQ(Tool({ "tap", "10", "10" }).exitCode, 1);
}
