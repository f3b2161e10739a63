// Green Java threads on the run thread: the thread table, monitors with wait and notify, the
// identity hashes, the scheduler with its idle wait and regular polls, and the natives of
// Object, Thread and System that belong to them. Monitored objects are held in a root block, so
// the collector keeps and rewrites them; the tables grow as far as the heap allows.
#include "platform/vm/Heap.h"
#include "platform/vm/Interpreter.h"

#include "platform/vm/VmHooks.h"

#include <atomic>

namespace platform::vm {

namespace {

// The table doubles from here when it is full: 16 records, then 32, then 64.
constexpr std::int32_t kFirstThreads = 16;
// The index starts at four slots for each of these, 256 in all, so its first probe runs stay
// short.
constexpr std::int32_t kFirstMonitors = 64;
constexpr std::int32_t kThreadStackWords = 1280; // 10 KiB with its tag words; grows with the frames
// A wait of exactly 500 ms still runs with the ticks on; only a longer or an endless one suspends
// them.
constexpr std::int64_t kLongWaitMs = 500;

// A null owner means free, and count is the owner's nesting depth. A value-initialized Monitor is
// therefore a free one, which MonitorOf and Release rely on.
struct Monitor {
    VmThread* owner;
    std::int32_t count;
    // A thread whose object this is ended while another thread held it: the notifyAll of its
    // end (join waits on it) reaches the waiters once the holder lets go, so that a joiner
    // between its isAlive() and its wait() does not miss it.
    bool endNotify;
};

// The tables lie in permanent memory, which is not given back within the run, so a table that
// grows leaves its predecessor behind. Doubling keeps that waste below the size of the current
// table.
struct SchedulerState {
    bool started;
    ThreadInfo** threads; // permanent memory; the records themselves never move
    std::int32_t threadCount;
    std::int32_t threadCapacity;
    vmWaitRecord* waitList; // threadCapacity records
    std::int32_t last; // the thread that ran last, for round robin
    // Monitor records: an owner and count per entry, its object in the root block's slot
    Monitor* monitors;
    JavaRef* monitorObjects;
    // Its slots must name the current monitorObjects table. MonitorRoom points it at the new one
    // when the table grows.
    vmRootBlock* monitorRoots;
    std::int32_t monitorCapacity;
    // A high-water mark: released entries stay below it with object 0, so loops up to here must
    // expect holes.
    std::int32_t monitorsUsed; // entries ever handed out
    std::int32_t* freeMonitors;
    std::int32_t freeCount;
    // Open-addressed index from object to entry, made again after each collection (objects
    // move); entries of released records stay until then and are skipped
    std::int32_t* monitorIndex;
    std::int32_t indexCapacity;
    // Counts the filled slots, including those of released records, because these lengthen the
    // probe runs too.
    std::int32_t indexEntries;
    // The collection count the index was built at. When it differs from the heap's, the addresses
    // hashed into the index may be out of date.
    std::int64_t indexCollections;
    std::int64_t slices; // threads run by the scheduler
};

MIVREL_VM_BSS SchedulerState g_sched;

std::int64_t Now() { return mvHook_elapsedMillis(); }

// The acquire load pairs with the release store in Unblock: whoever sees the flag cleared also
// sees what was written before it. The const_cast is there because atomic_ref works on a non-const
// object here.
bool IsBlocked(const VmThread* thread)
{
    return std::atomic_ref<bool>(const_cast<VmThread*>(thread)->blocked)
        .load(std::memory_order_acquire);
}

void Unblock(ThreadInfo& info, ThreadState state)
{
    info.state = state;
    std::atomic_ref<bool>(info.thread->blocked).store(false, std::memory_order_release);
}

// Equal only for equal addresses above the low three bits; other clashes come from the mask and
// are settled by probing.
std::uint32_t IndexHash(JavaRef object) { return (object >> 3) * 2654435761u; }

// Linear probing. The object must not be in the index yet and a slot with -1 must exist, or the
// loop would not end. The mask needs a capacity that is a power of two: with 256 slots, the one
// after 255 is 0.
void IndexInsert(JavaRef object, std::int32_t entry)
{
    const std::uint32_t mask = static_cast<std::uint32_t>(g_sched.indexCapacity - 1);
    std::uint32_t at = IndexHash(object) & mask;
    while (g_sched.monitorIndex[at] >= 0)
        at = (at + 1) & mask;
    g_sched.monitorIndex[at] = entry;
    ++g_sched.indexEntries;
}

// Makes the index anew over the entries in use, larger (which may collect) when they fill
// a quarter of it and `mayGrow`.
bool RebuildIndex(bool mayGrow)
{
    std::int32_t live = 0;
    for (std::int32_t i = 0; i < g_sched.monitorsUsed; ++i)
        live += g_sched.monitorObjects[i] ? 1 : 0;
    // With 256 slots and 64 live entries, 64 * 4 reaches 256, so the index grows to 512. Without
    // `mayGrow` an existing index is refilled in place and nothing is allocated.
    if ((mayGrow && live * 4 >= g_sched.indexCapacity) || !g_sched.monitorIndex) {
        std::int32_t capacity = g_sched.indexCapacity ? g_sched.indexCapacity : 4 * kFirstMonitors;
        while (live * 4 >= capacity)
            capacity *= 2;
        auto* index = static_cast<std::int32_t*>(
            AllocatePermanent(sizeof(std::int32_t) * std::size_t(capacity)));
        if (!index)
            return false;
        // Replaced only once the new memory is there, so a failed growth leaves the old index in
        // place.
        g_sched.monitorIndex = index;
        g_sched.indexCapacity = capacity;
    }
    // Empty is -1, since 0 is a valid entry number; the zeroed memory from the allocator would
    // read as full.
    for (std::int32_t i = 0; i < g_sched.indexCapacity; ++i)
        g_sched.monitorIndex[i] = -1;
    g_sched.indexEntries = 0;
    for (std::int32_t i = 0; i < g_sched.monitorsUsed; ++i) {
        if (g_sched.monitorObjects[i])
            IndexInsert(g_sched.monitorObjects[i], i);
    }
    // Read after the allocation above, so a collection it caused is counted. The refill used the
    // object table the collector had already rewritten.
    g_sched.indexCollections = g_heap.collections;
    return true;
}

// Allocates nothing: the object need not be a root.
std::int32_t FindMonitor(JavaRef object)
{
    // Done before hashing, since after a collection the object's new address would lead to the
    // wrong slot. Without growth this cannot collect, so `object` stays valid.
    if (g_sched.indexCollections != g_heap.collections)
        RebuildIndex(false);
    const std::uint32_t mask = static_cast<std::uint32_t>(g_sched.indexCapacity - 1);
    // An empty slot ends the search. One exists because MonitorOf rebuilds the index before it
    // gets half full.
    for (std::uint32_t at = IndexHash(object) & mask;; at = (at + 1) & mask) {
        const std::int32_t entry = g_sched.monitorIndex[at];
        if (entry < 0)
            return -1;
        // The slot holds only an entry number, so the match is made against the object table. A
        // slot of a released record finds 0 or another object there and is passed over.
        if (g_sched.monitorObjects[entry] == object)
            return entry;
    }
}

// An entry is in use while it has an owner or a thread waits on it or to enter it; a
// notified waiter made runnable has still to take it back through its entry (ObjectWait).
bool MonitorInUse(std::int32_t index)
{
    if (g_sched.monitors[index].owner)
        return true;
    for (std::int32_t i = 0; i < g_sched.threadCount; ++i) {
        const ThreadInfo& info = *g_sched.threads[i];
        // `resumed` separates a woken waiter, which comes back by its entry number, from a thread
        // that merely tries to enter again and looks the object up anew.
        if (info.monitor == index
            && (info.state == ThreadState::Waiting || info.state == ThreadState::MonitorBlocked
                || (info.state == ThreadState::Runnable && info.resumed)))
            return true;
    }
    return false;
}

// The entry must be in use, or its number would lie twice on the free stack and go to two objects.
// Its index slot is left as it is; clearing it would break the probe runs that pass over it.
void FreeEntry(std::int32_t index)
{
    g_sched.monitorObjects[index] = 0;
    g_sched.freeMonitors[g_sched.freeCount++] = index;
}

// Room for one more entry: a free one, one no thread needs any more, or a larger table.
bool MonitorRoom()
{
    if (g_sched.freeCount > 0 || g_sched.monitorsUsed < g_sched.monitorCapacity)
        return true;
    // Release keeps an entry that a thread still waits for. This sweep gathers those whose threads
    // have moved on since.
    for (std::int32_t i = 0; i < g_sched.monitorsUsed; ++i) {
        if (g_sched.monitorObjects[i] && !MonitorInUse(i))
            FreeEntry(i);
    }
    if (g_sched.freeCount > 0)
        return true;
    // From 64 entries to 128. The old tables stay in force until all three allocations have
    // succeeded.
    const std::int32_t capacity = g_sched.monitorCapacity * 2;
    auto* monitors
        = static_cast<Monitor*>(AllocatePermanent(sizeof(Monitor) * std::size_t(capacity)));
    auto* objects
        = static_cast<JavaRef*>(AllocatePermanent(sizeof(JavaRef) * std::size_t(capacity)));
    auto* free = static_cast<std::int32_t*>(
        AllocatePermanent(sizeof(std::int32_t) * std::size_t(capacity)));
    if (!monitors || !objects || !free)
        return false;
    // Copied only after the last allocation: each may collect, and the collector rewrites the old
    // object table, so an earlier copy could hold outdated references.
    std::memcpy(monitors, g_sched.monitors, sizeof(Monitor) * std::size_t(g_sched.monitorCapacity));
    std::memcpy(
        objects, g_sched.monitorObjects, sizeof(JavaRef) * std::size_t(g_sched.monitorCapacity));
    g_sched.monitors = monitors;
    g_sched.monitorObjects = objects;
    // Not copied, because the free stack is empty whenever this point is reached.
    g_sched.freeMonitors = free;
    g_sched.monitorCapacity = capacity;
    // From here the collector works on the new table; slots and count have to change together with
    // it.
    g_sched.monitorRoots->slots = RefOf(objects);
    g_sched.monitorRoots->count = capacity;
    return true;
}

// Finds the object's entry or makes one, free and without owner; -1 without memory. It may replace
// the monitor tables, so take a reference into them only after this call.
std::int32_t MonitorOf(JavaRef object)
{
    std::int32_t index = FindMonitor(object);
    if (index >= 0)
        return index;
    CoreRoot keep(&object); // larger tables may collect
    if (!MonitorRoom())
        return -1;
    // With 256 slots the rebuild comes at the 128th entry. It drops the slots of released records
    // and grows the index only if the live entries alone fill a quarter.
    if ((g_sched.indexEntries + 1) * 2 >= g_sched.indexCapacity && !RebuildIndex(true))
        return -1;
    index = g_sched.freeCount > 0 ? g_sched.freeMonitors[--g_sched.freeCount]
                                  : g_sched.monitorsUsed++;
    // Stored before the search below, which compares with this table. If the object gets back the
    // entry it had before, its old index slot is valid again and no second one is added.
    g_sched.monitorObjects[index] = object;
    g_sched.monitors[index] = Monitor {};
    // After a collection the index is made anew, and then holds the entry already
    if (FindMonitor(object) < 0)
        IndexInsert(object, index);
    return index;
}

// Gives -1 both for an object without a record and for one held by another thread; the callers
// treat the two alike.
std::int32_t OwnedMonitor(VmThread* thread, JavaRef object)
{
    std::int32_t index = FindMonitor(object);
    return index >= 0 && g_sched.monitors[index].owner == thread ? index : -1;
}

// Wakes the waiters of a monitor: they wait to enter it again.
void Notify(std::int32_t index, bool all)
{
    // Goes by table order, not by how long a thread has waited, so a single notify reaches the
    // waiter with the lowest slot.
    for (std::int32_t i = 0; i < g_sched.threadCount; ++i) {
        ThreadInfo& info = *g_sched.threads[i];
        if (info.state != ThreadState::Waiting || info.monitor != index)
            continue;
        // Tells ObjectWait, when it is called again, that it is on its second pass. The blocked
        // flag stays set until UpdateStates finds the monitor free.
        info.resumed = true;
        info.state = ThreadState::MonitorBlocked;
        if (!all)
            return;
    }
}

// The end of a thread told when its object's holder lets go (see Monitor::endNotify).
void DeliverEndNotify(std::int32_t index)
{
    if (!g_sched.monitors[index].endNotify)
        return;
    g_sched.monitors[index].endNotify = false;
    Notify(index, true);
}

void Release(std::int32_t index)
{
    // Has to come before the reset, which would wipe the endNotify flag and leave the joiners
    // waiting.
    DeliverEndNotify(index);
    g_sched.monitors[index] = Monitor {};
    if (!MonitorInUse(index))
        FreeEntry(index);
}

// 0 stands for a class not loaded or a field not found. It cannot be a real offset, since the
// header takes word 0 and the first field lies at byte 4.
std::int32_t FieldOffset(const char* className, const char* name, const char* descriptor)
{
    RtClass* cls = FindLoadedClass(className);
    const RtField* field = cls ? FindField(cls, name, descriptor, false) : nullptr;
    return field ? field->offset : 0;
}

// Null for a null object and for a thread not started or already ended, whose vmThread word is 0.
ThreadInfo* InfoOfJavaThread(JavaRef object)
{
    const std::int32_t offset = FieldOffset("java/lang/Thread", "vmThread", "I");
    VmThread* thread = object && offset ? ThreadFromRef(LoadWord(object, offset)) : nullptr;
    return thread ? InfoOf(thread) : nullptr;
}

// Ends a sleep or wait early or on time. A sleeper can run at once, but a waiter must first get
// its monitor back, so it only moves on to MonitorBlocked.
void Wake(ThreadInfo& info)
{
    info.resumed = true;
    info.wakeAtMs = -1;
    if (info.state == ThreadState::Waiting)
        info.state = ThreadState::MonitorBlocked;
    else
        Unblock(info, ThreadState::Runnable);
}

// Timers that are due, natives unblocked, monitors that came free.
void UpdateStates()
{
    const std::int64_t now = Now();
    for (std::int32_t i = 0; i < g_sched.threadCount; ++i) {
        ThreadInfo& info = *g_sched.threads[i];
        switch (info.state) {
        case ThreadState::Sleeping:
        case ThreadState::Waiting:
            if (info.wakeAtMs >= 0 && now >= info.wakeAtMs)
                Wake(info);
            break;
        case ThreadState::NativeBlocked:
            if (!IsBlocked(info.thread))
                info.state = ThreadState::Runnable;
            break;
        case ThreadState::InitWaiting:
            if (info.initWaitClass->state != ClassState::Initializing) {
                info.initWaitClass = nullptr;
                info.state = ThreadState::Runnable;
            }
            break;
        default:
            break;
        }
        // Stands after the switch so that a waiter whose timer just ran out can become runnable in
        // the same pass. Several threads may be let go for one free monitor: the first to run
        // takes it, and the others block again.
        if (info.state == ThreadState::MonitorBlocked
            && (info.monitor < 0 || !g_sched.monitors[info.monitor].owner))
            Unblock(info, ThreadState::Runnable);
    }
}

std::int32_t WaitList()
{
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < g_sched.threadCount; ++i) {
        const ThreadInfo& info = *g_sched.threads[i];
        if (info.state != ThreadState::NativeBlocked)
            continue;
        // The address is taken anew for each wait, since the raw block may have moved; the record
        // gets its data, 8 bytes past the reference.
        const VmThread* thread = info.thread;
        g_sched.waitList[count++] = vmWaitRecord { ThreadRefOf(thread),
            thread->reentry ? thread->reentry + kRawDataOffset : 0, thread->reentrySize,
            kVmWaitNativeBlock };
    }
    return count;
}

void WaitForEvents(std::int64_t timeoutMs)
{
    const std::int32_t count = WaitList();
    const bool infinite = timeoutMs < 0;
    // An endless wait becomes -1 in 64 bits, so both halves passed to the hook are 0xFFFFFFFF; 500
    // ms gives 500 and 0.
    const auto timeout = static_cast<std::uint64_t>(infinite ? -1 : timeoutMs);
    const bool longWait = infinite || timeoutMs > kLongWaitMs;
    if (longWait)
        mvHook_suspendTicks();
    mvHook_waitForEvents(g_sched.waitList, count, static_cast<std::uint32_t>(timeout),
        static_cast<std::uint32_t>(timeout >> 32));
    if (longWait)
        mvHook_resumeTicks();
}

// Starts behind the thread that ran last: with three threads and last = 1 the order is 2, 0, 1. By
// priority, only a strictly higher one displaces an earlier find, so equals still take turns.
ThreadInfo* PickNext()
{
    const bool byPriority = mvHook_getPriorityScheduling() != 0;
    ThreadInfo* best = nullptr;
    for (std::int32_t step = 1; step <= g_sched.threadCount; ++step) {
        const std::int32_t i = (g_sched.last + step) % g_sched.threadCount;
        ThreadInfo& info = *g_sched.threads[i];
        if (info.state != ThreadState::Runnable)
            continue;
        if (!best || (byPriority && info.priority > best->priority))
            best = &info;
        if (!byPriority)
            break;
    }
    if (best)
        g_sched.last = best->slot;
    return best;
}

// The idle wait: nothing can run now. False when nothing ever can again but the run.
bool Idle()
{
    std::int64_t earliest = -1;
    bool native = false;
    bool alive = false;
    for (std::int32_t i = 0; i < g_sched.threadCount; ++i) {
        const ThreadInfo& info = *g_sched.threads[i];
        if (info.state == ThreadState::Free || info.state == ThreadState::Dead)
            continue;
        alive = true;
        native = native || info.state == ThreadState::NativeBlocked;
        if ((info.state == ThreadState::Sleeping || info.state == ThreadState::Waiting)
            && info.wakeAtMs >= 0 && (earliest < 0 || info.wakeAtMs < earliest))
            earliest = info.wakeAtMs;
    }
    if (!alive)
        return false;
    // Neither a timer nor a blocked native is left, so no event could make a thread runnable.
    if (earliest < 0 && !native)
        mvHook_sleepForever();
    std::int64_t timeout = -1;
    if (earliest >= 0) {
        // The timer may have run out since it was last checked. A negative rest is raised to 0,
        // because WaitForEvents takes a negative timeout as endless.
        timeout = earliest - Now();
        if (timeout < 0)
            timeout = 0;
    }
    WaitForEvents(timeout);
    return true;
}

// Slots and count are filled in before the block is registered, since the collector may read it
// from then on.
JavaRef* NewRootBlock(std::int32_t count, vmRootBlock** block)
{
    auto* slots = static_cast<JavaRef*>(AllocatePermanent(sizeof(JavaRef) * std::size_t(count)));
    *block = static_cast<vmRootBlock*>(AllocatePermanent(sizeof(vmRootBlock)));
    if (!slots || !*block)
        return nullptr;
    (*block)->slots = RefOf(slots);
    (*block)->count = count;
    if (vmRegisterRootBlock(*block) != 0)
        return nullptr;
    return slots;
}

// The reference goes stale when an allocation moves the object, so callers fetch it again
// afterwards.
JavaRef Self()
{
    JavaRef self;
    vmNativeGetThis(&self);
    return self;
}

} // namespace

namespace {

// A thread record more: the table doubles when full. Null without memory.
ThreadInfo* AddThreadInfo(VmThread* thread)
{
    if (g_sched.threadCount == g_sched.threadCapacity) {
        const std::int32_t capacity
            = g_sched.threadCapacity ? g_sched.threadCapacity * 2 : kFirstThreads;
        auto* threads = static_cast<ThreadInfo**>(
            AllocatePermanent(sizeof(ThreadInfo*) * std::size_t(capacity)));
        auto* waitList = static_cast<vmWaitRecord*>(
            AllocatePermanent(sizeof(vmWaitRecord) * std::size_t(capacity)));
        if (!threads || !waitList)
            return nullptr;
        // On the first call there is no old table to copy from.
        if (g_sched.threadCount > 0)
            std::memcpy(
                threads, g_sched.threads, sizeof(ThreadInfo*) * std::size_t(g_sched.threadCount));
        g_sched.threads = threads;
        g_sched.waitList = waitList;
        g_sched.threadCapacity = capacity;
    }
    auto* info = static_cast<ThreadInfo*>(AllocatePermanent(sizeof(ThreadInfo)));
    if (!info)
        return nullptr;
    // The slot number is kept on both sides, and InfoOf uses it to get from thread to record
    // without a search.
    info->slot = g_sched.threadCount;
    info->thread = thread;
    thread->schedulerSlot = g_sched.threadCount;
    g_sched.threads[g_sched.threadCount++] = info;
    return info;
}

// Only slot and thread survive. Timer and monitor need -1 for none: a time of 0 would count as due
// and 0 is a valid monitor entry.
void ResetInfo(ThreadInfo* info)
{
    const std::int32_t slot = info->slot;
    VmThread* thread = info->thread;
    *info = ThreadInfo {};
    info->slot = slot;
    info->thread = thread;
    info->state = ThreadState::Runnable;
    info->priority = 5;
    info->wakeAtMs = -1;
    info->monitor = -1;
}

} // namespace

// The monitor tables come before the index that is built over them. The main thread is added first
// and so gets slot 0, by which IsMainThread knows it. A repeated call after success changes
// nothing.
bool SchedulerStart()
{
    if (g_sched.started)
        return true;
    g_sched.monitorCapacity = kFirstMonitors;
    g_sched.monitorObjects = NewRootBlock(kFirstMonitors, &g_sched.monitorRoots);
    g_sched.monitors = static_cast<Monitor*>(AllocatePermanent(sizeof(Monitor) * kFirstMonitors));
    g_sched.freeMonitors
        = static_cast<std::int32_t*>(AllocatePermanent(sizeof(std::int32_t) * kFirstMonitors));
    VmThread* main = CurrentThread();
    if (!g_sched.monitorObjects || !g_sched.monitors || !g_sched.freeMonitors || !main
        || !RebuildIndex(true))
        return false;
    ThreadInfo* info = AddThreadInfo(main);
    if (!info)
        return false;
    ResetInfo(info);
    g_sched.started = true;
    return true;
}

bool IsMainThread(const VmThread* thread)
{
    return g_sched.threadCount > 0 && g_sched.threads[0]->thread == thread;
}

ThreadInfo* InfoOf(VmThread* thread)
{
    const std::int32_t slot = thread->schedulerSlot;
    if (slot >= 0 && slot < g_sched.threadCount && g_sched.threads[slot]->thread == thread)
        return g_sched.threads[slot];
    // Reached for a slot out of range or one that belongs to another thread; callers can therefore
    // use the result without a null check.
    vmFatalError("a thread the scheduler does not know");
}

// Records of ended threads are used again, since their permanent memory is not freed within the
// run. A reused one keeps its old stack, whatever `stackWords` says.
ThreadInfo* NewJavaThread(std::int32_t stackWords)
{
    ThreadInfo* info = nullptr;
    // The main thread's record (the first) is never reused: its end decides the exit code
    for (std::int32_t i = 1; i < g_sched.threadCount && !info; ++i) {
        if (g_sched.threads[i]->state == ThreadState::Dead)
            info = g_sched.threads[i];
    }
    if (!info) {
        VmThread* thread = NewThread(stackWords);
        if (!thread || !(info = AddThreadInfo(thread)))
            return nullptr;
    }
    // This makes the record Runnable, so the caller must push a frame or set it Dead before the
    // scheduler goes on.
    ResetInfo(info);
    VmThread* thread = info->thread;
    thread->sp = thread->stackHigh;
    thread->topFrame = nullptr;
    thread->blocked = false;
    thread->blockRequested = false;
    thread->reentry = 0;
    thread->javaThread = 0;
    ClearPendingException(thread);
    return info;
}

// False leaves the thread MonitorBlocked without ownership. UpdateStates only makes it runnable
// once the monitor is free, so the enter has to be done again.
bool MonitorEnter(VmThread* thread, JavaRef object)
{
    const std::int32_t index = MonitorOf(object);
    if (index < 0)
        vmFatalError("no memory for a monitor");
    Monitor& monitor = g_sched.monitors[index];
    if (!monitor.owner || monitor.owner == thread) {
        monitor.owner = thread;
        // One count for each nested enter: a monitor entered twice is released by the second exit.
        ++monitor.count;
        return true;
    }
    ThreadInfo* info = InfoOf(thread);
    info->state = ThreadState::MonitorBlocked;
    info->monitor = index;
    return false;
}

bool MonitorExit(VmThread* thread, JavaRef object)
{
    const std::int32_t index = OwnedMonitor(thread, object);
    if (index < 0)
        return false;
    if (--g_sched.monitors[index].count == 0)
        Release(index);
    return true;
}

void ThreadEnded(VmThread* thread)
{
    ThreadInfo* info = InfoOf(thread);
    info->state = ThreadState::Dead;
    for (std::int32_t i = 0; i < g_sched.monitorsUsed; ++i) {
        if (g_sched.monitors[i].owner == thread)
            Release(i);
    }
    if (JavaRef object = thread->javaThread) {
        // Cleared before the waiters are told, so that a joiner which checks isAlive() again finds
        // the thread ended.
        if (std::int32_t offset = FieldOffset("java/lang/Thread", "vmThread", "I"))
            StoreWord(object, offset, 0);
        // its own monitors are free by now: another thread may hold this one
        const std::int32_t index = FindMonitor(object);
        if (index >= 0 && g_sched.monitors[index].owner)
            g_sched.monitors[index].endNotify = true;
        else if (index >= 0)
            Notify(index, true);
    }
    // The record outlives the thread, and these roots would keep its objects alive.
    thread->javaThread = 0;
    thread->reentry = 0;
}

// A thread begun by ThreadStart has its object already; the main thread gets one here at first
// use. 0 means an exception or no memory.
JavaRef JavaThreadOf(VmThread* thread)
{
    if (thread->javaThread)
        return thread->javaThread;
    RtClass* cls = LoadClass("java/lang/Thread");
    JavaRef object = cls ? NewInstance(cls) : 0;
    if (!object)
        return 0;
    // Interning the name may collect and move the new object, which nothing else refers to yet.
    CoreRoot root(&object);
    JavaRef name = InternUtf8("main", 4);
    const std::int32_t nameOffset = FieldOffset("java/lang/Thread", "name", "Ljava/lang/String;");
    NoteReferenceStore(RefAddress(object) + nameOffset);
    StoreWord(object, nameOffset, name);
    StoreWord(object, FieldOffset("java/lang/Thread", "priority", "I"),
        static_cast<std::uint32_t>(InfoOf(thread)->priority));
    StoreWord(object, FieldOffset("java/lang/Thread", "vmThread", "I"), ThreadRefOf(thread));
    thread->javaThread = object;
    return object;
}

std::int32_t IdentityHash(JavaRef object)
{
    if (!object)
        return 0;
    // A heap object keeps its hash in its header bits (and, once moved, in a word of its own)
    std::uint32_t hash;
    if (IsHeapObject(object) && !HeapIdentityHash(object, &hash))
        vmFatalError("identity hash of no object");
    if (!IsHeapObject(object))
        hash = AddressHash(object);
    // Drops the sign bit, so the hash is not negative: 0xFFFFFFFF becomes 0x7FFFFFFF.
    return static_cast<std::int32_t>(hash & 0x7FFFFFFF);
}

void Schedule()
{
    for (;;) {
        if (ExitRequested())
            return;
        UpdateStates();
        // While switching is disabled the last thread goes on as long as it can run; if it is
        // blocked, another is picked all the same.
        ThreadInfo* next = ThreadSwitchDisableCount() > 0
                && g_sched.threads[g_sched.last]->state == ThreadState::Runnable
            ? g_sched.threads[g_sched.last]
            : PickNext();
        if (!next) {
            if (!Idle())
                return;
            continue;
        }
        SetCurrentThread(next->thread);
        ++g_sched.slices;
        RunThread(next->thread);
        if (YieldRequested()) {
            ClearYieldRequest();
            // Polls without waiting. Threads that are always ready to run would otherwise keep the
            // loop from reaching Idle, and blocked natives would not hear of their events.
            WaitForEvents(0);
        }
    }
}

std::int64_t SchedulerSlices() { return g_sched.slices; }

// UpdateStates lets the thread go on as soon as the class leaves Initializing, whether that ended
// well or in error.
void WaitForInitialization(VmThread* thread, RtClass* cls)
{
    ThreadInfo* info = InfoOf(thread);
    info->initWaitClass = cls;
    info->state = ThreadState::InitWaiting;
}

// ---- Natives ----

void ObjectWait()
{
    VmThread* thread = CurrentThread();
    ThreadInfo* info = InfoOf(thread);
    // Popped in reverse order, the timeout before `this`. A blocked native is called again with
    // its arguments still in place, so both passes pop them.
    const std::int64_t timeoutMs = vmNativePopLong();
    const JavaRef self = vmNativePopObject();
    // Second pass, after a notify, timeout or interrupt. If another thread took the monitor
    // meanwhile, `resumed` stays set and this branch runs once more later.
    if (info->resumed) {
        Monitor& monitor = g_sched.monitors[info->monitor];
        if (monitor.owner && monitor.owner != thread) {
            info->state = ThreadState::MonitorBlocked;
            vmBlockCurrentThread();
            return;
        }
        monitor.owner = thread;
        // Gives back the whole nesting depth: a thread that waited inside three nested enters
        // still owes three exits.
        monitor.count = info->savedCount;
        info->resumed = false;
        info->monitor = -1;
        // Looked at only after the monitor is taken back, so the exception is thrown with the
        // monitor held, as Java requires.
        if (info->interrupted) {
            info->interrupted = false;
            vmThrowNew("java/lang/InterruptedException", nullptr);
        }
        return;
    }
    if (timeoutMs < 0)
        return vmThrowNew("java/lang/IllegalArgumentException", "timeout value is negative");
    const std::int32_t index = OwnedMonitor(thread, self);
    if (index < 0)
        return vmThrowNew("java/lang/IllegalMonitorStateException", nullptr);
    if (info->interrupted) {
        info->interrupted = false;
        return vmThrowNew("java/lang/InterruptedException", nullptr);
    }
    info->savedCount = g_sched.monitors[index].count;
    g_sched.monitors[index].owner = nullptr;
    g_sched.monitors[index].count = 0;
    info->monitor = index;
    info->state = ThreadState::Waiting;
    // A timeout of 0 means no limit, hence -1: only a notify or an interrupt ends that wait.
    info->wakeAtMs = timeoutMs > 0 ? Now() + timeoutMs : -1;
    // Comes after the state is set to Waiting, so that this thread is among those woken. A joiner
    // that held the monitor while the other thread ended gets its notification here.
    DeliverEndNotify(index);
    vmBlockCurrentThread();
}

void ObjectNotify()
{
    const std::int32_t index = OwnedMonitor(CurrentThread(), vmNativePopObject());
    if (index < 0)
        return vmThrowNew("java/lang/IllegalMonitorStateException", nullptr);
    // The woken thread cannot go on yet: the caller still owns the monitor.
    Notify(index, false);
}

void ObjectNotifyAll()
{
    const std::int32_t index = OwnedMonitor(CurrentThread(), vmNativePopObject());
    if (index < 0)
        return vmThrowNew("java/lang/IllegalMonitorStateException", nullptr);
    Notify(index, true);
}

void ObjectHashCode() { vmNativeReturnInt(IdentityHash(vmNativePopObject())); }

void SystemIdentityHashCode() { vmNativeReturnInt(IdentityHash(vmNativePopObject())); }

void ThreadCurrentThread()
{
    vmNativeReturnInt(static_cast<std::int32_t>(JavaThreadOf(CurrentThread())));
}

void ThreadSleep()
{
    ThreadInfo* info = InfoOf(CurrentThread());
    const std::int64_t millis = vmNativePopLong();
    // Second pass, as in ObjectWait but without a monitor to take back: the sleep is over, by its
    // timer or by an interrupt.
    if (info->resumed) {
        info->resumed = false;
        if (info->interrupted) {
            info->interrupted = false;
            vmThrowNew("java/lang/InterruptedException", nullptr);
        }
        return;
    }
    if (millis < 0)
        return vmThrowNew("java/lang/IllegalArgumentException", "timeout value is negative");
    if (info->interrupted) {
        info->interrupted = false;
        return vmThrowNew("java/lang/InterruptedException", nullptr);
    }
    info->state = ThreadState::Sleeping;
    // Even a sleep of 0 blocks; it is due at the next UpdateStates, and other threads get a turn.
    info->wakeAtMs = Now() + millis;
    vmBlockCurrentThread();
}

void ThreadStart()
{
    const std::int32_t vmThreadOffset = FieldOffset("java/lang/Thread", "vmThread", "I");
    const std::int32_t startedOffset = FieldOffset("java/lang/Thread", "started", "Z");
    // A thread runs once: started again, even after it ended, it refuses
    if (LoadWord(Self(), vmThreadOffset) != 0
        || (startedOffset && (LoadWord(Self(), startedOffset) & 0xFF)))
        return vmThrowNew("java/lang/IllegalThreadStateException", nullptr);
    ThreadInfo* info = NewJavaThread(kThreadStackWords);
    if (!info)
        return vmThrowNew("java/lang/OutOfMemoryError", "no room for a thread");
    const JavaRef self = Self(); // the stack record may have collected
    // Looked up from the object's own class, so an overriding run() in a subclass is found first.
    const RtMethod* run = FindMethod(ClassOf(self), "run", "()V");
    if (!run || !run->info->code) {
        // Takes back the Runnable state from NewJavaThread, so that the scheduler skips the record
        // and a later start can use it.
        info->state = ThreadState::Dead;
        return vmThrowNew("java/lang/Error", "AbstractMethodError: run");
    }
    VmThread* thread = info->thread;
    thread->javaThread = self;
    if (startedOffset)
        StoreWord(self, startedOffset, 1);
    // A priority set before the start reached no scheduler record, so it is taken from the Java
    // field now.
    info->priority = static_cast<std::int32_t>(
        LoadWord(self, FieldOffset("java/lang/Thread", "priority", "I")));
    StoreWord(self, vmThreadOffset, ThreadRefOf(thread));
    // The argument `this` of run(), which must be on the new thread's stack before its frame.
    PushRef(thread, self);
    VmThread* current = CurrentThread();
    SetCurrentThread(thread);
    const bool pushed = PushFrame(thread, run, FrameKind::Bottom);
    SetCurrentThread(current);
    if (!pushed)
        info->state = ThreadState::Dead;
}

void ThreadIsAlive()
{
    const std::int32_t offset = FieldOffset("java/lang/Thread", "vmThread", "I");
    vmNativeReturnInt(LoadWord(vmNativePopObject(), offset) != 0 ? 1 : 0);
}

void ThreadActiveCount()
{
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < g_sched.threadCount; ++i) {
        const ThreadState state = g_sched.threads[i]->state;
        count += state != ThreadState::Free && state != ThreadState::Dead ? 1 : 0;
    }
    vmNativeReturnInt(count);
}

void ThreadSetPriority()
{
    const std::int32_t priority = vmNativePopInt();
    if (ThreadInfo* info = InfoOfJavaThread(vmNativePopObject()))
        info->priority = priority;
}

void ThreadInterrupt()
{
    ThreadInfo* info = InfoOfJavaThread(vmNativePopObject());
    if (!info)
        return;
    // For a thread that neither sleeps nor waits the flag is all that happens; its next wait or
    // sleep then throws at once. A thread blocked in a native is not woken.
    info->interrupted = true;
    if (info->state == ThreadState::Sleeping || info->state == ThreadState::Waiting)
        Wake(*info);
}

void ThreadYieldNow() { vmRequestYield(0); }

} // namespace platform::vm
