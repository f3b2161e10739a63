// The event system's VM-thread side (see mvEvent.h): tables, queues, groups and threads, waiting,
// taking and waking. One lock, the VM-wide one, guards every table, queue, group and counter; it
// is recursive, as the idle wait holds it while it asks hasEvents. A variable-size event is
// stored as a header word (count in bits 0-7, the group's stamp in 16-31) and its words; a
// fixed-size queue stores the words alone.
#include "vmservices/mvEventInternal.h"

#include "platform/vm/VmSections.h"
#include "platform/win/Threads.h"
#include "platform/win/Word32.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/mvVm.h"
#include "wbx/src/kjava/kjava_core.h"

#include <cstring>

using namespace mv_event;

namespace {

// Builds the queue, group and thread tables and serves the threads that take events. Queues are
// created and registered first, then bound to a thread directly or through groups. A thread calls
// mvK6Event_waitEvent, which reports a ready event or leaves a reentry record and blocks; a wake
// function later finds that record in the VM's wait list once there is something to take, and
// mvK6Event_receive copies the event out of its ring. The work goes through g_events, so
// mvK6Event_initialize has to come first.
template <class T> T* AllocArray(int32_t count)
{
    return static_cast<T*>(mvMemory_allocPointer(count * static_cast<int32_t>(sizeof(T))));
}

// A full table grows by one slot; false without memory.
template <class T> bool GrowByOne(T**& table, int32_t& capacity)
{
    // Registration finds a free slot by testing for null, and the added last slot is not written
    // here, so the allocator must return zeroed memory.
    T** grown = AllocArray<T*>(capacity + 1);
    if (!grown)
        return false;
    std::memcpy(grown, table, sizeof(T*) * static_cast<std::size_t>(capacity));
    mvMemory_freePointer(table);
    table = grown;
    ++capacity;
    return true;
}

// An id packs the slot in bits 0-7, the kind in bits 8-15 and the wake class above: 0x20103 is
// slot 3, kind 1 (an event thread), class 0x20000.
int32_t Kind(int32_t threadId) { return (threadId >> 8) & 0xff; }
int32_t Slot(int32_t threadId) { return threadId & 0xff; }

int32_t NormalWakeClass(int32_t wakeClass)
{
    return wakeClass == kMvWakeFirst || wakeClass == kMvWakeLast ? wakeClass : kMvWakeNormal;
}

EventThread* ThreadById(int32_t threadId)
{
    // The entry must carry the whole id, so the right slot with another wake class finds nothing.
    if (Kind(threadId) != 1 || Slot(threadId) >= g_events.threadUsed || !g_events.threads)
        return nullptr;
    EventThread* thread = g_events.threads[Slot(threadId)];
    return thread && thread->id == threadId ? thread : nullptr;
}

GroupThread* GroupThreadById(int32_t threadId)
{
    if (Kind(threadId) != 2 || Slot(threadId) >= g_events.groupThreadUsed || !g_events.groupThreads)
        return nullptr;
    GroupThread* thread = g_events.groupThreads[Slot(threadId)];
    return thread && thread->id == threadId ? thread : nullptr;
}

// The queue a group thread takes from next: the first group (by priority) with events, and in
// it the queue whose oldest event carries the smallest stamp.
MvEventQueue* NextGroupQueue(const GroupThread& thread)
{
    // The groups were sorted at registration, so a later group waits as long as an earlier one has
    // anything queued.
    for (int32_t g = 0; g < thread.groupCount; ++g) {
        const MvEventGroup& group = *thread.groups[g];
        MvEventQueue* best = nullptr;
        for (int32_t q = 0; q < group.queueCount; ++q) {
            MvEventQueue* queue = group.queues[q];
            if (queue->used == 0)
                continue;
            // A fixed-size queue reports stamp 0 and so goes ahead of stamps above 0. With stamps
            // 7, 4 and 4 the second queue is taken, as a tie keeps the earlier one.
            if (!best || FirstStamp(*queue) < FirstStamp(*best))
                best = queue;
        }
        if (best)
            return best;
    }
    return nullptr;
}

MvEventQueue* NextQueue(int32_t threadId)
{
    if (EventThread* thread = ThreadById(threadId))
        return thread->queue->used > 0 ? thread->queue : nullptr;
    if (GroupThread* thread = GroupThreadById(threadId))
        return NextGroupQueue(*thread);
    return nullptr;
}

// The caller holds the lock and checked that an event is there.
int32_t Take(MvEventQueue& queue)
{
    // A fixed-size event has maxEventWords words and no header. Otherwise the header gives the
    // count: 0x00050002 means two words, so used drops by 3.
    int32_t count = queue.maxEventWords;
    int32_t taken = count;
    if (!queue.fixedSize) {
        count = queue.words[queue.readIndex] & 0xff;
        taken = count + 1;
        queue.readIndex = Advance(queue, queue.readIndex);
    }
    for (int32_t i = 0; i < count; ++i) {
        // Posting refuses events above maxEventWords, so the words fit this buffer.
        queue.receiveBuffer[i] = queue.words[queue.readIndex];
        queue.readIndex = Advance(queue, queue.readIndex);
    }
    --queue.eventCount;
    queue.used -= taken;
    --g_events.pendingEvents;
    return count;
}

} // namespace

// ---- Set-up ----------------------------------------------------------------------------------

void mvK6Event_initialize()
{
    g_events.queues = AllocArray<MvEventQueue*>(kQueueSlots);
    if (!g_events.queues)
        mvNativeMethod_fatalError("Could not initialize event system #1.");
    g_events.queueCapacity = kQueueSlots;
    g_events.queueUsed = 1;
    g_events.threads = AllocArray<EventThread*>(kThreadSlots);
    if (!g_events.threads)
        mvNativeMethod_fatalError("Could not initialize event system #2.");
    g_events.threadCapacity = kThreadSlots;
    g_events.threadUsed = 0;
    g_events.groupThreads = AllocArray<GroupThread*>(kGroupThreadSlots);
    if (!g_events.groupThreads)
        mvNativeMethod_fatalError("Could not initialize event system #3.");
    g_events.groupThreadCapacity = kGroupThreadSlots;
    g_events.groupThreadUsed = 0;
    g_events.runThread = GetCurrentThreadId();
    g_events.fatal = mvNativeMethod_fatalError;
    g_events.pendingEvents = 0;
    g_events.waitingThreads = 0;
    // Takes a source index without a function: the index marks this system's reentry records, and
    // mvEventSource_poll passes over the null entry.
    g_events.sourceIndex = mvEventSource_register(nullptr);
    if (g_events.sourceIndex < 0)
        mvNativeMethod_fatalError("Could not initialize event system #4.");
}

MvEventQueue* mvK6Event_createQueue(int32_t capacityWords, int32_t maxEventWords, int32_t fixedSize)
{
    auto* queue = AllocArray<MvEventQueue>(1);
    if (!queue)
        mvNativeMethod_fatalError("Could not create event queue #1.");
    queue->words = capacityWords > 0 ? AllocArray<int32_t>(capacityWords) : nullptr;
    if (!queue->words)
        mvNativeMethod_fatalError("Could not create event queue #2.");
    queue->receiveBuffer = maxEventWords > 0 ? AllocArray<int32_t>(maxEventWords) : nullptr;
    if (!queue->receiveBuffer)
        mvNativeMethod_fatalError("Could not create event queue #3.");
    // The ring indices, used and eventCount are not written here, so an empty start relies on
    // zeroed memory.
    queue->id = -1;
    queue->capacity = capacityWords;
    // The header keeps the count in 8 bits, so a request for 300 words is cut to 255 and a post of
    // 256 is refused.
    queue->maxEventWords = maxEventWords > kMvEventMaxWords ? kMvEventMaxWords : maxEventWords;
    queue->ownerThreadId = -1;
    queue->group = nullptr;
    queue->fixedSize = fixedSize;
    return queue;
}

int32_t mvK6Event_registerQueue(MvEventQueue* queue)
{
    VmLock lock;
    // Takes the lowest empty slot from 1 up. With the 30 starting slots, ids 1 to 29 fit; the next
    // queue grows the table to 31 and gets id 30.
    int32_t slot = 1;
    while (slot < g_events.queueCapacity && g_events.queues[slot])
        ++slot;
    if (slot == g_events.queueCapacity && !GrowByOne(g_events.queues, g_events.queueCapacity))
        mvNativeMethod_fatalError("Could not register event queue #1.");
    g_events.queues[slot] = queue;
    queue->id = slot;
    if (slot >= g_events.queueUsed)
        g_events.queueUsed = slot + 1;
    return slot;
}

int32_t mvK6Event_queueId(const MvEventQueue* queue) { return queue ? queue->id : -1; }

MvEventGroup* mvK6Event_createGroup(MvEventQueue** queues, int32_t count, int32_t priority)
{
    auto* group = AllocArray<MvEventGroup>(1);
    if (!group)
        mvNativeMethod_fatalError("Could not create event group #1.");
    group->priority = priority;
    // The array is kept by pointer, not copied, so it must outlive the group.
    group->queues = queues;
    group->queueCount = count;
    group->sequence = 0;
    group->threadId = -1;
    // The back pointer lets a post draw its stamp from the group's shared sequence.
    for (int32_t i = 0; i < count; ++i)
        queues[i]->group = group;
    return group;
}

int32_t mvK6Event_registerThread(MvEventQueue* queue, int32_t wakeClass)
{
    VmLock lock;
    int32_t slot = 0;
    while (slot < g_events.threadCapacity && g_events.threads[slot])
        ++slot;
    // The slot must fit bits 0-7 of the id, so a 257th thread ends the run even if the table could
    // grow.
    if (slot >= kMaxSlots
        || (slot == g_events.threadCapacity
            && !GrowByOne(g_events.threads, g_events.threadCapacity)))
        mvNativeMethod_fatalError("Could not register event thread #2.");
    auto* thread = AllocArray<EventThread>(1);
    if (!thread)
        mvNativeMethod_fatalError("Could not register event thread #3.");
    // Slot 3 with the normal class gives 3 | 0x20000 | 0x100 = 0x20103. The tag keeps ids nonzero,
    // which leaves 0 free to mean any thread in mvK6Event_hasEvents.
    thread->id = slot | NormalWakeClass(wakeClass) | kMvEventThreadTag;
    thread->queue = queue;
    g_events.threads[slot] = thread;
    if (slot >= g_events.threadUsed)
        g_events.threadUsed = slot + 1;
    queue->ownerThreadId = thread->id;
    return thread->id;
}

int32_t mvK6Event_registerGroupThread(MvEventGroup** groups, int32_t groupCount, int32_t wakeClass)
{
    // An insertion sort whose strict comparison leaves equal priorities in their given order: 5,
    // 2, 5 becomes 2, 5, 5 with the first 5 still ahead.
    for (int32_t i = 1; i < groupCount; ++i) {
        MvEventGroup* group = groups[i];
        int32_t j = i;
        for (; j > 0 && groups[j - 1]->priority > group->priority; --j)
            groups[j] = groups[j - 1];
        groups[j] = group;
    }
    VmLock lock;
    int32_t slot = 0;
    while (slot < g_events.groupThreadCapacity && g_events.groupThreads[slot])
        ++slot;
    if (slot >= kMaxSlots
        || (slot == g_events.groupThreadCapacity
            && !GrowByOne(g_events.groupThreads, g_events.groupThreadCapacity)))
        mvNativeMethod_fatalError("Could not register cevent thread #2.");
    auto* thread = AllocArray<GroupThread>(1);
    if (!thread)
        mvNativeMethod_fatalError("Could not register cevent thread #3.");
    thread->id = slot | NormalWakeClass(wakeClass) | kMvGroupThreadTag;
    // The caller's array is kept as sorted, so it must stay allocated and in this order while the
    // thread is registered.
    thread->groups = groups;
    thread->groupCount = groupCount;
    g_events.groupThreads[slot] = thread;
    if (slot >= g_events.groupThreadUsed)
        g_events.groupThreadUsed = slot + 1;
    for (int32_t g = 0; g < groupCount; ++g) {
        groups[g]->threadId = thread->id;
        for (int32_t q = 0; q < groups[g]->queueCount; ++q)
            groups[g]->queues[q]->ownerThreadId = thread->id;
    }
    return thread->id;
}

void mvK6Event_setKeyQueueId(int32_t queueId) { StoreWord(g_keyQueueId, queueId); }
// ---- Waiting and taking ----------------------------------------------------------------------

int32_t mvK6Event_waitEvent(int32_t threadId)
{
    // One lock spans the check and the marking. A post needs the same lock, so no event can slip
    // in between the empty check and the waiting flag.
    VmLock lock;
    if (mvK6Event_hasEvents(threadId))
        return 0;
    return mvK6Event_markWaiting(threadId);
}

int32_t mvK6Event_markWaiting(int32_t threadId)
{
    // An unknown id blocks nothing and comes back as the result.
    if (EventThread* thread = ThreadById(threadId))
        thread->waiting = 1;
    else if (GroupThread* groupThread = GroupThreadById(threadId))
        groupThread->waiting = 1;
    else
        return threadId;
    int32_t size = 0;
    auto* record = static_cast<int32_t*>(vmGetReentryData(&size));
    if (!record || size < 12) {
        record = static_cast<int32_t*>(vmAllocReentryData(12));
        if (!record)
            mvNativeMethod_fatalError("cannot allocate reentry data.");
    }
    // WakeEntry finds the blocked thread by the first two words. The source index comes first
    // because mvEventSource_poll reads that word for any source.
    record[0] = g_events.sourceIndex;
    record[1] = threadId;
    record[2] = 1;
    ++g_events.waitingThreads;
    vmBlockCurrentThread();
    return 1;
}

int32_t mvK6Event_hasEvents(int32_t threadId)
{
    VmLock lock;
    // Id 0 asks about the registered threads together; a queue bound to no thread is not looked
    // at.
    if (threadId != 0)
        return NextQueue(threadId) ? 1 : 0;
    for (int32_t i = 0; i < g_events.threadUsed; ++i) {
        if (g_events.threads[i] && g_events.threads[i]->queue->used > 0)
            return 1;
    }
    for (int32_t i = 0; i < g_events.groupThreadUsed; ++i) {
        if (g_events.groupThreads[i] && NextGroupQueue(*g_events.groupThreads[i]))
            return 1;
    }
    return 0;
}

const int32_t* mvK6Event_receive(int32_t threadId, int32_t* outCount)
{
    VmLock lock;
    *outCount = 0;
    MvEventQueue* queue = NextQueue(threadId);
    if (!queue)
        return nullptr;
    *outCount = Take(*queue);
    return queue->receiveBuffer;
}

// ---- Waking ----------------------------------------------------------------------------------

namespace {

bool WakeEntry(int32_t threadId, const vmWaitRecord* waitList, int32_t waitCount)
{
    for (int32_t i = 0; i < waitCount; ++i) {
        const vmWaitRecord& entry = waitList[i];
        // The size test must come before the words are read: the comparison below needs a record
        // of at least three words.
        if (entry.kind != kVmWaitNativeBlock || entry.reentry == 0 || entry.reentrySize < 12)
            continue;
        auto* record = platform::win::Word32ToPointerAs<int32_t>(entry.reentry);
        if (record[0] == g_events.sourceIndex && record[1] == threadId) {
            vmUnblockThread(entry.thread);
            --g_events.waitingThreads;
            return true;
        }
    }
    return false;
}

} // namespace

int32_t mvK6Event_wakeWaitingThreads(
    int32_t wakeClass, const vmWaitRecord* waitList, int32_t waitCount)
{
    int32_t woken = 0;
    for (int32_t i = 0; i < g_events.threadUsed; ++i) {
        EventThread* thread = g_events.threads[i];
        // The mask keeps the class bits of the id: 0x20103 & 0xf0000 is 0x20000. A waiting thread
        // with an empty queue stays blocked.
        if (!thread || !thread->waiting || (thread->id & 0xf0000) != wakeClass
            || thread->queue->used == 0)
            continue;
        if (WakeEntry(thread->id, waitList, waitCount)) {
            // The flag falls only when an entry was found; otherwise the next pass tries the
            // thread again.
            thread->waiting = 0;
            woken = 1;
        }
    }
    for (int32_t i = 0; i < g_events.groupThreadUsed; ++i) {
        GroupThread* thread = g_events.groupThreads[i];
        // Group threads come after the plain event threads of the same class.
        if (!thread || !thread->waiting || (thread->id & 0xf0000) != wakeClass
            || !mvK6Event_hasEvents(thread->id))
            continue;
        if (WakeEntry(thread->id, waitList, waitCount)) {
            thread->waiting = 0;
            woken = 1;
        }
    }
    return woken;
}

int32_t mvK6Event_wakeWaitingThreads1(const vmWaitRecord* waitList, int32_t waitCount)
{
    return mvK6Event_wakeWaitingThreads(kMvWakeFirst, waitList, waitCount);
}

int32_t mvK6Event_wakeWaitingThreads2(const vmWaitRecord* waitList, int32_t waitCount)
{
    return mvK6Event_wakeWaitingThreads(kMvWakeNormal, waitList, waitCount);
}

int32_t mvK6Event_wakeWaitingThreads4(const vmWaitRecord* waitList, int32_t waitCount)
{
    return mvK6Event_wakeWaitingThreads(kMvWakeLast, waitList, waitCount);
}

// Tells of process events in the store that wait to be resent; events already in queues are
// counted in pendingEvents instead.
int32_t mvK6Event_hasPendingEvents() { return g_events.pendingCount > 0 ? 1 : 0; }

// ---- Event sources ---------------------------------------------------------------------------

int32_t mvEventSource_register(MvEventSourceFunction function)
{
    if (g_events.sourceCount >= kEventSources)
        return -1;
    g_events.sources[g_events.sourceCount] = function;
    return g_events.sourceCount++;
}

void mvEventSource_poll(const vmWaitRecord* entry)
{
    if (!entry || entry->kind < 4 || entry->reentry == 0 || entry->reentrySize < 4)
        return;
    int32_t index = platform::win::Word32ToPointerAs<int32_t>(entry->reentry)[0];
    if (index >= 0 && index < g_events.sourceCount && g_events.sources[index])
        g_events.sources[index](entry);
}

// Lowers only the count: the old function pointers stay in the array, but poll can't reach them
// until new registrations overwrite the slots. Indexes handed out earlier lose their meaning.
void mvEventSource_reset() { g_events.sourceCount = 0; }
