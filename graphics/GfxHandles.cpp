// A fixed table in the VM's bss: the reset before each run empties it, as the run's native
// memory holding the records is gone too.
#include "graphics/GfxHandles.h"

#include "platform/vm/VmSections.h"
#include "platform/win/HandleTable.h"

namespace {

using platform::win::HandleCodec;

// Gives out integer handles for native records from a fixed array and turns them back into
// pointers. Insertion scans up from the hint for an empty slot; lookup and removal both go through
// Find, which checks form, slot range, type and stamp. Removal hands the record back without
// freeing it and advances the slot's generation, so the next handle made there carries a different
// stamp.
constexpr uint32_t kSlots = 4096;
constexpr uint32_t kTypeBits = 3;
constexpr uint32_t kTypeMask = (1u << kTypeBits) - 1;

struct Slot {
    void* record;
    uint32_t generation;
    uint32_t type;
};

struct Table {
    Slot slots[kSlots];
    uint32_t hint; // no free slot lies below it
};

MIVREL_VM_BSS Table g_handles;

// The generation field carries the type in its low bits, so it is never 0
uint32_t Stamp(uint32_t generation, uint32_t type)
{
    // Generation 2 with type 3 gives (2 << 3) | 3 = 19 before the mask cuts it to the field's
    // width.
    return ((generation << kTypeBits) | type) & HandleCodec::kGenerationMask;
}

Slot* Find(GfxHandleType type, int32_t handle)
{
    auto word = static_cast<uint32_t>(handle);
    if (!HandleCodec::WellFormed(word))
        return nullptr;
    // Handles hold the index plus one; a slot field of 0 would wrap to 0xFFFFFFFF and fail the
    // range test.
    uint32_t index = HandleCodec::Slot(word) - 1;
    if (index >= kSlots)
        return nullptr;
    Slot& slot = g_handles.slots[index];
    auto t = static_cast<uint32_t>(type);
    if (!slot.record || slot.type != t
        || Stamp(slot.generation, t) != HandleCodec::Generation(word))
        return nullptr;
    return &slot;
}

} // namespace

int32_t gfxHandleInsert(GfxHandleType type, void* record)
{
    auto t = static_cast<uint32_t>(type);
    // A type above 7 would spill into the generation bits.
    if (!record || t == 0 || t > kTypeMask)
        return 0;
    for (uint32_t i = g_handles.hint; i < kSlots; ++i) {
        Slot& slot = g_handles.slots[i];
        if (slot.record)
            continue;
        slot.record = record;
        slot.type = t;
        g_handles.hint = i + 1;
        return static_cast<int32_t>(HandleCodec::Make(i + 1, Stamp(slot.generation, t)));
    }
    return 0;
}

void* gfxHandleLookup(GfxHandleType type, int32_t handle)
{
    Slot* slot = Find(type, handle);
    return slot ? slot->record : nullptr;
}

void* gfxHandleRemove(GfxHandleType type, int32_t handle)
{
    Slot* slot = Find(type, handle);
    if (!slot)
        return nullptr;
    void* record = slot->record;
    slot->record = nullptr;
    ++slot->generation;
    auto index = static_cast<uint32_t>(slot - g_handles.slots);
    // With hint 10, removing index 4 lowers it to 4; removing 7 next leaves it there.
    if (index < g_handles.hint)
        g_handles.hint = index;
    return record;
}

void gfxHandleForEach(
    GfxHandleType type, void (*visit)(int32_t handle, void* context), void* context)
{
    const auto t = static_cast<uint32_t>(type);
    for (uint32_t i = 0; i < kSlots; ++i) {
        const Slot& slot = g_handles.slots[i];
        // A record of this type inserted by the visitor is also visited if its slot lies ahead.
        if (slot.record && slot.type == t)
            visit(
                static_cast<int32_t>(HandleCodec::Make(i + 1, Stamp(slot.generation, t))), context);
    }
}
