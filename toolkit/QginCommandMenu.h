// The command menu (kind 12): the full-screen list of a screen's commands that Java opens when
// they outnumber the soft keys, numbered items under a centred, underlined heading. With soft
// keys a back key dismisses it and an optional select key picks; without, a first item
// "<< Close >>" dismisses it. A choice is 0x10009 (the index Java knows), a dismissal 0x1000A.
// While shown it holds the GUI event sink and repaints itself straight to the screen. The
// heading, labels and colours are class-wide properties. Module row 26. VM run thread only.
#pragma once

#include "toolkit/QginListBox.h"

#include <cstdint>

struct QginCommandMenu {
    QginListBox base;
    uint32_t tag; // CMMN
    int32_t closeEntry; // 1 while the close item is item 0
};

constexpr int32_t kQginCommandMenuTagOffset = kQginListBoxPartEnd;
constexpr int32_t kQginCommandMenuKind = 12;

// Property kinds of QginCommandMenuSetProperty.
enum : int32_t {
    QG_CMMN_PROP_HEADING = 1,
    QG_CMMN_PROP_HEADING_COLOR = 2,
    QG_CMMN_PROP_UNDERLINE_COLOR = 3,
    QG_CMMN_PROP_BACK_POSITION = 4,
    QG_CMMN_PROP_BACK_LABEL = 5,
    QG_CMMN_PROP_CLOSE_TEXT = 6,
    QG_CMMN_PROP_CLOSE_FOREGROUND = 7,
    QG_CMMN_PROP_CLOSE_BACKGROUND = 8,
    QG_CMMN_PROP_SELECT_POSITION = 9,
    QG_CMMN_PROP_SELECT_LABEL = 10,
};

int32_t QginCommandMenuInitialize(int32_t styleCount, const char* const* styles);
int32_t QginCommandMenuFinalize();

int32_t QginCommandMenuCreate(int32_t appType);
// A menu deleted while shown gives the sink back first.
void QginCommandMenuDelete(int32_t menu);
// The class-wide properties: the value kinds (2, 3, 4, 7, 8, 9) take (colour kind or position,
// ARGB), the text kinds (1, 5, 6, 10) a UTF-16 text and its length, which is copied. 0, or -1
// when a text cannot be copied (nothing changed); error 3 for a bad value, or a kind that is
// not of the function's sort.
int32_t QginCommandMenuSetProperty(int32_t kind, int32_t a, int32_t b);
int32_t QginCommandMenuSetTextProperty(int32_t kind, const char16_t* text, int32_t length);
int32_t QginCommandMenuHasCloseEntry(int32_t menu);

int32_t QginCommandMenuEventSink(int32_t response, const QginGUIEvent* event);
int32_t QginCommandMenuDefaultComEvtHandler(QginComEvent* event);
int32_t QginCommandMenuDefaultKeyEvtHandler(QginKeyEvent* event);
int32_t QginCommandMenuDefaultPointerEvtHandler(QginPointerEvent* event);
