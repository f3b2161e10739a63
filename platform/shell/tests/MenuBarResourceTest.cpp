// Menu bars built from a module's menu-bar resources (tests/data/MenuBarTest.resources, compiled
// into this test program).
#include "ShellTestSupport.h"

#include "platform/shell/ShellState.h"
#include "platform/win/Errors.h"

using namespace shelltest;
using namespace platform::shell;

namespace {

using MenuBarResource = ShellTest;

// Uses the handset's structure size, so these tests also cover callers that pass the smaller
// cbSize. On failure it returns null and leaves the last error for the test to check.
HWND CreateBar(HWND owner, UINT id)
{
    SHMENUBARINFO info {};
    info.cbSize = kHandsetMenuBarInfoSize;
    info.hwndParent = owner;
    info.nToolBarId = id;
    info.hInstRes = nullptr; // the program's own resources
    return SHCreateMenuBar(&info) ? info.hwndMB : nullptr;
}

// Nothing is registered for 209 or 210 here, so the buttons can only come from the resources
// compiled in. The table repeats what those resources hold and must change with them.
TEST_F(MenuBarResource, BarWithoutARegisteredDefinitionComesFromTheModule)
{
    HWND owner = MakeOwner();
    struct Case {
        UINT id;
        std::vector<SoftKeyRecord> buttons;
    } cases[] = {
        { 209, { { u"Done", 1, TBSTATE_ENABLED }, { u"Menu", 2, 0 } } },
        { 210, { { u"Done", 5, TBSTATE_ENABLED }, { u"", 6, TBSTATE_ENABLED } } }, // no string
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HWND bar = CreateBar(owner, c.id);
        ASSERT_NE(bar, nullptr);
        auto record = FindMenuBarRecord(bar);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->toolBarId, c.id);
        ASSERT_EQ(record->buttons.size(), c.buttons.size());
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(record->buttons[i].label, c.buttons[i].label);
            EXPECT_EQ(record->buttons[i].command, c.buttons[i].command);
            EXPECT_EQ(record->buttons[i].state, c.buttons[i].state);
        }
        // Each bar goes before the next is made, so the owner has one bar at a time.
        DestroyWindow(bar);
    }

    // A pressed soft key sends the command the resource gave its button.
    HWND bar = CreateBar(owner, 209);
    ASSERT_NE(bar, nullptr);
    // The point has to fall on the left key, "Done", whose command is 1. The button-up message
    // alone is enough to press it.
    PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_GE(WaitForCommand(1), 0);
}

TEST_F(MenuBarResource, RegisteredDefinitionWinsAndMissingResourceIsRefused)
{
    HWND owner = MakeOwner();
    // The id is one the module's resources define too, as "Done" and "Menu"; reading "Left" back
    // shows which source is asked first.
    RegisterMenuBar(209, { { { u"Left", 401 }, { u"Right", 402 } } });
    HWND bar = CreateBar(owner, 209);
    ASSERT_NE(bar, nullptr);
    auto record = FindMenuBarRecord(bar);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->buttons.size(), 2u);
    EXPECT_EQ(record->buttons[0].label, u"Left");
    EXPECT_EQ(record->buttons[1].command, 402);

    // Clears the error so that the one checked below comes from this call. Id 211 must stay
    // without a registered definition and without a resource.
    SetLastError(0);
    EXPECT_EQ(CreateBar(owner, 211), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

} // namespace
