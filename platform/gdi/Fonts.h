// Font faces behind HFONT: a FreeType face over the DejaVu fonts, anti-aliased, for people; or
// the built-in bitmap font, whose pixels are the same on every machine, for tests. The back end
// is the setting MIVREL_FONT ("bitmap" or "freetype"; FreeType when unset), read when a font is
// first used, or what a test chose with SetFontBackendForTests. Both measure a run with the same
// integer advances they draw it with, so a measured width is the width drawn.
#pragma once

#include "platform/gdi/FontTypes.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform::gdi {

class FontObject;

// One character's ink: coverage 0-255, `width` x `height`, placed `left` pixels right of the
// pen position and `top` rows below the top of the character cell.
struct Glyph {
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<BYTE> coverage;
};

// A face at one size and style. Any thread may use it; glyphs are made on first use and kept.
class FontFace {
public:
    virtual ~FontFace() = default;
    virtual const TEXTMETRICW& Metrics() const = 0;
    // The glyph of a code point; a character the face lacks gets the face's box glyph.
    virtual const Glyph& GlyphOf(char32_t codePoint) = 0;
    // Rows from the top of the cell to the underline, and its thickness.
    virtual int UnderlineTop() const = 0;
    virtual int UnderlineThickness() const = 0;
};

enum class FontBackend { FreeType, Bitmap };

// Tests: override the setting (nullopt: back to the setting).
void SetFontBackendForTests(std::optional<FontBackend> backend);
FontBackend ConfiguredFontBackend();

std::shared_ptr<FontFace> MakeBitmapFace(const LOGFONTW& logFont);
// Null when FreeType or the DejaVu fonts are missing (the caller falls back to the bitmap font).
std::shared_ptr<FontFace> MakeFreeTypeFace(const LOGFONTW& logFont);

// The face of a font, made on first use with the back end configured then.
std::shared_ptr<FontFace> FaceOf(FontObject& font);

// The LOGFONTW of the stock system font.
LOGFONTW SystemLogFont();

} // namespace platform::gdi
