// Threads of the handset's kernel over pthreads: creation (suspended or not), exit codes,
// suspension, priorities, ids, sleeping, thread-local slots and call stacks.
//
// Suspension is cooperative, because stopping another pthread at an arbitrary instruction is
// unsafe (it may hold the allocator's lock): SuspendThread records the count and returns at
// once; the target parks at its next kernel-layer call that can block (a wait, Sleep,
// EnterCriticalSection, SuspendThread of itself) or at SuspensionCheckPoint(), and a wait it is
// blocked in takes nothing while it is suspended. A thread created suspended has not run a
// single instruction of its routine until ResumeThread. TerminateThread is cooperative the same
// way: the target stops for good at that point, without unwinding, and only then is its handle
// signalled and its mutexes abandoned.
#pragma once

#include "platform/win/Types.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD MAXIMUM_SUSPEND_COUNT = 127;

// Priorities of the handset: 0 is the highest, 3 normal, 7 idle. CeSetThreadPriority takes the
// full range 0..255, of which 248..255 are these eight.
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 0;
constexpr int THREAD_PRIORITY_HIGHEST = 1;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 2;
constexpr int THREAD_PRIORITY_NORMAL = 3;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = 4;
constexpr int THREAD_PRIORITY_LOWEST = 5;
constexpr int THREAD_PRIORITY_ABOVE_IDLE = 6;
constexpr int THREAD_PRIORITY_IDLE = 7;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

constexpr DWORD TLS_MINIMUM_AVAILABLE = 64;
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFFu;

// GetThreadCallStack: with STACKSNAP_EXTENDED_INFO the frames are CallSnapshotEx records, else
// CallSnapshot. The return address is an offset into its module (this build's addresses do not
// fit 32 bits; addr2line takes the offset); the other words are 0.
constexpr DWORD STACKSNAP_EXTENDED_INFO = 2;
constexpr DWORD STACKSNAP_RETURN_FRAMES_ON_ERROR = 4;
struct CallSnapshot {
    DWORD dwReturnAddr;
};
struct CallSnapshotEx {
    DWORD dwReturnAddr;
    DWORD dwFramePtr;
    DWORD dwCurProc;
    DWORD dwParams[4];
};
static_assert(sizeof(CallSnapshotEx) == 28);

// The stack reservation is raised to a floor that Linux and the sanitizers need (a handset
// thread asks for as little as 4096 bytes); 0 takes the default. The handle is signalled when
// the thread ends.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
    LPTHREAD_START_ROUTINE startAddress, LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// Unwinds the calling thread's stack as pthread_exit does (destructors run; a catch (...) on the
// way must rethrow).
[[noreturn]] void ExitThread(DWORD exitCode);
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Previous suspend count, or 0xFFFFFFFF on failure.
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);
// Recorded and reported; the Linux scheduler is not told.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL CeSetThreadPriority(HANDLE thread, int priority);
int CeGetThreadPriority(HANDLE thread);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Sleep(0) gives the processor to another ready thread.
void Sleep(DWORD milliseconds);

DWORD TlsAlloc();
// The slot's value is gone for every thread: a later TlsAlloc of the same index starts at null.
BOOL TlsFree(DWORD index);
// Null with the last error ERROR_SUCCESS for a slot never set by this thread.
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);

// Frames of the calling thread only (another thread's stack cannot be read safely: 0 with
// ERROR_NOT_SUPPORTED); the first frame is the return address into the caller.
ULONG GetThreadCallStack(HANDLE thread, ULONG maxFrames, LPVOID frames, DWORD flags, DWORD skip);

namespace platform::win {

class MutexObject;
class Waitable;

// Parks the calling thread while it is suspended; a long computation that calls no blocking
// kernel function calls this now and then so that SuspendThread takes hold.
void SuspensionCheckPoint();

// For the wait engine, with WaitLock() held: whether the calling thread must park, and the park
// itself (which does not return for a terminated thread).
bool ParkPendingLocked();
void ParkWhileSuspendedLocked(std::unique_lock<std::mutex>& waitLock);
// The object behind the pseudo-handle of the calling thread.
std::shared_ptr<Waitable> CurrentThreadWaitable();

// For mutexes, with WaitLock() held: the calling thread now owns, or no longer owns, `mutex`;
// it is abandoned if the thread ends first. Releasing gives back the thread's references, to be
// dropped once WaitLock() is free.
void NoteMutexOwnedLocked(std::shared_ptr<MutexObject> mutex);
std::vector<std::shared_ptr<MutexObject>> NoteMutexReleasedLocked(const MutexObject& mutex);

} // namespace platform::win
