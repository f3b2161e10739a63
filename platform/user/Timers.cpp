// Window and thread timers. A timer lives in the queue of the thread that owns its window (or,
// without a window, of the thread that set it); GetMessageW makes WM_TIMER when it is due.
#include "platform/user/MessageQueue.h"

#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowInternals.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"

#include <algorithm>

using namespace platform::user;

// Routes each timer to a thread queue and leaves due times and WM_TIMER to that queue. A window's
// timer goes to the queue stored in its Window, a windowless one to the calling thread's queue.
// KillTimer follows the same routes, so a windowless timer can be killed only by the thread that
// set it. Both work on this process's windows alone, because no other window has a Window object
// to find here.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC timerFunc)
{
    return platform::win::Guarded(UINT_PTR(0), [&]() -> UINT_PTR {
        UINT period = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
        Timer timer { hwnd, idEvent, period, timerFunc, SteadyNowMs() + period };
        if (hwnd) {
            std::shared_ptr<Window> window = FindLocalWindow(hwnd);
            if (!window) {
                SetLastError(RecordOf(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            window->queue->SetTimer(timer);
            // Zero means failure to the caller, so a window timer given id 0 reports 1, though it
            // is stored under 0.
            return idEvent ? idEvent : 1;
        }
        std::shared_ptr<ThreadQueue> queue = CurrentQueue();
        // A nonzero id is kept only if this thread already has a timer under it. Otherwise the
        // process-wide counter supplies one: asking for 5 with no such timer returns 0x7F00 the
        // first time.
        if (idEvent == 0 || !queue->HasThreadTimer(idEvent)) {
            UserState& state = State();
            std::lock_guard lock(state.lock);
            timer.id = state.nextThreadTimerId++;
        }
        queue->SetTimer(timer);
        return timer.id;
    });
}

BOOL KillTimer(HWND hwnd, UINT_PTR idEvent)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        bool killed = false;
        if (hwnd) {
            std::shared_ptr<Window> window = FindLocalWindow(hwnd);
            if (!window) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            killed = window->queue->KillTimer(hwnd, idEvent);
        } else if (std::shared_ptr<ThreadQueue> queue = CurrentQueueIfAny()) {
            killed = queue->KillTimer(nullptr, idEvent);
        }
        if (!killed)
            SetLastError(ERROR_INVALID_PARAMETER);
        return killed ? TRUE : FALSE;
    });
}
