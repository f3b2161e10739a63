// The manager's dialog frame and its information dialogs, run modally on the test's thread: a
// hook on the dialog's template reads its rows and closes it as the main window would.
#include "port/ams/AmsInfoDialogs.h"
#include "port/ams/tests/ManagerStore.h"

#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Scripted.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

using namespace amstest;

namespace {

// Opens the manager's information dialogs over a real store and compares their rows, scrolling and
// closing keys with expected values. The fixture adds a visible owner window to the store's own
// setup. A test that opens a dialog sets its hook on template 306 before DoModal, because that
// call returns only after the message posted by the hook has ended the dialog. The hook copies row
// texts into the test's locals, and the assertions on them run after DoModal. The text and scroll
// position tests call their functions directly, without a dialog.
std::u16string TextOf(HWND window)
{
    char16_t text[512] {};
    GetWindowTextW(window, reinterpret_cast<LPWSTR>(text), 512);
    return text;
}

// GetWindowRect answers in screen coordinates. Mapping the rectangle as two points from the screen
// (null) into the parent makes it comparable with the parent's client rectangle.
RECT InParent(HWND child)
{
    RECT r {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The store is set up before the owner window and torn down after it, so a dialog has both for its
// whole life.
class Dialogs : public ManagerStore {
protected:
    void SetUp() override
    {
        ManagerStore::SetUp();
        m_main = CreateWindowExW(
            0, u"STATIC", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_main, nullptr);
    }
    void TearDown() override
    {
        // The hooks capture locals of the test body by reference, and those are gone by now; a
        // hook left in place would write to them when the next dialog of this template opens.
        platform::user::SetDialogHook(306, nullptr);
        DestroyWindow(m_main);
        ManagerStore::TearDown();
    }
    HWND m_main = nullptr;
};

} // namespace

// The input has the layout of the compiler's __DATE__, which pads a one-digit day with a space.
// The month matches in either case, the day gets its zero back ("Jun  9 2009" gives 20090609), and
// an unknown month turns the whole date into NA.
TEST(ManagerDialogText, BuildNumberAndSupportedRequests)
{
    EXPECT_EQ(BuildNumberText("Jun 19 2009"), u"v3.3.5, 20090619.2.1");
    EXPECT_EQ(BuildNumberText("Jun  9 2009"), u"v3.3.5, 20090609.2.1") << "a day below 10";
    EXPECT_EQ(BuildNumberText("dec 31 1999"), u"v3.3.5, 19991231.2.1");
    EXPECT_EQ(BuildNumberText("Foo 19 2009"), u"v3.3.5, NA.2.1");
    EXPECT_EQ(SupportedJsrText(), u"JSR139, JSR118, JSR120, JSR135, JSR185");
}

TEST_F(Dialogs, ScrollingByLinesPagesAndThumb)
{
    // Page 100 over a range of 250: the largest position is 150.
    HWND window = CreateWindowExW(0, u"STATIC", u"", WS_VISIBLE | WS_VSCROLL, 0, 0, 240, 100,
        nullptr, nullptr, nullptr, nullptr);
    RECT client {};
    GetClientRect(window, &client);
    CVScrollableDialogImpl scroll;
    scroll.Reset(window);
    scroll.SetScrollSize({ 0, 0, 200, 250 });
    scroll.SetPage(100);
    EXPECT_EQ(scroll.MaxPosition(), 150);
    EXPECT_TRUE(scroll.NeedsScrollBar());
    scroll.OnVScroll(SB_THUMBPOSITION, 145);
    EXPECT_EQ(scroll.Position(), 145);
    scroll.OnVScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(scroll.Position(), 150) << "one line above the end moves only to the end";
    scroll.OnVScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(scroll.Position(), 150);
    // From 5 a page up would land below zero, so this checks the lower clamp.
    scroll.OnVScroll(SB_THUMBPOSITION, 5);
    scroll.OnVScroll(SB_PAGEUP, 0);
    EXPECT_EQ(scroll.Position(), 0);
    scroll.OnVScroll(SB_PAGEDOWN, 0);
    // A page down moves 90 for a page of 100, which leaves a strip of 10 from the previous view in
    // sight.
    EXPECT_EQ(scroll.Position(), 90);
    // Were these codes handled, the position would become 10 and then 150.
    scroll.OnVScroll(SB_THUMBTRACK, 10);
    scroll.OnVScroll(SB_BOTTOM, 0);
    EXPECT_EQ(scroll.Position(), 90) << "other codes do nothing";
    // The maximum is now 250 - 200 = 50, so the old position 90 has to shrink with it.
    scroll.SetPage(200);
    EXPECT_EQ(scroll.Position(), 50) << "a larger page pulls the position back";

    // Content shorter than the page.
    scroll.SetScrollSize({ 0, 0, 200, 60 });
    // 60 - 100 would be negative; the maximum stops at 0, so neither a line nor a page down can
    // move the content.
    scroll.SetPage(100);
    EXPECT_EQ(scroll.Position(), 0);
    EXPECT_FALSE(scroll.NeedsScrollBar());
    scroll.OnVScroll(SB_LINEDOWN, 0);
    scroll.OnVScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(scroll.Position(), 0);
    DestroyWindow(window);
}

TEST_F(Dialogs, SuiteInformationShowsTheTenRowsInOrder)
{
    Install({ "Info", "Tests", "", { "" } });
    Start();
    const SuiteRecord suite = cQzmsList::Suites()[0];
    cAppInfoDialog dialog(m_main, suite);
    std::vector<std::u16string> labels, values;
    bool scrolledIntoView = false;
    std::u16string typed;
    platform::user::SetDialogHook(306, [&](HWND window) {
        for (const DialogRow& row : dialog.Rows()) {
            labels.push_back(TextOf(row.label));
            values.push_back(TextOf(row.value));
        }
        if (!dialog.Rows().empty()) {
            HWND last = dialog.Rows().back().value;
            // Focus goes to the first row and then to the last, so it is the focus change that
            // must scroll the last value until its bottom meets the client area's bottom.
            SetFocus(dialog.Rows().front().value);
            SetFocus(last);
            RECT client {};
            GetClientRect(window, &client);
            const RECT r = InParent(last);
            scrolledIntoView = dialog.Scroll().NeedsScrollBar() && r.bottom == client.bottom;
            // The character is sent, not posted, so the edit has already dealt with it when the
            // text is read back.
            SendMessageW(last, WM_CHAR, 'x', 0);
            typed = TextOf(last);
        }
        // Posted, so the modal loop takes it once the hook has returned and all rows are read.
        PostMessageW(window, WM_CLOSE_MODAL_DIALOG, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(m_main), IDOK);
    EXPECT_EQ(labels,
        (std::vector<std::u16string> { u"Name", u"Vendor", u"Version", u"Jar-URL",
            u"MIDlet-Description", u"MIDlet-Info-URL", u"MIDlet-Data-Size", u"MIDlet-1",
            u"MIDlet-Jar-Size", u"Domain" }));
    // Fatal on purpose: the lines below index up to 9.
    ASSERT_EQ(values.size(), 10u);
    EXPECT_EQ(values[0], u"Info");
    EXPECT_EQ(values[1], u"Tests");
    EXPECT_EQ(values[4], u"Not available") << "no MIDlet-Description";
    EXPECT_EQ(values[5], u"Not available");
    EXPECT_EQ(values[7], u"Game1") << "MIDlet-1 up to its first comma";
    EXPECT_FALSE(values[9].empty());
    EXPECT_TRUE(scrolledIntoView);
    EXPECT_EQ(typed, values[9]) << "values are read-only";
}

TEST_F(Dialogs, RuntimeInformationAndTheClosingKeys)
{
    // A fixed date makes the build number row predictable. The second dialog leaves the date out,
    // so its rows are not compared.
    cJavaInfoDialog dialog(m_main, "Jun  9 2009");
    std::vector<std::u16string> values;
    platform::user::SetDialogHook(306, [&](HWND window) {
        for (const DialogRow& row : dialog.Rows())
            values.push_back(TextOf(row.value));
        // The low word carries the modifiers and the high word the key, as in a real WM_HOTKEY.
        PostMessageW(window, WM_HOTKEY, 0, MAKELPARAM(MOD_KEYUP, VK_TBACK));
    });
    EXPECT_EQ(dialog.DoModal(m_main), IDOK) << "Back on release ends it";
    EXPECT_EQ(values,
        (std::vector<std::u16string> {
            u"2.0", u"v3.3.5, 20090609.2.1", u"JSR139, JSR118, JSR120, JSR135, JSR185" }));

    cJavaInfoDialog again(m_main);
    platform::user::SetDialogHook(
        306, [&](HWND window) { PostMessageW(window, WM_KEYUP, VK_ESCAPE, 0); });
    EXPECT_EQ(again.DoModal(m_main), IDOK);
}
