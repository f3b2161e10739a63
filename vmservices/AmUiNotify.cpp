// The UI notifications that fill the queue sets of UiEventThread and DialogEventThread (see
// AmUiNotify.h). The queue ids live in the VM data section and start at 0, which names no queue,
// so that a post or a peek before a set exists is refused quietly on every thread.
#include "vmservices/mvUiEventInternal.h"

#include "platform/vm/VmSections.h"
#include "platform/win/ModuleState.h"
#include "vmservices/mvEvent.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace mv_ui_event {

MIVREL_VM_BSS UiState g_ui;

} // namespace mv_ui_event

using mv_ui_event::g_ui;

namespace {

// Positions in the event array that AmPostGuiEvent builds, needed to read a waiting event back;
// they must follow its layout.
constexpr int32_t kGuiComponentIndex = 1;
constexpr int32_t kGuiHandlerIndex = 9;

// Handlers are code addresses of the toolkit: process-wide, never forgotten.
struct HandlerTable {
    // Guards both fields. A slot below count never changes once filled, so a word given out keeps
    // its meaning.
    std::mutex lock;
    std::array<AmGuiResponseHandler, 64> handlers {};
    int32_t count = 0;
};

HandlerTable& Handlers() { return platform::win::Module<HandlerTable>(); }

void IgnoreResponse(const int32_t*) { }

// The routing word and the ids are written on the VM thread and read by posters without the
// lock: single words, read and written whole.
int32_t Word(const int32_t& word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }

// Only the value 1 counts: another value given to AmModalDialogBegin leaves the posts on the
// normal queues.
bool Modal() { return Word(g_ui.modal) == 1; }

// Word 0 or one out of range is skipped. The table lock is released before the handler runs, so a
// handler that posts GUI events can take that lock itself.
void CallHandler(int32_t word, const int32_t* response)
{
    if (AmGuiResponseHandler handler = AmGuiResponseHandlerOf(word))
        handler(response);
}

} // namespace

// Events carry 32-bit words, so a handler travels as its slot number plus 1, and 0 means none. The
// same handler gets the same word again. Once all 64 slots are taken, a new handler gets 0 and its
// event is posted without one.
int32_t AmGuiResponseHandlerWord(AmGuiResponseHandler handler)
{
    if (!handler)
        return 0;
    HandlerTable& table = Handlers();
    std::lock_guard guard(table.lock);
    for (int32_t i = 0; i < table.count; ++i) {
        if (table.handlers[static_cast<std::size_t>(i)] == handler)
            return i + 1;
    }
    if (table.count == static_cast<int32_t>(table.handlers.size()))
        return 0;
    table.handlers[static_cast<std::size_t>(table.count)] = handler;
    return ++table.count;
}

AmGuiResponseHandler AmGuiResponseHandlerOf(int32_t word)
{
    HandlerTable& table = Handlers();
    std::lock_guard guard(table.lock);
    return word >= 1 && word <= table.count ? table.handlers[static_cast<std::size_t>(word - 1)]
                                            : nullptr;
}

// ---- Notifications ---------------------------------------------------------------------------

int32_t AmNotifyKeyEvent(int32_t kind, int32_t code, int32_t parameter)
{
    // The cast turns negative kinds into large numbers, -1 into 4294967295, so one comparison
    // refuses both ends.
    if (static_cast<uint32_t>(kind) > 3)
        return 0;
    const int32_t event[4] = { kUiEventKey, kind, code, parameter };
    return mvK6Event_notify(event, 4, Modal() ? Word(g_ui.ids.dialogKey) : Word(g_ui.ids.key));
}

int32_t AmNotifyPointerEvent(int32_t kind, int32_t firstValue, int32_t x, int32_t y)
{
    if (static_cast<uint32_t>(kind) > 3)
        return 0;
    const int32_t event[5] = { kUiEventPointer, kind, firstValue, x, y };
    return mvK6Event_notify(
        event, 5, Modal() ? Word(g_ui.ids.dialogPointer) : Word(g_ui.ids.pointer));
}

int32_t AmPostGuiEvent(int32_t componentHandle, int32_t componentKind, int32_t type, int32_t param1,
    int32_t param2, int32_t param3, int32_t param4, int32_t eventId,
    AmGuiResponseHandler responseHandler)
{
    const int32_t handlerWord = AmGuiResponseHandlerWord(responseHandler);
    const int32_t event[kUiGuiEventWords] = { kUiEventGui, componentHandle, componentKind, type,
        param1, param2, param3, param4, eventId, handlerWord };
    // Read once, so that both queues come from the same set even if a dialog begins or ends
    // meanwhile.
    const bool modal = Modal();
    const int32_t normal = modal ? Word(g_ui.ids.dialogGui) : Word(g_ui.ids.gui);
    const int32_t priority = modal ? Word(g_ui.ids.dialogGuiPriority) : Word(g_ui.ids.guiPriority);
    if (type != QG_GUI_EVT_PRIORITY && type != QG_GUI_EVT_REPAINT_SCREEN)
        return mvK6Event_notify(event, kUiGuiEventWords, normal);
    if (mvK6Event_post(event, kUiGuiEventWords, priority))
        return 1;

    int32_t waiting[kUiGuiEventWords] = {};
    int32_t waitingCount = 0;
    mvK6Event_peek(priority, waiting, &waitingCount);
    // There is no waiting event to merge with, so the new one is dropped and its handler is not
    // called.
    if (waitingCount != kUiGuiEventWords)
        return 0;
    // Both responses carry the new event's id, type and parameters; they differ only in the
    // component handle, which is the receiver's own.
    const int32_t toWaiting[7]
        = { eventId, waiting[kGuiComponentIndex], type, param1, param2, param3, param4 };
    const int32_t toNew[7] = { eventId, componentHandle, type, param1, param2, param3, param4 };
    if (type == QG_GUI_EVT_REPAINT_SCREEN) {
        CallHandler(waiting[kGuiHandlerIndex], toWaiting);
        mvK6Event_clearQueue(priority);
        return mvK6Event_post(event, kUiGuiEventWords, priority);
    }
    // The event already waiting for this component stays; the new one is answered at once and
    // counts as posted.
    if (componentHandle == waiting[kGuiComponentIndex]) {
        CallHandler(handlerWord, toNew);
        return 1;
    }
    // Events of two components, say 5 waiting and 8 new, are merged into one full repaint after
    // both handlers are answered. The repaint goes through AmPostGuiEvent again but ends in the
    // repaint branch above, so the recursion stops there.
    CallHandler(waiting[kGuiHandlerIndex], toWaiting);
    CallHandler(handlerWord, toNew);
    mvK6Event_clearQueue(priority);
    return AmPostRepaintScreenEvent();
}

int32_t AmPostRepaintScreenEvent()
{
    return AmPostGuiEvent(-1, 0, QG_GUI_EVT_REPAINT_SCREEN, 0, 0, 0, 0, 0, IgnoreResponse);
}

int32_t AmPostMidpEvent(
    int32_t type, int32_t param1, int32_t param2, int32_t param3, int32_t param4)
{
    const int32_t event[6] = { kUiEventMidp, type, param1, param2, param3, param4 };
    return mvK6Event_notify(event, 6, Word(g_ui.ids.midp));
}

int32_t AmPostUiEvent4()
{
    const int32_t event = kUiEvent4;
    return mvK6Event_notify(&event, 1, Word(g_ui.ids.event4));
}

int32_t AmClearUiEvent4() { return mvK6Event_clearQueue(Word(g_ui.ids.event4)); }

int32_t AmPostUiEvent5()
{
    const int32_t event = kUiEvent5;
    return mvK6Event_notify(&event, 1, Word(g_ui.ids.event5));
}

int32_t AmPostUiEvent6(int32_t firstValue, int32_t secondValue)
{
    const int32_t event[3] = { kUiEvent6, firstValue, secondValue };
    // Cleared first, so that an older pair does not wait in front of the new one.
    mvK6Event_clearQueue(Word(g_ui.ids.event6));
    return mvK6Event_post(event, 3, Word(g_ui.ids.event6));
}

int32_t AmPostShowHideNotify(int32_t show)
{
    const int32_t event = show ? kUiEventShow : kUiEventHide;
    const int32_t queue = Word(g_ui.ids.showHide);
    int32_t waiting = 0;
    int32_t waitingCount = 0;
    mvK6Event_peek(queue, &waiting, &waitingCount);
    if (waitingCount == 0)
        return mvK6Event_post(&event, 1, queue);
    // The post stands first in the condition, so it is made even for a repeat. A hide after a
    // waiting show joins it and both wait; a second show, or a refused post, goes on to the clear,
    // which leaves only the newest event.
    if (mvK6Event_post(&event, 1, queue) && waiting != event)
        return 1;
    mvK6Event_clearQueue(queue);
    return mvK6Event_post(&event, 1, queue);
}

// This is a value and not a counter: one AmModalDialogEnd stores 0 however many begins came before
// it. Events already queued are not moved.
void AmModalDialogBegin(int32_t value) { __atomic_store_n(&g_ui.modal, value, __ATOMIC_RELAXED); }
void AmModalDialogEnd() { __atomic_store_n(&g_ui.modal, 0, __ATOMIC_RELAXED); }
