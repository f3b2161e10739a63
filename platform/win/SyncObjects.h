// The kinds of waitable kernel object behind event, mutex and semaphore handles, as the wait
// engine, the threads and the named objects see them. An object's state is guarded by
// WaitLock() (objects of this process) or by its own LockState() (named objects, whose state
// lives in shared memory); the wait engine holds both while it tests and takes.
#pragma once

#include "platform/win/Handles.h"

#include <memory>

namespace platform::win {

class EventObject : public Waitable {
public:
    EventObject()
        : Waitable(ObjectKind::Event)
    {
    }
    virtual void Set() = 0;
    virtual void Reset() = 0;
    // Releases the waits that wait for this event now (all of them for a manual-reset event,
    // one for an auto-reset event) and leaves it reset.
    virtual void Pulse() = 0;
};

class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
public:
    MutexObject()
        : Waitable(ObjectKind::Mutex)
    {
    }
    // ERROR_SUCCESS, or ERROR_NOT_OWNER when the calling thread does not own the mutex.
    virtual DWORD Release() = 0;
    // Thread `threadId` of this process ends: a mutex it owns becomes free and abandoned. Called
    // with WaitLock() held.
    virtual void AbandonIfOwnedBy(DWORD threadId) = 0;
};

class SemaphoreObject : public Waitable {
public:
    SemaphoreObject()
        : Waitable(ObjectKind::Semaphore)
    {
    }
    // ERROR_SUCCESS, or ERROR_TOO_MANY_POSTS when the count would pass the maximum.
    virtual DWORD Release(LONG count, LONG* previous) = 0;
};

// Ends, with WAIT_OBJECT_0 + its index of `event`, the waits of this process that now wait
// for `event` in a wait-any: every one when `all`, else the oldest. WaitLock() held.
void ReleaseWaitsForPulseLocked(const Waitable& event, bool all);

// Sleeps `timeoutMs` (INFINITE: for ever) in the wait engine, so that a suspension parks the
// thread meanwhile.
void SleepInWaitEngine(DWORD timeoutMs);

} // namespace platform::win
