// The command menu on the fake port, with and without soft keys: the close item while shown,
// the digit keys, the soft keys and their labels, the sink it holds while shown, a delete
// while shown, a close item that finds no memory, and the class-wide properties.
#include "toolkit/QginCommandMenu.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginText.h"
#include "toolkit/tests/TestComponents.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

using Changes = std::vector<std::vector<int32_t>>;

// The tests drive command menus with key events and judge them by the posted events, the port's
// log and the GUI event handler in force. A test makes a menu with Menu, shows it with Show, which
// also empties the recorded events, and sends digits or soft keys with Key. Chosen and Dismissals
// then sort what was posted since. SoftKeys restarts the toolkit, so it has to run before the
// first Menu. Menus stay in m_menus until TearDown deletes them, and no handle may be left after
// that.
class QginCommandMenuTest : public ToolkitTest {
protected:
    void TearDown() override
    {
        for (int32_t menu : m_menus)
            QginCommandMenuDelete(menu);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    // Starts the toolkit again on a screen with that many soft keys.
    void SoftKeys(int32_t count)
    {
        // The layout mode changes while the toolkit is down, so that the new start already finds
        // the new number of soft keys.
        QginFinalize();
        port.layoutMode = count;
        ASSERT_EQ(QginInitialize(0, nullptr, port.Table()), 0);
        // The recording handler is installed anew after the restart; Chosen and Dismissals read
        // only what it records.
        QginGUIEventSetHandler(RecordingSink);
    }
    // Item i is named by its letter: item 0 is "Command A", and the eleventh item of the largest
    // menu here is "Command K". The menu comes back active but not yet shown.
    int32_t Menu(int32_t commands)
    {
        const int32_t menu = QginCommandMenuCreate(kTestAppType);
        EXPECT_NE(menu, -1);
        // TearDown deletes whatever is listed here, so a test that deletes a menu itself must take
        // it out first.
        m_menus.push_back(menu);
        for (int32_t i = 0; i < commands; ++i) {
            QginListInsertItem(menu, i);
            const std::u16string text = u"Command " + std::u16string(1, char16_t(u'A' + i));
            QginListSetText(menu, i, text.data(), int32_t(text.size()));
        }
        QginComponentSetState(menu, 2); // focus policy 1: active at once
        return menu;
    }
    static void Show(int32_t menu)
    {
        QginComponentShow(menu, QginGetGraphics());
        // Clearing after the show keeps events of the show itself out of later counts. The port's
        // log is left alone; tests that read it clear it themselves.
        Events().Clear();
    }
    static void Key(int32_t menu, int32_t key)
    {
        QginKeyEvent event { menu, 3, key, 0 };
        QginComponentProcessKeyEvent(&event);
    }
    // One entry per choice, with the three parameters of the event. The first is the index among
    // Java's items, not the row in the list: with the close item in row 0, the command in row 2 is
    // reported as 1.
    static Changes Chosen(int32_t menu)
    {
        Changes changes;
        for (const PostedEvent& p : Events().gui)
            if (p.event.component == menu && p.event.id == QG_GUI_EVT_VALUE_CHANGED)
                changes.push_back({ p.event.param1, p.event.param2, p.event.param3 });
        return changes;
    }
    static int32_t Dismissals(int32_t menu)
    {
        const std::vector<int32_t> ids = Events().GuiIds(menu);
        return int32_t(std::count(ids.begin(), ids.end(), QG_GUI_EVT_COMMAND_OK));
    }
    static std::u16string Text(int32_t menu, int32_t index)
    {
        const int32_t text = QginListItemGetText(QginListGetItem(menu, index));
        const char16_t* chars = QginStringLockChars(text);
        // The characters are copied by their length while the lock is held, so the result stays
        // valid after the unlock.
        std::u16string s(chars, size_t(QginStringGetLength(text)));
        QginStringUnlockChars(text);
        return s;
    }
    std::vector<int32_t> m_menus;
};

// Digit d picks row d - 1 of the list as shown. The close item takes row 0, so each command sits
// one digit higher than its own number. The close item must never outlast a dismissal or a hide,
// or Java's indexes would be off by one.
TEST_F(QginCommandMenuTest, WithoutSoftKeysABlueCloseItemComesFirstWhileShown)
{
    SoftKeys(0);
    const int32_t menu = Menu(3);
    Show(menu);
    ASSERT_EQ(QginListGetSize(menu), 4);
    EXPECT_EQ(Text(menu, 0), u"<< Close >>");
    EXPECT_EQ(QginComponentGetForegroundColor(QginListGetItem(menu, 0)), 0xFF0000FFu);
    EXPECT_EQ(QginListBoxGetFocusedIndex(menu), 0);
    // The menu's own sink now stands in front of RecordingSink. Choices and dismissals still get
    // recorded because that sink passes them on.
    EXPECT_EQ(QginGUIEventGetHandler(), QginCommandMenuEventSink);

    // Digit 1 is the close item: a dismissal, and the close item is gone again
    Key(menu, 1);
    EXPECT_EQ(Dismissals(menu), 1);
    EXPECT_EQ(Chosen(menu), Changes {});
    EXPECT_EQ(QginListGetSize(menu), 3);
    QginComponentHide(menu);
    EXPECT_EQ(QginGUIEventGetHandler(), RecordingSink);

    // Digit 3 is Java's item 1
    Show(menu);
    Key(menu, 3);
    EXPECT_EQ(Chosen(menu), (Changes { { 1, 1, 0 } }));
    EXPECT_EQ(Dismissals(menu), 0);
    // Shown and hidden without a choice: Java's items stay as they were
    QginComponentHide(menu);
    Show(menu);
    EXPECT_EQ(QginListGetSize(menu), 4);
    QginComponentHide(menu);
    EXPECT_EQ(QginListGetSize(menu), 3);
    EXPECT_EQ(Text(menu, 0), u"Command A");
    EXPECT_EQ(QginGUIEventGetHandler(), RecordingSink);
}

// This runs on the fixture's default screen, which has soft keys, so no close item is added and
// row and command index agree. Digit 0 stands for the tenth item, index 9. With eleven items the
// digits no longer reach them all, and none of the tried digits chooses anything.
TEST_F(QginCommandMenuTest, WithSoftKeysTheDigitsCountOnlyUpToTenItems)
{
    struct Case {
        int32_t commands;
        int32_t key;
        Changes chosen;
    };
    const Case cases[] = {
        { 10, 0, { { 9, 1, 0 } } },
        { 10, 1, { { 0, 1, 0 } } },
        { 3, 4, {} }, // no fourth item
        { 11, 0, {} },
        { 11, 1, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.commands) + " items, digit " + std::to_string(c.key));
        const int32_t menu = Menu(c.commands);
        Show(menu);
        EXPECT_EQ(QginListGetSize(menu), c.commands);
        Key(menu, c.key);
        EXPECT_EQ(Chosen(menu), c.chosen);
        EXPECT_EQ(Dismissals(menu), 0);
        // Hiding gives the sink back before the next case's menu takes it. The menu itself lives
        // on until TearDown.
        QginComponentHide(menu);
    }
}

// Key 20 + n is soft key n: 21 is the back key in its default position, 22 the select key as
// placed here, and 23 a position without a label.
TEST_F(QginCommandMenuTest, TheBackAndSelectSoftKeysDismissAndChoose)
{
    ASSERT_EQ(QginCommandMenuSetProperty(QG_CMMN_PROP_SELECT_POSITION, 2, 0), 0);
    ASSERT_EQ(QginCommandMenuSetTextProperty(QG_CMMN_PROP_SELECT_LABEL, u"Pick", 4), 0);
    const int32_t menu = Menu(3);
    // The labels are set during the show, so the log has to be emptied before it.
    port.ClearLog();
    Show(menu);
    auto soft = [&] {
        std::vector<std::string> s;
        for (const std::string& e : port.log)
            if (e.rfind("softkey", 0) == 0)
                s.push_back(e);
        return s;
    };
    const std::vector<std::string> labels = soft();
    // This must stop the test when it fails, since the next statement steps three entries into the
    // vector.
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 3),
        (std::vector<std::string> {
            "softkeys cleared", "softkey 1 length 4", "softkey 2 length 4" }));
    // Key 19 moves the focus from row 0 to row 1, so the select key then chooses index 1.
    Key(menu, 19);
    Key(menu, 22);
    EXPECT_EQ(Chosen(menu), (Changes { { 1, 1, 0 } }));
    Events().Clear();
    Key(menu, 21);
    EXPECT_EQ(Dismissals(menu), 1);
    Key(menu, 23); // no key there
    EXPECT_EQ(Dismissals(menu), 1);
    EXPECT_EQ(Chosen(menu), Changes {});
}

// Of the three requests only the one for the whole screen reaches RecordingSink, and the screen is
// locked just once. The requests for the menu and its item stay with the menu's sink.
TEST_F(QginCommandMenuTest, WhileShownItRepaintsItselfAndPassesTheRestOn)
{
    const int32_t menu = Menu(2);
    Show(menu);
    port.ClearLog();
    QginComponentRequestRepaint(menu);
    QginComponentRequestRepaint(QginListGetItem(menu, 1));
    QginGUIEventPostId(kQginNone, QG_GUI_EVT_REPAINT_SCREEN);
    EXPECT_EQ(std::count(port.log.begin(), port.log.end(), "video lock"), 1);
    ASSERT_EQ(Events().gui.size(), 1u);
    EXPECT_EQ(Events().gui[0].event.id, QG_GUI_EVT_REPAINT_SCREEN);
    // The heading "Menu" (4 x 6 px) centred on the 240 px screen at the top
    EXPECT_NE(std::find_if(port.log.begin(), port.log.end(),
                  [](const std::string& e) {
                      // The heading is 24 px wide, and half of the remaining 216 px gives x = 108.
                      // Only part of the entry is compared, so clip and colour do not matter.
                      return e.rfind("chars", 0) == 0
                          && e.find("\"Menu\" at (108,0)") != std::string::npos;
                  }),
        port.log.end());
}

TEST_F(QginCommandMenuTest, AMenuDeletedWhileShownGivesTheSinkBack)
{
    const int32_t menu = Menu(3);
    Show(menu);
    // The list is emptied first, or TearDown would delete this menu a second time.
    m_menus.clear();
    QginCommandMenuDelete(menu);
    EXPECT_EQ(QginGUIEventGetHandler(), RecordingSink);
    // The next menu shows without a misuse
    const int32_t next = Menu(3);
    EXPECT_EQ(ErrorOf([&] { Show(next); }), 0);
    EXPECT_EQ(QginGUIEventGetHandler(), QginCommandMenuEventSink);
    QginComponentHide(next);
}

TEST_F(QginCommandMenuTest, WithoutMemoryForTheCloseItemTheMenuShowsJavasItems)
{
    SoftKeys(0);
    const int32_t menu = Menu(3);
    // The limit is set after Menu, which needs handles of its own. With 0 left the close item
    // cannot be made; -1 below lifts the limit again.
    port.handleAllocsLeft = 0;
    EXPECT_EQ(ErrorOf([&] { Show(menu); }), 0);
    port.handleAllocsLeft = -1;
    EXPECT_EQ(QginListGetSize(menu), 3);
    EXPECT_EQ(QginCommandMenuHasCloseEntry(menu), 0);
    EXPECT_EQ(QginGUIEventGetHandler(), QginCommandMenuEventSink);
    // Digit 1 is then Java's first command, not a dismissal
    Key(menu, 1);
    EXPECT_EQ(Chosen(menu), (Changes { { 0, 1, 0 } }));
    EXPECT_EQ(Dismissals(menu), 0);
    QginComponentHide(menu);
    EXPECT_EQ(QginListGetSize(menu), 3);
}

// The properties belong to the class, so no menu is needed. The cases cover kinds outside the
// range, value and text kinds given to the wrong setter, values beyond what a kind accepts, and
// lengths that do not fit the text.
TEST_F(QginCommandMenuTest, BadPropertiesAreError3)
{
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        { "kind 0", [] { QginCommandMenuSetProperty(0, 1, 0); } },
        { "kind 11", [] { QginCommandMenuSetProperty(11, 1, 0); } },
        { "a text kind as a value", [] { QginCommandMenuSetProperty(1, 1, 0); } },
        { "a value kind as a text", [] { QginCommandMenuSetTextProperty(2, u"x", 1); } },
        { "position 4", [] { QginCommandMenuSetProperty(QG_CMMN_PROP_BACK_POSITION, 4, 0); } },
        { "select position 0",
            [] { QginCommandMenuSetProperty(QG_CMMN_PROP_SELECT_POSITION, 0, 0); } },
        { "heading colour kind 3",
            [] { QginCommandMenuSetProperty(QG_CMMN_PROP_HEADING_COLOR, 3, 0); } },
        { "close background kind 2",
            [] { QginCommandMenuSetProperty(QG_CMMN_PROP_CLOSE_BACKGROUND, 2, 0); } },
        { "length -1", [] { QginCommandMenuSetTextProperty(QG_CMMN_PROP_HEADING, u"x", -1); } },
        { "no text of length 2",
            [] { QginCommandMenuSetTextProperty(QG_CMMN_PROP_CLOSE_TEXT, nullptr, 2); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.call), kQginErrorArgument);
    }
}

// Position 3 answers to key 23. The old key 21 must lose its meaning, or the menu would have two
// back keys.
TEST_F(QginCommandMenuTest, MovingTheBackKeyMovesTheDismissal)
{
    ASSERT_EQ(QginCommandMenuSetProperty(QG_CMMN_PROP_BACK_POSITION, 3, 0), 0);
    ASSERT_EQ(QginCommandMenuSetTextProperty(QG_CMMN_PROP_BACK_LABEL, u"Return", 6), 0);
    const int32_t menu = Menu(2);
    Show(menu);
    Key(menu, 23);
    EXPECT_EQ(Dismissals(menu), 1);
    Events().Clear();
    Key(menu, 21); // no longer the back key
    EXPECT_EQ(Dismissals(menu), 0);
}

} // namespace
} // namespace toolkit_test
