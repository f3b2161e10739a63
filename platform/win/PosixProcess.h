// What Process.cpp asks of Linux: spawning a program, watching it end, and this process's own
// argv and executable. Spawned processes are reaped by a thread each, waiting on that pid only.
#pragma once

#include "platform/win/Process.h"
#include "platform/win/Types.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::win {

// One child; the process and thread handles of CreateProcessW share it.
class SpawnedProcess {
public:
    explicit SpawnedProcess(int pid)
        : m_pid(pid)
    {
    }

    int Pid() const { return m_pid; }
    bool HasEnded() const { return m_ended.load(std::memory_order_acquire); }
    // STILL_ACTIVE until the child has ended.
    DWORD ExitCode() const;
    // Kills the child; false when it has already ended.
    bool Terminate(DWORD exitCode);

    // The reaper's part: waits for the end, records the code, reaps, wakes the waiters.
    void WaitForEnd();

private:
    const int m_pid;
    // Guards the kill against the reap: the pid is reaped only after m_ended is set under it, so
    // a kill never reaches a recycled pid.
    std::mutex m_lock;
    bool m_terminated = false;
    DWORD m_terminateCode = 0;
    DWORD m_exitCode = STILL_ACTIVE;
    std::atomic<bool> m_ended { false };
};

struct SpawnRequest {
    std::string programPath; // Linux path
    std::vector<std::string> argv;
    std::vector<std::string> extraEnvironment; // "NAME=value", replacing inherited ones
};

// The started child (its reaper already running), or nullptr with the errno in `error`.
std::shared_ptr<SpawnedProcess> SpawnProcess(const SpawnRequest& request, int& error);
// A child this process started that has not been reaped yet.
std::shared_ptr<SpawnedProcess> FindSpawnedProcess(int pid);

// 0 when `path` names a program that can be run, else a Win32 error.
DWORD CheckProgramFile(const std::string& path);
std::vector<std::string> OwnArgv();
std::string OwnExecutablePath();
[[noreturn]] void ExitNow(int code);

} // namespace platform::win
