// The manager's link to the virtual-machine host: finding and caching its window, asking it for
// its state, starting its process on RunExeThread, and the free-space check before a start.
// RunExeThread talks back to the window only by PostMessage: a launch that waits for the
// previous launch thread on the window thread can then never wait on a thread that waits on
// the window thread.
#include "port/ams/AmsModule.h"
#include "port/ams/AmsWindow.h"

#include "platform/user/User.h"
#include "platform/win/Files.h"
#include "platform/win/Process.h"
#include "platform/win/Windows.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_list.h"
#include "utils/CJavaThread.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <cstring>
#include <limits>

namespace {

// A launch is pending until the host announces its window; a host process that ended before
// it did so no longer blocks later launches.
bool LaunchStillPending()
{
    AmsModule& ams = Ams();
    if (!ams.launchPending.load())
        return false;
    HANDLE process = ams.launchedProcess;
    // A timeout of 0 only polls, so the caller is not held up. Without a process handle the launch
    // counts as pending, because nothing shows that it ended.
    if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
        TraceW(kTraceWarn, "RunExeThread::run", __LINE__, 1, 1,
            u"the host process ended without announcing its window");
        ams.launchPending = false;
        return false;
    }
    return true;
}

// Closing the handle does not end the process. The pointer is cleared so that the same handle is
// not closed twice.
void CloseLaunchedProcess()
{
    AmsModule& ams = Ams();
    if (ams.launchedProcess)
        CloseHandle(ams.launchedProcess);
    ams.launchedProcess = nullptr;
}

// The host window as the queries find it: the cached one, else by class.
HWND FindVm()
{
    // A window found by class is returned but not cached; the cache is written by Ams_SetVmWindow,
    // Ams_LaunchVm and Ams_ForgetVm.
    AmsModule& ams = Ams();
    if (ams.vmWindow && IsWindow(ams.vmWindow))
        return ams.vmWindow;
    return FindWindowW(kVmWindowClassName, nullptr);
}

bool IsVmWindow(HWND window)
{
    if (!window || !IsWindow(window))
        return false;
    char16_t name[32] {};
    return GetClassNameW(window, name, 32) > 0 && std::u16string(name) == kVmWindowClassName;
}

// Reads the digits at the start and stops at the first other character or at the end of the field,
// which may lack a terminator: "120 KB" gives 120, "KB" gives 0.
int64_t LeadingDigits64(const char* text, size_t capacity)
{
    int64_t value = 0;
    for (size_t i = 0; i < capacity && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Checked before multiplying: up to (max - 9) / 10, ten times the value plus a digit of 9
        // still fits. Larger numbers are held at the maximum instead of wrapping to a negative
        // size.
        if (value > (std::numeric_limits<int64_t>::max() - 9) / 10)
            return std::numeric_limits<int64_t>::max();
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The size of a file from its attributes, -1 (traced) when they cannot be read.
int64_t FileSize64(const std::u16string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        TraceW(kTraceError, "FileUtil::GetFileSize", __LINE__, 1, 1,
            u"GetFileAttributesEx(%s) failed, err=%u", path.c_str(), GetLastError());
        return -1;
    }
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296.
    return static_cast<int64_t>(
        (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

} // namespace

// Runs on its own thread or, called directly by Ams_LaunchVm, on the window thread. Success here
// means only that the process was created; the host is ready once its window is announced.
void RunExeThread::Run()
{
    AmsModule& ams = Ams();
    if (LaunchStillPending()) {
        // A launch still under way is reported as a success, so a second request starts no second
        // host and shows no error box.
        Ams_PostMessage(AMS_LOAD_VM_RESULT, 1, 0);
        return;
    }
    // Set before the process exists: a host that announces itself quickly clears the flag in
    // Ams_SetVmWindow, and setting it afterwards would leave it raised for good.
    ams.launchPending = true;
    PROCESS_INFORMATION process {};
    m_commandLine.clear();
    const BOOL created = CreateProcessW(m_applicationPath.c_str(), m_commandLine.data(), nullptr,
        nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process);
    // Read at once, before other calls can replace the thread's last error.
    const DWORD error = created ? 0 : GetLastError();
    if (created) {
        // The thread handle is of no use here, but the process handle is kept so that
        // LaunchStillPending can tell whether the host has ended.
        CloseHandle(process.hThread);
        CloseLaunchedProcess();
        ams.launchedProcess = process.hProcess;
    }
    Ams_PostMessage(AMS_LOAD_VM_RESULT, created ? 1 : 0, 0);
    if (!created) {
        TraceW(kTraceError, "RunExeThread::run", __LINE__, 1, 1,
            u"Create VM process failed, GetLastError = 0X%8X", error);
        ams.launchPending = false;
    }
    // Takes back what Ams_LaunchVm put up with the same message and 1: the splash or the wait
    // cursor. It is posted after failures too, so neither stays on the screen.
    Ams_PostMessage(m_splash ? AMS_SHOW_JAVA_LOGO : AMS_ANIMATION, 0, 0);
}

void Ams_JoinRunExeThread()
{
    AmsModule& ams = Ams();
    if (!ams.runExe || !ams.runExe->GetHandle())
        return;
    WaitForSingleObject(ams.runExe->GetHandle(), INFINITE);
    ams.runExe->clear();
}

// Null is accepted and only empties the cache. A valid window also ends the pending launch and
// releases the process handle, which served only to watch that launch.
void Ams_SetVmWindow(HWND window)
{
    AmsModule& ams = Ams();
    if (window && !IsVmWindow(window)) {
        TraceW(kTraceError, "Ams_SetVmWindow", __LINE__, 1, 1,
            u"0x%08X is not a window of class Mivrel_VM, ignored",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)));
        return;
    }
    ams.vmWindow = window;
    if (window) {
        ams.launchPending = false;
        CloseLaunchedProcess();
    }
}

HWND Ams_GetVmWindow() { return Ams().vmWindow; }

// Gives 0 both when there is no host and when the host answers 0. SendMessageW waits for the
// answer, so a busy host holds up the caller.
int Ams_GetVmState()
{
    HWND vm = FindVm();
    return vm ? static_cast<int>(SendMessageW(vm, VM_CMD_GET_STATE, 0, 0)) : 0;
}

int Ams_IsVmActive() { return Ams_GetVmState() != 0 ? 1 : 0; }

int Ams_IsVmSpecialMode()
{
    HWND vm = FindVm();
    return vm && SendMessageW(vm, VM_CMD_GET_SPECIAL_MODE, 0, 0) == 1 ? 1 : 0;
}

// 1 means that the request was posted, not that the MIDlet has stopped; the end arrives later as
// VM_NOTIFY_STOP_MIDLET.
int Ams_StopRunningMidlet()
{
    HWND vm = FindVm();
    if (!vm)
        return 0;
    return PostMessageW(vm, VM_CMD_STOP_MIDLET, kStopByManagerClear, kStopByManagerSet) ? 1 : 0;
}

void Ams_KillVm()
{
    AmsModule& ams = Ams();
    if (GetSettingDword(u"Ams_Run_Vm") == 1 && ams.vmWindow && IsWindow(ams.vmWindow))
        PostMessageW(ams.vmWindow, VM_CMD_KILL_VM_PROCESS, 0, 0);
}

// The answer travels through the registry: the host is asked, then the binary value is read and
// deleted. `record` must have room for kRunningSuiteInfoSizeBytes bytes, which are zeroed before
// the query.
int Ams_GetRunningSuiteInfo(void* record)
{
    HWND vm = FindVm();
    if (!vm || !record)
        return 0;
    std::memset(record, 0, kRunningSuiteInfoSizeBytes);
    SendMessageW(vm, VM_CMD_GET_RUNNING_MIDLET_SUITE_INFO, 0, 0);
    int result = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, 0, &key) == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD size = kRunningSuiteInfoSizeBytes;
        if (RegQueryValueExW(
                key, kValueRunningSuiteInfo, nullptr, &type, static_cast<BYTE*>(record), &size)
                == ERROR_SUCCESS
            && type == REG_BINARY)
            result = 1;
        RegCloseKey(key);
    }
    // Deleted whether or not it could be read, so a later query cannot pick up this answer as its
    // own.
    RegUtil::DeleteValue(HKEY_CURRENT_USER, kSettingsKeyPath, kValueRunningSuiteInfo);
    return result;
}

// -3 means that no host was found and none may be started. 0 covers a host already there, starting
// switched off in the settings and a start attempted; the outcome of an attempt comes as
// AMS_LOAD_VM_RESULT.
int Ams_LaunchVm(int startIfAbsent, int onThread, int showSplash)
{
    AmsModule& ams = Ams();
    if (ams.vmWindow && IsWindow(ams.vmWindow))
        return 0;
    ams.splashWanted = showSplash != 0;
    ams.vmWindow = FindWindowW(kVmWindowClassName, nullptr);
    if (ams.vmWindow) {
        PostMessageW(
            ams.vmWindow, VM_CMD_SET_AMS_WINDOW, reinterpret_cast<WPARAM>(ams.mainWindow), 0);
        return 0;
    }
    if (!startIfAbsent)
        return -3;
    if (GetSettingDword(u"Ams_Run_Vm") != 1)
        return 0;
    // The previous thread must have ended before Set, because Run reads the path and the splash
    // choice from the same object.
    Ams_JoinRunExeThread();
    if (!ams.runExe)
        ams.runExe = std::make_unique<RunExeThread>();
    ams.runExe->Set(SoftwareReg::GetString(u"Mivrel_Dir") + u"\\Mivrel_VM.exe", ams.splashWanted);
    // Sent, not posted, so the splash or wait cursor is up before the process is created.
    Ams_SendMessage(ams.splashWanted ? AMS_SHOW_JAVA_LOGO : AMS_ANIMATION, 1, 0);
    if (onThread)
        ams.runExe->start(CJavaThread::kStartResumed);
    else
        ams.runExe->Run();
    return 0;
}

int16_t Ams_GetRunningSuite() { return Ams().runningSuite; }
int16_t Ams_GetRunningMidlet() { return Ams().runningMidlet; }

// Compares the declared data size, less what the record store files already take, with the free
// space. With 100000 declared and 40000 in use, 60000 bytes must be free. A suite that declares no
// size passes.
bool Ams_HasRoomToRun(int32_t suiteId)
{
    const std::u16string root = SoftwareReg::GetString(u"Gfs_Java_PhysicalPath");
    int64_t recordStores = 0;
    // For suite 7 the files are 7.rs1, 7.rs2 and 7.rs3. One that cannot be read gives -1 and adds
    // nothing to the sum.
    for (int n = 1; n <= 3; ++n) {
        std::u16string path = root + u"\\";
        for (char c : std::to_string(suiteId) + ".rs" + std::to_string(n))
            path += static_cast<char16_t>(c);
        const int64_t size = FileSize64(path);
        if (size > 0)
            recordStores += size;
    }
    QzmsAttribute attribute {};
    int64_t dataSize = 0;
    if (qzms_getAttribute(suiteId, "MIDlet-Data-Size", &attribute) == 0)
        dataSize = LeadingDigits64(attribute.value, sizeof attribute.value);
    if (dataSize <= 0)
        return true;
    const int64_t needed = dataSize - recordStores;
    if (needed <= 0)
        return true;
    ULARGE_INTEGER freeToCaller {};
    // When the free space cannot be read it counts as 0, so the answer is no, since `needed` is
    // above 0 here.
    if (!GetDiskFreeSpaceExW(u"\\", &freeToCaller, nullptr, nullptr))
        freeToCaller.QuadPart = 0;
    return freeToCaller.QuadPart >= static_cast<uint64_t>(needed);
}

void Ams_ForgetVm()
{
    AmsModule& ams = Ams();
    ams.vmWindow = nullptr;
}
