// The port's fonts: a fixed table of 72 GDI fonts (three faces, eight styles, three sizes) made
// at port start, their measuring, and text drawing into RGB565 surfaces. Fonts are handed
// around as table entries and never freed one by one. Everything runs on the VM thread.
#pragma once

#include "platform/gdi/FontTypes.h"

#include <cstdint>

struct QmOffScreen;
struct QmRect;

// One cached ASCII glyph: a read-only mask surface (non-zero pixels are ink) of the character's
// advance width and the font's height.
struct QmGlyph;

struct QmFont {
    int32_t index; // face * 24 + style * 3 + size index
    int32_t face; // 0 system, 1 monospace, 2 proportional
    int32_t style; // bit 0 bold, bit 1 italic, bit 2 underlined
    int32_t sizeIndex; // 0 small, 1 medium, 2 large
    int32_t externalLeading;
    int32_t ascent;
    int32_t descent;
    int32_t height;
    HFONT handle; // null when GDI could not make the font
    QmGlyph* glyphs; // 128 glyphs while the benchmark glyph cache is on, else null
};

constexpr int32_t kQmFontCount = 72;
constexpr int32_t kQmFontMaxChars = 1024;

// The default font (entry 0 of the table; null before the table exists); the argument is
// ignored.
QmFont* QmFontGetDefaultFont(int32_t ignored);
void QmFontGetSizeIds(int32_t* small, int32_t* medium, int32_t* large);
// sizeId 1..3; bits: MIDP face constant (0, 32, 64) in bits 4-7, style in bits 0-3. Size 0 or a
// combination that matches no entry gives the default font.
QmFont* QmFontGetFont(int32_t sizeId, int32_t faceAndStyle);
int32_t QmFontGetFaceStyle(const QmFont* font);
int32_t QmFontGetAscent(const QmFont* font);
int32_t QmFontGetDescent(const QmFont* font);
int32_t QmFontGetHeight(const QmFont* font);
int32_t QmFontCharWidth(QmFont* font, char16_t character);
// An italic run is wider by the overhang (ABC c-width) of its last character.
int32_t QmFontCharsWidth(QmFont* font, const char16_t* characters, int32_t count);
// How many leading characters fit in `width`; 0 when the overhang leaves nothing.
int32_t QmFontCountCharsInWidth(
    QmFont* font, const char16_t* characters, int32_t count, int32_t width);

// Draws a run with its top-left corner at (x, y) in the RGB565 colour, inside the target and
// the clip; a null target is the virtual screen, a null clip draws nothing. 0, or -1 for a
// target that cannot be drawn into.
int32_t KJF_DrawString(QmOffScreen* target, const QmRect* clip, QmFont* font,
    const char16_t* characters, int32_t count, int32_t x, int32_t y, uint16_t colour);
// The GDI work for one run. A target without an alpha plane (a glyph mask) gets the colour on
// every inked pixel; any other is copied through the blend DIB so that the font's smoothing
// meets the real background. Control characters draw as spaces; at most 1,024 characters.
int32_t KJF_DrawChars(QmOffScreen* target, const QmRect* clip, QmFont* font,
    const char16_t* characters, int32_t count, int32_t x, int32_t y, uint16_t colour);

// Port life: the font table and font DIB, the blend DIB, the benchmark glyph cache (on only
// for a MIDlet named "JBenchmark..."), and their end. The Fin calls are safe without an Init.
void KJFimplFont_Init(int32_t screenWidth, int32_t screenHeight);
void KJFimplFont_Fin();
void KJFimplAlphaBlend_Init(int32_t screenWidth, int32_t screenHeight);
void KJFimplAlphaBlend_Fin();
void QmFontGlyphCache_Init(const char16_t* midletName);
void QmFontGlyphCache_Fin();
// Remember and forget the default font of new graphics contexts.
void initialize_qm_font();
void finalize_qm_font();
