// The ticker on the fake port: each update moves the text by half a font height, and a text
// that has left on one side comes in again from the other.
#include "toolkit/QginTicker.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/tests/TestComponents.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

int32_t g_offsetEvents = 0;
QginComEvtHandler g_offsetPrevious = nullptr;

int32_t CountOffsetEvent(QginComEvent* event)
{
    ++g_offsetEvents;
    return g_offsetPrevious(event);
}

class QginTickerTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        g_offsetPrevious = QginTickerSetEventHandler(QG_TKR_EVT_OFFSET, CountOffsetEvent);
        g_offsetEvents = 0;
    }
    int32_t Make(int32_t font, const std::u16string& text, int32_t width)
    {
        const int32_t ticker = QginTickerCreate(kTestAppType);
        EXPECT_EQ(QginComponentGetState(ticker), 0);
        QginComponentSetFont(ticker, font);
        QginComponentStoreLocation(ticker, 0, 0);
        QginComponentSetSize(ticker, width, 20);
        EXPECT_EQ(QginTickerSetText(ticker, text.data(), int32_t(text.size())), 0);
        return ticker;
    }
};

TEST_F(QginTickerTest, EachUpdateMovesTheTextByHalfTheFontHeight)
{
    struct Case {
        int32_t font;
        int32_t step;
    };
    for (const Case& c : { Case { kFixedFont, 6 }, Case { kProportionalFont, 7 } }) {
        SCOPED_TRACE(c.font);
        const int32_t ticker = Make(c.font, u"news", 100);
        EXPECT_EQ(QginTickerGetOffset(ticker), 0);
        QginTickerUpdate(ticker);
        EXPECT_EQ(QginTickerGetOffset(ticker), -c.step);
        QginTickerUpdate(ticker);
        EXPECT_EQ(QginTickerGetOffset(ticker), -2 * c.step);
        // A new text starts again at the left edge
        QginTickerSetText(ticker, u"more", 4);
        EXPECT_EQ(QginTickerGetOffset(ticker), 0);
        QginTickerDelete(ticker);
    }
    // Height 1: a step of 0 px changes nothing and reports nothing
    const int32_t tiny = Make(kTinyFont, u"x", 100);
    g_offsetEvents = 0;
    QginTickerUpdate(tiny);
    EXPECT_EQ(QginTickerGetOffset(tiny), 0);
    EXPECT_EQ(g_offsetEvents, 0);
    QginTickerDelete(tiny);
    EXPECT_EQ(QginHandleCount(), 0);
}

TEST_F(QginTickerTest, ATextThatLeavesComesInAgainFromTheOtherSide)
{
    // 100 px of text, 176 px of client area, 7 px a step
    const int32_t ticker = Make(kProportionalFont, std::u16string(20, u'a'), 180);
    for (int32_t i = 0; i < 14; ++i)
        QginTickerUpdate(ticker);
    EXPECT_EQ(QginTickerGetOffset(ticker), -98);
    QginTickerUpdate(ticker);
    EXPECT_EQ(QginTickerGetOffset(ticker), 176);
    QginComponentShow(ticker, QginGetGraphics());
    port.ClearLog();
    QginComponentPaint(ticker, QginGetGraphics());
    EXPECT_EQ(port.DrawLog(),
        (std::vector<std::string> {
            "rect 100 (0,0,179,19) clip (0,0,240,320) colour 0x000000",
            "fill 100 (1,1,178,18) clip (0,0,240,320) colour 0xFFFFFF",
            "chars 100 \"aaaaaaaaaaaaaaaaaaaa\" at (178,3) clip (2,2,176,16) colour 0x000000",
        }));
    QginTickerDelete(ticker);

    // Right to left: the text starts left of the box and runs right, then starts again at -T
    const int32_t back = QginTickerCreate(kTestAppType);
    QginComponentSetDirectionMode(back, 2);
    QginComponentQuery(back, QG_COM_EVT_RELAYOUT);
    QginComponentSetFont(back, kProportionalFont);
    QginComponentSetSize(back, 180, 20);
    QginTickerSetText(back, std::u16string(20, u'a').data(), 20);
    EXPECT_EQ(QginTickerGetOffset(back), -100);
    for (int32_t i = 0; i < 39; ++i)
        QginTickerUpdate(back);
    EXPECT_EQ(QginTickerGetOffset(back), 173);
    QginTickerUpdate(back);
    EXPECT_EQ(QginTickerGetOffset(back), -100);
    QginTickerDelete(back);
    EXPECT_EQ(QginHandleCount(), 0);
}

} // namespace
} // namespace toolkit_test
