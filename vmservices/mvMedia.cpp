// The media glue and the service start (see mvMedia.h). The type list, the control list and the
// media state live in the VM sections and the run's pointer memory, so every run rebuilds them.
#include "vmservices/mvMedia.h"

#include "platform/vm/VmSections.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvParts.h"
#include "vmservices/mvVm.h"
#include "vmservices/mvVmCallback.h"

namespace {

// One registered player. The double link lets Unlink take a node out without walking the list; the
// table is only referred to, and Destroy frees just the node.
struct ControlNode {
    ControlNode* previous;
    ControlNode* next;
    int32_t typeCode;
    int32_t player;
    const MediaHandlerTable* table;
};

// All zeros is the valid starting state: no types, no controls, callbacks still to be registered.
struct MediaState {
    int32_t initialized;
    int32_t callbacksRegistered;
    int32_t suspended;
    const MediaHandlerTable** types;
    int32_t typeCount;
    ControlNode* controls; // newest first
};

MIVREL_VM_BSS MediaState g_media;
// AmMediaPostEvent takes any id below 1 as "no queue yet".
MIVREL_VM_DATA int32_t g_mediaQueueId = -1;

constexpr MvVmCallback kMediaCallbacks
    = { nullptr, mvMedia_onVmSuspended, mvMedia_onVmResumed, mvMedia_onVmStopped };

bool RegisterCallbacks()
{
    // A failed registration leaves the flag at 0, so the next mvMedia_initialize or
    // mvMedia_playTone tries again; after a success it is not repeated.
    if (!g_media.callbacksRegistered)
        g_media.callbacksRegistered = mvVmCallback_registerFunction(&kMediaCallbacks);
    return g_media.callbacksRegistered != 0;
}

void Unlink(ControlNode* node)
{
    (node->previous ? node->previous->next : g_media.controls) = node->next;
    if (node->next)
        node->next->previous = node->previous;
}

void Destroy(ControlNode* node)
{
    // The hook is optional, and runs before the node is freed because the player handle is read
    // from the node.
    if (node->table->destroy)
        node->table->destroy(node->player);
    mvMemory_freePointer(node);
}

} // namespace

int32_t mvMedia_initialize()
{
    if (!g_media.initialized) {
        int32_t count = 0;
        const int32_t* codes = MediaHandlerList_GetAll(&count);
        if (!codes || count < 0)
            count = 0;
        // With no codes nothing is allocated: types stays null, and a typeCount of 0 keeps the
        // search loops away from it.
        if (count > 0) {
            g_media.types = static_cast<const MediaHandlerTable**>(mvMemory_allocLocked(
                count * static_cast<int32_t>(sizeof(const MediaHandlerTable*))));
            if (!g_media.types)
                return -1; // tried again at the next call
        }
        g_media.typeCount = 0;
        // Codes without a table are skipped, so the list stays dense: five codes with one unknown
        // give a typeCount of 4 in an array sized for 5.
        for (int32_t i = 0; i < count; ++i) {
            if (const MediaHandlerTable* table = MediaHandlerList_Find(codes[i]))
                g_media.types[g_media.typeCount++] = table;
        }
        g_media.initialized = 1;
    }
    // Outside the test above, so that a later call can still register the callbacks when the type
    // list is already built.
    return RegisterCallbacks() ? 0 : -1;
}

const MediaHandlerTable* mvMedia_findTypeHandler(int32_t typeCode)
{
    for (int32_t i = 0; i < g_media.typeCount; ++i) {
        if (g_media.types[i]->typeCode == typeCode)
            return g_media.types[i];
    }
    return nullptr;
}

int32_t mvMedia_selectTypeHandler(const uint8_t* data, int32_t length)
{
    for (int32_t i = 0; i < g_media.typeCount; ++i) {
        const MediaHandlerTable* table = g_media.types[i];
        // Only a result of exactly 1 accepts the data; when several tables would accept it, list
        // order decides.
        if (table->checkData && table->checkData(data, length) == 1)
            return table->typeCode;
    }
    return -1;
}

const MediaHandlerTable* const* mvMedia_getTypeHandlers(int32_t* outCount)
{
    *outCount = g_media.typeCount;
    // The live array, not a copy; null when the type list is empty.
    return g_media.types;
}

// Duplicates are not checked. New nodes go to the head, so unregistering a pair that was added
// twice removes the newer one first.
int32_t mvMedia_registerControl(int32_t typeCode, int32_t player, const MediaHandlerTable* table)
{
    if (!table)
        return -1;
    auto* node = static_cast<ControlNode*>(mvMemory_allocLocked(sizeof(ControlNode)));
    if (!node)
        return -1;
    *node = { nullptr, g_media.controls, typeCode, player, table };
    if (g_media.controls)
        g_media.controls->previous = node;
    g_media.controls = node;
    return 0;
}

int32_t mvMedia_unregisterControl(int32_t typeCode, int32_t player)
{
    for (ControlNode* node = g_media.controls; node; node = node->next) {
        if (node->typeCode == typeCode && node->player == player) {
            // The node leaves the list before its destroy hook runs, so the hook never sees a
            // half-destroyed entry there. Returning at once matters too: the loop step would read
            // the freed node.
            Unlink(node);
            Destroy(node);
            return 0;
        }
    }
    return -1;
}

void mvMedia_releaseAll()
{
    ToneSeq_StopTones();
    // Takes the head afresh each round, so no pointer to a freed node is carried over.
    while (ControlNode* node = g_media.controls) {
        Unlink(node);
        Destroy(node);
    }
}

void mvMedia_onVmSuspended()
{
    // Tones stop even when the VM already counts as suspended; only the players' hooks are limited
    // to once per suspension.
    ToneSeq_StopTones();
    if (g_media.suspended)
        return;
    g_media.suspended = 1;
    // The next link is read after the hook returns, so a hook must not unregister its own player.
    // The same holds in mvMedia_onVmResumed.
    for (ControlNode* node = g_media.controls; node; node = node->next) {
        if (node->table->suspendVM)
            node->table->suspendVM(node->player);
    }
}

void mvMedia_onVmResumed()
{
    if (!g_media.suspended)
        return;
    g_media.suspended = 0;
    for (ControlNode* node = g_media.controls; node; node = node->next) {
        if (node->table->resumeVM)
            node->table->resumeVM(node->player);
    }
}

void mvMedia_onVmStopped() { mvMedia_releaseAll(); }

int32_t mvMedia_firePendingCallback(int32_t) { return 0; }

int32_t mvMedia_playTone(int32_t note, int32_t duration, int32_t volume)
{
    // A tone may be played before mvMedia_initialize. The callbacks must be in place first,
    // because they are what silences the tone when the VM is suspended or stopped.
    if (!RegisterCallbacks())
        return -1;
    return ToneSeq_PlayTone(note, duration, volume);
}

int32_t mvMedia_initEventQueue(int32_t eventCount)
{
    // Unsigned, so a large count wraps instead of overflowing: 100 events give 600, 11000 give
    // 66000 % 65536 = 464.
    const auto capacity = static_cast<int32_t>(static_cast<uint32_t>(eventCount) * 6u % 65536u);
    MvEventQueue* queue = mvK6Event_createQueue(capacity, kMvMediaEventWords, 0);
    int32_t threadId = mvK6Event_registerThread(queue, kMvWakeNormal);
    __atomic_store_n(
        &g_mediaQueueId, mvK6Event_registerQueue(queue), __ATOMIC_RELAXED); // players read it
    return threadId;
}

int32_t AmMediaPostEvent(const int32_t* event)
{
    const int32_t queueId = __atomic_load_n(&g_mediaQueueId, __ATOMIC_RELAXED);
    // The drop is reported as success, so a player that posts early sees no error.
    if (queueId < 1)
        return 0;
    return mvK6Event_post(event, kMvMediaEventWords, queueId) ? 0 : -1;
}

int32_t AMWmaEventPost(int32_t kind, int32_t handle, int32_t value)
{
    const int32_t event[kMvWmaEventWords] = { kind, handle, value };
    return mvWma_postEvent(event, kMvWmaEventWords);
}

int32_t AmMivrelInitialize()
{
    mvLog_info("=== service API trace: AmMivrelInitialize()\n");
    return mvVm_initializeAllSections();
}
