// The manager's menu bar: one bar at a time over the main window, kept with its resource id.
#include "port/ams/AmsMenuBar.h"

#include "platform/shell/MenuBar.h"
#include "platform/user/User.h"
#include "platform/win/ModuleState.h"
#include "port/ams/AmsWindow.h"

namespace {

// Keeps one shell menu bar in module state, as a window handle paired with the resource id it was
// made from. Creating a bar reuses the stored one or replaces it, and the softkey, key and submenu
// functions send to the stored handle, so a bar has to be created before they have an effect.
struct MenuBarModule {
    HWND bar = nullptr;
    UINT resourceId = 0;
};

MenuBarModule& Bar() { return platform::win::Module<MenuBarModule>(); }

void ResetMenuBar() { Bar() = {}; }

} // namespace

HWND AMS_CreateMenuBar(UINT resourceId)
{
    MenuBarModule& module = Bar();
    // A bar can be destroyed along with its parent and leave a stale handle here, hence IsWindow.
    // Reusing a live bar keeps the labels and states already set on it.
    if (module.bar && IsWindow(module.bar) && module.resourceId == resourceId)
        return module.bar;
    AMS_DestroyMenuBar();
    SHMENUBARINFO info {};
    info.cbSize = sizeof info;
    info.hwndParent = Ams_GetMainWindow();
    info.nToolBarId = resourceId;
    info.hInstRes = Ams_GetResourceInstance();
    if (!SHCreateMenuBar(&info))
        return nullptr;
    module.bar = info.hwndMB;
    module.resourceId = resourceId;
    return module.bar;
}

HWND AMS_GetMenuBar() { return Bar().bar; }

void AMS_DestroyMenuBar()
{
    MenuBarModule& module = Bar();
    if (module.bar && IsWindow(module.bar))
        DestroyWindow(module.bar);
    module = {};
}

void AMS_SetSoftkeyText(UINT command, const char16_t* text)
{
    std::u16string label = text ? text : u"";
    TBBUTTONINFO info {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_STATE;
    if (label.empty()) {
        info.fsState = TBSTATE_HIDDEN;
    } else {
        // The state is written in both cases, so giving a disabled softkey a text also enables it.
        info.dwMask |= TBIF_TEXT;
        info.fsState = TBSTATE_ENABLED;
        info.pszText = label.data();
        info.cchText = static_cast<int>(label.size());
    }
    SendMessageW(AMS_GetMenuBar(), TB_SETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info));
}

void AMS_EnableSoftkey(UINT command, bool enable)
{
    SHEnableSoftkey(AMS_GetMenuBar(), command, FALSE, enable ? TRUE : FALSE);
}

void AMS_OverrideKey(UINT virtualKey, bool notify)
{
    const UINT mask = SHMBOF_NODEFAULT | SHMBOF_NOTIFY;
    const UINT value = notify ? mask : 0;
    // The low word selects the flags to change and the high word gives their values, so notify
    // false clears both.
    SendMessageW(AMS_GetMenuBar(), SHCMBM_OVERRIDEKEY, virtualKey,
        static_cast<LPARAM>(mask | (value << 16)));
}

HMENU AMS_GetMenuBarSubMenu(UINT command)
{
    return reinterpret_cast<HMENU>(SendMessageW(AMS_GetMenuBar(), SHCMBM_GETSUBMENU, 0, command));
}

MIVREL_TEST_RESET(Host, ResetMenuBar);
