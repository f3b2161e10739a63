// The VM window: the host's one top-level window, class "Mivrel_VM", disabled and hidden until a
// MIDlet runs. The manager's requests, the VM threads' reports and the input all arrive here;
// its procedure is table-driven (VmMessageMap) and posts deferred messages after the handler of
// their trigger. Everything here runs on the window thread except VmWnd_Send/VmWnd_GetHandle.
#pragma once

#include "host/VmMessageMap.h"
#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

constexpr const char16_t* kVmWindowClass = u"Mivrel_VM";
constexpr const char16_t* kAmsWindowClass = u"Mivrel_AMS";

// VM window states, as the traces print them.
constexpr int32_t VM_VMSTATE_STOP = 0;
constexpr int32_t VM_VMSTATE_RUN = 1;
constexpr int32_t VM_VMSTATE_SUSPEND = 2;
constexpr int32_t VM_VMSTATE_BF_RUN = 3;
constexpr int32_t VM_VMSTATE_BF_RESUME = 4;
constexpr int32_t VM_VMSTATE_BF_SUSPEND = 5;
constexpr int32_t VM_VMSTATE_BF_STOP = 6;

// The VM window record, one per process, owned by the window thread.
struct VmWindowRecord {
    HWND window = nullptr;
    int32_t state = VM_VMSTATE_STOP;
    DWORD stopFlags = 0;
    int32_t endCode = 0;
    int rotationAtStart = 0;
    uint16_t runningSuiteListIndex = 0;
    uint16_t runningMidletIndex = 0;
    bool launched = false;
    bool focused = false;
    int textInputMode = 0;
    bool rotationRestartPending = false;
    bool repaintPending = false;
    HWND modalDialog = nullptr;
    std::bitset<256> keysDown;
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
LRESULT VmWnd_Send(UINT message, WPARAM wParam, LPARAM lParam);
void VmWnd_AddMessageHandler(UINT message, VmMessageHandler handler);

// Returns the number of deferred posts now kept.
int DeferPostAfter(UINT trigger, const DeferredPost& post);
// 1 and the first record for `message`, removed from the list; 0 when none.
int TakeDeferredPost(UINT message, DeferredPost* post);

// The own command line, handed to the window exactly as a second instance's would be.
BOOL VmWnd_PostOwnCommandLine(const std::u16string& commandLine);

// The record, for the handlers of the window's other concerns and for tests.
VmWindowRecord& VmWnd_Record();
// Tests: forget the record (the window itself belongs to the window layer's reset).
void VmWnd_ResetForTests();
