// The font table, the font and blend DIBs, measuring and text drawing. GDI draws text into
// DIB sections; the blend road copies the target's own pixels in first so that the font's
// smoothing meets the real background, and copies the area back.
#include "graphics/QmFont.h"

#include "graphics/QmOffScreen.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/ModuleState.h"
#include "utils/SoftwareReg.h"
#include "vmservices/mvLog.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Builds a table of GDI fonts by face, style and size, measures UTF-16 runs with them and draws
// text into RGB565 surfaces. One FontEnv per module holds the table, two DIBs and the scratch
// text, so calls share and overwrite these. KJFimplFont_Init comes first, since
// KJFimplAlphaBlend_Init sizes its DIB from the metrics gathered there. A run is cleaned of
// control characters, measured, cut to the clip, drawn by GDI into a DIB and then moved to the
// target as a mask or as blended pixels. For one family of MIDlet names a glyph cache is built
// through the same drawing code, and KJF_DrawString then paints from its masks.
struct QmGlyph {
    QmOffScreen mask;
};

namespace {

constexpr int32_t kGlyphCount = 128;
// Eight styles times three sizes of a single face.
constexpr int32_t kCachedFonts = 24;
const char16_t* const kFaceNames[3] = { u"System", u"Arial", u"Times New Roman" };
const char16_t* const kSizeSettings[3] = { u"VM_Font_Size0", u"VM_Font_Size1", u"VM_Font_Size2" };
constexpr int32_t kDefaultHeights[3] = { 20, 24, 28 };

// A DIB section selected into its own memory DC; bits stay null when GDI could not make it.
struct DibDc {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    uint16_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0; // in pixels

    // The old bitmap goes back into the DC first, because GDI objects should not be deleted while
    // selected. Each handle is tested, so this also cleans up a half-made DIB, and the reset makes
    // a second call harmless.
    void Release()
    {
        if (dc && oldBitmap)
            SelectObject(dc, oldBitmap);
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
        *this = DibDc {};
    }
};

struct FontEnv {
    bool built = false;
    QmFont fonts[kQmFontCount] {};
    DibDc fontDib;
    DibDc blendDib;
    // The largest average character width of the fonts, not the width of their widest glyph.
    int32_t widestChar = 0;
    int32_t tallestFont = 0;
    // Characters of widestChar that the blend DIB is sized for. KJF_DrawChars logs longer runs but
    // does not cut them to this.
    int32_t longestRun = 256;
    // Scratch text of KJF_DrawChars, which caps its count at kQmFontMaxChars before writing here.
    std::vector<char16_t> work = std::vector<char16_t>(2 * kQmFontMaxChars);
    bool glyphCache = false;
    // Ordered size * 8 + style, unlike fonts, where a face's block is ordered style * 3 + size.
    // The entries point into fonts and own only the glyphs hung on them.
    QmFont* cached[kCachedFonts] {};
    QmFont* defaultFont = nullptr;
};

FontEnv& Env() { return platform::win::Module<FontEnv>(); }

// The glyph cache goes first: it finds its masks through the glyphs pointers of the table entries,
// and KJFimplFont_Fin wipes those entries.
void ResetFonts()
{
    QmFontGlyphCache_Fin();
    KJFimplAlphaBlend_Fin();
    KJFimplFont_Fin();
    finalize_qm_font();
}
MIVREL_TEST_RESET(Graphics, ResetFonts);

// 16-bit DIB of width x height, top-down. With masks it is RGB565, else 5-5-5 with a grey table.
DibDc MakeDib(int32_t width, int32_t height, bool rgb565)
{
    DibDc out;
    if (width <= 0 || height <= 0)
        return out;
    // BITMAPINFO declares a single colour entry, so the header gets room for 256 behind it. The
    // three RGB565 masks use the start of the same space.
    std::vector<uint8_t> storage(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    // A negative height makes row 0 the top row, which the row arithmetic of the drawing code
    // relies on.
    info->bmiHeader.biHeight = -height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 16;
    if (rgb565) {
        info->bmiHeader.biCompression = BI_BITFIELDS;
        const DWORD masks[3] = { 0xF800, 0x07E0, 0x001F };
        std::memcpy(info->bmiColors, masks, sizeof(masks));
    } else {
        // BI_RGB at 16 bits stores 5-5-5 pixels directly, so the table is no palette for them.
        // PaintMask asks only whether a pixel is zero, so the layout does not matter to it.
        info->bmiHeader.biCompression = BI_RGB;
        info->bmiHeader.biClrUsed = 256;
        for (int i = 0; i < 256; ++i) {
            auto grey = static_cast<BYTE>(i);
            info->bmiColors[i] = RGBQUAD { grey, grey, grey, 0 };
        }
    }
    HDC screen = GetDC(nullptr);
    void* bits = nullptr;
    out.bitmap = CreateDIBSection(screen, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    out.dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    // On failure the caller gets an empty DibDc with null bits and dc, which the users of both
    // DIBs test for.
    if (!out.bitmap || !out.dc || !bits) {
        mvLog_error("font DIB %dx%d could not be made\n", width, height);
        out.Release();
        return out;
    }
    out.oldBitmap = SelectObject(out.dc, out.bitmap);
    out.bits = static_cast<uint16_t*>(bits);
    out.width = width;
    out.height = height;
    // A width of 5 gives a stride of 6, and 240 stays 240.
    out.stride = (width + 1) & ~1; // rows are whole 32-bit words
    return out;
}

// The run's extent and fit count on the font DC, with the italic overhang of its last
// character added to the width.
struct Extent {
    int32_t width = 0;
    int32_t height = 0;
};

// Style bit 2 is italic; other fonts get 0. The font must already be selected into dc. The size of
// the C width counts whatever its sign: -3 and 3 both add 3. Fonts for which GDI has no ABC widths
// get 0.
int32_t Overhang(HDC dc, const QmFont* font, char16_t last)
{
    if (!(font->style & 2))
        return 0;
    ABC abc {};
    if (!GetCharABCWidths(dc, last, last, &abc))
        return 0;
    return abc.abcC < 0 ? -abc.abcC : abc.abcC;
}

// Leaves the font selected in the font DC for the measuring calls that follow. It is not put back
// here, so KJFimplFont_Fin has to deselect it before deleting the handles.
bool SelectFont(const QmFont* font, HDC& dc)
{
    FontEnv& env = Env();
    if (!font || !font->handle || !env.fontDib.dc)
        return false;
    dc = env.fontDib.dc;
    SelectObject(dc, font->handle);
    return true;
}

// Gives a zero extent for empty input, an unusable font or a GDI failure, which KJF_DrawChars
// takes as nothing to draw.
Extent MeasureGdi(const QmFont* font, const char16_t* characters, int32_t count)
{
    Extent out;
    HDC dc = nullptr;
    if (!characters || count <= 0 || !SelectFont(font, dc))
        return out;
    SIZE size {};
    // With a null fit pointer the extent limit of 0 is ignored, and the whole run is measured.
    if (!GetTextExtentExPointW(
            dc, reinterpret_cast<LPCWSTR>(characters), count, 0, nullptr, nullptr, &size))
        return out;
    out.width = size.cx + Overhang(dc, font, characters[count - 1]);
    out.height = size.cy;
    return out;
}

// Needs font->glyphs set and c below kGlyphCount; the callers check both.
int32_t GlyphWidth(const QmFont* font, char16_t c) { return font->glyphs[c].mask.width; }

// Every non-zero mask pixel inside the target and the clip becomes the colour.
void PaintMask(QmOffScreen* target, const GfxClip& clip, const uint16_t* mask, int32_t maskStride,
    int32_t maskWidth, int32_t maskHeight, int32_t x, int32_t y, uint16_t colour)
{
    // Starting no further left than x keeps col - x from going negative. With x = -3 and a clip
    // from 0, painting starts at mask column 3.
    const int32_t left = std::max(clip.left, x);
    const int32_t top = std::max(clip.top, y);
    // Summed in 64 bits, because x + maskWidth can pass the largest int when x comes from a
    // MIDlet.
    const int32_t right
        = static_cast<int32_t>(std::min<int64_t>(clip.right, int64_t(x) + maskWidth));
    const int32_t bottom
        = static_cast<int32_t>(std::min<int64_t>(clip.bottom, int64_t(y) + maskHeight));
    for (int32_t row = top; row < bottom; ++row) {
        const uint16_t* from = mask + size_t(row - y) * maskStride;
        uint16_t* to = target->pixels + size_t(row) * target->width;
        for (int32_t col = left; col < right; ++col)
            if (from[col - x])
                to[col] = colour;
    }
}

} // namespace

// ---- Table

void KJFimplFont_Init(int32_t screenWidth, int32_t screenHeight)
{
    FontEnv& env = Env();
    if (env.built)
        return;
    int32_t heights[3];
    for (int i = 0; i < 3; ++i) {
        // A setting that reads as 0 takes the default height.
        DWORD value = ReadSettingDword(kSizeSettings[i]);
        heights[i] = value ? static_cast<int32_t>(value) : kDefaultHeights[i];
    }
    // Made before the loop, which selects each font into this DC to read its metrics.
    env.fontDib = MakeDib(screenWidth, screenHeight, false);
    env.widestChar = 0;
    env.tallestFont = 0;
    for (int32_t face = 0; face < 3; ++face)
        for (int32_t style = 0; style < 8; ++style)
            for (int32_t size = 0; size < 3; ++size) {
                // Face 1, style 3, size 2 is entry 24 + 9 + 2 = 35. QmFontGetFont computes the
                // same index.
                QmFont& font = env.fonts[face * 24 + style * 3 + size];
                font = QmFont {};
                font.index = face * 24 + style * 3 + size;
                font.face = face;
                font.style = style;
                font.sizeIndex = size;
                LOGFONTW logFont {};
                // A positive lfHeight asks GDI for a cell height, internal leading included.
                logFont.lfHeight = heights[size];
                logFont.lfWeight = (style & 1) ? 700 : 400;
                logFont.lfItalic = (style & 2) ? 1 : 0;
                logFont.lfUnderline = (style & 4) ? 1 : 0;
                logFont.lfPitchAndFamily = face == 1 ? FF_MODERN : 0;
                // Copied without its terminator; the zeroed LOGFONTW supplies it.
                std::char_traits<char16_t>::copy(reinterpret_cast<char16_t*>(logFont.lfFaceName),
                    kFaceNames[face], std::char_traits<char16_t>::length(kFaceNames[face]));
                font.handle = CreateFontIndirectW(&logFont);
                // The entry stays in the table with a null handle and zero metrics. SelectFont
                // refuses it, so its text measures as zero and is not drawn.
                if (!font.handle) {
                    mvLog_error("font %d could not be made\n", font.index);
                    continue;
                }
                TEXTMETRICW metrics {};
                if (!env.fontDib.dc) {
                    continue;
                }
                SelectObject(env.fontDib.dc, font.handle);
                if (!GetTextMetricsW(env.fontDib.dc, &metrics))
                    continue;
                font.externalLeading = metrics.tmExternalLeading;
                font.ascent = metrics.tmAscent;
                font.descent = metrics.tmDescent;
                font.height = metrics.tmHeight;
                env.widestChar = std::max<int32_t>(env.widestChar, metrics.tmAveCharWidth);
                env.tallestFont = std::max<int32_t>(
                    env.tallestFont, metrics.tmHeight + metrics.tmInternalLeading);
            }
    env.built = true;
}

void KJFimplFont_Fin()
{
    FontEnv& env = Env();
    // The last measured font may still be selected here, so a stock font replaces it before the
    // handles are deleted.
    if (env.fontDib.dc)
        SelectObject(env.fontDib.dc, GetStockObject(SYSTEM_FONT));
    env.fontDib.Release();
    for (QmFont& font : env.fonts) {
        if (font.handle)
            DeleteObject(font.handle);
        font = QmFont {};
    }
    env.built = false;
}

void KJFimplAlphaBlend_Init(int32_t screenWidth, int32_t screenHeight)
{
    FontEnv& env = Env();
    if (env.blendDib.dc)
        return;
    int32_t height = env.tallestFont + 5;
    // Without metrics the height is estimated by reading the large size as points: 28 at 96 dpi
    // gives 28 * 96 / 72 = 37.
    if (env.tallestFont <= 0) {
        DWORD large = ReadSettingDword(u"VM_Font_Size2");
        HDC screen = GetDC(nullptr);
        height = static_cast<int32_t>((large ? large : kDefaultHeights[2])
            * static_cast<DWORD>(GetDeviceCaps(screen, LOGPIXELSY)) / 72);
        ReleaseDC(nullptr, screen);
        mvLog_warning("WARNING!! nMaxFontHeight = %d\n", height);
    }
    env.longestRun = 256;
    // Limits longestRun characters of widestChar to 0x40000 bytes at two bytes a pixel. With
    // widestChar 14 and height 38 that is 262144 / 1064 = 246 characters, or 3444 pixels. A zero
    // widestChar keeps 256 and avoids the division.
    if (env.widestChar > 0)
        env.longestRun = 0x40000 / (env.widestChar * height * 2);
    // At least the longer screen side, so the visible part of a line fits whichever way the screen
    // is turned.
    int32_t width = std::max({ screenWidth, screenHeight, env.longestRun * env.widestChar });
    width &= ~1;
    env.blendDib = MakeDib(width, height, true);
}

void KJFimplAlphaBlend_Fin() { Env().blendDib.Release(); }

void initialize_qm_font() { Env().defaultFont = QmFontGetDefaultFont(0); }
void finalize_qm_font() { Env().defaultFont = nullptr; }

QmFont* QmFontGetDefaultFont(int32_t)
{
    FontEnv& env = Env();
    if (env.defaultFont)
        return env.defaultFont;
    // Before the table is built there is no default font, and callers get null.
    return env.built ? &env.fonts[0] : nullptr;
}

// The ids are one above the table's sizeIndex, hence the sizeId - 1 in QmFontGetFont.
void QmFontGetSizeIds(int32_t* small, int32_t* medium, int32_t* large)
{
    if (small)
        *small = 1;
    if (medium)
        *medium = 2;
    if (large)
        *large = 3;
}

QmFont* QmFontGetFont(int32_t sizeId, int32_t faceAndStyle)
{
    FontEnv& env = Env();
    const int32_t style = faceAndStyle & 0x0F;
    // While the cache is on, the requested face is ignored, so every font handed out has glyph
    // masks.
    if (env.glyphCache) {
        // Every cached font is of the system face
        if (sizeId < 1 || sizeId > 3 || style > 7)
            return env.cached[0] ? env.cached[0] : QmFontGetDefaultFont(0);
        // Size id 3 with style 1 is slot 2 * 8 + 1 = 17, which holds table entry 1 * 3 + 2 = 5.
        return env.cached[(sizeId - 1) * 8 + style];
    }
    // 65 splits into style 1 and upper nibble 4, which is face 2. An odd nibble, such as that of
    // 16, or a face past 2 falls back to the default font.
    const int32_t face = ((faceAndStyle >> 4) & 0x0F) / 2; // the MIDP constant over 32
    const bool known = ((faceAndStyle >> 4) & 0x0F) % 2 == 0 && face < 3;
    if (!env.built || sizeId < 1 || sizeId > 3 || style > 7 || !known)
        return QmFontGetDefaultFont(0);
    return &env.fonts[face * 24 + style * 3 + sizeId - 1];
}

int32_t QmFontGetFaceStyle(const QmFont* font) { return font ? font->face * 32 | font->style : 0; }
int32_t QmFontGetAscent(const QmFont* font) { return font ? font->ascent : 0; }
int32_t QmFontGetDescent(const QmFont* font) { return font ? font->descent : 0; }
int32_t QmFontGetHeight(const QmFont* font) { return font ? font->height : 0; }

// ---- Measuring

int32_t QmFontCharWidth(QmFont* font, char16_t character)
{
    return QmFontCharsWidth(font, &character, 1);
}

int32_t QmFontCharsWidth(QmFont* font, const char16_t* characters, int32_t count)
{
    if (!font || !characters || count <= 0)
        return 0;
    if (!font->glyphs)
        return MeasureGdi(font, characters, count).width;
    // Each mask width already contains that character's italic overhang, so here it is added per
    // character and not once per run. KJF_DrawString moves its pen by the same widths, so measured
    // and drawn text agree.
    int32_t width = 0;
    for (int32_t i = 0; i < count; ++i)
        width += characters[i] < kGlyphCount ? GlyphWidth(font, characters[i])
                                             : MeasureGdi(font, &characters[i], 1).width;
    return width;
}

int32_t QmFontCountCharsInWidth(
    QmFont* font, const char16_t* characters, int32_t count, int32_t width)
{
    if (!font || !characters || count <= 0)
        return 0;
    if (font->glyphs) {
        // Widths 8, 8, 8 in a room of 20 sum to 8, 16, 24: the third passes the limit and 2 is
        // returned.
        int32_t sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            sum += characters[i] < kGlyphCount ? GlyphWidth(font, characters[i])
                                               : MeasureGdi(font, &characters[i], 1).width;
            if (sum > width)
                return i;
        }
        return count;
    }
    HDC dc = nullptr;
    if (!SelectFont(font, dc))
        return 0;
    // Room is kept for the overhang of the run's last character, even if fewer characters turn out
    // to fit.
    const int32_t room = width - Overhang(dc, font, characters[count - 1]);
    if (room <= 0)
        return 0;
    INT fit = 0;
    SIZE size {};
    if (!GetTextExtentExPointW(
            dc, reinterpret_cast<LPCWSTR>(characters), count, room, &fit, nullptr, &size))
        return 0;
    return fit;
}

// ---- Drawing

int32_t KJF_DrawChars(QmOffScreen* target, const QmRect* clip, QmFont* font,
    const char16_t* characters, int32_t count, int32_t x, int32_t y, uint16_t colour)
{
    FontEnv& env = Env();
    GfxClip area {};
    const int32_t resolved = gfxResolveTarget(target, clip, area);
    if (resolved <= 0)
        return resolved;
    if (!characters || count <= 0)
        return 0;
    if (count > env.longestRun)
        mvLog_error("nTextLen > nStringMaxLen (%d)\n", env.longestRun);
    // Must precede the copy below, since it keeps the writes inside the scratch buffer.
    count = std::min(count, kQmFontMaxChars);
    // Control characters show as spaces; the caller's text is left alone
    char16_t* text = env.work.data();
    for (int32_t i = 0; i < count; ++i)
        text[i] = characters[i] < 32 ? u' ' : characters[i];
    // Measuring uses the font DC on both roads, so blended text needs the font DIB too.
    const Extent box = MeasureGdi(font, text, count);
    if (box.width <= 0 || box.height <= 0)
        return 0;
    area.left = std::max(area.left, x);
    area.top = std::max(area.top, y);
    area.right = static_cast<int32_t>(std::min<int64_t>(area.right, int64_t(x) + box.width));
    area.bottom = static_cast<int32_t>(std::min<int64_t>(area.bottom, int64_t(y) + box.height));

    // Only a null alpha pointer takes the mask road, as the glyph masks have. An opaque surface
    // carries QM_NO_ALPHA_PLANE, which is not null, and so is blended.
    const bool mask = target->alpha == nullptr;
    DibDc& dib = mask ? env.fontDib : env.blendDib;
    // A DIB GDI could not make leaves the text undrawn
    if (!dib.bits || !font || !font->handle)
        return 0;
    // The DIB holds only the visible part: its origin is the area's top left, however far
    // right of the text's origin that lies
    area.right
        = static_cast<int32_t>(std::min<int64_t>(area.right, int64_t(area.left) + dib.width));
    area.bottom
        = static_cast<int32_t>(std::min<int64_t>(area.bottom, int64_t(area.top) + dib.height));
    if (area.left >= area.right || area.top >= area.bottom)
        return 0;
    const RECT inDib { 0, 0, area.right - area.left, area.bottom - area.top };
    HGDIOBJ old = SelectObject(dib.dc, font->handle);
    if (mask) {
        // The DIB still holds the previous text, and any leftover non-zero pixel would be painted
        // as part of this one.
        FillRect(dib.dc, &inDib, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SetBkColor(dib.dc, RGB(0, 0, 0));
        SetTextColor(dib.dc, RGB(255, 255, 255));
    } else {
        for (int32_t row = area.top; row < area.bottom; ++row)
            std::memcpy(dib.bits + size_t(row - area.top) * dib.stride,
                target->pixels + size_t(row) * target->width + area.left,
                size_t(area.right - area.left) * 2);
        // Widens RGB565 to 8 bits a channel with the low bits zero: 0xF81F becomes 248, 0, 248.
        SetTextColor(
            dib.dc, RGB((colour >> 11) << 3, ((colour >> 5) & 0x3F) << 2, (colour & 0x1F) << 3));
    }
    // Keeps GDI from filling the character cells, which would cover the copied background.
    SetBkMode(dib.dc, TRANSPARENT);
    SetTextAlign(dib.dc, TA_LEFT);
    // Both offsets are within the text's box (at most 1,024 characters), so they fit
    if (!ExtTextOutW(dib.dc, x - area.left, y - area.top, ETO_CLIPPED, &inDib,
            reinterpret_cast<LPCWSTR>(text), static_cast<UINT>(count), nullptr))
        mvLog_error("ExtTextOutW FAILED with error code = %d\n", static_cast<int>(GetLastError()));
    // KJFimplFont_Fin deselects fonts from the font DC only, so the blend DC must not keep a table
    // font after the call.
    if (old)
        SelectObject(dib.dc, old);
    if (mask) {
        PaintMask(
            target, area, dib.bits, dib.stride, dib.width, dib.height, area.left, area.top, colour);
    } else {
        for (int32_t row = area.top; row < area.bottom; ++row)
            std::memcpy(target->pixels + size_t(row) * target->width + area.left,
                dib.bits + size_t(row - area.top) * dib.stride, size_t(area.right - area.left) * 2);
    }
    return 0;
}

int32_t KJF_DrawString(QmOffScreen* target, const QmRect* clip, QmFont* font,
    const char16_t* characters, int32_t count, int32_t x, int32_t y, uint16_t colour)
{
    // A null clip draws nothing here, whereas KJF_DrawChars takes it as the whole target.
    if (!clip)
        return 0;
    if (!font || !font->glyphs)
        return KJF_DrawChars(target, clip, font, characters, count, x, y, colour);
    GfxClip area {};
    const int32_t resolved = gfxResolveTarget(target, clip, area);
    if (resolved <= 0 || !characters)
        return resolved;
    // The pen may run past the largest int; nothing right of the clip shows
    int64_t pen = x;
    for (int32_t i = 0; i < count && pen < area.right; ++i) {
        const char16_t c = characters[i];
        // The loop condition keeps pen below area.right, so the cast cannot overflow.
        const auto at = static_cast<int32_t>(pen);
        if (c < kGlyphCount) {
            const QmOffScreen& glyph = font->glyphs[c].mask;
            // Glyphs of zero width have no pixels to read.
            if (glyph.width > 0)
                PaintMask(target, area, glyph.pixels, glyph.width, glyph.width, glyph.height, at, y,
                    colour);
            pen += glyph.width;
        } else {
            // Characters from 128 up have no mask and go through GDI one at a time, with the
            // original clip.
            KJF_DrawChars(target, clip, font, &c, 1, at, y, colour);
            pen += MeasureGdi(font, &c, 1).width;
        }
    }
    return 0;
}

// ---- Benchmark glyph cache

void QmFontGlyphCache_Init(const char16_t* midletName)
{
    FontEnv& env = Env();
    // Frees an earlier cache first, so a repeated call does not leak it; a name that does not
    // match leaves the cache off.
    QmFontGlyphCache_Fin();
    const char16_t* prefix = u"jbenchmark";
    bool match = midletName != nullptr;
    // Compares ten letters, ignoring ASCII case, so any name starting with them matches. The first
    // mismatch ends the loop, so a shorter name is not read past its terminator.
    for (int i = 0; match && i < 10; ++i) {
        char16_t c = midletName[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        match = c == prefix[i];
    }
    if (!match || !env.built)
        return;
    for (int32_t size = 0; size < 3; ++size)
        for (int32_t style = 0; style < 8; ++style) {
            // Face 0 fills the first 24 entries, so the index has no face term.
            QmFont* font = &env.fonts[style * 3 + size];
            auto* glyphs = new QmGlyph[kGlyphCount] {};
            for (char16_t c = 32; c < 127; ++c) {
                QmOffScreen& mask = glyphs[c].mask;
                mask.width = MeasureGdi(font, &c, 1).width;
                mask.height = font->height;
                mask.alphaKind = 1;
                mask.alpha = nullptr;
                // Pixels stay null, which both KJF_DrawString and the delete[] in
                // QmFontGlyphCache_Fin accept.
                if (mask.width <= 0 || mask.height <= 0) {
                    mask.width = 0;
                    continue;
                }
                // Zeroed because PaintMask writes text pixels only; what stays 0 is background.
                mask.pixels = new uint16_t[size_t(mask.width) * mask.height] {};
                // gfxResolveTarget refuses an unwritable target, so the mask is writable just for
                // this one drawing call.
                mask.writable = 1;
                KJF_DrawChars(&mask, nullptr, font, &c, 1, 0, 0, 0xFFFF);
                mask.writable = 0;
            }
            // Control characters share the space's glyph; DEL has none
            for (char16_t c = 0; c < 32; ++c)
                glyphs[c].mask = glyphs[u' '].mask;
            glyphs[127].mask = QmOffScreen { nullptr, 0, font->height, 1, 0, nullptr };
            // Attached after the masks are drawn, so the measuring and drawing above went through
            // GDI.
            font->glyphs = glyphs;
            env.cached[size * 8 + style] = font;
        }
    env.glyphCache = true;
}

void QmFontGlyphCache_Fin()
{
    FontEnv& env = Env();
    for (QmFont*& font : env.cached) {
        if (font && font->glyphs) {
            // Frees 32 to 126 only: the entries below 32 share the space's pixels and would free
            // them again, and 127 has none.
            for (char16_t c = 32; c < 127; ++c)
                delete[] font->glyphs[c].mask.pixels;
            delete[] font->glyphs;
            font->glyphs = nullptr;
        }
        font = nullptr;
    }
    env.glyphCache = false;
}
