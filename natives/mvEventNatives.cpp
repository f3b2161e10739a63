// The natives of the Java event threads (their queues, the wait and the take; the connection
// thread's five queues), of the process events' handler, of the UI's own posts, of the canvas
// (screen size, key codes, game actions, key names), of the scheduling switches and of the int
// ring buffer.
#include "natives/mvMidletNatives.h"
#include "natives/mvNative.h"

#include "graphics/KeyInput.h"
#include "graphics/VirtualScreen.h"
#include "platform/vm/VmSections.h"
#include "toolkit/QginKey.h"
#include "vmservices/AmUiNotify.h"
#include "vmservices/mvConnection.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvMedia.h"
#include "vmservices/mvParts.h"
#include "vmservices/mvThread.h"
#include "vmservices/mvVm.h"

#include <algorithm>

using platform::vm::NativeBinding;

namespace {

// Length of gameActions and the upper bound CanvasGetGameAction tests before it reads that array.
constexpr int32_t kKeyIndexes = 27;
// Entries in the port's table: 12 for digits, star and pound, then 5 for the directions and
// select. CanvasLoadGameActions splits the table at 12.
constexpr int32_t kGameActionKeys = 17;
constexpr int32_t kFirstExtraKey = 256;
// The third word of the re-entry record the event system writes when it blocks a thread
constexpr int32_t kWaitMarkerWord = 2;

// These hold field indexes of the Java class, not field values. RingInitialize fills them, and the
// ring natives pass them to Field and SetField together with the ring object.
struct RingFields {
    int32_t readIndex, writeIndex, dataCount, currentFill, buffer;
};

// State shared by the canvas and ring natives. screen is written by CanvasSetScreenInfo and
// CanvasUpdateScreenInfo, gameActions by CanvasLoadGameActions, and ring by RingInitialize, so
// each loader has to run before the natives that read its part.
struct EventNativesState {
    MvCanvasScreenInfo screen;
    int32_t gameActions[kKeyIndexes];
    RingFields ring;
};

MIVREL_VM_BSS EventNativesState g_events;

// A queue of `words` words for fixed-size events of `eventWords`, registered, with its thread.
MvEventQueue* MakeQueue(int32_t words, int32_t eventWords, int32_t wakeClass, int32_t* threadId)
{
    // The queue is measured in words, so it holds words / eventWords events; callers pass a
    // multiple of eventWords.
    MvEventQueue* queue = mvK6Event_createQueue(words, eventWords, 1);
    mvK6Event_registerQueue(queue);
    *threadId = mvK6Event_registerThread(queue, wakeClass);
    return queue;
}

// ---- The event threads -----------------------------------------------------------------------

void ProcessThreadInitEventQueue()
{
    // Room for four events: with eventWords 6 the queue gets 24 words.
    const int32_t eventWords = vmNativePopInt();
    int32_t threadId = 0;
    MvEventQueue* queue = MakeQueue(4 * eventWords, eventWords, kMvWakeFirst, &threadId);
    const int32_t queueId = mvK6Event_queueId(queue);
    // The queue id is recorded before the pending events are sent again, and both happen before
    // Java learns its thread id. The new thread therefore finds earlier events already in its
    // queue at its first wait.
    mvK6Event_setProcessEventQueueId(queueId);
    mvK6Event_processEvent_resendPendingEvent(queueId);
    vmNativeReturnInt(threadId);
}

void JoinnerThreadInitEventQueue()
{
    // Same set-up as the process thread, but with room for fifteen events and no queue id recorded
    // anywhere here.
    const int32_t eventWords = vmNativePopInt();
    int32_t threadId = 0;
    MakeQueue(15 * eventWords, eventWords, kMvWakeFirst, &threadId);
    vmNativeReturnInt(threadId);
}

void MediaThreadInitEventQueue() { vmNativeReturnInt(mvMedia_initEventQueue(vmNativePopInt())); }

// The messaging queue is entered in the queue table once, by its own registration.
void WmaThreadInitEventQueue()
{
    // Popped only to take the argument off the stack. The queue is fixed at 60 words for 3-word
    // events, which is 20 events.
    vmNativePopInt();
    MvEventQueue* queue = mvK6Event_createQueue(60, 3, 1);
    const int32_t threadId = mvK6Event_registerThread(queue, kMvWakeNormal);
    // This takes the place of the mvK6Event_registerQueue call in MakeQueue. Switching this native
    // to MakeQueue would enter the same queue twice.
    mvWma_registerEventQueue(queue);
    vmNativeReturnInt(threadId);
}

// The argument is not looked at: the queues' sizes come from the connection maxima.
void ConnectionThreadInitEventQueue()
{
    vmNativePopInt();
    vmNativeReturnInt(mvConnectionEvent_initQueues());
}

void ConnectionThreadGetMaxEventLength()
{
    vmNativeReturnInt(mvConnectionEvent_getMaxEventWords());
}

// true: an event was waiting; false after the wake-up (the caller takes the event either way).
void WaitNextEvent()
{
    // The thread id is popped before the wake-up test because the native runs again from its start
    // after blocking, with its argument there once more.
    const int32_t threadId = vmNativePopInt();
    // The marker tells the second run from the first. Without this test the woken thread would go
    // on to wait again instead of returning to Java to take its event.
    if (mvNative_isWakeUpCall(kWaitMarkerWord)) {
        vmNativeReturnInt(0);
        return;
    }
    // Zero means that an event was already queued and the thread did not block. Any other result
    // leaves without a return value, since the later run supplies it.
    if (mvK6Event_waitEvent(threadId) == 0)
        vmNativeReturnInt(1);
    // else blocked: the call after the wake-up answers
}

void GetNextEvent()
{
    JavaRef buffer = vmNativePopObject();
    TempRoot root(buffer);
    const int32_t threadId = vmNativePopInt();
    if (!buffer) {
        mvNative_throwNullPointer();
        return;
    }
    int32_t count = 0;
    const int32_t* words = mvK6Event_receive(threadId, &count);
    // With no event the count becomes 0, so the copy below moves nothing and Java gets 0.
    if (!words)
        count = 0;
    // The elements are written through a raw pointer, so the array has to stay pinned until the
    // copy is done.
    PinnedRange<int32_t> elements(buffer);
    if (!elements.CheckOrThrow())
        return;
    // The copy is cut to the array's length, but the full event length is returned. An 8-word
    // event read into a 5-element array copies 5 words and answers 8, which lets the caller notice
    // the cut.
    const int32_t copied = std::min(count, static_cast<int32_t>(elements.Elements().size()));
    std::copy(words, words + copied, elements.Elements().begin());
    vmNativeReturnInt(count);
}

// ---- com/mivrel/micro/event/ProcessEventHandler ----------------------------------------------

void TerminateVm() { mvVm_terminate(mvVm_getVmId()); }

void SuspendVm() { mvVm_suspend(mvVm_getVmId()); }

void ResumeVm() { mvVm_resume(mvVm_getVmId()); }

void ClearKeyQueue() { mvK6Event_clearKeyQueue(); }

// ---- javax/microedition/lcdui/UiEventHandler -------------------------------------------------

// A type-4 event with the same parameters already at the head of the MIDP queue.
bool WaitsAtHead(int32_t type, const int32_t* parameters)
{
    // Only type 4 may be merged with a waiting twin. For other types a refused post counts as a
    // loss, even if an equal event is queued.
    if (type != 4)
        return false;
    int32_t head[kMvEventMaxWords] = {};
    int32_t count = 0;
    mvK6Event_peek(mvUiEvent_queueIds().midp, head, &count);
    // A MIDP event is laid out as kind, type, then four parameters, so six words must be present
    // before words 2 to 5 are compared. Only the head is examined; an equal event further back
    // does not count.
    return count >= 6 && head[0] == kUiEventMidp && head[1] == type
        && std::equal(parameters, parameters + 4, head + 2);
}

void PostMidpEvent()
{
    // Filled from index 3 down to 0 because the last Java argument is popped first; this puts the
    // parameters back in declared order. The type, declared first, comes off last.
    int32_t parameters[4];
    for (int32_t i = 3; i >= 0; --i)
        parameters[i] = vmNativePopInt();
    const int32_t type = vmNativePopInt();
    if (AmPostMidpEvent(type, parameters[0], parameters[1], parameters[2], parameters[3]))
        return;
    // Reached only after the post was refused. If the same type-4 event already waits at the head,
    // dropping this one loses nothing; any other refusal is logged and ends in the fatal error.
    if (WaitsAtHead(type, parameters))
        return;
    mvLog_error("## fail post MIDP event type:%d param1:%d param2:%d param3:%d param4:%d\n", type,
        parameters[0], parameters[1], parameters[2], parameters[3]);
    mvNativeMethod_fatalError("Could not post MIDP event.");
}

void SetUiEvent4()
{
    // One native serves both directions: a true argument posts the event, false withdraws it.
    if (vmNativePopInt())
        AmPostUiEvent4();
    else
        AmClearUiEvent4();
}

void PostUiEvent5() { AmPostUiEvent5(); }

void PostUiEvent6()
{
    // The second argument is on top of the stack, so it is popped first and the call below
    // restores the order.
    const int32_t second = vmNativePopInt();
    const int32_t first = vmNativePopInt();
    AmPostUiEvent6(first, second);
}

// ---- javax/microedition/lcdui/Canvas ---------------------------------------------------------

void CanvasSetScreenInfo()
{
    MvCanvasScreenInfo& screen = g_events.screen;
    // Java passes width, height, mode; the pops run backwards through that list. Reordering these
    // lines would swap the values without any error.
    screen.mode = vmNativePopInt();
    screen.height = vmNativePopInt();
    screen.width = vmNativePopInt();
}

void CanvasGetScreenWidth() { vmNativeReturnInt(g_events.screen.width); }

void CanvasGetScreenHeight() { vmNativeReturnInt(g_events.screen.height); }

// The canvas's size is the display area of the layout the display is in now, the rows that
// reach the window (the virtual screen's size by record); the full-screen size is the display
// area full screen would give, read without switching to it.
void CanvasUpdateScreenInfo()
{
    const QmVideoProperty property = QmVideoGetPropertyRecord();
    // Without a surface the last known width and height stay in place, and only the mode is
    // refreshed.
    if (property.surface) {
        g_events.screen.width = QmOffScreenWidthOf(property.surface);
        g_events.screen.height = QmOffScreenHeightOf(property.surface);
    }
    g_events.screen.mode = property.screenMode;
    vmNativeReturnInt(property.screenMode);
}

int32_t FullScreenSide(bool width)
{
    // g_events.screen is left untouched, so CanvasGetScreenWidth and CanvasGetScreenHeight keep
    // answering the current size after this query.
    const QmRect display = QmVideoFullScreenArea();
    return width ? display.width : display.height;
}

void CanvasGetFullScreenWidth() { vmNativeReturnInt(FullScreenSide(true)); }

void CanvasGetFullScreenHeight() { vmNativeReturnInt(FullScreenSide(false)); }

void CanvasLoadGameActions()
{
    int32_t table[kGameActionKeys] = {};
    QmGetGameActionTable(table);
    // Digits, star and pound are key indexes 0..11; left, up, right, down, select 16..20
    std::fill(std::begin(g_events.gameActions), std::end(g_events.gameActions), 0);
    // Table entries 0..11 keep their index and entries 12..16 move up by four, so table[14] lands
    // at gameActions[18]. Indexes 12..15 and 21..26 stay 0, which CanvasGetGameAction reports as
    // no action.
    std::copy(table, table + 12, g_events.gameActions);
    std::copy(table + 12, table + kGameActionKeys, g_events.gameActions + 16);
}

void CanvasGetKeyCode()
{
    const int32_t action = vmNativePopInt();
    // The search runs downwards so that a direction or select key at 16..20 wins over a digit with
    // the same action. If indexes 2 and 16 both hold action 1, the code of index 16 is returned.
    for (int32_t index = kKeyIndexes - 1; index >= 0; --index) {
        if (g_events.gameActions[index] == action) {
            vmNativeReturnInt(QginKeyGetCode(index));
            return;
        }
    }
    vmNativeReturnInt(0);
}

void CanvasGetGameAction()
{
    // Two kinds of failure are kept apart: -1 for a code that has no key index, 0 for a key that
    // has an index but no action. The range tests also keep the array read inside its 27 entries.
    const int32_t index = QginKeyGetIndex(vmNativePopInt());
    if (index < 0)
        vmNativeReturnInt(-1);
    else if (index >= kFirstExtraKey || index >= kKeyIndexes)
        vmNativeReturnInt(0);
    else
        vmNativeReturnInt(g_events.gameActions[index]);
}

void CanvasGetKeyName()
{
    const char* name = nullptr;
    int32_t length = 0;
    // A key without a name gives the null reference, so Java sees null and not an empty string.
    if (!QginKeyGetName(vmNativePopInt(), &name, &length)) {
        vmNativeReturnInt(0);
        return;
    }
    vmNativeReturnInt(static_cast<int32_t>(mvNativeMethod_newStringUtf8(name, length)));
}

// ---- com/mivrel/micro/thread/PrioritySchedule ------------------------------------------------

void DisableSwitchThread() { vmDisableThreadSwitch(); }

void EnableSwitchThread() { vmEnableThreadSwitch(); }

void SetPriorityScheduling() { mvThread_setPriorityScheduling(vmNativePopInt()); }

// ---- com/mivrel/util/IntRingBuffer -----------------------------------------------------------

void RingInitialize()
{
    // Each row pairs a Java field and its type with the address that receives its index. The ring
    // natives depend on these indexes, so this has to run before them.
    RingFields& f = g_events.ring;
    const mvNativeField fields[] = { { "readIndex", "I", &f.readIndex },
        { "writeIndex", "I", &f.writeIndex }, { "dataCount", "I", &f.dataCount },
        { "currentFill", "I", &f.currentFill }, { "buffer", "[I", &f.buffer } };
    mvNative_cacheFields("com/mivrel/util/IntRingBuffer", fields);
}

// Takes the object first, the reverse of the VM call beneath it. The index must be one cached by
// RingInitialize.
int32_t Field(JavaRef ring, int32_t index) { return mvNativeMethod_getIntField(index, ring); }

void SetField(JavaRef ring, int32_t index, int32_t value)
{
    mvNativeMethod_setIntField(index, ring, value);
}

void RingWriteEvent()
{
    // The ring is an explicit first argument here, not the receiver, so it lies below the five
    // values and is popped after them.
    int32_t values[5];
    for (int32_t i = 4; i >= 0; --i)
        values[i] = vmNativePopInt();
    JavaRef ring = vmNativePopObject();
    if (!ring) {
        mvNative_throwNullPointer();
        return;
    }
    const RingFields& f = g_events.ring;
    // currentFill is used as the ring's wrap length, and dataCount as the number of unread values.
    // A wrap length of 0 is refused here because it would be the divisor in the loop.
    const int32_t size = Field(ring, f.currentFill);
    int32_t index = Field(ring, f.writeIndex);
    if (size <= 0 || index < 0) {
        mvNative_throwArrayIndexOutOfBounds();
        return;
    }
    const auto buffer = static_cast<JavaRef>(Field(ring, f.buffer));
    if (!buffer) {
        mvNative_throwNullPointer();
        return;
    }
    const int32_t length = mvNativeMethod_getArrayLength(buffer);
    // The index wraps after each value. With a wrap length of 8 and writeIndex 6, the five values
    // go to 6, 7, 0, 1 and 2, and writeIndex ends at 3.
    for (int32_t value : values) {
        // The array may be shorter than the wrap length, so the bound is tested before each store.
        // On a miss the position reached is saved before the exception, and dataCount keeps its
        // old value.
        if (index >= length) {
            SetField(ring, f.writeIndex, index);
            mvNative_throwArrayIndexOutOfBounds();
            return;
        }
        mvNativeMethod_setIntArrayElement(buffer, index, value);
        index = (index + 1) % size;
    }
    SetField(ring, f.writeIndex, index);
    // The count rises by five only after all five values are stored.
    SetField(ring, f.dataCount, Field(ring, f.dataCount) + 5);
}

void RingRead()
{
    JavaRef ring = 0;
    {
        // Here the ring is the receiver, so it is fetched through a handle and not popped like the
        // argument of RingWriteEvent.
        HandleScope<1> scope;
        JavaRef* self = scope.Declare();
        vmNativeGetThis(self);
        ring = *self;
    }
    const RingFields& f = g_events.ring;
    // An empty ring throws at once; this native does not wait for a writer.
    if (Field(ring, f.dataCount) < 1) {
        mvNative_throwIOException();
        return;
    }
    const auto buffer = static_cast<JavaRef>(Field(ring, f.buffer));
    if (!buffer) {
        mvNative_throwNullPointer();
        return;
    }
    const int32_t index = Field(ring, f.readIndex);
    const int32_t size = Field(ring, f.currentFill);
    // All checks come before the first field write, so a read that throws leaves the ring's
    // indexes and count as they were.
    if (index < 0 || index >= mvNativeMethod_getArrayLength(buffer) || size <= 0) {
        mvNative_throwArrayIndexOutOfBounds();
        return;
    }
    const int32_t value = mvNativeMethod_getIntArrayElement(buffer, index);
    // With a wrap length of 8, reading at index 7 moves readIndex back to 0 and lowers dataCount
    // by one.
    SetField(ring, f.readIndex, (index + 1) % size);
    SetField(ring, f.dataCount, Field(ring, f.dataCount) - 1);
    vmNativeReturnInt(value);
}

// Each row ties a Java method and its signature to a function. The signature dictates what that
// function pops: (IIIII)V means five ints, last one first, so the two have to be changed together.
constexpr NativeBinding kBindings[] = {
    { "com/mivrel/micro/event/AbstractEventThread", "waitNextEvent", "(I)Z", WaitNextEvent },
    { "com/mivrel/micro/event/AbstractEventThread", "getNextEvent", "(I[I)I", GetNextEvent },
    { "com/mivrel/micro/event/ProcessEventThread", "initEventQueue", "(I)I",
        ProcessThreadInitEventQueue },
    { "com/mivrel/micro/event/ProcessEventThread", "isVmSuspending", "()Z", mvNative_returnZero },
    { "com/mivrel/micro/thread/NativeThreadJoinnerEventThread", "initEventQueue", "(I)I",
        JoinnerThreadInitEventQueue },
    { "com/mivrel/micro/event/MediaEventThread", "initEventQueue", "(I)I",
        MediaThreadInitEventQueue },
    { "com/ostrel/cldc/wireless/messaging/WmaEventThread", "initEventQueue", "(I)I",
        WmaThreadInitEventQueue },
    { "com/ostrel/cldc/micro/event/ConnectionEventThread", "initEventQueue", "(I)I",
        ConnectionThreadInitEventQueue },
    { "com/ostrel/cldc/micro/event/ConnectionEventThread", "getMaxEventLength", "()I",
        ConnectionThreadGetMaxEventLength },
    { "javax/microedition/lcdui/UiEventThread", "initEventQueue", "(I)I", mvUiEvent_initQueues },
    { "javax/microedition/lcdui/UiEventThread", "waitAndReceive", "(I[I)I",
        mvUiEvent_waitAndReceive },
    { "com/mivrel/micro/event/ProcessEventHandler", "nativeTerminateVm", "()V", TerminateVm },
    { "com/mivrel/micro/event/ProcessEventHandler", "nativeSuspendVm", "()V", SuspendVm },
    { "com/mivrel/micro/event/ProcessEventHandler", "nativeResumeVm", "()V", ResumeVm },
    { "com/mivrel/micro/event/ProcessEventHandler", "nativeClearKeyQueue", "()V", ClearKeyQueue },
    { "javax/microedition/lcdui/UiEventHandler", "nativePostMidpEvent", "(IIIII)V", PostMidpEvent },
    { "javax/microedition/lcdui/UiEventHandler", "nativeSetUiEvent4", "(Z)V", SetUiEvent4 },
    { "javax/microedition/lcdui/UiEventHandler", "nativePostUiEvent5", "()V", PostUiEvent5 },
    { "javax/microedition/lcdui/UiEventHandler", "nativePostUiEvent6", "(II)V", PostUiEvent6 },
    { "javax/microedition/lcdui/Canvas", "nativeSetScreenInfo", "(III)V", CanvasSetScreenInfo },
    { "javax/microedition/lcdui/Canvas", "nativeGetScreenWidth", "()I", CanvasGetScreenWidth },
    { "javax/microedition/lcdui/Canvas", "nativeGetScreenHeight", "()I", CanvasGetScreenHeight },
    { "javax/microedition/lcdui/Canvas", "nativeUpdateScreenInfo", "()I", CanvasUpdateScreenInfo },
    { "javax/microedition/lcdui/Canvas", "nativeGetFullScreenWidth", "()I",
        CanvasGetFullScreenWidth },
    { "javax/microedition/lcdui/Canvas", "nativeGetFullScreenHeight", "()I",
        CanvasGetFullScreenHeight },
    { "javax/microedition/lcdui/Canvas", "nativeLoadGameActions", "()V", CanvasLoadGameActions },
    { "javax/microedition/lcdui/Canvas", "nativeGetKeyCode", "(I)I", CanvasGetKeyCode },
    { "javax/microedition/lcdui/Canvas", "nativeGetGameAction", "(I)I", CanvasGetGameAction },
    { "javax/microedition/lcdui/Canvas", "nativeGetKeyName", "(I)Ljava/lang/String;",
        CanvasGetKeyName },
    { "com/mivrel/micro/thread/PrioritySchedule", "disableSwitchThread", "()V",
        DisableSwitchThread },
    { "com/mivrel/micro/thread/PrioritySchedule", "enableSwitchThread", "()V", EnableSwitchThread },
    { "com/mivrel/micro/thread/PrioritySchedule", "nativeSetPriorityScheduling", "(Z)V",
        SetPriorityScheduling },
    { "com/mivrel/util/IntRingBuffer", "nativeInitialize", "()V", RingInitialize },
    { "com/mivrel/util/IntRingBuffer", "nativeWriteEvent",
        "(Lcom/mivrel/util/IntRingBuffer;IIIII)V", RingWriteEvent },
    { "com/mivrel/util/IntRingBuffer", "read", "()I", RingRead },
};

} // namespace

// The span points at a table with static storage, so it stays valid after the call.
std::span<const NativeBinding> mvEventNatives_bindings() { return kBindings; }

// Returned by value: the caller holds a snapshot that later canvas natives do not change.
MvCanvasScreenInfo mvCanvas_getScreenInfo() { return g_events.screen; }
