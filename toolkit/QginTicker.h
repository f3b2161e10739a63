// The ticker (kind 4): a framed one-line box in which a text runs horizontally, half a font
// height at each QginTickerUpdate (Java sets the pace), entering again from the other side once
// it has left. Module row 19. VM run thread only.
#pragma once

#include "toolkit/QginComponent.h"

#include <cstdint>

struct QginTicker {
    QginComponent common;
    uint32_t tag; // TKR$
    int32_t text; // owned QginString, -1 for none
    int32_t offset; // x of the text from the client's left edge
    int32_t rightToLeft; // the direction the text runs
};

enum : int32_t {
    QG_TKR_EVT_CREATED = 29,
    QG_TKR_EVT_DELETING = 30,
    QG_TKR_EVT_TEXT = 31,
    QG_TKR_EVT_UPDATE = 32,
    QG_TKR_EVT_OFFSET = 33,
    QG_TKR_EVT_DIRECTION = 34,
};

int32_t QginTickerInitialize(int32_t styleCount, const char* const* styles);
int32_t QginTickerFinalize();

int32_t QginTickerCreate(int32_t appType);
void QginTickerDelete(int32_t ticker);
// -1 when the string cannot be made (nothing changed), else 0.
int32_t QginTickerSetText(int32_t ticker, const char16_t* characters, int32_t length);
void QginTickerUpdate(int32_t ticker);
int32_t QginTickerGetOffset(int32_t ticker);

int32_t QginTickerDefaultComEvtHandler(QginComEvent* event);
// Replaces the class record's handler of an event (0..34, error 3 otherwise), as a derived
// class does: the previous one, which the new one may call.
QginComEvtHandler QginTickerSetEventHandler(int32_t number, QginComEvtHandler handler);
