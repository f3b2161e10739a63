// The text box on the fake port (fixed font: 6 px a character, 12 high; insets 4, 4, 3, 3): the
// scroll bar that comes with an overflowing text, the read-only scroll mode and its clamping,
// password stars in both masking modes, the disabled colour, the class properties and the pen.
#include "toolkit/QginTextBox.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginTextLayout.h"
#include "toolkit/tests/TestComponents.h"
#include "toolkit/tests/fakes/QgurFake.h"

#include <map>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

constexpr int32_t kTextBoxAppType = 265;

class QginTextBoxTest : public ToolkitTest {
protected:
    // The fake editors' call log is emptied, so that a test expecting no editor calls sees only
    // its own.
    void SetUp() override
    {
        ToolkitTest::SetUp();
        Editors().Clear();
    }
    // The boxes go first, then the handles are counted, and only then does the base class tear
    // down. A box that left its layout or scroll bar behind would fail the count.
    void TearDown() override
    {
        for (int32_t box : boxes)
            QginTextBoxDelete(box);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    // Creates a box at 0,0 and leaves it hidden and unpainted. It is listed in boxes, so TearDown
    // deletes it and tests must not.
    int32_t Make(const std::u16string& text, int32_t width, int32_t height)
    {
        const int32_t box = QginTextBoxCreate(kTextBoxAppType);
        EXPECT_NE(box, -1);
        boxes.push_back(box);
        QginComponentStoreLocation(box, 0, 0);
        QginComponentSetSize(box, width, height);
        EXPECT_EQ(QginTextInputSetText(box, text.data(), int32_t(text.size())), 0);
        return box;
    }
    // The log is emptied first, so Lines, CharsEntries and Logged tell about this painting alone.
    void Paint(int32_t box)
    {
        port.ClearLog();
        QginComponentPaint(box, QginGetGraphics());
    }
    // The drawn characters: y -> the texts drawn on that line, in order.
    std::map<int32_t, std::string> Lines() const
    {
        std::map<int32_t, std::string> lines;
        for (const std::string& entry : port.DrawLog()) {
            if (entry.rfind("chars", 0) != 0)
                continue;
            const size_t open = entry.find('"'), close = entry.find('"', open + 1);
            const size_t comma = entry.find(',', close);
            lines[std::stoi(entry.substr(comma + 1))] += entry.substr(open + 1, close - open - 1);
        }
        return lines;
    }
    std::vector<std::string> CharsEntries() const
    {
        std::vector<std::string> entries;
        for (const std::string& entry : port.DrawLog())
            if (entry.rfind("chars", 0) == 0)
                entries.push_back(entry);
        return entries;
    }
    // Searches the whole port log rather than DrawLog, since soft-key and focus entries are wanted
    // as well, and needs an exact match of the entry.
    bool Logged(const std::string& entry) const
    {
        for (const std::string& e : port.log)
            if (e == entry)
                return true;
        return false;
    }
    void Key(int32_t box, int32_t type, int32_t index)
    {
        QginKeyEvent key { box, type, index, 0 };
        QginComponentProcessKeyEvent(&key);
    }
    std::vector<int32_t> boxes;
};

// The insets take 7 px each way, so 100 x 43 leaves 93 x 36. At 6 px a character, 93 px hold 15.
// The 30 characters need two lines and fit; 50 need four, 48 px, and do not. With the 7 px bar 86
// px remain, which hold 14 characters.
TEST_F(QginTextBoxTest, AnOverflowingTextBringsTheScrollBarOnTheTrailingSideAndRewraps)
{
    // Client 93 x 36: three lines of 15 characters
    const int32_t box = Make(std::u16string(30, u'a'), 100, 43);
    const int32_t layout = QginTextInputGetLayout(box);
    Paint(box);
    EXPECT_EQ(QginTextBoxIsScrollBarVisible(box), 0);
    EXPECT_EQ(QginTextLayoutGetLineLength(layout, 0), 15);
    // Four lines at full width: the bar takes 7 px, lines of 14
    const std::u16string longer(50, u'a');
    QginTextInputSetText(box, longer.data(), int32_t(longer.size()));
    QginComponentShow(box, QginGetGraphics());
    Paint(box);
    const int32_t bar = QginTextBoxGetScrollBar(box);
    ASSERT_EQ(QginTextBoxIsScrollBarVisible(box), 1);
    EXPECT_EQ(QginComponentIsShown(bar), 1);
    EXPECT_EQ(QginTextLayoutGetLineLength(layout, 0), 14);
    // The bar reaches 1 px beyond the client area at the right, top and bottom: it covers x 91 to
    // 97, and y 3 to 40 where the client covers 4 to 39.
    EXPECT_EQ(QginComponentGetX(bar), 4 + 93 + 1 - 7);
    EXPECT_EQ(QginComponentGetY(bar), 3);
    EXPECT_EQ(QginComponentGetWidth(bar), 7);
    EXPECT_EQ(QginComponentGetHeight(bar), 38);
    EXPECT_EQ(QginScrollBarGetMaxValue(bar), 48);
    EXPECT_EQ(QginScrollBarGetPageSize(bar), 36);
    EXPECT_EQ(Lines().begin()->second, std::string(14, 'a'));
    // Right to left: the bar on the left, the text beside it
    QginSetGlobalLanguageDirection(1);
    QginComponentSetSize(box, 100, 44);
    Paint(box);
    EXPECT_EQ(QginComponentGetX(bar), 3);
    // The text now starts at 11, right of the bar at 3 to 9, and still ends where the client ends:
    // 11 + 86 = 4 + 93. The clip height of 37 is the new height of 44 less the insets.
    for (const std::string& entry : CharsEntries())
        EXPECT_NE(entry.find("clip (11,4,86,37)"), std::string::npos) << entry;
    QginSetGlobalLanguageDirection(0);
}

TEST_F(QginTextBoxTest, TheScrollModeOfAReadOnlyBoxStaysWithinItsLines)
{
    EXPECT_EQ(QginTextBoxSetProperty(QG_TXTB_PROP_READ_ONLY_ACTIVATION, 1, 0),
        QG_TXTB_PROP_READ_ONLY_ACTIVATION);
    const int32_t box = Make(std::u16string(50, u'a'), 100, 43);
    QginTextInputSetEditable(box, 0);
    QginComponentShow(box, QginGetGraphics());
    Paint(box);
    QginComponentSetState(box, 2);
    // Cleared between the two states, so the first recorded event is the one that activation
    // causes.
    Events().Clear();
    QginComponentSetState(box, 3);
    EXPECT_EQ(Events().GuiIds(box)[0], QG_GUI_EVT_GRAB_INPUT_EVENT);
    ASSERT_EQ(QginTextBoxIsScrollMode(box), 1);
    EXPECT_EQ(Editors().calls, std::vector<std::string> {});
    // Four lines of 12 px in 36: one line to scroll, then the last page holds
    Key(box, 3, 19);
    // The text is 48 px tall and the view 36, so the largest offset is 12. The first key reaches
    // it and the second must not go past it.
    EXPECT_EQ(QginTextBoxGetScrollOffset(box), 12);
    Key(box, 2, 19);
    EXPECT_EQ(QginTextBoxGetScrollOffset(box), 12);
    Paint(box);
    // The focus state tells where more text lies: 1 at the last page, with lines only above, and 2
    // at the top, with lines only below.
    EXPECT_TRUE(Logged("focus state 1"));
    EXPECT_TRUE(Logged("softkey 1 length 3"));
    Key(box, 3, 17);
    EXPECT_EQ(QginTextBoxGetScrollOffset(box), 0);
    Paint(box);
    EXPECT_TRUE(Logged("focus state 2"));
    // Up at the top asks for no repaint
    Events().Clear();
    Key(box, 3, 17);
    EXPECT_EQ(Events().GuiIds(box), std::vector<int32_t> {});
    // The end key ends the scroll mode
    Key(box, 3, 21);
    EXPECT_EQ(QginComponentGetState(box), 2);
    EXPECT_EQ(QginTextBoxIsScrollMode(box), 0);
    EXPECT_EQ(Events().GuiIds(box)[0], QG_GUI_EVT_RELEASE_INPUT_EVENT);
    // A font without height has no lines to scroll through
    QginComponentSetState(box, 3);
    // The font is changed while the scroll mode is on, so the key below has to cope with a line
    // height of zero and leave the offset at 0.
    QginComponentSetFont(box, kBrokenFont);
    Key(box, 3, 19);
    EXPECT_EQ(QginTextBoxGetScrollOffset(box), 0);
}

TEST_F(QginTextBoxTest, TheEndKeyLabelMovesWithItsPosition)
{
    // Three soft keys: the toolkit reads the layout mode at its start
    QginFinalize();
    port.layoutMode = 3;
    ASSERT_EQ(QginInitialize(0, nullptr, port.Table()), 0);
    QginGUIEventSetHandler(RecordingSink);
    QginTextBoxSetProperty(QG_TXTB_PROP_READ_ONLY_ACTIVATION, 1, 0);
    EXPECT_EQ(QginTextBoxSetProperty(QG_TXTB_PROP_END_KEY, 3, 0), 0);
    const int32_t box = Make(u"read me", 100, 43);
    QginTextInputSetEditable(box, 0);
    QginComponentSetState(box, 2);
    QginComponentSetState(box, 3);
    Paint(box);
    EXPECT_TRUE(Logged("softkey 3 length 3"));
    EXPECT_FALSE(Logged("softkey 1 length 3"));
    // With the end key on soft key 3, index 21, which ended the mode in the test above, does
    // nothing; index 23 now does.
    Key(box, 3, 21);
    EXPECT_EQ(QginComponentGetState(box), 3);
    Key(box, 3, 23);
    EXPECT_EQ(QginComponentGetState(box), 2);
}

// The client is 37 - 7 = 30 px wide, five stars of 6 px, so 12 characters give 5, 5 and 2. Masking
// 1 keeps a line break, so "ab" and "cd" stay on two lines; masking 2 turns the break into a star
// too, giving five on one line.
TEST_F(QginTextBoxTest, PasswordsPaintStarsLineByLineInBothMaskingModes)
{
    struct Case {
        int32_t masking;
        std::u16string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // A client five stars wide
        { 2, u"twelve chars", { "*****", "*****", "**" } },
        { 1, u"ab\ncd", { "**", "**" } },
        { 2, u"ab\ncd", { "*****" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masking);
        QginTextBoxSetProperty(QG_TXTB_PROP_MASKING, c.masking, 0);
        const int32_t box = Make(c.text, 30 + 7, 36 + 7);
        QginTextInputSetPassword(box, 1);
        Paint(box);
        std::vector<std::string> lines;
        // Lines must start at the top inset, 4, and follow every 12 px without a gap: 4, 16, 28.
        int32_t y = 4;
        for (const auto& [at, text] : Lines()) {
            EXPECT_EQ(at, y);
            y += 12;
            lines.push_back(text);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(QginTextBoxTest, AStateZeroBoxPaintsItsTextInTheDisabledColour)
{
    const int32_t box = Make(u"text", 100, 43);
    QginComponentSetForegroundColor(box, 0xFF102030);
    Paint(box);
    // Without any drawn line the loop below would pass without checking anything.
    ASSERT_FALSE(Lines().empty());
    for (const std::string& entry : CharsEntries())
        EXPECT_NE(entry.find("colour 0x102030"), std::string::npos) << entry;
    QginComponentSetState(box, 0);
    Paint(box);
    for (const std::string& entry : CharsEntries())
        EXPECT_NE(entry.find("colour 0xDFDFDF"), std::string::npos) << entry;
}

// The smallest box holds one character: 6 + 7 wide, 12 + 7 high. An empty box prefers the screen's
// 240 px, but 50 characters ask for 300 + 7, more than the screen. A frame width of 2 makes each
// inset of a box created afterwards 1 px smaller.
TEST_F(QginTextBoxTest, SizesFollowTheFrameWidthAndTheScreen)
{
    const int32_t framed = Make(u"", 100, 43);
    EXPECT_EQ(QginComponentGetInsetTop(framed), 4);
    EXPECT_EQ(QginComponentGetInsetLeft(framed), 4);
    EXPECT_EQ(QginComponentGetInsetRight(framed), 3);
    EXPECT_EQ(QginComponentGetInsetBottom(framed), 3);
    EXPECT_EQ(QginComponentGetMinimumWidth(framed), 6 + 7);
    EXPECT_EQ(QginComponentGetMinimumHeight(framed), 12 + 7);
    EXPECT_EQ(QginComponentGetPreferredWidth(framed), 240);
    const std::u16string wide(50, u'w');
    QginTextInputSetText(framed, wide.data(), 50);
    EXPECT_EQ(QginComponentGetPreferredWidth(framed), 300 + 7);
    QginTextBoxSetProperty(QG_TXTB_PROP_FRAME_WIDTH, 2, 0);
    const int32_t plain = Make(u"", 100, 43);
    EXPECT_EQ(QginComponentGetInsetTop(plain), 3);
    EXPECT_EQ(QginComponentGetInsetLeft(plain), 3);
    EXPECT_EQ(QginComponentGetInsetRight(plain), 2);
    EXPECT_EQ(QginComponentGetInsetBottom(plain), 2);
}

TEST_F(QginTextBoxTest, PropertiesRefuseWhatTheirLooksAndValuesDoNotAllow)
{
    EXPECT_EQ(QginTextBoxSetProperty(QG_TXTB_PROP_TEXT | kQginTextBoxLook1, 1, 0xFF00FF00),
        QG_TXTB_PROP_TEXT | kQginTextBoxLook1);
    struct Case {
        int32_t property;
        intptr_t a;
        int32_t b;
    };
    // A look is or-ed into the property number. Some properties need one and others, such as
    // masking, refuse it; the rest of the cases have an unknown number or a value out of range.
    const Case bad[] = {
        { 13, 1, 0 },
        { QG_TXTB_PROP_FRAME, 1, 0 }, // no look
        { QG_TXTB_PROP_FRAME | 0x100, 1, 0 },
        { QG_TXTB_PROP_TEXT | kQginTextBoxLook0, 1, 0 },
        { QG_TXTB_PROP_FILL | kQginTextBoxLook1, 4, 0 },
        { QG_TXTB_PROP_MASKING | kQginTextBoxLook2, 1, 0 },
        { QG_TXTB_PROP_MASKING, 3, 0 },
        { QG_TXTB_PROP_END_KEY, 4, 0 },
        { QG_TXTB_PROP_END_LABEL, 0, 2 },
    };
    for (const Case& c : bad)
        EXPECT_EQ(
            ErrorOf([&] { QginTextBoxSetProperty(c.property, c.a, c.b); }), kQginErrorArgument)
            << c.property;
    EXPECT_EQ(ErrorOf([&] { QginTextBoxSetComEvtHandler(46, QginTextBoxDefaultComEvtHandler); }),
        kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginTextBoxSetKeyEvtHandler(nullptr); }), kQginErrorArgument);
}

// The event's last two fields are x and y. The box covers x 0 to 99, so 100 is the first column
// outside. Inside, the type 0 event changes nothing yet; it is the type 2 event that moves the box
// from state 2 to 3.
TEST_F(QginTextBoxTest, APenTapInsideAFocusedBoxActivatesIt)
{
    const int32_t box = Make(u"tap", 100, 43);
    QginComponentSetState(box, 2);
    QginPointerEvent outside { box, 2, 0, 100, 10 };
    QginComponentProcessPointerEvent(&outside);
    EXPECT_EQ(QginComponentGetState(box), 2);
    QginPointerEvent down { box, 0, 0, 10, 10 };
    QginComponentProcessPointerEvent(&down);
    EXPECT_EQ(QginComponentGetState(box), 2);
    QginPointerEvent tap { box, 2, 0, 10, 10 };
    QginComponentProcessPointerEvent(&tap);
    EXPECT_EQ(QginComponentGetState(box), 3);
}

} // namespace
} // namespace toolkit_test
