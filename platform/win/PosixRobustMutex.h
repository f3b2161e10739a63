// A mutex that lives in memory several processes map (a run/ file of the device) and that a
// process dying while it holds it cannot wedge: the next locker takes it over, told so, and the
// mutex goes on working. Named objects' records, the window directory and the screen file keep
// one each. The type is plain storage of a pinned size, so it sits inside their shared records.
#pragma once

#include <cstdint>

namespace platform::win {

enum class RobustLock {
    Acquired,
    AcquiredFromDeadOwner, // the holder died holding it: what it guards may be half changed
    TimedOut,
    Failed,
};

class alignas(8) RobustSharedMutex {
public:
    enum class Kind { Plain, Recursive };

    // Makes the mutex in place; no process may use it meanwhile (its file is being made).
    void Init(Kind kind = Kind::Plain);
    // Waits at most `timeoutMs` (negative: no limit). A dead holder's lock is marked consistent
    // again before this returns. Failed gives the pthread error in `error`.
    RobustLock Lock(std::int64_t timeoutMs = -1, int* error = nullptr);
    void Unlock();

private:
    unsigned char m_storage[40];
};
static_assert(sizeof(RobustSharedMutex) == 40);

} // namespace platform::win
