/*
 * Checks how window messages for keys and pen turn into queued events, a mask of held keys, and
 * key strokes passed back to the shell, and which game action table a named suite gets. The
 * message handlers are called directly in the earlier tests; the last one sends input through an
 * external tool to a real window whose procedure calls the same handlers. The key handler
 * remembers earlier messages, so the key tests start with ResetKeyInput, and the steps of a table
 * build on one another. Reordering or dropping a step can change what later ones should expect.
 */
#include "graphics/KeyInput.h"

#include "graphics/VirtualScreen.h"
#include "graphics/tests/fakes/UiEvents.h"

#include "platform/shell/Gapi.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/Input.h"
#include "platform/user/User.h"

#include <gtest/gtest.h>

#include <bitset>
#include <mutex>
#include <string>
#include <vector>

using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

// Bit 30 of lParam is the previous key state: set when the key was already down, which marks an
// auto-repeat.
constexpr LPARAM kRepeated = LPARAM(1) << 30;

// One message with its expected outcome. In the tables a click of 1 puts a "key 3" event ahead of
// the release or repeat, and accepted is 0 exactly where no event is expected.
struct KeyStep {
    UINT message;
    WPARAM key;
    LPARAM lParam;
    int click;
    int accepted;
    std::vector<std::string> events;
};

// Feeds the steps in order without resetting between them. A mismatch does not stop the run, so
// one wrong step may make later ones fail too; the step index in the output shows which came
// first.
void RunSteps(const std::vector<KeyStep>& steps)
{
    // Events queued before this point would otherwise be counted against step 0.
    ui_events::Take();
    for (size_t i = 0; i < steps.size(); ++i) {
        const KeyStep& s = steps[i];
        EXPECT_EQ(OnVmKeyMessage(s.message, s.key, s.lParam, s.click), s.accepted) << "step " << i;
        // Taking the events after each message pins a surplus or missing event to the step that
        // caused it.
        EXPECT_EQ(ui_events::Take(), s.events) << "step " << i;
    }
}

} // namespace

// A key-up releases the code typed last, not a code worked out from its own key: after a typed
// '*', the key-up of '8' still releases 10. Printable characters such as 'a' (97) and '~' (126)
// come out 225 higher, as 322 and 351, while '5', '*' and '#' have small codes of their own.
TEST(KeyInput, KeyMessagesBecomeTheMachinesKeyEvents)
{
    TestDeviceRoot root;
    // The last typed code outlives a test, so without this a key-up here could release a key from
    // an earlier one.
    ResetKeyInput();
    RunSteps({
        // The "5" key: its own key-down says nothing, the character presses, the key-up releases
        { WM_KEYDOWN, '5', 0, 0, 0, {} },
        { WM_CHAR, '5', 0, 0, 1, { "key 0 5 0" } },
        { WM_KEYUP, '5', 0, 1, 1, { "key 3 5 0", "key 1 5 0" } },
        // Typed characters
        { WM_CHAR, 'a', 0, 0, 1, { "key 0 322 0" } },
        { WM_KEYUP, 'A', 0, 0, 1, { "key 1 322 0" } },
        { WM_CHAR, '*', 0, 0, 1, { "key 0 10 0" } },
        { WM_KEYUP, VK_F8, 0, 0, 1, { "key 1 10 0" } },
        { WM_CHAR, '#', 0, 0, 1, { "key 0 11 0" } },
        { WM_CHAR, '#', kRepeated, 1, 1, { "key 3 11 0", "key 2 11 0" } },
        { WM_KEYUP, VK_F9, 0, 0, 1, { "key 1 11 0" } },
        // The keypad's star and pound: the key-down presses, the character it types is the same
        // keystroke, held or not; a star typed otherwise presses
        { WM_KEYDOWN, VK_F8, 0, 0, 1, { "key 0 10 0" } },
        { WM_CHAR, '*', 0, 0, 0, {} },
        { WM_KEYDOWN, VK_F8, kRepeated, 0, 1, { "key 2 10 0" } },
        { WM_CHAR, '*', kRepeated, 1, 0, {} },
        { WM_KEYUP, VK_F8, 0, 1, 1, { "key 3 10 0", "key 1 10 0" } },
        { WM_KEYDOWN, VK_F9, 0, 0, 1, { "key 0 11 0" } },
        { WM_CHAR, '#', 0, 0, 0, {} },
        { WM_KEYUP, VK_F9, 0, 1, 1, { "key 3 11 0", "key 1 11 0" } },
        { WM_CHAR, '*', 0, 0, 1, { "key 0 10 0" } },
        { WM_KEYUP, '8', 0, 1, 1, { "key 3 10 0", "key 1 10 0" } },
        { WM_CHAR, 0x08, 0, 0, 1, { "key 0 256 0" } },
        { WM_KEYUP, VK_BACK, 0, 0, 1, { "key 1 256 0" } },
        { WM_CHAR, '~', 0, 0, 1, { "key 0 351 0" } },
        { WM_KEYUP, '~', 0, 0, 1, { "key 1 351 0" } },
        // Characters outside printable ASCII are dropped, and forget the last typed code
        { WM_CHAR, 0x7F, 0, 0, 0, {} },
        { WM_CHAR, 0xE9, 0, 0, 0, {} },
        { WM_KEYUP, 'Q', 0, 0, 0, {} },
        // The right arrow held: press, repeats, release
        { WM_KEYDOWN, VK_RIGHT, 0, 0, 1, { "key 0 18 0" } },
        { WM_KEYDOWN, VK_RIGHT, kRepeated, 0, 1, { "key 2 18 0" } },
        { WM_KEYDOWN, VK_RIGHT, kRepeated, 0, 1, { "key 2 18 0" } },
        { WM_KEYUP, VK_RIGHT, 0, 1, 1, { "key 3 18 0", "key 1 18 0" } },
        // The back key is backspace; the soft keys and select
        { WM_KEYDOWN, VK_ESCAPE, 0, 0, 1, { "key 0 256 0" } },
        { WM_KEYUP, VK_ESCAPE, 0, 0, 1, { "key 1 256 0" } },
        { WM_KEYDOWN, VK_F1, 0, 0, 1, { "key 0 21 0" } },
        { WM_KEYUP, VK_F1, 0, 0, 1, { "key 1 21 0" } },
        { WM_KEYDOWN, VK_F2, 0, 0, 1, { "key 0 22 0" } },
        { WM_KEYUP, VK_F2, 0, 0, 1, { "key 1 22 0" } },
        { WM_KEYDOWN, VK_RETURN, 0, 0, 1, { "key 0 20 0" } },
        { WM_KEYDOWN, VK_UP, 0, 0, 1, { "key 0 17 0" } },
        { WM_KEYDOWN, VK_LEFT, 0, 0, 1, { "key 0 16 0" } },
        { WM_KEYDOWN, VK_DOWN, 0, 0, 1, { "key 0 19 0" } },
        // Keys outside the table go nowhere
        { WM_KEYDOWN, 'Z', 0, 0, 0, {} },
    });
}

// The mask has one bit per game key: right is bit 5 (0x20), up is bit 1 (0x2) and return is bit 8
// (0x100). The same numbers 5, 1 and 8 stand among the last five entries of the game action table
// tested below.
TEST(KeyInput, KeyStatesReportHeldKeysAndAPressBetweenTwoReadsOnce)
{
    TestDeviceRoot root;
    ResetKeyInput();
    EXPECT_EQ(QmGetKeyStates(), 0);
    OnVmKeyMessage(WM_KEYDOWN, VK_RIGHT, 0, 0);
    EXPECT_EQ(QmGetKeyStates(), 0x20);
    OnVmKeyMessage(WM_KEYDOWN, VK_RIGHT, kRepeated, 0);
    // Reading does not clear a key that is still held, and a repeat adds nothing new.
    EXPECT_EQ(QmGetKeyStates(), 0x20);
    OnVmKeyMessage(WM_KEYUP, VK_RIGHT, 0, 1);
    // The earlier reads already reported this press, so nothing is left over once the key is up.
    EXPECT_EQ(QmGetKeyStates(), 0);
    // Pressed and released between two reads: seen by the next read only
    OnVmKeyMessage(WM_KEYDOWN, VK_UP, 0, 0);
    OnVmKeyMessage(WM_KEYUP, VK_UP, 0, 0);
    OnVmKeyMessage(WM_KEYDOWN, VK_RETURN, 0, 0);
    OnVmKeyMessage(WM_KEYUP, VK_RETURN, 0, 0);
    // Neither key is down any more, yet both presses are remembered until this read, giving 0x102.
    EXPECT_EQ(QmGetKeyStates(), 0x2 | 0x100);
    EXPECT_EQ(QmGetKeyStates(), 0);
    // Back is not a game key; typed digits change no key state
    OnVmKeyMessage(WM_KEYDOWN, VK_ESCAPE, 0, 0);
    OnVmKeyMessage(WM_CHAR, '2', 0, 0);
    EXPECT_EQ(QmGetKeyStates(), 0);
    OnVmKeyMessage(WM_KEYDOWN, VK_LEFT, 0, 0);
    OnVmKeyMessage(WM_KEYDOWN, VK_DOWN, 0, 0);
    // Left and down are still held and unread here, so the reset has to drop both the held keys
    // and the remembered presses for the next read to give 0.
    ResetKeyInput();
    EXPECT_EQ(QmGetKeyStates(), 0);
}

TEST(KeyInput, PenMessagesBecomePointerEventsWithUnsignedHalves)
{
    TestDeviceRoot root;
    ui_events::Take();
    // Packs x into the low 16 bits and y into the high 16. Going through uint16_t stops a negative
    // x from spreading its sign bits over y: (-1, -2) becomes 0xFFFEFFFF, which is read back as
    // 65535,65534.
    auto at = [](int x, int y) { return LPARAM((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); };
    EXPECT_EQ(OnVmPointerMessage(WM_LBUTTONDOWN, 0, at(10, 20)), 1);
    EXPECT_EQ(OnVmPointerMessage(WM_MOUSEMOVE, 0, at(12, 25)), 1);
    EXPECT_EQ(OnVmPointerMessage(WM_LBUTTONUP, 0, at(13, 26)), 1);
    EXPECT_EQ(OnVmPointerMessage(WM_MOUSEMOVE, 0, at(-1, -2)), 1);
    // The right button is accepted but queues nothing, so the list below ends with the move before
    // it.
    EXPECT_EQ(OnVmPointerMessage(WM_RBUTTONDOWN, 0, at(1, 1)), 1);
    // Five messages give five events only because the button-up yields two, "pen 2" and then "pen
    // 1", at the same point.
    EXPECT_EQ(ui_events::Take(),
        (std::vector<std::string> { "pen 0 0 10,20", "pen 3 0 12,25", "pen 2 0 13,26",
            "pen 1 0 13,26", "pen 3 0 65535,65534" }));
}

// Name and vendor must both match exactly, including case. For that one suite the first twelve
// entries are zero, while the last five keep their default values.
TEST(KeyInput, GameActionsAreTheDefaultsExceptForTheOneNamedSuite)
{
    TestDeviceRoot root;
    const std::vector<int32_t> defaults { 0, 9, 1, 10, 2, 8, 5, 11, 6, 12, 0, 0, 2, 1, 5, 6, 8 };
    const std::vector<int32_t> noDigits { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 5, 6, 8 };
    struct Case {
        const char* name;
        const char* vendor;
        // A reference, so the two vectors above must outlive the cases.
        const std::vector<int32_t>& table;
    };
    const Case cases[] = {
        { "", "", defaults },
        { "SVGDemo", "Sun Microsystems, Inc.", noDigits },
        { "SVGDemo", "Sun Microsystems", defaults },
        { "svgdemo", "Sun Microsystems, Inc.", defaults },
        { "SVGDemo2", "Sun Microsystems, Inc.", defaults },
    };
    for (const Case& c : cases) {
        KeyInputSetRunningSuite(c.name, c.vendor);
        // Zero is a valid entry, so the table starts at -1 to reveal one that the call leaves
        // unwritten. The 17 entries match the length of the expected tables.
        std::vector<int32_t> table(17, -1);
        QmGetGameActionTable(table.data());
        EXPECT_EQ(table, c.table) << c.name << " / " << c.vendor;
    }
    // Nothing is compared here: the call only has to return when given a null table.
    QmGetGameActionTable(nullptr);
}

namespace {

// Keys that reached the foreground window.
struct WindowKeys {
    // Guards keys, which the key filter appends to and TakeWindowKeys empties.
    std::mutex lock;
    std::vector<std::string> keys;
};
WindowKeys g_windowKeys;

// Swaps the list out under the lock, so each key is handed to one caller only and the next call
// starts from an empty list.
std::vector<std::string> TakeWindowKeys()
{
    std::lock_guard guard(g_windowKeys.lock);
    std::vector<std::string> keys;
    keys.swap(g_windowKeys.keys);
    return keys;
}

} // namespace

TEST(KeyInput, WindowsKeysGoBackToTheShellOutsideGameInput)
{
    TestDeviceRoot root;
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"KeyInputTestWindow";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    // Keys that the shell does not take go to the foreground window, so this one must be in front
    // for the 'Z' at the end to arrive.
    ASSERT_TRUE(SetForegroundWindow(window));
    platform::user::SetKeyFilter([](HWND, UINT message, WPARAM key, LPARAM) {
        std::lock_guard guard(g_windowKeys.lock);
        g_windowKeys.keys.push_back(
            std::string(message == WM_KEYDOWN ? "down " : "up ") + std::to_string(key));
        return true;
    });
    // Drops shell keys left from before, so that the first step compares only its own.
    platform::user::TakeShellKeyEvents();
    ResetKeyInput();
    ASSERT_EQ(wm_gfx_OpenInput(), 1);
    const std::string lwin = std::to_string(VK_LWIN), rwin = std::to_string(VK_RWIN);
    const std::string f3 = std::to_string(VK_F3), x85 = std::to_string(0x85);
    struct Step {
        UINT message;
        UINT key;
        std::vector<std::string> sent;
    };
    // In a chord the Windows key is released together with the other key, so its own later key-up
    // sends nothing. The second F3 key-down is a repeat within the chord and is not sent again.
    const Step steps[] = {
        // Alone, F3 and 0x85 are pressed and released at once; the volume keys are not
        { WM_KEYDOWN, VK_F3, { "down " + f3, "up " + f3 } },
        { WM_KEYUP, VK_F3, {} },
        { WM_KEYDOWN, 0x85, { "down " + x85, "up " + x85 } },
        { WM_KEYDOWN, VK_F6, {} },
        // The left Windows key held, then released
        { WM_KEYDOWN, VK_LWIN, { "down " + lwin } },
        { WM_KEYUP, VK_LWIN, { "up " + lwin } },
        // The right one with F3 in between: a chord, released key first
        { WM_KEYDOWN, VK_RWIN, { "down " + rwin } },
        { WM_KEYDOWN, VK_F3, { "down " + f3 } },
        { WM_KEYDOWN, VK_F3, {} },
        { WM_KEYUP, VK_F3, { "up " + f3, "up " + rwin } },
        { WM_KEYUP, VK_RWIN, {} },
        // The left one chorded with the volume key
        { WM_KEYDOWN, VK_LWIN, { "down " + lwin } },
        { WM_KEYDOWN, VK_F7, { "down " + std::to_string(VK_F7) } },
        { WM_KEYUP, VK_F7, { "up " + std::to_string(VK_F7), "up " + lwin } },
        // Keys the shell does not need stay away from it
        { WM_KEYDOWN, 'Z', {} },
    };
    for (const Step& s : steps) {
        // The result is 0 even for keys passed to the shell.
        EXPECT_EQ(OnVmKeyMessage(s.message, s.key, 0, 0), 0);
        // Handed over while game input is closed, the shell takes them: none comes back
        EXPECT_EQ(platform::user::TakeShellKeyEvents(), s.sent) << s.message << " " << s.key;
    }
    // Any other key handed over reaches the window, after nothing else
    keybd_event('Z', 0, 0, 0);
    std::vector<std::string> reached;
    // The key arrives some time after keybd_event returns, so poll until something shows up.
    EXPECT_TRUE(WaitUntil([&] {
        for (std::string& key : TakeWindowKeys())
            reached.push_back(std::move(key));
        return !reached.empty();
    }));
    // 90 is 'Z'. Had a key from the steps above leaked through to the window, it would stand ahead
    // of it.
    EXPECT_EQ(reached, std::vector<std::string> { "down 90" });
    // Game input is open again afterwards
    EXPECT_EQ(GXInputOpenCount(), 1);
    // Without this, the filter would go on recording keys during later tests.
    platform::user::SetKeyFilter(nullptr);
    wm_gfx_CloseInput();
}

namespace {

// The VM window's handling of keys and pen, as the host feeds them to the port: a release is a
// click when the window saw its key go down, a repeated character always.
std::bitset<256> g_keysDown;

LRESULT CALLBACK VmWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        // The mask keeps the index within the 256 bits; bitset::set throws when it is out of
        // range.
        g_keysDown.set(wParam & 0xFF);
        OnVmKeyMessage(message, wParam, lParam, 0);
        return 0;
    case WM_KEYUP: {
        // Must be read before the reset below. A key-up whose key-down went elsewhere gives 0, so
        // it is passed on as no click.
        const int wasDown = g_keysDown.test(wParam & 0xFF) ? 1 : 0;
        g_keysDown.reset(wParam & 0xFF);
        OnVmKeyMessage(message, wParam, lParam, wasDown);
        return 0;
    }
    case WM_CHAR:
        // Moves bit 30 down to bit 0, so a repeated character passes 1 and a first one 0.
        OnVmKeyMessage(message, wParam, lParam, (lParam >> 30) & 1);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
        return OnVmPointerMessage(message, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

} // namespace

// Unlike the direct tests, the click value comes from VmWindowProc here. A full stroke of a key
// therefore gives press, "key 3" and release.
TEST(KeyInput, KeysAndPenFromTheDeviceReachTheQueuesInTheirCodes)
{
    TestDeviceRoot root;
    WNDCLASSW wc {};
    wc.lpfnWndProc = VmWindowProc;
    wc.lpszClassName = u"KeyInputDeviceWindow";
    RegisterClassW(&wc);
    // The window's top is at screen y 26 and its left edge at x 0, so a pen at 10,40 on the screen
    // is expected as 10,14 in the window.
    HWND window = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(SetForegroundWindow(window));
    SetFocus(window);
    ResetKeyInput();
    // A bit left set by an earlier run would turn a stray key-up into a click.
    g_keysDown.reset();
    ui_events::Take();
    struct Step {
        std::vector<std::string> tool;
        std::vector<std::string> events;
    };
    // The right arrow is sent down twice without an up between, so the second one must arrive as a
    // repeat, "key 2".
    const Step steps[] = {
        { { "key", "5" }, { "key 0 5 0", "key 3 5 0", "key 1 5 0" } },
        { { "key", "A" }, { "key 0 322 0", "key 3 322 0", "key 1 322 0" } },
        { { "key", "VK_RIGHT", "down" }, { "key 0 18 0" } },
        { { "key", "VK_RIGHT", "down" }, { "key 2 18 0" } },
        { { "key", "VK_RIGHT", "up" }, { "key 3 18 0", "key 1 18 0" } },
        { { "key", "VK_ESCAPE" }, { "key 0 256 0", "key 3 256 0", "key 1 256 0" } },
        { { "key", "VK_TSOFT1" }, { "key 0 21 0", "key 3 21 0", "key 1 21 0" } },
        { { "key", "VK_TSOFT2" }, { "key 0 22 0", "key 3 22 0", "key 1 22 0" } },
        { { "pen", "down", "10", "40" }, { "pen 0 0 10,14" } },
        { { "pen", "move", "20", "50" }, { "pen 3 0 20,24" } },
        { { "pen", "up", "21", "51" }, { "pen 2 0 21,25", "pen 1 0 21,25" } },
    };
    for (const Step& s : steps) {
        std::vector<std::string> argv { MIVREL_SCREEN_TOOL };
        argv.insert(argv.end(), s.tool.begin(), s.tool.end());
        // Stops the test if the tool fails, since later steps rely on the key or pen state left by
        // this one.
        ASSERT_EQ(platform::testsupport::RunCommand(argv).exitCode, 0) << s.tool[1];
        std::vector<std::string> seen;
        // Messages reach VmWindowProc only while this thread pumps them. Events are gathered
        // across rounds because one step may need several messages, and a surplus event caught in
        // the last round still fails the comparison.
        usertest::PumpUntil([&] {
            for (std::string& event : ui_events::Take())
                seen.push_back(std::move(event));
            return seen.size() >= s.events.size();
        });
        EXPECT_EQ(seen, s.events) << s.tool[0] << " " << s.tool[1];
    }
}
