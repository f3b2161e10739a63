// What the hooks keep per run: the tick switch and the two-slot chunk table over the run's chunk
// area (the object heap of the block, mvVm_getChunkArea). In the VM bss section.
#pragma once

#include <cstdint>

void mvHookState_setTicking(int32_t on);
int32_t mvHookState_isTicking();

// Bytes off the front of the chunk area (4-aligned), null when they do not fit.
void* mvHookState_takeFromChunkArea(int32_t size);
// Slot 0 for the first chunk, slot 1 for every later one; each takes maximum + alignment bytes.
void* mvHookState_allocChunk(int32_t initialSize, int32_t maximumSize, int32_t alignment);
// The previous size, or 0 for a size above the maximum or an unknown chunk.
int32_t mvHookState_adjustChunk(void* start, int32_t newSize);
void mvHookState_freeChunk(void* start);

struct mvHookChunk {
    void* start;
    int32_t size;
    int32_t maximum;
};
mvHookChunk mvHookState_chunk(int32_t slot);
