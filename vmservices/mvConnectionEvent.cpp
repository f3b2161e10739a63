// The connection event queues and their posters (see mvConnection.h). The queue ids are written
// on the VM thread when the Java threads make their queues and read by the port's worker threads
// without the lock: single words, read and written whole; -1 names no queue.
#include "vmservices/mvConnection.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"

#include <algorithm>

namespace {

// Carries completions from the port's worker threads to the Java threads that wait for them. The
// VM thread makes the queues, registers the threads that serve them and only then publishes the
// queue ids here. Each connection poster turns its arguments into code and value words and passes
// them to mvConnectionEventType, which finds the queue by event type, puts type and handle in
// front and posts. Host-name results go straight to the UDP query queue. Until an id is published,
// its posters log an error and return 0.
struct ConnectionQueueIds {
    int32_t http, socket, datagram, serial, secure, udpQuery;
};

MIVREL_VM_DATA ConnectionQueueIds g_queues = { -1, -1, -1, -1, -1, -1 };

// Relaxed order keeps the word whole but orders no other memory, so a poster may rely on the id
// alone and not on other data written before it.
int32_t Word(const int32_t& word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
void SetWord(int32_t& word, int32_t value) { __atomic_store_n(&word, value, __ATOMIC_RELAXED); }

// Gives the address of the id, not its value, so the caller can tell an unknown type (null) from a
// queue that is not made yet (-1).
const int32_t* QueueOfType(int32_t type)
{
    switch (type) {
    case kMvConnectionEventSocket:
        return &g_queues.socket;
    case kMvConnectionEventSecureSocket:
        return &g_queues.secure;
    case kMvConnectionEventDatagram:
        return &g_queues.datagram;
    case kMvConnectionEventSerial:
        return &g_queues.serial;
    case kMvConnectionEventHttp:
        return &g_queues.http;
    default:
        return nullptr;
    }
}

constexpr const char* kNoQueue = "----- connection event: no init queue.\n";

} // namespace

int32_t mvConnectionEvent_initQueues()
{
    constexpr const char* kFatal = "Could not create connection event queue.";
    struct QueueSize {
        int32_t capacity, maxWords;
        int32_t* id;
    };
    // The maxima come from mvConnection_initialize, which must have run first; before it they read
    // as 0. With 8 sockets the socket queue gets a capacity of 160. The datagram queue alone takes
    // 6 words, because a receive event carries four after type and handle.
    const QueueSize sizes[] = {
        { 45, 4, &g_queues.http },
        { 20 * mvConnection_getMaxSockets(), 4, &g_queues.socket },
        { 35 * mvConnection_getMaxDatagrams(), 6, &g_queues.datagram },
        { 20 * mvConnection_getSerialPortCount(), 4, &g_queues.serial },
        { 20 * mvConnection_getMaxSecureSockets(), 4, &g_queues.secure },
    };
    constexpr int32_t kCount = 5;
    auto** queues = static_cast<MvEventQueue**>(
        mvMemory_allocPointer(kCount * static_cast<int32_t>(sizeof(MvEventQueue*))));
    auto** groups
        = static_cast<MvEventGroup**>(mvMemory_allocPointer(static_cast<int32_t>(sizeof(void*))));
    if (!queues || !groups)
        mvNativeMethod_fatalError(kFatal);
    int32_t ids[kCount];
    for (int32_t i = 0; i < kCount; ++i) {
        // A product of 0 is raised to 1, so no queue is asked for with no room.
        queues[i] = mvK6Event_createQueue(std::max(sizes[i].capacity, 1), sizes[i].maxWords, 0);
        if (!queues[i])
            mvNativeMethod_fatalError(kFatal);
        ids[i] = mvK6Event_registerQueue(queues[i]);
    }
    groups[0] = mvK6Event_createGroup(queues, kCount, 0);
    if (!groups[0])
        mvNativeMethod_fatalError(kFatal);
    // The one group holds all five queues, so a single thread serves every connection event type.
    const int32_t thread = mvK6Event_registerGroupThread(groups, 1, kMvWakeNormal);
    // Posters see a queue only once its group is served.
    for (int32_t i = 0; i < kCount; ++i)
        SetWord(*sizes[i].id, ids[i]);
    return thread;
}

int32_t mvConnectionEvent_getMaxEventWords() { return kMvConnectionMaxEventWords; }

int32_t mvUdpQueryEvent_initQueue(int32_t count, int32_t maxEventWords)
{
    // Room for count events of maxEventWords plus one word each: 4 events of 1 word give a
    // capacity of 8. Zero or negative arguments count as 1.
    MvEventQueue* queue = mvK6Event_createQueue(
        std::max(count, 1) * (std::max(maxEventWords, 1) + 1), std::max(maxEventWords, 1), 0);
    if (!queue)
        mvNativeMethod_fatalError("Could not create UDP query event queue.");
    const int32_t id = mvK6Event_registerQueue(queue);
    const int32_t thread = mvK6Event_registerThread(queue, kMvWakeNormal);
    // Published last, after the thread is registered, so a host-name result cannot arrive in a
    // queue that nobody serves.
    SetWord(g_queues.udpQuery, id);
    return thread;
}

int32_t mvConnectionEventType(int32_t type, int32_t handle, const int32_t* words, int32_t count)
{
    const int32_t* queue = QueueOfType(type);
    if (!queue) {
        mvLog_error("----- connection event: unkown queue.\n");
        mvLog_error("%s", kNoQueue);
        return 0;
    }
    const int32_t id = Word(*queue);
    if (id < 0) {
        mvLog_error("%s", kNoQueue);
        return 0;
    }
    // At most four words fit behind type and handle. That is the datagram size; callers for the
    // other queues, made for 4 words, pass no more than two.
    if (count < 0 || count > kMvConnectionMaxEventWords - 2 || (count > 0 && !words))
        return 0;
    // Socket 7 with port event 3 and value 0 arrives here as words {2, 0} and is posted as {1, 7,
    // 2, 0}, four words long.
    int32_t event[kMvConnectionMaxEventWords] = { type, handle };
    std::copy(words, words + count, event + 2);
    return mvK6Event_post(event, count + 2, id);
}

int32_t AmNotifySocketEvent(int32_t socket, int32_t portEvent, int32_t value)
{
    // An event outside the range is dropped without a log entry, unlike a failed post.
    if (portEvent < 1 || portEvent > 5)
        return 0;
    const int32_t words[2] = { portEvent - 1, value };
    const int32_t posted = mvConnectionEventType(kMvConnectionEventSocket, socket, words, 2);
    if (!posted)
        mvLog_error("SOCKET: event notification failure\n");
    return posted;
}

int32_t AmNotifySecureSocketEvent(int32_t socket, int32_t event, int32_t value)
{
    const int32_t words[2] = { event, value };
    return mvConnectionEventType(kMvConnectionEventSecureSocket, socket, words, 2);
}

int32_t AmNotifyUdpEvent(int32_t connection, int32_t kind, int32_t value)
{
    // Code 2 is left out because AmNotifyUdpReceiveEvent uses it for received data, so kind 2 must
    // become 3 to stay distinct.
    static constexpr int32_t kCodes[3] = { 0, 1, 3 };
    if (kind < 0 || kind > 2) {
        mvLog_error("[AmNotifyUdpEvent] Invalid event type:%d\n", kind);
        return 0;
    }
    const int32_t words[2] = { kCodes[kind], value };
    return mvConnectionEventType(kMvConnectionEventDatagram, connection, words, 2);
}

int32_t AmNotifyUdpReceiveEvent(int32_t connection, int32_t result, int32_t second, int32_t third)
{
    const int32_t words[4] = { 2, result, second, third };
    return mvConnectionEventType(kMvConnectionEventDatagram, connection, words, 4);
}

int32_t AmCommNotifyEvent(int32_t port, int32_t event, int32_t value)
{
    const int32_t words[2] = { event, value };
    const int32_t posted = mvConnectionEventType(kMvConnectionEventSerial, port, words, 2);
    if (!posted)
        mvLog_error(
            "[AmCommNotifyEvent(%d,%d,%d)]: event notification failure.\n", port, event, value);
    return posted;
}

int32_t AmNotifyHttpEvent(int32_t connection, int32_t event, int32_t value)
{
    // Must come before the post: handle 0 belongs to no Java connection, and the caller is told 1
    // as if the event had been posted.
    if (connection == 0) {
        mvTck_onHttpEvent(event, value);
        return 1;
    }
    const int32_t words[2] = { event, value };
    return mvConnectionEventType(kMvConnectionEventHttp, connection, words, 2);
}

int32_t AmNotifyHostNameEvent(int32_t result)
{
    // This queue has no entry in QueueOfType, and its event is the bare result without type or
    // handle.
    const int32_t id = Word(g_queues.udpQuery);
    if (id < 0) {
        mvLog_error("UDP query event queue is not initialized.\n");
        return 0;
    }
    return mvK6Event_post(&result, 1, id);
}

void mvTck_onHttpEvent(int32_t, int32_t) { }
