// The port layer's thin reach into the kernel: events, mutexes, threads and the process heap.
// Every result is the platform's own, passed through, except where the table of each function
// says otherwise. Any thread may call them.
#pragma once

#include "platform/win/Windows.h"

#include <cstddef>

// An unnamed manual-reset event, not signalled; null on failure.
HANDLE kjava_os_createEvent();
// 0 when the object was signalled within `timeoutMs` (INFINITE allowed), 1 on time-out or failure.
int kjava_os_waitEvent(HANDLE handle, DWORD timeoutMs);
BOOL kjava_os_closeHandle(HANDLE handle);
BOOL kjava_os_setEvent(HANDLE handle);
BOOL kjava_os_resetEvent(HANDLE handle);

void* kjava_os_malloc(size_t sizeBytes);
void kjava_os_free(void* pointer);

// An unnamed mutex, not owned; null on failure.
HANDLE kjava_os_createMutex();
// Waits without a limit; 0.
int kjava_os_lockMutex(HANDLE handle);
// 0.
int kjava_os_unlockMutex(HANDLE handle);

// A thread created suspended with `stackSizeBytes` (0 = the default), then given `priority`
// (the priority call is made even when the creation failed). Null on failure.
HANDLE kjava_os_createThread(
    LPTHREAD_START_ROUTINE entry, LPVOID argument, int priority, DWORD stackSizeBytes);
DWORD kjava_os_resumeThread(HANDLE handle);
