// The gauge's class record (handlers and four looks), its value rules, keys and painting.
#include "toolkit/QginGauge.h"

#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"

#include <algorithm>
#include <cstring>

// Keeps one class record for the gauges and carries out their value rules, keys and painting.
// QginGaugeInitialize must run before the first QginGaugeCreate, which takes its key and pointer
// handlers from the record. Setters store a field under the lock, release it and then send an
// event through Dispatch to the record's handler. The default handler does the follow-up work: it
// repaints, updates the preferred size or steps the value, and a step goes back through
// QginGaugeSetValue. Left and right keys on an active gauge use that setter too and then post a
// GUI event with the new and old values.
struct QginGaugeColour {
    int32_t source;
    uint32_t argb;
};

// Eight words: outer frame, inner frame, bar, trough.
struct QginGaugeLook {
    QginGaugeColour outer;
    QginGaugeColour inner;
    QginGaugeColour bar;
    QginGaugeColour trough;
};

// Handlers are indexed by event number, 0 to 36, and QG_GGE_EVT_IDLE is the last. Dispatch looks
// them up at each event, whereas the key and pointer handlers are handed to a component when it is
// created.
struct QginGaugeClass {
    QginComEvtHandler handlers[37];
    QginKeyEvtHandler keyHandler;
    QginKeyEvtHandler activeKeyHandler;
    QginPointerEvtHandler pointerHandler;
    QginGaugeLook looks[4]; // state 0, 1 (and others), 2, 3
};
static_assert(sizeof(QginGaugeLook) == 32);

namespace {

constexpr int32_t kTagOffset = kQginClassPartOffset;
constexpr int32_t kKeyLeft = 16;
constexpr int32_t kKeyRight = 18;

constexpr QginGaugeLook kLooks[4] = {
    { { 1, 0 }, { 1, 0xFF000000 }, { 2, 0 }, { 3, 0 } },
    { { 1, 0 }, { 1, 0xFF000000 }, { 2, 0 }, { 3, 0 } },
    { { 1, 0xFF000000 }, { 1, 0xFF000000 }, { 2, 0 }, { 3, 0 } },
    { { 1, 0xFF000000 }, { 1, 0xFF000000 }, { 2, 0 }, { 3, 0 } },
};

using Locked = QginLocked<QginGauge>;
Locked Lock(int32_t gauge) { return Locked(gauge, kTagOffset, kQginTagGauge); }

// Returns a copy, so callers work on a snapshot with no lock held and see no later change. A
// handle that fails the lock gives a value-initialised gauge, with no error from here.
QginGauge Read(int32_t gauge)
{
    const Locked object = Lock(gauge);
    return object ? *object.Get() : QginGauge {};
}

QginGaugeClass* Class() { return QginRunState().gaugeClass; }

int32_t Dispatch(QginComEvent* event)
{
    const QginGaugeClass* cls = Class();
    const int32_t n = event->number;
    // Numbers outside 0 to 36, and events that arrive while there is no class record, go straight
    // to the default handler.
    return cls && n >= 0 && n < 37 ? cls->handlers[n](event) : QginGaugeDefaultComEvtHandler(event);
}

int32_t Send(int32_t gauge, int32_t event, int32_t p1, int32_t p2)
{
    return QginClassSendEvent2(Dispatch, gauge, event, p1, p2);
}

int32_t IgnorePen(QginPointerEvent*) { return 0; }

void PreferredSize(int32_t gauge, int32_t* width, int32_t* height)
{
    const QginGauge g = Read(gauge);
    // The bar asks for one pixel per unit of the maximum, at least 70 and at most the screen
    // width. With maximum 10, insets of 2 and a screen of 70 or more, the result is 74 by 16.
    const int64_t bar = std::min<int64_t>(std::max(g.maximum, 70), QginGetScreenWidth());
    const int64_t w = int64_t(g.common.insetLeft) + g.common.insetRight + bar;
    *width = w > 0 ? static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)) : 0;
    *height = g.common.insetTop + g.common.insetBottom + 12;
}

void Step(int32_t gauge, int32_t by)
{
    const QginGauge g = Read(gauge);
    int32_t value = g.value + by;
    // Steps wrap round at both ends: with maximum 10, a step up from 10 gives 0 and a step down
    // from 0 gives 10.
    if (value > g.maximum)
        value = 0;
    else if (value < 0)
        value = g.maximum;
    QginGaugeSetValue(gauge, value);
}

void SetIncremental(int32_t gauge, int32_t incremental, int32_t event)
{
    int32_t old;
    {
        Locked object = Lock(gauge);
        if (!object)
            return;
        if (object->mode != 1) {
            // The lock is given up before the error is raised, since this path leaves the block
            // early.
            object.Unlock();
            QginThrowError(kQginErrorState);
            return;
        }
        old = object->incremental;
        object->incremental = incremental;
    }
    // Sent after the block has released the lock, because the default handler locks the gauge
    // again to step it. The event carries the new argument, then the previous one.
    Send(gauge, event, incremental, old);
}

// A look entry's colour: 1 its ARGB, 2 foreground, 3 background, 4 and 5 the resolved bar and
// trough colours.
uint32_t FrameColour(
    const QginGaugeColour& c, const QginComponent& object, uint32_t bar, uint32_t trough)
{
    switch (c.source) {
    case 2:
        return object.foreground;
    case 3:
        return object.background;
    case 4:
        return bar;
    case 5:
        return trough;
    default:
        return c.argb;
    }
}

bool Apply(int32_t context, uint32_t argb)
{
    // Zero alpha means the part is not drawn at all: the outer frame of the first two looks is {
    // 1, 0 } and is left out. Any other alpha is dropped, and only the RGB part is set.
    if ((argb >> 24) == 0)
        return false;
    QginGraphicsSetColor(context, argb & 0xFFFFFF);
    return true;
}

const QginGaugeLook& LookOf(int32_t state)
{
    const QginGaugeClass* cls = Class();
    switch (state) {
    case 0:
        return cls->looks[0];
    case 2:
        return cls->looks[2];
    case 3:
        return cls->looks[3];
    default:
        return cls->looks[1];
    }
}

void Paint(int32_t gauge, int32_t context)
{
    const QginGauge g = Read(gauge);
    const QginComponent& c = g.common;
    if (!c.enabled || c.width < 1 || c.height < 1)
        return;
    const QginGaugeLook& look = LookOf(c.state);
    // Bar and trough are resolved before the frames, whose sources 4 and 5 refer to them. A bar
    // source other than 1 or 3 falls back to the foreground, a trough source other than 1 or 2 to
    // the background.
    const uint32_t bar = look.bar.source == 1 ? look.bar.argb
        : look.bar.source == 3                ? c.background
                                              : c.foreground;
    const uint32_t trough = look.trough.source == 1 ? look.trough.argb
        : look.trough.source == 2                   ? c.foreground
                                                    : c.background;
    const uint32_t outer = FrameColour(look.outer, c, bar, trough);
    const uint32_t inner = FrameColour(look.inner, c, bar, trough);
    QginGraphicsSetStrokeStyle(context, 0);
    if (Apply(context, outer)) {
        const QmRect r { c.x, c.y, c.width - 1, c.height - 1 };
        QginGraphicsDrawRect(context, &r);
    }
    // Below 3 pixels the inner frame's width or height, size less 3, would be negative. At width
    // 20 the outer rectangle reaches x + 19 and the inner one x + 18.
    if (c.width < 3 || c.height < 3)
        return;
    if (Apply(context, inner)) {
        const QmRect r { c.x + 1, c.y + 1, c.width - 3, c.height - 3 };
        QginGraphicsDrawRect(context, &r);
    }
    QmRect client {};
    QginComponentGetClientRect(&c, &client);
    // The trough covers the whole client area and the bar is painted over it, so this order
    // matters.
    if (Apply(context, trough))
        QginGraphicsFillRect(context, &client);
    if (client.width <= 0 || client.height <= 0 || !Apply(context, bar))
        return;
    const int32_t length = QginGaugeBarLength(client.width, g.value, g.maximum);
    QmRect saved {};
    // The clip is saved, narrowed to the client area for the fill and put back at the end. The
    // early returns all come before it is changed.
    QginGraphicsGetClip(context, &saved);
    QginGraphicsClipRect(context, &client);
    int32_t x = client.x;
    // Under language direction 1 the bar grows from the right: client x 2, width 100 and length 30
    // start it at 72.
    if (QginGetGlobalLanguageDirection() == 1)
        x += client.width - length;
    const QmRect fill { x, client.y, length, client.height };
    QginGraphicsFillRect(context, &fill);
    QginGraphicsSetClip(context, &saved);
}

} // namespace

int32_t QginGaugeBarLength(int32_t width, int32_t value, int32_t maximum)
{
    // Also keeps the division below from meeting a zero maximum.
    if (maximum <= 0 || width <= 0)
        return 0;
    int64_t length = int64_t(width) * value / maximum;
    // A value above 0 shows at least one pixel: width 100, value 1 and maximum 1000 give 0, raised
    // to 1.
    if (value > 0 && length < 1)
        length = 1;
    // A bar short of its maximum never looks full. At width 1, value 1 and maximum 10, the length
    // raised to 1 goes back to 0. A value above the maximum is cut to the width.
    if (length >= width)
        length = value < maximum ? width - 1 : width;
    return static_cast<int32_t>(length);
}

int32_t QginGaugeInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginGaugeClass*>(QginPlatformAlloc(sizeof(QginGaugeClass)));
    if (!cls)
        return -1;
    // Each slot starts with a handler, so Dispatch can call through the table before any is
    // replaced.
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginGaugeDefaultComEvtHandler;
    cls->keyHandler = QginComponentDefaultKeyEvtHandler;
    cls->activeKeyHandler = QginGaugeActiveKeyEvtHandler;
    cls->pointerHandler = IgnorePen;
    std::memcpy(cls->looks, kLooks, sizeof kLooks);
    // Published only once it is filled in.
    QginRunState().gaugeClass = cls;
    return 0;
}

int32_t QginGaugeFinalize()
{
    if (QginGaugeClass* cls = Class()) {
        // Cleared before the memory is freed, so a later Dispatch finds no record and uses the
        // default handler.
        QginRunState().gaugeClass = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

int32_t QginGaugeCreate(int32_t appType)
{
    const QginGaugeClass* cls = Class();
    if (!cls) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t gauge = QginHandleAlloc(sizeof(QginGauge));
    if (gauge == -1)
        return -1;
    {
        // Locked by handle alone, because the tag that Lock checks is not written yet.
        QginLocked<QginGauge> object(gauge);
        QginComponentInit(gauge, &object->common, Dispatch, cls->keyHandler, cls->activeKeyHandler,
            cls->pointerHandler, appType, 9);
        object->tag = kQginTagGauge;
        object->mode = 0;
        object->value = 0;
        // Starts at 1 because the maximum must stay above 0.
        object->maximum = 1;
        object->incremental = 0;
    }
    // The insets have to be set before PreferredSize, which adds them to the bar.
    QginComponentSetInsets(gauge, 2, 2, 2, 2);
    QginComponentStoreMinimumSize(gauge, 4 + 12, 4 + 12);
    int32_t width = 0, height = 0;
    PreferredSize(gauge, &width, &height);
    QginComponentStorePreferredSize(gauge, width, height);
    QginClassSendEvent(Dispatch, gauge, QG_GGE_EVT_CREATED, appType);
    QginComponentUpdateMinimumSize(gauge, 16, 16);
    QginComponentUpdatePreferredSize(gauge, width, height);
    return gauge;
}

void QginGaugeDelete(int32_t gauge)
{
    if (!QginHandleHasTag(gauge, kTagOffset, kQginTagGauge)) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    // Sent while the gauge still has its tag and fields, so a handler can still use it.
    QginClassNotify(Dispatch, gauge, QG_GGE_EVT_DELETING);
    {
        Locked object = Lock(gauge);
        QginComponentDetach(gauge, &object->common);
    }
    {
        Locked object = Lock(gauge);
        // Cleared after the last tagged lock and before the release, so the handle no longer
        // passes as a gauge.
        object->tag = 0;
        QginComponentRelease(&object->common);
    }
    QginHandleFree(gauge);
}

void QginGaugeSetMode(int32_t gauge, int32_t mode)
{
    if (mode != 0 && mode != 1) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    int32_t old;
    {
        Locked object = Lock(gauge);
        if (!object)
            return;
        old = object->mode;
        object->mode = mode;
    }
    // An unchanged mode sends nothing. For mode 1 the default handler goes on to change the
    // maximum.
    if (old != mode)
        Send(gauge, QG_GGE_EVT_MODE, mode, old);
}

int32_t QginGaugeGetMode(int32_t gauge)
{
    return QginObjectGetWord(gauge, kTagOffset, kQginTagGauge, offsetof(QginGauge, mode));
}

void QginGaugeSetValue(int32_t gauge, int32_t value)
{
    if (value < 0) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    int32_t old;
    {
        Locked object = Lock(gauge);
        if (!object)
            return;
        // A value that is too large is cut to the maximum, while a negative one is an error: with
        // maximum 10, 15 is stored as 10.
        value = std::min(value, object->maximum);
        old = object->value;
        object->value = value;
    }
    // Storing the same value again sends no event and so asks for no repaint.
    if (old != value)
        Send(gauge, QG_GGE_EVT_VALUE, value, old);
}

int32_t QginGaugeGetValue(int32_t gauge)
{
    return QginObjectGetWord(gauge, kTagOffset, kQginTagGauge, offsetof(QginGauge, value));
}

void QginGaugeSetMaxValue(int32_t gauge, int32_t maximum)
{
    if (maximum <= 0) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    int32_t old, value;
    {
        Locked object = Lock(gauge);
        if (!object)
            return;
        old = object->maximum;
        value = object->value;
        object->maximum = maximum;
    }
    if (old == maximum)
        return;
    Send(gauge, QG_GGE_EVT_MAXIMUM, maximum, old);
    // The value is lowered after the maximum's event, so handlers of that event may still see it
    // above the new maximum. Going from 100 to 50 with value 80 sends the maximum event, then a
    // value event for 50.
    if (value > maximum)
        QginGaugeSetValue(gauge, maximum);
}

int32_t QginGaugeGetMaxValue(int32_t gauge)
{
    return QginObjectGetWord(gauge, kTagOffset, kQginTagGauge, offsetof(QginGauge, maximum));
}

void QginGaugeIncrement(int32_t gauge, int32_t incremental)
{
    // Only stores the argument and sends the event. The default handler does the step, always by
    // 1, whatever the argument.
    SetIncremental(gauge, incremental, QG_GGE_EVT_INCREMENT);
}

void QginGaugeDecrement(int32_t gauge, int32_t incremental)
{
    SetIncremental(gauge, incremental, QG_GGE_EVT_DECREMENT);
}

void QginGaugeIdle(int32_t gauge, int32_t incremental)
{
    SetIncremental(gauge, incremental, QG_GGE_EVT_IDLE);
}

int32_t QginGaugeDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t gauge = event->component;
    switch (event->number) {
    case QG_COM_EVT_PAINT:
        Paint(gauge, event->param1);
        return 0;
    case QG_GGE_EVT_MODE:
        // Lowering the maximum can lower the value too: maximum 100 and value 40 both end at 10. A
        // return to mode 0 does not bring the old maximum back.
        if (event->param1 == 1 && QginGaugeGetMaxValue(gauge) != kQginGaugeIndefiniteMaximum)
            QginGaugeSetMaxValue(gauge, kQginGaugeIndefiniteMaximum);
        return 0;
    case QG_GGE_EVT_VALUE:
        return QginComponentRequestRepaint(gauge);
    case QG_GGE_EVT_MAXIMUM: {
        // The preferred width depends on the maximum, so it is worked out again before the
        // repaint.
        int32_t width = 0, height = 0;
        PreferredSize(gauge, &width, &height);
        QginComponentUpdatePreferredSize(gauge, width, height);
        return QginComponentRequestRepaint(gauge);
    }
    case QG_GGE_EVT_INCREMENT:
        // No repaint is asked for here, since a changed value sends its own event, which does
        // that.
        Step(gauge, 1);
        return 0;
    case QG_GGE_EVT_DECREMENT:
        Step(gauge, -1);
        return 0;
    case QG_GGE_EVT_CREATED:
    case QG_GGE_EVT_DELETING:
    case QG_GGE_EVT_IDLE:
        return 0;
    default:
        return QginComponentDefaultComEvtHandler(event);
    }
}

int32_t QginGaugeActiveKeyEvtHandler(QginKeyEvent* event)
{
    const int32_t key = event->keyIndex;
    // Other keys and event types keep the common behaviour, such as select leaving the active
    // state.
    if ((event->type != 2 && event->type != 3) || (key != kKeyLeft && key != kKeyRight))
        return QginComponentDefaultActiveKeyEvtHandler(event);
    const int32_t gauge = event->component;
    int32_t by = key == kKeyLeft ? -1 : 1;
    if (QginGetGlobalLanguageDirection() == 1)
        by = -by;
    const QginGauge g = Read(gauge);
    const int32_t value = g.value + by;
    // Keys stop at the ends where Step wraps, and the key still counts as used.
    if (value < 0 || value > g.maximum)
        return 1;
    QginGaugeSetValue(gauge, value);
    // Posted for key changes only; a direct call of QginGaugeSetValue does not post it.
    QginGUIEventPostId2(gauge, QG_GUI_EVT_VALUE_CHANGED, value, g.value);
    return 1;
}

QginComEvtHandler QginGaugeSetEventHandler(int32_t number, QginComEvtHandler handler)
{
    auto* cls = QginRunState().gaugeClass;
    // Replaces the handler in the shared record, so gauges that already exist are affected as
    // well.
    return QginReplaceClassHandler(cls ? cls->handlers : nullptr, 37, number, handler);
}
