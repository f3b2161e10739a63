// The start and end of Mivrel_AMS, and the hand-over of a second start's line.
#include "port/ams/AmsEntry.h"

#include "port/ams/AmsWindow.h"
#include "port/ams/CmdLineUtil.h"

#include "platform/com/Atl.h"
#include "platform/com/Com.h"
#include "platform/ui/MessageBox.h"
#include "platform/user/User.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Process.h"
#include "platform/win/Windows.h"
#include "qzc/src/qzms_list.h"
#include "utils/LocaleMgr.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"

namespace {

// Starts the manager, or hands the new command line to a manager that already runs. A start first
// looks for the named mutex and the window of the same name; when both exist it stores its line in
// the registry, posts AMS_COMMANDLINE with 1 and leaves. Otherwise it brings up locale, settings,
// trace, suite model and COM in that order, queues its own line, posts the same message with 0 and
// runs the message loop. A step that fails undoes the trace and locale steps before it.
struct EntryModule {
    HANDLE instanceMutex = nullptr; // never closed while the program runs
};

EntryModule& Entry() { return platform::win::Module<EntryModule>(); }

int RunMessageLoop()
{
    MSG msg {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

} // namespace

// The handle is kept even when the mutex existed before, so a later call goes straight to the
// window search.
HWND Ams_FindPreviousInstance(const char16_t* name)
{
    EntryModule& entry = Entry();
    if (!entry.instanceMutex) {
        entry.instanceMutex = CreateMutexW(nullptr, FALSE, name);
        // CreateMutexW succeeds for an existing mutex too; just the last error tells the two
        // apart, so no call may come between.
        if (!entry.instanceMutex || GetLastError() != ERROR_ALREADY_EXISTS)
            return nullptr;
    }
    return FindWindowW(name, nullptr);
}

int Ams_ActivatePreviousInstance(const char16_t* name, const std::u16string& commandLine)
{
    HWND window = Ams_FindPreviousInstance(name);
    if (!window)
        return 0;
    // The text is stored before the post, because the message itself carries nothing but the flag
    // 1.
    Ams_SaveCmdLine(commandLine);
    PostMessageW(window, AMS_COMMANDLINE, 1, 0);
    return 1;
}

int Ams_SaveCmdLine(const std::u16string& text)
{
    return RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, kValueAmsCmdLine, text, 0);
}

int Ams_LoadCmdLine(std::u16string& text)
{
    text.clear();
    const int read
        = RegUtil::GetString(HKEY_CURRENT_USER, kSettingsKeyPath, kValueAmsCmdLine, text);
    // Deleting after the read makes a stored line count once.
    RegUtil::DeleteValue(HKEY_CURRENT_USER, kSettingsKeyPath, kValueAmsCmdLine);
    return read;
}

int AMS_WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int showCommand)
{
    const std::u16string line = commandLine ? commandLine : u"";
    if (Ams_ActivatePreviousInstance(kAmsInstanceName, line) == 1)
        return 0;
    if (!LocaleMgr_Init(instance))
        return 0;
    HINSTANCE resources = LocaleMgr_GetResourceInstance();
    if (CeGetCallerTrust() != OEM_CERTIFY_TRUST)
        MessageBoxW(nullptr, LocaleMgr_LoadStr(kStrAmsNotTrusted),
            LocaleMgr_LoadStr(kStrAmsCaption), MB_OK);
    if (!SoftwareReg::Init()) {
        LocaleMgr_Uninit();
        return 0;
    }
    TraceLog_Init(kAmsTraceFileName, 1);
    if (!InitAppManager()) {
        TraceLog_Uninit();
        LocaleMgr_Uninit();
        return 0;
    }
    CComModule atlModule;
    atlModule.Init(nullptr, instance);
    // The result is kept because CoUninitialize may be called only after a successful
    // initialisation.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HWND window = AMS_CreateMainWindow(resources);
    if (!window) {
        atlModule.Term();
        TraceLog_Uninit();
        LocaleMgr_Uninit();
        if (SUCCEEDED(com))
            CoUninitialize();
        return 0;
    }
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    // The queue holds the line before the message that announces it is posted.
    PendingCmdLine_Clear();
    PendingCmdLine_Push(line);
    PostMessageW(window, AMS_COMMANDLINE, 0, 0);
    const int exitCode = RunMessageLoop();
    atlModule.Term();
    Ams_ForgetVm();
    TraceLog_Uninit();
    if (SUCCEEDED(com))
        CoUninitialize();
    LocaleMgr_Uninit();
    return exitCode;
}

void AmsEntry_ResetForTests()
{
    EntryModule& entry = Entry();
    if (entry.instanceMutex)
        CloseHandle(entry.instanceMutex);
    entry.instanceMutex = nullptr;
}

MIVREL_TEST_RESET(Host, AmsEntry_ResetForTests);
