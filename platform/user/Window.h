// Windows of the handset: creation and destruction, parents, owners and the Z order, window
// words, text, position and visibility, focus and activation.
//
// Every window of the device is listed in the device's window directory (WindowDirectory.h), so
// that IsWindow, FindWindowW, GetWindow, GetClassNameW, GetWindowRect, IsWindowVisible and the
// Z order answer for windows of other processes too; windows of a process that died are no
// windows. Its procedure, words and text live in the process that made it, and only the thread
// that made it runs its procedure: DestroyWindow, ShowWindow, SetWindowPos, MoveWindow and
// EnableWindow from another thread or process are carried to that thread as sent messages.
#pragma once

#include "platform/user/Messages.h"
#include "platform/user/Styles.h"
#include "platform/user/UserErrors.h"
#include "platform/user/UserTypes.h"

#include <exception>

// WM_NCCREATE and WM_CREATE see the handle before this returns; FALSE from WM_NCCREATE or -1
// from WM_CREATE destroys the window and fails with NULL. CW_USEDEFAULT for a top-level window
// takes the work area. Errors: ERROR_CANNOT_FIND_WND_CLASS, ERROR_TLW_WITH_WSCHILD (WS_CHILD
// without a parent), ERROR_INVALID_WINDOW_HANDLE (a bad parent), ERROR_NO_MORE_USER_HANDLES.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
    int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// WM_DESTROY to the window, then to its children as they go, then WM_NCDESTROY to the children
// and last to the window; owned windows go first. From another thread the call is carried to
// the owner thread and waits for it.
BOOL DestroyWindow(HWND hwnd);

BOOL IsWindow(HWND hwnd);
// The window and every parent up to the top have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
// The parent of a child window, the owner of a top-level one.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetAncestor(HWND hwnd, UINT flags);
// GW_CHILD of the desktop is the device's top-level window nearest the top; GW_HWNDNEXT goes
// down the Z order (topmost windows first).
HWND GetWindow(HWND hwnd, UINT command);
HWND GetDesktopWindow();
// Top-level windows of any process, nearest the top first; class and title compare without
// regard to case, a null one matches any. A class may be given by its atom (this process's).
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
BOOL EnumWindows(WNDENUMPROC enumProc, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC enumProc, LPARAM lParam);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

// WM_GETTEXT / WM_SETTEXT through the window procedure; a window of another process answers
// with the title the directory keeps (without sending; its first 159 characters, which is also
// what FindWindowW compares).
int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount);
int GetWindowTextLengthW(HWND hwnd);
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);

// GWL_STYLE, GWL_EXSTYLE and GWL_ID are readable for any window of the device; the other words
// only in the window's process (ERROR_ACCESS_DENIED). The 32-bit GWL_WNDPROC (and DWL_DLGPROC of
// a dialog) is a callback id (platform/win/Callbacks.h), which SetWindowLongW and CallWindowProcW
// accept; the pointer-sized functions give the procedure itself.
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG newLong);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR newLong);
LRESULT CallWindowProcW(WNDPROC prevWndFunc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// WM_NCCREATE takes the title, WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH keep it, WM_CLOSE
// destroys, WM_WINDOWPOSCHANGED gives WM_SIZE and WM_MOVE, WM_PAINT validates and WM_ERASEBKGND
// returns 0 unless the graphics layer installed its hooks (Painting.h); the rest answer 0.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Visibility. ShowWindow returns whether the window was visible; showing a top-level window
// activates it unless the command says not to; hiding the foreground window activates the next
// visible top-level window of the device.
BOOL ShowWindow(HWND hwnd, int command);
// Returns whether the window was disabled.
BOOL EnableWindow(HWND hwnd, BOOL enable);

// Geometry: a child's position is in its parent's client area, a top-level window's on the
// screen. The client area is the window less its border (WS_BORDER, WS_DLGFRAME: 1 pixel;
// WS_EX_CLIENTEDGE: 2), caption (SM_CYCAPTION) and scroll bars (SM_CXVSCROLL, SM_CYHSCROLL).
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
// Returns the horizontal offset in the low word and the vertical in the high word.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
// The visible window of the device under the point, the deepest enabled child.
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT point);

// Focus: per thread. WM_KILLFOCUS (wParam: the new focus) goes to the old window, then
// WM_SETFOCUS (wParam: the old one) to the new. Focusing a window whose top-level window is not
// active activates it first. ERROR_WINDOW_OF_OTHER_THREAD for another thread's window.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Activation: the device has one foreground window; WM_ACTIVATE (WA_INACTIVE, lParam: the new
// one) goes to the old and (WA_ACTIVE, lParam: the old one) to the new, each on its own thread,
// in whatever process; the new thread's focus returns to the window that had it in there, or
// goes to the window itself. SetForegroundWindow takes hwnd | 1 too (the handset's way of
// bringing the window's owned windows forward with it: they always come with it here).
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// For a window of the calling thread; the previous active window of the thread.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
// Pen input goes to the capture window while one is set (device-wide).
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

namespace platform::user {

// Procedures are edges: one that throws a std::exception is traced on the debug output once
// ("<kind> of <hwnd>, message <id>: <what>") and the message is answered as DefWindowProcW
// would. CallProcedure, CallWindowProcW and the dialog and timer calls go through these.
LRESULT CallWindowProcedure(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void TraceProcedureFault(
    const char* kind, HWND hwnd, UINT message, const std::exception& fault) noexcept;

// For the dialog code: the window's DWL_DLGPROC word holds a procedure (a callback id through
// the 32-bit GetWindowLongW / SetWindowLongW). A window of this process only.
bool MarkDialogWindow(HWND hwnd);

} // namespace platform::user
