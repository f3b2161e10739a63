// The toolkit's graphics module (the screen's size and layout mode and the toolkit's screen
// graphics context) and its thin wrappers over the port table's font, context and drawing
// slots. VM run thread only.
#pragma once

#include "graphics/QmOffScreen.h"

#include <cstdint>

// Module row 7: -1 when the record or the screen context cannot be made.
int32_t QginGraphicsInitialize();
int32_t QginGraphicsFinalize();

int32_t QginGetGraphics();
int32_t QginGetScreenWidth();
int32_t QginGetScreenHeight();
int32_t QginGetScreenLayoutMode();
// A new screen context on the port's current screen: 0 (also when there is no screen surface,
// which changes nothing), or -1 with the old context kept when none can be made.
int32_t QginUIGraphicsInit();

int32_t QginFontGetDefault();
int32_t QginFontGetHeight(int32_t font);
// 0 without calling the port for a count below 1.
int32_t QginFontCharsWidth(int32_t font, const char16_t* characters, int32_t count);
// 0 without calling the port for a negative width.
int32_t QginFontCountCharsInWidth(
    int32_t font, const char16_t* characters, int32_t count, int32_t width);
// The width of `count` average characters: no port slot measures it, so it is the width of as
// many "0" digits (at least 0).
int32_t QginFontGetCountWidth(int32_t font, int32_t count);

int32_t QginGraphicsGetFont(int32_t context);
void QginGraphicsSetFont(int32_t context, int32_t font);
uint32_t QginGraphicsGetColor(int32_t context);
void QginGraphicsSetColor(int32_t context, uint32_t colour);
void QginGraphicsSetStrokeStyle(int32_t context, int32_t style);
void QginGraphicsGetClip(int32_t context, QmRect* out);
void QginGraphicsSetClip(int32_t context, const QmRect* clip);
int32_t QginOffScreenGetWidth(int32_t surface);
int32_t QginOffScreenGetHeight(int32_t surface);
void QginVideoLock();
// Always with a flush.
void QginVideoUnlock();
int32_t QginGraphicsDrawLine(int32_t context, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Nothing for a negative width or height.
int32_t QginGraphicsDrawRect(int32_t context, const QmRect* rect);
// Nothing for a width or height below 1.
int32_t QginGraphicsFillRect(int32_t context, const QmRect* rect);
// Nothing for a count of 0 or less.
int32_t QginGraphicsDrawChars(
    int32_t context, const char16_t* characters, int32_t count, int32_t x, int32_t y);
int32_t QginGraphicsDrawImage(
    int32_t context, int32_t image, int32_t x, int32_t y, int32_t transform);
int32_t QginGraphicsDrawOffScreen(
    int32_t context, int32_t surface, int32_t x, int32_t y, int32_t transform);
int32_t QginGraphicsDrawARGB(int32_t context, const uint32_t* pixels, int32_t length,
    int32_t scanLength, int32_t x, int32_t y, int32_t processAlpha);
int32_t QginConfirmBoxPaint(int32_t context, int32_t ignored, int32_t event, const char16_t* title,
    int32_t titleLength, const char16_t* message, int32_t messageLength);
