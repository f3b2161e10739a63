// The text box's class record, layout with its scroll bar, scroll mode, painting and keys.
#include "toolkit/QginTextBox.h"

#include "platform/vm/VmSections.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginListBox.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginLook.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginScrollBar.h"
#include "toolkit/QginState.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextLayout.h"

#include <algorithm>

// Look entries in order: frame rectangle, text, inner fill, outer top-left lines, inner
// top-left lines, outer bottom-right lines.
enum : int32_t { kFrame, kText, kFill, kOuterTopLeft, kInnerTopLeft, kOuterBottomRight };

// One record shared by every text box: the handlers, looks and settings are read through g_class
// when an event arrives or a box is painted. A change by one of the setters therefore reaches
// boxes that already exist, not just new ones.
struct QginTextBoxClass {
    // Indexed directly by event number; Dispatch checks the range first.
    QginComEvtHandler handlers[kQginTextBoxHandlers];
    QginKeyEvtHandler keyHandler; // states up to 2
    QginKeyEvtHandler activeKeyHandler;
    QginPointerEvtHandler pointerHandler;
    // The first index is the group QginLookGroup gives for a state, the second an entry of the
    // enum above, so the order of the enum must stay as it is.
    QginLookEntry looks[3][6];
    int32_t frameWidth; // 0 or 1
    int32_t maskingMode; // 1 a line feed breaks the star line, 2 every character is a star
    int32_t readOnlyActivation; // 1 scroll mode, 2 none
    int32_t endKey; // 1..3
    QginSoftKeyLabel labels[3];
};

namespace {

// Null before QginTextBoxInitialize and after QginTextBoxFinalize, which is why the forwarding
// functions test it.
MIVREL_VM_BSS QginTextBoxClass* g_class;

constexpr int32_t kTagOffset = kQginTextBoxTagOffset;
// Stands in for the text look in state 0. Paint tests the top byte and passes only the lower three
// on as the colour.
constexpr uint32_t kDisabledText = 0xFFDFDFDF;
constexpr char16_t kStar = u'*';
constexpr int32_t kKeyUp = 17;
constexpr int32_t kKeyDown = 19;

using Locked = QginLocked<QginTextBox>;
Locked Lock(int32_t box) { return Locked(box, kTagOffset, kQginTagTextBox); }

// Copies the whole record under a short lock, so callers can go on to calls that lock or move
// objects without holding a pointer. The copy doesn't follow later changes: after something that
// stores fields, read again. A failed lock gives a value-initialised record.
QginTextBox Read(int32_t box)
{
    const Locked object = Lock(box);
    return object ? *object.Get() : QginTextBox {};
}

// Writes a single field under its own lock. Writing a whole copy from Read back would undo
// whatever had been stored since it was taken.
void Store(int32_t box, int32_t QginTextBoxPart::*field, int32_t value)
{
    Locked object = Lock(box);
    if (object)
        object->box.*field = value;
}

bool IsTextBox(int32_t box) { return QginHandleHasTag(box, kTagOffset, kQginTagTextBox); }

// The area inside the insets. When the insets take more than the box has, the size is 0 instead of
// negative, which the measuring and clipping code relies on.
QmRect Client(const QginComponent& c)
{
    QmRect r;
    QginComponentGetClientRect(&c, &r);
    r.width = std::max(r.width, 0);
    r.height = std::max(r.height, 0);
    return r;
}

// Gives the layout a single line width. A negative one is raised to 0 here because callers
// subtract from the client width.
void SetLineWidth(int32_t layout, int32_t width)
{
    const int32_t w = std::max(width, 0);
    QginTextLayoutSetLineWidths(layout, &w, 1);
}

// Numbers outside the table, and events without a class record, go to the default handler.
int32_t Dispatch(QginComEvent* event)
{
    const int32_t n = event->number;
    return g_class && n >= 0 && n < kQginTextBoxHandlers ? g_class->handlers[n](event)
                                                         : QginTextBoxDefaultComEvtHandler(event);
}

// The component holds these forwarders rather than the class handler itself, so a handler replaced
// later also serves boxes already made.
int32_t ForwardKey(QginKeyEvent* event) { return g_class ? g_class->keyHandler(event) : 0; }
int32_t ForwardActiveKey(QginKeyEvent* event)
{
    return g_class ? g_class->activeKeyHandler(event) : 0;
}
int32_t ForwardPointer(QginPointerEvent* event)
{
    return g_class ? g_class->pointerHandler(event) : 0;
}

// Tells whether the box is measured as stars. In masking mode 1 a password keeps its line feeds
// and is measured as the text itself, so only mode 2 counts. Needs the class record.
bool Masked(const QginTextBox& t) { return t.input.password && g_class->maskingMode == 2; }

// The text (or its mask) measured without wrapping, plus the insets.
void PreferredSize(int32_t box, int32_t* width, int32_t* height)
{
    // The width of -1 asks for no wrapping. The resulting width is raised to at least the
    // screen's, whatever the text is.
    const QginTextBox t = Read(box);
    const QginComponent& c = t.common;
    int32_t w = 0, h = 0;
    if (Masked(t))
        QginStringMeasureMasked(c.font, t.input.text, -1, &w, &h);
    else
        QginStringMeasureWrappedAll(c.font, t.input.text, -1, &w, &h);
    *width = std::max(w + c.insetLeft + c.insetRight, QginGetScreenWidth());
    *height = h + c.insetTop + c.insetBottom;
}

// Room for one "W" and one line of the font, plus the insets. The text plays no part.
void MinimumSize(int32_t box, int32_t* width, int32_t* height)
{
    const QginComponent c = Read(box).common;
    const char16_t w = u'W';
    *width = QginFontCharsWidth(c.font, &w, 1) + c.insetLeft + c.insetRight;
    *height = QginFontGetHeight(c.font) + c.insetTop + c.insetBottom;
}

// minimumToo is false after a text change, since the minimum depends on the font and insets alone.
void StoreSizes(int32_t box, bool minimumToo)
{
    int32_t w, h;
    if (minimumToo) {
        MinimumSize(box, &w, &h);
        QginComponentStoreMinimumSize(box, w, h);
    }
    PreferredSize(box, &w, &h);
    QginComponentStorePreferredSize(box, w, h);
}

// The text measured wrapped to the width: its height.
int32_t WrappedHeight(const QginTextBox& t, int32_t width)
{
    // The width found is dropped; only the height tells whether a scroll bar is needed.
    int32_t w = 0, h = 0;
    if (Masked(t))
        QginStringMeasureMasked(t.common.font, t.input.text, width, &w, &h);
    else
        QginStringMeasureWrappedAll(t.common.font, t.input.text, width, &w, &h);
    return h;
}

// Places the bar at the left edge for direction 1, else at the right, reaching into the margin
// outside the client area. With client x 4, width 100, right margin 1 and a bar of 10 it starts at
// 4 + 100 + 1 - 10 = 95 and ends at 105.
int32_t ScrollBarX(const QmRect& client, const QginTextBoxPart& b, int32_t width)
{
    return QginGetGlobalLanguageDirection() == 1 ? client.x - b.marginLeft
                                                 : client.x + client.width + b.marginRight - width;
}

// Decides whether the bar is needed, places it, and then fits the layout and the scroll offset to
// the width that is left. Paint runs it when layoutDirty is set, as showing the bar takes a
// graphics context.
void LayoutScrollBar(int32_t box, int32_t context)
{
    const QginTextBox t = Read(box);
    const QmRect client = Client(t.common);
    const int32_t bar = t.box.scrollBar;
    int32_t visible = 0;
    int32_t lineWidth = client.width;
    if (bar != kQginNone) {
        // Maximum and page start out equal, which leaves nothing to scroll if the text turns out
        // to fit.
        QginScrollBarSetMaxValue(bar, client.height);
        QginScrollBarSetPageSize(bar, client.height);
        // A bar wider than the client area and both side margins is cut to them.
        const int32_t b = std::min(QginComponentGetPreferredWidth(bar),
            client.width + t.box.marginLeft + t.box.marginRight);
        // The full width is tried first, so text that fits without the bar doesn't lose width to
        // it.
        if (WrappedHeight(t, client.width) > client.height) {
            lineWidth = std::max(client.width - b, 0);
            // The text has to be measured again, because narrower lines can make more of them. The
            // first height would give too small a range.
            QginScrollBarSetMaxValue(bar, WrappedHeight(t, lineWidth));
            QginScrollBarSetPageSize(bar, client.height);
            visible = 1;
            // The bar covers the client height and both margins: 50 with margins of 1 gives a
            // height of 52, starting 1 above the client area.
            QginComponentSetSize(bar, b, client.height + t.box.marginTop + t.box.marginBottom);
            QginComponentSetLocation(bar, ScrollBarX(client, t.box, b), client.y - t.box.marginTop);
            // It paints only while shown, and it comes with this layout.
            if (t.common.shown)
                QginComponentShow(bar, context);
        } else {
            QginComponentHide(bar);
        }
    }
    // The line width must be set before QginTextBoxScroll, which counts the layout's lines.
    SetLineWidth(t.input.layout, lineWidth);
    Store(box, &QginTextBoxPart::scrollBarVisible, visible);
    // A step of 0 leaves the position alone unless the text has become too short for it, and then
    // pulls it back.
    QginTextBoxScroll(box, 0);
    Store(box, &QginTextBoxPart::layoutDirty, 0);
}

// Draws one star per character from the scrolled top of the area and relies on the caller's clip
// for the lines outside it.
void DrawStars(int32_t context, const QginTextBox& t, const QmRect& area)
{
    const int32_t text = t.input.text;
    if (text == kQginNone)
        return;
    const int32_t font = t.common.font;
    const int32_t s = QginFontCharsWidth(font, &kStar, 1);
    const int32_t h = QginFontGetHeight(font);
    const bool rtl = QginIsRightToLeft(t.common.directionMode) == 1;
    const int32_t left = area.x, right = area.x + area.width;
    const int32_t length = QginStringGetLength(text);
    // The characters stay pinned for the whole loop, so the way out must pass the unlock below.
    const char16_t* chars = QginStringLockChars(text);
    if (!chars)
        return;
    int32_t y = area.y - t.box.scrollOffset;
    int32_t used = 0; // stars on the line
    for (int32_t i = 0; i < length; ++i) {
        // In masking mode 1 a line feed starts a new line and shows no star. In mode 2 it falls
        // through and is drawn as a star like the rest.
        if (g_class->maskingMode == 1 && chars[i] == kQginLineFeed) {
            y += h;
            used = 0;
            continue;
        }
        // With stars of 8 in an area of 50, the sixth ends at 48 and the seventh would end at 56,
        // so it wraps. The test for used keeps one star on each line of an area narrower than a
        // star.
        if (used > 0 && (used + 1) * s > area.width) {
            y += h;
            used = 0;
        }
        // From right to left the first star starts one star width before the right edge and the
        // following ones go left.
        const int32_t x = rtl ? right - (used + 1) * s : left + used * s;
        QginGraphicsDrawChars(context, &kStar, 1, x, y);
        ++used;
    }
    QginStringUnlockChars(text);
}

// Updates the soft keys for scroll mode, or blanks them for a read-only box that has none. In
// other cases the port's soft keys are left as they are.
void DrawSoftKeys(int32_t box)
{
    const QginTextBox t = Read(box);
    const GUIToolKitPortTable* port = QginPort();
    const int32_t mode = QginGetScreenLayoutMode();
    if (t.box.scrollMode) {
        const int32_t h = QginFontGetHeight(t.common.font);
        const int32_t v = Client(t.common).height;
        // Bit 0 says there is text above the view, bit 1 that there is text below it.
        int32_t bits = t.box.scrollOffset > 0 ? 1 : 0;
        if (h > 0) {
            // The number of lines that end within the view. With a height of 12, a view of 50 and
            // offset 0 it is 4, so the layout is asked for up to 5 lines; a fifth means more
            // below. Asking for one extra avoids counting a long text to its end.
            const int32_t shown = (t.box.scrollOffset + v) / h;
            if (QginTextLayoutGetLineCount(t.input.layout, shown + 1) > shown)
                bits |= 2;
        }
        port->setSoftkeyFocusState(bits);
        // In layout mode 0 the labels aren't touched. Otherwise they are cleared first, so a key
        // without a label of its own shows no old one.
        if (mode != 0) {
            port->clearSoftkeyLabels();
            for (int32_t key = 1; key <= std::min(mode, 3); ++key) {
                const QginSoftKeyLabel& label = g_class->labels[key - 1];
                if (label.text && label.length > 0)
                    port->setSoftkeyLabel(label.text, label.length, key);
            }
        }
        port->paintSoftkeys();
    } else if (g_class->readOnlyActivation == 2 && t.common.state == 3
        && t.common.focusPolicy == 0) {
        // Activation setting 2 gives no scroll mode, so in state 3 there is no direction to show
        // and no end key to label.
        port->setSoftkeyFocusState(0);
        if (mode != 0)
            port->clearSoftkeyLabels();
        port->paintSoftkeys();
    }
}

// Paints from the outside in: frame, edge lines, fill, then the scroll bar and the text, with the
// soft keys last. The layout is brought up to date on the way, between the fill and the bar, so
// the bar and text use current values.
void Paint(int32_t box, int32_t context)
{
    QginTextBox t = Read(box);
    const QginComponent& c = t.common;
    // Leaving here keeps layoutDirty set, so the layout is caught up on at the first paint that
    // has room.
    if (!c.enabled || c.width < 1 || c.height < 1)
        return;
    const QginLookEntry* look = g_class->looks[QginLookGroup(c.state)];
    const int32_t f = g_class->frameWidth;
    const int32_t x = c.x, y = c.y, W = c.width, H = c.height;
    // State 0 ignores the text look and takes the fixed colour.
    const uint32_t textColour = c.state == 0 ? kDisabledText : QginLookColor(&look[kText], &c);
    QginGraphicsSetStrokeStyle(context, 0);
    // Each part is drawn only when QginLookApply accepts its look, so a look can leave a part out.
    if (f > 0 && QginLookApply(context, &look[kFrame], &c)) {
        const QmRect frame { x, y, W - 1, H - 1 };
        QginGraphicsDrawRect(context, &frame);
    }
    // The corners of the edge lines, all inclusive. With x 0, W 20 and a frame of 1, l is 1 and r
    // is 18, just inside frame lines at 0 and 19.
    const int32_t l = x + f, top = y + f, r = x + W - f - 1, b = y + H - f - 1;
    if (QginLookApply(context, &look[kOuterTopLeft], &c)) {
        // The top line stops at r - 1 because column r belongs to the bottom-right lines. The
        // width test keeps it from running backwards.
        if (W > 2 * f + 1)
            QginGraphicsDrawLine(context, l, top, r - 1, top);
        if (H > 2 * f + 1)
            QginGraphicsDrawLine(context, l, top + 1, l, b - 1);
    }
    if (QginLookApply(context, &look[kOuterBottomRight], &c)) {
        QginGraphicsDrawLine(context, l, b, r, b);
        QginGraphicsDrawLine(context, r, top, r, b - 1);
    }
    if (QginLookApply(context, &look[kInnerTopLeft], &c)) {
        // The inner lines need one more pixel on each side; from a width of 2f + 3 on, l + 1 is no
        // longer past r - 1.
        if (W >= 2 * f + 3)
            QginGraphicsDrawLine(context, l + 1, top + 1, r - 1, top + 1);
        if (H >= 2 * f + 3)
            QginGraphicsDrawLine(context, l + 1, top + 1, l + 1, b - 1);
    }
    if (W > 2 * f + 3 && H > 2 * f + 3) {
        if (QginLookApply(context, &look[kFill], &c)) {
            // Starts behind both top-left lines and stops before the bottom-right one. For W 20
            // and f 1 it runs from 3 for 15 pixels, so its last column is 17 and r is 18.
            const QmRect fill { x + f + 2, y + f + 2, W - 2 * f - 3, H - 2 * f - 3 };
            QginGraphicsFillRect(context, &fill);
        }
        // Layout waits for the paint, so several size and text changes in between cost one layout.
        // Without a pending layout the offset is still checked against the text's end.
        if (t.box.layoutDirty)
            LayoutScrollBar(box, context);
        else
            QginTextBoxScroll(box, 0);
        // Both calls above store into the box, so the earlier copy may hold an old offset and bar
        // state. The reference c sees the new values too.
        t = Read(box);
        QmRect client = Client(t.common);
        if (t.box.scrollBarVisible && t.box.scrollBar != kQginNone) {
            const int32_t bar = t.box.scrollBar;
            // QginTextBoxScroll leaves the bar alone; it takes over the offset here, before it is
            // painted.
            QginScrollBarSetValue(bar, t.box.scrollOffset);
            QmRect saved;
            // The clip is saved and put back around the bar, as the text below clips afresh from
            // the caller's region.
            QginGraphicsGetClip(context, &saved);
            const QmRect bounds { QginComponentGetX(bar), QginComponentGetY(bar),
                QginComponentGetWidth(bar), QginComponentGetHeight(bar) };
            QginGraphicsClipRect(context, &bounds);
            QginComponentPaint(bar, context);
            QginGraphicsSetClip(context, &saved);
            const int32_t bw = bounds.width;
            // Takes off the same bar width as LayoutScrollBar did, so the drawn area matches the
            // layout's line width. For direction 1 the bar is on the left, so the text also moves
            // right by it.
            client.width = std::max(client.width - bw, 0);
            if (QginGetGlobalLanguageDirection() == 1)
                client.x += bw;
        }
        // A top byte of 0 in the colour means invisible text, so the drawing is skipped.
        if (client.width > 0 && client.height > 0 && (textColour >> 24) != 0) {
            QmRect saved;
            QginGraphicsGetClip(context, &saved);
            QginGraphicsClipRect(context, &client);
            QginGraphicsSetColor(context, textColour & 0xFFFFFF);
            QginGraphicsSetFont(context, t.common.font);
            if (t.input.password) {
                DrawStars(context, t, client);
            } else {
                // The area starts above the client by the offset and is taller by as much, so its
                // bottom edge stays put: y 10, height 50 and offset 24 give y -14 and height 74,
                // both ending at 60. The clip hides what lies above.
                const QmRect area { client.x, client.y - t.box.scrollOffset, client.width,
                    client.height + t.box.scrollOffset };
                const int32_t mode = t.common.directionMode;
                const QginTextStyle style { kQginTextStyleVersion,
                    mode == 1       ? 1
                        : mode == 2 ? 2
                                    : -1,
                    0, 0, 0, 0 };
                QginTextLayoutDrawAll(t.input.layout, context, &area, &style);
            }
            QginGraphicsSetClip(context, &saved);
        }
    }
    // Runs even when the box had no room for its inside, since scroll mode doesn't depend on that.
    DrawSoftKeys(box);
}

// Read-only activation: the scroll mode's start and end; false when the text input's state
// behaviour applies.
bool ReadOnlyStateChange(int32_t box, int32_t newState, int32_t oldState)
{
    // Applies only to a box that isn't editable and has focus policy 0.
    const QginTextBox t = Read(box);
    if (t.common.focusPolicy != 0 || t.input.editable)
        return false;
    // Crossing from state 2 or less to 3 or more starts scroll mode when the class setting allows
    // it. The return value of true makes the caller skip the text input's own activation.
    if (oldState <= 2 && newState >= 3 && g_class->readOnlyActivation == 1) {
        QginGUIEventPostId(box, QG_GUI_EVT_GRAB_INPUT_EVENT);
        Store(box, &QginTextBoxPart::scrollMode, 1);
        QginComponentRequestRepaint(box);
        return true;
    }
    // The stored flag decides here, not the class setting, so a box that grabbed input releases it
    // even if the setting has changed since.
    if (oldState >= 3 && newState <= 2 && t.box.scrollMode) {
        QginGUIEventPostId(box, QG_GUI_EVT_RELEASE_INPUT_EVENT);
        Store(box, &QginTextBoxPart::scrollMode, 0);
        QginComponentRequestRepaint(box);
        return true;
    }
    return false;
}

int32_t SetLook(int32_t looks, int32_t entry, intptr_t source, int32_t argb)
{
    // Bit kQginTextBoxLook0 << i selects look group i, so one call can set the entry in several
    // groups. Without a bit nothing changes.
    for (int32_t i = 0; i < 3; ++i)
        if (looks & (kQginTextBoxLook0 << i))
            g_class->looks[i][entry]
                = { static_cast<int32_t>(source), static_cast<uint32_t>(argb) };
    return 0;
}

// Dispatching class handler: the box's own bookkeeping, then the class record's handler.
int32_t ComEvtDispatcher(QginComEvent* event)
{
    const int32_t box = event->component;
    // This copy is from before the handler runs. The work in the switch is done here rather than
    // in the default handler, so it also happens when the class handler has been replaced.
    const QginTextBox t = Read(box);
    const int32_t bar = t.box.scrollBar;
    switch (event->number) {
    case QG_COM_EVT_LOCATION:
        // The bar moves by the same step as the box, the first two parameters less the last two. A
        // box going from x 10 to 15 moves its bar by 5, and no new layout is needed.
        if (t.box.scrollBarVisible && bar != kQginNone)
            QginComponentSetLocation(bar, QginComponentGetX(bar) + event->param1 - event->param3,
                QginComponentGetY(bar) + event->param2 - event->param4);
        break;
    case QG_COM_EVT_SIZE:
        // Uses the full client width for now; whether a bar takes part of it is settled at the
        // next paint through layoutDirty.
        SetLineWidth(t.input.layout, Client(t.common).width);
        Store(box, &QginTextBoxPart::layoutDirty, 1);
        break;
    case QG_COM_EVT_FONT:
        QginTextLayoutSetFont(t.input.layout, event->param1);
        break;
    case QG_COM_EVT_PAINT:
        // Brings the bar's shown state in line with the last layout before the handler paints.
        // LayoutScrollBar may still change it within the same paint.
        if (t.common.shown && bar != kQginNone) {
            if (t.box.scrollBarVisible)
                QginComponentShow(bar, event->param1);
            else
                QginComponentHide(bar);
        }
        break;
    case QG_COM_EVT_HIDE:
        if (bar != kQginNone)
            QginComponentHide(bar);
        break;
    case QG_TXT_EVT_TEXT_CHANGED:
        // New text can need more or fewer lines, and so gain or lose the bar.
        Store(box, &QginTextBoxPart::layoutDirty, 1);
        break;
    default:
        break;
    }
    const int32_t result = Dispatch(event);
    // The handler may have deleted the box, so the handle is checked again, and the size is read
    // afresh because a relayout can change it.
    if (event->number == QG_COM_EVT_RELAYOUT && IsTextBox(box))
        SetLineWidth(t.input.layout, Client(Read(box).common).width);
    return result;
}

} // namespace

// Fills the record with its defaults and sets g_class last, so a failed allocation leaves no
// half-made class behind.
int32_t QginTextBoxInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginTextBoxClass*>(QginPlatformAlloc(sizeof(QginTextBoxClass)));
    if (!cls)
        return -1;
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginTextBoxDefaultComEvtHandler;
    cls->keyHandler = QginComponentDefaultKeyEvtHandler;
    cls->activeKeyHandler = QginTextBoxDefaultKeyEvtHandler;
    cls->pointerHandler = QginTextBoxDefaultPointerEvtHandler;
    // In the DoJa style, look group 1 swaps the sources of text and fill: 3 and 2 instead of 2 and
    // 3. That style also starts without a frame.
    const bool doja = QginIsStyleDoja() == 1;
    for (int32_t i = 0; i < 3; ++i) {
        QginLookEntry* look = cls->looks[i];
        look[kFrame] = { 1, i == 0 ? 0u : 0xFF000000u };
        look[kText] = { doja && i == 1 ? 3 : 2, 0 };
        look[kFill] = { doja && i == 1 ? 2 : 3, 0 };
        look[kOuterTopLeft] = { 1, 0xFF808080 };
        look[kInnerTopLeft] = { 1, 0xFF000000 };
        look[kOuterBottomRight] = { 1, 0xFFC0C0C0 };
    }
    cls->frameWidth = doja ? 0 : 1;
    cls->maskingMode = 1;
    // By default a read-only box gets no scroll mode; setting 1 turns it on.
    cls->readOnlyActivation = 2;
    cls->endKey = 1;
    // The end label lives at index endKey - 1, and the two must be changed together.
    cls->labels[0] = { u"End", 3 };
    g_class = cls;
    return 0;
}

int32_t QginTextBoxFinalize()
{
    if (g_class) {
        QginPlatformFree(g_class);
        g_class = nullptr;
    }
    return 0;
}

// Builds the box in an order in which each step finds what it needs: the text input first, then
// this part's tag and fields, the layout, insets and sizes, the scroll bar, and at last the
// created event. Returns -1 with everything given back when a step fails.
int32_t QginTextBoxCreate(int32_t appType)
{
    if (!g_class) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t box = QginHandleAlloc(sizeof(QginTextBox));
    if (box == kQginNone)
        return -1;
    int32_t layout, font;
    {
        // Locked without a tag, because the tag that Lock checks isn't there yet.
        QginLocked<QginTextBox> object(box);
        // The text input fields open the record, so the same object serves as a QginTextInput.
        if (!QginTextInputInit(box, reinterpret_cast<QginTextInput*>(object.Get()),
                ComEvtDispatcher, ForwardKey, ForwardActiveKey, ForwardPointer, appType,
                kQginTextBoxKind)) {
            object.Unlock();
            QginHandleFree(box);
            return -1;
        }
        object->box = QginTextBoxPart {};
        object->box.tag = kQginTagTextBox;
        // Set to none at once, so an event during the steps below finds no bar to move or hide.
        object->box.scrollBar = kQginNone;
        object->common.truncateMode = 1;
        layout = object->input.layout;
        font = object->common.font;
    }
    // Done after the scope above has ended, with the handles copied out, so the box isn't held
    // locked across these calls.
    QginTextLayoutSetFont(layout, font);
    SetLineWidth(layout, 0);
    const int32_t f = g_class->frameWidth;
    // The insets follow the frame width: with a frame of 1 they are 4, 4, 3 and 3, which keeps
    // text clear of the edge lines.
    QginComponentSetInsets(box, f + 3, f + 3, f + 2, f + 2);
    StoreSizes(box, true);
    const int32_t bar = QginScrollBarCreate(appType);
    // The text input is already set up, so it has to be released before the handle is freed.
    if (bar == kQginNone) {
        QginTextInputRelease(box);
        QginHandleFree(box);
        return -1;
    }
    {
        Locked object = Lock(box);
        object->box.scrollBar = bar;
        // The first paint decides on the bar and places it.
        object->box.layoutDirty = 1;
        object->box.scrollBarShowMode = 1;
        object->box.scrollBarSide = 1;
        // These margins let the bar reach one pixel beyond the client area on each side.
        object->box.marginTop = object->box.marginLeft = 1;
        object->box.marginRight = object->box.marginBottom = 1;
    }
    QginClassSendEvent(ComEvtDispatcher, box, QG_TXTB_EVT_CREATED, appType);
    // A handler of the created event may have changed the font, so the layout and both sizes are
    // taken again from the box as it is now.
    QginTextLayoutSetFont(layout, QginComponentGetFont(box));
    int32_t w, h;
    MinimumSize(box, &w, &h);
    QginComponentUpdateMinimumSize(box, w, h);
    PreferredSize(box, &w, &h);
    QginComponentUpdatePreferredSize(box, w, h);
    QginComponentSetParent(bar, box);
    return box;
}

// Takes the box apart in steps: handlers are told while it is whole, then the bar goes, then the
// box leaves its component tree, and the text input and the handle come last.
void QginTextBoxDelete(int32_t box)
{
    if (!IsTextBox(box)) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    QginClassNotify(ComEvtDispatcher, box, QG_TXTB_EVT_DELETING);
    const int32_t bar = Read(box).box.scrollBar;
    if (bar != kQginNone) {
        // The field is cleared before the bar is deleted, so events sent meanwhile can't reach a
        // dead handle through the box.
        Store(box, &QginTextBoxPart::scrollBar, kQginNone);
        QginComponentSetParent(bar, kQginNone);
        QginScrollBarDelete(bar);
    }
    {
        Locked object = Lock(box);
        QginComponentDetach(box, &object->common);
        // Without the tag, later calls with this handle fail the text box check even before the
        // handle is freed.
        object->box.tag = 0;
    }
    QginTextInputRelease(box);
    QginHandleFree(box);
}

QginComEvtHandler QginTextBoxSetComEvtHandler(int32_t number, QginComEvtHandler handler)
{
    auto* cls = g_class;
    return QginReplaceClassHandler(
        cls ? cls->handlers : nullptr, kQginTextBoxHandlers, number, handler);
}

// Replaces the handler behind ForwardActiveKey; the one behind ForwardKey keeps its default.
QginKeyEvtHandler QginTextBoxSetKeyEvtHandler(QginKeyEvtHandler handler)
{
    return QginReplaceKeyHandler(g_class ? &g_class->activeKeyHandler : nullptr, handler);
}

// The low byte of property is the setting's number and bits above it choose look groups.
// Everything is checked before anything is written, so a refused call changes nothing.
int32_t QginTextBoxSetProperty(int32_t property, intptr_t valueA, int32_t valueB)
{
    const int32_t number = property & 0xFF;
    const int32_t looks = property & (kQginTextBoxLook0 | kQginTextBoxLook1 | kQginTextBoxLook2);
    const bool otherBits = (property & 0xFFFF00 & ~looks) != 0;
    const bool source = valueA >= 1 && valueA <= 3;
    bool ok = g_class && !otherBits && number >= 1 && number <= 12;
    if (ok) {
        switch (number) {
        case QG_TXTB_PROP_FRAME:
            // The frame needs at least one look group and a source of 1 to 3.
            ok = looks != 0 && source;
            break;
        case QG_TXTB_PROP_TEXT:
        case QG_TXTB_PROP_FILL:
            // Text and fill can't be set for look group 0, not even together with other groups.
            ok = looks != 0 && !(looks & kQginTextBoxLook0) && source;
            break;
        case QG_TXTB_PROP_OUTER_TOP_LEFT:
        case QG_TXTB_PROP_INNER_TOP_LEFT:
        case QG_TXTB_PROP_OUTER_BOTTOM_RIGHT:
            ok = source;
            break;
        case QG_TXTB_PROP_END_LABEL:
            // An empty label may come with a null pointer, a label with a length may not.
            ok = looks == 0 && valueB >= 0 && (valueA != 0 || valueB == 0);
            break;
        default:
            // The remaining settings take 1 or 2 and no look bits; number 10 also takes 3.
            ok = looks == 0 && (valueA == 1 || valueA == 2 || (number == 10 && valueA == 3));
            break;
        }
    }
    if (!ok) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    switch (number) {
    case QG_TXTB_PROP_FRAME:
        SetLook(looks, kFrame, valueA, valueB);
        break;
    case QG_TXTB_PROP_TEXT:
        SetLook(looks, kText, valueA, valueB);
        break;
    case QG_TXTB_PROP_FILL:
        SetLook(looks, kFill, valueA, valueB);
        break;
    case QG_TXTB_PROP_OUTER_TOP_LEFT:
        SetLook(looks, kOuterTopLeft, valueA, valueB);
        break;
    case QG_TXTB_PROP_INNER_TOP_LEFT:
        SetLook(looks, kInnerTopLeft, valueA, valueB);
        break;
    case QG_TXTB_PROP_OUTER_BOTTOM_RIGHT:
        SetLook(looks, kOuterBottomRight, valueA, valueB);
        break;
    case QG_TXTB_PROP_FRAME_WIDTH:
        // The value 2 switches the frame off, so the record holds 0 or 1.
        g_class->frameWidth = valueA == 1 ? 1 : 0;
        break;
    case QG_TXTB_PROP_MASKING:
        g_class->maskingMode = static_cast<int32_t>(valueA);
        break;
    case QG_TXTB_PROP_READ_ONLY_ACTIVATION:
        g_class->readOnlyActivation = static_cast<int32_t>(valueA);
        break;
    case QG_TXTB_PROP_END_KEY: {
        const int32_t key = static_cast<int32_t>(valueA);
        // The label is copied before the slots are cleared, because it moves along with the key.
        // Going from key 1 to key 3 takes it from labels[0] to labels[2] and leaves the others
        // empty.
        const QginSoftKeyLabel label = g_class->labels[g_class->endKey - 1];
        for (QginSoftKeyLabel& each : g_class->labels)
            each = {};
        g_class->labels[key - 1] = label;
        g_class->endKey = key;
        // This setting answers 0, where most others answer with property.
        return 0;
    }
    case QG_TXTB_PROP_END_LABEL:
        // Only the pointer is kept, so the characters must stay in place as long as the label is
        // in use.
        g_class->labels[g_class->endKey - 1]
            = { reinterpret_cast<const char16_t*>(valueA), valueB };
        break;
    case QG_TXTB_PROP_ASK_FIRST:
        return QginTextInputSetRequestFirst(valueA == 1 ? 1 : 0);
    default:
        break;
    }
    return property;
}

int32_t QginTextBoxDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t box = event->component;
    switch (event->number) {
    case QG_COM_EVT_STATE: {
        // Marks the layout for renewal at the next paint, whichever of the two behaviours below
        // handles the change.
        Store(box, &QginTextBoxPart::layoutDirty, 1);
        if (ReadOnlyStateChange(box, event->param1, event->param2))
            return 0;
        return QginTextInputDefaultComEvtHandler(event);
    }
    case QG_COM_EVT_FONT: {
        // The layout already has the new font from ComEvtDispatcher. Both sizes depend on the
        // font, so both are stored again before the repaint.
        int32_t w, h;
        MinimumSize(box, &w, &h);
        QginComponentStoreMinimumSize(box, w, h);
        PreferredSize(box, &w, &h);
        QginComponentStorePreferredSize(box, w, h);
        return QginComponentRequestRepaint(box);
    }
    case QG_COM_EVT_PAINT:
        Paint(box, event->param1);
        return 0;
    case QG_COM_EVT_GET_PREF_HEIGHT_WITH_RESPECT_TO_WIDTH: {
        const QginTextBox t = Read(box);
        const QginComponent& c = t.common;
        // The text is measured wrapped only when the width offered is below the preferred one and
        // truncateMode is 0. QginTextBoxCreate sets truncateMode to 1, so until that changes the
        // answer is the stored preferred height.
        if (event->param1 < c.preferredWidth && c.truncateMode == 0)
            return WrappedHeight(t, std::max(event->param1 - c.insetLeft - c.insetRight, 0))
                + c.insetTop + c.insetBottom;
        return c.preferredHeight;
    }
    case QG_TXT_EVT_TEXT_CHANGED:
        // The preferred size is brought up to date before the text input handles the change.
        StoreSizes(box, false);
        return QginTextInputDefaultComEvtHandler(event);
    case QG_TXT_EVT_PASSWORD_MODE_CHANGED:
        // In masking mode 1 a password is measured like plain text, so switching it changes no
        // size.
        if (g_class && g_class->maskingMode == 2)
            StoreSizes(box, false);
        return QginTextInputDefaultComEvtHandler(event);
    case QG_TXTB_EVT_CREATED:
    case QG_TXTB_EVT_DELETING:
        return 0;
    default:
        return QginTextInputDefaultComEvtHandler(event);
    }
}

int32_t QginTextBoxDefaultKeyEvtHandler(QginKeyEvent* event)
{
    const int32_t box = event->component;
    // The box takes over keys only in scroll mode and only for event types 2 and 3; the rest go to
    // the component's default.
    if ((event->type == 2 || event->type == 3) && IsTextBox(box) && Read(box).box.scrollMode) {
        const int32_t key = event->keyIndex;
        const int32_t h = QginFontGetHeight(QginComponentGetFont(box));
        if (key == kKeyUp) {
            // One line per event. The key counts as handled even at the end of the text, where the
            // offset no longer moves.
            QginTextBoxScroll(box, -h);
            return 0;
        }
        if (key == kKeyDown) {
            QginTextBoxScroll(box, h);
            return 0;
        }
        // Keys 21 to 23 stand for end keys 1 to 3, so an endKey of 2 listens to 22. All three are
        // swallowed in scroll mode, whether or not they end it.
        if (key >= 21 && key <= 23) {
            // Acts on type 3 only, so one press doesn't end the mode twice. Going to state 2 leads
            // to ReadOnlyStateChange, which ends scroll mode and releases the input.
            if (event->type == 3 && key == 20 + g_class->endKey && QginGetScreenLayoutMode() != 0)
                QginComponentSetState(box, 2);
            return 0;
        }
    }
    return QginComponentDefaultActiveKeyEvtHandler(event);
}

int32_t QginTextBoxDefaultPointerEvtHandler(QginPointerEvent* event)
{
    return QginComponentTapActivatePointerEvtHandler(event);
}

int32_t QginTextBoxGetScrollBar(int32_t box)
{
    return QginObjectGetWord(
        box, kTagOffset, kQginTagTextBox, offsetof(QginTextBox, box.scrollBar));
}

// Tells the result of the last layout; after a change of text or size it is brought up to date at
// the next paint.
int32_t QginTextBoxIsScrollBarVisible(int32_t box)
{
    return QginObjectGetWord(
        box, kTagOffset, kQginTagTextBox, offsetof(QginTextBox, box.scrollBarVisible));
}

int32_t QginTextBoxGetScrollOffset(int32_t box)
{
    return QginObjectGetWord(
        box, kTagOffset, kQginTagTextBox, offsetof(QginTextBox, box.scrollOffset));
}

int32_t QginTextBoxIsScrollMode(int32_t box)
{
    return QginObjectGetWord(
        box, kTagOffset, kQginTagTextBox, offsetof(QginTextBox, box.scrollMode));
}

// Moves the view by d pixels and keeps it between the top and the last full view of the text.
// Returns 1 if the offset changed, else 0. A d of 0 just checks the present offset.
int32_t QginTextBoxScroll(int32_t box, int32_t d)
{
    const QginTextBox t = Read(box);
    const int32_t old = t.box.scrollOffset;
    // Summed in 64 bits, so a large step can't wrap around.
    int64_t offset = int64_t(old) + d;
    if (offset > 0) {
        const int32_t h = QginFontGetHeight(t.common.font);
        const int64_t v = Client(t.common).height;
        // No lines to scroll through in a font without height.
        if (h <= 0) {
            offset = 0;
        } else {
            // The number of lines needed to fill the view down to its bottom, rounded up. With a
            // line height of 12, a view of 50 and an offset of 24 it is (24 + 50 + 11) / 12 = 7.
            const int64_t n = std::max<int64_t>((offset + v + h - 1) / h, 1);
            const int32_t limit = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
            // The limit keeps the layout from breaking a long text further than the view reaches.
            const int32_t m = QginTextLayoutGetLineCount(t.input.layout, limit);
            // Fewer lines than needed means the text ends inside the view, so its end is set to
            // the view's bottom: 6 lines give 72 - 50 = 22 instead of 24. A negative count leaves
            // the offset as asked.
            if (m >= 0 && m < limit)
                offset = int64_t(m) * h - v;
        }
    }
    // Catches steps above the top and texts shorter than the view: 3 lines of 12 in a view of 50
    // give -14, which becomes 0.
    if (offset < 0)
        offset = 0;
    const int32_t now = static_cast<int32_t>(std::min<int64_t>(offset, INT32_MAX));
    // Paint calls this with 0 each time, so asking for a repaint without a change would keep the
    // box painting.
    if (now == old)
        return 0;
    Store(box, &QginTextBoxPart::scrollOffset, now);
    QginComponentRequestRepaint(box);
    return 1;
}
