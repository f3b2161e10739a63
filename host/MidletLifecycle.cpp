// The MIDlet life-cycle handlers of the VM window: what each window state allows, the window's
// show and hide, and the notices to the manager. The VM threads are reached through the suite
// store's control calls, and before the VM has reached the MIDlet by holding the run thread.
#include "host/MidletLifecycle.h"

#include "graphics/DialogBase.h"
#include "graphics/KeyInput.h"
#include "graphics/SoftKeyBar.h"
#include "graphics/TextBox.h"
#include "graphics/VirtualScreen.h"
#include "host/FocusAndPower.h"
#include "host/HostMain.h"
#include "host/KeyCodeTable.h"
#include "host/MenuBar.h"
#include "host/PlatformRequests.h"
#include "host/SystemMessageBox.h"
#include "host/VmThreads.h"
#include "host/VmWindow.h"
#include "platform/shell/AygShell.h"
#include "platform/user/User.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Windows.h"
#include "qzc/src/qzms_list.h"
#include "utils/Exceptions.h"
#include "utils/LocaleMgr.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "vmservices/AmVmApi.h"
#include "wbx/src/MMAPIv2/MediaWindow.h"
#include "wbx/src/kjava/AmsWindow.h"
#include "wbx/src/kjava/Console.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava_ve.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace {

struct LifecycleState {
    std::atomic<int32_t> suspendAllowed { 1 };
    std::mutex lock; // guards exceptionText
    std::u16string exceptionText;
};

LifecycleState& State() { return platform::win::Module<LifecycleState>(); }

VmWindowRecord& Record() { return VmWnd_Record(); }

void Trace(const char16_t* text) { TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"%s", text); }

std::u16string Utf8ToWide(const char* text, size_t capacity)
{
    return Utf8ToWString(text, static_cast<int>(strnlen(text, capacity)));
}

bool HasFocus() { return Record().focused || GetFocus() == Record().window; }

void ShowBusyCursor()
{
    BusyCursor& cursor = Record().busyCursor;
    if (cursor.shown)
        return;
    cursor.savedCursor = SetCursor(cursor.waitCursor);
    cursor.shown = true;
}

void HideBusyCursor()
{
    BusyCursor& cursor = Record().busyCursor;
    if (!cursor.shown)
        return;
    SetCursor(cursor.savedCursor);
    cursor.shown = false;
}

void PostToWindow(UINT message, WPARAM wParam, LPARAM lParam)
{
    PostMessageW(Record().window, message, wParam, lParam);
}

void PostPlatformRequestsLeft()
{
    if (!PlatformRequestList_Empty())
        PostToWindow(WM_PLATFORM_REQUEST, 0, 0);
}

// The window title: the suite's alias when the manager gave it one, else its name.
std::u16string TitleOf(const SuiteRecord& suite)
{
    std::u16string title = Utf8ToWide(suite.name, sizeof suite.name);
    try {
        if (!PerAppSettingHelper::IsUsable(suite))
            return title;
        PerAppSettingHelper settings(suite);
        std::u16string alias;
        if (settings.GetString(u"Alias", alias) && !alias.empty())
            title = alias;
    } catch (const CppException& e) {
        TraceW(kTraceError, "OnVmCmdStartMidlet", 1346, 1, 0,
            u"MivrelED_WndProc (CppException: %s)", e.GetMessage().c_str());
    } catch (const std::exception& e) {
        TraceA(kTraceError, "OnVmCmdStartMidlet", 1346, 1, 0, "MivrelED_WndProc (%s)", e.what());
    }
    return title;
}

void ClosePhoneCallWatch()
{
    VmWindowRecord& record = Record();
    if (record.phoneCallNotification) {
        RegistryCloseNotification(record.phoneCallNotification);
        record.phoneCallNotification = nullptr;
    }
}

void ReleaseHeldRunThread()
{
    VmWindowRecord& record = Record();
    if (!record.runThreadSuspended)
        return;
    if (HANDLE thread = GetVmRunThread())
        ResumeThread(thread);
    record.runThreadSuspended = false;
}

} // namespace

void DestroyChildWindows()
{
    HWND child = GetWindow(Record().window, GW_CHILD);
    while (child) {
        HWND next = GetWindow(child, GW_HWNDNEXT);
        DestroyWindow(child);
        child = next;
    }
}

void KillStopGuardTimer()
{
    VmWindowRecord& record = Record();
    if (record.stopGuardTimer != 0) {
        KillTimer(nullptr, record.stopGuardTimer);
        record.stopGuardTimer = 0;
    }
}

int32_t SetSuspendAllowed(int32_t allowed) { return State().suspendAllowed.exchange(allowed); }

int32_t IsSuspendAllowed() { return State().suspendAllowed; }

void SetExceptionText(const char16_t* line)
{
    std::lock_guard guard(State().lock);
    State().exceptionText = line ? line : u"";
}

const SuiteRecord* GetRunningSuiteRecord() { return &Record().runningSuite; }

LRESULT OnVmCmdStartMidlet(UINT, WPARAM wParam, LPARAM)
{
    VmWindowRecord& record = Record();
    record.rotationAtStart = GetScreenRotation();
    record.rotationRestartPending = false;
    record.runningSuiteListIndex = SuiteListIndexOf(wParam);
    record.runningMidletIndex = MidletIndexOf(wParam);
    record.pendingStart = false;
    if (GetMessageBoxKind() != kMessageBoxNone && GetMessageBoxWindow()) {
        DestroyWindow(GetMessageBoxWindow());
        ResetMessageBoxState();
    }
    int32_t state = record.state;
    if (state == VM_VMSTATE_RUN || state == VM_VMSTATE_SUSPEND || state == VM_VMSTATE_BF_SUSPEND) {
        // The new MIDlet starts once the end of this one has been handled.
        record.pendingStart = true;
        record.pendingSuiteListIndex = SuiteListIndexOf(wParam);
        record.pendingMidletIndex = MidletIndexOf(wParam);
        PostToWindow(VM_CMD_STOP_MIDLET, 0, 0);
        return 1;
    }
    record.state = VM_VMSTATE_BF_RUN;
    record.backgroundRunning = GetSettingDword(u"BackgroundRunning");
    if (record.backgroundRunning != 0) {
        RegisterActiveCallCountCallback();
        record.phoneCallSuiteListIndex = record.runningSuiteListIndex;
    }
    record.endCode = VM_END_CODE_OK;
    InitAppManager();
    cQzmsList::Update();
    if (!cQzmsList::GetRecordByIndex(record.runningSuiteListIndex, &record.runningSuite)) {
        record.endCode = VM_END_CODE_NO_SUITE;
        PostToWindow(VM_NOTIFY_STOP_MIDLET, 0, 0);
        return 0;
    }
    if (record.backgroundRunning != 0)
        KeepBackgroundPermission();
    ShowBusyCursor();
    ResetKeyInput();
    PlatformRequestList_Clear();
    record.modalDialog = nullptr;
    if (!InitVmQueues()) {
        // The earlier run's threads are still there; the manager has been told.
        record.state = VM_VMSTATE_STOP;
        ClosePhoneCallWatch();
        HideBusyCursor();
        return 0;
    }
    record.launched = true;
    StartMidletThread(record.runningSuite.suiteId, record.runningMidletIndex);
    std::u16string title = TitleOf(record.runningSuite);
    EnableWindow(record.window, TRUE);
    SetWindowTextW(record.window, title.c_str());
    VmWnd_ShowFullScreen();
    SHHandleWMActivate(record.window, WA_ACTIVE, 0, &record.shellActivation, 0);
    TextBoxResetState();
    return 1;
}

LRESULT VmWnd_OnMidletStarted(UINT, WPARAM, LPARAM)
{
    VmWindowRecord& record = Record();
    record.state = VM_VMSTATE_RUN;
    InstallKeyCodeTable(&record.runningSuite);
    HideBusyCursor();
    if (HasFocus()) {
        JavaSettings_Begin();
        for (DWORD flags : { SHFS_SHOWTASKBAR, SHFS_SHOWSTARTICON, SHFS_SHOWSIPBUTTON })
            SHFullScreen(record.window, flags);
        PostToAms(VM_NOTIFY_START_MIDLET, 0, 0);
        ShowSoftKeyBar(1);
        VmWnd_SetRepaintTimer(1);
        InvalidateRect(record.window, nullptr, FALSE);
    } else {
        ShowSoftKeyBar(1);
        PostToWindow(VM_CMD_SUSPEND_MIDLET, 0, 0);
    }
    int rotation = GetScreenRotation();
    if (rotation != record.rotationAtStart) {
        PostToWindow(VM_CMD_SUSPEND_MIDLET, 0, 0);
        record.rotationRestartPending = true;
        record.rotationAtStart = rotation;
        ShowRotationNotice();
        return 0;
    }
    // A request the MIDlet made while it was starting.
    PostPlatformRequestsLeft();
    return 0;
}

LRESULT VmWnd_OnSuspendMidlet(UINT, WPARAM wParam, LPARAM lParam)
{
    VmWindowRecord& record = Record();
    if (!IsSuspendAllowed())
        return 1;
    int lastEvent = kve_getLastVmEvent();
    if (lastEvent == QM_VMEVENT_APPDESTROYED || lastEvent == QM_VMEVENT_VMSTOPPED) {
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"GetQmVmStatus() is %d AppDestroyed\n",
            lastEvent);
        return 0;
    }
    if (record.state != VM_VMSTATE_RUN) {
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"lVmState is not VM_VMSTATE_RUN, state=%d\n",
            record.state);
        DeferredPost again { 0, record.window, VM_CMD_SUSPEND_MIDLET, wParam, lParam };
        if (record.state == VM_VMSTATE_BF_RUN)
            DeferPostAfter(VM_NOTIFY_START_MIDLET, again);
        else if (record.state == VM_VMSTATE_BF_RESUME)
            DeferPostAfter(VM_NOTIFY_RESUME_MIDLET, again);
        return 0;
    }
    record.state = VM_VMSTATE_BF_SUSPEND;
    if (HANDLE thread = GetVmRunThread())
        SetThreadPriority(thread, kVmThreadPriority);
    ToneSeq_Suspend();
    if (lastEvent >= QM_VMEVENT_APPSTARTED) {
        qzms_midlet_suspend(kSuspendTimeoutMs);
    } else {
        // The VM has not reached the MIDlet: the run thread itself is held.
        if (HANDLE thread = GetVmRunThread())
            SuspendThread(thread);
        record.state = VM_VMSTATE_SUSPEND;
        record.runThreadSuspended = true;
        PostToWindow(VM_NOTIFY_SUSPEND_MIDLET, 0, 0);
    }
    JavaSettings_End();
    VmWnd_SetRepaintTimer(0);
    if (HasFocus()) {
        wm_gfx_Suspend();
        wm_gfx_CloseInput();
    }
    wm_gfx_SetRepaintPending(1);
    return 1;
}

LRESULT NotifyAmsMidletSuspended(UINT, WPARAM, LPARAM)
{
    if (HANDLE thread = GetVmRunThread())
        SetThreadPriority(thread, kVmThreadPriority);
    Record().state = VM_VMSTATE_SUSPEND;
    PostToAms(VM_NOTIFY_SUSPEND_MIDLET, 0, 0);
    return 1;
}

LRESULT OnVmCmdResumeMidlet(UINT, WPARAM wParam, LPARAM lParam)
{
    VmWindowRecord& record = Record();
    Trace(u"[OnVmCmdResumeMidlet]");
    switch (record.state) {
    case VM_VMSTATE_SUSPEND: {
        int rotation = GetScreenRotation();
        if (rotation != record.rotationAtStart) {
            record.rotationRestartPending = true;
            record.rotationAtStart = rotation;
            ShowRotationNotice();
            return 1;
        }
        record.state = VM_VMSTATE_BF_RESUME;
        if (HWND edit = TextBoxGetFocusedEdit())
            SendMessageW(edit, VM_TEXT_BOX_SET_VM_STATE, 1, 0);
        if (record.runThreadSuspended) {
            ReleaseHeldRunThread();
            PostToWindow(VM_NOTIFY_RESUME_MIDLET, 0, 0);
        } else {
            qzms_midlet_resume();
        }
        ToneSeq_Resume();
        return 1;
    }
    case VM_VMSTATE_BF_SUSPEND:
        Trace(u"OnVmCmdResumeMidlet is called at VM_VMSTATE_BF_SUSPEND \n");
        DeferPostAfter(VM_NOTIFY_SUSPEND_MIDLET,
            DeferredPost { 0, record.window, VM_CMD_RESUME_MIDLET, wParam, lParam });
        return 0;
    default:
        break;
    }
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"lVmState is not VM_VMSTATE_SUSPEND, state=%d\n",
        record.state);
    switch (record.state) {
    case VM_VMSTATE_STOP:
        Trace(u"in VM_VMSTATE_STOP do nothing\n");
        break;
    case VM_VMSTATE_RUN:
        Trace(u"in VM_VMSTATE_RUN do nothing\n");
        break;
    case VM_VMSTATE_BF_RUN:
        Trace(u"in VM_VMSTATE_BF_RUN, do nothing\n");
        break;
    case VM_VMSTATE_BF_RESUME:
        Trace(u"in VM_VMSTATE_BF_RESUME, do nothing\n");
        break;
    case VM_VMSTATE_BF_STOP:
        Trace(u"in VM_VMSTATE_BF_STOP do nothing\n");
        break;
    default:
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"state=%d, do nothing\n", record.state);
        break;
    }
    return 0;
}

LRESULT VmWnd_OnMidletResumed(UINT, WPARAM, LPARAM)
{
    VmWindowRecord& record = Record();
    if (record.state != VM_VMSTATE_BF_STOP)
        record.state = VM_VMSTATE_RUN;
    PostToAms(VM_NOTIFY_RESUME_MIDLET, 0, 0);
    if (record.rotationAtStart != kScreenLandscape)
        wm_gfx_Resume();
    JavaSettings_Begin();
    if (record.resumedByCall)
        record.resumedByCall = false;
    else
        ShowMidletWindow();
    wm_gfx_SetRepaintPending(1);
    InvalidateRect(record.window, nullptr, FALSE);
    UpdateWindow(record.window);
    VmWnd_SetRepaintTimer(1);
    SHFullScreen(record.window, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON);
    // Requests the MIDlet made while it was being suspended.
    PostPlatformRequestsLeft();
    return 1;
}

LRESULT VmWnd_OnStopMidlet(UINT, WPARAM wParam, LPARAM lParam)
{
    VmWindowRecord& record = Record();
    record.stopFlags
        = (record.stopFlags & ~static_cast<DWORD>(wParam)) | static_cast<DWORD>(lParam);
    if (record.state == VM_VMSTATE_STOP)
        return 1;
    VmWnd_SetRepaintTimer(0);
    record.state = VM_VMSTATE_BF_STOP;
    ReleaseHeldRunThread();
    KillStopGuardTimer();
    record.stopGuardTimer = SetTimer(nullptr, 0, kStopGuardMs, StopGuardTimerProc);
    if (record.backgroundRunning != 0) {
        ClosePhoneCallWatch();
        record.backgroundRunning = 0;
    }
    qzms_midlet_terminate();
    return 1;
}

void CALLBACK StopGuardTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    CatchAtEdge("StopGuardTimerProc", [] {
        KillStopGuardTimer();
        VmWindowRecord& record = Record();
        if (record.state == VM_VMSTATE_BF_STOP) {
            ReleaseHeldRunThread();
            AmVmKill(kHostVmId);
        } else if (record.state == VM_VMSTATE_BF_SUSPEND || record.state == VM_VMSTATE_SUSPEND) {
            qzms_midlet_terminate();
        }
    });
}

LRESULT VmWnd_OnMidletStopped(UINT, WPARAM, LPARAM)
{
    VmWindowRecord& record = Record();
    // The guard and the phone-call watch belong to this run only.
    KillStopGuardTimer();
    ClosePhoneCallWatch();
    if (HWND manager = GetAmsWindow())
        SetForegroundWindow(manager);
    if (record.modalDialog)
        SendMessageW(record.modalDialog, WM_CLOSE_MODAL_DIALOG, 0, 0);
    VmWnd_SetRepaintTimer(0);
    DWORD flags = std::exchange(record.stopFlags, 0);
    bool tell = true;
    DWORD report = VM_STOP_SHOW_LIST;
    if (record.state == VM_VMSTATE_BF_STOP) {
        tell = (flags & VM_STOP_REPORT) != 0;
        report = flags & VM_STOP_SHOW_LIST;
    } else {
        HideBusyCursor();
        if (record.state == VM_VMSTATE_BF_RUN)
            report |= VM_STOP_NOT_STARTED;
    }
    record.state = VM_VMSTATE_STOP;
    qzms_uninit();
    JavaSettings_End();
    HideBusyCursor();
    if (tell)
        PostToAms(VM_NOTIFY_STOP_MIDLET, static_cast<WPARAM>(record.endCode),
            static_cast<LPARAM>((flags & VM_STOP_CLOSE_AMS) | report));
    SoftKeys_Reset();
    ShowWindow(record.window, SW_HIDE);
    wm_gfx_Destroy();
    DestroyChildWindows();
    if (flags & VM_STOP_QUIT_HOST)
        PostToWindow(WM_DESTROY, 0, 0);
    if (record.pendingStart) {
        record.state = VM_VMSTATE_STOP;
        qzms_uninit();
        DestroyChildWindows();
        PostToWindow(VM_CMD_START_MIDLET,
            PackMidletIds(record.pendingSuiteListIndex, record.pendingMidletIndex), 0);
    }
    return 0;
}

LRESULT VmWnd_OnKillVmProcess(UINT, WPARAM, LPARAM)
{
    VmWindowRecord& record = Record();
    if (record.state == VM_VMSTATE_BF_STOP) {
        // The VM is still ending (its files open): quit after the run; the guard bounds the wait.
        record.stopFlags |= VM_STOP_QUIT_HOST;
    } else if (record.state != VM_VMSTATE_STOP) {
        SendMessageW(record.window, VM_CMD_STOP_MIDLET, kStopKillClear, kStopKillSet);
    } else {
        PostToAms(VM_NOTIFY_KILL_VM_PROCESS, 0, 0);
        DestroyWindow(record.window);
        return 1;
    }
    PostToAms(VM_NOTIFY_KILL_VM_PROCESS, 0, 0);
    return 1;
}

LRESULT VmWnd_GetState(UINT, WPARAM, LPARAM) { return Record().state; }

LRESULT VmWnd_OnSetAmsWindow(UINT, WPARAM wParam, LPARAM)
{
    SetAmsWindow(reinterpret_cast<HWND>(wParam));
    return 1;
}

LRESULT VmWnd_OnGetRunningSuiteName(UINT, WPARAM, LPARAM)
{
    const SuiteRecord& suite = Record().runningSuite;
    std::u16string name = Utf8ToWide(suite.name, sizeof suite.name);
    return RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, kValueRunningSuiteName, name, 0)
        ? 1
        : 0;
}

LRESULT VmWnd_OnGetRunningSuiteInfo(UINT, WPARAM, LPARAM)
{
    // The record's layout is the wire format: 240 little-endian bytes, field by field.
    const SuiteRecord& suite = Record().runningSuite;
    BYTE bytes[kRunningSuiteInfoSizeBytes];
    std::memcpy(bytes, &suite, sizeof bytes);
    return RegUtil::SetBinary(HKEY_CURRENT_USER, kSettingsKeyPath, kValueRunningSuiteInfo, bytes,
               kRunningSuiteInfoSizeBytes, 0)
        ? 1
        : 0;
}

LRESULT VmWnd_OnVmPaintReady(UINT, WPARAM, LPARAM)
{
    if (Record().state == VM_VMSTATE_BF_RUN)
        HideBusyCursor();
    return 0;
}

LRESULT OnVmNotifyAppStarted(UINT, WPARAM, LPARAM)
{
    Trace(u"[OnVmNotifyAppStarted]enter\n");
    return 0;
}

LRESULT VmWnd_OnExceptionHandle(UINT, WPARAM, LPARAM)
{
    SetSuspendAllowed(0);
    std::u16string text;
    int flags = ConsoleExceptionFlags();
    if (flags & kConsoleSawNoClassDefFound) {
        text = LocaleMgr_LoadStr(kStrExceptionNoClassDef);
        ConsoleClearExceptionFlag(kConsoleSawNoClassDefFound);
    } else if (flags & kConsoleSawOutOfMemoryError) {
        text = LocaleMgr_LoadStr(kStrExceptionOutOfMemory);
        ConsoleClearExceptionFlag(kConsoleSawOutOfMemoryError);
    } else if (flags & kConsoleSawIllegalStateException) {
        text = LocaleMgr_LoadStr(kStrExceptionIllegalState);
        ConsoleClearExceptionFlag(kConsoleSawIllegalStateException);
    } else {
        std::u16string line;
        {
            std::lock_guard guard(State().lock);
            line = State().exceptionText;
        }
        LocaleMgr_FormatStr(text, kStrExceptionOther, line.c_str());
    }
    ShowMessageBox(Record().window, text.c_str(), LocaleMgr_LoadStr(kStrMessageCaption), 0);
    SetSuspendAllowed(1);
    AmVmKill(kHostVmId);
    return 0;
}

namespace {

void ResetLifecycleForTests()
{
    LifecycleState& state = State();
    state.suspendAllowed = 1;
    std::lock_guard guard(state.lock);
    state.exceptionText.clear();
}

} // namespace
MIVREL_TEST_RESET(Host, ResetLifecycleForTests);
