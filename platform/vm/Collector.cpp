// The collector: mark from exact roots, finalize what died, then compact. Compaction slides
// live objects toward the start of the heap in address order (Lisp-2 style: the destination
// goes into the pin word, every reference is rewritten, then the objects move); a pinned object
// stays where it is and the gap before it becomes a filler. In stress mode every second
// collection instead evacuates all unpinned objects above the top, so that together every
// collection moves every object that can move, and a stale reference shows at once.
//
// A young collection does the same for the young part [oldTop, top) alone: its roots are the
// core's roots and the reference slots in the old part's dirty cards, every old object counts as
// live, and its survivors become old. Stress mode runs one before each full collection: the
// young part then holds only what the last allocation made, so the full collection moves
// everything as it did without it, and a store the write barrier missed leaves a reference
// into the free part, which the full collection finds.
//
// A full collection of a large heap (16 MiB and more) marks, rewrites and moves with several
// threads, the program standing still as it does for one; the objects end where one thread
// would put them. A small heap, a young collection and the stress mode's moves keep one.
//
// On a large heap most of a full collection's marking is done before it, in slices between
// allocations (Heap.h): the full collection that ends such a cycle finds the snapshot's live
// objects marked, marks whatever was promoted since as live, and marks the young part from the
// roots as usual. It then moves no old object: it sweeps the old part into free runs (Sweep)
// and promotes the young part as a young collection would (Promote), into those runs first.
// Young collections after it do the same, until a full heap is compacted (Slide).
#include "platform/vm/Heap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::vm {
namespace {

struct MarkStack {
    JavaRef* items;
    std::int32_t capacity;
    std::int32_t count;
    bool overflowed;
};

struct Collection {
    MarkStack stack;
    std::uintptr_t base; // the part collected is [base, top): start, or oldTop when young
    bool young;
    // Ending a marking cycle: the objects promoted since its snapshot, [liveFrom, liveTo), are
    // live, and the cycle's grey objects are still to be traced
    bool finishing;
    std::uintptr_t liveFrom;
    std::uintptr_t liveTo;
    std::int64_t liveBytes;
    std::int64_t movingBytes; // live and unpinned
    bool summed; // the regions' sums are marking's
};

bool IsMarked(JavaRef ref) { return (LoadWord(ref, 0) & 1u) != 0; }

void ClearMark(JavaRef ref) { StoreWord(ref, 0, LoadWord(ref, 0) & ~1u); }

// Whether the object lies in the part being collected.
bool InPart(const Collection& gc, JavaRef ref)
{
    return (ref & 3u) == 0 && ref >= gc.base + kPinWordBytes && ref < g_heap.top;
}

// An object of the collected part that nothing marked; an old one is never dead to a young
// collection.
bool IsDead(const Collection& gc, JavaRef ref) { return InPart(gc, ref) && !IsMarked(ref); }

// A reference into the free part of the heap, to a filler or to something whose header is
// no class record was kept stale by native code; following it would corrupt the heap.
void CheckObject(JavaRef ref)
{
    const std::uintptr_t cls = LoadWord(ref, 0) & ~kHeaderBits;
    if (UnitIsFiller(ObjectUnit(ref)) || cls < g_heap.permanentBottom || cls >= g_heap.end)
        vmFatalError("the collector found a reference to no object");
}

// Sets the mark of an object not yet marked and counts it; false for anything else.
bool SetMark(Collection& gc, JavaRef ref)
{
    if ((ref & 3u) == 0 && ref >= g_heap.top && ref < g_heap.permanentBottom)
        vmFatalError("the collector found a reference to no object");
    if (!InPart(gc, ref))
        return false;
    CheckObject(ref);
    if (IsMarked(ref))
        return false;
    StoreWord(ref, 0, LoadWord(ref, 0) | 1u);
    auto bytes = static_cast<std::int64_t>(ObjectUnitBytes(ref));
    gc.liveBytes += bytes;
    if ((*UnitWord(ObjectUnit(ref)) >> 2) == 0)
        gc.movingBytes += static_cast<std::int64_t>(MovedUnitBytes(ref, std::uintptr_t(bytes)));
    return true;
}

void Mark(Collection& gc, JavaRef ref)
{
    if (!SetMark(gc, ref))
        return;
    if (gc.stack.count < gc.stack.capacity)
        gc.stack.items[gc.stack.count++] = ref;
    else
        gc.stack.overflowed = true;
}

bool ElementsAreReferences(const RtClass* cls)
{
    return cls->elementType == 'L' || cls->elementType == '[';
}

// Calls visit on every reference slot of a (marked or not) object that lies in [begin, end);
// `strong` leaves out the referent of a weak reference, which alone does not keep its object.
template <typename Visit>
void ForEachReferenceIn(JavaRef ref, const RtClass* cls, std::uintptr_t begin, std::uintptr_t end,
    Visit&& visit, bool strong)
{
    if (cls->flags & kClassArray) {
        if (!ElementsAreReferences(cls))
            return;
        auto* elements = ArrayElements<JavaRef>(ref);
        const auto first = reinterpret_cast<std::uintptr_t>(elements);
        std::uintptr_t from = 0;
        auto to = static_cast<std::uintptr_t>(ArrayLength(ref));
        if (begin > first)
            from = (begin - first + 3) / 4;
        if (end < first + to * 4)
            to = end > first ? (end - first + 3) / 4 : 0;
        for (std::uintptr_t i = from; i < to; ++i)
            visit(&elements[i]);
        return;
    }
    if (!(cls->flags & kClassHasReferences))
        return;
    const std::int32_t words = cls->instanceBytes / 4;
    auto* slots = reinterpret_cast<JavaRef*>(RefAddress(ref));
    const std::int32_t weakWord = strong && (cls->flags & kClassReference) ? kReferentWord : 0;
    for (std::int32_t word = 1; word < words; ++word) {
        const auto at = reinterpret_cast<std::uintptr_t>(&slots[word]);
        if ((cls->referenceMap[word / 32] & (1u << (word % 32))) && word != weakWord && at >= begin
            && at < end)
            visit(&slots[word]);
    }
}

template <typename Visit> void ForEachReferenceOf(JavaRef ref, Visit&& visit, bool strong = false)
{
    ForEachReferenceIn(ref, ClassOf(ref), 0, UINTPTR_MAX, visit, strong);
}

// Reference slots taken a few at a time: each target is asked of the memory as its slot comes,
// and the slots are handed on together, so that the targets' cache misses overlap.
template <typename Handle> class SlotsAhead {
public:
    explicit SlotsAhead(Handle handle)
        : m_handle(handle)
    {
    }
    void Add(JavaRef* slot)
    {
        if (!*slot)
            return;
        __builtin_prefetch(RefAddress(*slot) - kPinWordBytes);
        m_slots[m_count++] = slot;
        if (m_count == kAhead)
            Flush();
    }
    void Flush()
    {
        for (int i = 0; i < m_count; ++i)
            m_handle(m_slots[i]);
        m_count = 0;
    }

private:
    static constexpr int kAhead = 16;
    Handle m_handle;
    JavaRef* m_slots[kAhead];
    int m_count = 0;
};

// Marks what the objects on the stack reach. An object's referents are asked of the memory a
// few at a time before any is marked, so that their cache misses overlap.
void Drain(Collection& gc)
{
    SlotsAhead ahead([&](JavaRef* slot) { Mark(gc, *slot); });
    while (gc.stack.count > 0) {
        JavaRef ref = gc.stack.items[--gc.stack.count];
        ForEachReferenceOf(
            ref, [&](JavaRef* slot) { ahead.Add(slot); }, true);
        ahead.Flush();
    }
}

template <typename Visit> void ForEachUnit(std::uintptr_t from, std::uintptr_t top, Visit&& visit)
{
    for (std::uintptr_t unit = from; unit < top;) {
        std::uintptr_t bytes = UnitBytes(unit);
        visit(unit, bytes);
        unit += bytes;
    }
}

// Calls visit(object, begin, end) for every object of the old part that overlaps a card written
// since the last collection, [begin, end) being the card's part of the old part. The intern
// table is left out: it holds its strings weakly (ClearDeadInterned).
template <typename Visit> void ForEachDirtyObject(Visit&& visit)
{
    const std::uintptr_t oldTop = g_heap.oldTop;
    const auto cards = static_cast<std::int32_t>((g_heap.oldBytes + kCardBytes - 1) >> kCardShift);
    for (std::int32_t card = 0; card < cards; ++card) {
        // Clean cards eight at a time
        if ((card & 7) == 0 && card + 8 <= cards) {
            std::uint64_t eight;
            std::memcpy(&eight, g_heap.cards + card, sizeof eight);
            if (eight == 0) {
                card += 7;
                continue;
            }
        }
        if (!g_heap.cards[card])
            continue;
        const std::uintptr_t begin = g_heap.start + (std::uintptr_t(card) << kCardShift);
        const std::uintptr_t end = std::min(begin + kCardBytes, oldTop);
        for (std::uintptr_t unit = g_heap.start + g_heap.cardUnits[card]; unit < end;) {
            const std::uintptr_t bytes = UnitBytes(unit);
            if (!UnitIsFiller(unit) && UnitObject(unit) != g_heap.internTable)
                visit(UnitObject(unit), begin, end);
            unit += bytes;
        }
    }
}

// Every reference slot in the dirty cards, once each.
template <typename Visit> void ForEachDirtySlot(Visit&& visit, bool strong)
{
    ForEachDirtyObject([&](JavaRef ref, std::uintptr_t begin, std::uintptr_t end) {
        ForEachReferenceIn(ref, ClassOf(ref), begin, end, visit, strong);
    });
}

// Records that the unit now at `unit` covers the first byte of every card that starts in it.
void NoteUnit(std::uintptr_t unit, std::uintptr_t bytes)
{
    const std::uintptr_t offset = unit - g_heap.start;
    const std::uintptr_t last = (offset + bytes - 1) >> kCardShift;
    for (std::uintptr_t card = (offset + kCardBytes - 1) >> kCardShift; card <= last; ++card)
        g_heap.cardUnits[card] = static_cast<std::uint32_t>(offset);
}

// ---- The free runs of a swept heap ---------------------------------------------------------
// Each is a filler of the old part; from kMinFreeRun bytes up it is chained into its class
// through its second word. A class below 1 KiB holds runs of one size, so its first run fits.

std::uint32_t& FreeLink(std::uintptr_t run) { return UnitWord(run)[1]; }

void ClearFreeRuns()
{
    std::memset(g_heap.freeHeads, 0, sizeof g_heap.freeHeads);
    std::memset(g_heap.freeClassesUsed, 0, sizeof g_heap.freeClassesUsed);
    g_heap.freeBytes = 0;
}

void NoteClassUsed(std::int32_t at) { g_heap.freeClassesUsed[at / 64] |= 1ull << (at % 64); }

// Makes [run, run + bytes) a filler, and a free run when it is large enough.
void AddFreeRun(std::uintptr_t run, std::uintptr_t bytes)
{
    WriteFiller(run, bytes);
    if (bytes < kMinFreeRun)
        return;
    const std::int32_t at = FreeClass(bytes);
    FreeLink(run) = g_heap.freeHeads[at];
    g_heap.freeHeads[at] = static_cast<std::uint32_t>(run);
    NoteClassUsed(at);
    g_heap.freeBytes += bytes;
}

// The first class from `at` up that holds a run, or kFreeClasses.
std::int32_t NextUsedClass(std::int32_t at)
{
    for (std::int32_t word = at / 64; word < (kFreeClasses + 63) / 64; ++word) {
        std::uint64_t bits = g_heap.freeClassesUsed[word];
        if (word == at / 64)
            bits &= ~0ull << (at % 64);
        if (bits)
            return word * 64 + std::countr_zero(bits);
    }
    return kFreeClasses;
}

// Takes a free run of at least `bytes` out of the index (the smallest class that has one, the
// first run in it that fits, a few looked at); 0 when none. Its filler still covers it.
std::uintptr_t TakeFreeRun(std::uintptr_t bytes, std::uintptr_t* runBytes)
{
    if (g_heap.freeBytes < bytes)
        return 0;
    for (std::int32_t at = NextUsedClass(FreeClass(bytes)); at < kFreeClasses;
         at = NextUsedClass(at + 1)) {
        std::uint32_t* link = &g_heap.freeHeads[at];
        for (int looked = 0; *link && looked < 8; ++looked) {
            const std::uintptr_t run = *link;
            const std::uintptr_t size = *UnitWord(run) & ~3u;
            if (size >= bytes) {
                *link = FreeLink(run);
                if (!g_heap.freeHeads[at])
                    g_heap.freeClassesUsed[at / 64] &= ~(1ull << (at % 64));
                g_heap.freeBytes -= size;
                *runBytes = size;
                return run;
            }
            link = &FreeLink(run);
        }
    }
    return 0;
}

// The roots the heap itself keeps: core locals, root blocks, the preallocated errors. The
// intern table is no root of its strings (MarkAll, ClearDeadInterned).
void VisitHeapRoots(RootVisitor visit, void* context)
{
    for (JavaRef& error : g_heap.preallocated)
        visit(&error, context);
    for (std::int32_t i = 0; i < g_heap.coreRootCount; ++i)
        visit(g_heap.coreRoots[i], context);
    for (std::uint32_t at = g_heap.rootBlocks; at;) {
        auto* block = platform::win::Word32ToPointerAs<vmRootBlock>(at);
        auto* slots = platform::win::Word32ToPointerAs<JavaRef>(block->slots);
        for (std::int32_t i = 0; slots && i < block->count; ++i)
            visit(&slots[i], context);
        at = block->link;
    }
}

void VisitAllRoots(RootVisitor visit, void* context)
{
    VisitHeapRoots(visit, context);
    VisitNativeRoots(visit, context);
    VisitClassRoots(visit, context);
}

void MarkAll(Collection& gc)
{
    // The table holds its strings weakly: only the array itself is kept
    SetMark(gc, g_heap.internTable);
    // Pinned objects are held by native code that keeps their addresses; the young part has
    // none unless one of its objects was pinned
    if (!gc.young || g_heap.youngPinned) {
        // With no object pinned, only the objects promoted in a marking cycle are walked
        const bool pins = g_heap.pinnedObjects > 0;
        ForEachUnit(pins ? gc.base : gc.liveFrom, pins ? g_heap.top : gc.liveTo,
            [&](std::uintptr_t unit, std::uintptr_t) {
                if (UnitIsFiller(unit))
                    return;
                if ((*UnitWord(unit) >> 2) != 0)
                    Mark(gc, UnitObject(unit));
                else if (unit >= gc.liveFrom && unit < gc.liveTo)
                    SetMark(gc, UnitObject(unit));
            });
    }
    VisitAllRoots(
        [](JavaRef* slot, void* context) { Mark(*static_cast<Collection*>(context), *slot); }, &gc);
    // What old objects came to reach in the young part since the last young collection (when a
    // marking cycle ends, its black objects are not traced again)
    if (gc.young || gc.finishing)
        ForEachDirtySlot([&](JavaRef* slot) { Mark(gc, *slot); }, true);
    Drain(gc);
    // The marking cycle's grey objects are marked already: what they reach is not yet
    while (gc.finishing && g_heap.greyCount > 0) {
        ForEachReferenceOf(
            g_heap.grey[--g_heap.greyCount], [&](JavaRef* slot) { Mark(gc, *slot); }, true);
        Drain(gc);
    }
    gc.stack.overflowed = gc.stack.overflowed || (gc.finishing && g_heap.greyOverflowed);
    while (gc.stack.overflowed) {
        gc.stack.overflowed = false;
        ForEachUnit(gc.base, g_heap.top, [&](std::uintptr_t unit, std::uintptr_t) {
            if (UnitIsFiller(unit) || !IsMarked(UnitObject(unit)))
                return;
            ForEachReferenceOf(
                UnitObject(unit), [&](JavaRef* slot) { Mark(gc, *slot); }, true);
            Drain(gc);
        });
    }
}

// Weak references whose referent nothing else reaches let go of it, before anything moves.
// A young collection clears only young referents: of young references, and of the old ones
// written since (an old reference to a young referent sits in a dirty card).
void ClearWeakReferents(const Collection& gc)
{
    if (!FindLoadedClass("java/lang/ref/Reference"))
        return;
    auto clear = [&](JavaRef ref) {
        if (IsDead(gc, LoadWord(ref, kReferentWord * 4)))
            StoreWord(ref, kReferentWord * 4, 0);
    };
    if (!gc.young || g_heap.youngReferences) {
        ForEachUnit(gc.base, g_heap.top, [&](std::uintptr_t unit, std::uintptr_t) {
            if (UnitIsFiller(unit))
                return;
            const JavaRef ref = UnitObject(unit);
            if (IsMarked(ref) && (ClassOf(ref)->flags & kClassReference))
                clear(ref);
        });
    }
    if (!gc.young)
        return;
    ForEachDirtyObject([&](JavaRef ref, std::uintptr_t begin, std::uintptr_t end) {
        const std::uintptr_t slot = ref + kReferentWord * 4;
        if ((ClassOf(ref)->flags & kClassReference) && slot >= begin && slot < end)
            clear(ref);
    });
}

std::uint32_t InternHome(JavaRef string, std::uint32_t mask)
{
    const JavaRef value = LoadWord(string, kStringValueOffset);
    const char16_t* chars = ArrayElements<char16_t>(value) + LoadWord(string, kStringOffsetOffset);
    std::uint32_t hash = 0;
    for (std::int32_t i = 0, n = static_cast<std::int32_t>(LoadWord(string, kStringCountOffset));
         i < n; ++i)
        hash = hash * 31u + chars[i];
    return hash & mask;
}

// Takes the strings nothing else reaches out of the intern table, before anything moves. The
// table is open-addressed with linear probing: each removal shifts the entries after it back
// so that no lookup stops at the hole.
void ClearDeadInterned(const Collection& gc)
{
    const JavaRef table = g_heap.internTable;
    if (!table)
        return;
    auto* slots = ArrayElements<JavaRef>(table);
    const std::uint32_t mask = static_cast<std::uint32_t>(ArrayLength(table)) - 1;
    // An entry shifted back over the end of the table is looked at by the next pass
    for (bool removed = true; removed;) {
        removed = false;
        for (std::uint32_t at = 0; at <= mask; ++at) {
            while (slots[at] && IsDead(gc, slots[at])) {
                removed = true;
                std::uint32_t hole = at;
                for (std::uint32_t next = (hole + 1) & mask; slots[next];
                     next = (next + 1) & mask) {
                    const std::uint32_t home = InternHome(slots[next], mask);
                    // An entry whose home lies cyclically in (hole, next] stays
                    const bool stays = hole <= next ? (hole < home && home <= next)
                                                    : (hole < home || home <= next);
                    if (stays)
                        continue;
                    slots[hole] = slots[next];
                    hole = next;
                }
                slots[hole] = 0;
                --g_heap.internCount;
            }
        }
    }
}

// Calls the native finalize of every instance on the finalization list that was not marked,
// and takes it off the list. The objects have not moved yet, so the natives see their fields.
void Finalize(const Collection& gc)
{
    JavaRef* link = &g_heap.finalizeList;
    while (*link) {
        JavaRef ref = *link;
        const RtClass* cls = ClassOf(ref);
        JavaRef* next = reinterpret_cast<JavaRef*>(RefAddress(ref) + cls->finalizeLinkOffset);
        if (!IsDead(gc, ref)) {
            link = next;
            continue;
        }
        *link = *next;
        VmThread* thread = CurrentThread();
        if (!thread)
            continue;
        // The finalizer runs inside whatever allocated: the result and exception that native
        // may already have stored are put back afterwards
        VmThread saved = *thread;
        PushRef(thread, ref);
        if (InvokeNative(thread, cls->finalizer, 0, true, 'V') == NativeOutcome::Blocked)
            PopWords(thread, 1);
        thread->result[0] = saved.result[0];
        thread->result[1] = saved.result[1];
        thread->blocked = saved.blocked;
        thread->exceptionPending = saved.exceptionPending;
        thread->hasMessage = saved.hasMessage;
        std::memcpy(thread->pendingClass, saved.pendingClass, sizeof saved.pendingClass);
        std::memcpy(thread->pendingMessage, saved.pendingMessage, sizeof saved.pendingMessage);
    }
}

// The part being collected, [base, top): only its objects can have moved.
struct Part {
    std::uintptr_t base;
    std::uintptr_t top;
};

JavaRef Forward(JavaRef ref, const Part& part)
{
    if ((ref & 3u) != 0 || ref < part.base + kPinWordBytes || ref >= part.top)
        return ref;
    std::uint32_t word = *UnitWord(ObjectUnit(ref));
    if ((word & 3u) != 2u)
        return ref;
    return static_cast<JavaRef>(g_heap.start + (word & ~3u) + kPinWordBytes);
}

// What points into the young part from the old: the links of old objects on the finalization
// list (before any young object's own link is rewritten, so the walk follows the old ones), the
// dirty cards' slots, and the intern table's when it is old.
void UpdateOldReferences(const Collection& gc, const Part& part)
{
    for (JavaRef at = g_heap.finalizeList; at;) {
        const std::int32_t offset = ClassOf(at)->finalizeLinkOffset;
        const JavaRef next = LoadWord(at, offset);
        if (!InPart(gc, at))
            StoreWord(at, offset, Forward(next, part));
        at = next;
    }
    ForEachDirtySlot([&](JavaRef* slot) { *slot = Forward(*slot, part); }, false);
    if (const JavaRef table = g_heap.internTable; table && !InPart(gc, table)) {
        auto* slots = ArrayElements<JavaRef>(table);
        for (std::int32_t i = 0, n = ArrayLength(table); i < n; ++i)
            slots[i] = Forward(slots[i], part);
    }
}

// The roots' references and the list heads; the heap's own slots are RewriteUnits' work.
void UpdateRoots(const Collection& gc, const Part& part)
{
    if (gc.young)
        UpdateOldReferences(gc, part);
    VisitAllRoots(
        [](JavaRef* slot, void* raw) { *slot = Forward(*slot, *static_cast<const Part*>(raw)); },
        const_cast<Part*>(&part));
    g_heap.finalizeList = Forward(g_heap.finalizeList, part);
    g_heap.internTable = Forward(g_heap.internTable, part);
}

// Rewrites the reference slots of the marked objects of [from, to).
void RewriteUnits(std::uintptr_t from, std::uintptr_t to, const Part& part)
{
    SlotsAhead ahead([&](JavaRef* slot) { *slot = Forward(*slot, part); });
    ForEachUnit(from, to, [&](std::uintptr_t unit, std::uintptr_t) {
        if (UnitIsFiller(unit))
            return;
        JavaRef ref = UnitObject(unit);
        if (!IsMarked(ref))
            return;
        ForEachReferenceOf(ref, [&](JavaRef* slot) { ahead.Add(slot); });
        ahead.Flush();
        const RtClass* cls = ClassOf(ref);
        if (cls->finalizer && cls->finalizeLinkOffset)
            StoreWord(ref, cls->finalizeLinkOffset,
                Forward(LoadWord(ref, cls->finalizeLinkOffset), part));
    });
}

void UpdateReferences(const Collection& gc, std::uintptr_t top)
{
    const Part part { gc.base, top };
    UpdateRoots(gc, part);
    RewriteUnits(gc.base, top, part);
}

void SetForward(std::uintptr_t unit, std::uintptr_t destination)
{
    *UnitWord(unit) = static_cast<std::uint32_t>(destination - g_heap.start) | 2u;
}

bool IsForwarded(std::uintptr_t unit) { return (*UnitWord(unit) & 3u) == 2u; }

std::uintptr_t ForwardedUnit(std::uintptr_t unit) { return g_heap.start + (*UnitWord(unit) & ~3u); }

// Puts a young object promoted into a free run there: the run's filler gives up the object's
// bytes, and the rest stays a filler (already chained by the plan). While a cycle runs the
// object is black, as what is promoted above the snapshot is.
void MoveIntoRun(std::uintptr_t unit, std::uintptr_t bytes, std::uintptr_t destination)
{
    if (!UnitIsFiller(destination))
        vmFatalError("the collector's free runs do not add up");
    const std::uintptr_t runBytes = *UnitWord(destination) & ~3u;
    const JavaRef ref = UnitObject(unit);
    const std::uintptr_t movedBytes = MovedUnitBytes(ref, bytes);
    std::memcpy(reinterpret_cast<void*>(destination), reinterpret_cast<void*>(unit), bytes);
    *UnitWord(destination) = 0;
    NoteMoved(UnitObject(destination), ref, bytes);
    if (g_heap.marking)
        g_heap.greyBytes += static_cast<std::int64_t>(movedBytes);
    else
        ClearMark(UnitObject(destination));
    NoteUnit(destination, movedBytes);
    if (runBytes > movedBytes)
        NoteUnit(destination + movedBytes, runBytes - movedBytes);
}

// Moves the marked objects of [from, to) to the destinations in their pin words; `free` is
// where the first of them goes, unless its destination lies below `runsBelow` (a free run).
// Returns the free address after the last.
std::uintptr_t MoveUnits(std::uintptr_t from, std::uintptr_t top, std::uintptr_t free,
    std::int64_t& moved, std::uintptr_t runsBelow = 0)
{
    for (std::uintptr_t unit = from; unit < top;) {
        if (UnitIsFiller(unit)) {
            unit += UnitBytes(unit);
            continue;
        }
        JavaRef ref = UnitObject(unit);
        const std::uintptr_t bytes = ObjectUnitBytes(ref);
        const std::uintptr_t next = unit + bytes;
        if (!IsMarked(ref)) {
            unit = next;
            continue;
        }
        if (IsForwarded(unit) && ForwardedUnit(unit) < runsBelow) {
            MoveIntoRun(unit, bytes, ForwardedUnit(unit));
            ++moved;
        } else if (IsForwarded(unit)) {
            std::uintptr_t destination = ForwardedUnit(unit);
            if (free < destination) {
                WriteFiller(free, destination - free); // the pad
                NoteUnit(free, destination - free);
            }
            const std::uintptr_t movedBytes = MovedUnitBytes(ref, bytes);
            std::memmove(
                reinterpret_cast<void*>(destination), reinterpret_cast<void*>(unit), bytes);
            *UnitWord(destination) = 0;
            NoteMoved(UnitObject(destination), ref, bytes);
            ClearMark(UnitObject(destination));
            NoteUnit(destination, movedBytes);
            free = destination + movedBytes;
            ++moved;
        } else {
            if (free < unit) {
                WriteFiller(free, unit - free);
                NoteUnit(free, unit - free);
            }
            ClearMark(ref);
            NoteUnit(unit, bytes);
            free = next;
        }
        unit = next;
    }
    return free;
}

// A step of a slide or a promotion over the unit at `unit`: each run of dead units becomes one
// filler (from `dead`, its first unit), which the later passes step over at once, and a pinned
// object stays where it is, what moves next going above it. False for an object that moves.
bool StaysPut(std::uintptr_t unit, std::uintptr_t bytes, std::uintptr_t& dead, std::uintptr_t& free)
{
    if (UnitIsFiller(unit) || !IsMarked(UnitObject(unit))) {
        if (!dead)
            dead = unit;
        else
            WriteFiller(dead, unit + bytes - dead);
        return true;
    }
    dead = 0;
    if ((*UnitWord(unit) >> 2) != 0) {
        free = unit + bytes;
        return true;
    }
    return false;
}

// Slides live objects down in address order; pinned ones stay, with a filler over the gap
// before them. A pad leaves that many bytes free before the first object that moves (the
// stress mode varies it, never 0, so that slid objects never land where they were a few
// collections before, nor stay where they are).
std::int64_t Slide(const Collection& gc, std::uintptr_t pad)
{
    const std::uintptr_t top = g_heap.top;
    std::uintptr_t free = gc.base;
    std::uintptr_t dead = 0;
    ForEachUnit(gc.base, top, [&](std::uintptr_t unit, std::uintptr_t bytes) {
        if (StaysPut(unit, bytes, dead, free))
            return;
        // A pad that would put the object back where it is takes a word less
        if (pad && free + pad <= unit)
            free += free + pad == unit ? pad - 8 : pad;
        pad = 0;
        if (free != unit) {
            // A hashed object grows by its hash word as it moves, by a word at least
            SetForward(unit, free);
            free += MovedUnitBytes(UnitObject(unit), bytes);
        } else {
            free += bytes;
        }
    });
    UpdateReferences(gc, top);
    std::int64_t moved = 0;
    g_heap.top = MoveUnits(gc.base, top, gc.base, moved);
    return moved;
}

// A young collection of a swept heap: each survivor goes into a free run of the old part that
// takes it, the rest of the run staying free, and what none takes slides down to `slideTo` (the
// old part's top, or the start of the free space that ends there) as Slide does. A run lies
// below it, so no destination overlaps the young part, and sliding in address order stays safe.
std::int64_t Promote(const Collection& gc, std::uintptr_t slideTo)
{
    const std::uintptr_t top = g_heap.top;
    std::uintptr_t free = slideTo;
    std::uintptr_t dead = 0;
    ForEachUnit(gc.base, top, [&](std::uintptr_t unit, std::uintptr_t bytes) {
        if (StaysPut(unit, bytes, dead, free))
            return;
        const std::uintptr_t movedBytes = MovedUnitBytes(UnitObject(unit), bytes);
        std::uintptr_t runBytes = 0;
        if (const std::uintptr_t run = TakeFreeRun(movedBytes, &runBytes)) {
            SetForward(unit, run);
            if (runBytes > movedBytes)
                AddFreeRun(run + movedBytes, runBytes - movedBytes);
            return;
        }
        if (free != unit) {
            SetForward(unit, free);
            free += movedBytes;
        } else {
            free += bytes;
        }
    });
    UpdateReferences(gc, top);
    std::int64_t moved = 0;
    g_heap.top = MoveUnits(gc.base, top, slideTo, moved, slideTo);
    return moved;
}

// Whether a slide would leave the first object that can move where it is: nothing free (no
// filler, no dead object) lies below it.
bool FirstMovableHasNoRoomBelow()
{
    std::uintptr_t free = g_heap.start;
    for (std::uintptr_t unit = g_heap.start; unit < g_heap.top;) {
        const std::uintptr_t bytes = UnitBytes(unit);
        if (!UnitIsFiller(unit) && IsMarked(UnitObject(unit))) {
            if ((*UnitWord(unit) >> 2) == 0)
                return unit == free;
            free = unit + bytes;
        }
        unit += bytes;
    }
    return false;
}

// Copies every live unpinned object above the top; what it leaves below becomes fillers
// around the pinned objects.
std::int64_t Evacuate(const Collection& gc)
{
    const std::uintptr_t top = g_heap.top;
    std::uintptr_t destination = top;
    ForEachUnit(gc.base, top, [&](std::uintptr_t unit, std::uintptr_t bytes) {
        if (UnitIsFiller(unit) || !IsMarked(UnitObject(unit)) || (*UnitWord(unit) >> 2) != 0)
            return;
        SetForward(unit, destination);
        destination += MovedUnitBytes(UnitObject(unit), bytes);
    });
    UpdateReferences(gc, top);
    std::int64_t moved = 0;
    for (std::uintptr_t unit = gc.base; unit < top;) {
        const std::uintptr_t bytes = UnitBytes(unit);
        const std::uintptr_t next = unit + bytes;
        NoteUnit(unit, bytes);
        if (UnitIsFiller(unit)) {
            unit = next;
            continue;
        }
        if (IsMarked(UnitObject(unit)) && !IsForwarded(unit)) {
            ClearMark(UnitObject(unit));
            unit = next;
            continue;
        }
        if (IsForwarded(unit)) {
            std::uintptr_t to = ForwardedUnit(unit);
            std::memcpy(reinterpret_cast<void*>(to), reinterpret_cast<void*>(unit), bytes);
            *UnitWord(to) = 0;
            NoteMoved(UnitObject(to), UnitObject(unit), bytes);
            ClearMark(UnitObject(to));
            NoteUnit(to, MovedUnitBytes(UnitObject(unit), bytes));
            ++moved;
        }
        // Each unit left behind becomes a filler of its own and loses its contents, so that a
        // stale reference to it is seen by the next collection
        WriteFiller(unit, bytes);
        std::memset(reinterpret_cast<void*>(unit + 4), 0xA5, bytes - 4);
        unit = next;
    }
    g_heap.top = destination;
    return moved;
}

// ---- Several workers -----------------------------------------------------------------------
// A full collection of a large heap marks, plans, rewrites and moves with several threads while
// the program stands still, as it does for one. The heap is cut into regions at unit boundaries
// (the old part's first units per card tell where), each a job a worker takes at a time.

MIVREL_VM_BSS std::int32_t g_forcedWorkers;
// Below this heap size the threads would cost more than they save
constexpr std::uintptr_t kParallelHeapBytes = std::uintptr_t(16) << 20;
constexpr std::uintptr_t kRegionBytes = std::uintptr_t(256) << 10;
constexpr std::int32_t kMaxWorkers = 8;

std::int32_t WorkerCount()
{
    if (g_forcedWorkers > 0)
        return g_forcedWorkers;
    // The stress mode collects at every allocation: a crew each time would cost more than it saves
    if (g_heap.stress || g_heap.end - g_heap.start < kParallelHeapBytes)
        return 1;
    const auto cores = static_cast<std::int32_t>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxWorkers);
}

// A crew of threads for one full collection. The collecting thread hands out phases, each a
// count of jobs and what a member does once none is left (marking's drain), and takes part
// itself as member 0. A member that starts late joins the phase it finds, so that no phase
// waits for a thread the system has not run yet.
class Crew {
public:
    using Job = std::function<void(std::int32_t member, std::size_t job)>;
    using Tail = std::function<void(std::int32_t member)>;

    explicit Crew(std::int32_t wanted)
        : m_state(std::make_shared<State>())
    {
        for (std::int32_t member = 1; member < wanted; ++member) {
            try {
                std::thread([state = m_state, member] { Serve(*state, member); }).detach();
            } catch (const std::system_error&) {
                break; // a thread the system refuses leaves its share to the others
            }
            ++m_size;
        }
    }
    // The members leave by themselves: the program need not wait for them to end
    ~Crew() { m_state->over.store(true, std::memory_order_release); }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    std::int32_t Size() const { return m_size; }

    // Does job(member, i) for every i below count, and tail(member) on each member that takes
    // part, and returns once all of it is done.
    void Run(std::size_t count, Job job, Tail tail = nullptr)
    {
        State& state = *m_state;
        const std::int32_t number = state.published.load(std::memory_order_relaxed);
        if (number >= kPhases)
            vmFatalError("the collector ran out of phases");
        Phase& phase = state.phases[number];
        phase.count = count;
        phase.job = std::move(job);
        phase.tail = std::move(tail);
        state.published.store(number + 1, std::memory_order_release);
        Work(phase, 0);
        while (phase.done.load(std::memory_order_acquire) < count)
            std::this_thread::yield();
        phase.closed.store(true);
        while (phase.inside.load() > 0)
            std::this_thread::yield();
    }

private:
    static constexpr std::int32_t kPhases = 8;
    struct Phase {
        std::size_t count = 0;
        Job job;
        Tail tail;
        std::atomic<std::size_t> next { 0 };
        std::atomic<std::size_t> done { 0 };
        std::atomic<std::int32_t> inside { 0 };
        std::atomic<bool> closed { false };
    };
    struct State {
        std::atomic<bool> over { false };
        std::atomic<std::int32_t> published { 0 };
        Phase phases[kPhases];
    };

    static void Work(Phase& phase, std::int32_t member)
    {
        for (std::size_t at;
             (at = phase.next.fetch_add(1, std::memory_order_relaxed)) < phase.count;) {
            phase.job(member, at);
            phase.done.fetch_add(1, std::memory_order_release);
        }
        if (phase.tail)
            phase.tail(member);
    }

    static void Serve(State& state, std::int32_t member)
    {
        std::int32_t seen = 0;
        while (!state.over.load(std::memory_order_acquire)) {
            const std::int32_t published = state.published.load(std::memory_order_acquire);
            if (published == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = published;
            Phase& phase = state.phases[published - 1];
            // Either the collecting thread sees this member inside, or the member sees the
            // phase closed (and every phase is closed before the collection ends)
            phase.inside.fetch_add(1);
            if (!phase.closed.load())
                Work(phase, member);
            phase.inside.fetch_sub(1, std::memory_order_release);
        }
    }

    std::shared_ptr<State> m_state;
    std::int32_t m_size = 1;
};

// What marking finds per region, for the slide: live bytes, the bytes of its unpinned objects
// once moved, and how many of them grow by a hash word as they move.
struct RegionSums {
    std::uintptr_t liveBytes;
    std::uintptr_t movedBytes;
    std::uintptr_t growing;
};

struct Region {
    std::uintptr_t begin; // its first unit
    std::uintptr_t end; // the next region's first unit, or the top
    // What marking found in it, and whether one of its objects is pinned
    RegionSums sums;
    bool pinned;
    // Where its first object that moves goes
    std::uintptr_t free;
};

std::vector<Region> SplitHeap()
{
    std::vector<Region> regions;
    const std::uintptr_t top = g_heap.top;
    std::uintptr_t begin = g_heap.start;
    for (std::uintptr_t nominal = g_heap.start + kRegionBytes; nominal < top;
         nominal += kRegionBytes) {
        std::uintptr_t unit = nominal < g_heap.oldTop
            ? g_heap.start + g_heap.cardUnits[(nominal - g_heap.start) >> kCardShift]
            : std::max(begin, g_heap.oldTop);
        unit = std::max(unit, begin);
        while (unit < nominal)
            unit += UnitBytes(unit);
        if (unit <= begin || unit >= top)
            continue;
        regions.push_back(Region { begin, unit, {}, false, 0 });
        begin = unit;
    }
    regions.push_back(Region { begin, top, {}, false, 0 });
    return regions;
}

// ---- Marking with several workers: each has its own stack, and gives part of it to a shared
// pool when another has run dry. The mark bit is set atomically; the header is read atomically.

struct MarkShare {
    std::mutex lock;
    JavaRef* pool;
    std::int32_t capacity;
    std::int32_t count; // under lock
    std::int32_t idle; // under lock
    std::int32_t workers; // under lock: those that joined
    bool finished; // under lock
    // The walks for pinned objects, one per region, that members take before draining
    std::atomic<std::size_t> nextWalk { 0 };
    std::size_t walks;
    std::atomic<std::int32_t> hungry { 0 };
    std::atomic<std::int32_t> pooled { 0 }; // count, for the busy ones to see
    std::atomic<bool> overflowed { false };
};

struct Marker {
    MarkShare* share;
    JavaRef* items;
    std::int32_t capacity;
    std::int32_t count;
    std::int64_t liveBytes;
    std::int64_t movingBytes;
    RegionSums* sums; // this worker's, per region
    const std::uint32_t* regionOf; // the region of each stretch of kRegionBytes
};

std::atomic_ref<std::uint32_t> HeaderWord(JavaRef ref)
{
    return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(RefAddress(ref)));
}

void Give(Marker& marker, std::int32_t items)
{
    MarkShare& share = *marker.share;
    std::lock_guard<std::mutex> hold(share.lock);
    items = std::min(items, share.capacity - share.count);
    if (items <= 0)
        return;
    marker.count -= items;
    std::memcpy(share.pool + share.count, marker.items + marker.count, sizeof(JavaRef) * items);
    share.count += items;
    share.pooled.store(share.count, std::memory_order_relaxed);
}

// Takes work from the pool, waiting while others may still give some; false once all are idle
// and the pool is empty.
bool Take(Marker& marker)
{
    MarkShare& share = *marker.share;
    std::unique_lock<std::mutex> hold(share.lock);
    ++share.idle;
    share.hungry.fetch_add(1, std::memory_order_relaxed);
    auto over = [&] {
        return share.idle == share.workers
            && share.nextWalk.load(std::memory_order_relaxed) >= share.walks;
    };
    while (share.count == 0 && !over()) {
        hold.unlock();
        std::this_thread::yield();
        hold.lock();
    }
    if (share.count == 0) {
        share.finished = true;
        return false;
    }
    --share.idle;
    share.hungry.fetch_sub(1, std::memory_order_relaxed);
    const std::int32_t items = std::min(share.count, std::max(marker.capacity / 4, 1));
    share.count -= items;
    share.pooled.store(share.count, std::memory_order_relaxed);
    std::memcpy(marker.items, share.pool + share.count, sizeof(JavaRef) * items);
    marker.count = items;
    return true;
}

// A member that comes once marking is over has nothing to do.
bool Join(MarkShare& share)
{
    std::lock_guard<std::mutex> hold(share.lock);
    if (share.finished)
        return false;
    ++share.workers;
    return true;
}

void Push(Marker& marker, JavaRef ref)
{
    if (marker.count == marker.capacity)
        Give(marker, marker.count / 2);
    if (marker.count < marker.capacity)
        marker.items[marker.count++] = ref;
    else
        marker.share->overflowed.store(true, std::memory_order_relaxed);
}

// SetMark and Mark for a full collection with several workers.
void MarkShared(Marker& marker, JavaRef ref, bool push = true)
{
    if ((ref & 3u) == 0 && ref >= g_heap.top && ref < g_heap.permanentBottom)
        vmFatalError("the collector found a reference to no object");
    if ((ref & 3u) != 0 || ref < g_heap.start + kPinWordBytes || ref >= g_heap.top)
        return;
    const std::uint32_t header = HeaderWord(ref).load(std::memory_order_relaxed);
    const std::uintptr_t cls = header & ~kHeaderBits;
    if (UnitIsFiller(ObjectUnit(ref)) || cls < g_heap.permanentBottom || cls >= g_heap.end)
        vmFatalError("the collector found a reference to no object");
    if ((header & kHeaderMark) != 0
        || (HeaderWord(ref).fetch_or(kHeaderMark, std::memory_order_relaxed) & kHeaderMark) != 0)
        return;
    const RtClass* rtClass = ClassFromRef(cls);
    std::uintptr_t bytes = (rtClass->flags & kClassArray)
        ? ArrayUnitBytes(rtClass->elementBytes, ArrayLength(ref))
        : InstanceUnitBytes(rtClass);
    bytes += (header & kHeaderHashWord) ? 4 : 0;
    marker.liveBytes += static_cast<std::int64_t>(bytes);
    RegionSums& sums
        = marker.sums[marker.regionOf[(ObjectUnit(ref) - g_heap.start) / kRegionBytes]];
    sums.liveBytes += bytes;
    if ((*UnitWord(ObjectUnit(ref)) >> 2) == 0) {
        const bool grows = (header & (kHeaderHashed | kHeaderHashWord)) == kHeaderHashed;
        marker.movingBytes += static_cast<std::int64_t>(grows ? bytes + 4 : bytes);
        sums.movedBytes += grows ? bytes + 4 : bytes;
        sums.growing += grows ? 1 : 0;
    }
    if (push)
        Push(marker, ref);
}

void DrainShared(Marker& marker)
{
    SlotsAhead ahead([&](JavaRef* slot) { MarkShared(marker, *slot); });
    do {
        while (marker.count > 0) {
            const JavaRef ref = marker.items[--marker.count];
            const std::uint32_t header = HeaderWord(ref).load(std::memory_order_relaxed);
            ForEachReferenceIn(
                ref, ClassFromRef(header & ~kHeaderBits), 0, UINTPTR_MAX,
                [&](JavaRef* slot) { ahead.Add(slot); }, true);
            ahead.Flush();
            if (marker.count > 1 && marker.share->hungry.load(std::memory_order_relaxed) > 0
                && marker.share->pooled.load(std::memory_order_relaxed) == 0)
                Give(marker, marker.count / 2);
        }
    } while (Take(marker));
}

void MarkAllShared(Collection& gc, std::vector<Region>& regions, Crew& crew)
{
    const std::int32_t workers = crew.Size();
    MarkShare share;
    const std::int32_t slots = gc.stack.capacity;
    share.capacity = slots / 2;
    share.pool = gc.stack.items;
    share.count = 0;
    share.idle = 0;
    share.workers = 0;
    share.finished = false;
    share.walks = regions.size();
    Join(share);
    const std::int32_t each = (slots - share.capacity) / workers;
    std::vector<std::uint32_t> regionOf((g_heap.top - g_heap.start) / kRegionBytes + 1);
    for (std::size_t stretch = 0, region = 0; stretch < regionOf.size(); ++stretch) {
        const std::uintptr_t next = g_heap.start + (stretch + 1) * kRegionBytes;
        while (region + 1 < regions.size() && regions[region + 1].begin < next)
            ++region;
        regionOf[stretch] = static_cast<std::uint32_t>(region);
    }
    std::vector<std::vector<RegionSums>> sums(
        std::size_t(workers), std::vector<RegionSums>(regions.size()));
    // The roots are the core's: they are visited on the collecting thread
    std::vector<Marker> markers;
    for (std::int32_t id = 0; id < workers; ++id)
        markers.push_back(Marker { &share, gc.stack.items + share.capacity + each * id, each, 0, 0,
            0, sums[std::size_t(id)].data(), regionOf.data() });
    MarkShared(markers[0], g_heap.internTable, false);
    VisitAllRoots(
        [](JavaRef* slot, void* context) { MarkShared(*static_cast<Marker*>(context), *slot); },
        &markers[0]);
    // The marking cycle's grey objects are marked already: what they reach is not yet; nor is
    // what its black objects came to reach in the young part
    while (gc.finishing && g_heap.greyCount > 0) {
        ForEachReferenceOf(
            g_heap.grey[--g_heap.greyCount], [&](JavaRef* slot) { MarkShared(markers[0], *slot); },
            true);
    }
    if (gc.finishing)
        ForEachDirtySlot([&](JavaRef* slot) { MarkShared(markers[0], *slot); }, true);
    crew.Run(0, nullptr, [&](std::int32_t id) {
        if (id != 0 && !Join(share))
            return;
        // Each works on its own copy, away from the others' cache lines
        Marker mine = markers[std::size_t(id)];
        for (std::size_t at;
             (at = share.nextWalk.fetch_add(1, std::memory_order_relaxed)) < regions.size();) {
            // With no object pinned, only the regions that hold objects promoted in a marking
            // cycle are walked
            if (g_heap.pinnedObjects == 0
                && (regions[at].end <= gc.liveFrom || regions[at].begin >= gc.liveTo))
                continue;
            // Others set marks meanwhile: the headers are read atomically
            for (std::uintptr_t unit = regions[at].begin; unit < regions[at].end;) {
                if (UnitIsFiller(unit)) {
                    unit += *UnitWord(unit) & ~3u;
                    continue;
                }
                const JavaRef ref = UnitObject(unit);
                const std::uint32_t header = HeaderWord(ref).load(std::memory_order_relaxed);
                const RtClass* cls = ClassFromRef(header & ~kHeaderBits);
                if ((*UnitWord(unit) >> 2) != 0) {
                    regions[at].pinned = true;
                    MarkShared(mine, ref);
                } else if (unit >= gc.liveFrom && unit < gc.liveTo) {
                    MarkShared(mine, ref, false);
                }
                unit += ((cls->flags & kClassArray)
                                ? ArrayUnitBytes(cls->elementBytes, ArrayLength(ref))
                                : InstanceUnitBytes(cls))
                    + ((header & kHeaderHashWord) ? 4 : 0);
            }
        }
        DrainShared(mine);
        markers[std::size_t(id)] = mine;
    });
    for (const Marker& done : markers) {
        gc.liveBytes += done.liveBytes;
        gc.movingBytes += done.movingBytes;
    }
    for (std::size_t at = 0; at < regions.size(); ++at) {
        for (const std::vector<RegionSums>& mine : sums) {
            regions[at].sums.liveBytes += mine[at].liveBytes;
            regions[at].sums.movedBytes += mine[at].movedBytes;
            regions[at].sums.growing += mine[at].growing;
        }
    }
    // An overflow is rescanned on this thread, as with one; the regions are then summed up
    // by a walk
    gc.stack.overflowed = share.overflowed.load() || (gc.finishing && g_heap.greyOverflowed);
    // The cycle's marks were not summed per region
    gc.summed = !gc.stack.overflowed && !gc.finishing;
    while (gc.stack.overflowed) {
        gc.stack.overflowed = false;
        ForEachUnit(gc.base, g_heap.top, [&](std::uintptr_t unit, std::uintptr_t) {
            if (UnitIsFiller(unit) || !IsMarked(UnitObject(unit)))
                return;
            ForEachReferenceOf(
                UnitObject(unit), [&](JavaRef* slot) { Mark(gc, *slot); }, true);
            Drain(gc);
        });
    }
}

void ClearWeakReferentsShared(const Collection& gc, const std::vector<Region>& regions, Crew& crew)
{
    if (!FindLoadedClass("java/lang/ref/Reference"))
        return;
    crew.Run(regions.size(), [&](std::int32_t, std::size_t at) {
        ForEachUnit(regions[at].begin, regions[at].end, [&](std::uintptr_t unit, std::uintptr_t) {
            if (UnitIsFiller(unit))
                return;
            const JavaRef ref = UnitObject(unit);
            if (IsMarked(ref) && (ClassOf(ref)->flags & kClassReference)
                && IsDead(gc, LoadWord(ref, kReferentWord * 4)))
                StoreWord(ref, kReferentWord * 4, 0);
        });
    });
}

// ---- Sliding with several workers: each region is summed up, the free address where each
// region's objects start follows from the sums below it, then each region is planned (as
// Slide's first pass would), its references rewritten, and its objects moved once no region
// whose objects still lie where its own go is left to move.

void SumRegion(Region& region)
{
    RegionSums sums {};
    for (std::uintptr_t unit = region.begin; unit < region.end;) {
        const std::uintptr_t bytes = UnitBytes(unit);
        if (!UnitIsFiller(unit) && IsMarked(UnitObject(unit))) {
            sums.liveBytes += bytes;
            if ((*UnitWord(unit) >> 2) == 0) {
                const std::uintptr_t moved = MovedUnitBytes(UnitObject(unit), bytes);
                sums.movedBytes += moved;
                sums.growing += moved != bytes ? 1 : 0;
            }
        }
        unit += bytes;
    }
    region.sums = sums;
}

// Slide's first pass over one region whose first object that moves goes to `free`: the
// destinations go into the pin words (when `plan`), each run of dead units becomes a filler.
// Returns the free address after the region.
std::uintptr_t PlanRegion(const Region& region, std::uintptr_t free, bool plan)
{
    std::uintptr_t dead = 0;
    for (std::uintptr_t unit = region.begin; unit < region.end;) {
        const std::uintptr_t bytes = UnitBytes(unit);
        const std::uintptr_t next = unit + bytes;
        if (UnitIsFiller(unit) || !IsMarked(UnitObject(unit))) {
            if (plan && !dead)
                dead = unit;
            else if (plan)
                WriteFiller(dead, next - dead);
        } else if ((*UnitWord(unit) >> 2) != 0) {
            dead = 0;
            free = next;
        } else {
            dead = 0;
            if (free != unit) {
                if (plan)
                    SetForward(unit, free);
                free += MovedUnitBytes(UnitObject(unit), bytes);
            } else {
                free = next;
            }
        }
        unit = next;
    }
    return free;
}

std::int64_t SlideShared(Collection& gc, std::vector<Region>& regions, Crew& crew)
{
    if (!gc.summed)
        crew.Run(regions.size(), [&](std::int32_t, std::size_t at) { SumRegion(regions[at]); });
    // With a gap below wider than its objects' growth, every object of a region without pins
    // moves by the same rule; a region all live and nothing free below stays. The others (the
    // one where the first gap opens, those with pins) are planned here in full.
    std::uintptr_t free = g_heap.start;
    for (Region& region : regions) {
        region.free = free;
        if (region.pinned)
            free = PlanRegion(region, free, false);
        else if (free == region.begin)
            free = region.sums.liveBytes == region.end - region.begin
                ? region.end
                : PlanRegion(region, free, false);
        else if (region.begin - free > 4 * region.sums.growing)
            free += region.sums.movedBytes;
        else
            free = PlanRegion(region, free, false);
    }
    const std::uintptr_t top = g_heap.top;
    const std::uintptr_t last = free;
    crew.Run(regions.size(), [&](std::int32_t, std::size_t at) {
        const std::uintptr_t after = PlanRegion(regions[at], regions[at].free, true);
        if (after != (at + 1 < regions.size() ? regions[at + 1].free : last))
            vmFatalError("the collector's plan of the heap does not add up");
    });
    const Part part { gc.base, top };
    UpdateRoots(gc, part);
    crew.Run(regions.size(), [&](std::int32_t, std::size_t at) {
        RewriteUnits(regions[at].begin, regions[at].end, part);
    });
    // A region moves once every region below it whose units lie where its own go has moved
    // out of the way
    auto moved = std::make_unique<std::atomic<bool>[]>(regions.size());
    std::atomic<std::int64_t> objects { 0 };
    crew.Run(regions.size(), [&](std::int32_t, std::size_t at) {
        const std::uintptr_t to = at + 1 < regions.size() ? regions[at + 1].free : last;
        std::size_t below = at;
        while (below > 0 && regions[below - 1].end > regions[at].free)
            --below;
        for (; below < at && regions[below].begin < to; ++below) {
            while (!moved[below].load(std::memory_order_acquire))
                std::this_thread::yield();
        }
        std::int64_t count = 0;
        MoveUnits(regions[at].begin, regions[at].end, regions[at].free, count);
        objects.fetch_add(count, std::memory_order_relaxed);
        moved[at].store(true, std::memory_order_release);
    });
    g_heap.top = last;
    return objects.load();
}

// ---- Sweeping: the collection that ends a marking cycle leaves every object where it is; each
// run of dead units becomes one free run, and the marks come off the live.

struct FreeRun {
    std::uintptr_t at;
    std::uintptr_t bytes;
};

// What a region's sweep leaves: its own runs chained per class, and the runs at its two ends,
// which may go on into its neighbours.
struct SweptRegion {
    std::uint32_t heads[kFreeClasses];
    std::uint32_t tails[kFreeClasses];
    std::uintptr_t bytes;
    FreeRun first; // starting at the region's beginning
    FreeRun last; // ending at its end (not the first)
};

void SweepRegion(std::uintptr_t begin, std::uintptr_t end, SweptRegion& out)
{
    auto runEnds = [&](std::uintptr_t at, std::uintptr_t until) {
        const std::uintptr_t bytes = until - at;
        if (at == begin) {
            out.first = { at, bytes };
            return;
        }
        if (until == end) {
            out.last = { at, bytes };
            return;
        }
        WriteFiller(at, bytes);
        NoteUnit(at, bytes);
        if (bytes < kMinFreeRun)
            return;
        const std::int32_t klass = FreeClass(bytes);
        FreeLink(at) = 0;
        if (out.tails[klass])
            FreeLink(out.tails[klass]) = static_cast<std::uint32_t>(at);
        else
            out.heads[klass] = static_cast<std::uint32_t>(at);
        out.tails[klass] = static_cast<std::uint32_t>(at);
        out.bytes += bytes;
    };
    std::uintptr_t dead = 0;
    for (std::uintptr_t unit = begin; unit < end;) {
        const std::uintptr_t bytes = UnitBytes(unit);
        if (UnitIsFiller(unit) || !IsMarked(UnitObject(unit))) {
            if (!dead)
                dead = unit;
        } else {
            if (dead)
                runEnds(dead, unit);
            dead = 0;
            ClearMark(UnitObject(unit));
        }
        unit += bytes;
    }
    if (dead)
        runEnds(dead, end);
}

// Sweeps the old part by the heap's regions (with the crew when there is one), joins the runs
// that cross from one region into the next, and builds the index anew. Returns where the free
// space that ends at the old part's top begins (the top itself when a live unit ends it).
std::uintptr_t Sweep(const std::vector<Region>& heapRegions, Crew* crew)
{
    const std::uintptr_t oldTop = g_heap.oldTop;
    std::vector<Region> regions;
    for (const Region& region : heapRegions) {
        if (region.begin < oldTop)
            regions.push_back(Region { region.begin, std::min(region.end, oldTop), {}, false, 0 });
    }
    if (regions.empty())
        regions.push_back(Region { g_heap.start, oldTop, {}, false, 0 });
    auto swept = std::make_unique<SweptRegion[]>(regions.size());
    auto job = [&](std::int32_t, std::size_t at) {
        SweepRegion(regions[at].begin, regions[at].end, swept[at]);
    };
    if (crew)
        crew->Run(regions.size(), job);
    else
        job(0, 0);
    ClearFreeRuns();
    std::uint32_t tails[kFreeClasses] = {};
    for (std::size_t at = 0; at < regions.size(); ++at) {
        const SweptRegion& region = swept[at];
        for (std::int32_t klass = 0; klass < kFreeClasses; ++klass) {
            if (!region.heads[klass])
                continue;
            if (tails[klass])
                FreeLink(tails[klass]) = region.heads[klass];
            else
                g_heap.freeHeads[klass] = region.heads[klass];
            tails[klass] = region.tails[klass];
            NoteClassUsed(klass);
        }
        g_heap.freeBytes += region.bytes;
    }
    FreeRun pending {};
    auto flush = [&] {
        if (pending.bytes) {
            AddFreeRun(pending.at, pending.bytes);
            NoteUnit(pending.at, pending.bytes);
        }
        pending = {};
    };
    for (std::size_t at = 0; at < regions.size(); ++at) {
        const SweptRegion& region = swept[at];
        if (region.first.bytes) {
            if (pending.bytes && pending.at + pending.bytes == region.first.at)
                pending.bytes += region.first.bytes;
            else {
                flush();
                pending = region.first;
            }
            if (region.first.bytes == regions[at].end - regions[at].begin)
                continue; // all of it free: the run goes on
        }
        flush();
        pending = region.last;
    }
    if (pending.bytes && pending.at + pending.bytes == oldTop)
        return pending.at;
    flush();
    return oldTop;
}

// ---- Marking between allocations ----------------------------------------------------------

MIVREL_VM_BSS std::int32_t g_sliceSetting;
constexpr std::uintptr_t kSliceBytes = 32 * 1024;
// A slice marks this many bytes for each byte allocated since the last, so that a cycle ends
// long before the heap fills
constexpr std::uintptr_t kMarkPerAllocated = 4;

std::uintptr_t SliceBytes()
{
    return g_sliceSetting > 0 ? std::uintptr_t(g_sliceSetting) : kSliceBytes;
}

// Whether a cycle starts after this young collection: on a large heap three-quarters full.
bool CycleWanted()
{
    if (g_sliceSetting != 0)
        return g_sliceSetting > 0;
    const std::uintptr_t heapBytes = g_heap.end - g_heap.start;
    return !g_heap.stress && heapBytes >= kParallelHeapBytes
        && g_heap.permanentBottom - g_heap.top + g_heap.freeBytes < heapBytes / 4;
}

// The snapshot: the young part is empty, so every object of the heap lies below markTop, and
// whatever the roots reach is grey. The intern table's strings are weak: the table itself is
// marked by the full collection that ends the cycle.
void BeginCycle()
{
    g_heap.marking = true;
    g_heap.markTop = g_heap.top;
    g_heap.greyCount = 0;
    g_heap.greyBytes = 0;
    g_heap.greyOverflowed = false;
    VisitAllRoots([](JavaRef* slot, void*) { GreyObject(*slot); }, nullptr);
    g_heap.nextSlice = g_heap.top + SliceBytes();
}

void EndCycle()
{
    g_heap.marking = false;
    g_heap.nextSlice = UINTPTR_MAX;
    g_heap.greyCount = 0;
    g_heap.greyOverflowed = false;
    std::free(g_heap.grey);
    g_heap.grey = nullptr;
    g_heap.greyCapacity = 0;
}

} // namespace

void GreyObject(JavaRef ref)
{
    if ((ref & 3u) != 0 || ref < g_heap.start + kPinWordBytes || ref >= g_heap.markTop)
        return;
    const std::uint32_t header = LoadWord(ref, 0);
    if (header & kHeaderMark)
        return;
    CheckObject(ref);
    StoreWord(ref, 0, header | kHeaderMark);
    g_heap.greyBytes += static_cast<std::int64_t>(ObjectUnitBytes(ref));
    if (g_heap.greyCount == g_heap.greyCapacity) {
        const std::int32_t grown = std::max(g_heap.greyCapacity * 2, 4096);
        auto* items = static_cast<JavaRef*>(std::realloc(g_heap.grey, sizeof(JavaRef) * grown));
        if (!items) {
            // The full collection that ends the cycle rescans every marked object
            g_heap.greyOverflowed = true;
            return;
        }
        g_heap.grey = items;
        g_heap.greyCapacity = grown;
    }
    g_heap.grey[g_heap.greyCount++] = ref;
}

bool MarkStep(std::uintptr_t bytes)
{
    if (!g_heap.marking)
        return true;
    std::uintptr_t done = 0;
    SlotsAhead ahead([](JavaRef* slot) { GreyObject(*slot); });
    while (g_heap.greyCount > 0 && done < bytes) {
        const JavaRef ref = g_heap.grey[--g_heap.greyCount];
        ForEachReferenceOf(
            ref, [&](JavaRef* slot) { ahead.Add(slot); }, true);
        ahead.Flush();
        done += ObjectUnitBytes(ref);
    }
    return g_heap.greyCount == 0;
}

void RunMarkingSlice()
{
    if (!g_heap.marking || g_heap.gcRunning)
        return;
    const std::uintptr_t slice = SliceBytes();
    const bool done = MarkStep(slice * kMarkPerAllocated);
    g_heap.nextSlice = g_heap.top + slice;
    // Once nothing is grey the cycle ends at once: what is promoted meanwhile is marked in the
    // pause without being traced from the snapshot
    if (done && g_sliceSetting <= 0)
        RunCollection(CollectionKind::Full, true);
}

bool FinishMarking()
{
    if (!g_heap.marking || g_heap.gcRunning)
        return false;
    RunCollection(CollectionKind::Full, true);
    return true;
}

bool StartMarking()
{
    if (!g_heap.started || g_heap.gcRunning || g_heap.marking)
        return false;
    RunCollection(CollectionKind::Young);
    if (!g_heap.marking && g_heap.top == g_heap.oldTop)
        BeginCycle();
    return g_heap.marking;
}

void SetIncrementalMarking(std::int32_t sliceBytes) { g_sliceSetting = sliceBytes; }

void SetCollectorWorkers(std::int32_t count) { g_forcedWorkers = count; }

void RunCollection(CollectionKind kind, bool sweep)
{
    if (!g_heap.started || g_heap.gcRunning)
        return;
    const auto started = std::chrono::steady_clock::now();
    CheckTemporaryRoots();
    g_heap.gcRunning = true;
    Collection gc {};
    gc.stack.items = reinterpret_cast<JavaRef*>(g_heap.tables);
    gc.stack.capacity = g_heap.markStackBytes / static_cast<std::int32_t>(sizeof(JavaRef));
    gc.young = kind == CollectionKind::Young;
    gc.base = gc.young ? g_heap.oldTop : g_heap.start;
    // A full collection ends a marking cycle; stores made while it runs (a finalizer's) grey
    // nothing
    if (!gc.young && g_heap.marking) {
        gc.finishing = true;
        gc.liveFrom = g_heap.markTop;
        gc.liveTo = g_heap.oldTop;
        gc.liveBytes = g_heap.greyBytes;
        // The objects may grow by a hash word when they move
        gc.movingBytes = g_heap.greyBytes * 3 / 2;
        g_heap.marking = false;
    }
    // The stress mode moves every object at every collection
    sweep = sweep && gc.finishing && !g_heap.stress;
    const std::int32_t workers = gc.young ? 1 : WorkerCount();
    std::optional<Crew> crew;
    std::vector<Region> regions;
    if (workers > 1)
        crew.emplace(workers);
    if (crew && crew->Size() > 1) {
        regions = SplitHeap();
        MarkAllShared(gc, regions, *crew);
        ClearWeakReferentsShared(gc, regions, *crew);
    } else {
        MarkAll(gc);
        ClearWeakReferents(gc);
    }
    ClearDeadInterned(gc);
    Finalize(gc);
    // Stress: evacuate, then slide back to a bottom that changes each time, so that no object
    // comes back to an address it had a few allocations before; a slide that could not move the
    // lowest object evacuates instead
    bool evacuate = false;
    std::uintptr_t pad = 0;
    if (g_heap.stress && !gc.young) {
        ++g_heap.stressCount;
        evacuate = ((g_heap.stressCount & 1) != 0 || FirstMovableHasNoRoomBelow())
            && std::uintptr_t(gc.movingBytes) <= g_heap.permanentBottom - g_heap.top;
        pad = std::uintptr_t((g_heap.stressCount / 2) % 64 + 1) * 8;
    }
    // The stress mode's evacuation and padded slide stay with one thread
    if (sweep) {
        // The old part stays where it is; the young part is promoted as a young collection
        // would (what the old part points at in it lies in the dirty cards)
        const std::uintptr_t slideTo = Sweep(regions, crew && crew->Size() > 1 ? &*crew : nullptr);
        Collection young = gc;
        young.young = true;
        young.base = g_heap.oldTop;
        g_heap.objectsMoved = Promote(young, slideTo);
        ++g_heap.sweeps;
    } else if (gc.young && g_heap.freeBytes > 0) {
        g_heap.objectsMoved = Promote(gc, gc.base);
    } else if (!regions.empty() && !g_heap.stress) {
        g_heap.objectsMoved = SlideShared(gc, regions, *crew);
    } else {
        g_heap.objectsMoved = evacuate ? Evacuate(gc) : Slide(gc, pad);
    }
    // A compaction leaves no free run below the top
    if (!gc.young && !sweep)
        ClearFreeRuns();
    crew.reset();
    if (gc.finishing)
        EndCycle();
    g_heap.liveBytes = gc.liveBytes;
    // Whatever lived through is old now, and no old object points at a young one
    g_heap.oldTop = g_heap.top;
    g_heap.oldBytes = g_heap.top - g_heap.start;
    std::memset(g_heap.cards, 0, std::size_t(g_heap.cardCount));
    g_heap.youngPinned = false;
    g_heap.youngReferences = false;
    if (gc.young && g_heap.marking)
        g_heap.nextSlice = g_heap.top + SliceBytes();
    else if (gc.young && CycleWanted())
        BeginCycle();
    ++g_heap.collections;
    g_heap.youngCollections += gc.young ? 1 : 0;
    g_heap.gcRunning = false;
    const std::int64_t pause = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - started)
                                   .count();
    g_heap.lastPauseNs = pause;
    g_heap.longestPauseNs = std::max(g_heap.longestPauseNs, pause);
    if (gc.young)
        g_heap.longestYoungPauseNs = std::max(g_heap.longestYoungPauseNs, pause);
}

} // namespace platform::vm
