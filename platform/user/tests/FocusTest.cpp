/*
 * Checks which window receives focus, activation, pen and key input, and what the handset's screen
 * geometry looks like to a program. Windows are made with probes attached; the focus tests route
 * several probes into one shared log, because the order of messages between windows is what they
 * verify. A test first brings the windows into a known state, discards what that produced, then
 * performs one change and compares the result. Pen and key tests inject input at the platform side
 * and pump messages until the last expected one has arrived.
 */
#include "ProbeWindow.h"

#include <atomic>
#include <string>

using namespace probe;
using platform::user::InjectKey;
using platform::user::InjectPen;
using platform::user::PenAction;

namespace {

using FocusTest = UserTest;

// One received message together with the name its probe was registered under. Expected entries are
// written as brace lists, so the field order matters.
struct Logged {
    std::string window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Probes that write the focus and activation messages they get into one log.
class FocusLog {
public:
    // The callback keeps its own copy of the name but refers to this log, so messages from every
    // watched probe land in one list in arrival order. Returning nullopt records the message
    // without answering it, which leaves the normal handling in place.
    void Watch(Probe& probe, std::string name)
    {
        probe.SetAnswer([this, name](HWND, UINT message, WPARAM wParam,
                            LPARAM lParam) -> std::optional<LRESULT> {
            if (message == WM_SETFOCUS || message == WM_KILLFOCUS || message == WM_ACTIVATE)
                m_log.push_back({ name, message, wParam, lParam });
            return std::nullopt;
        });
    }
    // Hands over the entries and leaves the log empty, so the next call returns just what arrived
    // in between. Called for its side effect, it drops setup noise.
    std::vector<Logged> Take() { return std::exchange(m_log, {}); }

private:
    std::vector<Logged> m_log;
};

// The sizes are asserted first because the loop indexes both lists by the same counter. A failed
// assertion leaves this helper but not the calling test.
void ExpectLog(const std::vector<Logged>& log, const std::vector<Logged>& expected)
{
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].window, expected[i].window);
        EXPECT_EQ(log[i].message, expected[i].message);
        EXPECT_EQ(log[i].wParam, expected[i].wParam);
        EXPECT_EQ(log[i].lParam, expected[i].lParam);
    }
}

// Focus messages name the other window in wParam and WM_ACTIVATE names it in lParam, hence one
// cast for each.
WPARAM W(HWND hwnd) { return reinterpret_cast<WPARAM>(hwnd); }
LPARAM L(HWND hwnd) { return reinterpret_cast<LPARAM>(hwnd); }

TEST_F(FocusTest, FocusMovesWithKillFocusThenSetFocusNamingTheOtherWindow)
{
    Probe topProbe, firstProbe, secondProbe;
    FocusLog log;
    log.Watch(topProbe, "top");
    log.Watch(firstProbe, "first");
    log.Watch(secondProbe, "second");
    HWND top = MakeWindow({ .probe = &topProbe, .style = WS_VISIBLE });
    HWND first
        = MakeWindow({ .probe = &firstProbe, .style = WS_CHILD | WS_VISIBLE, .parent = top });
    HWND second
        = MakeWindow({ .probe = &secondProbe, .style = WS_CHILD | WS_VISIBLE, .parent = top });
    EXPECT_EQ(GetFocus(), top); // activated when shown
    // Drops the activation and focus messages that showing the top window caused.
    log.Take();

    // SetFocus returns the window that had the focus before, so the two calls chain: top, then
    // first.
    EXPECT_EQ(SetFocus(first), top);
    EXPECT_EQ(SetFocus(second), first);
    ExpectLog(log.Take(),
        { { "top", WM_KILLFOCUS, W(first), 0 }, { "first", WM_SETFOCUS, W(top), 0 },
            { "first", WM_KILLFOCUS, W(second), 0 }, { "second", WM_SETFOCUS, W(first), 0 } });
    EXPECT_EQ(GetFocus(), second);
    EXPECT_EQ(platform::user::CurrentInputState().focus, second);

    // The handle is written by the keeper thread and polled here, so it is atomic. The keeper then
    // blocks on the event, because its window would disappear with the thread.
    std::atomic<HWND> foreign { nullptr };
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Thread keeper([&] {
        foreign = MakeWindow({});
        WaitForSingleObject(done, 10000);
    });
    ASSERT_TRUE(
        platform::testsupport::WaitUntil([&] { return IsWindow(foreign.load()) != FALSE; }));
    // Cleared beforehand so that the error checked below must come from this SetFocus call. The
    // refused call also has to leave the focus on second.
    SetLastError(0);
    EXPECT_EQ(SetFocus(foreign), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
    EXPECT_EQ(GetFocus(), second);
    SetEvent(done);
    keeper.Join();
    CloseHandle(done);
}

TEST_F(FocusTest, ForegroundChangesActivateBothSidesAndRestoreTheFocus)
{
    Probe aProbe, bProbe, childProbe;
    FocusLog log;
    log.Watch(aProbe, "a");
    log.Watch(bProbe, "b");
    log.Watch(childProbe, "child");
    HWND a = MakeWindow({ .probe = &aProbe, .style = WS_VISIBLE });
    HWND child = MakeWindow({ .probe = &childProbe, .style = WS_CHILD | WS_VISIBLE, .parent = a });
    HWND b = MakeWindow({ .probe = &bProbe, .style = WS_VISIBLE });
    EXPECT_EQ(GetForegroundWindow(), b);
    ASSERT_TRUE(SetForegroundWindow(a));
    // Puts the focus on a child rather than on a itself, so that coming back to a later shows
    // whether the child was remembered.
    SetFocus(child);
    log.Take();

    // the handset's hwnd | 1 form
    ASSERT_TRUE(
        SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(b) | 1)));
    // The low bit is ignored, and b appears in the messages under its plain handle. Both
    // activation messages come before the focus moves, and the focus leaves the child, not its
    // top-level parent.
    ExpectLog(log.Take(),
        { { "a", WM_ACTIVATE, WA_INACTIVE, L(b) }, { "b", WM_ACTIVATE, WA_ACTIVE, L(a) },
            { "child", WM_KILLFOCUS, W(b), 0 }, { "b", WM_SETFOCUS, W(child), 0 } });
    EXPECT_EQ(GetForegroundWindow(), b);
    EXPECT_EQ(GetActiveWindow(), b);

    ASSERT_TRUE(SetForegroundWindow(a)); // the focus goes back to where it was in a
    EXPECT_EQ(GetFocus(), child);
    // The desktop's first child is the top of the window order, so activation also raised a above
    // b.
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), a);
    ASSERT_TRUE(SetForegroundWindow(b));
    log.Take();

    // the end key sends a program to the background: the desktop comes forward
    ASSERT_TRUE(SetForegroundWindow(GetDesktopWindow()));
    EXPECT_EQ(GetForegroundWindow(), GetDesktopWindow());
    ExpectLog(log.Take(),
        { { "b", WM_ACTIVATE, WA_INACTIVE, L(GetDesktopWindow()) },
            { "b", WM_KILLFOCUS, W(GetDesktopWindow()), 0 } });
    EXPECT_EQ(GetFocus(), nullptr);
    // With the desktop in front there is no focus window, so a key has nowhere to go and the
    // injection reports failure.
    EXPECT_FALSE(InjectKey('1', true));
    ASSERT_TRUE(SetForegroundWindow(a));

    DestroyWindow(a); // the next window comes forward
    EXPECT_EQ(GetForegroundWindow(), b);
    EXPECT_EQ(GetFocus(), b);
}

TEST_F(FocusTest, PenGoesToTheWindowUnderItInClientCoordinates)
{
    Probe topProbe, childProbe, disabledProbe;
    // The top window starts at y 26, which puts the child at screen (10, 36) to (60, 86) and the
    // disabled one at (100, 126) to (150, 176).
    HWND top = MakeWindow({ .probe = &topProbe, .style = WS_VISIBLE, .rect = { 0, 26, 240, 294 } });
    HWND child = MakeWindow({ .probe = &childProbe,
        .style = WS_CHILD | WS_VISIBLE,
        .parent = top,
        .rect = { 10, 10, 60, 60 } });
    MakeWindow({ .probe = &disabledProbe,
        .style = WS_CHILD | WS_VISIBLE | WS_DISABLED,
        .parent = top,
        .rect = { 100, 100, 150, 150 } });
    EXPECT_EQ(WindowFromPoint(POINT { 20, 50 }), child);
    EXPECT_EQ(WindowFromPoint(POINT { 110, 130 }), top); // a disabled child leaves it to its parent
    EXPECT_EQ(WindowFromPoint(POINT { 20, 10 }), nullptr); // above the window: the bare desktop

    ASSERT_TRUE(InjectPen(PenAction::Down, 20, 50));
    ASSERT_TRUE(InjectPen(PenAction::Move, 200, 200)); // out of the child: it keeps the pen
    ASSERT_TRUE(InjectPen(PenAction::Up, 200, 200));
    ASSERT_TRUE(InjectPen(PenAction::Down, 110, 130));
    // The injected input is delivered while pumping. These two counts cover the last message
    // expected by each probe, so all earlier ones are in by then.
    ASSERT_TRUE(PumpUntil([&] {
        return childProbe.Count(WM_LBUTTONUP) == 1 && topProbe.Count(WM_LBUTTONDOWN) == 1;
    }));
    std::vector<Seen> pen = childProbe.Only({ WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP });
    ASSERT_EQ(pen.size(), 3u);
    EXPECT_EQ(pen[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(pen[0].wParam, MK_LBUTTON);
    // Screen (20, 50) minus the child's origin (10, 36) gives (10, 14).
    EXPECT_EQ(GET_X_LPARAM(pen[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(pen[0].lParam), 14);
    EXPECT_EQ(pen[1].wParam, MK_LBUTTON);
    // The captured move is still relative to the child, though it lies outside it: 200 - 10 = 190
    // and 200 - 36 = 164.
    EXPECT_EQ(GET_X_LPARAM(pen[1].lParam), 190);
    EXPECT_EQ(GET_Y_LPARAM(pen[1].lParam), 164);
    // On release the button no longer counts as held, so MK_LBUTTON is gone.
    EXPECT_EQ(pen[2].wParam, 0u);
    std::vector<Seen> onTop = topProbe.Only({ WM_LBUTTONDOWN });
    // The top window's origin is (0, 26), so (110, 130) becomes (110, 104).
    EXPECT_EQ(GET_X_LPARAM(onTop[0].lParam), 110);
    EXPECT_EQ(GET_Y_LPARAM(onTop[0].lParam), 104);
    EXPECT_EQ(disabledProbe.Count(WM_LBUTTONDOWN), 0);
    // Ends the second press so that the pen is not left down.
    InjectPen(PenAction::Up, 110, 130);
}

TEST_F(FocusTest, KeysGoToTheFocusWindowUnlessTheFilterTakesThem)
{
    Probe topProbe, childProbe;
    HWND top = MakeWindow({ .probe = &topProbe, .style = WS_VISIBLE });
    HWND child
        = MakeWindow({ .probe = &childProbe, .style = WS_CHILD | WS_VISIBLE, .parent = top });
    SetFocus(child);
    std::vector<WPARAM> filtered;
    // The filter sees a key before the focus window does, and returning true takes the key. It
    // claims the press of VK_F1 but not its release.
    platform::user::SetKeyFilter([&](HWND target, UINT message, WPARAM key, LPARAM) {
        EXPECT_EQ(target, child);
        filtered.push_back(key);
        return key == VK_F1 && message == WM_KEYDOWN;
    });
    ASSERT_TRUE(InjectKey(VK_F1, true));
    ASSERT_TRUE(InjectKey('7', true));
    // A held key sets the high bit of the SHORT, which makes it negative. The state already
    // follows the injection, before any message is pumped.
    EXPECT_LT(GetKeyState('7'), 0);
    ASSERT_TRUE(InjectKey('7', false));
    EXPECT_EQ(GetKeyState('7'), 0);
    InjectKey(VK_F1, false);
    // Both releases reach the child, since the filter lets key-up messages through.
    ASSERT_TRUE(PumpUntil([&] { return childProbe.Count(WM_KEYUP) == 2; }));
    EXPECT_EQ(childProbe.Count(WM_KEYDOWN), 1); // VK_F1's went to the filter
    EXPECT_EQ(childProbe.Only({ WM_KEYDOWN })[0].wParam, WPARAM { '7' });
    EXPECT_EQ(childProbe.Only({ WM_CHAR })[0].wParam, WPARAM { u'7' });
    EXPECT_EQ(topProbe.Count(WM_KEYDOWN), 0);
    // Two keys, down and up each: the filter is asked about all four, including the one it takes.
    EXPECT_EQ(filtered.size(), 4u);
    // The filter refers to locals of this test, so it must be removed before they go out of scope.
    platform::user::SetKeyFilter(nullptr);
}

TEST_F(FocusTest, WorkAreaAndScreenMetrics)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
    RECT area {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.top, 26);
    // The insets take 26 rows at the top and 26 at the bottom of 320, leaving 26 to 294.
    EXPECT_EQ(area.bottom, 320 - 26);
    // With default position and size, the window is expected to span the work area's full height.
    HWND top = CreateWindowExW(0, u"Probe", u"", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
        CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    RECT rect {};
    GetWindowRect(top, &rect);
    EXPECT_EQ(rect.top, 26);
    EXPECT_EQ(rect.bottom, 294);
    // Without insets the work area grows to the whole height of the screen, 0 to 320.
    platform::user::SetWorkAreaInsets(0, 0); // full screen
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.bottom, 320);
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_NE(wait, nullptr);
    SetCursor(wait);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(platform::user::CurrentCursorId(), 32514);
}

} // namespace
