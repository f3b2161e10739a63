// Message queues, one per thread, made on first use; posted and sent messages within a thread,
// across threads and across processes; timers; registered messages.
//
// A thread serves the messages sent to it whenever it waits: in GetMessageW, PeekMessageW,
// WaitMessage, MsgWaitForMultipleObjects, while its own SendMessageW waits for an answer, and
// in any wait of the kernel layer (WaitForSingleObject...), so that A -> B -> A sends finish.
// GetMessageW hands out, in this order: posted messages (input among them), WM_QUIT, WM_PAINT for
// a visible window of the thread with an update region, WM_TIMER for a timer that is due.
//
// Across processes, message words travel as 64-bit values; pointers do not cross, except for the
// messages that are carried for them: WM_COPYDATA (its bytes, up to kMaxCarriedBytes),
// WM_SETTEXT and WM_SETTINGCHANGE (the text lParam points to) and WM_GETTEXT (the text back).
#pragma once

#include "platform/user/Messages.h"
#include "platform/user/UserErrors.h"
#include "platform/user/UserTypes.h"

#include <cstddef>

// -1 (and ERROR_INVALID_WINDOW_HANDLE) for a filter window that is not a window; 0 on WM_QUIT.
// A filter window matches its children too; (HWND)-1 matches only thread messages.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax);
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeMsg);
// WM_KEYDOWN of a character key puts WM_CHAR next in the queue (same lParam): digits, letters
// (capitals while shift is down), space, enter, backspace, tab, escape, the keypad's star (VK_F8)
// and pound (VK_F9) and the number pad.
BOOL TranslateMessage(const MSG* msg);
// WM_TIMER with a TIMERPROC in lParam calls it when that timer of the thread has it.
LRESULT DispatchMessageW(const MSG* msg);
// ERROR_INVALID_WINDOW_HANDLE for a bad window; ERROR_MESSAGE_SYNC_ONLY for messages whose
// lParam is a pointer the window layer must carry (WM_SETTEXT, WM_GETTEXT, WM_COPYDATA).
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Threads of this process with a queue only (ERROR_INVALID_THREAD_ID).
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Within the thread a direct call; to another thread or process the sender blocks until the
// owner thread has run the handler, serving what is sent to it meanwhile. 0 with
// ERROR_INVALID_WINDOW_HANDLE when the window is not (or no longer) there.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// 0 with ERROR_TIMEOUT when the answer does not come in time (the handler still runs later);
// SMTO_BLOCK serves nothing while waiting.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
    UINT timeoutMs, PDWORD_PTR result);
// Does not wait for the answer (a direct call within the thread).
BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether the procedure now running handles a message another thread sent and waits for.
BOOL InSendMessage();
// Answers that message now; the procedure goes on. FALSE when there is none.
BOOL ReplyMessage(LRESULT result);
BOOL WaitMessage();
// High word: kinds of message in the queue; low word: kinds come since the last look.
DWORD GetQueueStatus(UINT flags);
// WAIT_OBJECT_0 + count when messages of `wakeMask` came since the thread last looked at its
// queue (with MWMO_INPUTAVAILABLE: when such messages are in it); sent messages are served
// meanwhile whatever the mask.
DWORD MsgWaitForMultipleObjects(
    DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask);
DWORD MsgWaitForMultipleObjectsEx(
    DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask, DWORD flags);

// The same number (0xC000-0xFFFF) for a name in every process of the device, without regard to
// case; 0 with ERROR_INVALID_PARAMETER for an empty or too long name.
UINT RegisterWindowMessageW(LPCWSTR name);

// WM_TIMER is made when the timer is due and nothing else is waiting; a timer coalesces, it does
// not pile up. With a window, the timer is the window's (on its thread; the same id replaces);
// without one, a thread timer with a new id (unless the id is one of the thread's). Periods are
// kept between USER_TIMER_MINIMUM and USER_TIMER_MAXIMUM.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC timerFunc);
BOOL KillTimer(HWND hwnd, UINT_PTR idEvent);

namespace platform::user {

constexpr std::size_t kMaxCarriedBytes = 60 * 1024;

// Sends `message` to every top-level window of the device without waiting (WM_SETTINGCHANGE on a
// rotation); `text`, when given, is carried as the lParam text. The number of windows reached.
int BroadcastToTopLevelWindows(
    UINT message, WPARAM wParam, LPARAM lParam, const char16_t* text = nullptr);

} // namespace platform::user
