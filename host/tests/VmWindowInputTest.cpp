// The handset's keys, pen, soft keys and back key, sent with mivrel-screen from outside, reach the
// graphics port's input through a running MIDlet's VM window in another process.
#include "host/MenuBar.h"
#include "host/MidletLifecycle.h"
#include "host/VmWindow.h"
#include "host/tests/fakes/WindowStubs.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"
#include "platform/win/Windows.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace platform::testsupport;

namespace {

constexpr const char16_t* kProbeReady = u"VmWindowProbeReady";

// What reached the virtual machine's side: keys, pen and key events.
std::vector<std::string> InputCalls()
{
    std::vector<std::string> calls;
    for (const std::string& line : window_stubs::Recorder().Calls())
        if (line.rfind("OnVm", 0) == 0 || line.rfind("AmNotifyKeyEvent", 0) == 0)
            calls.push_back(line);
    return calls;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

CommandResult Screen(std::vector<std::string> args)
{
    args.insert(args.begin(), MIVREL_SCREEN_TOOL);
    return RunCommand(args);
}

} // namespace

// A VM window showing a running MIDlet with its menu bar, the back key overridden as the text
// box does; writes what reached the port once `expected` calls came.
MIVREL_TEST_CHILD(vm_window_probe)
{
    size_t expected = std::stoul(args.at(0));
    std::string logPath = args.at(1);
    if (!CreateVmWindow())
        return 1;
    HWND window = VmWnd_GetHandle();
    SetVmStateForTests(VmState::Run);
    VmWnd_Record().focused = true;
    EnableWindow(window, TRUE);
    VmWnd_ShowFullScreen();
    if (!MenuBar_GetHandle())
        return 2;
    MenuBar_OverrideBackKey(VK_TBACK, 1);
    SetFocus(window);
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, kProbeReady));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        std::vector<std::string> calls = InputCalls();
        if (calls.size() >= expected) {
            std::ofstream out(logPath);
            for (const std::string& line : calls)
                out << line << "\n";
            return 0;
        }
    }
    return 3;
}

TEST(VmWindowInput, ScreenToolKeysPenSoftKeysAndBackKeyReachThePort)
{
    TestDeviceRoot root;
    std::string log = root.Path() + "/input.log";
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kProbeReady);
    ChildProcess probe("vm_window_probe", { "10", log });
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    CloseHandle(ready);
    int top = GetWorkAreaTop();
    for (std::vector<std::string> args : std::vector<std::vector<std::string>> {
             { "key", "5", "press" },
             { "tap", "10", std::to_string(top + 20) },
             { "key", "VK_TSOFT1", "press" },
             { "key", "VK_TBACK", "press" },
         }) {
        SCOPED_TRACE(args[1]);
        EXPECT_EQ(Screen(args).exitCode, 0);
    }
    ASSERT_EQ(probe.Wait(), 0);
    EXPECT_EQ(ReadLines(log),
        (std::vector<std::string> {
            "OnVmKeyMessage 256 0x00000035 0x00000001 0",
            "OnVmKeyMessage 258 0x00000035 0x00000001 0",
            "OnVmKeyMessage 257 0x00000035 0xc0000001 1",
            "OnVmPointerMessage 513 0x00000001 0x0014000a",
            "OnVmPointerMessage 514 0x00000000 0x0014000a",
            "AmNotifyKeyEvent 0 21 0",
            "AmNotifyKeyEvent 1 21 0",
            "AmNotifyKeyEvent 3 21 0",
            "OnVmKeyMessage 256 0x0000001b 0x00000000 0",
            "OnVmKeyMessage 257 0x0000001b 0x00000000 0",
        }));
}
