/*
 * Checks menu bars from both ends: what the owner window receives when soft keys are pressed, and
 * what the bar's record shows to other processes. Keys are injected by a child process, and the
 * messages that reach the owner gather in a log which the tests clear before each step they
 * measure. As those messages arrive in their own time, a test waits for the last one it expects
 * before it checks that others are absent. Further tests change buttons through toolbar messages
 * and read them back, and try creation with bad input.
 */
#include "ShellTestSupport.h"

#include "platform/win/Errors.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace shelltest;
using namespace platform::shell;
using platform::testsupport::ChildProcess;
using platform::testsupport::RunChild;

namespace {

// Presses each key named in the arguments (hexadecimal), as the handset's keypad does.
MIVREL_TEST_CHILD(PressKeys)
{
    // Each key goes down and up before the next, so the order of the arguments is the order of the
    // presses. A failed injection ends the child with 1, which Press reports.
    for (const std::string& key : args) {
        UINT vk = static_cast<UINT>(std::stoul(key, nullptr, 16));
        if (!platform::user::InjectKey(vk, true) || !platform::user::InjectKey(vk, false))
            return 1;
    }
    return 0;
}

// The assertion leaves only this helper, not the calling test. On return the keys have been
// injected, but the owner may not have handled them yet, so callers wait on the log.
void Press(std::vector<std::string> keys) { ASSERT_EQ(RunChild("PressKeys", keys), 0); }

bool IsKey(const Received& r, UINT message, UINT vk)
{
    return r.message == message && r.wParam == vk;
}

using MenuBar = ShellTest;

TEST_F(MenuBar, SoftKeysPressedInAnotherProcessReachTheOwnerAsButtonCommands)
{
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SHFindMenuBar(owner), bar);

    Press({ "70", "71" }); // VK_TSOFT1, VK_TSOFT2
    int left = WaitForCommand(401);
    int right = WaitForCommand(402);
    ASSERT_GE(left, 0);
    // Checks the order of the two commands and also that the second came at all: `left` is at
    // least 0 here, so a negative result fails too.
    EXPECT_GT(right, left);
    for (const Received& r : Log())
        EXPECT_FALSE(IsKey(r, WM_KEYDOWN, VK_F1) || IsKey(r, WM_KEYDOWN, VK_F2)); // the bar's keys

    // A disabled button sends nothing: the right key's command, pressed after it, comes alone.
    ASSERT_EQ(SHEnableSoftkey(bar, 401, FALSE, FALSE), S_OK);
    // Emptied so that the size of 1 below proves that neither a command for the disabled key nor a
    // plain key message got through.
    Log().clear();
    Press({ "70", "71" });
    ASSERT_GE(WaitForCommand(402), 0);
    EXPECT_EQ(Log().size(), 1u);
    // The third argument says whether the second is a position or a command id, the fourth whether
    // to enable. So 0 is the left key here, while 999 below is an id that no button has.
    ASSERT_EQ(SHEnableSoftkey(bar, 0, TRUE, TRUE), S_OK); // by index
    EXPECT_EQ(SHEnableSoftkey(bar, 999, FALSE, TRUE), E_INVALIDARG);

    // A hidden bar takes no keys: the window gets them as they are.
    ShowWindow(bar, SW_HIDE);
    Log().clear();
    Press({ "70" });
    // The release is the last message of a press, so once it is logged, a command from the bar
    // would have been logged as well.
    EXPECT_GE(WaitForLogged([](const Received& r) { return IsKey(r, WM_KEYUP, VK_F1); }), 0);
    for (const Received& r : Log())
        EXPECT_NE(r.message, WM_COMMAND);
}

TEST_F(MenuBar, OverriddenKeysComeAsHotKeysAndTheDefaultReturnsWhenTheOverrideEnds)
{
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner);
    // The low word says which flags to change and the high word gives their new values. `off`
    // names both flags with value 0, which clears them.
    const LPARAM on = 0x30003, off = 3; // both flags in mask and value; mask only
    struct Case {
        UINT key;
        LPARAM override;
        bool command; // the soft key's command is sent
        bool hotKeys; // WM_HOTKEY for press and release
        bool keyDown; // the window gets the key itself
    };
    // The rows share one bar and build on each other: the second clears what the first set for the
    // same key, so the third starts clean and sets the notify flag alone. That flag by itself adds
    // the hot keys and keeps the default action, which is a command for a soft key and the plain
    // key message for the others.
    const Case cases[] = {
        { VK_TSOFT1, on, false, true, false },
        { VK_TSOFT1, off, true, false, false },
        { VK_TSOFT1, MAKELPARAM(SHMBOF_NOTIFY, SHMBOF_NOTIFY), true, true, false },
        { VK_TBACK, on, false, true, false },
        { VK_TBACK, off, false, false, true },
        { VK_TEND, MAKELPARAM(SHMBOF_NOTIFY, SHMBOF_NOTIFY), false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.override);
        ASSERT_TRUE(SendMessageW(bar, SHCMBM_OVERRIDEKEY, c.key, c.override));
        // Cleared after the override is set and before the keys, so the counts below cover this
        // row's presses only.
        Log().clear();
        char key[8];
        std::snprintf(key, sizeof key, "%x", c.key);
        Press({ key, "71" }); // the right soft key last: when its command is in, all is in
        ASSERT_GE(WaitForCommand(402), 0);
        auto count = [](auto match) { return std::count_if(Log().begin(), Log().end(), match); };
        EXPECT_EQ(count([&](const Received& r) {
            return r.message == WM_COMMAND && LOWORD(r.wParam) == 401;
        }),
            c.command ? 1 : 0);
        EXPECT_EQ(count([&](const Received& r) { return IsKey(r, WM_KEYDOWN, c.key); }),
            c.keyDown ? 1 : 0);
        // Comparing whole lists checks the order, press before release, and that nothing extra
        // came; a row without hot keys expects an empty list. The key code sits in the high word,
        // the modifiers in the low one.
        std::vector<LPARAM> hotKeys;
        for (const Received& r : Log())
            if (r.message == WM_HOTKEY)
                hotKeys.push_back(r.lParam);
        std::vector<LPARAM> expected;
        if (c.hotKeys)
            expected = { MAKELPARAM(0, c.key), MAKELPARAM(MOD_KEYUP, c.key) };
        EXPECT_EQ(hotKeys, expected);
    }
}

MIVREL_TEST_CHILD(ReadBar)
{
    // Runs in a process that did not make the bar, so all it learns comes from what is shared
    // across the device. It exits with 1 when the bar or a fitting record is not found, and with 2
    // when the buttons differ from what the test set.
    HWND owner = reinterpret_cast<HWND>(std::uintptr_t { std::stoul(args.at(0), nullptr, 16) });
    HWND bar = SHFindMenuBar(owner);
    auto record = FindMenuBarRecord(bar);
    if (!bar || !record || record->owner != owner || record->buttons.size() != 2)
        return 1;
    const SoftKeyRecord& left = record->buttons[0];
    const SoftKeyRecord& right = record->buttons[1];
    bool asSet = left.label == u"Exit" && left.command == 7 && left.state == TBSTATE_ENABLED
        && right.label == u" " && right.state == 0;
    return asSet ? 0 : 2;
}

TEST_F(MenuBar, ButtonInfoChangesAreReadBackAndSeenByAnotherProcess)
{
    HWND owner = MakeOwner();
    HWND bar = MakeBar(owner);
    // As the host sets a label: text, state and command by the button's command id.
    char16_t exit[] = u"Exit";
    TBBUTTONINFO set {};
    set.cbSize = kHandsetButtonInfoSize;
    set.dwMask = TBIF_TEXT | TBIF_STATE | TBIF_COMMAND;
    // The message's wParam, 401, picks the button, and this is its new id. From then on the left
    // key answers to 7, which is why a second change addressed to 401 has to fail.
    set.idCommand = 7;
    set.fsState = TBSTATE_ENABLED;
    set.pszText = exit;
    set.cchText = 4;
    ASSERT_TRUE(SendMessageW(bar, TB_SETBUTTONINFO, 401, reinterpret_cast<LPARAM>(&set)));
    char16_t blank[] = u" ";
    // Without TBIF_COMMAND the 7 still in idCommand is ignored, and the right key keeps 402.
    set.dwMask = TBIF_TEXT | TBIF_STATE;
    set.fsState = 0;
    set.pszText = blank;
    ASSERT_TRUE(SendMessageW(bar, TB_SETBUTTONINFO, 402, reinterpret_cast<LPARAM>(&set)));
    EXPECT_FALSE(SendMessageW(bar, TB_SETBUTTONINFO, 401, reinterpret_cast<LPARAM>(&set)));

    char16_t text[3] = {};
    TBBUTTONINFO get {};
    get.cbSize = sizeof get;
    get.dwMask = TBIF_TEXT | TBIF_STATE | TBIF_COMMAND;
    get.pszText = text;
    get.cchText = 3; // room for two characters
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFO, 7, reinterpret_cast<LPARAM>(&get)), 0);
    EXPECT_EQ(std::u16string(text), u"Ex");
    EXPECT_EQ(get.fsState, TBSTATE_ENABLED);
    // With TBIF_BYINDEX the 1 in the next call is a position, not a command id. The result is the
    // button's index either way: 0 for command 7 above, 1 here.
    get.dwMask = TBIF_STATE | TBIF_BYINDEX;
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFO, 1, reinterpret_cast<LPARAM>(&get)), 1);
    EXPECT_EQ(get.fsState, 0);
    // Neither the handset's size nor this build's, so the call answers -1 even though command 7
    // exists.
    get.cbSize = 31;
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONINFO, 7, reinterpret_cast<LPARAM>(&get)), -1);

    char ownerId[16];
    std::snprintf(ownerId, sizeof ownerId, "%x", WindowId(owner));
    EXPECT_EQ(RunChild("ReadBar", { ownerId }), 0);

    // A pressed soft key sends the command the button has now.
    Press({ "70" });
    EXPECT_GE(WaitForCommand(7), 0);
}

TEST_F(MenuBar, CreationRefusesWhatItCannotBuild)
{
    HWND owner = MakeOwner();
    SHMENUBARINFO info {};
    info.cbSize = sizeof info;
    info.hwndParent = owner;
    // An id with neither a registered definition nor a resource. The same structure is used all
    // through, with one field spoiled at a time.
    info.nToolBarId = 999;
    SetLastError(0);
    EXPECT_FALSE(SHCreateMenuBar(&info));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(info.hwndMB, nullptr);

    info.dwFlags = SHCMBF_EMPTYBAR; // needs no definition
    ASSERT_TRUE(SHCreateMenuBar(&info));
    auto record = FindMenuBarRecord(info.hwndMB);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->buttons.empty());

    // A handle that belongs to no window. The owner is put back before the size is spoiled, so
    // each error has a single cause.
    info.hwndParent = reinterpret_cast<HWND>(std::uintptr_t { 0x7FFF0 });
    EXPECT_FALSE(SHCreateMenuBar(&info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    info.hwndParent = owner;
    info.cbSize = 35;
    EXPECT_FALSE(SHCreateMenuBar(&info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SHCreateMenuBar(nullptr));

    // A destroyed bar is no longer found.
    DestroyWindow(record->bar);
    EXPECT_EQ(SHFindMenuBar(owner), nullptr);
    EXPECT_FALSE(FindMenuBarRecord(record->bar));
}

} // namespace
