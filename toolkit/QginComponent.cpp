// The component base: the core record, creation and release with the list of all components,
// the common part's getters and setters, the default reaction to each component event, show,
// hide, paint and the relayout walk.
#include "toolkit/QginComponent.h"

#include "toolkit/QginContainer.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"

#include <initializer_list>

namespace {

// ARGB values, each with full alpha. They seed the core record and stand in for it in
// QginGetPrefGlobalColor while no record exists. Entry 0 (white) becomes a new component's
// background and entry 1 (black) its foreground.
constexpr uint32_t kDefaultColours[6]
    = { 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000 };

// Null before QginComponentCoreInitialize has succeeded and again after QginComponentCoreFinalize,
// so callers test the result before using it.
QginCoreRecord* Core() { return QginRunState().core; }

// Builds the event record on the stack and passes its address, so a handler must not keep the
// pointer after it returns. Parameters left out arrive as 0, and a null handler counts as an
// answer of 0.
int32_t Call(QginComEvtHandler handler, int32_t component, int32_t event, int32_t p1 = 0,
    int32_t p2 = 0, int32_t p3 = 0, int32_t p4 = 0)
{
    QginComEvent record { component, event, p1, p2, p3, p4 };
    return handler ? handler(&record) : 0;
}

// Reads one field of the common part under lock (0 for a bad handle, after error 4).
template <class T> T Get(int32_t component, T QginComponent::*field)
{
    const QginComponent* object = QginComponentLock(component);
    if (!object)
        return T {};
    // Copied out while the lock is still held, because the object pointer is not to be used once
    // the handle is unlocked.
    const T value = object->*field;
    QginComponentUnlock(component);
    return value;
}

// Plain write with no comparison and no event, so neither the class handler nor the screen hears
// of the change. A bad handle leaves everything as it was.
template <class T> void Store(int32_t component, T QginComponent::*field, T value)
{
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return;
    object->*field = value;
    QginComponentUnlock(component);
}

// Stores a changed value and sends its event with the new and old values; `valid` checks it
// after the comparison, failing with `error`.
template <class T, class Valid>
int32_t SetWithEvent(int32_t component, T QginComponent::*field, int32_t value, int32_t event,
    int32_t error, Valid valid)
{
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return 0;
    const auto old = static_cast<int32_t>(object->*field);
    // An unchanged value ends here before it is checked, so setting a field to what it already
    // holds raises no error and sends no event. Colours compare correctly too: 0xFF000000 is
    // -16777216 on both sides after the casts.
    if (old == value) {
        QginComponentUnlock(component);
        return 0;
    }
    if (!valid(value)) {
        QginComponentUnlock(component);
        QginThrowError(error);
        return 0;
    }
    object->*field = static_cast<T>(value);
    // The handler is read before the unlock and called after it, so it runs without this
    // function's lock and already finds the new value in the record.
    const QginComEvtHandler handler = object->classHandler;
    QginComponentUnlock(component);
    return Call(handler, component, event, value, old);
}

// For fields where every 32-bit value is acceptable. The setters using it pass error 0, which is
// never thrown because this check cannot fail.
bool Any(int32_t) { return true; }

// Stores a pair of sizes, refusing negative ones with error 3.
void StorePair(int32_t component, int32_t QginComponent::*first, int32_t QginComponent::*second,
    int32_t a, int32_t b)
{
    // Checked before the lock, so a negative size is reported as an argument error even when the
    // handle is bad too. Both values are tested before either is written, which keeps the pair
    // from being half updated.
    if (a < 0 || b < 0) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return;
    object->*first = a;
    object->*second = b;
    QginComponentUnlock(component);
}

// Compares with what the class handler answers to the two queries, not with the stored fields,
// since a class may compute its sizes. If the queries give 80 and 20 and the caller passes 100 and
// 20, the pair is stored and the event carries 100, 20, 80, 20. Equal sizes return without a store
// or an event.
void UpdatePair(int32_t component, int32_t widthQuery, int32_t heightQuery,
    int32_t QginComponent::*first, int32_t QginComponent::*second, int32_t event, int32_t width,
    int32_t height)
{
    const int32_t oldWidth = QginComponentQuery(component, widthQuery);
    const int32_t oldHeight = QginComponentQuery(component, heightQuery);
    if (oldWidth == width && oldHeight == height)
        return;
    if (width < 0 || height < 0) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    StorePair(component, first, second, width, height);
    QginComponentSendEvent4(component, event, width, height, oldWidth, oldHeight);
}

} // namespace

// Must succeed before the first component is created, since QginComponentInit refuses to work
// without the record. Returns 0, or -1 when the memory or the default font is not available.
int32_t QginComponentCoreInitialize()
{
    auto* core = static_cast<QginCoreRecord*>(QginPlatformAlloc(sizeof(QginCoreRecord)));
    if (!core)
        return -1;
    core->defaultFont = QginFontGetDefault();
    if (core->defaultFont == -1) {
        // The record is not yet published in the run state at this point, so freeing it here is
        // enough to undo the attempt.
        QginPlatformFree(core);
        return -1;
    }
    core->direction = 0;
    for (int i = 0; i < 6; ++i)
        core->colours[i] = kDefaultColours[i];
    // An empty list has both ends at kQginNone. QginComponentInit relies on the two agreeing.
    core->first = kQginNone;
    core->last = kQginNone;
    QginRunState().core = core;
    return 0;
}

// Frees the core record alone; components still on the list are not released here. A second call
// finds no record and does nothing.
int32_t QginComponentCoreFinalize()
{
    if (QginCoreRecord* core = Core()) {
        // Cleared before the free so that Core() cannot hand out the freed block.
        QginRunState().core = nullptr;
        QginPlatformFree(core);
    }
    return 0;
}

// Returns null for a handle that does not lock as a component. Each successful lock needs one
// QginComponentUnlock, on early returns as well.
QginComponent* QginComponentLock(int32_t component)
{
    return static_cast<QginComponent*>(QginHandleLockTyped(component, 0, kQginTagComponent));
}

void QginComponentUnlock(int32_t component) { QginHandleUnlock(component); }

// Fills the record and appends the handle to the tail of the list of all components. The caller
// passes the object pointer itself, so the new handle is not locked here. Returns 1, or 0 after a
// state error, in which case the component has not been linked.
int32_t QginComponentInit(int32_t handle, QginComponent* object, QginComEvtHandler classHandler,
    QginKeyEvtHandler keyHandler, QginKeyEvtHandler activeKeyHandler,
    QginPointerEvtHandler pointerHandler, int32_t appType, int32_t kind)
{
    QginCoreRecord* core = Core();
    if (!core) {
        QginThrowError(kQginErrorState);
        return 0;
    }
    *object = QginComponent {};
    object->tag = kQginTagComponent;
    object->previous = kQginNone;
    object->next = kQginNone;
    object->appType = appType;
    object->classHandler = classHandler;
    object->keyHandler = keyHandler;
    object->activeKeyHandler = activeKeyHandler;
    object->pointerHandler = pointerHandler;
    object->kind = static_cast<uint8_t>(kind);
    object->parent = kQginNone;
    object->foreground = core->colours[1];
    object->background = core->colours[0];
    object->enabled = 1;
    object->state = 1;
    object->font = core->defaultFont;
    // Any global direction other than 1 is taken as 0.
    object->direction = core->direction == 1 ? 1 : 0;
    // With no last component there must be no first one either; a list that breaks this is
    // refused. Otherwise the new handle becomes both ends.
    if (core->last == kQginNone) {
        if (core->first != kQginNone) {
            QginThrowError(kQginErrorState);
            return 0;
        }
        core->first = handle;
        core->last = handle;
        return 1;
    }
    // Appending C to A, B sets B's next to C, C's previous to B and the list's last to C. The old
    // tail has to be linked before core->last is overwritten, as that field is what finds it.
    if (QginComponent* last = QginComponentLock(core->last)) {
        last->next = handle;
        QginComponentUnlock(core->last);
    }
    object->previous = core->last;
    core->last = handle;
    return 1;
}

// Same as QginComponentInit with the default key handler filled in; the active key handler still
// comes from the caller.
int32_t QginComponentInitDefault(int32_t handle, QginComponent* object,
    QginComEvtHandler classHandler, QginKeyEvtHandler activeKeyHandler,
    QginPointerEvtHandler pointerHandler, int32_t appType, int32_t kind)
{
    return QginComponentInit(handle, object, classHandler, QginComponentDefaultKeyEvtHandler,
        activeKeyHandler, pointerHandler, appType, kind);
}

// Takes the component off the list without freeing its memory or touching its parent, which is
// QginComponentDetach's part. The object must be on the list: with both links at kQginNone it is
// taken for the sole member, and both ends of the list become kQginNone.
void QginComponentRelease(QginComponent* object)
{
    QginCoreRecord* core = Core();
    if (!core)
        return;
    if (object->previous == kQginNone)
        core->first = object->next;
    else
        Store(object->previous, &QginComponent::next, object->next);
    if (object->next == kQginNone)
        core->last = object->previous;
    else
        Store(object->next, &QginComponent::previous, object->previous);
    object->previous = kQginNone;
    object->next = kQginNone;
    // The links and tag are wiped last, since the neighbours were joined using the links.
    object->tag = 0;
}

// Finds the component among its parent's children by handle and has the container remove it by
// index. It stops at the first match, because the count and the indexes were taken before the
// removal. Without a parent, or with one that is not a container, nothing happens.
void QginComponentDetach(int32_t handle, QginComponent* object)
{
    const int32_t parent = object->parent;
    if (parent == kQginNone || !QginIsContainer(parent))
        return;
    const int32_t count = QginContainerGetCount(parent);
    for (int32_t i = 0; i < count; ++i) {
        if (QginContainerGetChild(parent, i) == handle) {
            QginContainerRemove(parent, i);
            return;
        }
    }
}

// Calls the handler it is given without looking at the component's record. It can therefore reach
// a handler other than the installed one, unlike QginComponentSendEvent, which looks up
// classHandler. The numbered variants below differ in how many parameters they pass.
int32_t QginClassNotify(QginComEvtHandler handler, int32_t component, int32_t event)
{
    return Call(handler, component, event);
}

int32_t QginClassSendEvent(QginComEvtHandler handler, int32_t component, int32_t event, int32_t p1)
{
    return Call(handler, component, event, p1);
}

int32_t QginClassSendEvent2(
    QginComEvtHandler handler, int32_t component, int32_t event, int32_t p1, int32_t p2)
{
    return Call(handler, component, event, p1, p2);
}

int32_t QginClassSendEvent3(
    QginComEvtHandler handler, int32_t component, int32_t event, int32_t p1, int32_t p2, int32_t p3)
{
    return Call(handler, component, event, p1, p2, p3);
}

// Posts an event instead of painting at once, and posts nothing for a component that is not shown.
// The result is 0 in both cases, which lets the default handler return it directly.
int32_t QginComponentRequestRepaint(int32_t component)
{
    if (QginComponentIsShown(component))
        QginGUIEventPostId(component, QG_GUI_EVT_REPAINT_COMPONENT);
    return 0;
}

void QginComponentStateChanged(int32_t component, int32_t newState, int32_t oldState)
{
    // Under policy 0, input capture follows the step between states 2 and 3: going from 1 to 3
    // posts a grab, from 3 to 2 a release, and from 3 to 4 neither.
    const int32_t policy = QginComponentGetFocusPolicy(component);
    if (policy == 0) {
        if (oldState <= 2 && newState > 2)
            QginGUIEventPostId(component, QG_GUI_EVT_GRAB_INPUT_EVENT);
        else if (oldState > 2 && newState <= 2)
            QginGUIEventPostId(component, QG_GUI_EVT_RELEASE_INPUT_EVENT);
    } else if (policy == 1 && oldState < 2 && newState == 2) {
        // Policy 1 moves a component arriving at 2 from below straight on to 3. This sends a
        // nested state event with new 3 and old 2; if that comes back here, the old state is no
        // longer below 2, so the recursion ends.
        QginComponentSetState(component, 3);
    }
    QginComponentRequestRepaint(component);
}

// The fallback reaction. Stored sizes answer the size queries, a state change goes to
// QginComponentStateChanged, and events not listed end in a repaint request. A class that computes
// its own sizes has to answer the queries before they get here.
int32_t QginComponentDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t component = event->component;
    switch (event->number) {
    case QG_COM_EVT_LOCATION:
    case QG_COM_EVT_PREFERRED_SIZE:
    case QG_COM_EVT_MINIMUM_SIZE:
    case QG_COM_EVT_SHOW:
    case QG_COM_EVT_PAINT:
    case QG_COM_EVT_HIDE:
    case QG_COM_EVT_RELAYOUT_SECOND:
        return 0;
    // Parameter 1 is the new state and parameter 2 the old one, the order in which SetWithEvent
    // sends them.
    case QG_COM_EVT_STATE:
        QginComponentStateChanged(component, event->param1, event->param2);
        return 0;
    // The given height or width is ignored and the plain query is sent instead. It goes through
    // the class handler again, so a class that overrides just the plain query still has its own
    // answer used.
    case QG_COM_EVT_GET_PREF_WIDTH_WITH_RESPECT_TO_HEIGHT:
        return QginComponentQuery(component, QG_COM_EVT_GET_PREF_WIDTH);
    case QG_COM_EVT_GET_PREF_HEIGHT_WITH_RESPECT_TO_WIDTH:
        return QginComponentQuery(component, QG_COM_EVT_GET_PREF_HEIGHT);
    // Turned back into an ordinary paint with the same context, so a component that is not shown
    // can still be drawn on request.
    case QG_COM_EVT_PAINT_HIDDEN:
        return QginComponentSendEvent(component, QG_COM_EVT_PAINT, event->param1);
    case QG_COM_EVT_GET_PREF_WIDTH:
        return Get(component, &QginComponent::preferredWidth);
    case QG_COM_EVT_GET_PREF_HEIGHT:
        return Get(component, &QginComponent::preferredHeight);
    case QG_COM_EVT_GET_MIN_WIDTH:
        return Get(component, &QginComponent::minimumWidth);
    case QG_COM_EVT_GET_MIN_HEIGHT:
        return Get(component, &QginComponent::minimumHeight);
    // Takes over the global direction, which sends a direction event if the value differs. The
    // answer 1 makes QginComponentRelayoutAll follow up with the second relayout event.
    case QG_COM_EVT_RELAYOUT:
        QginComponentSetDirection(component, QginGetGlobalLanguageDirection() == 1 ? 1 : 0);
        return 1;
    // Answered with 0 so that they do not fall into the default branch and cause a repaint.
    case 4:
    case 8:
    case 10:
    case 28:
        return 0;
    default:
        // Changes of what the component shows: sizes, colours, font, alignment, direction,
        // focus policy, truncate mode, direction mode and every class event
        return QginComponentRequestRepaint(component);
    }
}

int32_t QginComponentGetAppType(int32_t c) { return Get(c, &QginComponent::appType); }
int32_t QginComponentGetType(int32_t c) { return Get(c, &QginComponent::kind); }
int32_t QginComponentGetFocusPolicy(int32_t c) { return Get(c, &QginComponent::focusPolicy); }
int32_t QginComponentGetDirectionMode(int32_t c) { return Get(c, &QginComponent::directionMode); }
int32_t QginComponentIsShown(int32_t c) { return Get(c, &QginComponent::shown); }
int32_t QginComponentGetParent(int32_t c) { return Get(c, &QginComponent::parent); }
QginGUIEventSink QginComponentGetEventHook(int32_t c)
{
    // Handler words are read by name: a member pointer would lose the record's packing
    const QginComponent* object = QginComponentLock(c);
    if (!object)
        return nullptr;
    const QginGUIEventSink hook = object->eventHook;
    QginComponentUnlock(c);
    return hook;
}
int32_t QginComponentGetX(int32_t c) { return Get(c, &QginComponent::x); }
int32_t QginComponentGetY(int32_t c) { return Get(c, &QginComponent::y); }
int32_t QginComponentGetWidth(int32_t c) { return Get(c, &QginComponent::width); }
int32_t QginComponentGetHeight(int32_t c) { return Get(c, &QginComponent::height); }
uint32_t QginComponentGetForegroundColor(int32_t c) { return Get(c, &QginComponent::foreground); }
uint32_t QginComponentGetBackgroundColor(int32_t c) { return Get(c, &QginComponent::background); }
// The insets are held as unsigned 16-bit words but read as signed ones. QginComponentSetInsets
// caps them at 0x7FFF, so 32767 reads back as 32767, whereas 32768 would come out as -32768.
int32_t QginComponentGetInsetTop(int32_t c)
{
    return static_cast<int16_t>(Get(c, &QginComponent::insetTop));
}
int32_t QginComponentGetInsetLeft(int32_t c)
{
    return static_cast<int16_t>(Get(c, &QginComponent::insetLeft));
}
int32_t QginComponentGetInsetRight(int32_t c)
{
    return static_cast<int16_t>(Get(c, &QginComponent::insetRight));
}
int32_t QginComponentGetInsetBottom(int32_t c)
{
    return static_cast<int16_t>(Get(c, &QginComponent::insetBottom));
}
int32_t QginComponentGetState(int32_t c) { return Get(c, &QginComponent::state); }
int32_t QginComponentGetFont(int32_t c) { return Get(c, &QginComponent::font); }
int32_t QginComponentGetNativePeer(int32_t c) { return Get(c, &QginComponent::nativePeer); }
int32_t QginComponentIsScreenRequested(int32_t c)
{
    return Get(c, &QginComponent::screenRequested);
}
int32_t QginComponentGetAlignmentX(int32_t c) { return Get(c, &QginComponent::alignX); }
int32_t QginComponentGetDirection(int32_t c) { return Get(c, &QginComponent::direction); }
int32_t QginComponentGetTruncateMode(int32_t c) { return Get(c, &QginComponent::truncateMode); }

// The Store functions write without sending an event; their Set and Update counterparts tell the
// class handler. Unlike a size, a location may be negative.
void QginComponentStoreLocation(int32_t component, int32_t x, int32_t y)
{
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return;
    object->x = x;
    object->y = y;
    QginComponentUnlock(component);
}

void QginComponentStoreSize(int32_t component, int32_t width, int32_t height)
{
    StorePair(component, &QginComponent::width, &QginComponent::height, width, height);
}

void QginComponentStorePreferredSize(int32_t component, int32_t width, int32_t height)
{
    StorePair(
        component, &QginComponent::preferredWidth, &QginComponent::preferredHeight, width, height);
}

void QginComponentStoreMinimumSize(int32_t component, int32_t width, int32_t height)
{
    StorePair(
        component, &QginComponent::minimumWidth, &QginComponent::minimumHeight, width, height);
}

void QginComponentSetInsets(
    int32_t component, int32_t top, int32_t left, int32_t right, int32_t bottom)
{
    // All four values are checked before the first is written, so one bad inset leaves the old set
    // whole.
    for (int32_t inset : { top, left, right, bottom }) {
        if (inset < 0 || inset > 0x7FFF) {
            QginThrowError(kQginErrorArgument);
            return;
        }
    }
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return;
    object->insetTop = static_cast<uint16_t>(top);
    object->insetLeft = static_cast<uint16_t>(left);
    object->insetRight = static_cast<uint16_t>(right);
    object->insetBottom = static_cast<uint16_t>(bottom);
    QginComponentUnlock(component);
}

void QginComponentStoreFocusPolicy(int32_t component, int32_t policy)
{
    if (policy < 0 || policy > 1) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    Store(component, &QginComponent::focusPolicy, static_cast<uint8_t>(policy));
}

// Skips the state event, so nothing here grabs or releases input or asks for a repaint, as
// QginComponentSetState may through the handler.
void QginComponentStoreState(int32_t component, int32_t state)
{
    Store(component, &QginComponent::state, state);
}

void QginComponentSetNativePeer(int32_t component, int32_t peer)
{
    Store(component, &QginComponent::nativePeer, peer);
}

void QginComponentSetEventHook(int32_t component, QginGUIEventSink hook)
{
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return;
    object->eventHook = hook;
    QginComponentUnlock(component);
}

void QginComponentSetScreenRequested(int32_t component, int32_t requested)
{
    // A value that QginCheckFlag turns down is not stored.
    if (QginCheckFlag(requested))
        Store(component, &QginComponent::screenRequested, requested);
}

// Writes the child's side of the link and leaves the container's list alone.
void QginComponentSetParent(int32_t component, int32_t parent)
{
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return;
    // A component with a parent cannot be given another directly: going from A to B takes a call
    // with kQginNone first. Clearing is accepted even when there is no parent.
    if (parent != kQginNone && object->parent != kQginNone) {
        QginComponentUnlock(component);
        QginThrowError(kQginErrorState);
        return;
    }
    object->parent = parent;
    QginComponentUnlock(component);
}

// The event carries the new x and y, then the old ones. The default handler does not repaint for
// it, so a class or container that needs redrawing after a move must see to that itself.
int32_t QginComponentSetLocation(int32_t component, int32_t x, int32_t y)
{
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return 0;
    const int32_t oldX = object->x, oldY = object->y;
    if (oldX == x && oldY == y) {
        QginComponentUnlock(component);
        return 0;
    }
    object->x = x;
    object->y = y;
    const QginComEvtHandler handler = object->classHandler;
    QginComponentUnlock(component);
    return Call(handler, component, QG_COM_EVT_LOCATION, x, y, oldX, oldY);
}

int32_t QginComponentSetSize(int32_t component, int32_t width, int32_t height)
{
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return 0;
    const int32_t oldWidth = object->width, oldHeight = object->height;
    // Compared before the sign check. Otherwise the order is as in SetWithEvent: store, unlock,
    // then call the handler with new width, new height, old width, old height.
    if (oldWidth == width && oldHeight == height) {
        QginComponentUnlock(component);
        return 0;
    }
    if (width < 0 || height < 0) {
        QginComponentUnlock(component);
        QginThrowError(kQginErrorArgument);
        return 0;
    }
    object->width = width;
    object->height = height;
    const QginComEvtHandler handler = object->classHandler;
    QginComponentUnlock(component);
    return Call(handler, component, QG_COM_EVT_SIZE, width, height, oldWidth, oldHeight);
}

// The cast to a signed value keeps all 32 bits, and SetWithEvent casts back when storing, so alpha
// values of 0x80 and above survive.
int32_t QginComponentSetForegroundColor(int32_t component, uint32_t colour)
{
    return SetWithEvent(component, &QginComponent::foreground, static_cast<int32_t>(colour),
        QG_COM_EVT_FOREGROUND, 0, Any);
}

int32_t QginComponentSetBackgroundColor(int32_t component, uint32_t colour)
{
    return SetWithEvent(component, &QginComponent::background, static_cast<int32_t>(colour),
        QG_COM_EVT_BACKGROUND, 0, Any);
}

int32_t QginComponentSetState(int32_t component, int32_t state)
{
    return SetWithEvent(component, &QginComponent::state, state, QG_COM_EVT_STATE, 0, Any);
}

// Refuses -1, the value that QginFontGetDefault and QginGetDefaultFont use for no font.
int32_t QginComponentSetFont(int32_t component, int32_t font)
{
    return SetWithEvent(component, &QginComponent::font, font, QG_COM_EVT_FONT, kQginErrorHandle,
        [](int32_t value) { return value != -1; });
}

int32_t QginComponentSetAlignmentX(int32_t component, int32_t alignment)
{
    return SetWithEvent(component, &QginComponent::alignX, alignment, QG_COM_EVT_ALIGNMENT_X,
        kQginErrorHandle, [](int32_t value) { return value >= 0 && value <= 2; });
}

int32_t QginComponentSetDirection(int32_t component, int32_t direction)
{
    return SetWithEvent(component, &QginComponent::direction, direction, QG_COM_EVT_DIRECTION,
        kQginErrorArgument, [](int32_t value) { return value >= 0 && value <= 0xFF; });
}

int32_t QginComponentSetFocusPolicy(int32_t component, int32_t policy)
{
    return SetWithEvent(component, &QginComponent::focusPolicy, policy, QG_COM_EVT_FOCUS_POLICY,
        kQginErrorArgument, [](int32_t value) { return value == 0 || value == 1; });
}

int32_t QginComponentSetTruncateMode(int32_t component, int32_t mode)
{
    return SetWithEvent(component, &QginComponent::truncateMode, mode, QG_COM_EVT_TRUNCATE_MODE,
        kQginErrorArgument, [](int32_t value) { return value == 0 || value == 1; });
}

int32_t QginComponentSetDirectionMode(int32_t component, int32_t mode)
{
    return SetWithEvent(component, &QginComponent::directionMode, mode, QG_COM_EVT_DIRECTION_MODE,
        kQginErrorArgument, [](int32_t value) { return value >= 0 && value <= 2; });
}

// Goes by the size the class reports, so storing is skipped when the class already answers with
// these numbers, whatever the fields hold.
void QginComponentUpdatePreferredSize(int32_t component, int32_t width, int32_t height)
{
    UpdatePair(component, QG_COM_EVT_GET_PREF_WIDTH, QG_COM_EVT_GET_PREF_HEIGHT,
        &QginComponent::preferredWidth, &QginComponent::preferredHeight, QG_COM_EVT_PREFERRED_SIZE,
        width, height);
}

void QginComponentUpdateMinimumSize(int32_t component, int32_t width, int32_t height)
{
    UpdatePair(component, QG_COM_EVT_GET_MIN_WIDTH, QG_COM_EVT_GET_MIN_HEIGHT,
        &QginComponent::minimumWidth, &QginComponent::minimumHeight, QG_COM_EVT_MINIMUM_SIZE, width,
        height);
}

// This and the next three ask the class handler, so the answer may be computed;
// QginComponentGetWidth and QginComponentGetHeight read the stored field.
int32_t QginComponentGetPreferredWidth(int32_t c)
{
    return QginComponentQuery(c, QG_COM_EVT_GET_PREF_WIDTH);
}
int32_t QginComponentGetPreferredHeight(int32_t c)
{
    return QginComponentQuery(c, QG_COM_EVT_GET_PREF_HEIGHT);
}
int32_t QginComponentGetMinimumWidth(int32_t c)
{
    return QginComponentQuery(c, QG_COM_EVT_GET_MIN_WIDTH);
}
int32_t QginComponentGetMinimumHeight(int32_t c)
{
    return QginComponentQuery(c, QG_COM_EVT_GET_MIN_HEIGHT);
}

int32_t QginComponentGetPreferredWidthWithRespectToHeight(int32_t component, int32_t height)
{
    // A negative height is refused before any event goes out, so a class handler asked through
    // this function can count on zero or more.
    if (height < 0) {
        QginThrowError(kQginErrorArgument);
        return 0;
    }
    return QginComponentSendEvent(
        component, QG_COM_EVT_GET_PREF_WIDTH_WITH_RESPECT_TO_HEIGHT, height);
}

int32_t QginComponentGetPreferredHeightWithRespectToWidth(int32_t component, int32_t width)
{
    if (width < 0) {
        QginThrowError(kQginErrorArgument);
        return 0;
    }
    return QginComponentSendEvent(
        component, QG_COM_EVT_GET_PREF_HEIGHT_WITH_RESPECT_TO_WIDTH, width);
}

int32_t QginComponentQuery(int32_t component, int32_t event)
{
    return QginComponentSendEvent4(component, event, 0, 0, 0, 0);
}

int32_t QginComponentSendEvent(int32_t component, int32_t event, int32_t p1)
{
    return QginComponentSendEvent4(component, event, p1, 0, 0, 0);
}

int32_t QginComponentSendEvent2(int32_t component, int32_t event, int32_t p1, int32_t p2)
{
    return QginComponentSendEvent4(component, event, p1, p2, 0, 0);
}

// The single, double and query forms all end here. The handler is called after the unlock, and a
// bad handle gives 0, which callers cannot tell from a real answer of 0.
int32_t QginComponentSendEvent4(
    int32_t component, int32_t event, int32_t p1, int32_t p2, int32_t p3, int32_t p4)
{
    const QginComponent* object = QginComponentLock(component);
    if (!object)
        return 0;
    const QginComEvtHandler handler = object->classHandler;
    QginComponentUnlock(component);
    return Call(handler, component, event, p1, p2, p3, p4);
}

void QginComponentShow(int32_t component, int32_t context)
{
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return;
    if (!object->shown) {
        // Set before the handler runs, so a repaint requested while handling the show event is
        // posted. A component already shown gets no second event. Here the lock is held until the
        // handler has returned.
        object->shown = 1;
        Call(object->classHandler, component, QG_COM_EVT_SHOW, context);
    }
    QginComponentUnlock(component);
}

void QginComponentHide(int32_t component)
{
    QginComponent* object = QginComponentLock(component);
    if (!object)
        return;
    if (object->shown) {
        // Cleared before the handler runs, so repaint requests made while handling the hide event
        // are dropped.
        object->shown = 0;
        Call(object->classHandler, component, QG_COM_EVT_HIDE);
    }
    QginComponentUnlock(component);
}

// Picks the event by the shown flag. By default both lead to the same painting, but a class may
// treat the hidden case differently.
void QginComponentPaint(int32_t component, int32_t context)
{
    const int32_t event
        = QginComponentIsShown(component) ? QG_COM_EVT_PAINT : QG_COM_EVT_PAINT_HIDDEN;
    QginComponentSendEvent(component, event, context);
}

// Visits the components in creation order. The second event goes just to those that answered the
// first with 1, as the default handler does.
void QginComponentRelayoutAll()
{
    const QginCoreRecord* core = Core();
    if (!core)
        return;
    for (int32_t component = core->first; component != kQginNone;) {
        if (QginComponentQuery(component, QG_COM_EVT_RELAYOUT) == 1)
            QginComponentQuery(component, QG_COM_EVT_RELAYOUT_SECOND);
        // The link is read after the handlers have run, so components appended meanwhile are
        // visited too. The current component must still exist at this point for the walk to go on.
        component = QginComponentGetNext(component);
    }
}

// Stores the value without telling existing components; they take it over when
// QginComponentRelayoutAll runs, while new ones get it at creation. Without a core record a valid
// direction is dropped silently.
void QginSetGlobalLanguageDirection(int32_t direction)
{
    if (direction != 0 && direction != 1) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    if (QginCoreRecord* core = Core())
        core->direction = direction;
}

int32_t QginGetGlobalLanguageDirection()
{
    const QginCoreRecord* core = Core();
    return core ? core->direction : 0;
}

uint32_t QginGetPrefGlobalColor(int32_t index)
{
    // The bounds are checked first because the index also goes into the built-in table when there
    // is no record.
    if (index < 0 || index > 5) {
        QginThrowError(kQginErrorArgument);
        return 0;
    }
    const QginCoreRecord* core = Core();
    return core ? core->colours[index] : kDefaultColours[index];
}

int32_t QginGetDefaultFont()
{
    const QginCoreRecord* core = Core();
    return core ? core->defaultFont : -1;
}

// Mode 2 forces right to left and mode 1 left to right; any other mode follows the global
// direction. With mode 0 and global direction 1 the result is 1.
int32_t QginIsRightToLeft(int32_t directionMode)
{
    if (directionMode == 2)
        return 1;
    if (directionMode == 1)
        return 0;
    return QginGetGlobalLanguageDirection() == 1 ? 1 : 0;
}

int32_t QginComponentGetFirst()
{
    const QginCoreRecord* core = Core();
    return core ? core->first : kQginNone;
}

int32_t QginComponentGetLast()
{
    const QginCoreRecord* core = Core();
    return core ? core->last : kQginNone;
}

int32_t QginComponentGetNext(int32_t component) { return Get(component, &QginComponent::next); }

// Swaps one entry of a handler table and returns the old one, so the caller can chain to it or put
// it back. With a count of 12, numbers 0 to 11 are accepted. On a bad argument the table stays
// unchanged and the result is null.
QginComEvtHandler QginReplaceClassHandler(
    QginComEvtHandler* handlers, int32_t count, int32_t number, QginComEvtHandler handler)
{
    if (!handlers || number < 0 || number >= count || !handler) {
        QginThrowError(kQginErrorArgument);
        return nullptr;
    }
    const QginComEvtHandler previous = handlers[number];
    handlers[number] = handler;
    return previous;
}

// The single-slot form of QginReplaceClassHandler. A null handler is refused, so this cannot be
// used to empty a slot.
QginKeyEvtHandler QginReplaceKeyHandler(QginKeyEvtHandler* slot, QginKeyEvtHandler handler)
{
    if (!slot || !handler) {
        QginThrowError(kQginErrorArgument);
        return nullptr;
    }
    const QginKeyEvtHandler previous = *slot;
    *slot = handler;
    return previous;
}
