// Blocks are kept in address order through their 8-byte headers (next | in-use bit, previous),
// as 32-bit offsets from the heap's start so that a header stays 8 bytes on this 64-bit build.
// Free blocks also sit on a circular list sorted by size, so the first that fits is the best.
// Block sizes are multiples of 8, so every block's data is aligned for pointers.
#include "vmservices/oams/mvHeap.h"

#include "vmservices/oams/OamsHost.h"

#include <cstddef>

namespace {

constexpr uint32_t kInUse = 1;
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kMinBlockBytes = 24; // header + free links + size (20), rounded to 8
constexpr uint32_t kSplitAbove = 20;
constexpr int32_t kMinRangeBytes = 40;

struct Block {
    uint32_t next; // offset of the next block | kInUse; 0 is the sentinel
    uint32_t prev; // offset of the previous block; 0 is the sentinel
    // Free blocks only:
    uint32_t freeNext;
    uint32_t freePrev;
    uint32_t size; // bytes, header included
};

} // namespace

struct MvHeap {
    Block sentinel; // in use, so that merging stops at the start; only next and prev matter
    uint32_t smallest; // offset of the smallest free block, 0 when none
    uint32_t freeCount;
    uint32_t end; // offset of the range's end
};

static_assert(sizeof(MvHeap) == 32);

namespace {

constexpr uint32_t kFirstBlock = sizeof(MvHeap);

Block& At(MvHeap* heap, uint32_t offset)
{
    return *reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(heap) + offset);
}

const Block& At(const MvHeap* heap, uint32_t offset)
{
    return *reinterpret_cast<const Block*>(reinterpret_cast<const uint8_t*>(heap) + offset);
}

uint32_t NextOf(const Block& block) { return block.next & ~7u; }

uint32_t SpanOf(const MvHeap* heap, uint32_t offset)
{
    uint32_t next = NextOf(At(heap, offset));
    return (next ? next : heap->end) - offset;
}

void InsertFree(MvHeap* heap, uint32_t offset, uint32_t size)
{
    Block& block = At(heap, offset);
    block.size = size;
    if (heap->freeCount == 0) {
        block.freeNext = block.freePrev = offset;
        heap->smallest = offset;
        heap->freeCount = 1;
        return;
    }
    // Insert before the first block at least as large; after the largest when there is none.
    uint32_t before = heap->smallest;
    uint32_t count = heap->freeCount;
    while (count > 0 && At(heap, before).size < size) {
        before = At(heap, before).freeNext;
        --count;
    }
    Block& next = At(heap, before);
    block.freeNext = before;
    block.freePrev = next.freePrev;
    At(heap, next.freePrev).freeNext = offset;
    next.freePrev = offset;
    if (count > 0 && before == heap->smallest)
        heap->smallest = offset;
    ++heap->freeCount;
}

void RemoveFree(MvHeap* heap, uint32_t offset)
{
    Block& block = At(heap, offset);
    if (--heap->freeCount == 0) {
        heap->smallest = 0;
        return;
    }
    At(heap, block.freePrev).freeNext = block.freeNext;
    At(heap, block.freeNext).freePrev = block.freePrev;
    if (heap->smallest == offset)
        heap->smallest = block.freeNext;
}

uint32_t FindBestFit(const MvHeap* heap, uint32_t need)
{
    if (heap->freeCount == 0)
        return 0;
    uint32_t offset = heap->smallest;
    if (At(heap, offset).size >= need)
        return offset;
    if (At(heap, At(heap, offset).freePrev).size < need)
        return 0; // not even the largest holds it
    do
        offset = At(heap, offset).freeNext;
    while (At(heap, offset).size < need);
    return offset;
}

// Whether the header at `offset` is a block's: stale bytes inside a free block may look like an
// in-use header, so its links must hold both ways before any of them is followed.
bool LinksHold(const MvHeap* heap, uint32_t offset)
{
    const Block& block = At(heap, offset);
    uint32_t next = NextOf(block);
    if (next
        && (next <= offset || next > heap->end - kMinBlockBytes || At(heap, next).prev != offset))
        return false;
    if (!next && heap->end - offset < kMinBlockBytes)
        return false;
    uint32_t prev = block.prev;
    if (prev >= offset || (prev && (prev < kFirstBlock || (prev & 7))))
        return false;
    return NextOf(prev ? At(heap, prev) : heap->sentinel) == offset;
}

} // namespace

MvHeap* mvHeap_initialize(void* range, int32_t sizeBytes)
{
    if (!range || sizeBytes < kMinRangeBytes) {
        OamsLog(kOamsLogError, "[mvHeap_initialize] cannot init heap (%08llx,%d)\n",
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(range)), sizeBytes);
        return nullptr;
    }
    auto address = reinterpret_cast<uintptr_t>(range);
    uintptr_t skip = (8 - (address & 7)) & 7;
    auto* heap = reinterpret_cast<MvHeap*>(address + skip);
    uint32_t end = (static_cast<uint32_t>(sizeBytes) - static_cast<uint32_t>(skip)) & ~7u;
    heap->sentinel = Block { kInUse, 0, 0, 0, 0 };
    heap->smallest = 0;
    heap->freeCount = 0;
    heap->end = end;
    if (end >= kFirstBlock + kMinBlockBytes) {
        heap->sentinel.next = kFirstBlock | kInUse;
        At(heap, kFirstBlock).next = 0;
        At(heap, kFirstBlock).prev = 0;
        InsertFree(heap, kFirstBlock, end - kFirstBlock);
    }
    return heap;
}

void* mvHeap_alloc(MvHeap* heap, int32_t sizeBytes)
{
    if (!heap || sizeBytes < 1) {
        OamsLog(kOamsLogError, "[mvHeap_alloc] cannot allocate (%08llx,%d)\n",
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(heap)), sizeBytes);
        return nullptr;
    }
    // In 64 bits: a request near 2^31 must fail, not wrap into a small block.
    uint64_t need = ((static_cast<uint64_t>(sizeBytes) + 7) & ~uint64_t { 7 }) + kHeaderBytes;
    if (need < kMinBlockBytes)
        need = kMinBlockBytes;
    if (need > heap->end)
        return nullptr;
    uint32_t offset = FindBestFit(heap, static_cast<uint32_t>(need));
    if (!offset)
        return nullptr;
    RemoveFree(heap, offset);
    Block& block = At(heap, offset);
    uint32_t spare = block.size - static_cast<uint32_t>(need);
    if (spare > kSplitAbove) {
        uint32_t rest = offset + static_cast<uint32_t>(need);
        Block& restBlock = At(heap, rest);
        restBlock.next = NextOf(block);
        restBlock.prev = offset;
        if (restBlock.next)
            At(heap, restBlock.next).prev = rest;
        block.next = rest;
        InsertFree(heap, rest, spare);
    }
    block.next |= kInUse;
    return reinterpret_cast<uint8_t*>(heap) + offset + kHeaderBytes;
}

void mvHeap_free(MvHeap* heap, void* memory)
{
    if (!heap) {
        OamsLog(kOamsLogError, "[mvHeap_free] cannot free (%08llx,%08llx)\n", 0ull,
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(memory)));
        return;
    }
    if (!memory)
        return;
    auto distance = reinterpret_cast<uintptr_t>(memory) - reinterpret_cast<uintptr_t>(heap);
    uint32_t offset = static_cast<uint32_t>(distance - kHeaderBytes);
    // A pointer that is not a block of ours, or a second free, would corrupt both lists.
    if (distance < kFirstBlock + kHeaderBytes || distance >= heap->end || (offset & 7)
        || !(At(heap, offset).next & kInUse) || !LinksHold(heap, offset)) {
        OamsLog(kOamsLogError, "[mvHeap_free] cannot free (%08llx,%08llx)\n",
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(heap)),
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(memory)));
        return;
    }
    Block& block = At(heap, offset);
    block.next &= ~kInUse;
    uint32_t next = NextOf(block);
    if (next && !(At(heap, next).next & kInUse)) {
        RemoveFree(heap, next);
        block.next = NextOf(At(heap, next));
        if (block.next)
            At(heap, block.next).prev = offset;
    }
    uint32_t prev = block.prev;
    if (prev && !(At(heap, prev).next & kInUse)) {
        RemoveFree(heap, prev);
        At(heap, prev).next = block.next;
        if (block.next)
            At(heap, block.next).prev = prev;
        InsertFree(heap, prev, SpanOf(heap, prev));
    } else {
        InsertFree(heap, offset, SpanOf(heap, offset));
    }
}

int32_t mvHeap_freeBytes(const MvHeap* heap)
{
    uint32_t total = 0;
    uint32_t offset = heap->smallest;
    for (uint32_t i = 0; i < heap->freeCount; ++i) {
        total += At(heap, offset).size - kHeaderBytes;
        offset = At(heap, offset).freeNext;
    }
    return static_cast<int32_t>(total);
}

int32_t mvHeap_largestFree(const MvHeap* heap)
{
    if (heap->freeCount == 0)
        return 0;
    return static_cast<int32_t>(At(heap, At(heap, heap->smallest).freePrev).size - kHeaderBytes);
}
