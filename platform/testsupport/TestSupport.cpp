/*
 * Gives tests a throwaway device root and lets them run code in other processes: registered
 * functions in a fresh run of the test binary, a forked body, or an outside command. A child
 * function is registered by name, started with "--child=" and that name, and looked up by
 * RunChildFromCommandLine in the new process before its tests would run. A finished process is
 * reported in one form throughout: its own exit code, or 128 plus the signal that ended it.
 */
#include "platform/testsupport/TestSupport.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixFd.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::testsupport {

namespace {

using ChildTable = std::map<std::string, ChildMain>;
ChildTable& Children() { return platform::win::Module<ChildTable>(); }

// Roots alive in this process; the module resets run as the outermost one comes and goes.
int g_liveRoots = 0;

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// The pointers refer into args, which must outlive the result and stay unchanged; the null at the
// end is what exec expects.
std::vector<char*> Argv(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

bool RegisterChild(const char* name, ChildMain main)
{
    Children()[name] = std::move(main);
    return true;
}

// Called from main: runs the child named on the command line, if any.
bool RunChildFromCommandLine(int argc, char** argv, int& exitCode)
{
    if (argc < 2 || std::string_view(argv[1]).substr(0, 8) != "--child=")
        return false;
    std::string name = std::string(argv[1]).substr(8);
    auto it = Children().find(name);
    // An unknown name still counts as a child run: 200 is the exit code and the tests do not
    // start.
    if (it == Children().end()) {
        exitCode = 200;
        return true;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    exitCode = it->second(args);
    return true;
}

TestDeviceRoot::TestDeviceRoot()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/mivrel-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    // The variable reaches the processes started later through environ; the call below sets the
    // root in this one.
    setenv("MIVREL_DEVICE", m_path.c_str(), 1);
    platform::win::SetDeviceRootForTests(m_path);
    if (g_liveRoots++ == 0) {
        try {
            platform::win::RunTestResets();
        } catch (...) {
            // Refused: the next root is the test's boundary again.
            --g_liveRoots;
            // A constructor that throws gets no destructor call, so the directory is removed here.
            std::error_code ec;
            std::filesystem::remove_all(m_path, ec);
            throw;
        }
    }
}

TestDeviceRoot::~TestDeviceRoot()
{
    // The resets run first, while the handles are open and the directory exists; the files go
    // last.
    if (--g_liveRoots == 0)
        platform::win::RunTestResets();
    platform::win::CloseAllHandlesForTests();
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

ScopedEnvironment::ScopedEnvironment(
    const std::string& name, const std::optional<std::string>& value)
    : m_name(name)
{
    // getenv's text may change with the next setenv, so it is copied; m_had tells a variable that
    // was empty from one that was not set.
    if (const char* previous = std::getenv(name.c_str())) {
        m_had = true;
        m_previous = previous;
    }
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_had)
        setenv(m_name.c_str(), m_previous.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

std::string TestDeviceRoot::FsPath(const std::string& relative) const
{
    return relative.empty() ? m_path + "/fs" : m_path + "/fs/" + relative;
}

bool WriteRomOverlay(const TestDeviceRoot& root)
{
    const char* source = std::getenv("MIVREL_SOURCE_DIR");
    return source
        && RunCommand({ std::string(source) + "/scripts/device-overlay",
                          root.FsPath("Program Files/Mivrel/QZFS2_Rom.bin") })
               .exitCode
        == 0;
}

ChildProcess::ChildProcess(const std::string& name, const std::vector<std::string>& args)
{
    std::vector<std::string> all { SelfPath(), "--child=" + name };
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = Argv(all);
    pid_t pid = -1;
    if (posix_spawn(&pid, all[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("posix_spawn of the test child failed");
    m_pid = pid;
}

ChildProcess::~ChildProcess()
{
    if (!m_done && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Wait(std::chrono::seconds(10));
    }
}

int ChildProcess::Wait(std::chrono::milliseconds timeout)
{
    // A process can be reaped once; later calls return the stored status instead of asking about a
    // pid that may be in use again.
    if (m_done)
        return m_status;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_done = true;
            // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        if (r < 0 && errno != EINTR)
            return -1;
        // A timeout leaves the child running, so Wait can be called again; RunForked kills its
        // child instead.
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ChildProcess::Kill(int signal) { ::kill(m_pid, signal); }

int RunForked(const std::function<int()>& body, const std::string& stdoutPath,
    std::chrono::milliseconds timeout)
{
    // Text still buffered here would be copied by the fork and written by both processes.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // 201 means that the output could not be redirected, 202 that body threw.
        const int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 1) < 0)
            std::_Exit(201);
        int code = 202;
        try {
            code = body();
        } catch (...) {
        }
        // _Exit runs no exit handlers or static destructors in the forked copy and does not flush
        // stdio, hence the flush.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if ((r < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int RunChild(const std::string& name, const std::vector<std::string>& args)
{
    // Leaving the scope kills a child that outlasted Wait, so none is left behind.
    ChildProcess child(name, args);
    return child.Wait();
}

namespace {

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = platform::win::RetryOnEintr([&] { return ::read(fd, buffer, sizeof buffer); });
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Input and output are handled at the same time: a pipe holds a limited amount, and a child
// blocked on a full one would neither read on nor exit if the streams were served one after the
// other.
CommandResult Run(const std::vector<std::string>& argvIn, const std::string& input, bool errors)
{
    int inFds[2], outFds[2], errFds[2] = { -1, -1 };
    if (pipe2(inFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    platform::win::UniqueFd inRead(inFds[0]), inWrite(inFds[1]);
    if (pipe2(outFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    platform::win::UniqueFd outRead(outFds[0]), outWrite(outFds[1]);
    // Without errors the pair stays -1 and the child keeps this process's stderr.
    if (errors && pipe2(errFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    platform::win::UniqueFd errRead(errFds[0]), errWrite(errFds[1]);
    // dup2 clears close-on-exec on the child's 0, 1 and 2; every other end closes at its exec
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), 1);
    if (errors)
        posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), 2);
    std::vector<std::string> args = argvIn;
    std::vector<char*> argv = Argv(args);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies must go before reading: as long as a write end is open here, ReadAll
    // sees no end of file.
    inRead.Reset();
    outWrite.Reset();
    errWrite.Reset();
    CommandResult result;
    // Nothing was started, for example because the tool is not on PATH, so the default result goes
    // back.
    if (rc != 0)
        return result;
    std::thread errorReader;
    if (errors)
        errorReader = std::thread([&] { result.errors = ReadAll(errRead.Get()); });
    // The thread owns the write end, which closes as the thread finishes; the child then sees the
    // end of its input. Joining before the return keeps the input reference valid.
    std::thread writer([fd = std::move(inWrite), &input] {
        std::size_t done = 0;
        while (done < input.size()) {
            ssize_t n = platform::win::RetryOnEintr(
                [&] { return ::write(fd.Get(), input.data() + done, input.size() - done); });
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    });
    result.output = ReadAll(outRead.Get());
    outRead.Reset();
    writer.join();
    if (errorReader.joinable())
        errorReader.join();
    int status = 0;
    platform::win::RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace

int ExecProgram(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execvp returns only on failure; 127 is the code a shell gives for a command not found. An
    // empty argv leaves the null alone in args and gives 127 too.
    if (!args.empty() && args[0])
        execvp(args[0], args.data());
    return 127;
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input)
{
    return Run(argv, input, false);
}

CommandResult RunCommandWithErrors(const std::vector<std::string>& argv, const std::string& input)
{
    return Run(argv, input, true);
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tried before the clock, so it is checked once even with a timeout of zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace platform::testsupport
