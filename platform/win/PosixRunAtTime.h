// What the run-at-time service (RunAtTime.cpp) asks of Linux: its table file under a flock, the
// start of the scheduler process with its "alive" lock handed over, and the scheduler's sleep
// until a time or a change of the table (timerfd on the real-time clock, cancelled when the
// clock is set, and inotify on the device root).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::win::posix_runat {

struct Entry {
    std::int64_t dueMs = 0;
    std::string program; // handset path, UTF-8
};

// Holds the table's lock (a flock of path + ".lock") for its scope. The scheduler does not
// make the lock file: without it the device root is gone, or going.
class TableLock {
public:
    explicit TableLock(const std::string& tablePath, bool create = true);
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A missing table reads as empty; lines that do not parse are dropped. 0, or an errno.
int ReadTable(const std::string& path, std::vector<Entry>& entries);
// Replaces the table whole (a temporary file renamed over it). 0, or an errno.
int WriteTable(const std::string& path, const std::vector<Entry>& entries);

// The real-time clock, in milliseconds since 1970 UTC.
std::int64_t NowMs();

// Starts `program` (a Linux path) as the scheduler unless one holds `aliveLockPath`; the new
// process gets the lock as descriptor 3 and MIVREL_SCHEDULER_LOCK_FD=3. 0, or an errno.
int StartSchedulerUnlessRunning(
    const std::string& program, const std::string& aliveLockPath, const std::string& deviceRoot);

// The scheduler's side, in the order it runs them.
class SchedulerProcess {
public:
    SchedulerProcess() = default;
    ~SchedulerProcess();
    SchedulerProcess(const SchedulerProcess&) = delete;
    SchedulerProcess& operator=(const SchedulerProcess&) = delete;

    // Takes the alive lock (handed over, or flocked here) and leaves the starter (a child of a
    // fork carries on, in a session of its own); false when another scheduler holds the lock.
    bool Begin(const std::string& aliveLockPath);
    // Watches the device root; false when it cannot.
    bool Watch(const std::string& deviceRoot);
    // Sleeps until dueMs (none: until a change), the table changes or the clock is set. False
    // when the device root has gone.
    bool Sleep(std::optional<std::int64_t> dueMs);
    // Lets a new caller start another scheduler (called under the table's lock, before leaving).
    void ReleaseAlive();

private:
    int m_alive = -1;
    int m_inotify = -1;
    int m_timer = -1;
};

} // namespace platform::win::posix_runat
