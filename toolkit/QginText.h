// The toolkit's strings (UTF-16 characters in movable objects, plain or as fixed-capacity
// buffers), measuring them with a port font, breaking them into lines by the font's
// per-character fit count (a line may end inside a word), and drawing them into a graphics
// context. Also module row 9, whose record holds the default font of new text layouts. VM run
// thread only.
#pragma once

#include <cstdint>

struct QginStringObject {
    uint32_t tag; // STR$
    uint32_t bufferTag; // 0 for a plain string, STRB for a buffer
    uint32_t lockCount; // outstanding QginStringLockChars
    int32_t length;
    int32_t capacity;
    // capacity UTF-16 characters follow, not terminated
};
static_assert(sizeof(QginStringObject) == 20);

// The longest string, so that the block's (capacity + 10) x 2 bytes fit 31 bits.
constexpr int32_t kQginStringMaxLength = 0x3FFFFFF5;
constexpr char16_t kQginLineFeed = 10;

// Module row 9: -1 when the port has no default font.
int32_t QginTextInitialize();
int32_t QginTextFinalize();
int32_t QginTextGetDefaultFont();

// Strings; every misuse goes to QginThrowError.
int32_t QginStringCreate(const char16_t* characters, int32_t length);
int32_t QginStringBufferCreate(int32_t capacity);
void QginStringDelete(int32_t string);
int32_t QginStringGetLength(int32_t string);
int32_t QginStringBufferGetCapacity(int32_t buffer);
// Pins the characters until the matching unlock; the first lock locks the handle, further ones
// only count. Null after error 7 when the count is at its limit.
char16_t* QginStringLockChars(int32_t string);
void QginStringUnlockChars(int32_t string);
void QginStringBufferSetChars(int32_t buffer, const char16_t* characters, int32_t count);
void QginStringBufferInsertChars(
    int32_t buffer, const char16_t* characters, int32_t count, int32_t position);
void QginStringBufferDeleteChars(int32_t buffer, int32_t position, int32_t count);

// Measuring with a port font; a string of -1 is no text.
int32_t QginCharsFirstLineLength(const char16_t* characters, int32_t count);
int32_t QginStringWidth(int32_t font, int32_t string);
int32_t QginStringCharsWidth(int32_t font, int32_t string, int32_t start, int32_t count);
void QginStringMeasure(int32_t font, int32_t string, int32_t* outWidth, int32_t* outHeight);
void QginStringMeasureFirstLine(
    int32_t font, int32_t string, int32_t* outWidth, int32_t* outHeight);
// The length of the line from start: what fits the width by the port's fit count, ending after
// the first line feed; -1 at the end of the text or for no text. With force, a line of nothing
// takes what fits one character at a time, at least one unless noMinimum.
int32_t QginStringFitLine(
    int32_t font, int32_t string, int32_t start, int32_t width, int32_t force, int32_t noMinimum);
// 0 when nothing fits this width but something fits the widest later line (that line takes it).
int32_t QginStringNextLineLength(
    int32_t font, int32_t string, int32_t start, int32_t width, int32_t widestLater);
int32_t QginStringNextLineForced(int32_t font, int32_t string, int32_t start, int32_t width);
// Widest line (at most the width) and lines x font height of the text from start broken at the
// width (a negative width: only at line feeds). -1, or the font height for no text.
int32_t QginStringMeasureWrapped(int32_t font, int32_t string, int32_t start, int32_t count,
    int32_t width, int32_t* outWidth, int32_t* outHeight);
int32_t QginStringMeasureWrappedAll(
    int32_t font, int32_t string, int32_t width, int32_t* outWidth, int32_t* outHeight);
// The lines of the text shown as "*" characters in the width.
int32_t QginStringMeasureMasked(
    int32_t font, int32_t string, int32_t width, int32_t* outWidth, int32_t* outHeight);

// Drawing into a port context.
void QginGraphicsDrawString(int32_t context, int32_t string, int32_t x, int32_t y);
void QginGraphicsDrawSubString(
    int32_t context, int32_t string, int32_t start, int32_t count, int32_t x, int32_t y);
// In the context's font, one line under the other; alignment 0 centre, 2 right, else left.
void QginGraphicsDrawWrapped(
    int32_t context, int32_t string, int32_t x, int32_t y, int32_t width, int32_t alignment);
void QginGraphicsDrawWrappedByDirection(
    int32_t context, int32_t string, int32_t x, int32_t y, int32_t width);
