// The VM window's focus rules, the power settings of a running MIDlet, the phone-call watch,
// the rotation notice and the per-suite settings key.
#include "host/FocusAndPower.h"

#include "graphics/TextBox.h"
#include "graphics/VirtualScreen.h"
#include "host/HostMain.h"
#include "host/MenuBar.h"
#include "host/MidletLifecycle.h"
#include "host/SystemMessageBox.h"
#include "host/VmWindow.h"
#include "platform/device/Power.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "platform/shell/AygShell.h"
#include "platform/ui/MessageBox.h"
#include "platform/user/User.h"
#include "platform/win/MmTimer.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Windows.h"
#include "qzc/src/qzms_list.h"
#include "utils/Exceptions.h"
#include "utils/LocaleMgr.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TextConv.h"
#include "utils/TraceLog.h"
#include "vmservices/AmUiNotify.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/TckMode.h"
#include "wbx/src/kjava_ve.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Process-wide: the idle-reset timer and the backlight requirement.
struct PowerRecord {
    // Guards idleTimer and backlight. It is not recursive, so code that holds it must not call
    // JavaSettings_Begin or JavaSettings_End.
    std::mutex lock;
    MMRESULT idleTimer = 0;
    HANDLE backlight = nullptr;
    // Atomic because the phone-call watch reads it on its own thread without the lock.
    std::atomic<bool> backgroundPermitted { false };
};

PowerRecord& Power() { return platform::win::Module<PowerRecord>(); }

VmWindowRecord& Record() { return VmWnd_Record(); }

bool ReadCallCount(DWORD& count)
{
    return RegUtil::GetDword(HKEY_LOCAL_MACHINE, kPhoneStatePath, kActiveCallCountValue, count)
        != 0;
}

// Lower-cases only A to Z in text, never word, so word must be given in lower case: "TRUE" matches
// "true".
bool EqualsNoCase(const char* text, const char* word)
{
    size_t n = std::strlen(word);
    if (std::strlen(text) != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (a != word[i])
            return false;
    }
    return true;
}

// The caller holds power.lock. The handle is dropped even when the release fails, so it is not
// tried again.
void ReleaseBacklight(PowerRecord& power)
{
    if (!power.backlight)
        return;
    if (ReleasePowerRequirement(power.backlight) != ERROR_SUCCESS)
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"ReleasePowerRequirement failed: %X\n",
            GetLastError());
    power.backlight = nullptr;
}

void CALLBACK IdleResetTimerProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    SystemIdleTimerReset();
}

void PostToWindow(UINT message) { PostMessageW(Record().window, message, 0, 0); }

// Stores the new rotation on a difference, so one turn is reported once; a second call returns
// false until the screen turns again.
bool RotationChanged()
{
    int rotation = GetScreenRotation();
    if (rotation == Record().rotationAtStart)
        return false;
    Record().rotationRestartPending = true;
    Record().rotationAtStart = rotation;
    return true;
}

} // namespace

bool SuiteAllowsBackground(int suiteListIndex)
{
    SuiteRecord suite {};
    if (!cQzmsList::GetRecordByIndex(suiteListIndex, &suite))
        return false;
    QzmsAttribute attribute {};
    if (qzms_getAttributeByIndex(suite.suiteId, kBackgroundAttributeIndex, &attribute) != 0)
        return false;
    // EqualsNoCase runs strlen over the value, so a terminator is forced in case the text fills
    // the array.
    attribute.value[sizeof attribute.value - 1] = 0;
    return EqualsNoCase(attribute.value, "true");
}

void KeepBackgroundPermission()
{
    Power().backgroundPermitted = SuiteAllowsBackground(Record().phoneCallSuiteListIndex);
}

bool BackgroundPermitted() { return Power().backgroundPermitted; }

int FocusKind(UINT, HWND window)
{
    // An open text box is tested before a message box, and a null window counts as 1, not as the
    // edit.
    if (Record().textInputMode == 1)
        return window && window == TextBoxGetFocusedEdit() ? 0 : 1;
    return GetMessageBoxKind() > kMessageBoxNone ? 2 : 3;
}

// Acts once per loss: record.focused is cleared here and set again in OnSetFocus. Kind 3 may
// suspend the MIDlet, kind 2 hooks the message box, and kind 0 leaves output and input running.
LRESULT VmWnd_OnKillFocus(UINT, WPARAM wParam, LPARAM)
{
    VmWindowRecord& record = Record();
    HWND next = reinterpret_cast<HWND>(wParam);
    char16_t className[64] = {};
    if (next)
        GetClassNameW(next, className, 64);
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"FocusWnd = \"%s\" \n", className);
    if (!record.focused)
        return 0;
    record.focused = false;
    // Unlike FocusKind, this gives 0 for an open text box whichever window takes the focus.
    int kind = record.textInputMode == 1 ? 0 : GetMessageBoxKind() > kMessageBoxNone ? 2 : 3;
    if (kind == 3) {
        bool running = IsMidletMarkedRunning() && CurrentVmState() == VmState::Run;
        DWORD count = 0;
        record.activeCallCount = ReadCallCount(count) ? count : 0;
        bool suspend = true;
        // Without background running, losing the focus suspends. With it, the MIDlet runs on only
        // when no call is active and the suite is permitted: count 0 and permitted gives false,
        // count 1 gives true.
        if (record.backgroundRunning != 0) {
            {
                PowerRecord& power = Power();
                std::lock_guard guard(power.lock);
                ReleaseBacklight(power);
            }
            suspend = record.activeCallCount != 0 || !BackgroundPermitted();
        }
        // Posted, not sent, so the suspend is handled after this function has returned to the
        // message loop.
        if (suspend && running)
            PostToWindow(VM_CMD_SUSPEND_MIDLET);
    } else if (kind == 2) {
        HookMessageBox(record.window, next);
    }
    if (!IsTckMode() && CurrentVmState() == VmState::Stop)
        return 0;
    if (kind != 0) {
        VmWnd_SetRepaintTimer(0);
        // ResumeOutput has the same landscape test outside TCK mode; change the two together, or a
        // suspend loses its matching resume.
        if (record.rotationAtStart != kScreenLandscape)
            wm_gfx_Suspend();
        wm_gfx_CloseInput();
    }
    return 0;
}

void ResumeOnFocus()
{
    VmWindowRecord& record = Record();
    // On Windows Mobile the set low bit asks for the windows owned by this one to come forward and
    // be activated as well.
    SetForegroundWindow(
        reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(record.window) | 1));
    wm_gfx_SetRepaintPending(1);
    wm_gfx_SetRepaintPending(1);
    HWND edit = TextBoxGetFocusedEdit();
    // The mode returns to 1 before the message is sent, so the resume handler already finds the
    // text box open. SendMessageW waits for that handler, and only then does the edit get the
    // focus.
    if (record.textInputMode == 2 && edit) {
        record.textInputMode = 1;
        SendMessageW(record.window, VM_CMD_RESUME_MIDLET, 0, 0);
        SetFocus(edit);
    } else {
        SendMessageW(record.window, VM_CMD_RESUME_MIDLET, 0, 0);
    }
}

namespace {

// Step 7 of a regained focus: the screen output comes back.
LRESULT ResumeOutput()
{
    VmWindowRecord& record = Record();
    if (IsTckMode()) {
        wm_gfx_Resume();
        VmWnd_SetRepaintTimer(1);
        wm_gfx_SetRepaintPending(1);
    } else {
        // A stopped VM leaves here before wm_gfx_OpenInput, so its input stays as it is too.
        if (CurrentVmState() == VmState::Stop)
            return 0;
        if (record.rotationAtStart != kScreenLandscape)
            wm_gfx_Resume();
        VmWnd_SetRepaintTimer(1);
    }
    wm_gfx_OpenInput();
    return 0;
}

} // namespace

// wParam is the window that lost the focus, and its kind picks the path: 3 looks for a phone call,
// then resumes a paused MIDlet or just the output; 0 ends text input; 1 hands the focus back to
// the edit; 2 restores the output alone.
LRESULT OnSetFocus(UINT message, WPARAM wParam, LPARAM)
{
    VmWindowRecord& record = Record();
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"[OnSetFocus] m_bIsFocused %d\n",
        record.focused ? 1 : 0);
    int lastEvent = kve_getLastVmEvent();
    // Returning before focused is set means that, after a pause event, a later focus message can
    // still do the work.
    if (record.focused || lastEvent == QM_VMEVENT_APPPAUSED)
        return 0;
    record.focused = true;
    int kind = FocusKind(message, reinterpret_cast<HWND>(wParam));
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0,
        u"zvo_hasLaunched=%d, lVmState=%d, GetQmVmStatus()=%d, sff=%d\n", IsMidletMarkedRunning(),
        static_cast<int>(CurrentVmState()), lastEvent, kind);
    switch (kind) {
    case 3: {
        if (record.backgroundRunning != 0
            && SuiteAllowsBackground(record.phoneCallSuiteListIndex)) {
            DWORD count = 0;
            if (ReadCallCount(count) && count != 0) {
                record.activeCallCount = count;
                // Once per call: the box's own focus return and every later one during the
                // same call show nothing; the flag goes when the call is over.
                if (!record.phoneCallWarningShown) {
                    // Set before MessageBoxW, because the box runs its own message loop and this
                    // handler can be entered again before the call returns.
                    record.phoneCallWarningShown = true;
                    MessageBoxW(record.window, u"Active Phone Call: Audio Not Available",
                        LocaleMgr_LoadStr(kStrMessageCaption), MB_ICONWARNING);
                }
            } else {
                // A count that cannot be read lands here as well and is treated as no call.
                record.activeCallCount = 0;
                record.phoneCallWarningShown = false;
            }
        }
        // Read only now, since the state may have changed while the message box was open.
        const VmState state = CurrentVmState();
        bool paused = state == VmState::Suspend || state == VmState::BeforeResume
            || state == VmState::BeforeSuspend;
        if (IsMidletMarkedRunning() && paused && lastEvent != QM_VMEVENT_VMSTOPPED
            && lastEvent != QM_VMEVENT_APPDESTROYED) {
            // A turn noticed while paused ends the MIDlet instead of resuming it: the notice posts
            // the stop command, so output and input are not reopened.
            if (RotationChanged()) {
                ShowRotationNotice();
                return 0;
            }
            // The last event is asked for afresh, as lastEvent dates from before the message box.
            // When another window is in front, only the input is opened and no resume is sent.
            if (GetForegroundWindow() == record.window
                && kve_getLastVmEvent() != QM_VMEVENT_APPPAUSED)
                ResumeOnFocus();
            wm_gfx_OpenInput();
            return 0;
        }
        SetFocus(record.window);
        return ResumeOutput();
    }
    case 0:
        record.textInputMode = 0;
        AmPostRepaintScreenEvent();
        return ResumeOutput();
    case 1:
        SoftKeys_Refresh();
        wm_gfx_SetRepaintPending(1);
        // Calls the timer procedure directly instead of waiting for the next tick to act on the
        // pending repaint.
        VmWnd_RepaintTimerProc(record.window, WM_TIMER, kRepaintTimerId, GetTickCount());
        if (HWND edit = TextBoxGetFocusedEdit())
            SetFocus(edit);
        return 0;
    default:
        return ResumeOutput();
    }
}

UINT IdleResetPeriodMs(DWORD timeoutSeconds)
{
    if (timeoutSeconds == 0)
        return 0;
    // Resets one second before the time-out: 60 s gives 59000 ms, while 1 s gives 0 and is raised
    // to 500. The 64-bit sum matters for large values: 5,000,000 s gives 4,999,999,000 ms, which
    // is cut to the 32-bit maximum instead of wrapping.
    uint64_t periodMs = uint64_t(timeoutSeconds) * 1000 - 1000;
    return static_cast<UINT>(std::clamp<uint64_t>(periodMs, kMinIdleResetPeriodMs, 0xFFFFFFFFu));
}

void JavaSettings_Begin()
{
    // Any other value returns before JavaSettings_End, so an earlier start stays in force.
    if (GetSettingDword(u"BackLightAlways") != 1)
        return;
    // Gives up an earlier timer and requirement before their fields are overwritten. It must come
    // before the lock below, which JavaSettings_End takes itself.
    JavaSettings_End();
    DWORD timeout = 0;
    if (!RegUtil::GetDword(
            HKEY_LOCAL_MACHINE, kPowerTimeoutsPath, kBattSuspendTimeoutValue, timeout)) {
        JavaSettings_End();
        return;
    }
    PowerRecord& power = Power();
    std::lock_guard guard(power.lock);
    // A time-out of 0 never suspends: the backlight requirement alone is enough.
    if (UINT periodMs = IdleResetPeriodMs(timeout)) {
        // The second argument is the timer's resolution in milliseconds, not its period; the timer
        // repeats until timeKillEvent.
        power.idleTimer = timeSetEvent(periodMs, 500, IdleResetTimerProc, 0, TIME_PERIODIC);
        if (power.idleTimer == 0) {
            TraceW(kTraceError, "JavaSettings_Begin", __LINE__, 1, 0,
                u"timeSetEvent() failed, error = %d!!\n", GetLastError());
            return;
        }
    }
    // The first tick comes a full period from now. With a 60 s time-out and 30 s already idle, it
    // would come at 89 s, too late, so the idle time is reset here first.
    SystemIdleTimerReset();
    power.backlight = SetPowerRequirement(const_cast<char16_t*>(u"BKL1:"), D0, POWER_NAME,
        reinterpret_cast<PVOID>(std::uintptr_t(0x110000)), 0);
    if (!power.backlight) {
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"SetPowerRequirement failed: %X\n",
            GetLastError());
        // Without the backlight the timer goes too, so a failed start leaves nothing running.
        if (power.idleTimer != 0)
            timeKillEvent(power.idleTimer);
        power.idleTimer = 0;
    }
}

// May be called when nothing was started, or twice: each resource is given up only when held, and
// its field is cleared even if that fails.
void JavaSettings_End()
{
    PowerRecord& power = Power();
    std::lock_guard guard(power.lock);
    if (power.idleTimer != 0) {
        if (timeKillEvent(power.idleTimer) != 0)
            TraceW(kTraceError, "JavaSettings_End", __LINE__, 1, 0, u"timeKillEvent(%d) failed\n",
                static_cast<int>(power.idleTimer));
        power.idleTimer = 0;
    }
    if (power.backlight) {
        if (ReleasePowerRequirement(power.backlight) != ERROR_SUCCESS)
            TraceW(kTraceNone, nullptr, __LINE__, 1, 0,
                u"ReleasePowerRequirement(%d) failed, error = %d\n",
                static_cast<int>(reinterpret_cast<std::uintptr_t>(power.backlight)),
                GetLastError());
        power.backlight = nullptr;
    }
}

// The new handle is stored only on success. After a failure the field stays null, so the next call
// has nothing to close.
HRESULT RegisterActiveCallCountCallback()
{
    VmWindowRecord& record = Record();
    if (record.phoneCallNotification) {
        RegistryCloseNotification(record.phoneCallNotification);
        record.phoneCallNotification = nullptr;
    }
    HREGNOTIFY notify = nullptr;
    HRESULT hr = RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kPhoneStatePath, kActiveCallCountValue,
        ActiveCallCountCallback, 0, nullptr, &notify);
    if (SUCCEEDED(hr)) {
        record.phoneCallNotification = notify;
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"RegisterActiveCallCountCallback success\n");
    }
    return hr;
}

// The registry's watcher thread: reads the attribute, sets the count and posts.
void ActiveCallCountCallback(HREGNOTIFY, DWORD, const PBYTE data, const UINT size)
{
    CatchAtEdge("ActiveCallCountCallback", [&] {
        VmWindowRecord& record = Record();
        if (!BackgroundPermitted())
            return;
        // Null data takes the resume path further down.
        if (data) {
            DWORD count = 0;
            // Copies no more than a DWORD and no more than size bytes; with shorter data the
            // remaining bytes of count stay 0.
            std::memcpy(&count, data, std::min<size_t>(size, sizeof count));
            record.activeCallCount = count;
            if (CurrentVmState() == VmState::Run && !record.focused)
                PostToWindow(VM_CMD_SUSPEND_MIDLET);
            TraceW(
                kTraceNone, nullptr, __LINE__, 1, 0, u"ActiveCallCountCallback Midlet suspended\n");
            return;
        }
        // With the focus in the window, resuming is left to OnSetFocus.
        if (CurrentVmState() == VmState::Run || record.focused)
            return;
        // Set before the post, so the window thread finds it when it handles the message.
        record.resumedByCall = true;
        PostToWindow(VM_CMD_RESUME_MIDLET);
        TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"ActiveCallCountCallback Midlet Resumed\n");
    });
}

// Handles a turn only while the MIDlet runs with the focus. Otherwise rotationAtStart keeps its
// old value, so RotationChanged can still find the turn when the focus returns.
LRESULT VmWnd_OnSettingChange(UINT, WPARAM wParam, LPARAM lParam)
{
    VmWindowRecord& record = Record();
    if (CurrentVmState() == VmState::Run && GetScreenRotation() != record.rotationAtStart
        && record.focused) {
        // Updated first, so another setting message for the same turn does not show the notice
        // again, and the landscape test below uses the new rotation.
        record.rotationAtStart = GetScreenRotation();
        VmWnd_OnSuspendMidlet(VM_CMD_SUSPEND_MIDLET, 0, 0);
        VmWnd_SetRepaintTimer(0);
        if (record.rotationAtStart != kScreenLandscape)
            wm_gfx_Suspend();
        record.rotationRestartPending = true;
        ShowRotationNotice();
    }
    SHHandleWMSettingChange(record.window, wParam, lParam, &record.shellActivation);
    return 0;
}

void ShowRotationNotice()
{
    HWND window = Record().window;
    wm_gfx_CleanVirtualScreen();
    RECT client {};
    GetClientRect(window, &client);
    // A client rectangle starts at 0,0, so this moves the window to the origin and gives it its
    // client size. FALSE skips the repaint, as FillRect paints the area next.
    MoveWindow(window, client.left, client.top, client.right - client.left,
        client.bottom - client.top, FALSE);
    HDC dc = GetDC(window);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(window, dc);
    ShowSystemMessageBox(window, kMessageBoxNotice, LocaleMgr_LoadStr(kStrRotationNotice));
    // Posted, so the handler that called this finishes before the stop is processed.
    PostMessageW(window, VM_CMD_STOP_MIDLET, kStopByManagerClear, kStopByManagerSet);
}

bool PerAppSettingHelper::IsUsable(const SuiteRecord& suite)
{
    for (const char* field : { suite.name, suite.vendor }) {
        size_t n = strnlen(field, 64);
        if (std::find_if(field, field + n, [](char c) { return c == '\\' || c == '\t'; })
            != field + n)
            return false;
    }
    return true;
}

// Does not look for separators itself, so check the suite with IsUsable first. strnlen keeps the
// reads inside the arrays when a field has no terminator.
std::u16string PerAppSettingHelper::KeyPath(const SuiteRecord& suite)
{
    return kPerAppSettingsPath
        + Utf8ToWString(suite.name, static_cast<int>(strnlen(suite.name, sizeof suite.name)))
        + u"\t"
        + Utf8ToWString(suite.vendor, static_cast<int>(strnlen(suite.vendor, sizeof suite.vendor)));
}

PerAppSettingHelper::PerAppSettingHelper(const SuiteRecord& suite)
{
    std::u16string path = KeyPath(suite);
    // Drops the leading backslash, because the path is created relative to m_root: "\Software\..."
    // becomes "Software\...".
    LONG result = m_key.CreateKeyRecursively(m_root, path.substr(1));
    if (result != 0) {
        std::u16string message = u"regKey.CreateKeyRecursively(" + path + u") failed, lRes="
            + Utf8ToWString(std::to_string(result).c_str(), -1);
        TraceW(kTraceError, "PerAppSettingHelper::PerAppSettingHelper", 27, 1, 0, u"%s\n",
            message.c_str());
        throw CppException(message);
    }
}

int PerAppSettingHelper::GetString(const std::u16string& valueName, std::u16string& text)
{
    if (!m_key.HasValue(valueName))
        return 0;
    // The length is in bytes, the buffer in 16-bit units: "Chess" with its terminator is 12 bytes,
    // so 6 units.
    DWORD lengthBytes = m_key.GetValueLength(valueName);
    std::u16string buffer(lengthBytes / 2, u'\0');
    m_key.ReadValue(valueName, REG_SZ, buffer.data(), static_cast<DWORD>(buffer.size() * 2));
    // Cuts at the first zero; without one, find returns npos and the whole buffer is kept.
    text = buffer.substr(0, buffer.find(u'\0'));
    return 1;
}

namespace {

// Also clears backgroundPermitted, which JavaSettings_End leaves alone, so one test's permission
// does not carry over to the next.
void ResetPowerForTests()
{
    PowerRecord& power = Power();
    std::lock_guard guard(power.lock);
    if (power.idleTimer != 0)
        timeKillEvent(power.idleTimer);
    power.idleTimer = 0;
    power.backlight = nullptr;
    power.backgroundPermitted = false;
}

} // namespace
MIVREL_TEST_RESET(Host, ResetPowerForTests);
