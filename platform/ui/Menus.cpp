// The menu table: menus and their items, the calls that change and read them, and menus made
// from RT_MENU templates. A sub-menu is a menu of its own in the table, which the item that
// holds it owns (DestroyMenu and DeleteMenu take it along). The pop-up run is PopupMenu.cpp.
#include "platform/ui/Menus.h"

#include "platform/ui/MenuInternals.h"
#include "platform/ui/Resources.h"
#include "platform/win/Bytes.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/HandleTable.h"
#include "platform/win/ModuleState.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace platform::user {

namespace {

// These two masks decide which caller flags are stored in an item. MF_BYPOSITION and MF_POPUP are
// in neither, so passing them never leaks into the stored state; whether an item opens a sub-menu
// is told by Item::subMenu alone.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MF_HILITE;
// MF_STRING has the value 0 and so needs no bit here: an item with none of these bits set is a
// text item.
constexpr UINT kTypeBits = MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW;
// A template deeper than this is refused rather than followed.
constexpr int kMaxTemplateDepth = 16;

// One entry of a menu. Which fields count depends on the kind: a non-zero subMenu makes the entry
// a popup, whose id MakeItem leaves at 0, and separators get id 0 as well.
struct Item {
    UINT type = MF_STRING;
    UINT state = 0;
    UINT id = 0;
    std::u16string text;
    std::uint32_t subMenu = 0; // a handle of the table
    // Holds the bitmap or owner-draw value given to MakeItem, or the dwItemData of
    // SetMenuItemInfoW. It is stored and handed back, never dereferenced here.
    ULONG_PTR data = 0;
};

struct Menu {
    bool popup = false;
    std::vector<Item> items;
};

// All menus of the module, sub-menus included, under one lock. The mutex is not recursive, so a
// function that holds it must work through the helpers ending in Locked and must not call the
// public menu functions, which take it again.
struct MenuTable {
    std::mutex lock;
    platform::win::HandleTable<Menu> table { 0x3E1 };
};

MenuTable& Menus() { return platform::win::Module<MenuTable>(); }

// Turns a handle into the table's 32-bit key. A value too wide for 32 bits becomes 0, which Create
// treats as failure and Item as "no sub-menu", instead of being cut down to a key that might
// belong to another menu.
std::uint32_t WordOf(HMENU menu)
{
    auto value = reinterpret_cast<std::uintptr_t>(menu);
    return value <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(value) : 0;
}

HMENU HandleOf(std::uint32_t word)
{
    return reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(word));
}

// With the table's lock held.
Menu* LookupLocked(MenuTable& menus, HMENU menu)
{
    // The raw pointer outlives the temporary shared_ptr because the table keeps its own reference.
    // It is good only until the lock is released or the menu is removed.
    Menu* found = menus.table.Lookup(WordOf(menu)).get();
    if (!found)
        SetLastError(ERROR_INVALID_MENU_HANDLE);
    return found;
}

// Where an item was found. The menu may be a sub-menu of the one searched, so callers must change
// `menu` here and not the menu they passed in. Inserting or erasing items makes the index stale.
struct Place {
    Menu* menu = nullptr;
    std::size_t index = 0;
};

// By position, or by command in the menu and then its sub-menus, depth first.
std::optional<Place> FindLocked(MenuTable& menus, Menu& menu, UINT item, UINT flags, int depth = 0)
{
    // A position addresses the given menu only and never reaches into sub-menus. With 3 items,
    // positions 0 to 2 are found and 3 is not.
    if (flags & MF_BYPOSITION) {
        if (item >= menu.items.size())
            return std::nullopt;
        return Place { &menu, item };
    }
    // Keeps the recursion finite even if a menu has been attached somewhere below itself, since
    // MakeItem checks only that the sub-menu exists.
    if (depth > kMaxTemplateDepth)
        return std::nullopt;
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const Item& candidate = menu.items[i];
        // Popups and separators both carry id 0 when built by MakeItem, so without these two tests
        // a search for command 0 would stop at one of them.
        if (!candidate.subMenu && candidate.id == item && !(candidate.type & MF_SEPARATOR))
            return Place { &menu, i };
        // A sub-menu is searched as soon as it is met, so a matching id inside the first popup
        // wins over the same id in a later item of the outer menu. The lookup may fail because a
        // sub-menu can be destroyed on its own while an item still holds its handle.
        if (candidate.subMenu)
            if (std::shared_ptr<Menu> sub = menus.table.Lookup(candidate.subMenu))
                if (std::optional<Place> found = FindLocked(menus, *sub, item, flags, depth + 1))
                    return found;
    }
    return std::nullopt;
}

// The item Get/SetMenuItemInfoW name; nullopt with the last error set for a bad record, menu
// or item.
std::optional<Place> FindInfoItemLocked(
    MenuTable& menus, HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info)
{
    // The size must match exactly; a record with any other cbSize is refused before a further
    // field is read.
    if (!info || info->cbSize != sizeof(MENUITEMINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    Menu* target = LookupLocked(menus, menu);
    if (!target)
        return std::nullopt;
    std::optional<Place> found
        = FindLocked(menus, *target, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    // Set only for a missing item. For a bad menu LookupLocked has already left
    // ERROR_INVALID_MENU_HANDLE, and the early return above keeps it.
    if (!found)
        SetLastError(ERROR_INVALID_PARAMETER);
    return found;
}

// Takes a menu and its sub-menus out of the table, with the lock held. The entry is removed before
// its items are walked, so a chain that leads back to the same menu finds it gone and ends; the
// returned shared_ptr keeps the items alive during the walk.
void DestroyLocked(MenuTable& menus, std::uint32_t handle, int depth = 0)
{
    std::shared_ptr<Menu> menu = menus.table.Remove(handle);
    if (!menu || depth > kMaxTemplateDepth)
        return;
    for (const Item& item : menu->items)
        if (item.subMenu)
            DestroyLocked(menus, item.subMenu, depth + 1);
}

// The item Append/Insert/ModifyMenuW describe; false for a bad sub-menu.
bool MakeItem(MenuTable& menus, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem, Item& item)
{
    item.type = flags & kTypeBits;
    item.state = flags & kStateBits;
    if (flags & MF_POPUP) {
        // With MF_POPUP the id argument carries a menu handle, not a command. It must already be
        // in the table, so a sub-menu has to be created before the item that holds it.
        item.subMenu = WordOf(reinterpret_cast<HMENU>(idNewItem));
        if (!menus.table.Lookup(item.subMenu)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return false;
        }
    } else {
        item.id = static_cast<UINT>(idNewItem);
    }
    if (item.type & MF_SEPARATOR) {
        item.id = 0;
    } else if (item.type & (MF_BITMAP | MF_OWNERDRAW)) {
        // For these kinds the pointer argument is an opaque value and must not be read as a
        // string; only the text branch below copies characters. A null text leaves the item with
        // an empty string.
        item.data = reinterpret_cast<ULONG_PTR>(newItem);
    } else if (newItem) {
        item.text = newItem;
    }
    return true;
}

// Makes an empty menu and enters it in the table. When the table gives no handle, the 0 comes out
// of HandleOf as a null HMENU, with the last error set.
HMENU Create(bool popup)
{
    auto menu = std::make_shared<Menu>();
    menu->popup = popup;
    MenuTable& menus = Menus();
    std::lock_guard lock(menus.lock);
    std::uint32_t handle = menus.table.Insert(std::move(menu));
    if (!handle)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HandleOf(handle);
}

// Shared by AppendMenuW and InsertMenuW; no position means the end of the menu. The new item is
// built and its place found before anything is changed, so a failure leaves the menu as it was.
BOOL Insert(
    HMENU menu, std::optional<UINT> position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem)
{
    MenuTable& menus = Menus();
    std::lock_guard lock(menus.lock);
    Menu* target = LookupLocked(menus, menu);
    if (!target)
        return FALSE;
    Item item;
    if (!MakeItem(menus, flags, idNewItem, newItem, item))
        return FALSE;
    std::size_t at = target->items.size();
    Menu* owner = target;
    if (position) {
        if (flags & MF_BYPOSITION) {
            // A position past the end appends: position 5 in a menu of 3 items gives index 3.
            at = std::min<std::size_t>(*position, target->items.size());
        } else {
            std::optional<Place> found = FindLocked(menus, *target, *position, flags);
            if (!found) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            // By command the new item goes in front of the one found, in the menu that holds it,
            // which may be a sub-menu of `menu`.
            owner = found->menu;
            at = found->index;
        }
    }
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return TRUE;
}

// Backs DeleteMenu and RemoveMenu. With `destroy` false the item goes but its sub-menu stays in
// the table, and the caller who holds its handle may attach it again or must destroy it.
BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy)
{
    MenuTable& menus = Menus();
    std::lock_guard lock(menus.lock);
    Menu* target = LookupLocked(menus, menu);
    if (!target)
        return FALSE;
    std::optional<Place> found = FindLocked(menus, *target, position, flags);
    if (!found) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Read before the erase, after which this index names the following item or lies past the end.
    std::uint32_t sub = found->menu->items[found->index].subMenu;
    found->menu->items.erase(
        found->menu->items.begin() + static_cast<std::ptrdiff_t>(found->index));
    if (destroy && sub)
        DestroyLocked(menus, sub);
    return TRUE;
}

// Changes the state bits in `mask` of one item; the previous state, or -1.
DWORD ChangeState(HMENU menu, UINT item, UINT flags, UINT mask, UINT value)
{
    MenuTable& menus = Menus();
    std::lock_guard lock(menus.lock);
    Menu* target = LookupLocked(menus, menu);
    std::optional<Place> found = target ? FindLocked(menus, *target, item, flags) : std::nullopt;
    if (!found)
        return 0xFFFFFFFFu;
    Item& changed = found->menu->items[found->index];
    UINT old = changed.state & mask;
    // Bits outside the mask survive. Checking a grayed item turns state 0x1 into 0x9 and returns
    // 0, the old check bit. CheckMenuItem and EnableMenuItem pass one word as both flags and
    // value, and the mask drops its MF_BYPOSITION.
    changed.state = (changed.state & ~mask) | (value & mask);
    return old;
}

// Reads a template level by level; false when it runs past its end or nests too deep.
class TemplateReader {
public:
    TemplateReader(const std::uint8_t* bytes, std::size_t size)
        : m_in(bytes, size)
    {
    }

    // Reads the entries of one menu up to the one flagged MF_END, calling itself for each popup.
    // It builds through the public CreatePopupMenu and AppendMenuW, so it must run without the
    // table's lock held.
    bool Level(HMENU menu, int depth)
    {
        if (depth > kMaxTemplateDepth)
            return false;
        for (;;) {
            std::uint16_t flags = 0, id = 0;
            if (!Word(flags))
                return false;
            bool popup = flags & MF_POPUP;
            // A popup entry has no id word: its text follows the flags directly. Reading one
            // anyway would shift all that comes after it.
            if (!popup && !Word(id))
                return false;
            std::u16string text;
            if (!Text(text))
                return false;
            // MF_HILITE and MF_END share the value 0x80. In a template the bit marks the last
            // entry of a level, so it is cleared here or that entry would be stored as
            // highlighted.
            UINT itemFlags = (flags & (kStateBits | kTypeBits)) & ~MF_HILITE;
            if (popup) {
                HMENU sub = CreatePopupMenu();
                if (!sub || !Level(sub, depth + 1)
                    || !AppendMenuW(menu, itemFlags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                        text.c_str())) {
                    // The sub-menu is not yet attached to its parent at this point, so destroying
                    // the root menu would not reach it. Those attached earlier are taken along by
                    // the root.
                    DestroyMenu(sub);
                    return false;
                }
            } else {
                // An entry with id 0 and no text is also a separator, even without the
                // MF_SEPARATOR flag.
                bool separator = (flags & MF_SEPARATOR) || (id == 0 && text.empty());
                if (!AppendMenuW(menu, separator ? MF_SEPARATOR : itemFlags, id, text.c_str()))
                    return false;
            }
            // Tested after the popup's own level has been read, since a popup that is last in its
            // menu carries the flag while its entries still follow it in the template.
            if (flags & MF_END)
                return true;
        }
    }

    // Must run once before Level. Only version 0 is accepted; the second word gives the number of
    // extra bytes between the header and the first entry.
    bool Header()
    {
        std::uint16_t version = 0, headerBytes = 0;
        if (!Word(version) || !Word(headerBytes) || version != 0)
            return false;
        return m_in.Skip(headerBytes);
    }

private:
    bool Word(std::uint16_t& value)
    {
        value = m_in.U16();
        return !m_in.Failed();
    }
    bool Text(std::u16string& text)
    {
        text = m_in.Utf16Z();
        return !m_in.Failed();
    }

    platform::win::ByteReader m_in;
};

} // namespace

bool MenuItemView::Separator() const { return (type & MF_SEPARATOR) != 0; }

bool MenuItemView::Selectable() const
{
    // Either flag blocks the item. A popup with neither is selectable whatever its sub-menu holds,
    // as this does not look inside.
    return !Separator() && !(state & (MF_GRAYED | MF_DISABLED));
}

// Copies one level under the lock, so that the caller can work on the items without holding it. A
// sub-menu comes as a handle and needs a snapshot of its own. On failure `items` is left
// untouched.
bool SnapshotMenu(HMENU menu, std::vector<MenuItemView>& items)
{
    MenuTable& menus = Menus();
    std::lock_guard lock(menus.lock);
    Menu* found = LookupLocked(menus, menu);
    if (!found)
        return false;
    items.clear();
    for (const Item& item : found->items)
        items.push_back({ item.type, item.state, item.id, item.text,
            item.subMenu ? HandleOf(item.subMenu) : nullptr });
    return true;
}

void ResetMenusForTests()
{
    MenuTable& menus = Menus();
    std::lock_guard lock(menus.lock);
    menus.table.Clear();
}
MIVREL_TEST_RESET(Ui, ResetMenusForTests);

} // namespace platform::user

using namespace platform::user;

HMENU CreateMenu()
{
    return platform::win::Guarded(HMENU(nullptr), [&]() -> HMENU { return Create(false); });
}

HMENU CreatePopupMenu()
{
    return platform::win::Guarded(HMENU(nullptr), [&]() -> HMENU { return Create(true); });
}

BOOL DestroyMenu(HMENU menu)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        MenuTable& menus = Menus();
        std::lock_guard lock(menus.lock);
        // Looked up first for the error code, because DestroyLocked says nothing about an unknown
        // handle.
        if (!LookupLocked(menus, menu))
            return FALSE;
        DestroyLocked(menus, WordOf(menu));
        return TRUE;
    });
}

BOOL IsMenu(HMENU menu)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        MenuTable& menus = Menus();
        std::lock_guard lock(menus.lock);
        // Asks the table directly and not through LookupLocked, so that a "no" does not set the
        // last error.
        return menus.table.Lookup(WordOf(menu)) ? TRUE : FALSE;
    });
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem)
{
    return platform::win::Guarded(
        FALSE, [&]() -> BOOL { return Insert(menu, std::nullopt, flags, idNewItem, newItem); });
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        // By position, -1 means append. Without MF_BYPOSITION the same value is a command id that
        // has to be found.
        if ((flags & MF_BYPOSITION) && position == 0xFFFFFFFFu)
            return Insert(menu, std::nullopt, flags, idNewItem, newItem);
        return Insert(menu, position, flags, idNewItem, newItem);
    });
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        MenuTable& menus = Menus();
        std::lock_guard lock(menus.lock);
        Menu* target = LookupLocked(menus, menu);
        std::optional<Place> found
            = target ? FindLocked(menus, *target, position, flags) : std::nullopt;
        if (!found) {
            // With no target, LookupLocked has already set the error for a bad menu handle, which
            // this must not overwrite.
            if (target)
                SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        Item item;
        if (!MakeItem(menus, flags, idNewItem, newItem, item))
            return FALSE;
        Item& old = found->menu->items[found->index];
        std::uint32_t oldSub = old.subMenu;
        // The item is replaced as a whole: state, id, text and data come from the new flags and
        // arguments. A check mark is lost unless MF_CHECKED is passed again.
        old = std::move(item);
        // The old sub-menu goes with the old item, unless the caller passed the same handle back,
        // in which case destroying it would leave the new item with a dead menu.
        if (oldSub && oldSub != old.subMenu)
            DestroyLocked(menus, oldSub);
        return TRUE;
    });
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    return platform::win::Guarded(
        FALSE, [&]() -> BOOL { return Remove(menu, position, flags, true); });
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    return platform::win::Guarded(
        FALSE, [&]() -> BOOL { return Remove(menu, position, flags, false); });
}

HMENU GetSubMenu(HMENU menu, int position)
{
    return platform::win::Guarded(HMENU(nullptr), [&]() -> HMENU {
        MenuTable& menus = Menus();
        std::lock_guard lock(menus.lock);
        Menu* target = LookupLocked(menus, menu);
        if (!target || position < 0 || static_cast<std::size_t>(position) >= target->items.size())
            return nullptr;
        std::uint32_t sub = target->items[static_cast<std::size_t>(position)].subMenu;
        return sub ? HandleOf(sub) : nullptr;
    });
}

int GetMenuItemCount(HMENU menu)
{
    return platform::win::Guarded(-1, [&]() -> int {
        MenuTable& menus = Menus();
        std::lock_guard lock(menus.lock);
        Menu* target = LookupLocked(menus, menu);
        return target ? static_cast<int>(target->items.size()) : -1;
    });
}

UINT GetMenuItemID(HMENU menu, int position)
{
    return platform::win::Guarded(0xFFFFFFFFu, [&]() -> UINT {
        MenuTable& menus = Menus();
        std::lock_guard lock(menus.lock);
        Menu* target = LookupLocked(menus, menu);
        if (!target || position < 0 || static_cast<std::size_t>(position) >= target->items.size())
            return 0xFFFFFFFFu;
        const Item& item = target->items[static_cast<std::size_t>(position)];
        // A popup has no command id and answers -1, the same as a bad position; a separator made
        // by MakeItem answers 0.
        return item.subMenu ? 0xFFFFFFFFu : item.id;
    });
}

DWORD CheckMenuItem(HMENU menu, UINT idCheckItem, UINT check)
{
    return platform::win::Guarded(DWORD(0xFFFFFFFFu),
        [&]() -> DWORD { return ChangeState(menu, idCheckItem, check, MF_CHECKED, check); });
}

BOOL EnableMenuItem(HMENU menu, UINT idEnableItem, UINT enable)
{
    return platform::win::Guarded(BOOL(-1), [&]() -> BOOL {
        return static_cast<BOOL>(
            ChangeState(menu, idEnableItem, enable, MF_GRAYED | MF_DISABLED, enable));
    });
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags)
{
    return platform::win::Guarded(0xFFFFFFFFu, [&]() -> UINT {
        MenuTable& menus = Menus();
        std::lock_guard lock(menus.lock);
        Menu* target = LookupLocked(menus, menu);
        std::optional<Place> found = target ? FindLocked(menus, *target, id, flags) : std::nullopt;
        if (!found)
            return 0xFFFFFFFFu;
        const Item& item = found->menu->items[found->index];
        UINT state = item.type | item.state;
        if (item.subMenu) {
            std::shared_ptr<Menu> sub = menus.table.Lookup(item.subMenu);
            std::size_t count = sub ? sub->items.size() : 0;
            // For a popup the high byte is the number of its items, capped at 255, so type bits
            // above 0xFF are dropped to make room. A grayed popup with 3 items gives 0x300 | 0x01
            // | 0x10 = 0x311.
            state = static_cast<UINT>(std::min<std::size_t>(count, 0xFF) << 8) | (state & 0xFF)
                | MF_POPUP;
        }
        return state;
    });
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR text, int maxCount, UINT flags)
{
    return platform::win::Guarded(0, [&]() -> int {
        MenuTable& menus = Menus();
        std::lock_guard lock(menus.lock);
        Menu* target = LookupLocked(menus, menu);
        std::optional<Place> found
            = target ? FindLocked(menus, *target, item, flags) : std::nullopt;
        if (!found)
            return 0;
        const std::u16string& value = found->menu->items[found->index].text;
        // A null buffer asks for the length, without the terminator; `maxCount` is not looked at.
        if (!text)
            return static_cast<int>(value.size());
        if (maxCount <= 0)
            return 0;
        // `maxCount` includes the terminator. "Options" with a count of 5 copies "Opti" and
        // returns 4; a count of 1 writes just the terminator and returns 0.
        std::size_t n = std::min(value.size(), static_cast<std::size_t>(maxCount - 1));
        std::copy_n(value.data(), n, text);
        text[n] = 0;
        return static_cast<int>(n);
    });
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        MenuTable& menus = Menus();
        std::lock_guard lock(menus.lock);
        std::optional<Place> found = FindInfoItemLocked(menus, menu, item, byPosition, info);
        if (!found)
            return FALSE;
        const Item& source = found->menu->items[found->index];
        if (info->fMask & MIIM_STATE)
            info->fState = source.state;
        if (info->fMask & MIIM_ID)
            info->wID = source.id;
        if (info->fMask & MIIM_SUBMENU)
            info->hSubMenu = source.subMenu ? HandleOf(source.subMenu) : nullptr;
        // Items keep no check mark bitmaps, so both are reported as null.
        if (info->fMask & MIIM_CHECKMARKS)
            info->hbmpChecked = info->hbmpUnchecked = nullptr;
        if (info->fMask & MIIM_DATA)
            info->dwItemData = source.data;
        if (info->fMask & MIIM_TYPE) {
            info->fType = source.type;
            if (!(source.type & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))) {
                if (info->dwTypeData && info->cch > 0) {
                    std::size_t n = std::min<std::size_t>(source.text.size(), info->cch - 1);
                    std::copy_n(source.text.data(), n, info->dwTypeData);
                    info->dwTypeData[n] = 0;
                }
                // Reports the full length, not the units copied, and does so for a null buffer
                // too. "Options" read with cch 5 yields "Opti" and cch 7, so a caller that sizes
                // its buffer this way must add 1 for the terminator.
                info->cch = static_cast<UINT>(source.text.size());
            }
        }
        return TRUE;
    });
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        MenuTable& menus = Menus();
        std::lock_guard lock(menus.lock);
        std::optional<Place> found = FindInfoItemLocked(menus, menu, item, byPosition, info);
        if (!found)
            return FALSE;
        // Checked before the first field is written, so that a bad sub-menu handle leaves the item
        // wholly unchanged. A null handle passes and clears the item's sub-menu below.
        if ((info->fMask & MIIM_SUBMENU) && info->hSubMenu
            && !menus.table.Lookup(WordOf(info->hSubMenu))) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        Item& changed = found->menu->items[found->index];
        if (info->fMask & MIIM_STATE)
            changed.state = info->fState & kStateBits;
        if (info->fMask & MIIM_ID)
            changed.id = info->wID;
        if (info->fMask & MIIM_SUBMENU)
            changed.subMenu = WordOf(info->hSubMenu);
        if (info->fMask & MIIM_DATA)
            changed.data = info->dwItemData;
        if (info->fMask & MIIM_TYPE) {
            changed.type = info->fType & kTypeBits;
            // Text is kept for string items only; a change to another type, or a null pointer,
            // empties it.
            changed.text = (changed.type == MF_STRING && info->dwTypeData) ? info->dwTypeData : u"";
        }
        return TRUE;
    });
}

HMENU LoadMenuIndirectW(const void* menuTemplate)
{
    return platform::win::Guarded(HMENU(nullptr), [&]() -> HMENU {
        if (!menuTemplate) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A template of a loaded module is read within its resource; one in the caller's memory
        // is trusted to be well formed, as the handset does.
        ResourceSpan span;
        // The fallback of 1 << 20 (1,048,576) bytes is an upper limit for the reader, not a
        // measured size; a well-formed template ends sooner, at its MF_END entries.
        std::size_t size = FindResourceSpan(menuTemplate, span) ? span.bytesLeft : 1u << 20;
        TemplateReader reader(static_cast<const std::uint8_t*>(menuTemplate), size);
        HMENU menu = CreateMenu();
        if (!menu)
            return nullptr;
        // The header has to be consumed first, as Level starts at the reader's current place.
        if (!reader.Header() || !reader.Level(menu, 0)) {
            DestroyMenu(menu);
            // Set after DestroyMenu, so that the caller sees ERROR_INVALID_DATA whatever error the
            // reading or the clean-up left behind.
            SetLastError(ERROR_INVALID_DATA);
            return nullptr;
        }
        return menu;
    });
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR menuName)
{
    return platform::win::Guarded(HMENU(nullptr), [&]() -> HMENU {
        HRSRC found = FindResourceW(instance, menuName, RT_MENU);
        if (!found)
            return nullptr;
        // If the resource yields no data, the null pointer is turned down by LoadMenuIndirectW
        // with ERROR_INVALID_PARAMETER.
        return LoadMenuIndirectW(LockResource(LoadResource(instance, found)));
    });
}
