/*
 * Drives single-line and multi-line edit controls through window messages and checks the text,
 * selection, notifications and painting that result. A test makes an edit under the fixture's
 * parent, feeds it with Type (characters), Press (keys) or injected device keys, then reads it
 * back with TextOf, Selection or the fixture's Read. Notices add up over a whole test, so the
 * expected counts cover every step before them. Type and Press send straight to the control; only
 * the injected keys need focus and a pumped queue.
 */
#include "ControlFixture.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/Dialogs.h"

#include <algorithm>

using controltest::ControlTest;

namespace {

constexpr int kEditId = 10;

// Reads at most 255 characters, since the buffer's last place is kept for the terminator. Longer
// text would come back cut, so keep test strings below that.
std::u16string TextOf(HWND hwnd)
{
    char16_t buffer[256] = {};
    int n = GetWindowTextW(hwnd, buffer, 256);
    return std::u16string(buffer, static_cast<std::size_t>(n));
}

// Takes both ends through the pointers, which give full 32-bit values. The message's return value
// packs them into 16 bits each and is checked separately in the selection test.
std::pair<DWORD, DWORD> Selection(HWND edit)
{
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return { start, end };
}

// Places its edit at 10, 10 with kEditId. Tests that need a second edit give it another id and a
// rectangle further down, so notices and pixels can be told apart.
class EditTest : public ControlTest {
protected:
    HWND MakeEdit(DWORD style, LPCWSTR text = u"", int width = 200, int height = 20)
    {
        return Make(WC_EDIT, style, { 10, 10, 10 + width, 10 + height }, kEditId, text);
    }
};

} // namespace

TEST_F(EditTest, TypedCharactersEditTheTextAndTellTheParent)
{
    HWND edit = MakeEdit(ES_AUTOHSCROLL);
    ASSERT_TRUE(edit);
    // Four characters, four changes: "a", "ab", back to "a", then "ac". The escape character below
    // adds none, so EN_CHANGE and EN_UPDATE both stay at 4 and the caret ends at 2.
    Type(edit, u"ab\bc");
    Type(edit, std::u16string(1, char16_t(0x1B))); // the keypad's back key edits nothing
    EXPECT_EQ(TextOf(edit), u"ac");
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD(2), DWORD(2)));
    EXPECT_EQ(CountOf(WM_COMMAND, EN_CHANGE), 4);
    EXPECT_EQ(CountOf(WM_COMMAND, EN_UPDATE), 4);
    std::vector<controltest::Notice> changes = NoticesOf(WM_COMMAND, EN_CHANGE);
    EXPECT_EQ(changes[0].id, kEditId);
    EXPECT_EQ(changes[0].from, edit);
    EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 2);
    EXPECT_TRUE(Read(edit).modified);
}

TEST_F(EditTest, KeysInjectedIntoTheDeviceReachTheFocusedEdit)
{
    HWND edit = MakeEdit(ES_AUTOHSCROLL);
    // Injected keys name no window: they go to whichever has the focus, so the parent must be in
    // front and the edit focused before the first one.
    ASSERT_TRUE(SetForegroundWindow(m_parent));
    SetFocus(edit);
    for (UINT key : { UINT('H'), UINT('I'), UINT('X'), UINT(VK_BACK), UINT('1') }) {
        ASSERT_TRUE(platform::user::InjectKey(key, true));
        ASSERT_TRUE(platform::user::InjectKey(key, false));
    }
    // Nothing has reached the edit until now. Pump translates the key messages into characters and
    // dispatches both. H, I, X, back and 1 give "hi1", lower case because no shift is held.
    Pump();
    EXPECT_EQ(TextOf(edit), u"hi1");
    EXPECT_EQ(CountOf(WM_COMMAND, EN_SETFOCUS), 1);
}

TEST_F(EditTest, TheLimitHoldsTypingAndReplacingButNotWmSetText)
{
    HWND edit = MakeEdit(ES_AUTOHSCROLL);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), LRESULT(kEditDefaultLimit));
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 3);
    // The fourth character meets a full edit: it is dropped and EN_MAXTEXT is sent once.
    Type(edit, u"abcd");
    EXPECT_EQ(TextOf(edit), u"abc");
    EXPECT_EQ(CountOf(WM_COMMAND, EN_MAXTEXT), 1);
    // a full edit still takes a character in place of a selected one
    SendMessageW(edit, EM_SETSEL, 1, 2);
    Type(edit, u"X");
    EXPECT_EQ(TextOf(edit), u"aXc");
    SendMessageW(edit, EM_SETSEL, 1, 2);
    // Replacing is cut to the room left: two characters remain beside the selected one, the limit
    // is 3, so a single Y goes in and the rest raises the second EN_MAXTEXT.
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"YYY"));
    EXPECT_EQ(TextOf(edit), u"aYc");
    EXPECT_EQ(CountOf(WM_COMMAND, EN_MAXTEXT), 2);
    ASSERT_TRUE(SetWindowTextW(edit, u"longer than three"));
    EXPECT_EQ(TextOf(edit), u"longer than three");
    // A limit of zero means the largest one the control allows, not an edit that takes nothing.
    SendMessageW(edit, EM_LIMITTEXT, 0, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), LRESULT(kEditMaxLimit));
}

TEST_F(EditTest, SelectionIsSetReadAndReplacedByTyping)
{
    HWND edit = MakeEdit(ES_AUTOHSCROLL, u"hello");
    struct Case {
        LONG_PTR start, end;
        DWORD wantStart, wantEnd;
    };
    // Reversed ends are swapped, an end of -1 reaches the text's end, and 99 is clamped to the
    // length, 5. A start of -1 drops the selection and leaves the caret where it was, so that case
    // first puts it at 5.
    for (const Case& c : { Case { 1, 3, 1, 3 }, Case { 3, 1, 1, 3 }, Case { 0, -1, 0, 5 },
             Case { 2, 99, 2, 5 }, Case { -1, 0, 5, 5 } }) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.end);
        if (c.start == -1)
            SendMessageW(edit, EM_SETSEL, 5, 5);
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
        EXPECT_EQ(Selection(edit), std::make_pair(c.wantStart, c.wantEnd));
        EXPECT_EQ(SendMessageW(edit, EM_GETSEL, 0, 0), LRESULT(MAKELONG(c.wantStart, c.wantEnd)));
    }
    SendMessageW(edit, EM_SETSEL, 1, 4);
    // E replaces the selected "ell" and leaves the caret at 2; Y is then inserted there, giving
    // "hEYo" with the caret at 3.
    Type(edit, u"EY");
    EXPECT_EQ(TextOf(edit), u"hEYo");
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD(3), DWORD(3)));
    SendMessageW(edit, EM_SETSEL, 0, 2);
    // With a selection, backspace removes just the selected "hE" and no further character.
    Type(edit, u"\b");
    EXPECT_EQ(TextOf(edit), u"Yo");
}

TEST_F(EditTest, CaretKeysMoveAndShiftExtendsTheSelection)
{
    HWND edit = MakeEdit(ES_AUTOHSCROLL, u"hello");
    SendMessageW(edit, EM_SETSEL, 5, 5);
    Press(edit, VK_LEFT);
    Press(edit, VK_LEFT);
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD(3), DWORD(3)));
    // Press carries no modifiers, so shift is held through the keyboard state instead. It has to
    // be released before the next Press, or VK_RIGHT would extend the selection rather than
    // collapse it.
    keybd_event(VK_SHIFT, 0, 0, 0);
    Press(edit, VK_HOME);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD(0), DWORD(3)));
    Press(edit, VK_RIGHT); // collapses to the selection's end
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD(3), DWORD(3)));
    // The caret is at 3, so delete takes the second "l" and leaves "helo", whose end is 4.
    Press(edit, VK_DELETE);
    Press(edit, VK_END);
    EXPECT_EQ(TextOf(edit), u"helo");
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD(4), DWORD(4)));
}

// Compares the password edit's pixels with an edit that really holds "***" and with one that holds
// the same "abc" unmasked. All three have the same size and style otherwise, so only the drawn
// text can make their pixels differ.
TEST_F(EditTest, APasswordPaintsItsMaskAndGivesTheRealText)
{
    HWND password = Make(WC_EDIT, ES_PASSWORD | ES_AUTOHSCROLL, { 10, 10, 110, 30 }, 1, u"abc");
    HWND stars = Make(WC_EDIT, ES_AUTOHSCROLL, { 10, 40, 110, 60 }, 2, u"***");
    HWND plain = Make(WC_EDIT, ES_AUTOHSCROLL, { 10, 70, 110, 90 }, 3, u"abc");
    EXPECT_EQ(TextOf(password), u"abc");
    EXPECT_EQ(Read(password).shownText, u"***");
    EXPECT_EQ(SendMessageW(password, EM_GETPASSWORDCHAR, 0, 0), LRESULT(u'*'));
    // the edits' client areas (inside their borderless frames) paint alike where the texts do
    std::vector<WORD> masked = PixelsOf({ 10, 10, 110, 30 });
    EXPECT_EQ(masked, PixelsOf({ 10, 40, 110, 60 }));
    EXPECT_NE(masked, PixelsOf({ 10, 70, 110, 90 }));
    // Guards against an empty match: the masked edit must show more than one colour, so two blank
    // controls could not pass as alike.
    EXPECT_NE(
        std::count(masked.begin(), masked.end(), masked.back()), std::ptrdiff_t(masked.size()));
    EXPECT_TRUE(IsWindow(stars) && IsWindow(plain));
}

TEST_F(EditTest, StylesShapeTypedCharacters)
{
    struct Case {
        DWORD style;
        const char16_t* typed;
        const char16_t* want;
    };
    // Upper case also covers letters outside ASCII (é becomes É), ES_NUMBER drops letters and the
    // dash one by one, and a read-only edit ignores typing and backspace alike.
    for (const Case& c :
        { Case { ES_UPPERCASE, u"aZ1\u00e9", u"AZ1\u00c9" }, Case { ES_LOWERCASE, u"aZ", u"az" },
            Case { ES_NUMBER, u"a1-b2", u"12" }, Case { ES_READONLY, u"xy\b", u"" } }) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style);
        HWND edit = MakeEdit(ES_AUTOHSCROLL | c.style);
        Type(edit, c.typed);
        EXPECT_EQ(TextOf(edit), c.want);
        DestroyWindow(edit);
    }
    // the system sets ES_UPPERCASE after the edit exists, and EM_SETREADONLY opens a read-only one
    HWND edit = MakeEdit(ES_AUTOHSCROLL | ES_READONLY, u"ro");
    Type(edit, u"x");
    EXPECT_EQ(TextOf(edit), u"ro");
    EXPECT_TRUE(Read(edit).readOnly);
    SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
    SetWindowLongW(
        edit, GWL_STYLE, GetWindowLongW(edit, GWL_STYLE) | static_cast<LONG>(ES_UPPERCASE));
    // Puts the caret after "ro" explicitly, so the result "roX" doesn't depend on where a new edit
    // leaves it.
    SendMessageW(edit, EM_SETSEL, 2, 2);
    Type(edit, u"x");
    EXPECT_EQ(TextOf(edit), u"roX");
}

// Enter is stored as two characters, \r\n, and every index counts both. "ab" is at 0, "cd" at 4
// and "last" at 8, with the whole text 12 long.
TEST_F(EditTest, AMultiLineEditTakesEnterAndCountsItsLines)
{
    HWND edit = MakeEdit(ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, u"", 200, 60);
    Type(edit, u"ab\rcd\rlast");
    EXPECT_EQ(TextOf(edit), u"ab\r\ncd\r\nlast");
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 1, 0), 4);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 3, 0), -1);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, WPARAM(-1), 0), 8); // the caret's line
    // EM_LINELENGTH takes a character index, not a line number: 5 lies in "cd", hence 2.
    EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, 5, 0), 2);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, 9, 0), 2);
    // a backspace at a line's start takes the whole line break
    SendMessageW(edit, EM_SETSEL, 4, 4);
    Type(edit, u"\b");
    EXPECT_EQ(TextOf(edit), u"abcd\r\nlast");
    // Joining the lines left the caret at 2, in "abcd". The next line now starts at 6, so moving
    // down to the same column gives 8.
    Press(edit, VK_DOWN);
    EXPECT_EQ(Selection(edit), std::make_pair(DWORD(8), DWORD(8)));
    EXPECT_EQ(SendMessageW(edit, WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS, DLGC_WANTCHARS);
    // a single-line edit drops Enter
    HWND single = Make(WC_EDIT, ES_AUTOHSCROLL, { 10, 80, 210, 100 }, 11);
    Type(single, u"a\rb");
    EXPECT_EQ(TextOf(single), u"ab");
}

// Walks the wrapped lines and checks that each starts after a space, fits between the margins, and
// that together they give back the text with nothing lost or repeated.
TEST_F(EditTest, AMultiLineEditWithoutAutoHScrollWrapsAtWords)
{
    // the runtime information dialog's values: read-only multi-line edits
    const std::u16string text = u"one two three four five six";
    HWND edit = MakeEdit(ES_MULTILINE | ES_READONLY, text.c_str(), 64, 80);
    RECT client {};
    GetClientRect(edit, &client);
    HDC dc = GetDC(edit);
    // Widths must be measured in the font the edit lays its text out with; it was sent no
    // WM_SETFONT.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    const int lines = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    EXPECT_GT(lines, 2);
    std::u16string joined;
    for (int i = 0; i < lines; ++i) {
        SCOPED_TRACE(i);
        const auto start
            = static_cast<std::size_t>(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
        // The length asked for includes the space a line was broken at. Without it the joined
        // lines would not equal the text.
        const auto length = static_cast<std::size_t>(SendMessageW(edit, EM_LINELENGTH, start, 0));
        std::u16string line = text.substr(start, length);
        joined += line;
        if (i > 0) {
            EXPECT_EQ(text[start - 1], u' '); // a line starts after a word
        }
        // The space at the break may hang past the margin, so only the words are measured.
        while (!line.empty() && line.back() == u' ')
            line.pop_back();
        SIZE size {};
        GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
        EXPECT_LE(size.cx, client.right - 4); // inside the margins of 2 pixels
    }
    ReleaseDC(edit, dc);
    EXPECT_EQ(joined, text);
}

// Types 30 wide letters into two edits 40 pixels across. Without ES_AUTOHSCROLL the letters that
// don't fit are refused with EN_MAXTEXT; with it they are all kept and the view moves on.
TEST_F(EditTest, WithoutAutoScrollTheTextStaysInsideTheControl)
{
    HWND fixed = Make(WC_EDIT, 0, { 10, 10, 50, 30 }, 1);
    HWND scrolling = Make(WC_EDIT, ES_AUTOHSCROLL, { 10, 40, 50, 60 }, 2);
    const std::u16string longText(30, u'w');
    Type(fixed, longText);
    Type(scrolling, longText);
    const std::u16string kept = Read(fixed).text;
    EXPECT_LT(kept.size(), longText.size());
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(NoticesOf(WM_COMMAND, EN_MAXTEXT).front().id, 1);
    EXPECT_EQ(Read(scrolling).text, longText);
    EXPECT_GT(Read(scrolling).scrollColumn, 0);
    // Moving the caret to the start and bringing it into view are separate requests; after both,
    // the first column shows again.
    SendMessageW(scrolling, EM_SETSEL, 0, 0);
    SendMessageW(scrolling, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(Read(scrolling).scrollColumn, 0);
}

TEST_F(EditTest, FocusIsToldAndTheInputModeAndTabStopsKept)
{
    HWND edit = MakeEdit(ES_AUTOHSCROLL);
    HWND other = Make(WC_EDIT, ES_AUTOHSCROLL, { 10, 40, 210, 60 }, 11);
    SetForegroundWindow(m_parent);
    SetFocus(edit);
    SetFocus(other);
    std::vector<controltest::Notice> focus = NoticesOf(WM_COMMAND, EN_SETFOCUS);
    // Two gains but one loss: moving the focus on tells EN_KILLFOCUS for the first edit and
    // EN_SETFOCUS for the second.
    ASSERT_EQ(focus.size(), 2u);
    EXPECT_EQ(focus[0].id, kEditId);
    EXPECT_EQ(NoticesOf(WM_COMMAND, EN_KILLFOCUS).at(0).id, kEditId);
    // The snapshot tells a mode that was never set from one set to any value, zero included.
    EXPECT_FALSE(Read(edit).inputModeSet);
    SendMessageW(edit, EM_SETINPUTMODE, 0, 0x02020000);
    int stops[] = { 1 };
    EXPECT_TRUE(SendMessageW(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops)));
    platform::ui::ControlSnapshot snapshot = Read(edit);
    EXPECT_TRUE(snapshot.inputModeSet);
    EXPECT_EQ(snapshot.inputMode, 0x02020000);
    EXPECT_EQ(snapshot.tabStops, std::vector<int> { 1 });
    EXPECT_EQ(SendMessageW(edit, EM_GETINPUTMODE, 0, 0), 0x02020000);
}
