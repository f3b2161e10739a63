// The natives of UiEventThread and DialogEventThread: their queue sets and the taking of events
// (see AmUiNotify.h). VM run thread.
#include "vmservices/mvUiEventInternal.h"

#include "vmservices/mvEvent.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/mvNativeScope.h"

#include <algorithm>

using mv_ui_event::g_ui;

namespace {

struct QueueSpec {
    int32_t capacity;
    int32_t maxWords;
    int32_t* id;
};

// Makes the queues of one group and the group over them.
MvEventGroup* MakeGroup(const QueueSpec* specs, int32_t count, int32_t priority, const char* fatal)
{
    auto** queues = static_cast<MvEventQueue**>(
        mvMemory_allocPointer(count * static_cast<int32_t>(sizeof(MvEventQueue*))));
    // The loop below uses the array unchecked, so it counts on the fatal error not returning.
    if (!queues)
        mvNativeMethod_fatalError(fatal);
    for (int32_t i = 0; i < count; ++i) {
        queues[i] = mvK6Event_createQueue(specs[i].capacity, specs[i].maxWords, 0);
        // Fills the id field the spec points to, inside g_ui. The atomic store keeps the id whole
        // for a reader on another thread; being relaxed, it orders no other memory.
        __atomic_store_n(specs[i].id, mvK6Event_registerQueue(queues[i]), __ATOMIC_RELAXED);
    }
    return mvK6Event_createGroup(queues, count, priority);
}

MvEventGroup** AllocGroups(int32_t count, const char* fatal)
{
    auto** groups = static_cast<MvEventGroup**>(
        mvMemory_allocPointer(count * static_cast<int32_t>(sizeof(MvEventGroup*))));
    if (!groups)
        mvNativeMethod_fatalError(fatal);
    return groups;
}

// The two waitAndReceive natives: (int threadId, int[] events) -> word count.
void WaitAndReceive()
{
    // Arguments come off the stack last first: the array, then the thread id. The array is rooted
    // before the receive and stays so until the words are copied.
    JavaRef array = vmNativePopObject();
    TempRoot root(array);
    int32_t threadId = vmNativePopInt();
    int32_t count = 0;
    const int32_t* words = mvK6Event_receive(threadId, &count);
    if (words && array) {
        int32_t room = mvNativeMethod_getArrayLength(array);
        // Copies no more than the array holds, yet the native returns the full count: 10 words
        // into an int[6] store six and return 10. Java must bound its reads by its own array
        // length.
        for (int32_t i = 0; i < std::min(room, count); ++i)
            mvNativeMethod_setIntArrayElement(array, i, words[i]);
    }
    vmNativeReturnInt(count);
}

} // namespace

// ---- Natives ---------------------------------------------------------------------------------

void mvUiEvent_initQueues()
{
    constexpr const char* kFatal = "Could not create ui event queue.";
    MvUiQueueIds& ids = g_ui.ids;
    // Each entry gives capacity, the most words per event and the id to fill. The order within a
    // list is the order of the queues in their group.
    const QueueSpec gui[] = { { 600, 10, &ids.gui }, { 11, 10, &ids.guiPriority } };
    const QueueSpec midp[] = { { 140, 6, &ids.midp }, { 4, 3, &ids.event6 },
        { 4, 1, &ids.showHide }, { 2, 1, &ids.event5 } };
    const QueueSpec input[] = { { 50, 4, &ids.key }, { 60, 5, &ids.pointer } };
    const QueueSpec last[] = { { 2, 1, &ids.event4 } };
    // A braced list is evaluated left to right, so the queues are made and registered from gui to
    // last. Each group's priority equals its index here, 0 to 3.
    MvEventGroup* made[4] = { MakeGroup(gui, 2, 0, kFatal), MakeGroup(midp, 4, 1, kFatal),
        MakeGroup(input, 2, 2, kFatal), MakeGroup(last, 1, 3, kFatal) };
    MvEventGroup** groups = AllocGroups(4, kFatal);
    // The groups move to pointer memory because the local array ends with this function, while the
    // registration is handed the list by address.
    std::copy(made, made + 4, groups);
    // Must follow MakeGroup, which is what fills ids.key.
    mvK6Event_setKeyQueueId(ids.key);
    vmNativeReturnInt(mvK6Event_registerGroupThread(groups, 4, kMvWakeNormal));
}

// The dialog thread's smaller set has its own id fields, so both sets can exist side by side. It
// leaves the key queue id alone: only mvUiEvent_initQueues sets that one.
void mvUiEvent_initDialogQueues()
{
    constexpr const char* kFatal = "Could not create ui event queue.";
    MvUiQueueIds& ids = g_ui.ids;
    const QueueSpec gui[] = { { 220, 10, &ids.dialogGui }, { 11, 10, &ids.dialogGuiPriority } };
    const QueueSpec input[] = { { 50, 4, &ids.dialogKey }, { 60, 5, &ids.dialogPointer } };
    MvEventGroup* made[2] = { MakeGroup(gui, 2, 0, kFatal), MakeGroup(input, 2, 1, kFatal) };
    MvEventGroup** groups = AllocGroups(2, "Could not create ui event queues.");
    std::copy(made, made + 2, groups);
    vmNativeReturnInt(mvK6Event_registerGroupThread(groups, 2, kMvWakeNormal));
}

void mvUiEvent_waitAndReceive() { WaitAndReceive(); }
void mvUiEvent_dialogWaitAndReceive() { WaitAndReceive(); }

MvUiQueueIds mvUiEvent_queueIds() { return g_ui.ids; }
