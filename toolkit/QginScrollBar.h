// The scroll bar (kind 21): a vertical bar with a proportional raised thumb over a track, keeping
// a page size, a maximum and a value. Storing a value scrolls the bar's owner (its container)
// through the scroller registered for the owner's application type. It takes no keys or pen.
// The port may replace its class handlers one by one to show a native control instead. Module
// row 13. VM run thread only.
#pragma once

#include "graphics/QmOffScreen.h"
#include "toolkit/QginComponent.h"

#include <cstdint>

struct QginScrollBar {
    QginComponent common;
    uint32_t tag; // SCBR
    int32_t pageSize;
    int32_t maximum;
    int32_t value;
    uint8_t orientation; // 0 vertical
    uint8_t reserved[3];
    int32_t geometryDirty;
    QmRect thumb;
};

enum : int32_t {
    QG_SCBR_EVT_CREATED = 29,
    QG_SCBR_EVT_DELETING = 30,
    QG_SCBR_EVT_PAGE_SIZE = 31,
    QG_SCBR_EVT_MAXIMUM = 32,
    QG_SCBR_EVT_VALUE = 33,
};

constexpr int32_t kQginScrollBarHandlers = 34;
constexpr int32_t kQginScrollBarKind = 21;

// How an owner of one application type follows its scroll bar's stored value.
using QginScrollOwner = void (*)(int32_t owner, int32_t position);
// Registers the scroller of the application types first..last (within 257..278; error 3
// otherwise). The owners' module initialisers call it.
void QginScrollBarRegisterOwner(int32_t firstAppType, int32_t lastAppType, QginScrollOwner scroll);

int32_t QginScrollBarInitialize(int32_t styleCount, const char* const* styles);
int32_t QginScrollBarFinalize();

int32_t QginScrollBarCreate(int32_t appType);
void QginScrollBarDelete(int32_t scrollBar);
void QginScrollBarSetPageSize(int32_t scrollBar, int32_t size);
int32_t QginScrollBarGetPageSize(int32_t scrollBar);
void QginScrollBarSetMaxValue(int32_t scrollBar, int32_t maximum);
int32_t QginScrollBarGetMaxValue(int32_t scrollBar);
void QginScrollBarSetValue(int32_t scrollBar, int32_t value);
int32_t QginScrollBarGetValue(int32_t scrollBar);
// Limits the value to 0..max(0, maximum - page size), stores it and scrolls the owner; no event.
void QginScrollBarStoreValue(int32_t scrollBar, int32_t value);
// Replaces the class handler of an event 0..33 (error 3 for another number or null); the
// previous one.
QginComEvtHandler QginScrollBarSetComEvtHandler(int32_t number, QginComEvtHandler handler);
int32_t QginScrollBarDefaultComEvtHandler(QginComEvent* event);

// The thumb of a client area (64-bit intermediates, so no product overflows).
QmRect QginScrollBarThumb(const QmRect& client, int32_t pageSize, int32_t maximum, int32_t value);
