// Toolkit objects over the port's movable memory, through the toolkit's own handle table: a
// handle names a slot and a generation, the slot the port's handle. A slot's generation counts
// its uses within the run and carries a stamp of the run, so no handle value comes back within
// a run (a slot whose count is spent is retired) and the last runs' handles find nothing.
#include "toolkit/QginObject.h"

#include "platform/vm/VmSections.h"
#include "platform/win/HandleTable.h"
#include "platform/win/ModuleState.h"
#include "toolkit/QginState.h"

#include <atomic>
#include <cstring>

namespace {

using platform::win::HandleCodec;

MIVREL_VM_BSS QginState g_state;

// Generation: bits 10-12 the run stamp, bits 0-9 the slot's use count (1..1023).
constexpr uint32_t kCountBits = 10;
constexpr uint32_t kCountMask = (1u << kCountBits) - 1;
constexpr uint32_t kFirstCapacity = 64;

// The runs of the process, which outlives every reset of the VM sections.
struct ToolkitRuns {
    std::atomic<uint32_t> started { 0 };
};

uint32_t Stamp() { return (g_state.runStamp & 7u) << kCountBits; }

// Makes room for one more slot; false when the table cannot grow.
bool Grow()
{
    const GUIToolKitPortTable* port = g_state.port;
    if (g_state.capacity == 0) {
        auto& runs = platform::win::Module<ToolkitRuns>();
        g_state.runStamp = runs.started.fetch_add(1) + 1;
    }
    if (g_state.capacity >= HandleCodec::kMaxSlots)
        return false;
    uint32_t capacity = g_state.capacity ? g_state.capacity * 2 : kFirstCapacity;
    if (capacity > HandleCodec::kMaxSlots)
        capacity = HandleCodec::kMaxSlots;
    auto* slots = static_cast<QginHandleSlot*>(
        port->allocPointer(static_cast<int32_t>(capacity * sizeof(QginHandleSlot))));
    if (!slots)
        return false;
    if (g_state.slots) {
        std::memcpy(slots, g_state.slots, g_state.capacity * sizeof(QginHandleSlot));
        port->freePointer(g_state.slots);
    }
    g_state.slots = slots;
    g_state.capacity = capacity;
    return true;
}

constexpr uint32_t kFreeBit = 1;

uint32_t GenerationOf(const QginHandleSlot& slot) { return HandleCodec::Generation(slot.handle); }

// The slot of a live handle, or null: a slot ever taken whose live value is the handle (a free
// slot's value has bit 0 set, which no well-formed handle has).
QginHandleSlot* Find(int32_t handle)
{
    const auto word = static_cast<uint32_t>(handle);
    const uint32_t index = HandleCodec::Slot(word) - 1;
    if (index >= g_state.used)
        return nullptr;
    QginHandleSlot* slot = &g_state.slots[index];
    return slot->handle == word ? slot : nullptr;
}

int32_t Take(intptr_t block, int32_t size)
{
    uint32_t index;
    if (g_state.freeHead) {
        index = g_state.freeHead - 1;
        g_state.freeHead = static_cast<uint32_t>(g_state.slots[index].sizeOrNext);
    } else {
        if (g_state.used == g_state.capacity && !Grow())
            return -1;
        index = g_state.used++;
        g_state.slots[index].handle = HandleCodec::Make(index + 1, Stamp()) | kFreeBit;
    }
    QginHandleSlot& slot = g_state.slots[index];
    const uint32_t generation = Stamp() | ((GenerationOf(slot) & kCountMask) + 1);
    slot.handle = HandleCodec::Make(index + 1, generation);
    slot.block = block;
    slot.sizeOrNext = size;
    ++g_state.live;
    return static_cast<int32_t>(slot.handle);
}

void Give(QginHandleSlot* slot)
{
    slot->block = 0;
    slot->handle |= kFreeBit;
    --g_state.live;
    // A spent slot is retired, so its handles never name anything again in this run
    if ((GenerationOf(*slot) & kCountMask) == kCountMask)
        return;
    slot->sizeOrNext = static_cast<int32_t>(g_state.freeHead);
    g_state.freeHead = static_cast<uint32_t>(slot - g_state.slots) + 1;
}

uint8_t* LockChecked(int32_t handle, int32_t tagOffset, uint32_t tag, bool report)
{
    QginHandleSlot* slot = Find(handle);
    if (!slot) {
        if (report)
            QginThrowError(kQginErrorHandle);
        return nullptr;
    }
    if (tagOffset < 0 || tagOffset > slot->sizeOrNext - static_cast<int32_t>(sizeof(uint32_t))) {
        if (report)
            QginThrowError(kQginErrorHandle);
        return nullptr;
    }
    auto* data = static_cast<uint8_t*>(g_state.port->lockHandle(slot->block));
    if (!data) {
        if (report)
            QginThrowError(kQginErrorLock);
        return nullptr;
    }
    uint32_t word;
    std::memcpy(&word, data + tagOffset, sizeof word);
    if (word != tag) {
        g_state.port->unlockHandle(slot->block);
        if (report)
            QginThrowError(kQginErrorHandle);
        return nullptr;
    }
    return data;
}

template <class T> T Read(const uint8_t* data, int32_t place)
{
    T value;
    std::memcpy(&value, data + place, sizeof value);
    return value;
}

template <class T> void Write(uint8_t* data, int32_t place, T value)
{
    std::memcpy(data + place, &value, sizeof value);
}

// The reporting way of a field read that found something amiss.
[[gnu::noinline, gnu::cold]] int32_t GetFailed(int32_t handle, int32_t tagOffset, uint32_t tag)
{
    LockChecked(handle, tagOffset, tag, true);
    return 0;
}

// A tag that did not match: the block is unlocked, then the error reported.
[[gnu::noinline, gnu::cold]] int32_t GetMismatched(
    const QginHandleSlot* slot, int32_t tagOffset, uint32_t tag)
{
    g_state.port->unlockHandle(slot->block);
    return GetFailed(static_cast<int32_t>(slot->handle), tagOffset, tag);
}

// A field read: one look-up of the slot, lock, tag check, read and unlock through that slot.
// Only the slot and the three arguments stay live across the lock, and nothing but the value
// across the unlock, so the common way saves few registers.
template <class T> int32_t Get(int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place)
{
    const QginHandleSlot* slot = Find(handle);
    if (!slot
        || static_cast<uint32_t>(tagOffset)
            > static_cast<uint32_t>(slot->sizeOrNext - static_cast<int32_t>(sizeof(uint32_t))))
        return GetFailed(handle, tagOffset, tag);
    const auto* data = static_cast<const uint8_t*>(g_state.port->lockHandle(slot->block));
    if (!data) [[unlikely]]
        return GetFailed(static_cast<int32_t>(slot->handle), tagOffset, tag);
    if (Read<uint32_t>(data, tagOffset) != tag) [[unlikely]]
        return GetMismatched(slot, tagOffset, tag);
    const T value = Read<T>(data, place);
    g_state.port->unlockHandle(slot->block);
    return value;
}

} // namespace

QginState& QginRunState() { return g_state; }

void QginThrowError(int32_t number)
{
    if (g_state.port)
        g_state.port->error(number);
}

void* QginPlatformAlloc(int32_t size)
{
    if (size < 0 || !g_state.port)
        return nullptr;
    return g_state.port->allocPointer(size);
}

void QginPlatformFree(void* pointer)
{
    if (!pointer) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    g_state.port->freePointer(pointer);
}

int32_t QginHandleAlloc(int32_t size)
{
    if (size < 0 || !g_state.port)
        return -1;
    const intptr_t block = g_state.port->allocHandle(size);
    if (block == -1 || block == 0)
        return -1;
    const int32_t handle = Take(block, size);
    if (handle == -1)
        g_state.port->freeHandle(block);
    return handle;
}

void QginHandleFree(int32_t handle)
{
    QginHandleSlot* slot = Find(handle);
    if (!slot) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    const intptr_t block = slot->block;
    Give(slot);
    g_state.port->freeHandle(block);
}

void* QginHandleLock(int32_t handle)
{
    QginHandleSlot* slot = Find(handle);
    if (!slot) {
        QginThrowError(kQginErrorHandle);
        return nullptr;
    }
    void* data = g_state.port->lockHandle(slot->block);
    if (!data)
        QginThrowError(kQginErrorLock);
    return data;
}

void QginHandleUnlock(int32_t handle)
{
    QginHandleSlot* slot = Find(handle);
    if (!slot) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    g_state.port->unlockHandle(slot->block);
}

void* QginHandleLockTyped(int32_t handle, int32_t tagOffset, uint32_t tag)
{
    return LockChecked(handle, tagOffset, tag, true);
}

void* QginHandleProbeTyped(int32_t handle, int32_t tagOffset, uint32_t tag)
{
    return LockChecked(handle, tagOffset, tag, false);
}

int32_t QginHandleHasTag(int32_t handle, int32_t tagOffset, uint32_t tag)
{
    if (!QginHandleProbeTyped(handle, tagOffset, tag))
        return 0;
    QginHandleUnlock(handle);
    return 1;
}

int32_t QginObjectGetWord(int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place)
{
    return Get<int32_t>(handle, tagOffset, tag, place);
}

void QginObjectSetWord(
    int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place, int32_t value)
{
    uint8_t* data = LockChecked(handle, tagOffset, tag, true);
    if (!data)
        return;
    Write<int32_t>(data, place, value);
    QginHandleUnlock(handle);
}

void QginObjectSetTwoWords(int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place1,
    int32_t value1, int32_t place2, int32_t value2)
{
    uint8_t* data = LockChecked(handle, tagOffset, tag, true);
    if (!data)
        return;
    Write<int32_t>(data, place1, value1);
    Write<int32_t>(data, place2, value2);
    QginHandleUnlock(handle);
}

int32_t QginObjectGetShort(int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place)
{
    return Get<uint16_t>(handle, tagOffset, tag, place);
}

int32_t QginObjectGetByte(int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place)
{
    return Get<uint8_t>(handle, tagOffset, tag, place);
}

void QginObjectSetByte(
    int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place, int32_t value)
{
    uint8_t* data = LockChecked(handle, tagOffset, tag, true);
    if (!data)
        return;
    data[place] = static_cast<uint8_t>(value);
    QginHandleUnlock(handle);
}

void QginObjectSetFlag(
    int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place, int32_t value)
{
    if (QginCheckFlag(value))
        QginObjectSetWord(handle, tagOffset, tag, place, value);
}

int32_t QginCheckFlag(int32_t value)
{
    if (value == 0 || value == 1)
        return 1;
    QginThrowError(kQginErrorArgument);
    return 0;
}

void QginObjectDelete(int32_t handle, uint32_t tag)
{
    uint8_t* data = LockChecked(handle, 0, tag, true);
    if (!data)
        return;
    Write<uint32_t>(data, 0, 0);
    QginHandleUnlock(handle);
    QginHandleFree(handle);
}

int32_t QginHandleCount() { return g_state.live; }
