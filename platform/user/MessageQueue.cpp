// Taking messages out of the calling thread's queue, translating and dispatching them, posting,
// and the waits on a queue. Every look at the queue serves its sent messages first; a wait
// sleeps in the kernel layer's wait engine until the queue changes or a timer falls due, and
// reads meanwhile what comes on the process's sockets (MessageSocketWait).
#include "platform/user/MessageQueue.h"

#include "platform/user/Broker.h"
#include "platform/user/Input.h"
#include "platform/user/Keys.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternals.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "platform/win/Time.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>

namespace platform::user {

namespace {

// Builds the message loop on two pieces: Look, a single pass over the thread's queue, and
// QueueMaskWaitable, which decides whether a wait may end. PeekMessageW makes one Look;
// GetMessageW goes through NextMessage, which repeats Look and sleeps in between. WaitMessage and
// MsgWaitForMultipleObjectsEx take no message out and watch the queue's bits instead. Look resets
// the new bits that these waits depend on, so a peek affects what a later wait regards as new. The
// posting calls refuse unsuitable messages before they reach a queue.
bool MakeFilter(HWND hwnd, UINT min, UINT max, MessageFilter& filter)
{
    filter.min = min;
    filter.max = max;
    // A handle of -1 asks for messages that belong to no window. The window list stays empty, so
    // GetMessageW does not watch this value as a window.
    if (hwnd == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
        filter.threadOnly = true;
        return true;
    }
    if (!hwnd)
        return true;
    if (!FindLocalWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // The window's descendants are listed too, so a filter on a dialog also lets through messages
    // for its controls.
    filter.windows.push_back(hwnd);
    EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&filter.windows));
    return true;
}

// Counts the parents below the desktop: 0 for a top-level window, 1 for its child, 2 for a
// grandchild. The limit of 64 bounds the walk if the parent chain is very long.
int Depth(HWND hwnd)
{
    int depth = 0;
    for (HWND up = GetAncestor(hwnd, GA_PARENT); up && !IsDesktop(up) && depth < 64;
         up = GetAncestor(up, GA_PARENT))
        ++depth;
    return depth;
}

// WM_PAINT for a visible window of the thread with an update region, parents first.
bool TakePaint(const ThreadQueue& queue, const MessageFilter& filter, MSG& msg)
{
    if (!queue.PaintPending() || !filter.AcceptsMessage(WM_PAINT))
        return false;
    std::vector<HWND> candidates;
    {
        // Candidates are gathered under the state lock, while visibility and depth are worked out
        // after it is released.
        UserState& state = State();
        std::lock_guard lock(state.lock);
        for (const auto& [id, window] : state.windows)
            if (window->threadId == queue.ThreadId() && window->hasUpdate)
                candidates.push_back(window->hwnd);
    }
    std::erase_if(candidates,
        [&](HWND hwnd) { return !filter.Accepts(hwnd, WM_PAINT) || !IsWindowVisible(hwnd); });
    if (candidates.empty())
        return false;
    // The sort is stable, so windows of equal depth keep the order they have in the window map.
    std::stable_sort(
        candidates.begin(), candidates.end(), [](HWND a, HWND b) { return Depth(a) < Depth(b); });
    // hasUpdate is left as it is, so WM_PAINT comes again at later looks for as long as the window
    // still has something to paint.
    msg = MSG { candidates.front(), WM_PAINT, 0, 0, 0, { 0, 0 } };
    return true;
}

// One look at the queue, in GetMessageW's order.
bool Look(ThreadQueue& queue, const MessageFilter& filter, bool remove, MSG& msg)
{
    ServeSentMessages(queue);
    // The first source that has something ends the search: posted messages, then quit, then paint,
    // then timers. A posted message thus goes out ahead of a waiting WM_QUIT, and a timer that is
    // due waits while a window needs painting.
    bool found = queue.TakePosted(filter, remove, msg) || queue.TakeQuit(filter, remove, msg)
        || TakePaint(queue, filter, msg) || queue.TakeDueTimer(filter, remove, SteadyNowMs(), msg);
    // Done even when nothing was found or the message stays in the queue: what was there has now
    // been looked at and no longer counts as new.
    queue.TakeNewBits();
    if (found && msg.time == 0)
        msg.time = GetTickCount();
    return found;
}

// The wait until `due` (a steady-clock time in ms), no longer than `timeoutMs`.
DWORD UntilDue(std::int64_t due, DWORD timeoutMs)
{
    // The largest value means that no timer is set, so the caller's timeout stands.
    if (due == std::numeric_limits<std::int64_t>::max())
        return timeoutMs;
    std::int64_t left = std::max<std::int64_t>(due - SteadyNowMs(), 0);
    // A timer 200 ms away gives 200 with INFINITE and 50 with a timeout of 50; an overdue one
    // gives 0. The cap of 0x7FFFFFFF keeps a distant timer from turning into INFINITE.
    return timeoutMs == INFINITE ? static_cast<DWORD>(std::min<std::int64_t>(left, 0x7FFFFFFF))
                                 : std::min<DWORD>(timeoutMs, static_cast<DWORD>(left));
}

// Ends a MsgWaitForMultipleObjects when messages of the mask came (or are there, with
// MWMO_INPUTAVAILABLE), or something was sent to the thread.
class QueueMaskWaitable final : public platform::win::Waitable {
public:
    QueueMaskWaitable(const ThreadQueue& queue, UINT mask, bool inputAvailable)
        : Waitable(platform::win::ObjectKind::Other)
        , m_queue(queue)
        , m_mask(mask)
        , m_inputAvailable(inputAvailable)
    {
    }
    // Sent messages end the sleep whatever the mask says, because the sending thread is waiting
    // for them. Callers therefore have to ask Wanted to learn whether the mask was met.
    bool IsSignaled() override { return m_queue.HasSent() || Wanted(); }
    bool Wanted() const
    {
        std::int64_t now = SteadyNowMs();
        // The new bits are read here without being taken, so testing the waitable repeatedly does
        // not use them up.
        UINT bits = m_queue.NewBits() & ~QS_SENDMESSAGE;
        if (m_inputAvailable)
            bits |= m_queue.PresentBits(now);
        // A timer falls due by the passing of time, with nothing posted, so it is compared with
        // the clock here.
        if (m_queue.NextTimerDueMs() <= now)
            bits |= QS_TIMER;
        return (bits & m_mask & ~QS_SENDMESSAGE) != 0;
    }

private:
    // Held by reference: the queue must outlive the waitable, which the callers ensure by keeping
    // their shared_ptr through the wait.
    const ThreadQueue& m_queue;
    UINT m_mask;
    bool m_inputAvailable;
};

// The character a key makes, or 0.
char16_t CharacterOf(UINT key, bool shift)
{
    // Digit keys have the same codes as their characters, and shift does not change them.
    if (key >= '0' && key <= '9')
        return static_cast<char16_t>(key);
    // Letter key codes are the capitals. Without shift, C becomes 67 - 65 + 97 = 99, which is c.
    if (key >= 'A' && key <= 'Z')
        return static_cast<char16_t>(shift ? key : key - 'A' + 'a');
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return static_cast<char16_t>(u'0' + (key - VK_NUMPAD0));
    switch (key) {
    case VK_SPACE:
        return u' ';
    case VK_RETURN:
        return u'\r';
    case VK_BACK:
        return u'\b';
    case VK_TAB:
        return u'\t';
    case VK_ESCAPE:
        return 0x1B;
    case VK_TSTAR:
    case VK_MULTIPLY:
        return u'*';
    case VK_TPOUND:
        return u'#';
    case VK_ADD:
        return u'+';
    case VK_SUBTRACT:
        return u'-';
    case VK_DECIMAL:
        return u'.';
    case VK_DIVIDE:
        return u'/';
    default:
        return 0;
    }
}

} // namespace

// Returns 1 for a message, 0 for WM_QUIT, and -1 when stop answers true or the filter window is
// gone. Only the lost window sets the last error.
int NextMessage(
    MSG& msg, const MessageFilter& filter, HWND filterWindow, const std::function<bool()>* stop)
{
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    for (;;) {
        // Read before the look. A message that arrives between the look and the wait changes the
        // count, so the wait ends at once and the message is not slept through.
        std::uint64_t seen = queue->Changes();
        if (Look(*queue, filter, true, msg))
            return msg.message == WM_QUIT ? 0 : 1;
        // Asked after each look, because serving sent messages may be what fulfils the condition.
        if (stop && (*stop)())
            return -1;
        // The window can be destroyed while the thread waits; without this test the loop would
        // sleep on for a window that can receive nothing more.
        if (filterWindow && !FindLocalWindow(filterWindow)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        QueueChangeWaitable changed(*queue, seen);
        // Only timers that pass the filter shorten the sleep. Waking for one the filter rejects
        // would find nothing to take and, with the timer still due, spin.
        platform::win::WaitForObjects({}, false, UntilDue(queue->NextTimerDueMs(filter), INFINITE),
            &changed, MessageSocketWait());
    }
}

} // namespace platform::user

using namespace platform::user;

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax)
{
    return platform::win::Guarded(BOOL(-1), [&]() -> BOOL {
        MessageFilter filter;
        if (!msg) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        if (!MakeFilter(hwnd, msgFilterMin, msgFilterMax, filter))
            return -1;
        return NextMessage(*msg, filter, filter.windows.empty() ? nullptr : hwnd, nullptr);
    });
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        MessageFilter filter;
        if (!msg) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!MakeFilter(hwnd, msgFilterMin, msgFilterMax, filter))
            return FALSE;
        // Does not wait, but even without PM_REMOVE it serves sent messages and resets the new
        // bits. WM_QUIT gives TRUE here like other messages.
        return Look(*CurrentQueue(), filter, (removeMsg & PM_REMOVE) != 0, *msg) ? TRUE : FALSE;
    });
}

BOOL TranslateMessage(const MSG* msg)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!msg || msg->message != WM_KEYDOWN)
            return FALSE;
        // Shift is read from the device when the message is translated, not when the key was
        // pressed.
        char16_t character
            = CharacterOf(static_cast<UINT>(msg->wParam & 0xFF), GetKeyState(VK_SHIFT) < 0);
        if (!character)
            return FALSE;
        // The copy keeps the window, the key data and the time of the key press; only the message
        // and wParam change.
        MSG next = *msg;
        next.message = WM_CHAR;
        next.wParam = character;
        return CurrentQueue()->Post(next, QS_KEY, true) ? TRUE : FALSE;
    });
}

LRESULT DispatchMessageW(const MSG* msg)
{
    return platform::win::Guarded(LRESULT(0), [&]() -> LRESULT {
        if (!msg) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (msg->message == WM_TIMER && msg->lParam != 0) {
            // only a timer of the thread that has this procedure calls it
            std::shared_ptr<ThreadQueue> queue = CurrentQueueIfAny();
            std::optional<Timer> timer
                = queue ? queue->FindTimer(msg->hwnd, msg->wParam) : std::nullopt;
            // lParam is called as a procedure only when it equals the one registered for this
            // timer. Otherwise the message goes on to the window procedure like an ordinary
            // WM_TIMER.
            if (timer && reinterpret_cast<LPARAM>(timer->proc) == msg->lParam) {
                // A standard exception from the timer procedure is traced and ends here, so the
                // caller's message loop carries on.
                try {
                    timer->proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
                } catch (const std::exception& fault) {
                    TraceProcedureFault("timer procedure", msg->hwnd, WM_TIMER, fault);
                }
                return 0;
            }
        }
        // Thread messages have no window to go to; a program handles them in its own loop before
        // dispatching.
        if (!msg->hwnd || IsInternalMessage(msg->message))
            return 0;
        std::shared_ptr<Window> window = FindLocalWindow(msg->hwnd);
        if (!window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // A window procedure runs on the thread that owns the window, so dispatching a message for
        // another thread's window fails.
        if (!OwnedByCurrentThread(*window)) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
        return CallProcedure(window, msg->message, msg->wParam, msg->lParam);
    });
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (IsInternalMessage(message)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // The parameters of these messages point into the sender's memory, which may no longer
        // hold once a posted message is read.
        if (message == WM_SETTEXT || message == WM_GETTEXT || message == WM_COPYDATA) {
            SetLastError(ERROR_MESSAGE_SYNC_ONLY);
            return FALSE;
        }
        if (!hwnd)
            return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
        if (hwnd == HWND_BROADCAST) {
            // Lives on this stack frame, which is enough because EnumWindows finishes its
            // callbacks before it returns.
            MSG broadcast { nullptr, message, wParam, lParam, 0, { 0, 0 } };
            EnumWindows(
                [](HWND top, LPARAM at) {
                    const MSG* m = reinterpret_cast<const MSG*>(at);
                    PostTo(top, m->message, m->wParam, m->lParam);
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&broadcast));
            // Reports success even if some windows could not take the message.
            return TRUE;
        }
        return PostTo(hwnd, message, wParam, lParam) ? TRUE : FALSE;
    });
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (IsInternalMessage(message)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::shared_ptr<ThreadQueue> queue = QueueOfThread(threadId);
        // A thread without a queue and a queue that refuses the message both end in the same
        // error.
        if (!queue
            || !queue->Post(MSG { nullptr, message, wParam, lParam, GetTickCount(), { 0, 0 } },
                QS_POSTMESSAGE)) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        return TRUE;
    });
}

void PostQuitMessage(int exitCode)
{
    platform::win::Guarded([&] { CurrentQueue()->PostQuit(exitCode); });
}

BOOL WaitMessage()
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<ThreadQueue> queue = CurrentQueue();
        for (;;) {
            ServeSentMessages(*queue);
            QueueMaskWaitable wanted(*queue, QS_ALLINPUT, false);
            // Input that an earlier look has already seen does not count, so a program must empty
            // its queue before it waits here. A wake caused by a sent message alone goes round the
            // loop and is served at the top.
            if (wanted.Wanted())
                return TRUE;
            platform::win::WaitForObjects({}, false, UntilDue(queue->NextTimerDueMs(), INFINITE),
                &wanted, MessageSocketWait());
        }
    });
}

DWORD GetQueueStatus(UINT flags)
{
    return platform::win::Guarded(0u, [&]() -> DWORD {
        std::shared_ptr<ThreadQueue> queue = CurrentQueue();
        UINT present = queue->PresentBits(SteadyNowMs()) & flags;
        UINT fresh = queue->TakeNewBits() & present;
        // The high word tells what is in the queue, the low word which of that is new. A key
        // message posted since the last look, asked for with QS_KEY (1), gives 0x00010001; a
        // second call gives 0x00010000.
        return (static_cast<DWORD>(present & 0xFFFF) << 16) | (fresh & 0xFFFF);
    });
}

DWORD MsgWaitForMultipleObjectsEx(
    DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask, DWORD flags)
{
    return platform::win::Guarded(DWORD(WAIT_FAILED), [&]() -> DWORD {
        std::shared_ptr<ThreadQueue> queue = CurrentQueue();
        using Clock = std::chrono::steady_clock;
        const bool limited = timeoutMs != INFINITE;
        // Fixed once before the loop, so wakes that only serve sent messages do not lengthen the
        // caller's timeout.
        const Clock::time_point deadline
            = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
        for (;;) {
            DWORD left = INFINITE;
            if (limited) {
                // Rounded up: with 0.4 ms left the wait lasts 1 ms rather than spinning with a
                // timeout of 0 until the deadline passes.
                auto ms
                    = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
                left = static_cast<DWORD>(std::max<std::int64_t>(ms, 0));
            }
            // With a timeout of 500 and a timer due in 120 ms, the wait lasts 120; the next pass
            // then finds the timer due and returns for it. Without QS_TIMER in the mask, timers do
            // not shorten the wait.
            DWORD slice = (wakeMask & QS_TIMER) ? UntilDue(queue->NextTimerDueMs(), left) : left;
            QueueMaskWaitable wanted(*queue, wakeMask, (flags & MWMO_INPUTAVAILABLE) != 0);
            DWORD result = platform::win::WaitForHandles(
                count, handles, (flags & MWMO_WAITALL) != 0, slice, &wanted, MessageSocketWait());
            if (result == WAIT_OBJECT_0 + count) {
                // The index after the last handle stands for the queue. Wanted leaves
                // QS_SENDMESSAGE out, so a caller that asked for it is handled separately and gets
                // the wake with the message still unserved.
                if (wanted.Wanted() || (wakeMask & QS_SENDMESSAGE))
                    return result;
                ServeSentMessages(*queue); // served whatever the mask; the wait goes on
                continue;
            }
            if (result == WAIT_TIMEOUT && slice != left)
                continue; // a timer fell due
            return result;
        }
    });
}

DWORD MsgWaitForMultipleObjects(
    DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask)
{
    return platform::win::Guarded(DWORD(WAIT_FAILED), [&]() -> DWORD {
        // MWMO_INPUTAVAILABLE is not passed, so messages that an earlier look has seen do not end
        // this wait.
        return MsgWaitForMultipleObjectsEx(
            count, handles, timeoutMs, wakeMask, waitAll ? MWMO_WAITALL : 0);
    });
}

UINT RegisterWindowMessageW(LPCWSTR name)
{
    return platform::win::Guarded(0u, [&]() -> UINT {
        std::size_t length = 0;
        while (name && name[length] != 0)
            ++length;
        // A null name counts as empty. The length must stay below the limit: a name of exactly
        // kMessageNameChars characters is refused.
        if (length == 0 || length >= kMessageNameChars) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::shared_ptr<Directory> directory = Directory::Current();
        if (!directory)
            return 0;
        LockedDirectory locked(*directory);
        // The number comes from the device's directory, not from this process; 0 means that none
        // could be given.
        UINT number = locked.RegisterMessage(std::u16string_view(name, length));
        if (number == 0)
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return number;
    });
}
