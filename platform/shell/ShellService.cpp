// The shell's thread: its system windows, and a redraw of the strips whenever the device's
// windows or the shell's records change (the window layer has no notice of a new foreground
// window, so its change count is looked at between waits).
#include "platform/shell/ShellService.h"

#include "platform/shell/MenuBarWindow.h"
#include "platform/shell/ShellState.h"
#include "platform/shell/Sip.h"
#include "platform/shell/Strips.h"
#include "platform/user/Inspect.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Metrics.h"
#include "platform/user/Styles.h"
#include "platform/user/UserErrors.h"
#include "platform/user/Window.h"
#include "platform/user/WindowClasses.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Registry.h"
#include "platform/win/Sync.h"

#include <future>
#include <mutex>
#include <thread>

namespace platform::shell {

using win::HandleToWord;
using win::WordToHandle;

namespace {

// How long the shell waits before it looks at the window layer's change count again.
constexpr DWORD kWindowCheckMs = 40;

// The lock guards the other fields. While running is true, thread is joinable and stop is an open
// event; otherwise stop is null.
struct Service {
    std::mutex lock;
    std::thread thread;
    HANDLE stop = nullptr;
    bool running = false;
};

Service& TheService() { return platform::win::Module<Service>(); }

LRESULT SipButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONUP: // a tap raises or lowers the panel
        // The state is read at each tap instead of being remembered here, so a panel raised by
        // other means is lowered by the next tap.
        SipShowIM((ReadShellState().sipFlags & SIPF_ON) ? SIPF_OFF : SIPF_ON);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // Only showing or hiding the button redraws here; a mere move does not.
        if (pos && (pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)))
            RedrawStrips();
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

bool RegisterShellClass(const char16_t* name, WNDPROC procedure)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = name;
    // A class left from an earlier start in this process counts as registered, since stopping the
    // shell does not unregister it.
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND MakeSystemWindow(const char16_t* className, const RECT& rect, bool visible)
{
    // The extended style keeps a tap from activating the window, and SW_SHOWNA below shows it
    // without activation, so the program in front stays there.
    HWND hwnd = CreateWindowExW(WS_EX_NOACTIVATE, className, nullptr, WS_POPUP, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
    if (hwnd && visible)
        ShowWindow(hwnd, SW_SHOWNA);
    return hwnd;
}

struct Windows {
    HWND taskBar = nullptr;
    HWND menuBar = nullptr;
    HWND sipButton = nullptr;
    HWND symbolMenu = nullptr;
};

// Fills the record as it goes. On false some windows may exist already, and the caller must hand
// the record to DestroyWindows.
bool MakeWindows(Windows& windows)
{
    if (!RegisterShellClass(u"HHTaskBar", DefWindowProcW)
        || !RegisterShellClass(u"MS_SIPBUTTON", SipButtonProc)
        || !RegisterShellClass(u"MS_SymMenu", DefWindowProcW))
        return false;
    user::ScreenSize screen = user::ConfiguredScreenSize();
    windows.taskBar = MakeSystemWindow(u"HHTaskBar", TaskBarRect(screen.width), true);
    windows.menuBar = CreateMenuBarWindow(nullptr, 0, MenuBarDefinition {}, SHCMBF_EMPTYBAR);
    windows.sipButton
        = MakeSystemWindow(u"MS_SIPBUTTON", SipButtonRect(screen.width, screen.height), true);
    // Made hidden, over the lower half down to the menu bar: on a screen 320 high it runs from 160
    // to 320 - kMenuBarHeight.
    windows.symbolMenu = MakeSystemWindow(u"MS_SymMenu",
        { 0, screen.height / 2, screen.width, screen.height - kMenuBarHeight }, false);
    return windows.taskBar && windows.menuBar && windows.sipButton && windows.symbolMenu;
}

// Must run on the thread that made the windows, as DestroyWindow refuses those of another thread.
// Null entries are passed over, so a partly made set is fine.
void DestroyWindows(const Windows& windows)
{
    for (HWND hwnd : { windows.symbolMenu, windows.sipButton, windows.menuBar, windows.taskBar })
        if (hwnd)
            DestroyWindow(hwnd);
}

// Body of the shell's thread. It must answer `ready` once on either path, because StartShell
// blocks on it while holding the service lock. The stop event belongs to the starter and is not
// closed here.
void Run(HANDLE stop, std::promise<bool>& ready)
{
    Windows windows;
    if (!MakeWindows(windows)) {
        DestroyWindows(windows);
        ready.set_value(false);
        return;
    }
    // Auto-reset, so the wait that sees the signal also clears it; several notifications before
    // that wait cost one round.
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HREGNOTIFY notify = nullptr;
    // Any notification wakes the loop; the loop then compares the change count itself.
    struct Wake {
        static void Callback(HREGNOTIFY, DWORD user, const PBYTE, const UINT)
        {
            SetEvent(WordToHandle(user));
        }
    };
    RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kShellKey, u"Changes", Wake::Callback,
        HandleToWord(changed), nullptr, &notify);
    // Counted before the first drawing: a change the starter makes once it goes on, before
    // this thread looks again, is then drawn on the next round.
    std::uint32_t seenWindows = user::WindowChangeCount();
    DWORD seenShell = ShellChangeCount();
    RedrawStrips();
    // Told only now, so that when StartShell returns true the windows exist and the strips have
    // had their first redraw.
    ready.set_value(true);

    HANDLE handles[] = { stop, changed };
    for (;;) {
        // The stop event is first in the array because the lowest signalled index is reported, so
        // stopping wins over a pending change. A change, a message and the timeout all take the
        // same path below.
        DWORD wait = MsgWaitForMultipleObjects(2, handles, FALSE, kWindowCheckMs, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0)
            break;
        MSG msg;
        // Emptied completely, since the wait wakes for newly arrived input and not for messages an
        // earlier peek left in the queue.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        std::uint32_t windowsNow = user::WindowChangeCount();
        DWORD shellNow = ShellChangeCount();
        // Compared for inequality, so a wrapped counter still counts as a change, and a jump from
        // 7 to 10 costs one redraw. The counts are stored before drawing; a change made during the
        // redraw is thus seen on the next round.
        if (windowsNow != seenWindows || shellNow != seenShell) {
            seenWindows = windowsNow;
            seenShell = shellNow;
            RedrawStrips();
        }
    }
    // The notification ends before its event is closed, as the callback signals that handle.
    if (notify)
        RegistryCloseNotification(notify);
    CloseHandle(changed);
    DestroyWindows(windows);
}

} // namespace

// False means either that the shell already runs or that its windows could not be made. The lock
// is held until the thread has answered, so a concurrent StopShell or ShellRunning waits for the
// outcome.
bool StartShell()
{
    Service& service = TheService();
    std::lock_guard lock(service.lock);
    if (service.running)
        return false;
    // Manual-reset: once set, it stays signalled until the thread sees it.
    service.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::promise<bool> ready;
    std::future<bool> started = ready.get_future();
    HANDLE stop = service.stop;
    // The handle is copied and the promise moved into the thread, so it touches neither the
    // guarded fields nor this function's locals.
    service.thread = std::thread([stop, ready = std::move(ready)]() mutable { Run(stop, ready); });
    if (!started.get()) {
        // Run has already destroyed its windows. The join leaves the thread object free for a
        // later start; assigning over a joinable one would terminate the process.
        service.thread.join();
        CloseHandle(service.stop);
        service.stop = nullptr;
        return false;
    }
    service.running = true;
    return true;
}

// Returns once the thread has ended and its windows are gone; does nothing when the shell is not
// running. Not for the shell's own thread, which would have to join itself.
void StopShell()
{
    Service& service = TheService();
    std::lock_guard lock(service.lock);
    if (!service.running)
        return;
    SetEvent(service.stop);
    // Joined before the event is closed, because the thread may still be waiting on that handle.
    service.thread.join();
    CloseHandle(service.stop);
    service.stop = nullptr;
    service.running = false;
}

bool ShellRunning()
{
    Service& service = TheService();
    std::lock_guard lock(service.lock);
    return service.running;
}

} // namespace platform::shell
