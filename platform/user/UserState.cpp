// The process's window state, and its reset when the device root changes.
#include "platform/user/UserState.h"

#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowDirectory.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Text.h"
#include "platform/win/Threads.h"

namespace platform::user {

namespace {

// Keeps the process's window and class tables and answers lookups on them under the one state
// lock. Lookups go through State(), which first empties the tables if the device root has changed,
// so entries of the old root are not found. They hand out shared pointers, so a window taken out
// of the table stays alive for whoever still holds it. When a thread ends, its windows leave the
// table under the lock and the device's directory after it.
UserState& RawState() { return platform::win::Module<UserState>(); }

bool SameClassName(const std::u16string& a, LPCWSTR b) { return platform::win::EqualsNoCase(a, b); }

std::shared_ptr<WindowClass> FindIn(
    const std::vector<std::shared_ptr<WindowClass>>& classes, LPCWSTR name)
{
    for (const auto& windowClass : classes) {
        // A name whose value is at most 0xFFFF is an atom and must not be read as a string: 0xC001
        // is compared with each atom, not dereferenced.
        if (IS_INTRESOURCE(name)) {
            if (windowClass->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)))
                return windowClass;
        } else if (SameClassName(windowClass->name, name)) {
            return windowClass;
        }
    }
    return nullptr;
}

} // namespace

UserState& State()
{
    UserState& state = RawState();
    std::lock_guard lock(state.lock);
    // The lock is let go on return, so callers lock again to read the tables. It is not recursive:
    // calling State() with it held would deadlock. System classes outlive the reset, with only
    // their window counts going back to 0.
    if (state.device.Renew()) {
        // the windows of another device root are gone with it
        state.windows.clear();
        state.classes.clear();
        state.queues.clear();
        for (auto& windowClass : state.systemClasses)
            windowClass->windows = 0;
    }
    return state;
}

std::shared_ptr<Window> FindLocalWindow(HWND hwnd)
{
    std::uint32_t id = IdOf(hwnd);
    if (id == 0)
        return nullptr;
    UserState& state = State();
    std::lock_guard lock(state.lock);
    auto it = state.windows.find(id);
    return it == state.windows.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> LocalWindows(DWORD threadId)
{
    UserState& state = State();
    std::lock_guard lock(state.lock);
    std::vector<std::shared_ptr<Window>> windows;
    for (const auto& [id, window] : state.windows)
        if (threadId == 0 || window->threadId == threadId)
            windows.push_back(window);
    return windows;
}

bool OwnedByCurrentThread(const Window& window) { return window.threadId == GetCurrentThreadId(); }

std::shared_ptr<WindowClass> FindClassLocked(const UserState& state, LPCWSTR name)
{
    if (!name)
        return nullptr;
    if (auto found = FindIn(state.classes, name))
        return found;
    return FindIn(state.systemClasses, name);
}

std::shared_ptr<WindowClass> FindClass(LPCWSTR name)
{
    UserState& state = State();
    std::lock_guard lock(state.lock);
    return FindClassLocked(state, name);
}

void ForgetThreadWindows(DWORD threadId)
{
    std::vector<std::shared_ptr<Window>> windows;
    {
        // RawState leaves out the reset that State() does. If the root has changed, this thread's
        // windows belong to the old one, and their ids must not be looked up in the new directory.
        UserState& state = RawState();
        std::lock_guard lock(state.lock);
        if (!state.device.Current())
            return;
        for (auto it = state.windows.begin(); it != state.windows.end();) {
            if (it->second->threadId == threadId) {
                windows.push_back(it->second);
                it = state.windows.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& window : windows)
            --window->windowClass->windows;
    }
    if (windows.empty())
        return;
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return;
    LockedDirectory locked(*directory);
    for (const auto& window : windows)
        if (WindowRecord* record = locked.Find(window->hwnd))
            locked.Free(*record);
}

} // namespace platform::user
