// What every test binary shares: a fresh device root per test, and child processes. A test
// binary is its own helper program: MIVREL_TEST_CHILD(name) defines a function that runs when
// the binary is started with --child=name (and the arguments after it), instead of the tests.
#pragma once

#include "platform/win/Handles.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::testsupport {

// A temporary device root, made current for this process and (through MIVREL_DEVICE) for every
// child it starts; removed with its handles at the end of the scope. The outermost root of the
// process is a test's boundary: it runs every registered module reset (MIVREL_TEST_RESET) when it
// is made, so a test starts clean whatever ran before it, and again when it ends, while its
// directory still exists, so threads and windows of the test stop before their files go. A root
// made inside it is a change of device root only, as the handset would see it. A reset that
// throws refuses the root (something its reset would break is still live): the exception leaves
// the constructor and no root is made.
class TestDeviceRoot {
public:
    TestDeviceRoot();
    ~TestDeviceRoot();
    TestDeviceRoot(const TestDeviceRoot&) = delete;
    TestDeviceRoot& operator=(const TestDeviceRoot&) = delete;

    const std::string& Path() const { return m_path; }
    std::string FsPath(const std::string& relative = "") const;

private:
    std::string m_path;
};

// Writes the ROM overlay of a fresh handset into the root ("Program Files/Mivrel/QZFS2_Rom.bin"),
// which the suite store's start reads; false when the tool failed.
bool WriteRomOverlay(const TestDeviceRoot& root);

// An environment variable of this process (and of the children it starts) for the scope, set or
// (with std::nullopt) unset; the previous value, or its absence, comes back at the end.
class ScopedEnvironment {
public:
    ScopedEnvironment(const std::string& name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    bool m_had = false;
    std::string m_previous;
};

// Closes its kernel handle on every path out of a test.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~ScopedHandle() { Close(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    operator HANDLE() const { return m_handle; }
    void Close()
    {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle;
};

using ChildMain = std::function<int(const std::vector<std::string>& args)>;
bool RegisterChild(const char* name, ChildMain main);

// A child process running this binary's child `name`.
class ChildProcess {
public:
    ChildProcess(const std::string& name, const std::vector<std::string>& args = {});
    ~ChildProcess(); // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int Pid() const { return m_pid; }
    // Exit code, 128+signal when killed, or -1 when it did not end within the timeout.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void Kill(int signal = 9);

private:
    int m_pid = -1;
    int m_status = -1;
    bool m_done = false;
};

// Runs `body` in a copy of this process made by fork (every state of this one, the device root
// included), its standard output going to the file `stdoutPath`; its result is the exit code.
// For a run that may end in the middle: what the copy wrote before stays in the file. The exit
// code as Wait gives it, or -1 when the copy could not be made or did not end within the timeout.
int RunForked(const std::function<int()>& body, const std::string& stdoutPath,
    std::chrono::milliseconds timeout = std::chrono::seconds(120));

// Starts the child, waits for it and returns its exit code.
int RunChild(const std::string& name, const std::vector<std::string>& args = {});

// Replaces this process (a child's) with the program argv[0], found on PATH; returns 127 only
// when it cannot be run. For peers that run beside a test as a ChildProcess.
int ExecProgram(const std::vector<std::string>& argv);

// Runs a shell-free command (argv[0] found on PATH), returning exit code and standard output.
struct CommandResult {
    int exitCode = -1;
    std::string output;
    std::string errors; // standard error, for RunCommandWithErrors only
};
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "");
// The same, with standard error taken apart into `errors`.
CommandResult RunCommandWithErrors(
    const std::vector<std::string>& argv, const std::string& input = "");

// Polls `condition` until it holds or the deadline passes (for state another process changes).
bool WaitUntil(const std::function<bool()>& condition,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace platform::testsupport

#define MIVREL_TEST_CHILD_CAT2(a, b) a##b
#define MIVREL_TEST_CHILD_CAT(a, b) MIVREL_TEST_CHILD_CAT2(a, b)
#define MIVREL_TEST_CHILD(name)                                                                    \
    static int MIVREL_TEST_CHILD_CAT(MivrelChild_, name)(const std::vector<std::string>& args);    \
    static const bool MIVREL_TEST_CHILD_CAT(MivrelChildRegistered_, name)                          \
        = ::platform::testsupport::RegisterChild(                                                  \
            #name, MIVREL_TEST_CHILD_CAT(MivrelChild_, name));                                     \
    static int MIVREL_TEST_CHILD_CAT(MivrelChild_, name)(                                          \
        [[maybe_unused]] const std::vector<std::string>& args)
