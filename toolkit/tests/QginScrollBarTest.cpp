// The scroll bar on the fake port: thumb geometry (64-bit, ends touched only at the extremes),
// the value clamp that never goes below 0, the events of its setters and painting.
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/tests/TestComponents.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

std::vector<std::vector<int32_t>> g_barEvents; // number, new, old
QginComEvtHandler g_barPrevious[kQginScrollBarHandlers];

int32_t RecordBarEvent(QginComEvent* event)
{
    g_barEvents.push_back({ event->number, event->param1, event->param2 });
    return g_barPrevious[event->number](event);
}

class QginScrollBarTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        for (int32_t n = QG_SCBR_EVT_PAGE_SIZE; n <= QG_SCBR_EVT_VALUE; ++n)
            g_barPrevious[n] = QginScrollBarSetComEvtHandler(n, RecordBarEvent);
        m_bar = QginScrollBarCreate(kTestAppType);
        ASSERT_NE(m_bar, -1);
        g_barEvents.clear();
    }
    void TearDown() override
    {
        QginScrollBarDelete(m_bar);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    int32_t m_bar = -1;
};

TEST_F(QginScrollBarTest, ThumbGeometry)
{
    struct Case {
        int32_t page, maximum, value, y, height;
    };
    const QmRect track { 1, 1, 5, 100 };
    const Case cases[] = {
        { 50, 200, 0, 1, 25 },
        { 50, 200, 150, 76, 25 }, // the last position touches the end
        { 50, 200, 149, 75, 25 }, // one short of it does not
        { 50, 200, 1, 2, 25 }, // nor does the first step touch the start
        { 1, 100000, 500, 2, 2 }, // at least 2 px
        // Maxima below the old 32-bit guard whose products overflow 32 bits
        { 0x6000000, 0x7000000, 0, 1, 85 },
        { 0x1000000, 0x7FFFFFF, 0x3800000, 45, 12 },
        { 0x40000000, 0x7FFFFFFF, 0x3FFFFFFF, 51, 50 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.maximum) + " at "
            + std::to_string(c.value));
        const QmRect thumb = QginScrollBarThumb(track, c.page, c.maximum, c.value);
        EXPECT_EQ(RectText(thumb), RectText({ 1, c.y, 5, c.height }));
    }
    // Nothing to scroll: the thumb is the whole track
    EXPECT_EQ(RectText(QginScrollBarThumb(track, 200, 200, 0)), RectText(track));
}

TEST_F(QginScrollBarTest, StoredValuesStayBetweenZeroAndTheLastPage)
{
    QginScrollBarSetMaxValue(m_bar, 200);
    QginScrollBarSetPageSize(m_bar, 50);
    QginScrollBarSetValue(m_bar, 500);
    EXPECT_EQ(QginScrollBarGetValue(m_bar), 150);
    // The event tells the value asked for
    EXPECT_EQ(g_barEvents,
        (std::vector<std::vector<int32_t>> { { 32, 200, 0 }, { 31, 50, 0 }, { 33, 500, 0 } }));
    // A page larger than the maximum leaves nothing to scroll, never a negative value
    QginScrollBarSetPageSize(m_bar, 100);
    QginScrollBarSetMaxValue(m_bar, 50);
    QginScrollBarStoreValue(m_bar, 10);
    EXPECT_EQ(QginScrollBarGetValue(m_bar), 0);
    EXPECT_EQ(ErrorOf([&] { QginScrollBarStoreValue(m_bar, -1); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginScrollBarSetPageSize(m_bar, -1); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginScrollBarSetMaxValue(m_bar, -1); }), kQginErrorArgument);
    EXPECT_EQ(
        ErrorOf([&] { QginScrollBarSetComEvtHandler(34, RecordBarEvent); }), kQginErrorArgument);
    // The preferred height follows the maximum, within the screen
    QginScrollBarSetMaxValue(m_bar, 1000);
    EXPECT_EQ(QginComponentGetPreferredHeight(m_bar), 320);
}

TEST_F(QginScrollBarTest, PaintsTheTrackAndARaisedThumb)
{
    QginScrollBarSetMaxValue(m_bar, 200);
    QginScrollBarSetPageSize(m_bar, 50);
    QginScrollBarSetValue(m_bar, 150);
    Place(m_bar, 10, 0, 7, 102);
    QginComponentShow(m_bar, QginGetGraphics());
    port.ClearLog();
    QginComponentPaint(m_bar, QginGetGraphics());
    const std::string clip = " clip (0,0,240,320) colour ";
    EXPECT_EQ(port.DrawLog(),
        (std::vector<std::string> {
            "fill 100 (10,0,7,102)" + clip + "0xC0C0C0",
            "fill 100 (11,1,5,100)" + clip + "0x808080",
            "line 100 (11,76)-(14,76)" + clip + "0xFFFFFF",
            "line 100 (11,76)-(11,99)" + clip + "0xFFFFFF",
            "line 100 (11,100)-(15,100)" + clip + "0x000000",
            "line 100 (15,76)-(15,100)" + clip + "0x000000",
            "fill 100 (12,77,3,23)" + clip + "0xC0C0C0",
        }));
    // A page that holds everything: the track only
    QginScrollBarSetPageSize(m_bar, 200);
    port.ClearLog();
    QginComponentPaint(m_bar, QginGetGraphics());
    EXPECT_EQ(port.DrawLog().size(), 2u);
}

} // namespace
} // namespace toolkit_test
