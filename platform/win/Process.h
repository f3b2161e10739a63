// Processes as the handset's kernel offers them: CreateProcessW of a handset path (the install
// directory's links lead to the built programs), exit codes, termination, and what a program
// asks about itself (its file name, its command line, the trust it runs with).
//
// The handset's CreateProcessW differs from the desktop's: with an application name, the whole
// command line is the arguments (the program does not repeat itself in it), and that line is
// what the child's WinMain and GetCommandLineW get. Without one, the line's first token is the
// program and the rest are the arguments.
#pragma once

#include "platform/win/Threads.h" // STILL_ACTIVE, CREATE_SUSPENDED
#include "platform/win/Types.h"

// CeGetCallerTrust
constexpr DWORD OEM_CERTIFY_FALSE = 0;
constexpr DWORD OEM_CERTIFY_RUN = 1;
constexpr DWORD OEM_CERTIFY_TRUST = 2;

// Accepted and not used: the handset ignores start-up information.
struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;
using PPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Starts the program with posix_spawn, never through a shell; argv[0] is the program's handset
// path and the rest is the command line split by the handset's quoting rules (CommandLine.h).
// A program name without a backslash is looked for in "\Windows" and then "\"; ".exe" is
// added when the name has no extension and is not found as given. The child shares the
// device root and inherits no handle or descriptor beyond standard input, output and error.
// The process handle is signalled when the child ends; so is the thread handle, which stands
// for the child's main thread (ids: both the child's process id). Errors: ERROR_FILE_NOT_FOUND
// (no such program), ERROR_PATH_NOT_FOUND (no such directory), ERROR_ACCESS_DENIED (a path that
// leaves fs/, a directory, a file that may not be run), ERROR_BAD_EXE_FORMAT,
// ERROR_NOT_SUPPORTED for CREATE_SUSPENDED.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
    LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
    LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION processInformation);

// STILL_ACTIVE while the process runs; then its exit status (0..255 on this host), the code
// given to TerminateProcess, or 128 + the signal that ended it otherwise.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Kills the process; its exit code becomes `exitCode` once it has ended (asynchronously, as on
// the handset). ERROR_ACCESS_DENIED when it has already ended.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// A new handle to a process this process started; ERROR_INVALID_PARAMETER for any other id.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// Ends the process at once (no static destructors); the host keeps the low 8 bits of the code.
[[noreturn]] void ExitProcess(UINT exitCode);

// For a null module (or ProgramModule()): the handset path of the running program. That is
// argv[0] when it is a handset path that leads to this program (as CreateProcessW passes it),
// else the install directory's link to this program, else "\Program Files\Mivrel\<program
// file name>.exe". Truncated to size - 1 characters with ERROR_INSUFFICIENT_BUFFER when it does
// not fit (the result is then `size`). Other modules: ERROR_MOD_NOT_FOUND.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// The command line after the program, exactly as the creator passed it when CreateProcessW
// started this process; otherwise this process's arguments quoted back into one line.
LPWSTR GetCommandLineW();
// OEM_CERTIFY_TRUST unless configured: MIVREL_CALLER_TRUST in the environment (read once) or
// SetCallerTrustForTests.
DWORD CeGetCallerTrust();

namespace platform::win {

// The module handle that stands for the running program (what WinMain gets as its instance).
HMODULE ProgramModule();

void SetCallerTrustForTests(DWORD trust);
void ResetCallerTrustForTests();

} // namespace platform::win
