/*
 * Tests text measuring and drawing with both font backends. A font is selected into a Canvas, text
 * is measured or drawn, and the box around the pixels that differ from white is compared with what
 * the metrics promise. The bitmap backend has fixed cell sizes, so tests using it can state exact
 * pixel positions, while tests over the font table only compare measurements with drawing. The
 * backend choice is shared state that tests do not reset, so each test sets the one it needs
 * before it measures or draws.
 */
#include "Canvas.h"

#include "platform/gdi/Fonts.h"
#include "platform/win/Utf.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gditest;
using platform::gdi::FontBackend;

namespace {

// One font request together with the backend that is to serve it; the name only labels failures.
struct FontCase {
    const char* name;
    FontBackend backend;
    LONG height;
    LONG weight;
    BYTE pitchAndFamily;
    const char16_t* face;
};

// Both backends appear with a negative and a positive height, and with normal and bold weight, so
// the loops below meet both readings of a height for each.
const FontCase kFonts[] = {
    { "sans", FontBackend::FreeType, -16, FW_NORMAL, 0, u"System" },
    { "sans bold", FontBackend::FreeType, 24, FW_BOLD, 0, u"System" },
    { "mono", FontBackend::FreeType, 20, FW_NORMAL, FF_MODERN, u"Arial" },
    { "serif", FontBackend::FreeType, 28, FW_NORMAL, 0, u"Times New Roman" },
    { "bitmap", FontBackend::Bitmap, -13, FW_NORMAL, 0, u"System" },
    { "bitmap bold", FontBackend::Bitmap, 20, FW_BOLD, 0, u"System" },
};

// Switches the backend before creating the font and leaves it switched. The caller owns the
// returned font and normally hands it to Selected.
HFONT MakeFont(const FontCase& c)
{
    platform::gdi::SetFontBackendForTests(c.backend);
    return CreateFontW(c.height, 0, 0, 0, c.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0,
        c.pitchAndFamily, c.face);
}

// Selects a font for the scope of a test.
class Selected {
public:
    // Takes over the font and remembers the one it displaces. Declare it after the Canvas, so that
    // it is destroyed first and the DC still exists when the destructor uses it.
    Selected(HDC dc, HFONT font)
        : m_dc(dc)
        , m_font(font)
        , m_old(SelectObject(dc, font))
    {
    }
    // The old font goes back first, so the test's font is no longer in use when it is deleted.
    ~Selected()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_font);
    }

private:
    HDC m_dc;
    HFONT m_font;
    HGDIOBJ m_old;
};

} // namespace

TEST(Text, MeasuredWidthIsTheWidthDrawn)
{
    const std::u16string text = u"Hello, Wide World";
    const int n = int(text.size());
    for (const FontCase& c : kFonts) {
        SCOPED_TRACE(c.name);
        Canvas canvas(400, 48);
        Selected font(canvas.dc(), MakeFont(c));
        SIZE size {};
        std::vector<int> partial(text.size());
        int fit = -1;
        // The limit of 1000 is meant to be wider than the run, so all characters fit. partial[i]
        // receives the extent from the start through character i, which makes its last entry the
        // whole width.
        ASSERT_TRUE(
            GetTextExtentExPointW(canvas.dc(), text.data(), n, 1000, &fit, partial.data(), &size));
        EXPECT_EQ(fit, n);
        EXPECT_EQ(partial.back(), size.cx);
        TEXTMETRICW tm {};
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        EXPECT_EQ(size.cy, tm.tmHeight);
        if (c.height > 0 && c.backend == FontBackend::FreeType) {
            EXPECT_EQ(tm.tmHeight, c.height); // a positive height is the cell's
        }
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);

        // Without a background fill, the pixels that change are those of the glyphs alone.
        SetBkMode(canvas.dc(), TRANSPARENT);
        ASSERT_TRUE(ExtTextOutW(canvas.dc(), 10, 4, 0, nullptr, text.data(), UINT(n), nullptr));
        RECT ink;
        ASSERT_TRUE(canvas.InkBounds(0xFFFF, ink));
        ABC first {}, last {};
        GetCharABCWidths(canvas.dc(), u'H', u'H', &first);
        GetCharABCWidths(canvas.dc(), u'd', u'd', &last);
        // The ink starts and ends where the ABC widths put it, inside the measured run; faint
        // anti-aliased edges may vanish in RGB565, hence a pixel of slack.
        EXPECT_NEAR(ink.left, 10 + first.abcA, 1);
        EXPECT_NEAR(ink.right, 10 + size.cx - last.abcC, 1);
        EXPECT_GE(ink.left, 10);
        EXPECT_LE(ink.right, 10 + size.cx);
        EXPECT_GE(ink.top, 4);
        EXPECT_LE(ink.bottom, 4 + tm.tmHeight);

        // The fit count stops at the last character whose extent is within the maximum.
        ASSERT_TRUE(
            GetTextExtentExPointW(canvas.dc(), text.data(), n, partial[4], &fit, nullptr, &size));
        // partial[4] is the extent of the five characters of "Hello". An extent equal to the limit
        // still fits; with one pixel less only four do.
        EXPECT_EQ(fit, 5);
        ASSERT_TRUE(GetTextExtentExPointW(
            canvas.dc(), text.data(), n, partial[4] - 1, &fit, nullptr, &size));
        EXPECT_EQ(fit, 4);
        int widths[2] {};
        // A missing buffer must make the call fail.
        ASSERT_TRUE(GetCharWidth32W(canvas.dc(), u'H', u'e', nullptr) == FALSE);
        // Both ends of the range count, so 'H' to 'I' fills exactly the two entries.
        ASSERT_TRUE(GetCharWidth32W(canvas.dc(), u'H', u'I', widths));
        EXPECT_EQ(widths[0], partial[0]);
    }
}

TEST(Text, ClippedTextStaysInsideItsRectangle)
{
    for (const FontCase& c : kFonts) {
        SCOPED_TRACE(c.name);
        Canvas canvas(200, 48);
        Selected font(canvas.dc(), MakeFont(c));
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), RGB(0, 0, 0));
        // The text starts at (10, 2), left of and above this rectangle, so the clip has to cut
        // through the run and not just surround it.
        const RECT clip { 23, 9, 61, 20 };
        const char16_t* text = u"Wgy|Wgy|Wgy|Wgy";
        ASSERT_TRUE(ExtTextOutW(canvas.dc(), 10, 2, ETO_CLIPPED, &clip, text, 15, nullptr));
        RECT ink;
        // Some ink must remain, otherwise the bounds below would say nothing about clipping.
        ASSERT_TRUE(canvas.InkBounds(0xFFFF, ink));
        EXPECT_GE(ink.left, clip.left);
        EXPECT_GE(ink.top, clip.top);
        EXPECT_LE(ink.right, clip.right);
        EXPECT_LE(ink.bottom, clip.bottom);
    }
}

TEST(Text, OpaqueOptionFillsTheRectangleAndBackgroundModeTheCell)
{
    platform::gdi::SetFontBackendForTests(FontBackend::Bitmap);
    Canvas canvas(100, 40);
    HDC dc = canvas.dc();
    SetBkColor(dc, RGB(0, 0, 255));
    // The fill asked for by ETO_OPAQUE does not depend on the background mode, and TRANSPARENT
    // here shows that. It also needs no text: the string is null with length 0.
    SetBkMode(dc, TRANSPARENT);
    const RECT box { 5, 5, 50, 30 };
    ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr));
    RECT fill;
    ASSERT_TRUE(canvas.InkBounds(0xFFFF, fill));
    EXPECT_TRUE(SameRect(&fill, &box));

    // Background mode OPAQUE fills the text's cell: extent by height.
    Canvas cell(100, 40);
    // The mode is not set on this canvas because a new DC starts out OPAQUE.
    SetBkColor(cell.dc(), RGB(0, 0, 255));
    SIZE size;
    GetTextExtentPoint32W(cell.dc(), u"ab", 2, &size);
    ASSERT_TRUE(TextOutW(cell.dc(), 7, 3, u"ab", 2));
    ASSERT_TRUE(cell.InkBounds(0xFFFF, fill));
    const RECT expected { 7, 3, 7 + size.cx, 3 + size.cy };
    EXPECT_TRUE(SameRect(&fill, &expected));
    // The cell's corner is background, not glyph: full blue is 31 = 0x001F.
    EXPECT_EQ(cell.At(7, 3), 0x001F);
}

TEST(Text, BitmapFontIsTheSameEverywhere)
{
    platform::gdi::SetFontBackendForTests(FontBackend::Bitmap);
    Canvas canvas(64, 24);
    // A requested height and the metrics expected for it. 20 takes the 19-pixel cell, as the next
    // must not exceed 20; 4 is too small for any and gets the 13-pixel cell; 0 asks for the
    // default, which is 17 here.
    struct Size {
        LONG height;
        LONG tmHeight, ascent, advance;
    };
    // Heights pick the largest size that fits: a negative height is the character's, a
    // positive one the cell's.
    for (const Size& s : { Size { -13, 17, 13, 8 }, Size { 20, 19, 15, 10 },
             Size { -10, 13, 10, 6 }, Size { 4, 13, 10, 6 }, Size { 0, 17, 13, 8 } }) {
        SCOPED_TRACE(s.height);
        Selected font(canvas.dc(), CreateFontW(s.height, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u""));
        TEXTMETRICW tm;
        GetTextMetricsW(canvas.dc(), &tm);
        EXPECT_EQ(tm.tmHeight, s.tmHeight);
        EXPECT_EQ(tm.tmAscent, s.ascent);
        EXPECT_EQ(tm.tmAveCharWidth, s.advance);
        // The flag is set for variable pitch, despite its name.
        EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0); // fixed pitch, as Windows says it
        SIZE size;
        GetTextExtentPoint32W(canvas.dc(), u"a\u00e9\u4e00", 3, &size); // the CJK one is a box
        // Accented and missing characters advance by a full cell like the others, for instance 3 *
        // 8 = 24.
        EXPECT_EQ(size.cx, 3 * s.advance);
    }
}

TEST(Text, RightToLeftReadingDrawsTheFirstCharacterAtTheRight)
{
    platform::gdi::SetFontBackendForTests(FontBackend::Bitmap);
    // The same reading order is asked for by an option on the call and by the DC's text alignment.
    // The reference is "cba" drawn left to right, so the characters change places but their shapes
    // are not mirrored.
    Canvas rtl(64, 20), reversed(64, 20), aligned(64, 20);
    ASSERT_TRUE(ExtTextOutW(rtl.dc(), 4, 2, ETO_RTLREADING, nullptr, u"abc", 3, nullptr));
    ASSERT_TRUE(ExtTextOutW(reversed.dc(), 4, 2, 0, nullptr, u"cba", 3, nullptr));
    SetTextAlign(aligned.dc(), TA_RTLREADING);
    ASSERT_TRUE(ExtTextOutW(aligned.dc(), 4, 2, 0, nullptr, u"abc", 3, nullptr));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(rtl.At(x, y), reversed.At(x, y)) << x << "," << y;
            ASSERT_EQ(aligned.At(x, y), reversed.At(x, y)) << x << "," << y;
        }
}

TEST(Text, AlignmentPlacesTheRunAroundThePoint)
{
    platform::gdi::SetFontBackendForTests(FontBackend::Bitmap);
    // Each row follows from the 24 x 13 cell: right gives 40 - 24 = 16, centre 40 - 12 = 28,
    // baseline 20 - 10 = 10 and bottom 20 - 13 = 7.
    struct Case {
        UINT align;
        int left, top; // of the cell, for the point (40, 20)
    };
    // The system font's cell: 6 x 13 per character, ascent 10; "abcd" is 24 wide.
    for (const Case& c : { Case { TA_LEFT | TA_TOP, 40, 20 }, Case { TA_RIGHT | TA_TOP, 16, 20 },
             Case { TA_CENTER | TA_BASELINE, 28, 10 }, Case { TA_LEFT | TA_BOTTOM, 40, 7 } }) {
        SCOPED_TRACE(c.align);
        Canvas canvas(80, 48);
        // A black background under black text makes the whole cell count as ink, so the bounds are
        // the cell's and not the glyphs'.
        SetBkColor(canvas.dc(), RGB(0, 0, 0));
        SetTextAlign(canvas.dc(), c.align);
        ASSERT_TRUE(TextOutW(canvas.dc(), 40, 20, u"abcd", 4));
        RECT cell;
        ASSERT_TRUE(canvas.InkBounds(0xFFFF, cell));
        EXPECT_EQ(cell.left, c.left);
        EXPECT_EQ(cell.top, c.top);
        EXPECT_EQ(cell.right - cell.left, 24);
    }
}

TEST(Text, DrawTextLaysOutLines)
{
    platform::gdi::SetFontBackendForTests(FontBackend::Bitmap);
    Canvas canvas(120, 80);
    HDC dc = canvas.dc();
    Selected font(dc, CreateFontW(-13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"")); // 8 x 17 cells
    struct Case {
        const char16_t* text;
        UINT format;
        LONG right, bottom; // of the calculated rectangle from (0, 0, 60, 0)
    };
    // With 8-pixel cells the 60-pixel box holds 7 characters. "one two" is 7 * 8 = 56 and fits,
    // while all 13 characters need 104. Each line adds 17 to the bottom.
    const Case cases[] = {
        { u"one two three", DT_WORDBREAK, 56, 34 }, // "one two" then "three"
        { u"one two three", DT_SINGLELINE, 104, 17 },
        { u"a\r\nb\r\n", 0, 8, 34 }, // a final break makes no empty line
        { u"a\r\n\r\nb", 0, 8, 51 },
        { u"unbreakable-word x", DT_WORDBREAK, 128, 34 }, // a word wider than the box stands alone
        // or, as an edit control's text, breaks where it reaches the width: "unbreak",
        // "able-wo", "rd x"
        { u"unbreakable-word x", DT_WORDBREAK | DT_EDITCONTROL, 56, 51 },
        { u"&File && more", DT_SINGLELINE, 88, 17 }, // "File & more"
        { u"&File", DT_SINGLELINE | DT_NOPREFIX, 40, 17 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::win::ToUtf8(c.text));
        RECT r { 0, 0, 60, 0 };
        // Length -1 means the text runs to its terminator. DT_CALCRECT writes the needed size into
        // r, and since r starts at the top of 0, the returned height equals its bottom.
        const int height = DrawTextW(dc, c.text, -1, &r, c.format | DT_CALCRECT);
        EXPECT_EQ(height, c.bottom);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.bottom, c.bottom);
    }
    EXPECT_EQ(canvas.At(0, 0), 0xFFFF); // measuring draws nothing

    // Centred both ways on one line, clipped to the box, and shortened with an ellipsis.
    SetBkColor(dc, RGB(0, 0, 0));
    RECT box { 10, 10, 110, 50 };
    ASSERT_EQ(DrawTextW(dc, u"mid", 3, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER), 17);
    RECT ink;
    ASSERT_TRUE(canvas.InkBounds(0xFFFF, ink));
    // "mid" is 3 * 8 = 24 wide: (100 - 24) / 2 = 38 puts it at x 48 to 72. (40 - 17) / 2 rounds
    // down to 11, which gives y 21 to 38.
    const RECT centred { 10 + (100 - 24) / 2, 10 + (40 - 17) / 2, 10 + (100 - 24) / 2 + 24,
        10 + (40 - 17) / 2 + 17 };
    EXPECT_TRUE(SameRect(&ink, &centred));
    RECT narrow { 0, 60, 44, 80 };
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(
        DrawTextW(dc, u"abcdefghij", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT));
    // The whole text would need 80. The three dots take 24 of the 44 pixels, and the remaining 20
    // hold two letters of 8.
    EXPECT_EQ(narrow.right, 40); // "ab..." is 5 cells
}
