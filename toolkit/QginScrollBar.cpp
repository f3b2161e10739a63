// The scroll bar's class record, value rules, owner scrolling, thumb geometry and painting.
#include "toolkit/QginScrollBar.h"

#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginLook.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"

#include <algorithm>

// Keeps a page size, a maximum and a value for each bar, turns them into a thumb rectangle and
// paints it. Setters store under a lock and then send an event through Dispatch, which marks the
// thumb stale before the class handler runs; the next paint computes it again. Storing a value
// also scrolls the owner through a table indexed by application type. The handlers and look
// colours are shared by all bars, so QginScrollBarInitialize must run before a bar is created.
struct QginScrollBarClass {
    QginComEvtHandler handlers[kQginScrollBarHandlers];
    QginLookEntry track;
    QginLookEntry highlight;
    QginLookEntry shadow;
};

namespace {

constexpr int32_t kTagOffset = kQginClassPartOffset;
// The range spans 22 types, 278 - 257 + 1, the length of ownerScroll in the run state; the three
// must change together.
constexpr int32_t kFirstAppType = 257;
constexpr int32_t kLastAppType = 278;

using Locked = QginLocked<QginScrollBar>;
Locked Lock(int32_t bar) { return Locked(bar, kTagOffset, kQginTagScrollBar); }

// Returns a copy and lets go of the lock, so the caller can draw or call out without holding the
// bar.
QginScrollBar Read(int32_t bar)
{
    const Locked object = Lock(bar);
    return object ? *object.Get() : QginScrollBar {};
}

QginScrollBarClass* Class() { return QginRunState().scrollBarClass; }

int32_t Dispatch(QginComEvent* event)
{
    const int32_t n = event->number;
    // Each of these changes the client area or the thumb's proportions. Marking happens here and
    // not in the default handler, so it also holds when the port has replaced the handler for the
    // number.
    if (n == QG_COM_EVT_LOCATION || n == QG_COM_EVT_SIZE || n == QG_SCBR_EVT_PAGE_SIZE
        || n == QG_SCBR_EVT_MAXIMUM || n == QG_SCBR_EVT_VALUE) {
        Locked object = Lock(event->component);
        if (object)
            object->geometryDirty = 1;
    }
    const QginScrollBarClass* cls = Class();
    return cls && n >= 0 && n < kQginScrollBarHandlers ? cls->handlers[n](event)
                                                       : QginScrollBarDefaultComEvtHandler(event);
}

int32_t NoKeys(QginKeyEvent*) { return 0; }
int32_t NoPen(QginPointerEvent*) { return 0; }

// One pixel more than the maximum, at least 7 and at most the screen height: maximum 0 gives 7 and
// maximum 20 gives 21 on a taller screen. The sum is made in 64 bits because the largest maximum
// plus 1 would overflow.
int32_t PreferredHeight(int32_t maximum)
{
    const int64_t h = std::max<int64_t>(7, int64_t(maximum) + 1);
    return static_cast<int32_t>(std::min<int64_t>(h, QginGetScreenHeight()));
}

// A colour with alpha 0 means the part is not drawn: the result is false and the caller skips it.
// Any other alpha draws with the plain RGB value.
bool Apply(int32_t context, uint32_t argb)
{
    if ((argb >> 24) == 0)
        return false;
    QginGraphicsSetColor(context, argb & 0xFFFFFF);
    return true;
}

void Paint(int32_t bar, int32_t context)
{
    QginScrollBar b = Read(bar);
    const QginComponent& c = b.common;
    if (!c.shown || c.width < 1 || c.height < 1)
        return;
    // The new thumb goes into the local copy for this paint and into the object for later ones, so
    // a repaint with nothing changed skips the geometry.
    if (b.geometryDirty) {
        QmRect client {};
        QginComponentGetClientRect(&c, &client);
        b.thumb = QginScrollBarThumb(client, b.pageSize, b.maximum, b.value);
        Locked object = Lock(bar);
        object->thumb = b.thumb;
        object->geometryDirty = 0;
    }
    const QginScrollBarClass* cls = Class();
    QginGraphicsSetStrokeStyle(context, 0);
    if (Apply(context, QginLookColor(&cls->track, &c))) {
        const QmRect bounds { c.x, c.y, c.width, c.height };
        QginGraphicsFillRect(context, &bounds);
    }
    // The track shows as a one-pixel frame around the background, so a bar of 2 pixels or less
    // either way has no inside left.
    if (c.width <= 2 || c.height <= 2)
        return;
    if (Apply(context, c.background)) {
        const QmRect inner { c.x + 1, c.y + 1, c.width - 2, c.height - 2 };
        QginGraphicsFillRect(context, &inner);
    }
    const QmRect& t = b.thumb;
    // When the page covers the whole maximum there is nothing to scroll and the bar stays without
    // a thumb.
    if (b.pageSize >= b.maximum || t.width < 1 || t.height < 1)
        return;
    // The light edges stop one pixel short of the right column and bottom row, which belong to the
    // shadow. A thumb 5 wide and 10 high at (1, 1) gets its top line from x 1 to 4, and the shadow
    // takes column 5 and row 10.
    if (t.width > 1 && t.height > 1 && Apply(context, QginLookColor(&cls->highlight, &c))) {
        QginGraphicsDrawLine(context, t.x, t.y, t.x + t.width - 2, t.y);
        QginGraphicsDrawLine(context, t.x, t.y, t.x, t.y + t.height - 2);
    }
    if (Apply(context, QginLookColor(&cls->shadow, &c))) {
        const int32_t right = t.x + t.width - 1, bottom = t.y + t.height - 1;
        QginGraphicsDrawLine(context, t.x, bottom, right, bottom);
        QginGraphicsDrawLine(context, right, t.y, right, bottom);
    }
    if (t.width >= 3 && t.height >= 3 && Apply(context, c.foreground)) {
        const QmRect face { t.x + 1, t.y + 1, t.width - 2, t.height - 2 };
        QginGraphicsFillRect(context, &face);
    }
}

// Stores a page size or maximum: error 3 when negative, event with (new, old) on a change.
void SetField(int32_t bar, int32_t QginScrollBar::*field, int32_t value, int32_t event)
{
    int32_t old;
    {
        Locked object = Lock(bar);
        if (!object)
            return;
        old = object.Get()->*field;
        if (old == value)
            return;
        if (value < 0) {
            object.Unlock();
            QginThrowError(kQginErrorArgument);
            return;
        }
        object.Get()->*field = value;
    }
    // Sent after the lock's scope has ended, because Dispatch locks the same bar to mark its
    // geometry.
    QginClassSendEvent2(Dispatch, bar, event, value, old);
}

} // namespace

// Height is the page's share of the maximum, and the offset is the value's share of the free
// track. With a track of 100, page 10, maximum 100 and value 45, the thumb is 10 high, 90 pixels
// are free and the offset is 45 * 90 / 90 = 45.
QmRect QginScrollBarThumb(const QmRect& r, int32_t pageSize, int32_t maximum, int32_t value)
{
    const int64_t d = int64_t(maximum) - pageSize;
    if (r.width < 1 || r.height < 1 || maximum <= 0 || d <= 0)
        return r;
    const int64_t f = r.height;
    int64_t g = int64_t(pageSize) * f / maximum;
    // A tiny share is raised to 2 pixels so the thumb stays visible: page 1 of 1000 on a track of
    // 100 divides to 0.
    g = g >= f ? f : std::max<int64_t>(g, 2);
    const int64_t free = f - g;
    int64_t s = int64_t(value) * free / d;
    if (s > 0 && value < d && s >= free)
        s = free - 1;
    // A list that has moved at all shows a gap above the thumb, even where the division rounds to
    // 0.
    if (s <= 0 && value > 0)
        s = 1;
    // The value can lie above d, because SetField changes the page size or maximum without
    // touching it. Value 200 in the example above would give offset 200 and is held at 90.
    s = std::clamp<int64_t>(s, 0, free);
    return { r.x, r.y + static_cast<int32_t>(s), r.width, static_cast<int32_t>(g) };
}

void QginScrollBarRegisterOwner(int32_t firstAppType, int32_t lastAppType, QginScrollOwner scroll)
{
    // The whole range is checked before the first write, so a refused call leaves the table as it
    // was.
    if (firstAppType < kFirstAppType || lastAppType > kLastAppType || firstAppType > lastAppType) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    for (int32_t type = firstAppType; type <= lastAppType; ++type)
        QginRunState().ownerScroll[type - kFirstAppType] = scroll;
}

int32_t QginScrollBarInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginScrollBarClass*>(QginPlatformAlloc(sizeof(QginScrollBarClass)));
    if (!cls)
        return -1;
    // Filling every entry lets Dispatch call through the table without testing for null.
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginScrollBarDefaultComEvtHandler;
    cls->track = { 1, 0xFFC0C0C0 };
    cls->highlight = { 1, 0xFFFFFFFF };
    cls->shadow = { 1, 0xFF000000 };
    QginRunState().scrollBarClass = cls;
    return 0;
}

int32_t QginScrollBarFinalize()
{
    if (QginScrollBarClass* cls = Class()) {
        // The pointer is cleared before the memory goes, so Class() never returns a freed record,
        // and a second call finds nothing to free.
        QginRunState().scrollBarClass = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

int32_t QginScrollBarCreate(int32_t appType)
{
    if (!Class()) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t bar = QginHandleAlloc(sizeof(QginScrollBar));
    if (bar == -1)
        return -1;
    {
        // Locked without the tag check that Lock() makes, since the tag is only written further
        // down.
        QginLocked<QginScrollBar> object(bar);
        *object.Get() = QginScrollBar {};
        QginComponentInit(bar, &object->common, Dispatch, QginComponentDefaultKeyEvtHandler, NoKeys,
            NoPen, appType, kQginScrollBarKind);
        // Set after QginComponentInit so that the bar's own colours stand. Paint uses the
        // foreground for the thumb's face and the background for the groove behind it.
        object->common.foreground = 0xFFC0C0C0;
        object->common.background = 0xFF808080;
        object->tag = kQginTagScrollBar;
        object->orientation = 0;
        object->geometryDirty = 1;
    }
    QginComponentSetInsets(bar, 1, 1, 1, 1);
    const int32_t height = PreferredHeight(0);
    // The sizes are stored ahead of the created event, so a handler of that event, which may be
    // the port's, already finds them in place.
    QginComponentStoreMinimumSize(bar, 7, 3);
    QginComponentStorePreferredSize(bar, 7, height);
    QginClassSendEvent(Dispatch, bar, QG_SCBR_EVT_CREATED, appType);
    QginComponentUpdateMinimumSize(bar, 7, 3);
    QginComponentUpdatePreferredSize(bar, 7, height);
    return bar;
}

void QginScrollBarDelete(int32_t bar)
{
    if (!QginHandleHasTag(bar, kTagOffset, kQginTagScrollBar)) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    // Handlers hear of the deletion while the bar is still whole and attached. Only then is it
    // detached, its tag cleared so that tag checks refuse the handle, and the block freed.
    QginClassNotify(Dispatch, bar, QG_SCBR_EVT_DELETING);
    {
        Locked object = Lock(bar);
        QginComponentDetach(bar, &object->common);
    }
    {
        Locked object = Lock(bar);
        object->tag = 0;
        QginComponentRelease(&object->common);
    }
    QginHandleFree(bar);
}

void QginScrollBarSetPageSize(int32_t bar, int32_t size)
{
    SetField(bar, &QginScrollBar::pageSize, size, QG_SCBR_EVT_PAGE_SIZE);
}

int32_t QginScrollBarGetPageSize(int32_t bar)
{
    return QginObjectGetWord(bar, kTagOffset, kQginTagScrollBar, offsetof(QginScrollBar, pageSize));
}

void QginScrollBarSetMaxValue(int32_t bar, int32_t maximum)
{
    SetField(bar, &QginScrollBar::maximum, maximum, QG_SCBR_EVT_MAXIMUM);
}

int32_t QginScrollBarGetMaxValue(int32_t bar)
{
    return QginObjectGetWord(bar, kTagOffset, kQginTagScrollBar, offsetof(QginScrollBar, maximum));
}

// The value is stored, and the owner scrolled, before the event goes out, so a handler of the
// event sees the new position.
void QginScrollBarSetValue(int32_t bar, int32_t value)
{
    const int32_t old = QginScrollBarGetValue(bar);
    if (old == value)
        return;
    QginScrollBarStoreValue(bar, value);
    QginClassSendEvent2(Dispatch, bar, QG_SCBR_EVT_VALUE, value, old);
}

int32_t QginScrollBarGetValue(int32_t bar)
{
    return QginObjectGetWord(bar, kTagOffset, kQginTagScrollBar, offsetof(QginScrollBar, value));
}

// The port's link calls this directly. It sends no event and asks for no repaint, which is left to
// the caller.
void QginScrollBarStoreValue(int32_t bar, int32_t value)
{
    if (value < 0) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    int32_t owner, appType;
    {
        Locked object = Lock(bar);
        if (!object)
            return;
        // Never below 0: a page larger than the maximum leaves nothing to scroll
        const int64_t top = std::max<int64_t>(0, int64_t(object->maximum) - object->pageSize);
        // With maximum 20 and page size 8 the top is 12, so a request for 15 stores 12.
        value = static_cast<int32_t>(std::min<int64_t>(value, top));
        // Compared after limiting, so a request past the end while already at the end does not
        // scroll the owner again. An owner that stores the same position back also stops here.
        if (object->value == value)
            return;
        object->value = value;
        // Marked by hand, since without an event Dispatch does not get to do it.
        object->geometryDirty = 1;
        // Copied out under the lock, so the owner's scroller runs with the bar unlocked and may
        // call back into it.
        owner = object->common.parent;
        appType = object->common.appType;
    }
    // A bar with no owner just keeps its value. The type check also guards the table index below.
    if (owner == kQginNone || appType < kFirstAppType || appType > kLastAppType)
        return;
    if (QginScrollOwner scroll = QginRunState().ownerScroll[appType - kFirstAppType])
        scroll(owner, value);
}

QginComEvtHandler QginScrollBarSetComEvtHandler(int32_t number, QginComEvtHandler handler)
{
    auto* cls = Class();
    return QginReplaceClassHandler(
        cls ? cls->handlers : nullptr, kQginScrollBarHandlers, number, handler);
}

int32_t QginScrollBarDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t bar = event->component;
    switch (event->number) {
    case QG_COM_EVT_PAINT:
        Paint(bar, event->param1);
        return 0;
    case QG_SCBR_EVT_MAXIMUM:
        // A larger maximum asks for a taller bar. A port handler that takes this event must pass
        // it to the default to keep that.
        QginComponentUpdatePreferredSize(bar, 7, PreferredHeight(QginScrollBarGetMaxValue(bar)));
        return QginComponentRequestRepaint(bar);
    case QG_SCBR_EVT_PAGE_SIZE:
    case QG_SCBR_EVT_VALUE:
        return QginComponentRequestRepaint(bar);
    // These two end here and are not handed on to the component's default handler.
    case QG_SCBR_EVT_CREATED:
    case QG_SCBR_EVT_DELETING:
        return 0;
    default:
        return QginComponentDefaultComEvtHandler(event);
    }
}
