// The implicit list: its class record, the dispatcher that keeps selection and focus on one
// item, and the choice by the select key or a tap.
#include "toolkit/QginImplicitList.h"

#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"

// Keeps a list's selection and focus on the same item by answering each kind of change with the
// other. The dispatcher first runs the handler from the class record, then moves the focus to a
// newly selected item or selects a newly focused one. The key and pointer handlers turn the select
// key, or a tap on the focused item, into a value-changed event through Choose.
// QginImplicitListInitialize has to run before a list can be created.
struct QginImplicitListClass {
    QginComEvtHandler handlers[kQginListBoxHandlers];
    QginKeyEvtHandler activeKeyHandler;
    QginPointerEvtHandler pointerHandler;
    QginLookEntry look[kQginCommonLookEntries];
    QginListBoxSoftKeys softKeys;
};

namespace {

constexpr char16_t kCancel[] = u"Cancel";

QginImplicitListClass* Class() { return QginRunState().implicitListClass; }

int32_t ClassHandler(QginComEvent* event)
{
    // A missing record or a number outside the handler array goes to the default handler, so the
    // array is never read out of bounds.
    const QginImplicitListClass* cls = Class();
    const int32_t n = event->number;
    return cls && n >= 0 && n < kQginListBoxHandlers ? cls->handlers[n](event)
                                                     : QginImplicitListDefaultComEvtHandler(event);
}

// These two read the class record without a null test, so it has to outlive every list that can
// still receive key or pointer events.
int32_t ActiveKey(QginKeyEvent* event) { return Class()->activeKeyHandler(event); }
int32_t Pen(QginPointerEvent* event) { return Class()->pointerHandler(event); }

// Selects the focused item when it is not and reports the choice; false without a focus.
bool Choose(int32_t list)
{
    const int32_t focused = QginListBoxGetFocusedIndex(list);
    if (focused == -1)
        return false;
    // Read before the selection changes, because the event reports the earlier state. With item 4
    // focused but not selected, 4 is selected and the event carries 4, 1, 0; had it been selected
    // already, 4, 1, 1.
    const int32_t was = QginListIsSelected(list, focused);
    if (!was)
        QginListSetSelected(list, focused, 1);
    QginGUIEventPostId3(list, QG_GUI_EVT_VALUE_CHANGED, focused, 1, was);
    return true;
}

} // namespace

int32_t QginImplicitListInitialize(int32_t, const char* const*)
{
    auto* cls
        = static_cast<QginImplicitListClass*>(QginPlatformAlloc(sizeof(QginImplicitListClass)));
    if (!cls)
        return -1;
    // Every slot is filled because ClassHandler calls a slot without testing it for null.
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginImplicitListDefaultComEvtHandler;
    cls->activeKeyHandler = QginImplicitListDefaultKeyEvtHandler;
    cls->pointerHandler = QginImplicitListDefaultPointerEvtHandler;
    QginLookCopy(cls->look, kQginCommonLookEntries);
    cls->softKeys = QginListBoxSoftKeys {};
    cls->softKeys.endingKey = 1;
    // The length 6 counts the letters of the label without its terminator and must change with the
    // text.
    cls->softKeys.labels[0] = { kCancel, 6 };
    QginRunState().implicitListClass = cls;
    return 0;
}

int32_t QginImplicitListFinalize()
{
    if (QginImplicitListClass* cls = Class()) {
        QginRunState().implicitListClass = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

int32_t QginImplicitListCreate(int32_t appType)
{
    if (!Class()) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t list = QginHandleAlloc(sizeof(QginImplicitList));
    if (list == -1)
        return -1;
    // Copied out under the lock, so that the scroll bar gets its parent after the list is
    // unlocked.
    int32_t bar;
    {
        QginLocked<QginImplicitList> object(list);
        if (!QginListBoxInit(list, &object->base, QginImplicitListComEvtDispatcher,
                QginComponentDefaultKeyEvtHandler, ActiveKey, Pen, appType, kQginImplicitListKind,
                0, 0, 1)) {
            // Unlocked by hand because the lock object's scope ends only after the handle has been
            // freed.
            object.Unlock();
            QginHandleFree(list);
            return -1;
        }
        object->tag = kQginTagImplicitList;
        bar = object->base.box.scrollBar;
    }
    QginClassSendEvent(QginImplicitListComEvtDispatcher, list, QG_LTBX_EVT_CREATED, appType);
    QginComponentSetParent(bar, list);
    return list;
}

void QginImplicitListDelete(int32_t list)
{
    QginListBoxDeleteTyped(
        list, kQginImplicitListTagOffset, kQginTagImplicitList, QginImplicitListComEvtDispatcher);
}

int32_t QginImplicitListComEvtDispatcher(QginComEvent* event)
{
    const int32_t list = event->component;
    const int32_t n = event->number;
    // When item 0 goes while the focus is at 0, the focus index still reads 0 although another
    // item now stands there. With items left, that one is selected before the class handler runs.
    if (n == QG_LIST_EVT_REMOVED && event->param1 == 0 && QginListBoxGetFocusedIndex(list) == 0
        && QginListGetSize(list) > 0)
        QginListSetSelected(list, 0, 1);
    const int32_t result = ClassHandler(event);
    // This runs after the class handler. A deselection doesn't move the focus, and losing the
    // focus (-1) leaves the selection alone.
    if (n == QG_LIST_EVT_SELECTED && event->param2 == 1)
        QginListBoxSetFocusedIndex(list, event->param1);
    else if (n == QG_LTBX_EVT_FOCUS && event->param1 != -1)
        QginListSetSelected(list, event->param1, 1);
    return result;
}

int32_t QginImplicitListDefaultComEvtHandler(QginComEvent* event)
{
    switch (event->number) {
    case QG_COM_EVT_PAINT: {
        const QginImplicitListClass* cls = Class();
        QginListBoxPaint(event->component, event->param1, cls->look, &cls->softKeys);
        return 0;
    }
    case QG_LTBX_EVT_CREATED:
    case QG_LTBX_EVT_DELETING:
        return 0;
    default:
        return QginListBoxDefaultComEvtHandler(event);
    }
}

int32_t QginImplicitListDefaultKeyEvtHandler(QginKeyEvent* event)
{
    // The result of Choose is ignored: without a focused item nothing is posted, but the key still
    // goes on to the component's default handler.
    if (event->keyIndex == kQginKeySelect && event->type == 3) {
        Choose(event->component);
        return QginComponentDefaultActiveKeyEvtHandler(event);
    }
    return QginListBoxDefaultKeyEvtHandler(event, &Class()->softKeys);
}

int32_t QginImplicitListDefaultPointerEvtHandler(QginPointerEvent* event)
{
    const int32_t list = event->component;
    if (event->type == 2 && event->value == 0 && QginComponentGetState(list) == 3) {
        const int32_t hit = QginListBoxHitTest(list, event->x, event->y);
        // A hit on an item without the focus goes to the list box's default handler instead. The
        // test for -1 is needed because a miss and a list without a focus both give -1 and would
        // compare equal.
        if (hit != -1 && hit == QginListBoxGetFocusedIndex(list)) {
            Choose(list);
            return 0;
        }
    }
    return QginListBoxDefaultPointerEvtHandler(event);
}
