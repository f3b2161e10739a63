// The title and the label: class records, text, sizes and painting.
#include "toolkit/QginLabel.h"

#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextLayout.h"

#include <algorithm>

// Implements two text components, the title and the label: their class records, text, sizes and
// painting. An event goes through the component's dispatcher to a handler in its class record, by
// default one that measures again after a text or font change, asks for a repaint, and paints on
// request. The title measures and draws its string directly, while the label also owns a text
// layout that has to be told of each new text, font and size. Both own their string and delete it
// when it is replaced or the component goes. The class record must exist before a component is
// created.
struct QginTitleClass {
    QginComEvtHandler handlers[32];
    int32_t separatorKind; // 2 foreground, 3 background, else the ARGB
    uint32_t separator;
};

// The 32 slots here and in the title's record match the bound written in ByClass; all three have
// to change together.
struct QginLabelClass {
    QginComEvtHandler handlers[32];
};

namespace {

constexpr int32_t kTagOffset = kQginClassPartOffset;
constexpr int32_t kStrokeSolid = 0;

int32_t Passive(QginKeyEvent*) { return 0; }
int32_t PassivePen(QginPointerEvent*) { return 0; }

int32_t HorizontalInsets(const QginComponent& c) { return c.insetLeft + c.insetRight; }
int32_t VerticalInsets(const QginComponent& c) { return c.insetTop + c.insetBottom; }

// The label uses this as its smallest text width, so that one wide letter fits.
int32_t WidthOfW(int32_t font)
{
    const char16_t w = u'W';
    return QginFontCharsWidth(font, &w, 1);
}

// The copy is made under the lock, which ends on return, so callers can measure, draw or send
// events without holding it. The copy doesn't follow later changes: after an event, read again. A
// handle that fails the tag test gives a value-initialised T, which the delete functions notice by
// its tag.
template <class T> T ReadAs(int32_t handle, uint32_t tag)
{
    const QginLocked<T> object(handle, kTagOffset, tag);
    return object ? *object.Get() : T {};
}

// An alpha of 0 means draw nothing: the context's colour stays as it was and the caller skips its
// drawing. Otherwise the alpha is dropped, so 0x80FF0000 sets 0xFF0000.
bool Apply(int32_t context, uint32_t argb)
{
    if ((argb >> 24) == 0)
        return false;
    QginGraphicsSetColor(context, argb & 0xFFFFFF);
    return true;
}

// Dispatches to the class record's handler of the event, the fallback past its end.
template <class Class>
int32_t ByClass(const Class* cls, QginComEvent* event, QginComEvtHandler fallback)
{
    const int32_t n = event->number;
    return cls && n >= 0 && n < 32 ? cls->handlers[n](event) : fallback(event);
}

// ---- Title

QginTitleClass* TitleClass() { return QginRunState().titleClass; }

int32_t TitleDispatch(QginComEvent* event)
{
    return ByClass(TitleClass(), event, QginTitleDefaultComEvtHandler);
}

// Minimum and preferred size are the same, so a title asks for room for its whole text. Without
// text both are just the insets.
void TitleSizes(int32_t title)
{
    const QginTitle t = ReadAs<QginTitle>(title, kQginTagTitle);
    int32_t width = 0, height = 0;
    if (t.text != kQginNone)
        QginStringMeasureWrappedAll(t.common.font, t.text, -1, &width, &height);
    width += HorizontalInsets(t.common);
    height += VerticalInsets(t.common);
    QginComponentUpdateMinimumSize(title, width, height);
    QginComponentUpdatePreferredSize(title, width, height);
}

void TitlePaint(int32_t title, int32_t context)
{
    const QginTitle t = ReadAs<QginTitle>(title, kQginTagTitle);
    const QginComponent& c = t.common;
    if (!c.shown || c.width < 1 || c.height < 1)
        return;
    const QginTitleClass* cls = TitleClass();
    const uint32_t separator = cls->separatorKind == 2 ? c.foreground
        : cls->separatorKind == 3                      ? c.background
                                                       : cls->separator;
    QginGraphicsSetStrokeStyle(context, kStrokeSolid);
    // The separator takes the bottom row and the fill below takes the rest. With y 10 and height
    // 20 the line is at y 29 and the fill covers rows 10 to 28.
    if (Apply(context, separator))
        QginGraphicsDrawLine(
            context, c.x, c.y + c.height - 1, c.x + c.width - 1, c.y + c.height - 1);
    // A title one pixel high has room for the separator only.
    if (c.height > 1 && Apply(context, c.background)) {
        const QmRect fill { c.x, c.y, c.width, c.height - 1 };
        QginGraphicsFillRect(context, &fill);
    }
    QmRect client {};
    QginComponentGetClientRect(&c, &client);
    if (client.width <= 0 || client.height <= 0 || t.text == kQginNone
        || !Apply(context, c.foreground))
        return;
    // The context's clip is narrowed to the client area for the text and put back at the end. A
    // return added between these steps would leave later drawing clipped to this title.
    QmRect saved {};
    QginGraphicsGetClip(context, &saved);
    QginGraphicsClipRect(context, &client);
    QginGraphicsSetFont(context, c.font);
    int32_t width = 0, height = 0, x = 0, y = 0;
    QginStringMeasureWrappedAll(c.font, t.text, -1, &width, &height);
    // The text's measured size is needed here to place it inside the client area by the
    // component's alignment.
    QginComponentAlignContent(&c, &client, width, height, &x, &y);
    QginGraphicsDrawString(context, t.text, x, y);
    QginGraphicsSetClip(context, &saved);
}

// ---- Label

QginLabelClass* LabelClass() { return QginRunState().labelClass; }

// The minimum is one W wide and one font height tall, plus insets: with a W of 12, a height of 16
// and no insets, 12 by 16. The preferred size covers the first line when truncating, else all
// lines. Without text it is the insets alone, which can be less than the minimum.
void LabelSizes(int32_t label)
{
    const QginLabel l = ReadAs<QginLabel>(label, kQginTagLabel);
    const QginComponent& c = l.common;
    QginComponentUpdateMinimumSize(label, WidthOfW(c.font) + HorizontalInsets(c),
        QginFontGetHeight(c.font) + VerticalInsets(c));
    int32_t width = 0, height = 0;
    if (l.text != kQginNone) {
        if (c.truncateMode)
            QginStringMeasureFirstLine(c.font, l.text, &width, &height);
        else
            QginStringMeasureWrappedAll(c.font, l.text, -1, &width, &height);
    }
    QginComponentUpdatePreferredSize(
        label, width + HorizontalInsets(c), height + VerticalInsets(c));
}

void LabelPaint(int32_t label, int32_t context)
{
    const QginLabel l = ReadAs<QginLabel>(label, kQginTagLabel);
    const QginComponent& c = l.common;
    if (!c.shown || c.width < 1 || c.height < 1)
        return;
    // The fill covers the full bounds, as a label has no separator row. With a background alpha of
    // 0, whatever was drawn before shows through.
    if (Apply(context, c.background)) {
        QginGraphicsSetStrokeStyle(context, kStrokeSolid);
        const QmRect bounds { c.x, c.y, c.width, c.height };
        QginGraphicsFillRect(context, &bounds);
    }
    QmRect client {};
    QginComponentGetClientRect(&c, &client);
    if (client.width <= 0 || client.height <= 0 || l.text == kQginNone
        || !Apply(context, c.foreground))
        return;
    QmRect saved {};
    QginGraphicsGetClip(context, &saved);
    QginGraphicsClipRect(context, &client);
    QginGraphicsSetFont(context, c.font);
    // The line breaks come from the layout, which the dispatcher fitted to the component earlier,
    // so nothing is measured while painting.
    QginTextLayoutPaintInClient(l.layout, context, &c, &client, client.height);
    QginGraphicsSetClip(context, &saved);
}

int32_t LabelLayout(int32_t label)
{
    return QginObjectGetWord(label, kTagOffset, kQginTagLabel, offsetof(QginLabel, layout));
}

} // namespace

int32_t QginTitleInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginTitleClass*>(QginPlatformAlloc(sizeof(QginTitleClass)));
    if (!cls)
        return -1;
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginTitleDefaultComEvtHandler;
    // Any kind other than 2 or 3 makes TitlePaint use the separator value itself, here with full
    // alpha and colour 0.
    cls->separatorKind = 1;
    cls->separator = 0xFF000000;
    QginRunState().titleClass = cls;
    return 0;
}

int32_t QginTitleFinalize()
{
    if (QginTitleClass* cls = TitleClass()) {
        QginRunState().titleClass = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

int32_t QginTitleCreate(int32_t appType)
{
    if (!TitleClass()) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t title = QginHandleAlloc(sizeof(QginTitle));
    if (title == -1)
        return -1;
    {
        QginLocked<QginTitle> object(title);
        QginComponentInit(title, &object->common, TitleDispatch, QginComponentDefaultKeyEvtHandler,
            Passive, PassivePen, appType, 6);
        object->common.truncateMode = 1;
        object->tag = kQginTagTitle;
        // Set before any event is sent: TitleSizes takes this value as no text, and
        // QginTitleSetText as no old string to delete.
        object->text = kQginNone;
    }
    // The sizes stored next match these insets with no text inside them: 1 + 1 across and 1 + 2
    // down.
    QginComponentSetInsets(title, 1, 1, 1, 2);
    QginComponentStoreMinimumSize(title, 2, 3);
    QginComponentStorePreferredSize(title, 2, 3);
    QginClassSendEvent(TitleDispatch, title, QG_TEXT_EVT_CREATED, appType);
    // Measured after the created event, so that a font or text set by its handler is counted.
    TitleSizes(title);
    QginComponentSetState(title, 0);
    return title;
}

void QginTitleDelete(int32_t title)
{
    const QginTitle t = ReadAs<QginTitle>(title, kQginTagTitle);
    // A handle that is not a title is ignored without an error, whereas QginTitleSetText throws
    // for one.
    if (t.tag != kQginTagTitle)
        return;
    // Sent while the title is still whole, so a handler can still read its text.
    QginClassNotify(TitleDispatch, title, QG_TEXT_EVT_DELETING);
    {
        QginLocked<QginTitle> object(title, kTagOffset, kQginTagTitle);
        QginComponentDetach(title, &object->common);
    }
    // Read again instead of taken from the copy above, because the deleting handler may have
    // replaced the text and the copied handle would then be stale.
    const int32_t text = QginTitleGetText(title);
    if (text != kQginNone)
        QginStringDelete(text);
    {
        QginLocked<QginTitle> object(title, kTagOffset, kQginTagTitle);
        // With the tag gone, the object no longer passes the tag test during its release.
        object->tag = 0;
        object->text = kQginNone;
        QginComponentRelease(&object->common);
    }
    QginHandleFree(title);
}

int32_t QginTitleSetText(int32_t title, const char16_t* characters, int32_t length)
{
    if (!QginHandleHasTag(title, kTagOffset, kQginTagTitle)) {
        QginThrowError(kQginErrorHandle);
        return -1;
    }
    // The new string is made before the title is touched, so a failure here keeps the old text in
    // place.
    const int32_t text = QginStringCreate(characters, length);
    if (text == -1)
        return -1;
    int32_t old;
    {
        QginLocked<QginTitle> object(title, kTagOffset, kQginTagTitle);
        old = object->text;
        object->text = text;
    }
    // The old string is deleted only after this event, so it stays valid while the handlers
    // measure and ask for a repaint with the new one.
    QginClassSendEvent(TitleDispatch, title, QG_TEXT_EVT_TEXT, text);
    if (old != kQginNone)
        QginStringDelete(old);
    return 0;
}

int32_t QginTitleGetText(int32_t title)
{
    return QginObjectGetWord(title, kTagOffset, kQginTagTitle, offsetof(QginTitle, text));
}

int32_t QginTitleDefaultComEvtHandler(QginComEvent* event)
{
    switch (event->number) {
    case QG_COM_EVT_FONT:
    case QG_TEXT_EVT_TEXT:
        // The sizes are updated before the repaint is requested, so the request finds the new ones
        // in place.
        TitleSizes(event->component);
        return QginComponentRequestRepaint(event->component);
    case QG_COM_EVT_PAINT:
        TitlePaint(event->component, event->param1);
        return 0;
    case QG_TEXT_EVT_CREATED:
    case QG_TEXT_EVT_DELETING:
        return 0;
    default:
        return QginComponentDefaultComEvtHandler(event);
    }
}

int32_t QginLabelInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginLabelClass*>(QginPlatformAlloc(sizeof(QginLabelClass)));
    if (!cls)
        return -1;
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginLabelDefaultComEvtHandler;
    QginRunState().labelClass = cls;
    return 0;
}

int32_t QginLabelFinalize()
{
    if (QginLabelClass* cls = LabelClass()) {
        QginRunState().labelClass = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

int32_t QginLabelCreate(int32_t appType)
{
    if (!LabelClass()) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    // The layout is made first, so a label never exists without one. From here until the label
    // holds it, a failure has to delete it, as the next check does.
    const int32_t layout = QginTextLayoutCreate();
    if (layout == -1)
        return -1;
    const int32_t label = QginHandleAlloc(sizeof(QginLabel));
    if (label == -1) {
        QginTextLayoutDelete(layout);
        return -1;
    }
    int32_t font;
    {
        QginLocked<QginLabel> object(label);
        QginComponentInit(label, &object->common, QginLabelComEvtDispatcher,
            QginComponentDefaultKeyEvtHandler, Passive, PassivePen, appType, 5);
        object->tag = kQginTagLabel;
        object->text = kQginNone;
        object->layout = layout;
        font = object->common.font;
    }
    QginTextLayoutSetFont(layout, font);
    const int32_t none = 0;
    // The layout begins with a single line width of 0; usable widths come from the fit calls in
    // QginLabelComEvtDispatcher.
    QginTextLayoutSetLineWidths(layout, &none, 1);
    QginComponentSetInsets(label, 0, 0, 0, 0);
    const int32_t width = WidthOfW(font), height = QginFontGetHeight(font);
    QginComponentStoreMinimumSize(label, width, height);
    QginComponentStorePreferredSize(label, width, height);
    QginClassSendEvent(QginLabelComEvtDispatcher, label, QG_TEXT_EVT_CREATED, appType);
    // The font is read back and set again because a handler of the created event may have changed
    // it since the layout was given the first one.
    QginTextLayoutSetFont(layout, QginComponentGetFont(label));
    LabelSizes(label);
    QginComponentSetState(label, 0);
    return label;
}

void QginLabelDelete(int32_t label)
{
    const QginLabel l = ReadAs<QginLabel>(label, kQginTagLabel);
    if (l.tag != kQginTagLabel)
        return;
    QginClassNotify(QginLabelComEvtDispatcher, label, QG_TEXT_EVT_DELETING);
    {
        QginLocked<QginLabel> object(label, kTagOffset, kQginTagLabel);
        QginComponentDetach(label, &object->common);
    }
    // The layout goes before the string it was given, so it never holds a deleted text.
    QginTextLayoutDelete(l.layout);
    // A second read, since the deleting handler may have set another text; the first copy could
    // name a string that is already deleted.
    const QginLabel now = ReadAs<QginLabel>(label, kQginTagLabel);
    if (now.text != kQginNone)
        QginStringDelete(now.text);
    {
        QginLocked<QginLabel> object(label, kTagOffset, kQginTagLabel);
        object->tag = 0;
        QginComponentRelease(&object->common);
    }
    QginHandleFree(label);
}

int32_t QginLabelSetText(int32_t label, const char16_t* characters, int32_t length)
{
    if (!QginHandleHasTag(label, kTagOffset, kQginTagLabel)) {
        QginThrowError(kQginErrorHandle);
        return -1;
    }
    const int32_t text = QginStringCreate(characters, length);
    if (text == -1)
        return -1;
    int32_t old, layout;
    {
        QginLocked<QginLabel> object(label, kTagOffset, kQginTagLabel);
        old = object->text;
        object->text = text;
        layout = object->layout;
    }
    // The layout gets the new text before the event, so a handler that measures or paints finds it
    // current, and before the old string is deleted, so it no longer refers to that one.
    QginTextLayoutSetText(layout, text);
    QginClassSendEvent(QginLabelComEvtDispatcher, label, QG_TEXT_EVT_TEXT, text);
    if (old != kQginNone)
        QginStringDelete(old);
    return 0;
}

int32_t QginLabelComEvtDispatcher(QginComEvent* event)
{
    const int32_t label = event->component;
    const int32_t number = event->number;
    // For these events the layout is brought up to date before the handler runs, so the handler
    // works with current lines. After a relayout event the fit comes once the handler has
    // finished, further down.
    if (number == QG_COM_EVT_SIZE || number == QG_COM_EVT_TRUNCATE_MODE)
        QginTextLayoutFitComponent(LabelLayout(label), label);
    else if (number == QG_COM_EVT_FONT)
        QginTextLayoutSetFont(LabelLayout(label), event->param1);
    const int32_t result = ByClass(LabelClass(), event, QginLabelDefaultComEvtHandler);
    if (number == QG_COM_EVT_RELAYOUT)
        QginTextLayoutFitComponent(LabelLayout(label), label);
    return result;
}

int32_t QginLabelDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t label = event->component;
    switch (event->number) {
    case QG_COM_EVT_FONT:
    case QG_TEXT_EVT_TEXT:
        LabelSizes(label);
        return QginComponentRequestRepaint(label);
    case QG_COM_EVT_PAINT:
        LabelPaint(label, event->param1);
        return 0;
    case QG_COM_EVT_GET_PREF_HEIGHT_WITH_RESPECT_TO_WIDTH: {
        const QginLabel l = ReadAs<QginLabel>(label, kQginTagLabel);
        const QginComponent& c = l.common;
        const int32_t w = event->param1;
        int32_t height = c.preferredHeight;
        // The text is wrapped again only when less than the preferred width is offered and
        // truncation is off. A label that prefers 200 and is offered 100, with insets of 2 and 2,
        // is measured at 96. A width smaller than the insets counts as 0, not as a negative width.
        if (w < c.preferredWidth && !c.truncateMode && l.text != kQginNone) {
            int32_t width = 0;
            QginStringMeasureWrappedAll(
                c.font, l.text, std::max(w - HorizontalInsets(c), 0), &width, &height);
        }
        return height + VerticalInsets(c);
    }
    // These two end here and are not passed on to the component's default handler.
    case QG_TEXT_EVT_CREATED:
    case QG_TEXT_EVT_DELETING:
        return 0;
    default:
        return QginComponentDefaultComEvtHandler(event);
    }
}
