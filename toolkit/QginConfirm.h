// The confirmation dialog (kind 13): the full-screen component that asks the user for a MIDP
// permission. Type 0 offers the interaction modes as radio items below a word-wrapped message,
// type 1 is a message with OK and Cancel, type 2 a choice between two options with OK and Cancel;
// the view scrolls with an optional scroll bar, and the answer goes to Java as one GUI event. A
// class-wide switch replaces the presentation with the port's built-in two-button box. Module
// row 28. VM run thread only.
#pragma once

#include "toolkit/QginComponent.h"

#include <cstdint>

struct QginConfirm {
    QginComponent common;
    uint32_t tag; // CONF
    int32_t scrollOffset;
    int32_t layoutValid;
    int32_t dialogType; // 0 interaction choices, 1 message, 2 exclusive choice
    int32_t permissionIndex;
    int32_t choiceTable; // the answers the interaction list offers, in list order
    int32_t initialMode; // -1 until Java sets it
    int32_t modes; // -1 until Java sets them
    int32_t choiceCount;
    int32_t title; // QginTitle child
    int32_t message; // QginString, -1 for none
    int32_t okText;
    int32_t cancelText;
    int32_t choiceTexts[6];
    int32_t interactionList; // radio-button groups
    int32_t exclusiveList;
    int32_t contentHeight;
    int32_t okKey; // 1..3
    int32_t cancelKey;
    int32_t tracking; // pen state
    int32_t inside;
    int32_t count;
    int32_t scrollBar;
    int32_t scrollBarVisible;
    int32_t messageHeight; // from the last layout
    int32_t boxAnswered; // the built-in box answered since the dialog was shown
};

constexpr int32_t kQginConfirmKind = 13;
constexpr int32_t kQginConfirmAppType = 276;
constexpr int32_t kQginConfirmHandlers = 52;

// Interaction-mode bits.
enum : int32_t {
    QG_MODE_BLANKET = 1,
    QG_MODE_SESSION = 2,
    QG_MODE_ONESHOT = 4,
    QG_MODE_NEVER = 8,
};

enum : int32_t {
    QG_CONF_EVT_CREATED = 29,
    QG_CONF_EVT_DELETING = 30,
    QG_CONF_EVT_PERMISSION = 31,
    QG_CONF_EVT_MESSAGE = 32,
    QG_CONF_EVT_MODES = 34,
    QG_CONF_EVT_OK_TEXT = 35,
    QG_CONF_EVT_CHOICE1 = 36,
    QG_CONF_EVT_CHOICE2_4 = 44,
    QG_CONF_EVT_CHOICE5 = 45,
    QG_CONF_EVT_CHOICE6 = 46,
    QG_CONF_EVT_TITLE = 49,
    QG_CONF_EVT_CANCEL_TEXT = 50,
};

int32_t QginConfirmInitialize(int32_t styleCount, const char* const* styles);
int32_t QginConfirmFinalize();

// Only application type 276; -1 otherwise or when something cannot be made.
int32_t QginConfirmCreate(int32_t appType);
void QginConfirmDelete(int32_t dialog);

// Class-wide.
void QginConfirmSetClientInsets(int32_t top, int32_t left, int32_t right, int32_t bottom);
void QginConfirmSetScrollBarShowMode(int32_t mode);
void QginConfirmSetScrollbarVPos(int32_t position);
void QginConfirmSetNativeDialogEvtHandler();

void QginConfirmSetDialogType(int32_t dialog, int32_t type);
void QginConfirmSetOkKeyPos(int32_t dialog, int32_t position);
void QginConfirmSetCancelKeyPos(int32_t dialog, int32_t position);
void QginConfirmSetBackgroundColor(int32_t dialog, uint32_t argb);
void QginConfirmSetForegroundColor(int32_t dialog, uint32_t argb);
void QginConfirmSetPermissionIndex(int32_t dialog, int32_t index);
int32_t QginConfirmSetMessage(int32_t dialog, const char16_t* characters, int32_t length);
int32_t QginConfirmSetTextOk(int32_t dialog, const char16_t* characters, int32_t length);
int32_t QginConfirmSetTextCancel(int32_t dialog, const char16_t* characters, int32_t length);
// Choice 1..6 (error 3 otherwise): stores the text and relabels the item that shows that answer
// now, if one does.
int32_t QginConfirmSetTextChoice(
    int32_t dialog, int32_t choice, const char16_t* characters, int32_t length);
int32_t QginConfirmSetTextChoice1(int32_t dialog, const char16_t* characters, int32_t length);
int32_t QginConfirmSetTextChoice2(int32_t dialog, const char16_t* characters, int32_t length);
int32_t QginConfirmSetTextChoice3(int32_t dialog, const char16_t* characters, int32_t length);
int32_t QginConfirmSetTextChoice4(int32_t dialog, const char16_t* characters, int32_t length);
int32_t QginConfirmSetTextChoice5(int32_t dialog, const char16_t* characters, int32_t length);
int32_t QginConfirmSetTextChoice6(int32_t dialog, const char16_t* characters, int32_t length);
int32_t QginConfirmSetTitle(int32_t dialog, const char16_t* characters, int32_t length);
int32_t QginConfirmSetTextExclusiveChoices(
    int32_t dialog, const char16_t* a, int32_t lengthA, const char16_t* b, int32_t lengthB);
// 0, or -1 when the list could not be rebuilt (then it offers nothing and OK answers (0, 4)).
int32_t QginConfirmSetInteractionModes(int32_t dialog, int32_t modes);
int32_t QginConfirmGetInteractionModes(int32_t dialog);
void QginConfirmSetInitialInteractionMode(int32_t dialog, int32_t mode);
int32_t QginConfirmGetInitialInteractionMode(int32_t dialog);

int32_t QginConfirmGetInteractionList(int32_t dialog);
int32_t QginConfirmGetExclusiveList(int32_t dialog);
int32_t QginConfirmGetTitleComponent(int32_t dialog);
int32_t QginConfirmGetScrollOffset(int32_t dialog);

// Replaces the class record's handler of an event (0..51, error 3 otherwise or for null), as the
// port does: the previous one, which the new one may call.
QginComEvtHandler QginConfirmSetEventHandler(int32_t number, QginComEvtHandler handler);
int32_t QginConfirmDefaultComEvtHandler(QginComEvent* event);
int32_t QginConfirmDefaultKeyEvtHandler(QginKeyEvent* event);
int32_t QginConfirmDefaultPointerEvtHandler(QginPointerEvent* event);
