// The title (kind 6): one unwrapped line of text over a separator line, the heading of screens,
// alerts and confirmations; and the label (kind 5): a block of text that wraps to its width.
// Both are passive (no keys, no pen), created in state 0, and draw their text in the foreground
// colour whatever their state. Module rows 21 (title) and 20 (label). VM run thread only.
#pragma once

#include "toolkit/QginComponent.h"

#include <cstdint>

struct QginTitle {
    QginComponent common;
    uint32_t tag; // TTL$
    int32_t text; // owned, -1 for none
};

struct QginLabel {
    QginComponent common;
    uint32_t tag; // LBL$
    int32_t text; // owned, -1 for none
    int32_t layout; // owned QginTextLayout
};

enum : int32_t {
    QG_TEXT_EVT_CREATED = 29,
    QG_TEXT_EVT_DELETING = 30,
    QG_TEXT_EVT_TEXT = 31,
};

int32_t QginTitleInitialize(int32_t styleCount, const char* const* styles);
int32_t QginTitleFinalize();
int32_t QginTitleCreate(int32_t appType);
void QginTitleDelete(int32_t title);
// -1 when the string cannot be made, else 0.
int32_t QginTitleSetText(int32_t title, const char16_t* characters, int32_t length);
int32_t QginTitleGetText(int32_t title);
int32_t QginTitleDefaultComEvtHandler(QginComEvent* event);

int32_t QginLabelInitialize(int32_t styleCount, const char* const* styles);
int32_t QginLabelFinalize();
int32_t QginLabelCreate(int32_t appType);
void QginLabelDelete(int32_t label);
int32_t QginLabelSetText(int32_t label, const char16_t* characters, int32_t length);
int32_t QginLabelComEvtDispatcher(QginComEvent* event);
int32_t QginLabelDefaultComEvtHandler(QginComEvent* event);
