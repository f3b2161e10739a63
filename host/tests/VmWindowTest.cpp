// The VM window in this process: its message map, the key, pen, soft-key and hot-key paths to the
// graphics port's input, the paint mode and repaint timer, the volume keys and deferred posts.
// The neighbours are the recording fakes of host/tests/fakes.
#include "host/VmWindow.h"
#include "graphics/VirtualScreen.h"
#include "host/MenuBar.h"
#include "host/MidletLifecycle.h"
#include "host/tests/TraceLines.h"
#include "host/tests/fakes/PortStubs.h"
#include "host/tests/fakes/WindowStubs.h"
#include "platform/device/Simulator.h"
#include "platform/device/Sound.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellService.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Controls.h"
#include "platform/user/Inspect.h"
#include "platform/user/User.h"
#include "platform/win/Debug.h"
#include "platform/win/Windows.h"
#include "utils/Exceptions.h"
#include "utils/TraceLog.h"
#include "wbx/src/kjava/PrivateMessages.h"
#include "wbx/src/kjava/TckMode.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace platform::testsupport;
using platform::win::CapturedDebugOutput;
using platform::win::StartDebugCapture;
using platform::win::StopDebugCapture;

namespace {

std::vector<std::string> CallsStartingWith(const std::string& prefix)
{
    return window_stubs::Recorder().CallsStartingWith(prefix);
}

std::string Hex(unsigned word)
{
    // "0x" and eight digits take ten characters and the terminator, so 16 is enough for a 32-bit
    // word.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", word);
    return text;
}

// Builds the line the fake port records for a key: KeyCall(WM_KEYDOWN, 0x35, 1, 0) gives
// "OnVmKeyMessage 256 0x00000035 0x00000001 0".
std::string KeyCall(UINT message, unsigned key, unsigned lParam, int wasDown)
{
    return "OnVmKeyMessage " + std::to_string(message) + " " + Hex(key) + " " + Hex(lParam) + " "
        + std::to_string(wasDown);
}

void Pump()
{
    // The condition already holds and the limit is zero, so nothing is waited for.
    usertest::PumpUntil([] { return true; }, std::chrono::milliseconds(0));
}

using usertest::PumpUntil;

// Gives each test a new VM window in the state of a running MIDlet. The device root is a member,
// so it exists before SetUp creates the window and is gone only after TearDown has destroyed it.
class VmWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mode is global and would otherwise carry over from a test that left it on.
        SetTckMode(0);
        ASSERT_EQ(CreateVmWindow(), 1);
        m_window = VmWnd_GetHandle();
        ASSERT_NE(m_window, nullptr);
        // A MIDlet is running; the window is where a start would have put it.
        SetVmStateForTests(VmState::Run);
        MoveWindow(m_window, 0, 0, 176, 180, FALSE);
        // Comes last, to drop the calls that creating and moving the window recorded; a test then
        // sees only its own.
        window_stubs::Reset();
    }

    void TearDown() override
    {
        DestroyWindow(m_window);
        Pump();
    }

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam)
    {
        // A send to a window of the same thread runs the window procedure before it returns, so a
        // test can check the effects at once without pumping.
        return SendMessageW(m_window, message, wParam, lParam);
    }

    TestDeviceRoot m_root;
    HWND m_window = nullptr;
};

TEST_F(VmWindow, IsCreatedHiddenAndDisabled)
{
    EXPECT_FALSE(IsWindowVisible(m_window));
    EXPECT_FALSE(IsWindowEnabled(m_window));
    EXPECT_EQ(VmWnd_Record().shellActivation.cbSize, 12u);
    // The messages that exist only to be answered.
    EXPECT_EQ(Send(WM_ACTIVATE, WA_ACTIVE, 0), 0);
    EXPECT_EQ(Send(VM_NOTIFY_APPDESTORYED, 0, 0), 0);
    EXPECT_EQ(Send(WM_ERASEBKGND, 0, 0), 0);
    // Between them, the three messages above set the pending flag exactly once.
    EXPECT_EQ(CallsStartingWith("wm_gfx_SetRepaintPending"),
        std::vector<std::string> { "wm_gfx_SetRepaintPending 1" });
    // Messages of other concerns are traced by name and go to the default procedure.
    StartDebugCapture();
    Send(WM_SETFOCUS, 0, 0);
    // Whole lines: no level tag and no function name before the text.
    EXPECT_TRUE(
        host_test::HasTraceLine(u"VmWnd_WndProc: WM_SETFOCUS(0x0007, 0x00000000, 0x00000000)"));
}

TEST_F(VmWindow, KeysReachThePortInTheFormGiven)
{
    struct Case {
        const char* what;
        VmState state;
        UINT message;
        WPARAM key;
        LPARAM lParam;
        std::vector<std::string> forwarded;
    };
    // In lParam the low 16 bits are the repeat count, bit 30 is the previous key state and bit 31
    // marks a release: 0xC0000001 is a release of a key that was down, with count 1. The order of
    // the rows matters, because the window remembers pressed keys from row to row. The release of
    // 0x35 reports 1 as its last word since the first row pressed it, while 0x36 was not pressed
    // and reports 0.
    const std::vector<Case> cases {
        { "down", VmState::Run, WM_KEYDOWN, 0x35, 0x00000001,
            { KeyCall(WM_KEYDOWN, 0x35, 0x00000001, 0) } },
        { "up after down", VmState::Run, WM_KEYUP, 0x35, LPARAM(0xC0000001),
            { KeyCall(WM_KEYUP, 0x35, 0xC0000001, 1) } },
        { "up never down", VmState::Suspend, WM_KEYUP, 0x36, LPARAM(0xC0000001),
            { KeyCall(WM_KEYUP, 0x36, 0xC0000001, 0) } },
        { "held down, repeat 3", VmState::BeforeSuspend, WM_KEYDOWN, 0x25, 0x40000003,
            { KeyCall(WM_KEYDOWN, 0x25, 0x40000003, 0) } },
        { "up with repeat 3", VmState::Run, WM_KEYUP, 0x25, LPARAM(0xC0000003), {} },
        { "up without the previous-state bit", VmState::Run, WM_KEYUP, 0x37, 0x00000001, {} },
        { "char", VmState::Run, WM_CHAR, '5', 0x40000001,
            { KeyCall(WM_CHAR, '5', 0x40000001, 1) } },
        { "no MIDlet", VmState::Stop, WM_KEYDOWN, 0x35, 0x00000001, {} },
        { "starting", VmState::BeforeRun, WM_KEYDOWN, 0x35, 0x00000001, {} },
        { "stopping", VmState::BeforeStop, WM_CHAR, '5', 0x00000001, {} },
    };
    StartDebugCapture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the recorded calls only. The window's memory of pressed keys stays, and the
        // second row depends on it.
        window_stubs::Reset();
        SetVmStateForTests(c.state);
        // The answer is 0 whether the key is forwarded or dropped, so only the recorded calls tell
        // the two apart.
        EXPECT_EQ(Send(c.message, c.key, c.lParam), 0);
        EXPECT_EQ(CallsStartingWith("OnVmKeyMessage"), c.forwarded);
    }
    EXPECT_TRUE(host_test::HasTraceLine(u"repeatCnt=3"));
    EXPECT_TRUE(
        host_test::HasTraceLine(u"VmWnd_WndProc: WM_KEYDOWN(0x0100, 0x00000035, 0x00000001)"));
}

TEST_F(VmWindow, TestHarnessModeForwardsKeysWithoutAMidlet)
{
    SetVmStateForTests(VmState::Stop);
    // This mode stands in for a running MIDlet: in state Stop with the mode off, the same key is
    // dropped.
    SetTckMode(1);
    Send(WM_KEYDOWN, 0x35, 1);
    SetTckMode(0);
    EXPECT_EQ(CallsStartingWith("OnVmKeyMessage"),
        std::vector<std::string> { KeyCall(WM_KEYDOWN, 0x35, 1, 0) });
}

TEST_F(VmWindow, EndKeyBelongsToACallAndOtherwiseSendsTheHostBack)
{
    ASSERT_TRUE(platform::device::IncomingCall().has_value());
    // The count is set by hand beside the simulated call, so the release of the key finds a call
    // to act on.
    VmWnd_Record().activeCallCount = 1;
    Send(WM_KEYDOWN, VK_F4, 1);
    // The press has its own forwarding, which is not the matter here; the list is emptied so that
    // only the release counts.
    window_stubs::Reset();
    Send(WM_KEYUP, VK_F4, LPARAM(0xC0000001));
    EXPECT_TRUE(CallsStartingWith("OnVmKeyMessage").empty());
    EXPECT_EQ(VmWnd_Record().activeCallCount, 0u);

    ASSERT_TRUE(platform::device::EndCall().has_value());
    ShowWindow(m_window, SW_SHOW);
    EnableWindow(m_window, TRUE);
    // The window must really be in front first, or the last check of this test would pass without
    // the key doing anything.
    ASSERT_TRUE(SetForegroundWindow(m_window));
    Send(WM_KEYDOWN, VK_F4, 1);
    window_stubs::Reset();
    Send(WM_KEYUP, VK_F4, LPARAM(0xC0000001));
    // With no call left the release is forwarded, and the last word is 1 because the press came
    // before it.
    EXPECT_EQ(CallsStartingWith("OnVmKeyMessage"),
        std::vector<std::string> { KeyCall(WM_KEYUP, VK_F4, 0xC0000001, 1) });
    EXPECT_NE(GetForegroundWindow(), m_window);
}

// The posts of the window to itself, with their words.
struct Post {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Post&) const = default;
};
// RecordPost has no context argument, so what it sees goes into a global that the test clears
// before use.
std::vector<Post> g_posts;
BOOL RecordPost(UINT message, WPARAM wParam, LPARAM lParam)
{
    // TRUE is what a successful post answers, so the window carries on as if the message had been
    // queued.
    g_posts.push_back({ message, wParam, lParam });
    return TRUE;
}

TEST_F(VmWindow, PowerKeyStopsTheMidletAndQuitsTheHost)
{
    g_posts.clear();
    VmWndPostObserver previous = VmWnd_SetPostObserverForTests(RecordPost);
    Send(WM_KEYDOWN, 0x81, 1);
    // The former observer is put back before the checks, so a failing check cannot leave the
    // recorder installed.
    VmWnd_SetPostObserverForTests(previous);
    // Every stop flag but "close the manager" cleared, that one and "quit the host" set.
    EXPECT_EQ(g_posts, (std::vector<Post> { { VM_CMD_STOP_MIDLET, 17, 17 } }));
    EXPECT_TRUE(CallsStartingWith("OnVmKeyMessage").empty());
}

TEST_F(VmWindow, VolumeKeysStepThroughFiveLevels)
{
    struct Case {
        DWORD before;
        WPARAM key;
        DWORD after;
    };
    // The low word is rounded to a level from 0 to 5, the key moves it by one within those ends,
    // and the result goes to both channels in steps of 0x3333. So 0x8000 is level 3: up gives 4 x
    // 0x3333 = 0xCCCC, down gives 2 x 0x3333 = 0x6666. Level 5 stays at 0xFFFF and level 0 at 0.
    const std::vector<Case> cases {
        { 0x8000, VK_F6, 0xCCCCCCCC }, // 32768 x 5 / 65535 is just above 2.5: level 3
        { 0xCCCC, VK_F6, 0xFFFFFFFF }, { 0xFFFF, VK_F6, 0xFFFFFFFF }, { 0x8000, VK_F7, 0x66666666 },
        { 0x0000, VK_F7, 0x00000000 },
        { 0x1999, VK_F6, 0x33333333 }, // just below half a level: level 0
        { 0x199A, VK_F6, 0x66666666 }, // just above: level 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_EQ(waveOutSetVolume(nullptr, c.before), MMSYSERR_NOERROR);
        window_stubs::Reset();
        Send(WM_KEYDOWN, c.key, 1);
        DWORD volume = 0;
        waveOutGetVolume(nullptr, &volume);
        EXPECT_EQ(volume, c.after);
        EXPECT_EQ(CallsStartingWith("OnVmKeyMessage").size(), 1u); // still forwarded
    }
}

TEST_F(VmWindow, PenInsideTheClientAreaOnly)
{
    RECT client {};
    GetClientRect(m_window, &client);
    ASSERT_GT(client.right, 0);
    // A client rectangle excludes its right and bottom edges. The first point inside is 0,0 and
    // the last is right - 1, bottom - 1; both must come through.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.right, 10)); // right edge is outside
    Send(WM_LBUTTONUP, 0, MAKELPARAM(5, client.bottom));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(-1, 10));
    Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right + 50, 10)); // no test for moves
    Send(WM_LBUTTONUP, 0, MAKELPARAM(client.right - 1, client.bottom - 1));
    // A pointer word holds y in its high half and x in its low half, as MAKELPARAM packs them.
    unsigned corner = (unsigned(client.bottom - 1) << 16) | unsigned(client.right - 1);
    EXPECT_EQ(CallsStartingWith("OnVmPointerMessage"),
        (std::vector<std::string> {
            "OnVmPointerMessage 513 0x00000001 0x00000000",
            "OnVmPointerMessage 512 0x00000001 " + Hex((10u << 16) | unsigned(client.right + 50)),
            "OnVmPointerMessage 514 0x00000000 " + Hex(corner),
        }));
}

TEST_F(VmWindow, SoftKeyCommandsBecomeThreeKeyEventsUnderAGuard)
{
    EXPECT_EQ(Send(WM_COMMAND, 401, 0), 0);
    EXPECT_EQ(Send(WM_COMMAND, 402, 0), 0);
    EXPECT_EQ(Send(WM_COMMAND, 403, 0), 0);
    // Commands 401 and 402 each give events 0, 1 and 3, with key 21 or 22. Command 403 is answered
    // with 0 as well but adds no event.
    EXPECT_EQ(CallsStartingWith("AmNotifyKeyEvent"),
        (std::vector<std::string> { "AmNotifyKeyEvent 0 21 0", "AmNotifyKeyEvent 1 21 0",
            "AmNotifyKeyEvent 3 21 0", "AmNotifyKeyEvent 0 22 0", "AmNotifyKeyEvent 1 22 0",
            "AmNotifyKeyEvent 3 22 0" }));
    // The cancel that the press brings does not close the game input.
    EXPECT_TRUE(VmWnd_Record().softKeyGuard);
    StartDebugCapture();
    Send(WM_CANCELMODE, 0, 0);
    EXPECT_EQ(host_test::CapturedTraceLines(),
        (std::vector<std::u16string> {
            u"VmWnd_WndProc: WM_CANCELMODE(0x001f, 0x00000000, 0x00000000)", u"OnCancelMode" }));
    StopDebugCapture();
    EXPECT_TRUE(CallsStartingWith("wm_gfx_CloseInput").empty());
    EXPECT_FALSE(VmWnd_Record().softKeyGuard);
    // The guard covers one cancel only. With it gone, the same message closes the input.
    Send(WM_CANCELMODE, 0, 0);
    EXPECT_EQ(CallsStartingWith("wm_gfx_CloseInput").size(), 1u);
    // The guard also ends by itself.
    Send(WM_COMMAND, 401, 0);
    // No cancel arrives this time, so the guard can only fall through what the message loop
    // delivers.
    EXPECT_TRUE(PumpUntil([] { return !VmWnd_Record().softKeyGuard; }, std::chrono::seconds(5)));
}

TEST_F(VmWindow, OpenTextBoxTakesCommandsHotKeysAndCommitsOnPenUp)
{
    WNDCLASSW wc {};
    // Answers 1000 plus wParam, so the result of a send proves that the message reached the text
    // box and that its answer came back: 401 gives 1401, and a hot key with wParam 0 gives 1000.
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_COMMAND || message == WM_HOTKEY)
            return 1000 + LRESULT(wParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    };
    // A class name can be registered only once while the class exists, so the fake windows of this
    // file each need a name of their own.
    wc.lpszClassName = u"FakeEdit";
    ASSERT_TRUE(RegisterClassW(&wc));
    // As a child of the VM window it is destroyed with it in TearDown.
    HWND edit = CreateWindowExW(
        0, u"FakeEdit", u"", WS_CHILD, 0, 0, 10, 10, m_window, nullptr, nullptr, nullptr);
    window_stubs::SetFocusedEdit(edit);
    VmWnd_Record().textInputMode = 1;
    EXPECT_EQ(Send(WM_COMMAND, 401, 0), 1401);
    EXPECT_EQ(Send(WM_HOTKEY, 0, MAKELPARAM(0, VK_F1)), 1000);
    Send(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_TRUE(CallsStartingWith("AmNotifyKeyEvent").empty());
    EXPECT_TRUE(CallsStartingWith("OnVmKeyMessage").empty());
    // The pen release still reaches the port while the text box is open, unlike the command and
    // the hot key.
    EXPECT_EQ(CallsStartingWith("OnVmPointerMessage").size(), 1u);
    // Without a text box the same words are the MIDlet's.
    VmWnd_Record().textInputMode = 0;
    EXPECT_EQ(Send(WM_COMMAND, 401, 0), 0);
    EXPECT_EQ(CallsStartingWith("AmNotifyKeyEvent").size(), 3u);
}

TEST_F(VmWindow, HotKeysBecomeKeyDownAndUpWhileRunning)
{
    // The high word of lParam is the key and the low word holds the modifiers; MOD_KEYUP there
    // turns the hot key into a release.
    Send(WM_HOTKEY, 0, MAKELPARAM(0, VK_TBACK));
    Send(WM_HOTKEY, 0, MAKELPARAM(MOD_KEYUP, VK_TBACK));
    SetVmStateForTests(VmState::Suspend);
    Send(WM_HOTKEY, 0, MAKELPARAM(0, VK_TBACK));
    // The third hot key, sent while suspended, is missing, although a plain key release is
    // forwarded in that state. The release reports 0 as its last word even after the press.
    EXPECT_EQ(CallsStartingWith("OnVmKeyMessage"),
        (std::vector<std::string> {
            KeyCall(WM_KEYDOWN, VK_TBACK, 0, 0), KeyCall(WM_KEYUP, VK_TBACK, 0, 0) }));
}

TEST_F(VmWindow, PortMessagesOfTextInputScrollBarAndDialogs)
{
    // With this message an lParam of 1 or 2 is a text input request, answered with 0. The third
    // send passes both its words on to the creation of a scroll bar and is answered with 1.
    EXPECT_EQ(Send(MAIN_EVENT_GUI, 0x1234, 1), 0);
    EXPECT_EQ(Send(MAIN_EVENT_GUI, 0x1234, 2), 0);
    EXPECT_EQ(Send(MAIN_EVENT_GUI, 4, 0x77), 1);
    EXPECT_EQ(window_stubs::Recorder().Calls(),
        (std::vector<std::string> { "OnTextInputLaunchInputMethod 0x00001234",
            "OnTextInputCancelInputMethod", "OnTextInputCancelInputMethod",
            "OnGuiCreateScrollBar 1201 0x00000004 0x00000077" }));
    // Losing the focus to another program suspends a running MIDlet.
    EXPECT_EQ(Send(MAIN_EVENT_TEXT_INPUT, 1, 0), 1);
    // The message answers with its own wParam; kind 1 posts nothing and kind 2 posts a single
    // suspend.
    EXPECT_TRUE(port_stubs::WindowPosts().empty());
    EXPECT_EQ(Send(MAIN_EVENT_TEXT_INPUT, 2, 0), 2);
    EXPECT_EQ(port_stubs::WindowPosts(), std::vector<UINT> { VM_CMD_SUSPEND_MIDLET });
    EXPECT_EQ(Send(WM_SET_MODAL_DIALOG, 0x55, 0), 0);
    // No window stands behind 0x55: the test only compares the stored handle.
    EXPECT_EQ(VmWnd_Record().modalDialog, reinterpret_cast<HWND>(0x55));

    // The window's scroll messages belong to the native scroll bar.
    static std::vector<std::pair<WPARAM, LPARAM>> s_scrolls;
    s_scrolls.clear();
    WNDCLASSW wc {};
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_VSCROLL)
            s_scrolls.push_back({ wParam, lParam });
        return DefWindowProcW(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = u"FakeScrollBar";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND scrollBar = CreateWindowExW(
        0, u"FakeScrollBar", u"", WS_CHILD, 0, 0, 10, 10, m_window, nullptr, nullptr, nullptr);
    window_stubs::SetScrollBar(scrollBar);
    EXPECT_EQ(Send(WM_VSCROLL, SB_LINEDOWN, 9), 0);
    EXPECT_EQ(s_scrolls, (std::vector<std::pair<WPARAM, LPARAM>> { { SB_LINEDOWN, 9 } }));
}

TEST_F(VmWindow, PaintModeFollowsFocusStateChildrenAndRotation)
{
    // A reference to the window's own record, so the assignments below change what the window
    // sees.
    VmWindowRecord& record = VmWnd_Record();
    record.focused = false;
    SetVmStateForTests(VmState::Stop);
    // With no MIDlet the focus decides: mode 1 without it, mode 0 with it.
    EXPECT_EQ(VmWnd_GetPaintMode(), 1);
    record.focused = true;
    EXPECT_EQ(VmWnd_GetPaintMode(), 0);
    SetVmStateForTests(VmState::BeforeStop);
    EXPECT_EQ(VmWnd_GetPaintMode(), 0);
    SetTckMode(1);
    // The harness mode gives 2 even while stopping, where the mode was 0 a moment before.
    EXPECT_EQ(VmWnd_GetPaintMode(), 2);
    SetTckMode(0);
    SetVmStateForTests(VmState::Run);
    EXPECT_EQ(VmWnd_GetPaintMode(), 2);
    record.rotationRestartPending = true;
    EXPECT_EQ(VmWnd_GetPaintMode(), 1);
    record.rotationRestartPending = false;
    // Starting: a turn of the screen is not yet a rotation restart.
    SetVmStateForTests(VmState::BeforeRun);
    ASSERT_TRUE(platform::device::RotateScreen(90));
    EXPECT_EQ(VmWnd_GetPaintMode(), 1);
    // Turned back before the next state is set, so that the checks after it start from an upright
    // screen.
    ASSERT_TRUE(platform::device::RotateScreen(0));
    SetVmStateForTests(VmState::Run);
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PortChild";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND child = CreateWindowExW(
        0, u"PortChild", u"", WS_CHILD, 0, 0, 10, 10, m_window, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // A child window alone takes the mode from 2 to 1, and destroying it brings 2 back.
    EXPECT_EQ(VmWnd_GetPaintMode(), 1);
    DestroyWindow(child);
    EXPECT_EQ(VmWnd_GetPaintMode(), 2);

    // The screen flush copies in that mode; stopping shows the last frame until a rotation
    // restart asks for a clean screen.
    uint16_t pixels[4] {};
    // Copied in mode 2, since the MIDlet runs. The recorded line gives the mode, the size of the
    // source, then the position and size of the part: "2 2x2 0,1 2x1" is the lower row.
    VmWnd_PaintScreen(pixels, 2, 2, 0, 1, 2, 1);
    SetVmStateForTests(VmState::BeforeStop);
    // VmWnd_GetPaintMode answers 0 in this state, yet the flush still copies, in mode 1. With the
    // restart pending, the call after this one copies nothing, so two lines are recorded for three
    // calls.
    VmWnd_PaintScreen(pixels, 2, 2, 0, 0, 2, 2);
    record.rotationRestartPending = true;
    VmWnd_PaintScreen(pixels, 2, 2, 0, 0, 2, 2);
    EXPECT_EQ(CallsStartingWith("wm_gfx_BlitRect"),
        (std::vector<std::string> {
            "wm_gfx_BlitRect 2 2x2 0,1 2x1", "wm_gfx_BlitRect 1 2x2 0,0 2x2" }));
}

TEST_F(VmWindow, RepaintTimerCountsFramesAndAsksForARepaintAfterSeventeenIdleTicks)
{
    // Focus and a running MIDlet give paint mode 2, which the paints counted below must show.
    VmWnd_Record().focused = true;
    VmWnd_SetRepaintTimer(1);
    EXPECT_NE(VmWnd_Record().repaintTimerId, 0u);
    EXPECT_EQ(CallsStartingWith("wm_gfx_SetRepaintPending").size(), 1u);
    ASSERT_TRUE(PumpUntil([] { return VmWnd_FrameCounter() >= 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(CallsStartingWith("wm_gfx_Paint 2").size() >= 2, true);
    // While the countdown stands at 0, ticks paint but ask for no repaint event.
    EXPECT_TRUE(CallsStartingWith("AmPostRepaintScreenEvent").empty());
    // The flush found no new frame: the countdown runs.
    int32_t frames = VmWnd_FrameCounter();
    // Writing 1 through the returned reference starts the countdown; it reads 0 again when it is
    // over.
    VmWnd_DeferredFlushCountdown() = 1;
    ASSERT_TRUE(
        PumpUntil([] { return VmWnd_DeferredFlushCountdown() == 0; }, std::chrono::seconds(20)));
    // Only a lower bound, as further ticks may pass before the count is read. The repaint event,
    // though, must have been posted exactly once.
    EXPECT_GE(VmWnd_FrameCounter() - frames, kDeferredFlushTicks);
    EXPECT_EQ(CallsStartingWith("AmPostRepaintScreenEvent").size(), 1u);
    VmWnd_SetRepaintTimer(0);
    EXPECT_EQ(VmWnd_Record().repaintTimerId, 0u);
}

TEST_F(VmWindow, DeferredPostFollowsTheHandlerOfItsTrigger)
{
    static HWND s_window;
    static bool s_queuedDuringHandler;
    s_window = m_window;
    // Starts as true, so the check after the send also fails if the handler does not run at all.
    s_queuedDuringHandler = true;
    VmWnd_AddMessageHandler(VM_NOTIFY_START_MIDLET, [](UINT, WPARAM, LPARAM) -> LRESULT {
        MSG msg;
        // Looks at the queue without removing anything, so the post would still be there for the
        // checks below.
        s_queuedDuringHandler = PeekMessageW(
            &msg, s_window, VM_CMD_SUSPEND_MIDLET, VM_CMD_SUSPEND_MIDLET, PM_NOREMOVE);
        return 0;
    });
    // The answers 1 and 2 show that posts for different triggers wait side by side.
    EXPECT_EQ(
        DeferPostAfter(VM_NOTIFY_START_MIDLET, { 0, m_window, VM_CMD_SUSPEND_MIDLET, 1, 2 }), 1);
    EXPECT_EQ(
        DeferPostAfter(VM_NOTIFY_RESUME_MIDLET, { 0, m_window, VM_CMD_STOP_MIDLET, 3, 4 }), 2);
    Send(VM_NOTIFY_START_MIDLET, 0, 0);
    EXPECT_FALSE(s_queuedDuringHandler);
    MSG msg;
    // The send has returned, so the post must be in the window's queue by now, with its words
    // intact. The empty second look proves that the other trigger's post was not released too.
    ASSERT_TRUE(PeekMessageW(&msg, m_window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, VM_CMD_SUSPEND_MIDLET);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
    EXPECT_FALSE(PeekMessageW(&msg, m_window, 0, 0, PM_REMOVE));
    DeferredPost left;
    // Taking the remaining entry hands it over and removes it, which is why the second take
    // answers 0.
    EXPECT_EQ(TakeDeferredPost(VM_NOTIFY_RESUME_MIDLET, &left), 1);
    EXPECT_EQ(left.message, VM_CMD_STOP_MIDLET);
    EXPECT_EQ(TakeDeferredPost(VM_NOTIFY_RESUME_MIDLET, &left), 0);
}

TEST_F(VmWindow, MediaCallsComeFirstAndToneMessagesGoToTheSequencer)
{
    window_stubs::SetMediaAnswer(VM_VuskAppWnd_WM_RmiCmd, 7);
    // Waits on the very message that the media side answers, to show that such a message ends
    // before the deferred posts are looked at.
    DeferPostAfter(VM_VuskAppWnd_WM_RmiCmd, { 0, m_window, VM_CMD_SUSPEND_MIDLET, 0, 0 });
    StartDebugCapture();
    EXPECT_EQ(Send(VM_VuskAppWnd_WM_RmiCmd, 1, 2), 7);
    EXPECT_EQ(Send(TONESEQ_TIMEOUT_EVENT, 3, 4), 0);
    std::u16string trace = CapturedDebugOutput();
    EXPECT_EQ(trace.find(u"VM_VuskAppWnd_WM_RmiCmd"), std::u16string::npos);
    // 0x04ba is 1210, the number in the recorded sequencer call, so the tone message is both
    // traced and passed on.
    EXPECT_NE(trace.find(u"(0x04ba, 0x00000003, 0x00000004)"), std::u16string::npos);
    DeferredPost kept;
    EXPECT_EQ(TakeDeferredPost(VM_VuskAppWnd_WM_RmiCmd, &kept), 1); // not taken by a media call
    EXPECT_EQ(CallsStartingWith("ToneSeq"),
        std::vector<std::string> { "ToneSeq_OnWindowMessage 1210 0x00000003 0x00000004" });
}

// The handset's 240x320 screen under its running shell: the task bar's strip of 26 pixels on top,
// the menu bar's 26 at the bottom.
TEST_F(VmWindow, FullScreenFillsTheWorkAreaAboveTheMenuBar)
{
    // The expected edges are fixed numbers, so the screen size is checked before anything else.
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
    // The shell has to run before the window is shown, since its bars limit the work area. What
    // remains is 320 - 26 - 26 = 268 rows, from 26 to 294.
    ASSERT_TRUE(platform::shell::StartShell());
    VmWnd_ShowFullScreen();
    RECT rect {};
    GetWindowRect(m_window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 26);
    EXPECT_EQ(rect.right, 240);
    EXPECT_EQ(rect.bottom, 320 - 26);
    RECT bar {};
    GetWindowRect(MenuBar_GetHandle(), &bar);
    EXPECT_EQ(bar.top, 320 - 26);
    EXPECT_EQ(bar.bottom, 320);
    EXPECT_TRUE(IsWindowVisible(m_window));
    EXPECT_TRUE(IsWindowVisible(MenuBar_GetHandle()));
    EXPECT_EQ(GetForegroundWindow(), m_window);
    EXPECT_EQ(CallsStartingWith("wm_gfx_Create").size(), 1u);
    // The shell would otherwise keep running after this test.
    platform::shell::StopShell();
}

// WM_PAINT copies the screen in the paint mode (none in mode 0), validates the window and is
// never traced.
TEST_F(VmWindow, PaintCopiesTheScreenInThePaintModeAndValidates)
{
    struct Case {
        VmState state;
        bool focused;
        bool rotationRestart;
        std::vector<std::string> paints;
    } cases[] = {
        { VmState::Run, true, false, { "wm_gfx_Paint 2" } },
        { VmState::Stop, false, false, { "wm_gfx_Paint 1" } },
        { VmState::Stop, true, false, {} },
        { VmState::BeforeStop, true, false, { "wm_gfx_Paint 1" } }, // the last frame stays
        { VmState::BeforeStop, true, true, {} },
    };
    for (const Case& c : cases) {
        // Packs the row into one number for the failure text: the state times ten, plus 1 if
        // focused.
        SCOPED_TRACE(static_cast<int>(c.state) * 10 + c.focused);
        VmWindowRecord& record = VmWnd_Record();
        SetVmStateForTests(c.state);
        record.focused = c.focused;
        record.rotationRestartPending = c.rotationRestart;
        window_stubs::Reset();
        StartDebugCapture();
        ShowWindow(m_window, SW_SHOW);
        InvalidateRect(m_window, nullptr, FALSE);
        // UpdateWindow sends the paint directly instead of leaving it to the message loop, so the
        // calls can be compared on the next line.
        UpdateWindow(m_window);
        EXPECT_EQ(CallsStartingWith("wm_gfx_Paint"), c.paints);
        RECT left {};
        // Holds for the rows that copy nothing too. An area left invalid would bring the paint
        // message again and again.
        EXPECT_FALSE(GetUpdateRect(m_window, &left, FALSE));
        EXPECT_EQ(CapturedDebugOutput().find(u"WM_PAINT"), std::u16string::npos);
        StopDebugCapture();
    }
}

// A paint of part of the window (a child window moved off it) copies only that part: a flush
// that was waiting for the whole screen stays pending for the next tick.
TEST_F(VmWindow, APaintOfPartOfTheWindowLeavesAWaitingFlushPending)
{
    struct Case {
        bool pendingBefore;
        bool whole;
        // A waiting flush survives a partial paint and is settled by a whole one; a partial paint
        // does not create one where none waited.
        int pendingAfter;
    } cases[] = { { true, false, 1 }, { true, true, 0 }, { false, false, 0 } };
    SetVmStateForTests(VmState::Run);
    VmWnd_Record().focused = true;
    ShowWindow(m_window, SW_SHOW);
    // Uses up the paint that showing the window causes, so that each round below has only the area
    // it invalidates itself.
    UpdateWindow(m_window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pendingBefore * 10 + c.whole);
        wm_gfx_SetRepaintPending(c.pendingBefore);
        RECT part { 0, 0, 40, 40 };
        InvalidateRect(m_window, c.whole ? nullptr : &part, TRUE);
        UpdateWindow(m_window);
        EXPECT_EQ(wm_gfx_IsRepaintPending(), c.pendingAfter);
    }
}

// What a handler throws here, by kind (1, 2, 3: the map's context is never 0).
[[noreturn]] void ThrowKind(uintptr_t kind)
{
    if (kind == 1)
        throw IOException(u"denied", 5);
    if (kind == 2)
        throw CppException(u"torn");
    throw std::runtime_error("boom");
}

// No return is needed after the call, because ThrowKind is declared not to return.
LRESULT ThrowingHandler(uintptr_t kind, UINT, WPARAM, LPARAM) { ThrowKind(kind); }

size_t Occurrences(const std::u16string& text, const std::u16string& line)
{
    size_t count = 0;
    // Searches on from one character after the last hit, so overlapping matches would count as
    // well.
    for (size_t at = text.find(line); at != std::u16string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

TEST_F(VmWindow, AHandlerThatThrowsIsTracedOnceAndTheWindowGoesOn)
{
    constexpr UINT kFailing = WM_APP + 40;
    // The first line shows a number instead of the text: -2147024891 is 0x80070005, the HRESULT
    // form of Windows error 5 given to IOException. The other two kinds are traced by type and
    // text.
    const std::u16string lines[] = {
        u"[ERROR][VmWnd_WndProc]caught -2147024891\n",
        u"[ERROR][VmWnd_WndProc]caught CppException(torn)\n",
        u"[ERROR][VmWnd_WndProc]caught std::runtime_error(boom)\n",
    };
    for (uintptr_t kind = 1; kind <= 3; ++kind) {
        SCOPED_TRACE(kind);
        // The context value reaches ThrowingHandler as its first argument and chooses what is
        // thrown.
        VmWnd_Record().map.SetWithContext(kFailing, ThrowingHandler, kind);
        StartDebugCapture();
        // sent: answered as the default would; posted: the loop carries on past it
        EXPECT_EQ(Send(kFailing, 0, 0), 0);
        PostMessageW(m_window, kFailing, 0, 0);
        // Posted messages come out in order, so once this one's trace appears the failing message
        // before it has been handled, and the loop has outlived the exception.
        PostMessageW(m_window, WM_SETFOCUS, 0, 0);
        ASSERT_TRUE(PumpUntil(
            [] { return CapturedDebugOutput().find(u"WM_SETFOCUS") != std::u16string::npos; }));
        // One line for the sent message and one for the posted one; a throw traced twice would
        // make the count larger.
        EXPECT_EQ(Occurrences(CapturedDebugOutput(), lines[kind - 1]), 2u);
        StopDebugCapture();
    }
    // After the three kinds of exception the window still exists and answers an ordinary message.
    EXPECT_TRUE(IsWindow(m_window));
    EXPECT_EQ(Send(VM_NOTIFY_APPDESTORYED, 0, 0), 0);
}

} // namespace
