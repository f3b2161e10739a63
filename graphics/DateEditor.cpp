// The native date and time editor. It owns, while open, the date-field class's key handler and
// its paint handler, the whole virtual screen and the soft-key labels; `back` gives them back.
#include "graphics/DateEditor.h"

#include "graphics/QgurToolkit.h"
#include "graphics/QmFont.h"
#include "graphics/QmGraphics.h"
#include "graphics/QmOffScreen.h"
#include "graphics/SoftKeyBar.h"
#include "graphics/VirtualScreen.h"
#include "platform/vm/VmSections.h"
#include "platform/win/Time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kHighlight = 0x88888888;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr int32_t kTimePart = 2;
constexpr const char* kMonths[] = { "JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY",
    "AUGUST", "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER" };
constexpr const char* kShortMonths[]
    = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
constexpr const char* kWeekdays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
// Sines of 0 to 84 degrees in steps of 6, one step per minute mark, scaled by 65536: entry 5 is
// 32768, the sine of 30 degrees. The 65536 for 90 degrees does not fit in uint16_t, so MinuteSine
// supplies it.
constexpr uint16_t kMinuteSine[15] = { 0, 6850, 13626, 20252, 26656, 32768, 38521, 43852, 48703,
    53020, 56756, 59870, 62328, 64104, 65177 };

// InitWatch or InitCalendar works out the layout once per launch and painting only reads it. The
// radius and clock fields serve the watch; the calendar, grid, header and cell fields serve the
// calendar.
struct DateEditorState {
    DateEditorValue value;
    int32_t focus;
    int32_t context; // 0 while closed
    QmFont* font;
    int32_t width;
    int32_t height;
    int32_t radius;
    int32_t clockTop;
    int32_t clockLeft;
    int32_t gridLeft;
    int32_t calendarTop;
    int32_t headerLeft;
    int32_t cellWidth;
    int32_t calendarHeight;
    int32_t calendarWidth;
};
MIVREL_VM_BSS DateEditorState g_editor;

// Widens byte by byte, which suits ASCII text only.
std::u16string Wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

int32_t TextWidth(const std::u16string& text)
{
    return QmFontCharsWidth(g_editor.font, text.data(), static_cast<int32_t>(text.size()));
}

int32_t FontHeight() { return QmFontGetHeight(g_editor.font); }

QmGraphicsContext* Context() { return gfxContextFromHandle(g_editor.context); }

void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour)
{
    QmGraphicsSetColor(g_editor.context, colour);
    const QmRect rect { x, y, w, h };
    QmGraphicsFillRect(Context(), &rect);
}

void Text(const std::u16string& text, int32_t x, int32_t y)
{
    QmGraphicsSetColor(g_editor.context, kBlack);
    QmGraphicsDrawString(Context(), text.data(), static_cast<int32_t>(text.size()), x, y);
}

void ClearScreen()
{
    const QmRect whole { 0, 0, g_editor.width, g_editor.height };
    QmGraphicsSetClip(g_editor.context, &whole);
    Fill(0, 0, g_editor.width, g_editor.height, kWhite);
    QmGraphicsSetColor(g_editor.context, kBlack);
}

void ShowSoftKeys(int32_t focusState)
{
    QmSoftkeySetFocusState(focusState);
    QmSoftkeySetScrollState(0);
    QmSoftkeySetLabel(u"Back", 4, 1);
    QmSoftkeySetLabel(u"Save", 4, 2);
    QmSoftkeyPaint();
}

// p runs from 0 to 59, clockwise from twelve. The table covers a quarter turn: the second and
// fourth quarters read it backwards, and the second half is negated. For p = 20 the index is 15 -
// 5 = 10, giving 56756, about 0.866; for p = 45 it is 15, giving -65536.
int32_t MinuteSine(int32_t p)
{
    const int32_t index = (p / 15) % 2 == 0 ? p % 15 : 15 - p % 15;
    const int32_t value = index == 15 ? 65536 : kMinuteSine[index];
    return p > 30 ? -value : value;
}

std::u16string Two(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return Wide(text);
}

// Months count from zero, so 9 is October. In that month the Gregorian calendar replaced the
// Julian one, and the 4th was followed by the 15th.
bool IsOctober1582(const DateEditorValue& v) { return v.year == 1582 && v.month == 9; }

void PaintWatch()
{
    DateEditorState& e = g_editor;
    QmVideoLock();
    ClearScreen();
    const int32_t r = e.radius;
    const QmRect face { e.clockLeft, e.clockTop, 2 * r, 2 * r };
    QmGraphicsDrawArc(Context(), &face, 0, 360);
    const int32_t cx = e.clockLeft + r, cy = e.clockTop + r;
    const int32_t d = r - 3;
    const int32_t dots[4][2] = { { cx, cy - d }, { cx + d, cy }, { cx, cy + d }, { cx - d, cy } };
    for (const auto& dot : dots)
        Fill(dot[0] - 2, dot[1] - 2, 4, 4, kBlack);
    Fill(cx - 3, cy - 3, 6, 6, kBlack);
    auto hand = [&](int32_t p, int32_t numerator, int32_t denominator) {
        const int32_t s = MinuteSine(p % 60);
        // The cosine of p is the sine of 15 - p; the added 60 keeps the argument from going
        // negative. At p = 0 it is 65536, and the hand points straight up because dy is negated
        // for a y axis that runs downwards.
        const int32_t c = MinuteSine((75 - p % 60) % 60);
        const int32_t dx = (s * r) >> 16;
        const int32_t dy = (-(c * r)) >> 16;
        QmGraphicsSetColor(e.context, kBlack);
        QmGraphicsDrawLine(Context(), cx, cy, cx + numerator * dx / denominator,
            cy + numerator * dy / denominator);
    };
    hand(e.value.minute, 3, 4);
    // The hour hand moves on with the minutes: 15:30 gives 75 + 2 = 77, which is reduced to mark
    // 17, a little past three.
    hand(e.value.hour * 5 + e.value.minute * 5 / 60, 1, 2);
    const std::u16string line = Two(e.value.hour) + u":" + Two(e.value.minute);
    const int32_t x = (e.width - TextWidth(line)) / 2;
    const int32_t y = e.clockTop + 2 * r + 5;
    // The minutes start after two digits and the colon, hence three characters. The highlight is
    // filled before the text is drawn, or it would cover it.
    const int32_t partX = e.focus == 0 ? x : x + TextWidth(line.substr(0, 3));
    Fill(partX, y, TextWidth(line.substr(e.focus == 0 ? 0 : 3, 2)), FontHeight(), kHighlight);
    Text(line, x, y);
    ShowSoftKeys(e.focus == 0 ? 7 : 11);
    QmVideoUnlock(1);
}

// The days of the month's grid, the October 1582 gap left out.
bool DayExists(const DateEditorValue& v, int32_t day)
{
    return !(IsOctober1582(v) && day > 4 && day < 15);
}

void PaintCalendar()
{
    DateEditorState& e = g_editor;
    const int32_t h = FontHeight();
    int32_t dx = 0, dy = 0;
    // On a screen smaller than the calendar, the drawing moves so that the focused part shows. x
    // and y become the right and bottom edges to bring into view, and what lies beyond the screen
    // becomes a shift left or up. With cells 14 wide, a Saturday needs 7 * 15 + 1 = 106, so on a
    // width of 100 dx is -6.
    if (e.width < e.calendarWidth || e.height < e.calendarHeight) {
        int32_t x = (e.width + e.calendarWidth) / 2, y = h + 2;
        if (e.focus == 1)
            y = 2 * h + 3;
        if (e.focus == 2) {
            const int32_t t = DateEditorDayOfWeek(e.value.year, e.value.month, e.value.day);
            x = (t + 1) * (e.cellWidth + 1) + 1;
            y = (h + 1) * (e.value.day / 7 + (t < e.value.day % 7 ? 1 : 0) + 4) + 1;
        }
        dx = std::min(0, e.width - x);
        dy = std::min(0, e.height - y);
    }
    QmVideoLock();
    ClearScreen();
    const std::u16string year = Wide(std::to_string(e.value.year).c_str());
    const std::u16string month = Wide(kMonths[e.value.month]);
    const int32_t yearY = e.calendarTop + 1 + dy;
    const int32_t monthY = yearY + h + 1;
    auto centred = [&](const std::u16string& text) {
        return e.headerLeft + (e.calendarWidth - TextWidth(text)) / 2 + 1 + dx;
    };
    if (e.focus == 0)
        Fill(centred(year), yearY, TextWidth(year), h, kHighlight);
    if (e.focus == 1)
        Fill(centred(month), monthY, TextWidth(month), h, kHighlight);
    Text(year, centred(year), yearY);
    Text(month, centred(month), monthY);
    const int32_t n = DateEditorDaysInMonth(e.value.year, e.value.month);
    int32_t column = DateEditorDayOfWeek(e.value.year, e.value.month, 1);
    int32_t rowY = monthY + h + 1;
    for (int32_t day = 1; day <= n; ++day) {
        // Skipped before the column advances, so in October 1582 Friday the 15th follows Thursday
        // the 4th without empty cells.
        if (!DayExists(e.value, day))
            continue;
        const std::u16string text = Wide(std::to_string(day).c_str());
        const int32_t x = e.gridLeft + column * (e.cellWidth + 1)
            + (e.cellWidth - TextWidth(text)) / 2 + 1 + dx;
        if (e.focus == 2 && day == e.value.day)
            Fill(x, rowY, TextWidth(text), h, kHighlight);
        Text(text, x, rowY);
        if (++column == 7) {
            column = 0;
            rowY += h + 1;
        }
    }
    int32_t state = (e.focus > 0 ? 1 : 0) | 8;
    if (e.focus == 2)
        state |= (e.value.day < n ? 4 : 0) | (e.value.day + 7 <= 31 ? 2 : 0);
    else
        state |= 4 | 2;
    QmSoftkeySetFocusState(state);
    QmSoftkeySetScrollState(0);
    QmSoftkeySetLabel(u"Back", 4, 1);
    QmSoftkeySetLabel(u"Save", 4, 2);
    QmSoftkeyPaint();
    QmVideoUnlock(1);
}

void PostScreenFree(int32_t field)
{
    for (int32_t id : { 0x10005, 0x10007, 0x10002 })
        QgurPostGuiEvent(QgurGuiEvent { 0, field, id, 0, 0, 0, 0 });
}

// The editor closes first, so its handlers are already released when the field gets the new time
// and the events go out.
int32_t Save(int32_t field)
{
    const DateEditorValue v = g_editor.value;
    DateEditorBack(field, true);
    const QgurToolkitLink& toolkit = QgurToolkit();
    toolkit.setTimeR2(field, v.year, v.month, v.day, v.hour, v.minute);
    // The year travels separately and the rest takes a byte each: 25 December, 18:30, has month 11
    // and packs to 0x0B19121E.
    const int32_t packed = v.month << 24 | v.day << 16 | v.hour << 8 | v.minute;
    QgurComEvent changed { field, 31, v.year, packed, 0, 0 };
    toolkit.defaultCom(kQgurDateFieldClass, &changed);
    return QgurPostGuiEvent(QgurGuiEvent { 0, field, 0x10009, v.year, packed, 0, 0 });
}

// Keys 16 and 18 pick the hours or the minutes, 20 swaps them, 17 and 19 step the chosen part, 21
// leaves without saving and 22 saves. Both ways out return at once, because painting needs the
// context that closing destroys.
int32_t WatchKeyEvtHandler(QgurKeyEvent* event)
{
    if (event->type != 2 && event->type != 3)
        return 0;
    DateEditorValue& v = g_editor.value;
    int32_t& part = g_editor.focus == 0 ? v.hour : v.minute;
    switch (event->keyIndex) {
    case 16:
        g_editor.focus = 0;
        break;
    case 18:
        g_editor.focus = 1;
        break;
    case 20:
        g_editor.focus ^= 1;
        break;
    case 17:
        ++part;
        break;
    case 19:
        --part;
        break;
    case 21:
        DateEditorBack(event->component, true);
        return 0;
    case 22:
        return Save(event->component);
    default:
        break;
    }
    // The carry must be taken before the minutes wrap, or it would be lost. A minute on from 23:59
    // makes 24 and 60, then 00:00; the date is not touched.
    if (v.minute < 0)
        --v.hour;
    else if (v.minute >= 60)
        ++v.hour;
    v.minute = (v.minute + 60) % 60;
    v.hour = (v.hour + 24) % 24;
    PaintWatch();
    return 0;
}

// The focus runs from year (0) through month (1) to day (2). Keys 16 and 18 step the focused part,
// 17 and 19 move between the parts or by a week within the grid, and 20 cycles through the parts.
// Stepping the day stops at the ends of the month, because the day is clamped before painting.
int32_t CalendarKeyEvtHandler(QgurKeyEvent* event)
{
    if (event->type != 2 && event->type != 3)
        return 0;
    DateEditorValue& v = g_editor.value;
    int32_t& focus = g_editor.focus;
    bool gapStep = false;
    switch (event->keyIndex) {
    case 16:
    case 18: {
        const int32_t step = event->keyIndex == 16 ? -1 : 1;
        if (focus == 0)
            v.year += step;
        else if (focus == 1)
            v.month += step;
        else if (IsOctober1582(v) && v.day == 15 && step < 0) {
            v.day = 4;
            gapStep = true;
        } else if (IsOctober1582(v) && v.day == 4 && step > 0) {
            v.day = 15;
            gapStep = true;
        } else
            v.day += step;
        break;
    }
    case 17:
        if (focus == 1)
            focus = 0;
        else if (focus == 2) {
            v.day -= 7;
            // A week back across the gap skips ten more days: from Wednesday the 20th, 13 becomes
            // 3, also a Wednesday.
            if (IsOctober1582(v) && v.day < 15)
                v.day -= 10;
            // Going up from the first week leads to the month line, and the clamp below then sets
            // the day to 1.
            if (v.day <= 0)
                focus = 1;
        }
        break;
    case 19:
        if (focus < 2)
            ++focus;
        else if (v.day + 7 <= DateEditorDaysInMonth(v.year, v.month)) {
            // The same ten days forwards: Thursday the 4th goes to Thursday the 21st.
            const bool beforeGap = IsOctober1582(v) && v.day < 5;
            v.day += 7 + (beforeGap ? 10 : 0);
        }
        break;
    case 20:
        focus = (focus + 1) % 3;
        break;
    case 21:
        DateEditorBack(event->component, true);
        return 0;
    case 22:
        return Save(event->component);
    default:
        break;
    }
    if (!gapStep) {
        if (v.month < 0)
            --v.year;
        else if (v.month > 11)
            ++v.year;
        v.month = (v.month + 12) % 12;
        v.year = std::clamp(v.year, 1, 9999);
    }
    // The length can be asked for only now that the month is back within 0 to 11. Stepping on from
    // 31 January lands on the last day of February through this clamp.
    const int32_t n = DateEditorDaysInMonth(v.year, v.month);
    v.day = std::clamp(v.day, 1, n);
    focus = std::clamp(focus, 0, 2);
    PaintCalendar();
    return 0;
}

int32_t PaintComEvtHandler(QgurComEvent* event)
{
    // The default handler runs first, so the editor's picture lands on top of anything it draws.
    // With context 0 the editor is closed and must not paint.
    const int32_t result = QgurToolkit().defaultCom(kQgurDateFieldClass, event);
    if (event->number != 14 || !g_editor.context)
        return result;
    if (QgurGet(event->component, kQgurDateFocus) == kTimePart)
        PaintWatch();
    else
        PaintCalendar();
    return 0;
}

// A field without a valid value starts from the local time. SYSTEMTIME counts months from 1 and
// the editor from 0, hence the subtraction.
DateEditorValue ToYMDHM(int32_t field, int32_t focus)
{
    if (QgurGet(field, kQgurDateValid) == 1)
        return DateEditorValue { QgurGet(field, kQgurYear), QgurGet(field, kQgurMonth),
            QgurGet(field, kQgurDay), QgurGet(field, kQgurHour), QgurGet(field, kQgurMinute) };
    SYSTEMTIME now {};
    GetLocalTime(&now);
    if (focus != kTimePart)
        return DateEditorValue { now.wYear, now.wMonth - 1, now.wDay, now.wHour, now.wMinute };
    return DateEditorValue { 1970, 0, 1, now.wHour, now.wMinute };
}

// Needs the screen size and the font in g_editor. On 176 by 208 with a font height of 15, the
// radius is min(166, 178) / 2 = 83, clockTop 11 and clockLeft 5.
void InitWatch()
{
    DateEditorState& e = g_editor;
    QgurToolkit().setKeyHandler(kQgurDateFieldClass, WatchKeyEvtHandler);
    e.focus = 0;
    const int32_t h = FontHeight();
    e.radius = std::min(e.width - 10, e.height - h - 15) / 2;
    e.clockTop = (e.height - 2 * e.radius - h - 5) / 2;
    e.clockLeft = (e.width - 2 * e.radius) / 2;
}

void InitCalendar()
{
    DateEditorState& e = g_editor;
    QgurToolkit().setKeyHandler(kQgurDateFieldClass, CalendarKeyEvtHandler);
    e.focus = 2;
    const int32_t h = FontHeight();
    // Eight lines, for the year, the month and up to six weeks, with nine gaps of one pixel. A
    // month of 31 days that starts on a Saturday needs the sixth week, as 6 + 31 cells exceed 35.
    e.calendarHeight = 8 * h + 9;
    int32_t w1 = 0, cell = 0;
    // The widest digits and month name set the sizes, so the layout stays put whichever date is
    // shown.
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        w1 = std::max(w1, TextWidth(std::u16string(4, digit)) + 2);
        cell = std::max(cell, TextWidth(std::u16string(2, digit)));
    }
    for (const char* month : kMonths)
        w1 = std::max(w1, TextWidth(Wide(month)) + 2);
    e.cellWidth = cell;
    e.calendarWidth = std::max(w1, 7 * cell + 8);
    // A calendar too large for the screen starts at its edge, and PaintCalendar does the shifting.
    e.headerLeft = std::max(0, (e.width - e.calendarWidth) / 2);
    e.calendarTop = std::max(0, (e.height - e.calendarHeight) / 2);
    e.gridLeft = std::max(0, (e.width - 7 * cell - 8) / 2);
}

} // namespace

// Returns 0 for Sunday to 6 for Saturday. January and February count as months 13 and 14 of the
// year before, which puts the leap day at the year's end. For 1 January 2000, m is 13, y 1999 and
// k 35; the sum 35 + 4 + 499 + 1999 + 1 - 19 is 2519, and % 7 leaves 6. Dates up to 4 October 1582
// take the Julian branch, which has no century terms.
int32_t DateEditorDayOfWeek(int32_t year, int32_t month, int32_t day)
{
    const bool julian
        = year < 1582 || (year == 1582 && (month + 1 < 10 || (month == 9 && day < 5)));
    int32_t m = month + 1, y = year;
    if (m <= 2) {
        m = month + 13;
        y = year - 1;
    }
    const int32_t k = (13 * m + 8) / 5;
    return julian ? (k + y / 4 + y + day + 5) % 7 : (k + y / 400 + y / 4 + y + day - y / 100) % 7;
}

// Outside February the lengths alternate, and (month + 1) / 8 shifts the pattern from August on,
// so July (6) and August (7) both give 31. October 1582 gives 31 too: the result is the last day's
// number, not a count of days.
int32_t DateEditorDaysInMonth(int32_t year, int32_t month)
{
    if (month != 1)
        return (month - (month + 1) / 8 + 1) % 2 + 30;
    // Century years differ: 1900 has 28 days here, while 1500 falls under the Julian rule and has
    // 29.
    if (year > 1582)
        return year % 400 == 0 ? 29 : year % 100 == 0 ? 28 : year % 4 == 0 ? 29 : 28;
    return year % 4 == 0 ? 29 : 28;
}

std::u16string DateEditorTimeString(int32_t field)
{
    if (QgurGet(field, kQgurDateValid) != 1)
        return u"<TIME>";
    const int32_t hour = QgurGet(field, kQgurHour);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:00 %s", hour % 12, QgurGet(field, kQgurMinute),
        hour < 12 ? "AM" : "PM");
    return Wide(text);
}

std::u16string DateEditorDateString(int32_t field)
{
    if (QgurGet(field, kQgurDateValid) != 1)
        return u"<DATE>";
    const int32_t year = QgurGet(field, kQgurYear);
    const int32_t month = std::clamp(QgurGet(field, kQgurMonth), 0, 11);
    const int32_t day = QgurGet(field, kQgurDay);
    char text[64];
    std::snprintf(text, sizeof text, "%s,%02d %s %4d",
        kWeekdays[DateEditorDayOfWeek(year, month, day)], day, kShortMonths[month], year);
    return Wide(text);
}

int32_t DateEditorLaunch(int32_t field)
{
    DateEditorState& e = g_editor;
    const QmVideoProperty screen = QmVideoGetPropertyRecord();
    const int32_t context = screen.surface ? QmGraphicsCreateContext(0) : -1;
    if (context == -1) {
        QgurToolkit().setEditing(field, 0);
        PostScreenFree(field);
        return -1;
    }
    // The order matters: the font and screen size must be set before InitWatch or InitCalendar
    // measures with them, and the layout before the first painting.
    e = DateEditorState {};
    e.context = context;
    e.width = screen.surface->width;
    e.height = screen.surface->height;
    e.font = QmFontGetFont(12, 32);
    Context()->font = e.font;
    e.value = ToYMDHM(field, QgurGet(field, kQgurDateFocus));
    if (QgurGet(field, kQgurDateFocus) == kTimePart) {
        InitWatch();
        PaintWatch();
    } else {
        InitCalendar();
        PaintCalendar();
    }
    QgurToolkit().setComHandler(kQgurDateFieldClass, 14, PaintComEvtHandler);
    QmSoftkeySetLabel(u"Back", 4, 1);
    QmSoftkeySetLabel(u"Save", 4, 2);
    QmSoftkeyPaint();
    return 0;
}

// Can be called on a closed editor, which has no context to destroy. Clearing the context stops
// PaintComEvtHandler from painting; value and focus stay, so DateEditorCurrent still returns the
// last date.
void DateEditorBack(int32_t field, bool withEvents)
{
    const QgurToolkitLink& toolkit = QgurToolkit();
    if (g_editor.context)
        QmGraphicsDestroyContext(g_editor.context);
    g_editor.context = 0;
    toolkit.setEditing(field, 0);
    toolkit.setKeyHandler(kQgurDateFieldClass, nullptr);
    toolkit.setComHandler(kQgurDateFieldClass, 14, nullptr);
    if (withEvents)
        PostScreenFree(field);
}

DateEditorValue DateEditorCurrent() { return g_editor.value; }
int32_t DateEditorFocus() { return g_editor.focus; }
