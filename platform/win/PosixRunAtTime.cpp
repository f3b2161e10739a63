// Linux side of the run-at-time service; see PosixRunAtTime.h.
#include "platform/win/PosixRunAtTime.h"

#include "platform/win/PosixFd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

// Keeps a table of programs with due times on disk and runs the background process that waits for
// them. TableLock has to be held around a ReadTable and the WriteTable that follows it;
// StartSchedulerUnlessRunning then makes sure a scheduler exists. The scheduler calls Begin, then
// Watch, then Sleep as often as it needs. A lock on the alive file shows that one runs, and it
// passes from starter to scheduler on an open descriptor, without a gap.
extern char** environ;

namespace platform::win::posix_runat {

namespace {

constexpr int kHandedLockFd = 3;

void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// Waits until the lock is free; on failure m_fd is -1 and nothing is held. The lock is on a file
// of its own because WriteTable replaces the table by rename, and a lock on the old file would not
// stop someone who opens the new one.
TableLock::TableLock(const std::string& tablePath, bool create)
{
    const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    m_fd = RetryOnEintr([&] { return ::open((tablePath + ".lock").c_str(), flags, 0600); });
    if (m_fd >= 0 && LockRetrying(m_fd, LOCK_EX) != 0)
        CloseFd(m_fd);
}

TableLock::~TableLock() { CloseFd(m_fd); }

int ReadTable(const std::string& path, std::vector<Entry>& entries)
{
    entries.clear();
    std::ifstream in(path);
    if (!in)
        return errno == ENOENT ? 0 : errno;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size())
            continue;
        char* end = nullptr;
        errno = 0;
        const long long due = std::strtoll(line.c_str(), &end, 10);
        // strtoll must stop exactly at the tab: "1700\tprog" is taken with due 1700, "17x\tprog"
        // is skipped. A skipped line is lost once these entries are written back.
        if (errno != 0 || end != line.c_str() + tab)
            continue;
        entries.push_back({ static_cast<std::int64_t>(due), line.substr(tab + 1) });
    }
    return 0;
}

int WriteTable(const std::string& path, const std::vector<Entry>& entries)
{
    std::ostringstream text;
    for (const Entry& entry : entries)
        text << entry.dueMs << '\t' << entry.program << '\n';
    const std::string body = text.str();
    // The name is fixed, so two writers at once would spoil each other's file; hence the need for
    // TableLock.
    const std::string temporary = path + ".new";
    UniqueFd fd(RetryOnEintr(
        [&] { return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }));
    if (!fd)
        return errno;
    std::size_t done = 0;
    while (done < body.size()) {
        const ssize_t n = RetryOnEintr(
            [&] { return ::write(fd.Get(), body.data() + done, body.size() - done); });
        if (n < 0)
            return errno;
        done += static_cast<std::size_t>(n);
    }
    // The contents must reach the disk before the rename, or a power cut could leave the table's
    // name on an incomplete file.
    if (::fsync(fd.Get()) != 0)
        return errno;
    fd.Reset();
    return ::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

std::int64_t NowMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int StartSchedulerUnlessRunning(
    const std::string& program, const std::string& aliveLockPath, const std::string& deviceRoot)
{
    UniqueFd alive(RetryOnEintr(
        [&] { return ::open(aliveLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }));
    if (!alive)
        return errno;
    if (::flock(alive.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? 0 : errno; // a scheduler runs and sees the table change

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 lacks close-on-exec and survives into the scheduler. Both descriptors
    // share one flock, so it stays locked when this function closes its own.
    posix_spawn_file_actions_adddup2(&actions, alive.Get(), kHandedLockFd);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "MIVREL_DEVICE=", 14) != 0
            && std::strncmp(*e, "MIVREL_SCHEDULER_LOCK_FD=", 25) != 0)
            environment.emplace_back(*e);
    environment.push_back("MIVREL_DEVICE=" + deviceRoot);
    environment.push_back("MIVREL_SCHEDULER_LOCK_FD=" + std::to_string(kHandedLockFd));
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string argv0 = program;
    char* argv[] = { argv0.data(), nullptr };
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return error;
    // The scheduler leaves its first process at once; what runs on holds the lock.
    int status = 0;
    RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ECHILD;
    return 0;
}

SchedulerProcess::~SchedulerProcess()
{
    CloseFd(m_timer);
    CloseFd(m_inotify);
    CloseFd(m_alive);
}

bool SchedulerProcess::Begin(const std::string& aliveLockPath)
{
    const char* handed = std::getenv("MIVREL_SCHEDULER_LOCK_FD");
    if (handed && std::atoi(handed) == kHandedLockFd) {
        // The lock is already held through this descriptor. It gets close-on-exec and the variable
        // goes, so programs started later inherit neither.
        m_alive = kHandedLockFd;
        ::fcntl(m_alive, F_SETFD, FD_CLOEXEC);
        ::unsetenv("MIVREL_SCHEDULER_LOCK_FD");
    } else {
        m_alive = RetryOnEintr(
            [&] { return ::open(aliveLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); });
        if (m_alive < 0 || ::flock(m_alive, LOCK_EX | LOCK_NB) != 0)
            return false;
    }
    // The flock belongs to the open file, which parent and child share, so the parent's exit does
    // not release it while the child has it open.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child > 0)
        ::_exit(0);
    ::setsid();
    ::signal(SIGHUP, SIG_IGN);
    // It outlives its starter: holding the starter's output open would keep a reader of that
    // output waiting for it.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(null, fd);
        ::close(null);
    }
    return true;
}

bool SchedulerProcess::Watch(const std::string& deviceRoot)
{
    // Nonblocking, since Sleep reads both descriptors without checking which of them is ready.
    m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    m_timer = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_inotify < 0 || m_timer < 0)
        return false;
    return ::inotify_add_watch(m_inotify, deviceRoot.c_str(),
               IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF)
        >= 0;
}

bool SchedulerProcess::Sleep(std::optional<std::int64_t> dueMs)
{
    // Left at zero, the spec disarms the timer and the directory watch is what ends the sleep. A
    // due time of 1500 ms becomes 1 s and 500,000,000 ns.
    itimerspec spec {};
    if (dueMs) {
        // A time already past still arms the timer: 0 would disarm it.
        const std::int64_t ms = std::max<std::int64_t>(*dueMs, 1);
        spec.it_value.tv_sec = static_cast<time_t>(ms / 1000);
        spec.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    }
    ::timerfd_settime(m_timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr);
    pollfd fds[2] = { { m_inotify, POLLIN, 0 }, { m_timer, POLLIN, 0 } };
    if (RetryOnEintr([&] { return ::poll(fds, 2, -1); }) < 0)
        return false;
    std::uint64_t expirations = 0;
    (void)::read(m_timer, &expirations, sizeof expirations); // ECANCELED after a clock change
    alignas(inotify_event) char buffer[4096];
    // Reads until the queue is empty, or old events would end the next sleep at once.
    for (;;) {
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The watched directory was deleted or moved, or the watch is gone, so later table
            // changes could go unseen; false reports that.
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                return false;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return true;
}

// From here on StartSchedulerUnlessRunning can start another scheduler, though this process still
// runs.
void SchedulerProcess::ReleaseAlive() { CloseFd(m_alive); }

} // namespace platform::win::posix_runat
