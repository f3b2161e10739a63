// Lists and list items on the fake port: the selection invariants and their event order,
// insertion and removal, the number prefix of both looks, a picture beside wrapped text, the
// cached preferred height for a width, and the colours of disabled and selected items.
#include "toolkit/QginList.h"
#include "platform/vm/VmSections.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/tests/TestComponents.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

struct TestList {
    QginList base;
    uint32_t tag;
};

int32_t CreateTestList(int32_t itemType, int32_t multiple)
{
    const int32_t list = QginHandleAlloc(sizeof(TestList));
    QginLocked<TestList> object(list);
    QginListInit(list, &object->base, QginListDefaultComEvtHandler,
        QginComponentDefaultKeyEvtHandler, QginComponentDefaultActiveKeyEvtHandler, nullptr,
        kTestAppType, kTestKind, multiple, itemType);
    object->tag = kTestTag;
    return list;
}

void DeleteTestList(int32_t list)
{
    QginListRelease(list);
    QginHandleFree(list);
}

std::vector<std::vector<int32_t>> g_selected; // item index, new, old
QginComEvtHandler g_previous35;

int32_t RecordSelected(QginComEvent* event)
{
    g_selected.push_back({ QginListItemGetIndex(event->component), event->param1, event->param2 });
    return g_previous35(event);
}

class QginListTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        g_previous35 = QginListItemSetEventHandler(QG_LTIM_EVT_SELECTED, RecordSelected);
        g_selected.clear();
    }
    void TearDown() override
    {
        for (int32_t list : m_lists)
            DeleteTestList(list);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    int32_t List(int32_t itemType, int32_t multiple, int32_t items)
    {
        const int32_t list = CreateTestList(itemType, multiple);
        m_lists.push_back(list);
        for (int32_t i = 0; i < items; ++i)
            EXPECT_EQ(QginListInsertItem(list, i), 0);
        return list;
    }
    void SetText(int32_t list, int32_t index, const std::u16string& text)
    {
        ASSERT_EQ(QginListSetText(list, index, text.data(), static_cast<int32_t>(text.size())), 0);
    }
    // Shows, places and paints one item; the drawing it did.
    std::vector<std::string> PaintItem(int32_t list, int32_t index, int32_t width, int32_t height)
    {
        const int32_t item = QginListGetItem(list, index);
        QginComponentShow(item, QginGetGraphics());
        QginComponentSetSize(item, width, height);
        QginComponentSetLocation(item, 0, 0);
        port.ClearLog();
        QginComponentPaint(item, QginGetGraphics());
        return port.DrawLog();
    }
    std::vector<int32_t> m_lists;
};

TEST_F(QginListTest, SingleSelectionDeselectsTheOldItemFirst)
{
    const int32_t list = List(0, 0, 4);
    QginListSetSelected(list, 0, 1);
    g_selected.clear();
    QginListSetSelected(list, 2, 1);
    EXPECT_EQ(g_selected, (std::vector<std::vector<int32_t>> { { 0, 0, 1 }, { 2, 1, 0 } }));
    EXPECT_EQ(QginListGetSelectedIndex(list), 2);
    EXPECT_EQ(QginListIsSelected(list, 0), 0);
    // Selecting it again changes nothing
    g_selected.clear();
    QginListSetSelected(list, 2, 1);
    EXPECT_TRUE(g_selected.empty());
    // Removing an item above the selected one moves the index up; removing it clears it
    QginListRemoveItem(list, 0);
    EXPECT_EQ(QginListGetSelectedIndex(list), 1);
    EXPECT_EQ(QginListItemGetIndex(QginListGetItem(list, 1)), 1);
    QginListRemoveItem(list, 1);
    EXPECT_EQ(QginListGetSelectedIndex(list), -1);
    // Inserting before a selected item moves the index down
    QginListSetSelected(list, 1, 1);
    ASSERT_EQ(QginListInsertItem(list, 0), 0);
    EXPECT_EQ(QginListGetSelectedIndex(list), 2);
}

TEST_F(QginListTest, MultipleSelectionKeepsTheLowestSelectedIndex)
{
    const int32_t list = List(1, 1, 5);
    QginListSetSelected(list, 3, 1);
    QginListSetSelected(list, 1, 1);
    EXPECT_EQ(QginListGetSelectedIndex(list), 1);
    QginListSetSelected(list, 1, 0);
    EXPECT_EQ(QginListGetSelectedIndex(list), 3);
    QginListSetSelected(list, 3, 0);
    EXPECT_EQ(QginListGetSelectedIndex(list), -1);
    // Removing the selected item passes the index to the next selected one after it
    QginListSetSelected(list, 1, 1);
    QginListSetSelected(list, 4, 1);
    QginListRemoveItem(list, 1);
    EXPECT_EQ(QginListGetSelectedIndex(list), 3);
}

TEST_F(QginListTest, InsertionAndIndexErrors)
{
    const int32_t list = List(0, 0, 2);
    EXPECT_EQ(QginListInsertItem(list, 2), 0); // at the count: appends
    EXPECT_EQ(QginListGetSize(list), 3);
    for (int32_t bad : { -1, 4 })
        EXPECT_EQ(ErrorOf([&] { QginListInsertItem(list, bad); }), kQginErrorArgument) << bad;
    EXPECT_EQ(ErrorOf([&] { QginListRemoveItem(list, 3); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginListSetWrapPolicy(list, 3); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginListItemCreate(kTestAppType, 4); }), kQginErrorArgument);
    // An item that cannot be made leaves the list as it was
    port.handleAllocsLeft = 1;
    EXPECT_EQ(QginListInsertItem(list, 0), -1);
    port.handleAllocsLeft = -1;
    EXPECT_EQ(QginListGetSize(list), 3);
}

std::vector<std::string> Chars(const std::vector<std::string>& draw)
{
    std::vector<std::string> chars;
    for (const std::string& entry : draw)
        if (entry.rfind("chars", 0) == 0) // without the context, which a new run changes
            chars.push_back("chars"
                + entry.substr(entry.find(' ', 6), entry.find(" clip") - entry.find(' ', 6)));
    return chars;
}

TEST_F(QginListTest, NumberPrefixesByLook)
{
    // The default look numbers only lists of at most 10 items
    int32_t list = List(3, 0, 10);
    const int32_t p = QginListItemGetNumberWidth(kFixedFont);
    EXPECT_EQ(p, 18);
    SetText(list, 9, u"A");
    EXPECT_EQ(Chars(PaintItem(list, 9, 100, 12)),
        (std::vector<std::string> { "chars \"0.\" at (0,0)", "chars \"A\" at (18,0)" }));
    QginListInsertItem(list, 10);
    EXPECT_EQ(
        Chars(PaintItem(list, 9, 100, 12)), (std::vector<std::string> { "chars \"A\" at (18,0)" }));

    // The "style_doja" look numbers the first nine whatever the count
    for (int32_t l : m_lists)
        DeleteTestList(l);
    m_lists.clear();
    QginFinalize();
    platform::vm::ResetVmSections();
    const char* styles[] = { "style_doja" };
    ASSERT_EQ(QginInitialize(1, styles, port.Table()), 0);
    QginGUIEventSetHandler(RecordingSink);
    list = List(3, 0, 11);
    EXPECT_EQ(
        Chars(PaintItem(list, 0, 100, 12)), (std::vector<std::string> { "chars \"1.\" at (0,0)" }));
    EXPECT_EQ(
        Chars(PaintItem(list, 8, 100, 12)), (std::vector<std::string> { "chars \"9.\" at (0,0)" }));
    EXPECT_TRUE(Chars(PaintItem(list, 9, 100, 12)).empty());
}

TEST_F(QginListTest, APictureHoldsTheFirstLineBesideItsBottomAndTheRestWrapsBelow)
{
    port.imageWidth = 20;
    port.imageHeight = 30;
    const int32_t list = List(0, 0, 1);
    SetText(list, 0, u"AAAAAAAAAAAA"); // 72 px
    QginListSetImage(list, 0, 7);
    const int32_t item = QginListGetItem(list, 0);
    // 60 px: 6 characters in the 39 px beside the picture, 6 below it at full width
    EXPECT_EQ(QginComponentGetPreferredHeightWithRespectToWidth(item, 60), 42);
    const std::vector<std::string> draw = PaintItem(list, 0, 60, 42);
    EXPECT_EQ(draw[0], "image 100 7 at (0,0) 0 clip (0,0,60,42) colour 0x000000");
    EXPECT_EQ(Chars(draw),
        (std::vector<std::string> { "chars \"AAAAAA\" at (21,18)", "chars \"AAAAAA\" at (0,30)" }));
    // Wide enough for everything: the preferred height, the text on the picture's bottom line
    EXPECT_EQ(QginComponentGetPreferredWidth(item), 20 + 1 + 72);
    EXPECT_EQ(QginComponentGetPreferredHeightWithRespectToWidth(item, 93), 30);
}

TEST_F(QginListTest, ThePreferredHeightForAWidthIsCachedUntilAChange)
{
    port.imageWidth = 20;
    port.imageHeight = 30;
    const int32_t list = List(0, 0, 1);
    SetText(list, 0, u"AAAAAAAAAAAA");
    QginListSetImage(list, 0, 7);
    const int32_t item = QginListGetItem(list, 0);
    EXPECT_EQ(QginComponentGetPreferredHeightWithRespectToWidth(item, 60), 42);
    // The port's picture grows without the item knowing: the cached answer stays
    port.imageHeight = 40;
    EXPECT_EQ(QginComponentGetPreferredHeightWithRespectToWidth(item, 60), 42);
    // A font change clears the cache: 40 px picture, 14 px lines
    QginListSetFont(list, 0, kProportionalFont);
    EXPECT_EQ(QginComponentGetPreferredHeightWithRespectToWidth(item, 60), 54);
}

TEST_F(QginListTest, DisabledAndSelectedColours)
{
    const int32_t list = List(0, 0, 1);
    SetText(list, 0, u"A");
    QginListSetSelected(list, 0, 1);
    QginComponentSetState(list, 0);
    EXPECT_EQ(QginComponentGetState(QginListGetItem(list, 0)), 0);
    std::vector<std::string> draw = PaintItem(list, 0, 50, 12);
    ASSERT_EQ(draw.size(), 1u);
    EXPECT_EQ(draw[0], "chars 100 \"A\" at (0,0) clip (0,0,50,12) colour 0xDFDFDF");

    DeleteTestList(list);
    m_lists.clear();
    QginFinalize();
    platform::vm::ResetVmSections();
    const char* styles[] = { "style_doja" };
    ASSERT_EQ(QginInitialize(1, styles, port.Table()), 0);
    QginGUIEventSetHandler(RecordingSink);
    const int32_t doja = List(0, 0, 1);
    SetText(doja, 0, u"A");
    QginListSetSelected(doja, 0, 1);
    draw = PaintItem(doja, 0, 50, 12);
    ASSERT_EQ(draw.size(), 2u);
    EXPECT_EQ(draw[0],
        "fill " + std::to_string(QginGetGraphics())
            + " (0,0,50,12) clip (0,0,240,320) colour 0xC0C0C0");
}

} // namespace
} // namespace toolkit_test
