// A fixed table in the VM's bss: the reset before each run empties it, as the run's native
// memory holding the records is gone too.
#include "natives/ConnectionHandles.h"

#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"
#include "platform/win/HandleTable.h"
#include "vmservices/mvMemory.h"

namespace {

using platform::win::HandleCodec;

// Every connection a run may hold at once, with room for records whose close is under way.
constexpr uint32_t kSlots = 256;

// A null record marks the slot as free. The generation outlives the record, which is how a handle
// to an earlier occupant is told apart from the current one.
struct Slot {
    MvConnectionRecord* record;
    uint32_t generation; // 1..kGenerationMask, 0 before the slot's first use
};

struct Table {
    Slot slots[kSlots];
};

MIVREL_VM_BSS Table g_connections;

// Reads an unused slot as generation 1, so the zero-filled table works without a set-up step.
uint32_t Generation(const Slot& slot) { return slot.generation == 0 ? 1 : slot.generation; }

// Handles count slots from 1, hence the subtraction, and the index is checked before the table is
// read. A free slot or a different generation gives null, so a stale handle fails even after its
// slot has been reused.
Slot* Find(int32_t handle)
{
    const auto word = static_cast<uint32_t>(handle);
    if (!HandleCodec::WellFormed(word))
        return nullptr;
    const uint32_t index = HandleCodec::Slot(word) - 1;
    if (index >= kSlots)
        return nullptr;
    Slot& slot = g_connections.slots[index];
    if (!slot.record || Generation(slot) != HandleCodec::Generation(word))
        return nullptr;
    return &slot;
}

} // namespace

// Takes the first free slot: in an empty table the first record gets slot 0 and the handle Make(1,
// 1). It doesn't look for duplicates, so inserting a record twice gives it two handles.
int32_t mvConnectionHandle_insert(MvConnectionRecord* record)
{
    if (!record)
        return 0;
    for (uint32_t i = 0; i < kSlots; ++i) {
        Slot& slot = g_connections.slots[i];
        if (slot.record)
            continue;
        slot.record = record;
        slot.generation = Generation(slot);
        return static_cast<int32_t>(HandleCodec::Make(i + 1, slot.generation));
    }
    return 0;
}

MvConnectionRecord* mvConnectionHandle_lookup(int32_t handle)
{
    Slot* slot = Find(handle);
    return slot ? slot->record : nullptr;
}

MvConnectionRecord* mvConnectionHandle_lookupType(int32_t handle, int32_t type)
{
    MvConnectionRecord* record = mvConnectionHandle_lookup(handle);
    return record && record->type == type ? record : nullptr;
}

// The generation moves on at removal: 1 becomes 2, and kGenerationMask wraps to 0 + 1 = 1, so it
// never returns to the unused value 0.
MvConnectionRecord* mvConnectionHandle_remove(int32_t handle)
{
    Slot* slot = Find(handle);
    if (!slot)
        return nullptr;
    MvConnectionRecord* record = slot->record;
    slot->record = nullptr;
    // The next record of this slot gets another handle
    slot->generation = slot->generation % HandleCodec::kGenerationMask + 1;
    return record;
}

// Each failure undoes the steps before it. The port handle isn't closed on failure, so it stays
// with the caller.
int32_t mvConnectionHandle_openRecord(int32_t type, int32_t portHandle)
{
    MvConnectionRecord* record = mvConnection_newRecord(type);
    if (!record)
        return 0;
    if (mvConnection_register(record) != 0) {
        mvMemory_freePointer(record);
        return -1;
    }
    const int32_t handle = mvConnectionHandle_insert(record);
    if (handle == 0) {
        mvConnection_unregister(record);
        mvMemory_freePointer(record);
        return -1;
    }
    record->nativeHandle = portHandle;
    record->state = kMvConnectionOpen;
    return handle;
}

// The list and the table let go of the record before its memory is freed, so neither keeps a
// dangling pointer. The handle must belong to this same record.
void mvConnectionHandle_freeRecord(int32_t handle, MvConnectionRecord* record)
{
    mvConnection_unregister(record);
    mvConnectionHandle_remove(handle);
    mvMemory_freePointer(record);
}

void mvConnection_pinOrFatal(JavaRef array)
{
    if (mvMemory_objectLock(array) != 0)
        mvNativeMethod_fatalError("failed to lock an object.");
}

void mvConnection_unpinOrFatal(JavaRef array)
{
    if (mvMemory_objectUnlock(array) != 0)
        mvNativeMethod_fatalError("failed to unlock an object.");
}

bool mvConnection_rangeOrThrow(JavaRef array, std::int32_t offset, std::int32_t length)
{
    if (!array) {
        mvNative_throwNullPointer();
        return false;
    }
    const std::int32_t size = mvNativeMethod_getArrayLength(array);
    // Subtracting avoids the overflow that offset + length could cause, and offset > size is ruled
    // out first. For size 10 and offset 4, length 6 passes and 7 throws; offset 10 with length 0
    // is allowed.
    if (offset < 0 || length < 0 || offset > size || length > size - offset) {
        mvNative_throwArrayIndexOutOfBounds();
        return false;
    }
    return true;
}
