// The VM window: creation, the window procedure with its message map and deferred posts, and
// the handlers of the window's own messages: paint, keys, pen, soft keys and the graphics
// port's messages. The MIDlet life-cycle and focus handlers enter the map through
// VmWnd_AddMessageHandler.
#include "host/VmWindow.h"

#include "graphics/KeyInput.h"
#include "graphics/NativeScrollBar.h"
#include "graphics/SoftKeyBar.h"
#include "graphics/TextBox.h"
#include "graphics/VirtualScreen.h"
#include "host/FocusAndPower.h"
#include "host/KeyCodeTable.h"
#include "host/MenuBar.h"
#include "host/MidletLifecycle.h"
#include "host/OwnCommandLine.h"
#include "host/PlatformRequestHandlers.h"
#include "host/PlatformRequests.h"
#include "host/SystemMessageBox.h"
#include "host/VmCommandLine.h"
#include "host/VmThreads.h"
#include "host/WindowMessageName.h"
#include "platform/device/Sound.h"
#include "platform/gdi/Gdi.h"
#include "platform/shell/AygShell.h"
#include "platform/shell/MenuBar.h"
#include "platform/ui/Resources.h"
#include "platform/user/User.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Windows.h"
#include "qzc/src/SuiteStoreLink.h"
#include "utils/Exceptions.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"
#include "vmservices/AmUiNotify.h"
#include "wbx/src/MMAPIv2/MediaWindow.h"
#include "wbx/src/kjava/AmsWindow.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/TckMode.h"
#include "wbx/src/kjava_ve.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Loads the wait cursor whenever a record is built, so the record that VmWnd_ResetForTests
// constructs anew has it as well.
struct FreshRecord : VmWindowRecord {
    FreshRecord() { busyCursor.waitCursor = LoadCursorW(nullptr, IDC_WAIT); }
};

// The instance, observer and counters lie beside the record, not in it, so replacing the record
// leaves their addresses alone.
struct VmWindowModule {
    FreshRecord record;
    HINSTANCE resourceInstance = nullptr;
    // When set, it receives what VmWnd_Post is given and its answer replaces PostMessageW's.
    // Deferred posts and VmWnd_PostOwnCommandLine call PostMessageW directly and pass it by.
    VmWndPostObserver postObserver = nullptr;
    // Plain words on the handset; written by the run thread's flush and the window's timer.
    std::atomic<int32_t> frameCounter { 0 };
    // 0 means no flush is waiting. Any other value is counted upwards by RepaintTick until it
    // would pass kDeferredFlushTicks.
    std::atomic<int32_t> deferredFlushCountdown { 0 };
};

VmWindowModule& Module() { return platform::win::Module<VmWindowModule>(); }

VmWindowRecord& Record() { return Module().record; }

constexpr const char16_t* kPhoneStateKey = u"System\\State\\Phone";
constexpr const char16_t* kActiveCallCount = u"Active Call Count";
// 5 * 13107 is exactly 65535, so the top level fills a 16-bit channel without carrying into the
// other one.
constexpr DWORD kVolumeStep = 13107; // 65535 / 5
constexpr int kVolumeLevels = 5;

// Cuts a handle or parameter to what the %08x trace formats take; the result serves traces only
// and cannot be turned back into a handle.
unsigned Low32(std::uintptr_t word) { return static_cast<unsigned>(word & 0xFFFFFFFFu); }

void TraceMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"VmWnd_WndProc: %s(0x%04x, 0x%08x, 0x%08x)\n",
        WindowMessageName(message), message, Low32(wParam),
        Low32(static_cast<std::uintptr_t>(lParam)));
}

void TraceRepeat(int repeatCount)
{
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"repeatCnt=%d\n", repeatCount);
}

// Asked only for messages that have a map entry; the default branch of VmWnd_WndProc traces
// without it.
bool IsQuietMessage(UINT message)
{
    return message == WM_TIMER || message == WM_PAINT || message == TONESEQ_MIDI_EVENT_POST;
}

// SetForegroundWindow on this platform reads the lowest handle bit as a request to bring the owned
// windows forward too. The result is meant for that call alone and is no handle for other
// functions.
HWND WithOwnedWindows(HWND window)
{
    return reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(window) | 1);
}

// Key messages carry the repeat count in the low 16 bits of lParam and the previous key state in
// bit 30: 0x40000001 gives a count of 1 and a key that was already down.
int RepeatCount(LPARAM lParam) { return static_cast<int>(lParam & 0xFFFF); }
int WasDownBefore(LPARAM lParam) { return (lParam >> 30) & 1; }

// Keys reach the virtual machine only while a MIDlet is present.
bool ForwardsKeys()
{
    const VmState state = CurrentVmState();
    return IsTckMode() || state == VmState::Run || state == VmState::Suspend
        || state == VmState::BeforeSuspend;
}

// Drops the key without notice when no MIDlet can take it. wasDown is handed on as the caller
// worked it out, since press, release and character messages each derive it differently.
void ForwardKey(UINT message, WPARAM key, LPARAM lParam, int wasDown)
{
    if (ForwardsKeys())
        OnVmKeyMessage(message, key, lParam, wasDown);
}

// The text box's edit, when a native text box is open and has one.
HWND OpenTextBoxEdit() { return Record().textInputMode == 1 ? TextBoxGetFocusedEdit() : nullptr; }

// The casts to int16_t keep the sign: a pen left of the window reports 0xFFFF, which must read as
// -1 and not 65535. The right and bottom edges are already outside.
bool InsideClient(LPARAM lParam)
{
    int x = static_cast<int16_t>(lParam & 0xFFFF);
    int y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
    RECT client {};
    GetClientRect(Record().window, &client);
    return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

// Reads the low channel only and rounds to the nearest level. A device that reports 26000 after
// level 2 (26214) was set gives 1.98 and still counts as 2; cutting it off would give 1, and the
// next step up would go nowhere. A failed read leaves 0.
int VolumeLevel()
{
    DWORD volume = 0;
    waveOutGetVolume(nullptr, &volume);
    return static_cast<int>(std::lround((volume & 0xFFFF) * double(kVolumeLevels) / 65535.0));
}

// Needs a level from 0 to kVolumeLevels. The same value goes to both channels: level 3 is 39321,
// or 0x9999, and is written as 0x99999999.
void SetVolumeLevel(int level)
{
    DWORD v = static_cast<DWORD>(level) * kVolumeStep;
    waveOutSetVolume(nullptr, v | v << 16);
}

// A paint of state 6 shows the last frame, or nothing once a rotation restart is pending.
int PaintModeForStop(int mode)
{
    if (CurrentVmState() != VmState::BeforeStop)
        return mode;
    // Replaces the 0 that VmWnd_GetPaintMode gives a focused window in this state. RepaintTick
    // does not come through here, so its ticks keep that 0.
    return Record().rotationRestartPending ? 0 : 1;
}

// VmWnd_WndProc has stored the window handle before this runs. The answer must not be -1, which
// would cancel the creation.
LRESULT VmWnd_OnCreate(UINT, WPARAM, LPARAM)
{
    VmWindowRecord& record = Record();
    record.shellActivation = {};
    record.shellActivation.cbSize = sizeof(SHACTIVATEINFO);
    record.rotationAtStart = GetScreenRotation();
    SetMessageBoxKind(kMessageBoxNone);
    return 0;
}

// The suite store is shut down only if a launch took place; the quit message then ends the
// thread's message loop.
LRESULT VmWnd_OnDestroy(UINT, WPARAM, LPARAM)
{
    KillStopGuardTimer();
    if (Lifecycle().launched)
        qzms_uninit();
    PostQuitMessage(0);
    return 0;
}

LRESULT AnswerZero(UINT, WPARAM, LPARAM) { return 0; }

// As the answer to WM_ERASEBKGND this keeps the default handler from filling the window with the
// class brush. The content is marked for a later paint instead, so no white flash comes between
// frames.
LRESULT VmWnd_OnRepaintPending(UINT, WPARAM, LPARAM)
{
    wm_gfx_SetRepaintPending(1);
    return 0;
}

LRESULT VmWnd_OnPaint(UINT, WPARAM, LPARAM)
{
    HWND window = Record().window;
    // Read before BeginPaint, whose erase marks the screen pending in any case
    const bool flushPending = wm_gfx_IsRepaintPending() != 0;
    PAINTSTRUCT paint {};
    HDC dc = BeginPaint(window, &paint);
    int mode = PaintModeForStop(VmWnd_GetPaintMode());
    // Mode 0 skips only the drawing. BeginPaint and EndPaint still have to run, because they
    // validate the update region; without them the system would keep sending WM_PAINT.
    if (mode != 0)
        wm_gfx_Paint(dc, mode);
    // A paint of part of the window (where a child window was) copies only that part: a flush
    // still waiting for the whole screen stays pending for the next tick
    RECT client {};
    GetClientRect(window, &client);
    const RECT& part = paint.rcPaint;
    // With a client area of 240 by 320, an update rectangle that ends at bottom 100 is a part and
    // sets the mark again. A rectangle covering the whole client area leaves the mark as the paint
    // left it.
    if (flushPending
        && (part.left > client.left || part.top > client.top || part.right < client.right
            || part.bottom < client.bottom))
        wm_gfx_SetRepaintPending(1);
    EndPaint(window, &paint);
    return 0;
}

LRESULT VmWnd_OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The low byte is the index into keysDown, which VmWnd_OnKeyUp reads to learn whether this
    // window saw the press.
    UINT key = static_cast<UINT>(wParam & 0xFF);
    Record().keysDown.set(key);
    if (RepeatCount(lParam) > 1)
        TraceRepeat(RepeatCount(lParam));
    if (key == kVkPowerKey) {
        // The MIDlet stops and the host quits.
        VmWnd_Post(VM_CMD_STOP_MIDLET, kStopCloseKeyClear, kStopCloseKeySet);
        SHPowerKeyPressed(8, 0);
        return DefWindowProcW(Record().window, message, wParam, lParam);
    }
    if (key == kVkVolumeUpKey)
        VolumeUp();
    else if (key == kVkVolumeDownKey)
        VolumeDown();
    // Volume keys come through here too, so a MIDlet also sees them. The previous state is given
    // as 0 even for an automatic repeat.
    ForwardKey(WM_KEYDOWN, wParam, lParam, 0);
    return 0;
}

LRESULT VmWnd_OnKeyUp(UINT, WPARAM wParam, LPARAM lParam)
{
    UINT key = static_cast<UINT>(wParam & 0xFF);
    // Read before the bit is cleared. The clearing comes ahead of the early returns below, so a
    // release that is not forwarded cannot leave the key marked as held.
    int wasDown = Record().keysDown.test(key) ? 1 : 0;
    Record().keysDown.reset(key);
    if (RepeatCount(lParam) >= 2) {
        TraceRepeat(RepeatCount(lParam));
        return 0;
    }
    if (key == kVkEndKey) {
        DWORD calls = 0;
        // A value that cannot be read counts as no call in progress, and the key then sends the
        // host to the background.
        if (RegUtil::GetDword(HKEY_LOCAL_MACHINE, kPhoneStateKey, kActiveCallCount, calls)
            && calls != 0) {
            // The end key belongs to the call.
            Record().activeCallCount = 0;
            return 0;
        }
        SetForegroundWindow(GetDesktopWindow());
    }
    // Two records of the press are used: the system's bit in lParam decides whether the release is
    // forwarded, while wasDown tells the receiver whether the press came to this window. A press
    // made while another window had the focus gives 0 there.
    if (!WasDownBefore(lParam))
        return 0;
    ForwardKey(WM_KEYUP, wParam, lParam, wasDown);
    return 0;
}

LRESULT VmWnd_OnChar(UINT, WPARAM wParam, LPARAM lParam)
{
    if (RepeatCount(lParam) > 1)
        TraceRepeat(RepeatCount(lParam));
    ForwardKey(WM_CHAR, wParam, lParam, WasDownBefore(lParam));
    return 0;
}

LRESULT VmWnd_OnHotKey(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsTckMode() && CurrentVmState() != VmState::Run)
        return 0;
    // WM_HOTKEY carries the virtual key in the high word of lParam and the modifiers in the low
    // word.
    UINT key = static_cast<UINT>((lParam >> 16) & 0xFFFF);
    if (Record().textInputMode == 1) {
        if (key == kVkBackKey) {
            TraceW(kTraceNone, nullptr, __LINE__, 1, 0,
                u"Focused Window = 0x%08X, CurTextBox = 0x%08X \n",
                Low32(reinterpret_cast<std::uintptr_t>(GetFocus())),
                Low32(reinterpret_cast<std::uintptr_t>(TextBoxGetFocusedEdit())));
            SHSendBackToFocusWindow(message, wParam, lParam);
            return 0;
        }
        // With no focused edit the key goes on to the MIDlet, although the text input mode is 1.
        if (HWND edit = TextBoxGetFocusedEdit())
            return SendMessageW(edit, message, wParam, lParam);
    }
    // Only a low word equal to MOD_KEYUP is a release; combined with another modifier it counts as
    // a press. The state check at the top is stricter than ForwardsKeys, so OnVmKeyMessage is
    // called directly.
    UINT keyMessage = (lParam & 0xFFFF) == MOD_KEYUP ? WM_KEYUP : WM_KEYDOWN;
    OnVmKeyMessage(keyMessage, key, 0, 0);
    return 0;
}

// Ends the guard when no WM_CANCELMODE came to use it up. A window timer repeats until it is
// killed, so the callback kills its own.
void CALLBACK SoftKeyGuardTimerProc(HWND window, UINT, UINT_PTR, DWORD)
{
    CatchAtEdge("SoftKeyGuardTimerProc", [&] {
        KillTimer(window, kSoftKeyGuardTimerId);
        Record().softKeyGuard = false;
    });
}

// An open native text box takes every command before the soft keys are looked at, so the MIDlet
// gets no soft key event while its edit exists.
LRESULT VmWnd_OnCommand(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HWND edit = OpenTextBoxEdit())
        return SendMessageW(edit, message, wParam, lParam);
    UINT command = static_cast<UINT>(wParam & 0xFFFF);
    int32_t code;
    if (command == kSoftKeyLeftCommand)
        code = kSoftKeyLeftCode;
    else if (command == kSoftKeyRightCommand)
        code = kSoftKeyRightCode;
    else
        return 0;
    // The menu bar's press cancels the game input mode; the guard keeps it open.
    Record().softKeyGuard = true;
    // Setting a timer under the same id restarts it, so a second press within the period extends
    // the guard instead of adding another timer.
    SetTimer(Record().window, kSoftKeyGuardTimerId, kSoftKeyGuardMs, SoftKeyGuardTimerProc);
    // The menu bar sends one command for a press and no separate release, so the three
    // notifications go out together, in this order.
    for (int32_t kind : { 0, 1, 3 })
        AmNotifyKeyEvent(kind, code, 0);
    return 0;
}

LRESULT OnCancelMode(UINT, WPARAM, LPARAM)
{
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"OnCancelMode");
    // The guard absorbs a single cancel. It is cleared here with its timer, so a second cancel
    // closes the input even within the guard period.
    if (Record().softKeyGuard) {
        Record().softKeyGuard = false;
        KillTimer(Record().window, kSoftKeyGuardTimerId);
    } else {
        wm_gfx_CloseInput();
    }
    return 0;
}

LRESULT VmWnd_OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (InsideClient(lParam))
        OnVmPointerMessage(message, wParam, lParam);
    return 0;
}

LRESULT VmWnd_OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!InsideClient(lParam))
        return 0;
    // Commits the native text box first.
    if (HWND edit = OpenTextBoxEdit())
        SendMessageW(edit, WM_COMMAND, kSoftKeyLeftCommand, 0);
    // SendMessageW has returned by now, so the edit has dealt with its command before the MIDlet
    // learns of the pen.
    OnVmPointerMessage(message, wParam, lParam);
    return 0;
}

LRESULT VmWnd_OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam)
{
    OnVmPointerMessage(message, wParam, lParam);
    return 0;
}

LRESULT VmWnd_OnVScroll(UINT, WPARAM wParam, LPARAM lParam)
{
    if (HWND scrollBar = ScrollBarGetHandle())
        SendMessageW(scrollBar, WM_VSCROLL, wParam, lParam);
    return 0;
}

// The input method step runs for every wParam: an lParam of 1 opens it and any other value cancels
// it. A wParam of 4 then also asks for a scroll bar, with the same lParam, and only that request
// decides the answer.
LRESULT VmWnd_OnGuiEvent(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (lParam == 1)
        OnTextInputLaunchInputMethod(wParam);
    else
        OnTextInputCancelInputMethod();
    return wParam == 4 ? OnGuiCreateScrollBar(Record().window, message, 4, lParam) : 0;
}

LRESULT VmWnd_OnTextInputEvent(UINT, WPARAM wParam, LPARAM)
{
    Record().textInputMode = static_cast<int>(wParam);
    // Posted rather than sent, so the sender of this message has its answer before the suspend
    // begins.
    if (Record().textInputMode == 2 && CurrentVmState() == VmState::Run)
        VmWnd_Post(VM_CMD_SUSPEND_MIDLET, 0, 0);
    return Record().textInputMode;
}

// Own line by handle; anything else, from this process or another, reads the registry value.
LRESULT VmWnd_OnCommandLine(UINT, WPARAM wParam, LPARAM)
{
    std::u16string line;
    bool ownLine = false;
    if (std::optional<std::u16string> own = TakeOwnCommandLine(wParam)) {
        line = *own;
        ownLine = true;
    } else {
        // A wParam of 0 is the ordinary sign that the line is in the registry; only another
        // unknown value deserves the warning.
        if (wParam != 0)
            TraceW(kTraceWarn, "VmWnd_OnCommandLine", __LINE__, 1, 1,
                u"wParam 0x%08x is not a line of this process, reading the registry",
                Low32(wParam));
        line = SoftwareReg::GetString(kValueVmCommandLine);
        // Removed before the dispatch, so a later message without a new line does not run this one
        // again.
        RegUtil::DeleteValue(HKEY_CURRENT_USER, kSettingsKeyPath, kValueVmCommandLine);
    }
    TraceW(kTraceInfo, "VmWnd_OnCommandLine", __LINE__, 1, 1, u"command line='%s'", line.c_str());
    DispatchVmCommandLine(line, ownLine);
    return 0;
}

LRESULT VmWnd_OnSetModalDialog(UINT, WPARAM wParam, LPARAM)
{
    Record().modalDialog = reinterpret_cast<HWND>(wParam);
    return 0;
}

// Binds the fixed set of messages. Whatever is missing here, and is not added through
// VmWnd_AddMessageHandler, goes to the tone sequencer and then to DefWindowProcW.
void BuildVmMessageMap(VmMessageMap& map)
{
    map.Set(WM_CREATE, VmWnd_OnCreate);
    map.Set(WM_DESTROY, VmWnd_OnDestroy);
    map.Set(WM_ACTIVATE, AnswerZero);
    map.Set(WM_PAINT, VmWnd_OnPaint);
    map.Set(WM_ERASEBKGND, VmWnd_OnRepaintPending);
    map.Set(WM_CANCELMODE, OnCancelMode);
    map.Set(WM_KEYDOWN, VmWnd_OnKeyDown);
    map.Set(WM_KEYUP, VmWnd_OnKeyUp);
    map.Set(WM_CHAR, VmWnd_OnChar);
    map.Set(WM_COMMAND, VmWnd_OnCommand);
    map.Set(WM_VSCROLL, VmWnd_OnVScroll);
    map.Set(WM_MOUSEMOVE, VmWnd_OnMouseMove);
    map.Set(WM_LBUTTONDOWN, VmWnd_OnLButtonDown);
    map.Set(WM_LBUTTONUP, VmWnd_OnLButtonUp);
    map.Set(WM_HOTKEY, VmWnd_OnHotKey);
    map.Set(AMS_COMMANDLINE, VmWnd_OnRepaintPending);
    map.Set(VM_NOTIFY_APPDESTORYED, AnswerZero);
    map.Set(WM_SETFOCUS, OnSetFocus);
    map.Set(WM_KILLFOCUS, VmWnd_OnKillFocus);
    map.Set(WM_SETTINGCHANGE, VmWnd_OnSettingChange);
    map.Set(VM_CMD_KILL_VM_PROCESS, VmWnd_OnKillVmProcess);
    map.Set(VM_CMD_START_MIDLET, OnVmCmdStartMidlet);
    map.Set(VM_NOTIFY_START_MIDLET, VmWnd_OnMidletStarted);
    map.Set(VM_CMD_SUSPEND_MIDLET, VmWnd_OnSuspendMidlet);
    map.Set(VM_NOTIFY_SUSPEND_MIDLET, NotifyAmsMidletSuspended);
    map.Set(VM_CMD_RESUME_MIDLET, OnVmCmdResumeMidlet);
    map.Set(VM_NOTIFY_RESUME_MIDLET, VmWnd_OnMidletResumed);
    map.Set(VM_CMD_STOP_MIDLET, VmWnd_OnStopMidlet);
    map.Set(VM_NOTIFY_STOP_MIDLET, VmWnd_OnMidletStopped);
    map.Set(VM_NOTIFY_APPSTARTED, OnVmNotifyAppStarted);
    map.Set(VM_NOTIFY_VMPAINTREADY, VmWnd_OnVmPaintReady);
    map.Set(VM_CMD_GET_STATE, VmWnd_GetState);
    map.Set(VM_CMD_GET_RUNNING_MIDLET_SUITE_NAME, VmWnd_OnGetRunningSuiteName);
    map.Set(VM_CMD_GET_RUNNING_MIDLET_SUITE_INFO, VmWnd_OnGetRunningSuiteInfo);
    map.Set(VM_CMD_SET_AMS_WINDOW, VmWnd_OnSetAmsWindow);
    map.Set(WM_PLATFORM_REQUEST, VmWnd_OnPlatformRequest);
    map.Set(WM_EXCEPTION_HANDLE, VmWnd_OnExceptionHandle);
    map.Set(VM_NOTIFY_SETKEYCODETABLE, VmWnd_OnSetKeyCodeTable);
    map.Set(VM_COMMAND_LINE, VmWnd_OnCommandLine);
    map.Set(MAIN_EVENT_GUI, VmWnd_OnGuiEvent);
    map.Set(MAIN_EVENT_TEXT_INPUT, VmWnd_OnTextInputEvent);
    map.Set(WM_SET_MODAL_DIALOG, VmWnd_OnSetModalDialog);
}

// Called for each message and before each added handler, so the fixed entries are in the map
// before any added one. The flag is kept in the record beside the map, so the two are replaced
// together.
void EnsureMap()
{
    VmWindowRecord& record = Record();
    if (!record.mapBuilt) {
        BuildVmMessageMap(record.map);
        record.mapBuilt = true;
    }
}

void RepaintTick(HWND window)
{
    int mode = VmWnd_GetPaintMode();
    // Mode 0 still applies a pending full-screen change.
    HDC dc = GetDC(window);
    wm_gfx_Paint(dc, mode);
    ReleaseDC(window, dc);
    VmWindowModule& module = Module();
    // Counts every tick, including those whose mode draws nothing.
    ++module.frameCounter;
    int32_t countdown = module.deferredFlushCountdown.load();
    if (countdown != 0) {
        // With a limit of 3, a value of 1 becomes 2 and then 3; the third tick finds 4 above the
        // limit, returns to 0 and asks the MIDlet for a full repaint.
        if (countdown + 1 > kDeferredFlushTicks) {
            module.deferredFlushCountdown = 0;
            AmPostRepaintScreenEvent();
        } else {
            module.deferredFlushCountdown = countdown + 1;
        }
    }
}

} // namespace

void CALLBACK VmWnd_RepaintTimerProc(HWND window, UINT, UINT_PTR, DWORD)
{
    // The timer calls this directly and not through VmWnd_WndProc, so it needs its own guard
    // against exceptions escaping into the system.
    CatchAtEdge("VmWnd_RepaintTimerProc", [&] { RepaintTick(window); });
}

VmWindowRecord& VmWnd_Record() { return Record(); }

void VmWnd_ResetForTests()
{
    // The post observer stays: the test stand-ins install it once, when the program loads.
    VmWindowModule& module = Module();
    // A phone-call callback still running would read the record being replaced.
    if (module.record.phoneCallNotification)
        RegistryCloseNotification(module.record.phoneCallNotification);
    // Rebuilt in place, so the record keeps its address and the map, deferred posts and window
    // handle of the earlier test are gone.
    std::destroy_at(&module.record);
    std::construct_at(&module.record);
    module.resourceInstance = nullptr;
    module.frameCounter = 0;
    module.deferredFlushCountdown = 0;
}
MIVREL_TEST_RESET(Host, VmWnd_ResetForTests);

// Returns the observer it replaces, so the caller can put that one back; null restores real
// posting.
VmWndPostObserver VmWnd_SetPostObserverForTests(VmWndPostObserver observer)
{
    return std::exchange(Module().postObserver, observer);
}

// Must be set before CreateVmWindow, since both the class registration and the window creation
// read it.
void VmWnd_SetResourceInstance(HINSTANCE instance) { Module().resourceInstance = instance; }

HINSTANCE VmWnd_GetResourceInstance() { return Module().resourceInstance; }

// Gives 0 on failure, which includes a class name already registered in this process.
ATOM RegisterVmWindowClass(const char16_t* className)
{
    WNDCLASSW wc {};
    wc.style = 0;
    wc.lpfnWndProc = VmWnd_WndProc;
    wc.hInstance = Module().resourceInstance;
    wc.hIcon = LoadIconW(Module().resourceInstance, MAKEINTRESOURCEW(1));
    wc.hCursor = nullptr;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = className;
    return RegisterClassW(&wc);
}

int CreateVmWindow()
{
    SHInitExtraControls();
    SetPlatformRequestPoster(PostPlatformRequestWhenRunning);
    if (!RegisterVmWindowClass(kVmWindowClass))
        return 0;
    // WM_CREATE is handled inside this call, so VmWnd_GetHandle already names the window when it
    // returns. The window starts disabled and at a default place; VmWnd_ShowFullScreen moves and
    // shows it.
    HWND window
        = CreateWindowExW(0, kVmWindowClass, nullptr, WS_DISABLED, CW_USEDEFAULT, CW_USEDEFAULT,
            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, Module().resourceInstance, nullptr);
    if (!window) {
        TraceW(kTraceNone, nullptr, __LINE__, 1, 1, u"window creation failed");
        return 0;
    }
    if (!IsTckMode())
        ShowWindow(window, SW_HIDE);
    // Dropped when the manager does not run; it introduces itself later.
    PostToAms(VM_NOTIFY_CREATE_VM_PROCESS, reinterpret_cast<WPARAM>(window), 0);
    return 1;
}

LRESULT VmWnd_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Each message is an edge: a handler's failure is traced and the message answered as the
    // default would; the window and its loop go on.
    LRESULT answer = 0;
    bool media = false;
    bool handled = CatchAtEdge("VmWnd_WndProc", [&] {
        // The media code sees each message first. A nonzero answer from it ends the handling, and
        // neither the map nor the default handler runs.
        answer = MediaRmi_OnWindowMessage(hwnd, message, wParam, lParam);
        if ((media = answer != 0))
            return;
        EnsureMap();
        VmWindowRecord& record = Record();
        // Stored before the map is searched, because handlers are given no window handle and read
        // it from the record.
        if (message == WM_CREATE)
            record.window = hwnd;
        if (const VmMessageEntry* entry = record.map.Find(message)) {
            if (!IsQuietMessage(message))
                TraceMessage(message, wParam, lParam);
            answer = record.map.Call(*entry, message, wParam, lParam);
        } else {
            TraceMessage(message, wParam, lParam);
            // Its result is not used: the default handling follows in any case.
            ToneSeq_OnWindowMessage(message, wParam, lParam);
            answer = DefWindowProcW(hwnd, message, wParam, lParam);
        }
    });
    if (!handled)
        answer = DefWindowProcW(hwnd, message, wParam, lParam);
    else if (media)
        return answer; // a media call leaves the deferred posts waiting
    DeferredPost post;
    // Posts go out only after the handler has finished, also when it failed. PostMessageW runs no
    // handler, so the list does not grow during the loop and it ends once no entry for this
    // message is left.
    while (TakeDeferredPost(message, &post))
        PostMessageW(post.window, post.message, post.wParam, post.lParam);
    return answer;
}

HWND VmWnd_GetHandle() { return Record().window; }

BOOL VmWnd_Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (VmWndPostObserver observer = Module().postObserver)
        return observer(message, wParam, lParam);
    return PostMessageW(VmWnd_GetHandle(), message, wParam, lParam);
}

// Waits for the handler's answer and does not pass the post observer. From another thread it
// blocks until the window's thread has handled the message.
LRESULT VmWnd_Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(VmWnd_GetHandle(), message, wParam, lParam);
}

void VmWnd_AddMessageHandler(UINT message, VmMessageHandler handler)
{
    EnsureMap();
    Record().map.Set(message, handler);
}

// The post goes out after the next message numbered trigger has been handled; called from within
// that message's own handler, it goes out at the end of the same message. The list has no lock, so
// calls belong on the window's thread. Returns how many posts are waiting.
int DeferPostAfter(UINT trigger, const DeferredPost& post)
{
    std::vector<DeferredPost>& posts = Record().deferredPosts;
    DeferredPost kept = post;
    kept.trigger = trigger;
    posts.push_back(kept);
    return static_cast<int>(posts.size());
}

int TakeDeferredPost(UINT message, DeferredPost* post)
{
    std::vector<DeferredPost>& posts = Record().deferredPosts;
    // Takes the oldest match: with entries for A, B and A, two calls for A return the first and
    // the third, and B stays. When nothing matches, *post is left untouched.
    auto found = std::find_if(posts.begin(), posts.end(),
        [message](const DeferredPost& p) { return p.trigger == message; });
    if (found == posts.end())
        return 0;
    *post = *found;
    posts.erase(found);
    return 1;
}

int VmWnd_GetPaintMode()
{
    const VmWindowRecord& record = Record();
    // Tested first, so a window without focus gets 1 in every state, even while the MIDlet is
    // stopping.
    if (!record.focused)
        return 1;
    if (!IsTckMode()
        && (CurrentVmState() == VmState::Stop || CurrentVmState() == VmState::BeforeStop))
        return 0;
    // A native text box, scroll bar or dialog over the screen, or a turned screen.
    if (GetWindow(record.window, GW_CHILD) || GetScreenRotation() == kScreenLandscape
        || record.rotationRestartPending)
        return 1;
    return 2;
}

void VmWnd_PaintScreen(const uint16_t* pixels, int width, int height, int x, int y, int w, int h)
{
    // Corrects the mode for a stop in progress just as VmWnd_OnPaint does, so a flush and a paint
    // agree on what may be shown.
    int mode = PaintModeForStop(VmWnd_GetPaintMode());
    HWND window = VmWnd_GetHandle();
    HDC dc = GetDC(window);
    if (mode != 0)
        wm_gfx_BlitRect(dc, mode, pixels, width, height, x, y, w, h);
    ReleaseDC(window, dc);
}

void VmWnd_SetRepaintTimer(int on)
{
    VmWindowRecord& record = Record();
    // An earlier timer is always removed first, so switching on twice leaves one timer. An id of 0
    // stands for none, which is also what a failed SetTimer leaves behind.
    if (record.repaintTimerId != 0) {
        KillTimer(record.window, record.repaintTimerId);
        record.repaintTimerId = 0;
    }
    if (!on)
        return;
    record.repaintTimerId
        = SetTimer(record.window, kRepaintTimerId, kRepaintPeriodMs, VmWnd_RepaintTimerProc);
    // Marks the whole screen as waiting, so it does not depend on a new flush to be drawn again.
    wm_gfx_SetRepaintPending(1);
}

// The graphics port keeps the addresses of both counters from the window link, so they must not
// move while it runs.
std::atomic<int32_t>& VmWnd_FrameCounter() { return Module().frameCounter; }

std::atomic<int32_t>& VmWnd_DeferredFlushCountdown() { return Module().deferredFlushCountdown; }

int GetWorkAreaTop()
{
    POINT origin { 0, 0 };
    ClientToScreen(GetDesktopWindow(), &origin);
    // A desktop whose client area starts at 0 tells nothing about a bar at the top, so the work
    // area is asked instead. If that query fails, the result is 0.
    if (origin.y != 0)
        return origin.y;
    RECT workArea {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    return workArea.top;
}

int GetMenuBarHeight()
{
    HWND bar = SHFindMenuBar(GetDesktopWindow());
    if (!bar)
        return 0;
    RECT rect {};
    GetWindowRect(bar, &rect);
    return rect.bottom - rect.top;
}

void VmWnd_ShowFullScreen()
{
    HWND window = VmWnd_GetHandle();
    // Where the virtual screen's display area shows in the normal layout
    const RECT at = LayoutFor(false).window;
    // MoveWindow takes a width and a height, not corners: a rectangle from (0, 26) to (240, 294)
    // becomes 240 by 268.
    MoveWindow(window, at.left, at.top, at.right - at.left, at.bottom - at.top, TRUE);
    ShowWindow(window, SW_SHOW);
    MenuBar_EnsureCreated(window);
    MenuBar_Show(1);
    SetForegroundWindow(WithOwnedWindows(window));
    // Set before wm_gfx_Create, so the port has its callbacks from the start. The run thread is
    // passed as a function and not as a handle, because every InitVmQueues that succeeds replaces
    // it.
    wm_gfx_SetWindowLink(
        VideoWindowLink { VmWnd_PaintScreen, &VmWnd_FrameCounter(), &VmWnd_DeferredFlushCountdown(),
            IsMidletPaused, IsTckMode, MenuBar_Show, GetVmRunThread, kRepaintPeriodMs });
    wm_gfx_Create(window);
}

// Leaves position, window link and graphics port as VmWnd_ShowFullScreen set them up.
void ShowMidletWindow()
{
    HWND window = VmWnd_GetHandle();
    ShowWindow(window, SW_SHOW);
    ShowSoftKeyBar(1);
    SetForegroundWindow(WithOwnedWindows(window));
}

// The limit keeps the value within its channel: level 6 would be 78642, which no longer fits in 16
// bits.
void VolumeUp() { SetVolumeLevel(std::min(VolumeLevel() + 1, kVolumeLevels)); }

// The limit of 0 applies before SetVolumeLevel converts to an unsigned type, where -1 would become
// a huge number.
void VolumeDown() { SetVolumeLevel(std::max(VolumeLevel() - 1, 0)); }

// Only a handle travels in wParam; VmWnd_OnCommandLine exchanges it for the text and passes the
// line on as this process's own.
BOOL VmWnd_PostOwnCommandLine(const std::u16string& commandLine)
{
    // A full table leaves wParam 0: the handler then reads the registry instead.
    return PostMessageW(VmWnd_GetHandle(), VM_COMMAND_LINE, KeepOwnCommandLine(commandLine), 0);
}
