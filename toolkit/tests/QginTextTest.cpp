// Strings, line fitting, the lazy text layout and its drawing, on the fake port with both font
// profiles (fixed 6 px a character, 12 high; proportional, 14 high).
#include "toolkit/QginText.h"
#include "toolkit/QginArray.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginTextLayout.h"
#include "toolkit/tests/TestComponents.h"

#include <climits>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Builds strings and layouts through S and Layout, which note each handle for TearDown, so a test
// can create them inside an expression without deleting them.
class QginText : public ToolkitTest {
protected:
    int32_t S(const std::u16string& text)
    {
        const int32_t s = QginStringCreate(text.data(), static_cast<int32_t>(text.size()));
        m_strings.push_back(s);
        return s;
    }
    // Sets font, widths and text but breaks no lines yet; that waits for the first question about
    // them. Each width belongs to one line and the last one serves the lines after it, while a
    // single -1 means unlimited.
    int32_t Layout(int32_t font, std::vector<int32_t> widths, const std::u16string& text)
    {
        const int32_t layout = QginTextLayoutCreate();
        m_layouts.push_back(layout);
        QginTextLayoutSetFont(layout, font);
        EXPECT_EQ(QginTextLayoutSetLineWidths(layout, widths.data(), int32_t(widths.size())), 0);
        QginTextLayoutSetText(layout, S(text));
        return layout;
    }
    // Asking for the count makes the layout break up to 1000 lines, and the lengths are then read
    // one by one. A text with more lines would be cut off here.
    std::vector<int32_t> Lines(int32_t layout)
    {
        std::vector<int32_t> lengths;
        const int32_t count = QginTextLayoutGetLineCount(layout, 1000);
        for (int32_t i = 0; i < count; ++i)
            lengths.push_back(QginTextLayoutGetLineLength(layout, i));
        return lengths;
    }
    // Takes the length from the string instead of looking for a terminator, and copies while the
    // characters are locked in place.
    std::u16string Text(int32_t string)
    {
        const char16_t* chars = QginStringLockChars(string);
        std::u16string text(chars, size_t(QginStringGetLength(string)));
        QginStringUnlockChars(string);
        return text;
    }
    void TearDown() override
    {
        // Layouts go before the strings that were handed to them, so no layout outlives its text.
        for (int32_t layout : m_layouts)
            QginTextLayoutDelete(layout);
        for (int32_t s : m_strings)
            QginStringDelete(s);
        // Broken lines hold handles as well, so this also checks that deleting a layout frees its
        // lines.
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    std::vector<int32_t> m_strings;
    std::vector<int32_t> m_layouts;
};

TEST_F(QginText, StringsAndBuffersRefuseBadRunsBeforeAnyCopy)
{
    EXPECT_EQ(ErrorOf([] { QginStringCreate(u"x", -1); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([] { QginStringCreate(nullptr, 3); }), kQginErrorArgument);
    // The count is far beyond the single character given, so it has to be refused before the
    // characters are read.
    EXPECT_EQ(
        ErrorOf([] { QginStringCreate(u"x", kQginStringMaxLength + 1); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([] { QginStringBufferCreate(-1); }), kQginErrorArgument);

    const int32_t buffer = QginStringBufferCreate(8);
    m_strings.push_back(buffer);
    QginStringBufferSetChars(buffer, u"abc", 3);
    QginStringBufferInsertChars(buffer, u"de", 2, 3); // at the length: appends
    // Traced: "abc" plus "de" at 3 gives "abcde", then "X" at 0 gives "Xabcde". Deleting two
    // characters from offset 1 leaves "Xcde".
    QginStringBufferInsertChars(buffer, u"X", 1, 0);
    EXPECT_EQ(Text(buffer), u"Xabcde");
    QginStringBufferDeleteChars(buffer, 1, 2);
    EXPECT_EQ(Text(buffer), u"Xcde");
    struct Bad {
        const char* what;
        int32_t count;
        int32_t position;
    };
    // The buffer holds 4 of 8 characters here. Position 5 is one past the append position, and 4 +
    // 5 = 9 exceeds the capacity. INT_MAX + 4 does not fit in 32 bits: a sum that wrapped to a
    // negative number would slip past a plain "not above the capacity" check.
    for (const Bad& bad : { Bad { "past the length", 1, 5 }, Bad { "negative position", 1, -1 },
             Bad { "negative count", -1, 0 }, Bad { "over the capacity", 5, 0 },
             Bad { "a count that would wrap", INT_MAX, 4 } }) {
        SCOPED_TRACE(bad.what);
        EXPECT_EQ(ErrorOf([&] {
            QginStringBufferInsertChars(buffer, u"zzzzz", bad.count, bad.position);
        }),
            kQginErrorArgument);
    }
    // 2 + 3 = 5 overruns the four characters. The next call repeats the wrap case for deletion,
    // with 1 + INT_MAX.
    EXPECT_EQ(ErrorOf([&] { QginStringBufferDeleteChars(buffer, 2, 3); }), kQginErrorArgument);
    EXPECT_EQ(
        ErrorOf([&] { QginStringBufferDeleteChars(buffer, 1, INT_MAX); }), kQginErrorArgument);
    EXPECT_EQ(
        ErrorOf([&] { QginStringBufferSetChars(buffer, u"123456789", 9); }), kQginErrorArgument);
    // The refused calls must leave no trace: text and capacity are what they were before the first
    // of them.
    EXPECT_EQ(Text(buffer), u"Xcde");
    EXPECT_EQ(QginStringBufferGetCapacity(buffer), 8);

    // A plain string is no buffer
    const int32_t plain = S(u"abc");
    // The handle is live but of the wrong kind, so the error is about the handle and not about the
    // argument.
    EXPECT_EQ(ErrorOf([&] { QginStringBufferSetChars(plain, u"x", 1); }), kQginErrorHandle);
    EXPECT_EQ(ErrorOf([&] { QginStringBufferGetCapacity(plain); }), kQginErrorHandle);
}

TEST_F(QginText, LockedCharactersStayPutAndBlockChangesAndDeletion)
{
    const int32_t buffer = QginStringBufferCreate(4);
    m_strings.push_back(buffer);
    QginStringBufferSetChars(buffer, u"ab", 2);
    // Locks are counted. Both calls return the same address, and the string stays locked until
    // each of them has been matched by an unlock.
    const char16_t* first = QginStringLockChars(buffer);
    const char16_t* second = QginStringLockChars(buffer);
    EXPECT_EQ(first, second);
    // Allocations move every unlocked block; the locked one stays
    for (int i = 0; i < 4; ++i)
        S(u"filler");
    // Reads through the pointer taken before the four allocations, which shows that it is still
    // valid.
    EXPECT_EQ(first[1], u'b');
    // The port counts locked handles, not locks, so two locks on one string make 1.
    EXPECT_EQ(port.LockedHandles(), 1);
    // The refused deletion leaves the buffer alive, so TearDown can still delete it from
    // m_strings.
    EXPECT_EQ(ErrorOf([&] { QginStringDelete(buffer); }), kQginErrorState);
    EXPECT_EQ(ErrorOf([&] { QginStringBufferSetChars(buffer, u"x", 1); }), kQginErrorState);
    QginStringUnlockChars(buffer);
    EXPECT_EQ(port.LockedHandles(), 1);
    QginStringUnlockChars(buffer);
    EXPECT_EQ(port.LockedHandles(), 0);
    // One unlock more than there were locks is a state error, so the count cannot drop below zero.
    EXPECT_EQ(ErrorOf([&] { QginStringUnlockChars(buffer); }), kQginErrorState);
}

TEST_F(QginText, FittingAndMeasuring)
{
    const int32_t s = S(u"abc\nde");
    // A line feed right at the cut is taken into the line; one inside the fit ends it
    EXPECT_EQ(QginStringFitLine(kFixedFont, s, 0, 18, 0, 0), 4);
    // Sixteen characters would fit in 100 px, but the line feed at index 3 ends the line after
    // four. At 18 px just three fit, and the line feed is added although it would need 6 px more.
    EXPECT_EQ(QginStringFitLine(kFixedFont, s, 0, 100, 0, 0), 4);
    EXPECT_EQ(QginStringFitLine(kFixedFont, s, 4, 100, 0, 0), 2);
    // Offset 6 is the end of the text and gives -1, meaning no further line. A result of 0 is
    // different: a line exists but holds nothing. Offset 7 is past the end and is an error.
    EXPECT_EQ(QginStringFitLine(kFixedFont, s, 6, 100, 0, 0), -1);
    EXPECT_EQ(QginStringFitLine(kFixedFont, kQginNone, 0, 100, 0, 0), -1);
    EXPECT_EQ(ErrorOf([&] { QginStringFitLine(kFixedFont, s, 7, 100, 0, 0); }), kQginErrorArgument);
    // Nothing fits: 0, or forced at least one character unless no minimum
    EXPECT_EQ(QginStringFitLine(kFixedFont, s, 0, 5, 0, 0), 0);
    // A character needs 6 px and just 5 are there. The first flag forces one character into the
    // line, and the second takes that minimum away again.
    EXPECT_EQ(QginStringFitLine(kFixedFont, s, 0, 5, 1, 0), 1);
    EXPECT_EQ(QginStringFitLine(kFixedFont, s, 0, 5, 1, 1), 0);
    // With 100 px as the wider width, the character can wait for a wider line, so this line stays
    // empty. The forced variant takes one character regardless.
    EXPECT_EQ(QginStringNextLineLength(kFixedFont, s, 0, 5, 100), 0);
    EXPECT_EQ(QginStringNextLineForced(kFixedFont, s, 0, 5), 1);

    int32_t w = 0, h = 0;
    QginStringMeasureFirstLine(kProportionalFont, s, &w, &h);
    EXPECT_EQ(w, 20); // a, b, c and the line feed, 5 px each
    EXPECT_EQ(h, 14);
    // The return value is the width that was passed in. Unlimited, the lines are "abc" with its
    // line feed (4 x 6 = 24 px) and "de", so two lines of 12 make the height 24.
    EXPECT_EQ(QginStringMeasureWrappedAll(kFixedFont, s, -1, &w, &h), -1);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 24);
    QginStringMeasureWrappedAll(kFixedFont, s, 12, &w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 36); // ab, c + line feed, de
    // A missing string still measures one line high, 12 px.
    EXPECT_EQ(QginStringMeasureWrappedAll(kFixedFont, kQginNone, 12, &w, &h), 12);
    EXPECT_EQ(h, 12);
    // Ten characters, three stars a line
    EXPECT_EQ(QginStringMeasureMasked(kFixedFont, S(u"0123456789"), 18, &w, &h), 4);
    // 18 / 6 gives three stars a line, so ten need four lines, and 4 x 12 = 48 px of height.
    EXPECT_EQ(w, 18);
    EXPECT_EQ(h, 48);
    // Four characters from offset 3, or three from offset 4, both reach 7 in a text of 6.
    EXPECT_EQ(ErrorOf([&] { QginStringCharsWidth(kFixedFont, s, 4, 3); }), kQginErrorArgument);
}

TEST_F(QginText, LayoutsBreakByTheFontsFitCount)
{
    const std::u16string thirty(30, u'x');
    struct Case {
        const char* what;
        int32_t font;
        std::vector<int32_t> widths;
        std::u16string text;
        std::vector<int32_t> lines;
    };
    // Each expected list holds characters per line, line feeds included. In the fixed font 40 px
    // take 6 characters and 100 px take 16, which leaves 8 of the 30; at 5 px a character the
    // counts are 8, 20 and 2. The 8 left over need 48 px, so the third line must be using the last
    // width again and not the first.
    const Case cases[] = {
        { "unlimited: only at line feeds", kFixedFont, { -1 }, u"ab\ncd", { 3, 2 } },
        { "unlimited, proportional", kProportionalFont, { -1 }, u"ab\ncd", { 3, 2 } },
        { "40 then 100, fixed", kFixedFont, { 40, 100 }, thirty, { 6, 16, 8 } },
        { "40 then 100, proportional", kProportionalFont, { 40, 100 }, thirty, { 8, 20, 2 } },
        { "a word longer than the width is cut", kFixedFont, { 20 }, u"abcdefgh", { 3, 3, 2 } },
        { "inside a word, proportional", kProportionalFont, { 20 }, u"iiiiiiiiiimm", { 10, 2 } },
        { "a word that fits only the wider line", kFixedFont, { 4, 100 }, u"abc", { 0, 3 } },
        // No width ever fits a character: one a line, so breaking ends
        { "a character wider than every width", kFixedFont, { 4 }, u"abc", { 1, 1, 1 } },
        { "width 0", kProportionalFont, { 0 }, u"ab", { 1, 1 } },
        { "an empty text", kFixedFont, { 40 }, u"", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(Layout(c.font, c.widths, c.text)), c.lines);
    }
    // Unlimited is accepted only as the sole width: -1 followed by 4 is refused, and so is an
    // empty list.
    const int32_t bad[] = { -1, 4 };
    const int32_t layout = m_layouts.front();
    EXPECT_EQ(ErrorOf([&] { QginTextLayoutSetLineWidths(layout, bad, 2); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginTextLayoutSetLineWidths(layout, bad, 0); }), kQginErrorArgument);
    const int32_t belowUnlimited = -2;
    EXPECT_EQ(ErrorOf([&] { QginTextLayoutSetLineWidths(layout, &belowUnlimited, 1); }),
        kQginErrorArgument);
}

TEST_F(QginText, LayoutsBreakOnlyAsFarAsAskedAndAgainAfterAChange)
{
    const int32_t layout = Layout(kFixedFont, { 12 }, u"abcdefgh");
    EXPECT_EQ(QginTextLayoutGetNextOffset(layout), 0);
    // Two characters fit in 12 px. One line asked for means one line broken, and the next offset
    // moves from 0 to 2.
    EXPECT_EQ(QginTextLayoutGetLineCount(layout, 1), 1);
    EXPECT_EQ(QginTextLayoutGetNextOffset(layout), 2);
    EXPECT_EQ(QginTextLayoutGetLineLength(layout, 2), 2);
    EXPECT_EQ(QginTextLayoutGetNextOffset(layout), 6);
    EXPECT_EQ(QginTextLayoutGetLineLength(layout, 9), 0);
    EXPECT_EQ(QginTextLayoutGetNextOffset(layout), -1);
    EXPECT_EQ(QginTextLayoutGetMaxWidth(layout, 0, 100), 12);

    // The same widths keep the lines; a new font breaks again
    const int32_t live = QginHandleCount();
    const int32_t same = 12;
    // The widths are compared by value: this is another array with the same 12, and the four lines
    // survive.
    EXPECT_EQ(QginTextLayoutSetLineWidths(layout, &same, 1), 0);
    EXPECT_EQ(QginTextLayoutGetNextOffset(layout), -1);
    EXPECT_EQ(QginHandleCount(), live);
    QginTextLayoutSetFont(layout, kProportionalFont);
    EXPECT_EQ(QginTextLayoutGetNextOffset(layout), 0);
    // Each of the four lines held one handle, and the font change frees them at once, before
    // anything is broken again.
    EXPECT_EQ(QginHandleCount(), live - 4);

    // A one-line text asked for three lines
    const int32_t one = Layout(kFixedFont, { -1 }, u"one line");
    EXPECT_EQ(QginTextLayoutGetLineCount(one, 3), 1);
    EXPECT_EQ(QginTextLayoutGetNextOffset(one), -1);
    EXPECT_EQ(ErrorOf([&] { QginTextLayoutGetLineCount(one, -1); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginTextLayoutGetMaxWidth(one, 2, 1); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginTextLayoutGetMaxWidth(one, 0, 0x8000); }), kQginErrorArgument);
    // Out of memory while breaking: -1, and the lines made so far stay
    port.handleAllocsLeft = 1;
    // The one permitted allocation makes the first line and the second fails. The layout now uses
    // the proportional font, where two characters of 5 px still fit in 12, so the next offset is
    // 2. With the allocation limit lifted, breaking goes on from there to three lines.
    EXPECT_EQ(QginTextLayoutGetLineCount(layout, 3), -1);
    EXPECT_EQ(QginTextLayoutGetNextOffset(layout), 2);
    port.handleAllocsLeft = -1;
    EXPECT_EQ(QginTextLayoutGetLineCount(layout, 3), 3);
}

TEST_F(QginText, DrawingSkipsLinesAboveTheClipAndDecoratesEachLine)
{
    const int32_t g = QginGetGraphics();
    // Ten lines of two characters, 12 px apart
    const int32_t layout = Layout(kFixedFont, { 12 }, u"aabbccddeeffgghhiijj");
    const QmRect clip { 0, 30, 240, 30 };
    QginGraphicsSetClip(g, &clip);
    QginGraphicsSetColor(g, 0x123456);
    port.ClearLog();
    const QmRect rect { 10, 0, 40, 200 };
    // Alignment 2 puts lines at the right edge: 10 + 40 - 12 = 38. The fill and the underline then
    // span the 12 px of the text, x 38 to 49, and the underline sits at 13 px below the top of its
    // line.
    const QginTextStyle style { 1, 2, 0, 0xFF00FF00, 1, 0xFFFF0000 };
    EXPECT_EQ(QginTextLayoutDrawAll(layout, g, &rect, &style), 0);
    const std::string clipText = " clip (0,30,240,30) colour ";
    // Lines 0 and 1 lie above the clip: drawing starts with line 2 at y 24 and ends with the
    // line after the last one the clip can show (2 + 30 / 12 + 1 = 5)
    std::vector<std::string> expected;
    for (int32_t line = 2; line <= 5; ++line) {
        const int32_t y = line * 12;
        const std::string chars(2, char('a' + line));
        const std::string at = "(38," + std::to_string(y);
        // The order matters: a fill after the characters would cover them. The characters use the
        // graphics' own colour, so it has to be set back after each fill and each underline.
        expected.push_back("fill 100 " + at + ",12,12)" + clipText + "0x00FF00");
        expected.push_back("chars 100 \"" + chars + "\" at " + at + ")" + clipText + "0x123456");
        expected.push_back("line 100 (38," + std::to_string(y + 13) + ")-(49,"
            + std::to_string(y + 13) + ")" + clipText + "0xFF0000");
    }
    EXPECT_EQ(port.DrawLog(), expected);
    // Drawing must hand the graphics back with the colour the caller had set.
    EXPECT_EQ(port.Context(g)->colour, 0x123456u);

    // Differs from the accepted style above in its first field, which must be 1 here; a 2 is
    // refused.
    const QginTextStyle version2 { 2, 1, 0, 0, 0, 0 };
    EXPECT_EQ(
        ErrorOf([&] { QginTextLayoutDraw(layout, g, &rect, 2, 1, nullptr); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginTextLayoutDraw(layout, g, &rect, 0, -1, &version2); }),
        kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginTextLayoutDraw(layout, -1, &rect, 0, -1, nullptr); }),
        kQginErrorArgument);
}

TEST_F(QginText, DrawingWithAStepBelowOnePixelStillWalksTheLines)
{
    const int32_t g = QginGetGraphics();
    const QmRect clip { 0, 5, 240, 20 };
    QginGraphicsSetClip(g, &clip);
    const QmRect rect { 0, 0, 240, 100 };
    struct Case {
        const char* what;
        int32_t font;
        int32_t spacing;
    };
    // The steps come out as 0, 12 - 12 = 0 and 12 - 40 = -28. The clip's height is divided by the
    // step to find the last line, so a step below 1 is raised to 1.
    for (const Case& c : { Case { "a font of height 0", kBrokenFont, 0 },
             Case { "a spacing that cancels the height", kFixedFont, -12 },
             Case { "a negative step", kFixedFont, -40 } }) {
        SCOPED_TRACE(c.what);
        const int32_t layout = Layout(c.font, { 6 }, u"abcdefghijklmnopqrstuvwxyz0123456789");
        const QginTextStyle style { 1, 1, c.spacing, 0, 0, 0 };
        port.ClearLog();
        EXPECT_EQ(QginTextLayoutDrawAll(layout, g, &rect, &style), 0);
        // Step 1: lines 5 to 5 + 20 + 1 are drawn, one pixel apart
        const std::vector<std::string> drawn = port.DrawLog();
        ASSERT_EQ(drawn.size(), 22u);
        EXPECT_EQ(drawn.front().substr(0, 25), "chars 100 \"f\" at (0,5) cl");
        EXPECT_EQ(drawn.back().substr(0, 26), "chars 100 \"0\" at (0,26) cl");
    }
}

TEST_F(QginText, DrawnStringsAndWrappedTextFollowTheAlignment)
{
    const int32_t g = QginGetGraphics();
    // These calls take their font from the graphics, while a layout carries its own.
    QginGraphicsSetFont(g, kFixedFont);
    port.ClearLog();
    QginGraphicsDrawWrapped(g, S(u"abcde"), 10, 20, 24, 2);
    QginGraphicsDrawWrapped(g, S(u"abcde"), 10, 20, 24, 0);
    QginGraphicsDrawSubString(g, S(u"xyz"), 1, 2, 0, 0);
    QginGraphicsDrawString(g, kQginNone, 0, 0);
    std::vector<std::string> at;
    // Cuts off the clip and colour part of each entry, so that only text and position are
    // compared.
    for (const std::string& entry : port.DrawLog())
        at.push_back(entry.substr(0, entry.find(" clip")));
    // Four characters fill the 24 px and "e" goes 12 px lower. Alignment 2 places it at 10 + 24 -
    // 6 = 28, and alignment 0 centres it at 10 + (24 - 6) / 2 = 19. The missing string draws
    // nothing and raises no error, so it has no entry.
    EXPECT_EQ(at,
        (std::vector<std::string> { "chars 100 \"abcd\" at (10,20)", "chars 100 \"e\" at (28,32)",
            "chars 100 \"abcd\" at (10,20)", "chars 100 \"e\" at (19,32)",
            "chars 100 \"yz\" at (0,0)" }));
    // The last string created is "xyz"; two characters from offset 2 would end at 4, past its
    // length of 3.
    EXPECT_EQ(ErrorOf([&] { QginGraphicsDrawSubString(g, m_strings.back(), 2, 2, 0, 0); }),
        kQginErrorArgument);
}

} // namespace
} // namespace toolkit_test
