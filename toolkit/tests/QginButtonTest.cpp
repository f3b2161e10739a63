// The button on the fake port: presses and releases by key and pen, the arrows swallowed while
// pressed, its content events, and its painting.
#include "toolkit/QginButton.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/tests/TestComponents.h"

#include "platform/vm/VmSections.h"

#include <string>
#include <utility>
#include <vector>

namespace toolkit_test {
namespace {

std::vector<std::pair<int32_t, int32_t>> g_classEvents; // number, first parameter
QginComEvtHandler g_previous[35];

int32_t RecordClassEvent(QginComEvent* event)
{
    g_classEvents.emplace_back(event->number, event->param1);
    return g_previous[event->number](event);
}

class QginButtonTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        g_classEvents.clear();
        for (int32_t n = 29; n < 35; ++n)
            g_previous[n] = QginButtonSetEventHandler(n, RecordClassEvent);
        m_button = QginButtonCreate(kTestAppType);
        ASSERT_NE(m_button, -1);
        QginComponentStoreLocation(m_button, 10, 20);
        QginComponentSetSize(m_button, 60, 24); // the layout takes the client width
        QginComponentShow(m_button, QginGetGraphics());
    }
    void TearDown() override
    {
        QginButtonDelete(m_button);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    int32_t Key(int32_t type, int32_t key)
    {
        QginKeyEvent event { m_button, type, key, 0 };
        return QginComponentProcessKeyEvent(&event);
    }
    void Pen(int32_t type, int32_t value = 0)
    {
        QginPointerEvent event { m_button, type, value, 5, 5 };
        QginComponentProcessPointerEvent(&event);
    }
    // The value-changed events posted for the button: (new, old) each.
    std::vector<std::pair<int32_t, int32_t>> Changes()
    {
        std::vector<std::pair<int32_t, int32_t>> changes;
        for (const PostedEvent& p : Events().gui)
            if (p.event.component == m_button && p.event.id == QG_GUI_EVT_VALUE_CHANGED)
                changes.emplace_back(p.event.param1, p.event.param2);
        return changes;
    }
    int32_t m_button = -1;
};

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(QginButtonTest, SelectPressesAndReleasesAndSwallowsTheArrowsWhilePressed)
{
    QginComponentSetState(m_button, 2);
    ASSERT_EQ(QginComponentGetState(m_button), 3); // focus policy 1 activates at once
    Events().Clear();
    EXPECT_EQ(Key(1, kQginKeySelect), 1); // a release without a press reports nothing
    EXPECT_EQ(Changes(), Pairs {});
    EXPECT_EQ(Key(0, kQginKeySelect), 1);
    EXPECT_EQ(QginButtonIsPressed(m_button), 1);
    for (int32_t arrow = 16; arrow <= 19; ++arrow) {
        EXPECT_EQ(Key(2, arrow), 1);
        EXPECT_EQ(Key(3, arrow), 1);
    }
    EXPECT_EQ(Key(0, kQginKeySelect), 1); // held: no second press
    EXPECT_EQ(Key(1, kQginKeySelect), 1);
    EXPECT_EQ(QginButtonIsPressed(m_button), 0);
    EXPECT_EQ(Key(3, 16), 0);
    EXPECT_EQ(Key(0, 21), 0);
    EXPECT_EQ(Changes(), (Pairs { { 1, 0 }, { 0, 1 } }));
}

TEST_F(QginButtonTest, TheDojaLookReportsAReleaseWithoutAPress)
{
    QginButtonDelete(m_button);
    QginFinalize();
    platform::vm::ResetVmSections();
    const char* styles[] = { "style_doja" };
    ASSERT_EQ(QginInitialize(1, styles, port.Table()), 0);
    QginGUIEventSetHandler(RecordingSink);
    m_button = QginButtonCreate(kTestAppType);
    QginComponentStoreState(m_button, 3);
    Events().Clear();
    Key(1, kQginKeySelect);
    EXPECT_EQ(Changes(), (Pairs { { 0, 0 } }));
}

TEST_F(QginButtonTest, ThePenPressesOnlyAFocusedButtonAndFollowsItWhileHeld)
{
    Pen(0); // state 1: nothing
    EXPECT_EQ(QginButtonIsPressed(m_button), 0);
    QginComponentStoreState(m_button, 2);
    Pen(0, 1); // a word that is not 0: ignored
    EXPECT_EQ(QginButtonIsPressed(m_button), 0);
    Pen(0);
    EXPECT_EQ(QginButtonIsPressed(m_button), 1);
    Pen(6); // dragged off
    Pen(6);
    Pen(5); // and back
    Pen(1);
    Pen(5); // the pen is no longer held
    EXPECT_EQ(QginButtonIsPressed(m_button), 0);
    EXPECT_EQ(Changes(), (Pairs { { 1, 0 }, { 0, 1 }, { 0, 0 }, { 1, 0 }, { 0, 1 } }));
}

TEST_F(QginButtonTest, ContentChangesClearTheOtherKindFirst)
{
    QginButtonSetImage(m_button, 77);
    g_classEvents.clear();
    ASSERT_EQ(QginButtonSetText(m_button, u"OK", 2), 0);
    EXPECT_EQ(g_classEvents,
        (std::vector<std::pair<int32_t, int32_t>> {
            { QG_BTN_EVT_IMAGE, -1 }, { QG_BTN_EVT_TEXT, QginButtonGetText(m_button) } }));
    // The preferred size is the text's extent plus the insets (2 + 3 each way)
    EXPECT_EQ(QginComponentGetPreferredWidth(m_button), 12 + 5);
    EXPECT_EQ(QginComponentGetPreferredHeight(m_button), 12 + 5);
    g_classEvents.clear();
    QginButtonSetOffScreen(m_button, 0);
    EXPECT_EQ(g_classEvents,
        (std::vector<std::pair<int32_t, int32_t>> {
            { QG_BTN_EVT_TEXT, -1 }, { QG_BTN_EVT_OFFSCREEN, 0 } }));
    EXPECT_EQ(QginButtonGetText(m_button), kQginNone);
    EXPECT_EQ(ErrorOf([&] { QginButtonSetPressed(m_button, 2); }), kQginErrorArgument);
}

TEST_F(QginButtonTest, PaintsARaisedFrameThatSinksWhenPressed)
{
    const int32_t g = QginGetGraphics();
    QginButtonSetText(m_button, u"OK", 2);
    QginComponentSetBackgroundColor(m_button, 0xFFEEEEEE);
    auto painted = [&] {
        port.ClearLog();
        QginComponentPaint(m_button, g);
        std::vector<std::string> entries;
        for (const std::string& entry : port.DrawLog()) {
            const size_t clip = entry.find(" clip ");
            entries.push_back(entry.substr(0, clip) + entry.substr(entry.find(" colour ")));
        }
        return entries;
    };
    // Bounds (10,20,60,24); the text box 12 x 12 centred in the client area (12,22,55,19)
    EXPECT_EQ(painted(),
        (std::vector<std::string> {
            "line 100 (10,20)-(68,20) colour 0xC0C0C0",
            "line 100 (10,21)-(10,42) colour 0xC0C0C0",
            "line 100 (10,43)-(69,43) colour 0x000000",
            "line 100 (69,20)-(69,43) colour 0x000000",
            "line 100 (11,42)-(68,42) colour 0x808080",
            "line 100 (68,21)-(68,42) colour 0x808080",
            "fill 100 (11,21,57,21) colour 0xEEEEEE",
            "chars 100 \"OK\" at (33,25) colour 0x000000",
        }));
    QginComponentStoreState(m_button, 3);
    QginButtonSetPressed(m_button, 1);
    // Pressed: highlight and shadow swap, the inner shadow moves to the top left, and face,
    // text and the dotted focus frame move one pixel down and right
    EXPECT_EQ(painted(),
        (std::vector<std::string> {
            "line 100 (10,20)-(68,20) colour 0x000000",
            "line 100 (10,21)-(10,42) colour 0x000000",
            "line 100 (10,43)-(69,43) colour 0xC0C0C0",
            "line 100 (69,20)-(69,43) colour 0xC0C0C0",
            "line 100 (11,21)-(68,21) colour 0x808080",
            "line 100 (11,21)-(11,42) colour 0x808080",
            "fill 100 (12,22,57,21) colour 0xEEEEEE",
            "chars 100 \"OK\" at (34,26) colour 0x000000",
            "rect 100 (13,23,54,18) colour 0x000000",
        }));
    EXPECT_EQ(port.Context(g)->strokeStyle, 0);
    // Disabled (state 0): the text in light grey
    QginButtonSetPressed(m_button, 0);
    QginComponentStoreState(m_button, 0);
    const std::vector<std::string> disabled = painted();
    EXPECT_EQ(disabled.back(), "chars 100 \"OK\" at (33,25) colour 0xDFDFDF");
}

TEST_F(QginButtonTest, ANarrowerWidthAsksForTheWrappedHeight)
{
    QginButtonSetText(m_button, u"Cancel", 6);
    EXPECT_EQ(QginComponentGetPreferredWidth(m_button), 36 + 5);
    // 20 px less the insets: 15 px, two characters a line, three lines
    EXPECT_EQ(QginComponentGetPreferredHeightWithRespectToWidth(m_button, 20), 36 + 5);
    EXPECT_EQ(QginComponentGetPreferredHeightWithRespectToWidth(m_button, 60), 12 + 5);
}

} // namespace
} // namespace toolkit_test
