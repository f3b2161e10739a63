// The VM window's menu bar and soft keys on the shell's real menu bar, built from bar 203 of the
// program's US English language module.
#include "host/MenuBar.h"
#include "host/VmWindow.h"
#include "platform/shell/MenuBar.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Resources.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"
#include "platform/win/DeviceSetup.h"
#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// One log shared by the window procedure and the tests. The fixture clears it before and after
// each test, and the key test clears it before each press.
std::vector<Received>& OwnerLog()
{
    static std::vector<Received> log;
    return log;
}

// Logs and consumes three kinds of message and leaves the rest to the default handling, so
// painting and activation do not disturb the counts. A key shows up as WM_HOTKEY or WM_KEYDOWN,
// depending on the route it took.
LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND || message == WM_HOTKEY || message == WM_KEYDOWN) {
        OwnerLog().push_back({ message, wParam, lParam });
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Besides the posted messages, PeekMessageW also lets through messages sent from other threads.
// The tests with a run thread depend on that.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// TB_SETBUTTONINFO messages the bar has been sent since it was counted.
int g_setButtonInfoCount = 0;
LONG_PTR g_barProc = 0;

// Stands in front of the bar's own procedure and passes every message on, so the bar behaves as
// before while it is counted.
LRESULT CountingBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == TB_SETBUTTONINFO)
        ++g_setButtonInfoCount;
    return CallWindowProcW(reinterpret_cast<WNDPROC>(g_barProc), hwnd, message, wParam, lParam);
}

// Call it once for a bar: a second call would store CountingBarProc as its own predecessor, and it
// would then call itself without end.
void CountButtonInfo(HWND bar)
{
    g_setButtonInfoCount = 0;
    g_barProc = SetWindowLongPtrW(bar, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingBarProc));
}

struct Button {
    std::u16string text;
    // Marks a button that could not be read. It differs from 0, a disabled button, and from
    // TBSTATE_ENABLED.
    BYTE state = 0xFF;
};

// The button with command id `command`, read back from the bar.
Button ButtonOf(HWND bar, UINT command)
{
    char16_t text[32] = {};
    TBBUTTONINFO info {};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT | TBIF_STATE;
    info.pszText = text;
    info.cchText = 32;
    // The message answers with the button's index, or -1 when the bar has no such command, so 0 is
    // a valid result.
    if (SendMessageW(bar, TB_GETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info)) < 0)
        return {};
    return { text, info.fsState };
}

class VmMenuBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        Forget();
        ASSERT_TRUE(platform::win::PrepareDeviceRoot({
            { "Mivrel_VM.exe.0409.mui", MIVREL_VM_LANGUAGE_MODULE },
        }));
        std::u16string module
            = std::u16string(platform::win::kInstallDir) + u"\\Mivrel_VM.exe.0409.mui";
        // Loaded as data, since only its resources are needed and none of its code is to run.
        m_module = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_module, nullptr);
        // Must come before a bar is made, because the bar is built from this module's resources.
        VmWnd_SetResourceInstance(m_module);

        WNDCLASSW wc {};
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"MenuBarTestVmWindow";
        RegisterClassW(&wc);
        m_owner = CreateWindowExW(0, u"MenuBarTestVmWindow", u"", WS_VISIBLE, 0, 26, 240, 268,
            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_owner, nullptr);
        // Injected keys go to the foreground window, so the owner must be in front.
        SetForegroundWindow(m_owner);
    }

    void TearDown() override
    {
        VmWnd_SetResourceInstance(nullptr);
        Forget();
    }

    static void Forget() { OwnerLog().clear(); }

    TestDeviceRoot m_root;
    HMODULE m_module = nullptr;
    HWND m_owner = nullptr;
};

TEST_F(VmMenuBar, BarComesFromTheLanguageModuleOnceAndIsShownHiddenAndSwitched)
{
    HWND bar = MenuBar_EnsureCreated(m_owner);
    ASSERT_NE(bar, nullptr);
    // A second call hands back the existing bar instead of building another one.
    EXPECT_EQ(MenuBar_EnsureCreated(m_owner), bar);
    EXPECT_EQ(MenuBar_GetHandle(), bar);
    EXPECT_EQ(SHFindMenuBar(m_owner), bar);
    // Both buttons start with a single space as their text, not an empty one, and are enabled.
    for (UINT command : { 401u, 402u }) {
        Button button = ButtonOf(bar, command);
        EXPECT_EQ(button.text, u" ") << command;
        EXPECT_EQ(button.state, TBSTATE_ENABLED) << command;
    }

    MenuBar_Show(0);
    EXPECT_FALSE(IsWindowVisible(bar));
    MenuBar_Show(1);
    EXPECT_TRUE(IsWindowVisible(bar));

    MenuBar_EnableSoftKey(402, 0);
    EXPECT_EQ(ButtonOf(bar, 402).state, 0);
    MenuBar_EnableSoftKey(402, 1);
    EXPECT_EQ(ButtonOf(bar, 402).state, TBSTATE_ENABLED);

    // A tap on the left button reaches the window as its command.
    PostMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    ASSERT_TRUE(WaitUntil([] {
        Pump();
        return !OwnerLog().empty();
    }));
    EXPECT_EQ(OwnerLog()[0].message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(LOWORD(OwnerLog()[0].wParam), 401);
}

TEST_F(VmMenuBar, OverriddenBackKeyComesAsHotKeysUntilTheOverrideEnds)
{
    ASSERT_NE(MenuBar_EnsureCreated(m_owner), nullptr);
    // The log is emptied first, so what is read afterwards comes from this press alone.
    auto press = [] {
        OwnerLog().clear();
        ASSERT_TRUE(platform::user::InjectKey(kVkBackKey, true));
        ASSERT_TRUE(platform::user::InjectKey(kVkBackKey, false));
    };
    MenuBar_OverrideBackKey(kVkBackKey, 1);
    press();
    // Press and release each arrive as a hot key while the override is on, so two entries are
    // awaited.
    ASSERT_TRUE(WaitUntil([] {
        Pump();
        return OwnerLog().size() >= 2;
    }));
    for (const Received& r : OwnerLog())
        EXPECT_EQ(r.message, static_cast<UINT>(WM_HOTKEY));
    // WM_HOTKEY carries the virtual key in the high word of lParam and the modifiers in the low
    // word, where MOD_KEYUP marks the release.
    EXPECT_EQ(HIWORD(OwnerLog()[0].lParam), kVkBackKey);
    EXPECT_EQ(LOWORD(OwnerLog()[1].lParam), MOD_KEYUP);

    MenuBar_OverrideBackKey(kVkBackKey, 0);
    press();
    // One entry is enough here, as the owner logs WM_KEYDOWN but not WM_KEYUP.
    ASSERT_TRUE(WaitUntil([] {
        Pump();
        return !OwnerLog().empty();
    }));
    EXPECT_EQ(OwnerLog()[0].message, static_cast<UINT>(WM_KEYDOWN));
}

TEST_F(VmMenuBar, LabelsReachTheButtonsOnlyWhenTheyChange)
{
    HWND bar = MenuBar_EnsureCreated(m_owner);
    ASSERT_NE(bar, nullptr);
    CountButtonInfo(bar);

    // The same label twice: one text change, the command of the last call.
    EXPECT_EQ(SoftKey_SetLabel(401, 7, u"Exit"), 401);
    EXPECT_EQ(SoftKey_SetLabel(401, 7, u"Exit"), 401);
    // The second call finds the text unchanged and sends nothing to the bar.
    EXPECT_EQ(g_setButtonInfoCount, 1);
    EXPECT_EQ(SoftKey_GetState(401), 7);
    Button exit = ButtonOf(bar, 401);
    EXPECT_EQ(exit.text, u"Exit");
    EXPECT_EQ(exit.state, TBSTATE_ENABLED);

    // An empty label shows a blank on a disabled button.
    SoftKey_SetLabel(401, 8, u"");
    Button blank = ButtonOf(bar, 401);
    EXPECT_EQ(blank.text, u" ");
    EXPECT_EQ(blank.state, 0);
    // The command is stored even though the button is disabled.
    EXPECT_EQ(SoftKey_GetState(401), 8);

    // Any other soft key is handed back untouched.
    int sent = g_setButtonInfoCount;
    EXPECT_EQ(SoftKey_SetLabel(403, 9, u"Other"), 403);
    EXPECT_EQ(g_setButtonInfoCount, sent);
    // -1 means that no command is kept for this key.
    EXPECT_EQ(SoftKey_GetState(403), -1);

    // The lock stops only the unlocked setter.
    SoftKey_SetLock(1);
    SoftKey_SetLabelIfUnlocked(402, u"Menu");
    EXPECT_EQ(ButtonOf(bar, 402).text, u" ");
    SoftKey_SetLabel(402, 5, u"Back");
    EXPECT_EQ(ButtonOf(bar, 402).text, u"Back");
    SoftKey_SetLock(0);
    SoftKey_SetLabelIfUnlocked(402, u"Menu");
    EXPECT_EQ(ButtonOf(bar, 402).text, u"Menu");
    // The unlocked setter takes no command, so the key's own id 402 becomes its command.
    EXPECT_EQ(SoftKey_GetState(402), 402);

    // VK_F1 stands for key 401 and VK_F2 for 402, so they give the commands stored last above: 8
    // from the blank label and 402 from the unlocked setter.
    struct Case {
        UINT key;
        int32_t command;
    } keys[] = { { VK_F1, 8 }, { VK_F2, 402 }, { VK_F3, -1 } };
    for (const Case& c : keys)
        EXPECT_EQ(SoftKey_GetCommand(c.key), c.command) << c.key;
}

TEST_F(VmMenuBar, LabelFromTheRunThreadReachesTheWindowThreadsBar)
{
    HWND bar = MenuBar_EnsureCreated(m_owner);
    ASSERT_NE(bar, nullptr);
    std::atomic<bool> done = false;
    std::thread run([&] {
        SoftKey_SetLabel(402, 11, u"Pause");
        done = true;
    });
    // The label crosses threads as a sent message, so the run thread is blocked until this thread
    // pumps. Joining it without pumping would hang.
    EXPECT_TRUE(WaitUntil([&] {
        Pump();
        return done.load();
    }));
    run.join();
    EXPECT_EQ(ButtonOf(bar, 402).text, u"Pause");
    EXPECT_EQ(SoftKey_GetCommand(VK_F2), 11);
}

// The run thread's send waits for the window thread, which meanwhile stores and shows a newer
// label: the older send arrives last, and must not leave its text on the bar.
TEST_F(VmMenuBar, LabelsSetFromTwoThreadsAtOnceLeaveTheLastStoredOnTheBar)
{
    HWND bar = MenuBar_EnsureCreated(m_owner);
    ASSERT_NE(bar, nullptr);
    std::atomic<bool> done = false;
    std::thread run([&] {
        SoftKey_SetLabel(402, 11, u"Older");
        done = true;
    });
    // The run thread has stored its label and waits in its send.
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_SENDMESSAGE), WAIT_OBJECT_0);
    SoftKey_SetLabel(402, 12, u"Newer");
    EXPECT_TRUE(WaitUntil([&] {
        Pump();
        return done.load();
    }));
    run.join();
    // Lets anything left over reach the bar before its text is compared.
    Pump();
    EXPECT_EQ(SoftKey_GetStateRecord().label402, u"Newer");
    EXPECT_EQ(ButtonOf(bar, 402).text, u"Newer");
}

TEST_F(VmMenuBar, ResetDropsTheBarAndRefreshPutsTheStoredLabelsBack)
{
    HWND bar = MenuBar_EnsureCreated(m_owner);
    ASSERT_NE(bar, nullptr);
    SoftKey_SetLabel(401, 3, u"Play");
    SoftKey_SetLabel(402, 4, u"Quit");
    // Writes to the bar directly and past the stored labels, so only a refresh can bring "Play"
    // and "Quit" back.
    MenuBar_SetButtonText(bar, 401, u"stale");
    MenuBar_SetButtonText(bar, 402, u"stale");
    SoftKeys_Refresh();
    EXPECT_EQ(ButtonOf(bar, 401).text, u"Play");
    EXPECT_EQ(ButtonOf(bar, 402).text, u"Quit");

    SoftKeys_Reset();
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ(MenuBar_GetHandle(), nullptr);
    SoftKeyState keys = SoftKey_GetStateRecord();
    EXPECT_EQ(keys.label401, u" ");
    EXPECT_EQ(keys.label402, u" ");
    EXPECT_EQ(keys.command401, 3); // the commands survive until the next labels
    EXPECT_EQ(keys.command402, 4);

    // Without a bar the calls act on nothing; the next run's bar shows what was stored when it is
    // made (the run may label the keys first), and again on a refresh.
    SoftKey_SetLabel(401, 6, u"Next");
    HWND next = MenuBar_EnsureCreated(m_owner);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, bar);
    EXPECT_EQ(ButtonOf(next, 401).text, u"Next");
    // The reset stored a blank for 402 and nothing has labelled it since, while 401 was labelled
    // before this bar existed.
    EXPECT_EQ(ButtonOf(next, 402).text, u" ");
    SoftKeys_Refresh();
    EXPECT_EQ(ButtonOf(next, 401).text, u"Next");
    EXPECT_EQ(ButtonOf(next, 402).text, u" ");
}

TEST_F(VmMenuBar, BarThatCannotBeMadeLeavesNoHandle)
{
    // Starts as a value other than null, so the check below proves that the failed call cleared
    // it.
    HWND out = reinterpret_cast<HWND>(std::uintptr_t { 1 });
    EXPECT_EQ(MenuBar_Create(&out, 999, m_module, m_owner), nullptr); // no such resource
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(MenuBar_GetHandle(), nullptr);
    EXPECT_EQ(MenuBar_SetButtonText(nullptr, 401, u"x"), 0);
    // The label is stored although there is no bar to show it on.
    EXPECT_EQ(SoftKey_SetLabel(401, 2, u"Kept"), 401);
    EXPECT_EQ(SoftKey_GetStateRecord().label401, u"Kept");
}

// A null text counts as empty. The length decides first, so the string with an embedded null has 5
// characters against the 2 of "Ex" and differs, although both begin alike.
TEST(WStringEquals, SameLengthAndSameCharactersExactly)
{
    struct Case {
        std::u16string string;
        const char16_t* text;
        int equal;
    } cases[] = {
        { u"", nullptr, 1 },
        { u"", u"", 1 },
        { u"Exit", u"Exit", 1 },
        { u"Exit", u"exit", 0 },
        { u"Exit", u"Exi", 0 },
        { std::u16string(u"Ex\0it", 5), u"Ex", 0 },
        { u" ", nullptr, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WStringEquals(c.string, c.text), c.equal);
}

} // namespace
