// Looks: runs of colour entries {source, ARGB}, chosen by the component's state, and the common
// look of the list-box classes (module row 16). Source 2 is the component's foreground, 3 its
// background, any other the entry's own ARGB; a colour of alpha 0 is not drawn.
#pragma once

#include "toolkit/QginComponent.h"

#include <cstdint>

struct QginLookEntry {
    int32_t source;
    uint32_t argb;
};
static_assert(sizeof(QginLookEntry) == 8);

constexpr int32_t kQginCommonLookEntries = 9; // three groups of three
constexpr int32_t kQginCommonLookBytes = kQginCommonLookEntries * sizeof(QginLookEntry);
static_assert(kQginCommonLookBytes == 72);

// The group of a state: 1 for state 2, 2 for state 3, else 0.
int32_t QginLookGroup(int32_t state);
// The entry's colour for the component.
uint32_t QginLookColor(const QginLookEntry* entry, const QginComponent* object);
// Sets the context's colour to the entry's 0xRRGGBB: 1, or 0 (nothing set) when its alpha is 0.
int32_t QginLookApply(int32_t context, const QginLookEntry* entry, const QginComponent* object);
// Copies `count` entries of the common look (72 bytes for the whole).
void QginLookCopy(QginLookEntry* to, int32_t count);
const QginLookEntry* QginGetCommonLook();

// Module row 16: the default look, or "style_doja"'s when the start chose it.
int32_t QginLookInitialize();
int32_t QginLookFinalize();
