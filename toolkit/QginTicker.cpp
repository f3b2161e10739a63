// The ticker's class record (handlers, frame colour), its steps and painting.
#include "toolkit/QginTicker.h"

#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"
#include "toolkit/QginText.h"

// Scrolls a single line of text through the client area of a component. An update event moves the
// text by half the font height and wraps it round at the end; a changed offset is sent as an event
// of its own, whose default handling asks for a repaint, and the paint event then draws the text
// at that offset. Events pass through one handler table shared by all tickers and held in the run
// state, so a replaced handler can take over any of these steps. The class must be initialized
// before a ticker is created.
struct QginTickerClass {
    QginComEvtHandler handlers[35];
    int32_t frameSource; // 1 the ARGB, 2 foreground, 3 background
    uint32_t frame;
};

namespace {

constexpr int32_t kTagOffset = kQginClassPartOffset;

using Locked = QginLocked<QginTicker>;
Locked Lock(int32_t ticker) { return Locked(ticker, kTagOffset, kQginTagTicker); }

QginTicker Read(int32_t ticker)
{
    const Locked object = Lock(ticker);
    return object ? *object.Get() : QginTicker {};
}

QginTickerClass* Class() { return QginRunState().tickerClass; }

// Event numbers index the table directly. A number outside it, or an event arriving while there is
// no class record, goes to the default handler instead.
int32_t Dispatch(QginComEvent* event)
{
    const QginTickerClass* cls = Class();
    const int32_t n = event->number;
    return cls && n >= 0 && n < 35 ? cls->handlers[n](event)
                                   : QginTickerDefaultComEvtHandler(event);
}

int32_t Ignore(QginKeyEvent*) { return 0; }
int32_t IgnorePen(QginPointerEvent*) { return 0; }

// Minimum and preferred size are the same: the whole text on one line plus the insets. A text 60
// wide in a font 16 high with insets of 2 gives 64 by 20.
void Sizes(int32_t ticker, bool announce)
{
    const QginTicker t = Read(ticker);
    const QginComponent& c = t.common;
    const int32_t width = QginStringWidth(c.font, t.text) + c.insetLeft + c.insetRight;
    const int32_t height = QginFontGetHeight(c.font) + c.insetTop + c.insetBottom;
    if (!announce) {
        QginComponentStoreMinimumSize(ticker, width, height);
        QginComponentStorePreferredSize(ticker, width, height);
        return;
    }
    QginComponentUpdateMinimumSize(ticker, width, height);
    QginComponentUpdatePreferredSize(ticker, width, height);
}

void SetOffset(int32_t ticker, int32_t offset)
{
    int32_t old;
    {
        Locked object = Lock(ticker);
        if (!object)
            return;
        old = object->offset;
        object->offset = offset;
    }
    if (old != offset)
        QginClassSendEvent2(Dispatch, ticker, QG_TKR_EVT_OFFSET, offset, old);
}

// Left to right, the text starts at the client's left edge; right to left, it starts just outside
// that edge and moves in. The repaint is asked for here as well, since an unchanged offset sends
// no event although text or font are new.
void Restart(int32_t ticker)
{
    const QginTicker t = Read(ticker);
    SetOffset(ticker, t.rightToLeft ? -QginStringWidth(t.common.font, t.text) : 0);
    Sizes(ticker, true);
    QginComponentRequestRepaint(ticker);
}

// With font height 16 the step is 8. For a text 60 wide in a client 100 wide, moving left goes
// from -56 to -64, which is past -60, so the text reappears at 100. Moving right goes from 96 to
// 104, past 100, and starts again at -60.
void StepOnce(int32_t ticker)
{
    const QginTicker t = Read(ticker);
    const QginComponent& c = t.common;
    const int32_t half = QginFontGetHeight(c.font) / 2;
    const int64_t textWidth = QginStringWidth(c.font, t.text);
    const int64_t client = int64_t(c.width) - c.insetLeft - c.insetRight;
    int64_t offset = t.offset;
    if (!t.rightToLeft) {
        offset -= half;
        if (offset < -textWidth)
            offset = client;
    } else {
        offset += half;
        if (offset > client)
            offset = -textWidth;
    }
    SetOffset(ticker, static_cast<int32_t>(offset));
}

// Alpha 0 means do not draw: the context keeps its colour and the caller skips the shape. Any
// other alpha is stripped and the colour is set as plain RGB.
bool Apply(int32_t context, uint32_t argb)
{
    if ((argb >> 24) == 0)
        return false;
    QginGraphicsSetColor(context, argb & 0xFFFFFF);
    return true;
}

void Paint(int32_t ticker, int32_t context)
{
    const QginTicker t = Read(ticker);
    const QginComponent& c = t.common;
    // A ticker that is not enabled draws nothing at all, not even its frame.
    if (!c.enabled || c.width < 1 || c.height < 1)
        return;
    const QginTickerClass* cls = Class();
    const uint32_t frame = cls->frameSource == 2 ? c.foreground
        : cls->frameSource == 3                  ? c.background
                                                 : cls->frame;
    QginGraphicsSetStrokeStyle(context, 0);
    if (Apply(context, frame)) {
        const QmRect r { c.x, c.y, c.width - 1, c.height - 1 };
        QginGraphicsDrawRect(context, &r);
    }
    // Up to 2 pixels in either direction the frame leaves no room inside. The background below is
    // inset by one pixel on each side so that it does not cover the frame.
    if (c.width <= 2 || c.height <= 2)
        return;
    if (Apply(context, c.background)) {
        const QmRect r { c.x + 1, c.y + 1, c.width - 2, c.height - 2 };
        QginGraphicsFillRect(context, &r);
    }
    QmRect client {};
    QginComponentGetClientRect(&c, &client);
    if (t.text == kQginNone || client.width <= 0 || client.height <= 0
        || !Apply(context, c.foreground))
        return;
    // The text is usually partly outside the client, so the clip is narrowed to keep it off the
    // insets and the frame, and put back afterwards for whoever paints next.
    QmRect saved {};
    QginGraphicsGetClip(context, &saved);
    QginGraphicsClipRect(context, &client);
    QginGraphicsSetFont(context, c.font);
    int32_t x = 0, y = 0;
    // Only the vertical position is taken from the alignment; horizontally the scroll offset
    // places the text.
    QginComponentAlignContent(&c, &client, client.width, QginFontGetHeight(c.font), &x, &y);
    QginGraphicsDrawString(context, t.text, client.x + t.offset, y);
    QginGraphicsSetClip(context, &saved);
}

} // namespace

int32_t QginTickerInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginTickerClass*>(QginPlatformAlloc(sizeof(QginTickerClass)));
    if (!cls)
        return -1;
    // Every entry gets a handler, so Dispatch can call through the table without testing for null.
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginTickerDefaultComEvtHandler;
    cls->frameSource = 1;
    cls->frame = 0xFF000000;
    QginRunState().tickerClass = cls;
    return 0;
}

int32_t QginTickerFinalize()
{
    if (QginTickerClass* cls = Class()) {
        // Cleared before the record is freed, so Dispatch falls back to the default handler,
        // Create refuses, and a second call finds nothing to free.
        QginRunState().tickerClass = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

int32_t QginTickerCreate(int32_t appType)
{
    if (!Class()) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t ticker = QginHandleAlloc(sizeof(QginTicker));
    if (ticker == -1)
        return -1;
    {
        QginLocked<QginTicker> object(ticker);
        QginComponentInitDefault(ticker, &object->common, Dispatch, Ignore, IgnorePen, appType, 4);
        object->tag = kQginTagTicker;
        object->text = kQginNone;
        object->offset = 0;
        object->rightToLeft = QginIsRightToLeft(object->common.directionMode);
    }
    QginComponentSetInsets(ticker, 2, 2, 2, 2);
    // Sizes are stored before the created event, so its handler already finds them, and worked out
    // again after it, because that handler may have changed the font or the insets.
    Sizes(ticker, false);
    QginClassSendEvent(Dispatch, ticker, QG_TKR_EVT_CREATED, appType);
    Sizes(ticker, true);
    QginComponentSetState(ticker, 0);
    return ticker;
}

void QginTickerDelete(int32_t ticker)
{
    if (!QginHandleHasTag(ticker, kTagOffset, kQginTagTicker)) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    // The deleting event goes out first, while text and tag are still in place for its handler.
    QginClassNotify(Dispatch, ticker, QG_TKR_EVT_DELETING);
    {
        Locked object = Lock(ticker);
        QginComponentDetach(ticker, &object->common);
    }
    const int32_t text = Read(ticker).text;
    if (text != kQginNone)
        QginStringDelete(text);
    {
        Locked object = Lock(ticker);
        object->text = kQginNone;
        // With the tag gone, the handle no longer passes as a ticker during the rest of the
        // teardown.
        object->tag = 0;
        QginComponentRelease(&object->common);
    }
    QginHandleFree(ticker);
}

int32_t QginTickerSetText(int32_t ticker, const char16_t* characters, int32_t length)
{
    if (!QginHandleHasTag(ticker, kTagOffset, kQginTagTicker)) {
        QginThrowError(kQginErrorHandle);
        return -1;
    }
    // The new string is made first, so a failure leaves the old text showing. The old string is
    // deleted only after the event, when the ticker already refers to the new one.
    const int32_t text = QginStringCreate(characters, length);
    if (text == -1)
        return -1;
    int32_t old;
    {
        Locked object = Lock(ticker);
        old = object->text;
        object->text = text;
    }
    QginClassSendEvent(Dispatch, ticker, QG_TKR_EVT_TEXT, text);
    if (old != kQginNone)
        QginStringDelete(old);
    return 0;
}

// One call is one step with the default handler, so the caller sets the pace of the scrolling.
void QginTickerUpdate(int32_t ticker)
{
    if (!QginHandleHasTag(ticker, kTagOffset, kQginTagTicker)) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    QginClassNotify(Dispatch, ticker, QG_TKR_EVT_UPDATE);
}

int32_t QginTickerGetOffset(int32_t ticker)
{
    return QginObjectGetWord(ticker, kTagOffset, kQginTagTicker, offsetof(QginTicker, offset));
}

int32_t QginTickerDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t ticker = event->component;
    switch (event->number) {
    case QG_COM_EVT_FONT:
    case QG_TKR_EVT_TEXT:
        Restart(ticker);
        return 0;
    case QG_COM_EVT_PAINT:
        Paint(ticker, event->param1);
        return 0;
    // The direction may have changed with the layout. The flag is stored before the event is sent,
    // and the offset is kept, so the text turns round where it stands at the next step.
    case QG_COM_EVT_RELAYOUT: {
        int32_t old, now;
        {
            Locked object = Lock(ticker);
            old = object->rightToLeft;
            now = QginIsRightToLeft(object->common.directionMode);
            object->rightToLeft = now;
        }
        if (old != now)
            QginClassSendEvent2(Dispatch, ticker, QG_TKR_EVT_DIRECTION, now, old);
        QginComponentDefaultComEvtHandler(event);
        return 1;
    }
    case QG_TKR_EVT_UPDATE:
        StepOnce(ticker);
        return 0;
    case QG_TKR_EVT_OFFSET:
        return QginComponentRequestRepaint(ticker);
    case QG_TKR_EVT_CREATED:
    case QG_TKR_EVT_DELETING:
    case QG_TKR_EVT_DIRECTION:
        return 0;
    default:
        return QginComponentDefaultComEvtHandler(event);
    }
}

// The table belongs to the class, so a new handler applies to every ticker, including those
// already created. Without a class record a null table is passed on.
QginComEvtHandler QginTickerSetEventHandler(int32_t number, QginComEvtHandler handler)
{
    auto* cls = QginRunState().tickerClass;
    return QginReplaceClassHandler(cls ? cls->handlers : nullptr, 35, number, handler);
}
