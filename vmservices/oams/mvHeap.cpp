// Blocks are kept in address order through their 8-byte headers (next | in-use bit, previous),
// as 32-bit offsets from the heap's start so that a header stays 8 bytes on this 64-bit build.
// Block sizes are multiples of 8, so every block's data is aligned for pointers.
//
// Free blocks are indexed by size, so that neither a search nor a free walks them: sizes fall
// into bins (one per size below 1 KiB, or below 256 bytes in a range under 64 KiB, and eight per
// power of two above), a bitmap tells which bins hold any, and each bin is a list sorted by
// size. Taken bin after bin the lists are the free list sorted by size, in which the
// first block that fits is the best and, among blocks of one size, the one freed last comes
// first. The index sits between the heap's record and its first block, and takes as many bins
// as the range's size can use. Its operations are inlined into mvHeap_alloc and mvHeap_free:
// calls of their own cost about as much as their work.
#include "vmservices/oams/mvHeap.h"

#include "vmservices/oams/OamsHost.h"

#include <bit>
#include <cstddef>

namespace {

constexpr uint32_t kInUse = 1;
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kMinBlockBytes = 24; // header + free links + size (20), rounded to 8
constexpr uint32_t kSplitAbove = 20;
constexpr int32_t kMinRangeBytes = 40;
constexpr uint32_t kSubBinBits = 3;
constexpr uint32_t kSmallRangeBytes = 64 << 10;
constexpr uint32_t kBitmapWords = 10; // bins of the largest range, with exact bins below 1 KiB

struct Block {
    uint32_t next; // offset of the next block | kInUse; 0 is the sentinel
    uint32_t prev; // offset of the previous block; 0 is the sentinel
    // Free blocks only:
    uint32_t freeNext; // within the block's bin; 0 ends it
    uint32_t freePrev; // meaningful unless the block is its bin's first
    uint32_t size; // bytes, header included
};

struct Sentinel {
    uint32_t next;
    uint32_t prev;
};

} // namespace

struct MvHeap {
    Sentinel sentinel; // in use, so that merging stops at the start
    uint32_t end; // offset of the range's end
    // Where the block at offset 0 would keep its freePrev: a bin's write to the previous link of
    // a successor that is not there (0) lands here, so that it needs no branch.
    uint32_t noBlockPrev;
    uint32_t firstBlock; // offset of the first block, after the index
    uint32_t filledWords; // bit w: word w of the bitmap has a bit set; 0 when no block is free
    uint16_t binCount;
    uint16_t exactBits; // sizes below 1 << exactBits have a bin each
    uint32_t exactBytes; // 1 << exactBits, or 0 for a range too small for the index
    // Then the bitmap of filled bins (kBitmapWords words, one bit per bin) and each bin's first
    // (smallest) block, 0 while the bin is empty.
};

// The record fits in the least range, 40 bytes from an address 7 bytes past a multiple of 8.
static_assert(sizeof(MvHeap) == 32);
static_assert(offsetof(MvHeap, noBlockPrev) == offsetof(Block, freePrev));
static_assert(kBitmapWords * 32 > (1u << 7) + ((30 - 10) << kSubBinBits) + 7);

namespace {

uint32_t BinOf(const MvHeap* heap, uint32_t size)
{
    if (size >> heap->exactBits == 0)
        return size >> 3;
    const uint32_t power = static_cast<uint32_t>(std::bit_width(size)) - 1;
    return (1u << (heap->exactBits - 3)) + ((power - heap->exactBits) << kSubBinBits)
        + ((size >> (power - kSubBinBits)) & ((1u << kSubBinBits) - 1));
}

bool OneSize(const MvHeap* heap, uint32_t size) { return size >> heap->exactBits == 0; }

Block& At(MvHeap* heap, uint32_t offset)
{
    return *reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(heap) + offset);
}

const Block& At(const MvHeap* heap, uint32_t offset)
{
    return *reinterpret_cast<const Block*>(reinterpret_cast<const uint8_t*>(heap) + offset);
}

uint32_t* Filled(MvHeap* heap) { return reinterpret_cast<uint32_t*>(heap + 1); }

uint32_t* FirstOfBin(MvHeap* heap) { return Filled(heap) + kBitmapWords; }

const uint32_t* Filled(const MvHeap* heap) { return reinterpret_cast<const uint32_t*>(heap + 1); }

const uint32_t* FirstOfBin(const MvHeap* heap) { return Filled(heap) + kBitmapWords; }

// `yes` when `condition` holds, else `no`, by a mask instead of a branch the processor would
// guess wrong half the time.
uint32_t* Choose(bool condition, uint32_t* yes, uint32_t* no)
{
    const uintptr_t mask = -static_cast<uintptr_t>(condition);
    return reinterpret_cast<uint32_t*>(
        (reinterpret_cast<uintptr_t>(yes) & mask) | (reinterpret_cast<uintptr_t>(no) & ~mask));
}

bool BinFilled(const MvHeap* heap, uint32_t bin)
{
    return Filled(heap)[bin >> 5] >> (bin & 31) & 1;
}

// The first filled bin at `bin` or above; binCount when there is none.
uint32_t FilledFrom(const MvHeap* heap, uint32_t bin)
{
    if (bin >= heap->binCount)
        return heap->binCount;
    uint32_t word = bin >> 5;
    uint32_t bits = Filled(heap)[word] & (~0u << (bin & 31));
    if (!bits) {
        uint32_t words = heap->filledWords & (~0u << (word + 1));
        if (!words)
            return heap->binCount;
        word = static_cast<uint32_t>(std::countr_zero(words));
        bits = Filled(heap)[word];
    }
    return (word << 5) + static_cast<uint32_t>(std::countr_zero(bits));
}

// The highest filled bin; binCount when there is none.
uint32_t LastFilled(const MvHeap* heap)
{
    if (!heap->filledWords)
        return heap->binCount;
    const uint32_t word = 31 - static_cast<uint32_t>(std::countl_zero(heap->filledWords));
    return (word << 5) + 31 - static_cast<uint32_t>(std::countl_zero(Filled(heap)[word]));
}

// The best fit: the first block of at least `need` bytes in size order, 0 when none is that
// large.
[[gnu::always_inline]] inline uint32_t FindBestFit(const MvHeap* heap, uint32_t need)
{
    uint32_t bin = BinOf(heap, need);
    if (bin >= heap->binCount)
        return 0;
    if (OneSize(heap, need)) {
        // its own bin's first block when there is one, else the next bin's
        bin = FilledFrom(heap, bin);
        return bin < heap->binCount ? FirstOfBin(heap)[bin] : 0;
    }
    if (BinFilled(heap, bin)) {
        const uint32_t first = FirstOfBin(heap)[bin];
        if (OneSize(heap, need))
            return first;
        for (uint32_t offset = first; offset; offset = At(heap, offset).freeNext)
            if (At(heap, offset).size >= need)
                return offset;
    }
    bin = FilledFrom(heap, bin + 1);
    return bin < heap->binCount ? FirstOfBin(heap)[bin] : 0;
}

// Before the first block of its bin at least as large, which is the place of the first fit.
[[gnu::always_inline]] inline void InsertFree(MvHeap* heap, uint32_t offset, uint32_t size)
{
    Block& block = At(heap, offset);
    block.size = size;
    const uint32_t bin = BinOf(heap, size);
    uint32_t& first = FirstOfBin(heap)[bin];
    if (OneSize(heap, size)) {
        // First among equals, without a branch on whether the bin held any
        block.freeNext = first;
        At(heap, first).freePrev = offset;
        first = offset;
        Filled(heap)[bin >> 5] |= 1u << (bin & 31);
        heap->filledWords |= 1u << (bin >> 5);
        return;
    }
    if (!BinFilled(heap, bin)) {
        Filled(heap)[bin >> 5] |= 1u << (bin & 31);
        heap->filledWords |= 1u << (bin >> 5);
        block.freeNext = 0;
        first = offset;
        return;
    }
    uint32_t before = 0;
    uint32_t after = first;
    while (after && At(heap, after).size < size) {
        before = after;
        after = At(heap, after).freeNext;
    }
    block.freePrev = before;
    block.freeNext = after;
    At(heap, after).freePrev = offset;
    if (before)
        At(heap, before).freeNext = offset;
    else
        first = offset;
}

[[gnu::always_inline]] inline void RemoveFree(MvHeap* heap, uint32_t offset)
{
    // Links chosen, not branched on: whether a block has neighbours in its bin is a coin toss
    const Block& block = At(heap, offset);
    const uint32_t bin = BinOf(heap, block.size);
    uint32_t& first = FirstOfBin(heap)[bin];
    const uint32_t freeNext = block.freeNext, freePrev = block.freePrev;
    // The first block's previous link may be any stale bytes: not even an address is made of it
    const bool inside = first != offset;
    *Choose(inside, &At(heap, freePrev & -static_cast<uint32_t>(inside)).freeNext, &first)
        = freeNext;
    At(heap, freeNext).freePrev = freePrev;
    uint32_t& word = Filled(heap)[bin >> 5];
    word &= ~(static_cast<uint32_t>(first == 0) << (bin & 31));
    heap->filledWords &= ~(static_cast<uint32_t>(word == 0) << (bin >> 5));
}

// A free block that shrinks (the rest of a split), grows in place (a merge) or moves (a merge
// with the block after it) takes the old one's place when removing the old and inserting the
// new would put it there: in the same bin, after a smaller block or first, and before a block
// at least as large or last. False, and nothing changed, otherwise.
[[gnu::always_inline]] inline bool TakePlace(
    MvHeap* heap, uint32_t old, uint32_t offset, uint32_t size)
{
    const Block& was = At(heap, old);
    const uint32_t bin = BinOf(heap, was.size);
    if (BinOf(heap, size) != bin)
        return false;
    const uint32_t freeNext = was.freeNext, freePrev = was.freePrev;
    const bool firstOfBin = FirstOfBin(heap)[bin] == old;
    if (!firstOfBin && At(heap, freePrev).size >= size)
        return false;
    if (freeNext && At(heap, freeNext).size < size)
        return false;
    Block& block = At(heap, offset);
    block.size = size;
    block.freeNext = freeNext;
    block.freePrev = freePrev;
    if (firstOfBin)
        FirstOfBin(heap)[bin] = offset;
    else
        At(heap, freePrev).freeNext = offset;
    At(heap, freeNext).freePrev = offset;
    return true;
}

uint32_t NextOf(const Block& block) { return block.next & ~7u; }

uint32_t NextOf(const Sentinel& sentinel) { return sentinel.next & ~7u; }

uint32_t SpanOf(const MvHeap* heap, uint32_t offset)
{
    uint32_t next = NextOf(At(heap, offset));
    return (next ? next : heap->end) - offset;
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
    if (prev >= offset || (prev && (prev < heap->firstBlock || (prev & 7))))
        return false;
    return (prev ? NextOf(At(heap, prev)) : NextOf(heap->sentinel)) == offset;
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
    heap->sentinel = Sentinel { kInUse, 0 };
    heap->end = end;
    heap->exactBits = end < kSmallRangeBytes ? 8 : 10;
    heap->binCount = static_cast<uint16_t>(BinOf(heap, end) + 1); // no block is larger
    heap->noBlockPrev = 0;
    heap->filledWords = 0;
    heap->exactBytes = 0;
    const uint32_t indexBytes = 4 * (kBitmapWords + heap->binCount);
    heap->firstBlock = (static_cast<uint32_t>(sizeof(MvHeap)) + indexBytes + 7) & ~7u;
    // A range too small for the index and one block keeps no free block and never reads it.
    if (end >= heap->firstBlock + kMinBlockBytes) {
        for (uint32_t word = 0; word < kBitmapWords + heap->binCount; ++word)
            Filled(heap)[word] = 0;
        heap->exactBytes = 1u << heap->exactBits;
        heap->sentinel.next = heap->firstBlock | kInUse;
        At(heap, heap->firstBlock).next = 0;
        At(heap, heap->firstBlock).prev = 0;
        InsertFree(heap, heap->firstBlock, end - heap->firstBlock);
    }
    return heap;
}

namespace {

[[gnu::cold, gnu::noinline]] void* RefuseAlloc(MvHeap* heap, int32_t sizeBytes)
{
    OamsLog(kOamsLogError, "[mvHeap_alloc] cannot allocate (%08llx,%d)\n",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(heap)), sizeBytes);
    return nullptr;
}

[[gnu::cold, gnu::noinline]] void RefuseFree(const MvHeap* heap, const void* memory)
{
    OamsLog(kOamsLogError, "[mvHeap_free] cannot free (%08llx,%08llx)\n",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(heap)),
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(memory)));
}

uint8_t* DataOf(MvHeap* heap, uint32_t offset)
{
    return reinterpret_cast<uint8_t*>(heap) + offset + kHeaderBytes;
}

// The first block of a bin of one size, taken out of it.
[[gnu::always_inline]] inline uint32_t TakeFirst(MvHeap* heap, uint32_t bin)
{
    uint32_t& first = FirstOfBin(heap)[bin];
    const uint32_t offset = first;
    const uint32_t after = At(heap, offset).freeNext;
    first = after;
    // The next block of a bin may have been filed long ago: its header is on its way before
    // the next request of this size asks for it
    __builtin_prefetch(&At(heap, after));
    // The next block becomes the first, whose previous link is not read. Whether the bin empties
    // is a coin toss: its bit is cleared without a branch.
    uint32_t& word = Filled(heap)[bin >> 5];
    word &= ~(static_cast<uint32_t>(after == 0) << (bin & 31));
    heap->filledWords &= ~(static_cast<uint32_t>(word == 0) << (bin >> 5));
    return offset;
}

// The best fit the first block of the bin of one size `taken`, `need` bytes of it given and the
// rest filed in its own bin of one size.
[[gnu::noinline]] void* AllocSplitting(MvHeap* heap, uint32_t need, uint32_t taken)
{
    const uint32_t offset = TakeFirst(heap, taken);
    Block& block = At(heap, offset);
    const uint32_t rest = offset + need;
    Block& restBlock = At(heap, rest);
    restBlock.next = NextOf(block);
    restBlock.prev = offset;
    if (restBlock.next)
        At(heap, restBlock.next).prev = rest;
    block.next = rest | kInUse;
    InsertFree(heap, rest, (taken << 3) - need);
    return DataOf(heap, offset);
}

// Any best fit, split or whole: the search through the bins of several sizes and the lists.
[[gnu::noinline]] void* AllocAny(MvHeap* heap, uint32_t need)
{
    uint32_t offset = heap->filledWords ? FindBestFit(heap, need) : 0;
    if (!offset)
        return nullptr;
    Block& block = At(heap, offset);
    uint32_t spare = block.size - need;
    if (spare > kSplitAbove) {
        uint32_t rest = offset + need;
        Block& restBlock = At(heap, rest);
        restBlock.next = NextOf(block);
        restBlock.prev = offset;
        if (restBlock.next)
            At(heap, restBlock.next).prev = rest;
        block.next = rest;
        if (!TakePlace(heap, offset, rest, spare)) {
            RemoveFree(heap, offset);
            InsertFree(heap, rest, spare);
        }
    } else {
        RemoveFree(heap, offset);
    }
    block.next |= kInUse;
    return DataOf(heap, offset);
}

// The freed block at `offset` (its in-use bit already clear) with a free neighbour, `next` its
// successor (0 for the last block).
[[gnu::noinline]] void FreeMerging(MvHeap* heap, uint32_t offset, uint32_t next)
{
    Block& block = At(heap, offset);
    const bool nextFree = next && !(At(heap, next).next & kInUse);
    if (nextFree) {
        block.next = NextOf(At(heap, next));
        if (block.next)
            At(heap, block.next).prev = offset;
    }
    uint32_t prev = block.prev;
    if (prev && !(At(heap, prev).next & kInUse)) {
        if (nextFree)
            RemoveFree(heap, next);
        At(heap, prev).next = block.next;
        if (block.next)
            At(heap, block.next).prev = prev;
        const uint32_t span = SpanOf(heap, prev);
        if (!TakePlace(heap, prev, prev, span)) {
            RemoveFree(heap, prev);
            InsertFree(heap, prev, span);
        }
    } else {
        const uint32_t span = SpanOf(heap, offset);
        if (!TakePlace(heap, next, offset, span)) {
            RemoveFree(heap, next);
            InsertFree(heap, offset, span);
        }
    }
}

[[gnu::noinline]] void InsertAny(MvHeap* heap, uint32_t offset, uint32_t size)
{
    InsertFree(heap, offset, size);
}

} // namespace

// The common steps stay here, short enough to need no saved registers: a request taken whole
// from the first filled bin of one size within 16 bytes of it (no rest to split off, so the
// first block there is the best fit), and a freed block with both neighbours in use filed first
// in its bin of one size. Everything else goes through the general paths above.
void* mvHeap_alloc(MvHeap* heap, int32_t sizeBytes)
{
    if (!heap || sizeBytes < 1) [[unlikely]]
        return RefuseAlloc(heap, sizeBytes);
    // In 64 bits: a request near 2^31 must fail, not wrap into a small block.
    uint64_t need = ((static_cast<uint64_t>(sizeBytes) + 7) & ~uint64_t { 7 }) + kHeaderBytes;
    if (need < kMinBlockBytes)
        need = kMinBlockBytes;
    if (need < heap->exactBytes) [[likely]] {
        // The bins of one size fill whole bitmap words, so the three bits are all of one size
        const uint32_t bin = static_cast<uint32_t>(need) >> 3;
        const uint32_t filled = Filled(heap)[bin >> 5] >> (bin & 31);
        if (filled) [[likely]] {
            const uint32_t taken = bin + static_cast<uint32_t>(std::countr_zero(filled));
            if (taken - bin > kSplitAbove / 8) // a rest of 24 bytes or more
                return AllocSplitting(heap, static_cast<uint32_t>(need), taken);
            const uint32_t offset = TakeFirst(heap, taken);
            At(heap, offset).next |= kInUse;
            return DataOf(heap, offset);
        }
    } else if (need > heap->end) {
        return nullptr;
    }
    return AllocAny(heap, static_cast<uint32_t>(need));
}

void mvHeap_free(MvHeap* heap, void* memory)
{
    if (!heap) [[unlikely]] {
        RefuseFree(nullptr, memory);
        return;
    }
    if (!memory)
        return;
    auto distance = reinterpret_cast<uintptr_t>(memory) - reinterpret_cast<uintptr_t>(heap);
    const uint32_t offset = static_cast<uint32_t>(distance - kHeaderBytes);
    // A pointer that is not a block of ours, or a second free, would corrupt both lists.
    if (distance < heap->firstBlock + kHeaderBytes || distance >= heap->end || (offset & 7)
        || !(At(heap, offset).next & kInUse) || !LinksHold(heap, offset)) [[unlikely]] {
        RefuseFree(heap, memory);
        return;
    }
    Block& block = At(heap, offset);
    const uint32_t next = NextOf(block);
    block.next = next;
    // The last block's successor and the first block's predecessor count as in use.
    const uint32_t nextWord = next ? At(heap, next).next : kInUse;
    const uint32_t prevWord = block.prev ? At(heap, block.prev).next : kInUse;
    if (!(nextWord & prevWord & kInUse)) [[unlikely]] {
        FreeMerging(heap, offset, next);
        return;
    }
    const uint32_t size = (next ? next : heap->end) - offset;
    if (size >= heap->exactBytes) [[unlikely]] {
        InsertAny(heap, offset, size);
        return;
    }
    const uint32_t bin = size >> 3;
    uint32_t& first = FirstOfBin(heap)[bin];
    const uint32_t after = first;
    block.size = size;
    block.freeNext = after;
    At(heap, after).freePrev = offset;
    first = offset;
    Filled(heap)[bin >> 5] |= 1u << (bin & 31);
    heap->filledWords |= 1u << (bin >> 5);
}

int32_t mvHeap_freeBytes(const MvHeap* heap)
{
    uint32_t total = 0;
    if (!heap->filledWords)
        return 0;
    for (uint32_t bin = FilledFrom(heap, 0); bin < heap->binCount; bin = FilledFrom(heap, bin + 1))
        for (uint32_t offset = FirstOfBin(heap)[bin]; offset; offset = At(heap, offset).freeNext)
            total += At(heap, offset).size - kHeaderBytes;
    return static_cast<int32_t>(total);
}

int32_t mvHeap_largestFree(const MvHeap* heap)
{
    if (heap->filledWords == 0)
        return 0;
    uint32_t offset = FirstOfBin(heap)[LastFilled(heap)];
    while (At(heap, offset).freeNext)
        offset = At(heap, offset).freeNext;
    return static_cast<int32_t>(At(heap, offset).size - kHeaderBytes);
}
