// The toolkit's per-run state: one plain record in the VM's bss, so the reset before every VM
// start brings back a stopped toolkit with no port, no modules and no live handle. The toolkit's
// own files only.
#pragma once

#include "graphics/GUIToolKitPortTable.h"

#include <cstdint>

struct QginGUIEvent;
struct QginButtonClass;
struct QginTitleClass;
struct QginLabelClass;
struct QginGaugeClass;
struct QginTickerClass;
struct QginScrollBarClass;
struct QginListItemClass;
struct QginChoiceGroupClass;
struct QginImplicitListClass;
struct QginPopUpListClass;
struct QginPopUpClass;
struct QginCommandMenuClass;
struct QginAlertClass;
using QginGUIEventSink = int32_t (*)(int32_t response, const QginGUIEvent* event);

struct QginHandleSlot {
    intptr_t block; // the port's handle; 0 while the slot is free
    // The live handle's value (slot and generation: run stamp and use count). Bit 0 is set while
    // the slot is free, so no well-formed handle equals it and one compare finds a live handle.
    uint32_t handle;
    // While live: the block's bytes, so no tag is read past its end. While free: the 1-based
    // index of the next free slot, 0 at the end.
    int32_t sizeOrNext;
};
static_assert(sizeof(QginHandleSlot) == 16);

struct QginGraphicsModule {
    int32_t screenWidth;
    int32_t screenHeight;
    int32_t context; // -1 when none
    int32_t layoutMode;
};

struct QginCoreRecord {
    int32_t defaultFont;
    int32_t direction; // 0 left to right, 1 right to left
    uint32_t colours[6];
    int32_t first; // ends of the list of all components
    int32_t last;
};

struct QginState {
    const GUIToolKitPortTable* port;
    uint32_t maskA;
    uint32_t maskB;
    QginHandleSlot* slots; // plain memory of the run, grown by doubling
    uint32_t capacity;
    uint32_t used; // slots ever taken, the free list holds those given back
    uint32_t freeHead;
    uint32_t runStamp;
    int32_t live;
    int32_t styleDoja; // 1 when the start's style strings hold "style_doja"
    QginGraphicsModule* graphics;
    QginCoreRecord* core;
    uint32_t* commonLook; // 18 words: three groups of three {source, ARGB}
    QginGUIEventSink sink;
    int32_t* text; // module row 9: the default font of new text layouts
    QginButtonClass* buttonClass;
    QginTitleClass* titleClass;
    QginLabelClass* labelClass;
    QginGaugeClass* gaugeClass;
    QginTickerClass* tickerClass;
    QginScrollBarClass* scrollBarClass;
    QginListItemClass* listItemClass;
    int32_t* listModule; // preferred item picture width and height
    QginChoiceGroupClass* checkBoxClass;
    QginChoiceGroupClass* radioButtonClass;
    QginImplicitListClass* implicitListClass;
    QginPopUpListClass* popUpListClass;
    QginPopUpClass* popUpClass;
    QginCommandMenuClass* commandMenuClass;
    QginAlertClass* alertClass;
    // Who scrolls the owner of a scroll bar, by application type 257..278; filled by the owners'
    // module initialisers, so the scroll bar names no later class.
    void (*ownerScroll[22])(int32_t owner, int32_t position);
};

QginState& QginRunState();

// The port table; null before the first start of the run.
inline const GUIToolKitPortTable* QginPort() { return QginRunState().port; }
