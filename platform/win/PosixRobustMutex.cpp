// The robust process-shared pthread mutex behind RobustSharedMutex.
#include "platform/win/PosixRobustMutex.h"

#include <cerrno>
#include <pthread.h>
#include <time.h>

namespace platform::win {

// Runs a pthread mutex inside the fixed bytes of RobustSharedMutex, so that it can sit in memory
// shared between processes. Init must have finished before Lock or Unlock touches it. These two
// checks stop the build where a pthread_mutex_t would not match that storage.
static_assert(sizeof(pthread_mutex_t) == sizeof(RobustSharedMutex));
static_assert(alignof(pthread_mutex_t) <= alignof(RobustSharedMutex));

namespace {

pthread_mutex_t* AsMutex(unsigned char* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

timespec DeadlineAfter(std::int64_t timeoutMs)
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // With tv_nsec 800,000,000 and 1500 ms, ns is 1,300,000,000: one second comes from the
    // timeout, one is carried, and 300,000,000 ns are left.
    std::int64_t ns = std::int64_t(now.tv_nsec) + (timeoutMs % 1000) * 1'000'000;
    return { time_t(now.tv_sec + timeoutMs / 1000 + ns / 1'000'000'000), long(ns % 1'000'000'000) };
}

} // namespace

void RobustSharedMutex::Init(Kind kind)
{
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (kind == Kind::Recursive)
        ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    ::pthread_mutex_init(AsMutex(m_storage), &attr);
    ::pthread_mutexattr_destroy(&attr);
}

RobustLock RobustSharedMutex::Lock(std::int64_t timeoutMs, int* error)
{
    pthread_mutex_t* mutex = AsMutex(m_storage);
    int rc;
    if (timeoutMs < 0) {
        rc = ::pthread_mutex_lock(mutex);
    } else {
        timespec deadline = DeadlineAfter(timeoutMs);
        // The monotonic clock keeps a change of the wall clock from stretching or cutting the
        // wait.
        rc = ::pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    }
    switch (rc) {
    case 0:
        return RobustLock::Acquired;
    // The caller holds the lock here. Unlocked without being marked consistent, the mutex could
    // not be locked again.
    case EOWNERDEAD:
        ::pthread_mutex_consistent(mutex);
        return RobustLock::AcquiredFromDeadOwner;
    case ETIMEDOUT:
        return RobustLock::TimedOut;
    default:
        if (error)
            *error = rc;
        return RobustLock::Failed;
    }
}

void RobustSharedMutex::Unlock() { ::pthread_mutex_unlock(AsMutex(m_storage)); }

} // namespace platform::win
