// The manager's main window: its class, the routing by state, the message map and the request
// handlers of the private protocol with the host, the installer and the other screens.
#include "port/ams/AmsWindow.h"

#include "port/ams/AmsEntry.h"
#include "port/ams/AmsList.h"
#include "port/ams/AmsModule.h"
#include "port/ams/CmdLineUtil.h"
#include "port/ams/MidletList.h"

#include "graphics/DialogBase.h"
#include "host/VmWindow.h"
#include "host/WindowMessageName.h"
#include "platform/gdi/Gdi.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/user/User.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Windows.h"
#include "qzc/src/qzms_list.h"
#include "utils/FileUtil.h"
#include "utils/LocaleMgr.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "utils/UiLanguage.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <map>

namespace {

using Handler = LRESULT (*)(UINT message, WPARAM wParam, LPARAM lParam);

// How long the window waits for an installer's thread that has posted AMS_INST_COMPLETE, its
// last act, to end.
constexpr DWORD kInstallerJoinMs = 10000;

// The flags in AMS_LIST_BEGIN's wParam, joined by or: 0x11 shows the list and goes to a suite,
// 0x21 fills the list but keeps it hidden, and 0x31 combines the three.
constexpr WPARAM kListShow = 0x1;
constexpr WPARAM kListGoToSuite = 0x10;
constexpr WPARAM kListStayHidden = 0x20;
// The one message outside the routed states that the suite list sees first.
constexpr UINT kAmsListMessage = WM_USER + 1;

HWND Main() { return Ams().mainWindow; }

void SetState(int state) { Ams().state = state; }

// The close request is sent, so the dialog has processed it before the caller goes on. The stored
// window is forgotten even if it was already gone.
void CloseOpenDialog()
{
    AmsModule& ams = Ams();
    if (ams.childDialog && IsWindow(ams.childDialog))
        SendMessageW(ams.childDialog, WM_CLOSE_MODAL_DIALOG, 0, 0);
    ams.childDialog = nullptr;
}

void ShowMain()
{
    if (!IsWindowVisible(Main())) {
        ShowWindow(Main(), SW_SHOW);
        Ams_BringToForeground(Main());
    }
}

void HideMainShowVm()
{
    ShowWindow(Main(), SW_HIDE);
    // The cached host window is preferred. The class search covers a host that runs but has not
    // been cached; if neither is found, the main window is hidden and nothing comes forward.
    if (HWND vm = Ams_GetVmWindow() ? Ams_GetVmWindow() : FindWindowW(kVmWindowClassName, nullptr))
        Ams_BringToForeground(vm);
}

// The screen: origin below the desktop's strip (the work area's top when the desktop gives 0),
// the menu bar's height left free at the bottom.
RECT MainRect()
{
    // With an origin at 26, a 240 x 320 screen and a menu bar of 26, the result is { 0, 26, 240,
    // 294 }.
    POINT origin {};
    ClientToScreen(GetDesktopWindow(), &origin);
    int top = origin.y != 0 ? origin.y : GetWorkAreaTop();
    int bottom = GetMenuBarHeight();
    return { 0, top, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - bottom };
}

// The MIDlet start of both requests; `word` is suite << 16 | MIDlet.
void StartMidlet(UINT message, WPARAM word, LPARAM special)
{
    AmsModule& ams = Ams();
    // The high half is the position in the suite list and the low half the MIDlet: 0x00020001 is
    // MIDlet 1 of the suite at position 2.
    const auto suite = static_cast<uint16_t>((word >> 16) & 0xFFFF);
    const auto midlet = static_cast<uint16_t>(word & 0xFFFF);
    if (!ams.vmWindow || !IsWindow(ams.vmWindow)) {
        // Without a host window the request is put aside until VM_NOTIFY_CREATE_VM_PROCESS, when
        // AmsWndProc posts it again and it passes this check. It is stored before the launch so
        // that the announcement finds it waiting.
        Ams_DeferPost(VM_NOTIFY_CREATE_VM_PROCESS, Main(), message, word,
            message == AMS_LIST_RUN_MIDLET ? 0 : special);
        Ams_LaunchVm(1, 1, 0);
        return;
    }
    // One MIDlet at a time: a start while one runs is dropped, not queued.
    if (ams.state == kAmsStateMidletRuns)
        return;
    // A start from the list while the host is in special mode only brings the host forward. The
    // running suite and MIDlet are left as they were, because nothing new is started.
    if (message == AMS_LIST_RUN_MIDLET && Ams_GetVmState() != 0 && Ams_IsVmSpecialMode() == 1) {
        SetState(kAmsStateMidletRuns);
        ShowWindow(Main(), SW_HIDE);
        SendMessageW(ams.vmWindow, VM_CMD_SET_AMS_WINDOW, reinterpret_cast<WPARAM>(Main()), 0);
        Ams_BringToForeground(ams.vmWindow);
        return;
    }
    if (message == AMS_CMD_START_MIDLET)
        CloseOpenDialog();
    // The word carries a list position, while the space check needs the suite's id. A position
    // without a record skips the check and goes to the host, which reports it through its end
    // code.
    SuiteRecord record {};
    if (cQzmsList::GetRecordByIndex(suite, &record) && !Ams_HasRoomToRun(record.suiteId)) {
        // The system's box: the manager's resources hold no template of the graphics port's own
        MessageBoxW(Main(), LocaleMgr_LoadStr(kStrMemoryLow), LocaleMgr_LoadStr(kStrAmsCaption),
            MB_ICONEXCLAMATION);
        return;
    }
    // Recorded before the host is told to start, so that the stop notification can name the suite
    // in its message.
    ams.runningSuite = static_cast<int16_t>(suite);
    ams.runningMidlet = static_cast<int16_t>(midlet);
    SetState(kAmsStateMidletRuns);
    // Sent ahead of the posted start, so the host already knows which window to notify when it
    // handles the start.
    if (message == AMS_LIST_RUN_MIDLET)
        SendMessageW(ams.vmWindow, VM_CMD_SET_AMS_WINDOW, reinterpret_cast<WPARAM>(Main()), 0);
    PostMessageW(ams.vmWindow, VM_CMD_START_MIDLET, PackMidletIds(suite, midlet),
        message == AMS_LIST_RUN_MIDLET ? 0 : special);
}

LRESULT OnListRunMidlet(UINT, WPARAM wParam, LPARAM)
{
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0,
        u"AMS_OnAmsListRunMidlet  suiteIndex=%d, midletID=%d\n",
        static_cast<int>((wParam >> 16) & 0xFFFF), static_cast<int>(wParam & 0xFFFF));
    StartMidlet(AMS_LIST_RUN_MIDLET, wParam, 0);
    return 0;
}

LRESULT OnCmdStartMidlet(UINT, WPARAM wParam, LPARAM lParam)
{
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0,
        u"Ams_OnCmdStartMIDlet suiteIndex=%d, midletID=%d, bSpecial=%d\n",
        static_cast<int>((wParam >> 16) & 0xFFFF), static_cast<int>(wParam & 0xFFFF),
        static_cast<int>(lParam));
    StartMidlet(AMS_CMD_START_MIDLET, wParam, lParam);
    return 0;
}

// Enters the list state and, on the first call, also loads the suites and fills the list. The
// flags decide whether the window appears and whether a MIDlet is started from `target`, which has
// the layout of StartMidlet's word.
LRESULT OnListBegin(UINT, WPARAM flags, LPARAM target)
{
    AmsModule& ams = Ams();
    // A running MIDlet keeps its state, so that messages are still routed as during a run.
    if (ams.state != kAmsStateMidletRuns)
        SetState(kAmsStateList);
    // Taken before listMade is set below; the later steps still need to know that this is the
    // first call.
    const bool first = !ams.listMade;
    const bool hidden = flags & kListStayHidden;
    AmsList_Begin(Main(), hidden);
    if (first) {
        cQzmsList::Update();
        ams.listMade = true;
    }
    // Started on this thread, so the process has been created or has failed when the call returns.
    // With a host window already cached the call does nothing.
    Ams_LaunchVm(1, 0, 1);
    if ((flags & kListShow) || first) {
        if (!hidden)
            ShowMain();
        AmsList_Fill(hidden);
    }
    if (!hidden)
        AmsList_Focus();
    if (flags & kListGoToSuite) {
        if (!hidden)
            ShowMain();
        // A low half of 0xFFFF means that no MIDlet is named. SelectSuite or a suite with a single
        // MIDlet may settle it; if it is still 0xFFFF afterwards, nothing is started.
        const auto suite = static_cast<uint16_t>((static_cast<WPARAM>(target) >> 16) & 0xFFFF);
        auto midlet = static_cast<uint16_t>(static_cast<WPARAM>(target) & 0xFFFF);
        SuiteRecord record {};
        // A position the model lacks goes to the host as given, which answers it (end code -4).
        if (cQzmsList::GetRecordByIndex(suite, &record) && AmsList_IsInitialised())
            midlet = static_cast<uint16_t>(AmsList_SelectSuite(suite, midlet));
        else if (midlet == 0xFFFF && record.midletCount == 1)
            midlet = 0;
        if (midlet != 0xFFFF)
            OnListRunMidlet(AMS_LIST_RUN_MIDLET, (static_cast<WPARAM>(suite) << 16) | midlet, 0);
    }
    // On the first call a host may already be at work from before this window existed. The manager
    // then takes on the running state and gives the screen to the host.
    if (first && Ams_GetVmState() != 0) {
        SetState(kAmsStateMidletRuns);
        HideMainShowVm();
    }
    return 1;
}

// Codes -1 to -5 have a text; others, 0 among them, end silently. Only the text for -4 takes an
// argument, the suite's list position.
void ShowEndMessage(int endCode, int suite)
{
    UINT id = 0;
    switch (endCode) {
    case -1:
        id = kStrEndOutOfMemory;
        break;
    case -2:
        id = kStrEndClassNotFound;
        break;
    case -3:
        id = kStrEndIllegalCall;
        break;
    case -4:
        id = kStrEndNoSuite;
        break;
    case -5:
        id = kStrEndError;
        break;
    default:
        return;
    }
    std::u16string text;
    if (id == kStrEndNoSuite)
        LocaleMgr_FormatStr(text, id, suite);
    else
        text = LocaleMgr_LoadStr(id);
    MessageBoxW(Main(), text.c_str(), LocaleMgr_LoadStr(kStrAmsCaption), 0);
}

LRESULT OnVmNotifyStopMidlet(UINT, WPARAM endCode, LPARAM flags)
{
    AmsModule& ams = Ams();
    // A MIDlet that stops while the progress screen is up belongs to an installation: the state
    // goes back to installing, the installer's stop event is set, and the list is not touched.
    if (MidletList_IsShown()) {
        SetState(kAmsStateInstalling);
        Ams_BringToForeground(Main());
        ams.runningSuite = ams.runningMidlet = -1;
        if (ams.installer)
            ams.installer->SetStopEvent();
        return 0;
    }
    SetState(kAmsStateIdle);
    // Copied before both fields are reset to -1, since the end message below needs the suite.
    const int suite = ams.runningSuite;
    ams.runningSuite = ams.runningMidlet = -1;
    Ams_WaitCursor(false);
    if (flags & VM_STOP_CLOSE_AMS) {
        PostMessageW(Main(), WM_CLOSE, 0, 0);
        return 1;
    }
    if (flags & VM_STOP_SHOW_LIST) {
        // The list state is set before the window is shown and brought forward, so the activation
        // this causes is not taken by OnActivate for one during a run, which would hide the window
        // again.
        SetState(kAmsStateList);
        ShowWindow(Main(), SW_SHOW);
        Ams_BringToForeground(Main());
        if (ams.vmWindow)
            ShowWindow(ams.vmWindow, SW_HIDE);
    }
    OnListBegin(AMS_LIST_BEGIN, 0, 0);
    // Shown last, over the finished list. The cast to 32 bits restores the sign: 0xFFFFFFFC
    // arrives as -4.
    ShowEndMessage(static_cast<int>(static_cast<int32_t>(endCode)), suite);
    return 1;
}

// Switches to the progress screen, then makes an installer and starts it. The end comes back as
// AMS_INST_COMPLETE, which is also how a missing installer is reported.
void StartInstall(const std::u16string& input, bool toFront)
{
    AmsModule& ams = Ams();
    SetState(kAmsStateInstallerStarted);
    MidletList_Show(Main());
    if (toFront) {
        Ams_BringToForeground(Main());
        ShowWindow(Main(), SW_SHOW);
    }
    // Taken and cleared at once, so the return target applies to this installation and not to the
    // next.
    const int returnTarget = ams.pendingReturnTarget;
    ams.pendingReturnTarget = 0;
    ams.installer = ams.installerFactory ? ams.installerFactory() : nullptr;
    if (!ams.installer) {
        TraceW(kTraceError, "AMS_StartInstall", __LINE__, 1, 1,
            u"no installer in this program, %s not installed", input.c_str());
        // With flags 0, OnInstComplete takes its default branch, closes the progress screen and
        // brings back the list.
        PostMessageW(Main(), AMS_INST_COMPLETE, 0, 0);
        return;
    }
    ams.installer->Start(input, returnTarget);
}

LRESULT OnStartInstall(UINT, WPARAM, LPARAM lParam)
{
    StartInstall(Ams().pendingInstallInput, lParam == 1);
    return 0;
}

// The installer posted this as its last act: its thread is about to end. The object goes only
// once the thread has ended; one that hangs is kept rather than freed under it.
void EndInstaller()
{
    AmsModule& ams = Ams();
    if (!ams.installer)
        return;
    if (!ams.installer->Join(kInstallerJoinMs)) {
        TraceW(kTraceError, "AMS_OnAmsInstComplete", __LINE__, 1, 1,
            u"the install thread has not ended within %u ms; it is kept", kInstallerJoinMs);
        // Moved, not copied: the reset below then finds an empty pointer. ResetAms later waits for
        // the threads kept here.
        ams.lingering.push_back(std::move(ams.installer));
    }
    ams.installer.reset();
}

// The low four bits of `flags` choose what follows: 2 shows the list and starts the installed
// MIDlet, 3 goes back to the previous program, 4 ends the manager, and the rest show the list.
LRESULT OnInstComplete(UINT, WPARAM flags, LPARAM lParam)
{
    AmsModule& ams = Ams();
    // Done first, so that no installer object is left when the state changes and the follow-up
    // messages arrive.
    EndInstaller();
    SetState(kAmsStateIdle);
    MidletList_Close();
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"AMS_OnAmsInstComplete, suiteID=%d, midletID=%d\n",
        static_cast<int>((lParam >> 16) & 0xFFFF), static_cast<int>(lParam & 0xFFFF));
    switch (flags & 0xF) {
    case 2:
        PostMessageW(Main(), AMS_LIST_BEGIN, 0x11, lParam);
        break;
    case 3:
        SHNavigateBack();
        ShowWindow(Main(), SW_HIDE);
        if (Ams_IsVmActive() && !Ams_IsVmSpecialMode())
            SetState(kAmsStateMidletRuns);
        // After going back, 0x200 leaves the list alone. Otherwise it is prepared hidden: 0x100
        // asks for a refill through 0x21, and without it 0x20 only begins it.
        if (!(flags & 0x200))
            PostMessageW(Main(), AMS_LIST_BEGIN, (flags & 0x100) ? 0x21 : 0x20, lParam);
        break;
    case 4:
        PostMessageW(Main(), WM_DESTROY, 0, 0);
        break;
    default:
        if (ams.vmWindow && IsWindow(ams.vmWindow)) {
            PostMessageW(Main(), AMS_LIST_BEGIN, 1, 0);
        } else {
            TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"OnAmsInstComplete() put msg chaining\n");
            // A chain of two steps: the next WM_PAINT releases AMS_LOAD_VM, and handling that
            // releases AMS_LIST_BEGIN with the show flag. The window is thus painted before the
            // host start occupies this thread.
            Ams_DeferPost(WM_PAINT, Main(), AMS_LOAD_VM, 0, 0);
            Ams_DeferPost(AMS_LOAD_VM, Main(), AMS_LIST_BEGIN, 1, 0);
        }
        break;
    }
    return 0;
}

// Sorts the request into list, install or run, and the present state decides how it is met.
// Installs given by alias are treated as plain installs.
void ProcessCommandLine(const std::u16string& line)
{
    AmsModule& ams = Ams();
    AmsCmdLineRequest request = AMS_ParseCommandLine(line);
    const int kind = request.kind == kAmsRequestInstallAlias ? kAmsRequestInstall : request.kind;
    // Posts the list request with flags 0x31: filled, kept hidden, and going on to the MIDlet.
    // Suite 2 and MIDlet 1 travel as 0x00020001.
    auto run = [&] {
        AmsRunTarget target = AMS_SplitRunArgument(request.argument);
        PostMessageW(Main(), AMS_LIST_BEGIN, 0x31,
            static_cast<LPARAM>((static_cast<uint32_t>(target.suite) << 16) | target.midlet));
    };
    switch (ams.state) {
    case kAmsStateList:
        if (kind == kAmsRequestList) {
            Ams_BringToForeground(Main());
            ShowMain();
        } else if (kind == kAmsRequestInstall) {
            CloseOpenDialog();
            // The message has no room for a text, so the input waits in the module until
            // OnStartInstall takes it. The 1 in lParam asks for the window to come to the front.
            ams.pendingInstallInput = request.argument;
            PostMessageW(Main(), AMS_START_INSTALL, 0, 1);
        } else {
            ShowWindow(Main(), SW_SHOW);
            CloseOpenDialog();
            run();
        }
        return;
    case kAmsStateInstalling:
    case kAmsStateInstallerStarted:
        if (kind == kAmsRequestList) {
            MidletList_Raise();
            Ams_BringToForeground(Main());
            ShowWindow(Main(), SW_SHOW);
        } else if (kind == kAmsRequestInstall) {
            Ams_BringToForeground(Main());
            ShowWindow(Main(), SW_SHOW);
            // An installation is already going on, so the input is queued with its installer
            // instead of starting a second one.
            if (ams.installer)
                ams.installer->QueueInput(request.argument);
            MidletList_AnswerForUser();
        } else {
            CloseOpenDialog();
            ShowWindow(Main(), SW_SHOW);
            run();
        }
        return;
    case kAmsStateMidletRuns:
        // Asking for the list during a run brings the host forward, not the manager, whose window
        // stays hidden.
        if (kind == kAmsRequestList) {
            ShowWindow(Main(), SW_HIDE);
            if (ams.vmWindow && IsWindow(ams.vmWindow)) {
                if (GetSettingDword(u"AppCategory") != 0)
                    SendMessageW(ams.vmWindow, AMS_COMMANDLINE, 0, 0);
                Ams_BringToForeground(ams.vmWindow);
            } else {
                // The host is gone although the state says that a MIDlet runs. A stop notification
                // with end code 0 puts the state right and shows the list without an end message.
                PostMessageW(Main(), VM_NOTIFY_STOP_MIDLET, 0, VM_STOP_SHOW_LIST);
            }
        } else if (kind == kAmsRequestInstall) {
            StartInstall(request.argument, true);
        } else {
            run();
        }
        return;
    default:
        if (kind == kAmsRequestList)
            PostMessageW(Main(), AMS_LIST_BEGIN, 0, 0);
        else if (kind == kAmsRequestInstall)
            StartInstall(request.argument, true);
        else
            run();
        return;
    }
}

// wParam tells where the line comes from: 0 takes the next pending one, 1 loads the stored one.
// Other values leave it empty, and the empty line is still parsed and acted on.
LRESULT OnCommandLine(UINT, WPARAM source, LPARAM lParam)
{
    std::u16string line;
    if (source == 0) {
        PendingCmdLine_Pop(line);
        if (static_cast<int16_t>(LOWORD(lParam)) == 3)
            Ams().pendingReturnTarget = 3;
    } else if (source == 1) {
        Ams_LoadCmdLine(line);
    }
    TraceW(
        kTraceNone, nullptr, __LINE__, 1, 0, u"AMS_OnCommandLine() strCmdLine=%s\n", line.c_str());
    ProcessCommandLine(line);
    return 1;
}

LRESULT OnActivate(UINT, WPARAM wParam, LPARAM lParam)
{
    AmsModule& ams = Ams();
    SHHandleWMActivate(Main(), wParam, lParam, &ams.activation, 0);
    ams.lastActivation = LOWORD(wParam);
    HWND other = reinterpret_cast<HWND>(lParam);
    char16_t className[64] {}, text[64] {};
    if (other) {
        GetClassNameW(other, className, 64);
        GetWindowTextW(other, text, 64);
    }
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0,
        u"[AMS_OnActivate] WA_ACTIVE=%d prevClassName=%s, prevWindowText=%s \n", ams.lastActivation,
        className, text);
    // When this window loses activation to a window of its own, that window is noted as the open
    // dialog for CloseOpenDialog; when activation comes back from it, the note is cleared.
    if (other && GetParent(other) == Main())
        ams.childDialog = ams.lastActivation == 0 ? other : nullptr;
    // The user has returned to the manager while a MIDlet runs, so the screen is handed to the
    // host. The live query guards against a state that outlasted its host.
    if (ams.lastActivation == WA_ACTIVE && ams.state == kAmsStateMidletRuns
        && Ams_GetVmState() != 0)
        HideMainShowVm();
    return 0;
}

LRESULT OnShowJavaLogo(UINT, WPARAM on, LPARAM)
{
    AmsModule& ams = Ams();
    if (on == 1) {
        // The splash appears at most once: splashOnce is cleared after the first attempt and not
        // set again here. A request while one is up is ignored too.
        if (!ams.splashOnce || ams.splash)
            return 0;
        if (HWND sip = FindWindowW(u"MS_SIPBUTTON", nullptr))
            ShowWindow(sip, SW_HIDE);
        SHFullScreen(Main(), SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON);
        // Without the manager's image loader the splash is the text.
        RECT rect = MainRect();
        ams.splash = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0,
            rect.right - rect.left, rect.bottom - rect.top, Main(), nullptr, ams.resourceInstance,
            nullptr);
        if (ams.splash) {
            SetWindowTextW(ams.splash, u"Now loading");
            ShowWindow(ams.splash, SW_SHOW);
            UpdateWindow(ams.splash);
            SetWindowPos(ams.splash, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
        ams.splashOnce = false;
    } else if (ams.splash) {
        DestroyWindow(ams.splash);
        ams.splash = nullptr;
    }
    return 0;
}

LRESULT OnAnimation(UINT, WPARAM on, LPARAM)
{
    // Values other than 0 and 1 leave the cursor as it is. The two come in pairs: 1 before a
    // launch and 0 after it.
    if (on == 0 || on == 1)
        Ams_WaitCursor(on == 1);
    return 1;
}

LRESULT OnLoadVmResult(UINT, WPARAM result, LPARAM)
{
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"OnAmsLoadVmResult(), bResult == %d\n",
        static_cast<int>(result));
    if (result == 0)
        MessageBoxW(Main(), LocaleMgr_LoadStr(kStrLoadVmFailed), LocaleMgr_LoadStr(kStrAmsCaption),
            MB_ICONWARNING);
    return 1;
}

// Ams_KillVm only posts its request, so the manager does not wait for the host to end. Clearing
// listMade makes a later AMS_LIST_BEGIN load the suites anew.
LRESULT OnDestroy(UINT, WPARAM, LPARAM)
{
    AmsList_Destroy();
    Ams().listMade = false;
    Ams_KillVm();
    PostQuitMessage(0);
    SetState(kAmsStateIdle);
    return 1;
}

LRESULT OnPaint(UINT, WPARAM, LPARAM)
{
    PAINTSTRUCT paint {};
    // BeginPaint marks the window as drawn; without this pair Windows would keep sending WM_PAINT.
    // The class brush supplies the white background.
    BeginPaint(Main(), &paint);
    EndPaint(Main(), &paint);
    return 1;
}

LRESULT OnSettingChange(UINT, WPARAM setting, LPARAM)
{
    // The main window is resized first, because the list and the progress screen are laid out
    // after it.
    if (setting == SETTINGCHANGE_RESET) {
        RECT rect = MainRect();
        SetWindowPos(Main(), nullptr, rect.left, rect.top, rect.right - rect.left,
            rect.bottom - rect.top, SWP_NOZORDER);
        AmsList_Resize();
        MidletList_Layout();
    }
    return 0;
}

const std::map<UINT, Handler>& MessageMap()
{
    // Built once on first use. A message listed here does not reach DefWindowProcW, even where its
    // handler does nothing, as with the key messages.
    static const std::map<UINT, Handler> map = {
        { WM_CREATE, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; } },
        { WM_DESTROY, OnDestroy },
        { WM_ACTIVATE, OnActivate },
        { WM_PAINT, OnPaint },
        { WM_SETTINGCHANGE, OnSettingChange },
        { WM_WINDOWPOSCHANGED, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; } },
        { WM_KEYDOWN, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; } },
        { WM_KEYUP, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; } },
        { WM_HELP, [](UINT, WPARAM, LPARAM) -> LRESULT { return LaunchHelp(); } },
        { AMS_COMMANDLINE, OnCommandLine },
        { AMS_LIST_BEGIN, OnListBegin },
        { AMS_LIST_RUN_MIDLET, OnListRunMidlet },
        { AMS_LIST_EXIT,
            [](UINT, WPARAM, LPARAM) -> LRESULT {
                PostMessageW(Main(), WM_CLOSE, 0, 0);
                return 1;
            } },
        { AMS_START_INSTALL, OnStartInstall },
        { AMS_INST_COMPLETE, OnInstComplete },
        { AMS_DL_COMPLETE,
            [](UINT, WPARAM, LPARAM) -> LRESULT {
                SetState(kAmsStateInstalling);
                return 1;
            } },
        { AMS_ANIMATION, OnAnimation },
        { AMS_LOAD_VM_RESULT, OnLoadVmResult },
        { AMS_LOAD_VM,
            [](UINT, WPARAM, LPARAM) -> LRESULT {
                Ams_LaunchVm(1, 0, 1);
                return 1;
            } },
        { AMS_SHOW_JAVA_LOGO, OnShowJavaLogo },
        { AMS_SHOWWINDOW,
            [](UINT, WPARAM show, LPARAM) -> LRESULT {
                ShowWindow(Main(), static_cast<int>(show));
                if (show == SW_SHOW)
                    Ams_BringToForeground(Main());
                return 1;
            } },
        { AMS_CMD_START_MIDLET, OnCmdStartMidlet },
        { VM_NOTIFY_CREATE_VM_PROCESS,
            [](UINT, WPARAM window, LPARAM) -> LRESULT {
                // The window is cached before AmsWndProc releases the posts deferred for this
                // message, so a waiting MIDlet start finds the host.
                Ams_SetVmWindow(reinterpret_cast<HWND>(window));
                return 1;
            } },
        { VM_NOTIFY_KILL_VM_PROCESS,
            [](UINT, WPARAM, LPARAM) -> LRESULT {
                Ams_ForgetVm();
                ShowWindow(Main(), SW_SHOW);
                SetState(kAmsStateList);
                return 1;
            } },
        { VM_NOTIFY_START_MIDLET,
            [](UINT, WPARAM, LPARAM) -> LRESULT {
                SetState(kAmsStateMidletRuns);
                Ams_WaitCursor(false);
                ShowWindow(Main(), SW_HIDE);
                return 1;
            } },
        { VM_NOTIFY_SUSPEND_MIDLET,
            [](UINT, WPARAM, LPARAM) -> LRESULT {
                SetState(kAmsStateMidletRuns);
                return 1;
            } },
        { VM_NOTIFY_RESUME_MIDLET,
            [](UINT, WPARAM, LPARAM) -> LRESULT {
                SetState(kAmsStateMidletRuns);
                return 1;
            } },
        { VM_NOTIFY_STOP_MIDLET, OnVmNotifyStopMidlet },
    };
    return map;
}

// The map's handler, then the deferred posts this message releases, oldest first.
LRESULT AmsWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    AmsModule& ams = Ams();
    // Set already here, since CreateWindowExW sends further messages before it returns and the
    // handlers reach the window through Main().
    if (message == WM_CREATE)
        ams.mainWindow = hwnd;
    LRESULT result;
    auto found = MessageMap().find(message);
    if (found == MessageMap().end()) {
        result = DefWindowProcW(hwnd, message, wParam, lParam);
    } else {
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"AMS_WndProc: %s(0x%04X, 0x%08X, 0x%08X)\n",
            WindowMessageName(message), message, static_cast<unsigned>(wParam),
            static_cast<unsigned>(lParam));
        result = found->second(message, wParam, lParam);
    }
    // Runs after the handler, so an entry that the handler itself added for this message is
    // released as well. After an erase the index stays, because the next entry has moved into its
    // place.
    for (size_t i = 0; i < ams.deferred.size();) {
        if (ams.deferred[i].trigger != message) {
            ++i;
            continue;
        }
        // Copied before the erase, which would invalidate a reference into the vector.
        AmsDeferredEntry entry = ams.deferred[i];
        ams.deferred.erase(ams.deferred.begin() + static_cast<std::ptrdiff_t>(i));
        PostMessageW(entry.window, entry.message, entry.wParam, entry.lParam);
    }
    return result;
}

// The threads must end first, because they work with the module state that is destroyed below.
void ResetAms()
{
    AmsModule& ams = Ams();
    Ams_JoinRunExeThread();
    if (ams.launchedProcess)
        CloseHandle(ams.launchedProcess);
    for (auto& lingering : ams.lingering)
        lingering->Join(INFINITE);
    if (ams.installer)
        ams.installer->Join(INFINITE);
    // The module is rebuilt in its own storage, so references from Ams() lead to a fresh object at
    // the same address.
    ams.~AmsModule();
    new (&ams) AmsModule();
}

} // namespace

AmsModule& Ams() { return platform::win::Module<AmsModule>(); }

void Ams_BringToForeground(HWND window)
{
    // The low bit asks the platform to bring the window's owned pop-ups along.
    SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) | 1));
}

void Ams_WaitCursor(bool on)
{
    AmsModule& ams = Ams();
    // A repeated request is ignored. Otherwise a second `true` would save the wait cursor itself
    // as the one to restore.
    if (on == ams.waitCursorShown)
        return;
    if (on)
        ams.replacedCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    else
        SetCursor(ams.replacedCursor);
    ams.waitCursorShown = on;
}

// Puts a message aside until the window has handled `trigger`. An entry serves once: AmsWndProc
// removes it and then posts it.
void Ams_DeferPost(UINT trigger, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Ams().deferred.push_back({ trigger, window, message, wParam, lParam });
}

// Offers the message to the screen that owns the present state, then to the main window. A message
// that a screen handles does not reach AmsWndProc and so releases no deferred posts.
LRESULT CALLBACK AMS_RouteMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read once before the handlers run, as they may change the state while this message is
    // processed.
    const int state = Ams().state;
    bool handled = false;
    LRESULT result = 0;
    if (state == kAmsStateInstalling || state == kAmsStateInstallerStarted)
        result = MidletList_ProcessMessage(message, wParam, lParam, handled);
    else if (state == kAmsStateList || (state == kAmsStateMidletRuns && message == WM_COMMAND))
        result = AmsList_ProcessMessage(message, wParam, lParam, handled);
    if (handled)
        return result;
    // This reaches the suite list in states where it is not routed above, such as idle. If the
    // list declines it, the main window still gets it.
    if (message == kAmsListMessage) {
        result = AmsList_ProcessMessage(message, wParam, lParam, handled);
        if (handled)
            return result;
    }
    return AmsWndProc(hwnd, message, wParam, lParam);
}

HWND AMS_CreateMainWindow(HINSTANCE resourceInstance)
{
    AmsModule& ams = Ams();
    ams.resourceInstance = resourceInstance;
    platform::ui::EnsureControlClasses(); // the splash and the progress screen are the platform's
                                          // controls
    WNDCLASSW wc {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = AMS_RouteMessage;
    wc.hInstance = resourceInstance;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kAmsWindowClassName;
    // Registering fails if the class name is already registered for this instance, and then no
    // window is made.
    if (!RegisterClassW(&wc))
        return nullptr;
    RECT rect = MainRect();
    HWND window = CreateWindowExW(0, kAmsWindowClassName, LocaleMgr_LoadStr(kStrAmsCaption),
        WS_VISIBLE, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr,
        nullptr, resourceInstance, nullptr);
    if (window)
        ams.mainWindow = window;
    return window;
}

HWND Ams_GetMainWindow() { return Ams().mainWindow; }
HINSTANCE Ams_GetResourceInstance() { return Ams().resourceInstance; }
int Ams_GetState() { return Ams().state; }

// Returns without waiting for the handler, which lets RunExeThread report from its own thread.
// Ams_SendMessage waits for the window thread, so that thread must not be waiting for the caller.
BOOL Ams_PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageW(Ams().mainWindow, message, wParam, lParam);
}

LRESULT Ams_SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(Ams().mainWindow, message, wParam, lParam);
}

// Must be set before the first installation; without a factory StartInstall traces an error and
// ends the request.
void Ams_SetInstallerFactory(AmsInstallerFactory factory) { Ams().installerFactory = factory; }

void Ams_ResetForTests() { ResetAms(); }

MIVREL_TEST_RESET(Host, Ams_ResetForTests);
