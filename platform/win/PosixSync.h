// The Linux side of threads and waits: futex words, thread and process ids, pthread creation
// and stack walks. Used by Sync.cpp, Threads.cpp and NamedObjects.cpp, and by the window layer's
// per-thread state for its end; nothing here sets the last error. The liveness of another process
// is PosixProcessAlive.h's.
#pragma once

#include "platform/win/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::win {

// Futex wait on `word` while it holds `expected`, at most `timeoutMs` (negative: no limit).
// `shared`: the word lives in memory mapped by several processes.
void FutexWait(std::uint32_t* word, std::uint32_t expected, std::int64_t timeoutMs, bool shared);
void FutexWake(std::uint32_t* word, bool all, bool shared);
// Adds one to the word and wakes everyone sleeping on it.
void FutexBump(std::uint32_t* word, bool shared);

DWORD KernelThreadId();
DWORD KernelProcessId();

// Starts a detached pthread running entry(arg) on a stack of `stackBytes` (0: the default).
// Returns 0 or the errno of the failure.
int StartPosixThread(std::size_t stackBytes, void* (*entry)(void*), void* arg);
// The smallest stack a thread of ours gets, whatever the caller asked for.
std::size_t MinimumThreadStackBytes();
// The calling thread never runs again (a terminated thread); signals still reach it.
[[noreturn]] void ParkThreadForever();
void YieldThread();
// Ends the calling thread, unwinding its stack.
[[noreturn]] void ExitPosixThread();

// A value of each thread handed to `hook` when the thread ends (it returns from its start
// routine or calls ExitPosixThread), after its thread_local objects are destroyed. The exit of
// the process hands over none: the thread that calls exit() runs on through the static
// destructors and exit handlers, and its value stays set. Lives as long as the process.
class ThreadEndHook {
public:
    explicit ThreadEndHook(void (*hook)(void* value));
    // For the calling thread; nullptr hands nothing over.
    void Set(void* value);

private:
    unsigned m_key;
};

// Return addresses of the calling thread, the innermost first, skipping `skip` frames above
// the caller of this function. Each is given as an offset into its module (the executable or
// a shared library), which fits 32 bits and is what addr2line takes; 0 when unknown.
std::size_t CaptureCallStack(std::uint32_t* offsets, std::size_t maxFrames, std::size_t skip);

} // namespace platform::win
