// The five request queues: singly linked FIFO lists, each under its own mutex, with a
// manual-reset event that is set and reset under the same mutex, so "signalled" and "not empty"
// agree whenever the mutex is free.
#include "wbx/src/kjava/VmQueues.h"

#include "platform/win/ModuleState.h"
#include "platform/win/Windows.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A node owns its message while it is linked; zvo_getMsg hands the message to the caller and
// deletes only the node.
struct VmQueueNode {
    VmQueueNode* next;
    VmQueueMsg* message;
};

struct VmQueue {
    VmQueueNode* head = nullptr;
    HANDLE mutex = nullptr;
    HANDLE event = nullptr;
};

// Process-wide; made by the first InitVmQueues (or the first use) and kept for the process.
struct VmQueueSet {
    VmQueue queues[kVmQueueCount];
    // The one buffer zvo_waitVmReply hands out; its next call overwrites it, and so does a reset.
    VmRequest replyBuffer {};

    VmQueueSet() { MakeObjects(); }

    void MakeObjects()
    {
        for (VmQueue& queue : queues) {
            // The mutex starts unowned and the event unsignalled, which fits an empty queue.
            queue.mutex = CreateMutexW(nullptr, FALSE, nullptr);
            queue.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        }
    }
};

VmQueueSet& Queues() { return platform::win::Module<VmQueueSet>(); }

VmQueue* QueueAt(int queue)
{
    if (queue < 0 || queue >= kVmQueueCount)
        return nullptr;
    return &Queues().queues[queue];
}

void FreeList(VmQueueNode* node)
{
    while (node) {
        VmQueueNode* next = node->next;
        zvo_freeMsg(node->message);
        delete node;
        node = next;
    }
}

} // namespace

void ResetVmQueues()
{
    for (VmQueue& queue : Queues().queues) {
        WaitForSingleObject(queue.mutex, INFINITE);
        // The list is unhooked under the mutex and freed after it, which keeps the lock short. The
        // handles stay, so threads already waiting on them are not disturbed.
        VmQueueNode* list = queue.head;
        queue.head = nullptr;
        ResetEvent(queue.event);
        ReleaseMutex(queue.mutex);
        FreeList(list);
    }
    std::memset(&Queues().replyBuffer, 0, sizeof(VmRequest));
}

// Takes no mutex and replaces the handles, so no other thread may be using the queues, and a
// handle obtained earlier from VmQueueEventHandle is stale afterwards.
void ResetVmQueuesForTests()
{
    VmQueueSet& set = Queues();
    for (VmQueue& queue : set.queues) {
        FreeList(queue.head);
        queue.head = nullptr;
        // Handles a device root's end already closed are refused here, not reused.
        CloseHandle(queue.mutex);
        CloseHandle(queue.event);
    }
    set.MakeObjects();
    std::memset(&set.replyBuffer, 0, sizeof(VmRequest));
}
MIVREL_TEST_RESET(Host, ResetVmQueuesForTests);

HANDLE VmQueueEventHandle(int queue)
{
    VmQueue* q = QueueAt(queue);
    return q ? q->event : nullptr;
}

// Target and queue numbers differ from 2 on: target 2 goes to queue 3, target 3 to queue 4 and
// target 4 to queue 2.
int VmQueueOfTarget(int target)
{
    static constexpr int kQueueOfTarget[] = { 0, 1, 3, 4, 2 };
    if (target < 0 || target >= kVmQueueCount)
        return -1;
    return kQueueOfTarget[target];
}

void zvo_allocMsg(uint32_t kind, VmQueueMsg** message)
{
    *message = nullptr;
    if (kind != VMMSG_REQUEST && kind != VMMSG_TIMER)
        return;
    // Zeroed memory, so fields the sender does not set read as 0.
    void* block = std::calloc(1, sizeof(VmQueueMsg));
    if (!block)
        return;
    *message = static_cast<VmQueueMsg*>(block);
    (*message)->kind = kind;
}

void zvo_freeMsg(VmQueueMsg* message) { std::free(message); }

// Takes ownership of the message in every case: with a bad queue number or no memory for the node
// it is freed here, so the caller must not touch it after the call.
void zvo_putMsg(int queue, VmQueueMsg* message)
{
    VmQueue* q = QueueAt(queue);
    auto* node = q ? new (std::nothrow) VmQueueNode { nullptr, message } : nullptr;
    if (!node) {
        zvo_freeMsg(message);
        return;
    }
    WaitForSingleObject(q->mutex, INFINITE);
    // Walking the links rather than the nodes lets an empty list and a filled one be appended to
    // in the same way.
    VmQueueNode** link = &q->head;
    while (*link)
        link = &(*link)->next;
    *link = node;
    SetEvent(q->event);
    ReleaseMutex(q->mutex);
}

// Does not wait for a message: an empty queue gives null at once. The caller must free what it
// gets with zvo_freeMsg.
VmQueueMsg* zvo_getMsg(int queue, VmQueueMsg** message)
{
    *message = nullptr;
    VmQueue* q = QueueAt(queue);
    if (!q || WaitForSingleObject(q->event, 0) != WAIT_OBJECT_0)
        return nullptr;
    WaitForSingleObject(q->mutex, INFINITE);
    VmQueueNode* node = q->head;
    // The event was tested before the mutex was taken, so another reader may have emptied the
    // queue in between.
    if (node) {
        q->head = node->next;
        if (!q->head)
            ResetEvent(q->event);
        *message = node->message;
    }
    ReleaseMutex(q->mutex);
    delete node;
    return *message;
}

void zvo_waitQueue(int queue)
{
    if (VmQueue* q = QueueAt(queue))
        WaitForSingleObject(q->event, INFINITE);
}

// Can still come back with null when another reader takes the message first, or at once for a bad
// queue number.
void zvo_waitMsg(int queue, VmQueueMsg** message)
{
    zvo_waitQueue(queue);
    zvo_getMsg(queue, message);
}

void zvo_postMsg(int target, const VmRequest* request)
{
    VmQueueMsg* message = nullptr;
    zvo_allocMsg(VMMSG_REQUEST, &message);
    if (!message)
        return;
    // The request is copied, so the caller's may live on its stack, as in zvo_postCode.
    std::memcpy(&message->request, request, sizeof(VmRequest));
    zvo_putMsg(VmQueueOfTarget(target), message);
}

void zvo_postCode(int target, uint32_t code)
{
    VmRequest request {};
    request.origin = VMREQ_ORIGIN_CODE;
    request.code = code;
    zvo_postMsg(target, &request);
}

// Blocks until the run queue yields a message. A request is copied out and gives 1; a message of
// the other kind is used up too, giving 0 and a zeroed buffer.
int zvo_waitVmReply(VmRequest** request)
{
    VmRequest& buffer = Queues().replyBuffer;
    *request = &buffer;
    VmQueueMsg* message = nullptr;
    while (!message)
        zvo_waitMsg(kRunQueue, &message);
    int result = 0;
    if (message->kind == VMMSG_REQUEST) {
        std::memcpy(&buffer, &message->request, sizeof(VmRequest));
        result = 1;
    } else {
        std::memset(&buffer, 0, sizeof(VmRequest));
    }
    zvo_freeMsg(message);
    return result;
}
