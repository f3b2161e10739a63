// The named mutex "MivrelPushRegistry" that every writer of the push registry holds, in every
// process, so that a check and the write it decides on are one step. Re-entrant on its thread
// (an operation may call another); never held while waiting on anything else.
#pragma once

#include "platform/win/Types.h"

class PushRegistryLock {
public:
    PushRegistryLock();
    ~PushRegistryLock();
    PushRegistryLock(const PushRegistryLock&) = delete;
    PushRegistryLock& operator=(const PushRegistryLock&) = delete;

private:
    HANDLE m_mutex = nullptr;
    bool m_held = false;
};
