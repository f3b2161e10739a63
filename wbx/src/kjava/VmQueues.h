// The five request queues of a MIDlet run (numbered 0-4): queue 3 is read by the VM command
// thread, queue 4 by the VM run thread (and by the VM thread's reply waits while the VM runs).
// Any thread may post; each list is changed only under its queue's mutex, and the queue's
// manual-reset event is signalled exactly while the list is not empty.
#pragma once

#include "platform/win/Types.h"
#include "wbx/src/kjava/VmRequest.h"

constexpr int kVmQueueCount = 5;
constexpr int kCommandQueue = 3; // target 2
constexpr int kRunQueue = 4; // target 3
constexpr int kTargetCommandThread = 2;
constexpr int kTargetRunThread = 3;

// Kind 0 (a request) or 2 (a timer expiry); any other kind leaves *message null.
void zvo_allocMsg(uint32_t kind, VmQueueMsg** message);
void zvo_freeMsg(VmQueueMsg* message);
// Appends to queue 0-4 and hands the message to the queue; a larger number frees it.
void zvo_putMsg(int queue, VmQueueMsg* message);
// The oldest message, without waiting; null when the queue is empty.
VmQueueMsg* zvo_getMsg(int queue, VmQueueMsg** message);
void zvo_waitQueue(int queue);
void zvo_waitMsg(int queue, VmQueueMsg** message);
// Copies the record into a new message for the target's queue; an unknown target drops it.
void zvo_postMsg(int target, const VmRequest* request);
void zvo_postCode(int target, uint32_t code);
// Takes the next message of queue 4. 1 for a request, copied into the one shared reply buffer;
// 0 for any other kind, with the buffer zeroed. *request points to the buffer in both cases.
int zvo_waitVmReply(VmRequest** request);

// The queue a target names, or -1 (0->0, 1->1, 2->3, 3->4, 4->2).
int VmQueueOfTarget(int target);
// Makes the queue objects on first use; later calls empty the lists and reset the events. The
// objects live for the process, so a late poster of an earlier run never meets a closed handle.
void ResetVmQueues();
// Tests: empty the lists and make the queue objects anew (a test device root closes every
// handle of the process when it ends). Only while no thread uses the queues.
void ResetVmQueuesForTests();
// The queue's event (signalled while the list is not empty); null for a bad number.
HANDLE VmQueueEventHandle(int queue);
