// The event system's records and tables, shared by its posting side (any thread, mvEventPost.cpp)
// and its VM-thread side (mvEvent.cpp). Only those two files include it.
#pragma once

#include "vmservices/mvEvent.h"
#include "wbx/src/kjava/kjava_core.h"

struct MvEventQueue {
    int32_t id;
    int32_t* words;
    int32_t writeIndex;
    int32_t readIndex;
    int32_t capacity;
    int32_t used;
    int32_t* receiveBuffer;
    int32_t maxEventWords;
    int32_t ownerThreadId;
    MvEventGroup* group;
    int32_t fixedSize;
    int32_t eventCount;
};

struct MvEventGroup {
    int32_t priority;
    MvEventQueue** queues;
    int32_t queueCount;
    int32_t sequence;
    int32_t threadId;
};

namespace mv_event {

struct EventThread {
    int32_t id;
    MvEventQueue* queue;
    int32_t waiting;
};

struct GroupThread {
    int32_t id;
    MvEventGroup** groups;
    int32_t groupCount;
    int32_t waiting;
};

constexpr int32_t kQueueSlots = 30;
constexpr int32_t kThreadSlots = 20;
constexpr int32_t kGroupThreadSlots = 10;
constexpr int32_t kMaxSlots = 256; // ids carry the slot in bits 0-7
constexpr int32_t kPendingSlots = 5;
constexpr int32_t kEventSources = 5;
constexpr int32_t kStampLimit = 65535;

struct PendingEvent {
    int32_t code;
    int32_t argument;
};

struct EventSystem {
    MvEventQueue** queues;
    int32_t queueCapacity;
    int32_t queueUsed; // one more than the highest id handed out
    EventThread** threads;
    int32_t threadCapacity;
    int32_t threadUsed;
    GroupThread** groupThreads;
    int32_t groupThreadCapacity;
    int32_t groupThreadUsed;
    int32_t pendingEvents;
    int32_t waitingThreads;
    int32_t sourceIndex;
    uint32_t runThread; // the OS thread that made the tables: the VM run thread
    // The run's fatal end, set with the tables: the posting side links without the VM core.
    void (*fatal)(const char* message);
    PendingEvent pending[kPendingSlots];
    int32_t pendingCount;
    MvEventSourceFunction sources[kEventSources];
    int32_t sourceCount;
};

// Defined in mvEventPost.cpp, in the VM sections.
extern EventSystem g_events;
// Both -1 until their queues exist. Set on the VM thread and read by posters without the lock:
// read and written whole (LoadWord, StoreWord).
extern int32_t g_keyQueueId;
extern int32_t g_processQueueId;

class VmLock {
public:
    VmLock() { kjava_core_lock(); }
    ~VmLock() { kjava_core_unlock(); }
    VmLock(const VmLock&) = delete;
    VmLock& operator=(const VmLock&) = delete;
};
inline int32_t LoadWord(const int32_t& word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
inline void StoreWord(int32_t& word, int32_t value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

inline MvEventQueue* QueueById(int32_t queueId)
{
    if (queueId < 1 || queueId >= g_events.queueUsed || !g_events.queues)
        return nullptr;
    return g_events.queues[queueId];
}

inline int32_t Advance(const MvEventQueue& queue, int32_t index)
{
    return index + 1 == queue.capacity ? 0 : index + 1;
}

// The stamp of the queue's oldest event (0 for a fixed-size queue).
inline uint16_t FirstStamp(const MvEventQueue& queue)
{
    if (queue.fixedSize)
        return 0;
    return static_cast<uint16_t>(static_cast<uint32_t>(queue.words[queue.readIndex]) >> 16);
}

} // namespace mv_event
