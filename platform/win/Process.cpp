// CreateProcessW and what a program asks about itself, over PosixProcess.cpp.
#include "platform/win/Process.h"

#include "platform/win/CommandLine.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixProcess.h"
#include "platform/win/Utf.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::win {

namespace {

// The child's GetCommandLineW: the line as the creator wrote it, not our re-quoting of argv
constexpr char kCommandLineVariable[] = "MIVREL_COMMAND_LINE";
constexpr char kTrustVariable[] = "MIVREL_CALLER_TRUST";
// Lies outside the OEM_CERTIFY range 0 to 2, so no real trust level can be mistaken for "no
// override set".
constexpr DWORD kTrustUnset = 0xFFFFFFFF;

// What a process handle refers to. It shares the SpawnedProcess with the thread object and with
// any other handle to the same child, so closing one handle leaves the rest working. The signalled
// state is asked of the child each time and not stored here.
class ProcessObject final : public Waitable {
public:
    explicit ProcessObject(std::shared_ptr<SpawnedProcess> process)
        : Waitable(ObjectKind::Process)
        , m_process(std::move(process))
    {
    }
    bool IsSignaled() override { return m_process->HasEnded(); }
    // The reference is good only while this object lives, so callers hold the shared_ptr from the
    // handle lookup while they use it.
    SpawnedProcess& Process() { return *m_process; }

private:
    std::shared_ptr<SpawnedProcess> m_process;
};

// The child's main thread: ends with the child.
class ProcessThreadObject final : public Waitable {
public:
    // The kind is not Process, so the lookups in GetExitCodeProcess and TerminateProcess, which
    // ask for ObjectKind::Process, do not take a thread handle for a ProcessObject.
    explicit ProcessThreadObject(std::shared_ptr<SpawnedProcess> process)
        : Waitable(ObjectKind::Other)
        , m_process(std::move(process))
    {
    }
    bool IsSignaled() override { return m_process->HasEnded(); }

private:
    std::shared_ptr<SpawnedProcess> m_process;
};

// Atomic because CeGetCallerTrust reads it without a lock, from whatever thread calls it.
struct ProcessState {
    std::atomic<DWORD> trust { kTrustUnset };
};

ProcessState& State() { return platform::win::Module<ProcessState>(); }

// The pseudo-handle is a fixed value and not an entry of the handle table, so callers test for it
// before they look a handle up.
bool IsCurrentProcess(HANDLE handle)
{
    return reinterpret_cast<std::uintptr_t>(handle) == kCurrentProcessPseudoHandle;
}

bool HasExtension(std::u16string_view path)
{
    // Only a dot after the last slash counts. In "\a.b\prog" the dot is at 2 and the slash at 4,
    // so there is no extension; "prog.exe" has a dot and no slash, so there is one.
    std::size_t dot = path.rfind(u'.');
    std::size_t slash = path.find_last_of(u"\\/");
    return dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash);
}

// The handset path of the program and its Linux path, or a Win32 error.
struct ResolvedProgram {
    std::u16string handsetPath;
    std::string hostPath;
    DWORD error = ERROR_SUCCESS;
};

ResolvedProgram ResolveOne(const std::u16string& handsetPath)
{
    ResolvedProgram result { handsetPath, {}, ERROR_SUCCESS };
    std::optional<std::string> host = HandsetPathToHost(handsetPath);
    if (!host) {
        // Not one of the two "not found" codes, so ResolveProgram stops here instead of trying its
        // next candidate.
        result.error = ERROR_ACCESS_DENIED;
        return result;
    }
    result.hostPath = *host;
    result.error = CheckProgramFile(result.hostPath);
    return result;
}

// Builds the candidate paths in order of preference and takes the first that is not simply
// missing. For "calc" they are "\Windows\calc", "\calc", "\Windows\calc.exe" and "\calc.exe": each
// name as given comes before any with ".exe" added.
ResolvedProgram ResolveProgram(std::u16string_view name)
{
    std::vector<std::u16string> candidates;
    const bool searched = name.find_first_of(u"\\/") == std::u16string_view::npos;
    if (!name.empty() && (name[0] == u'\\' || name[0] == u'/')) {
        candidates.emplace_back(name);
    } else if (searched) {
        candidates.push_back(u"\\Windows\\" + std::u16string(name));
        candidates.push_back(u"\\" + std::u16string(name));
    } else {
        // A path with a slash inside but none in front is taken from the root: "Tools\a.exe"
        // becomes "\Tools\a.exe". No current directory plays a part.
        candidates.push_back(u"\\" + std::u16string(name));
    }
    if (!HasExtension(name)) {
        // The count is fixed before the loop because the loop grows the same vector; testing
        // against the live size would add ".exe" to the new entries without end.
        std::size_t count = candidates.size();
        for (std::size_t i = 0; i < count; ++i)
            candidates.push_back(candidates[i] + u".exe");
    }
    ResolvedProgram first;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        ResolvedProgram resolved = ResolveOne(candidates[i]);
        if (resolved.error != ERROR_FILE_NOT_FOUND && resolved.error != ERROR_PATH_NOT_FOUND)
            return resolved; // found, or found and refused
        // Keeps the error of the name as given, so that for a single path the caller learns
        // whether the file or its directory was missing, whatever the ".exe" attempt says.
        if (i == 0)
            first = resolved;
    }
    if (searched)
        first.error = ERROR_FILE_NOT_FOUND; // no directory of the search holds it
    return first;
}

// Tries argv[0], then the links in the install directory, then a made-up name. The first two are
// accepted only if they are the same file as the running executable; fs::equivalent follows links,
// so a link to the program matches.
std::u16string ProgramHandsetPath()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string self = OwnExecutablePath();
    std::vector<std::string> argv = OwnArgv();
    // Only a path with a leading backslash can be a handset path; a start from a Linux shell
    // normally gives "/..." or a bare name and falls through to the directory search.
    if (!argv.empty() && !argv[0].empty() && argv[0][0] == '\\') {
        std::u16string handset = FromUtf8(argv[0]);
        std::optional<std::string> host = HandsetPathToHost(handset);
        if (host && fs::equivalent(*host, self, ec))
            return handset;
    }
    std::u16string installDir = kInstallDir;
    // With an error code passed, a directory that cannot be opened yields an empty range, and the
    // fallback name below is used.
    for (const auto& entry : fs::directory_iterator(InstallDirHostPath(), ec)) {
        std::error_code entryError;
        if (fs::equivalent(entry.path(), self, entryError))
            return installDir + u"\\" + FromUtf8(entry.path().filename().string());
    }
    std::u16string name = FromUtf8(fs::path(self).filename().string());
    // The length test comes first because size() - 4 would wrap around for a shorter name. "tool"
    // becomes "tool.exe", while "tool.exe" stays as it is.
    if (name.size() < 4 || ToUtf8(name.substr(name.size() - 4)) != ".exe")
        name += u".exe";
    return installDir + u"\\" + name;
}

std::u16string ComputeCommandLine()
{
    // Index 0 is the program itself and is left out, as the handset's command line holds the
    // arguments alone.
    std::vector<std::string> argv = OwnArgv();
    std::vector<std::u16string> arguments;
    for (std::size_t i = 1; i < argv.size(); ++i)
        arguments.push_back(FromUtf8(argv[i]));
    // Inherited by grandchildren too: trusted only when it still splits into our own argv
    if (const char* passed = std::getenv(kCommandLineVariable)) {
        std::u16string line = FromUtf8(passed);
        // A grandchild started by other means with other arguments inherits a line that splits
        // differently; it is then dropped and the line is rebuilt from argv.
        if (SplitArguments(line) == arguments)
            return line;
    }
    return JoinArguments(arguments);
}

DWORD TrustFromEnvironment()
{
    const char* text = std::getenv(kTrustVariable);
    if (!text || !*text)
        return OEM_CERTIFY_TRUST;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // The whole text must be a decimal number from 0 to 2: "1" gives OEM_CERTIFY_RUN, while "1x"
    // (parsing stops at the x) and "3" both give the default, as does an unset or empty variable.
    return *end == '\0' && value <= OEM_CERTIFY_TRUST ? static_cast<DWORD>(value)
                                                      : OEM_CERTIFY_TRUST;
}

} // namespace

HMODULE ProgramModule()
{
    static char anchor; // any address unique to the program does
    // Serves as an identity only: GetModuleFileNameW compares against it, and nothing reads
    // through it.
    return reinterpret_cast<HMODULE>(&anchor);
}

void SetCallerTrustForTests(DWORD trust) { State().trust.store(trust); }
void ResetCallerTrustForTests() { State().trust.store(kTrustUnset); }
MIVREL_TEST_RESET(Kernel, ResetCallerTrustForTests);

} // namespace platform::win

using namespace platform::win;

// Resolves the program, spawns it, then wraps the child in two handles. Parameters without a name
// here are ignored, among them the environment and the current directory.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
    LPSECURITY_ATTRIBUTES, BOOL, DWORD creationFlags, LPVOID, LPCWSTR, LPSTARTUPINFOW,
    LPPROCESS_INFORMATION processInformation)
{
    // Refused before anything is spawned, so no child runs on while its creator believes it is
    // held.
    if (creationFlags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // A null command line becomes an empty view, since a string_view must not be built from a null
    // pointer.
    std::u16string_view line
        = commandLine ? std::u16string_view(commandLine) : std::u16string_view();
    std::u16string program;
    std::u16string_view arguments = line;
    // Given the line "calc.exe /x", a null or empty name makes calc.exe the program and "/x" its
    // arguments; with a name, both words are arguments.
    if (applicationName && *applicationName) {
        program = applicationName;
    } else {
        ProgramAndArguments split = SplitProgram(line);
        program = std::move(split.program);
        arguments = split.arguments;
    }
    if (program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ResolvedProgram resolved = ResolveProgram(program);
    if (resolved.error != ERROR_SUCCESS) {
        SetLastError(resolved.error);
        return FALSE;
    }

    SpawnRequest request;
    request.programPath = resolved.hostPath;
    request.argv.push_back(ToUtf8(resolved.handsetPath));
    for (const std::u16string& argument : SplitArguments(arguments))
        request.argv.push_back(ToUtf8(argument));
    // The arguments travel twice, split in argv and as raw text here. ComputeCommandLine in the
    // child compares the two, so both must come from the same `arguments`.
    request.extraEnvironment.push_back(std::string(kCommandLineVariable) + "=" + ToUtf8(arguments));
    request.extraEnvironment.push_back("MIVREL_DEVICE=" + DeviceRootDir());

    int error = 0;
    std::shared_ptr<SpawnedProcess> process = SpawnProcess(request, error);
    if (!process) {
        // EAGAIN means that the system would not create another process for now, so it is reported
        // as a shortage of resources and bypasses the general errno table.
        SetLastError(error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(error));
        return FALSE;
    }
    if (processInformation) {
        HANDLE processHandle = InsertHandle(std::make_shared<ProcessObject>(process));
        // The thread handle is tried only once the process handle exists, so the single test of
        // threadHandle below covers both failures.
        HANDLE threadHandle = processHandle
            ? InsertHandle(std::make_shared<ProcessThreadObject>(process))
            : nullptr;
        if (!threadHandle) {
            // The child runs on; only our handles to it could not be made
            if (processHandle)
                CloseHandle(processHandle);
            SetLastError(ERROR_TOO_MANY_OPEN_FILES);
            return FALSE;
        }
        // Filled in only when both handles exist; on failure the caller's structure is left
        // untouched.
        processInformation->hProcess = processHandle;
        processInformation->hThread = threadHandle;
        processInformation->dwProcessId = static_cast<DWORD>(process->Pid());
        processInformation->dwThreadId = static_cast<DWORD>(process->Pid());
    }
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode)
{
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Answered without a lookup: a process that asks about itself is still running.
    if (IsCurrentProcess(handle)) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto process = LookupHandleAs<ProcessObject>(handle, ObjectKind::Process);
    if (!process)
        return FALSE;
    *exitCode = process->Process().ExitCode();
    return TRUE;
}

BOOL TerminateProcess(HANDLE handle, UINT exitCode)
{
    // ExitProcess does not return, so the pseudo-handle never reaches the table lookup below.
    if (IsCurrentProcess(handle))
        ExitProcess(exitCode);
    auto process = LookupHandleAs<ProcessObject>(handle, ObjectKind::Process);
    if (!process)
        return FALSE;
    if (!process->Process().Terminate(exitCode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId)
{
    std::shared_ptr<SpawnedProcess> process = FindSpawnedProcess(static_cast<int>(processId));
    if (!process) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Each call makes a new object around the shared SpawnedProcess, so every handle is closed on
    // its own.
    return InsertHandle(std::make_shared<ProcessObject>(std::move(process)));
}

void ExitProcess(UINT exitCode) { ExitNow(static_cast<int>(exitCode)); }

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    if (module && module != ProgramModule()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::u16string path = ProgramHandsetPath();
    // `size` includes the terminator. A path of 10 characters needs a size of 11; with 10, nine
    // characters and the terminator are written and 10 is returned. A result equal to `size`
    // therefore means truncation.
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), (size - 1) * sizeof(char16_t));
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.data(), path.size() * sizeof(char16_t));
    fileName[path.size()] = 0;
    return static_cast<DWORD>(path.size());
}

LPWSTR GetCommandLineW()
{
    // Built on the first call and kept, so each caller gets the same writable buffer and sees
    // changes that others made to it.
    static std::u16string* line
        = new std::u16string(ComputeCommandLine()); // lives with the process
    return line->data();
}

DWORD CeGetCallerTrust()
{
    // The override is looked at on every call, ahead of the cached environment value, so a test
    // can set or reset it even after that value has been read.
    DWORD trust = State().trust.load();
    if (trust != kTrustUnset)
        return trust;
    static const DWORD fromEnvironment = TrustFromEnvironment();
    return fromEnvironment;
}
