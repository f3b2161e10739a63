// The container: children, focus index, the dispatcher's paint, hide and direction-mode work,
// and painting the children clipped to what is visible.
#include "toolkit/QginContainer.h"

#include "toolkit/QginArray.h"
#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"

namespace {

// Keeps a container's ordered children and the index of the focused one, and carries paint, hide
// and direction-mode events down to those children. Most operations copy the fields they need into
// a Snapshot under one lock and then work unlocked, because the calls that follow can run handlers
// that lock the container again. The copy does not follow later changes, so code that needs fresh
// values reads again. QginContainerDispatch is the class handler: it does the container's share of
// an event first, then passes the event to the subclass handler or the default. Focus is an index,
// not a handle, so inserting and dropping children must shift it.
struct Snapshot {
    int32_t children = kQginNone;
    int32_t focused = -1;
    QginComEvtHandler classHandler = nullptr;
    QginComEvtHandler subclassHandler = nullptr;
    int32_t shown = 0;
    QmRect client {};
};

// The container's words that its operations need, read under one lock.
bool Read(int32_t container, Snapshot& out)
{
    QginContainer* object = QginContainerLock(container);
    if (!object)
        return false;
    out.children = object->container.children;
    out.focused = object->container.focused;
    out.classHandler = object->common.classHandler;
    out.subclassHandler = object->container.subclassHandler;
    out.shown = object->common.shown;
    QginComponentGetClientRect(&object->common, &out.client);
    QginHandleUnlock(container);
    return true;
}

// Writes the index only: no child changes state and no event goes out. That suits index shifts,
// where the same child keeps the focus.
void StoreFocused(int32_t container, int32_t focused)
{
    if (QginContainer* object = QginContainerLock(container)) {
        object->container.focused = focused;
        QginHandleUnlock(container);
    }
}

// A component that cannot be locked yields an empty rectangle at the origin.
QmRect Bounds(int32_t component)
{
    QmRect bounds {};
    if (const QginComponent* object = QginComponentLock(component)) {
        bounds = { object->x, object->y, object->width, object->height };
        QginComponentUnlock(component);
    }
    return bounds;
}

// Shows the children that meet the visible part of the container, hides the others.
void ShowVisibleChildren(int32_t container, int32_t context)
{
    Snapshot s;
    if (!Read(container, s) || !s.shown)
        return;
    QmRect visible = s.client;
    const QmRect screen { 0, 0, QginGetScreenWidth(), QginGetScreenHeight() };
    // Child bounds are compared with this rectangle without translation, so children are
    // positioned in the same coordinates as the client area and the screen, not relative to the
    // container.
    QginRectIntersect(&visible, &screen);
    const int32_t count = QginArrayGetCount(s.children);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t child = QginArrayGetAt(s.children, i);
        const QmRect bounds = Bounds(child);
        if (QginRectIntersects(&bounds, &visible))
            QginComponentShow(child, context);
        else
            QginComponentHide(child);
    }
}

// The count is taken once before the loop, so a visitor must not insert or remove children.
template <class Visit> void ForEachChild(int32_t container, Visit visit)
{
    Snapshot s;
    if (!Read(container, s))
        return;
    const int32_t count = QginArrayGetCount(s.children);
    for (int32_t i = 0; i < count; ++i)
        visit(QginArrayGetAt(s.children, i));
}

} // namespace

// Null unless the handle carries the container tag. Each successful lock needs a matching
// QginHandleUnlock.
QginContainer* QginContainerLock(int32_t container)
{
    return static_cast<QginContainer*>(
        QginHandleLockTyped(container, kQginContainerTagOffset, kQginTagContainer));
}

int32_t QginContainerInit(int32_t handle, QginContainer* object, QginComEvtHandler subclassHandler,
    QginKeyEvtHandler activeKeyHandler, QginPointerEvtHandler pointerHandler, int32_t appType,
    int32_t kind)
{
    // The component gets the dispatcher as its class handler; the subclass handler is kept apart
    // and reached only through the dispatcher.
    if (!QginComponentInitDefault(handle, &object->common, QginContainerDispatch, activeKeyHandler,
            pointerHandler, appType, kind))
        return 0;
    // The array's allocation may move unlocked blocks; the container is locked by the caller
    const int32_t children = QginArrayCreate();
    if (children == -1) {
        // Undoes the component initialisation, so a caller that gets 0 has nothing left to
        // release.
        QginComponentRelease(&object->common);
        return 0;
    }
    object->container = { kQginTagContainer, -1, subclassHandler, children, 0 };
    return 1;
}

void QginContainerRelease(QginContainer* object)
{
    const int32_t children = object->container.children;
    object->container.children = kQginNone;
    if (children != kQginNone)
        QginArrayDelete(children);
    object->container.tag = 0;
    QginComponentRelease(&object->common);
}

int32_t QginContainerDefaultComEvtHandler(QginComEvent* event)
{
    // Container notifications end here with 0; other events go on to the component default.
    if (event->number >= QG_CTNR_EVT_INSERTED && event->number <= QG_CTNR_EVT_FOCUS)
        return 0;
    return QginComponentDefaultComEvtHandler(event);
}

int32_t QginContainerDispatch(QginComEvent* event)
{
    const int32_t container = event->component;
    switch (event->number) {
    case QG_COM_EVT_PAINT:
        ShowVisibleChildren(container, event->param1);
        break;
    case QG_COM_EVT_HIDE:
        ForEachChild(container, [](int32_t child) { QginComponentHide(child); });
        break;
    case QG_COM_EVT_DIRECTION_MODE: {
        const int32_t mode = event->param1;
        ForEachChild(
            container, [mode](int32_t child) { QginComponentSetDirectionMode(child, mode); });
        break;
    }
    default:
        break;
    }
    // Read only after the children were handled, since their handlers may have changed the
    // container. If it can no longer be locked, the event ends with 0.
    Snapshot s;
    if (!Read(container, s))
        return 0;
    return s.subclassHandler ? s.subclassHandler(event) : QginContainerDefaultComEvtHandler(event);
}

int32_t QginIsContainer(int32_t handle)
{
    // Only tests that the handle can be locked; the lock is dropped again before the tags are
    // compared.
    if (!QginHandleLock(handle))
        return 0;
    QginHandleUnlock(handle);
    return QginHandleHasTag(handle, 0, kQginTagComponent)
        && QginHandleHasTag(handle, kQginContainerTagOffset, kQginTagContainer);
}

int32_t QginContainerGetCount(int32_t container)
{
    Snapshot s;
    return Read(container, s) ? QginArrayGetCount(s.children) : 0;
}

int32_t QginContainerGetChild(int32_t container, int32_t index)
{
    Snapshot s;
    if (!Read(container, s))
        return kQginNone;
    if (index < 0 || index >= QginArrayGetCount(s.children)) {
        QginThrowError(kQginErrorArgument);
        return kQginNone;
    }
    return QginArrayGetAt(s.children, index);
}

int32_t QginContainerFindKind(int32_t container, int32_t kind)
{
    Snapshot s;
    if (!Read(container, s))
        return -1;
    const int32_t count = QginArrayGetCount(s.children);
    for (int32_t i = 0; i < count; ++i)
        if (QginComponentGetType(QginArrayGetAt(s.children, i)) == kind)
            return i;
    return -1;
}

int32_t QginContainerGetFocusedIndex(int32_t container)
{
    Snapshot s;
    return Read(container, s) ? s.focused : -1;
}

// Inserts without sending an event. The index may equal the count, which appends. Returns -1 on
// failure.
int32_t QginContainerStoreChild(int32_t container, int32_t index, int32_t child)
{
    Snapshot s;
    if (!Read(container, s))
        return -1;
    if (index < 0 || index > QginArrayGetCount(s.children)) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    if (child == kQginNone)
        return -1;
    // A child has at most one parent, so it must be dropped from its old container first.
    if (QginComponentGetParent(child) != kQginNone) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    if (QginArrayInsertAt(s.children, child, index) == -1)
        return -1;
    // Keeps the focus on the same child: with focus at 2, inserting at 1 moves it to 3. Without
    // focus, -1 is below any valid index and stays.
    if (s.focused >= index)
        StoreFocused(container, s.focused + 1);
    QginComponentSetParent(child, container);
    return 0;
}

int32_t QginContainerInsert(int32_t container, int32_t index, int32_t child)
{
    if (QginContainerStoreChild(container, index, child) == -1)
        return -1;
    QginComponentSendEvent(container, QG_CTNR_EVT_INSERTED, index);
    return 0;
}

void QginContainerDropChild(int32_t container, int32_t index)
{
    Snapshot s;
    if (!Read(container, s))
        return;
    if (index < 0 || index >= QginArrayGetCount(s.children)) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    // Must precede the removal, because clearing the focus looks the child up by its old index to
    // reset its state. With focus at 3, dropping child 1 leaves it at 2.
    if (index == s.focused)
        QginContainerSetFocusedIndex(container, -1);
    else if (index < s.focused)
        StoreFocused(container, s.focused - 1);
    const int32_t child = QginArrayGetAt(s.children, index);
    // The child is only unlinked here, not deleted; with no parent it can be inserted elsewhere.
    QginComponentSetParent(child, kQginNone);
    QginArrayRemoveAt(s.children, index);
}

void QginContainerRemove(int32_t container, int32_t index)
{
    Snapshot s;
    if (!Read(container, s))
        return;
    if (index < 0 || index >= QginArrayGetCount(s.children)) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    // Handlers can still fetch the child at this index. By the REMOVED event the same index names
    // the next child, or equals the count if the last one went.
    QginClassSendEvent(s.classHandler, container, QG_CTNR_EVT_REMOVING, index);
    QginContainerDropChild(container, index);
    QginClassSendEvent(s.classHandler, container, QG_CTNR_EVT_REMOVED, index);
}

void QginContainerRemoveAll(int32_t container, QginContainer* object)
{
    // Takes the first child until none is left, so each one gets its own removing and removed
    // events.
    while (QginContainerGetCount(container) > 0)
        QginContainerRemove(container, 0);
    QginComponentDetach(container, &object->common);
}

// An index of -1 clears the focus. Setting the current index again does nothing and sends no
// event.
void QginContainerSetFocusedIndex(int32_t container, int32_t index)
{
    Snapshot s;
    if (!Read(container, s) || index == s.focused)
        return;
    const int32_t count = QginArrayGetCount(s.children);
    if (index < -1 || index >= count) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    if (s.focused >= 0 && s.focused < count)
        QginComponentSetState(QginArrayGetAt(s.children, s.focused), 1);
    if (index != -1)
        QginComponentSetState(QginArrayGetAt(s.children, index), 2);
    // Stored after both state changes, so code run by those still reads the old index. The event
    // then carries the new index and the previous one.
    StoreFocused(container, index);
    QginComponentSendEvent2(container, QG_CTNR_EVT_FOCUS, index, s.focused);
}

void QginContainerPaintChildren(int32_t container, int32_t context)
{
    Snapshot s;
    if (!Read(container, s))
        return;
    QginGraphicsClipRect(context, &s.client);
    // The clip after narrowing to the client area is saved, and each child's clip is cut from it,
    // so one child's bounds never narrow the next. With a clip 100 wide from 0, a child at x 80
    // and 40 wide paints into 80 to 100. On return the context keeps the clip of the last child
    // painted.
    QmRect clip {};
    QginGraphicsGetClip(context, &clip);
    const int32_t count = QginArrayGetCount(s.children);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t child = QginArrayGetAt(s.children, i);
        QmRect bounds = Bounds(child);
        if (!QginRectIntersects(&bounds, &clip))
            continue;
        QginRectIntersect(&bounds, &clip);
        QginGraphicsSetClip(context, &bounds);
        QginComponentPaint(child, context);
    }
}
