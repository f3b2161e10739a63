// Key and pointer input by state, the GUI event sink, posting through a component's hook or the
// sink, and Java's answers through the closed table of response rows.
#include "toolkit/QginEvent.h"

#include "toolkit/QginComponent.h"
#include "toolkit/QginDateField.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginPopUpList.h"
#include "toolkit/QginPortLink.h"
#include "toolkit/QginState.h"
#include "toolkit/QginTextInput.h"

namespace {

// Routes input inward and GUI events outward. A key event goes to the component's key handler
// below state 3 and to its active key handler from state 3 up, while a pointer event goes to one
// handler whatever the state. A posted event is offered first to the component's hook and, if that
// answers 0, to the sink kept in the run state; with no other sink set, the default one reports
// kQginErrorState. The token posted with an event comes back later through QginGUIEventRespond,
// which picks the row of kResponses to run.
int32_t DefaultSink(int32_t, const QginGUIEvent*)
{
    QginThrowError(kQginErrorState);
    return 0;
}

// Gives the empty token a function to call, so QginGUIEventRespond can run its row like the
// others.
void NoResponse(const QginGUIEvent*) { }

// A response row: what runs, and the tag (with its place) the record's component must still
// carry for it to run; tag 0 asks for no class beyond the common part.
struct ResponseRow {
    void (*run)(const QginGUIEvent* record);
    int32_t tagOffset;
    uint32_t tag;
    bool anyComponent = false; // runs also for a component that is gone
};

// Indexed by the token; the classes that ask Java for something add their rows here.
constexpr ResponseRow kResponses[] = {
    { nullptr, 0, 0 }, // kQginResponseNone
    { NoResponse, 0, 0 }, // kQginResponseEmpty
    { QginTextInputScreenGranted, kQginTextInputTagOffset,
        kQginTagTextInput }, // kQginResponseTextInput
    { QginDateFieldScreenGranted, kQginClassPartOffset,
        kQginTagDateField }, // kQginResponseDateField
    { QginPopUpListOpen, kQginPopUpListTagOffset, kQginTagPopupList },
    { QginPortEventDone, 0, 0, true }, // kQginResponsePortDone
};
// Follows the table, so a new row widens the range of tokens accepted; its position must equal its
// token.
constexpr int32_t kResponseCount = sizeof kResponses / sizeof kResponses[0];

int32_t PostIds(int32_t component, int32_t id, int32_t p1, int32_t p2, int32_t p3)
{
    // Uses the empty response because QginGUIEventPostEvent refuses kQginResponseNone with an
    // error.
    const QginGUIEvent event { 0, component, id, p1, p2, p3, 0 };
    return QginGUIEventPostEvent(kQginResponseEmpty, &event);
}

} // namespace

int32_t QginComponentProcessKeyEvent(QginKeyEvent* event)
{
    // The copy keeps the unlock on the handle that was locked, even if a handler writes to the
    // event.
    const int32_t component = event->component;
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return 0;
    int32_t result = 0;
    if (object->state >= 3) {
        result = object->activeKeyHandler ? object->activeKeyHandler(event) : 0;
    } else {
        // Answer 1 means the key was used. Answer 2 asks for activation: the component moves to
        // state 3, but the caller still gets 0.
        const int32_t answer = object->keyHandler ? object->keyHandler(event) : 0;
        if (answer == 1)
            result = 1;
        else if (answer == 2)
            QginComponentSetState(component, 3);
    }
    QginComponentUnlock(component);
    return result;
}

int32_t QginComponentProcessPointerEvent(QginPointerEvent* event)
{
    const QginComponent* object = QginComponentLock(event->component);
    if (!object)
        return 0;
    // The handler is copied out and the lock released before the call, unlike the key path, which
    // holds the lock while its handler runs.
    const QginPointerEvtHandler handler = object->pointerHandler;
    QginComponentUnlock(event->component);
    return handler ? handler(event) : 0;
}

int32_t QginComponentDefaultKeyEvtHandler(QginKeyEvent* event)
{
    // The 2 is not a plain result: QginComponentProcessKeyEvent turns it into state 3.
    return event->type == 3 && event->keyIndex == kQginKeySelect ? 2 : 0;
}

int32_t QginComponentDefaultActiveKeyEvtHandler(QginKeyEvent* event)
{
    // A select click takes the component from state 3 back to 2 only under focus policy 0, and the
    // answer is 0 either way.
    if (event->type == 3 && event->keyIndex == kQginKeySelect
        && QginComponentGetFocusPolicy(event->component) == 0)
        QginComponentSetState(event->component, 2);
    return 0;
}

int32_t QginComponentTapActivatePointerEvtHandler(QginPointerEvent* event)
{
    const int32_t component = event->component;
    if (event->type != 2 || event->value != 0 || QginComponentGetState(component) != 2)
        return 0;
    // The far edges are outside: at width 50, x 49 activates and x 50 does not.
    if (event->x >= 0 && event->y >= 0 && event->x < QginComponentGetWidth(component)
        && event->y < QginComponentGetHeight(component))
        QginComponentSetState(component, 3);
    return 0;
}

QginGUIEventSink QginGUIEventSetHandler(QginGUIEventSink sink)
{
    // Null is refused before the store, so the current sink stays. On success the new sink is
    // returned, not the previous one.
    if (!sink) {
        QginThrowError(kQginErrorArgument);
        return nullptr;
    }
    QginRunState().sink = sink;
    return sink;
}

QginGUIEventSink QginGUIEventGetHandler()
{
    QginGUIEventSink sink = QginRunState().sink;
    // The fallback lets callers call the result without testing it for null.
    return sink ? sink : DefaultSink;
}

int32_t QginGUIEventInitialize()
{
    QginRunState().sink = DefaultSink;
    return 0;
}

int32_t QginGUIEventPostEvent(int32_t response, const QginGUIEvent* event)
{
    if (response == kQginResponseNone) {
        QginThrowError(kQginErrorState);
        return 0;
    }
    if (event->component != kQginNone) {
        if (QginGUIEventSink hook = QginComponentGetEventHook(event->component)) {
            if (const int32_t answer = hook(response, event))
                return answer;
        }
    }
    return QginGUIEventGetHandler()(response, event);
}

int32_t QginGUIEventPostRequest(int32_t response, int32_t component)
{
    if (response == kQginResponseNone) {
        QginThrowError(kQginErrorState);
        return 0;
    }
    const QginGUIEvent event { 0, component, QG_GUI_EVT_REQUEST_SCREEN, 0, 0, 0, 0 };
    return QginGUIEventPostEvent(response, &event);
}

int32_t QginGUIEventPostId(int32_t component, int32_t id)
{
    return PostIds(component, id, 0, 0, 0);
}

int32_t QginGUIEventPostId1(int32_t component, int32_t id, int32_t param1)
{
    return PostIds(component, id, param1, 0, 0);
}

int32_t QginGUIEventPostId2(int32_t component, int32_t id, int32_t param1, int32_t param2)
{
    return PostIds(component, id, param1, param2, 0);
}

int32_t QginGUIEventPostId3(
    int32_t component, int32_t id, int32_t param1, int32_t param2, int32_t param3)
{
    return PostIds(component, id, param1, param2, param3);
}

int32_t QginGUIEventRespond(int32_t response, const QginGUIEvent* record)
{
    // Token 0 must stop here as well as those out of range, because its row has no function to
    // run.
    if (!record || response <= kQginResponseNone || response >= kResponseCount)
        return 0;
    const ResponseRow& row = kResponses[response];
    const int32_t component = record->component;
    if (component != kQginNone && !row.anyComponent) {
        // The common tag is tested before the row's own. A text input token whose handle now names
        // a date field passes this test, fails the next and returns 0.
        if (!QginHandleHasTag(component, 0, kQginTagComponent))
            return 0;
        if (row.tag && !QginHandleHasTag(component, row.tagOffset, row.tag))
            return 0;
    }
    row.run(record);
    return 1;
}
