// Pointer memory is a ring of sub-heaps, each a block heap over its range: the native area,
// then 0x20000-byte locked blocks of the Java heap. Handles are slots of 1024-byte pinned table
// blocks in the Java heap, registered with the collector as root blocks so that it keeps and
// rewrites them. Every size is checked against the heap area before any arithmetic: ports pass
// lengths derived from outside data here.
#include "vmservices/mvMemory.h"

#include "platform/vm/VmSections.h"
#include "platform/win/Word32.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/oams/mvHeap.h"

#include <cstddef>
#include <cstring>

namespace {

using platform::win::PointerToWord32;
using platform::win::Word32ToPointer;

constexpr int32_t kGrowthBytes = 0x20000;
constexpr int32_t kOwnBlockBytes = 0x1c000; // requests from here on get a block of their own
constexpr int32_t kRawDataOffset = 8; // raw heap block: header, byte length, data
constexpr int32_t kTableBytes = 1024;
constexpr int32_t kTableSlots = 250;

struct SubHeap {
    MvHeap* heap;
    SubHeap* next;
    uintptr_t start;
    uintptr_t end;
    MvHandle growth; // the locked block of a sub-heap grown out of the Java heap
    int32_t emptyBytes; // its largest free block while nothing is taken
};

// The data of a pinned 1024-byte raw block. Slot 0 holds the block's own object, so used
// counts it and a block with used 1 is empty.
struct HandleTable {
    uint32_t next; // 32-bit address of the next table
    vmRootBlock root; // the 250 slots, for the collector
    int32_t highWater; // one more than the highest slot ever used
    int16_t used;
    int16_t hint; // no free slot lies below it
    uint32_t slots[kTableSlots];
};
static_assert(sizeof(HandleTable) == kTableBytes);

struct MemoryState {
    SubHeap* current;
    uintptr_t low; // the heap area: no pointer outside it is ever freed
    uintptr_t high;
    HandleTable* tableHead;
    HandleTable* currentTable;
    int32_t growthFailed; // reported to the collector once in a row
    int32_t handleFailed;
};

MIVREL_VM_BSS MemoryState g_memory;

// Addresses in log lines are VM-block words; a foreign pointer shows its low word.
uint32_t LogWord(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

size_t AreaBytes() { return g_memory.high - g_memory.low; }

// A request the heap area could never hold is refused before any size arithmetic; what passes
// leaves room for the word and the headers added to it.
bool FitsArea(int32_t len)
{
    return len >= 0 && static_cast<size_t>(len) <= AreaBytes() && len <= INT32_MAX - 16;
}

SubHeap* MakeSubHeap(void* range, size_t sizeBytes)
{
    // Heap blocks are only word-aligned; the record wants pointer alignment
    auto start = reinterpret_cast<uintptr_t>(range);
    size_t skip = (alignof(SubHeap) - start % alignof(SubHeap)) % alignof(SubHeap);
    if (sizeBytes < skip + sizeof(SubHeap) + 40)
        return nullptr;
    auto* sub = reinterpret_cast<SubHeap*>(start + skip);
    size_t heapBytes = sizeBytes - skip - sizeof(SubHeap);
    sub->heap = mvHeap_initialize(sub + 1, static_cast<int32_t>(heapBytes));
    if (!sub->heap)
        return nullptr;
    sub->next = sub;
    sub->start = start;
    sub->end = start + sizeBytes;
    sub->growth = nullptr;
    sub->emptyBytes = mvHeap_largestFree(sub->heap);
    return sub;
}

void* SubHeapsAlloc(size_t len)
{
    SubHeap* sub = g_memory.current;
    if (!sub || len > static_cast<size_t>(INT32_MAX))
        return nullptr;
    do {
        if (void* p = mvHeap_alloc(sub->heap, static_cast<int32_t>(len))) {
            g_memory.current = sub;
            return p;
        }
        sub = sub->next;
    } while (sub != g_memory.current);
    return nullptr;
}

// ---- Handle tables ---------------------------------------------------------------------------

HandleTable* TableAt(uint32_t address)
{
    return static_cast<HandleTable*>(Word32ToPointer(address));
}

HandleTable* NextTable(const HandleTable* table) { return TableAt(table->next); }

// The table and slot index of a handle; index 0 (the table's own) is never a handle.
HandleTable* FindSlot(const void* handle, int32_t* index)
{
    auto at = reinterpret_cast<uintptr_t>(handle);
    for (HandleTable* table = g_memory.tableHead; table; table = NextTable(table)) {
        auto first = reinterpret_cast<uintptr_t>(&table->slots[0]);
        if (at >= first && at < first + sizeof table->slots) {
            if ((at - first) % sizeof(uint32_t) != 0)
                return nullptr;
            *index = static_cast<int32_t>((at - first) / sizeof(uint32_t));
            return *index > 0 ? table : nullptr;
        }
    }
    return nullptr;
}

uint32_t* TakeFreeSlot(HandleTable* table, uint32_t object)
{
    if (table->used >= kTableSlots)
        return nullptr;
    for (int32_t i = table->hint; i < kTableSlots; ++i) {
        if (table->slots[i] == 0) {
            table->slots[i] = object;
            if (table->highWater < i + 1)
                table->highWater = i + 1;
            ++table->used;
            table->hint = static_cast<int16_t>(i + 1);
            return &table->slots[i];
        }
    }
    return nullptr;
}

// A new pinned, registered table with the object in slot 1. The object sits in a handle scope
// meanwhile: allocating the table may move it.
uint32_t* NewTableWith(JavaRef object)
{
    vmHandleScope scope;
    JavaRef held[1];
    vmNativeBeginHandleScope(1, &scope, held);
    held[0] = object;
    void* block = vmAllocateObjectMemory(kTableBytes);
    object = held[0];
    vmNativeEndHandleScope(&scope);
    if (!block)
        return nullptr;
    JavaRef self = PointerToWord32(block);
    vmObjectPin(self);
    auto* table = reinterpret_cast<HandleTable*>(static_cast<uint8_t*>(block) + kRawDataOffset);
    std::memset(table, 0, sizeof *table);
    table->root.slots = PointerToWord32(&table->slots[0]);
    table->root.count = kTableSlots;
    table->slots[0] = self;
    table->slots[1] = object;
    table->used = 2;
    table->hint = 2;
    table->highWater = 2;
    if (vmRegisterRootBlock(&table->root) != 0) {
        mvLog_warning("mvMemory_freeHandle: internal handle state is illegal\n");
        vmObjectUnpin(self);
        return nullptr;
    }
    if (!g_memory.tableHead) {
        g_memory.tableHead = table;
    } else {
        HandleTable* last = g_memory.tableHead;
        while (last->next)
            last = NextTable(last);
        last->next = PointerToWord32(table);
    }
    g_memory.currentTable = table;
    return &table->slots[1];
}

// A free slot in the current table, a new table made if none has one. A block takes its
// handle's table first: a table made after it would lie pinned above it and keep its room from
// the heap once the block is freed.
bool EnsureFreeSlot()
{
    if (g_memory.currentTable && g_memory.currentTable->used < kTableSlots)
        return true;
    for (HandleTable* table = g_memory.tableHead; table; table = NextTable(table)) {
        if (table->used < kTableSlots) {
            g_memory.currentTable = table;
            return true;
        }
    }
    uint32_t* slot = NewTableWith(0);
    if (!slot)
        return false;
    HandleTable* table = g_memory.currentTable;
    *slot = 0;
    table->used = 1;
    table->hint = 1;
    table->highWater = 1;
    return true;
}

MvHandle MakeHandle(JavaRef object)
{
    if (HandleTable* current = g_memory.currentTable) {
        if (uint32_t* slot = TakeFreeSlot(current, object))
            return slot;
    }
    for (HandleTable* table = g_memory.tableHead; table; table = NextTable(table)) {
        if (uint32_t* slot = TakeFreeSlot(table, object)) {
            g_memory.currentTable = table;
            return slot;
        }
    }
    return NewTableWith(object);
}

uint8_t* HandleData(const uint32_t* handle)
{
    return static_cast<uint8_t*>(Word32ToPointer(*handle)) + kRawDataOffset;
}

// A raw block of `len` bytes behind a locked handle; NULL without heap memory.
MvHandle NewLockedBlock(size_t len)
{
    if (!EnsureFreeSlot())
        return nullptr;
    void* block = vmAllocateObjectMemory(static_cast<int32_t>(len));
    if (!block)
        return nullptr;
    MvHandle handle = MakeHandle(PointerToWord32(block));
    if (handle)
        handleLock(handle);
    return handle;
}

// Memory of its own block for one request: the handle in the first word, the memory after it.
void* OwnLockedBlock(size_t len)
{
    MvHandle handle = NewLockedBlock(len + sizeof(uint32_t));
    if (!handle)
        return nullptr;
    uint8_t* data = HandleData(handle);
    uint32_t word = PointerToWord32(handle);
    std::memcpy(data, &word, sizeof word);
    return data + sizeof word;
}

bool GrowPointerMemory()
{
    MvHandle handle = NewLockedBlock(kGrowthBytes);
    if (!handle)
        return false;
    SubHeap* sub = MakeSubHeap(HandleData(handle), kGrowthBytes);
    if (!sub) {
        mvMemory_handleUnlock(handle);
        mvMemory_freeHandle(handle);
        return false;
    }
    sub->growth = handle;
    sub->next = g_memory.current->next;
    g_memory.current->next = sub;
    g_memory.current = sub;
    return true;
}

// The word before memory of a locked block names its handle; a pointer whose word does not
// name a handle of ours over exactly this memory (a double free, a stray pointer) is refused.
MvHandle LockedBlockHandle(const uint8_t* p)
{
    auto at = reinterpret_cast<uintptr_t>(p);
    if ((at & 3) != 0 || at < g_memory.low + sizeof(uint32_t))
        return nullptr;
    uint32_t word;
    std::memcpy(&word, p - sizeof word, sizeof word);
    int32_t index = 0;
    HandleTable* table = FindSlot(Word32ToPointer(word), &index);
    if (!table || table->slots[index] == 0)
        return nullptr;
    MvHandle handle = &table->slots[index];
    return HandleData(handle) + sizeof(uint32_t) == p ? handle : nullptr;
}

// The search starts at the current sub-heap.
SubHeap* SubHeapOf(const void* p)
{
    auto at = reinterpret_cast<uintptr_t>(p);
    SubHeap* first = g_memory.current;
    if (!first)
        return nullptr;
    SubHeap* sub = first;
    do {
        if (at >= sub->start && at < sub->end)
            return sub;
        sub = sub->next;
    } while (sub != first);
    return nullptr;
}

// A grown sub-heap that holds nothing any more goes back to the Java heap: a transient need
// (a decoder's buffers) must not keep its room for the rest of the run.
void ReleaseIfEmpty(SubHeap* sub)
{
    if (!sub->growth || mvHeap_largestFree(sub->heap) != sub->emptyBytes)
        return;
    SubHeap* previous = sub;
    while (previous->next != sub)
        previous = previous->next;
    previous->next = sub->next;
    g_memory.current = previous;
    MvHandle handle = sub->growth;
    mvMemory_handleUnlock(handle);
    mvMemory_freeHandle(handle);
}

int32_t CountOtherEmpty(const HandleTable* self, HandleTable** previous)
{
    int32_t empty = 0;
    *previous = nullptr;
    for (HandleTable* table = g_memory.tableHead; table; table = NextTable(table)) {
        if (table->next == PointerToWord32(self))
            *previous = table;
        if (table != self && table->used <= 1)
            ++empty;
    }
    return empty;
}

} // namespace

// ---- Pointer memory --------------------------------------------------------------------------

int32_t mvMemory_initialize(void* area, int32_t nativeBytes, int32_t areaBytes)
{
    g_memory.current = nullptr;
    if (!area || nativeBytes < 0 || areaBytes < nativeBytes)
        return -1;
    g_memory.low = reinterpret_cast<uintptr_t>(area);
    g_memory.high = g_memory.low + static_cast<uint32_t>(areaBytes);
    g_memory.growthFailed = 0;
    g_memory.current = MakeSubHeap(area, static_cast<size_t>(nativeBytes));
    return g_memory.current ? 0 : -1;
}

void* mvMemory_allocPointer(int32_t len)
{
    if (vmIsGcRunning()) {
        mvLog_warning("GC is running. Counld not allocate memory. size:%d\n", len);
        return nullptr;
    }
    if (len < 1 || !FitsArea(len) || !g_memory.current)
        return nullptr;
    auto size = static_cast<size_t>(len);
    void* p = SubHeapsAlloc(size);
    if (!p && len < kOwnBlockBytes) {
        if (GrowPointerMemory()) {
            g_memory.growthFailed = 0;
            p = SubHeapsAlloc(size);
            if (!p)
                return nullptr;
        } else if (!g_memory.growthFailed) {
            vmNoteAllocationFailure(kGrowthBytes);
            g_memory.growthFailed = 1;
        }
    }
    if (!p)
        p = OwnLockedBlock(size);
    if (!p) {
        vmCollectFull();
        p = SubHeapsAlloc(size);
        if (!p)
            p = OwnLockedBlock(size);
    }
    if (p)
        std::memset(p, 0, size);
    return p;
}

void* mvMemory_allocLocked(int32_t len)
{
    if (void* p = mvMemory_allocPointer(len))
        return p;
    if (len < 1 || !FitsArea(len) || vmIsGcRunning())
        return nullptr;
    JavaRef array = mvNativeMethod_newByteArray(nullptr, len + 4);
    if (!array)
        return nullptr;
    MvHandle handle = MakeHandle(array);
    if (!handle)
        return nullptr;
    auto* data = static_cast<uint8_t*>(handleLock(handle));
    uint32_t word = PointerToWord32(handle);
    std::memcpy(data, &word, sizeof word);
    return data + sizeof word;
}

int32_t mvMemory_freePointer(void* p)
{
    if (!p)
        return -1;
    auto at = reinterpret_cast<uintptr_t>(p);
    if (at < g_memory.low || at >= g_memory.high) {
        mvLog_warning(
            "mvMemory_freePointer: ignored invalid pointer p=0x%08x,heap[0x%08x-0x%08x]\n",
            LogWord(p), static_cast<uint32_t>(g_memory.low), static_cast<uint32_t>(g_memory.high));
        return -1;
    }
    if (SubHeap* sub = SubHeapOf(p)) {
        g_memory.current = sub;
        mvHeap_free(sub->heap, p);
        ReleaseIfEmpty(sub);
        return 0;
    }
    MvHandle handle = LockedBlockHandle(static_cast<uint8_t*>(p));
    if (!handle) {
        mvLog_warning("mvMemory_freePointer: no locked block at p=0x%08x\n", LogWord(p));
        return -1;
    }
    mvMemory_handleUnlock(handle);
    return mvMemory_freeHandle(handle);
}

int32_t mvMemory_freeBuffer(void* p) { return mvMemory_freePointer(p); }

void* AmMemAllocPointer(int32_t len)
{
    if (len < 1) {
        mvLog_warning("Warning: AmMemAllocPointer(%d) is illegal.\n", len);
        return nullptr;
    }
    return mvMemory_allocPointer(len);
}

void AmMemFreePointer(void* p)
{
    if (p && mvMemory_freePointer(p) != 0)
        mvLog_warning("Warning: AmMemFreePointer(%08x) is illegal.\n", LogWord(p));
}

// ---- Handle memory ---------------------------------------------------------------------------

MvHandle mvMemory_allocHandle(int32_t size)
{
    if (vmIsGcRunning()) {
        mvLog_warning("GC is running. Counld not allocate memory. size:%d\n", size);
        return nullptr;
    }
    if (!FitsArea(size))
        return nullptr;
    if (void* block = vmAllocateObjectMemory(size)) {
        if (MvHandle handle = MakeHandle(PointerToWord32(block))) {
            g_memory.handleFailed = 0;
            return handle;
        }
    }
    auto* pseudo = static_cast<uint32_t*>(SubHeapsAlloc(static_cast<size_t>(size) + 4));
    if (pseudo)
        *pseudo = 0;
    if (!g_memory.handleFailed) {
        vmNoteAllocationFailure(size);
        g_memory.handleFailed = 1;
    }
    return pseudo;
}

intptr_t mvMemory_allocToolkitHandle(int32_t size)
{
    MvHandle handle = mvMemory_allocHandle(size);
    return handle ? reinterpret_cast<intptr_t>(handle) : -1;
}

void* handleLock(MvHandle handle)
{
    if (!handle) {
        mvLog_warning("handleLock: invalid memory handle NULL\n");
        return nullptr;
    }
    if (*handle == 0)
        return handle + 1;
    vmObjectPin(*handle);
    return HandleData(handle);
}

int32_t mvMemory_handleUnlock(MvHandle handle)
{
    if (handle && *handle != 0)
        vmObjectUnpin(*handle);
    return 0;
}

int32_t mvMemory_freeHandle(MvHandle handle)
{
    if (!handle) {
        mvLog_warning("freeHandle: invalid memory handle NULL\n");
        return -1;
    }
    int32_t index = 0;
    HandleTable* table = FindSlot(handle, &index);
    if (!table) {
        if (*handle == 0 && SubHeapOf(handle)) // a pseudo-handle
            return mvMemory_freePointer(handle);
        mvLog_warning("mvMemory_freeHandle: internal handle state is illegal\n");
        return -1;
    }
    if (table->slots[index] == 0) { // freed before
        mvLog_warning("mvMemory_freeHandle: internal handle state is illegal\n");
        return -1;
    }
    table->slots[index] = 0;
    --table->used;
    if (table->hint > index)
        table->hint = static_cast<int16_t>(index);
    if (table == g_memory.tableHead || table->used > 1)
        return 0;
    // An empty table is kept as the one spare; a second empty one goes back to the heap.
    HandleTable* previous = nullptr;
    if (CountOtherEmpty(table, &previous) == 0)
        return 0;
    if (!previous || vmUnregisterRootBlock(&table->root) != 0) {
        mvLog_warning("mvMemory_freeHandle: internal handle state is illegal\n");
        return -1;
    }
    previous->next = table->next;
    if (g_memory.currentTable == table)
        g_memory.currentTable = nullptr;
    vmObjectUnpin(table->slots[0]);
    return 0;
}

void mvMemory_resetHandles()
{
    g_memory.tableHead = nullptr;
    g_memory.currentTable = nullptr;
    g_memory.handleFailed = 0;
}

// ---- Java objects ----------------------------------------------------------------------------

int32_t mvMemory_objectLock(JavaRef object)
{
    if ((object & 3) != 0) {
        mvLog_error("  not four-byte aligned\n");
        return -2;
    }
    vmObjectPin(object);
    return 0;
}

int32_t mvMemory_objectUnlock(JavaRef object)
{
    if ((object & 3) != 0) {
        mvLog_error("  not four-byte aligned\n");
        return -2;
    }
    vmObjectUnpin(object);
    return 0;
}
