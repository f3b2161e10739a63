/*
 * Checks that a screen rotation stores the new angle before windows hear WM_SETTINGCHANGE, both in
 * this process and in a child. ListeningProc notes what arrives in g_heard, of which each process
 * has its own copy. The child signals a named event once its window exists, and the test waits for
 * that before it rotates; otherwise the child could miss the message and stay in its loop.
 */
#include "platform/device/Simulator.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>
#include <optional>

using namespace platform::device;
using platform::testsupport::ChildProcess;
using platform::testsupport::RunCommand;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

struct Heard {
    int count = 0;
    WPARAM wParam = 0;
    std::optional<DWORD> angle; // as the window read it when it heard
};
Heard g_heard;

// A missing key, a missing value or a type other than REG_DWORD gives nullopt, which equals no
// angle, so a check fails instead of reading 0.
std::optional<DWORD> Angle()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", 0, KEY_READ, &key)
        != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    LONG result
        = RegQueryValueExW(key, u"Angle", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD ? std::optional(value) : std::nullopt;
}

LRESULT ListeningProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTINGCHANGE) {
        ++g_heard.count;
        g_heard.wParam = wParam;
        // Read inside the handler, so that an angle stored only after the message would show here
        // as the old one.
        g_heard.angle = Angle();
        PostMessageW(hwnd, WM_NULL, 0, 0); // a sent message alone does not end GetMessageW
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeListeningWindow()
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = ListeningProc;
    wc.lpszClassName = u"RotationListener";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"RotationListener", u"listener", WS_VISIBLE, 0, 0, 10, 10, nullptr,
        nullptr, nullptr, nullptr);
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

MIVREL_TEST_CHILD(ListenForRotation)
{
    g_heard = {};
    if (!MakeListeningWindow())
        return 1;
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, u"RotationListening"));
    while (g_heard.count == 0) {
        MSG msg;
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            return 2;
        DispatchMessageW(&msg);
    }
    // The exit code tells which step failed: 1 no window, 2 the message loop ended, 3 a wrong
    // wParam or angle.
    return g_heard.wParam == SETTINGCHANGE_RESET && g_heard.angle == 90u ? 0 : 3;
}

TEST(Rotation, WritesTheAngleThenTellsEveryTopLevelWindowOfTheDevice)
{
    TestDeviceRoot root;
    g_heard = {};
    HWND window = MakeListeningWindow();
    ASSERT_NE(window, nullptr);
    // Created before the child starts, so both sides share one event; manual reset keeps it
    // signaled even when the child gets there before the wait.
    HANDLE listening = CreateEventW(nullptr, TRUE, FALSE, u"RotationListening");
    ChildProcess child("ListenForRotation");
    ASSERT_EQ(WaitForSingleObject(listening, 30000), WAIT_OBJECT_0);

    ASSERT_EQ(RunCommand({ MIVREL_SIM_TOOL, "rotate", "90" }).exitCode, 0);
    EXPECT_EQ(child.Wait(), 0);
    ASSERT_TRUE(WaitUntil([] {
        PumpMessages();
        return g_heard.count > 0;
    }));
    EXPECT_EQ(g_heard.count, 1);
    EXPECT_EQ(g_heard.wParam, SETTINGCHANGE_RESET);
    EXPECT_EQ(g_heard.angle, 90u);

    SetLastError(0);
    EXPECT_FALSE(RotateScreen(45));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RunCommand({ MIVREL_SIM_TOOL, "rotate", "360" }).exitCode, 2); // bad usage
    EXPECT_EQ(Angle(), 90u);

    ASSERT_TRUE(RotateScreen(0)); // and from this process too
    ASSERT_TRUE(WaitUntil([] {
        PumpMessages();
        // g_heard is not reset in between, so 1 from the tool plus 1 from this call makes 2.
        return g_heard.count == 2;
    }));
    EXPECT_EQ(g_heard.angle, 0u);
    DestroyWindow(window);
    CloseHandle(listening);
}

} // namespace
