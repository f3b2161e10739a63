/*
 * Runs a window and its message loop on a thread of its own and carries callables there as
 * messages whose wParam is a pointer. A sent call is borrowed from the waiting caller; a posted
 * one is a heap copy that the window procedure deletes. The constructor returns once the window is
 * made or has failed, and the destructor ends the loop by a sent call before it joins.
 */
#include "wbx/src/MMAPIv2/tests/WindowThread.h"

#include "platform/user/User.h"

#include <future>

namespace giftest {

namespace {

constexpr UINT kSentCall = WM_APP + 1;
constexpr UINT kPostedCall = WM_APP + 2;

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kSentCall) {
        (*reinterpret_cast<const std::function<void()>*>(wParam))();
        return 0;
    }
    if (message == kPostedCall) {
        auto* call = reinterpret_cast<std::function<void()>*>(wParam);
        (*call)();
        delete call;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

WindowThread::WindowThread(int width, int height)
{
    std::promise<HWND> made;
    m_thread = std::thread([&made, width, height] {
        WNDCLASSW wc {};
        wc.lpfnWndProc = Procedure;
        wc.lpszClassName = u"GifTestVmWindow";
        RegisterClassW(&wc);
        HWND hwnd = CreateWindowExW(0, u"GifTestVmWindow", u"", WS_POPUP | WS_VISIBLE, 0, 0, width,
            height, nullptr, nullptr, nullptr, nullptr);
        made.set_value(hwnd);
        if (!hwnd)
            return;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
    });
    m_window = made.get_future().get();
}

WindowThread::~WindowThread()
{
    // A window can be destroyed only by the thread that made it. Without a window the thread has
    // already returned.
    if (m_window)
        Send([this] {
            DestroyWindow(m_window);
            PostQuitMessage(0);
        });
    m_thread.join();
}

void WindowThread::Send(const std::function<void()>& call)
{
    SendMessageW(m_window, kSentCall, reinterpret_cast<WPARAM>(&call), 0);
}

void WindowThread::Post(std::function<void()> call)
{
    auto* copy = new std::function<void()>(std::move(call));
    // Once posted, the copy belongs to the procedure; a refused post leaves it here.
    if (!PostMessageW(m_window, kPostedCall, reinterpret_cast<WPARAM>(copy), 0))
        delete copy;
}

void WindowThread::Drain()
{
    // Sent calls overtake posted ones: a posted call of its own is the one that comes last.
    std::promise<void> ran;
    Post([&ran] { ran.set_value(); });
    ran.get_future().wait();
}

} // namespace giftest
