// What the window layer's files ask of each other: the internal messages that carry a window
// operation to the thread (or process) that owns the window, sending and posting to any window
// of the device, calling a procedure, and the focus and painting steps other operations take.
#pragma once

#include "platform/user/Input.h"
#include "platform/user/UserState.h"
#include "platform/user/UserTypes.h"
#include "platform/user/WindowDirectory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::user {

class ThreadQueue;
class SentMessage;

// Internal messages have numbers above 0xFFFF and never reach a window procedure. These run on
// the window's owner thread:
constexpr UINT kOpDestroy = 0x10001;
constexpr UINT kOpShow = 0x10002; // wParam: the show command
constexpr UINT kOpSetPos = 0x10003; // payload: EncodeWindowPos
constexpr UINT kOpEnable = 0x10004; // wParam: enable
constexpr UINT kOpActivate = 0x10005; // wParam: the window that was foreground
constexpr UINT kOpDeactivate = 0x10006; // wParam: the new foreground window
// These run in the receiving process on whichever thread delivers them:
constexpr UINT kOpInvalidate = 0x10101; // wParam: erase; payload: a client rectangle, or none
constexpr UINT kOpKey = 0x10102; // wParam: WM_KEYDOWN / WM_KEYUP; lParam: vk | key lParam << 32
constexpr UINT kOpPen = 0x10103; // wParam: PenAction; lParam: x | y << 32 (screen)

constexpr bool IsInternalMessage(UINT message) { return message > 0xFFFF; }
constexpr bool IsProcessMessage(UINT message) { return message >= 0x10100 && message < 0x10200; }

inline bool IsDesktop(HWND hwnd) { return IdOf(hwnd) == kDesktopId; }

// The directory's record of a window of a living process, copied; nullopt, with
// ERROR_INVALID_WINDOW_HANDLE set, for anything else (the desktop included).
std::optional<WindowRecord> RecordOf(HWND hwnd);
// The top-level window of `hwnd` (itself when top-level); null when it is no window.
HWND RootOf(HWND hwnd);

struct SendOptions {
    bool notify = false; // do not wait for the answer
    bool block = false; // serve nothing while waiting
    DWORD timeoutMs = 0xFFFFFFFFu;
    // An internal message's data.
    const std::vector<std::uint8_t>* payload = nullptr;
};
// Sends to a window of any thread or process; a direct call on the owner thread. `delivered`
// is false (and the last error set) when the window was not there or the wait timed out.
LRESULT SendTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SendOptions& options,
    bool& delivered);
// Posts to a window of any thread or process (process messages run at once when local).
bool PostTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
    const std::vector<std::uint8_t>& payload = {});
// Serves every message now sent to the calling thread.
void ServeSentMessages(ThreadQueue& queue);
// GetMessageW's loop on the calling thread: 1 for a message, 0 for WM_QUIT, -1 when `stop` holds
// (asked after each look at the queue) or the filter window went away.
struct MessageFilter;
int NextMessage(
    MSG& msg, const MessageFilter& filter, HWND filterWindow, const std::function<bool()>* stop);

// The window's procedure, on its owner thread.
LRESULT CallProcedure(
    const std::shared_ptr<Window>& window, UINT message, WPARAM wParam, LPARAM lParam);
// An internal message on the owner thread.
LRESULT RunOnOwnerThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
    const std::vector<std::uint8_t>& payload);
// A process message in this process.
void RunProcessMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
    const std::vector<std::uint8_t>& payload);

// Operations on a window of the calling thread.
BOOL DestroyOwned(const std::shared_ptr<Window>& window);
BOOL ShowOwned(const std::shared_ptr<Window>& window, int command);
BOOL SetPosOwned(const std::shared_ptr<Window>& window, WINDOWPOS pos);
BOOL EnableOwned(const std::shared_ptr<Window>& window, bool enable);
void ActivateOwned(const std::shared_ptr<Window>& window, HWND previous);
void DeactivateOwned(const std::shared_ptr<Window>& window, HWND next);
HWND SetFocusOwned(ThreadQueue& queue, HWND hwnd);
// The window is about to be hidden or destroyed: its thread's focus leaves it, and when it was
// the foreground window the next one of the device comes forward.
void LeaveFocusAndActivation(const std::shared_ptr<Window>& window);
// Activates the top-level window of `hwnd` device-wide (SetForegroundWindow).
bool BringToForeground(HWND hwnd);

std::vector<std::uint8_t> EncodeWindowPos(const WINDOWPOS& pos);
bool DecodeWindowPos(const std::vector<std::uint8_t>& payload, WINDOWPOS& pos);

// Painting: a window of this process (null `rect`: the whole client area).
void InvalidateLocal(const std::shared_ptr<Window>& window, const RECT* rect, bool erase);
// Every visible window of the device under `screenRect` but `except` and its descendants gets
// that part invalidated (a window went away from there).
void InvalidateScreenArea(const RECT& screenRect, HWND except);
// The window is going away: its update region no longer counts.
void DropUpdate(const std::shared_ptr<Window>& window);

// Input, in the process that owns the target.
void DeliverKeyLocal(HWND foreground, UINT message, UINT virtualKey, LPARAM lParam);
void DeliverPenLocal(HWND target, PenAction action, POINT screen);

// Makes this process reachable by the others (its socket in run/user).
bool EnsureReachable();
// Lets every wait of the kernel layer serve the waiting thread's sent messages.
void InstallWaitService();

} // namespace platform::user
