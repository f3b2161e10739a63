// What the shell's tests share: a fresh device per test, an owner window that keeps the
// messages it gets, and pumping the test thread's queue while waiting.
#pragma once

#include "platform/display/Screen.h"
#include "platform/shell/Shell.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"

#include <gtest/gtest.h>
#include <vector>

namespace shelltest {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages of interest the owner windows got, in order.
inline std::vector<Received>& Log()
{
    static std::vector<Received> log;
    return log;
}

inline LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_HOTKEY:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SETTINGCHANGE:
        Log().push_back({ message, wParam, lParam });
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

inline void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// Pumps until a logged message meets `match`; its index, or -1.
template <typename Match> int WaitForLogged(Match match)
{
    int found = -1;
    platform::testsupport::WaitUntil([&] {
        Pump();
        for (std::size_t i = 0; i < Log().size(); ++i)
            if (match(Log()[i])) {
                found = int(i);
                return true;
            }
        return false;
    });
    return found;
}

inline int WaitForCommand(int command)
{
    return WaitForLogged([command](const Received& r) {
        return r.message == WM_COMMAND && LOWORD(r.wParam) == command;
    });
}

class ShellTest : public ::testing::Test {
protected:
    ShellTest() { Log().clear(); }
    ~ShellTest() override { platform::shell::StopShell(); }

    // A visible top-level window of the test thread, brought to the foreground.
    HWND MakeOwner(const char16_t* title = u"owner")
    {
        WNDCLASSW wc {};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"ShellTestOwner";
        RegisterClassW(&wc);
        HWND hwnd = CreateWindowExW(0, u"ShellTestOwner", title, WS_VISIBLE, 0, 26, 240, 268,
            nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        SetForegroundWindow(hwnd);
        return hwnd;
    }

    // The host's soft-key bar: two blank buttons with commands 401 and 402.
    HWND MakeBar(HWND owner, UINT id = 203,
        std::vector<platform::shell::MenuBarButton> buttons = { { u" ", 401 }, { u" ", 402 } })
    {
        platform::shell::RegisterMenuBar(id, { buttons });
        SHMENUBARINFO info {};
        info.cbSize = kHandsetMenuBarInfoSize;
        info.hwndParent = owner;
        info.nToolBarId = id;
        EXPECT_TRUE(SHCreateMenuBar(&info));
        return info.hwndMB;
    }

    static std::shared_ptr<platform::display::Screen> Screen()
    {
        return platform::display::OpenScreen();
    }

    platform::testsupport::TestDeviceRoot m_root;
};

} // namespace shelltest
