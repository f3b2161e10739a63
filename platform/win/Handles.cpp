/*
 * Keeps the process's kernel objects in one table and converts between its 32-bit words and HANDLE
 * values. Callers insert an object, look it up by handle and close it; the wait lock and condition
 * sit beside the table so that state changes can wake sleeping waits. Word 0 stands for failure
 * throughout: a full table returns it, and a handle too wide for a word becomes it.
 */
#include "platform/win/Handles.h"

#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"

namespace platform::win {

namespace {

struct KernelHandles {
    HandleTable<KernelObject> table { 0x51 };
    std::mutex waitLock;
    std::condition_variable waitCondition;
};

KernelHandles& Handles() { return platform::win::Module<KernelHandles>(); }

} // namespace

std::mutex& WaitLock() { return Handles().waitLock; }
std::condition_variable& WaitCondition() { return Handles().waitCondition; }

void NotifyWaiters()
{
    {
        std::lock_guard lock(WaitLock()); // no waiter misses a change between its test and wait
        BumpSharedWaitWordsLocked();
    }
    WaitCondition().notify_all();
}

std::uint32_t HandleToWord(HANDLE handle)
{
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    // A wider value becomes 0 instead of being cut: 0x100000041 must not turn into 0x41, which
    // could name another object.
    return value > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(value);
}

HANDLE WordToHandle(std::uint32_t word)
{
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(word));
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object)
{
    std::uint32_t word = Handles().table.Insert(std::move(object));
    if (word == 0) {
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return nullptr;
    }
    return WordToHandle(word);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle)
{
    return Handles().table.Lookup(HandleToWord(handle));
}

void SetLastErrorInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }

void CloseAllHandlesForTests()
{
    for (auto& object : Handles().table.Clear())
        object->OnClose();
}

} // namespace platform::win

BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<platform::win::KernelObject> object
        = platform::win::Handles().table.Remove(platform::win::HandleToWord(handle));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The entry has already left the table, and the local reference keeps the object alive until
    // OnClose returns.
    object->OnClose();
    return TRUE;
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(kCurrentThreadPseudoHandle); }
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(kCurrentProcessPseudoHandle); }
