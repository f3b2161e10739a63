/*
 * Checks list boxes and drop-down combo boxes: their rows and row data, searching, selection,
 * keys, taps and painting. Rows are filled through Add and Insert and read back by message, by
 * ItemText or through the fixture's snapshot. The tests keep apart a selection made by message,
 * which sends no notice, and one made by key or tap, which does where the control's style allows
 * it. An index found or returned earlier goes stale once a row is put in or removed before it.
 */
#include "ControlFixture.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>

using controltest::ControlTest;

namespace {

constexpr int kListId = 443;
constexpr int kComboId = 457;

// Serves LB_GETTEXT and CB_GETLBTEXT, which take the same arguments. Neither is told the buffer's
// size, so a row's text must stay below 64 characters.
std::u16string ItemText(HWND list, UINT getText, int index)
{
    char16_t buffer[64] = {};
    SendMessageW(list, getText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

LRESULT Add(HWND hwnd, UINT message, const char16_t* text)
{
    return SendMessageW(hwnd, message, 0, reinterpret_cast<LPARAM>(text));
}

// Also used for the find and select messages, where the index is the row to search after instead
// of the place to insert. -1 then means from the top; when inserting it means at the end.
LRESULT Insert(HWND hwnd, UINT message, int index, const char16_t* text)
{
    return SendMessageW(hwnd, message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
}

using ListBoxTest = ControlTest;
using ComboBoxTest = ControlTest;

} // namespace

TEST_F(ListBoxTest, KeepsStringsDataAndOneSelection)
{
    HWND list = Make(WC_LISTBOX, WS_BORDER | LBS_NOINTEGRALHEIGHT, { 10, 10, 110, 100 }, kListId);
    ASSERT_TRUE(list);
    EXPECT_EQ(Add(list, LB_ADDSTRING, u"Ask"), 0);
    EXPECT_EQ(Add(list, LB_ADDSTRING, u"Never"), 1);
    // The order becomes Ask, Always, Never. Then -1 appends Once at 3, and 9, beyond the four
    // rows, is refused without changing the list.
    EXPECT_EQ(Insert(list, LB_INSERTSTRING, 1, u"Always"), 1);
    EXPECT_EQ(Insert(list, LB_INSERTSTRING, -1, u"Once"), 3);
    EXPECT_EQ(Insert(list, LB_INSERTSTRING, 9, u"Lost"), LB_ERR);
    // Gives the rows 0x10, 0x20, 0x40 and 0x80, so a value still tells which row it belonged to
    // after others are deleted.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(i), 0x10 << i), TRUE);
    EXPECT_EQ(SendMessageW(list, LB_SETITEMDATA, 4, 1), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 2, 0), 0x40);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 7, 0), LB_ERR);
    EXPECT_EQ(ItemText(list, LB_GETTEXT, 1), u"Always");
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 1, 0), 6);
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 4, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);

    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 2, 0), 2);
    // A list box refuses an index out of range and keeps its selection at 2. A combo box clears it
    // in the same case, as its own test shows.
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    // removing a string before the selection moves it; removing the selected one clears it
    EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 3);
    // Ask is gone from the top, so the selected Never is now row 1: the selection follows the
    // string, not the number.
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(ItemText(list, LB_GETTEXT, 1), u"Never");
    SendMessageW(list, LB_DELETESTRING, 1, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    // Selects a row first, so that the clearing on the next line has something to clear.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0), LB_ERR); // cleared all the same
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);

    platform::ui::ControlSnapshot snapshot = Read(list);
    ASSERT_EQ(snapshot.rows.size(), 2u);
    EXPECT_EQ(snapshot.rows[0].text, u"Always");
    // Always was given 0x20 as row 1 and still has it as row 0: data moves with its string.
    EXPECT_EQ(snapshot.rows[0].data, 0x20);
    EXPECT_EQ(snapshot.rows[1].text, u"Once");
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(ListBoxTest, FindsStringsAndSortsWhatItAdds)
{
    HWND list = Make(WC_LISTBOX, LBS_SORT | LBS_NOINTEGRALHEIGHT, { 10, 10, 110, 100 }, kListId);
    for (const char16_t* text : { u"pear", u"Apple", u"banana", u"apricot" })
        Add(list, LB_ADDSTRING, text);
    // Gives the search cases below a fixed order: zebra 0, Apple 1, apricot 2, banana 3, pear 4.
    // Sorting ignores case, or Apple and apricot would not be judged by their letters alone.
    Insert(list, LB_INSERTSTRING, 0, u"zebra"); // inserted where asked, sorted or not
    EXPECT_EQ(Read(list).rows.size(), 5u);
    std::vector<std::u16string> order;
    for (int i = 0; i < 5; ++i)
        order.push_back(ItemText(list, LB_GETTEXT, i));
    EXPECT_EQ(order,
        (std::vector<std::u16string> { u"zebra", u"Apple", u"apricot", u"banana", u"pear" }));
    struct Case {
        UINT message;
        int start;
        const char16_t* text;
        LRESULT want;
    };
    // The search begins after the start row, ignores case and ends where it began. From 2, "ap"
    // passes banana, pear and zebra and finds Apple at 1. LB_FINDSTRING accepts a prefix;
    // LB_FINDSTRINGEXACT needs the whole string, so "apr" fails.
    for (const Case& c :
        { Case { LB_FINDSTRING, -1, u"AP", 1 }, Case { LB_FINDSTRING, 1, u"ap", 2 },
            Case { LB_FINDSTRING, 2, u"ap", 1 }, // round past the end
            Case { LB_FINDSTRINGEXACT, -1, u"APRICOT", 2 },
            Case { LB_FINDSTRINGEXACT, -1, u"apr", LB_ERR },
            Case { LB_FINDSTRING, -1, u"kiwi", LB_ERR } }) {
        SCOPED_TRACE(testing::Message() << c.start);
        EXPECT_EQ(Insert(list, c.message, c.start, c.text), c.want);
    }
    // Searches by prefix like LB_FINDSTRING, but also selects the row it returns.
    EXPECT_EQ(Insert(list, LB_SELECTSTRING, -1, u"ban"), 3);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
}

// Runs the same steps on two lists that differ in LBS_NOTIFY. Both must end with the same
// selection, and all the notices must come from the second.
TEST_F(ListBoxTest, KeysAndTapsChooseAndNotifyOnlyWithLbsNotify)
{
    HWND quiet = Make(WC_LISTBOX, LBS_NOINTEGRALHEIGHT, { 10, 10, 110, 100 }, 1);
    HWND loud = Make(WC_LISTBOX, LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, { 120, 10, 220, 100 }, 2);
    for (HWND list : { quiet, loud })
        for (const char16_t* text : { u"one", u"two", u"three" })
            Add(list, LB_ADDSTRING, text);
    SendMessageW(loud, LB_SETCURSEL, 0, 0); // a program's choice is not told
    EXPECT_EQ(CountOf(WM_COMMAND, LBN_SELCHANGE), 0);
    for (HWND list : { quiet, loud }) {
        // Starts each list from row 0. Down goes to 1, End to 2, and the second Down changes
        // nothing and so tells nothing.
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        Press(list, VK_DOWN);
        Press(list, VK_END);
        Press(list, VK_DOWN); // stays on the last
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
        const int height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
        // Row 0 covers y from 0 to height - 1, so height + 1 falls in row 1. The button going down
        // is enough to select it.
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, height + 1));
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    }
    std::vector<controltest::Notice> changes = NoticesOf(WM_COMMAND, LBN_SELCHANGE);
    // Three for the loud list: Down, End and the tap. The quiet one went through the same changes
    // and adds none.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].id, 2);
    EXPECT_EQ(changes[0].from, loud);
}

// Looks at the strip below the first row, where half of the second would show. With a row height
// of 18, for example, the lists are 27 tall and the strip runs from y 28 to 37.
TEST_F(ListBoxTest, ShowsWholeRowsOnlyUnlessToldNot)
{
    // rows are the font's height and 2; the lists are a row and a half tall
    HDC dc = GetDC(m_parent);
    TEXTMETRICW metrics {};
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(m_parent, dc);
    const int height = metrics.tmHeight + 2;
    HWND whole = Make(WC_LISTBOX, 0, { 10, 10, 110, 10 + height * 3 / 2 }, 1);
    HWND partly = Make(WC_LISTBOX, LBS_NOINTEGRALHEIGHT, { 120, 10, 220, 10 + height * 3 / 2 }, 2);
    EXPECT_EQ(SendMessageW(whole, LB_GETITEMHEIGHT, 0, 0), height);
    for (HWND list : { whole, partly })
        for (const char16_t* text : { u"WWWW", u"WWWW" })
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    RECT client {};
    GetClientRect(whole, &client);
    EXPECT_EQ(client.bottom, height * 3 / 2); // the size it was given
    // Counts the pixels that aren't white; in a list with no selection these are the text.
    auto inked = [](const std::vector<WORD>& pixels) {
        return std::count_if(pixels.begin(), pixels.end(), [](WORD p) { return p != 0xFFFF; });
    };
    const int partTop = 10 + height, partBottom = 10 + height * 3 / 2;
    EXPECT_EQ(inked(PixelsOf({ 10, partTop, 110, partBottom })), 0);
    EXPECT_GT(inked(PixelsOf({ 120, partTop, 220, partBottom })), 0);
    // The first row has to be drawn, otherwise the empty strip above would prove nothing about the
    // second.
    EXPECT_GT(inked(PixelsOf({ 10, 10, 110, partTop })), 0);
}

TEST_F(ComboBoxTest, KeepsStringsDataAndShowsTheSelectedOne)
{
    HWND combo = Make(WC_COMBOBOX, CBS_DROPDOWNLIST | WS_VSCROLL, { 10, 10, 150, 30 }, kComboId);
    ASSERT_TRUE(combo);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const struct {
        const char16_t* name;
        LPARAM id;
    } categories[] = { { u"Games", 2 }, { u"Tools", 3 }, { u"Fun", 7 } };
    // Attaches the data to the index CB_ADDSTRING returned, which stays right even where a list
    // sorts what it adds.
    for (const auto& category : categories) {
        const LRESULT at = Add(combo, CB_ADDSTRING, category.name);
        EXPECT_EQ(SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), category.id), TRUE);
    }
    // Pushes the others down by one: Games is now 1, Tools 2 and Fun 3, each still with its own
    // data, so row 3 gives 7.
    EXPECT_EQ(Insert(combo, CB_INSERTSTRING, 0, u"Top"), 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 3, 0), 7);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 4, 0), CB_ERR);
    EXPECT_EQ(ItemText(combo, CB_GETLBTEXT, 2), u"Tools");
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
    char16_t shown[32] = {};
    // A drop-down list has no text of its own to edit; its window text is the selected row's, and
    // empty when there is no selection.
    GetWindowTextW(combo, shown, 32);
    EXPECT_EQ(std::u16string(shown), u"Games");
    // an index out of range clears the selection
    EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(GetWindowTextLengthW(combo), 0);
    EXPECT_EQ(Insert(combo, CB_FINDSTRINGEXACT, -1, u"fun"), 3);
    // The selection was set and cleared by message only, and neither is told to the parent.
    EXPECT_EQ(CountOf(WM_COMMAND, CBN_SELCHANGE), 0);
    platform::ui::ControlSnapshot snapshot = Read(combo);
    ASSERT_EQ(snapshot.rows.size(), 4u);
    EXPECT_EQ(snapshot.rows[1].data, 2);
    EXPECT_EQ(snapshot.selection, -1);
}

// Three presses of Down from row 0 reach 1 and 2 and then stay there; Up goes back to 1, "b". That
// makes three changes from four presses, since a key that moves nothing sends no CBN_SELCHANGE.
TEST_F(ComboBoxTest, KeysChooseAndF4OpensTheList)
{
    HWND combo = Make(WC_COMBOBOX, CBS_DROPDOWNLIST, { 10, 10, 150, 30 }, kComboId);
    for (const char16_t* text : { u"a", u"b", u"c" })
        Add(combo, CB_ADDSTRING, text);
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    Press(combo, VK_DOWN);
    Press(combo, VK_DOWN);
    Press(combo, VK_DOWN); // no further than the last
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    Press(combo, VK_UP);
    EXPECT_EQ(Read(combo).text, u"b");
    std::vector<controltest::Notice> changes = NoticesOf(WM_COMMAND, CBN_SELCHANGE);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].id, kComboId);
    Press(combo, VK_F4);
    EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    // Enter closes the open list, so the one opening is matched by one CBN_CLOSEUP.
    Press(combo, VK_RETURN);
    EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(CountOf(WM_COMMAND, CBN_DROPDOWN), 1);
    EXPECT_EQ(CountOf(WM_COMMAND, CBN_CLOSEUP), 1);
}
