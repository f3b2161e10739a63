// The title and the label on the fake port: one unwrapped line cut by the clip, a wrapping
// block that shows the lines its height holds plus a cut one, and their sizes; and every text
// class's creator giving back what it took when memory runs out.
#include "toolkit/QginLabel.h"
#include "toolkit/QginButton.h"
#include "toolkit/QginGauge.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginTextLayout.h"
#include "toolkit/QginTicker.h"
#include "toolkit/tests/TestComponents.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

class QginTextComponents : public ToolkitTest {
protected:
    std::vector<std::string> Painted(int32_t component)
    {
        port.ClearLog();
        QginComponentPaint(component, QginGetGraphics());
        return port.DrawLog();
    }
};

TEST_F(QginTextComponents, ATitleDrawsOneLineCutByItsClientArea)
{
    const int32_t title = QginTitleCreate(kTestAppType);
    ASSERT_NE(title, -1);
    EXPECT_EQ(QginComponentGetState(title), 0);
    const std::u16string text = u"A title far wider than its box";
    ASSERT_EQ(QginTitleSetText(title, text.data(), int32_t(text.size())), 0);
    // The extent of the text plus the insets (1 left, 1 right; 1 top, 2 bottom)
    EXPECT_EQ(QginComponentGetPreferredWidth(title), 180 + 2);
    EXPECT_EQ(QginComponentGetPreferredHeight(title), 12 + 3);
    QginComponentSetForegroundColor(title, 0xFF112233);
    QginComponentStoreLocation(title, 0, 0);
    QginComponentSetSize(title, 60, 15);
    QginComponentShow(title, QginGetGraphics());
    EXPECT_EQ(Painted(title),
        (std::vector<std::string> {
            "line 100 (0,14)-(59,14) clip (0,0,240,320) colour 0x000000",
            "fill 100 (0,0,60,14) clip (0,0,240,320) colour 0xFFFFFF",
            // Wider than the client area: placed at its left and cut there, in state 0 too
            "chars 100 \"A title far wider than its box\" at (1,1) clip (1,1,58,12) colour "
            "0x112233",
        }));
    EXPECT_EQ(port.Context(QginGetGraphics())->clip.width, 240);
    QginTitleDelete(title);
    EXPECT_EQ(QginHandleCount(), 0);
}

TEST_F(QginTextComponents, ALabelThreeAndAHalfLinesTallDrawsFourLines)
{
    const int32_t label = QginLabelCreate(kTestAppType);
    ASSERT_NE(label, -1);
    const std::u16string text = u"aaaaaaaaaabbbbbbbbbbccccccccccddddddddddeeeeeeeeeeffffffffff";
    ASSERT_EQ(QginLabelSetText(label, text.data(), int32_t(text.size())), 0);
    QginComponentSetForegroundColor(label, 0xFF445566);
    QginComponentStoreLocation(label, 5, 10);
    QginComponentSetSize(label, 60, 42);
    QginComponentShow(label, QginGetGraphics());
    std::vector<std::string> expected {
        "fill 100 (5,10,60,42) clip (0,0,240,320) colour 0xFFFFFF"
    };
    for (int32_t line = 0; line < 4; ++line)
        expected.push_back("chars 100 \"" + std::string(10, char('a' + line)) + "\" at (5,"
            + std::to_string(10 + line * 12) + ") clip (5,10,60,42) colour 0x445566");
    EXPECT_EQ(Painted(label), expected);

    // Narrower than its preferred width (one line of 360 px): the wrapped height
    EXPECT_EQ(QginComponentGetPreferredWidth(label), 360);
    EXPECT_EQ(QginComponentGetPreferredHeightWithRespectToWidth(label, 120), 36);
    EXPECT_EQ(QginComponentGetPreferredHeightWithRespectToWidth(label, 400), 12);
    QginLabelDelete(label);
    EXPECT_EQ(QginHandleCount(), 0);
}

TEST_F(QginTextComponents, ALabelInTruncateModeKeepsToOneUnlimitedLine)
{
    const int32_t label = QginLabelCreate(kTestAppType);
    QginComponentSetFont(label, kProportionalFont);
    QginLabelSetText(label, u"iiii\nmm", 7);
    EXPECT_EQ(QginComponentGetPreferredWidth(label), 18); // the wider line, "mm"
    EXPECT_EQ(QginComponentGetPreferredHeight(label), 28);
    QginComponentSetTruncateMode(label, 1);
    // The first line with its line feed, 4 x 2 + 5 px, one line high
    QginLabelSetText(label, u"iiii\nmm", 7);
    EXPECT_EQ(QginComponentGetPreferredWidth(label), 13);
    EXPECT_EQ(QginComponentGetPreferredHeight(label), 14);
    QginComponentStoreLocation(label, 0, 0);
    QginComponentSetSize(label, 4, 40);
    QginComponentShow(label, QginGetGraphics());
    const std::vector<std::string> drawn = Painted(label);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1].substr(0, 30), "chars 100 \"iiii\n\" at (0,6) cli");
    QginLabelDelete(label);
}

TEST_F(QginTextComponents, EveryCreatorGivesBackWhatItTookWhenMemoryRunsOut)
{
    struct Creator {
        const char* what;
        int32_t (*create)();
        void (*destroy)(int32_t);
    };
    const Creator creators[] = {
        { "layout", [] { return QginTextLayoutCreate(); }, QginTextLayoutDelete },
        { "button", [] { return QginButtonCreate(kTestAppType); }, QginButtonDelete },
        { "title", [] { return QginTitleCreate(kTestAppType); }, QginTitleDelete },
        { "label", [] { return QginLabelCreate(kTestAppType); }, QginLabelDelete },
        { "gauge", [] { return QginGaugeCreate(kTestAppType); }, QginGaugeDelete },
        { "ticker", [] { return QginTickerCreate(kTestAppType); }, QginTickerDelete },
    };
    for (const Creator& c : creators) {
        SCOPED_TRACE(c.what);
        for (int32_t left = 0;; ++left) {
            port.handleAllocsLeft = left;
            const int32_t made = c.create();
            port.handleAllocsLeft = -1;
            if (made != -1) {
                c.destroy(made);
                EXPECT_EQ(QginHandleCount(), 0);
                break;
            }
            EXPECT_EQ(QginHandleCount(), 0) << left << " allocations";
            EXPECT_EQ(QginComponentGetFirst(), kQginNone);
        }
    }
}

} // namespace
} // namespace toolkit_test
