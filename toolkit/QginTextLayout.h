// The lazy text layout: a string broken into lines for a list of line widths (the last one
// repeating, -1 meaning no limit) only as far as a caller asks for a line, a count or a width,
// and drawn line by line into a rectangle with alignment, spacing, a line background and an
// underline. The layout does not own its text. VM run thread only.
#pragma once

#include "graphics/QmOffScreen.h"
#include "toolkit/QginComponent.h"

#include <cstdint>

struct QginTextLayoutObject {
    uint32_t tag; // LBMG
    int32_t font;
    int32_t text; // -1 for none
    int32_t linesValid; // 0 after a new text: the lines are discarded before the next break
    int32_t widths; // QginArray of line widths
    int32_t nextOffset; // where breaking goes on; -1 when the text is broken to its end
    int32_t lines; // QginArray of line records
};

// A line record's three words.
struct QginTextLine {
    int32_t text;
    int32_t start;
    int32_t length; // a line feed that ends the line is part of it
};

struct QginTextStyle {
    int32_t version; // 1
    int32_t alignment; // -1 by the toolkit direction, 0 centre, 1 left, 2 right
    int32_t spacing; // extra pixels between lines
    uint32_t background; // ARGB; alpha 0: none
    int32_t underlineOffset; // pixels below the font height
    uint32_t underline; // ARGB; alpha 0: none
};

constexpr int32_t kQginTextStyleVersion = 1;
constexpr int32_t kQginLastLineLimit = 0x7FFF;

int32_t QginTextLayoutCreate();
void QginTextLayoutDelete(int32_t layout);
void QginTextLayoutSetText(int32_t layout, int32_t string);
void QginTextLayoutSetFont(int32_t layout, int32_t font);
int32_t QginTextLayoutGetFont(int32_t layout);
// 0, or -1 after error 3 for no widths or a bad one, or when memory runs out.
int32_t QginTextLayoutSetLineWidths(int32_t layout, const int32_t* widths, int32_t count);
int32_t QginTextLayoutGetLineCount(int32_t layout, int32_t limit);
int32_t QginTextLayoutGetLineLength(int32_t layout, int32_t index);
int32_t QginTextLayoutGetMaxWidth(int32_t layout, int32_t firstLine, int32_t lastLine);
// Where breaking goes on (-1 when done); for the toolkit's checks and tests.
int32_t QginTextLayoutGetNextOffset(int32_t layout);
// A null style is the default {1, -1, 0, 0, 0, 0}; last line -1 is to the end.
int32_t QginTextLayoutDraw(int32_t layout, int32_t context, const QmRect* rect, int32_t firstLine,
    int32_t lastLine, const QginTextStyle* style);
int32_t QginTextLayoutDrawAll(
    int32_t layout, int32_t context, const QmRect* rect, const QginTextStyle* style);

// For the components that show a layout (button, label): one unlimited line when the truncate
// mode is on, else the client width for every line.
void QginTextLayoutFitComponent(int32_t layout, int32_t component);
// Draws as many lines as the client height holds plus a cut one, as one box aligned in the
// client rectangle by the component's alignment, each line aligned by its direction mode; the
// context's font and colour must be set.
void QginTextLayoutPaintInClient(int32_t layout, int32_t context, const QginComponent* object,
    const QmRect* client, int32_t areaHeight);
