// The FreeType back end: DejaVu Sans, Sans Mono (fixed pitch, FF_MODERN, "Courier"...) and
// Serif (FF_ROMAN, "Times"...), in their bold and oblique files where installed, otherwise with
// FreeType's own emboldening and slant. Glyphs are hinted, anti-aliased, and advance by whole
// pixels, so that what is measured is what is drawn.
#include "platform/gdi/Fonts.h"

#include "platform/win/Debug.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Utf.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace platform::gdi {
namespace {

// Builds a FontFace from a LOGFONTW with FreeType. MakeFreeTypeFace gets the shared library, picks
// a font file, opens it under the library's lock and passes the open face to a FreeTypeFace, which
// sizes it, works out the metrics once and owns it from then on. Glyphs are rendered when first
// asked for and cached by code point. Two locks are at work: the library's, for opening and
// closing faces, and one in each FreeTypeFace, for its cache and rendering.
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// One FreeType library per process, shared by every face; FreeType wants face creation and
// destruction serialised on it.
class FreeTypeLibrary {
public:
    FreeTypeLibrary() { m_ok = FT_Init_FreeType(&m_library) == 0; }
    ~FreeTypeLibrary()
    {
        // FT_Done_FreeType may only follow an FT_Init_FreeType that succeeded.
        if (m_ok)
            FT_Done_FreeType(m_library);
    }
    bool Ok() const { return m_ok; }
    FT_Library Get() const { return m_library; }
    std::mutex lock;

private:
    FT_Library m_library = nullptr;
    bool m_ok = false;
};

// The weak pointer lets FreeType shut down with its last face; the next request for a font starts
// it again.
struct SharedLibrary {
    std::mutex lock;
    std::weak_ptr<FreeTypeLibrary> library; // lives while some face holds it
};

std::shared_ptr<FreeTypeLibrary> Library()
{
    SharedLibrary& shared = platform::win::Module<SharedLibrary>();
    std::lock_guard guard(shared.lock);
    std::shared_ptr<FreeTypeLibrary> library = shared.library.lock();
    if (!library) {
        library = std::make_shared<FreeTypeLibrary>();
        shared.library = library;
    }
    // A library that failed to start is held by nobody else, so it dies on this return and the
    // next call tries again.
    return library->Ok() ? library : nullptr;
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    // The overload with an error code does not throw for a path it can't examine; such a path
    // counts as missing.
    return std::filesystem::exists(path, ec);
}

bool NameHas(const std::string& name, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (name.find(w) != std::string::npos)
            return true;
    return false;
}

struct FontFile {
    std::string path;
    bool synthesizeBold = false;
    bool synthesizeOblique = false;
};

FontFile ChooseFile(const LOGFONTW& lf)
{
    std::string name = ToUtf8(std::u16string_view(lf.lfFaceName));
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const int family = lf.lfPitchAndFamily & 0xF0, pitch = lf.lfPitchAndFamily & 3;
    std::string base = "DejaVuSans", obliqueWord = "Oblique";
    // Fixed pitch is tested first, so FF_ROMAN together with FIXED_PITCH still gets Sans Mono.
    if (family == FF_MODERN || pitch == FIXED_PITCH
        || NameHas(name, { "mono", "courier", "console" })) {
        base = "DejaVuSansMono";
    } else if (family == FF_ROMAN || NameHas(name, { "times", "serif", "roman" })) {
        base = "DejaVuSerif";
        obliqueWord = "Italic";
    }
    // Weights from FW_SEMIBOLD (600) up count as bold. "Times" at weight 700 in italic gives
    // DejaVuSerif-BoldItalic.ttf.
    const bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
    std::string style = bold && italic ? "-Bold" + obliqueWord
        : bold                         ? "-Bold"
        : italic                       ? "-" + obliqueWord
                                       : "";
    FontFile file { kFontDir + base + style + ".ttf" };
    if (FileExists(file.path))
        return file;
    // Fall back to what fonts-dejavu-core always has, and let FreeType make up the style.
    file.path = kFontDir + base + (bold ? "-Bold" : "") + ".ttf";
    file.synthesizeOblique = italic;
    // Without the base file too, plain Sans is the last resort. It has no bold strokes of its own,
    // so bold must now be synthesized as well; until here the "-Bold" file supplied it.
    if (!FileExists(file.path)) {
        file.path = kFontDir + std::string("DejaVuSans.ttf");
        file.synthesizeBold = bold;
    }
    return file;
}

class FreeTypeFace : public FontFace {
public:
    // Takes over `face`, which the destructor closes; the caller must not close it.
    FreeTypeFace(std::shared_ptr<FreeTypeLibrary> library, FT_Face face, const FontFile& file,
        const LOGFONTW& lf)
        : m_library(std::move(library))
        , m_face(face)
        , m_file(file)
    {
        const double unitsPerEm = face->units_per_EM;
        const double cellUnits = face->ascender - face->descender;
        const LONG asked = lf.lfHeight == 0 ? 16 : lf.lfHeight;
        // A negative height is the em size itself: -12 gives 12. A positive one is the cell height
        // and is scaled by em over cell: with 2048 units per em and a cell of 2384, a height of 16
        // gives 16 * 2048 / 2384 = 13.7, so 14. Zero was replaced by a cell of 16 above.
        const int em = asked < 0 ? int(-asked)
                                 : std::max(1, int(std::lround(asked * unitsPerEm / cellUnits)));
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(em));
        TEXTMETRICW& tm = m_metrics;
        // Sized metrics are in 1/64 pixel. The descender is negative below the baseline, hence the
        // minus sign on the next line.
        tm.tmAscent = LONG(std::ceil(face->size->metrics.ascender / 64.0));
        tm.tmDescent = LONG(std::ceil(-face->size->metrics.descender / 64.0));
        // The descent takes what the rounded ascent leaves: a cell of 16 with an ascent of 13 gets
        // 3.
        if (asked > 0) // a cell height is kept exactly
            tm.tmDescent = std::max<LONG>(0, asked - tm.tmAscent);
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - em);
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // The OS/2 table may be absent; half an em then serves as the average width.
        const double avgUnits = os2 ? os2->xAvgCharWidth : unitsPerEm / 2;
        tm.tmAveCharWidth = LONG(std::lround(avgUnits * em / unitsPerEm));
        tm.tmMaxCharWidth = LONG(std::lround(face->max_advance_width * em / unitsPerEm));
        tm.tmWeight = lf.lfWeight >= FW_SEMIBOLD ? FW_BOLD : FW_NORMAL;
        tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
        tm.tmFirstChar = 0x20;
        tm.tmLastChar = 0xFFFC;
        tm.tmDefaultChar = 0x20;
        tm.tmBreakChar = 0x20;
        tm.tmItalic = lf.lfItalic ? 1 : 0;
        tm.tmUnderlined = lf.lfUnderline;
        tm.tmStruckOut = lf.lfStrikeOut;
        const bool fixed = FT_IS_FIXED_WIDTH(face);
        // TMPF_FIXED_PITCH means the reverse of its name: the bit is set for a variable-pitch
        // font.
        tm.tmPitchAndFamily
            = BYTE((fixed ? FF_MODERN : FF_SWISS) | TMPF_TRUETYPE | (fixed ? 0 : TMPF_FIXED_PITCH));
        tm.tmCharSet = DEFAULT_CHARSET;
        const double scale = em / unitsPerEm;
        m_underlineThickness = std::max(1, int(std::lround(face->underline_thickness * scale)));
        // FreeType gives the centre of the underline, negative below the baseline, so half the
        // thickness comes off to reach its top row. Ascent 13, centre 2 below and thickness 2 give
        // 13 + 2 - 1 = 14.
        m_underlineTop = int(tm.tmAscent)
            + std::max(1, int(std::lround(-face->underline_position * scale)))
            - m_underlineThickness / 2;
    }

    ~FreeTypeFace() override
    {
        // The guard is released when the body ends, before m_library is dropped, so the mutex is
        // never destroyed while held and the face closes before its library.
        std::lock_guard lock(m_library->lock);
        FT_Done_Face(m_face);
    }

    const TEXTMETRICW& Metrics() const override { return m_metrics; }
    int UnderlineTop() const override { return m_underlineTop; }
    int UnderlineThickness() const override { return m_underlineThickness; }

    const Glyph& GlyphOf(char32_t codePoint) override
    {
        // Held while rendering too, because a face has a single glyph slot that each load
        // overwrites. The reference returned stays valid as long as the face, since map entries
        // don't move and nothing erases them.
        std::lock_guard lock(m_lock);
        auto found = m_glyphs.find(codePoint);
        if (found != m_glyphs.end())
            return found->second;
        return m_glyphs.emplace(codePoint, Render(codePoint)).first->second;
    }

private:
    Glyph Render(char32_t codePoint)
    {
        Glyph g;
        // Index 0, for a character the font lacks, is loaded like any other and gives the box
        // glyph.
        FT_UInt index = FT_Get_Char_Index(m_face, codePoint);
        if (FT_Load_Glyph(m_face, index, FT_LOAD_TARGET_LIGHT) != 0)
            return g;
        FT_GlyphSlot slot = m_face->glyph;
        // Both effects change the outline, so they must come before FT_Render_Glyph; the advance
        // is read after them to include the emboldening.
        if (m_file.synthesizeBold)
            FT_GlyphSlot_Embolden(slot);
        if (m_file.synthesizeOblique)
            FT_GlyphSlot_Oblique(slot);
        // Rounds 1/64 pixels to the nearest whole one: 480 (7.5 pixels) becomes 512 >> 6 = 8.
        g.advance = int((slot->advance.x + 32) >> 6);
        // On failure the glyph keeps its advance but has no ink, so the text after it stays in
        // place.
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return g;
        const FT_Bitmap& bitmap = slot->bitmap;
        g.left = slot->bitmap_left;
        // bitmap_top counts up from the baseline, Glyph::top down from the cell's top: ascent 13
        // and bitmap_top 10 give row 3.
        g.top = int(m_metrics.tmAscent) - slot->bitmap_top;
        g.width = int(bitmap.width);
        g.height = int(bitmap.rows);
        g.coverage.resize(std::size_t(g.width) * std::size_t(g.height));
        for (int y = 0; y < g.height; ++y) {
            // Rows are copied one by one because the pitch may exceed the width, while `coverage`
            // has no padding.
            const unsigned char* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
            std::copy(row, row + g.width, g.coverage.begin() + std::ptrdiff_t(y) * g.width);
        }
        return g;
    }

    std::shared_ptr<FreeTypeLibrary> m_library;
    FT_Face m_face;
    FontFile m_file;
    TEXTMETRICW m_metrics {};
    int m_underlineTop = 0;
    int m_underlineThickness = 1;
    std::mutex m_lock;
    std::map<char32_t, Glyph> m_glyphs;
};

} // namespace

std::shared_ptr<FontFace> MakeFreeTypeFace(const LOGFONTW& logFont)
{
    std::shared_ptr<FreeTypeLibrary> library = Library();
    if (!library)
        return nullptr;
    FontFile file = ChooseFile(logFont);
    FT_Face face = nullptr;
    {
        // The block releases the lock before `library` is moved into the new face.
        std::lock_guard lock(library->lock);
        if (FT_New_Face(library->Get(), file.path.c_str(), 0, &face) != 0) {
            OutputDebugStringW(u"GDI: the DejaVu fonts are missing; text uses the bitmap font\n");
            return nullptr;
        }
    }
    return std::make_shared<FreeTypeFace>(std::move(library), face, file, logFont);
}

} // namespace platform::gdi
