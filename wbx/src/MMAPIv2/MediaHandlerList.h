// The media types the port's players support, each with its table of player functions, and the
// single tones of the tone sequencer, as the services layer's media glue uses them.
#pragma once

#include <cstdint>

// One table per media type (codes 257..276); the port's players fill the rest of it.
struct MediaHandlerTable {
    int32_t typeCode;
    // 1 when the data is of this type.
    int32_t (*signatureTest)(const uint8_t* data, int32_t length);
    void (*destroy)(int32_t player);
    void (*suspend)(int32_t player);
    void (*resume)(int32_t player);
};

// The type codes the port supports (count stored), null when there is none.
const int32_t* MediaHandlerList_GetAll(int32_t* outCount);
// The table of that type, or null.
const MediaHandlerTable* MediaHandlerList_Find(int32_t typeCode);

// Plays a single tone and marks that one was played.
int32_t ToneSeq_PlayTone(int32_t note, int32_t duration, int32_t volume);
// Silences the tone channel when a single tone was played since the last call.
void ToneSeq_StopTones();
