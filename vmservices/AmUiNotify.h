// The UI notifications that the VM window, the input translation, the toolkit and the natives
// post into the virtual machine, and the natives with which the Java UI event threads make their
// queues and take their events. Posts: any thread, 1 posted, 0 refused (also before the queues
// exist and between runs). The natives: VM run thread.
#pragma once

#include <cstdint>

// UI event kinds, the first word of every UI event.
enum : int32_t {
    kUiEventKey = 0, // 4 words: 0, key kind, code, parameter
    kUiEventPointer = 1, // 5 words: 1, pointer kind, first value, x, y
    kUiEventGui = 2, // 10 words: 2, component, component kind, type, param1..4, eventID, handler
    kUiEventMidp = 3, // 6 words: 3, type, param1..4
    kUiEvent4 = 4,
    kUiEvent5 = 5,
    kUiEvent6 = 6, // 3 words: 6, first, second
    kUiEventShow = 7,
    kUiEventHide = 8,
};
constexpr int32_t kUiGuiEventWords = 10;
constexpr int32_t QG_GUI_EVT_PRIORITY = 0x10000;
constexpr int32_t QG_GUI_EVT_REPAINT_SCREEN = 0x10002;
constexpr int32_t QG_GUI_EVT_RELEASE_SCREEN = 0x10005;
constexpr int32_t QG_GUI_EVT_RELEASE_INPUT_EVENT = 0x10007;

// A toolkit function that Java calls back once it has handled a GUI event, with the seven words
// {eventID, componentHandle, type, param1, param2, param3, param4}. It runs on the posting
// thread too (coalesced events), so it may touch only words that other threads may touch.
using AmGuiResponseHandler = void (*)(const int32_t* response);
// A handler travels in the event's last word as a small handle (0 for none), since a code
// address does not fit a 32-bit word; the handle stays valid for the whole process.
int32_t AmGuiResponseHandlerWord(AmGuiResponseHandler handler);
AmGuiResponseHandler AmGuiResponseHandlerOf(int32_t word);

// Key event kinds 0..3 with the Java key code; other kinds are ignored with result 0.
int32_t AmNotifyKeyEvent(int32_t kind, int32_t code, int32_t parameter);
// Pointer event kinds 0..3; other kinds are ignored with result 0.
int32_t AmNotifyPointerEvent(int32_t kind, int32_t firstValue, int32_t x, int32_t y);
// Types 0x10000 and 0x10002 go through the one-event priority queue, coalescing with the event
// waiting there; their handlers may be answered at once.
int32_t AmPostGuiEvent(int32_t componentHandle, int32_t componentKind, int32_t type, int32_t param1,
    int32_t param2, int32_t param3, int32_t param4, int32_t eventId,
    AmGuiResponseHandler responseHandler);
// Asks Java to repaint the whole screen.
int32_t AmPostRepaintScreenEvent();
int32_t AmPostMidpEvent(
    int32_t type, int32_t param1, int32_t param2, int32_t param3, int32_t param4);
int32_t AmPostUiEvent4();
int32_t AmClearUiEvent4();
int32_t AmPostUiEvent5();
// Only the latest such event waits.
int32_t AmPostUiEvent6(int32_t firstValue, int32_t secondValue);
// At most two wait, never the same one twice.
int32_t AmPostShowHideNotify(int32_t show);
// While the value is 1 (a permission dialog is up) keys, pointer and GUI events go to the
// dialog's queues.
void AmModalDialogBegin(int32_t value);
void AmModalDialogEnd();

// Natives of UiEventThread and DialogEventThread: make the queue set and return the group
// thread's id; take the next event into an int[] (static int waitAndReceive(int, int[])),
// returning the event's word count (0 for none) and copying no more than the array holds.
void mvUiEvent_initQueues();
void mvUiEvent_initDialogQueues();
void mvUiEvent_waitAndReceive();
void mvUiEvent_dialogWaitAndReceive();

// The queue ids of the two sets, 0 (no queue) until their natives have made them.
struct MvUiQueueIds {
    int32_t gui, guiPriority, midp, event6, showHide, event5, key, pointer, event4;
    int32_t dialogGui, dialogGuiPriority, dialogKey, dialogPointer;
};
MvUiQueueIds mvUiEvent_queueIds();
