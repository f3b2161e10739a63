// Thread objects: one per thread that has a handle or needs a record (it owns a mutex, was
// asked for by the pseudo-handle). The pthread side lives in PosixSync.cpp. Every field of a
// ThreadObject is guarded by WaitLock(), so that a wait can test the suspension and the exit of
// threads in the same step as its objects.
#include "platform/win/Threads.h"

#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixSync.h"
#include "platform/win/SyncObjects.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <vector>

namespace platform::win {

namespace {

constexpr int kCePriorityBase = 248; // CE priority of THREAD_PRIORITY_TIME_CRITICAL

class ThreadObject final : public Waitable {
public:
    ThreadObject()
        : Waitable(ObjectKind::Thread)
    {
    }
    bool IsSignaled() override { return exited; }

    DWORD id = 0;
    bool exited = false;
    DWORD exitCode = STILL_ACTIVE;
    int suspendCount = 0;
    bool terminated = false;
    DWORD terminateCode = 0;
    int cePriority = kCePriorityBase + THREAD_PRIORITY_NORMAL;
    std::vector<std::shared_ptr<MutexObject>> ownedMutexes;
    // suspendCount > 0 || terminated, readable without the lock by SuspensionCheckPoint
    std::atomic<bool> parkRequested { false };

    // set before the pthread starts, and by the thread itself
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    DWORD returnCode = 0; // what the routine or ExitThread gave; only the thread touches it

    void UpdateParkRequest() { parkRequested.store(suspendCount > 0 || terminated); }
};

// Marks the thread ended: its mutexes are abandoned and waits on its handle end.
void FinishThread(ThreadObject& thread, DWORD exitCode)
{
    std::vector<std::shared_ptr<MutexObject>> owned;
    {
        std::lock_guard lock(WaitLock());
        if (thread.exited)
            return;
        for (auto& mutex : thread.ownedMutexes)
            mutex->AbandonIfOwnedBy(thread.id);
        owned.swap(thread.ownedMutexes);
        thread.exited = true;
        thread.exitCode = exitCode;
    }
    NotifyWaiters();
}

// The calling thread's object, made on first need, behind a plain pointer that stays readable
// to the thread's last call: a thread_local object with a destructor would be gone before the
// main thread's static destructors and exit handlers run, and those may still wait or take a
// mutex. The object ends with its thread through the end hook; the main thread's, which no hook
// sees when the process exits, lasts as long as the process.
thread_local std::shared_ptr<ThreadObject>* t_current = nullptr;
thread_local DWORD t_threadId = 0;

void EndCurrentThread(void* value)
{
    std::unique_ptr<std::shared_ptr<ThreadObject>> current(
        static_cast<std::shared_ptr<ThreadObject>*>(value));
    t_current = nullptr;
    FinishThread(**current, (*current)->returnCode);
}

ThreadEndHook& EndHook()
{
    static ThreadEndHook hook(&EndCurrentThread);
    return hook;
}

void SetCurrent(std::shared_ptr<ThreadObject> object)
{
    t_current = new std::shared_ptr<ThreadObject>(std::move(object));
    EndHook().Set(t_current);
}

ThreadObject* CurrentOrNull() { return t_current ? t_current->get() : nullptr; }

ThreadObject& Current()
{
    if (!t_current) {
        auto object = std::make_shared<ThreadObject>();
        object->id = GetCurrentThreadId();
        SetCurrent(std::move(object));
    }
    return **t_current;
}

std::shared_ptr<ThreadObject> ThreadFromHandle(HANDLE handle)
{
    if (reinterpret_cast<std::uintptr_t>(handle) == kCurrentThreadPseudoHandle) {
        Current();
        return *t_current;
    }
    // dynamic: another module may hand out thread handles of its own kind of object
    auto thread = std::dynamic_pointer_cast<ThreadObject>(LookupHandle(handle));
    if (!thread)
        SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

bool IsCurrent(const ThreadObject& thread) { return CurrentOrNull() == &thread; }

void ParkNow()
{
    std::unique_lock lock(WaitLock());
    ParkWhileSuspendedLocked(lock);
}

void* ThreadEntry(void* argument)
{
    std::unique_ptr<std::shared_ptr<ThreadObject>> start(
        static_cast<std::shared_ptr<ThreadObject>*>(argument));
    SetCurrent(std::move(*start));
    start.reset();
    ThreadObject& thread = Current();
    {
        std::lock_guard lock(WaitLock());
        thread.id = GetCurrentThreadId();
    }
    NotifyWaiters(); // CreateThread waits for the id
    ParkNow(); // the start gate of a thread created suspended
    thread.returnCode = thread.start(thread.parameter);
    return nullptr; // the end hook finishes the thread
}

// Thread-local slots: a slot's word counts its allocations, shifted left by one, with bit 0
// set while allocated; a thread's value belongs to the allocation whose word it recorded.
struct TlsSlots {
    std::mutex lock; // taken by TlsAlloc and TlsFree
    std::array<std::atomic<std::uint32_t>, TLS_MINIMUM_AVAILABLE> words {};
};

TlsSlots& Slots() { return platform::win::Module<TlsSlots>(); }

struct TlsValue {
    std::uint32_t word = 0;
    LPVOID value = nullptr;
};
thread_local std::array<TlsValue, TLS_MINIMUM_AVAILABLE> t_tlsValues {};

// The slot's word when `index` is allocated; 0 (and ERROR_INVALID_PARAMETER) when not.
std::uint32_t AllocatedTlsWord(DWORD index)
{
    std::uint32_t word = index < TLS_MINIMUM_AVAILABLE ? Slots().words[index].load() : 0;
    if ((word & 1) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return word;
}

} // namespace

void SuspensionCheckPoint()
{
    ThreadObject* thread = CurrentOrNull();
    if (thread && thread->parkRequested.load())
        ParkNow();
}

bool ParkPendingLocked()
{
    ThreadObject* thread = CurrentOrNull();
    return thread && (thread->suspendCount > 0 || thread->terminated);
}

void ParkWhileSuspendedLocked(std::unique_lock<std::mutex>& waitLock)
{
    ThreadObject* thread = CurrentOrNull();
    if (!thread)
        return;
    while (thread->suspendCount > 0 || thread->terminated) {
        if (thread->terminated) {
            DWORD code = thread->terminateCode;
            waitLock.unlock();
            FinishThread(*thread, code);
            ParkThreadForever();
        }
        WaitCondition().wait(waitLock);
    }
}

std::shared_ptr<Waitable> CurrentThreadWaitable()
{
    Current();
    return *t_current;
}

void NoteMutexOwnedLocked(std::shared_ptr<MutexObject> mutex)
{
    Current().ownedMutexes.push_back(std::move(mutex));
}

std::vector<std::shared_ptr<MutexObject>> NoteMutexReleasedLocked(const MutexObject& mutex)
{
    std::vector<std::shared_ptr<MutexObject>> released;
    ThreadObject* thread = CurrentOrNull();
    if (!thread)
        return released;
    auto& owned = thread->ownedMutexes;
    auto same = [&](const std::shared_ptr<MutexObject>& m) {
        return m->IdentityKey() == mutex.IdentityKey();
    };
    std::copy_if(owned.begin(), owned.end(), std::back_inserter(released), same);
    std::erase_if(owned, same);
    return released;
}

} // namespace platform::win

using namespace platform::win;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
    LPVOID parameter, DWORD creationFlags, LPDWORD threadId)
{
    if (!startAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->start = startAddress;
    thread->parameter = parameter;
    thread->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
    thread->UpdateParkRequest();
    HANDLE handle = InsertHandle(thread);
    if (!handle)
        return nullptr;
    auto start = std::make_unique<std::shared_ptr<ThreadObject>>(thread);
    if (int err = StartPosixThread(stackSize, &ThreadEntry, start.get()); err != 0) {
        CloseHandle(handle);
        SetLastError(err == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(err));
        return nullptr;
    }
    start.release(); // the new thread owns it now
    {
        std::unique_lock lock(WaitLock());
        WaitCondition().wait(lock, [&] { return thread->id != 0; });
    }
    if (threadId)
        *threadId = thread->id;
    return handle;
}

void ExitThread(DWORD exitCode)
{
    Current().returnCode = exitCode;
    ExitPosixThread();
}

BOOL TerminateThread(HANDLE handle, DWORD exitCode)
{
    std::shared_ptr<ThreadObject> thread = ThreadFromHandle(handle);
    if (!thread)
        return FALSE;
    {
        std::lock_guard lock(WaitLock());
        if (!thread->exited && !thread->terminated) {
            thread->terminated = true;
            thread->terminateCode = exitCode;
            thread->UpdateParkRequest();
        }
    }
    NotifyWaiters(); // a blocked or parked target stops now
    if (IsCurrent(*thread))
        ParkNow();
    return TRUE;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode)
{
    std::shared_ptr<ThreadObject> thread = ThreadFromHandle(handle);
    if (!thread)
        return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(WaitLock());
    *exitCode = thread->exited ? thread->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD SuspendThread(HANDLE handle)
{
    std::shared_ptr<ThreadObject> thread = ThreadFromHandle(handle);
    if (!thread)
        return 0xFFFFFFFFu;
    DWORD previous;
    {
        std::lock_guard lock(WaitLock());
        if (thread->suspendCount >= static_cast<int>(MAXIMUM_SUSPEND_COUNT)) {
            SetLastError(ERROR_SIGNAL_REFUSED);
            return 0xFFFFFFFFu;
        }
        previous = static_cast<DWORD>(thread->suspendCount++);
        thread->UpdateParkRequest();
    }
    NotifyWaiters(); // a wait the target is blocked in parks it before it takes anything
    if (IsCurrent(*thread))
        ParkNow();
    return previous;
}

DWORD ResumeThread(HANDLE handle)
{
    std::shared_ptr<ThreadObject> thread = ThreadFromHandle(handle);
    if (!thread)
        return 0xFFFFFFFFu;
    DWORD previous;
    {
        std::lock_guard lock(WaitLock());
        previous = static_cast<DWORD>(thread->suspendCount);
        if (thread->suspendCount > 0)
            --thread->suspendCount;
        thread->UpdateParkRequest();
    }
    if (previous == 1)
        NotifyWaiters();
    return previous;
}

BOOL CeSetThreadPriority(HANDLE handle, int priority)
{
    if (priority < 0 || priority > 255) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<ThreadObject> thread = ThreadFromHandle(handle);
    if (!thread)
        return FALSE;
    std::lock_guard lock(WaitLock());
    thread->cePriority = priority;
    return TRUE;
}

int CeGetThreadPriority(HANDLE handle)
{
    std::shared_ptr<ThreadObject> thread = ThreadFromHandle(handle);
    if (!thread)
        return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard lock(WaitLock());
    return thread->cePriority;
}

BOOL SetThreadPriority(HANDLE handle, int priority)
{
    if (priority < THREAD_PRIORITY_TIME_CRITICAL || priority > THREAD_PRIORITY_IDLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return CeSetThreadPriority(handle, kCePriorityBase + priority);
}

int GetThreadPriority(HANDLE handle)
{
    int ce = CeGetThreadPriority(handle);
    if (ce == THREAD_PRIORITY_ERROR_RETURN)
        return ce;
    // real-time priorities above the eight levels read as the highest of them
    return std::max(ce - kCePriorityBase, THREAD_PRIORITY_TIME_CRITICAL);
}

DWORD GetCurrentThreadId()
{
    if (t_threadId == 0)
        t_threadId = KernelThreadId();
    return t_threadId;
}

DWORD GetCurrentProcessId() { return KernelProcessId(); }

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        SuspensionCheckPoint();
        YieldThread();
        return;
    }
    SleepInWaitEngine(milliseconds);
}

DWORD TlsAlloc()
{
    TlsSlots& slots = Slots();
    std::lock_guard lock(slots.lock);
    for (auto& word : slots.words) {
        std::uint32_t value = word.load();
        if ((value & 1) == 0) {
            word.store(value + 3); // next allocation, marked allocated
            return static_cast<DWORD>(&word - slots.words.data());
        }
    }
    SetLastError(ERROR_NO_MORE_ITEMS);
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index)
{
    TlsSlots& slots = Slots();
    std::lock_guard lock(slots.lock);
    if (AllocatedTlsWord(index) == 0)
        return FALSE;
    slots.words[index].fetch_and(~1u);
    return TRUE;
}

LPVOID TlsGetValue(DWORD index)
{
    std::uint32_t word = AllocatedTlsWord(index);
    if (word == 0)
        return nullptr;
    SetLastError(ERROR_SUCCESS);
    const TlsValue& slot = t_tlsValues[index];
    return slot.word == word ? slot.value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value)
{
    std::uint32_t word = AllocatedTlsWord(index);
    if (word == 0)
        return FALSE;
    t_tlsValues[index] = TlsValue { word, value };
    return TRUE;
}

__attribute__((noinline)) ULONG GetThreadCallStack(
    HANDLE handle, ULONG maxFrames, LPVOID frames, DWORD flags, DWORD skip)
{
    if (maxFrames > 0 && !frames) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::shared_ptr<ThreadObject> thread = ThreadFromHandle(handle);
    if (!thread)
        return 0;
    if (!IsCurrent(*thread)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    std::vector<std::uint32_t> offsets(std::min<ULONG>(maxFrames, 1024));
    std::size_t count = CaptureCallStack(offsets.data(), offsets.size(), skip);
    for (std::size_t i = 0; i < count; ++i) {
        if (flags & STACKSNAP_EXTENDED_INFO)
            static_cast<CallSnapshotEx*>(frames)[i]
                = CallSnapshotEx { offsets[i], 0, 0, { 0, 0, 0, 0 } };
        else
            static_cast<CallSnapshot*>(frames)[i] = CallSnapshot { offsets[i] };
    }
    return static_cast<ULONG>(count);
}
