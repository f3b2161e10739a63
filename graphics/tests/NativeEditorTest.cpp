// The native scroll bar and the native text editor with two real threads: the test's thread is
// the VM thread (the toolkit started on the real port), a second thread owns a stand-in of the
// VM window that answers MAIN_EVENT_GUI as the host's does and owns every native control.
#include "graphics/DateEditor.h"
#include "graphics/GUIToolKitPortTable.h"
#include "graphics/NativeControls.h"
#include "graphics/NativeScrollBar.h"
#include "graphics/NativeScrollBarControl.h"
#include "graphics/NativeTextEditor.h"
#include "graphics/Qgur.h"
#include "graphics/QmFont.h"
#include "graphics/TextBox.h"
#include "graphics/VirtualScreen.h"
#include "platform/gdi/Fonts.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Controls.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginDateField.h"
#include "toolkit/QginEvent.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextBox.h"
#include "toolkit/QginTextInput.h"
#include "vmservices/tests/ServicesCore.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Written by the window's thread and read by the test's thread; SetUp waits for it to become
// non-null before going on.
std::atomic<HWND> g_vm { nullptr };
// The scroll bar's clock in milliseconds. It moves only when a test moves it, so step timing can
// be checked without waiting.
std::atomic<DWORD> g_tick { 1000 };
// Copies of the toolkit's events in order of arrival. Tests clear it just before the action whose
// events they check.
std::vector<QginGUIEvent> g_events;
// What the VM window and its menu bar heard.
struct Heard {
    std::vector<WPARAM> textInputModes;
    std::vector<WPARAM> keyUps;
    // Pairs of soft key and command in the order they were set; the latest pair for a key is the
    // one in force.
    std::vector<std::pair<int, int32_t>> softKeys;
    std::vector<int32_t> locks;
    std::vector<std::pair<UINT, int>> backKey;
};
Heard g_heard;
// Runs the function on the VM window's thread (lParam: a std::function<void()>*).
constexpr UINT kRunOnWindowThread = WM_APP + 7;

// Runs on the window's thread, so the native controls created in here belong to that thread and
// get their messages from its pump.
LRESULT VmProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MAIN_EVENT_GUI:
        if (lParam == 1)
            OnTextInputLaunchInputMethod(wParam);
        else if (wParam != 4)
            OnTextInputCancelInputMethod();
        // For the scroll bar the creation's result goes back to the sender as the message's
        // answer; launching and cancelling the input method answer 0.
        return wParam == 4 ? OnGuiCreateScrollBar(window, message, 4, lParam) : 0;
    case MAIN_EVENT_TEXT_INPUT:
        g_heard.textInputModes.push_back(wParam);
        return LRESULT(wParam);
    case WM_KEYUP:
        g_heard.keyUps.push_back(wParam);
        return 0;
    case kRunOnWindowThread:
        (*reinterpret_cast<std::function<void()>*>(lParam))();
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Keeps a copy, since only a pointer to the event is handed in, and then answers the event through
// the toolkit.
int32_t Sink(int32_t response, const QginGUIEvent* event)
{
    g_events.push_back(*event);
    QginGUIEventRespond(response, event);
    return 1;
}

// The VM window's thread, pumping until the fixture ends.
class Editors : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::gdi::SetFontBackendForTests(platform::gdi::FontBackend::Bitmap);
        m_core.emplace();
        ASSERT_TRUE(m_core->Started());
        kjava_gfx_init();
        // The screen's size is read once the graphics have started, because the font and
        // alpha-blending setup below both take it.
        const QmVideoProperty screen = QmVideoGetPropertyRecord();
        KJFimplFont_Init(screen.width, screen.height);
        KJFimplAlphaBlend_Init(screen.width, screen.height);
        initialize_qm_font();
        // The window is created, pumped and destroyed in this one thread, as a window belongs to
        // the thread that made it. The pump ends when TearDown sets m_stop, or after 60 seconds at
        // the latest.
        m_window.emplace([this] {
            WNDCLASSW wc {};
            wc.lpfnWndProc = VmProc;
            wc.lpszClassName = u"EditorTestVmWindow";
            RegisterClassW(&wc);
            g_vm = CreateWindowExW(0, u"EditorTestVmWindow", u"", WS_VISIBLE, 0, 26, 240, 268,
                nullptr, nullptr, nullptr, nullptr);
            usertest::PumpUntil([this] { return m_stop.load(); }, std::chrono::seconds(60));
            DestroyWindow(g_vm);
        });
        // The thread starts in its own time. The host link and the toolkit below rely on a window
        // that already exists.
        ASSERT_TRUE(usertest::PumpUntil([] { return g_vm.load() != nullptr; }));
        g_heard = Heard {};
        // Stands in for the host's window and menu bar: it hands out the VM window, writes soft
        // keys, locks and back-key changes into g_heard, and answers which command a soft key
        // carries.
        NativeControlsSetHostLink(NativeControlsHostLink { [] { return g_vm.load(); },
            [](int softKey, int32_t command, const char16_t*) {
                g_heard.softKeys.emplace_back(softKey, command);
                return softKey;
            },
            [](int32_t lock) { g_heard.locks.push_back(lock); }, [](UINT, int) {},
            [](UINT key, int on) { g_heard.backKey.emplace_back(key, on); },
            [](UINT key) -> int32_t {
                const int softKey = key == VK_F1 ? 401 : 402;
                // Searches from the newest entry, so a soft key set twice yields its latest
                // command: after { 402, 402 } and { 402, 111 } the right key gives 111. A key that
                // was never set gives -1.
                for (auto it = g_heard.softKeys.rbegin(); it != g_heard.softKeys.rend(); ++it)
                    if (it->first == softKey)
                        return it->second;
                return -1;
            } });
        ASSERT_EQ(QginInitialize(0, nullptr, QmGetGUIToolKitPortTable()), 0);
        QginGUIEventSetHandler(Sink);
        g_events.clear();
        g_tick = 1000;
        ScrollBarSetClockForTests([] { return g_tick.load(); });
    }
    // The toolkit is finished first, while the window's thread still pumps and can answer for its
    // controls. Then that thread is stopped, and the graphics parts go in the reverse of their
    // starting order.
    void TearDown() override
    {
        QginFinalize();
        m_stop = true;
        m_window.reset();
        // Without this the next SetUp would take the old handle for its new window and stop
        // waiting at once.
        g_vm = nullptr;
        finalize_qm_font();
        KJFimplAlphaBlend_Fin();
        KJFimplFont_Fin();
        kjava_gfx_fin();
        m_core.reset();
        platform::gdi::SetFontBackendForTests(std::nullopt);
    }

    platform::testsupport::TestDeviceRoot m_root;
    std::optional<services_core::ServicesCore> m_core;
    // Set by the test's thread in TearDown and polled by the window's thread as the end of its
    // pump.
    std::atomic<bool> m_stop { false };
    std::optional<usertest::Thread> m_window;
};

// The toolkit keeps a component's native window as an integer; this turns it back into a window
// handle.
HWND Control(int32_t component)
{
    return reinterpret_cast<HWND>(
        static_cast<std::uintptr_t>(QginComponentGetNativePeer(component)));
}

// Steps the control as the user would, a tick of 100 ms apart unless given.
void Scroll(HWND control, WORD code, WORD thumb = 0, DWORD ms = 100)
{
    // The clock moves before the message, because the control drops a step that follows the last
    // one too soon.
    g_tick += ms;
    // Sending to the other thread's window waits for the answer, so the new value and its events
    // can be checked right after the call.
    SendMessageW(control, WM_VSCROLL, MAKEWPARAM(code, thumb), 0);
}

TEST_F(Editors, TheScrollBarsControlFollowsTheComponentAndItsScrollingPostsTheValue)
{
    const int32_t bar = QginScrollBarCreate(257);
    ASSERT_NE(bar, -1);
    HWND control = Control(bar);
    ASSERT_TRUE(IsWindow(control));
    EXPECT_EQ(ScrollBarComponentOf(control), bar);
    // The control exists from the component's creation but stays hidden until the component is
    // shown and painted.
    EXPECT_FALSE(IsWindowVisible(control));
    QginScrollBarSetMaxValue(bar, 100);
    QginScrollBarSetPageSize(bar, 10);
    QginComponentShow(bar, QginGetGraphics());
    QginComponentPaint(bar, QginGetGraphics());
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_EQ(ScrollBarGetHandle(), control);

    g_events.clear();
    Scroll(control, SB_LINEDOWN);
    // One line step moves the value by 12, and the event carries the new value in param1.
    EXPECT_EQ(QginScrollBarGetValue(bar), 12);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].id, QG_GUI_EVT_VALUE_CHANGED);
    EXPECT_EQ(g_events[0].param1, 12);
    EXPECT_EQ(g_events[0].param2, 0);
    // 30 ms later: the same step is dropped
    Scroll(control, SB_LINEDOWN, 0, 30);
    EXPECT_EQ(QginScrollBarGetValue(bar), 12);
    Scroll(control, SB_LINEUP);
    Scroll(control, SB_LINEUP);
    // The first step up goes from 12 back to 0, and the second must not go below the minimum.
    EXPECT_EQ(QginScrollBarGetValue(bar), 0);
    QginScrollBarSetValue(bar, 85);
    Scroll(control, SB_PAGEDOWN);
    // The highest value is the maximum less the page, 100 - 10 = 90, so a page down from 85 stops
    // there. Dragging the thumb to 95 is cut to 90 as well.
    EXPECT_EQ(QginScrollBarGetValue(bar), 90);
    QginScrollBarSetValue(bar, 0);
    Scroll(control, SB_THUMBTRACK, 95);
    EXPECT_EQ(QginScrollBarGetValue(bar), 90);
    // no change of the toolkit's value, no event
    g_events.clear();
    // The value is already 90, so this page down changes nothing.
    Scroll(control, SB_PAGEDOWN);
    EXPECT_TRUE(g_events.empty());

    // inside a container the container is asked to repaint
    const int32_t owner = QginScrollBarCreate(257);
    QginComponentSetParent(bar, owner);
    // The value does change here, yet the single event is a repaint request for the parent and not
    // a value change of the bar.
    Scroll(control, SB_LINEUP);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].id, QG_GUI_EVT_REPAINT_COMPONENT);
    EXPECT_EQ(g_events[0].component, owner);

    // hidden on the hide event, and destroyed by its own thread on deletion
    QginComponentHide(bar);
    EXPECT_FALSE(IsWindowVisible(control));
    QginScrollBarDelete(bar);
    EXPECT_FALSE(IsWindow(control));
    // The handle is dead by now; looking it up must give -1 and not a stale component.
    EXPECT_EQ(ScrollBarComponentOf(control), -1);
    QginScrollBarDelete(owner);
    // Each bar has an entry of its own, so the map is empty only after the owner is deleted too.
    EXPECT_EQ(ScrollBarMapCount(), 0);
}

// Maximum less page is 5 - 10 = -5 here. The upper end must not fall below the minimum of 0, so a
// step down changes nothing and posts nothing.
TEST_F(Editors, APageLargerThanTheRangeKeepsTheValueAtTheMinimum)
{
    const int32_t bar = QginScrollBarCreate(257);
    QginScrollBarSetMaxValue(bar, 5);
    QginScrollBarSetPageSize(bar, 10);
    g_events.clear();
    Scroll(Control(bar), SB_LINEDOWN);
    EXPECT_EQ(QginScrollBarGetValue(bar), 0);
    EXPECT_TRUE(g_events.empty());
    QginScrollBarDelete(bar);
}

// Copies the characters by their length while the string is locked; the pointer is not used after
// the unlock.
std::u16string ToolkitText(int32_t input)
{
    const int32_t string = QginTextInputGetText(input);
    const char16_t* chars = QginStringLockChars(string);
    std::u16string text(chars, std::size_t(QginStringGetLength(string)));
    QginStringUnlockChars(string);
    return text;
}

// Reads at most 255 characters and the terminator, which is ample for the short texts used here.
std::u16string EditText(HWND edit)
{
    char16_t text[256] {};
    GetWindowTextW(edit, text, 256);
    return text;
}

// The tests pass 266 for a field inside a form and 265 otherwise. The maximum size is set before
// the text, and the caller deletes the box.
int32_t TextBox(int32_t appType, const std::u16string& text, int32_t maxSize)
{
    const int32_t box = QginTextBoxCreate(appType);
    QginTextInputSetMaxSize(box, maxSize);
    QginTextInputSetText(box, text.data(), int32_t(text.size()));
    QginComponentSetLocation(box, 10, 20);
    QginComponentSetSize(box, 200, 20);
    return box;
}

// Sends the characters alone, without key presses or releases. Each one is handled before the next
// is sent, and a backspace goes the same way as '\b'.
void Type(HWND edit, const std::u16string& keys)
{
    for (char16_t c : keys)
        SendMessageW(edit, WM_CHAR, c, 1);
}

TEST_F(Editors, TheEditorOpensWithCrLfAndCommitsLfBack)
{
    const int32_t box = TextBox(265, u"a\nb", 10);
    QgurTextInputLaunchInputMethod(box);
    HWND edit = TextInputGetCurrentEdit();
    ASSERT_TRUE(IsWindow(edit));
    EXPECT_EQ(TextInputGetCurrent(), box);
    EXPECT_EQ(EditText(edit), u"a\r\nb");
    // The toolkit's limit is 10, but the one line break takes two characters in the edit, so its
    // limit is 10 + 1 = 11.
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 11);
    EXPECT_NE(GetWindowLongW(edit, GWL_STYLE) & ES_MULTILINE, 0);
    Type(edit, u"c");
    g_events.clear();
    // Cancelling is what commits: the edit's text goes back to the toolkit with plain LF breaks,
    // and the edit window is destroyed.
    QgurTextInputCancelInputMethod(box);
    EXPECT_EQ(ToolkitText(box), u"a\nbc");
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(TextInputGetCurrent(), -1);
    bool posted = false;
    // Other events may arrive as well, so the loop only asks whether a value change for this box
    // is among them.
    for (const QginGUIEvent& e : g_events)
        posted |= e.id == QG_GUI_EVT_VALUE_CHANGED && e.component == box;
    EXPECT_TRUE(posted);
    QginTextBoxDelete(box);
}

// Each case gets a fresh, empty box whose limits are set before the editor opens. The kept text is
// read from the toolkit after the commit, so both the filtering and the way back are covered.
TEST_F(Editors, TypedCharactersKeepTheConstraintsTheLimitAndTheCapitalMode)
{
    struct Case {
        int32_t constraints;
        int32_t capital;
        int32_t maxSize;
        std::u16string typed;
        std::u16string kept;
    };
    // Capital mode 1 raises the first letter of each word and mode 2 that of each sentence; 0
    // leaves the text as typed. In the phone case "+1-2#" loses only its minus sign and becomes
    // "+12#".
    const Case cases[] = {
        { 2, 0, 10, u"1-2a", u"1-2" }, // NUMERIC: the minus sign anywhere
        { 3, 0, 10, u"+1-2#", u"+12#" }, // PHONENUMBER refuses it
        { 5, 0, 10, u"01.5", u"0.5" }, // DECIMAL: 0 then 1 refused, the point taken
        { 5, 0, 10, u"-01", u"-01" },
        { 0, 0, 3, u"abcd\b", u"ab" }, // the fourth is dropped, backspace still works
        { 0, 2, 20, u"hi. there", u"Hi. There" },
        { 0, 1, 20, u"one two", u"One Two" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        const int32_t box = TextBox(265, u"", c.maxSize);
        QginTextInputSetConstraints(box, c.constraints);
        QginTextInputSetCapitalMode(box, c.capital);
        QgurTextInputLaunchInputMethod(box);
        Type(TextInputGetCurrentEdit(), c.typed);
        QgurTextInputCancelInputMethod(box);
        EXPECT_EQ(ToolkitText(box), c.kept);
        QginTextBoxDelete(box);
    }
}

TEST_F(Editors, LineBreaksReadALoneCrAsLfWithoutLosingTheNextCharacter)
{
    EXPECT_EQ(FromEditLineBreaks(u"a\r\nb"), u"a\nb");
    EXPECT_EQ(FromEditLineBreaks(u"a\rb"), u"a\nb");
    // A CR as the very last character has nothing after it to look at and must still become one
    // LF.
    EXPECT_EQ(FromEditLineBreaks(u"ab\r"), u"ab\n");
    EXPECT_EQ(ToEditLineBreaks(u"\na\n"), u"\r\na\r\n");
}

TEST_F(Editors, BackspaceAfterALoneLfAtTheStartRemovesOnlyIt)
{
    const int32_t box = TextBox(265, u"ab", 10);
    QginTextInputSetPassword(box, 1); // a password field's text is not converted
    QgurTextInputLaunchInputMethod(box);
    HWND edit = TextInputGetCurrentEdit();
    // Puts a lone LF into the edit directly, since text converted on the way in would have CR LF
    // there.
    SetWindowTextW(edit, u"\nab");
    // The caret stands just after the LF, at position 1. With no CR before it, backspace must take
    // one character and not the two of a CR LF pair.
    SendMessageW(edit, EM_SETSEL, 1, 1);
    Type(edit, u"\b");
    EXPECT_EQ(EditText(edit), u"ab");
    QgurTextInputCancelInputMethod(box);
    QginTextBoxDelete(box);
}

TEST_F(Editors, EnterInAFormFieldGrowsTheWindowByALineAndARefusedEnterGrowsNothing)
{
    // The same Enter is sent to an editable and to a read-only field. The first grows from one
    // line to two, so its height doubles; the second keeps its height.
    for (bool editable : { true, false }) {
        SCOPED_TRACE(editable);
        const int32_t field = TextBox(266, u"ab", 10);
        QginTextInputSetEditable(field, editable ? 1 : 0);
        QgurTextInputLaunchInputMethod(field);
        HWND edit = TextInputGetCurrentEdit();
        RECT before {};
        GetWindowRect(edit, &before);
        // The press, the character and the release are sent in the order a real key gives them.
        SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
        SendMessageW(edit, WM_CHAR, u'\r', 1);
        SendMessageW(edit, WM_KEYUP, VK_RETURN, 0);
        RECT after {};
        GetWindowRect(edit, &after);
        EXPECT_EQ(after.bottom - after.top, (before.bottom - before.top) * (editable ? 2 : 1));
        QgurTextInputCancelInputMethod(field);
        QginTextBoxDelete(field);
    }
}

// The send returns only when the work is done. So the pointer to the local function stays valid,
// and whatever the work stored through captured references can be read at once. Focus is kept per
// thread, so GetFocus and SetFocus on the edit's side have to run over there.
void OnWindowThread(std::function<void()> work)
{
    SendMessageW(g_vm.load(), kRunOnWindowThread, 0, reinterpret_cast<LPARAM>(&work));
}

TEST_F(Editors, TheEditorTakesTheSoftKeysAndTheFocusAndAFormFieldLeavesUpAndDown)
{
    const int32_t field = TextBox(266, u"ab", 10);
    QginComponentSetFocusPolicy(field, 1);
    QginTextInputSetConstraints(field, 3);
    QgurTextInputLaunchInputMethod(field);
    HWND edit = TextInputGetCurrentEdit();
    EXPECT_EQ(TextBoxGetFocusedEdit(), edit);
    // Taking the focus tells the VM window mode 1; losing it to another window adds mode 2 further
    // down.
    EXPECT_EQ(g_heard.textInputModes, std::vector<WPARAM> { 1 });
    // The right key is set first, then the left one, and constraint 3, a phone number, then
    // replaces the right key's command 402 with 111.
    const std::vector<std::pair<int, int32_t>> keys { { 402, 402 }, { 401, 1 }, { 402, 111 } };
    EXPECT_EQ(g_heard.softKeys, keys); // the phone book on the right for a phone number
    EXPECT_EQ(g_heard.locks, std::vector<int32_t> { 1 });
    EXPECT_EQ(g_heard.backKey, (std::vector<std::pair<UINT, int>> { { 0x1B, 1 } }));

    // another program takes the focus: the MIDlet is to be suspended
    HWND other = nullptr;
    // The other window is made on the window's thread, as the focus can only be moved between
    // windows of the calling thread's queue.
    OnWindowThread([&] {
        other = CreateWindowExW(0, u"EditorTestVmWindow", u"", WS_VISIBLE, 0, 0, 10, 10, nullptr,
            nullptr, nullptr, nullptr);
        SetFocus(other);
    });
    EXPECT_EQ(g_heard.textInputModes, (std::vector<WPARAM> { 1, 2 }));
    // Losing the focus also takes back the lock and the back key that the editor claimed when it
    // opened.
    EXPECT_EQ(g_heard.locks.back(), 0);
    EXPECT_EQ(g_heard.backKey.back(), (std::pair<UINT, int> { 0x1B, 0 }));
    HWND focus = nullptr;
    // resumed: the edit takes the focus again
    SendMessageW(edit, VM_TEXT_BOX_SET_VM_STATE, 1, 0);
    // The state message goes first: the focus request is made only after the editor has been told
    // that the VM runs again.
    SendMessageW(edit, WM_USER_GUI_SETFOCUS, 1, 0);
    OnWindowThread([&] { focus = GetFocus(); });
    EXPECT_EQ(focus, edit);

    // down in a form field hands the release to the form and the focus to the VM window
    SendMessageW(edit, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(edit, WM_KEYUP, VK_DOWN, 0);
    // Just the release reaches the VM window; VmProc records releases and nothing else of the key.
    EXPECT_EQ(g_heard.keyUps, std::vector<WPARAM> { VK_DOWN });
    OnWindowThread([&] {
        focus = GetFocus();
        // The window has to be destroyed by the thread that created it.
        DestroyWindow(other);
    });
    EXPECT_EQ(focus, g_vm.load());
    QgurTextInputCancelInputMethod(field);
    QginTextBoxDelete(field);
}

// Sizes above 65535 are cut to it, while -1 and sizes within the limit come back unchanged.
TEST_F(Editors, TheLargestTextIs65535)
{
    EXPECT_EQ(QgurTextInputGetMaxSize(0, 70000), 65535);
    EXPECT_EQ(QgurTextInputGetMaxSize(0, -1), -1);
    EXPECT_EQ(QgurTextInputGetMaxSize(0, 12), 12);
}

// The weekday (0 Sunday) of every day ncal shows for the month (1..12) in the Italian reform
// calendar (Julian to 4 October 1582, Gregorian from 15 October).
std::vector<std::pair<int32_t, int32_t>> NcalWeekdays(int32_t year, int32_t month)
{
    // The -h option turns off the highlighting of today's date, whose control characters would
    // break the parsing of the numbers. If the command yields nothing, the list stays empty and
    // the caller's assertion reports it.
    const std::string command
        = "ncal -h -s IT " + std::to_string(month) + " " + std::to_string(year) + " 2>/dev/null";
    std::vector<std::pair<int32_t, int32_t>> days;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return days;
    char line[256];
    int32_t row = -1;
    while (std::fgets(line, sizeof line, pipe) && row < 7) {
        // The first line is the month's title and is skipped, leaving row at 0. The next line
        // raises it to 1 and counts as weekday 0, and the loop ends after seven such rows.
        if (row++ < 0)
            continue;
        // A row starts with a two-letter day name, cut off here. The rest is the days falling on
        // that weekday, and the blanks before the month's first day are passed over by the stream.
        std::istringstream words(std::string(line).substr(2));
        int32_t day;
        while (words >> day)
            days.emplace_back(day, row - 1);
    }
    pclose(pipe);
    return days;
}

// Gives the command's output without its trailing newlines, or an empty string if it could not be
// started.
std::string Shell(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[128];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    if (pipe)
        pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST_F(Editors, WeekdaysAndMonthLengthsFollowNcalAcrossTheReform)
{
    // 1500 is a leap year in the Julian calendar, so its February has 29 days, whereas 1900 has 28
    // by the Gregorian rule; 1600 and 2000 are leap years in both.
    const std::pair<int32_t, int32_t> months[]
        = { { 1500, 2 }, { 1500, 3 }, { 1582, 10 }, { 1582, 9 }, { 1600, 2 }, { 1900, 2 },
              { 2000, 2 }, { 2024, 1 }, { 2023, 4 }, { 9999, 12 } };
    for (const auto& [year, month] : months) {
        SCOPED_TRACE(std::to_string(year) + "-" + std::to_string(month));
        const auto days = NcalWeekdays(year, month);
        ASSERT_FALSE(days.empty());
        int32_t last = 0;
        for (const auto& [day, weekday] : days) {
            // The editor counts months from 0 and ncal from 1, hence month - 1.
            EXPECT_EQ(DateEditorDayOfWeek(year, month - 1, day), weekday) << day;
            last = std::max(last, day);
        }
        // This compares the number of the last day, not how many days there are: October 1582
        // lacks the 5th to the 14th and still gives 31.
        EXPECT_EQ(DateEditorDaysInMonth(year, month - 1), last);
    }
}

TEST_F(Editors, TheDateFieldsTextsAreTheEditorsFormats)
{
    const int32_t field = QginDateFieldCreate(268);
    const int32_t buffer = QginStringBufferCreate(64);
    // Part 1 is the date's text and part 2 the time's. Every call reuses the one buffer, and the
    // narrowing copy suffices because the expected texts are ASCII.
    auto text = [&](int32_t part) {
        QgurDateFieldGetString(field, part, buffer);
        const char16_t* chars = QginStringLockChars(buffer);
        std::u16string out(chars, std::size_t(QginStringGetLength(buffer)));
        QginStringUnlockChars(buffer);
        return std::string(out.begin(), out.end());
    };
    // A field whose time was never set shows these placeholders.
    EXPECT_EQ(text(1), "<DATE>");
    EXPECT_EQ(text(2), "<TIME>");
    for (const char* date : { "2024-01-01", "1999-12-31", "2026-02-28" }) {
        int year = 0, month = 0, day = 0;
        std::sscanf(date, "%d-%d-%d", &year, &month, &day);
        QginDateFieldSetTime(field, year, month - 1, day, 0, 0);
        // The system's date command supplies the expected text, and the C locale fixes the English
        // day and month names.
        EXPECT_EQ(text(1), Shell(std::string("LC_ALL=C date -d ") + date + " '+%a,%d %b %Y'"));
    }
    // a 12-hour clock that counts 12 as 00, as stored values have it
    const std::pair<int32_t, const char*> times[]
        = { { 0, "00:05:00 AM" }, { 12, "00:05:00 PM" }, { 23, "11:05:00 PM" } };
    // The hour shown is the hour modulo 12: 12 becomes 00 PM and 23 becomes 11 PM.
    for (const auto& [hour, expected] : times) {
        QginDateFieldSetTime(field, 2024, 0, 1, hour, 5);
        EXPECT_EQ(text(2), expected);
    }
    QginStringDelete(buffer);
    QginDateFieldDelete(field);
}

// The date-field class's key handler as the editor installed it.
int32_t Key(int32_t field, int32_t keyIndex)
{
    // Setting a handler returns the one before it, which is the way to read the installed one. It
    // is put back at once, so the field is left as it was.
    const QginKeyEvtHandler handler
        = QginDateFieldSetKeyEvtHandler(QginDateFieldDefaultKeyEvtHandler);
    QginDateFieldSetKeyEvtHandler(handler);
    QginKeyEvent event { field, 3, keyIndex, 0 };
    return handler(&event);
}

TEST_F(Editors, TheDateEditorsKeysWalkTheClockAndTheCalendar)
{
    const int32_t field = QginDateFieldCreate(268);
    QginDateFieldSetTime(field, 2024, 0, 31, 23, 59);
    // Focus 2 edits the time and focus 1 the date.
    QginDateFieldSetFocus(field, 2);
    ASSERT_EQ(QgurDateFieldLaunchDateModule(field), 0);
    // The keys mean different things in the two editors: here 18 moves to the next part and 17
    // raises it, while in the calendar 20 moves on, 18 raises and 16 lowers.
    Key(field, 18); // to the minute
    Key(field, 17);
    // 59 + 1 wraps to 0 and carries into the hour.
    EXPECT_EQ(DateEditorCurrent().minute, 0);
    EXPECT_EQ(DateEditorCurrent().hour, 0); // 23 + 1
    QgurDateFieldCancelDateModule(field);
    EXPECT_EQ(QginDateFieldGetHour(field), 23); // nothing saved

    QginDateFieldSetFocus(field, 1);
    QgurDateFieldLaunchDateModule(field);
    // The calendar opens on the day, so the first move wraps round to the year and the second
    // reaches the month.
    EXPECT_EQ(DateEditorFocus(), 2);
    Key(field, 20); // year
    Key(field, 20); // month
    Key(field, 18); // February: the 31st becomes the 29th
    EXPECT_EQ(DateEditorCurrent().month, 1);
    // 2024 is a leap year, so the day is cut to 29 and not to 28.
    EXPECT_EQ(DateEditorCurrent().day, 29);
    // The first press goes from February to January and the second on to December 2023. The day
    // stays at 29.
    Key(field, 16);
    Key(field, 16); // January to December lowers the year
    EXPECT_EQ(DateEditorCurrent().month, 11);
    EXPECT_EQ(DateEditorCurrent().year, 2023);
    g_events.clear();
    // This key saves: the field takes the new date and a value change is posted.
    Key(field, 22);
    EXPECT_EQ(QginDateFieldGetYear(field), 2023);
    EXPECT_EQ(QginDateFieldGetMonth(field), 11);
    EXPECT_EQ(QginDateFieldGetDay(field), 29);
    // The event carries the year in param1, and the month from 0, the day, the hour and the minute
    // packed into the four bytes of param2. The time is still 23:59 because the earlier change was
    // cancelled.
    bool saved = false;
    for (const QginGUIEvent& e : g_events)
        saved |= e.id == QG_GUI_EVT_VALUE_CHANGED && e.param1 == 2023
            && e.param2 == (11 << 24 | 29 << 16 | 23 << 8 | 59);
    EXPECT_TRUE(saved);

    // On 4 October 1582 the next day is the 15th, and stepping back from the 15th lands on the 4th
    // again.
    QginDateFieldSetTime(field, 1582, 9, 4, 0, 0);
    QgurDateFieldLaunchDateModule(field);
    Key(field, 18);
    EXPECT_EQ(DateEditorCurrent().day, 15);
    Key(field, 16);
    EXPECT_EQ(DateEditorCurrent().day, 4);
    Key(field, 20); // year
    // 1581 presses bring the year from 1582 down to 1, so the last of the 1582 presses must have
    // no effect.
    for (int i = 0; i < 1582; ++i)
        Key(field, 16);
    EXPECT_EQ(DateEditorCurrent().year, 1); // stops at 1
    QgurDateFieldCancelDateModule(field);
    QginDateFieldDelete(field);
}

} // namespace
