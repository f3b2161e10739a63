// mivrel-platform-check: exercises the handset's kernel layer on the current device root the way
// the programs use it, and says what it saw, one line a check. `make run` runs it. Started as
// "\Program Files\Mivrel\PlatformCheck.exe -child" it is its own second process.
#include "platform/win/Process.h"
#include "platform/win/Version.h"
#include "platform/win/Windows.h"
#include "platform/win/Winsock.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {

const char kUsageText[] = "usage: mivrel-platform-check\n";

// Raised by Report and turned into the exit status by main.
int g_failures = 0;

// A failure is counted and printed but does not stop the run, so later checks still get their
// line.
void Report(const char* what, bool ok, const std::string& detail)
{
    std::printf("%-36s %s  %s\n", what, ok ? "ok    " : "FAILED", detail.c_str());
    if (!ok)
        ++g_failures;
}

std::string Str(const std::u16string& text) { return ToUtf8(text); }

void CheckRegistry()
{
    HKEY key = nullptr;
    // Opens the key when an earlier run has left it there, so the check can be repeated on the
    // same device root.
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Mivrel\\PlatformCheck", 0, nullptr, 0,
        0, nullptr, &key, nullptr);
    // The tick count serves as test data because it changes between runs: a value left by an
    // earlier run is unlikely to match.
    DWORD written = GetTickCount(), read = 0, size = sizeof read, type = 0;
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExW(key, u"Tick", 0, REG_DWORD, reinterpret_cast<BYTE*>(&written), 4);
    // Written as "Tick" and read as "TICK", since value names are looked up without regard to
    // case.
    if (rc == ERROR_SUCCESS)
        rc = RegQueryValueExW(key, u"TICK", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size);
    if (key)
        RegCloseKey(key);
    Report("registry write and read", rc == ERROR_SUCCESS && read == written,
        "HKCU\\Software\\Mivrel\\PlatformCheck Tick = " + std::to_string(read));
}

void CheckFiles()
{
    const char16_t* path = u"\\Temp\\platform-check.txt";
    // The result is ignored because the directory may exist already; if it is really missing, the
    // file below cannot be created and the check fails there.
    CreateDirectoryW(u"\\Temp", nullptr);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The first handle was opened with share mode 0 and is still open, so this attempt has to
    // fail. Closing the file earlier would let it succeed.
    HANDLE second = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Fetched at once, before the write and the close below can replace it.
    DWORD sharingError = GetLastError();
    const char text[] = "written by the platform check";
    DWORD done = 0;
    bool ok
        = file != INVALID_HANDLE_VALUE && WriteFile(file, text, sizeof text - 1, &done, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    Report("file write, second writer refused",
        ok && second == INVALID_HANDLE_VALUE && sharingError == ERROR_SHARING_VIOLATION,
        "\\Temp\\platform-check.txt, second opener error " + std::to_string(sharingError));

    HANDLE outside
        = CreateFileW(u"\\..\\registry.db", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    Report("path leaving the file system", outside == INVALID_HANDLE_VALUE,
        "\\..\\registry.db refused, error " + std::to_string(GetLastError()));

    WIN32_FIND_DATAW found {};
    HANDLE search = FindFirstFileW(u"\\Program Files\\Mivrel\\*", &found);
    std::string names;
    if (search != INVALID_HANDLE_VALUE) {
        // FindFirstFileW has already delivered the first entry, hence the test at the end of the
        // loop.
        do {
            names += (names.empty() ? "" : " ") + Str(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    Report("install directory listing", search != INVALID_HANDLE_VALUE, names);
}

void CheckNamedMutexAcrossProcesses()
{
    // This handle stays open until the child has ended. A named mutex goes away with its last
    // handle, and the child would then create a new one instead of meeting this one.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Mivrel_VM");
    Report("named mutex \"Mivrel_VM\"", mutex != nullptr, "created in this process");
    // Kept in a string of its own because CreateProcessW takes a writable buffer for the command
    // line.
    std::u16string commandLine = u"-child"; // the handset passes arguments only
    PROCESS_INFORMATION info {};
    BOOL started = CreateProcessW(u"\\Program Files\\Mivrel\\PlatformCheck.exe", commandLine.data(),
        nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info);
    DWORD exitCode = 0;
    if (started) {
        // If the child is still running after ten seconds, its exit code is not
        // ERROR_ALREADY_EXISTS and the check reports a failure rather than hanging.
        WaitForSingleObject(info.hProcess, 10000);
        GetExitCodeProcess(info.hProcess, &exitCode);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    Report("second process sees the mutex", started && exitCode == ERROR_ALREADY_EXISTS,
        started ? "its CreateMutexW answered " + std::to_string(exitCode)
                : "CreateProcessW failed, error " + std::to_string(GetLastError()));
    if (mutex)
        CloseHandle(mutex);
}

void CheckTime()
{
    SYSTEMTIME local {};
    GetLocalTime(&local);
    TIME_ZONE_INFORMATION zone {};
    DWORD state = GetTimeZoneInformation(&zone);
    char text[96];
    // The bias is what must be added to local time to get UTC, so a zone one hour east of
    // Greenwich shows -60.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u, bias %d min, zone state %u",
        local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
        static_cast<int>(zone.Bias), state);
    Report("local time and zone", state != TIME_ZONE_ID_INVALID, text);
}

// Atomic because the timer calls OnTick on a thread other than the one that waits.
std::atomic<int> g_ticks { 0 };
HANDLE g_tickDone = nullptr;

void CALLBACK OnTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    // Equality lets only the tenth tick set the event; the timer is periodic and may tick on
    // before it is killed.
    if (++g_ticks == 10)
        SetEvent(g_tickDone);
}

void CheckTimer()
{
    // Created before the timer starts, because the callback signals it. The reset is manual, so it
    // stays set once the tenth tick has come.
    g_tickDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD start = GetTickCount();
    MMRESULT id = timeSetEvent(10, 1, OnTick, 0, TIME_PERIODIC);
    DWORD wait = WaitForSingleObject(g_tickDone, 5000);
    // Only reported, not judged: ten ticks of 10 ms should take about 100 ms, but anything within
    // the 5000 ms wait passes.
    DWORD elapsed = GetTickCount() - start;
    if (id)
        timeKillEvent(id);
    CloseHandle(g_tickDone);
    Report("multimedia timer, 10 ticks of 10 ms", id != 0 && wait == WAIT_OBJECT_0,
        std::to_string(elapsed) + " ms");
}

void CheckSockets()
{
    WSADATA data {};
    WSAStartup(0x0202, &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    // Port 0 lets the system pick a free port. getsockname then writes the chosen one into
    // address, which connect and the report use.
    address.sin_port = 0;
    int length = sizeof address;
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && listen(listener, 1) == 0
        && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
    // One thread can play both ends because the listen queue completes the connection before
    // accept is called.
    ok = ok && connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    SOCKET server = ok ? accept(listener, nullptr, nullptr) : INVALID_SOCKET;
    // Zeroed beforehand, so the four bytes of "ping" are already terminated when printed.
    char reply[8] = {};
    ok = ok && send(client, "ping", 4, 0) == 4 && recv(server, reply, sizeof reply, 0) == 4;
    hostent* host = gethostbyname("localhost");
    Report("loopback TCP and the hosts table", ok && host != nullptr,
        std::string("127.0.0.1:") + std::to_string(ntohs(address.sin_port)) + " carried \"" + reply
            + "\"");
    closesocket(client);
    closesocket(server);
    closesocket(listener);
    WSACleanup();
}

// The child's half of CheckNamedMutexAcrossProcesses. Opening an existing mutex succeeds and sets
// ERROR_ALREADY_EXISTS, so the error is read even with a valid handle, and before CloseHandle can
// change it. It travels to the parent as the exit code.
int Child()
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Mivrel_VM");
    DWORD error = GetLastError();
    if (mutex)
        CloseHandle(mutex);
    return static_cast<int>(error);
}

} // namespace

int main(int argc, char** argv)
{
    if (platform::win::AnswerVersion(argc, argv, "mivrel-platform-check"))
        return 0;
    // Tested before the general refusal of arguments, and before anything is printed, so the child
    // adds no lines to the parent's report.
    if (argc == 2 && std::string(argv[1]) == "-child")
        return Child();
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    if (argc > 1) {
        std::fputs(kUsageText, stderr);
        return 2;
    }
    std::printf("platform check on %s\n\n", platform::win::DeviceRootDir().c_str());
    CheckRegistry();
    CheckFiles();
    CheckNamedMutexAcrossProcesses();
    CheckTime();
    CheckTimer();
    CheckSockets();
    std::printf("\n%s\n", g_failures == 0 ? "all checks passed" : "some checks FAILED");
    return g_failures == 0 ? 0 : 1;
}
