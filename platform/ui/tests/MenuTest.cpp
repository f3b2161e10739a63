/*
 * Checks the menu functions on handles, the tracking of pop-ups and the loading of a menu from a
 * resource. MakeListMenu builds the common menu, whose ids and positions the expectations use.
 * TrackPopupMenuEx holds its thread until a choice is made, so the choice is either queued
 * beforehand or made by a second thread that injects keys and pen taps. OwnerWindow records what
 * its window is sent meanwhile, and PopupMenuRecords tells how a pop-up was answered.
 */
#include "DialogTestSupport.h"

#include <atomic>

using uitest::OwnerWindow;
using uitest::PressKey;
using uitest::PumpUntil;

namespace {

class Menus : public uitest::UiTest { };

// Open, a grayed Remove, a separator, a checked Keep and a "More" sub-menu with About.
HMENU MakeListMenu()
{
    HMENU menu = CreatePopupMenu();
    HMENU more = CreatePopupMenu();
    AppendMenuW(more, MF_STRING, 111, u"About");
    AppendMenuW(menu, MF_STRING, 101, u"Open");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 102, u"Remove");
    // The separator takes position 2 although it has no command, which puts Keep at 3 and More at
    // 4.
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_CHECKED, 103, u"Keep");
    // With MF_POPUP the id parameter carries the sub-menu's handle. The sub-menu then belongs to
    // its parent, and destroying the parent destroys it too.
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"More");
    return menu;
}

// flags say whether item is a command id or a position. A missing item gives an empty string; text
// beyond 31 characters would be cut.
std::u16string TextOf(HMENU menu, UINT item, UINT flags)
{
    char16_t text[32];
    int length = GetMenuStringW(menu, item, text, 32, flags);
    return std::u16string(text, static_cast<std::size_t>(std::max(length, 0)));
}

} // namespace

TEST_F(Menus, ItemsChangeAndReadBackTheirStates)
{
    HMENU menu = MakeListMenu();
    ASSERT_EQ(GetMenuItemCount(menu), 5);
    HMENU more = GetSubMenu(menu, 4);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(GetMenuItemID(menu, 0), 101u);
    EXPECT_EQ(GetMenuItemID(menu, 4), 0xFFFFFFFFu); // a sub-menu
    EXPECT_EQ(GetSubMenu(menu, 0), nullptr);

    // Checked and grayed read back; both calls give the previous state, -1 for no item.
    EXPECT_EQ(GetMenuState(menu, 103, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(menu, 103, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(menu, 0, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(menu, 101, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, 103, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(EnableMenuItem(menu, 102, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    // Lookup by command goes down into sub-menus, so 111 is found through the parent. MF_ENABLED
    // is 0, which differs from the -1 for no item.
    EXPECT_EQ(EnableMenuItem(menu, 111, MF_BYCOMMAND | MF_GRAYED),
        static_cast<BOOL>(MF_ENABLED)); // in "More"
    EXPECT_EQ(GetMenuState(more, 0, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(menu, 999, MF_BYCOMMAND | MF_CHECKED), 0xFFFFFFFFu);
    // For a sub-menu the low byte holds the flags and the next byte the number of its items: one
    // item gives 0x100, with MF_POPUP 0x110.
    EXPECT_EQ(GetMenuState(menu, 4, MF_BYPOSITION), (1u << 8) | MF_POPUP);

    // Inserting by position and by command (before that item, in its own menu).
    ASSERT_TRUE(InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 100, u"First"));
    ASSERT_TRUE(InsertMenuW(menu, 111, MF_BYCOMMAND | MF_STRING, 110, u"Help"));
    // Position -1 appends. The menu now holds First, Open, Remove, the separator, Keep, More and
    // Last at 0 to 6.
    ASSERT_TRUE(InsertMenuW(menu, 0xFFFFFFFFu, MF_BYPOSITION | MF_STRING, 120, u"Last"));
    EXPECT_EQ(TextOf(menu, 0, MF_BYPOSITION), u"First");
    EXPECT_EQ(TextOf(more, 0, MF_BYPOSITION), u"Help");
    EXPECT_EQ(TextOf(menu, 120, MF_BYCOMMAND), u"Last");
    EXPECT_FALSE(InsertMenuW(menu, 998, MF_BYCOMMAND | MF_STRING, 1, u"Nowhere"));

    MENUITEMINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_TYPE;
    char16_t text[16];
    info.dwTypeData = text;
    info.cch = 16;
    ASSERT_TRUE(GetMenuItemInfoW(menu, 101, FALSE, &info));
    EXPECT_EQ(info.wID, 101u);
    EXPECT_EQ(info.fState & MFS_CHECKED, MFS_CHECKED);
    EXPECT_EQ(std::u16string(text), u"Open");

    // Removing leaves the sub-menu to the caller, deleting destroys it.
    ASSERT_TRUE(RemoveMenu(menu, 5, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(more));
    ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"More"));
    ASSERT_TRUE(DeleteMenu(menu, 101, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(menu), 6);
    // More was taken from position 5 and appended again as the last of seven; without Open six
    // remain, so this deletes More.
    ASSERT_TRUE(DeleteMenu(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1), MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(more));

    // A destroyed menu is refused.
    ASSERT_TRUE(DestroyMenu(menu));
    // Cleared so that the error read below can only come from the refused call.
    SetLastError(0);
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, u"x"));
    EXPECT_FALSE(DestroyMenu(menu));
}

TEST_F(Menus, ScriptedAnswerIsReturnedOrPostedAfterTheOwnerPreparedTheMenu)
{
    HMENU menu = MakeListMenu();
    // Returning no answer lets default handling follow. The check mark later proves that the owner
    // could change the menu during the call.
    OwnerWindow owner([menu](UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(wParam) == menu)
            CheckMenuItem(menu, 101, MF_BYCOMMAND | MF_CHECKED);
        return std::nullopt;
    });
    // Queued first, because the call below takes its choice from the queue instead of waiting for
    // input.
    platform::user::QueuePopupMenuAnswer(103);
    EXPECT_EQ(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTALIGN, 200, 150, owner.Hwnd(), nullptr),
        103);
    EXPECT_EQ(owner.Seen(WM_ENTERMENULOOP).size(), 1u);
    EXPECT_EQ(owner.Seen(WM_INITMENUPOPUP).size(), 1u);
    EXPECT_EQ(owner.Seen(WM_EXITMENULOOP).size(), 1u);
    EXPECT_EQ(GetMenuState(menu, 101, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_TRUE(owner.Seen(WM_COMMAND).empty());

    // Without TPM_RETURNCMD the command arrives as a posted WM_COMMAND.
    platform::user::QueuePopupMenuAnswer(101);
    EXPECT_TRUE(TrackPopupMenuEx(menu, 0, 10, 10, owner.Hwnd(), nullptr));
    // The command is only posted, so it reaches the owner's procedure once this thread pumps.
    ASSERT_TRUE(PumpUntil([&] { return !owner.Seen(WM_COMMAND).empty(); }));
    EXPECT_EQ(LOWORD(owner.Seen(WM_COMMAND)[0].wParam), 101);

    std::vector<platform::user::PopupMenuRecord> records = platform::user::PopupMenuRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].scripted);
    EXPECT_EQ(records[0].command, 103u);
    EXPECT_EQ(records[0].flags, TPM_RETURNCMD | TPM_RIGHTALIGN);
    EXPECT_EQ(records[0].items,
        (std::vector<std::u16string> { u"Open", u"Remove", u"", u"Keep", u"More" }));

    SetLastError(0);
    EXPECT_FALSE(TrackPopupMenuEx(reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(4)),
        TPM_RETURNCMD, 0, 0, owner.Hwnd(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
}

TEST_F(Menus, UnscriptedPopUpIsDrivenByKeysAndTaps)
{
    HMENU menu = MakeListMenu();
    OwnerWindow owner;
    // PressKey names no window, so the owner must be in the foreground before keys are sent.
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == owner.Hwnd(); }));
    // The expected ids follow from a highlight that starts on Open. One Down passes Remove and the
    // separator to Keep, 103; one Up wraps round to More, where Right opens the sub-menu on About,
    // 111. Left returns to More, so Up then reaches Keep. A cancelled pop-up gives 0.
    struct Case {
        const char* name;
        std::vector<UINT> keys;
        bool tapOutside;
        UINT expected;
    } cases[] = {
        { "enter picks the first", { VK_RETURN }, false, 101 },
        { "down skips grayed and separator", { VK_DOWN, VK_RETURN }, false, 103 },
        { "into the sub-menu", { VK_UP, VK_RIGHT, VK_RETURN }, false, 111 },
        { "left comes back out", { VK_UP, VK_RIGHT, VK_LEFT, VK_UP, VK_RETURN }, false, 103 },
        { "escape cancels", { VK_ESCAPE }, false, 0 },
        { "a tap outside cancels", {}, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> finished { false };
        // The pop-up's loop occupies the test's thread, so its input has to come from another one.
        uitest::Thread driver([&] {
            HWND popup = nullptr;
            platform::testsupport::WaitUntil(
                [&] { return (popup = FindWindowW(u"#32768", nullptr)) != nullptr; });
            if (c.tapOutside) {
                // The pen goes to the pop-up once its loop has the capture.
                platform::testsupport::WaitUntil([&] { return GetCapture() == popup; });
                platform::user::InjectPen(platform::user::PenAction::Down, 2, 300);
                platform::user::InjectPen(platform::user::PenAction::Up, 2, 300);
            }
            for (UINT key : c.keys) {
                // Each key once the pop-up shows the level it is meant for.
                PressKey(key);
                // Each open level has a window of its own, so two of them mean the sub-menu is up;
                // a key sent earlier could act on the parent level.
                if (key == VK_RIGHT)
                    platform::testsupport::WaitUntil([&] {
                        int count = 0;
                        for (const auto& window : platform::user::ListTopLevelWindows())
                            count += window.className == u"#32768";
                        return count == 2;
                    });
            }
            platform::testsupport::WaitUntil([&] { return finished.load(); });
        });
        UINT command = static_cast<UINT>(
            TrackPopupMenuEx(menu, TPM_RETURNCMD, 100, 100, owner.Hwnd(), nullptr));
        // Must come before Join: the driver waits for this flag at its end, while Join waits for
        // the driver.
        finished = true;
        driver.Join();
        EXPECT_EQ(command, c.expected);
        // A window left over could be taken by the next case's driver for its own pop-up.
        EXPECT_EQ(FindWindowW(u"#32768", nullptr), nullptr);
    }
    std::vector<platform::user::PopupMenuRecord> records = platform::user::PopupMenuRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_FALSE(records[0].scripted);
}

TEST_F(Menus, TapOnARowPicksItsCommand)
{
    HMENU menu = CreatePopupMenu();
    for (UINT id : { 201u, 202u, 203u })
        AppendMenuW(menu, MF_STRING, id, id == 201 ? u"One" : id == 202 ? u"Two" : u"Three");
    OwnerWindow owner;
    uitest::Thread driver([&] {
        HWND popup = nullptr;
        platform::testsupport::WaitUntil(
            [&] { return (popup = FindWindowW(u"#32768", nullptr)) != nullptr; });
        RECT rect {};
        GetWindowRect(popup, &rect);
        // Leaves out a border pixel at top and bottom. A window 62 high gives rows of 20, and the
        // tap lands 1 + 40 + 10 = 51 below its top, in the middle of the third row.
        int rowHeight = (rect.bottom - rect.top - 2) / 3;
        int y = rect.top + 1 + rowHeight * 2 + rowHeight / 2; // the third row
        platform::user::InjectPen(platform::user::PenAction::Down, rect.left + 10, y);
        platform::user::InjectPen(platform::user::PenAction::Up, rect.left + 10, y);
    });
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 20, 40, owner.Hwnd(), nullptr), 203);
}

TEST_F(Menus, LoadMenuBuildsTheTemplatesItems)
{
    // A null module means the program's own resources. The bar has one item, and the list proper
    // is that item's sub-menu.
    HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(500));
    ASSERT_NE(bar, nullptr) << GetLastError();
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    HMENU list = GetSubMenu(bar, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TextOf(bar, 0, MF_BYPOSITION), u"Menu");
    ASSERT_EQ(GetMenuItemCount(list), 5);
    EXPECT_EQ(GetMenuItemID(list, 0), 101u);
    EXPECT_EQ(GetMenuState(list, 102, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // Asked by position, as a separator has no command id to find it by.
    EXPECT_EQ(GetMenuState(list, 2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(list, 103, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(TextOf(GetSubMenu(list, 4), 111, MF_BYCOMMAND), u"About");
    // Takes the nested menus along, so list needs no call of its own.
    DestroyMenu(bar);
    SetLastError(0);
    EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(501)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}
