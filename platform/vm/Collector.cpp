// The collector: mark from exact roots, finalize what died, then compact. Compaction slides
// live objects toward the start of the heap in address order (Lisp-2 style: the destination
// goes into the pin word, every reference is rewritten, then the objects move); a pinned object
// stays where it is and the gap before it becomes a filler. In stress mode every second
// collection instead evacuates all unpinned objects above the top, so that together every
// collection moves every object that can move, and a stale reference shows at once.
#include "platform/vm/Heap.h"

#include <algorithm>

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
    std::int64_t liveBytes;
    std::int64_t movingBytes; // live and unpinned
};

bool IsMarked(JavaRef ref) { return (LoadWord(ref, 0) & 1u) != 0; }

void ClearMark(JavaRef ref) { StoreWord(ref, 0, LoadWord(ref, 0) & ~1u); }

bool InArea(JavaRef ref, std::uintptr_t top)
{
    return (ref & 3u) == 0 && ref >= g_heap.start + kPinWordBytes && ref < top;
}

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
    if (!InArea(ref, g_heap.top))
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

// Calls visit on every reference slot of a (marked or not) object; `strong` leaves out the
// referent of a weak reference, which alone does not keep its object.
template <typename Visit> void ForEachReferenceOf(JavaRef ref, Visit&& visit, bool strong = false)
{
    const RtClass* cls = ClassOf(ref);
    if (cls->flags & kClassArray) {
        if (!ElementsAreReferences(cls))
            return;
        auto* elements = ArrayElements<JavaRef>(ref);
        for (std::int32_t i = 0, n = ArrayLength(ref); i < n; ++i)
            visit(&elements[i]);
        return;
    }
    if (!(cls->flags & kClassHasReferences))
        return;
    const std::int32_t words = cls->instanceBytes / 4;
    auto* slots = reinterpret_cast<JavaRef*>(RefAddress(ref));
    const std::int32_t weakWord = strong && (cls->flags & kClassReference) ? kReferentWord : 0;
    for (std::int32_t word = 1; word < words; ++word) {
        if ((cls->referenceMap[word / 32] & (1u << (word % 32))) && word != weakWord)
            visit(&slots[word]);
    }
}

void Drain(Collection& gc)
{
    while (gc.stack.count > 0) {
        JavaRef ref = gc.stack.items[--gc.stack.count];
        ForEachReferenceOf(
            ref, [&](JavaRef* slot) { Mark(gc, *slot); }, true);
    }
}

template <typename Visit> void ForEachUnit(std::uintptr_t top, Visit&& visit)
{
    for (std::uintptr_t unit = g_heap.start; unit < top;) {
        std::uintptr_t bytes = UnitBytes(unit);
        visit(unit, bytes);
        unit += bytes;
    }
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
    // Pinned objects are held by native code that keeps their addresses
    ForEachUnit(g_heap.top, [&](std::uintptr_t unit, std::uintptr_t) {
        if (!UnitIsFiller(unit) && (*UnitWord(unit) >> 2) != 0)
            Mark(gc, UnitObject(unit));
    });
    VisitAllRoots(
        [](JavaRef* slot, void* context) { Mark(*static_cast<Collection*>(context), *slot); }, &gc);
    Drain(gc);
    while (gc.stack.overflowed) {
        gc.stack.overflowed = false;
        ForEachUnit(g_heap.top, [&](std::uintptr_t unit, std::uintptr_t) {
            if (UnitIsFiller(unit) || !IsMarked(UnitObject(unit)))
                return;
            ForEachReferenceOf(
                UnitObject(unit), [&](JavaRef* slot) { Mark(gc, *slot); }, true);
            Drain(gc);
        });
    }
}

// Weak references whose referent nothing else reaches let go of it, before anything moves.
void ClearWeakReferents()
{
    if (!FindLoadedClass("java/lang/ref/Reference"))
        return;
    ForEachUnit(g_heap.top, [&](std::uintptr_t unit, std::uintptr_t) {
        if (UnitIsFiller(unit))
            return;
        const JavaRef ref = UnitObject(unit);
        if (!IsMarked(ref) || !(ClassOf(ref)->flags & kClassReference))
            return;
        const JavaRef referent = LoadWord(ref, kReferentWord * 4);
        if (InArea(referent, g_heap.top) && !IsMarked(referent))
            StoreWord(ref, kReferentWord * 4, 0);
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
void ClearDeadInterned()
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
            while (slots[at] && !IsMarked(slots[at])) {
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
void Finalize()
{
    JavaRef* link = &g_heap.finalizeList;
    while (*link) {
        JavaRef ref = *link;
        const RtClass* cls = ClassOf(ref);
        JavaRef* next = reinterpret_cast<JavaRef*>(RefAddress(ref) + cls->finalizeLinkOffset);
        if (IsMarked(ref)) {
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

JavaRef Forward(JavaRef ref, std::uintptr_t top)
{
    if (!InArea(ref, top))
        return ref;
    std::uint32_t word = *UnitWord(ObjectUnit(ref));
    if ((word & 3u) != 2u)
        return ref;
    return static_cast<JavaRef>(g_heap.start + (word & ~3u) + kPinWordBytes);
}

struct UpdateContext {
    std::uintptr_t top;
};

void UpdateReferences(std::uintptr_t top)
{
    UpdateContext context { top };
    VisitAllRoots([](JavaRef* slot,
                      void* raw) { *slot = Forward(*slot, static_cast<UpdateContext*>(raw)->top); },
        &context);
    g_heap.finalizeList = Forward(g_heap.finalizeList, top);
    g_heap.internTable = Forward(g_heap.internTable, top);
    ForEachUnit(top, [&](std::uintptr_t unit, std::uintptr_t) {
        if (UnitIsFiller(unit))
            return;
        JavaRef ref = UnitObject(unit);
        if (!IsMarked(ref))
            return;
        ForEachReferenceOf(ref, [&](JavaRef* slot) { *slot = Forward(*slot, top); });
        const RtClass* cls = ClassOf(ref);
        if (cls->finalizer && cls->finalizeLinkOffset)
            StoreWord(
                ref, cls->finalizeLinkOffset, Forward(LoadWord(ref, cls->finalizeLinkOffset), top));
    });
}

void SetForward(std::uintptr_t unit, std::uintptr_t destination)
{
    *UnitWord(unit) = static_cast<std::uint32_t>(destination - g_heap.start) | 2u;
}

bool IsForwarded(std::uintptr_t unit) { return (*UnitWord(unit) & 3u) == 2u; }

std::uintptr_t ForwardedUnit(std::uintptr_t unit) { return g_heap.start + (*UnitWord(unit) & ~3u); }

// Slides live objects down in address order; pinned ones stay, with a filler over the gap
// before them. A pad leaves that many bytes free before the first object that moves (the
// stress mode varies it, never 0, so that slid objects never land where they were a few
// collections before, nor stay where they are).
std::int64_t Slide(std::uintptr_t pad)
{
    const std::uintptr_t top = g_heap.top;
    std::uintptr_t free = g_heap.start;
    ForEachUnit(top, [&](std::uintptr_t unit, std::uintptr_t bytes) {
        if (UnitIsFiller(unit) || !IsMarked(UnitObject(unit)))
            return;
        if ((*UnitWord(unit) >> 2) != 0) {
            free = unit + bytes;
            return;
        }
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
    UpdateReferences(top);
    std::int64_t moved = 0;
    free = g_heap.start;
    for (std::uintptr_t unit = g_heap.start; unit < top;) {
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
        if (IsForwarded(unit)) {
            std::uintptr_t destination = ForwardedUnit(unit);
            if (free < destination)
                WriteFiller(free, destination - free); // the pad
            const std::uintptr_t movedBytes = MovedUnitBytes(ref, bytes);
            std::memmove(
                reinterpret_cast<void*>(destination), reinterpret_cast<void*>(unit), bytes);
            *UnitWord(destination) = 0;
            NoteMoved(UnitObject(destination), ref, bytes);
            ClearMark(UnitObject(destination));
            free = destination + movedBytes;
            ++moved;
        } else {
            if (free < unit)
                WriteFiller(free, unit - free);
            ClearMark(ref);
            free = next;
        }
        unit = next;
    }
    g_heap.top = free;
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
std::int64_t Evacuate()
{
    const std::uintptr_t top = g_heap.top;
    std::uintptr_t destination = top;
    ForEachUnit(top, [&](std::uintptr_t unit, std::uintptr_t bytes) {
        if (UnitIsFiller(unit) || !IsMarked(UnitObject(unit)) || (*UnitWord(unit) >> 2) != 0)
            return;
        SetForward(unit, destination);
        destination += MovedUnitBytes(UnitObject(unit), bytes);
    });
    UpdateReferences(top);
    std::int64_t moved = 0;
    for (std::uintptr_t unit = g_heap.start; unit < top;) {
        const std::uintptr_t bytes = UnitBytes(unit);
        const std::uintptr_t next = unit + bytes;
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

} // namespace

void RunCollection(CollectionKind)
{
    if (!g_heap.started || g_heap.gcRunning)
        return;
    CheckTemporaryRoots();
    g_heap.gcRunning = true;
    Collection gc {};
    gc.stack.items = reinterpret_cast<JavaRef*>(g_heap.tables);
    gc.stack.capacity = g_heap.tableBytes / static_cast<std::int32_t>(sizeof(JavaRef));
    MarkAll(gc);
    ClearWeakReferents();
    ClearDeadInterned();
    Finalize();
    // Stress: evacuate, then slide back to a bottom that changes each time, so that no object
    // comes back to an address it had a few allocations before; a slide that could not move the
    // lowest object evacuates instead
    bool evacuate = false;
    std::uintptr_t pad = 0;
    if (g_heap.stress) {
        ++g_heap.stressCount;
        evacuate = ((g_heap.stressCount & 1) != 0 || FirstMovableHasNoRoomBelow())
            && std::uintptr_t(gc.movingBytes) <= g_heap.permanentBottom - g_heap.top;
        pad = std::uintptr_t((g_heap.stressCount / 2) % 64 + 1) * 8;
    }
    g_heap.objectsMoved = evacuate ? Evacuate() : Slide(pad);
    g_heap.liveBytes = gc.liveBytes;
    ++g_heap.collections;
    g_heap.gcRunning = false;
}

} // namespace platform::vm
