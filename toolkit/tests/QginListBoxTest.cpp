// List boxes on the fake port, through the check-box and radio-button groups and a list box of
// the test without a scroll bar: when the bar shows, keys without wrap-around, what select does
// in each group, the pen, the focus after removals, the arrows and scrolling from the bar.
#include "toolkit/QginListBox.h"
#include "toolkit/QginChoiceGroup.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/tests/TestComponents.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

struct ArrowBox {
    QginListBox base;
    uint32_t tag;
};

int32_t ArrowBoxHandler(QginComEvent* event)
{
    if (event->number == QG_COM_EVT_PAINT) {
        QginListBoxPaint(event->component, event->param1, QginGetCommonLook(), nullptr);
        return 0;
    }
    return QginListBoxDefaultComEvtHandler(event);
}

class QginListBoxTest : public ToolkitTest {
protected:
    void TearDown() override
    {
        for (int32_t group : m_checks)
            QginCheckBoxDelete(group);
        for (int32_t group : m_radios)
            QginRadioButtonDelete(group);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    int32_t Group(bool check, int32_t items, int32_t height)
    {
        const int32_t group
            = check ? QginCheckBoxCreate(kTestAppType) : QginRadioButtonCreate(kTestAppType);
        (check ? m_checks : m_radios).push_back(group);
        for (int32_t i = 0; i < items; ++i)
            EXPECT_EQ(QginListInsertItem(group, i), 0);
        QginComponentSetLocation(group, 0, 0);
        QginComponentSetSize(group, 100, height);
        return group;
    }
    static int32_t Key(int32_t group, int32_t key, int32_t type = 3)
    {
        QginKeyEvent event { group, type, key, 0 };
        return QginComponentProcessKeyEvent(&event);
    }
    static void Pen(int32_t group, int32_t type, int32_t x, int32_t y)
    {
        QginPointerEvent event { group, type, 0, x, y };
        QginComponentProcessPointerEvent(&event);
    }
    // The value changes posted for the group: index, newly selected, previous flag.
    static std::vector<std::vector<int32_t>> Changes()
    {
        std::vector<std::vector<int32_t>> changes;
        for (const PostedEvent& p : Events().gui)
            if (p.event.id == QG_GUI_EVT_VALUE_CHANGED)
                changes.push_back({ p.event.param1, p.event.param2, p.event.param3 });
        Events().Clear();
        return changes;
    }
    std::vector<int32_t> m_checks;
    std::vector<int32_t> m_radios;
};

using ChangeList = std::vector<std::vector<int32_t>>;

TEST_F(QginListBoxTest, TheScrollBarShowsOnceTheItemsOverflowByOnePixel)
{
    struct Case {
        int32_t items, clientHeight, shown, itemWidth;
    };
    // Radio items are 12 px tall (the font; the mark is 11); the client is 94 px wide
    const Case cases[] = {
        { 2, 24, 0, 94 }, { 2, 23, 1, 87 }, // laid out again beside the 7 px bar
        { 1, 10, 0, 94 }, // a single item taller than the client: no bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items in " + std::to_string(c.clientHeight));
        const int32_t group = Group(false, c.items, c.clientHeight + 6);
        EXPECT_EQ(QginListBoxIsScrollBarShown(group), c.shown);
        EXPECT_EQ(QginComponentGetWidth(QginListGetItem(group, 0)), c.itemWidth);
        if (c.shown) {
            const int32_t bar = QginListBoxGetScrollBar(group);
            EXPECT_EQ(RectText(QginListItemBounds(bar)), "(91,2,7,25)");
            EXPECT_EQ(QginScrollBarGetMaxValue(bar), 24);
            EXPECT_EQ(QginScrollBarGetPageSize(bar), 23);
        }
    }
}

TEST_F(QginListBoxTest, ArrowsMoveTheFocusWithoutWrappingAround)
{
    const int32_t group = Group(false, 3, 100);
    EXPECT_EQ(QginListBoxGetFocusedIndex(group), 0); // the first item takes the focus
    QginComponentSetState(group, 2);
    Key(group, kQginKeySelect); // select activates
    EXPECT_EQ(QginComponentGetState(group), 3);
    EXPECT_EQ(Key(group, 17), 0);
    EXPECT_EQ(QginListBoxGetFocusedIndex(group), 0);
    Key(group, 19, 2); // repeats move too
    Key(group, 19);
    EXPECT_EQ(QginListBoxGetFocusedIndex(group), 2);
    EXPECT_EQ(Key(group, 19), 0);
    EXPECT_EQ(QginListBoxGetFocusedIndex(group), 2);
    EXPECT_GE(QginComponentGetState(QginListGetItem(group, 2)), 2);
    EXPECT_EQ(QginComponentGetState(QginListGetItem(group, 1)), 1);
    EXPECT_EQ(ErrorOf([&] { QginListBoxSetFocusedIndex(group, 3); }), kQginErrorArgument);
}

TEST_F(QginListBoxTest, SelectKeepsACheckBoxActiveAndEndsARadioGroupsActiveState)
{
    const int32_t check = Group(true, 2, 100);
    QginComponentSetState(check, 3);
    Events().Clear();
    Key(check, kQginKeySelect);
    Key(check, kQginKeySelect);
    EXPECT_EQ(Changes(), (ChangeList { { 0, 1, 0 }, { 0, 0, 1 } }));
    EXPECT_EQ(QginComponentGetState(check), 3);
    // While active it labels the soft keys: the focus can move down only
    QginComponentShow(check, QginGetGraphics());
    port.ClearLog();
    QginComponentPaint(check, QginGetGraphics());
    std::vector<std::string> softKeys;
    for (const std::string& entry : port.log)
        if (entry.rfind("soft", 0) == 0 || entry.rfind("focus", 0) == 0)
            softKeys.push_back(entry);
    EXPECT_EQ(softKeys,
        (std::vector<std::string> {
            "focus state 2", "softkeys cleared", "softkey 1 length 3", "softkeys painted" }));
    Key(check, 22); // not the ending key
    EXPECT_EQ(QginComponentGetState(check), 3);
    Key(check, 21); // "End"
    EXPECT_EQ(QginComponentGetState(check), 2);

    const int32_t radio = Group(false, 2, 100);
    QginListSetSelected(radio, 0, 1);
    QginComponentSetState(radio, 3);
    Key(radio, 19);
    Events().Clear();
    Key(radio, kQginKeySelect);
    EXPECT_EQ(Changes(), (ChangeList { { 1, 1, 0 } }));
    EXPECT_EQ(QginListGetSelectedIndex(radio), 1);
    EXPECT_EQ(QginComponentGetState(radio), 2);
    // On the selected item: nothing changes or is posted, and the active state still ends
    QginComponentSetState(radio, 3);
    Key(radio, kQginKeySelect);
    EXPECT_EQ(Changes(), ChangeList {});
    EXPECT_EQ(QginComponentGetState(radio), 2);
}

TEST_F(QginListBoxTest, ATapFocusesAnItemAndASecondTapOnItSelectsIt)
{
    const int32_t radio = Group(false, 3, 100);
    QginComponentSetState(radio, 2);
    Pen(radio, 0, 10, 20); // activates
    EXPECT_EQ(QginComponentGetState(radio), 3);
    Events().Clear();
    Pen(radio, 0, 10, 20); // item 1 spans 15..26
    EXPECT_EQ(QginListBoxGetFocusedIndex(radio), 1);
    Pen(radio, 2, 10, 30); // released over another item
    EXPECT_EQ(Changes(), ChangeList {});
    Pen(radio, 2, 10, 20);
    EXPECT_EQ(Changes(), (ChangeList { { 1, 1, 0 } }));
    EXPECT_EQ(QginComponentGetState(radio), 3);
    Pen(radio, 0, 1, 1); // in the frame, outside the client area
    EXPECT_EQ(QginListBoxGetFocusedIndex(radio), 1);
}

TEST_F(QginListBoxTest, TheFocusFollowsRemovals)
{
    const int32_t one = Group(false, 1, 100);
    QginListRemoveItem(one, 0);
    EXPECT_EQ(QginListBoxGetFocusedIndex(one), -1);
    const int32_t five = Group(false, 5, 100);
    QginListBoxSetFocusedIndex(five, 3);
    const int32_t focused = QginListGetItem(five, 3);
    QginListRemoveItem(five, 0);
    EXPECT_EQ(QginListBoxGetFocusedIndex(five), 2);
    EXPECT_EQ(QginListGetItem(five, 2), focused);
}

TEST_F(QginListBoxTest, TheRowHeightOfAnEmptyListNeedsNoMemory)
{
    const int32_t empty = Group(false, 0, 100);
    port.handleAllocsLeft = 0;
    port.plainAllocsLeft = 0;
    EXPECT_EQ(QginComponentSendEvent(empty, QG_LTBX_EVT_ROWS_HEIGHT, 2), 2 * 12 + 6);
    port.handleAllocsLeft = -1;
    port.plainAllocsLeft = -1;
    EXPECT_EQ(QginListGetSize(empty), 0);
    const int32_t two = Group(false, 2, 100);
    EXPECT_EQ(QginComponentSendEvent(two, QG_LTBX_EVT_ROWS_HEIGHT, 3), 3 * 12 + 6);
}

TEST_F(QginListBoxTest, TheScrollBarsValueMovesTheItems)
{
    const int32_t radio = Group(false, 5, 30); // 60 px of items in 24
    ASSERT_EQ(QginListBoxIsScrollBarShown(radio), 1);
    const int32_t bar = QginListBoxGetScrollBar(radio);
    QginScrollBarSetValue(bar, 12);
    EXPECT_EQ(QginComponentGetY(QginListGetItem(radio, 0)), 3 - 12);
    EXPECT_EQ(QginComponentGetY(QginListGetItem(radio, 1)), 3);
    // Beyond the last page: the value and the items stop at 36
    QginScrollBarSetValue(bar, 100);
    EXPECT_EQ(QginComponentGetY(QginListGetItem(radio, 0)), 3 - 36);
    // Moving the focus to the first item scrolls back and sets the bar
    QginListBoxSetFocusedIndex(radio, 4);
    QginListBoxSetFocusedIndex(radio, 0);
    EXPECT_EQ(QginComponentGetY(QginListGetItem(radio, 0)), 3);
    EXPECT_EQ(QginScrollBarGetValue(bar), 0);
}

TEST_F(QginListBoxTest, WithoutAScrollBarArrowsShowWhatLiesBeyond)
{
    const int32_t box = QginHandleAlloc(sizeof(ArrowBox));
    {
        QginLocked<ArrowBox> object(box);
        ASSERT_EQ(QginListBoxInit(box, &object->base, ArrowBoxHandler,
                      QginComponentDefaultKeyEvtHandler, QginComponentDefaultActiveKeyEvtHandler,
                      QginListBoxDefaultPointerEvtHandler, kTestAppType, kTestKind, 0, 0, 0),
            1);
        object->tag = kTestTag;
    }
    for (int32_t i = 0; i < 5; ++i)
        QginListInsertItem(box, i);
    QginComponentSetLocation(box, 0, 0);
    QginComponentSetSize(box, 100, 3 + 24 + 7); // two 12 px rows
    QginListBoxSetFocusedIndex(box, 2);
    QginComponentShow(box, QginGetGraphics());
    const auto arrows = [&] {
        port.ClearLog();
        QginComponentPaint(box, QginGetGraphics());
        std::vector<std::string> at;
        for (const std::string& entry : port.DrawLog())
            if (entry.rfind("argb", 0) == 0)
                at.push_back(
                    entry.substr(entry.find("at "), entry.find(" alpha") - entry.find("at ")));
        return at;
    };
    EXPECT_EQ(arrows(), (std::vector<std::string> { "at (4,28)", "at (10,28)" }));
    QginListBoxSetFocusedIndex(box, 0);
    EXPECT_EQ(arrows(), (std::vector<std::string> { "at (4,28)" }));
    QginListBoxRelease(box);
    QginHandleFree(box);
}

} // namespace
} // namespace toolkit_test
