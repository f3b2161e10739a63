// Procedures are edges: what they throw is traced once and answered as DefWindowProcW would,
// and the thread's loop goes on.
#include "ProbeWindow.h"

#include "platform/win/Debug.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>

using namespace probe;

namespace {

using ProcedureEdgeTest = UserTest;

constexpr UINT kThrowingMessage = WM_USER + 1;
constexpr UINT kLeavingMessage = WM_USER + 2;

// Derives from nothing an edge catches, as the VM's run exit does.
struct LeavesTheRun { };

std::u16string Hex(HWND hwnd)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX",
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hwnd)));
    return std::u16string(text, text + std::strlen(text));
}

TEST_F(ProcedureEdgeTest, AThrowingProcedureIsTracedAndAnsweredAsTheDefaultWould)
{
    Probe probe;
    probe.SetAnswer([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_NCCREATE || message == WM_GETTEXTLENGTH || message == kThrowingMessage)
            throw std::runtime_error("handler failed");
        if (message == kLeavingMessage)
            throw LeavesTheRun();
        return std::nullopt;
    });
    platform::win::StartDebugCapture();
    // WM_NCCREATE answered by the default keeps the title and lets the window be made
    HWND hwnd = MakeWindow({ .probe = &probe, .title = u"Kept" });
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), 4);
    EXPECT_EQ(SendMessageW(hwnd, kThrowingMessage, 0, 0), 0);
    // posted: dispatched, traced, and the loop carries on to the next message
    PostMessageW(hwnd, kThrowingMessage, 0, 0);
    PostMessageW(hwnd, WM_USER + 3, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return probe.Count(WM_USER + 3) == 1; }));
    std::u16string window = u"window procedure of " + Hex(hwnd);
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        window + u", message 0x0081: handler failed\n" + window
            + u", message 0x000E: handler failed\n" + window + u", message 0x0401: handler failed\n"
            + window + u", message 0x0401: handler failed\n");
    platform::win::StopDebugCapture();
    // the run exit is not a fault of the procedure: it passes every edge on its way out
    EXPECT_THROW(SendMessageW(hwnd, kLeavingMessage, 0, 0), LeavesTheRun);
    EXPECT_TRUE(DestroyWindow(hwnd));
}

WNDPROC g_subclassed = nullptr;

LRESULT CALLBACK CountingSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT below = CallWindowProcW(g_subclassed, hwnd, message, wParam, lParam);
    return message == kThrowingMessage ? below + 1 : below;
}

TEST_F(ProcedureEdgeTest, ASubclassGoesOnAfterTheProcedureBelowItThrew)
{
    Probe probe;
    probe.SetAnswer([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == kThrowingMessage)
            throw std::runtime_error("below failed");
        return std::nullopt;
    });
    HWND hwnd = MakeWindow({ .probe = &probe });
    ASSERT_NE(hwnd, nullptr);
    g_subclassed = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(CountingSubclass)));
    ASSERT_NE(g_subclassed, nullptr);
    platform::win::StartDebugCapture();
    EXPECT_EQ(SendMessageW(hwnd, kThrowingMessage, 0, 0), 1);
    EXPECT_EQ(platform::win::CapturedDebugOutput(),
        u"window procedure of " + Hex(hwnd) + u", message 0x0401: below failed\n");
    platform::win::StopDebugCapture();
    EXPECT_TRUE(DestroyWindow(hwnd));
}

std::atomic<int> g_ticks { 0 };

void CALLBACK ThrowingTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_ticks;
    throw std::runtime_error("tick failed");
}

TEST_F(ProcedureEdgeTest, AThrowingTimerProcedureIsTracedAndTheTimerGoesOn)
{
    g_ticks = 0;
    platform::win::StartDebugCapture();
    UINT_PTR timer = SetTimer(nullptr, 0, 5, ThrowingTimerProc);
    ASSERT_NE(timer, 0u);
    EXPECT_TRUE(PumpUntil([] { return g_ticks >= 2; }));
    KillTimer(nullptr, timer);
    std::u16string output = platform::win::CapturedDebugOutput();
    platform::win::StopDebugCapture();
    EXPECT_EQ(output.substr(0, output.find(u'\n') + 1),
        u"timer procedure of 0x0, message 0x0113: tick failed\n");
}

} // namespace
