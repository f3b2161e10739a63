// Focus, activation and the device's foreground window.
//
// The foreground window is the device's (in the directory); each thread has its own active
// window and focus window. A change of foreground is one step in the directory followed by two
// internal messages, each run on the thread that owns its window, in whatever process:
// kOpDeactivate to the old window (WM_ACTIVATE WA_INACTIVE; its thread's focus leaves with
// WM_KILLFOCUS when the new window belongs to another thread) and kOpActivate to the new one
// (WM_ACTIVATE WA_ACTIVE; the thread's focus goes back to where it was in that window, or to the
// window). Both are sent without waiting, so that no program waits on another's activation.
#include "platform/user/Window.h"

#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowInternals.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"

namespace platform::user {

namespace {

// A snapshot: the foreground may change as soon as the lock is released. Zero stands both for no
// foreground window and for no directory.
std::uint32_t ForegroundId()
{
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return 0;
    LockedDirectory locked(*directory);
    return locked.Header().foreground;
}

// The device's focus window is the focus of the foreground window's thread.
void PublishFocus(const ThreadQueue& queue)
{
    HWND active = queue.Active();
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory || !active)
        return;
    LockedDirectory locked(*directory);
    // A thread in the background may move its own focus, but the device's focus stays untouched
    // until its active window is the foreground one.
    if (locked.Header().foreground == IdOf(active)) {
        locked.Header().focus = IdOf(queue.Focus());
        locked.Touch();
    }
}

// The other window's id travels as wParam. The call does not wait for the handler, and whether it
// was delivered is ignored.
void NotifyOwner(HWND hwnd, UINT op, std::uint32_t other)
{
    SendOptions options;
    options.notify = true;
    bool delivered = false;
    SendTo(hwnd, op, other, 0, options, delivered);
}

// Checks that the window still exists, because a remembered focus window may have been destroyed
// since.
bool WithinWindow(HWND root, HWND hwnd)
{
    return hwnd && IsWindow(hwnd) && (hwnd == root || IsChild(root, hwnd));
}

// The window that comes forward when `leaving` goes: the top visible, enabled top-level window
// of the device that is neither it nor owned by it.
HWND NextForeground(HWND leaving)
{
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return nullptr;
    std::uint32_t id = IdOf(leaving);
    LockedDirectory locked(*directory);
    // The first match wins, so this relies on the top window being listed first. Windows with
    // WS_EX_NOACTIVATE are passed over too.
    for (WindowRecord* record : locked.Children(0))
        if (record->id != id && record->owner != id && (record->style & WS_VISIBLE)
            && !(record->style & WS_DISABLED) && !(record->exStyle & WS_EX_NOACTIVATE))
            return HwndOf(record->id);
    return nullptr;
}

} // namespace

bool BringToForeground(HWND hwnd)
{
    // Clears the lowest bit, so that 0x1235 and 0x1234 name the same window here.
    std::uint32_t id = IdOf(hwnd) & ~1u;
    std::uint32_t root = id;
    if (id != kDesktopId) {
        if (!RecordOf(HwndOf(id)))
            return false;
        // A child cannot be the foreground window itself; its top-level window comes forward
        // instead.
        root = IdOf(RootOf(HwndOf(id)));
    }
    std::shared_ptr<Directory> directory = Directory::Current();
    std::uint32_t old = 0;
    {
        // The old value is read and the new one written under one lock, so of two callers racing,
        // the second sees the first one's window as old and each window replaced is told once.
        LockedDirectory locked(*directory);
        old = locked.Header().foreground;
        locked.Header().foreground = root;
        // Done even when the window is already in the foreground, so a repeated call still brings
        // it to the top.
        if (WindowRecord* record = locked.Find(root))
            locked.Raise(*record);
        // The old thread's focus no longer counts. Zero stands until the new window's thread
        // publishes its own.
        if (old != root)
            locked.Header().focus = 0;
        locked.Touch();
    }
    if (old == root)
        return true;
    // Sent after the directory lock is released, the old window first. Zero and the desktop have
    // no activation to change.
    if (old != 0 && old != kDesktopId)
        NotifyOwner(HwndOf(old), kOpDeactivate, root);
    if (root != kDesktopId)
        NotifyOwner(HwndOf(root), kOpActivate, old);
    return true;
}

void ActivateOwned(const std::shared_ptr<Window>& window, HWND previous)
{
    HWND hwnd = window->hwnd;
    ThreadQueue& queue = *window->queue;
    if (ForegroundId() != window->id)
        return; // a later change overtook this one
    HWND wasActive = queue.Active();
    // Already active, so a repeated request does not give the window a second WM_ACTIVATE.
    if (wasActive == hwnd)
        return;
    // A window of this thread may still be active because its deactivation has not run yet. It is
    // told here, and DeactivateOwned later finds it no longer active and does nothing.
    if (std::shared_ptr<Window> other = wasActive ? FindLocalWindow(wasActive) : nullptr)
        CallProcedure(
            other, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hwnd));
    // Set before the message, so that a handler calling SetFocus on its own window finds it active
    // and does not start another change of foreground.
    queue.SetActive(hwnd);
    CallProcedure(
        window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(previous));
    if (queue.Active() != hwnd)
        return; // the handler activated another window
    // Focus that the handler has already placed inside the window is left alone. Otherwise it
    // returns to the remembered child, or to the window itself when that child is gone.
    if (!WithinWindow(hwnd, queue.Focus())) {
        HWND last = queue.LastFocus(hwnd);
        SetFocusOwned(queue, WithinWindow(hwnd, last) ? last : hwnd);
    }
    // Needed even when the focus did not move: BringToForeground cleared the device's value, and
    // SetFocusOwned publishes only a change.
    PublishFocus(queue);
}

void DeactivateOwned(const std::shared_ptr<Window>& window, HWND next)
{
    HWND hwnd = window->hwnd;
    ThreadQueue& queue = *window->queue;
    if (queue.Active() != hwnd)
        return;
    CallProcedure(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(next));
    // The handler activated something else, and that newer state must not be overwritten.
    if (queue.Active() != hwnd)
        return;
    queue.SetActive(nullptr);
    HWND focus = queue.Focus();
    if (!focus)
        return;
    // Remembered before it is cleared, for ActivateOwned: leave a dialog while its edit field has
    // the focus, and the field gets it back on return.
    queue.SetLastFocus(hwnd, focus);
    std::shared_ptr<Window> nextWindow = next ? FindLocalWindow(next) : nullptr;
    // Clearing the focus here as well would make SetFocusOwned see no old window, and WM_KILLFOCUS
    // would not name the one that gains it.
    if (nextWindow && nextWindow->queue.get() == &queue)
        return; // the activation that follows moves the focus within the thread
    queue.SetFocusWindow(nullptr);
    if (std::shared_ptr<Window> focused = FindLocalWindow(focus))
        CallProcedure(focused, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
}

// Returns the window that had the focus; a null hwnd only takes the focus away. The old window
// hears WM_KILLFOCUS while it still counts as focused, the new one WM_SETFOCUS once it does.
HWND SetFocusOwned(ThreadQueue& queue, HWND hwnd)
{
    HWND old = queue.Focus();
    if (old == hwnd)
        return old;
    if (std::shared_ptr<Window> oldWindow = old ? FindLocalWindow(old) : nullptr)
        CallProcedure(oldWindow, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    queue.SetFocusWindow(hwnd);
    if (std::shared_ptr<Window> window = hwnd ? FindLocalWindow(hwnd) : nullptr)
        CallProcedure(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    // Publishes what the queue holds now, so a handler that moved the focus again does not leave
    // an outdated value in the directory.
    PublishFocus(queue);
    return old;
}

void LeaveFocusAndActivation(const std::shared_ptr<Window>& window)
{
    HWND hwnd = window->hwnd;
    ThreadQueue& queue = *window->queue;
    HWND focus = queue.Focus();
    // Focus in a child goes too, since the child leaves together with its parent.
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) {
        queue.SetFocusWindow(nullptr);
        if (std::shared_ptr<Window> focused = FindLocalWindow(focus))
            CallProcedure(focused, WM_KILLFOCUS, 0, 0);
        PublishFocus(queue);
    }
    if (ForegroundId() != window->id)
        return;
    // BringToForeground sends this window its deactivation, so it is not done here as well.
    if (HWND next = NextForeground(hwnd)) {
        BringToForeground(next);
        return;
    }
    if (std::shared_ptr<Directory> directory = Directory::Current()) {
        LockedDirectory locked(*directory);
        // Checked again under the lock, because another process may have brought a window forward
        // since the test above.
        if (locked.Header().foreground == window->id) {
            locked.Header().foreground = 0;
            locked.Header().focus = 0;
            locked.Touch();
        }
    }
    // With no window to follow, nobody sends kOpDeactivate, so it is run directly.
    DeactivateOwned(window, nullptr);
}

} // namespace platform::user

using namespace platform::user;

HWND SetFocus(HWND hwnd)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::shared_ptr<ThreadQueue> queue = CurrentQueue();
        HWND before = queue->Focus();
        // Only the focus is dropped; the active window stays as it is.
        if (!hwnd) {
            SetFocusOwned(*queue, nullptr);
            return before;
        }
        std::shared_ptr<Window> window = FindLocalWindow(hwnd);
        if (!window || !OwnedByCurrentThread(*window)) {
            if (RecordOf(hwnd))
                SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return nullptr;
        }
        std::optional<WindowRecord> root = RecordOf(RootOf(hwnd));
        // The top-level window comes forward first. Should its activation run only after the focus
        // is set below, ActivateOwned finds the focus already inside and keeps it. Message-only
        // windows never come forward.
        if (root && !(root->flags & kRecordMessageOnly) && queue->Active() != HwndOf(root->id))
            BringToForeground(HwndOf(root->id));
        SetFocusOwned(*queue, hwnd);
        return before;
    });
}

HWND GetFocus()
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::shared_ptr<ThreadQueue> queue = CurrentQueueIfAny();
        // A thread without a queue has no focus window, so the answer is null.
        return queue ? queue->Focus() : nullptr;
    });
}

BOOL SetForegroundWindow(HWND hwnd)
{
    return platform::win::Guarded(
        FALSE, [&]() -> BOOL { return BringToForeground(hwnd) ? TRUE : FALSE; });
}

HWND GetForegroundWindow()
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::uint32_t id = ForegroundId();
        if (id == 0 || id == kDesktopId)
            return HwndOf(id);
        // The directory may still name a window whose record has gone; callers get null then, not
        // a dead handle.
        return RecordOf(HwndOf(id)) ? HwndOf(id) : nullptr;
    });
}

HWND SetActiveWindow(HWND hwnd)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::shared_ptr<Window> window = FindLocalWindow(hwnd);
        if (!window || !OwnedByCurrentThread(*window)) {
            // A window that exists but belongs to another thread or process gives the first error;
            // a handle that names nothing gives the second.
            SetLastError(window || RecordOf(hwnd) ? ERROR_WINDOW_OF_OTHER_THREAD
                                                  : ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        HWND previous = window->queue->Active();
        // Activation goes through the device's foreground, so this also brings the window's root
        // in front of other programs.
        BringToForeground(RootOf(hwnd));
        return previous;
    });
}

HWND GetActiveWindow()
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::shared_ptr<ThreadQueue> queue = CurrentQueueIfAny();
        return queue ? queue->Active() : nullptr;
    });
}

HWND SetCapture(HWND hwnd)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::shared_ptr<Directory> directory = Directory::Current();
        if (!directory || !RecordOf(hwnd))
            return nullptr;
        // Capture is one value for the whole device. Reading and replacing it under one lock makes
        // the returned window exactly the one that lost it.
        LockedDirectory locked(*directory);
        HWND old = HwndOf(locked.Header().capture);
        locked.Header().capture = IdOf(hwnd);
        return old;
    });
}

BOOL ReleaseCapture()
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<Directory> directory = Directory::Current();
        if (!directory)
            return FALSE;
        LockedDirectory locked(*directory);
        // Clears the capture whichever window holds it, and succeeds when none does.
        locked.Header().capture = 0;
        return TRUE;
    });
}

HWND GetCapture()
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        std::shared_ptr<Directory> directory = Directory::Current();
        if (!directory)
            return nullptr;
        LockedDirectory locked(*directory);
        // May name a window of another process, since the value is shared by the device.
        return HwndOf(locked.Header().capture);
    });
}
