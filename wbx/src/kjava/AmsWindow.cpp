/*
 * Keeps one manager window handle per module under a mutex and posts through it. PostToAms works
 * on a copy of the handle, so the lock is already released when the message is posted.
 */
#include "wbx/src/kjava/AmsWindow.h"

#include "platform/user/User.h"
#include "platform/win/ModuleState.h"

#include <mutex>

namespace {

struct AmsLink {
    std::mutex lock; // guards window
    HWND window = nullptr;
};

AmsLink& Link() { return platform::win::Module<AmsLink>(); }

} // namespace

HWND FindAmsWindow()
{
    AmsLink& link = Link();
    std::lock_guard guard(link.lock);
    // A failed search leaves null, so the next call searches again.
    if (!link.window)
        link.window = FindWindowW(kAmsWindowClass, nullptr);
    return link.window;
}

void SetAmsWindow(HWND window)
{
    std::lock_guard guard(Link().lock);
    Link().window = window;
}

HWND GetAmsWindow()
{
    std::lock_guard guard(Link().lock);
    return Link().window;
}

BOOL PostToAms(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = GetAmsWindow();
    return window ? PostMessageW(window, message, wParam, lParam) : FALSE;
}
