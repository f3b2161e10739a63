// The push registry's cross-process lock; see PushRegistryLock.h.
#include "qzc/src/PushRegistryLock.h"

#include "platform/win/Handles.h"
#include "platform/win/Sync.h"

PushRegistryLock::PushRegistryLock()
    : m_mutex(CreateMutexW(nullptr, FALSE, u"MivrelPushRegistry"))
{
    // A lock left by a process that died is taken over as it is: each write is whole.
    if (m_mutex) {
        const DWORD wait = WaitForSingleObject(m_mutex, INFINITE);
        m_held = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED_0;
    }
}

PushRegistryLock::~PushRegistryLock()
{
    if (m_held)
        ReleaseMutex(m_mutex);
    if (m_mutex)
        CloseHandle(m_mutex);
}
