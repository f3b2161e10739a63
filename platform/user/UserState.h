// What this process knows of its own windows and classes: the state behind every window
// call. One object per process, made on first use; it starts over when the device root
// changes. Guarded by its one lock, which is never held across a window procedure, a sent
// message, a wait, or the window directory's lock.
#pragma once

#include "platform/user/Input.h"
#include "platform/user/Painting.h"
#include "platform/user/UserTypes.h"
#include "platform/win/ModuleState.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::user {

class ThreadQueue;

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCWSTR menuName = nullptr; // a number, or points into menuNameText
    std::u16string menuNameText;
    bool system = false;
    int windows = 0;
};

// A window of this process. Its fields are guarded by the state lock.
struct Window {
    std::uint32_t id = 0;
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    std::shared_ptr<ThreadQueue> queue; // the owner thread's
    DWORD threadId = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HMENU menu = nullptr;
    LONG_PTR userData = 0;
    std::vector<LONG_PTR> extra; // one pointer-sized value per 4 bytes of cbWndExtra
    std::u16string text;
    bool dialog = false; // DWL_DLGPROC holds a procedure
    bool destroying = false;
    bool hasUpdate = false;
    bool eraseUpdate = false;
    RECT update {};
};

struct UserState {
    std::mutex lock;
    platform::win::DeviceBound device;
    std::unordered_map<std::uint32_t, std::shared_ptr<Window>> windows;
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::vector<std::shared_ptr<WindowClass>> systemClasses;
    ATOM nextAtom = 0xC000;
    std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues;
    UINT_PTR nextThreadTimerId = 0x7F00;
    PaintHooks paintHooks;
    KeyFilter keyFilter;
    int modalDepth = 0;
    bool gameInputHeld = false;
    std::vector<std::string> shellKeyEvents;
};

// The process's state for the current device root.
UserState& State();

// A window of this process (nullptr for others and for the desktop).
std::shared_ptr<Window> FindLocalWindow(HWND hwnd);
// Windows of this process owned by `threadId` (0: all).
std::vector<std::shared_ptr<Window>> LocalWindows(DWORD threadId);
// Whether the calling thread owns the window.
bool OwnedByCurrentThread(const Window& window);

// Finds a class by name or atom: this process's own first, then the system's.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name);
// The same, with the state lock held.
std::shared_ptr<WindowClass> FindClassLocked(const UserState& state, LPCWSTR name);

// Forgets every window of `threadId` of this process: out of the directory and the local table,
// without calling any procedure (the thread is ending).
void ForgetThreadWindows(DWORD threadId);

} // namespace platform::user
