// Events, mutexes, semaphores, critical sections, waits and interlocked operations of the
// handset's kernel. Unnamed objects live in this process; a name makes the object shared by
// every process of the device (NamedObjects.h). Waits test and take their objects atomically
// under one process-wide lock and sleep without polling, except where a named object is
// involved: such a wait also sleeps on the device's wake word and tests again every 10 ms,
// because a process that dies owning a named mutex can wake nobody.
#pragma once

#include "platform/win/Handles.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <memory>
#include <span>

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

constexpr DWORD EVENT_PULSE = 1;
constexpr DWORD EVENT_RESET = 2;
constexpr DWORD EVENT_SET = 3;

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x001F0003;

// Events. A name opens the device-wide event of that name when it exists (the last error is
// then ERROR_ALREADY_EXISTS and the reset mode and state given are ignored); a name held by a
// mutex or semaphore fails with ERROR_INVALID_HANDLE.
HANDLE CreateEventW(
    LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
// ERROR_FILE_NOT_FOUND when no process holds an event of that name.
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// A pulse of a named event releases the waits of this process only.
BOOL PulseEvent(HANDLE event);
// EVENT_SET, EVENT_RESET or EVENT_PULSE.
BOOL EventModify(HANDLE event, DWORD function);

// Mutexes: recursive; the owner is the thread. When the owning thread ends, or the owning
// process dies, holding it, the next wait that takes it returns WAIT_ABANDONED_0 + index.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
// ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// Semaphores: 0 <= initial <= maximum, maximum > 0.
HANDLE CreateSemaphoreW(
    LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
// ERROR_TOO_MANY_POSTS (and nothing changes) when the count would pass the maximum.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT or WAIT_FAILED (last error
// ERROR_INVALID_HANDLE for a bad handle or one that cannot be waited on, ERROR_INVALID_PARAMETER
// for a count of 0 or above MAXIMUM_WAIT_OBJECTS, or one object twice in a wait-all). A wait-any
// takes the signalled object of lowest index; a wait-all takes all of them at once or none.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs);

// A critical section is plain data: all zero is a free, initialised section, so one may live in
// a record that is reset by copying. Recursive; a thread that leaves a section it does not own
// changes nothing.
struct CRITICAL_SECTION {
    DWORD LockWord; // 0 free, 1 held, 2 held with threads waiting (a futex word)
    DWORD OwnerThread; // id of the owning thread, 0 when free
    DWORD RecursionCount; // entries of the owner not yet left
    DWORD dwContentions; // entries that had to wait
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// Interlocked operations: full barriers. Increment and Decrement give the new value, the others
// the value before.
inline LONG InterlockedIncrement(LONG volatile* addend)
{
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* addend)
{
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value)
{
    return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comperand)
{
    __atomic_compare_exchange_n(
        destination, &comperand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comperand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(
    PVOID volatile* destination, PVOID exchange, PVOID comperand)
{
    __atomic_compare_exchange_n(
        destination, &comperand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comperand;
}

namespace platform::win {

class Poller;

// Descriptors a wait watches besides its objects (the window layer's message sockets, so that
// a message from another process reaches a waiting thread with no other thread in between):
// the wait then sleeps on `poller`, the calling thread's, instead of the engine's condition,
// and for each descriptor found ready calls `ready(context, key)` with WaitLock() free before
// it tests its objects again. A wait with a named object sleeps as it would without them.
struct DescriptorWait {
    Poller* poller = nullptr;
    void (*ready)(void* context, std::uint64_t key) = nullptr;
    void* context = nullptr;
};

// The wait engine under WaitForMultipleObjects, for waits with a further wake source (a
// thread's message queue): `extra`, when given, ends the wait with WAIT_OBJECT_0 + count as soon
// as it is signalled, also in a wait-all; `count` may then be 0. Same results and errors as
// WaitForMultipleObjects.
DWORD WaitForHandles(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs,
    Waitable* extra = nullptr, const DescriptorWait* descriptors = nullptr);
DWORD WaitForObjects(std::span<const std::shared_ptr<Waitable>> objects, bool waitAll,
    DWORD timeoutMs, Waitable* extra = nullptr, const DescriptorWait* descriptors = nullptr);

// Waits of this process now blocked in the engine (tests wait for a thread to block).
std::size_t BlockedWaitCountForTests();

// A wake source every wait watches besides its objects when it was given no `extra`: the window
// layer's messages sent to the waiting thread, which a blocked thread still serves. `source`
// gives the calling thread's (or nullptr); while it is signalled the engine calls `serve` with
// WaitLock() free, and then waits on.
struct WaitServiceHook {
    Waitable* (*source)() = nullptr;
    void (*serve)() = nullptr;
};
void SetWaitServiceHook(WaitServiceHook hook);

} // namespace platform::win
