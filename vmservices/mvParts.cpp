// The parts initialiser and the shared small functions (see mvParts.h). Every registry it fills
// was emptied by the start's reset, so each start registers the same set once.
#include "vmservices/mvParts.h"

#include "platform/vm/VmSections.h"
#include "platform/win/ModuleState.h"
#include "vmservices/mvClassAccess.h"
#include "vmservices/mvConnection.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvVmCallback.h"

#include <atomic>

namespace {

// Registers the network and messaging parts with the VM and holds small helpers for lists, UTF-8
// and string comparison. mvParts_Initializer runs the network setup and then the messaging setup;
// both feed a protocol table row by row to mvGenericConnection. Two pieces of state outlive a
// call: the timer resume handler, which the network part's resume callback runs, and the messaging
// queue id, which mvWma_registerEventQueue stores and mvWma_postEvent reads. The list functions
// own their nodes but never the objects in them.
const char* const kNetworkSystemPackages[] = { nullptr };
constexpr const char* kUrlCheckerClass = "com.ostrel.cldc.io.MIDPURLChecker";
// Process-wide: the handler is a function of the natives, the same for every run.
std::atomic<void (*)()>& TimerResumeHandler()
{
    return platform::win::Module<std::atomic<void (*)()>>();
}

void NetworkResumed()
{
    // One load serves both the test and the call, so a handler changed by another thread cannot
    // turn null in between.
    if (void (*handler)() = TimerResumeHandler().load())
        handler();
}

// The slots stand for started, suspended, resumed and stopped; this part acts on the third alone.
constexpr MvVmCallback kNetworkCallbacks = { nullptr, nullptr, NetworkResumed, nullptr };

struct ProtocolRow {
    const char* name;
    const char* className;
};

constexpr ProtocolRow kNetworkProtocols[] = {
    { "http", "com.ostrel.cldc.io.j2me.http.HttpConnectionImpl" },
    { "https", "com.ostrel.cldc.io.j2me.http.HttpsConnectionImpl" },
    { "resource", "com.mivrel.io.j2me.resource.Protocol" },
    { "socket", "com.ostrel.cldc.io.j2me.socket.SocketConnectionFactory" },
    { "datagram", "com.ostrel.cldc.io.j2me.udp.UDPConnectionImpl" },
    { "comm", "com.ostrel.cldc.io.j2me.comm.CommConnectionFactory" },
    { "ssl", "com.ostrel.cldc.io.j2me.securesocket.SecureConnectionImpl" },
};

constexpr ProtocolRow kWmaProtocols[] = {
    { "sms", "com.ostrel.cldc.wireless.messaging.SMSConnectionImpl" },
    { "cbs", "com.ostrel.cldc.wireless.messaging.CBSConnectionImpl" },
};

// Stays -1 until mvWma_registerEventQueue runs; a post before then passes that -1 on to
// mvK6Event_notify.
MIVREL_VM_DATA int32_t g_wmaQueueId = -1;

bool Continuation(uint8_t byte) { return (byte & 0xc0) == 0x80; }

} // namespace

int32_t mvParts_Initializer()
{
    mvParts_initializeNetwork();
    mvParts_initializeWma();
    return 0;
}

int32_t mvParts_initializeNetwork()
{
    mvClassLoader_registerSystemPackages(kNetworkSystemPackages);
    mvParts_registerProtocols();
    mvURLChecker_registerClassName(kUrlCheckerClass);
    mvVmCallback_registerFunction(&kNetworkCallbacks);
    mvConnection_initialize();
    return 0;
}

void mvParts_registerProtocols()
{
    for (const ProtocolRow& row : kNetworkProtocols)
        mvGenericConnection(row.name, row.className);
}

int32_t mvParts_initializeWma()
{
    for (const ProtocolRow& row : kWmaProtocols)
        mvGenericConnection(row.name, row.className);
    return 0;
}

int32_t mvWma_registerEventQueue(MvEventQueue* queue)
{
    const int32_t queueId = mvK6Event_registerQueue(queue);
    __atomic_store_n(&g_wmaQueueId, queueId, __ATOMIC_RELAXED); // read by the SMS threads
    return queueId;
}

int32_t mvWma_postEvent(const int32_t* words, int32_t count)
{
    return mvK6Event_notify(words, count, __atomic_load_n(&g_wmaQueueId, __ATOMIC_RELAXED));
}

// ---- Object lists ----------------------------------------------------------------------------

void mvFileList_init(MvFileList* list) { list->first = list->last = nullptr; }

int32_t mvFileList_add(MvFileList* list, void* object)
{
    auto* node = static_cast<MvFileListNode*>(mvMemory_allocPointer(sizeof(MvFileListNode)));
    if (!node)
        return -1;
    node->object = object;
    node->previous = list->last;
    node->next = nullptr;
    if (list->last)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    return 0;
}

namespace {

// A missing neighbour means the node is at that end, so the list's own first or last takes the new
// link; removing the sole node sets both to null. The object is read before its node is freed, and
// it stays the caller's to release.
void* Unlink(MvFileList* list, MvFileListNode* node)
{
    (node->previous ? node->previous->next : list->first) = node->next;
    (node->next ? node->next->previous : list->last) = node->previous;
    void* object = node->object;
    mvMemory_freePointer(node);
    return object;
}

} // namespace

void* mvFileList_popLast(MvFileList* list)
{
    return list->last ? Unlink(list, list->last) : nullptr;
}

void* mvFileList_remove(MvFileList* list, void* object)
{
    for (MvFileListNode* node = list->first; node; node = node->next) {
        // Returning at once matters: Unlink frees the node, so the loop must not step on through
        // its next pointer.
        if (node->object == object)
            return Unlink(list, node);
    }
    return nullptr;
}

// ---- UTF-8 steps and comparison --------------------------------------------------------------

int32_t mvUtf8_decodeChar(const uint8_t* bytes, int32_t available, uint32_t* outCode)
{
    *outCode = 0xfffd;
    if (!bytes || available < 1)
        return 0;
    const uint8_t lead = bytes[0];
    if (lead < 0x80) {
        *outCode = lead;
        return 1;
    }
    if ((lead & 0xe0) == 0xc0) {
        if (available < 2 || !Continuation(bytes[1]))
            return 0;
        // C3 A9 gives 3 << 6 | 0x29 = 0xE9. C0 80 gives 0, an overlong form that the next test
        // refuses.
        uint32_t code = (lead & 0x1fu) << 6 | (bytes[1] & 0x3fu);
        if (code < 0x80)
            return 0;
        *outCode = code;
        return 1;
    }
    if ((lead & 0xf0) == 0xe0) {
        if (available < 3 || !Continuation(bytes[1]) || !Continuation(bytes[2]))
            return 0;
        // E3 81 82 gives 0x3000 | 0x40 | 0x02 = 0x3042. E0 80 AF gives 0x2F and is refused as
        // overlong; ED A0 80 gives 0xD800 and is refused as a surrogate.
        uint32_t code = (lead & 0x0fu) << 12 | (bytes[1] & 0x3fu) << 6 | (bytes[2] & 0x3fu);
        if (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))
            return 0;
        *outCode = code;
        return 1;
    }
    // Stray continuation bytes and leads from 0xF0 up end here, with 0xFFFD still in outCode.
    return 0;
}

int32_t mvUtf8_encodeChar(uint32_t code, uint8_t* destination, int32_t room)
{
    if (room < 4)
        return -1;
    if (code <= 0x7f) {
        destination[0] = static_cast<uint8_t>(code);
        return 1;
    }
    if (code <= 0x7ff) {
        destination[0] = static_cast<uint8_t>(0xc0 | code >> 6);
        destination[1] = static_cast<uint8_t>(0x80 | (code & 0x3f));
        return 2;
    }
    if (code >= 0xd800 && code <= 0xdfff)
        return 0;
    // 0x3042 becomes E3 81 82: the top 4 bits, then two groups of 6.
    destination[0] = static_cast<uint8_t>(0xe0 | (code >> 12 & 0x0f));
    destination[1] = static_cast<uint8_t>(0x80 | (code >> 6 & 0x3f));
    destination[2] = static_cast<uint8_t>(0x80 | (code & 0x3f));
    return 3;
}

int32_t mvString_compareIgnoreCase(const char* a, const char* b)
{
    auto upper
        = [](char c) { return static_cast<int8_t>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c); };
    for (;; ++a, ++b) {
        // Bytes compare as signed, so those from 0x80 up sort before ASCII. The NUL takes part as
        // well: "ab" against "ABC" gives 0 - 67 = -67.
        int8_t x = upper(*a);
        int8_t y = upper(*b);
        if (x != y)
            return x - y;
        if (x == 0)
            return 0;
    }
}

void mvParts_setTimerResumeHandler(void (*handler)()) { TimerResumeHandler() = handler; }
