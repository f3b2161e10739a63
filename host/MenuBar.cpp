// The VM window's menu bar and the soft-key labels the graphics port sets on it.
#include "host/MenuBar.h"

#include "host/VmWindow.h"
#include "platform/shell/MenuBar.h"
#include "platform/user/User.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Sync.h"
#include "utils/TraceLog.h"

#include <atomic>
#include <string>
#include <utility>

namespace {

constexpr char16_t kBlankLabel[] = u" ";

// One per process, never destroyed: the section must exist for every SoftKey_SetLock, however
// late in the process it comes.
struct SoftKeyModule {
    SoftKeyModule() { InitializeCriticalSection(&section); }

    CRITICAL_SECTION section {};
    std::atomic<int32_t> lock { 0 }; // 1: locked; written under the section, read without it
    HWND menuBar = nullptr;
    SoftKeyState keys;
};

SoftKeyModule& Module() { return platform::win::Module<SoftKeyModule>(); }

class SectionGuard {
public:
    SectionGuard()
        : m_section(&Module().section)
    {
        EnterCriticalSection(m_section);
    }
    ~SectionGuard() { LeaveCriticalSection(m_section); }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

private:
    CRITICAL_SECTION* m_section;
};

bool IsSoftKey(int softKey)
{
    return softKey == static_cast<int>(kSoftKeyLeftCommand)
        || softKey == static_cast<int>(kSoftKeyRightCommand);
}

std::u16string& LabelOf(SoftKeyState& keys, int softKey)
{
    return softKey == static_cast<int>(kSoftKeyLeftCommand) ? keys.label401 : keys.label402;
}

int32_t& CommandOf(SoftKeyState& keys, int softKey)
{
    return softKey == static_cast<int>(kSoftKeyLeftCommand) ? keys.command401 : keys.command402;
}

} // namespace

HWND MenuBar_Create(HWND* menuBar, UINT toolBarId, HINSTANCE resourceInstance, HWND parent)
{
    SHMENUBARINFO info {};
    info.cbSize = sizeof info;
    info.hwndParent = parent;
    info.dwFlags = 0;
    info.nToolBarId = toolBarId;
    info.hInstRes = resourceInstance;
    info.nBmpId = 0;
    info.cBmpImages = 0;
    HWND created = SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
    {
        SectionGuard guard;
        Module().menuBar = created;
    }
    if (menuBar)
        *menuBar = created;
    return created;
}

HWND MenuBar_GetHandle()
{
    SectionGuard guard;
    return Module().menuBar;
}

namespace {

// Sends the label to the bar outside the section; while another thread's change overtook the
// send, sends the stored label again, so the bar ends with the label stored last.
void SendUntilSettled(HWND menuBar, int softKey, std::u16string shown)
{
    for (;;) {
        MenuBar_SetButtonText(menuBar, static_cast<UINT>(softKey), shown.c_str());
        SectionGuard guard;
        SoftKeyModule& module = Module();
        if (LabelOf(module.keys, softKey) == shown || module.menuBar != menuBar)
            return;
        shown = LabelOf(module.keys, softKey);
    }
}

// A label the run set while there was no bar (the run thread may label the keys before the
// window thread makes the bar of a start) goes onto the new bar; an empty one leaves the bar's
// own blank.
void ShowStoredLabel(HWND menuBar, int softKey)
{
    std::u16string shown;
    {
        SectionGuard guard;
        if (Module().menuBar != menuBar)
            return;
        shown = LabelOf(Module().keys, softKey);
    }
    if (!shown.empty())
        SendUntilSettled(menuBar, softKey, std::move(shown));
}

} // namespace

HWND MenuBar_EnsureCreated(HWND parent)
{
    if (HWND existing = MenuBar_GetHandle())
        return existing;
    HWND created = nullptr;
    MenuBar_Create(&created, kVmMenuBarId, VmWnd_GetResourceInstance(), parent);
    if (created) {
        ShowStoredLabel(created, static_cast<int>(kSoftKeyLeftCommand));
        ShowStoredLabel(created, static_cast<int>(kSoftKeyRightCommand));
    }
    return created;
}

void MenuBar_Show(int show) { ShowWindow(MenuBar_GetHandle(), show ? SW_SHOW : SW_HIDE); }

void MenuBar_EnableSoftKey(UINT command, int enable)
{
    SHEnableSoftkey(MenuBar_GetHandle(), command, FALSE, enable ? TRUE : FALSE);
}

void MenuBar_OverrideBackKey(UINT key, int on)
{
    constexpr UINT flags = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
    LPARAM change = on ? MAKELPARAM(flags, flags) : MAKELPARAM(flags, 0);
    SendMessageW(MenuBar_GetHandle(), SHCMBM_OVERRIDEKEY, key, change);
}

int MenuBar_SetButtonText(HWND menuBar, UINT command, const char16_t* text)
{
    bool empty = !text || !*text;
    std::u16string shown = empty ? kBlankLabel : text;
    TBBUTTONINFO info {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_COMMAND | TBIF_STATE | TBIF_TEXT;
    info.idCommand = static_cast<int>(command);
    info.fsState = empty ? 0 : TBSTATE_ENABLED;
    info.pszText = shown.data();
    info.cchText = static_cast<int>(shown.size());
    LRESULT accepted
        = SendMessageW(menuBar, TB_SETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info));
    return accepted ? 1 : 0;
}

int WStringEquals(const std::u16string& string, const char16_t* text)
{
    if (!text)
        return string.empty() ? 1 : 0;
    return string == text ? 1 : 0;
}

namespace {

// Labels are set from the window thread and the run thread. The compare, the store and the text
// to send are decided under the section; the send itself happens outside it, so one thread's
// send may overtake another's (SendUntilSettled).
int SetLabel(int softKey, int32_t command, const char16_t* text, bool unlessLocked)
{
    if (!IsSoftKey(softKey))
        return softKey;
    HWND menuBar = nullptr;
    std::u16string shown;
    {
        SectionGuard guard;
        SoftKeyModule& module = Module();
        if (unlessLocked && module.lock.load() == 1)
            return softKey;
        CommandOf(module.keys, softKey) = command;
        if (WStringEquals(LabelOf(module.keys, softKey), text))
            return softKey;
        LabelOf(module.keys, softKey) = text ? text : u"";
        shown = LabelOf(module.keys, softKey);
        menuBar = module.menuBar;
    }
    TraceW(kTraceNone, nullptr, __LINE__, 1, 0, u"soft key %d: \"%s\"\n", softKey, shown.c_str());
    SendUntilSettled(menuBar, softKey, std::move(shown));
    return softKey;
}

} // namespace

int SoftKey_SetLabel(int softKey, int32_t command, const char16_t* text)
{
    return SetLabel(softKey, command, text, false);
}

int SoftKey_SetLabelIfUnlocked(int softKey, const char16_t* text)
{
    return SetLabel(softKey, softKey, text, true);
}

void SoftKey_SetLock(int32_t value)
{
    SectionGuard guard;
    Module().lock.store(value);
}

int32_t SoftKey_GetState(int softKey)
{
    if (!IsSoftKey(softKey))
        return -1;
    SectionGuard guard;
    return CommandOf(Module().keys, softKey);
}

int32_t SoftKey_GetCommand(UINT virtualKey)
{
    if (virtualKey == VK_F1)
        return SoftKey_GetState(static_cast<int>(kSoftKeyLeftCommand));
    if (virtualKey == VK_F2)
        return SoftKey_GetState(static_cast<int>(kSoftKeyRightCommand));
    return -1;
}

SoftKeyState SoftKey_GetStateRecord()
{
    SectionGuard guard;
    return Module().keys;
}

void SoftKeys_Refresh()
{
    SoftKeyState keys;
    HWND menuBar = nullptr;
    {
        SectionGuard guard;
        keys = Module().keys;
        menuBar = Module().menuBar;
    }
    MenuBar_SetButtonText(menuBar, kSoftKeyLeftCommand, keys.label401.c_str());
    MenuBar_SetButtonText(menuBar, kSoftKeyRightCommand, keys.label402.c_str());
}

void SoftKeys_Reset()
{
    HWND menuBar = nullptr;
    {
        SectionGuard guard;
        SoftKeyModule& module = Module();
        module.keys.label401 = kBlankLabel;
        module.keys.label402 = kBlankLabel;
        menuBar = module.menuBar;
        module.menuBar = nullptr;
    }
    if (menuBar)
        DestroyWindow(menuBar);
}

void MenuBar_ResetForTests()
{
    SectionGuard guard;
    SoftKeyModule& module = Module();
    module.lock.store(0);
    module.menuBar = nullptr;
    module.keys = SoftKeyState {};
}
MIVREL_TEST_RESET(Host, MenuBar_ResetForTests);
