// The button's class record (handlers, three looks, the release-report flag of "style_doja"),
// its content, painting, keys and pen.
#include "toolkit/QginButton.h"

#include "toolkit/QginContainer.h"
#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextLayout.h"

#include <algorithm>
#include <cstring>

// Keeps a push button's state, draws its bevelled box with text or an image inside, and turns the
// select key and the pen into press and release reports. A class record in the run state holds the
// handlers and looks that buttons share, so it must be initialised before a button is created.
// Setters change the object under a short lock, release it, then send an event. The dispatcher
// keeps the text layout in step and calls the class handler, whose default refreshes sizes and
// requests repaints. Key and pen input goes through Press, which also posts the value change.
struct QginButtonColour {
    // 1 takes argb, 2 the component's foreground and 3 its background. The focus frame differs:
    // there anything but 1 and 2, such as the 4 in the table below, means the colour the text is
    // drawn in.
    int32_t kind;
    uint32_t argb;
};

// 13 words.
struct QginButtonLook {
    int32_t frameStyle; // 1 dotted, 2 solid, 3 none
    QginButtonColour frame;
    QginButtonColour text;
    QginButtonColour face;
    QginButtonColour highlight;
    QginButtonColour shadow;
    QginButtonColour innerShadow;
};
// One word for the frame style plus six colours of two words each: 1 + 6 x 2 = 13.
static_assert(sizeof(QginButtonLook) == 13 * 4);

struct QginButtonClass {
    // Indexed by event number, 0..34. The dispatcher and QginButtonSetEventHandler repeat the 35
    // as their bound, so the three must change together.
    QginComEvtHandler handlers[35];
    QginKeyEvtHandler activeKeyHandler;
    QginPointerEvtHandler pointerHandler;
    QginButtonLook looks[3];
    int32_t releaseReport;
};

namespace {

constexpr int32_t kTagOffset = kQginClassPartOffset;
constexpr uint32_t kDisabledText = 0xFFDFDFDF;
constexpr int32_t kStrokeSolid = 0;
constexpr int32_t kStrokeDotted = 1;

// Indexed by LookIndex: unfocused, focused, focused and pressed. Only the focused rows have a
// frame, and the last swaps the highlight and shadow colours of the one before, which makes the
// box look sunken.
constexpr QginButtonLook kLooks[3] = {
    { 3, { 4, 0 }, { 2, 0 }, { 3, 0 }, { 1, 0xFFC0C0C0 }, { 1, 0xFF000000 }, { 1, 0xFF808080 } },
    { 1, { 4, 0 }, { 2, 0 }, { 3, 0 }, { 1, 0xFFC0C0C0 }, { 1, 0xFF000000 }, { 1, 0xFF808080 } },
    { 1, { 4, 0 }, { 2, 0 }, { 3, 0 }, { 1, 0xFF000000 }, { 1, 0xFFC0C0C0 }, { 1, 0xFF808080 } },
};

using Locked = QginLocked<QginButton>;

Locked Lock(int32_t button) { return Locked(button, kTagOffset, kQginTagButton); }

// Returns a snapshot, so callers can send events or allocate without holding a lock. It does not
// follow later changes, and a handle that cannot be locked gives a zeroed button.
QginButton Read(int32_t button)
{
    const Locked object = Lock(button);
    return object ? *object.Get() : QginButton {};
}

QginButtonClass* Class() { return QginRunState().buttonClass; }

int32_t Send(int32_t button, int32_t event, int32_t p1 = 0, int32_t p2 = 0)
{
    return QginClassSendEvent2(QginButtonComEvtDispatcher, button, event, p1, p2);
}

// Sets the context's colour: false (nothing set) for alpha 0.
bool Apply(int32_t context, uint32_t argb)
{
    // Alpha only switches drawing on or off: 0x80FF0000 sets plain 0xFF0000, with no blending.
    // Callers skip their drawing on false, so a colour with zero alpha leaves the pixels as they
    // were.
    if ((argb >> 24) == 0)
        return false;
    QginGraphicsSetColor(context, argb & 0xFFFFFF);
    return true;
}

void Line(int32_t context, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    QginGraphicsDrawLine(context, x1, y1, x2, y2);
}

int32_t WidthOfW(int32_t font)
{
    const char16_t w = u'W';
    return QginFontCharsWidth(font, &w, 1);
}

int32_t HorizontalInsets(const QginComponent& c) { return c.insetLeft + c.insetRight; }
int32_t VerticalInsets(const QginComponent& c) { return c.insetTop + c.insetBottom; }

// Measures the content without insets; no content gives 0 x 0. Text is measured with -1 as the
// wrap width rather than the button's own width, so the preferred size does not depend on the
// current one.
void ContentSize(const QginButton& b, int32_t* width, int32_t* height)
{
    *width = 0;
    *height = 0;
    if (b.content == kQginNone)
        return;
    if (b.contentKind == QG_BTN_CONTENT_TEXT) {
        QginStringMeasureWrappedAll(b.common.font, b.content, -1, width, height);
    } else if (b.contentKind == QG_BTN_CONTENT_IMAGE) {
        *width = QginPort()->imageWidth(b.content);
        *height = QginPort()->imageHeight(b.content);
    } else {
        *width = QginOffScreenGetWidth(b.content);
        *height = QginOffScreenGetHeight(b.content);
    }
}

void AnnounceSizes(int32_t button, bool minimum)
{
    const QginButton b = Read(button);
    // The minimum is one letter W by one line of the font plus insets. It does not depend on the
    // content, so only a font change asks for it.
    if (minimum)
        QginComponentUpdateMinimumSize(button, WidthOfW(b.common.font) + HorizontalInsets(b.common),
            QginFontGetHeight(b.common.font) + VerticalInsets(b.common));
    int32_t width = 0, height = 0;
    ContentSize(b, &width, &height);
    QginComponentUpdatePreferredSize(
        button, width + HorizontalInsets(b.common), height + VerticalInsets(b.common));
}

// The look: 1 or 2 while focused (no parent, or the parent active), else 0.
int32_t LookIndex(const QginButton& b)
{
    if (b.common.state < 2)
        return 0;
    // Inside a parent, the button looks focused only while that parent's state is 3; otherwise a
    // focused button falls back to look 0.
    if (b.common.parent != kQginNone && QginComponentGetState(b.common.parent) != 3)
        return 0;
    return b.pressed ? 2 : 1;
}

uint32_t EdgeColour(const QginButtonColour& c, const QginComponent& object)
{
    return c.kind == 2 ? object.foreground : c.kind == 3 ? object.background : c.argb;
}

void PaintContent(const QginButton& b, int32_t context, int32_t p, uint32_t colour)
{
    QmRect client {};
    QginComponentGetClientRect(&b.common, &client);
    // Content shifts one pixel right and down while pressed, and the clip moves with it.
    client.x += p;
    client.y += p;
    QmRect saved {};
    QginGraphicsGetClip(context, &saved);
    // Keeps oversized content off the bevel. The caller's clip, saved just above, has to be put
    // back on the way out, since the context is shared with whatever is painted next.
    QginGraphicsClipRect(context, &client);
    if (b.content != kQginNone && b.contentKind != QG_BTN_CONTENT_TEXT) {
        int32_t width = 0, height = 0, x = 0, y = 0;
        ContentSize(b, &width, &height);
        QginComponentAlignContent(&b.common, &client, width, height, &x, &y);
        if (b.contentKind == QG_BTN_CONTENT_IMAGE)
            QginGraphicsDrawImage(context, b.content, x, y, 0);
        else
            QginGraphicsDrawOffScreen(context, b.content, x, y, 0);
    } else if (b.content != kQginNone && Apply(context, colour)) {
        QginGraphicsSetFont(context, b.common.font);
        QginTextLayoutPaintInClient(b.layout, context, &b.common, &client, b.common.height);
    }
    QginGraphicsSetClip(context, &saved);
}

void Paint(int32_t button, int32_t context)
{
    const QginButton b = Read(button);
    const QginComponent& c = b.common;
    if (!c.shown || c.width < 1 || c.height < 1)
        return;
    const QginButtonClass* cls = Class();
    const int32_t look = LookIndex(b);
    const QginButtonLook& l = cls->looks[look];
    const int32_t x = c.x, y = c.y, w = c.width, h = c.height;
    // Taken from the pressed flag and not from the look, so a pressed button without focus still
    // shifts its content and bevel although it is drawn in look 0.
    const int32_t p = b.pressed ? 1 : 0;
    QginGraphicsSetStrokeStyle(context, kStrokeSolid);
    // The highlight stops one pixel short of the far corners, which belong to the shadow. For a 20
    // x 10 button at 0,0 it runs along the top to x 18 and down the left side to y 8; the shadow
    // takes row 9 and column 19.
    if (Apply(context, EdgeColour(l.highlight, c))) {
        if (w > 1)
            Line(context, x, y, x + w - 2, y);
        if (h > 1)
            Line(context, x, y + 1, x, y + h - 2);
    }
    if (Apply(context, EdgeColour(l.shadow, c))) {
        Line(context, x, y + h - 1, x + w - 1, y + h - 1);
        Line(context, x + w - 1, y, x + w - 1, y + h - 1);
    }
    // Smaller boxes have no room for an inner edge and a face; below 4 pixels the face size of w -
    // 3 by h - 3 would reach zero.
    if (w >= 4 && h >= 4) {
        if (Apply(context, EdgeColour(l.innerShadow, c))) {
            // The inner shadow changes sides with the press. In the 20 x 10 example it lies in row
            // 8 and column 18 when released, and in row 1 and column 1 when pressed.
            if (p) {
                Line(context, x + 1, y + 1, x + w - 2, y + 1);
                Line(context, x + 1, y + 1, x + 1, y + h - 2);
            } else {
                Line(context, x + 1, y + h - 2, x + w - 2, y + h - 2);
                Line(context, x + w - 2, y + 1, x + w - 2, y + h - 2);
            }
        }
        const uint32_t face = l.face.kind == 1 ? l.face.argb
            : l.face.kind == 2                 ? c.foreground
                                               : c.background;
        if (Apply(context, face)) {
            // Fills what the inner shadow leaves free: in the same example columns 1..17 and rows
            // 1..7 released, or columns 2..18 and rows 2..8 pressed.
            const QmRect fill { x + 1 + p, y + 1 + p, w - 3, h - 3 };
            QginGraphicsFillRect(context, &fill);
        }
    }
    uint32_t colour = l.text.kind == 1 ? l.text.argb
        : l.text.kind == 3             ? c.background
                                       : c.foreground;
    // State 0 overrides the look's text colour, and has to do so before the frame colour is
    // chosen, as that may fall back to this one.
    if (c.state == 0)
        colour = kDisabledText;
    PaintContent(b, context, p, colour);
    // The frame is drawn last, over the content, and only in a focused look that has one.
    if (look == 0 || l.frameStyle == 3)
        return;
    const uint32_t frame = l.frame.kind == 1 ? l.frame.argb
        : l.frame.kind == 2                  ? c.foreground
                                             : colour;
    QmRect client {};
    QginComponentGetClientRect(&c, &client);
    if (client.width <= 0 || client.height <= 0 || !Apply(context, frame))
        return;
    QginGraphicsSetStrokeStyle(context, l.frameStyle == 1 ? kStrokeDotted : kStrokeSolid);
    const QmRect outline { client.x + p, client.y + p, client.width - 1, client.height - 1 };
    QginGraphicsDrawRect(context, &outline);
    // The stroke style belongs to the context, so a dotted style left set would carry over into
    // later drawing.
    QginGraphicsSetStrokeStyle(context, kStrokeSolid);
}

// Clears an image or offscreen content, or a text one, with its event.
void ClearContent(int32_t button)
{
    const QginButton b = Read(button);
    if (b.contentKind == QG_BTN_CONTENT_TEXT) {
        if (b.content == kQginNone)
            return;
        {
            Locked object = Lock(button);
            object->content = kQginNone;
        }
        // The layout and the event handlers drop the string before it is deleted, so neither is
        // left with a dead handle.
        QginTextLayoutSetText(b.layout, kQginNone);
        Send(button, QG_BTN_EVT_TEXT, kQginNone);
        QginStringDelete(b.content);
        return;
    }
    {
        Locked object = Lock(button);
        object->content = kQginNone;
    }
    Send(button, b.contentKind == QG_BTN_CONTENT_IMAGE ? QG_BTN_EVT_IMAGE : QG_BTN_EVT_OFFSCREEN,
        kQginNone, b.content);
}

void SetReferenced(int32_t button, int32_t kind, int32_t content, int32_t event)
{
    // Content of another kind is cleared first, with that kind's own event. Going from text to an
    // image thus sends the text event with none, then the image event with none as its old value.
    if (Read(button).contentKind != kind)
        ClearContent(button);
    int32_t previous;
    {
        Locked object = Lock(button);
        if (!object)
            return;
        previous = object->contentKind == kind ? object->content : kQginNone;
        object->contentKind = kind;
        object->content = content;
    }
    Send(button, event, content, previous);
}

// The button's own event goes out only if the flag changes, but the value change is posted on each
// call. The old value has to be read before the flag is set.
void Press(int32_t button, int32_t pressed)
{
    const int32_t old = QginButtonIsPressed(button);
    QginButtonSetPressed(button, pressed);
    QginGUIEventPostId2(button, QG_GUI_EVT_VALUE_CHANGED, pressed, old);
}

void SetPenHeld(int32_t button, int32_t held)
{
    Locked object = Lock(button);
    if (object)
        object->penHeld = held;
}

} // namespace

int32_t QginButtonInitialize(int32_t styleCount, const char* const* styles)
{
    auto* cls = static_cast<QginButtonClass*>(QginPlatformAlloc(sizeof(QginButtonClass)));
    if (!cls)
        return -1;
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginButtonDefaultComEvtHandler;
    cls->activeKeyHandler = QginButtonDefaultKeyEvtHandler;
    cls->pointerHandler = QginButtonDefaultPointerEvtHandler;
    std::memcpy(cls->looks, kLooks, sizeof kLooks);
    cls->releaseReport = 0;
    // A null style list or a null entry in it is skipped; the name must match in full.
    for (int32_t i = 0; styles && i < styleCount; ++i)
        if (styles[i] && std::strcmp(styles[i], "style_doja") == 0)
            cls->releaseReport = 1;
    QginRunState().buttonClass = cls;
    return 0;
}

int32_t QginButtonFinalize()
{
    if (QginButtonClass* cls = Class()) {
        // The run state lets go of the record before it is freed, so a later Class() gives null
        // and the dispatcher falls back to the default handler.
        QginRunState().buttonClass = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

int32_t QginButtonCreate(int32_t appType)
{
    const QginButtonClass* cls = Class();
    if (!cls) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    // The layout is made first, so a failed button allocation has just this one thing to undo.
    const int32_t layout = QginTextLayoutCreate();
    if (layout == -1)
        return -1;
    const int32_t button = QginHandleAlloc(sizeof(QginButton));
    if (button == -1) {
        QginTextLayoutDelete(layout);
        return -1;
    }
    int32_t font;
    {
        QginLocked<QginButton> object(button);
        QginComponentInit(button, &object->common, QginButtonComEvtDispatcher,
            QginComponentDefaultKeyEvtHandler, cls->activeKeyHandler, cls->pointerHandler, appType,
            1);
        object->tag = kQginTagButton;
        object->contentKind = QG_BTN_CONTENT_TEXT;
        object->content = kQginNone;
        object->pressed = 0;
        object->layout = layout;
        object->penHeld = 0;
        // The font is copied out because the calls below run after the lock has ended. It is the
        // one QginComponentInit put there.
        font = object->common.font;
    }
    QginTextLayoutSetFont(layout, font);
    const int32_t none = 0;
    // Starts the layout with a single line width of 0; the real width arrives when a size event
    // makes the dispatcher fit the layout to the component.
    QginTextLayoutSetLineWidths(layout, &none, 1);
    QginComponentStoreFocusPolicy(button, 1);
    QginComponentSetInsets(button, 2, 2, 3, 3);
    const int32_t width = WidthOfW(font) + 5, height = QginFontGetHeight(font) + 5;
    // Both sizes are in place before the created event, so a handler replaced by
    // QginButtonSetEventHandler already finds them. The update calls come after it.
    QginComponentStoreMinimumSize(button, width, height);
    QginComponentStorePreferredSize(button, width, height);
    QginClassSendEvent(QginButtonComEvtDispatcher, button, QG_BTN_EVT_CREATED, appType);
    QginComponentUpdateMinimumSize(button, width, height);
    QginComponentUpdatePreferredSize(button, width, height);
    return button;
}

void QginButtonDelete(int32_t button)
{
    if (!QginHandleHasTag(button, kTagOffset, kQginTagButton)) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    // Handlers hear of the deletion while the button, its layout and its text are all still
    // intact.
    QginClassNotify(QginButtonComEvtDispatcher, button, QG_BTN_EVT_DELETING);
    {
        Locked object = Lock(button);
        QginComponentDetach(button, &object->common);
    }
    // Read after the notification and the detaching, so content replaced by a handler in between
    // is the content that gets deleted.
    const QginButton b = Read(button);
    QginTextLayoutDelete(b.layout);
    if (b.contentKind == QG_BTN_CONTENT_TEXT && b.content != kQginNone)
        QginStringDelete(b.content);
    {
        Locked object = Lock(button);
        // Cleared while the memory is still held, so that later calls with this handle fail the
        // tag check.
        object->tag = 0;
        QginComponentRelease(&object->common);
    }
    QginHandleFree(button);
}

int32_t QginButtonSetText(int32_t button, const char16_t* characters, int32_t length)
{
    if (!QginHandleHasTag(button, kTagOffset, kQginTagButton)) {
        QginThrowError(kQginErrorHandle);
        return -1;
    }
    // Zero length means no text, and no string is made. Otherwise the new string is created before
    // anything is changed, so running out of memory leaves the old content in place.
    int32_t text = kQginNone;
    if (length != 0) {
        text = QginStringCreate(characters, length);
        if (text == -1)
            return -1;
    }
    if (Read(button).contentKind != QG_BTN_CONTENT_TEXT)
        ClearContent(button);
    int32_t old;
    int32_t layout;
    {
        Locked object = Lock(button);
        // After a change of kind the field still names the image kind, so nothing is taken as old
        // text; only a string the button owns may reach the delete below.
        old = object->contentKind == QG_BTN_CONTENT_TEXT ? object->content : kQginNone;
        object->contentKind = QG_BTN_CONTENT_TEXT;
        object->content = text;
        layout = object->layout;
    }
    QginTextLayoutSetText(layout, text);
    Send(button, QG_BTN_EVT_TEXT, text);
    // The old string goes last, once the layout and the handlers have been given the new one.
    if (old != kQginNone)
        QginStringDelete(old);
    return 0;
}

void QginButtonSetImage(int32_t button, int32_t image)
{
    SetReferenced(button, QG_BTN_CONTENT_IMAGE, image, QG_BTN_EVT_IMAGE);
}

void QginButtonSetOffScreen(int32_t button, int32_t offscreen)
{
    SetReferenced(button, QG_BTN_CONTENT_OFFSCREEN, offscreen, QG_BTN_EVT_OFFSCREEN);
}

void QginButtonSetPressed(int32_t button, int32_t pressed)
{
    // Only 0 and 1 are stored, which lets handlers and Press compare and report the flag as it is.
    if (pressed != 0 && pressed != 1) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    int32_t old;
    {
        Locked object = Lock(button);
        if (!object)
            return;
        old = object->pressed;
        object->pressed = pressed;
    }
    // Setting the same value again sends no event and so causes no repaint.
    if (old != pressed)
        Send(button, QG_BTN_EVT_PRESSED, pressed, old);
}

int32_t QginButtonIsPressed(int32_t button)
{
    return QginObjectGetWord(button, kTagOffset, kQginTagButton, offsetof(QginButton, pressed));
}

int32_t QginButtonGetText(int32_t button)
{
    // The same field holds image handles too, so the kind decides whether it may be given out as a
    // string.
    const QginButton b = Read(button);
    return b.contentKind == QG_BTN_CONTENT_TEXT ? b.content : kQginNone;
}

int32_t QginButtonGetLayout(int32_t button)
{
    return QginObjectGetWord(button, kTagOffset, kQginTagButton, offsetof(QginButton, layout));
}

int32_t QginButtonComEvtDispatcher(QginComEvent* event)
{
    const int32_t button = event->component;
    const int32_t number = event->number;
    // The layout is refitted before the handler runs, so a repaint or measurement made from the
    // handler sees the new line breaks. A new font is passed on early for the same reason.
    if (number == QG_COM_EVT_SIZE || number == QG_COM_EVT_TRUNCATE_MODE)
        QginTextLayoutFitComponent(QginButtonGetLayout(button), button);
    else if (number == QG_COM_EVT_FONT)
        QginTextLayoutSetFont(QginButtonGetLayout(button), event->param1);
    const QginButtonClass* cls = Class();
    // Without a class record, or for a number outside 0..34, the default handler answers directly.
    const int32_t result = cls && number >= 0 && number < 35
        ? cls->handlers[number](event)
        : QginButtonDefaultComEvtHandler(event);
    // Here the order is reversed: the handler does its relayout first, and the text is then fitted
    // to the result.
    if (number == QG_COM_EVT_RELAYOUT)
        QginTextLayoutFitComponent(QginButtonGetLayout(button), button);
    return result;
}

int32_t QginButtonDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t button = event->component;
    switch (event->number) {
    case QG_COM_EVT_STATE:
        // A drop from a focused state (2 or more) to 1 or less ends the pen hold, so later pen
        // events of type 5 or 6 no longer press or release the button.
        if (event->param1 <= 1 && event->param2 >= 2)
            SetPenHeld(button, 0);
        return QginComponentDefaultComEvtHandler(event);
    case QG_COM_EVT_HIDE:
        SetPenHeld(button, 0);
        return QginComponentDefaultComEvtHandler(event);
    case QG_COM_EVT_FONT:
        AnnounceSizes(button, true);
        return QginComponentRequestRepaint(button);
    case QG_COM_EVT_PAINT:
        Paint(button, event->param1);
        return 0;
    case QG_BTN_EVT_CREATED:
    case QG_BTN_EVT_DELETING:
        return 0;
    case QG_COM_EVT_GET_PREF_HEIGHT_WITH_RESPECT_TO_WIDTH: {
        const QginButton b = Read(button);
        // Only text narrower than its preferred width, with truncation off, needs measuring again;
        // other cases keep the normal preferred height. With 5 pixels of insets each way, a width
        // of 40 wraps the text at 35, and three lines of 12 answer 36 + 5 = 41.
        const int32_t w = event->param1;
        if (b.contentKind == QG_BTN_CONTENT_TEXT && b.content != kQginNone
            && w < b.common.preferredWidth && !b.common.truncateMode) {
            int32_t width = 0, height = 0;
            QginStringMeasureWrappedAll(b.common.font, b.content,
                std::max(w - HorizontalInsets(b.common), 0), &width, &height);
            return height + VerticalInsets(b.common);
        }
        return QginComponentQuery(button, QG_COM_EVT_GET_PREF_HEIGHT);
    }
    case QG_BTN_EVT_TEXT:
    case QG_BTN_EVT_IMAGE:
    case QG_BTN_EVT_OFFSCREEN:
        // New content changes the preferred size alone; the minimum depends only on font and
        // insets.
        AnnounceSizes(button, false);
        return QginComponentRequestRepaint(button);
    case QG_BTN_EVT_PRESSED:
        return QginComponentRequestRepaint(button);
    default:
        return QginComponentDefaultComEvtHandler(event);
    }
}

int32_t QginButtonDefaultKeyEvtHandler(QginKeyEvent* event)
{
    const int32_t button = event->component;
    const int32_t key = event->keyIndex;
    const int32_t pressed = QginButtonIsPressed(button);
    // Further select events of type 0 while already pressed are answered with 1 but post nothing,
    // so holding the key reports a single press.
    if (event->type == 0 && key == kQginKeySelect) {
        if (!pressed)
            Press(button, 1);
        return 1;
    }
    if (event->type == 1 && key == kQginKeySelect) {
        if (pressed)
            Press(button, 0);
        else if (Class() && Class()->releaseReport)
            QginGUIEventPostId2(button, QG_GUI_EVT_VALUE_CHANGED, 0, 0);
        return 1;
    }
    // These keys are answered with 1 only while the button is pressed; otherwise the answer is 0.
    if ((event->type == 2 || event->type == 3) && key >= 16 && key <= 19)
        return pressed ? 1 : 0;
    return 0;
}

int32_t QginButtonDefaultPointerEvtHandler(QginPointerEvent* event)
{
    const int32_t button = event->component;
    // For types 0 and 1 only a zero value counts; types 5 and 6 are not filtered.
    if ((event->type == 0 || event->type == 1) && event->value != 0)
        return 0;
    const QginButton b = Read(button);
    switch (event->type) {
    case 0:
        // Needs a focused button that is not yet pressed. The hold is set before Press, so if a
        // handler called from there hides the button or takes its focus, the hold can still be
        // cleared.
        if (b.common.state >= 2 && !b.pressed) {
            SetPenHeld(button, 1);
            Press(button, 1);
        }
        break;
    case 1:
        // After a type 6 event the button is already released, so this posts no second release and
        // just ends the hold.
        if (b.pressed)
            Press(button, 0);
        SetPenHeld(button, 0);
        break;
    // While the hold lasts, type 6 releases the button and type 5 presses it again, each with its
    // own value change; without a hold both are ignored.
    case 5:
        if (b.penHeld)
            Press(button, 1);
        break;
    case 6:
        if (b.penHeld)
            Press(button, 0);
        break;
    default:
        break;
    }
    return 0;
}

// The record is shared, so the new handler also serves buttons that already exist. The
// dispatcher's own layout work is done around the handler and cannot be replaced here.
QginComEvtHandler QginButtonSetEventHandler(int32_t number, QginComEvtHandler handler)
{
    auto* cls = QginRunState().buttonClass;
    return QginReplaceClassHandler(cls ? cls->handlers : nullptr, 35, number, handler);
}
