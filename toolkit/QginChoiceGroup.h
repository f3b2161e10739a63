// The check-box group (kind 2, multiple choice, check marks, "End" ends the active state) and
// the radio-button group (kind 3, exclusive choice, radio marks, "Cancel"): list boxes with a
// scroll bar that differ only by their class records. Module rows 17 and 18. VM run thread only.
#pragma once

#include "toolkit/QginListBox.h"

#include <cstdint>

struct QginChoiceGroup {
    QginListBox base;
    uint32_t tag; // CKBX or RDBT
};

constexpr int32_t kQginChoiceGroupTagOffset = kQginListBoxPartEnd;
constexpr int32_t kQginCheckBoxKind = 2;
constexpr int32_t kQginRadioButtonKind = 3;

int32_t QginCheckBoxInitialize(int32_t styleCount, const char* const* styles);
int32_t QginCheckBoxFinalize();
int32_t QginRadioButtonInitialize(int32_t styleCount, const char* const* styles);
int32_t QginRadioButtonFinalize();

int32_t QginCheckBoxCreate(int32_t appType);
void QginCheckBoxDelete(int32_t group);
int32_t QginRadioButtonCreate(int32_t appType);
void QginRadioButtonDelete(int32_t group);

int32_t QginCheckBoxDefaultComEvtHandler(QginComEvent* event);
int32_t QginRadioButtonDefaultComEvtHandler(QginComEvent* event);
