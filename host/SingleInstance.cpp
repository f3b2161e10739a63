// The named mutex and the hand-over of a second start. The first instance owns the mutex from
// its creation on (its main thread holds it for the life of the process), so a second instance
// that waits on it learns at once when the first one has died: the wait returns abandoned and
// exactly one waiter owns it and goes on as the first instance; the others keep waiting for the
// new owner's window. While a live owner has no window yet (its trust box is up, or it is busy)
// the second instance waits without a limit.
#include "host/SingleInstance.h"

#include "host/HostUsage.h"

#include "platform/user/User.h"
#include "platform/win/Windows.h"
#include "utils/Exceptions.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TextFormat.h"
#include "utils/TraceLog.h"
#include "utils/WinHandle.h"
#include "wbx/src/kjava/PrivateMessages.h"

namespace {

// Hand-overs from several second starts at once take turns: the line travels in one registry
// value, so the next writer waits until the first instance has taken the value.
constexpr const char16_t* kHandOverLockSuffix = u".HandOver";
constexpr DWORD kTakenWaitMs = 10000;
constexpr DWORD kTakenPollMs = 20;

void WaitUntilTaken()
{
    for (DWORD waitedMs = 0; waitedMs < kTakenWaitMs; waitedMs += kTakenPollMs) {
        if (!SettingExists(kValueVmCommandLine))
            return;
        Sleep(kTakenPollMs);
    }
    TraceW(kTraceWarn, "HandOverCommandLine", __LINE__, 1, 1,
        u"the first instance has not taken the command line within %u ms", kTakenWaitMs);
}

} // namespace

SingleInstance::SingleInstance(const char16_t* name)
    : m_name(name)
{
    m_mutex = CreateMutexW(nullptr, TRUE, m_name.c_str());
    m_creationError = GetLastError();
}

SingleInstance::~SingleInstance()
{
    if (m_mutex)
        CloseHandle(m_mutex);
}

HWND SingleInstance::FindRunningWindow(DWORD pollMs)
{
    while (!IsFirst()) {
        if (HWND window = FindWindowW(m_name.c_str(), nullptr))
            return window;
        DWORD result = WaitForSingleObject(m_mutex, pollMs);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) {
            m_tookOver = true;
            TraceW(kTraceWarn, "SingleInstance::FindRunningWindow", __LINE__, 1, 1,
                u"the first instance has gone, this one takes over");
            return nullptr;
        }
        if (result != WAIT_TIMEOUT) {
            TraceW(kTraceError, "SingleInstance::FindRunningWindow", __LINE__, 1, 1,
                u"the wait for the first instance failed, err=%u", GetLastError());
            m_gaveUp = true;
            return nullptr;
        }
    }
    return nullptr;
}

int HandOverCommandLine(SingleInstance& instance, const std::u16string& commandLine)
{
    HWND window = instance.FindRunningWindow();
    if (!window)
        return instance.GaveUp() ? -1 : 0;
    WinHandle turn(CreateMutexW(nullptr, FALSE, (instance.Name() + kHandOverLockSuffix).c_str()));
    DWORD taken = turn.IsValid() ? WaitForSingleObject(turn.Get(), INFINITE) : WAIT_FAILED;
    SetSettingString(kValueVmCommandLine, commandLine);
    PostMessageW(window, VM_COMMAND_LINE, 0, 0);
    if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED_0) {
        WaitUntilTaken();
        ReleaseMutex(turn.Get());
    }
    // A person who started this one learns where the line went: this process ends at once.
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HostSayError(u"handed to the running host (pid "
        + FormatWString(u"%u", static_cast<unsigned>(pid)) + u")");
    return 1;
}

void SetSettingString(const std::u16string& valueName, const std::u16string& text)
{
    if (!RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, valueName, text, 0)) {
        throw HresultException(
            FormatWString(u"RegUtil::SetString(strValueName='%s', strNewValue='%s') failed",
                valueName.c_str(), text.c_str()),
            E_FAIL);
    }
}

Winsock2Obj::Winsock2Obj()
{
    int result = WSAStartup(0x0202, &m_data);
    if (result != 0) {
        TraceW(kTraceError, "Winsock2Obj::Winsock2Obj", __LINE__, 1, 1,
            u"WSAStartup() failed, result=%d", result);
        throw IOException(u"WSAStartup() failed",
            static_cast<LONG>(0x80070000u | (static_cast<DWORD>(result) & 0xFFFF)));
    }
}

Winsock2Obj::~Winsock2Obj() { WSACleanup(); }
