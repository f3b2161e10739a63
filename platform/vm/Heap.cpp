// The Java heap: its two chunks taken through the hooks, the bump allocator of the object area,
// permanent memory from the other end, pins and the core's own roots. The collector that makes
// room again is Collector.cpp.
#include "platform/vm/Heap.h"

#include "platform/vm/VmHooks.h"
#include "platform/win/VmBlock.h"

#include <algorithm>
#include <cstdlib>

namespace platform::vm {

MIVREL_VM_BSS HeapState g_heap;

namespace {

// The raw blocks of vmAllocateObjectMemory are arrays of bytes of a class of their own, which
// no Java code can name.
MIVREL_VM_BSS RtClass* g_rawClass;

constexpr std::int32_t kMinimumHeapBytes = 32 * 1024;

std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t unit)
{
    return (value + unit - 1) / unit * unit;
}

bool InObjectArea(JavaRef ref)
{
    return g_heap.started && (ref & 3u) == 0 && ref >= g_heap.start + kPinWordBytes
        && ref < g_heap.top;
}

RtClass* RawClass()
{
    if (!g_rawClass) {
        auto* cls = static_cast<RtClass*>(AllocatePermanent(sizeof(RtClass)));
        if (!cls)
            return nullptr;
        cls->name = "[raw";
        cls->flags = kClassArray | kClassFromRom;
        cls->elementType = 'B';
        cls->elementBytes = 1;
        cls->super = ObjectClass();
        cls->state = ClassState::Initialized;
        cls->header = ClassRef(ClassClass());
        g_rawClass = cls;
    }
    return g_rawClass;
}

// Array and raw-block units, their length known, within 2 GiB.
bool ArrayUnitFits(std::int32_t elementBytes, std::int32_t length)
{
    std::uint64_t data = std::uint64_t(elementBytes) * std::uint64_t(length);
    return length >= 0 && data <= std::uint64_t(g_heap.end - g_heap.start);
}

std::int32_t MarkStackBytes(std::int32_t heapBytes)
{
    // One word per 64 heap bytes; overflow is handled by rescanning.
    std::int32_t bytes = heapBytes / 64;
    if (bytes < 1024)
        bytes = 1024;
    return static_cast<std::int32_t>(RoundUp(static_cast<std::uintptr_t>(bytes), 8));
}

std::int32_t CardCount(std::int32_t heapBytes)
{
    return static_cast<std::int32_t>(RoundUp(std::uintptr_t(heapBytes), kCardBytes) >> kCardShift);
}

} // namespace

// The mark stack, then per card its first unit's offset and its byte.
std::int32_t CollectorTableBytes(std::int32_t heapBytes)
{
    const auto cards = static_cast<std::uintptr_t>(CardCount(heapBytes));
    return MarkStackBytes(heapBytes) + static_cast<std::int32_t>(RoundUp(cards * 5, 8));
}

void NoteMoved(JavaRef to, JavaRef from, std::uintptr_t oldBytes)
{
    const std::uint32_t header = LoadWord(to, 0);
    if ((header & (kHeaderHashed | kHeaderHashWord)) != kHeaderHashed)
        return;
    StoreWord(to, static_cast<std::int32_t>(oldBytes - kPinWordBytes), AddressHash(from));
    StoreWord(to, 0, header | kHeaderHashWord);
}

bool HeapIdentityHash(JavaRef ref, std::uint32_t* hash)
{
    if (!InObjectArea(ref))
        return false;
    const std::uint32_t header = LoadWord(ref, 0);
    if (header & kHeaderHashWord) {
        *hash = LoadWord(ref, static_cast<std::int32_t>(ObjectUnitBytes(ref) - kPinWordBytes - 4));
        return true;
    }
    if (!(header & kHeaderHashed))
        StoreWord(ref, 0, header | kHeaderHashed);
    *hash = AddressHash(ref);
    return true;
}

bool HeapStart(std::int32_t capacity)
{
    if (g_heap.started)
        return true;
    capacity = static_cast<std::int32_t>(capacity / kChunkAlignment * kChunkAlignment);
    if (capacity < kMinimumHeapBytes)
        return false;
    if (mvReturnOne() == 1)
        mvHook_getHeapTuning(&g_heap.tuning[0], &g_heap.tuning[1], &g_heap.tuning[2]);
    auto* chunk
        = static_cast<std::uint8_t*>(mvHook_allocChunk(capacity, capacity, kChunkAlignment));
    if (!chunk)
        return false;
    std::int32_t tableBytes = CollectorTableBytes(capacity);
    auto* tables
        = static_cast<std::uint8_t*>(mvHook_allocChunk(tableBytes, tableBytes, kChunkAlignment));
    if (!tables) {
        mvHook_freeChunk(chunk);
        return false;
    }
    // Both must lie in the VM block: every reference is a 32-bit address.
    (void)RefOf(chunk + capacity - 1);
    g_heap.chunk = chunk;
    g_heap.tables = tables;
    g_heap.tableBytes = tableBytes;
    g_heap.start = reinterpret_cast<std::uintptr_t>(chunk);
    g_heap.end = g_heap.start + static_cast<std::uintptr_t>(capacity);
    g_heap.top = g_heap.start;
    g_heap.oldTop = g_heap.start;
    g_heap.permanentBottom = g_heap.end;
    g_heap.markStackBytes = MarkStackBytes(capacity);
    g_heap.cardCount = CardCount(capacity);
    g_heap.cardUnits = reinterpret_cast<std::uint32_t*>(tables + MarkStackBytes(capacity));
    g_heap.cards = reinterpret_cast<std::uint8_t*>(g_heap.cardUnits + g_heap.cardCount);
    // A young part of a sixteenth of the heap: its collections stay short at any size, and
    // few enough objects are caught in flight to fill the old part slowly
    g_heap.youngLimit
        = std::clamp<std::uintptr_t>(std::uintptr_t(capacity) / 16, 16 * 1024, 4 * 1024 * 1024);
    g_heap.nextSlice = UINTPTR_MAX;
    g_heap.started = true;
    return true;
}

void HeapStop()
{
    if (!g_heap.started)
        return;
    mvHook_freeChunk(g_heap.tables);
    mvHook_freeChunk(g_heap.chunk);
    std::free(g_heap.grey);
    mvHook_noop();
    g_heap = HeapState {};
    g_rawClass = nullptr;
}

bool HeapStarted() { return g_heap.started; }

std::uintptr_t AllocateUnit(std::uintptr_t bytes)
{
    if (!g_heap.started || g_heap.gcRunning)
        return 0;
    if (g_heap.stress) {
        // A young collection first, so that a store the barrier missed shows at the full one
        g_heap.collectSoon = false;
        RunCollection(CollectionKind::Young);
        // A marking cycle started by it gets a slice before the full collection ends it
        if (g_heap.marking)
            MarkStep(kCardBytes);
        RunCollection(CollectionKind::Normal);
    } else if (g_heap.collectSoon) {
        g_heap.collectSoon = false;
        RunCollection(CollectionKind::Normal);
    } else if (g_heap.top - g_heap.oldTop + bytes > g_heap.youngLimit && g_heap.top > g_heap.oldTop
        && g_heap.permanentBottom - g_heap.top >= bytes) {
        RunCollection(CollectionKind::Young);
    } else if (g_heap.top + bytes > g_heap.nextSlice) {
        RunMarkingSlice();
    }
    if (g_heap.permanentBottom - g_heap.top < bytes) {
        // A swept heap tries its free runs first: the young part's survivors may fit in them.
        // Too little room left at the top all the same, and the heap is compacted.
        if (g_heap.freeBytes > 0 && g_heap.top > g_heap.oldTop)
            RunCollection(CollectionKind::Young);
        if (g_heap.permanentBottom - g_heap.top < std::max(bytes, g_heap.youngLimit / 4))
            RunCollection(CollectionKind::Full);
        if (g_heap.permanentBottom - g_heap.top < bytes) {
            mvReturnZero(); // the allocation slow path has nothing more to try
            return 0;
        }
    }
    std::uintptr_t unit = g_heap.top;
    g_heap.top += bytes;
    std::memset(reinterpret_cast<void*>(unit), 0, bytes);
    return unit;
}

void* AllocatePermanent(std::size_t sizeBytes)
{
    if (!g_heap.started || g_heap.gcRunning)
        return nullptr;
    std::uintptr_t bytes = RoundUp(sizeBytes ? sizeBytes : 1, 8);
    if (g_heap.permanentBottom - g_heap.top < bytes) {
        RunCollection(CollectionKind::Full);
        if (g_heap.permanentBottom - g_heap.top < bytes)
            return nullptr;
    }
    g_heap.permanentBottom -= bytes;
    void* block = reinterpret_cast<void*>(g_heap.permanentBottom);
    std::memset(block, 0, bytes);
    return block;
}

ClassFileAllocator PermanentAllocator()
{
    return { [](void*, std::size_t size) { return AllocatePermanent(size); }, nullptr };
}

JavaRef NewInstance(RtClass* cls)
{
    std::uintptr_t unit = AllocateUnit(InstanceUnitBytes(cls));
    if (!unit)
        return 0;
    JavaRef ref = UnitObject(unit);
    StoreWord(ref, 0, ClassRef(cls));
    if (cls->flags & kClassReference)
        g_heap.youngReferences = true;
    if (cls->finalizer && cls->finalizeLinkOffset) {
        StoreWord(ref, cls->finalizeLinkOffset, g_heap.finalizeList);
        g_heap.finalizeList = ref;
    }
    return ref;
}

JavaRef NewArray(RtClass* arrayClass, std::int32_t length)
{
    if (!arrayClass || !g_heap.started || !ArrayUnitFits(arrayClass->elementBytes, length))
        return 0;
    std::uintptr_t unit = AllocateUnit(ArrayUnitBytes(arrayClass->elementBytes, length));
    if (!unit)
        return 0;
    JavaRef ref = UnitObject(unit);
    StoreWord(ref, 0, ClassRef(arrayClass));
    StoreWord(ref, kArrayLengthOffset, static_cast<std::uint32_t>(length));
    return ref;
}

JavaRef NewRawBlock(std::int32_t lengthBytes)
{
    if (!g_heap.started)
        return 0;
    return NewArray(RawClass(), lengthBytes);
}

bool IsHeapObject(JavaRef ref) { return InObjectArea(ref); }

std::int32_t PinCount(JavaRef ref)
{
    if (!InObjectArea(ref))
        return 0;
    return static_cast<std::int32_t>(*UnitWord(ObjectUnit(ref)) >> 2);
}

bool GcRunning() { return g_heap.gcRunning; }

HeapInfo GetHeapInfo()
{
    return { g_heap.start, g_heap.end, g_heap.top, g_heap.permanentBottom, g_heap.collections,
        g_heap.objectsMoved, g_heap.liveBytes, g_heap.oldTop, g_heap.youngCollections,
        g_heap.longestPauseNs, g_heap.longestYoungPauseNs, g_heap.lastPauseNs, g_heap.freeBytes,
        g_heap.sweeps };
}

void SetStressCollection(bool on) { g_heap.stress = on; }

void Collect(CollectionKind kind)
{
    if (g_heap.started && !g_heap.gcRunning)
        RunCollection(kind);
}

CoreRoot::CoreRoot(JavaRef* local)
{
    if (g_heap.coreRootCount >= kMaxCoreRoots)
        vmFatalError("core root table full");
    g_heap.coreRoots[g_heap.coreRootCount++] = local;
}

CoreRoot::~CoreRoot() { --g_heap.coreRootCount; }

} // namespace platform::vm

using namespace platform::vm;
using platform::win::Word32ToPointerAs;

std::int32_t vmObjectPin(JavaRef object)
{
    if (!InObjectArea(object))
        return 0;
    std::uint32_t* pin = UnitWord(ObjectUnit(object));
    if ((*pin >> 2) < 0x3FFFFFFFu)
        *pin += 4;
    g_heap.pinnedObjects += *pin == 4 ? 1 : 0;
    if (object >= g_heap.oldTop)
        g_heap.youngPinned = true;
    // A native that pins a String uses its characters: they must hold still too
    if (ClassOf(object) == StringClass())
        vmObjectPin(LoadWord(object, kStringValueOffset));
    return static_cast<std::int32_t>(*pin >> 2);
}

std::int32_t vmObjectUnpin(JavaRef object)
{
    if (!InObjectArea(object))
        return 0;
    std::uint32_t* pin = UnitWord(ObjectUnit(object));
    if (*pin >= 4) {
        *pin -= 4;
        g_heap.pinnedObjects -= *pin == 0 ? 1 : 0;
    }
    if (ClassOf(object) == StringClass())
        vmObjectUnpin(LoadWord(object, kStringValueOffset));
    return static_cast<std::int32_t>(*pin >> 2);
}

void* vmAllocateObjectMemory(std::int32_t length)
{
    JavaRef block = NewRawBlock(length);
    return block ? RefAddress(block) : nullptr;
}

int vmIsGcRunning() { return g_heap.gcRunning ? 1 : 0; }

void vmCollectGarbage() { Collect(CollectionKind::Normal); }

void vmCollectFull() { Collect(CollectionKind::Full); }

void vmNoteAllocationFailure(std::int32_t) { g_heap.collectSoon = true; }

int vmRegisterRootBlock(vmRootBlock* block)
{
    if (!block || !g_heap.started || !platform::win::VmBlockContains(block, sizeof *block))
        return -1;
    std::uint32_t self = RefOf(block);
    for (std::uint32_t at = g_heap.rootBlocks; at; at = Word32ToPointerAs<vmRootBlock>(at)->link) {
        if (at == self)
            return -1;
    }
    block->link = g_heap.rootBlocks;
    g_heap.rootBlocks = self;
    return 0;
}

int vmUnregisterRootBlock(vmRootBlock* block)
{
    if (!block)
        return -1;
    std::uint32_t self = RefOf(block);
    std::uint32_t* link = &g_heap.rootBlocks;
    while (*link) {
        if (*link == self) {
            *link = block->link;
            block->link = 0;
            return 0;
        }
        link = &Word32ToPointerAs<vmRootBlock>(*link)->link;
    }
    return -1;
}
