/*
 * Checks the up-down control together with its buddy window, whose text or selection it steps.
 * Setting the buddy places the control and ties the two together; after that a tap on an arrow or
 * a key in the buddy makes a step. For a step the parent is first asked by UDN_DELTAPOS and, if
 * the position changes, told by a scroll message. The tests read both the buddy and the collected
 * notices to follow this path.
 */
#include "ControlFixture.h"

using controltest::ControlTest;
using controltest::Notice;

namespace {

constexpr DWORD kSpinBoxStyle
    = UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_HORZ | UDS_EXPANDABLE;

// Reads at most 63 characters and the ending zero; longer text is cut.
std::u16string TextOf(HWND hwnd)
{
    char16_t buffer[64] = {};
    GetWindowTextW(hwnd, buffer, 64);
    return buffer;
}

// Mapping both corners from the screen to the parent lets the result be compared with the
// rectangles given to Make.
RECT PlacedIn(HWND parent, HWND child)
{
    RECT rect {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

class UpDownTest : public ControlTest {
protected:
    // The upper (or right) arrow.
    static void TapMore(HWND upDown)
    {
        RECT client {};
        GetClientRect(upDown, &client);
        // UDS_HORZ decides which side raises the position. A vertical control of 16 x 30 is tapped
        // at (8, 1), a horizontal one two pixels from its right end at half height.
        const bool horizontal = GetWindowLongW(upDown, GWL_STYLE) & UDS_HORZ;
        const int x = horizontal ? client.right - 2 : client.right / 2;
        const int y = horizontal ? client.bottom / 2 : 1;
        SendMessageW(upDown, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(upDown, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
};

} // namespace

TEST_F(UpDownTest, TheBuddysTextFollowsThePosition)
{
    HWND edit = Make(WC_EDIT, ES_AUTOHSCROLL, { 10, 10, 110, 30 }, 1);
    HWND upDown
        = Make(UPDOWN_CLASS, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, { 0, 0, 16, 0 }, 2);
    ASSERT_TRUE(upDown);
    // The answer is the previous buddy, and there was none. The call also writes the position into
    // the edit and moves both windows.
    EXPECT_EQ(SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0), 0);
    EXPECT_EQ(TextOf(edit), u"0");
    // aligned at the buddy's right edge, which gives up the control's width
    EXPECT_EQ(PlacedIn(m_parent, edit).right, 110 - 16);
    RECT arrows = PlacedIn(m_parent, upDown);
    EXPECT_EQ(arrows.left, 110 - 16);
    EXPECT_EQ(arrows.right, 110);
    EXPECT_EQ(arrows.top, 10);
    EXPECT_EQ(arrows.bottom, 30);

    SendMessageW(upDown, UDM_SETRANGE32, 0, 5000);
    SendMessageW(upDown, UDM_SETPOS32, 0, 1234);
    // The style lacks UDS_NOTHOUSANDS, so the number is grouped.
    EXPECT_EQ(TextOf(edit), u"1,234");
    TapMore(upDown);
    EXPECT_EQ(TextOf(edit), u"1,235");
    // The question carries the old position and the wanted change, 1234 and 1; the scroll message
    // then carries the result, 1235.
    std::vector<Notice> asked = NoticesOf(WM_NOTIFY, UDN_DELTAPOS);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].pos, 1234);
    EXPECT_EQ(asked[0].delta, 1);
    std::vector<Notice> told = NoticesOf(WM_VSCROLL, SB_THUMBPOSITION);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].item, 1235);
    EXPECT_EQ(told[0].from, upDown);
    // the buddy's down key works the arrows; what the user typed counts
    Press(edit, VK_DOWN);
    EXPECT_EQ(TextOf(edit), u"1,234");
    // UDM_GETPOS reads the buddy's text back. "42" gives 42 with a high word of 0. "forty" is no
    // number, so the high word is 1 and the position stays 42, as the snapshot shows.
    SetWindowTextW(edit, u"42");
    EXPECT_EQ(SendMessageW(upDown, UDM_GETPOS, 0, 0), MAKELRESULT(42, 0));
    SetWindowTextW(edit, u"forty");
    EXPECT_EQ(HIWORD(static_cast<DWORD>(SendMessageW(upDown, UDM_GETPOS, 0, 0))), 1);
    platform::ui::ControlSnapshot snapshot = Read(upDown);
    EXPECT_EQ(snapshot.buddy, edit);
    EXPECT_EQ(snapshot.maximum, 5000);
    EXPECT_EQ(snapshot.position, 42);
}

TEST_F(UpDownTest, StepsWrapOrStopAtTheEndsAndTheParentMayRefuse)
{
    HWND wrapping = Make(UPDOWN_CLASS, UDS_WRAP, { 10, 10, 26, 40 }, 1);
    HWND stopping = Make(UPDOWN_CLASS, 0, { 40, 10, 56, 40 }, 2);
    for (HWND upDown : { wrapping, stopping }) {
        // The low word is the upper end. Both controls start at 2, so one more step takes the
        // wrapping one round to 0 and leaves the other at 2.
        SendMessageW(upDown, UDM_SETRANGE, 0, MAKELPARAM(2, 0)); // upper 2, lower 0
        SendMessageW(upDown, UDM_SETPOS, 0, MAKELPARAM(2, 0));
        TapMore(upDown);
    }
    EXPECT_EQ(SendMessageW(wrapping, UDM_GETPOS, 0, 0), 0);
    EXPECT_EQ(SendMessageW(stopping, UDM_GETPOS, 0, 0), 2);
    EXPECT_EQ(CountOf(WM_VSCROLL, SB_THUMBPOSITION), 1); // a step that did not move is not told
    EXPECT_EQ(SendMessageW(wrapping, UDM_GETRANGE, 0, 0), MAKELRESULT(2, 0));

    // A nonzero answer to UDN_DELTAPOS refuses the step, so the position stays 0.
    s_answer = [](const Notice& n) { return n.code == UDN_DELTAPOS ? 1 : 0; };
    TapMore(wrapping);
    EXPECT_EQ(SendMessageW(wrapping, UDM_GETPOS, 0, 0), 0);
    // Cleared so that the next tap can fail only because the control is disabled.
    s_answer = nullptr;
    EnableWindow(wrapping, FALSE);
    TapMore(wrapping);
    EXPECT_EQ(SendMessageW(wrapping, UDM_GETPOS, 0, 0), 0);
}

TEST_F(UpDownTest, ASpinBoxMovesItsListsSelectionRoundTheEnds)
{
    // the permission dialog's spin box: a list and an up-down control made with no size
    HWND list
        = Make(WC_LISTBOX, WS_BORDER | WS_TABSTOP | LBS_NOINTEGRALHEIGHT, { 5, 40, 205, 62 }, -1);
    // The empty rectangle is enough because UDM_SETBUDDY gives the control its place and size
    // beside the list.
    HWND upDown = Make(UPDOWN_CLASS, kSpinBoxStyle, { 0, 0, 0, 0 }, -1);
    for (const char16_t* text : { u"Ask", u"Always", u"Never" })
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // Selected before the two are joined, so the first step has to go on from index 1 and not from
    // 0.
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    SendMessageW(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(list), 0);
    // two arrows of the scroll bars' width side by side
    const int width = 2 * GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(PlacedIn(m_parent, upDown).right, 205);
    EXPECT_EQ(PlacedIn(m_parent, upDown).left, 205 - width);
    EXPECT_EQ(PlacedIn(m_parent, list).right, 205 - width);
    SetFocus(list);
    // No range is set in this test, yet the steps go 2, 0, 2, 0: the ends come from the list's
    // three strings.
    Press(list, VK_RIGHT);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    Press(list, VK_RIGHT);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    Press(list, VK_LEFT);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    TapMore(upDown);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3); // the list's strings stay as they are
    // Three keys and one tap make four steps, told by WM_HSCROLL because of UDS_HORZ.
    EXPECT_EQ(CountOf(WM_HSCROLL, SB_THUMBPOSITION), 4);
}
