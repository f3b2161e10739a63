// Inside the heap: its per-run state and the unit format that the allocator (Heap.cpp) and the
// collector (Collector.cpp) share, and the root walks the other files of the core provide.
//
// The heap chunk is [start, end): objects are bumped upward from start to top, permanent memory
// downward from end to permanentBottom; the collector only ever touches [start, top), which is
// a sequence of units. A unit is an object (pin word, header, body) or a filler, told apart by
// the first word:
//   pin word of an object   pin count << 2
//   filler                  unit size in bytes | 1
//   during a collection     (destination - start) | 2 for a marked object that moves
// An object's header is its class record's address (8-aligned); bit 0 is the mark while
// collecting, bit 1 tells that its identity hash was asked for (the hash of the address it then
// had), bit 2 that it moved since and carries that hash in one more word at the end of its unit.
//
// Two generations: [start, oldTop) is the old part, what lived through the last collection;
// [oldTop, top) the young part, allocated since. A young collection marks the young part from
// the roots and from the old objects written since (a byte per card of the old part, set by the
// write barrier), slides its survivors down to oldTop and makes them old. A full collection
// marks and slides the whole heap.
//
// On a large heap the full collection's marking runs mostly between allocations: once the heap
// is three-quarters full a young collection takes a snapshot (the young part is then empty, and
// whatever the roots reach is grey), slices of marking follow the allocations, and the old value
// of a reference slot is greyed before it is overwritten, so that nothing the snapshot reached is
// lost. What is allocated since counts as live. The collection that ends the cycle rescans the
// roots and finishes the grey objects; it then sweeps in place: each run of dead units becomes a
// free run (a filler) kept in an index by size, and young collections promote their survivors
// into those runs, sliding to oldTop only what none takes. The whole heap is compacted only when
// it is full (or asked to be).
#pragma once

#include "platform/vm/Runtime.h"
#include "platform/vm/VmSections.h"

#include <bit>

namespace platform::vm {

inline constexpr std::int32_t kMaxCoreRoots = 64;
inline constexpr std::uint32_t kHeaderMark = 1u;
inline constexpr std::uint32_t kHeaderHashed = 2u;
inline constexpr std::uint32_t kHeaderHashWord = 4u;
// A card is 512 bytes of the old part.
inline constexpr int kCardShift = 9;
inline constexpr std::uintptr_t kCardBytes = std::uintptr_t(1) << kCardShift;
// Free runs by size: one class per size below 1 KiB (a multiple of 4), then one per power of two.
inline constexpr std::int32_t kFreeClasses = 280;
inline constexpr std::uintptr_t kMinFreeRun = 8; // the filler word and the chain's link
inline std::int32_t FreeClass(std::uintptr_t bytes)
{
    return bytes < 1024 ? static_cast<std::int32_t>(bytes / 4)
                        : 256 + static_cast<std::int32_t>(std::bit_width(bytes)) - 11;
}

struct HeapState {
    bool started;
    bool gcRunning;
    bool stress;
    bool collectSoon;
    // Whether an object of the young part was pinned, or is a weak reference
    bool youngPinned;
    std::int32_t pinnedObjects; // whose pin count is not 0
    bool youngReferences;
    std::uint8_t* chunk; // heap chunk as the hook gave it
    std::uint8_t* tables; // collector tables chunk
    std::int32_t tableBytes;
    std::int32_t markStackBytes; // the tables' first part
    std::uintptr_t start;
    std::uintptr_t end;
    std::uintptr_t top;
    std::uintptr_t permanentBottom;
    std::int32_t tuning[3]; // collection intervals from the heap-tuning hook
    // The old part [start, oldTop), its size for the write barrier, and the young part's
    // budget: a young collection runs once the young part would outgrow it.
    std::uintptr_t oldTop;
    std::uintptr_t oldBytes;
    std::uintptr_t youngLimit;
    // Per card of the heap: whether a reference was stored into it since the last collection,
    // and the offset from start of the unit that covers its first byte (old part only).
    std::uint8_t* cards;
    std::uint32_t* cardUnits;
    std::int32_t cardCount;
    std::int64_t collections;
    std::int64_t youngCollections;
    std::int64_t longestPauseNs;
    std::int64_t longestYoungPauseNs;
    std::int64_t lastPauseNs;
    std::int64_t objectsMoved;
    std::int64_t liveBytes;
    std::int64_t stressCount;
    // Core roots: interned strings (a String[] open-addressed by hash) and core locals.
    JavaRef internTable;
    std::int32_t internCount;
    std::int32_t coreRootCount;
    JavaRef* coreRoots[kMaxCoreRoots];
    // The errors thrown when there is no room for a new one (Exceptions.cpp).
    JavaRef preallocated[2];
    // Registered root blocks, chained through their link words (32-bit addresses).
    std::uint32_t rootBlocks;
    // Live instances of classes with a native finalize, chained through their hidden word.
    JavaRef finalizeList;
    // Marking between allocations: whether a cycle runs, the snapshot's top (what lies above
    // it is live to the cycle), where the next slice runs (top's address, never reached when
    // none runs), and the grey objects (process memory, grown as needed).
    bool marking;
    std::uintptr_t markTop;
    std::uintptr_t nextSlice;
    JavaRef* grey;
    std::int32_t greyCount;
    std::int32_t greyCapacity;
    bool greyOverflowed; // the grey objects did not fit: the cycle's end rescans
    std::int64_t greyBytes; // marked by the cycle so far
    // The free runs of the old part that the last sweep left: fillers chained per class through
    // their second word (a 32-bit address, 0 ends a chain), the classes with a run, their bytes
    std::uint32_t freeHeads[kFreeClasses];
    std::uint64_t freeClassesUsed[(kFreeClasses + 63) / 64];
    std::uintptr_t freeBytes;
    std::int64_t sweeps;
};

extern HeapState g_heap;

// ---- Units -----------------------------------------------------------------------------------

inline std::uint32_t* UnitWord(std::uintptr_t unit)
{
    return reinterpret_cast<std::uint32_t*>(unit);
}
inline bool UnitIsFiller(std::uintptr_t unit) { return (*UnitWord(unit) & 1u) != 0; }
inline JavaRef UnitObject(std::uintptr_t unit)
{
    return static_cast<JavaRef>(unit + kPinWordBytes);
}
inline std::uintptr_t ObjectUnit(JavaRef ref)
{
    return static_cast<std::uintptr_t>(ref) - kPinWordBytes;
}
inline void WriteFiller(std::uintptr_t unit, std::uintptr_t sizeBytes)
{
    *UnitWord(unit) = static_cast<std::uint32_t>(sizeBytes) | 1u;
}
// Unit bytes of an instance, or of an array of `length` elements of `elementBytes`.
inline std::uintptr_t InstanceUnitBytes(const RtClass* cls)
{
    return kPinWordBytes + static_cast<std::uintptr_t>(cls->instanceBytes);
}
inline std::uintptr_t ArrayUnitBytes(std::int32_t elementBytes, std::int32_t length)
{
    const std::uintptr_t data = std::uintptr_t(elementBytes) * std::uintptr_t(length);
    return kPinWordBytes + kArrayDataOffset + (data + 3) / 4 * 4;
}
// Bytes of an object's unit (pin word included), from its class and length word, with the hash
// word of a hashed object that moved.
inline std::uintptr_t ObjectUnitBytes(JavaRef ref)
{
    const std::uint32_t header = LoadWord(ref, 0);
    const RtClass* cls = ClassFromRef(header & ~kHeaderBits);
    const std::uintptr_t extra = (header & kHeaderHashWord) ? 4 : 0;
    if (cls->flags & kClassArray)
        return ArrayUnitBytes(cls->elementBytes, ArrayLength(ref)) + extra;
    return InstanceUnitBytes(cls) + extra;
}
// The unit bytes the object takes once moved: one word more for a hashed one that has none yet.
inline std::uintptr_t MovedUnitBytes(JavaRef ref, std::uintptr_t bytes)
{
    const std::uint32_t header = LoadWord(ref, 0);
    return (header & (kHeaderHashed | kHeaderHashWord)) == kHeaderHashed ? bytes + 4 : bytes;
}
// Writes the hash word of a hashed object that moved from `from` into its new unit.
void NoteMoved(JavaRef to, JavaRef from, std::uintptr_t oldBytes);
inline std::uintptr_t UnitBytes(std::uintptr_t unit)
{
    return UnitIsFiller(unit) ? (*UnitWord(unit) & ~3u) : ObjectUnitBytes(UnitObject(unit));
}

// ---- The write barrier ------------------------------------------------------------------------

// Greys an object of the marking cycle's snapshot that is not marked yet (Collector.cpp).
void GreyObject(JavaRef ref);
// Keeps an object that was reached through a weak slot (a weak referent, an interned string)
// alive to a marking cycle that runs.
inline void KeepForMarking(JavaRef ref)
{
    if (g_heap.marking) [[unlikely]]
        GreyObject(ref);
}

// Called with the slot's address before every store of a reference into a heap object, so that
// the next young collection looks at the old objects that may now point into the young part,
// and a marking cycle keeps what the slot held.
inline void NoteReferenceStore(const void* slot)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(slot) - g_heap.start;
    if (at < g_heap.oldBytes)
        g_heap.cards[at >> kCardShift] = 1;
    KeepForMarking(*static_cast<const JavaRef*>(slot));
}
// The same for `count` reference slots from `first` (before an array copy).
inline void NoteReferenceStores(const void* first, std::size_t count)
{
    if (count == 0)
        return;
    const auto* slots = static_cast<const JavaRef*>(first);
    for (const JavaRef* slot = slots; slot < slots + count; slot += kCardBytes / sizeof(JavaRef))
        NoteReferenceStore(slot);
    NoteReferenceStore(slots + count - 1);
    if (g_heap.marking) [[unlikely]] {
        for (const JavaRef* slot = slots; slot < slots + count; ++slot)
            GreyObject(*slot);
    }
}

// ---- Roots the rest of the core holds --------------------------------------------------------

using RootVisitor = void (*)(JavaRef* slot, void* context);
// Temporary roots, handle scopes, thread stacks, re-entry records, thread objects (Natives.cpp).
void VisitNativeRoots(RootVisitor visit, void* context);
// Statics and resolved constants of every class (Linker.cpp).
void VisitClassRoots(RootVisitor visit, void* context);
// Checks the temporary-root table before a collection trusts it (Natives.cpp).
void CheckTemporaryRoots();

// Allocates a unit of `bytes` in the object area (collecting first when needed); 0 without
// room. The unit is zeroed, its pin word 0.
std::uintptr_t AllocateUnit(std::uintptr_t bytes);
// Runs the collector now (Collector.cpp). A full collection that ends a marking cycle sweeps
// when `sweep` is set (on a large heap, out of stress mode), and compacts otherwise.
void RunCollection(CollectionKind kind, bool sweep = false);
// A slice of the marking cycle, run by the allocator once the top passes nextSlice.
void RunMarkingSlice();

// Marking between allocations, for the tests: 0 runs it on large heaps only (the default), a
// negative value never, a positive one on any heap (also in stress mode), a cycle starting at
// every young collection and a slice every that many bytes allocated. Per run.
void SetIncrementalMarking(std::int32_t sliceBytes);
// Starts a cycle now (after a young collection that empties the young part); false when the
// heap has not started or a cycle runs already.
bool StartMarking();
// Marks about `bytes` of grey objects; true once none is left grey.
bool MarkStep(std::uintptr_t bytes);
// Ends the cycle that runs as the allocator does once nothing is grey: a sweep where it may
// sweep; false when no cycle runs.
bool FinishMarking();

} // namespace platform::vm
