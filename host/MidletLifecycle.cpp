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

// Drives one MIDlet at a time through its run, as a state machine fed by window messages. A
// command handler moves the state to an in-between value and asks the VM to act; the notice that
// comes back settles the state, tells the manager and shows or hides the window. MoveTo makes
// these moves, and once a stop is under way it lets nothing but the end of the run follow. Work
// that has to wait is kept in the shared record, as a pending start, a command line or stop flags,
// or is posted again after a notice.
struct LifecycleState {
    std::atomic<int32_t> suspendAllowed { 1 };
    std::mutex lock; // guards exceptionText
    std::u16string exceptionText;
    LifecycleRecord life;
};

LifecycleState& State() { return platform::win::Module<LifecycleState>(); }

VmWindowRecord& Record() { return VmWnd_Record(); }

LifecycleRecord& Life() { return State().life; }

// The normal round is Stop, BeforeRun, Run, BeforeSuspend, Suspend, BeforeResume and Run again.
// Run may also go straight to Suspend, for a run thread that is held before the MIDlet is reached,
// and Stop can follow every state, since a start may fail and a run may end unasked.
bool IsArrow(VmState from, VmState to)
{
    switch (to) {
    case VmState::Stop:
        return true;
    case VmState::BeforeStop:
        return from != VmState::Stop;
    case VmState::BeforeRun:
        return from == VmState::Stop;
    case VmState::Run:
        return from == VmState::BeforeRun || from == VmState::BeforeResume;
    case VmState::BeforeSuspend:
        return from == VmState::Run;
    case VmState::Suspend:
        return from == VmState::Run || from == VmState::BeforeSuspend;
    case VmState::BeforeResume:
        return from == VmState::Suspend;
    }
    return false;
}

// The one writer of the state. A move that is no arrow of the drawing is traced as such; out of
// BeforeStop only the end of the run moves, so a stop under way is never forgotten.
bool MoveTo(VmState to, const char* by)
{
    LifecycleRecord& life = Life();
    const VmState from = life.state;
    if (from == VmState::BeforeStop && to != VmState::Stop && to != VmState::BeforeStop) {
        TraceA(kTraceWarn, "MoveTo", __LINE__, 1, 0,
            "state %d %s -> %d %s by %s refused: the stop is under way\n", static_cast<int>(from),
            VmStateName(from), static_cast<int>(to), VmStateName(to), by);
        return false;
    }
    // A move outside the life cycle is traced as a warning and still made, with the answer true;
    // false means that a stop under way refused it.
    const bool arrow = IsArrow(from, to);
    TraceA(arrow ? kTraceNone : kTraceWarn, arrow ? nullptr : "MoveTo", __LINE__, 1, 0,
        "state %d %s -> %d %s by %s%s\n", static_cast<int>(from), VmStateName(from),
        static_cast<int>(to), VmStateName(to), by, arrow ? "" : ", no move of the life cycle");
    life.state = to;
    return true;
}

void Trace(const char16_t* text) { TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"%s", text); }

std::u16string Utf8ToWide(const char* text, size_t capacity)
{
    return Utf8ToWString(text, static_cast<int>(strnlen(text, capacity)));
}

bool HasFocus() { return Record().focused || GetFocus() == Record().window; }

// The MIDlet's own text box may take the focus from the window before the start is told: the
// focus is still the MIDlet's then, as it is when the box takes it later.
bool FocusIsTheMidlets()
{
    if (HasFocus())
        return true;
    HWND edit = TextBoxGetFocusedEdit();
    return Record().textInputMode == 1 && edit && GetFocus() == edit;
}

void ShowBusyCursor()
{
    BusyCursor& cursor = Record().busyCursor;
    // Without this check a second call would save the wait cursor as the one to restore.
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

// Posted, not sent: the message is handled after the present handler has returned, so a handler
// can queue the next step without being entered again halfway through.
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
    // The name is taken first, so that a failure to read the settings still leaves a title.
    // Exceptions are traced and end here, because the MIDlet thread has been started by the time
    // the title is set and the rest of the start must go on.
    std::u16string title = Utf8ToWide(suite.name, sizeof suite.name);
    try {
        if (!PerAppSettingHelper::IsUsable(suite))
            return title;
        PerAppSettingHelper settings(suite);
        std::u16string alias;
        if (settings.GetString(u"Alias", alias) && !alias.empty())
            title = alias;
    } catch (const CppException& e) {
        TraceW(kTraceError, "OnVmCmdStartMidlet", 1346, 1, 1,
            u"MivrelED_WndProc (CppException: %s)", e.GetMessage().c_str());
    } catch (const std::exception& e) {
        TraceA(kTraceError, "OnVmCmdStartMidlet", 1346, 1, 1, "MivrelED_WndProc (%s)", e.what());
    }
    return title;
}

// A start that waits for the end of the run present: the last one asked for wins.
void KeepPendingStart(WPARAM wParam, LPARAM lParam)
{
    LifecycleRecord& life = Life();
    life.pendingStart = true;
    life.pendingSuiteListIndex = SuiteListIndexOf(wParam);
    life.pendingMidletIndex = MidletIndexOf(wParam);
    life.pendingParameter = lParam;
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
        "[OnVmCmdStartMidlet] the start of %u_%u waits for the end of the run (state %d)\n",
        static_cast<unsigned>(life.pendingSuiteListIndex),
        static_cast<unsigned>(life.pendingMidletIndex), static_cast<int>(life.state.load()));
}

// Both the stop request and the end of the run come here; clearing the handle makes the second
// call do nothing.
void ClosePhoneCallWatch()
{
    VmWindowRecord& record = Record();
    if (record.phoneCallNotification) {
        RegistryCloseNotification(record.phoneCallNotification);
        record.phoneCallNotification = nullptr;
    }
}

// Windows counts the suspensions of a thread, so the flag pairs one ResumeThread with the one
// SuspendThread of VmWnd_OnSuspendMidlet. A stop has to come through here too: a held thread could
// not run to the end it is asked for.
void ReleaseHeldRunThread()
{
    LifecycleRecord& life = Life();
    if (!life.runThreadSuspended)
        return;
    if (HANDLE thread = GetVmRunThread())
        ResumeThread(thread);
    life.runThreadSuspended = false;
}

} // namespace

void DestroyChildWindows()
{
    HWND child = GetWindow(Record().window, GW_CHILD);
    while (child) {
        // The sibling is read first, because a destroyed window can no longer be asked for the
        // next one.
        HWND next = GetWindow(child, GW_HWNDNEXT);
        DestroyWindow(child);
        child = next;
    }
}

void KillStopGuardTimer()
{
    LifecycleRecord& life = Life();
    if (life.stopGuardTimer != 0) {
        KillTimer(nullptr, life.stopGuardTimer);
        life.stopGuardTimer = 0;
    }
}

const LifecycleRecord& Lifecycle() { return Life(); }

VmState CurrentVmState() { return Life().state; }

const char* VmStateName(VmState state)
{
    switch (state) {
    case VmState::Stop:
        return "STOP";
    case VmState::Run:
        return "RUN";
    case VmState::Suspend:
        return "SUSPEND";
    case VmState::BeforeRun:
        return "BF_RUN";
    case VmState::BeforeResume:
        return "BF_RESUME";
    case VmState::BeforeSuspend:
        return "BF_SUSPEND";
    case VmState::BeforeStop:
        return "BF_STOP";
    }
    return "?";
}

// A later line replaces one that still waits. VmWnd_OnMidletStopped posts the line when the run
// has ended; if a pending start goes first, the line stays for the end of that run.
void DispatchAfterRun(const std::u16string& commandLine)
{
    Life().startAfterRun = commandLine;
    TraceA(kTraceNone, nullptr, __LINE__, 1, 0,
        "[DispatchVmCommandLine] the line waits for the end of the run (state %d)\n",
        static_cast<int>(CurrentVmState()));
}

// With `only`, the flags gathered so far are replaced by the quit; otherwise the quit is added to
// them. They take effect when VmWnd_OnMidletStopped handles the end of the run, so a stop request
// before that can still change them.
void QuitHostAfterRun(bool only)
{
    LifecycleRecord& life = Life();
    life.stopFlags = only ? VM_STOP_QUIT_HOST : life.stopFlags | VM_STOP_QUIT_HOST;
}

LifecycleRecord& LifecycleForTests() { return Life(); }

void SetVmStateForTests(VmState state) { Life().state = state; }

// Returns the earlier value, which lets a caller put it back.
int32_t SetSuspendAllowed(int32_t allowed) { return State().suspendAllowed.exchange(allowed); }

int32_t IsSuspendAllowed() { return State().suspendAllowed; }

// A null line clears the text. The lock keeps VmWnd_OnExceptionHandle from copying the string
// while another thread assigns it.
void SetExceptionText(const char16_t* line)
{
    std::lock_guard guard(State().lock);
    State().exceptionText = line ? line : u"";
}

// The record stays filled after the run has ended, until a later start overwrites it, so a result
// that is not null does not mean that a MIDlet is running.
const SuiteRecord* GetRunningSuiteRecord() { return &Life().runningSuite; }

// Takes the suite and MIDlet indexes packed in wParam. The answer is 1 when the MIDlet thread was
// started or the start waits for the present run to end, and 0 when the suite was not found or the
// VM queues could not be set up. A 1 does not mean that the MIDlet runs yet: VmWnd_OnMidletStarted
// makes the move to Run.
LRESULT OnVmCmdStartMidlet(UINT, WPARAM wParam, LPARAM lParam)
{
    VmWindowRecord& record = Record();
    LifecycleRecord& life = Life();
    if (GetMessageBoxKind() != kMessageBoxNone && GetMessageBoxWindow()) {
        DestroyWindow(GetMessageBoxWindow());
        ResetMessageBoxState();
    }
    const VmState state = life.state;
    if (state != VmState::Stop) {
        // The new MIDlet starts once the end of this one has been handled; a stop under way
        // needs no second request.
        KeepPendingStart(wParam, lParam);
        // Zeros for both parameters neither clear nor set a stop flag, so a quit asked for earlier
        // is kept.
        if (state != VmState::BeforeStop)
            PostToWindow(VM_CMD_STOP_MIDLET, 0, 0);
        return 1;
    }
    // VmWnd_OnMidletStarted and OnVmCmdResumeMidlet compare the screen with this value to learn
    // whether it was turned in the meantime.
    record.rotationAtStart = GetScreenRotation();
    record.rotationRestartPending = false;
    life.runningSuiteListIndex = SuiteListIndexOf(wParam);
    life.runningMidletIndex = MidletIndexOf(wParam);
    life.pendingStart = false;
    MoveTo(VmState::BeforeRun, "OnVmCmdStartMidlet");
    record.backgroundRunning = GetSettingDword(u"BackgroundRunning");
    if (record.backgroundRunning != 0) {
        RegisterActiveCallCountCallback();
        record.phoneCallSuiteListIndex = life.runningSuiteListIndex;
    }
    life.endCode = VM_END_CODE_OK;
    InitAppManager();
    cQzmsList::Update();
    if (!cQzmsList::GetRecordByIndex(life.runningSuiteListIndex, &life.runningSuite)) {
        // No thread has been started that could report an end, so the stop notice is posted from
        // here. VmWnd_OnMidletStopped then finds BeforeRun, adds VM_STOP_NOT_STARTED and passes
        // this end code to the manager.
        life.endCode = VM_END_CODE_NO_SUITE;
        PostToWindow(VM_NOTIFY_STOP_MIDLET, 0, 0);
        return 0;
    }
    if (record.backgroundRunning != 0)
        KeepBackgroundPermission();
    ShowBusyCursor();
    ResetFullScreenRequest(&life.runningSuite);
    ResetKeyInput();
    PlatformRequestList_Clear();
    record.modalDialog = nullptr;
    if (!InitVmQueues()) {
        // The earlier run's threads are still there; the manager has been told.
        MoveTo(VmState::Stop, "OnVmCmdStartMidlet");
        ClosePhoneCallWatch();
        HideBusyCursor();
        return 0;
    }
    life.launched = true;
    StartMidletThread(life.runningSuite.suiteId, life.runningMidletIndex);
    std::u16string title = TitleOf(life.runningSuite);
    EnableWindow(record.window, TRUE);
    SetWindowTextW(record.window, title.c_str());
    VmWnd_ShowFullScreen();
    SHHandleWMActivate(record.window, WA_ACTIVE, 0, &record.shellActivation, 0);
    TextBoxResetState();
    return 1;
}

// Completes a start. When the focus is still the MIDlet's, the manager is told and painting
// begins; otherwise a suspend is posted, so that a MIDlet whose window lost the focus during the
// start does not simply run on behind another one.
LRESULT VmWnd_OnMidletStarted(UINT, WPARAM, LPARAM)
{
    VmWindowRecord& record = Record();
    HideBusyCursor();
    // A MIDlet asked to stop while it was starting is not shown: its end comes next.
    if (!MoveTo(VmState::Run, "VmWnd_OnMidletStarted"))
        return 0;
    InstallKeyCodeTable(&Life().runningSuite);
    if (FocusIsTheMidlets()) {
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
    // The screen was turned during the start: a suspend is posted and the notice shown. The new
    // rotation is stored so that the same turn does not count again at the resume. The early
    // return leaves waiting platform requests to VmWnd_OnMidletResumed.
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

// Suspends in one of two ways. Once the VM has started the MIDlet, it is asked to suspend it and a
// later notice settles the state; before that, the run thread itself is held and the state is
// Suspend at once. While suspending is not allowed the request is dropped with the answer 1.
LRESULT VmWnd_OnSuspendMidlet(UINT, WPARAM wParam, LPARAM lParam)
{
    VmWindowRecord& record = Record();
    if (!IsSuspendAllowed())
        return 1;
    // The VM may be past the end of the MIDlet while the state still says Run, because the state
    // changes only when the stop notice is handled. There is nothing left to suspend then.
    int lastEvent = kve_getLastVmEvent();
    if (lastEvent == QM_VMEVENT_APPDESTROYED || lastEvent == QM_VMEVENT_VMSTOPPED) {
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"GetQmVmStatus() is %d AppDestroyed\n",
            lastEvent);
        return 0;
    }
    const VmState state = CurrentVmState();
    if (state != VmState::Run) {
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"lVmState is not VM_VMSTATE_RUN, state=%d\n",
            static_cast<int>(state));
        // A request that comes too early, during a start or a resume, is posted again after the
        // notice that ends it. In the remaining states it is dropped, since the run is already
        // suspended, on its way there, ending or over.
        DeferredPost again { 0, record.window, VM_CMD_SUSPEND_MIDLET, wParam, lParam };
        if (state == VmState::BeforeRun)
            DeferPostAfter(VM_NOTIFY_START_MIDLET, again);
        else if (state == VmState::BeforeResume)
            DeferPostAfter(VM_NOTIFY_RESUME_MIDLET, again);
        return 0;
    }
    if (HANDLE thread = GetVmRunThread())
        SetThreadPriority(thread, kVmThreadPriority);
    ToneSeq_Suspend();
    // This relies on the order of the event values: from QM_VMEVENT_APPSTARTED on there is a
    // MIDlet to ask. The two events past its end were sorted out above.
    if (lastEvent >= QM_VMEVENT_APPSTARTED) {
        MoveTo(VmState::BeforeSuspend, "VmWnd_OnSuspendMidlet");
        qzms_midlet_suspend(kSuspendTimeoutMs);
    } else {
        // The VM has not reached the MIDlet: the run thread itself is held.
        if (HANDLE thread = GetVmRunThread())
            SuspendThread(thread);
        MoveTo(VmState::Suspend, "VmWnd_OnSuspendMidlet");
        // The flag tells a later resume or stop to let the thread go. The VM was not asked for
        // anything here, so the window posts the suspend notice to itself, and the manager hears
        // of it in the usual way.
        Life().runThreadSuspended = true;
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

// If a stop has overtaken the suspend, MoveTo refuses and the manager is not told of a suspend
// that no longer holds.
LRESULT NotifyAmsMidletSuspended(UINT, WPARAM, LPARAM)
{
    if (HANDLE thread = GetVmRunThread())
        SetThreadPriority(thread, kVmThreadPriority);
    // The run thread held before the MIDlet is suspended already.
    if (CurrentVmState() != VmState::Suspend
        && !MoveTo(VmState::Suspend, "NotifyAmsMidletSuspended"))
        return 1;
    PostToAms(VM_NOTIFY_SUSPEND_MIDLET, 0, 0);
    return 1;
}

// Acts from Suspend. During BeforeSuspend the command is put off until the suspend notice, so a
// quick suspend and resume still ends in Run; in the other states it is traced and dropped with
// the answer 0.
LRESULT OnVmCmdResumeMidlet(UINT, WPARAM wParam, LPARAM lParam)
{
    VmWindowRecord& record = Record();
    Trace(u"[OnVmCmdResumeMidlet]\n");
    const VmState state = CurrentVmState();
    switch (state) {
    case VmState::Suspend: {
        int rotation = GetScreenRotation();
        // After a turn of the screen the MIDlet stays suspended and the notice is shown instead.
        // Since the new rotation is stored, the next resume goes through unless the screen has
        // been turned again.
        if (rotation != record.rotationAtStart) {
            record.rotationRestartPending = true;
            record.rotationAtStart = rotation;
            ShowRotationNotice();
            return 1;
        }
        MoveTo(VmState::BeforeResume, "OnVmCmdResumeMidlet");
        if (HWND edit = TextBoxGetFocusedEdit())
            SendMessageW(edit, VM_TEXT_BOX_SET_VM_STATE, 1, 0);
        // A thread held before the MIDlet was reached is simply let go. The VM is not called in
        // this case, so the resume notice is posted here to complete the move to Run.
        if (Life().runThreadSuspended) {
            ReleaseHeldRunThread();
            PostToWindow(VM_NOTIFY_RESUME_MIDLET, 0, 0);
        } else {
            qzms_midlet_resume();
        }
        ToneSeq_Resume();
        return 1;
    }
    case VmState::BeforeSuspend:
        Trace(u"OnVmCmdResumeMidlet is called at VM_VMSTATE_BF_SUSPEND \n");
        DeferPostAfter(VM_NOTIFY_SUSPEND_MIDLET,
            DeferredPost { 0, record.window, VM_CMD_RESUME_MIDLET, wParam, lParam });
        return 0;
    default:
        break;
    }
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"lVmState is not VM_VMSTATE_SUSPEND, state=%d\n",
        static_cast<int>(state));
    // From here on nothing changes: the switch just names, in the trace, the state that turned the
    // resume down.
    switch (state) {
    case VmState::Stop:
        Trace(u"in VM_VMSTATE_STOP do nothing\n");
        break;
    case VmState::Run:
        Trace(u"in VM_VMSTATE_RUN do nothing\n");
        break;
    case VmState::BeforeRun:
        Trace(u"in VM_VMSTATE_BF_RUN, do nothing\n");
        break;
    case VmState::BeforeResume:
        Trace(u"in VM_VMSTATE_BF_RESUME, do nothing\n");
        break;
    case VmState::BeforeStop:
        Trace(u"in VM_VMSTATE_BF_STOP do nothing\n");
        break;
    default:
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"state=%d, do nothing\n",
            static_cast<int>(state));
        break;
    }
    return 0;
}

LRESULT VmWnd_OnMidletResumed(UINT, WPARAM, LPARAM)
{
    VmWindowRecord& record = Record();
    // A stop under way keeps its state (MoveTo refuses): the resume is reported, nothing shown.
    const bool moved = MoveTo(VmState::Run, "VmWnd_OnMidletResumed");
    PostToAms(VM_NOTIFY_RESUME_MIDLET, 0, 0);
    if (!moved)
        return 1;
    if (record.rotationAtStart != kScreenLandscape)
        wm_gfx_Resume();
    JavaSettings_Begin();
    // The flag counts for one resume: it skips ShowMidletWindow this time and is cleared, so the
    // next resume shows the window again.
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

// wParam names the stop flags to clear and lParam those to set, in that order, so a flag in both
// ends up set: flags 5 with wParam 1 and lParam 2 become 6. A second request during a stop merges
// its flags too and starts the guard's time afresh.
LRESULT VmWnd_OnStopMidlet(UINT, WPARAM wParam, LPARAM lParam)
{
    VmWindowRecord& record = Record();
    LifecycleRecord& life = Life();
    life.stopFlags = (life.stopFlags & ~static_cast<DWORD>(wParam)) | static_cast<DWORD>(lParam);
    if (life.state == VmState::Stop)
        return 1;
    VmWnd_SetRepaintTimer(0);
    MoveTo(VmState::BeforeStop, "VmWnd_OnStopMidlet");
    ReleaseHeldRunThread();
    KillStopGuardTimer();
    // A timer without a window is known by the returned id alone, so the id must be kept. The
    // earlier timer is killed first, as its id is overwritten here and it could not be ended
    // afterwards.
    life.stopGuardTimer = SetTimer(nullptr, 0, kStopGuardMs, StopGuardTimerProc);
    if (record.backgroundRunning != 0) {
        ClosePhoneCallWatch();
        record.backgroundRunning = 0;
    }
    qzms_midlet_terminate();
    return 1;
}

// Bounds the wait for a stop. A Windows timer repeats until it is killed, so that comes first; a
// run still in BeforeStop is then ended through AmVmKill, after a held thread has been let go. A
// run that ended in time has already killed the timer in VmWnd_OnMidletStopped.
void CALLBACK StopGuardTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    CatchAtEdge("StopGuardTimerProc", [] {
        KillStopGuardTimer();
        const VmState state = CurrentVmState();
        if (state == VmState::BeforeStop) {
            ReleaseHeldRunThread();
            AmVmKill(kHostVmId);
        } else if (state == VmState::BeforeSuspend || state == VmState::Suspend) {
            qzms_midlet_terminate();
        }
    });
}

// Handles the end of a run, whether it was asked for, came by itself or followed a failed start.
// What belongs to the run is closed, the manager told and the window hidden; then one next step is
// chosen: the pending start, else the waiting command line, else the quit.
LRESULT VmWnd_OnMidletStopped(UINT, WPARAM, LPARAM)
{
    VmWindowRecord& record = Record();
    LifecycleRecord& life = Life();
    // The guard and the phone-call watch belong to this run only.
    KillStopGuardTimer();
    ClosePhoneCallWatch();
    if (HWND manager = GetAmsWindow())
        SetForegroundWindow(manager);
    if (record.modalDialog)
        SendMessageW(record.modalDialog, WM_CLOSE_MODAL_DIALOG, 0, 0);
    VmWnd_SetRepaintTimer(0);
    // Reading and clearing in one step keeps this run's flags from reaching the next run. A wanted
    // quit is put back below when another start goes first.
    DWORD flags = std::exchange(life.stopFlags, 0);
    bool tell = true;
    DWORD report = VM_STOP_SHOW_LIST;
    // Must be read before the move to Stop, since it decides the report. After a stop request the
    // flags say whether the manager is told and whether VM_STOP_SHOW_LIST goes along; an end
    // without a request is reported with that flag set.
    const VmState state = life.state;
    if (state == VmState::BeforeStop) {
        tell = (flags & VM_STOP_REPORT) != 0;
        report = flags & VM_STOP_SHOW_LIST;
    } else if (state == VmState::BeforeRun) {
        report |= VM_STOP_NOT_STARTED;
    }
    MoveTo(VmState::Stop, "VmWnd_OnMidletStopped");
    qzms_uninit();
    JavaSettings_End();
    HideBusyCursor();
    if (tell)
        PostToAms(VM_NOTIFY_STOP_MIDLET, static_cast<WPARAM>(life.endCode),
            static_cast<LPARAM>((flags & VM_STOP_CLOSE_AMS) | report));
    SoftKeys_Reset();
    ShowWindow(record.window, SW_HIDE);
    wm_gfx_Destroy();
    DestroyChildWindows();
    // With a quit flagged and both a start and a line waiting, the start is posted now and the
    // quit kept. If the flags are not changed meanwhile, the end of that run posts the line, and
    // the end of the run which the line starts posts WM_DESTROY.
    if (life.pendingStart) {
        // The host quits after the MIDlet that waited, not before it.
        life.pendingStart = false;
        life.stopFlags = flags & VM_STOP_QUIT_HOST;
        PostToWindow(VM_CMD_START_MIDLET,
            PackMidletIds(life.pendingSuiteListIndex, life.pendingMidletIndex),
            life.pendingParameter);
    } else if (!life.startAfterRun.empty()) {
        life.stopFlags = flags & VM_STOP_QUIT_HOST;
        VmWnd_PostOwnCommandLine(std::exchange(life.startAfterRun, {}));
    } else if (flags & VM_STOP_QUIT_HOST) {
        PostToWindow(WM_DESTROY, 0, 0);
    }
    return 0;
}

// With no run present the window is destroyed at once; a run under way is asked to stop first.
// During a stop it is enough to add the quit flag, because VmWnd_OnMidletStopped has yet to read
// it.
LRESULT VmWnd_OnKillVmProcess(UINT, WPARAM, LPARAM)
{
    VmWindowRecord& record = Record();
    LifecycleRecord& life = Life();
    // A kill forgets every start that waits.
    life.pendingStart = false;
    life.startAfterRun.clear();
    if (life.state == VmState::BeforeStop) {
        // The VM is still ending (its files open): quit after the run; the guard bounds the wait.
        life.stopFlags |= VM_STOP_QUIT_HOST;
    } else if (life.state != VmState::Stop) {
        // Sent, not posted, so that the stop flags and the state are set before the manager gets
        // its notice.
        SendMessageW(record.window, VM_CMD_STOP_MIDLET, kStopKillClear, kStopKillSet);
    } else {
        PostToAms(VM_NOTIFY_KILL_VM_PROCESS, 0, 0);
        DestroyWindow(record.window);
        return 1;
    }
    PostToAms(VM_NOTIFY_KILL_VM_PROCESS, 0, 0);
    return 1;
}

LRESULT VmWnd_GetState(UINT, WPARAM, LPARAM) { return static_cast<LRESULT>(CurrentVmState()); }

LRESULT VmWnd_OnSetAmsWindow(UINT, WPARAM wParam, LPARAM)
{
    SetAmsWindow(reinterpret_cast<HWND>(wParam));
    return 1;
}

// The name travels through the registry: it is written under HKEY_CURRENT_USER, and the answer
// tells whether the write worked, so the asker reads the value after the call.
LRESULT VmWnd_OnGetRunningSuiteName(UINT, WPARAM, LPARAM)
{
    const SuiteRecord& suite = Life().runningSuite;
    std::u16string name = Utf8ToWide(suite.name, sizeof suite.name);
    return RegUtil::SetString(HKEY_CURRENT_USER, kSettingsKeyPath, kValueRunningSuiteName, name, 0)
        ? 1
        : 0;
}

LRESULT VmWnd_OnGetRunningSuiteInfo(UINT, WPARAM, LPARAM)
{
    // The record's layout is the wire format: 240 little-endian bytes, field by field.
    const SuiteRecord& suite = Life().runningSuite;
    // The bytes are copied straight out of the struct, so a change to the order or size of its
    // fields changes what a reader of the registry value gets.
    BYTE bytes[kRunningSuiteInfoSizeBytes];
    std::memcpy(bytes, &suite, sizeof bytes);
    return RegUtil::SetBinary(HKEY_CURRENT_USER, kSettingsKeyPath, kValueRunningSuiteInfo, bytes,
               kRunningSuiteInfoSizeBytes, 0)
        ? 1
        : 0;
}

// May end the busy cursor ahead of the start notice, whose own HideBusyCursor then does nothing.
LRESULT VmWnd_OnVmPaintReady(UINT, WPARAM, LPARAM)
{
    if (CurrentVmState() == VmState::BeforeRun)
        HideBusyCursor();
    return 0;
}

LRESULT OnVmNotifyAppStarted(UINT, WPARAM, LPARAM)
{
    Trace(u"[OnVmNotifyAppStarted]enter\n");
    return 0;
}

// Shows why the run failed and then kills the VM. Suspend requests that arrive while the message
// box is open are dropped, since suspending is barred until it closes.
LRESULT VmWnd_OnExceptionHandle(UINT, WPARAM, LPARAM)
{
    SetSuspendAllowed(0);
    std::u16string text;
    // When several flags are set, the first in this order picks the message and is the one
    // cleared. Without a known flag the stored exception text is put into the general message.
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
            // The text is copied under the lock and formatted after it is released, so a thread
            // that reports an exception does not wait for the string resources.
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

// Sets the fields back without ending what they stand for: a guard timer still set or a run thread
// still held would be forgotten, so a test has to finish those itself.
void ResetLifecycleForTests()
{
    LifecycleState& state = State();
    state.suspendAllowed = 1;
    std::lock_guard guard(state.lock);
    state.exceptionText.clear();
    LifecycleRecord& life = state.life;
    life.state = VmState::Stop;
    life.stopFlags = 0;
    life.endCode = 0;
    life.runningSuiteListIndex = 0;
    life.runningMidletIndex = 0;
    life.runningSuite = {};
    life.pendingStart = false;
    life.pendingSuiteListIndex = 0;
    life.pendingMidletIndex = 0;
    life.pendingParameter = 0;
    life.startAfterRun.clear();
    life.launched = false;
    life.runThreadSuspended = false;
    life.stopGuardTimer = 0;
}

} // namespace
MIVREL_TEST_RESET(Host, ResetLifecycleForTests);
