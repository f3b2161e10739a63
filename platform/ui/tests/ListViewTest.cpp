/*
 * Drives a report-mode list view through its window messages and checks replies, layout,
 * scrolling, selection and the notices sent to the parent. A test builds a list with the fixture's
 * helpers, acts on it by message, key or pen, then compares the replies with a snapshot from Read
 * and the recorded notices. Building a list raises notices too, so a test that counts them either
 * clears them first or includes that share. Most pixel values rest on rows 20 pixels high; icons
 * make them taller.
 */
#include "ControlFixture.h"

#include "platform/gdi/Gdi.h"
#include "platform/ui/Dialogs.h"

using controltest::ControlTest;
using controltest::Notice;

namespace {

constexpr int kListId = 300;
// Without a header row 0 starts at y 0, which the expected rectangles count on; with single
// selection, selecting one row drops the previous one.
constexpr DWORD kManagerStyle
    = WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER;

// Wraps the structures that list view messages take. The static helpers need only a window handle,
// so they also work on the superclassed window at the end.
class ListViewTest : public ControlTest {
protected:
    HWND MakeList(DWORD style = kManagerStyle, RECT rect = { 0, 0, 240, 200 })
    {
        HWND list = Make(WC_LISTVIEW, style, rect, kListId);
        EXPECT_TRUE(list);
        return list;
    }

    // Gives the index the column really got, which can be lower than the one asked for: 5 on a
    // list with one column gives 1. The cast is needed because LVCOLUMNW also serves reading and
    // has a non-const text pointer.
    static int AddColumn(HWND list, int index, const char16_t* text, int width)
    {
        LVCOLUMNW column {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<LPWSTR>(text);
        column.cx = width;
        return static_cast<int>(
            SendMessageW(list, LVM_INSERTCOLUMN, index, reinterpret_cast<LPARAM>(&column)));
    }

    // The row index travels in the item, so wParam stays 0. The result is where the row landed: 99
    // on a list of two rows gives 2.
    static int AddRow(HWND list, int index, const char16_t* text, LPARAM data = 0)
    {
        LVITEMW item {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = index;
        item.pszText = const_cast<LPWSTR>(text);
        item.lParam = data;
        return static_cast<int>(
            SendMessageW(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
    }

    // Sets selection and focus together, so a following arrow key starts from this row. stateMask
    // names the bits to change, state their new values.
    static void Select(HWND list, int row)
    {
        LVITEMW item {};
        item.state = item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(
            list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }

    // The search starts after the given row, so -1 takes in row 0 too; the result is -1 when
    // nothing is selected.
    static int Selected(HWND list)
    {
        return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    }

    // On entry the left field says which part of the row is wanted. The control overwrites it with
    // the answer, so the rectangle must be set up afresh for each request.
    static RECT RowRect(HWND list, int row)
    {
        RECT rect { LVIR_BOUNDS, 0, 0, 0 };
        EXPECT_TRUE(SendMessageW(
            list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect)));
        return rect;
    }

    // Three rows "zero", "one", "two" with data 100, 101, 102 under one column.
    HWND ThreeRows(DWORD style = kManagerStyle)
    {
        HWND list = MakeList(style);
        AddColumn(list, 0, u"Name", 240);
        for (int i = 0; i < 3; ++i)
            AddRow(list, i, i == 0 ? u"zero" : i == 1 ? u"one" : u"two", 100 + i);
        return list;
    }
};

} // namespace

TEST_F(ListViewTest, TakesColumnsAndRowsWithTextsAndData)
{
    HWND list = MakeList(WS_TABSTOP | LVS_REPORT);
    EXPECT_EQ(AddColumn(list, 0, u"Phone", 100), 0);
    EXPECT_EQ(AddColumn(list, 5, u"Name", 110), 1);
    EXPECT_EQ(AddRow(list, 0, u"123", 7), 0);
    // Inserting at 0 moves "123" to row 1, which is why the sub-item text below goes to row 1.
    EXPECT_EQ(AddRow(list, 0, u"456", 8), 0); // before the first
    EXPECT_EQ(AddRow(list, 99, u"789", 9), 2); // past the end: appended
    LVITEMW sub {};
    sub.iSubItem = 1;
    sub.pszText = const_cast<LPWSTR>(u"Alice");
    EXPECT_TRUE(SendMessageW(list, LVM_SETITEMTEXT, 1, reinterpret_cast<LPARAM>(&sub)));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);

    // Room for two characters and the terminator: "Alice" is cut to "Al", and the returned 2
    // leaves the terminator out.
    char16_t buffer[3] = {};
    LVITEMW read {};
    read.iSubItem = 1;
    read.pszText = buffer;
    read.cchTextMax = 3;
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXT, 1, reinterpret_cast<LPARAM>(&read)), 2); // cut
    EXPECT_EQ(std::u16string(buffer), u"Al");
    LVITEMW item {};
    item.mask = LVIF_PARAM | LVIF_STATE;
    item.iItem = 2;
    item.stateMask = LVIS_SELECTED;
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.lParam, 9);
    item.iItem = 3;
    EXPECT_FALSE(SendMessageW(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)));
    // a row's own text is column 0; sub-items beyond the columns are refused
    sub.iSubItem = 2;
    EXPECT_FALSE(SendMessageW(list, LVM_SETITEMTEXT, 1, reinterpret_cast<LPARAM>(&sub)));

    platform::ui::ControlSnapshot snapshot = Read(list);
    ASSERT_EQ(snapshot.rows.size(), 3u);
    EXPECT_EQ(snapshot.rows[0].text, u"456");
    EXPECT_EQ(snapshot.rows[1].text, u"123");
    // subItems starts at column 1, since column 0 is the row's own text.
    EXPECT_EQ(snapshot.rows[1].subItems, std::vector<std::u16string> { u"Alice" });
    EXPECT_EQ(snapshot.rows[1].data, 7);
    ASSERT_EQ(snapshot.columns.size(), 2u);
    EXPECT_EQ(snapshot.columns[1].text, u"Name");
    EXPECT_EQ(snapshot.columns[1].width, 110);
    EXPECT_EQ(CountOf(WM_NOTIFY, LVN_INSERTITEM), 3);
}

TEST_F(ListViewTest, UpAndDownMoveTheSelectionAndTellTheParent)
{
    HWND list = ThreeRows();
    Select(list, 0);
    // Select has raised change notices of its own; dropping them leaves only those the key causes.
    ClearNotices();
    Press(list, VK_DOWN);
    EXPECT_EQ(Selected(list), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED), 1);
    // row 0 lets go before row 1 takes selection and focus
    std::vector<Notice> changes = NoticesOf(WM_NOTIFY, LVN_ITEMCHANGED);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].item, 0);
    EXPECT_EQ(changes[0].oldState & LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(changes[0].newState & (LVIS_SELECTED | LVIS_FOCUSED), 0u);
    EXPECT_EQ(changes[1].item, 1);
    EXPECT_EQ(changes[1].newState, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(changes[1].changed, LVIF_STATE);
    EXPECT_EQ(changes[1].id, kListId);
    Press(list, VK_DOWN);
    Press(list, VK_DOWN); // the last row stays: the list view itself does not wrap
    EXPECT_EQ(Selected(list), 2);
    Press(list, VK_UP);
    EXPECT_EQ(Selected(list), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED | LVIS_FOCUSED), 0);
}

TEST_F(ListViewTest, EnterActivatesTheSelectedRowThroughWmNotify)
{
    HWND list = ThreeRows();
    Press(list, VK_RETURN); // nothing selected: nothing to activate
    EXPECT_EQ(CountOf(WM_NOTIFY, LVN_ITEMACTIVATE), 0);
    Select(list, 2);
    Press(list, VK_RETURN);
    std::vector<Notice> activations = NoticesOf(WM_NOTIFY, LVN_ITEMACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].item, 2);
    EXPECT_EQ(activations[0].from, list);
    EXPECT_EQ(activations[0].id, kListId);
}

TEST_F(ListViewTest, RowsHaveAFixedHeightThatHitTestsAndTapsFind)
{
    HWND list = ThreeRows();
    // the system font needs less: rows are 20 pixels, with no header
    EXPECT_EQ(Read(list).rowHeight, 20);
    RECT second = RowRect(list, 1);
    EXPECT_EQ(second.top, 20);
    EXPECT_EQ(second.bottom, 40);
    struct Case {
        POINT point;
        int row;
        UINT flags;
    };
    // Rows cover y 0-19, 20-39 and 40-59, so y 39 still hits row 1 and y 60 is the first pixel
    // below them. x 240 is one past the right edge of a list 240 wide. The misses share row -1,
    // and only the flags tell them apart.
    for (const Case& c : { Case { { 5, 0 }, 0, LVHT_ONITEMLABEL },
             Case { { 200, 39 }, 1, LVHT_ONITEMLABEL }, Case { { 5, 60 }, -1, LVHT_NOWHERE },
             Case { { 5, -1 }, -1, LVHT_ABOVE }, Case { { 240, 5 }, -1, LVHT_TORIGHT } }) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        LVHITTESTINFO info { c.point, 0, 0, 0 };
        EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), c.row);
        EXPECT_EQ(info.iItem, c.row);
        EXPECT_EQ(info.flags, c.flags);
    }
    // a tap from the touch screen at the middle of row 1 selects it; a second tap activates it
    ASSERT_TRUE(SetForegroundWindow(m_parent));
    // Halfway between 20 and 40 is y 30 in the list; the pen takes screen positions, hence the
    // conversion.
    POINT middle { (second.left + second.right) / 2, (second.top + second.bottom) / 2 };
    ClientToScreen(list, &middle);
    for (int tap = 0; tap < 2; ++tap) {
        ASSERT_TRUE(platform::user::InjectPen(platform::user::PenAction::Down, middle.x, middle.y));
        ASSERT_TRUE(platform::user::InjectPen(platform::user::PenAction::Up, middle.x, middle.y));
        // Handling each tap before the next lets the second find row 1 already selected, which is
        // what makes it an activation.
        Pump();
    }
    EXPECT_EQ(Selected(list), 1);
    EXPECT_EQ(GetFocus(), list);
    std::vector<Notice> clicks = NoticesOf(WM_NOTIFY, NM_CLICK);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].item, 1);
    std::vector<Notice> activations = NoticesOf(WM_NOTIFY, LVN_ITEMACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].item, 1);
    // a tap below the rows changes nothing
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 150));
    EXPECT_EQ(Selected(list), 1);
    // The click is still reported, with -1 for no row.
    EXPECT_EQ(NoticesOf(WM_NOTIFY, NM_CLICK).back().item, -1);
}

TEST_F(ListViewTest, TheManagersExtendedStylesFillTheWidthAndSelectWholeRows)
{
    HWND list = MakeList(kManagerStyle, { 0, 0, 200, 100 });
    EXPECT_EQ(SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                  LVS_EX_AUTOSIZECOLUMNS | LVS_EX_FULLROWSELECT),
        0);
    EXPECT_EQ(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0),
        LRESULT(LVS_EX_AUTOSIZECOLUMNS | LVS_EX_FULLROWSELECT));
    // The width of 50 is overridden: as the last column it stretches over the list's 200 pixels.
    AddColumn(list, 0, u"", 50);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 200); // the last column takes the rest
    AddRow(list, 0, u"Suite");
    RECT select { LVIR_SELECTBOUNDS, 0, 0, 0 };
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&select));
    EXPECT_EQ(select.right, 200);
    MoveWindow(list, 0, 0, 240, 100, TRUE);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 240);
    // without the extended style a column keeps its width, and only the label is selected
    EXPECT_EQ(SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE,
                  LVS_EX_AUTOSIZECOLUMNS | LVS_EX_FULLROWSELECT, 0),
        LRESULT(LVS_EX_AUTOSIZECOLUMNS | LVS_EX_FULLROWSELECT));
    // The call above named both styles in its mask with 0 as their value, which cleared them; from
    // here a set width holds.
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, 80);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 80);
    AddColumn(list, 1, u"", 60);
    select = { LVIR_SELECTBOUNDS, 0, 0, 0 };
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&select));
    EXPECT_EQ(select.right, 80);
    // The two parts now differ: the selection ends with column 0 at 80, the whole row at 80 + 60 =
    // 140.
    RECT bounds { LVIR_BOUNDS, 0, 0, 0 };
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds));
    EXPECT_EQ(bounds.right, 140);
}

TEST_F(ListViewTest, AHeaderAndABigIconListMakeRowsTaller)
{
    HWND list = MakeList(WS_TABSTOP | LVS_REPORT);
    AddColumn(list, 0, u"Name", 240);
    // Holds no images; the 32-pixel cell size alone affects the layout, giving rows of 32 + 2 =
    // 34.
    HIMAGELIST icons = ImageList_Create(32, 32, 0, 0, 16);
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons));
    EXPECT_EQ(
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(icons)), 0);
    AddRow(list, 0, u"first");
    EXPECT_EQ(Read(list).rowHeight, 34);
    EXPECT_EQ(RowRect(list, 0).top, 34); // below the header
    RECT client {};
    GetClientRect(list, &client);
    // The first 34 is the header, the second the row height: a client 200 high gives 166 / 34, so
    // 4 whole rows.
    EXPECT_EQ(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0), (client.bottom - 34) / 34);
    RECT icon { LVIR_ICON, 0, 0, 0 };
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
    EXPECT_EQ(icon.right - icon.left, 2 + 32);
    // the list view destroys an image list it was given when it goes, unless told it is shared
    DestroyWindow(list);
    EXPECT_FALSE(ImageList_Destroy(icons));
}

TEST_F(ListViewTest, EnsureVisibleScrollsAndTheWindowBarFollows)
{
    HWND list = MakeList(kManagerStyle | WS_VSCROLL, { 0, 0, 240, 100 }); // 5 rows fit
    AddColumn(list, 0, u"Name", 200);
    for (int i = 0; i < 12; ++i)
        AddRow(list, i, u"row");
    EXPECT_EQ(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0), 5);
    EXPECT_TRUE(SendMessageW(list, LVM_ENSUREVISIBLE, 9, FALSE));
    // Scrolling goes no further than needed: row 9 becomes the last of five visible rows, so the
    // top is 9 - 5 + 1 = 5.
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 5);
    std::optional<platform::ui::WindowScrollBar> bar
        = platform::ui::ReadWindowScrollBar(list, SB_VERT);
    ASSERT_TRUE(bar);
    // The range counts row indices, 0 to 11 for 12 rows, and the page is the 5 rows that fit.
    EXPECT_EQ(bar->maximum, 11);
    EXPECT_EQ(bar->page, 5u);
    EXPECT_EQ(bar->position, 5);
    EXPECT_TRUE(bar->shown);
    SendMessageW(list, LVM_ENSUREVISIBLE, 2, FALSE);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 2);
    // the rows scroll under a fixed grid: row 3 is now the second
    EXPECT_EQ(RowRect(list, 3).top, 20);
    // With top 2 the view ends at row 6, so moving down to 7 scrolls by one, to 7 - 5 + 1 = 3.
    Select(list, 6);
    Press(list, VK_DOWN);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 3);
    // Position 99 is limited to 12 - 5 = 7, so no empty space shows below the last row.
    SendMessageW(list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 99), 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 7); // the last full page
}

TEST_F(ListViewTest, StatesFollowSingleSelectionAndTheParentMayRefuse)
{
    HWND single = ThreeRows();
    Select(single, 0);
    Select(single, 2);
    EXPECT_EQ(SendMessageW(single, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    LVITEMW all {};
    all.state = all.stateMask = LVIS_SELECTED;
    SendMessageW(single, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&all));
    EXPECT_EQ(SendMessageW(single, LVM_GETSELECTEDCOUNT, 0, 0), 1); // "all" cannot select here
    DestroyWindow(single);

    HWND multi = ThreeRows(LVS_REPORT);
    SendMessageW(multi, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&all));
    EXPECT_EQ(SendMessageW(multi, LVM_GETSELECTEDCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(multi, LVM_GETNEXTITEM, 0, LVNI_SELECTED), 1);
    // For this notice TRUE refuses the change, so row 1 keeps its state.
    s_answer
        = [](const Notice& n) { return n.code == LVN_ITEMCHANGING && n.item == 1 ? TRUE : FALSE; };
    // stateMask still names selection, so a zero state clears it: rows 0 and 2 let go, row 1
    // stays.
    all.state = 0;
    SendMessageW(multi, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&all));
    EXPECT_EQ(Selected(multi), 1);
    EXPECT_EQ(SendMessageW(multi, LVM_GETSELECTEDCOUNT, 0, 0), 1);
}

TEST_F(ListViewTest, DeletingRowsTellsTheParentEachRowsData)
{
    HWND list = ThreeRows();
    EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 1, 0));
    EXPECT_FALSE(SendMessageW(list, LVM_DELETEITEM, 5, 0));
    EXPECT_EQ(Read(list).rows.at(1).text, u"two");
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    // Clearing sends one notice for the whole list and one for each of the two rows left; with the
    // single deletion before, that makes 3.
    EXPECT_EQ(CountOf(WM_NOTIFY, LVN_DELETEALLITEMS), 1);
    EXPECT_EQ(CountOf(WM_NOTIFY, LVN_DELETEITEM), 3);
    EXPECT_EQ(Selected(list), -1);
}

namespace {

// The list view's own procedure. It must be set before a window of the new class is created,
// because SuperListProc forwards messages to it from the first one on.
WNDPROC g_listViewProc = nullptr;
int g_superKeys = 0;

LRESULT SuperListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        ++g_superKeys;
    return CallWindowProcW(g_listViewProc, hwnd, message, wParam, lParam);
}

} // namespace

TEST_F(ListViewTest, ASuperclassMadeFromItsClassInfoIsAListView)
{
    WNDCLASSW wc {};
    // Starting from the registered class keeps its styles and extra window bytes, which the
    // original procedure may rely on; only the procedure and the name are replaced.
    ASSERT_TRUE(GetClassInfoW(nullptr, WC_LISTVIEW, &wc));
    g_listViewProc = wc.lpfnWndProc;
    g_superKeys = 0;
    wc.lpfnWndProc = SuperListProc;
    wc.lpszClassName = u"PhoneBookList";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND list = Make(u"PhoneBookList",
        WS_BORDER | WS_VSCROLL | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT,
        { 0, 0, 240, 200 }, 5);
    ASSERT_TRUE(list);
    AddColumn(list, 0, u"Phone", 115);
    AddRow(list, 0, u"+1555");
    AddRow(list, 1, u"+1666");
    Select(list, 0);
    Press(list, VK_DOWN);
    // The key went through SuperListProc once, and the moved selection below shows that it also
    // reached the list view.
    EXPECT_EQ(g_superKeys, 1);
    EXPECT_EQ(Selected(list), 1);
    EXPECT_EQ(Read(list).kind, platform::ui::ControlKind::ListView);
}
