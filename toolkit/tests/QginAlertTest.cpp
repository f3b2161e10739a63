// The alert on the fake port: content that fits and content that scrolls 12 px a key behind the
// scroll bar, the centred image, the order of the picture events, a refused type change, the
// children by kind with their repaints absorbed, and children that serve again after a delete.
#include "toolkit/QginAlert.h"
#include "toolkit/QginGauge.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLabel.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginTicker.h"
#include "toolkit/tests/TestComponents.h"

#include <algorithm>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

std::vector<ComRecord>& AlertEvents()
{
    static std::vector<ComRecord> events;
    return events;
}

int32_t RecordAlertEvent(QginComEvent* event)
{
    AlertEvents().push_back({ event->component, event->number, event->param1, event->param2,
        event->param3, event->param4 });
    return QginAlertDefaultComEvtHandler(event);
}

int32_t RefuseTypeChange(QginComEvent*) { return 1; }

class QginAlertTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        AlertEvents().clear();
        m_alert = QginAlertCreate(kTestAppType);
        ASSERT_NE(m_alert, -1);
        QginComponentSetLocation(m_alert, 10, 0);
        QginComponentSetSize(m_alert, 100, 60);
        QginComponentShow(m_alert, QginGetGraphics());
        QginComponentSetState(m_alert, 2); // focus policy 1: active at once
    }
    void TearDown() override
    {
        if (m_alert != -1)
            QginAlertDelete(m_alert);
        for (int32_t ticker : m_tickers)
            QginTickerDelete(ticker);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    void Message(int32_t length)
    {
        const std::u16string text(size_t(length), u'm');
        ASSERT_EQ(QginAlertSetMessage(m_alert, text.data(), length), 0);
    }
    void Key(int32_t key)
    {
        QginKeyEvent event { m_alert, 3, key, 0 };
        QginComponentProcessKeyEvent(&event);
    }
    // The soft-key scroll state the alert's painting reports.
    int32_t PaintedScrollState()
    {
        port.ClearLog();
        QginComponentPaint(m_alert, QginGetGraphics());
        int32_t state = -1;
        for (const std::string& e : port.log)
            if (e.rfind("scroll state ", 0) == 0)
                state = std::stoi(e.substr(13));
        return state;
    }
    int32_t m_alert = -1;
    std::vector<int32_t> m_tickers;
};

TEST_F(QginAlertTest, ContentThatFitsShowsNoScrollBar)
{
    Message(30); // two lines of 16 characters
    EXPECT_EQ(QginAlertIsScrollBarVisible(m_alert), 0);
    EXPECT_EQ(QginAlertGetClientWidth(m_alert), 100);
    EXPECT_EQ(QginAlertGetClientHeight(m_alert), 24);
    EXPECT_EQ(QginAlertGetViewPortHeight(m_alert), 60);
    Key(19);
    EXPECT_EQ(QginAlertGetViewY(m_alert), 0);
    EXPECT_EQ(PaintedScrollState(), 0);
}

TEST_F(QginAlertTest, ALongMessageScrollsTwelvePixelsAKeyBesideTheBar)
{
    // 200 characters: 13 lines of 16 overflow 60 px, so the text is wrapped again beside the
    // 7 px bar, 15 characters a line: 14 lines, 168 px
    Message(200);
    ASSERT_EQ(QginAlertIsScrollBarVisible(m_alert), 1);
    EXPECT_EQ(QginAlertGetClientWidth(m_alert), 93);
    EXPECT_EQ(QginAlertGetClientHeight(m_alert), 168);
    const int32_t bar = QginAlertGetScrollBar(m_alert);
    EXPECT_EQ(QginComponentGetX(bar), 103);
    EXPECT_EQ(QginComponentGetY(bar), 0);
    EXPECT_EQ(QginComponentGetHeight(bar), 60);
    EXPECT_EQ(PaintedScrollState(), 2);
    std::vector<int32_t> offsets;
    for (int32_t i = 0; i < 10; ++i) {
        Key(19);
        offsets.push_back(QginAlertGetViewY(m_alert));
    }
    EXPECT_EQ(offsets, (std::vector<int32_t> { 12, 24, 36, 48, 60, 72, 84, 96, 108, 108 }));
    EXPECT_EQ(QginScrollBarGetValue(bar), 108);
    EXPECT_EQ(PaintedScrollState(), 1);
    Key(17);
    EXPECT_EQ(QginAlertGetViewY(m_alert), 96);
    EXPECT_EQ(PaintedScrollState(), 3);
    // The bar's own moves clamp too, without a repaint
    Events().Clear();
    QginAlertScrollTo(m_alert, 500);
    EXPECT_EQ(QginAlertGetViewY(m_alert), 108);
    QginAlertScrollTo(m_alert, -4);
    EXPECT_EQ(QginAlertGetViewY(m_alert), 0);
    EXPECT_EQ(Events().GuiIds(m_alert), std::vector<int32_t> {});
    // A shorter message clamps the offset and hides the bar
    Key(19);
    Message(10);
    EXPECT_EQ(QginAlertGetViewY(m_alert), 0);
    EXPECT_EQ(QginAlertIsScrollBarVisible(m_alert), 0);
}

TEST_F(QginAlertTest, RightToLeftTheBarIsOnTheLeftAndTheTextBesideIt)
{
    QginComponentSetDirectionMode(m_alert, 2);
    Message(200);
    ASSERT_EQ(QginAlertIsScrollBarVisible(m_alert), 1);
    EXPECT_EQ(QginComponentGetX(QginAlertGetScrollBar(m_alert)), 10);
    EXPECT_EQ(QginAlertGetClientWidth(m_alert), 93);
    port.ClearLog();
    QginComponentPaint(m_alert, QginGetGraphics());
    // The first line of 15 characters, right-aligned in the 93 px beside the bar
    const std::vector<std::string> drawn = port.DrawLog();
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const std::string& e) {
        return e.find("\"mmmmmmmmmmmmmmm\" at (20,0)") != std::string::npos;
    })) << ::testing::PrintToString(drawn);
}

TEST_F(QginAlertTest, AnImageIsCentredAboveTheMessage)
{
    port.imageWidth = 33;
    port.imageHeight = 20;
    QginAlertSetImage(m_alert, 7);
    Message(10);
    port.ClearLog();
    QginComponentPaint(m_alert, QginGetGraphics());
    const std::vector<std::string> drawn = port.DrawLog();
    auto has = [&](const std::string& what) {
        return std::any_of(drawn.begin(), drawn.end(),
            [&](const std::string& e) { return e.find(what) != std::string::npos; });
    };
    // x 10 + (100 - 33) / 2; the message starts below the image
    EXPECT_TRUE(has(" 7 at (43,0) 0 clip")) << ::testing::PrintToString(drawn);
    EXPECT_TRUE(has("\"mmmmmmmmmm\" at (10,20)")) << ::testing::PrintToString(drawn);
    EXPECT_EQ(QginAlertGetClientHeight(m_alert), 32);
}

TEST_F(QginAlertTest, AnOffScreenImageReplacesAnImageInEventOrder)
{
    QginAlertSetEventHandler(QG_ALRT_EVT_IMAGE, RecordAlertEvent);
    QginAlertSetEventHandler(QG_ALRT_EVT_OFFSCREEN, RecordAlertEvent);
    QginAlertSetImage(m_alert, 7);
    QginAlertSetImage(m_alert, 7); // unchanged: no event
    QginAlertSetOffScreen(m_alert, 9);
    std::vector<std::vector<int32_t>> seen;
    for (const ComRecord& r : AlertEvents())
        seen.push_back({ r.number, r.p1, r.p2 });
    EXPECT_EQ(seen,
        (std::vector<std::vector<int32_t>> {
            { QG_ALRT_EVT_IMAGE, 7, -1 },
            { QG_ALRT_EVT_IMAGE, -1, 7 },
            { QG_ALRT_EVT_OFFSCREEN, 9, -1 },
        }));
}

TEST_F(QginAlertTest, TheTypeIsStoredUnlessTheClassRefusesIt)
{
    EXPECT_EQ(QginAlertSetAlertType(m_alert, 3), 0);
    EXPECT_EQ(QginAlertGetAlertType(m_alert), 3);
    QginAlertSetEventHandler(QG_ALRT_EVT_TYPE, RefuseTypeChange);
    EXPECT_EQ(QginAlertSetAlertType(m_alert, 4), -1);
    EXPECT_EQ(QginAlertGetAlertType(m_alert), 3);
    EXPECT_EQ(QginAlertSetAlertType(m_alert, 3), 0); // the same: not asked
    EXPECT_EQ(ErrorOf([&] { QginAlertSetAlertType(m_alert, 6); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginAlertSetMessage(m_alert, nullptr, 3); }), kQginErrorArgument);
}

TEST_F(QginAlertTest, ChildrenStackAtTheTopAndTheirRepaintsBecomeTheAlerts)
{
    const int32_t ticker = QginTickerCreate(kTestAppType);
    m_tickers.push_back(ticker);
    QginTickerSetText(ticker, u"News", 4);
    QginAlertSetEventHandler(QG_ALRT_EVT_TICKER, RecordAlertEvent);
    QginAlertSetEventHandler(QG_ALRT_EVT_TITLE, RecordAlertEvent);
    ASSERT_EQ(QginAlertSetTitle(m_alert, u"Warning", 7), 0);
    QginAlertSetTicker(m_alert, ticker);
    QginAlertSetTicker(m_alert, ticker); // the current one: no event
    // The ticker goes first, the title below it; the view port is what is left
    ASSERT_EQ(QginContainerGetCount(m_alert), 2);
    EXPECT_EQ(QginContainerGetChild(m_alert, 0), ticker);
    const int32_t title = QginContainerGetChild(m_alert, 1);
    EXPECT_EQ(QginComponentGetY(title), QginComponentGetHeight(ticker));
    EXPECT_EQ(QginAlertGetViewPortHeight(m_alert),
        60 - QginComponentGetHeight(ticker) - QginComponentGetHeight(title));
    // A child's repaint request is answered at once and reaches Java as the alert's
    Events().Clear();
    QginComponentShow(ticker, QginGetGraphics());
    QginComponentRequestRepaint(ticker);
    EXPECT_EQ(Events().GuiIds(ticker), std::vector<int32_t> {});
    EXPECT_EQ(Events().GuiIds(m_alert), std::vector<int32_t> { QG_GUI_EVT_REPAINT_COMPONENT });
    // A title of null goes, reported with -1; a gauge is no ticker
    ASSERT_EQ(QginAlertSetTitle(m_alert, nullptr, 0), 0);
    EXPECT_EQ(QginContainerGetCount(m_alert), 1);
    const int32_t gauge = QginGaugeCreate(kTestAppType);
    EXPECT_EQ(ErrorOf([&] { QginAlertSetTicker(m_alert, gauge); }), kQginErrorArgument);
    QginGaugeDelete(gauge);
    std::vector<std::vector<int32_t>> seen;
    for (const ComRecord& r : AlertEvents())
        seen.push_back({ r.number, r.number == QG_ALRT_EVT_TITLE ? r.p1 != -1 : r.p1, r.p2 });
    EXPECT_EQ(seen,
        (std::vector<std::vector<int32_t>> {
            { QG_ALRT_EVT_TITLE, 1, 0 },
            { QG_ALRT_EVT_TICKER, ticker, -1 },
            { QG_ALRT_EVT_TITLE, 0, 0 },
        }));
}

TEST_F(QginAlertTest, JavasChildrenServeAgainAfterTheAlertIsDeleted)
{
    const int32_t ticker = QginTickerCreate(kTestAppType);
    m_tickers.push_back(ticker);
    const int32_t gauge = QginGaugeCreate(kTestAppType);
    QginAlertSetTicker(m_alert, ticker);
    QginAlertSetIndicator(m_alert, gauge);
    QginAlertSetTitle(m_alert, u"Wait", 4);
    QginAlertDelete(m_alert);
    m_alert = -1;
    for (int32_t child : { ticker, gauge }) {
        EXPECT_EQ(QginComponentGetParent(child), kQginNone);
        EXPECT_EQ(QginComponentGetEventHook(child), nullptr);
        // Shown on another screen, its repaints reach Java
        Events().Clear();
        QginComponentShow(child, QginGetGraphics());
        QginComponentRequestRepaint(child);
        EXPECT_EQ(Events().GuiIds(child), std::vector<int32_t> { QG_GUI_EVT_REPAINT_COMPONENT });
    }
    QginGaugeDelete(gauge);
}

} // namespace
} // namespace toolkit_test
