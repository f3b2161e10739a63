// The VM window: creation, the window procedure with its message map and deferred posts, and
// the handlers of the window's own messages. The MIDlet life-cycle, focus and menu handlers of
// the other window concerns enter the map through VmWnd_AddMessageHandler.
#include "host/VmWindow.h"

#include "host/OwnCommandLine.h"
#include "host/PrivateMessages.h"
#include "host/WindowMessageName.h"
#include "platform/gdi/Gdi.h"
#include "platform/shell/AygShell.h"
#include "platform/user/User.h"
#include "platform/user/ui/Resources.h"
#include "platform/win/Windows.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"

#include <algorithm>

namespace {

struct VmWindowModule {
    VmWindowRecord record;
    HINSTANCE resourceInstance = nullptr;
};

VmWindowModule& Module()
{
    static VmWindowModule module;
    return module;
}

unsigned Low32(std::uintptr_t word) { return static_cast<unsigned>(word & 0xFFFFFFFFu); }

void TraceMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    TraceW(kTraceNone, "VmWnd_WndProc", __LINE__, 1, 0,
        u"VmWnd_WndProc: %s(0x%04x, 0x%08x, 0x%08x)\n", WindowMessageName(message), message,
        Low32(wParam), Low32(static_cast<std::uintptr_t>(lParam)));
}

bool IsQuietMessage(UINT message)
{
    return message == WM_TIMER || message == WM_PAINT || message == TONESEQ_MIDI_EVENT_POST;
}

LRESULT VmWnd_OnCreate(UINT, WPARAM, LPARAM)
{
    Module().record.rotationAtStart = GetScreenRotation();
    return 0;
}

LRESULT VmWnd_OnDestroy(UINT, WPARAM, LPARAM)
{
    PostQuitMessage(0);
    return 0;
}

LRESULT AnswerZero(UINT, WPARAM, LPARAM) { return 0; }

LRESULT VmWnd_OnRepaintPending(UINT, WPARAM, LPARAM)
{
    Module().record.repaintPending = true;
    return 0;
}

// Own line by handle; anything else, from this process or another, reads the registry value.
LRESULT VmWnd_OnCommandLine(UINT, WPARAM wParam, LPARAM)
{
    std::u16string line;
    if (std::optional<std::u16string> own = TakeOwnCommandLine(wParam)) {
        line = *own;
    } else {
        if (wParam != 0)
            TraceW(kTraceWarn, "VmWnd_OnCommandLine", __LINE__, 1, 1,
                u"wParam 0x%08x is not a line of this process, reading the registry",
                Low32(wParam));
        line = SoftwareReg::GetString(kValueVmCommandLine);
        RegUtil::DeleteValue(HKEY_CURRENT_USER, kSettingsKeyPath, kValueVmCommandLine);
    }
    TraceW(kTraceInfo, "VmWnd_OnCommandLine", __LINE__, 1, 1, u"command line='%s'", line.c_str());
    return 0;
}

LRESULT VmWnd_OnSetModalDialog(UINT, WPARAM wParam, LPARAM)
{
    Module().record.modalDialog = reinterpret_cast<HWND>(wParam);
    return 0;
}

void BuildVmMessageMap(VmMessageMap& map)
{
    map.Set(WM_CREATE, VmWnd_OnCreate);
    map.Set(WM_DESTROY, VmWnd_OnDestroy);
    map.Set(WM_ACTIVATE, AnswerZero);
    map.Set(WM_ERASEBKGND, VmWnd_OnRepaintPending);
    map.Set(AMS_COMMANDLINE, VmWnd_OnRepaintPending);
    map.Set(VM_NOTIFY_APPDESTORYED, AnswerZero);
    map.Set(VM_COMMAND_LINE, VmWnd_OnCommandLine);
    map.Set(WM_SET_MODAL_DIALOG, VmWnd_OnSetModalDialog);
}

} // namespace

VmWindowRecord& VmWnd_Record() { return Module().record; }

void VmWnd_ResetForTests() { Module() = VmWindowModule {}; }

void VmWnd_SetResourceInstance(HINSTANCE instance) { Module().resourceInstance = instance; }

HINSTANCE VmWnd_GetResourceInstance() { return Module().resourceInstance; }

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
    if (!RegisterVmWindowClass(kVmWindowClass))
        return 0;
    HWND window = CreateWindowExW(0, kVmWindowClass, nullptr, WS_DISABLED, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, Module().resourceInstance,
        nullptr);
    if (!window) {
        TraceW(kTraceNone, "CreateVmWindow", __LINE__, 1, 1, u"window creation failed");
        return 0;
    }
    ShowWindow(window, SW_HIDE);
    // Dropped when the manager does not run; it introduces itself later.
    if (HWND manager = FindWindowW(kAmsWindowClass, nullptr))
        PostMessageW(manager, VM_NOTIFY_CREATE_VM_PROCESS, reinterpret_cast<WPARAM>(window), 0);
    return 1;
}

LRESULT VmWnd_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    VmWindowRecord& record = Module().record;
    if (!record.mapBuilt) {
        BuildVmMessageMap(record.map);
        record.mapBuilt = true;
    }
    if (message == WM_CREATE)
        record.window = hwnd;
    LRESULT answer;
    if (const VmMessageEntry* entry = record.map.Find(message)) {
        if (!IsQuietMessage(message))
            TraceMessage(message, wParam, lParam);
        answer = record.map.Call(*entry, message, wParam, lParam);
    } else {
        TraceMessage(message, wParam, lParam);
        answer = DefWindowProcW(hwnd, message, wParam, lParam);
    }
    DeferredPost post;
    while (TakeDeferredPost(message, &post))
        PostMessageW(post.window, post.message, post.wParam, post.lParam);
    return answer;
}

HWND VmWnd_GetHandle() { return Module().record.window; }

LRESULT VmWnd_Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(VmWnd_GetHandle(), message, wParam, lParam);
}

void VmWnd_AddMessageHandler(UINT message, VmMessageHandler handler)
{
    VmWindowRecord& record = Module().record;
    if (!record.mapBuilt) {
        BuildVmMessageMap(record.map);
        record.mapBuilt = true;
    }
    record.map.Set(message, handler);
}

int DeferPostAfter(UINT trigger, const DeferredPost& post)
{
    std::vector<DeferredPost>& posts = Module().record.deferredPosts;
    DeferredPost kept = post;
    kept.trigger = trigger;
    posts.push_back(kept);
    return static_cast<int>(posts.size());
}

int TakeDeferredPost(UINT message, DeferredPost* post)
{
    std::vector<DeferredPost>& posts = Module().record.deferredPosts;
    auto found = std::find_if(
        posts.begin(), posts.end(), [message](const DeferredPost& p) { return p.trigger == message; });
    if (found == posts.end())
        return 0;
    *post = *found;
    posts.erase(found);
    return 1;
}

BOOL VmWnd_PostOwnCommandLine(const std::u16string& commandLine)
{
    // A full table leaves wParam 0: the handler then reads the registry instead.
    return PostMessageW(VmWnd_GetHandle(), VM_COMMAND_LINE, KeepOwnCommandLine(commandLine), 0);
}
