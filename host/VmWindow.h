// The VM window: the host's one top-level window, class "Mivrel_VM", disabled and hidden until a
// MIDlet runs. The manager's requests, the VM threads' reports and the input all arrive here;
// its procedure is table-driven (VmMessageMap) and posts deferred messages after the handler of
// their trigger. Everything here runs on the window thread except VmWnd_Send/VmWnd_GetHandle.
#pragma once

#include "host/VmMessageMap.h"
#include "platform/shell/AygShell.h"
#include "platform/user/UserTypes.h"
#include "platform/win/Registry.h"
#include "platform/win/Types.h"
#include "qzc/src/SuiteRecord.h"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

constexpr const char16_t* kVmWindowClass = u"Mivrel_VM";

// Virtual keys the window acts on itself.
constexpr UINT kVkPowerKey = 0x81;
constexpr UINT kVkEndKey = 0x73; // VK_F4
constexpr UINT kVkVolumeUpKey = 0x75; // VK_F6
constexpr UINT kVkVolumeDownKey = 0x76; // VK_F7
constexpr UINT kVkBackKey = 27;

// The window's timers.
constexpr UINT_PTR kRepaintTimerId = 1;
constexpr UINT kRepaintPeriodMs = 33;
constexpr UINT_PTR kSoftKeyGuardTimerId = 3;
constexpr UINT kSoftKeyGuardMs = 50;
// Repaint-timer ticks without a new frame after which Java repaints the whole screen.
constexpr int32_t kDeferredFlushTicks = 17;

// The soft keys of the menu bar and the key codes they become.
constexpr UINT kSoftKeyLeftCommand = 401;
constexpr UINT kSoftKeyRightCommand = 402;
constexpr int32_t kSoftKeyLeftCode = 21;
constexpr int32_t kSoftKeyRightCode = 22;

// The system wait cursor, loaded when the program starts, and the one it replaced while shown.
struct BusyCursor {
    HCURSOR waitCursor = nullptr;
    HCURSOR savedCursor = nullptr;
    bool shown = false;
};

// The VM window record, one per process, owned by the window thread; the MIDlet's life cycle is
// kept apart (LifecycleRecord, MidletLifecycle.h). The three atomic words are also read or
// written by the registry's watcher thread.
struct VmWindowRecord {
    HWND window = nullptr;
    int rotationAtStart = 0;
    DWORD backgroundRunning = 0;
    HREGNOTIFY phoneCallNotification = nullptr;
    uint16_t phoneCallSuiteListIndex = 0;
    std::atomic<bool> focused { false };
    std::atomic<DWORD> activeCallCount { 0 };
    std::atomic<bool> resumedByCall { false };
    // The warning of the present call was shown; cleared when the call is over.
    bool phoneCallWarningShown = false;
    SHACTIVATEINFO shellActivation {};
    int textInputMode = 0;
    bool rotationRestartPending = false;
    UINT_PTR repaintTimerId = 0;
    bool softKeyGuard = false;
    HWND modalDialog = nullptr;
    std::bitset<256> keysDown;
    BusyCursor busyCursor;
    std::vector<DeferredPost> deferredPosts;
    VmMessageMap map;
    bool mapBuilt = false;
};

// The resource instance the class, the window and its icon are made against (the language
// module, or the program); set by the entry before CreateVmWindow.
void VmWnd_SetResourceInstance(HINSTANCE instance);
HINSTANCE VmWnd_GetResourceInstance();

// Registers the class, creates the hidden, disabled window and announces it to the manager
// with VM_NOTIFY_CREATE_VM_PROCESS. 1 or 0.
int CreateVmWindow();
ATOM RegisterVmWindowClass(const char16_t* className);
LRESULT VmWnd_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

HWND VmWnd_GetHandle();
BOOL VmWnd_Post(UINT message, WPARAM wParam, LPARAM lParam);
LRESULT VmWnd_Send(UINT message, WPARAM wParam, LPARAM lParam);
void VmWnd_AddMessageHandler(UINT message, VmMessageHandler handler);

// Returns the number of deferred posts now kept.
int DeferPostAfter(UINT trigger, const DeferredPost& post);
// 1 and the first record for `message`, removed from the list; 0 when none.
int TakeDeferredPost(UINT message, DeferredPost* post);

// Copies RGB565 pixels to the window in the current paint mode (the graphics port's flush).
void VmWnd_PaintScreen(const uint16_t* pixels, int width, int height, int x, int y, int w, int h);
// 0: nothing is painted; 1: the whole screen is copied; 2: only the rows asked for.
int VmWnd_GetPaintMode();
// On: (re)starts the 33 ms repaint timer and sets the port's repaint-pending flag; off: stops it.
void VmWnd_SetRepaintTimer(int on);
// One tick of the repaint timer: the frame to the window, the deferred flush counted down.
void CALLBACK VmWnd_RepaintTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
// The frame counter and deferred-flush countdown, shared with the graphics port's flush on the
// VM run thread.
std::atomic<int32_t>& VmWnd_FrameCounter();
std::atomic<int32_t>& VmWnd_DeferredFlushCountdown();
// Shows the window over the work area above its menu bar for a MIDlet.
void VmWnd_ShowFullScreen();
void ShowMidletWindow();
int GetWorkAreaTop();
int GetMenuBarHeight();
// The volume keys: five levels of the left channel, set on both channels.
void VolumeUp();
void VolumeDown();

// The own command line, handed to the window exactly as a second instance's would be.
BOOL VmWnd_PostOwnCommandLine(const std::u16string& commandLine);

// The record, for the handlers of the window's other concerns and for tests.
VmWindowRecord& VmWnd_Record();
// Tests: forget the record (the window itself belongs to the window layer's reset).
void VmWnd_ResetForTests();
// Tests: VmWnd_Post hands its words to `observer` instead of the window (null: to the window);
// gives the observer it replaces.
using VmWndPostObserver = BOOL (*)(UINT message, WPARAM wParam, LPARAM lParam);
VmWndPostObserver VmWnd_SetPostObserverForTests(VmWndPostObserver observer);
