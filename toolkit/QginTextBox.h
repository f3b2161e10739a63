// The text box (kind 8): a framed, word-wrapped, vertically scrolling view of a text input with
// its own vertical scroll bar, behind the LCDUI TextBox screen and TextField item. Editing is the
// native editor's, which the text input opens while the box is active; a read-only box may
// instead enter a scroll mode in which up and down move the text. The port replaces class
// handlers while its editor is open. Module row 23. VM run thread only.
#pragma once

#include "toolkit/QginTextInput.h"

#include <cstddef>
#include <cstdint>

struct QGIN_RECORD QginTextBoxPart {
    uint32_t tag; // TXTB
    int32_t scrollOffset; // pixels of text scrolled out above the client area
    int32_t scrollMode; // 1 while a read-only box is active in scroll mode
    int32_t scrollBar; // -1 after deletion
    int32_t scrollBarVisible;
    int32_t layoutDirty;
    int32_t scrollBarShowMode; // 1 shown only when the text is taller than the client area
    int32_t scrollBarSide; // 1 the trailing side
    uint16_t marginTop; // how far the bar reaches beyond the client area into the insets
    uint16_t marginLeft;
    uint16_t marginRight;
    uint16_t marginBottom;
};

struct QginTextBox {
    QginComponent common;
    QginTextInputPart input;
    QginTextBoxPart box;
};
static_assert(sizeof(QginTextBox) == 244);

constexpr int32_t kQginTextBoxTagOffset = offsetof(QginTextBox, box);
constexpr int32_t kQginTextBoxKind = 8;
constexpr int32_t kQginTextBoxHandlers = 46;

enum : int32_t {
    QG_TXTB_EVT_CREATED = 41,
    QG_TXTB_EVT_DELETING = 42,
};

// Property numbers of QginTextBoxSetProperty; bits 0x200, 0x400 and 0x800 choose looks 0-2.
enum : int32_t {
    QG_TXTB_PROP_FRAME = 1,
    QG_TXTB_PROP_TEXT = 2,
    QG_TXTB_PROP_FILL = 3,
    QG_TXTB_PROP_OUTER_TOP_LEFT = 4,
    QG_TXTB_PROP_INNER_TOP_LEFT = 5,
    QG_TXTB_PROP_OUTER_BOTTOM_RIGHT = 6,
    QG_TXTB_PROP_FRAME_WIDTH = 7,
    QG_TXTB_PROP_MASKING = 8,
    QG_TXTB_PROP_READ_ONLY_ACTIVATION = 9,
    QG_TXTB_PROP_END_KEY = 10,
    QG_TXTB_PROP_END_LABEL = 11,
    QG_TXTB_PROP_ASK_FIRST = 12,
};
constexpr int32_t kQginTextBoxLook0 = 0x200;
constexpr int32_t kQginTextBoxLook1 = 0x400;
constexpr int32_t kQginTextBoxLook2 = 0x800;

int32_t QginTextBoxInitialize(int32_t styleCount, const char* const* styles);
int32_t QginTextBoxFinalize();

int32_t QginTextBoxCreate(int32_t appType);
void QginTextBoxDelete(int32_t textBox);
// Replace a class handler (event 0..45) or the active-state key handler; error 3 for another
// number or null. The previous one.
QginComEvtHandler QginTextBoxSetComEvtHandler(int32_t number, QginComEvtHandler handler);
QginKeyEvtHandler QginTextBoxSetKeyEvtHandler(QginKeyEvtHandler handler);
// Class-wide: the property word, 0 for property 10, the stored flag for property 12. The label
// of property 11 is kept as given: its characters must last as long as the toolkit run.
int32_t QginTextBoxSetProperty(int32_t property, intptr_t valueA, int32_t valueB);

int32_t QginTextBoxDefaultComEvtHandler(QginComEvent* event);
int32_t QginTextBoxDefaultKeyEvtHandler(QginKeyEvent* event);
int32_t QginTextBoxDefaultPointerEvtHandler(QginPointerEvent* event);

// For the port's editor and the tests.
int32_t QginTextBoxGetScrollBar(int32_t textBox);
int32_t QginTextBoxIsScrollBarVisible(int32_t textBox);
int32_t QginTextBoxGetScrollOffset(int32_t textBox);
int32_t QginTextBoxIsScrollMode(int32_t textBox);
// Scrolls the text by d pixels within its lines (d = 0 clamps): 1 when the offset changed.
int32_t QginTextBoxScroll(int32_t textBox, int32_t d);
