// The port layer's OS wrappers over the kernel layer; each is one call, its result passed on.
#include "wbx/src/kjava/kjava_os.h"

#include <cstdlib>

// Manual-reset and initially unsignalled: once set, it releases every waiter until
// kjava_os_resetEvent is called.
HANDLE kjava_os_createEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// A time-out and a failed wait both give 1, so the caller cannot tell them apart.
int kjava_os_waitEvent(HANDLE handle, DWORD timeoutMs)
{
    return WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0 ? 0 : 1;
}

BOOL kjava_os_closeHandle(HANDLE handle) { return CloseHandle(handle); }

BOOL kjava_os_setEvent(HANDLE handle) { return SetEvent(handle); }

BOOL kjava_os_resetEvent(HANDLE handle) { return ResetEvent(handle); }

void* kjava_os_malloc(size_t sizeBytes) { return std::malloc(sizeBytes); }

void kjava_os_free(void* pointer) { std::free(pointer); }

// Created unowned. The owning thread may lock it again, but must then unlock it once for each
// lock.
HANDLE kjava_os_createMutex() { return CreateMutexW(nullptr, FALSE, nullptr); }

int kjava_os_lockMutex(HANDLE handle)
{
    WaitForSingleObject(handle, INFINITE);
    return 0;
}

int kjava_os_unlockMutex(HANDLE handle)
{
    ReleaseMutex(handle);
    return 0;
}

HANDLE kjava_os_createThread(
    LPTHREAD_START_ROUTINE entry, LPVOID argument, int priority, DWORD stackSizeBytes)
{
    // The thread starts suspended, so its priority is set before it runs any code; the entry runs
    // only after kjava_os_resumeThread.
    HANDLE thread
        = CreateThread(nullptr, stackSizeBytes, entry, argument, CREATE_SUSPENDED, nullptr);
    SetThreadPriority(thread, priority);
    return thread;
}

DWORD kjava_os_resumeThread(HANDLE handle) { return ResumeThread(handle); }
