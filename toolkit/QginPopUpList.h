// The pop-up list (kind 11): a one-line field showing the selected item beside a drop-down
// arrow, a list but not a list box; and its pop-up (kind 15), the list box of the same items
// that floats over the screen while open. Activating the list asks Java for the screen
// (0x10004); the answer opens the pop-up, which takes over the GUI event sink and paints
// straight to the screen until the list leaves the active state. Java never sees the pop-up.
// Module rows 27 (pop-up list) and 29 (pop-up). VM run thread only.
//
//   closed (1) --focus--> focused (2) --select or tap: state 3, open flag, 0x10004--> opening
//   opening --Java's answer (QginPopUpListOpen)--> open: pop-up shown, own sink
//   open --choice, ending key, list change, state <= 2 (QginPopUpListClose)--> focused (2):
//        sink restored, 0x10005, 0x10002
#pragma once

#include "toolkit/QginListBox.h"

#include <cstdint>

struct QGIN_RECORD QginPopUpList {
    QginList base;
    uint32_t tag; // PULS
    int32_t popUpFocus; // the item highlighted in the open pop-up, -1
    int32_t open; // 1 from the activation to the closing
    int32_t popUpX; // where the pop-up was placed when it opened
    int32_t popUpY;
    int32_t popUpWidth;
    int32_t popUpHeight;
    int32_t popUp;
};

struct QginPopUp {
    QginListBox base;
    uint32_t tag; // POPN
    int32_t owner; // the pop-up list
};

constexpr int32_t kQginPopUpListTagOffset = kQginListPartEnd;
constexpr int32_t kQginPopUpTagOffset = kQginListBoxPartEnd;
constexpr int32_t kQginPopUpListKind = 11;
constexpr int32_t kQginPopUpKind = 15;

enum : int32_t {
    QG_PULS_EVT_CREATED = 39,
    QG_PULS_EVT_DELETING = 40,
};

constexpr int32_t kQginPopUpListHandlers = 41;

int32_t QginPopUpListInitialize(int32_t styleCount, const char* const* styles);
int32_t QginPopUpListFinalize();
int32_t QginPopUpInitialize(int32_t styleCount, const char* const* styles);
int32_t QginPopUpFinalize();

int32_t QginPopUpListCreate(int32_t appType);
void QginPopUpListDelete(int32_t list);
int32_t QginPopUpCreate(int32_t appType, int32_t owner);
void QginPopUpDelete(int32_t popUp);
int32_t QginPopUpListGetPopUp(int32_t list);
int32_t QginPopUpListIsOpen(int32_t list);

// Java's answer to the screen request: opens the pop-up while the open flag is set. A second
// answer, or one while another pop-up is open, changes nothing.
void QginPopUpListOpen(const QginGUIEvent* record);
// The sink while a pop-up is open.
int32_t QginPopUpListEventSink(int32_t response, const QginGUIEvent* event);

int32_t QginPopUpListComEvtDispatcher(QginComEvent* event);
int32_t QginPopUpListDefaultComEvtHandler(QginComEvent* event);
int32_t QginPopUpComEvtDispatcher(QginComEvent* event);
int32_t QginPopUpDefaultComEvtHandler(QginComEvent* event);
int32_t QginPopUpDefaultKeyEvtHandler(QginKeyEvent* event);
int32_t QginPopUpDefaultPointerEvtHandler(QginPointerEvent* event);
