// posix_spawn, the reapers and /proc/self for Process.cpp.
#include "platform/win/PosixProcess.h"

#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// Starts child programs, follows each to its end and answers questions about this process itself.
// SpawnProcess starts the child, hands it to a detached thread running WaitForEnd and enters it in
// a table by pid, which FindSpawnedProcess reads. WaitForEnd publishes the exit code, reaps the
// child, removes the entry and wakes the waiters, in that order. Terminate may run on another
// thread meanwhile; the object's own lock settles which of the two comes first.
extern char** environ;

namespace platform::win {

namespace {

// Children not reaped yet, for OpenProcess.
struct Children {
    std::mutex lock;
    // Weak, so the table keeps no object alive; the reaper thread's copy does, until WaitForEnd
    // returns.
    std::map<int, std::weak_ptr<SpawnedProcess>> byPid;
};

Children& ChildTable() { return platform::win::Module<Children>(); }

class SpawnAttributes {
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&m_attributes);
        posix_spawn_file_actions_init(&m_actions);
    }
    ~SpawnAttributes()
    {
        posix_spawnattr_destroy(&m_attributes);
        posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    posix_spawnattr_t m_attributes;
    posix_spawn_file_actions_t m_actions;
};

// The pointers lead into `strings`, which must outlive the list and stay unchanged; the null at
// the end is how posix_spawn finds where the list stops.
std::vector<char*> PointerList(std::vector<std::string>& strings)
{
    std::vector<char*> list;
    for (std::string& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        bool replaced = false;
        for (const std::string& e : extra) {
            std::size_t eq = e.find('=');
            // The '=' is compared too: an extra "PATH=x" replaces "PATH=/bin" but leaves
            // "PATHEXT=y" alone. An extra without '=' replaces nothing, as no entry is longer than
            // npos.
            if (text.size() > eq && text.substr(0, eq + 1) == std::string_view(e).substr(0, eq + 1))
                replaced = true;
        }
        if (!replaced)
            env.emplace_back(text);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

} // namespace

DWORD SpawnedProcess::ExitCode() const
{
    if (!HasEnded())
        return STILL_ACTIVE;
    return m_exitCode; // written before m_ended was released
}

bool SpawnedProcess::Terminate(DWORD exitCode)
{
    std::lock_guard lock(m_lock);
    if (HasEnded())
        return false;
    // The first caller's code stays, however often the kill is repeated. It counts only if a
    // signal ends the child; one that exits by itself first reports its own code.
    if (!m_terminated) {
        m_terminated = true;
        m_terminateCode = exitCode;
    }
    ::kill(m_pid, SIGKILL);
    return true;
}

void SpawnedProcess::WaitForEnd()
{
    siginfo_t info {};
    int rc;
    do {
        // WNOWAIT leaves the child a zombie, so its pid cannot be given out again while Terminate
        // may still signal it.
        rc = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    {
        std::lock_guard lock(m_lock);
        // A normal exit gives its status, a kill through Terminate the code asked for there,
        // another signal 128 plus its number: SIGSEGV (11) gives 139.
        if (rc != 0) // reaped behind our back (SIGCHLD ignored): the code is lost
            m_exitCode = 0;
        else if (info.si_code == CLD_EXITED)
            m_exitCode = static_cast<DWORD>(info.si_status);
        else if (m_terminated)
            m_exitCode = m_terminateCode;
        else
            m_exitCode = 128 + static_cast<DWORD>(info.si_status);
        m_ended.store(true, std::memory_order_release);
    }
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    {
        Children& children = ChildTable();
        std::lock_guard lock(children.lock);
        children.byPid.erase(m_pid);
    }
    // Comes after m_ended is set, so a woken waiter finds the child ended.
    NotifyWaiters();
}

std::shared_ptr<SpawnedProcess> SpawnProcess(const SpawnRequest& request, int& error)
{
    SpawnAttributes spawn;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&spawn.m_attributes, &none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // Signals ignored here would stay ignored in the child across exec; SIGKILL and SIGSTOP are
    // left out because their action cannot be changed.
    posix_spawnattr_setsigdefault(&spawn.m_attributes, &all);
    posix_spawnattr_setflags(&spawn.m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // No handle inheritance: descriptors of files, sockets and named-object locks stay here
    posix_spawn_file_actions_addclosefrom_np(&spawn.m_actions, 3);

    std::vector<std::string> argvStrings = request.argv;
    std::vector<char*> argv = PointerList(argvStrings);
    std::vector<std::string> envStrings = ChildEnvironment(request.extraEnvironment);
    std::vector<char*> envp = PointerList(envStrings);

    Children& children = ChildTable();
    // Held across the spawn so that the reaper's erase cannot run before the insert
    std::lock_guard lock(children.lock);
    pid_t pid = -1;
    error = posix_spawn(&pid, request.programPath.c_str(), &spawn.m_actions, &spawn.m_attributes,
        argv.data(), envp.data());
    if (error != 0)
        return nullptr;
    auto process = std::make_shared<SpawnedProcess>(pid);
    try {
        std::thread([process] { process->WaitForEnd(); }).detach();
    } catch (const std::system_error&) {
        ::kill(pid, SIGKILL);
        // Without a reaper the child would stay a zombie, so it is killed and reaped here and the
        // start reported as failed.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        error = EAGAIN;
        return nullptr;
    }
    children.byPid[pid] = process;
    return process;
}

std::shared_ptr<SpawnedProcess> FindSpawnedProcess(int pid)
{
    Children& children = ChildTable();
    std::lock_guard lock(children.lock);
    auto it = children.byPid.find(pid);
    return it == children.byPid.end() ? nullptr : it->second.lock();
}

DWORD CheckProgramFile(const std::string& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return Win32ErrorFromErrno(errno);
        // Which part is missing: the program, or a directory on the way to it
        std::string parent = std::filesystem::path(path).parent_path().string();
        struct stat dir { };
        bool parentIsDir = ::stat(parent.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode);
        return parentIsDir ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

std::vector<std::string> OwnArgv()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> argv;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        // An empty argument is kept: "a\0\0b\0" gives "a", "" and "b".
        argv.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return argv;
}

std::string OwnExecutablePath()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

void ExitNow(int code)
{
    // _exit runs no exit handlers and flushes no stdio, so buffered output is written first. The
    // mask keeps the low byte, so 256 ends as 0.
    std::fflush(nullptr);
    ::_exit(code & 0xFF);
}

} // namespace platform::win
