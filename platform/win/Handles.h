// Kernel handles of this process: every HANDLE the kernel layer hands out (files, events,
// mutexes, semaphores, threads, processes, mappings, searches, notifications) names an object in
// one process-wide table, typed by kind. CloseHandle drops the table's reference; the object
// lives on while a call that looked it up still uses it.
#pragma once

#include "platform/win/HandleTable.h"
#include "platform/win/Types.h"

#include <condition_variable>
#include <memory>
#include <mutex>

BOOL CloseHandle(HANDLE handle);

// Pseudo-handles of the calling thread and process (values the handset uses).
constexpr std::uintptr_t kCurrentThreadPseudoHandle = 65;
constexpr std::uintptr_t kCurrentProcessPseudoHandle = 66;
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();

namespace platform::win {

enum class ObjectKind : std::uint8_t {
    File,
    FindFile,
    Event,
    Mutex,
    Semaphore,
    Thread,
    Process,
    FileMapping,
    Notification,
    Other,
};

class KernelObject {
public:
    explicit KernelObject(ObjectKind kind)
        : m_kind(kind)
    {
    }
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    ObjectKind Kind() const { return m_kind; }

    // Called by CloseHandle when the table lets go of its handle, before the last reference
    // goes (a file releases its share lock here, a named object its hold on the name).
    virtual void OnClose() { }

private:
    ObjectKind m_kind;
};

// Objects WaitForSingleObject / WaitForMultipleObjects accept. The wait engine calls both
// functions with WaitLock() held; whoever changes what IsSignaled answers calls NotifyWaiters()
// afterwards (with WaitLock() not held).
class Waitable : public KernelObject {
public:
    using KernelObject::KernelObject;

    // True when a wait on this object would end now.
    virtual bool IsSignaled() = 0;
    // Takes what the ending wait takes: an auto-reset event resets, a mutex gets its owner, a
    // semaphore gives one count. Returns true when the wait ends abandoned (a mutex whose owner
    // died or exited holding it).
    virtual bool Acquire() { return false; }
    // True when another process can change the state (named objects); waits then also watch
    // the device-wide wake word, and test the object again every few milliseconds.
    virtual bool IsShared() const { return false; }

    // Shared objects keep their state under a lock of their own, which the engine holds around
    // IsSignaled and Acquire (a wait-all holds every object's at once, in IdentityKey order).
    virtual void LockState() { }
    virtual void UnlockState() { }
    // Equal for two handles of one object (a named object opened twice), so that a wait-all
    // can refuse it twice; the order in which a wait-all takes the state locks.
    virtual std::uint64_t IdentityKey() const { return reinterpret_cast<std::uintptr_t>(this); }
    // The futex word that changes whenever another process changes this object; nullptr when
    // there is none (the engine then polls).
    virtual std::uint32_t* WakeWord() { return nullptr; }
};

// The one lock and condition under which waits of this process test and take objects.
std::mutex& WaitLock();
std::condition_variable& WaitCondition();
// Wakes every wait of this process, also those sleeping on a wake word.
void NotifyWaiters();
// Bumps the wake words on which waits of this process sleep (WaitEngine.cpp); WaitLock() held.
void BumpSharedWaitWordsLocked();

// The handle table. Insert returns nullptr and sets ERROR_TOO_MANY_OPEN_FILES when full.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Looks up and checks the kind; a bad handle sets ERROR_INVALID_HANDLE and gives nullptr.
template <typename T> std::shared_ptr<T> LookupHandleAs(HANDLE handle, ObjectKind kind);
// Closes every handle of this process (tests, between device roots).
void CloseAllHandlesForTests();

std::uint32_t HandleToWord(HANDLE handle);
HANDLE WordToHandle(std::uint32_t word);

void SetLastErrorInvalidHandle();

template <typename T> std::shared_ptr<T> LookupHandleAs(HANDLE handle, ObjectKind kind)
{
    std::shared_ptr<KernelObject> object = LookupHandle(handle);
    if (!object || object->Kind() != kind) {
        SetLastErrorInvalidHandle();
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

} // namespace platform::win
