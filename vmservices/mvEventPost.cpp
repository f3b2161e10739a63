// The event system's posting side (see mvEvent.h): posting, peeking and clearing from any
// thread under the VM-wide lock, the process events and the wake-up event. It touches no VM
// core operation, so the window thread's notifications link without the core.
#include "vmservices/mvEventInternal.h"

#include "platform/vm/VmSections.h"
#include "platform/win/Threads.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvVm.h"

#include <cstring>

namespace mv_event {

// Writes events into the queue rings and keeps the process events that can't be queued yet.
// mvK6Event_notify adds a suspension check to mvK6Event_post, which leads to
// mvK6Event_postInternal, where the event is checked, stamped, stored and counted. A process event
// tries its queue first and falls back to a store of five, which
// mvK6Event_processEvent_resendPendingEvent empties once the queue is there. Queue contents and
// counters live in g_events and change under the lock; the two queue ids are read without it.
MIVREL_VM_BSS EventSystem g_events;
MIVREL_VM_DATA int32_t g_keyQueueId = -1;
MIVREL_VM_DATA int32_t g_processQueueId = -1;

} // namespace mv_event

using namespace mv_event;

namespace {

// Subtracts the group's oldest pending stamp from every pending stamp and from the counter.
void Renormalise(MvEventGroup& group)
{
    // Keeps the order of pending events while lowering their stamps: with the counter at 65535 and
    // stamps 65530 and 65534, oldest is 65530, the stamps become 0 and 4 and the counter 5.
    bool any = false;
    uint32_t oldest = 0;
    for (int32_t q = 0; q < group.queueCount; ++q) {
        const MvEventQueue& queue = *group.queues[q];
        if (queue.eventCount == 0 || queue.fixedSize)
            continue;
        uint32_t stamp = FirstStamp(queue);
        if (!any || stamp < oldest)
            oldest = stamp;
        any = true;
    }
    if (!any) {
        group.sequence = 0;
        return;
    }
    for (int32_t q = 0; q < group.queueCount; ++q) {
        MvEventQueue& queue = *group.queues[q];
        if (queue.fixedSize)
            continue;
        int32_t index = queue.readIndex;
        for (int32_t e = 0; e < queue.eventCount; ++e) {
            uint32_t header = static_cast<uint32_t>(queue.words[index]);
            uint32_t stamp = (header >> 16) - oldest;
            queue.words[index] = static_cast<int32_t>((header & 0xffff) | (stamp << 16));
            // Steps over the header and its words around the ring: capacity 8, index 6 and count 3
            // lead to 2.
            index = (index + 1 + static_cast<int32_t>(header & 0xff)) % queue.capacity;
        }
    }
    group.sequence -= static_cast<int32_t>(oldest);
}

// Under the lock: the command thread and the VM thread both store.
void StorePending(int32_t code, int32_t argument)
{
    VmLock lock;
    // A sixth event is logged and lost, yet the VM is woken all the same.
    if (g_events.pendingCount >= kPendingSlots) {
        mvLog_error("pendingEventQueue is full\n");
    } else {
        g_events.pending[g_events.pendingCount++] = { code, argument };
    }
    mvVm_signalWakeUp();
}

int32_t PostProcessEvent(int32_t code, int32_t argument, bool notify)
{
    int32_t words[2] = { code, argument };
    const int32_t queueId = LoadWord(g_processQueueId);
    // Without a queue this answers 0 and logs no illegal-id warning, and SendProcessEvent stores
    // the event.
    if (queueId < 1)
        return 0;
    return notify ? mvK6Event_notify(words, 2, queueId) : mvK6Event_post(words, 2, queueId);
}

void SendProcessEvent(int32_t code, int32_t argument, bool notify)
{
    // Whatever the reason for a refusal (no queue, no run, a full ring, or suspension on the
    // notify route), the event goes to the store.
    if (PostProcessEvent(code, argument, notify) == 0)
        StorePending(code, argument);
}

} // namespace

// Setting the id posts nothing; stored events move only when
// mvK6Event_processEvent_resendPendingEvent is called.
void mvK6Event_setProcessEventQueueId(int32_t queueId) { StoreWord(g_processQueueId, queueId); }

// ---- Posting ---------------------------------------------------------------------------------

int32_t mvK6Event_post(const int32_t* words, int32_t count, int32_t queueId)
{
    return mvK6Event_postInternal(words, count, queueId);
}

int32_t mvK6Event_postInternal(const int32_t* words, int32_t count, int32_t queueId)
{
    if (!mvVm_isInRun())
        return 0;
    VmLock lock;
    if (queueId < 1 || queueId >= g_events.queueUsed) {
        mvLog_warning("WARNING: eventQueueId is illegal.\n");
        return 0;
    }
    MvEventQueue* queue = QueueById(queueId);
    int32_t header = queue && !queue->fixedSize ? 1 : 0;
    // These checks come before the first write, so a refused event leaves no partial words. With
    // capacity 10 and used 7, three words fit a fixed-size queue but not a variable one, whose
    // header makes 11.
    if (!queue || !words || count < 1 || count > queue->maxEventWords
        || (queue->fixedSize && count != queue->maxEventWords)
        || queue->used + count + header > queue->capacity) {
        mvVm_signalWakeUp();
        return 0;
    }
    if (header) {
        int32_t stamp = 0;
        // Only grouped queues need a stamp, as NextGroupQueue compares it across the group; others
        // store 0.
        if (MvEventGroup* group = queue->group) {
            if (group->sequence >= kStampLimit)
                Renormalise(*group);
            stamp = group->sequence++;
        }
        queue->words[queue->writeIndex] = static_cast<int32_t>(
            static_cast<uint32_t>(count) | static_cast<uint32_t>(stamp) << 16);
        queue->writeIndex = Advance(*queue, queue->writeIndex);
    }
    for (int32_t i = 0; i < count; ++i) {
        queue->words[queue->writeIndex] = words[i];
        queue->writeIndex = Advance(*queue, queue->writeIndex);
    }
    queue->used += count + header;
    ++queue->eventCount;
    ++g_events.pendingEvents;
    mvVm_signalWakeUp();
    return 1;
}

int32_t mvK6Event_notify(const int32_t* words, int32_t count, int32_t queueId)
{
    if (mvVm_isSuspended()) {
        mvLog_warning("WARNING: Can't notify this event while the JVM is suspended\n");
        for (int32_t i = 0; words && i < count; ++i)
            mvLog_warning(" %d ", words[i]);
        mvLog_warning("\n");
        return 0;
    }
    return mvK6Event_post(words, count, queueId);
}

// ---- Inspecting and clearing -----------------------------------------------------------------

void mvK6Event_peek(int32_t queueId, int32_t* outWords, int32_t* outCount)
{
    VmLock lock;
    *outCount = 0;
    // An unset queue id of -1 is illegal here. Id 0 passes and reads as empty, since QueueById
    // answers null for it.
    if (queueId < 0 || queueId >= g_events.queueUsed) {
        // Ends the run only on its own thread; the window thread peeks too and must not.
        if (g_events.fatal && GetCurrentThreadId() == g_events.runThread)
            g_events.fatal("illegal eventQueueId.");
        mvLog_warning("WARNING: eventQueueId is illegal.\n");
        return;
    }
    const MvEventQueue* queue = QueueById(queueId);
    if (!queue || queue->eventCount == 0)
        return;
    // A local index walks the ring, so readIndex and the counts stay as they are for the real
    // take.
    int32_t index = queue->readIndex;
    int32_t count = queue->maxEventWords;
    if (!queue->fixedSize) {
        count = queue->words[index] & 0xff;
        index = Advance(*queue, index);
    }
    for (int32_t i = 0; i < count; ++i) {
        outWords[i] = queue->words[index];
        index = Advance(*queue, index);
    }
    *outCount = count;
}

int32_t mvK6Event_clearQueue(int32_t queueId)
{
    VmLock lock;
    MvEventQueue* queue = QueueById(queueId);
    if (!queue)
        return 0;
    // The total must drop by the queue's count before that count is zeroed. The group's sequence
    // is left alone, so stamps in its other queues keep their order.
    g_events.pendingEvents -= queue->eventCount;
    queue->readIndex = queue->writeIndex = queue->used = queue->eventCount = 0;
    return 1;
}

int32_t mvK6Event_clearKeyQueue()
{
    const int32_t queueId = LoadWord(g_keyQueueId);
    if (queueId == -1)
        return -1;
    return mvK6Event_clearQueue(queueId);
}

// ---- Process events --------------------------------------------------------------------------

void mvProcessEvent_postPause(int32_t argument)
{
    // Pause alone takes the notify route: during suspension it is logged and then stored.
    SendProcessEvent(kMvProcessEventPause, argument, true);
}

void mvProcessEvent_postResumeVm(int32_t argument)
{
    SendProcessEvent(kMvProcessEventResume, argument, false);
}

void mvProcessEvent_postDestroy(int32_t argument)
{
    SendProcessEvent(kMvProcessEventDestroy, argument, false);
}

void mvProcessEvent_postCommand(int32_t command)
{
    SendProcessEvent(kMvProcessEventCommand, command, false);
}

void mvK6Event_processEvent_resendPendingEvent(int32_t)
{
    VmLock lock;
    PendingEvent stored[kPendingSlots];
    // Copied out and emptied first, because a repost that fails appends to the same array through
    // StorePending. The lock keeps other threads' events out until the loop ends.
    const int32_t count = g_events.pendingCount;
    std::memcpy(stored, g_events.pending, sizeof stored);
    g_events.pendingCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (PostProcessEvent(stored[i].code, stored[i].argument, false) == 0)
            StorePending(stored[i].code, stored[i].argument);
    }
    if (g_events.pendingCount != 0)
        mvLog_error("mvK6Event_processEvent_resendPendingEvent is failed.\n");
    g_events.pendingCount = 0; // events that failed again are dropped
}

void mvK6Event_resetPendingEvents()
{
    // With the ids at -1, process events go to the store until the next start names its queue.
    g_events.pendingCount = 0;
    StoreWord(g_keyQueueId, -1);
    StoreWord(g_processQueueId, -1);
}

// ---- Wake-up ---------------------------------------------------------------------------------

void mvVm_signalWakeUp() { kjava_core_setVmEvent(); }
void mvVm_clearWakeUp() { kjava_core_clearVmEvent(); }
