// The bitmap font as a FontFace: the size nearest below the asked height, bold made by doubling
// each stroke one pixel to the right, italic by slanting rows (a pixel per four rows above the
// baseline), as the same pixels on every machine.
#include "platform/gdi/BitmapFont.h"
#include "platform/gdi/Fonts.h"

#include <map>
#include <mutex>

namespace platform::gdi {
namespace {

// Serves glyphs and metrics from the built-in bitmap tables. PickSize keeps the last size that
// fits the asked height, so the table has to run from small to large, and falls back to the first.
// A BitmapFace takes its size and metrics once, when constructed; GlyphOf then makes each glyph on
// first request, unpacking bits into coverage bytes of 0 or 255 and applying bold and slant, and
// keeps it under a lock for later calls.
const BitmapFontSize& PickSize(LONG height)
{
    const BitmapFontSize* best = &kBitmapFontSizes[0];
    for (int i = 0; i < kBitmapFontSizeCount; ++i) {
        const BitmapFontSize& s = kBitmapFontSizes[i];
        // A positive height means the whole cell, ascent plus descent, and a negative one the em
        // size: -12 looks for an em of at most 12 pixels. 0 stands for an em of 13.
        int measure = height > 0 ? s.ascent + s.descent : s.emPixels;
        int wanted = height > 0 ? int(height) : height < 0 ? -int(height) : 13;
        if (measure <= wanted)
            best = &s;
    }
    return *best;
}

class BitmapFace : public FontFace {
public:
    explicit BitmapFace(const LOGFONTW& lf)
        : m_size(PickSize(lf.lfHeight))
        , m_bold(lf.lfWeight >= FW_SEMIBOLD)
        , m_italic(lf.lfItalic != 0)
    {
        TEXTMETRICW& tm = m_metrics;
        tm.tmAscent = m_size.ascent;
        tm.tmDescent = m_size.descent;
        tm.tmHeight = m_size.ascent + m_size.descent;
        // The part of the cell beyond the em: an ascent of 11 and a descent of 3 with an em of 12
        // give 2.
        tm.tmInternalLeading = tm.tmHeight - m_size.emPixels;
        // The extra pixel matches the one Embolden adds to each advance, so widths taken from the
        // metrics agree with the glyphs. Italic adds none, as Slant leaves the advance alone.
        tm.tmAveCharWidth = m_size.advance + (m_bold ? 1 : 0);
        tm.tmMaxCharWidth = tm.tmAveCharWidth;
        tm.tmWeight = m_bold ? FW_BOLD : FW_NORMAL;
        tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
        tm.tmFirstChar = 0x20;
        tm.tmLastChar = 0xFF;
        tm.tmDefaultChar = u'?';
        tm.tmBreakChar = u' ';
        tm.tmItalic = BYTE(m_italic);
        tm.tmUnderlined = lf.lfUnderline;
        tm.tmStruckOut = lf.lfStrikeOut;
        tm.tmPitchAndFamily = FF_MODERN; // fixed pitch: TMPF_FIXED_PITCH clear
        tm.tmCharSet = ANSI_CHARSET;
    }

    const TEXTMETRICW& Metrics() const override { return m_metrics; }
    int UnderlineTop() const override { return m_size.ascent + 1; }
    int UnderlineThickness() const override { return 1; }

    const Glyph& GlyphOf(char32_t codePoint) override
    {
        // Covers lookup and insertion, so two threads cannot change the map at once. The returned
        // reference is used after the lock is gone, which works because entries are neither
        // changed nor erased.
        std::lock_guard lock(m_lock);
        auto found = m_glyphs.find(codePoint);
        if (found != m_glyphs.end())
            return found->second;
        return m_glyphs.emplace(codePoint, Make(codePoint)).first->second;
    }

private:
    // Binary search for the first entry not below code; the table has to be sorted by code.
    const BitmapGlyph* Find(char32_t code) const
    {
        std::size_t lo = 0, hi = m_size.glyphCount;
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            if (m_size.glyphs[mid].code < code)
                lo = mid + 1;
            else
                hi = mid;
        }
        // lo equals glyphCount when code lies above every entry, so that is tested before the
        // entry is read.
        return lo < m_size.glyphCount && m_size.glyphs[lo].code == code ? &m_size.glyphs[lo]
                                                                        : nullptr;
    }

    Glyph Make(char32_t code) const
    {
        Glyph g;
        g.advance = m_size.advance;
        if (const BitmapGlyph* source = Find(code)) {
            g.left = source->left;
            g.top = source->top;
            g.width = source->width;
            g.height = source->height;
            g.coverage.assign(std::size_t(g.width * g.height), 0);
            // Each row starts on a new byte: a width of 10 takes 2. The leftmost pixel is the high
            // bit, so x = 9 is mask 0x40 of the second byte.
            const int rowBytes = (source->width + 7) / 8;
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x)
                    if (m_size.bits[source->offset + std::size_t(y * rowBytes + x / 8)]
                        & (0x80 >> (x % 8)))
                        g.coverage[std::size_t(y * g.width + x)] = 255;
        } else {
            // A character the font lacks: a box, as the handset shows one.
            g.left = 1;
            // The box stands on the baseline: with an ascent of 9 and an em of 10 it is 7 high and
            // starts at row 2.
            g.top = m_size.ascent - m_size.emPixels * 7 / 10;
            g.width = std::max(m_size.advance - 2, 2);
            g.height = m_size.emPixels * 7 / 10;
            g.coverage.assign(std::size_t(g.width * g.height), 0);
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x)
                    if (y == 0 || y == g.height - 1 || x == 0 || x == g.width - 1)
                        g.coverage[std::size_t(y * g.width + x)] = 255;
        }
        if (m_bold)
            Embolden(g);
        if (m_italic)
            Slant(g);
        return g;
    }

    static void Embolden(Glyph& g)
    {
        if (g.width == 0)
            return;
        // Reads from g and writes to a copy, so a pixel just added is not doubled again. The added
        // column takes the right half of the last one: at width 5, x = 4 sets columns 4 and 5.
        Glyph bold = g;
        bold.width = g.width + 1;
        bold.advance = g.advance + 1;
        bold.coverage.assign(std::size_t(bold.width * g.height), 0);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.coverage[std::size_t(y * g.width + x)]) {
                    bold.coverage[std::size_t(y * bold.width + x)] = 255;
                    bold.coverage[std::size_t(y * bold.width + x + 1)] = 255;
                }
        g = std::move(bold);
    }

    void Slant(Glyph& g) const
    {
        // Rows above the baseline move right by a quarter of their distance to it. With an ascent
        // of 12 and a top of 2, row 0 moves 10 / 4 = 2, row 4 moves 1 and row 7 stays; rows below
        // the baseline are held at 0.
        auto shift = [&](int row) { return std::max(0, m_size.ascent - (g.top + row)) / 4; };
        // The top row moves furthest, so its shift is also the width to add.
        const int extra = shift(0);
        if (g.width == 0 || extra == 0)
            return;
        Glyph slanted = g;
        slanted.width = g.width + extra;
        slanted.coverage.assign(std::size_t(slanted.width * g.height), 0);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                slanted.coverage[std::size_t(y * slanted.width + x + shift(y))]
                    = g.coverage[std::size_t(y * g.width + x)];
        g = std::move(slanted);
    }

    const BitmapFontSize& m_size;
    bool m_bold;
    bool m_italic;
    TEXTMETRICW m_metrics {};
    std::mutex m_lock;
    std::map<char32_t, Glyph> m_glyphs; // nodes stay put, so references handed out stay valid
};

} // namespace

std::shared_ptr<FontFace> MakeBitmapFace(const LOGFONTW& logFont)
{
    return std::make_shared<BitmapFace>(logFont);
}

} // namespace platform::gdi
