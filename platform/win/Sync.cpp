// Events, mutexes and semaphores of this process, the Win32 calls over them and their named
// counterparts (NamedObjects.cpp), and critical sections. The state of an object of this
// process is guarded by WaitLock(); every change that can end a wait is followed by
// NotifyWaiters().
#include "platform/win/Sync.h"

#include "platform/win/Errors.h"
#include "platform/win/NamedObjects.h"
#include "platform/win/PosixSync.h"
#include "platform/win/SyncObjects.h"
#include "platform/win/Threads.h"

namespace platform::win {

namespace {

// Puts the Win32 synchronization calls on top of handles and wait objects. A create call with a
// name goes to OpenNamedObject, one without builds a Local class from here; later calls find the
// object by its handle and use its virtual methods, so both kinds share one path. IsSignaled and
// Acquire take no lock: the caller holds WaitLock() across the pair, so the state it saw is still
// there to take. Acquire returns true only for an abandoned mutex. Critical sections use no
// handle, just a futex word in the caller's struct.
class LocalEvent final : public EventObject {
public:
    LocalEvent(bool manualReset, bool signaled)
        : m_manualReset(manualReset)
        , m_signaled(signaled)
    {
    }

    bool IsSignaled() override { return m_signaled; }
    // An auto-reset event spends its signal on the wait it satisfies; a manual-reset one stays set
    // for further waits.
    bool Acquire() override
    {
        if (!m_manualReset)
            m_signaled = false;
        return false;
    }

    void Set() override
    {
        {
            std::lock_guard lock(WaitLock());
            m_signaled = true;
        }
        NotifyWaiters();
    }
    // Clearing the signal cannot end a wait, so there is nobody to notify.
    void Reset() override
    {
        std::lock_guard lock(WaitLock());
        m_signaled = false;
    }
    void Pulse() override
    {
        {
            std::lock_guard lock(WaitLock());
            // Done in the same hold of the lock as the clearing below. The pulse never raises
            // m_signaled, so a wait that starts later does not see it, and an event that was
            // already set ends up reset.
            ReleaseWaitsForPulseLocked(*this, m_manualReset);
            m_signaled = false;
        }
        NotifyWaiters();
    }

private:
    const bool m_manualReset;
    bool m_signaled;
};

class LocalMutex final : public MutexObject {
public:
    // The owner sees its own mutex as signaled, so waiting again succeeds at once and only deepens
    // the recursion.
    bool IsSignaled() override { return m_owner == 0 || m_owner == GetCurrentThreadId(); }
    bool Acquire() override
    {
        DWORD me = GetCurrentThreadId();
        if (m_owner == me) {
            ++m_recursion;
            return false;
        }
        m_owner = me;
        m_recursion = 1;
        // Needs the mutex to be held by a shared_ptr already, so Acquire cannot be called from a
        // constructor. Re-entry returns above, so ownership is noted once however deep the
        // recursion.
        NoteMutexOwnedLocked(shared_from_this());
        bool abandoned = m_abandoned;
        m_abandoned = false;
        return abandoned;
    }

    DWORD Release() override
    {
        // Declared outside the locked block so that these references are dropped after WaitLock()
        // is released; the last one may destroy a mutex.
        std::vector<std::shared_ptr<MutexObject>> released;
        {
            std::lock_guard lock(WaitLock());
            if (m_owner == 0 || m_owner != GetCurrentThreadId())
                return ERROR_NOT_OWNER;
            // Taken twice, the first release goes from 2 to 1 and keeps ownership; the second
            // reaches 0 and frees the mutex.
            if (--m_recursion > 0)
                return ERROR_SUCCESS;
            m_owner = 0;
            released = NoteMutexReleasedLocked(*this);
        }
        NotifyWaiters();
        return ERROR_SUCCESS;
    }

    // Neither locks nor notifies, so both are left to the caller. Ownership goes at once whatever
    // the recursion depth.
    void AbandonIfOwnedBy(DWORD threadId) override
    {
        if (m_owner != threadId)
            return;
        m_owner = 0;
        m_recursion = 0;
        m_abandoned = true;
    }

private:
    DWORD m_owner = 0; // thread id, 0 when free
    DWORD m_recursion = 0;
    bool m_abandoned = false; // the last owner ended holding it; told to the next taker
};

class LocalSemaphore final : public SemaphoreObject {
public:
    LocalSemaphore(LONG count, LONG maximum)
        : m_count(count)
        , m_maximum(maximum)
    {
    }

    bool IsSignaled() override { return m_count > 0; }
    // Valid only after IsSignaled under the same hold of the lock; otherwise the count could fall
    // below zero.
    bool Acquire() override
    {
        --m_count;
        return false;
    }

    DWORD Release(LONG count, LONG* previous) override
    {
        {
            std::lock_guard lock(WaitLock());
            // Written as a subtraction because m_count + count could overflow. With count 3 of 5,
            // releasing 3 fails as 3 > 2, and neither the count nor *previous changes.
            if (m_count > m_maximum - count)
                return ERROR_TOO_MANY_POSTS;
            if (previous)
                *previous = m_count;
            m_count += count;
        }
        NotifyWaiters();
        return ERROR_SUCCESS;
    }

private:
    LONG m_count;
    const LONG m_maximum;
};

bool HasName(LPCWSTR name) { return name && *name; }

// The handle of a new or opened named object, with the last error telling which.
HANDLE InsertNamed(LPCWSTR name, const NamedObjectInit& init, bool create)
{
    bool existed = false;
    std::shared_ptr<Waitable> object = OpenNamedObject(name, init, create, existed);
    if (!object)
        return nullptr;
    HANDLE handle = InsertHandle(std::move(object));
    // Set on success as well, since the handle alone does not tell a caller whether the object was
    // already there.
    if (handle)
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// Clears the last error so that a stale ERROR_ALREADY_EXISTS is not taken for this object's.
HANDLE InsertUnnamed(std::shared_ptr<Waitable> object)
{
    HANDLE handle = InsertHandle(std::move(object));
    if (handle)
        SetLastError(ERROR_SUCCESS);
    return handle;
}

// A handle of another kind fails the cast and is reported like an unknown one. The returned
// reference keeps the object alive during the call even if another thread closes the handle.
template <typename T> std::shared_ptr<T> ObjectFromHandle(HANDLE handle)
{
    auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

} // namespace

} // namespace platform::win

using namespace platform::win;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    if (HasName(name)) {
        NamedObjectInit init { NamedKind::Event };
        init.manualReset = manualReset != FALSE;
        init.initialState = initialState != FALSE;
        return InsertNamed(name, init, true);
    }
    return InsertUnnamed(std::make_shared<LocalEvent>(manualReset != FALSE, initialState != FALSE));
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name)
{
    if (!HasName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return InsertNamed(name, NamedObjectInit { NamedKind::Event }, false);
}

BOOL EventModify(HANDLE handle, DWORD function)
{
    if (function != EVENT_SET && function != EVENT_RESET && function != EVENT_PULSE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<EventObject> event = ObjectFromHandle<EventObject>(handle);
    if (!event)
        return FALSE;
    if (function == EVENT_SET)
        event->Set();
    else if (function == EVENT_RESET)
        event->Reset();
    else
        event->Pulse();
    return TRUE;
}

BOOL SetEvent(HANDLE handle) { return EventModify(handle, EVENT_SET); }
BOOL ResetEvent(HANDLE handle) { return EventModify(handle, EVENT_RESET); }
BOOL PulseEvent(HANDLE handle) { return EventModify(handle, EVENT_PULSE); }

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    if (HasName(name)) {
        NamedObjectInit init { NamedKind::Mutex };
        init.initialOwner = initialOwner != FALSE;
        return InsertNamed(name, init, true);
    }
    auto mutex = std::make_shared<LocalMutex>();
    if (initialOwner) {
        // Acquire expects WaitLock() to be held. Taking the mutex before it has a handle means no
        // other thread can get in first.
        std::lock_guard lock(WaitLock());
        mutex->Acquire();
    }
    return InsertUnnamed(std::move(mutex));
}

BOOL ReleaseMutex(HANDLE handle)
{
    std::shared_ptr<MutexObject> mutex = ObjectFromHandle<MutexObject>(handle);
    if (!mutex)
        return FALSE;
    if (DWORD error = mutex->Release(); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name)
{
    // Checked before the name, so named and unnamed semaphores obey the same range.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (HasName(name)) {
        NamedObjectInit init { NamedKind::Semaphore };
        init.initialCount = initialCount;
        init.maximumCount = maximumCount;
        return InsertNamed(name, init, true);
    }
    return InsertUnnamed(std::make_shared<LocalSemaphore>(initialCount, maximumCount));
}

BOOL ReleaseSemaphore(HANDLE handle, LONG releaseCount, LPLONG previousCount)
{
    // The overflow test in Release relies on a positive count.
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<SemaphoreObject> semaphore = ObjectFromHandle<SemaphoreObject>(handle);
    if (!semaphore)
        return FALSE;
    if (DWORD error = semaphore->Release(releaseCount, previousCount); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// Critical sections: the owner fields are touched by the owner only once it holds the lock
// word, so only the lock word needs atomic care; a foreign reader of OwnerThread never sees its
// own id unless it wrote it.
void InitializeCriticalSection(LPCRITICAL_SECTION section) { *section = CRITICAL_SECTION {}; }

// The section owns nothing outside its struct, so a reset is enough; no thread may be holding it
// or waiting for it.
void DeleteCriticalSection(LPCRITICAL_SECTION section) { *section = CRITICAL_SECTION {}; }

// LockWord is 0 when free, 1 when held, and 2 when held with possible sleepers. Re-entry by the
// owner touches only the recursion count.
void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    DWORD me = GetCurrentThreadId();
    if (__atomic_load_n(&section->OwnerThread, __ATOMIC_RELAXED) == me) {
        ++section->RecursionCount;
        return;
    }
    SuspensionCheckPoint();
    std::uint32_t state = 0;
    if (!__atomic_compare_exchange_n(
            &section->LockWord, &state, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        __atomic_add_fetch(&section->dwContentions, 1u, __ATOMIC_RELAXED);
        // Writing 2 tells the owner to wake someone on leaving. If the exchange returns 0, the
        // lock was freed meanwhile and is now ours.
        if (state != 2)
            state = __atomic_exchange_n(&section->LockWord, 2u, __ATOMIC_ACQUIRE);
        while (state != 0) {
            FutexWait(&section->LockWord, 2, -1, false);
            // Takes the lock as 2, not 1, because other threads may still be asleep; at worst this
            // costs one needless wake later.
            state = __atomic_exchange_n(&section->LockWord, 2u, __ATOMIC_ACQUIRE);
        }
    }
    __atomic_store_n(&section->OwnerThread, me, __ATOMIC_RELAXED);
    section->RecursionCount = 1;
}

// Never sleeps and never marks the word as contended, so a failed try leaves the section
// unchanged.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    DWORD me = GetCurrentThreadId();
    if (__atomic_load_n(&section->OwnerThread, __ATOMIC_RELAXED) == me) {
        ++section->RecursionCount;
        return TRUE;
    }
    std::uint32_t state = 0;
    if (!__atomic_compare_exchange_n(
            &section->LockWord, &state, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return FALSE;
    __atomic_store_n(&section->OwnerThread, me, __ATOMIC_RELAXED);
    section->RecursionCount = 1;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    if (__atomic_load_n(&section->OwnerThread, __ATOMIC_RELAXED) != GetCurrentThreadId())
        return;
    if (--section->RecursionCount > 0)
        return;
    // Must come before the word is freed: afterwards it could wipe out the id of the next owner.
    __atomic_store_n(&section->OwnerThread, 0u, __ATOMIC_RELAXED);
    // The release order hands this thread's writes to the next one to acquire. An old value of 1
    // means nobody slept, so the wake is skipped.
    if (__atomic_exchange_n(&section->LockWord, 0u, __ATOMIC_RELEASE) == 2)
        FutexWake(&section->LockWord, false, false);
}
