// The container: insert and remove event orders with the focus index, showing and painting
// only the children in the visible area, hide and direction mode passed down.
#include "toolkit/QginContainer.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/tests/TestComponents.h"

using namespace toolkit_test;

namespace {

using Ints = std::vector<int32_t>;

// Exercises a container holding three test components and compares the exact sequence of events it
// sends with the resulting focus index, parents and states. SetUp inserts the children in order
// and then clears the shared event record, so a test sees just the events of its own steps. Focus,
// insert and remove tests read the container's events back as number and two parameters, while the
// painting test reads the fake port's draw log. Children are owned by the fixture's vector, not by
// the container, so a test that creates one adds it there and a test that deletes one takes it
// out.
class QginContainerTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        m_container = CreateTestContainer();
        ASSERT_NE(m_container, -1);
        for (int i = 0; i < 3; ++i) {
            m_children.push_back(CreateTestComponent());
            ASSERT_EQ(QginContainerInsert(m_container, i, m_children.back()), 0);
        }
        Events().Clear();
    }
    void TearDown() override
    {
        // The container goes first and the children are deleted separately afterwards: deleting a
        // container does not delete what it holds. The handle count then covers both.
        DeleteTestContainer(m_container);
        for (int32_t child : m_children)
            DeleteTestComponent(child);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    // The container's events as (number, p1, p2).
    std::vector<Ints> ContainerEvents() const
    {
        std::vector<Ints> events;
        for (const ComRecord& r : Events().com)
            if (r.component == m_container)
                events.push_back({ r.number, r.p1, r.p2 });
        return events;
    }
    int32_t m_container = -1;
    std::vector<int32_t> m_children;
};

// The focus stays with the same child, whose index moves from 2 to 3. Event 29 with the insert
// index is the only one expected; a focus event 32 would make the comparison fail.
TEST_F(QginContainerTest, InsertingBelowTheFocusMovesItWithoutAFocusEvent)
{
    QginContainerSetFocusedIndex(m_container, 2);
    EXPECT_EQ(QginComponentGetState(m_children[2]), 2);
    Events().Clear();
    m_children.push_back(CreateTestComponent());
    ASSERT_EQ(QginContainerInsert(m_container, 0, m_children.back()), 0);
    EXPECT_EQ(QginContainerGetFocusedIndex(m_container), 3);
    EXPECT_EQ(ContainerEvents(), (std::vector<Ints> { { 29, 0, 0 } }));
    EXPECT_EQ(QginContainerGetChild(m_container, 0), m_children.back());
    EXPECT_EQ(QginComponentGetParent(m_children.back()), m_container);
}

// Event 30 opens the removal and 31 closes it, both with the child's index. Between them comes 32
// with the new index -1 and the old index 1, and the child drops from state 2 back to 1.
TEST_F(QginContainerTest, RemovingTheFocusedChildReportsTheLossBetweenItsTwoEvents)
{
    QginContainerSetFocusedIndex(m_container, 1);
    Events().Clear();
    QginContainerRemove(m_container, 1);
    EXPECT_EQ(ContainerEvents(), (std::vector<Ints> { { 30, 1, 0 }, { 32, -1, 1 }, { 31, 1, 0 } }));
    EXPECT_EQ(QginContainerGetFocusedIndex(m_container), -1);
    EXPECT_EQ(QginComponentGetParent(m_children[1]), kQginNone);
    EXPECT_EQ(QginComponentGetState(m_children[1]), 1);
    EXPECT_EQ(QginContainerGetCount(m_container), 2);
}

TEST_F(QginContainerTest, RemovingAChildBelowTheFocusLowersTheIndexSilently)
{
    QginContainerSetFocusedIndex(m_container, 2);
    Events().Clear();
    QginContainerRemove(m_container, 0);
    EXPECT_EQ(QginContainerGetFocusedIndex(m_container), 1);
    EXPECT_EQ(ContainerEvents(), (std::vector<Ints> { { 30, 0, 0 }, { 31, 0, 0 } }));
    // Index 1 now holds the child that was at 2, so the focus has followed the child rather than
    // the position.
    EXPECT_EQ(QginContainerGetChild(m_container, 1), m_children[2]);
}

// Event 32 carries the new index and then the old one: -1 to 0 gives 0, -1 and 0 to 2 gives 2, 0.
// Focusing the same index again sends nothing, and index 3, equal to the count, is refused.
TEST_F(QginContainerTest, MovingTheFocusChangesBothStatesAndReportsTheIndexes)
{
    QginContainerSetFocusedIndex(m_container, 0);
    QginContainerSetFocusedIndex(m_container, 2);
    EXPECT_EQ(QginComponentGetState(m_children[0]), 1);
    EXPECT_EQ(QginComponentGetState(m_children[2]), 2);
    EXPECT_EQ(ContainerEvents(), (std::vector<Ints> { { 32, 0, -1 }, { 32, 2, 0 } }));
    Events().Clear();
    QginContainerSetFocusedIndex(m_container, 2);
    EXPECT_EQ(ContainerEvents(), std::vector<Ints> {});
    EXPECT_EQ(ErrorOf([&] { QginContainerSetFocusedIndex(m_container, 3); }), kQginErrorArgument);
}

TEST_F(QginContainerTest, StoringChecksTheIndexAndTheChildsParent)
{
    const int32_t other = CreateTestContainer();
    m_children.push_back(CreateTestComponent());
    const int32_t child = m_children.back();
    // With three children, index 3 is the last one accepted for storing and appends; 4 would leave
    // a gap.
    EXPECT_EQ(ErrorOf([&] { QginContainerStoreChild(m_container, 4, child); }), kQginErrorArgument);
    EXPECT_EQ(QginContainerStoreChild(m_container, 0, kQginNone), -1);
    ASSERT_EQ(QginContainerStoreChild(m_container, 3, child), 0); // at the count: appends
    EXPECT_EQ(ContainerEvents(), std::vector<Ints> {});
    // The child already has a parent, so a second container refuses it and stays empty.
    EXPECT_EQ(ErrorOf([&] { QginContainerInsert(other, 0, child); }), kQginErrorState);
    EXPECT_EQ(QginContainerGetCount(other), 0);
    EXPECT_EQ(QginContainerFindKind(m_container, kTestKind), 0);
    EXPECT_EQ(QginContainerFindKind(m_container, 99), -1);
    EXPECT_EQ(QginIsContainer(m_container), 1);
    EXPECT_EQ(QginIsContainer(child), 0);
    EXPECT_EQ(ErrorOf([&] { QginContainerGetChild(m_container, 4); }), kQginErrorArgument);
    // A child deleted while in its container leaves it first
    DeleteTestComponent(child);
    // Keeps TearDown from deleting the same child a second time.
    m_children.pop_back();
    EXPECT_EQ(QginContainerGetCount(m_container), 3);
    DeleteTestContainer(other);
}

// Locations are screen coordinates, as the logged fills show. The container spans 200 to 400 but
// the screen ends at 320, so the child at 300 with height 40 is clipped to 20, and the one at 350
// is neither shown nor painted although it lies inside the container.
TEST_F(QginContainerTest, OnlyChildrenInTheVisibleAreaAreShownAndPainted)
{
    // The container reaches below the screen's bottom (320); its client area starts 2 inside
    Place(m_container, 0, 200, 240, 200);
    QginComponentSetInsets(m_container, 2, 2, 2, 2);
    Place(m_children[0], 10, 210, 50, 20); // inside
    Place(m_children[1], 10, 300, 50, 40); // across the screen's edge
    Place(m_children[2], 10, 350, 50, 20); // off screen, inside the container
    const int32_t g = QginGetGraphics();
    QginComponentShow(m_container, g);
    QginComponentPaint(m_container, g);
    EXPECT_EQ(QginComponentIsShown(m_children[0]), 1);
    EXPECT_EQ(QginComponentIsShown(m_children[1]), 1);
    EXPECT_EQ(QginComponentIsShown(m_children[2]), 0);
    port.ClearLog();
    QginComponentSetBackgroundColor(m_children[1], 0xFF00FF00);
    QginContainerPaintChildren(m_container, g);
    // Each child clipped to its bounds within the client area; the third not painted
    EXPECT_EQ(port.DrawLog(),
        (std::vector<std::string> {
            "fill 100 (10,210,50,20) clip (10,210,50,20) colour 0xFFFFFF",
            "fill 100 (10,300,50,40) clip (10,300,50,20) colour 0x00FF00",
        }));
    // Scrolled out of the screen: every child hidden at the next paint
    QginComponentStoreLocation(m_container, 0, 400);
    // Visibility is brought up to date by the paint, so moving the container has to be followed by
    // one before the children are checked.
    QginComponentPaint(m_container, g);
    for (int32_t child : m_children)
        EXPECT_EQ(QginComponentIsShown(child), 0);
}

TEST_F(QginContainerTest, HideAndDirectionModeReachEveryChild)
{
    Place(m_container, 0, 0, 240, 100);
    for (int32_t child : m_children)
        Place(child, 0, 0, 10, 10);
    QginComponentShow(m_container, QginGetGraphics());
    QginComponentPaint(m_container, QginGetGraphics());
    QginComponentHide(m_container);
    for (int32_t child : m_children)
        EXPECT_EQ(QginComponentIsShown(child), 0);
    // Drops the events of showing and hiding, so each child's record holds nothing but event 27.
    Events().Clear();
    QginComponentSetDirectionMode(m_container, 2);
    for (int32_t child : m_children) {
        EXPECT_EQ(QginComponentGetDirectionMode(child), 2);
        EXPECT_EQ(Events().Numbers(child), Ints { 27 });
    }
}

// Each pair reports index 0, because the remaining children move down after a removal. No child
// has the focus, so no event 32 appears.
TEST_F(QginContainerTest, RemoveAllSendsBothEventsForEachChild)
{
    // The call takes the object along with its handle, so the lock is held until it returns.
    QginContainer* object = QginContainerLock(m_container);
    QginContainerRemoveAll(m_container, object);
    QginHandleUnlock(m_container);
    EXPECT_EQ(ContainerEvents(),
        (std::vector<Ints> {
            { 30, 0, 0 }, { 31, 0, 0 }, { 30, 0, 0 }, { 31, 0, 0 }, { 30, 0, 0 }, { 31, 0, 0 } }));
    for (int32_t child : m_children)
        EXPECT_EQ(QginComponentGetParent(child), kQginNone);
}

} // namespace
