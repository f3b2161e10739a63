// The pop-up list and its pop-up, and the implicit list, on the fake port: opening through the
// screen request and Java's answer, the pop-up's place on the screen, the sink it holds while
// open, the ways it closes, a delete while open; the implicit list's selection that follows
// its focus.
#include "toolkit/QginPopUpList.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginImplicitList.h"
#include "toolkit/QginObject.h"
#include "toolkit/tests/TestComponents.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

int32_t Key(int32_t component, int32_t key, int32_t type = 3)
{
    QginKeyEvent event { component, type, key, 0 };
    return QginComponentProcessKeyEvent(&event);
}

void Tap(int32_t component, int32_t x, int32_t y)
{
    QginPointerEvent event { component, 2, 0, x, y };
    QginComponentProcessPointerEvent(&event);
}

// The value changes posted for a component: index, newly selected, previous flag.
std::vector<std::vector<int32_t>> Changes(int32_t component)
{
    std::vector<std::vector<int32_t>> changes;
    for (const PostedEvent& p : Events().gui)
        if (p.event.component == component && p.event.id == QG_GUI_EVT_VALUE_CHANGED)
            changes.push_back({ p.event.param1, p.event.param2, p.event.param3 });
    return changes;
}

// The screen events of a component, in order.
std::vector<int32_t> ScreenIds(int32_t component)
{
    std::vector<int32_t> ids;
    for (int32_t id : Events().GuiIds(component))
        if (id == QG_GUI_EVT_REQUEST_SCREEN || id == QG_GUI_EVT_RELEASE_SCREEN
            || id == QG_GUI_EVT_REPAINT_SCREEN)
            ids.push_back(id);
    return ids;
}

class QginPopUpListTest : public ToolkitTest {
protected:
    void TearDown() override
    {
        for (int32_t list : m_lists)
            QginPopUpListDelete(list);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    // A shown pop-up list of three one-line items at the bounds, in the focused state.
    int32_t List(int32_t x, int32_t y, int32_t width = 100)
    {
        const int32_t list = QginPopUpListCreate(kTestAppType);
        EXPECT_NE(list, -1);
        m_lists.push_back(list);
        for (const char16_t* text : { u"Red", u"Green", u"Blue" }) {
            const int32_t i = QginListGetSize(list);
            QginListInsertItem(list, i);
            QginListSetText(list, i, text, int32_t(std::char_traits<char16_t>::length(text)));
        }
        QginComponentSetLocation(list, x, y);
        QginComponentSetSize(list, width, 18);
        QginComponentShow(list, QginGetGraphics());
        QginComponentSetState(list, 2);
        return list;
    }
    static int32_t QginGetGraphics() { return 100; }
    // Activates the list and gives Java's answer to its screen request.
    static void Open(int32_t list)
    {
        Events().Clear();
        Key(list, kQginKeySelect);
        ASSERT_EQ(ScreenIds(list), std::vector<int32_t> { QG_GUI_EVT_REQUEST_SCREEN });
        Respond(list);
    }
    static void Respond(int32_t list)
    {
        for (const PostedEvent& p : Events().gui)
            if (p.event.component == list && p.event.id == QG_GUI_EVT_REQUEST_SCREEN) {
                EXPECT_EQ(p.response, kQginResponsePopUpListOpen);
                QginGUIEventRespond(p.response, &p.event);
                return;
            }
        ADD_FAILURE() << "no screen request";
    }
    std::vector<int32_t> m_lists;
};

TEST_F(QginPopUpListTest, OpensOnJavasAnswerHoldsTheSinkAndClosesWithTheScreenEvents)
{
    const int32_t list = List(10, 20);
    const int32_t popUp = QginPopUpListGetPopUp(list);
    Events().Clear();
    Key(list, kQginKeySelect);
    // Until Java answers, the pop-up is not shown and the sink is Java's
    EXPECT_EQ(QginComponentGetState(list), 3);
    EXPECT_EQ(QginPopUpListIsOpen(list), 1);
    EXPECT_EQ(QginComponentIsShown(popUp), 0);
    EXPECT_EQ(QginGUIEventGetHandler(), RecordingSink);
    port.ClearLog();
    Respond(list);
    EXPECT_EQ(QginGUIEventGetHandler(), QginPopUpListEventSink);
    EXPECT_EQ(QginComponentIsShown(popUp), 1);
    EXPECT_EQ(QginComponentGetX(popUp), 10);
    EXPECT_EQ(QginComponentGetY(popUp), 20);
    EXPECT_EQ(QginComponentGetWidth(popUp), 100);
    // Nothing selected: the first item is highlighted
    EXPECT_EQ(QginListBoxGetFocusedIndex(popUp), 0);
    EXPECT_NE(std::find(port.log.begin(), port.log.end(), "video lock"), port.log.end());
    // A second answer is ignored, not a misuse
    EXPECT_EQ(ErrorOf([&] { Respond(list); }), 0);
    EXPECT_EQ(QginGUIEventGetHandler(), QginPopUpListEventSink);

    // While open, repaints of the list and the pop-up are served at once, other ones dropped,
    // and neither reaches Java; every other event does
    Events().Clear();
    port.ClearLog();
    QginComponentRequestRepaint(popUp);
    QginComponentRequestRepaint(list);
    QginGUIEventPostId(kQginNone, QG_GUI_EVT_REPAINT_SCREEN);
    EXPECT_EQ(std::count(port.log.begin(), port.log.end(), "video lock"), 2);
    ASSERT_EQ(Events().gui.size(), 1u);
    EXPECT_EQ(Events().gui[0].event.id, QG_GUI_EVT_REPAINT_SCREEN);

    // Keys reach the pop-up; select chooses for the list and closes
    Events().Clear();
    Key(list, 19);
    EXPECT_EQ(QginListBoxGetFocusedIndex(popUp), 1);
    Key(list, kQginKeySelect);
    EXPECT_EQ(Changes(list), (std::vector<std::vector<int32_t>> { { 1, 1, 0 } }));
    EXPECT_EQ(Changes(popUp), std::vector<std::vector<int32_t>> {});
    EXPECT_EQ(QginListGetSelectedIndex(list), 1);
    EXPECT_EQ(ScreenIds(list),
        (std::vector<int32_t> { QG_GUI_EVT_RELEASE_SCREEN, QG_GUI_EVT_REPAINT_SCREEN }));
    EXPECT_EQ(QginGUIEventGetHandler(), RecordingSink);
    EXPECT_EQ(QginPopUpListIsOpen(list), 0);
    EXPECT_EQ(QginComponentGetState(list), 2);
    EXPECT_EQ(QginComponentIsShown(popUp), 0);
    EXPECT_EQ(QginListBoxGetFocusedIndex(popUp), -1);
}

TEST_F(QginPopUpListTest, ThePopUpStaysOnTheScreen)
{
    struct Case {
        int32_t x, y, width;
        int32_t popUpX, popUpY;
    };
    // Three 12 px items and the insets: 42 px tall; the screen is 240 x 320
    const Case cases[] = {
        { -5, 10, 100, 0, 10 },
        { 200, 300, 100, 140, 278 },
        { -5, -7, 100, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        const int32_t list = List(c.x, c.y, c.width);
        const int32_t popUp = QginPopUpListGetPopUp(list);
        Open(list);
        EXPECT_EQ(QginComponentGetX(popUp), c.popUpX);
        EXPECT_EQ(QginComponentGetY(popUp), c.popUpY);
        EXPECT_EQ(QginComponentGetWidth(popUp), c.width);
        EXPECT_EQ(QginComponentGetHeight(popUp), 42);
        QginComponentSetState(list, 2);
        EXPECT_EQ(QginGUIEventGetHandler(), RecordingSink);
    }
}

TEST_F(QginPopUpListTest, EachWayOfClosingGivesTheSinkBack)
{
    struct Case {
        const char* what;
        int32_t selected; // before opening, -1 for none
        std::function<void(int32_t list)> act;
        std::vector<std::vector<int32_t>> changes;
        int32_t selectedAfter;
    };
    const Case cases[] = {
        { "the ending soft key", -1, [](int32_t list) { Key(list, 21); }, {}, -1 },
        { "select on the selected item", 2, [](int32_t list) { Key(list, kQginKeySelect); },
            { { 2, 1, 1 } }, 2 },
        // The pop-up opens at the list's place: the first item's row is the list's top row
        { "a tap on the highlighted item", -1, [](int32_t list) { Tap(list, 5, 5); },
            { { 0, 1, 0 } }, 0 },
        { "an item inserted", 1, [](int32_t list) { QginListInsertItem(list, 0); }, {}, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t list = List(10, 20);
        if (c.selected != -1)
            QginListSetSelected(list, c.selected, 1);
        Open(list);
        EXPECT_EQ(QginListBoxGetFocusedIndex(QginPopUpListGetPopUp(list)),
            c.selected == -1 ? 0 : c.selected);
        Events().Clear();
        c.act(list);
        EXPECT_EQ(Changes(list), c.changes);
        EXPECT_EQ(QginListGetSelectedIndex(list), c.selectedAfter);
        EXPECT_EQ(ScreenIds(list),
            (std::vector<int32_t> { QG_GUI_EVT_RELEASE_SCREEN, QG_GUI_EVT_REPAINT_SCREEN }));
        EXPECT_EQ(QginPopUpListIsOpen(list), 0);
        EXPECT_EQ(QginGUIEventGetHandler(), RecordingSink);
    }
}

TEST_F(QginPopUpListTest, ATapOnTheFocusedListOpensIt)
{
    const int32_t list = List(10, 20);
    Events().Clear();
    Tap(list, 150, 5); // outside
    EXPECT_EQ(QginComponentGetState(list), 2);
    Tap(list, 5, 5);
    EXPECT_EQ(QginComponentGetState(list), 3);
    EXPECT_EQ(ScreenIds(list), std::vector<int32_t> { QG_GUI_EVT_REQUEST_SCREEN });
}

TEST_F(QginPopUpListTest, DeletingAnOpenListGivesTheSinkBackAndFreesItsTitle)
{
    const int32_t list = List(10, 20);
    ASSERT_EQ(QginListSetTitle(list, u"Colour", 6), 0);
    Open(list);
    ASSERT_EQ(QginGUIEventGetHandler(), QginPopUpListEventSink);
    m_lists.clear();
    QginPopUpListDelete(list);
    EXPECT_EQ(QginGUIEventGetHandler(), RecordingSink);
    // The sink serves Java again, not the deleted list
    Events().Clear();
    const int32_t other = CreateTestComponent();
    QginComponentShow(other, QginGetGraphics());
    QginComponentRequestRepaint(other);
    EXPECT_EQ(Events().GuiIds(other), std::vector<int32_t> { QG_GUI_EVT_REPAINT_COMPONENT });
    DeleteTestComponent(other);
    // An answer that comes after the delete finds nothing to open
    const QginGUIEvent late { 0, list, QG_GUI_EVT_REQUEST_SCREEN, 0, 0, 0, 0 };
    EXPECT_EQ(QginGUIEventRespond(kQginResponsePopUpListOpen, &late), 0);
}

class QginImplicitListTest : public ToolkitTest {
protected:
    void TearDown() override
    {
        if (m_list != -1)
            QginImplicitListDelete(m_list);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    int32_t m_list = -1;
};

TEST_F(QginImplicitListTest, TheSelectionFollowsTheFocusAndSelectReportsTheChoice)
{
    m_list = QginImplicitListCreate(kTestAppType);
    ASSERT_NE(m_list, -1);
    for (int32_t i = 0; i < 4; ++i)
        QginListInsertItem(m_list, i);
    QginComponentSetLocation(m_list, 0, 0);
    QginComponentSetSize(m_list, 100, 100);
    QginComponentSetState(m_list, 3);
    EXPECT_EQ(QginListBoxGetFocusedIndex(m_list), 0);
    EXPECT_EQ(QginListGetSelectedIndex(m_list), 0);
    Key(m_list, 19);
    Key(m_list, 19, 2);
    EXPECT_EQ(QginListBoxGetFocusedIndex(m_list), 2);
    EXPECT_EQ(QginListGetSelectedIndex(m_list), 2);
    // Selecting from Java moves the focus
    QginListSetSelected(m_list, 1, 1);
    EXPECT_EQ(QginListBoxGetFocusedIndex(m_list), 1);
    // Select reports the focused item, already selected: previous flag 1
    Events().Clear();
    Key(m_list, kQginKeySelect);
    EXPECT_EQ(Changes(m_list), (std::vector<std::vector<int32_t>> { { 1, 1, 1 } }));
    EXPECT_EQ(QginComponentGetState(m_list), 2);
    // Removing the focused item 0 selects the new item 0
    QginComponentSetState(m_list, 3);
    Key(m_list, 17);
    ASSERT_EQ(QginListBoxGetFocusedIndex(m_list), 0);
    QginListRemoveItem(m_list, 0);
    EXPECT_EQ(QginListBoxGetFocusedIndex(m_list), 0);
    EXPECT_EQ(QginListGetSelectedIndex(m_list), 0);
    EXPECT_EQ(QginListIsSelected(m_list, 0), 1);
}

} // namespace
} // namespace toolkit_test
