// The gauge on the fake port: bar lengths (in 64 bits for large maxima), the value rules and
// their events, the indefinite mode's wrap, keys and the preferred width.
#include "toolkit/QginGauge.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/tests/TestComponents.h"

#include <string>
#include <utility>
#include <vector>

namespace toolkit_test {
namespace {

// Tests a gauge through its public calls on a fake port, comparing return values, recorded events
// and drawing logs. The fixture puts one recorder in front of the gauge's event handlers; it notes
// each event and passes it on, so the gauge acts as usual while being watched. Creation and
// setters can add entries, so tests that read the record empty it just before the step they check.
// Posted events are a separate channel, read from the test base's own list.
std::vector<std::vector<int32_t>> g_gaugeEvents; // number, new, old
// Indexed directly by event number, hence 37 slots, of which SetUp fills only 31 to 36.
QginComEvtHandler g_gaugePrevious[37];

// Must be installed only for numbers whose previous handler was saved, because it calls that slot
// without a check. Returning the handler's result keeps the sender's view unchanged.
int32_t RecordGaugeEvent(QginComEvent* event)
{
    g_gaugeEvents.push_back({ event->number, event->param1, event->param2 });
    return g_gaugePrevious[event->number](event);
}

class QginGaugeTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        // Each returned handler has to be the one from before the recorder. If the recorder itself
        // came back, forwarding would recurse without end.
        for (int32_t n = 31; n < 37; ++n)
            g_gaugePrevious[n] = QginGaugeSetEventHandler(n, RecordGaugeEvent);
        g_gaugeEvents.clear();
        m_gauge = QginGaugeCreate(kTestAppType);
        ASSERT_NE(m_gauge, -1);
    }
    void TearDown() override
    {
        QginGaugeDelete(m_gauge);
        // Counted after the gauge is deleted and before the base tears down, so a handle left
        // behind fails the test that left it.
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    int32_t m_gauge = -1;
};

TEST_F(QginGaugeTest, BarLengths)
{
    struct Case {
        int32_t width, value, maximum, length;
    };
    // The length is width x value / maximum rounded down, then raised to 1 for a small positive
    // value: 50 x 1 / 1000 gives 0 and becomes 1, while 50 x 999 / 1000 = 49.95 stays 49.
    const Case cases[] = {
        { 50, 1, 1000, 1 }, // any value above 0 shows
        { 50, 999, 1000, 49 }, // short of the maximum never fills
        { 50, 1000, 1000, 50 },
        { 50, 0, 1000, 0 },
        { 200, 50000000, 100000000, 100 }, // W x value would overflow 32 bits
        { 200, 0x7FFFFFFE, 0x7FFFFFFF, 199 },
        { 176, 0x40000000, 0x7FFFFFFF, 88 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.maximum));
        EXPECT_EQ(QginGaugeBarLength(c.width, c.value, c.maximum), c.length);
    }
    // Painted: a 54 px gauge has a 50 px client area
    QginGaugeSetMaxValue(m_gauge, 1000);
    QginGaugeSetValue(m_gauge, 999);
    QginComponentStoreLocation(m_gauge, 0, 0);
    QginComponentSetSize(m_gauge, 54, 16);
    port.ClearLog();
    QginComponentPaint(m_gauge, QginGetGraphics());
    // The bar is filled last, over the background and clipped to the client area, so its 49 px
    // leave one background column at the right.
    EXPECT_EQ(port.DrawLog(),
        (std::vector<std::string> {
            "rect 100 (1,1,51,13) clip (0,0,240,320) colour 0x000000",
            "fill 100 (2,2,50,12) clip (0,0,240,320) colour 0xFFFFFF",
            "fill 100 (2,2,49,12) clip (2,2,50,12) colour 0x000000",
        }));
    // Right to left: the bar grows from the right edge
    QginSetGlobalLanguageDirection(1);
    port.ClearLog();
    QginComponentPaint(m_gauge, QginGetGraphics());
    // The left edge is 2 + 50 - 49 = 3, so the free column is now on the left.
    EXPECT_EQ(port.DrawLog().back(), "fill 100 (3,2,49,12) clip (2,2,50,12) colour 0x000000");
}

TEST_F(QginGaugeTest, ValuesStayWithinTheMaximumAndReportTheirChanges)
{
    QginGaugeSetMaxValue(m_gauge, 10);
    g_gaugeEvents.clear();
    QginGaugeSetValue(m_gauge, 15);
    EXPECT_EQ(QginGaugeGetValue(m_gauge), 10);
    QginGaugeSetMaxValue(m_gauge, 20);
    QginGaugeSetValue(m_gauge, 8);
    g_gaugeEvents.clear();
    // Lowering the maximum below the value 8 pulls the value down to 5. The maximum's event comes
    // first, then the value's, each with the new number before the old.
    QginGaugeSetMaxValue(m_gauge, 5);
    EXPECT_EQ(g_gaugeEvents,
        (std::vector<std::vector<int32_t>> {
            { QG_GGE_EVT_MAXIMUM, 5, 20 }, { QG_GGE_EVT_VALUE, 5, 8 } }));
    EXPECT_EQ(ErrorOf([&] { QginGaugeSetValue(m_gauge, -1); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginGaugeSetMaxValue(m_gauge, 0); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginGaugeSetMode(m_gauge, 2); }), kQginErrorArgument);
    // Stepping is refused in the mode a new gauge starts in, with a state error because the
    // argument itself is valid.
    EXPECT_EQ(ErrorOf([&] { QginGaugeIncrement(m_gauge, 1); }), kQginErrorState);
}

TEST_F(QginGaugeTest, TheIndefiniteModeWrapsWithinTen)
{
    QginGaugeSetMaxValue(m_gauge, 50);
    QginGaugeSetValue(m_gauge, 30);
    // Entering this mode replaces the maximum 50 with 10 and cuts the value from 30 to 10.
    QginGaugeSetMode(m_gauge, 1);
    EXPECT_EQ(QginGaugeGetMaxValue(m_gauge), 10);
    EXPECT_EQ(QginGaugeGetValue(m_gauge), 10);
    // Passing an end lands on the opposite end and drops the remainder: 10 + 4 gives 0, and 0 - 5
    // gives 10.
    QginGaugeIncrement(m_gauge, 4);
    EXPECT_EQ(QginGaugeGetValue(m_gauge), 0);
    QginGaugeDecrement(m_gauge, 5);
    EXPECT_EQ(QginGaugeGetValue(m_gauge), 10);
    g_gaugeEvents.clear();
    // Idle only raises its event; the value stays and no value event joins it.
    QginGaugeIdle(m_gauge, 6);
    EXPECT_EQ(QginGaugeGetValue(m_gauge), 10);
    EXPECT_EQ(g_gaugeEvents, (std::vector<std::vector<int32_t>> { { QG_GGE_EVT_IDLE, 6, 5 } }));
}

TEST_F(QginGaugeTest, LeftAndRightStepTheValueAndPostIt)
{
    QginGaugeSetMaxValue(m_gauge, 2);
    QginComponentStoreState(m_gauge, 3);
    auto key = [&](int32_t index) {
        QginKeyEvent event { m_gauge, 3, index, 0 };
        return QginComponentProcessKeyEvent(&event);
    };
    // Collects only value changes, as pairs of new and old value, and leaves other posted events
    // out.
    auto posted = [&] {
        std::vector<std::pair<int32_t, int32_t>> values;
        for (const PostedEvent& p : Events().gui)
            if (p.event.id == QG_GUI_EVT_VALUE_CHANGED)
                values.emplace_back(p.event.param1, p.event.param2);
        return values;
    };
    Events().Clear();
    EXPECT_EQ(key(16), 1); // at 0: nothing moves
    EXPECT_EQ(key(18), 1);
    EXPECT_EQ(key(18), 1);
    EXPECT_EQ(key(18), 1); // at the maximum: consumed, nothing posted
    EXPECT_EQ(posted(), (std::vector<std::pair<int32_t, int32_t>> { { 1, 0 }, { 2, 1 } }));
    QginSetGlobalLanguageDirection(1);
    Events().Clear();
    // The value is still 2 from the presses above, so one step down posts 1 with 2 as the old
    // value.
    EXPECT_EQ(key(18), 1); // mirrored: right lowers
    EXPECT_EQ(posted(), (std::vector<std::pair<int32_t, int32_t>> { { 1, 2 } }));
    // A key the gauge does not use returns 0, unlike a left or right press at an end, which still
    // returns 1.
    EXPECT_EQ(key(17), 0);
}

TEST_F(QginGaugeTest, ThePreferredWidthFollowsTheMaximumUpToTheScreen)
{
    QginGaugeSetMaxValue(m_gauge, 30);
    EXPECT_EQ(QginComponentGetPreferredWidth(m_gauge), 70 + 4);
    QginGaugeSetMaxValue(m_gauge, 100);
    EXPECT_EQ(QginComponentGetPreferredWidth(m_gauge), 100 + 4);
    QginGaugeSetMaxValue(m_gauge, 300);
    // The limit of 240 applies before the 4 px of frame are added, so the result may exceed the
    // screen width.
    EXPECT_EQ(QginComponentGetPreferredWidth(m_gauge), 240 + 4);
    EXPECT_EQ(QginComponentGetPreferredHeight(m_gauge), 12 + 4);
}

} // namespace
} // namespace toolkit_test
