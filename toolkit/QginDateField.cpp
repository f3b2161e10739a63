// The date field's class record, calendar checks, editor opening, keys, pen and painting.
#include "toolkit/QginDateField.h"

#include "graphics/Qgur.h"
#include "platform/vm/VmSections.h"
#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginLook.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginText.h"

#include <algorithm>
#include <cstddef>

// Keeps one table of handlers, colours and focus style for all date fields, and builds each
// field's behaviour on it. Component events enter through Dispatch, which looks the handler up by
// event number; the setters change the field under a lock and then send an event, and the default
// handler answers that event by formatting, measuring and repainting. QginDateFieldInitialize must
// run before a field can be created. Editing takes two steps: a select key or tap sets the editing
// flag and asks for the screen, and QginDateFieldScreenGranted launches the native editor if the
// flag is still set.
struct QginDateFieldClass {
    QginComEvtHandler handlers[kQginDateFieldHandlers];
    QginKeyEvtHandler activeKeyHandler;
    QginPointerEvtHandler pointerHandler;
    QginLookEntry frame[2]; // states below 2, states 2 and 3
    int32_t focusStyle; // 1 dotted, 2 solid, 3 none
    QginLookEntry focusFrame; // source 1 the ARGB, 2 the foreground, other the highlight text
    QginLookEntry highlightText;
    QginLookEntry highlightBackground;
};

namespace {

// Shared by all fields and null before Initialize and after Finalize. Dispatch then falls back to
// the default handler, while the key and pointer forwards return 0.
MIVREL_VM_BSS QginDateFieldClass* g_class;

constexpr int32_t kTagOffset = kQginClassPartOffset;
constexpr int32_t kStrokeSolid = 0;
constexpr int32_t kStrokeDotted = 1;
constexpr int32_t kKeyUp = 17;
constexpr int32_t kKeyDown = 19;

using Locked = QginLocked<QginDateField>;
Locked Lock(int32_t field) { return Locked(field, kTagOffset, kQginTagDateField); }

// Gives a copy, so callers can measure, draw or send events without holding the lock. The copy
// goes stale once a setter runs. A handle that cannot be locked gives an all-zero field, whose
// string handles are 0 and not kQginNone.
QginDateField Read(int32_t field)
{
    const Locked object = Lock(field);
    return object ? *object.Get() : QginDateField {};
}

bool Check(int32_t field)
{
    if (QginHandleHasTag(field, kTagOffset, kQginTagDateField))
        return true;
    QginThrowError(kQginErrorHandle);
    return false;
}

int32_t Dispatch(QginComEvent* event)
{
    // Numbers 0 to 34 index the table. A number outside it would read past the array, so it goes
    // to the default handler, which passes what it does not know to the common component handler.
    const int32_t n = event->number;
    return g_class && n >= 0 && n < kQginDateFieldHandlers
        ? g_class->handlers[n](event)
        : QginDateFieldDefaultComEvtHandler(event);
}

int32_t ForwardActiveKey(QginKeyEvent* event)
{
    return g_class ? g_class->activeKeyHandler(event) : 0;
}
int32_t ForwardPointer(QginPointerEvent* event)
{
    return g_class ? g_class->pointerHandler(event) : 0;
}

// Modes are 1 date, 2 time and 3 both, so excluding the opposite single mode leaves the right two.
bool ShowsDate(int32_t mode) { return mode != 2; }
bool ShowsTime(int32_t mode) { return mode != 1; }

// Works out minimum and preferred size from the font, the insets and the texts held now, so the
// texts must be formatted first. With announce false the sizes go through the Store calls, which
// creation uses before the field's first event; later changes go through the Update calls.
void Sizes(int32_t field, bool announce)
{
    const QginDateField d = Read(field);
    const QginComponent& c = d.common;
    const int32_t h = QginFontGetHeight(c.font);
    int32_t widest = 0, parts = 0;
    if (ShowsDate(d.inputMode)) {
        widest = std::max(widest, QginStringWidth(c.font, d.dateText));
        ++parts;
    }
    if (ShowsTime(d.inputMode)) {
        widest = std::max(widest, QginStringWidth(c.font, d.timeText));
        ++parts;
    }
    const char16_t w = u'W';
    const int32_t minWidth = QginFontCharsWidth(c.font, &w, 1) + c.insetLeft + c.insetRight;
    // One line of text for each part shown: with a font height of 16 and insets of 2, a field
    // showing both is 2 * 16 + 2 + 2 = 36 high, and one showing a single part 20.
    const int32_t height = parts * h + c.insetTop + c.insetBottom;
    // The screen width is a lower bound here, so the text matters only when it is wider than the
    // screen.
    const int32_t prefWidth = std::max(widest + c.insetLeft + c.insetRight, QginGetScreenWidth());
    if (announce) {
        QginComponentUpdateMinimumSize(field, minWidth, height);
        QginComponentUpdatePreferredSize(field, prefWidth, height);
    } else {
        QginComponentStoreMinimumSize(field, minWidth, height);
        QginComponentStorePreferredSize(field, prefWidth, height);
    }
}

// Months count from 0. The month is tested before the day, and the hour and minute are checked
// even when the field shows only a date. The year has no range of its own.
bool ValidValue(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute)
{
    if (month < 0 || month > 11 || day < 1 || day > QginDateFieldDaysInMonth(year, month))
        return false;
    // Month 9 is October. These ten days passed the day test above, since October has 31 days in
    // the table, so they need their own refusal: 4 and 15 October 1582 are accepted, 5 and 14 are
    // not.
    if (year == 1582 && month == 9 && day >= 5 && day <= 14)
        return false;
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

// Checks and stores: false after error 3.
bool StoreValue(
    int32_t field, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute)
{
    if (!ValidValue(year, month, day, hour, minute)) {
        QginThrowError(kQginErrorArgument);
        return false;
    }
    Locked object = Lock(field);
    object->valid = 1;
    // Only the checks above make the narrowing to bytes below lossless, so no value may reach
    // these stores without ValidValue.
    object->year = year;
    object->month = static_cast<uint8_t>(month);
    object->day = static_cast<uint8_t>(day);
    object->hour = static_cast<uint8_t>(hour);
    object->minute = static_cast<uint8_t>(minute);
    return true;
}

// The callers read the part before this check, so the value passed in may be left over from an
// invalidated date; it is returned only while the field is valid.
int32_t GetValue(int32_t field, int32_t value)
{
    if (!QginDateFieldIsValid(field)) {
        QginThrowError(kQginErrorState);
        return 0;
    }
    return value;
}

void SetEditingFlag(int32_t field, int32_t value)
{
    Locked object = Lock(field);
    if (object)
        object->editing = value;
}

// Opening the editor: Java first lends the screen. A second select or tap before the answer
// finds editing set and does nothing.
void OpenEditor(int32_t field)
{
    if (Read(field).editing)
        return;
    // Set before the requests are posted, because QginDateFieldScreenGranted launches the editor
    // only when it finds this flag.
    SetEditingFlag(field, 1);
    QginGUIEventPostId(field, QG_GUI_EVT_GRAB_INPUT_EVENT);
    QginGUIEventPostRequest(kQginResponseDateField, field);
}

// The port formats both parts again.
void Reformat(int32_t field)
{
    const QginDateField d = Read(field);
    // Both buffers are emptied before the port fills them, so no old text is left over. The buffer
    // handles stay the same, so a handle got from QginDateFieldGetText shows the new text.
    QginStringBufferSetChars(d.dateText, nullptr, 0);
    QginStringBufferSetChars(d.timeText, nullptr, 0);
    QgurDateFieldGetString(field, 1, d.dateText);
    QgurDateFieldGetString(field, 2, d.timeText);
}

uint32_t EntryColour(const QginLookEntry& entry, const QginComponent& c)
{
    return QginLookColor(&entry, &c);
}

// A zero top byte means draw nothing, and the caller must skip its drawing on false. Other alpha
// values are not blended: 0x80FF0000 sets plain 0xFF0000.
bool Apply(int32_t context, uint32_t argb)
{
    if ((argb >> 24) == 0)
        return false;
    QginGraphicsSetColor(context, argb & 0xFFFFFF);
    return true;
}

// Draws in layers: outline, background, then each line with its highlight, and the focus frame
// last so that the highlight does not cover it.
void Paint(int32_t field, int32_t context)
{
    const QginDateField d = Read(field);
    const QginComponent& c = d.common;
    if (!c.enabled || c.width < 1 || c.height < 1)
        return;
    // States 2 and 3 count as focused here and pick the second outline entry.
    const bool focused = c.state == 2 || c.state == 3;
    QginGraphicsSetStrokeStyle(context, kStrokeSolid);
    if (Apply(context, EntryColour(g_class->frame[focused ? 1 : 0], c))) {
        const QmRect outline { c.x, c.y, c.width - 1, c.height - 1 };
        QginGraphicsDrawRect(context, &outline);
    }
    // The fill below is inset by one pixel on each side to keep the outline, so a width or height
    // of 2 would leave nothing to fill.
    if (c.width <= 2 || c.height <= 2)
        return;
    if (Apply(context, c.background)) {
        const QmRect fill { c.x + 1, c.y + 1, c.width - 2, c.height - 2 };
        QginGraphicsFillRect(context, &fill);
    }
    // A transparent foreground ends painting here, before the clip is touched, so the highlight
    // and focus frame are left out along with the text.
    if ((c.foreground >> 24) == 0)
        return;
    QmRect client;
    QginComponentGetClientRect(&c, &client);
    // The clip is narrowed to the client area for the texts and frame and must be put back at the
    // end; a return added in between would leave the context clipped for whoever draws next.
    QmRect saved;
    QginGraphicsGetClip(context, &saved);
    QginGraphicsClipRect(context, &client);
    QginGraphicsSetFont(context, c.font);
    const int32_t h = QginFontGetHeight(c.font);
    const bool rtl = QginGetGlobalLanguageDirection() == 1;
    const uint32_t highlightText = EntryColour(g_class->highlightText, c);
    int32_t y = client.y;
    // Stays at the first line unless the loop meets the focused part. With client.y 10 and a line
    // height of 16, a focused time line in mode 3 moves it to 26.
    int32_t focusY = client.y;
    for (int32_t part = 1; part <= 2; ++part) {
        // A hidden part is skipped without advancing y, so the time in mode 2 is drawn on the
        // first line.
        if ((part == 1 && !ShowsDate(d.inputMode)) || (part == 2 && !ShowsTime(d.inputMode)))
            continue;
        const int32_t text = part == 1 ? d.dateText : d.timeText;
        uint32_t colour = c.foreground;
        if (focused && part == d.focusedPart) {
            focusY = y;
            if (Apply(context, EntryColour(g_class->highlightBackground, c))) {
                const QmRect line { client.x, y, client.width, h };
                QginGraphicsFillRect(context, &line);
            }
            // Taken even when the highlight background is transparent and was not filled.
            colour = highlightText;
        }
        if (Apply(context, colour)) {
            // Right-to-left text ends at the right edge: with client.x 12, a client width of 100
            // and a text 40 wide it starts at 72.
            const int32_t x
                = rtl ? client.x + client.width - QginStringWidth(c.font, text) : client.x;
            QginGraphicsDrawString(context, text, x, y);
        }
        y += h;
    }
    if (focused && g_class->focusStyle != 3) {
        const QginLookEntry& f = g_class->focusFrame;
        const uint32_t colour = f.source == 1 ? f.argb
            : f.source == 2                   ? c.foreground
                                              : highlightText;
        if (Apply(context, colour)) {
            QginGraphicsSetStrokeStyle(
                context, g_class->focusStyle == 1 ? kStrokeDotted : kStrokeSolid);
            const QmRect frame { client.x, focusY, client.width - 1, h - 1 };
            QginGraphicsDrawRect(context, &frame);
            // The stroke style belongs to the context, so a dotted style is undone before others
            // draw with it.
            QginGraphicsSetStrokeStyle(context, kStrokeSolid);
        }
    }
    QginGraphicsSetClip(context, &saved);
}

} // namespace

// Fills the whole record before publishing it in g_class. Dispatch calls table entries without a
// null test, so each one starts with the default handler. Returns -1 when the allocation fails.
int32_t QginDateFieldInitialize(int32_t, const char* const*)
{
    auto* cls = static_cast<QginDateFieldClass*>(QginPlatformAlloc(sizeof(QginDateFieldClass)));
    if (!cls)
        return -1;
    for (QginComEvtHandler& handler : cls->handlers)
        handler = QginDateFieldDefaultComEvtHandler;
    cls->activeKeyHandler = QginDateFieldDefaultKeyEvtHandler;
    cls->pointerHandler = QginDateFieldDefaultPointerEvtHandler;
    cls->frame[0] = { 1, 0 };
    cls->frame[1] = { 1, 0xFF000000 };
    cls->focusStyle = 1;
    // Source 4 is neither 1 nor 2, so Paint draws the focus frame in the highlight text colour.
    cls->focusFrame = { 4, 0 };
    cls->highlightText = { 2, 0 };
    cls->highlightBackground = { 3, 0 };
    g_class = cls;
    return 0;
}

int32_t QginDateFieldFinalize()
{
    if (g_class) {
        QginPlatformFree(g_class);
        g_class = nullptr;
    }
    return 0;
}

// Builds the field in stages and undoes the finished ones when a later one fails, returning -1.
// The tag is set only after the common part is ready, and from then on the tagged Lock works.
int32_t QginDateFieldCreate(int32_t appType)
{
    if (!g_class) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t field = QginHandleAlloc(sizeof(QginDateField));
    if (field == kQginNone)
        return -1;
    {
        QginLocked<QginDateField> object(field);
        if (!QginComponentInitDefault(field, &object->common, Dispatch, ForwardActiveKey,
                ForwardPointer, appType, kQginDateFieldKind)) {
            // The handle must be unlocked before it is freed, and the lock object would otherwise
            // hold it until the end of the block.
            object.Unlock();
            QginHandleFree(field);
            return -1;
        }
        QginDateField& d = *object.Get();
        d.tag = kQginTagDateField;
        d.valid = 0;
        d.year = 0;
        // Marks the parts as unset; the getters' int8_t cast would make it -1, but they refuse to
        // return parts while valid is 0.
        d.month = d.day = d.hour = d.minute = 0xFF;
        d.inputMode = 1;
        d.editing = 0;
        d.focusedPart = 1;
        d.dateText = d.timeText = d.title = kQginNone;
    }
    const int32_t date = QginStringBufferCreate(kQginDateFieldTextCapacity);
    // The second buffer is tried only when the first was made, so time being kQginNone covers both
    // failures and date tells whether there is a buffer to delete.
    const int32_t time
        = date == kQginNone ? kQginNone : QginStringBufferCreate(kQginDateFieldTextCapacity);
    if (time == kQginNone) {
        if (date != kQginNone)
            QginStringDelete(date);
        {
            Locked object = Lock(field);
            object->tag = 0;
            QginComponentRelease(&object->common);
        }
        QginHandleFree(field);
        return -1;
    }
    {
        Locked object = Lock(field);
        object->dateText = date;
        object->timeText = time;
    }
    QginComponentStoreFocusPolicy(field, 1);
    QginComponentSetInsets(field, 2, 2, 2, 2);
    QgurDateFieldGetString(field, 1, date);
    QgurDateFieldGetString(field, 2, time);
    // Sizes are in place before the created event goes out. The second call measures again
    // afterwards, so a font or mode changed by that event's handler is counted.
    Sizes(field, false);
    QginClassSendEvent(Dispatch, field, QG_DFIELD_EVT_CREATED, appType);
    Sizes(field, true);
    return field;
}

// The deleting event goes first, while the field is still whole and its handle still passes the
// tag check.
void QginDateFieldDelete(int32_t field)
{
    if (!Check(field))
        return;
    QginClassNotify(Dispatch, field, QG_DFIELD_EVT_DELETING);
    QginDateField d;
    {
        Locked object = Lock(field);
        QginComponentDetach(field, &object->common);
        object->tag = 0;
        // The string handles are copied out because the cleared tag stops Lock and Read from
        // working on this field; the last step uses an untagged lock for the same reason.
        d = *object.Get();
    }
    for (int32_t string : { d.title, d.dateText, d.timeText })
        if (string != kQginNone)
            QginStringDelete(string);
    {
        QginLocked<QginDateField> object(field);
        QginComponentRelease(&object->common);
    }
    QginHandleFree(field);
}

// The table is shared, so a new handler takes effect for existing fields as well as later ones.
QginComEvtHandler QginDateFieldSetComEvtHandler(int32_t number, QginComEvtHandler handler)
{
    auto* cls = g_class;
    return QginReplaceClassHandler(
        cls ? cls->handlers : nullptr, kQginDateFieldHandlers, number, handler);
}

QginKeyEvtHandler QginDateFieldSetKeyEvtHandler(QginKeyEvtHandler handler)
{
    return QginReplaceKeyHandler(g_class ? &g_class->activeKeyHandler : nullptr, handler);
}

int32_t QginDateFieldIsValid(int32_t field)
{
    return QginObjectGetWord(field, kTagOffset, kQginTagDateField, offsetof(QginDateField, valid));
}

int32_t QginDateFieldGetYear(int32_t field) { return GetValue(field, Read(field).year); }
int32_t QginDateFieldGetMonth(int32_t field)
{
    return GetValue(field, static_cast<int8_t>(Read(field).month));
}
int32_t QginDateFieldGetDay(int32_t field)
{
    return GetValue(field, static_cast<int8_t>(Read(field).day));
}
int32_t QginDateFieldGetHour(int32_t field)
{
    return GetValue(field, static_cast<int8_t>(Read(field).hour));
}
int32_t QginDateFieldGetMinute(int32_t field)
{
    return GetValue(field, static_cast<int8_t>(Read(field).minute));
}

void QginDateFieldSetTime(
    int32_t field, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute)
{
    if (!Check(field))
        return;
    const QginDateField d = Read(field);
    // Equality counts only while the field is valid, so setting the same date again after an
    // invalidate still sends the event.
    if (d.valid && d.year == year && d.month == month && d.day == day && d.hour == hour
        && d.minute == minute)
        return;
    if (!StoreValue(field, year, month, day, hour, minute))
        return;
    // One byte for each part, month highest: month 5, day 17, 14:30 packs to 0x05110E1E. The year
    // travels as its own parameter and the final 1 says that a value is held.
    const int32_t packed = month << 24 | day << 16 | hour << 8 | minute;
    QginClassSendEvent3(Dispatch, field, QG_DFIELD_EVT_TIME_CHANGED, year, packed, 1);
}

// With no event sent, the default handler does not reformat, so the shown texts stay as they were.
// A SetTime with the same value straight after also returns early and does not refresh them.
void QginDateFieldSetTimeR2(
    int32_t field, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute)
{
    if (Check(field))
        StoreValue(field, year, month, day, hour, minute);
}

// Returns 1 only when a value was dropped. The old parts stay in the record; clearing valid is
// what hides them.
int32_t QginDateFieldInvalidate(int32_t field)
{
    if (!Check(field) || !QginDateFieldIsValid(field))
        return 0;
    {
        Locked object = Lock(field);
        object->valid = 0;
    }
    QginClassSendEvent3(Dispatch, field, QG_DFIELD_EVT_TIME_CHANGED, 0, 0, 0);
    return 1;
}

void QginDateFieldSetInputMode(int32_t field, int32_t mode)
{
    if (!Check(field))
        return;
    if (mode < 1 || mode > 3) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    int32_t old;
    {
        Locked object = Lock(field);
        old = object->inputMode;
        object->inputMode = mode;
    }
    if (old == mode)
        return;
    QginClassSendEvent2(Dispatch, field, QG_DFIELD_EVT_INPUT_MODE_CHANGED, mode, old);
    // Modes 1 and 2 have the same numbers as the parts they show, so the mode serves as the part
    // to focus. Mode 3 keeps the focus where it was.
    if (mode != 3)
        QginDateFieldSetFocus(field, mode);
}

int32_t QginDateFieldGetInputMode(int32_t field)
{
    return QginObjectGetWord(
        field, kTagOffset, kQginTagDateField, offsetof(QginDateField, inputMode));
}

void QginDateFieldSetFocus(int32_t field, int32_t part)
{
    if (!Check(field))
        return;
    if (part < 1 || part > 2) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    int32_t old;
    {
        Locked object = Lock(field);
        old = object->focusedPart;
        // The lock's block ends before the event is sent, so the handler runs with the field
        // unlocked and sees the new part.
        object->focusedPart = part;
    }
    if (old != part)
        QginClassSendEvent2(Dispatch, field, QG_DFIELD_EVT_FOCUS_CHANGED, part, old);
}

int32_t QginDateFieldGetFocus(int32_t field)
{
    return QginObjectGetWord(
        field, kTagOffset, kQginTagDateField, offsetof(QginDateField, focusedPart));
}

// Null characters or a zero length clear the title. The new string is made before the old one is
// let go, so a failed creation returns -1 with the old title still in place.
int32_t QginDateFieldSetTitle(int32_t field, const char16_t* characters, int32_t length)
{
    if (!Check(field))
        return -1;
    int32_t title = kQginNone;
    if (characters && length != 0) {
        title = QginStringCreate(characters, length);
        if (title == kQginNone)
            return -1;
    }
    int32_t old;
    {
        Locked object = Lock(field);
        old = object->title;
        object->title = title;
    }
    if (old != kQginNone)
        QginStringDelete(old);
    QginClassSendEvent(Dispatch, field, QG_DFIELD_EVT_TITLE_CHANGED, title);
    return 0;
}

int32_t QginDateFieldGetTitle(int32_t field)
{
    return QginObjectGetWord(field, kTagOffset, kQginTagDateField, offsetof(QginDateField, title));
}

// Clearing the flag between the screen request and its answer stops the editor from opening.
void QginDateFieldSetEditing(int32_t field, int32_t editing)
{
    if (Check(field) && QginCheckFlag(editing))
        SetEditingFlag(field, editing);
}

int32_t QginDateFieldIsEditing(int32_t field)
{
    return QginObjectGetWord(
        field, kTagOffset, kQginTagDateField, offsetof(QginDateField, editing));
}

int32_t QginDateFieldGetText(int32_t field, int32_t part)
{
    const QginDateField d = Read(field);
    return part == 2 ? d.timeText : d.dateText;
}

// Returns 0 for a month outside 0 to 11. February 1500 has 29 days by the Julian rule, 1900 has 28
// because it divides by 100 but not by 400, and 2000 has 29.
int32_t QginDateFieldDaysInMonth(int32_t year, int32_t month)
{
    static constexpr int32_t kDays[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month < 0 || month > 11)
        return 0;
    if (month != 1)
        return kDays[month];
    // February of 1582 and before is Julian.
    const bool leap
        = year > 1582 ? (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) : year % 4 == 0;
    return leap ? 29 : 28;
}

int32_t QginDateFieldDefaultComEvtHandler(QginComEvent* event)
{
    const int32_t field = event->component;
    switch (event->number) {
    case QG_COM_EVT_STATE: {
        const int32_t now = event->param1, old = event->param2;
        if (old < 2 && now == 2)
            return QginComponentDefaultComEvtHandler(event);
        // Leaving a state above 2 while editing, such as 3 to 2, cancels the native editor and
        // gives back the screen and input. Clearing the flag also makes a screen grant that
        // arrives later do nothing.
        if (old > 2 && now <= 2 && Read(field).editing) {
            QgurDateFieldCancelDateModule(field);
            QginGUIEventPostId(field, QG_GUI_EVT_RELEASE_SCREEN);
            QginGUIEventPostId(field, QG_GUI_EVT_RELEASE_INPUT_EVENT);
            QginGUIEventPostId(field, QG_GUI_EVT_REPAINT_SCREEN);
            SetEditingFlag(field, 0);
            return 0;
        }
        QginComponentRequestRepaint(field);
        return 0;
    }
    case QG_COM_EVT_FONT:
    case QG_DFIELD_EVT_INPUT_MODE_CHANGED:
        Sizes(field, true);
        return QginComponentRequestRepaint(field);
    case QG_COM_EVT_PAINT:
        Paint(field, event->param1);
        return 0;
    case QG_DFIELD_EVT_CREATED:
    case QG_DFIELD_EVT_DELETING:
    case QG_DFIELD_EVT_TITLE_CHANGED:
        return 0;
    case QG_DFIELD_EVT_TIME_CHANGED:
        // The texts must be formatted before they are measured. A replacement handler for this
        // event that does not call this one leaves the old texts on show.
        Reformat(field);
        Sizes(field, true);
        return QginComponentRequestRepaint(field);
    case QG_DFIELD_EVT_FOCUS_CHANGED:
        return QginComponentRequestRepaint(field);
    default:
        return QginComponentDefaultComEvtHandler(event);
    }
}

// Up and down move between the lines only when both are shown, and return 1 only when the focus
// moved. Select gives 0 even when it opens the editor.
int32_t QginDateFieldDefaultKeyEvtHandler(QginKeyEvent* event)
{
    const int32_t field = event->component;
    const int32_t key = event->keyIndex;
    if ((key == kKeyUp || key == kKeyDown) && (event->type == 2 || event->type == 3)) {
        const QginDateField d = Read(field);
        if (d.inputMode != 3)
            return 0;
        if (key == kKeyUp && d.focusedPart == 2) {
            QginDateFieldSetFocus(field, 1);
            return 1;
        }
        if (key == kKeyDown && d.focusedPart == 1) {
            QginDateFieldSetFocus(field, 2);
            return 1;
        }
        return 0;
    }
    if (key == kQginKeySelect && event->type == 3)
        OpenEditor(field);
    return 0;
}

int32_t QginDateFieldDefaultPointerEvtHandler(QginPointerEvent* event)
{
    const int32_t field = event->component;
    if (event->value != 0)
        return 0;
    const QginDateField d = Read(field);
    const QginComponent& c = d.common;
    // Pen events count only in states above 2; a field in state 2 is painted as focused but
    // ignores them.
    if (c.state <= 2)
        return 0;
    // Built from the insets without c.x and c.y, so the event's point is taken as relative to the
    // component, unlike the rectangles in Paint.
    const QmRect client { c.insetLeft, c.insetTop, c.width - c.insetLeft - c.insetRight,
        c.height - c.insetTop - c.insetBottom };
    if (!QginRectContainsPoint(&client, event->x, event->y))
        return 0;
    // With a top inset of 2 and a line height of 16, y 17 is on the first line and y 18 is below
    // it. In mode 2 the first line holds the time, hence the mode test that follows.
    const bool firstLine = event->y - client.y < QginFontGetHeight(c.font);
    const int32_t part = firstLine && d.inputMode != 2 ? 1 : 2;
    // Type 0 moves the focus to the line under the pen, and type 2 opens the editor only on the
    // line that has it. Going down on the date and ending on the time therefore opens nothing.
    if (event->type == 0)
        QginDateFieldSetFocus(field, part);
    else if (event->type == 2 && part == d.focusedPart)
        OpenEditor(field);
    return 0;
}

void QginDateFieldScreenGranted(const QginGUIEvent* record)
{
    const int32_t field = record->component;
    if (Read(field).editing)
        QgurDateFieldLaunchDateModule(field);
}
