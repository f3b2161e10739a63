// The named mutex and the hand-over of a second start. A second instance keeps its own handle
// on the name while it waits, so that handle alone must not make it wait for a first instance
// that died: each round it lets go of the name and asks again; when nobody else holds it, the
// kernel makes a fresh mutex and this process goes on as the first instance.
#include "host/SingleInstance.h"

#include "host/PrivateMessages.h"
#include "platform/user/User.h"
#include "platform/win/Windows.h"
#include "utils/Exceptions.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TextFormat.h"
#include "utils/TraceLog.h"

SingleInstance::SingleInstance(const char16_t* name)
    : m_name(name)
{
    Create();
}

SingleInstance::~SingleInstance()
{
    if (m_mutex)
        CloseHandle(m_mutex);
}

void SingleInstance::Create()
{
    m_mutex = CreateMutexW(nullptr, FALSE, m_name.c_str());
    m_creationError = GetLastError();
}

HWND SingleInstance::FindRunningWindow(DWORD waitMs, DWORD pollMs)
{
    DWORD startMs = GetTickCount();
    while (!IsFirst()) {
        if (HWND window = FindWindowW(m_name.c_str(), nullptr))
            return window;
        // Let go of the name and take it again: 183 again means a live first instance holds it.
        if (m_mutex)
            CloseHandle(m_mutex);
        Create();
        if (IsFirst()) {
            m_tookOver = true;
            TraceW(kTraceWarn, "SingleInstance::FindRunningWindow", __LINE__, 1, 1,
                u"the first instance has gone, this one takes over");
            return nullptr;
        }
        if (GetTickCount() - startMs >= waitMs) {
            TraceW(kTraceError, "SingleInstance::FindRunningWindow", __LINE__, 1, 1,
                u"no window of the first instance after %u ms, giving up", waitMs);
            m_gaveUp = true;
            return nullptr;
        }
        Sleep(pollMs);
    }
    return nullptr;
}

int HandOverCommandLine(SingleInstance& instance, const std::u16string& commandLine)
{
    HWND window = instance.FindRunningWindow();
    if (!window)
        return instance.GaveUp() ? -1 : 0;
    SetSettingString(kValueVmCommandLine, commandLine);
    PostMessageW(window, VM_COMMAND_LINE, 0, 0);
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
