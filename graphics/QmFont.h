// What the surfaces, contexts and drawing operations use of the font table: the default font
// of a new context and the text drawing.
#pragma once

#include <cstdint>

struct QmFont;

// The default font (entry 0 of the table); the argument is ignored.
QmFont* QmFontGetDefaultFont(int32_t ignored);

struct QmOffScreen;
struct QmRect;

// Draws `count` UTF-16 characters with the font at (x, y) into the target within the clip, in
// the RGB565 colour; the routines' result (-1 for an unwritable target, else 0).
int32_t KJF_DrawString(QmOffScreen* target, const QmRect* clip, QmFont* font,
    const uint16_t* chars, int32_t count, int32_t x, int32_t y, uint16_t colour);
