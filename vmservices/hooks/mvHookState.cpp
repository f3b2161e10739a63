// The hooks' per-run state (see mvHookState.h).
#include "vmservices/hooks/mvHookState.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvVm.h"

namespace {

struct HookState {
    int32_t ticking;
    int32_t tickSeen;
    int64_t sliceStart;
    int32_t areaUsed;
    mvHookChunk chunks[2];
};

// The area is handed out front to back: areaUsed is the offset of its first free byte and only
// ever grows.
MIVREL_VM_BSS HookState g_hooks;

} // namespace

void mvHookState_setTicking(int32_t on)
{
    // Release here pairs with the acquire load in the reader, so a thread that sees the new value
    // also sees what was written before it.
    __atomic_store_n(&g_hooks.ticking, on, __ATOMIC_RELEASE);
}

int32_t mvHookState_isTicking() { return __atomic_load_n(&g_hooks.ticking, __ATOMIC_ACQUIRE); }

void mvHookState_setTickSeen(int32_t seen)
{
    __atomic_store_n(&g_hooks.tickSeen, seen, __ATOMIC_RELEASE);
}

int32_t mvHookState_tickSeen() { return __atomic_load_n(&g_hooks.tickSeen, __ATOMIC_ACQUIRE); }

void mvHookState_setSliceStart(int64_t millis) { g_hooks.sliceStart = millis; }

int64_t mvHookState_sliceStart() { return g_hooks.sliceStart; }

void* mvHookState_takeFromChunkArea(int32_t size)
{
    int32_t areaSize = 0;
    auto* area = static_cast<uint8_t*>(mvVm_getChunkArea(&areaSize));
    // The upper bound keeps size + 3 within int32_t: 0x7FFFFFFC + 3 is exactly 0x7FFFFFFF.
    if (!area || size <= 0 || size > 0x7FFFFFFC)
        return nullptr;
    // Rounds up to a multiple of 4: 5 takes 8 bytes, 8 stays 8.
    const int32_t bytes = (size + 3) & ~3;
    // Compared by subtraction, since areaUsed + bytes could overflow.
    if (bytes > areaSize - g_hooks.areaUsed)
        return nullptr;
    void* block = area + g_hooks.areaUsed;
    g_hooks.areaUsed += bytes;
    return block;
}

void* mvHookState_allocChunk(int32_t initialSize, int32_t maximumSize, int32_t alignment)
{
    if (alignment < 1)
        alignment = 1;
    if (maximumSize < 0 || maximumSize > 0x7FFFFFFF - alignment)
        return nullptr;
    mvHookChunk& slot = g_hooks.chunks[g_hooks.chunks[0].start ? 1 : 0];
    auto* raw = static_cast<uint8_t*>(mvHookState_takeFromChunkArea(maximumSize + alignment));
    if (!raw)
        return nullptr;
    const auto step = static_cast<uintptr_t>(alignment);
    // Division works for an alignment that is no power of two as well: 0x1004 at 0x1000 becomes
    // 0x2000. At most alignment - 1 bytes are skipped, which the extra bytes requested above
    // cover.
    const uintptr_t address = (reinterpret_cast<uintptr_t>(raw) + step - 1) / step * step;
    slot = mvHookChunk { reinterpret_cast<void*>(address), initialSize, maximumSize };
    return slot.start;
}

int32_t mvHookState_adjustChunk(void* start, int32_t newSize)
{
    // The first chunk's slot by its start, the second for any other value, as the core expects.
    mvHookChunk& slot = g_hooks.chunks[start && start == g_hooks.chunks[0].start ? 0 : 1];
    if (newSize > slot.maximum)
        return 0;
    const int32_t previous = slot.size;
    // Only the record changes; the full maximum was taken from the area at allocation.
    slot.size = newSize;
    return previous;
}

void mvHookState_freeChunk(void* start)
{
    for (mvHookChunk& slot : g_hooks.chunks) {
        // The slot can be filled again, but its bytes do not return to the area.
        if (slot.start == start)
            slot.start = nullptr;
    }
}

mvHookChunk mvHookState_chunk(int32_t slot)
{
    return slot == 0 || slot == 1 ? g_hooks.chunks[slot] : mvHookChunk {};
}
