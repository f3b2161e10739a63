// What the hooks keep per run: the tick switch, the compiler's slice and the two-slot chunk
// table over the run's chunk area (the object heap of the block, mvVm_getChunkArea). In the VM
// bss section.
#pragma once

#include <cstdint>

void mvHookState_setTicking(int32_t on);
int32_t mvHookState_isTicking();
// The tick-seen word: set by each tick while ticking, cleared at a tick-measured compiler slice.
void mvHookState_setTickSeen(int32_t seen);
int32_t mvHookState_tickSeen();
// The compiler slice's start in milliseconds; kSliceInTicks while it is measured in ticks (the
// VM clock's millisecond 0 is a start like any other).
constexpr int64_t kSliceInTicks = -1;
void mvHookState_setSliceStart(int64_t millis);
int64_t mvHookState_sliceStart();

// Bytes off the front of the chunk area (4-aligned), null when they do not fit.
void* mvHookState_takeFromChunkArea(int32_t size);
// Slot 0 for the first chunk, slot 1 for every later one; each takes maximum + alignment bytes.
void* mvHookState_allocChunk(int32_t initialSize, int32_t maximumSize, int32_t alignment);
// The previous size, or 0 for a size above the maximum; a start that is not the first chunk's
// names the second slot.
int32_t mvHookState_adjustChunk(void* start, int32_t newSize);
void mvHookState_freeChunk(void* start);

struct mvHookChunk {
    void* start;
    int32_t size;
    int32_t maximum;
};
mvHookChunk mvHookState_chunk(int32_t slot);
