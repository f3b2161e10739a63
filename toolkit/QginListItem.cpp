// List items: the class record (both looks), creation, text and pictures, sizes, the cached
// preferred height for a width, and painting with the built-in check and radio marks.
#include "toolkit/Qgin.h"
#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginList.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginLook.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextLayout.h"

#include <algorithm>
#include <string>

// Implements list items as handle-based records whose shared class record, kept in the run state,
// supplies handlers, colours and marks. That record has to be set up before an item can be
// created. A setter stores its value under a lock, releases it, and then sends an event through
// the item dispatcher, which drops the cached height or lays the text out again where needed
// before the class handler runs. The default handler works out the new preferred size, passes the
// change on to the parent list and asks for a repaint. Painting works from a copy of the record,
// settles the colours first, and then draws background, mark, content and focus frame in that
// order.
struct QginListItemMarks {
    const uint32_t* unchecked; // ARGB pixels; null: the built-in marks
    const uint32_t* checked;
    int32_t width;
    int32_t height;
};

// One record serves the items of a run state, so changing a handler or colour here affects
// existing items as well as new ones.
struct QginListItemClass {
    QginComEvtHandler handlers[kQginListItemHandlers];
    QginKeyEvtHandler activeKeyHandler;
    QginPointerEvtHandler pointerHandler;
    int32_t frameStyle; // 1 dotted, 2 solid, 3 none
    QginLookEntry frame;
    QginLookEntry focusedText;
    QginLookEntry focusedBackground;
    QginLookEntry selectedText;
    QginLookEntry selectedBackground;
    // An item whose zero-based index reaches this limit gets no number. When numberAlways is 0, a
    // list with more entries than the limit shows no numbers at all. With limit 10 and
    // numberAlways 0, a list of 11 has none; with limit 9 and numberAlways 1, its first nine items
    // are numbered.
    int32_t numberingLimit;
    int32_t numberAlways;
    QginListItemMarks check;
    QginListItemMarks radio;
};

namespace {

constexpr int32_t kTagOffset = kQginClassPartOffset;
constexpr int32_t kMarkSize = 11; // the 9-pixel map and a pixel on each side
constexpr uint32_t kDisabledText = 0xFFDFDFDF;
constexpr int32_t kStrokeSolid = 0;
constexpr int32_t kStrokeDotted = 1;

// Built-in marks: 0 transparent, 1 black, 2 white, 3 light grey, 4 dark grey.
constexpr uint8_t kCheckOff[81] = {
    1, 1, 1, 1, 1, 1, 1, 1, 3, //
    1, 2, 2, 2, 2, 2, 2, 2, 3, //
    1, 2, 2, 2, 2, 2, 2, 2, 3, //
    1, 2, 2, 2, 2, 2, 2, 2, 3, //
    1, 2, 2, 2, 2, 2, 2, 2, 3, //
    1, 2, 2, 2, 2, 2, 2, 2, 3, //
    1, 2, 2, 2, 2, 2, 2, 2, 3, //
    1, 2, 2, 2, 2, 2, 2, 2, 3, //
    3, 3, 3, 3, 3, 3, 3, 3, 3, //
};
constexpr uint8_t kCheckOn[81] = {
    1, 1, 1, 1, 1, 1, 1, 1, 3, //
    1, 2, 2, 2, 2, 2, 2, 2, 3, //
    1, 2, 2, 2, 2, 2, 1, 2, 3, //
    1, 2, 2, 2, 2, 1, 1, 2, 3, //
    1, 2, 1, 2, 1, 1, 2, 2, 3, //
    1, 2, 1, 1, 1, 2, 2, 2, 3, //
    1, 2, 2, 1, 2, 2, 2, 2, 3, //
    1, 2, 2, 2, 2, 2, 2, 2, 3, //
    3, 3, 3, 3, 3, 3, 3, 3, 3, //
};
constexpr uint8_t kRadioOff[81] = {
    0, 0, 0, 4, 4, 4, 0, 0, 0, //
    0, 4, 4, 2, 2, 2, 4, 3, 0, //
    0, 4, 2, 2, 2, 2, 2, 3, 0, //
    4, 2, 2, 2, 2, 2, 2, 2, 3, //
    4, 2, 2, 2, 2, 2, 2, 2, 3, //
    4, 2, 2, 2, 2, 2, 2, 2, 3, //
    0, 4, 2, 2, 2, 2, 2, 3, 0, //
    0, 3, 3, 2, 2, 2, 3, 3, 0, //
    0, 0, 0, 3, 3, 3, 0, 0, 0, //
};
constexpr uint8_t kRadioOn[81] = {
    0, 0, 0, 4, 4, 4, 0, 0, 0, //
    0, 4, 4, 2, 2, 2, 4, 3, 0, //
    0, 4, 2, 2, 2, 2, 2, 3, 0, //
    4, 2, 2, 1, 1, 1, 2, 2, 3, //
    4, 2, 2, 1, 1, 1, 2, 2, 3, //
    4, 2, 2, 1, 1, 1, 2, 2, 3, //
    0, 4, 2, 2, 2, 2, 2, 3, 0, //
    0, 3, 3, 2, 2, 2, 3, 3, 0, //
    0, 0, 0, 3, 3, 3, 0, 0, 0, //
};

using Locked = QginLocked<QginListItem>;
// Checked lock: the result tests false when the handle is not a list item, so callers test it
// before writing unless they have already verified the tag.
Locked Lock(int32_t item) { return Locked(item, kTagOffset, kQginTagListItem); }

// Returns a snapshot, so callers can measure, draw and send events without holding the lock. For a
// bad handle the copy is zeroed, which is why callers compare its tag. Later changes to the item
// do not show in the copy.
QginListItem Read(int32_t item)
{
    const Locked object = Lock(item);
    return object ? *object.Get() : QginListItem {};
}

QginListItemClass* Class() { return QginRunState().listItemClass; }

// Numbers outside the handler table, or a missing class record, fall back to the default handler,
// so the table is not indexed out of range.
int32_t ClassDispatch(QginComEvent* event)
{
    const QginListItemClass* cls = Class();
    const int32_t n = event->number;
    return cls && n >= 0 && n < kQginListItemHandlers ? cls->handlers[n](event)
                                                      : QginListItemDefaultComEvtHandler(event);
}

int32_t IgnorePen(QginPointerEvent*) { return 0; }

// Types 0 and 3 have no mark and give null. For types 1 and 2 the class record must exist.
const QginListItemMarks* MarksOf(int32_t itemType)
{
    const QginListItemClass* cls = Class();
    return itemType == 1 ? &cls->check : itemType == 2 ? &cls->radio : nullptr;
}

// The unchecked picture alone decides between custom and built-in marks: when it is null, the
// stored width and height are ignored and 11 is used.
int32_t MarkWidth(int32_t itemType)
{
    const QginListItemMarks* marks = MarksOf(itemType);
    return !marks ? 0 : marks->unchecked ? marks->width : kMarkSize;
}

int32_t MarkHeight(int32_t itemType)
{
    const QginListItemMarks* marks = MarksOf(itemType);
    return !marks ? 0 : marks->unchecked ? marks->height : kMarkSize;
}

struct Picture {
    int32_t width;
    int32_t height;
};

// Kind 0 is measured through the port's image functions, other kinds as an off-screen. An item
// with no picture measures 0 by 0, which callers use as the sign that no gap is needed.
Picture PictureSize(const QginListItem& i)
{
    if (i.picture == kQginNone)
        return {};
    const GUIToolKitPortTable* port = QginPort();
    if (i.pictureKind == 0)
        return { port->imageWidth(i.picture), port->imageHeight(i.picture) };
    return { QginOffScreenGetWidth(i.picture), QginOffScreenGetHeight(i.picture) };
}

// Policy 1 wraps, policy 2 does not, and policy 0 leaves the choice to the component's truncate
// mode.
bool Wraps(const QginListItem& i)
{
    return i.wrapPolicy == 1 || (i.wrapPolicy == 0 && !i.common.truncateMode);
}

int32_t Horizontal(const QginComponent& c) { return c.insetLeft + c.insetRight; }
int32_t Vertical(const QginComponent& c) { return c.insetTop + c.insetBottom; }

// The number column is reserved for type 3 even when no number is drawn, so the text of numbered
// and unnumbered items starts at the same place.
int32_t Prefix(const QginListItem& i)
{
    return i.itemType == 3 ? QginListItemGetNumberWidth(i.common.font) : 0;
}

// Gives the layout a narrower first line beside the picture and the full width below it. Width 100
// with horizontal insets of 11, no number and a 20-pixel picture gives 89 in all: 68 for the first
// line after the one-pixel gap, 89 for the rest. Both are held at 0 or above for an item narrower
// than its insets.
void RelayoutText(int32_t item)
{
    const QginListItem i = Read(item);
    if (i.tag != kQginTagListItem)
        return;
    if (!Wraps(i)) {
        const int32_t unlimited = -1;
        QginTextLayoutSetLineWidths(i.layout, &unlimited, 1);
        return;
    }
    const Picture p = PictureSize(i);
    const int32_t d = i.common.width - Horizontal(i.common) - Prefix(i);
    const int32_t widths[2] = { std::max(0, d - p.width - (p.width > 0 ? 1 : 0)), std::max(0, d) };
    QginTextLayoutSetLineWidths(i.layout, widths, 2);
}

// Adds the insets, picture, gap and number column to the text measured without a given width. For
// example, horizontal insets 11, vertical insets 0, a 20 by 16 picture, font height 12 and
// wrapping text with a first line of 30, a widest line of 50 and a height of 24 give a width of
// max(61, 62) = 62 and a height of 16 + 12 = 28.
void PreferredSize(int32_t item, int32_t* outWidth, int32_t* outHeight)
{
    const QginListItem i = Read(item);
    const QginComponent& c = i.common;
    const Picture p = PictureSize(i);
    const int32_t prefix = Prefix(i);
    const int32_t fontHeight = QginFontGetHeight(c.font);
    int32_t w = Horizontal(c) + p.width;
    const int32_t h0 = Vertical(c);
    int32_t h = h0 + p.height;
    int32_t firstWidth = 0, firstHeight = 0, widest = 0, textHeight = 0;
    if (i.text != kQginNone) {
        QginStringMeasureFirstLine(c.font, i.text, &firstWidth, &firstHeight);
        QginStringMeasureWrappedAll(c.font, i.text, -1, &widest, &textHeight);
    }
    // The gap pixel counts as soon as insets or a picture take up width. The number column is
    // added afterwards, so it brings no gap of its own.
    if (w > 0 && widest > 0)
        w += 1;
    w += prefix;
    h = std::max(h, h0 + fontHeight);
    if (Wraps(i)) {
        w = std::max(Horizontal(c) + widest + prefix, w + firstWidth);
        // The first text line shares the height already counted for the picture or font, so just
        // the lines after it add to the total.
        if (textHeight - fontHeight > 0)
            h += textHeight - fontHeight;
    } else {
        w += firstWidth;
    }
    if (i.itemType == 1 || i.itemType == 2)
        h = std::max(h, h0 + MarkHeight(i.itemType));
    *outWidth = w;
    *outHeight = h;
}

void AnnouncePreferredSize(int32_t item)
{
    int32_t w = 0, h = 0;
    PreferredSize(item, &w, &h);
    QginComponentUpdatePreferredSize(item, w, h);
}

// Answers from a one-entry cache keyed by width, and uses the plain preferred height when the item
// is wide enough not to wrap further. Otherwise it fits what it can beside the picture and
// measures the remainder at full width. With a 20 by 16 picture, width 60 and no insets or number,
// the first line gets 39 pixels; if the remainder measures 24 high, the answer is 16 + 24 = 40.
int32_t PreferredHeightForWidth(int32_t item, int32_t width)
{
    const QginListItem i = Read(item);
    if (i.cacheValid && i.cacheWidth == width)
        return i.cacheHeight;
    int32_t answer;
    if (width >= QginComponentGetPreferredWidth(item)) {
        answer = QginComponentGetPreferredHeight(item);
    } else {
        const QginComponent& c = i.common;
        const Picture p = PictureSize(i);
        const int32_t fontHeight = QginFontGetHeight(c.font);
        int32_t f = std::max(fontHeight, p.height);
        const int32_t length = i.text == kQginNone ? 0 : QginStringGetLength(i.text);
        if (length > 0 && Wraps(i)) {
            const int32_t d = std::max(0, width - Horizontal(c) - Prefix(i));
            int32_t n = 0;
            if (p.width > 0) {
                n = std::max(0, QginStringFitLine(c.font, i.text, 0, d - p.width - 1, 0, 1));
                // No character fits beside the picture, so that row is as tall as the picture
                // alone and the whole text goes below it.
                if (n == 0)
                    f = p.height;
            } else {
                // Without a picture the whole text is measured as one block from character 0, so
                // the font height must not be counted as a separate first row.
                f = 0;
            }
            if (n < length) {
                int32_t w = 0, h = 0;
                QginStringMeasureWrapped(c.font, i.text, n, length - n, d, &w, &h);
                f += std::max(h, 0);
            }
        }
        if (i.itemType == 1 || i.itemType == 2)
            f = std::max(f, MarkHeight(i.itemType));
        answer = Vertical(c) + f;
    }
    // The item is locked again only to store the result, after the measuring calls have finished.
    // The dispatcher clears cacheValid when the font, text, picture or wrap policy changes through
    // an event.
    Locked object = Lock(item);
    if (object) {
        object->cacheValid = 1;
        object->cacheWidth = width;
        object->cacheHeight = answer;
    }
    return answer;
}

// The look's colour choices: which kinds a choice knows differs by entry.
uint32_t Choose(const QginLookEntry& e, const QginComponent& c, uint32_t current, uint32_t other,
    uint32_t parentBackground, const char* kinds)
{
    // Each digit in kinds is a source this entry accepts; a source not listed leaves the current
    // colour. The default selected text has source 2 while its list is "13", so selecting an item
    // keeps its text colour.
    for (const char* k = kinds; *k; ++k) {
        if (*k - '0' != e.source)
            continue;
        switch (e.source) {
        case 1:
            return e.argb;
        case 2:
            return c.foreground;
        case 3:
            return c.background;
        case 4:
        case 5:
            return other;
        case 6:
            return parentBackground;
        }
    }
    return current;
}

// A colour with zero alpha means do not draw: the context keeps its colour and the caller skips
// the drawing. Otherwise just the RGB part is set.
bool Apply(int32_t context, uint32_t argb)
{
    if ((argb >> 24) == 0)
        return false;
    QginGraphicsSetColor(context, argb & 0xFFFFFF);
    return true;
}

void Paint(int32_t item, int32_t context)
{
    const QginListItem i = Read(item);
    const QginComponent& c = i.common;
    if (!c.shown || c.width < 1 || c.height < 1)
        return;
    const QginListItemClass* cls = Class();
    const bool hasParent = c.parent != kQginNone;
    const uint32_t parentBackground = hasParent ? QginComponentGetBackgroundColor(c.parent) : 0;
    // Kind 6 (the parent's background) only counts with a parent
    const char* withParent6 = hasParent ? "6" : "";
    // State 0 replaces the foreground with a fixed grey before the selection colours are
    // considered, so an accepted selection colour can still override it.
    uint32_t text = c.state == 0 ? kDisabledText : c.foreground;
    uint32_t back = c.background;
    // Types 1 and 2 show selection through their mark, so only types 0 and 3 change colours here.
    if (i.selected && (i.itemType == 0 || i.itemType == 3)) {
        const std::string tk = std::string("13") + withParent6,
                          bk = std::string("12") + withParent6;
        const uint32_t t = Choose(cls->selectedText, c, text, 0, parentBackground, tk.c_str());
        back = Choose(cls->selectedBackground, c, back, 0, parentBackground, bk.c_str());
        text = t;
    }
    // A focused item inside a parent looks focused only while that parent is in state 3, its
    // active state. An item without a parent depends on its own state alone.
    const bool focusedLook = c.state >= 2 && (!hasParent || QginComponentGetState(c.parent) == 3);
    if (focusedLook) {
        const std::string tk = std::string("1235") + withParent6;
        const std::string bk = std::string("1234") + withParent6;
        // The new text colour waits in t so that the background choice still sees the old one.
        // That lets source 5 for text and source 4 for background swap the two colours. The
        // defaults are 4 and 5 the other way round, which these lists do not accept, so default
        // focus changes no colours and shows through the frame.
        const uint32_t t = Choose(cls->focusedText, c, text, back, parentBackground, tk.c_str());
        back = Choose(cls->focusedBackground, c, back, text, parentBackground, bk.c_str());
        text = t;
    }
    QginGraphicsSetStrokeStyle(context, kStrokeSolid);
    if (Apply(context, back)) {
        const QmRect bounds { c.x, c.y, c.width, c.height };
        QginGraphicsFillRect(context, &bounds);
    }
    if (const QginListItemMarks* marks = MarksOf(i.itemType)) {
        // The mark sits in the inset that creation reserved for it, on the right when direction is
        // 1. At x 0 with width 100 and a right inset of 11, it starts at 89.
        const int32_t x = c.direction == 1 ? c.x + c.width - c.insetRight : c.x;
        if (marks->unchecked) {
            const uint32_t* pixels = i.selected ? marks->checked : marks->unchecked;
            QginGraphicsDrawARGB(
                context, pixels, marks->width * marks->height, marks->width, x, c.y, 1);
        } else {
            const uint8_t* map = i.itemType == 1 ? (i.selected ? kCheckOn : kCheckOff)
                                                 : (i.selected ? kRadioOn : kRadioOff);
            // The one-pixel shift centres the 9-pixel pattern in the 11-pixel space used for
            // measuring.
            QginGraphicsDrawPattern9x9(context, map, x + 1, c.y + 1);
        }
    }
    QmRect client {};
    QginComponentGetClientRect(&c, &client);
    QginListItemPaintContent(item, context, &client, 0, 0, text);
    if (!focusedLook || cls->frameStyle == 3)
        return;
    // Sources other than 1 and 2 use the text colour settled above, including any selection or
    // focus change. The default frame source, 4, takes this path.
    const uint32_t frame = cls->frame.source == 1 ? cls->frame.argb
        : cls->frame.source == 2                  ? c.foreground
                                                  : text;
    if (client.width <= 0 || client.height <= 0 || !Apply(context, frame))
        return;
    QginGraphicsSetStrokeStyle(context, cls->frameStyle == 1 ? kStrokeDotted : kStrokeSolid);
    // One pixel less each way keeps the far edges inside the client rectangle when the outline is
    // drawn at x + width: a client 10 wide at x 0 has its right edge at 9.
    const QmRect outline { client.x, client.y, client.width - 1, client.height - 1 };
    QginGraphicsDrawRect(context, &outline);
    QginGraphicsSetStrokeStyle(context, kStrokeSolid);
}

// Forwards an item change to its list as a list event.
void Forward(int32_t item, int32_t event, int32_t p1, int32_t p2, int32_t p3)
{
    // An item that is not in a list has nobody to tell, so the event is dropped.
    const int32_t parent = QginComponentGetParent(item);
    if (parent != kQginNone)
        QginComponentSendEvent4(parent, event, p1, p2, p3, 0);
}

// Accepts policies 0 to 2 and raises an argument error for others. Storing the current policy
// again does no layout and sends no event. The inner block ends the lock before the relayout and
// the event, which read the item again.
void StoreWrap(int32_t item, int32_t policy, bool notify)
{
    if (policy < 0 || policy > 2) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    int32_t old;
    {
        Locked object = Lock(item);
        if (!object)
            return;
        old = object->wrapPolicy;
        if (old == policy)
            return;
        object->wrapPolicy = static_cast<uint8_t>(policy);
    }
    RelayoutText(item);
    if (notify)
        QginClassSendEvent2(
            QginListItemComEvtDispatcher, item, QG_LTIM_EVT_WRAP_POLICY, policy, old);
}

void StorePicture(int32_t item, int32_t picture, uint8_t kind, int32_t event)
{
    int32_t old;
    {
        Locked object = Lock(item);
        if (!object)
            return;
        // A picture of the other kind is reported as none, since the event concerns just one kind.
        old = object->pictureKind == kind ? object->picture : kQginNone;
        // Clearing an item that has no picture of this kind returns here and leaves pictureKind
        // alone, so no event announces a change from none to none.
        if (old == picture && (picture == kQginNone || object->pictureKind == kind))
            return;
        object->pictureKind = kind;
        // The item keeps only the handle. The earlier picture is not deleted here, nor is the
        // current one when the item is deleted, so the pictures remain the caller's to manage.
        object->picture = picture;
    }
    RelayoutText(item);
    QginClassSendEvent2(QginListItemComEvtDispatcher, item, event, picture, old);
}

} // namespace

// Measures two equal digits and a full stop for each digit and takes the widest, so the column is
// the same for every item in that font. Painting draws one digit and the stop, which leaves the
// third character's width as space before the text.
int32_t QginListItemGetNumberWidth(int32_t font)
{
    int32_t widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        const char16_t prefix[3] = { digit, digit, u'.' };
        widest = std::max(widest, QginFontCharsWidth(font, prefix, 3));
    }
    return widest;
}

// Returns -1 when memory runs out. The record is published in the run state only after these
// defaults are in place.
int32_t QginListItemInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginListItemClass*>(QginPlatformAlloc(sizeof(QginListItemClass)));
    if (!cls)
        return -1;
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginListItemDefaultComEvtHandler;
    const bool doja = QginIsStyleDoja();
    cls->activeKeyHandler = QginComponentDefaultActiveKeyEvtHandler;
    cls->pointerHandler = IgnorePen;
    cls->frameStyle = 1;
    cls->frame = { 4, 0 };
    cls->focusedText = { 4, 0 };
    cls->focusedBackground = { 5, 0 };
    cls->selectedText = { 2, 0 };
    cls->selectedBackground = doja ? QginLookEntry { 1, 0xFFC0C0C0 } : QginLookEntry { 3, 0 };
    // In the DoJa style the first nine items are numbered however long the list is. Otherwise up
    // to ten are numbered, and a longer list shows no numbers.
    cls->numberingLimit = doja ? 9 : 10;
    cls->numberAlways = doja ? 1 : 0;
    QginRunState().listItemClass = cls;
    return 0;
}

int32_t QginListItemFinalize()
{
    // The run state forgets the record before it is freed, so Class() cannot return a dangling
    // pointer. A call without a record does nothing and still returns 0.
    if (QginListItemClass* cls = Class()) {
        QginRunState().listItemClass = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

// Returns the new handle, or -1 with a state error when the class record is missing and an
// argument error for a type outside 0 to 3. If the item cannot be allocated, the layout made just
// before it is deleted so that nothing leaks.
int32_t QginListItemCreate(int32_t appType, int32_t itemType)
{
    const QginListItemClass* cls = Class();
    if (!cls) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    if (itemType < 0 || itemType > 3) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    const int32_t mark = MarkWidth(itemType);
    const int32_t layout = QginTextLayoutCreate();
    if (layout == -1)
        return -1;
    const int32_t item = QginHandleAlloc(sizeof(QginListItem));
    if (item == -1) {
        QginTextLayoutDelete(layout);
        return -1;
    }
    int32_t font, direction;
    {
        // Locked without a tag check because the tag is not stored until after the component part
        // is set up.
        QginLocked<QginListItem> object(item);
        QginComponentInit(item, &object->common, QginListItemComEvtDispatcher,
            QginComponentDefaultKeyEvtHandler, cls->activeKeyHandler, cls->pointerHandler, appType,
            kQginListItemKind);
        object->tag = kQginTagListItem;
        object->index = 0;
        object->selected = 0;
        object->text = kQginNone;
        object->layout = layout;
        object->itemType = static_cast<uint8_t>(itemType);
        object->wrapPolicy = 0;
        object->alignment = 3;
        object->pictureKind = 0;
        object->picture = kQginNone;
        object->cacheValid = 0;
        object->common.focusPolicy = 1;
        font = object->common.font;
        direction = object->common.direction;
    }
    QginTextLayoutSetFont(layout, font);
    const int32_t none = 0;
    QginTextLayoutSetLineWidths(layout, &none, 1);
    if (direction == 1)
        QginComponentSetInsets(item, 0, 0, mark, 0);
    else
        QginComponentSetInsets(item, 0, mark, 0, 0);
    // Reads the font on each call because this runs both before and after the created event, whose
    // handler may have changed it.
    const auto initialSize = [&](int32_t* w, int32_t* h) {
        const int32_t f = QginComponentGetFont(item);
        const char16_t letter = u'W';
        *w = mark + QginFontCharsWidth(f, &letter, 1);
        *h = QginFontGetHeight(f);
        if (itemType == 1 || itemType == 2)
            *h = std::max(*h, MarkHeight(itemType));
    };
    int32_t w = 0, h = 0;
    initialSize(&w, &h);
    // Stores starting sizes before the created event so that its handler finds usable values. They
    // are worked out and updated again once the handler has returned.
    QginComponentStoreMinimumSize(item, w, h);
    QginComponentStorePreferredSize(item, w, h);
    QginClassSendEvent(QginListItemComEvtDispatcher, item, QG_LTIM_EVT_CREATED, appType);
    QginTextLayoutSetFont(layout, QginComponentGetFont(item));
    initialSize(&w, &h);
    QginComponentUpdateMinimumSize(item, w, h);
    QginComponentUpdatePreferredSize(item, w, h);
    return item;
}

// The order matters: the class is notified while the item is still whole, then the item is
// detached, then its text and layout are deleted, and the handle is freed last.
void QginListItemDelete(int32_t item)
{
    if (!QginHandleHasTag(item, kTagOffset, kQginTagListItem)) {
        QginThrowError(kQginErrorHandle);
        return;
    }
    QginClassNotify(QginListItemComEvtDispatcher, item, QG_LTIM_EVT_DELETING);
    {
        Locked object = Lock(item);
        QginComponentDetach(item, &object->common);
    }
    // This copy has to be taken before the tag is cleared below, because Read checks the tag and
    // would otherwise return a zeroed record without the layout and text handles.
    const QginListItem i = Read(item);
    QginTextLayoutDelete(i.layout);
    if (i.text != kQginNone)
        QginStringDelete(i.text);
    {
        Locked object = Lock(item);
        object->tag = 0;
        QginComponentRelease(&object->common);
    }
    QginHandleFree(item);
}

int32_t QginListItemSetText(int32_t item, const char16_t* characters, int32_t length)
{
    if (!QginHandleHasTag(item, kTagOffset, kQginTagListItem)) {
        QginThrowError(kQginErrorHandle);
        return -1;
    }
    // The new string is made first, so a failure returns -1 with the old text untouched. The item
    // owns its string: the one replaced is deleted here, the last one with the item.
    const int32_t text = QginStringCreate(characters, length);
    if (text == -1)
        return -1;
    int32_t old, layout;
    {
        Locked object = Lock(item);
        old = object->text;
        layout = object->layout;
        object->text = text;
    }
    if (old != kQginNone)
        QginStringDelete(old);
    QginTextLayoutSetText(layout, text);
    QginClassSendEvent(QginListItemComEvtDispatcher, item, QG_LTIM_EVT_TEXT, text);
    return 0;
}

// An item holds one picture, so an off-screen is cleared first and its own event sent. Passing
// none therefore also removes an off-screen. The two setters call each other, but the nested call
// finds its own kind stored and goes no deeper.
void QginListItemSetImage(int32_t item, int32_t image)
{
    const QginListItem i = Read(item);
    if (i.tag != kQginTagListItem)
        return;
    if (i.pictureKind == 1 && i.picture != kQginNone)
        QginListItemSetOffScreen(item, kQginNone);
    StorePicture(item, image, 0, QG_LTIM_EVT_IMAGE);
}

void QginListItemSetOffScreen(int32_t item, int32_t offscreen)
{
    const QginListItem i = Read(item);
    if (i.tag != kQginTagListItem)
        return;
    if (i.pictureKind == 0 && i.picture != kQginNone)
        QginListItemSetImage(item, kQginNone);
    StorePicture(item, offscreen, 1, QG_LTIM_EVT_OFFSCREEN);
}

// Indexes start at 0 and a negative one raises an argument error. The default handler ignores the
// index event, so a new number on a type 3 item is not repainted from here.
void QginListItemSetIndex(int32_t item, int32_t index)
{
    if (index < 0) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    int32_t old;
    {
        Locked object = Lock(item);
        if (!object)
            return;
        old = object->index;
        object->index = index;
    }
    if (old != index)
        QginClassSendEvent2(QginListItemComEvtDispatcher, item, QG_LTIM_EVT_INDEX, index, old);
}

// Sends an event only on a real change; the default handler then tells the list and asks for a
// repaint. Use QginListItemStoreSelected when neither should happen.
void QginListItemSetSelected(int32_t item, int32_t selected)
{
    if (!QginCheckFlag(selected))
        return;
    int32_t old;
    {
        Locked object = Lock(item);
        if (!object)
            return;
        old = object->selected;
        object->selected = selected;
    }
    if (old != selected)
        QginClassSendEvent2(
            QginListItemComEvtDispatcher, item, QG_LTIM_EVT_SELECTED, selected, old);
}

// Writes the flag alone, so the caller has to take care of any repaint and of keeping the list
// informed.
void QginListItemStoreSelected(int32_t item, int32_t selected)
{
    if (QginCheckFlag(selected))
        QginObjectSetWord(
            item, kTagOffset, kQginTagListItem, offsetof(QginListItem, selected), selected);
}

int32_t QginListItemIsSelected(int32_t item)
{
    return QginObjectGetWord(item, kTagOffset, kQginTagListItem, offsetof(QginListItem, selected));
}

void QginListItemSetWrapPolicy(int32_t item, int32_t policy) { StoreWrap(item, policy, true); }
void QginListItemStoreWrapPolicy(int32_t item, int32_t policy) { StoreWrap(item, policy, false); }

int32_t QginListItemGetIndex(int32_t item)
{
    return QginObjectGetWord(item, kTagOffset, kQginTagListItem, offsetof(QginListItem, index));
}

int32_t QginListItemGetText(int32_t item)
{
    return QginObjectGetWord(item, kTagOffset, kQginTagListItem, offsetof(QginListItem, text));
}

int32_t QginListItemComEvtDispatcher(QginComEvent* event)
{
    const int32_t item = event->component;
    const int32_t n = event->number;
    // The cache is dropped before the handler runs, so a height asked for during the event is
    // worked out afresh. The range test relies on the text and picture event numbers staying next
    // to each other.
    if (n == QG_COM_EVT_FONT || (n >= QG_LTIM_EVT_TEXT && n <= QG_LTIM_EVT_OFFSCREEN)
        || n == QG_LTIM_EVT_WRAP_POLICY) {
        Locked object = Lock(item);
        if (object)
            object->cacheValid = 0;
    }
    if (n == QG_COM_EVT_SIZE)
        RelayoutText(item);
    // The layout gets the new font and widths before the class handler runs, so a handler that
    // measures or paints sees the current font.
    if (n == QG_COM_EVT_FONT) {
        const QginListItem i = Read(item);
        QginTextLayoutSetFont(i.layout, i.common.font);
        RelayoutText(item);
    }
    const int32_t answer = ClassDispatch(event);
    // This relayout comes after the handler because the default one moves the insets, and the line
    // widths depend on them.
    if (n == QG_COM_EVT_RELAYOUT)
        RelayoutText(item);
    return answer;
}

int32_t QginListItemDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t item = event->component;
    switch (event->number) {
    case QG_COM_EVT_FONT:
        AnnouncePreferredSize(item);
        Forward(item, QG_LIST_EVT_FONT, QginListItemGetIndex(item), event->param1, event->param2);
        return QginComponentRequestRepaint(item);
    case QG_COM_EVT_PAINT:
        Paint(item, event->param1);
        return 0;
    case QG_COM_EVT_GET_PREF_WIDTH_WITH_RESPECT_TO_HEIGHT:
        return QginComponentGetPreferredWidth(item);
    case QG_COM_EVT_GET_PREF_HEIGHT_WITH_RESPECT_TO_WIDTH:
        return PreferredHeightForWidth(item, event->param1);
    case QG_COM_EVT_RELAYOUT: {
        // The larger horizontal inset (the mark) goes to the leading side
        const int32_t l = QginComponentGetInsetLeft(item), r = QginComponentGetInsetRight(item);
        // The insets are compared as they were before the default handler runs, then placed for
        // the direction in force afterwards. Left 11 and right 0 become left 0 and right 11 when
        // the direction turns to 1, so the room for the mark follows the mark.
        const int32_t large = std::max(l, r), small = std::min(l, r);
        QginComponentDefaultComEvtHandler(event);
        const bool rtl = QginComponentGetDirection(item) == 1;
        QginComponentSetInsets(item, QginComponentGetInsetTop(item), rtl ? small : large,
            rtl ? large : small, QginComponentGetInsetBottom(item));
        return 1;
    }
    case QG_LTIM_EVT_TEXT:
        AnnouncePreferredSize(item);
        Forward(item, QG_LIST_EVT_TEXT, QginListItemGetIndex(item), event->param1, 0);
        return QginComponentRequestRepaint(item);
    case QG_LTIM_EVT_IMAGE:
    case QG_LTIM_EVT_OFFSCREEN:
        AnnouncePreferredSize(item);
        // The list's matching picture events are numbered one below the item's, so renumbering
        // either set has to keep that distance.
        Forward(item, event->number - 1, QginListItemGetIndex(item), event->param1, event->param2);
        return QginComponentRequestRepaint(item);
    case QG_LTIM_EVT_SELECTED:
        Forward(
            item, QG_LIST_EVT_SELECTED, QginListItemGetIndex(item), event->param1, event->param2);
        return QginComponentRequestRepaint(item);
    case QG_LTIM_EVT_WRAP_POLICY:
        AnnouncePreferredSize(item);
        return QginComponentRequestRepaint(item);
    case QG_LTIM_EVT_CREATED:
    case QG_LTIM_EVT_DELETING:
    case QG_LTIM_EVT_INDEX:
        return 0;
    // Height of param1 rows, each with its own top and bottom inset: font height 12, insets of 1
    // and 1 and three rows give 42. The product is taken in 64 bits and clamped, so a huge count
    // gives INT32_MAX and a negative one 0.
    case QG_LTIM_EVT_ROW_HEIGHT: {
        const int64_t row = int64_t(QginFontGetHeight(QginComponentGetFont(item)))
            + QginComponentGetInsetTop(item) + QginComponentGetInsetBottom(item);
        return static_cast<int32_t>(std::clamp<int64_t>(row * event->param1, 0, INT32_MAX));
    }
    default:
        return QginComponentDefaultComEvtHandler(event);
    }
}

QginComEvtHandler QginListItemSetEventHandler(int32_t number, QginComEvtHandler handler)
{
    auto* cls = Class();
    return QginReplaceClassHandler(
        cls ? cls->handlers : nullptr, kQginListItemHandlers, number, handler);
}

// Draws number, picture and text inside rect moved by dx and dy, with the clip moved along. A
// colour with zero alpha hides the number and text but still draws the picture.
void QginListItemPaintContent(
    int32_t item, int32_t context, const QmRect* rect, int32_t dx, int32_t dy, uint32_t colour)
{
    if (rect->width <= 0 || rect->height <= 0)
        return;
    const QginListItem i = Read(item);
    if (i.tag != kQginTagListItem)
        return;
    const QginListItemClass* cls = Class();
    const QginComponent& c = i.common;
    const bool rtl = c.direction == 1;
    const bool drawText = (colour >> 24) != 0;
    QmRect r { rect->x + dx, rect->y + dy, rect->width, rect->height };
    QmRect saved {};
    QginGraphicsGetClip(context, &saved);
    QginGraphicsClipRect(context, &r);
    QginGraphicsSetFont(context, c.font);
    QginGraphicsSetColor(context, colour & 0xFFFFFF);
    const int32_t fontHeight = QginFontGetHeight(c.font);
    if (i.itemType == 3) {
        const int32_t p = QginListItemGetNumberWidth(c.font);
        const int32_t count = c.parent != kQginNone ? QginListGetSize(c.parent) : 0;
        if (drawText && (count <= cls->numberingLimit || cls->numberAlways)
            && i.index < cls->numberingLimit) {
            // Shows the last digit of the one-based position: index 0 gives 1 and index 9 gives 0.
            const char16_t digit = static_cast<char16_t>(u'0' + (i.index + 1) % 10);
            const char16_t ltr[2] = { digit, u'.' }, rtlText[2] = { u'.', digit };
            const char16_t* prefix = rtl ? rtlText : ltr;
            const int32_t x = rtl ? r.x + r.width - QginFontCharsWidth(c.font, prefix, 2) : r.x;
            QginGraphicsDrawChars(context, prefix, 2, x, r.y);
        }
        // Left to right, the content starts after the number column. With direction 1 the column
        // is on the right, so only the width shrinks.
        if (!rtl)
            r.x += p;
        r.width = std::max(0, r.width - p);
    }
    int32_t ox = r.x, oy = r.y;
    const Picture picture = PictureSize(i);
    if (i.picture != kQginNone) {
        const int32_t x = rtl ? r.x + r.width - picture.width : r.x;
        if (i.pictureKind == 0)
            QginGraphicsDrawImage(context, i.picture, x, r.y, 0);
        else
            QginGraphicsDrawOffScreen(context, i.picture, x, r.y, 0);
        ox += picture.width + 1;
        // Lowers the first text line to end level with a taller picture: picture height 16 and
        // font height 12 move it down by 4. A picture no taller than the font leaves it at the
        // top.
        oy += std::max(0, picture.height - fontHeight);
    }
    if (drawText && i.text != kQginNone) {
        const QginTextStyle style { kQginTextStyleVersion,
            i.alignment == 1 || i.alignment == 2 ? i.alignment : -1, 0, 0, 0, 0 };
        const int32_t bottom = r.y + r.height;
        if (Wraps(i)) {
            // Sets the widths again from the rectangle being painted, which may differ from the
            // item's own size. The first line gets what is left beside the picture.
            const int32_t widths[2] = { std::max(0, r.x + r.width - ox), r.width };
            QginTextLayoutSetLineWidths(i.layout, widths, 2);
            int32_t first = 0, y = r.y;
            if (i.picture != kQginNone) {
                first = 1;
                if (QginTextLayoutGetLineCount(i.layout, 1) >= 1
                    && QginTextLayoutGetLineLength(i.layout, 0) >= 1) {
                    const QmRect line { rtl ? r.x : ox, oy, widths[0], fontHeight };
                    QginTextLayoutDraw(i.layout, context, &line, 0, 0, &style);
                    y = oy + fontHeight;
                } else {
                    y = r.y + picture.height;
                }
            }
            const QmRect rest { r.x, y, r.width, std::max(0, bottom - y) };
            if (QginTextLayoutGetLineCount(i.layout, first + 1) > first)
                QginTextLayoutDraw(i.layout, context, &rest, first, -1, &style);
        } else {
            // Without wrapping the text stays on one unlimited line, and the clip set above cuts
            // off whatever runs past the rectangle.
            const int32_t unlimited = -1;
            QginTextLayoutSetLineWidths(i.layout, &unlimited, 1);
            const QmRect line { ox, oy, r.width, std::max(0, bottom - oy) };
            QginTextLayoutDraw(i.layout, context, &line, 0, 0, &style);
        }
    }
    // Puts back the caller's clip. The early returns above happen before the clip is changed, so
    // they have nothing to restore.
    QginGraphicsSetClip(context, &saved);
}
