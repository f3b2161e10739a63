// The host program's entry. Each start-up step runs only when the ones before it succeeded;
// an exception out of a step ends the program in order with exit code 0.
#include "host/HostMain.h"

#include "host/HostLinks.h"
#include "host/HostSignals.h"
#include "host/HostUsage.h"

#include "graphics/DialogBase.h"
#include "host/SingleInstance.h"
#include "host/VmWindow.h"
#include "platform/com/Atl.h"
#include "platform/com/Com.h"
#include "platform/user/User.h"
#include "platform/win/DeviceRoot.h"
#include "platform/win/Utf.h"
#include "platform/win/Windows.h"
#include "utils/Exceptions.h"
#include "utils/LocaleMgr.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/AmsWindow.h"

#include <optional>

namespace {

HWND g_startForeground = nullptr;

void WarnWhenNotTrusted()
{
    if (CeGetCallerTrust() == OEM_CERTIFY_TRUST)
        return;
    ShowMessageBox(g_startForeground, LocaleMgr_LoadStr(kStrNotTrustedWarning),
        LocaleMgr_LoadStr(kStrMessageCaption), 0);
}

int RunMessageLoop()
{
    MSG msg {};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

// Steps 7 to 14 and the shut-down of a first instance.
int RunFirstInstance(
    HINSTANCE instance, const SingleInstance& single, const std::u16string& commandLine)
{
    TraceLog_Init(kVmTraceFileName, 1);
    if (single.TookOver())
        TraceW(kTraceWarn, "MivrelVM_WinMain", __LINE__, 1, 1,
            u"took over from a first instance that had gone");
    int exitCode = 0;
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::optional<Winsock2Obj> winsock;
    CComModule atlModule;
    // A start-up step that throws ends the start; the loop itself stops only at WM_QUIT.
    CatchAtEdge("MivrelVM_WinMain", [&] {
        winsock.emplace();
        FindAmsWindow();
        if (CreateVmWindow()) {
            EndOnStopSignals();
            // The media subsystem's ActiveX hosting needs the module object.
            atlModule.Init(nullptr, instance);
            VmWnd_PostOwnCommandLine(commandLine);
            exitCode = RunMessageLoop();
            atlModule.Term();
        }
    });
    if (SUCCEEDED(com))
        CoUninitialize();
    LocaleMgr_Uninit();
    winsock.reset();
    TraceLog_Uninit();
    return exitCode != 0 ? exitCode : HostExitCode();
}

} // namespace

HWND Host_GetStartForegroundWindow() { return g_startForeground; }

int MivrelVM_WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int)
{
    // Help, version and a line the host cannot act on are answered before anything starts.
    if (std::optional<int> answer = AnswerHostCommandLine(commandLine ? commandLine : u""))
        return *answer;
    if (std::optional<std::string> problem = platform::win::DeviceRootProblem()) {
        HostSayError(platform::win::FromUtf8(*problem));
        return 1;
    }
    RegisterHostLinks();
    SingleInstance single(kVmInstanceName);
    g_startForeground = GetForegroundWindow();
    if (!LocaleMgr_Init(instance))
        return 0;
    VmWnd_SetResourceInstance(LocaleMgr_GetResourceInstance());
    WarnWhenNotTrusted();
    std::u16string line = commandLine ? commandLine : u"";
    int handedOver = 0;
    if (!CatchAtEdge("MivrelVM_WinMain", [&] { handedOver = HandOverCommandLine(single, line); }))
        handedOver = -1;
    if (handedOver != 0) {
        LocaleMgr_Uninit();
        return 0;
    }
    return RunFirstInstance(instance, single, line);
}
