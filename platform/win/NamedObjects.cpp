// Named kernel objects over the record files of PosixNamedObjects.cpp (see the header for the
// scheme): the three kinds' rules, each change made under the record's lock. A mutex owner is
// recorded as process id, process start time and thread id, so that a dead owner, or a pid
// reused by a new process, reads as abandoned.
#include "platform/win/NamedObjects.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/PosixNamedObjects.h"
#include "platform/win/PosixProcessAlive.h"
#include "platform/win/PosixSync.h"
#include "platform/win/SyncObjects.h"
#include "platform/win/Threads.h"

#include <mutex>
#include <utility>

namespace platform::win {

namespace {

// What all three kinds share: the hold, the state lock, the identity and the wake word.
template <typename Base> class Named : public Base {
public:
    // The hold must not be null, since the other members use it unchecked. It is owned here, so
    // the name stays held as long as this object lives.
    explicit Named(std::unique_ptr<posix_named::RecordHold> hold)
        : m_hold(std::move(hold))
    {
    }
    bool IsShared() const override { return true; }
    void LockState() override { m_hold->Lock(); }
    void UnlockState() override { m_hold->Unlock(); }
    std::uint64_t IdentityKey() const override { return m_hold->Key(); }
    std::uint32_t* WakeWord() override { return m_hold->WakeWord(); }

protected:
    // This is memory that other processes change too, so a use of it belongs between LockState and
    // UnlockState, or their direct m_hold equivalents.
    posix_named::RecordState& Record() const { return m_hold->State(); }
    // Tells every waiter of the device (and of this process) that the state changed.
    void Announce()
    {
        FutexBump(m_hold->WakeWord(), true);
        NotifyWaiters();
    }
    std::unique_ptr<posix_named::RecordHold> m_hold;
};

class NamedEvent final : public Named<EventObject> {
public:
    using Named::Named;

    // Like Acquire, this takes no lock itself. The caller keeps the record locked across the test
    // and the Acquire that follows, or two processes could both consume one signal.
    bool IsSignaled() override { return Record().signaled != 0; }
    bool Acquire() override
    {
        // An auto-reset event is used up by the wait it satisfies, while a manual-reset one stays
        // set until Reset. The result says whether the object was abandoned, which an event cannot
        // be.
        if (!Record().manualReset)
            Record().signaled = 0;
        return false;
    }
    void Set() override { Store(1); }
    void Reset() override { Store(0); }
    void Pulse() override
    {
        {
            // The lock order is WaitLock, then the record, as in NamedMutex::Release; taking them
            // the other way round in one place could deadlock. The flag is cleared after the waits
            // are released, so the event ends unsignaled even when nothing waited.
            std::lock_guard lock(WaitLock());
            ReleaseWaitsForPulseLocked(*this, Record().manualReset != 0);
            m_hold->Lock();
            Record().signaled = 0;
            m_hold->Unlock();
        }
        NotifyWaiters();
    }

private:
    void Store(std::uint32_t signaled)
    {
        m_hold->Lock();
        Record().signaled = signaled;
        m_hold->Unlock();
        // Clearing an event can satisfy no wait, so only a set wakes sleepers, and it does so
        // after the record lock is dropped.
        if (signaled)
            Announce();
    }
};

class NamedMutex final : public Named<MutexObject> {
public:
    using Named::Named;

    bool IsSignaled() override
    {
        posix_named::RecordState& r = Record();
        // Only owners in other processes are probed, because a thread of this process that ends is
        // handled by AbandonIfOwnedBy. Clearing a dead owner means that this test can write to the
        // record, so it needs the record lock as much as Acquire does.
        if (r.ownerPid != 0 && r.ownerPid != KernelProcessId()
            && !ProcessAlive(r.ownerPid, r.ownerStartTime)) {
            r.ownerPid = r.ownerTid = 0;
            r.recursion = 0;
            r.abandoned = 1;
        }
        // A mutex the caller already owns counts as signaled, so a recursive wait succeeds at once
        // instead of blocking on itself.
        return r.ownerPid == 0 || OwnedByCaller();
    }
    bool Acquire() override
    {
        posix_named::RecordState& r = Record();
        if (OwnedByCaller()) {
            // Three acquires by one thread bring this to 3 and need three Releases. The ownership
            // was noted at the first one, so it is not noted again.
            ++r.recursion;
            return false;
        }
        TakeOwnership(r);
        // The caller must hold WaitLock here, as Release and OpenNamedObject do around their own
        // bookkeeping calls.
        NoteMutexOwnedLocked(shared_from_this());
        // Abandonment is reported once: the first new owner gets true, and clearing the flag makes
        // the mutex ordinary for the owners after it.
        bool abandoned = r.abandoned != 0;
        r.abandoned = 0;
        return abandoned;
    }

    DWORD Release() override
    {
        // Declared outside the locked block so that the references it receives are dropped after
        // WaitLock is released and after Announce has used this object.
        std::vector<std::shared_ptr<MutexObject>> released;
        {
            std::lock_guard lock(WaitLock());
            m_hold->Lock();
            posix_named::RecordState& r = Record();
            if (!OwnedByCaller()) {
                m_hold->Unlock();
                return ERROR_NOT_OWNER;
            }
            // Only the outermost Release frees the mutex. Inner ones lower the count and return
            // without waking anybody, since the mutex is still owned.
            bool freed = --r.recursion == 0;
            if (freed)
                r.ownerPid = r.ownerTid = 0;
            m_hold->Unlock();
            if (!freed)
                return ERROR_SUCCESS;
            released = NoteMutexReleasedLocked(*this);
        }
        Announce();
        return ERROR_SUCCESS;
    }

    void AbandonIfOwnedBy(DWORD threadId) override
    {
        // Owner, count and flag change under one hold of the lock, so no other process can see a
        // mutex that is free but not yet marked abandoned.
        m_hold->Lock();
        posix_named::RecordState& r = Record();
        bool owned = r.ownerPid == KernelProcessId() && r.ownerTid == threadId;
        if (owned) {
            r.ownerPid = r.ownerTid = 0;
            r.recursion = 0;
            r.abandoned = 1;
        }
        m_hold->Unlock();
        if (owned)
            FutexBump(m_hold->WakeWord(), true); // the ending thread notifies this process
    }

    static void TakeOwnership(posix_named::RecordState& r)
    {
        // The record must be locked by the caller, or not yet shared, as the initial record in
        // OpenNamedObject is.
        r.ownerPid = KernelProcessId();
        r.ownerTid = GetCurrentThreadId();
        r.ownerStartTime = posix_named::SelfStartTime();
        r.recursion = 1;
    }

private:
    bool OwnedByCaller() const
    {
        const posix_named::RecordState& r = Record();
        return r.ownerPid == KernelProcessId() && r.ownerTid == GetCurrentThreadId();
    }
};

class NamedSemaphore final : public Named<SemaphoreObject> {
public:
    using Named::Named;

    bool IsSignaled() override { return Record().count > 0; }
    bool Acquire() override
    {
        --Record().count;
        return false;
    }
    DWORD Release(LONG count, LONG* previous) override
    {
        m_hold->Lock();
        posix_named::RecordState& r = Record();
        // Written as a subtraction because r.count + count could overflow near the top of LONG.
        // With a maximum of 10 and a count of 8, releasing 3 compares 8 > 7 and is refused with
        // the count and *previous untouched.
        if (r.count > r.maximum - count) {
            m_hold->Unlock();
            return ERROR_TOO_MANY_POSTS;
        }
        if (previous)
            *previous = r.count;
        r.count += count;
        m_hold->Unlock();
        Announce();
        return ERROR_SUCCESS;
    }
};

std::shared_ptr<Waitable> MakeObject(NamedKind kind, std::unique_ptr<posix_named::RecordHold> hold)
{
    // The kind must be the one the record was opened with, as each class reads only its own
    // fields. A value outside the enum gives nullptr.
    switch (kind) {
    case NamedKind::Event:
        return std::make_shared<NamedEvent>(std::move(hold));
    case NamedKind::Mutex:
        return std::make_shared<NamedMutex>(std::move(hold));
    case NamedKind::Semaphore:
        return std::make_shared<NamedSemaphore>(std::move(hold));
    }
    return nullptr;
}

} // namespace

std::shared_ptr<Waitable> OpenNamedObject(
    std::u16string_view name, const NamedObjectInit& init, bool create, bool& existed)
{
    existed = false;
    if (name.size() > static_cast<std::size_t>(MAX_PATH)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    posix_named::RecordState initial {};
    initial.manualReset = init.manualReset;
    initial.signaled = init.initialState;
    initial.count = init.initialCount;
    initial.maximum = init.maximumCount;
    const bool owned = init.kind == NamedKind::Mutex && init.initialOwner;
    // Ownership is written into the initial values, so a new record starts out owned, with no
    // moment in which another process could take it first.
    if (owned)
        NamedMutex::TakeOwnership(initial);

    posix_named::OpenResult opened = posix_named::OpenRecord(DeviceRunDir() + "/kobj", name,
        static_cast<std::uint32_t>(init.kind), create ? &initial : nullptr);
    switch (opened.outcome) {
    case posix_named::OpenOutcome::Opened:
        // The existing record keeps its own state: the initial values are ignored, and a caller
        // that asked for initial ownership does not get it.
        existed = true;
        return MakeObject(init.kind, std::move(opened.hold));
    case posix_named::OpenOutcome::Made:
        break;
    case posix_named::OpenOutcome::OtherKind:
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    case posix_named::OpenOutcome::Missing:
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    case posix_named::OpenOutcome::Failed:
        SetLastErrorFromErrno(opened.error);
        return nullptr;
    }
    std::shared_ptr<Waitable> object = MakeObject(init.kind, std::move(opened.hold));
    if (owned) {
        // The record already names this thread as owner; this adds the process's own note of it,
        // which Acquire would otherwise have made.
        std::lock_guard lock(WaitLock());
        NoteMutexOwnedLocked(std::static_pointer_cast<NamedMutex>(object));
    }
    return object;
}

} // namespace platform::win
