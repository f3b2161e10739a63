// The suite list screen on the real main window of this process, over a store filled by
// mivrel-install: its rows, running, the MIDlet view, the menus and their gray states, deleting
// with its questions, the update page, the categories and the category chooser. Message boxes
// are answered by a hook on their template; starts are read from the window's queue.
#include "port/ams/AmsList.h"
#include "port/ams/AmsWindow.h"
#include "port/ams/tests/ManagerStore.h"

#include "graphics/MivrelMsgBox.h"
#include "graphics/TextWrapBox.h"
#include "platform/shell/ShellState.h"
#include "platform/testsupport/MessageLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menus.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Scripted.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "platform/win/Utf.h"
#include "qzc/src/qzms.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <deque>

using namespace amstest;
using platform::win::ToUtf8;

namespace {

// Plays the user on the suite list by sending messages to the main window, then checks the rows,
// menus, queued starts, message boxes and the store itself. A test usually installs its suites,
// calls Show, and then works with Select and Command. Command returns only when the screen has
// handled it, message boxes included, so answers must be queued in m_answers beforehand; the box
// texts gather in m_boxes. Tests that need changed settings or records make those changes before
// they create the window themselves. Deletion reports land in a static list instead of going out.
struct Report {
    std::string address;
    int status;
};
// RecordReport is a free function and cannot reach the fixture, so the list is static. It outlives
// a test, which is why SetUp clears it.
std::vector<Report>& Reports()
{
    static std::vector<Report> reports;
    return reports;
}
void RecordReport(const std::string& address, int status)
{
    Reports().push_back({ address, status });
}

std::string TextOf(HWND window)
{
    char16_t text[1024] {};
    GetWindowTextW(window, reinterpret_cast<LPWSTR>(text), 1024);
    return ToUtf8(text);
}

// Reads the first column in row order, so an index into the result is also the row number Select
// takes. Texts are cut at 255 characters.
std::vector<std::string> Rows(HWND list)
{
    std::vector<std::string> rows;
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char16_t text[256] {};
        LVITEMW item {};
        item.iSubItem = 0;
        item.pszText = reinterpret_cast<LPWSTR>(text);
        item.cchTextMax = 256;
        SendMessageW(
            list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        rows.push_back(ToUtf8(text));
    }
    return rows;
}

// Ids come in menu order. In Win32 an entry that opens a submenu has no id of its own and yields
// UINT(-1).
std::vector<UINT> Ids(HMENU menu)
{
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        ids.push_back(GetMenuItemID(menu, i));
    return ids;
}

// In Win32 GetMenuState returns all bits set for an id the menu lacks, so such an id counts as
// grayed too.
bool Grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

// Message boxes run modally inside the command under test, so the hook set here has to answer them
// before control can come back to the test.
class AmsList : public ManagerStore {
protected:
    void SetUp() override
    {
        ManagerStore::SetUp();
        RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"Ams_Run_Vm", 0, 1);
        Reports().clear();
        Ams_SetDeleteNotifier(RecordReport);
        platform::user::SetDialogHook(kMsgBoxTemplateId, [this](HWND box) {
            const TextWrapBox* view = TextWrapBox::Find(MivrelMsgBox::Shared().TextView());
            m_boxes.push_back(view ? ToUtf8(view->Text()) : "<no text>");
            // Without a queued answer the box gets the right key. An unexpected question is thus
            // declined and still recorded, and the test does not hang in the modal loop.
            const int answer = m_answers.empty() ? 2 : m_answers.front();
            if (!m_answers.empty())
                m_answers.pop_front();
            // 0 ends the box without a key command, so the screen can tell a dismissed question
            // from a No.
            if (answer == 0)
                PostMessageW(box, WM_CLOSE_MODAL_DIALOG, 0, 0);
            else
                PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(answer), 0);
        });
    }

    void TearDown() override
    {
        // This hook captures the fixture, which is destroyed after the test.
        platform::user::SetDialogHook(kMsgBoxTemplateId, nullptr);
        platform::user::SetDialogHook(306, nullptr);
        platform::user::SetDialogHook(kAmsChooserDialog, nullptr);
        // A test may fail before it creates a window, or the window may already be gone.
        if (m_main && IsWindow(m_main))
            DestroyWindow(m_main);
        // Windows refuses to unregister a class that still has windows, so this follows
        // DestroyWindow.
        UnregisterClassW(u"Mivrel_AMS", nullptr);
        m_started = false; // the list's end let the model go
        ManagerStore::TearDown();
    }

    // The store started and the list shown.
    void Show()
    {
        Start();
        m_main = AMS_CreateMainWindow(platform::win::ProgramModule());
        ASSERT_NE(m_main, nullptr);
        // Sent, so the list is complete when the call returns and the next line can check it.
        SendMessageW(m_main, AMS_LIST_BEGIN, 1, 0);
        // A fatal assertion leaves only Show; the calling test goes on.
        ASSERT_TRUE(AmsList_IsInitialised());
    }

    std::vector<std::string> SuiteRows() { return Rows(AmsList_GetList(kAmsListSuites)); }

    // Works on the list of the current view: after a switch to the MIDlet view the same call
    // selects a MIDlet.
    void Select(int row)
    {
        HWND list = AmsList_GetList(AmsList_GetView());
        LVITEMW item {};
        // stateMask names the bits to change and state their new values, so both are turned on.
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(
            list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    }

    void Command(UINT id) { SendMessageW(m_main, WM_COMMAND, id, 0); }

    // The starts the screen posted to the window, as suite << 16 | MIDlet.
    std::vector<WPARAM> Starts()
    {
        // The filter takes start messages alone and removes them, so a second call sees just the
        // starts posted since. Suite 1 with MIDlet 2 reads as 0x10002.
        std::vector<WPARAM> starts;
        MSG msg;
        while (PeekMessageW(&msg, m_main, AMS_LIST_RUN_MIDLET, AMS_LIST_RUN_MIDLET, PM_REMOVE))
            starts.push_back(msg.wParam);
        return starts;
    }

    // The suite commands sit in the submenu at the first position of pop-up 1.
    HMENU Application() { return GetSubMenu(AmsList_GetPopup(1), 0); }

    // The screen sets its gray states when a menu is about to open. Call this after each change of
    // selection or record, before asking Grayed.
    void InitMenu()
    {
        SendMessageW(m_main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(Application()), 0);
    }

    bool Installed(const std::string& name)
    {
        // The store is read again first, so the answer does not come from a list loaded before the
        // deletion.
        cQzmsList::Update();
        return IndexOf(name) >= 0;
    }

    HWND m_main = nullptr;
    std::deque<int> m_answers; // 1 the left key, 2 the right, 0 closed from outside
    std::vector<std::string> m_boxes;
};

} // namespace

// The single row is a notice with no suite behind it, so the commands must not start, ask or show
// anything.
TEST_F(AmsList, EmptyStoreShowsItsOneRowAndItsCommandsFindNoSuite)
{
    Show();
    EXPECT_EQ(SuiteRows(), std::vector<std::string> { "No applications installed" });
    for (UINT id : { UINT(IDOK), ID_APP_DEL, ID_APP_INFO, ID_APP_MIDLET_INFO_URL })
        Command(id);
    EXPECT_TRUE(Starts().empty());
    EXPECT_TRUE(m_boxes.empty());
    // Dialogs of other templates may have been recorded; only one of 306, the information dialogs'
    // template, counts as a failure.
    EXPECT_TRUE(platform::user::DialogRecords().empty() || [] {
        for (const auto& record : platform::user::DialogRecords())
            if (record.templateId == 306)
                return false;
        return true;
    }());
    InitMenu();
    for (UINT id : Ids(Application()))
        EXPECT_TRUE(Grayed(Application(), id)) << id;
}

TEST_F(AmsList, OneMidletRunsAtOnceSeveralOpenTheMidletViewAndBackReturns)
{
    Install({ "Solo", "Tests", "", { "" } });
    Install({ "Trio", "Tests", "", { "", "", "" } });
    // The per-suite settings key is the suite's name and vendor joined by a tab.
    RegUtil::SetString(HKEY_CURRENT_USER, u"Software\\Mivrel\\PerAppSettings\\Trio\tTests",
        u"Alias", u"Three games", 1);
    Show();
    // Positions are looked up by name, so the test does not depend on the order in which the store
    // lists its suites.
    const int solo = IndexOf("Solo"), trio = IndexOf("Trio");
    std::vector<std::string> rows = SuiteRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[static_cast<size_t>(trio)], "Three games") << "the alias names the row";

    Select(solo);
    Command(IDOK);
    // The suite goes in the high word; its single MIDlet has index 0, so the low word stays empty.
    EXPECT_EQ(Starts(), std::vector<WPARAM> { static_cast<WPARAM>(solo) << 16 });

    Select(trio);
    Command(IDOK);
    // Three MIDlets leave the choice open: the command changes the view and queues no start.
    EXPECT_TRUE(Starts().empty());
    ASSERT_EQ(AmsList_GetView(), kAmsListMidlets);
    EXPECT_EQ(Rows(AmsList_GetList(kAmsListMidlets)),
        (std::vector<std::string> { "Game1", "Game2", "Game3" }));
    Select(2);
    SendMessageW(m_main, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(AmsList_GetList(1)));
    // Row 2 of the MIDlet view is the third MIDlet. The suite chosen earlier must survive the
    // change of view to fill the high word.
    EXPECT_EQ(Starts(), std::vector<WPARAM> { (static_cast<WPARAM>(trio) << 16) | 2 });

    SendMessageW(m_main, WM_HOTKEY, 0, MAKELPARAM(MOD_KEYUP, VK_TBACK));
    EXPECT_EQ(AmsList_GetView(), kAmsListSuites);

    // A start request for a MIDlet the suite lacks: "No such Java application", nothing runs.
    platform::user::QueueMessageBoxAnswer(IDOK);
    // The request packs suite and MIDlet as a start does. Trio has the indexes 0 to 2, so 7 does
    // not exist. The answer to the box is queued first because this call returns only after the
    // box has closed.
    SendMessageW(m_main, AMS_LIST_BEGIN, 0x10, (static_cast<LPARAM>(trio) << 16) | 7);
    ASSERT_FALSE(platform::user::MessageBoxRecords().empty());
    EXPECT_EQ(ToUtf8(platform::user::MessageBoxRecords().back().text),
        "No such Java application " + std::to_string(trio) + "_7");
    EXPECT_TRUE(Starts().empty());
}

TEST_F(AmsList, MenusLoseDownloadWhenDisabledAndGrayWhatTheSuiteRefuses)
{
    // Set before the window is created, so that the pop-ups are built without the download entry.
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"DisableAmsOtaDL", 1, 1);
    Install({ "Kept", "Tests", "", { "" } });
    Install({ "Free", "Tests", "", { "" } });
    Start();
    {
        SuiteRecord kept = Record("Kept");
        kept.deletionRefused = 1;
        // The record is written under the store lock and kept by Commit. The block ends the lock
        // before the list is updated below.
        QzmsStoreLock hold;
        ASSERT_EQ(qzms_idx_updateSuite(&kept, kept.suiteId), 0);
        ASSERT_TRUE(hold.Commit());
    }
    cQzmsList::Update();
    m_main = AMS_CreateMainWindow(platform::win::ProgramModule());
    SendMessageW(m_main, AMS_LIST_BEGIN, 1, 0);
    EXPECT_EQ(Ids(AmsList_GetPopup(0)), std::vector<UINT> { ID_PROP_LOCALBROWSE });

    Select(IndexOf("Kept"));
    InitMenu();
    EXPECT_TRUE(Grayed(Application(), ID_APP_DEL));
    EXPECT_FALSE(Grayed(Application(), ID_APP_DEL_ALL)) << "one removable suite is left";
    EXPECT_FALSE(Grayed(Application(), ID_APP_INFO));
    Select(IndexOf("Free"));
    InitMenu();
    EXPECT_FALSE(Grayed(Application(), ID_APP_DEL));

    // The refused suite is not deleted, whatever the user answers.
    Select(IndexOf("Kept"));
    m_answers = { 1, 1 };
    Command(ID_APP_DEL);
    // Two yes answers were waiting, so an empty list shows that the command stopped before asking,
    // not that the user declined.
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(Installed("Kept"));

    // A ROM suite is not deleted; Delete All grays once no suite is free of the protection.
    auto change = [&](const char* name, int32_t rom, int32_t refused) {
        SuiteRecord record = Record(name);
        record.romSuite = rom;
        record.deletionRefused = refused;
        QzmsStoreLock hold;
        ASSERT_EQ(qzms_idx_updateSuite(&record, record.suiteId), 0);
        ASSERT_TRUE(hold.Commit());
        cQzmsList::Update();
    };
    change("Free", 1, 0);
    Select(IndexOf("Free"));
    InitMenu();
    EXPECT_TRUE(Grayed(Application(), ID_APP_DEL));
    // Delete All looks at deletionRefused and not at romSuite: Free is a ROM suite with the flag
    // at 0, which is enough to keep the entry active. Once Free's flag is 1 as well, both suites
    // refuse and the entry grays.
    EXPECT_FALSE(Grayed(Application(), ID_APP_DEL_ALL));
    change("Free", 1, 1);
    InitMenu();
    EXPECT_TRUE(Grayed(Application(), ID_APP_DEL_ALL));

    // Back while the pop-up is open closes the pop-up only.
    const DWORD backs = platform::shell::RecordedCall(u"SHNavigateBack").count;
    // Posted ahead of the command, so the key is waiting when the pop-up opens. An unchanged count
    // shows that the key was not also taken as leaving the screen.
    PostMessageW(m_main, WM_HOTKEY, 0, MAKELPARAM(MOD_KEYUP, VK_TBACK));
    Command(ID_AMS_MENU);
    EXPECT_EQ(platform::shell::RecordedCall(u"SHNavigateBack").count, backs);

    // The soft key opens its pop-up; the choice runs as the command.
    platform::user::QueuePopupMenuAnswer(ID_EXIT);
    Command(ID_AMS_MENU);
    MSG msg;
    // Choosing Exit posts a message to the window, so the choice can be checked here without
    // ending the program.
    EXPECT_TRUE(PeekMessageW(&msg, m_main, AMS_LIST_EXIT, AMS_LIST_EXIT, PM_REMOVE));
}

TEST_F(AmsList, DeleteAllAsksOnlyTheSuiteThatWantsItAndStopsWhenTheQuestionIsDismissed)
{
    // The install order matters: First must be gone before Asking is reached, and Last must still
    // lie ahead when the run stops.
    Install({ "First", "Tests", "", { "" } });
    Install({ "Asking", "Tests", "", { "" },
        "MIDlet-Delete-Confirm: Really remove Asking?\n"
        "MIDlet-Delete-Notify: http://127.0.0.1:9/deleted\n" });
    Install({ "Last", "Tests", "", { "" } });
    Show();
    const std::u16string key = u"Software\\Mivrel\\PerAppSettings\\First\tTests";
    RegUtil::SetString(HKEY_CURRENT_USER, key, u"Alias", u"One", 1);

    // Yes to deleting all, the asking suite's own question closed from outside.
    m_answers = { 1, 0, 1 };
    Command(ID_APP_DEL_ALL);
    // One box for the whole run, one for Asking and one for the result. First has no question of
    // its own and adds none.
    ASSERT_EQ(m_boxes.size(), 3u);
    EXPECT_EQ(m_boxes[0],
        "Do you really want to delete all the applications?\nClick Yes to proceed, No to return.");
    EXPECT_EQ(m_boxes[1], "Really remove Asking?");
    EXPECT_EQ(m_boxes[2], " deleted successfully.");
    EXPECT_FALSE(Installed("First"));
    EXPECT_TRUE(Installed("Asking"));
    EXPECT_TRUE(Installed("Last")) << "the dismissed question ends the run";
    std::u16string alias;
    // GetString gives 0 when the value is missing. The alias was written above, so this proves
    // that the key was removed.
    EXPECT_EQ(RegUtil::GetString(HKEY_CURRENT_USER, key, u"Alias", alias), 0)
        << "the deleted suite's settings key goes with it";
    // First names no address to notify and Asking was not deleted, so nothing is due.
    EXPECT_TRUE(Reports().empty());

    // Again, answered: only the asking suite asks; its report goes to its address.
    m_boxes.clear();
    m_answers = { 1, 1, 1 };
    Command(ID_APP_DEL_ALL);
    ASSERT_EQ(m_boxes.size(), 3u);
    EXPECT_EQ(m_boxes[1], "Really remove Asking?");
    EXPECT_FALSE(Installed("Asking"));
    EXPECT_FALSE(Installed("Last"));
    // Two suites went in this run, but Last has no MIDlet-Delete-Notify, so one report is right.
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].address, "http://127.0.0.1:9/deleted");
    EXPECT_EQ(Reports()[0].status, 912);
    EXPECT_EQ(SuiteRows(), std::vector<std::string> { "No applications installed" });
}

TEST_F(AmsList, DeleteOneAsksWithTheMidletsAndNoKeepsTheSuite)
{
    Install({ "Pair", "Tests", "", { "", "" } });
    Show();
    Select(0);
    // The right key means No. The screen stops after the question, with no result box, hence the
    // single entry in m_boxes.
    m_answers = { 2 };
    Command(ID_APP_DEL);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0],
        "Are you sure you want to remove this Java application 'Pair'?\nIt contains:\nGame1\n"
        "Game2\n");
    EXPECT_TRUE(Installed("Pair"));
    m_answers = { 1, 1 };
    Command(ID_APP_DEL);
    // m_boxes was not cleared: the declined question, the repeated question and the result make
    // three.
    ASSERT_EQ(m_boxes.size(), 3u);
    EXPECT_EQ(m_boxes[2], "Pair deleted successfully.");
    EXPECT_FALSE(Installed("Pair"));
}

TEST(AmsListAddresses, OnlyWebAddressesAreOpenedAndTheBrowserNeedsAProgram)
{
    struct Case {
        const char16_t* address;
        bool web;
    } cases[] = {
        { u"http://example.test/update", true },
        { u"HTTPS://example.test/", true },
        { u"http://", false },
        { u"file:///windows/x.exe", false },
        { u"\\Windows\\x.exe", false },
        { u"httpx://example.test/", false },
        { u"", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ams_IsWebAddress(c.address), c.web) << ToUtf8(c.address);

    // Quotes, folders and arguments are dropped and the name is put in lower case.
    EXPECT_EQ(Ams_BrowserFileName(u"\"\\Windows\\IExplore.EXE\" %1"), u"iexplore.exe");
    // This path has a space and no quotes. Cutting at the first space would leave "\Program", so
    // the name has to be found by its .exe ending.
    EXPECT_EQ(Ams_BrowserFileName(u"\\Program Files\\Opera\\opera.exe -url"), u"opera.exe");
    EXPECT_EQ(Ams_BrowserFileName(u"browser"), u"") << "no .exe: nothing to start";
    EXPECT_EQ(Ams_BrowserFileName(u""), u"");
}

TEST_F(AmsList, UpdatePageOpensOnlyWebAddresses)
{
    Install({ "Web", "Tests", "", { "" }, "MIDlet-Info-URL: http://127.0.0.1:9/web\n" });
    Install({ "Local", "Tests", "", { "" }, "MIDlet-Info-URL: \\Windows\\x.exe\n" });
    Show();
    // Shell calls are counted across the process, so the test compares with this starting value
    // and not with zero.
    const DWORD before = platform::shell::RecordedCall(u"ShellExecuteEx").count;
    Select(IndexOf("Local"));
    m_answers = { 2 };
    Command(ID_APP_MIDLET_INFO_URL);
    ASSERT_EQ(m_boxes.size(), 1u);
    // A local path is treated like a missing address: the user gets a notice, and no question that
    // could lead to opening it.
    EXPECT_EQ(m_boxes[0], "Update Information is not available for Local");
    EXPECT_EQ(platform::shell::RecordedCall(u"ShellExecuteEx").count, before);

    Select(IndexOf("Web"));
    m_answers = { 2 };
    Command(ID_APP_MIDLET_INFO_URL);
    // The notice for Local is still in m_boxes, so the question for Web is the last entry.
    EXPECT_EQ(m_boxes.back(), "Would you like to update?\r\n Web \r\n http://127.0.0.1:9/web \r\n");
    EXPECT_EQ(platform::shell::RecordedCall(u"ShellExecuteEx").count, before) << "right key: no";
    m_answers = { 1 };
    Command(ID_APP_MIDLET_INFO_URL);
    EXPECT_EQ(platform::shell::RecordedCall(u"ShellExecuteEx").count, before + 1);
    EXPECT_NE(ToUtf8(platform::shell::RecordedCall(u"ShellExecuteEx").last).find("127.0.0.1:9/web"),
        std::string::npos);
}

TEST_F(AmsList, InfoAndAboutOpenTheirDialogs)
{
    Install({ "Shown", "Tests", "", { "" } });
    Show();
    std::vector<std::string> titles;
    // Both dialogs use template 306, so one hook serves the two commands and two titles mean that
    // each dialog opened once.
    platform::user::SetDialogHook(306, [&](HWND dialog) {
        titles.push_back(TextOf(dialog));
        PostMessageW(dialog, WM_CLOSE_MODAL_DIALOG, 0, 0);
    });
    Select(0);
    Command(ID_APP_INFO);
    Command(ID_PROP_JAVAINFO);
    EXPECT_EQ(titles.size(), 2u);
}

TEST_F(AmsList, CategoryMenusStayBelowTheMoveIdsAndMoveTheSuite)
{
    // The category menus are built with the window, so the setting and the added categories have
    // to be in place first.
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"AppCategory", 1, 1);
    Install({ "Mover", "Tests", "", { "" } });
    Start();
    // Adds until the store holds 16 categories. The limit of 20 tries ends the loop when adding
    // fails, and the assertion then reports it.
    for (int i = 0; qzms_getCategoryCount() < 16 && i < 20; ++i)
        qzms_addCategory(("extra" + std::to_string(i)).c_str());
    ASSERT_EQ(qzms_getCategoryCount(), 16) << "15 categories and \"all\"";
    cQzmsList::Update();
    // -1 is the view of all categories, and this is why the last View entry is expected to carry
    // the check mark.
    qzms_setViewCategory(-1);
    m_main = AMS_CreateMainWindow(platform::win::ProgramModule());
    SendMessageW(m_main, AMS_LIST_BEGIN, 1, 0);
    ASSERT_TRUE(AmsList_IsInitialised());

    HMENU menu = AmsList_GetPopup(1);
    HMENU view = nullptr, move = nullptr;
    // The first entry of the pop-up is the application menu; the submenu found after it is View.
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (HMENU sub = GetSubMenu(menu, i); sub && i > 0)
            view = sub;
    HMENU application = GetSubMenu(menu, 0);
    // Move to a category is the last entry of the application menu.
    move = GetSubMenu(application, GetMenuItemCount(application) - 1);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(GetMenuItemCount(view), 15);
    // Both groups arrive as WM_COMMAND ids. If a View id reached the Move range, choosing a view
    // would move the selected suite instead.
    for (UINT id : Ids(view))
        EXPECT_LT(id, kAmsMoveCategoryFirst);
    EXPECT_EQ(GetMenuState(view, 14, MF_BYPOSITION) & MF_CHECKED, MF_CHECKED)
        << "every category: the last entry";

    // 142 moves the suite to the first category; it never views a category.
    Select(0);
    const SuiteRecord before = Record("Mover");
    UINT target = 0;
    // Looks for a category other than the suite's present one, so that the move changes something.
    // With the first Move id at 142, id 143 stands for category 1 and is passed over.
    for (UINT id : Ids(move))
        if (id - kAmsMoveCategoryFirst != static_cast<UINT>(before.category) && id != 143) {
            target = id;
            break;
        }
    ASSERT_NE(target, 0u);
    Command(target);
    SuiteRecord after {};
    ASSERT_EQ(qzms_getSuiteInfo(before.suiteId, &after), 0);
    // A Move id is the category number plus kAmsMoveCategoryFirst, so the subtraction gives the
    // category the store must now hold.
    EXPECT_EQ(after.category, static_cast<int32_t>(target - kAmsMoveCategoryFirst));
    // The view follows the suite from "all" into its new category, so Mover is still listed.
    EXPECT_EQ(qzms_getViewCategory(), after.category);
    EXPECT_EQ(SuiteRows(), std::vector<std::string> { "Mover" });

    // A category without suites shows no row at all.
    Command(kAmsViewCategoryFirst + 13);
    // Unlike an empty store, which shows its notice row, an empty category leaves the list blank.
    EXPECT_TRUE(SuiteRows().empty());
}

TEST_F(AmsList, ChooserPreselectsTheFirstListedCategory)
{
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"AppCategory", 1, 1);
    Start();
    std::vector<QzmsCategory> categories(16);
    qzms_getCategoryList(categories.data(), 16);
    // The start value remains when no category qualifies, and the comparison with the dialog's
    // result then fails.
    int32_t first = -5;
    // The chooser does not offer -1 and 1. The first remaining category in store order must
    // therefore be entry 0 of its combo box.
    for (const QzmsCategory& category : categories)
        if (category.number != -1 && category.number != 1) {
            first = category.number;
            break;
        }
    m_main = AMS_CreateMainWindow(platform::win::ProgramModule());
    std::string name;
    LRESULT selected = -1;
    platform::user::SetDialogHook(kAmsChooserDialog, [&](HWND dialog) {
        name = TextOf(GetDlgItem(dialog, kAmsChooserName));
        selected = SendMessageW(GetDlgItem(dialog, kAmsChooserCombo), CB_GETCURSEL, 0, 0);
        // OK is posted without touching the combo box, so the number returned is the preselected
        // one.
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Ams_ChooseCategoryDialog(m_main, 3, u"Newcomer"), first);
    EXPECT_EQ(name, "Newcomer");
    EXPECT_EQ(selected, 0);

    platform::user::SetDialogHook(
        kAmsChooserDialog, [&](HWND dialog) { PostMessageW(dialog, WM_CLOSE_MODAL_DIALOG, 0, 0); });
    // Without an OK the dialog gives back 3, the category passed in, and not the preselected
    // entry.
    EXPECT_EQ(Ams_ChooseCategoryDialog(m_main, 3, u"Newcomer"), 3) << "closed from outside";
}
