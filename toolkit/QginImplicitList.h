// The implicit list (kind 7): a list box with a scroll bar whose single selection follows its
// focus, and whose select key or tap on the focused item reports the choice to Java at once
// (0x10009). Module row 22. VM run thread only.
#pragma once

#include "toolkit/QginListBox.h"

#include <cstdint>

struct QginImplicitList {
    QginListBox base;
    uint32_t tag; // IMPL
};

constexpr int32_t kQginImplicitListTagOffset = kQginListBoxPartEnd;
constexpr int32_t kQginImplicitListKind = 7;

int32_t QginImplicitListInitialize(int32_t styleCount, const char* const* styles);
int32_t QginImplicitListFinalize();

int32_t QginImplicitListCreate(int32_t appType);
void QginImplicitListDelete(int32_t list);

int32_t QginImplicitListComEvtDispatcher(QginComEvent* event);
int32_t QginImplicitListDefaultComEvtHandler(QginComEvent* event);
int32_t QginImplicitListDefaultKeyEvtHandler(QginKeyEvent* event);
int32_t QginImplicitListDefaultPointerEvtHandler(QginPointerEvent* event);
