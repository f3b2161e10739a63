// The font table over the platform's GDI: the 72 entries and their lookup, size settings,
// measuring against drawing (ink inside the measured box and the clip), the italic overhang,
// control characters, the benchmark glyph cache, and DIBs that GDI could not make.
#include "graphics/QmFont.h"
#include "graphics/QmOffScreen.h"

#include "platform/gdi/Fonts.h"
#include "platform/testsupport/TestSupport.h"
#include "utils/RegUtil.h"
#include "utils/SoftwareReg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::gdi::FontBackend;

constexpr uint16_t kBackground = 0x39E7;
constexpr uint16_t kInk = 0xF800;

// An opaque RGB565 surface owned by the test.
struct Surface {
    std::vector<uint16_t> pixels;
    QmOffScreen record {};
    Surface(int32_t w, int32_t h, uint16_t fill = kBackground)
        : pixels(size_t(w) * h, fill)
    {
        record = QmOffScreen { pixels.data(), w, h, 0, 1, QM_NO_ALPHA_PLANE };
    }
    uint16_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * record.width + x]; }
    // Bounding box (right, bottom exclusive) of the pixels that are not the background.
    bool Ink(QmRect& box, uint16_t background = kBackground) const
    {
        int32_t l = record.width, t = record.height, r = -1, b = -1;
        for (int32_t y = 0; y < record.height; ++y)
            for (int32_t x = 0; x < record.width; ++x)
                if (At(x, y) != background) {
                    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
                }
        box = QmRect { l, t, r - l + 1, b - t + 1 };
        return r >= 0;
    }
};

class QmFontTest : public ::testing::TestWithParam<FontBackend> {
protected:
    void SetUp() override
    {
        platform::gdi::SetFontBackendForTests(GetParam());
        Start();
    }
    void TearDown() override
    {
        Stop();
        platform::gdi::SetFontBackendForTests(std::nullopt);
    }
    static void Start(int32_t w = 240, int32_t h = 320)
    {
        KJFimplFont_Init(w, h);
        KJFimplAlphaBlend_Init(w, h);
        initialize_qm_font();
    }
    static void Stop()
    {
        finalize_qm_font();
        QmFontGlyphCache_Fin();
        KJFimplAlphaBlend_Fin();
        KJFimplFont_Fin();
    }
    static int32_t Width(QmFont* font, const std::u16string& s)
    {
        return QmFontCharsWidth(font, s.data(), int32_t(s.size()));
    }
    // FreeType fonts are the cell height asked for; the bitmap font has a few fixed sizes and
    // takes the largest that fits.
    static void ExpectHeight(const QmFont* font, int32_t asked)
    {
        if (GetParam() == FontBackend::FreeType) {
            EXPECT_EQ(QmFontGetHeight(font), asked);
        } else {
            EXPECT_GT(QmFontGetHeight(font), 0);
            EXPECT_LE(QmFontGetHeight(font), asked);
        }
    }
    static void Draw(Surface& surface, const QmRect& clip, QmFont* font, const std::u16string& s,
        int32_t x, int32_t y)
    {
        ASSERT_EQ(
            KJF_DrawString(&surface.record, &clip, font, s.data(), int32_t(s.size()), x, y, kInk),
            0);
    }

    platform::testsupport::TestDeviceRoot m_root;
};

TEST_P(QmFontTest, TableHoldsSeventyTwoFontsFoundByFaceStyleAndSize)
{
    for (int32_t face = 0; face < 3; ++face)
        for (int32_t style = 0; style < 8; ++style)
            for (int32_t size = 1; size <= 3; ++size) {
                QmFont* font = QmFontGetFont(size, face * 32 | style);
                ASSERT_NE(font, nullptr);
                EXPECT_EQ(font->index, face * 24 + style * 3 + size - 1);
                EXPECT_EQ(QmFontGetFaceStyle(font), face * 32 | style);
                EXPECT_NE(font->handle, nullptr);
                ExpectHeight(font, 20 + 4 * (size - 1));
                EXPECT_EQ(QmFontGetAscent(font) + QmFontGetDescent(font), QmFontGetHeight(font));
            }
    QmFont* fallback = QmFontGetDefaultFont(0);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->index, 0);
    const struct {
        int32_t size;
        int32_t bits;
        int32_t index;
    } cases[] = {
        { 3, 64 | 1, 53 }, // proportional bold large
        { 1, 0, 0 },
        { 0, 64 | 3, 0 }, // no size
        { 4, 0, 0 },
        { 2, 96, 0 }, // no such face
        { 2, 16, 0 }, // not a face constant
        { 2, 8, 0 }, // no such style
        { 2, 32 | 4, 1 * 24 + 4 * 3 + 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(QmFontGetFont(c.size, c.bits)->index, c.index) << c.size << " " << c.bits;
    int32_t s = 0, m = 0, l = 0;
    QmFontGetSizeIds(&s, &m, &l);
    EXPECT_EQ(s * 100 + m * 10 + l, 123);
}

TEST_P(QmFontTest, SizeSettingsReplaceTheHeightsThatArePresentAndNonZero)
{
    Stop();
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"VM_Font_Size0", 14, 1);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"VM_Font_Size1", 0, 1);
    RegUtil::SetDword(HKEY_CURRENT_USER, kSettingsKeyPath, u"VM_Font_Size2", 33, 1);
    Start();
    ExpectHeight(QmFontGetFont(1, 0), 14);
    ExpectHeight(QmFontGetFont(2, 64), 24);
    ExpectHeight(QmFontGetFont(3, 32 | 7), 33);
}

TEST_P(QmFontTest, DrawnInkLiesInsideTheMeasuredBoxAndTheClip)
{
    const std::u16string text = u"Wyfj|gQ_ W";
    for (int32_t style = 0; style < 8; ++style) {
        QmFont* font = QmFontGetFont(2, 64 | style);
        const int32_t w = Width(font, text);
        const int32_t h = QmFontGetHeight(font);
        ASSERT_GT(w, 0);
        Surface whole(200, 60);
        Draw(whole, QmRect { 0, 0, 200, 60 }, font, text, 7, 9);
        QmRect ink {};
        ASSERT_TRUE(whole.Ink(ink)) << style;
        EXPECT_GE(ink.x, 7) << style;
        EXPECT_GE(ink.y, 9) << style;
        EXPECT_LE(ink.x + ink.width, 7 + w) << style;
        EXPECT_LE(ink.y + ink.height, 9 + h) << style;

        // Started left of the clip: cut at its edge, and the visible part is unchanged
        const QmRect clip { 20, 12, 40, 10 };
        Surface cut(200, 60);
        Draw(cut, clip, font, text, 7, 9);
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                const bool inside = x >= 20 && x < 60 && y >= 12 && y < 22;
                ASSERT_EQ(cut.At(x, y), inside ? whole.At(x, y) : kBackground)
                    << style << " at " << x << "," << y;
            }
        // Wholly outside the clip: no pixel changes
        Surface away(200, 60);
        Draw(away, QmRect { 0, 40, 200, 20 }, font, text, 7, 9);
        EXPECT_FALSE(away.Ink(ink)) << style;
    }
    // Colour: the bitmap font's ink is the colour itself, smoothed ink at least leans to it
    Surface one(100, 40);
    Draw(one, QmRect { 0, 0, 100, 40 }, QmFontGetFont(3, 0), u"H", 0, 0);
    bool exact = false;
    for (uint16_t p : one.pixels)
        exact = exact || p == kInk;
    EXPECT_TRUE(exact);
    // No clip: nothing drawn
    Surface none(40, 40);
    EXPECT_EQ(KJF_DrawString(&none.record, nullptr, QmFontGetFont(1, 0), u"H", 1, 0, 0, kInk), 0);
    QmRect ink {};
    EXPECT_FALSE(none.Ink(ink));
}

TEST_P(QmFontTest, ItalicRunsMeasureTheirOverhangAndNothingFitsBelowIt)
{
    QmFont* plain = QmFontGetFont(3, 0);
    QmFont* italic = QmFontGetFont(3, 2);
    const std::u16string text = u"AIf";
    const int32_t overhang = Width(italic, text) - Width(plain, text);
    ASSERT_GT(overhang, 0);
    // The overhang is the last character's: a run ending upright has none
    EXPECT_EQ(Width(italic, u"AfI"), Width(plain, u"AfI"));
    EXPECT_EQ(QmFontCountCharsInWidth(italic, text.data(), 3, overhang), 0);
    EXPECT_EQ(QmFontCountCharsInWidth(italic, text.data(), 3, Width(italic, text)), 3);
    EXPECT_EQ(QmFontCountCharsInWidth(plain, text.data(), 3, Width(plain, text) - 1), 2);
    EXPECT_EQ(QmFontCountCharsInWidth(plain, text.data(), 3, 0), 0);
    EXPECT_EQ(Width(plain, u""), 0);
    EXPECT_EQ(QmFontCharWidth(plain, u'f'), Width(plain, u"f"));
}

TEST_P(QmFontTest, ControlCharactersDrawAsSpacesAndTheTextStaysUnchanged)
{
    QmFont* font = QmFontGetFont(2, 0);
    // The last control character, U+001F, included
    std::u16string text = u"A\tB\x01"
                          u"C\x1f"
                          u"D";
    Surface tabbed(200, 40);
    Surface spaced(200, 40);
    Draw(tabbed, QmRect { 0, 0, 200, 40 }, font, text, 2, 2);
    Draw(spaced, QmRect { 0, 0, 200, 40 }, font, u"A B C D", 2, 2);
    EXPECT_EQ(tabbed.pixels, spaced.pixels);
    EXPECT_EQ(text,
        u"A\tB\x01"
        u"C\x1f"
        u"D");
}

TEST_P(QmFontTest, GlyphCacheServesTheSystemFaceForBenchmarksOnly)
{
    QmFont* font = QmFontGetFont(2, 1);
    Surface before(200, 40);
    Draw(before, QmRect { 0, 0, 200, 40 }, font, u"Hi, 42!", 3, 4);
    const int32_t wide = Width(font, u"\u00e9\u0416");

    QmFontGlyphCache_Init(u"SpaceGame");
    EXPECT_EQ(QmFontGetFont(2, 32)->face, 1);
    QmFontGlyphCache_Init(u"jBENCHMARK 3D");
    // Every request is served by the system face; size 0 by entry 0
    EXPECT_EQ(QmFontGetFont(2, 32 | 1), font);
    EXPECT_EQ(QmFontGetFont(2, 64 | 1), font);
    EXPECT_EQ(QmFontGetFont(0, 64 | 1)->index, 0);
    ASSERT_NE(font->glyphs, nullptr);
    // Ink lands inside the measured box, in the colour; non-ASCII goes through GDI
    const std::u16string text = u"Hi, 42!";
    Surface cached(200, 40);
    Draw(cached, QmRect { 0, 0, 200, 40 }, font, text, 3, 4);
    QmRect ink {};
    ASSERT_TRUE(cached.Ink(ink));
    EXPECT_GE(ink.x, 3);
    EXPECT_LE(ink.x + ink.width, 3 + Width(font, text));
    EXPECT_LE(ink.y + ink.height, 4 + QmFontGetHeight(font));
    for (uint16_t p : cached.pixels)
        ASSERT_TRUE(p == kBackground || p == kInk);
    if (GetParam() == FontBackend::Bitmap) {
        EXPECT_EQ(cached.pixels, before.pixels); // unsmoothed glyphs: the same pixels
    }
    EXPECT_EQ(Width(font, u"\u00e9\u0416"), wide);
    EXPECT_EQ(Width(font, u"\x7f"), 0);
    EXPECT_EQ(Width(font, u"\x03"), Width(font, u" "));
    const std::u16string mixed = u"a\u00e9b";
    EXPECT_EQ(QmFontCountCharsInWidth(font, mixed.data(), 3, Width(font, u"a\u00e9")), 2);
    Surface foreign(200, 40);
    Draw(foreign, QmRect { 0, 0, 200, 40 }, font, u"\u0416", 0, 0);
    EXPECT_TRUE(foreign.Ink(ink));

    QmFontGlyphCache_Fin();
    EXPECT_EQ(font->glyphs, nullptr);
    EXPECT_EQ(QmFontGetFont(2, 32)->face, 1);
}

// Text whose visible part starts far right of its origin, past the width of the text DIBs,
// draws just as its visible letters would alone; and a pen run past the largest int in the
// glyph walk stops at the clip (the sanitizer build stops at a wrapped int).
TEST_P(QmFontTest, TextFarRightOfItsOriginAndPensPastTheLargestIntDraw)
{
    QmFont* font = QmFontGetFont(1, 0);
    const int32_t perChar = Width(font, u"W");
    ASSERT_GT(perChar, 0);
    const std::u16string run(1000, u'W');
    const QmRect clip { 0, 0, 240, 40 };
    for (int32_t hidden : { 10, 500, 900 }) {
        Surface far(240, 40), near(240, 40);
        Draw(far, clip, font, run, -hidden * perChar, 5);
        Draw(near, clip, font, run.substr(size_t(hidden)), 0, 5);
        QmRect ink {};
        EXPECT_TRUE(far.Ink(ink)) << hidden;
        EXPECT_EQ(far.pixels, near.pixels) << hidden << " letters left of the surface";
    }
    QmFontGlyphCache_Init(u"JBenchmark 2");
    QmFont* cached = QmFontGetFont(2, 0);
    ASSERT_NE(cached->glyphs, nullptr);
    Surface surface(240, 40);
    Draw(surface, clip, cached, u"WWWW", INT32_MAX - 5, 0);
    Draw(surface, clip, cached, std::u16string(1000, u'W'), INT32_MIN, 0);
    QmRect ink {};
    EXPECT_FALSE(surface.Ink(ink));
    Draw(surface, clip, cached, u"WW", 230, 0);
    EXPECT_TRUE(surface.Ink(ink));
}

TEST_P(QmFontTest, RunsPastTheWorkBufferAreCutAndUnwritableTargetsRefused)
{
    QmFont* font = QmFontGetFont(1, 0);
    std::u16string longRun(1500, u'i');
    const int32_t perChar = Width(font, u"i");
    Surface wide(16000, 30);
    Draw(wide, QmRect { 0, 0, 16000, 30 }, font, longRun, 0, 0);
    QmRect ink {};
    ASSERT_TRUE(wide.Ink(ink));
    EXPECT_LE(ink.x + ink.width, 1024 * perChar);
    Surface locked(20, 20);
    locked.record.writable = 0;
    const QmRect clip { 0, 0, 20, 20 };
    EXPECT_EQ(KJF_DrawString(&locked.record, &clip, font, u"i", 1, 0, 0, kInk), -1);
}

TEST_P(QmFontTest, DibsGdiCouldNotMakeLeaveTextUndrawn)
{
    Stop();
    Start(20000, 10); // wider than any bitmap GDI makes
    QmFont* font = QmFontGetFont(1, 0);
    ASSERT_NE(font, nullptr);
    Surface surface(100, 40);
    Draw(surface, QmRect { 0, 0, 100, 40 }, font, u"Hello", 0, 0);
    QmRect ink {};
    EXPECT_FALSE(surface.Ink(ink));
    EXPECT_EQ(Width(font, u"Hello"), 0);
    QmFontGlyphCache_Init(u"JBenchmark2");
    Draw(surface, QmRect { 0, 0, 100, 40 }, QmFontGetFont(1, 0), u"Hello", 0, 0);
    EXPECT_FALSE(surface.Ink(ink));
}

INSTANTIATE_TEST_SUITE_P(Backends, QmFontTest,
    ::testing::Values(FontBackend::Bitmap, FontBackend::FreeType),
    [](const auto& info) { return info.param == FontBackend::Bitmap ? "Bitmap" : "FreeType"; });

} // namespace
