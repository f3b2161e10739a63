/*
 * Carries GUI events to Java and Java's answers back to the toolkit. Posting puts the event and
 * its responder on the queue; when Java is done, notifyDone reads the event object's fields
 * through the indexes Initialize cached, so Initialize has to run first, and calls the responder
 * its handler word stands for.
 */
#include "natives/GuiEventNatives.h"

#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"
#include "vmservices/AmUiNotify.h"
#include "vmservices/mvLog.h"

// The field indexes of AbstractKivoGUIEvent, in the order of kFields.
MIVREL_VM_BSS std::int32_t g_guiEventFields[8];

namespace {

// Values 0 to 6 are also the places in the response record, so NotifyDone copies fields by plain
// index; kHandler, 7, stays out of it.
enum Field { kEventId, kComponent, kType, kParam1, kParam2, kParam3, kParam4, kHandler };

// boolean (), static
void Initialize()
{
    static constexpr mvNativeField kFields[] = {
        { "eventID", "I", &g_guiEventFields[kEventId] },
        { "componentHandle", "I", &g_guiEventFields[kComponent] },
        { "type", "I", &g_guiEventFields[kType] },
        { "param1", "I", &g_guiEventFields[kParam1] },
        { "param2", "I", &g_guiEventFields[kParam2] },
        { "param3", "I", &g_guiEventFields[kParam3] },
        { "param4", "I", &g_guiEventFields[kParam4] },
        { "responseHandler", "I", &g_guiEventFields[kHandler] },
    };
    vmNativeReturnInt(mvNative_cacheFields("com/mivrel/kivo/AbstractKivoGUIEvent", kFields, false));
}

// void (), instance
void NotifyDone()
{
    const JavaRef event = vmNativePopObject();
    std::int32_t record[7];
    for (int i = 0; i < 7; ++i)
        record[i] = mvNativeMethod_getIntField(g_guiEventFields[i], event);
    const std::int32_t word = mvNativeMethod_getIntField(g_guiEventFields[kHandler], event);
    if (AmGuiResponseHandler handler = AmGuiResponseHandlerOf(word)) {
        handler(record);
        return;
    }
    // Word 0 means the event has no responder and ends quietly.
    if (word != 0)
        mvLog_warning("[KivoGUIEvent.notifyDone] unknown response %d\n", word);
}

constexpr platform::vm::NativeBinding kBindings[] = {
    { "com/mivrel/kivo/AbstractKivoGUIEvent", "nativeInitialize", "()Z", Initialize },
    { "javax/microedition/lcdui/KivoGUIEvent", "notifyDone", "()V", NotifyDone },
};

} // namespace

int32_t mvGuiToolkit_responseWord(int32_t response)
{
    // A token outside the table gives a null responder, which becomes word 0.
    return AmGuiResponseHandlerWord(mvGuiToolkit_responderOf(response));
}

int32_t mvGuiEvent_post(int32_t component, int32_t kind, int32_t id, int32_t param1, int32_t param2,
    int32_t param3, int32_t param4, int32_t first, mvGuiResponder responder)
{
    const std::int32_t posted
        = AmPostGuiEvent(component, kind, id, param1, param2, param3, param4, first, responder);
    // 0 is the queue's refusal; a lost event is treated as fatal rather than dropped.
    if (posted == 0) {
        mvLog_error("GUI event queue full!\n");
        mvNativeMethod_fatalError("GUIToolKit error");
    }
    return posted;
}

std::span<const platform::vm::NativeBinding> GuiEventNativeBindings() { return kBindings; }
