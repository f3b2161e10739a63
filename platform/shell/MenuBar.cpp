// Menu bars of this process: their buttons, the keys they take over, their window procedure and
// the key filter that routes the soft keys (the rules are in MenuBar.h).
#include "platform/shell/MenuBar.h"

#include "platform/shell/MenuBarWindow.h"
#include "platform/shell/ShellState.h"
#include "platform/shell/Strips.h"
#include "platform/ui/Resources.h"
#include "platform/user/Input.h"
#include "platform/user/Keys.h"
#include "platform/user/MessageQueue.h"
#include "platform/user/Metrics.h"
#include "platform/user/Styles.h"
#include "platform/user/UserErrors.h"
#include "platform/user/Window.h"
#include "platform/user/WindowClasses.h"
#include "platform/win/Edge.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Threads.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace platform::shell {

namespace {

// Keeps this process's menu bars in a map by window and publishes a record of each for the strips
// and SHFindMenuBar. SHCreateMenuBar finds a definition, registered or from resources, and
// CreateMenuBarWindow turns it into a popup window, a map entry and a record. Later button changes
// arrive as messages or through SHEnableSoftkey; they edit the map under the lock and then call
// Publish. Soft keys, through FilterKey, and taps, through OnTap, both end in a WM_COMMAND posted
// to the owner. Destroying the window removes the entry and the record.
constexpr char16_t kMenuBarClass[] = u"menu_worker";

// State 0 means disabled, so a button acts only once TBSTATE_ENABLED is set. `lParam` is the
// program's own value, stored and handed back unread.
struct Button {
    std::u16string label;
    int command = 0;
    BYTE state = 0;
    BYTE style = TBSTYLE_BUTTON | TBSTYLE_AUTOSIZE;
    DWORD_PTR lParam = 0;
};

// The two flags are independent: a key can be reported to the owner and still do its usual work.
// Both false is the same as having no override.
struct KeyOverride {
    bool noDefault = false;
    bool notify = false;
};

// Can be copied as a whole, which BarForKeys relies on to let key handling go on after the lock is
// released. `overrides` is keyed by the virtual key.
struct Bar {
    HWND owner = nullptr;
    UINT toolBarId = 0;
    bool hidesSipButton = false;
    std::vector<Button> buttons;
    std::map<UINT, KeyOverride> overrides;
};

// This process's definitions and bars. The lock is never held across a call into the window
// layer that may send.
struct MenuBars {
    std::mutex lock;
    std::map<UINT, MenuBarDefinition> definitions;
    std::map<HWND, Bar> bars;
};

MenuBars& State() { return platform::win::Module<MenuBars>(); }

// Reads a bar that lives in the map, so the caller holds the lock. A button's style and lParam
// stay private to this process and are not in the record.
MenuBarRecord RecordOf(HWND hwnd, const Bar& bar)
{
    MenuBarRecord record;
    record.bar = hwnd;
    record.owner = bar.owner;
    record.toolBarId = bar.toolBarId;
    record.processId = GetCurrentProcessId();
    record.hidesSipButton = bar.hidesSipButton;
    for (const Button& button : bar.buttons)
        record.buttons.push_back({ button.label, button.command, button.state });
    return record;
}

// Publishes the bar's buttons and redraws the strip, outside the lock.
void Publish(HWND hwnd)
{
    // Filled under the lock and written after it. It stays empty when the bar is no longer in the
    // map, so a destroyed bar's record is not written again.
    std::optional<MenuBarRecord> record;
    {
        MenuBars& state = State();
        std::lock_guard lock(state.lock);
        auto it = state.bars.find(hwnd);
        if (it != state.bars.end())
            record = RecordOf(hwnd, it->second);
    }
    if (record) {
        WriteMenuBarRecord(*record);
        RedrawStrips();
    }
}

// The button `id` names: a command id, or an index when `byIndex`.
Button* FindButton(Bar& bar, UINT id, bool byIndex, int* index = nullptr)
{
    // The first match wins when two buttons share a command. The pointer leads into the bar's
    // vector, so the caller may use it only while it holds the lock.
    for (std::size_t i = 0; i < bar.buttons.size(); ++i) {
        bool match = byIndex ? i == id : bar.buttons[i].command == static_cast<int>(id);
        if (match) {
            if (index)
                *index = static_cast<int>(i);
            return &bar.buttons[i];
        }
    }
    return nullptr;
}

// Accepts two sizes, this build's structure and the handset's own, since programs may pass either.
// A null lParam is refused.
bool ValidButtonInfo(LPARAM lParam)
{
    auto* info = reinterpret_cast<TBBUTTONINFO*>(lParam);
    return info && (info->cbSize == sizeof(TBBUTTONINFO) || info->cbSize == kHandsetButtonInfoSize);
}

LRESULT OnSetButtonInfo(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (!ValidButtonInfo(lParam))
        return FALSE;
    const auto& info = *reinterpret_cast<const TBBUTTONINFO*>(lParam);
    {
        MenuBars& state = State();
        std::lock_guard lock(state.lock);
        auto it = state.bars.find(hwnd);
        if (it == state.bars.end())
            return FALSE;
        // The button is looked up before its command may change, so wParam names the old id. After
        // a change with TBIF_COMMAND only the new id finds it.
        Button* button
            = FindButton(it->second, static_cast<UINT>(wParam), (info.dwMask & TBIF_BYINDEX) != 0);
        if (!button)
            return FALSE;
        // Only fields named in the mask are copied. A null text under TBIF_TEXT clears the label.
        if (info.dwMask & TBIF_TEXT)
            button->label = info.pszText ? std::u16string(info.pszText) : std::u16string();
        if (info.dwMask & TBIF_STATE)
            button->state = info.fsState;
        if (info.dwMask & TBIF_STYLE)
            button->style = info.fsStyle;
        if (info.dwMask & TBIF_COMMAND)
            button->command = info.idCommand;
        if (info.dwMask & TBIF_LPARAM)
            button->lParam = info.lParam;
    }
    // Has to stand outside the block above: Publish takes the same lock, and std::mutex cannot be
    // locked twice by one thread.
    Publish(hwnd);
    return TRUE;
}

// Returns the button's index, so 0 is a success and -1 the failure, unlike TB_SETBUTTONINFO's TRUE
// and FALSE.
LRESULT OnGetButtonInfo(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (!ValidButtonInfo(lParam))
        return -1;
    auto& info = *reinterpret_cast<TBBUTTONINFO*>(lParam);
    MenuBars& state = State();
    std::lock_guard lock(state.lock);
    auto it = state.bars.find(hwnd);
    if (it == state.bars.end())
        return -1;
    int index = -1;
    const Button* button = FindButton(
        it->second, static_cast<UINT>(wParam), (info.dwMask & TBIF_BYINDEX) != 0, &index);
    if (!button)
        return -1;
    if (info.dwMask & TBIF_COMMAND)
        info.idCommand = button->command;
    if (info.dwMask & TBIF_STATE)
        info.fsState = button->state;
    if (info.dwMask & TBIF_STYLE)
        info.fsStyle = button->style;
    if (info.dwMask & TBIF_LPARAM)
        info.lParam = button->lParam;
    if ((info.dwMask & TBIF_TEXT) && info.pszText && info.cchText > 0) {
        // cchText counts the terminator. With cchText 5 the label "Options" is cut to "Opti" plus
        // the null. The check for a count above 0 keeps the subtraction from going negative.
        std::size_t length = std::min<std::size_t>(button->label.size(), info.cchText - 1);
        std::copy_n(button->label.begin(), length, info.pszText);
        info.pszText[length] = u'\0';
    }
    return index;
}

LRESULT OnOverrideKey(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // The low word says which flags to change and the high word gives their values. A mask with
    // both flags and a value of only SHMBOF_NODEFAULT sets noDefault and clears notify; a flag
    // outside the mask keeps its value.
    auto mask = static_cast<UINT>(LOWORD(static_cast<ULONG_PTR>(lParam)));
    auto value = static_cast<UINT>(HIWORD(static_cast<ULONG_PTR>(lParam)));
    MenuBars& state = State();
    std::lock_guard lock(state.lock);
    auto it = state.bars.find(hwnd);
    if (it == state.bars.end())
        return FALSE;
    // Creates an entry with both flags false when the key has none yet.
    KeyOverride& key = it->second.overrides[static_cast<UINT>(wParam & 0xFF)];
    if (mask & SHMBOF_NODEFAULT)
        key.noDefault = (value & SHMBOF_NODEFAULT) != 0;
    if (mask & SHMBOF_NOTIFY)
        key.notify = (value & SHMBOF_NOTIFY) != 0;
    return TRUE;
}

// What pressing button `index` of the bar does: the owner and the command, when it acts.
std::optional<std::pair<HWND, int>> ButtonCommand(const Bar& bar, std::size_t index)
{
    // A missing button and a disabled one are treated alike: the press does nothing.
    if (index >= bar.buttons.size() || !(bar.buttons[index].state & TBSTATE_ENABLED))
        return std::nullopt;
    return std::pair { bar.owner, bar.buttons[index].command };
}

void SendCommand(const std::optional<std::pair<HWND, int>>& command)
{
    // Posted and not sent, so a key or tap does not wait for the owner's handler, and the owner
    // may destroy the bar while handling it.
    if (command)
        PostMessageW(command->first, WM_COMMAND, MAKEWPARAM(command->second, 0), 0);
}

LRESULT OnTap(HWND hwnd, LPARAM lParam)
{
    RECT client {};
    GetClientRect(hwnd, &client);
    // The bar is two halves, whatever the labels' widths. In a bar 240 wide, x up to 119 is button
    // 0 and from 120 on it is button 1.
    std::size_t index = GET_X_LPARAM(lParam) < client.right / 2 ? 0 : 1;
    std::optional<std::pair<HWND, int>> command;
    {
        MenuBars& state = State();
        std::lock_guard lock(state.lock);
        auto it = state.bars.find(hwnd);
        if (it != state.bars.end())
            command = ButtonCommand(it->second, index);
    }
    // The command was copied out under the lock, so the bar may change before this without harm.
    SendCommand(command);
    return 0;
}

void Forget(HWND hwnd)
{
    {
        MenuBars& state = State();
        std::lock_guard lock(state.lock);
        state.bars.erase(hwnd);
    }
    // The record goes before the redraw, so that the strips no longer find this bar.
    RemoveMenuBarRecord(hwnd);
    RedrawStrips();
}

LRESULT MenuBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case TB_SETBUTTONINFO:
        return OnSetButtonInfo(hwnd, wParam, lParam);
    case TB_GETBUTTONINFO:
        return OnGetButtonInfo(hwnd, wParam, lParam);
    case SHCMBM_OVERRIDEKEY:
        return OnOverrideKey(hwnd, wParam, lParam);
    case SHCMBM_GETSUBMENU:
    case SHCMBM_GETMENU:
    case SHCMBM_SETSUBMENU:
        return 0;
    case WM_LBUTTONUP:
        return OnTap(hwnd, lParam);
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (pos && (pos->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)))
            RedrawStrips(); // the strip shows this bar, or no longer does
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    case WM_DESTROY:
        Forget(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// The window the key goes to, its top-level window and that window's owners: the bar of the
// first of them that has a visible one takes the key.
std::vector<HWND> OwnerChain(HWND target)
{
    std::vector<HWND> chain;
    // Starting at the top-level window lets a key typed into a child control find the bar of its
    // dialog. The limit of 8 windows also ends the walk if owners ever form a circle. A null
    // target gives an empty chain, and so no bar.
    for (HWND window = target ? GetAncestor(target, GA_ROOT) : nullptr; window && chain.size() < 8;
         window = GetWindow(window, GW_OWNER))
        chain.push_back(window);
    return chain;
}

// A copy of the bar that takes keys for the chain; the window layer is asked about visibility
// outside the lock.
std::optional<Bar> BarForKeys(const std::vector<HWND>& chain)
{
    std::vector<std::pair<HWND, Bar>> candidates;
    {
        MenuBars& state = State();
        std::lock_guard lock(state.lock);
        // Walks the chain in the outer loop, so candidates come out nearest window first. A
        // dialog's visible bar therefore wins over that of the window owning the dialog, and a
        // hidden one lets the search go on.
        for (HWND window : chain)
            for (const auto& [hwnd, bar] : state.bars)
                if (bar.owner == window)
                    candidates.emplace_back(hwnd, bar);
    }
    for (auto& [hwnd, bar] : candidates)
        if (IsWindowVisible(hwnd))
            return std::move(bar);
    return std::nullopt;
}

// Returns whether the bar takes the key. Keys pass untouched when no window of the chain has a
// visible bar.
bool FilterKey(HWND target, UINT message, WPARAM virtualKey, LPARAM)
{
    if (message != WM_KEYDOWN && message != WM_KEYUP)
        return false;
    std::optional<Bar> bar = BarForKeys(OwnerChain(target));
    if (!bar)
        return false;
    auto key = static_cast<UINT>(virtualKey & 0xFF);
    bool up = message == WM_KEYUP;
    bool softKey = key == VK_TSOFT1 || key == VK_TSOFT2;
    KeyOverride override;
    if (auto it = bar->overrides.find(key); it != bar->overrides.end())
        override = it->second;
    // Press and release are both reported, the release marked by MOD_KEYUP. The layout is the one
    // SHSendBackToFocusWindow reads, so an owner can pass a reported back key straight on to it.
    if (override.notify)
        PostMessageW(bar->owner, WM_HOTKEY, 0, MAKELPARAM(up ? MOD_KEYUP : 0, key));
    // Acts on the release only, so a key held down and repeating gives one command. The first soft
    // key is button 0, the second button 1.
    if (softKey && up && !override.noDefault)
        SendCommand(ButtonCommand(*bar, key == VK_TSOFT1 ? 0 : 1));
    // A soft key is taken even when its button is missing or disabled. Another key is taken only
    // under noDefault; with notify alone it still goes on to its target.
    return softKey || override.noDefault;
}

// The bar `toolBarId` of the module's resources, its labels from the module's strings.
bool LoadDefinition(HINSTANCE module, UINT toolBarId, MenuBarDefinition& definition)
{
    user::MenuBarResource resource;
    if (!user::LoadMenuBarResource(module, toolBarId, resource))
        return false;
    definition.menuId = resource.menuId;
    // Appends, so the caller passes an empty definition. On failure nothing has been added to it.
    for (const user::MenuBarResourceButton& button : resource.buttons)
        definition.buttons.push_back({ button.label, button.command,
            (button.state & TBSTATE_ENABLED) != 0, button.subMenu });
    return true;
}

bool RegisterMenuBarClass()
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = MenuBarProc;
    wc.lpszClassName = kMenuBarClass;
    // Runs for each new bar. From the second one on the class already exists, which counts as
    // success.
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

HWND CreateMenuBarWindow(
    HWND owner, UINT toolBarId, const MenuBarDefinition& definition, DWORD flags)
{
    if (!RegisterMenuBarClass())
        return nullptr;
    user::ScreenSize screen = user::ConfiguredScreenSize();
    // The bar lies along the bottom edge over the full width. WS_EX_NOACTIVATE keeps a tap on it
    // from taking the activation away from the owner. It is created hidden, so that nothing shows
    // before its entry is in the map.
    HWND hwnd = CreateWindowExW(WS_EX_NOACTIVATE, kMenuBarClass, nullptr, WS_POPUP, 0,
        screen.height - kMenuBarHeight, screen.width, kMenuBarHeight, owner, nullptr, nullptr,
        nullptr);
    if (!hwnd)
        return nullptr;
    Bar bar;
    bar.owner = owner;
    bar.toolBarId = toolBarId;
    bar.hidesSipButton = (flags & SHCMBF_HIDESIPBUTTON) != 0;
    // With SHCMBF_EMPTYBAR the bar has no buttons, even if a definition is passed. Otherwise the
    // index of a submenu matters only as a style: 0 or more makes the button a drop-down.
    if (!(flags & SHCMBF_EMPTYBAR))
        for (const MenuBarButton& button : definition.buttons)
            bar.buttons.push_back(
                { button.label, button.command, BYTE(button.enabled ? TBSTATE_ENABLED : 0),
                    BYTE(TBSTYLE_AUTOSIZE | (button.subMenu >= 0 ? TBSTYLE_DROPDOWN : 0)), 0 });
    {
        MenuBars& state = State();
        std::lock_guard lock(state.lock);
        state.bars[hwnd] = std::move(bar);
    }
    // Setting the same filter again for each bar changes nothing. It stays installed after the
    // last bar is gone, when FilterKey finds no bar and lets the keys through.
    user::SetKeyFilter(FilterKey);
    Publish(hwnd);
    // Comes after the map entry and the record, because showing the window makes MenuBarProc
    // redraw the strips. SW_SHOWNA shows it without activating it.
    if (!(flags & SHCMBF_HIDDEN))
        ShowWindow(hwnd, SW_SHOWNA);
    return hwnd;
}

void RegisterMenuBar(UINT toolBarId, const MenuBarDefinition& definition)
{
    MenuBars& state = State();
    std::lock_guard lock(state.lock);
    // Replaces an earlier definition of the same id. Bars already created keep their buttons,
    // since they hold copies.
    state.definitions[toolBarId] = definition;
}

// Clears the data but destroys no windows. A bar window destroyed later still goes through Forget,
// where erasing a missing entry does nothing.
void ResetMenuBarsForTests()
{
    user::SetKeyFilter(nullptr);
    MenuBars& state = State();
    std::lock_guard lock(state.lock);
    state.definitions.clear();
    state.bars.clear();
}
MIVREL_TEST_RESET(Shell, ResetMenuBarsForTests);

} // namespace platform::shell

using namespace platform::shell;

BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!pmbi
            || (pmbi->cbSize != sizeof(SHMENUBARINFO) && pmbi->cbSize != kHandsetMenuBarInfoSize)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Cleared once the size is known to be right, so later failures leave a null handle and
        // not an old one.
        pmbi->hwndMB = nullptr;
        if (!IsWindow(pmbi->hwndParent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        MenuBarDefinition definition;
        // An empty bar needs no definition, so its id may be unknown to both the registry and the
        // module.
        if (!(pmbi->dwFlags & SHCMBF_EMPTYBAR)) {
            bool registered = false;
            {
                MenuBars& state = State();
                std::lock_guard lock(state.lock);
                auto it = state.definitions.find(pmbi->nToolBarId);
                if (it != state.definitions.end()) {
                    // A registered definition wins over the module's resource of the same id. It
                    // is copied so that the lock is free again when the window is created.
                    definition = it->second;
                    registered = true;
                }
            }
            // LoadMenuBarResource sets the last error: no such bar, or a malformed one.
            if (!registered && !LoadDefinition(pmbi->hInstRes, pmbi->nToolBarId, definition))
                return FALSE;
        }
        pmbi->hwndMB
            = CreateMenuBarWindow(pmbi->hwndParent, pmbi->nToolBarId, definition, pmbi->dwFlags);
        return pmbi->hwndMB ? TRUE : FALSE;
    });
}

HWND SHFindMenuBar(HWND hwnd)
{
    return platform::win::Guarded(HWND(nullptr), [&]() -> HWND {
        // The desktop stands for bars without an owner, whose records hold a null owner. A null
        // argument is a different case and finds nothing, which is why `hwnd` and not `owner` is
        // tested next.
        HWND owner = hwnd == GetDesktopWindow() ? nullptr : hwnd;
        if (!hwnd)
            return nullptr;
        // Searches the published records and not this process's map; the first one listed for the
        // owner is returned.
        for (const MenuBarRecord& record : ListMenuBars())
            if (record.owner == owner)
                return record.bar;
        return nullptr;
    });
}

HRESULT SHEnableSoftkey(HWND hwndMenuBar, UINT uid, BOOL bByIndex, BOOL bEnable)
{
    return platform::win::GuardedHresult([&]() -> HRESULT {
        {
            MenuBars& state = State();
            std::lock_guard lock(state.lock);
            auto it = state.bars.find(hwndMenuBar);
            // Only bars created in this process are in the map, so any other handle is an invalid
            // argument.
            if (it == state.bars.end())
                return E_INVALIDARG;
            Button* button = FindButton(it->second, uid, bByIndex != FALSE);
            if (!button)
                return E_INVALIDARG;
            // Changes the enabled bit alone: the other state bits set through TB_SETBUTTONINFO
            // survive disabling and enabling.
            button->state = bEnable ? BYTE(button->state | TBSTATE_ENABLED)
                                    : BYTE(button->state & ~TBSTATE_ENABLED);
        }
        Publish(hwndMenuBar);
        return S_OK;
    });
}
