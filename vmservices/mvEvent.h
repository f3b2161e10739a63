// The VM's event system: word-ring event queues, groups of queues served by priority, and the
// Java event threads bound to them. Any thread posts (under the VM-wide lock, setting the VM
// wake-up event inside it); the VM run thread creates, waits, takes and wakes. Everything lives
// in the VM data sections and the run's pointer memory, made afresh at every start.
#pragma once

#include "platform/vm/VmCore.h"

#include <cstdint>

struct MvEventQueue;
struct MvEventGroup;

constexpr int32_t kMvEventMaxWords = 255;
// Wake classes: the idle wait tries them in this order.
constexpr int32_t kMvWakeFirst = 0x10000;
constexpr int32_t kMvWakeNormal = 0x20000;
constexpr int32_t kMvWakeLast = 0x40000;
constexpr int32_t kMvEventThreadTag = 0x100;
constexpr int32_t kMvGroupThreadTag = 0x200;

// Process-event codes.
constexpr int32_t kMvProcessEventPause = 11;
constexpr int32_t kMvProcessEventResume = 12;
constexpr int32_t kMvProcessEventDestroy = 13;
constexpr int32_t kMvProcessEventCommand = 100;

// ---- Set-up (VM thread) ----------------------------------------------------------------------

void mvK6Event_initialize();
MvEventQueue* mvK6Event_createQueue(
    int32_t capacityWords, int32_t maxEventWords, int32_t fixedSize);
int32_t mvK6Event_registerQueue(MvEventQueue* queue);
MvEventGroup* mvK6Event_createGroup(MvEventQueue** queues, int32_t count, int32_t priority);
int32_t mvK6Event_registerThread(MvEventQueue* queue, int32_t wakeClass);
// Sorts `groups` in place by ascending priority (stable).
int32_t mvK6Event_registerGroupThread(MvEventGroup** groups, int32_t groupCount, int32_t wakeClass);
// The queue's id, -1 until registered.
int32_t mvK6Event_queueId(const MvEventQueue* queue);

// The UI key queue and the process-event queue, named by their makers once they exist.
void mvK6Event_setKeyQueueId(int32_t queueId);
void mvK6Event_setProcessEventQueueId(int32_t queueId);

// ---- Posting (any thread): 1 posted, 0 refused -----------------------------------------------

int32_t mvK6Event_post(const int32_t* words, int32_t count, int32_t queueId);
int32_t mvK6Event_postInternal(const int32_t* words, int32_t count, int32_t queueId);
// Drops (and logs) the event while the VM is being suspended.
int32_t mvK6Event_notify(const int32_t* words, int32_t count, int32_t queueId);

// ---- Inspecting and clearing (any thread) ----------------------------------------------------

// Copies the oldest event into outWords (room for the queue's largest event) without taking it;
// *outCount 0 when the queue is empty or absent. An illegal id is logged and gives 0 as well:
// the window thread peeks too, before the queues exist.
void mvK6Event_peek(int32_t queueId, int32_t* outWords, int32_t* outCount);
int32_t mvK6Event_clearQueue(int32_t queueId);
int32_t mvK6Event_clearKeyQueue();

// ---- Waiting and taking (VM thread) ----------------------------------------------------------

// 0 an event is ready; 1 the current Java thread has been blocked.
int32_t mvK6Event_waitEvent(int32_t threadId);
int32_t mvK6Event_markWaiting(int32_t threadId);
int32_t mvK6Event_hasEvents(int32_t threadId);
// The event's words in the queue's receive buffer (valid until the next take from that queue),
// or null; *outCount its word count (0 for none).
const int32_t* mvK6Event_receive(int32_t threadId, int32_t* outCount);

// ---- Waking (VM thread, the caller holds the VM-wide lock) -----------------------------------

int32_t mvK6Event_wakeWaitingThreads(
    int32_t wakeClass, const vmWaitRecord* waitList, int32_t waitCount);
int32_t mvK6Event_wakeWaitingThreads1(const vmWaitRecord* waitList, int32_t waitCount);
int32_t mvK6Event_wakeWaitingThreads2(const vmWaitRecord* waitList, int32_t waitCount);
int32_t mvK6Event_wakeWaitingThreads4(const vmWaitRecord* waitList, int32_t waitCount);
int32_t mvK6Event_hasPendingEvents();

// ---- Process events (any thread) -------------------------------------------------------------

void mvProcessEvent_postPause(int32_t argument);
void mvProcessEvent_postResumeVm(int32_t argument);
void mvProcessEvent_postDestroy(int32_t argument);
void mvProcessEvent_postCommand(int32_t command);
// Posts the stored events into the process-event queue (the argument is not looked at).
void mvK6Event_processEvent_resendPendingEvent(int32_t queueId);
// Before each start: empties the store and forgets both queue ids.
void mvK6Event_resetPendingEvents();

// ---- Event sources ---------------------------------------------------------------------------

using MvEventSourceFunction = void (*)(const vmWaitRecord* entry);
// 0..4, or -1 when five are registered.
int32_t mvEventSource_register(MvEventSourceFunction function);
void mvEventSource_poll(const vmWaitRecord* entry);
void mvEventSource_reset();

// ---- Wake-up ---------------------------------------------------------------------------------

void mvVm_signalWakeUp();
void mvVm_clearWakeUp();
