// The text layout: breaking on demand up to a line index, and drawing a range of lines.
#include "toolkit/QginTextLayout.h"

#include "toolkit/QginArray.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginGeometry.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginText.h"

#include <algorithm>

namespace {

using Layout = QginLocked<QginTextLayoutObject>;

// Fields are reached through short locks taken by tag. The functions mostly copy the record with
// Read, work on the copy, and lock again only to write a field back, so a copied nextOffset goes
// stale once BreakLines has run. The array handles in a copy stay good, since the widths and lines
// arrays are emptied and refilled but not replaced while the layout lives.
Layout Lock(int32_t layout) { return Layout(layout, 0, kQginTagTextLayout); }

// A handle that cannot be locked gives a zeroed record, whose tag matches no layout. Delete and
// SetLineWidths test that tag to turn such a handle away.
QginTextLayoutObject Read(int32_t layout)
{
    const Layout object = Lock(layout);
    return object ? *object.Get() : QginTextLayoutObject {};
}

// Each record is a handle of its own, so the records are freed before the array that lists them is
// emptied. The array itself stays for the next break.
void FreeLines(int32_t lines)
{
    const int32_t count = QginArrayGetCount(lines);
    for (int32_t i = 0; i < count; ++i)
        QginHandleFree(QginArrayGetAt(lines, i));
    QginArrayClear(lines);
}

// Discards the lines; breaking starts again at the text's beginning.
void Discard(int32_t layout)
{
    const QginTextLayoutObject fields = Read(layout);
    FreeLines(fields.lines);
    Layout object = Lock(layout);
    // Without a text there is nothing to break, so the layout counts as finished at once.
    object->nextOffset = fields.text == kQginNone ? -1 : 0;
}

QginTextLine LineAt(int32_t lines, int32_t index)
{
    // Line records carry no tag, so the lock is taken without a tag check. A record that cannot be
    // locked reads as an empty line.
    const QginLocked<QginTextLine> line(QginArrayGetAt(lines, index));
    return line ? *line.Get() : QginTextLine { kQginNone, 0, 0 };
}

// Breaks until the line of the index exists or the text ends: 0, or -1 when a line record
// cannot be made.
int32_t BreakLines(int32_t layout, int32_t index)
{
    QginTextLayoutObject fields = Read(layout);
    if (!fields.linesValid) {
        FreeLines(fields.lines);
        Layout object = Lock(layout);
        object->linesValid = 1;
    }
    if (fields.nextOffset == -1)
        return 0;
    if (fields.text == kQginNone) {
        Lock(layout)->nextOffset = -1;
        return 0;
    }
    const int32_t length = QginStringGetLength(fields.text);
    const int32_t widthCount = QginArrayGetCount(fields.widths);
    int32_t next = fields.nextOffset;
    int32_t count = QginArrayGetCount(fields.lines);
    int32_t result = 0;
    while (count <= index) {
        // The end is noticed only when one more line is wanted. After exactly the last line has
        // been broken, nextOffset still holds the text length, and the next request turns it into
        // -1.
        if (next >= length) {
            next = -1;
            break;
        }
        const int32_t entry = std::min(count, widthCount - 1);
        const int32_t width = QginArrayGetAt(fields.widths, entry);
        int32_t line;
        if (width == -1) {
            // The characters lie directly behind the string's header, so the lock must last as
            // long as the pointer into them is used.
            const QginLocked<QginStringObject> text(fields.text, 0, kQginTagString);
            const auto* chars = reinterpret_cast<const char16_t*>(text.Get() + 1);
            line = QginCharsFirstLineLength(chars + next, length - next);
        } else {
            int32_t widest = -1;
            for (int32_t i = entry + 1; i < widthCount; ++i)
                widest = std::max(widest, QginArrayGetAt(fields.widths, i));
            if (widest == -1)
                widest = width;
            line = QginStringNextLineLength(fields.font, fields.text, next, width, widest);
            // An empty line waits for a wider one; with none to come it takes a character, so
            // that breaking always ends
            if (line <= 0 && widest <= width)
                line = 1;
        }
        const int32_t record = QginHandleAlloc(sizeof(QginTextLine));
        if (record == -1) {
            result = -1;
            break;
        }
        {
            QginLocked<QginTextLine> words(record);
            *words.Get() = { fields.text, next, line };
        }
        // The array takes over the record only when the append succeeds; otherwise it has to be
        // freed here.
        if (QginArrayAppend(fields.lines, record) != 0) {
            QginHandleFree(record);
            result = -1;
            break;
        }
        ++count;
        next += line;
    }
    // Written after a failure too, so the offset matches the lines that were appended and a later
    // call can go on from there.
    Lock(layout)->nextOffset = next;
    return result;
}

int32_t LineWidth(int32_t font, const QginTextLine& line)
{
    return QginStringCharsWidth(font, line.text, line.start, line.length);
}

} // namespace

// Starts with the single width -1, so an untouched layout breaks without a width limit. If a later
// allocation fails, the arrays made before it are deleted again.
int32_t QginTextLayoutCreate()
{
    const int32_t widths = QginArrayCreate();
    if (widths == -1)
        return -1;
    if (QginArrayAppend(widths, -1) != 0) {
        QginArrayDelete(widths);
        return -1;
    }
    const int32_t lines = QginArrayCreate();
    if (lines == -1) {
        QginArrayDelete(widths);
        return -1;
    }
    const int32_t layout = QginHandleAlloc(sizeof(QginTextLayoutObject));
    if (layout == -1) {
        QginArrayDelete(lines);
        QginArrayDelete(widths);
        return -1;
    }
    QginLocked<QginTextLayoutObject> object(layout);
    *object.Get()
        = { kQginTagTextLayout, QginTextGetDefaultFont(), kQginNone, 1, widths, -1, lines };
    return layout;
}

// The records go before their array, and the arrays before the layout that holds their handles.
// The text is left alone because its owner deletes it.
void QginTextLayoutDelete(int32_t layout)
{
    const QginTextLayoutObject fields = Read(layout);
    if (fields.tag != kQginTagTextLayout)
        return;
    FreeLines(fields.lines);
    QginArrayDelete(fields.lines);
    QginArrayDelete(fields.widths);
    QginObjectDelete(layout, kQginTagTextLayout);
}

// The old lines are dropped at once, since their records name the old string. An owner that
// changes characters inside the same string has to call this again, as nothing here notices the
// change.
void QginTextLayoutSetText(int32_t layout, int32_t string)
{
    FreeLines(Read(layout).lines);
    Layout object = Lock(layout);
    if (!object)
        return;
    object->linesValid = 0;
    object->text = string;
    object->nextOffset = 0;
}

void QginTextLayoutSetFont(int32_t layout, int32_t font)
{
    if (font == -1) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    {
        // The block ends the lock before Discard takes its own. Setting the same font again keeps
        // the lines already broken.
        Layout object = Lock(layout);
        if (!object || object->font == font)
            return;
        object->font = font;
    }
    Discard(layout);
}

int32_t QginTextLayoutGetFont(int32_t layout)
{
    return QginObjectGetWord(layout, 0, kQginTagTextLayout, offsetof(QginTextLayoutObject, font));
}

int32_t QginTextLayoutSetLineWidths(int32_t layout, const int32_t* widths, int32_t count)
{
    bool valid = widths && count > 0;
    // The value -1 is accepted only as the sole width: { -1 } passes, { 100, -1 } does not. In a
    // longer list it would upset the search for the widest later width, which uses -1 for none
    // found.
    for (int32_t i = 0; valid && i < count; ++i)
        valid = count == 1 ? widths[i] >= -1 : widths[i] >= 0;
    if (!valid) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    const QginTextLayoutObject fields = Read(layout);
    if (fields.tag != kQginTagTextLayout)
        return -1;
    // Equal widths keep the broken lines, so components can fit their layout repeatedly without
    // breaking the text again.
    bool same = QginArrayGetCount(fields.widths) == count;
    for (int32_t i = 0; same && i < count; ++i)
        same = QginArrayGetAt(fields.widths, i) == widths[i];
    if (same)
        return 0;
    // The old lines were measured against the old widths, so they go before the widths change.
    Discard(layout);
    QginArrayClear(fields.widths);
    for (int32_t i = 0; i < count; ++i)
        if (QginArrayAppend(fields.widths, widths[i]) != 0) {
            // Never left without a width: breaking needs one
            QginArrayClear(fields.widths);
            QginArrayAppend(fields.widths, -1);
            return -1;
        }
    return 0;
}

// Counts no further than the limit, so a long text is not broken to its end: with limit 5, a text
// of 3 lines gives 3 and one of 100 lines gives 5. An earlier call may have broken more lines than
// asked for now, hence the minimum.
int32_t QginTextLayoutGetLineCount(int32_t layout, int32_t limit)
{
    if (limit < 0) {
        QginThrowError(kQginErrorArgument);
        return 0;
    }
    if (limit == 0)
        return 0;
    if (BreakLines(layout, limit - 1) != 0)
        return -1;
    return std::min(QginArrayGetCount(Read(layout).lines), limit);
}

// An index past the last line gives 0, while -1 means that a line record could not be made.
int32_t QginTextLayoutGetLineLength(int32_t layout, int32_t index)
{
    if (index < 0) {
        QginThrowError(kQginErrorArgument);
        return 0;
    }
    if (BreakLines(layout, index) != 0)
        return -1;
    const int32_t lines = Read(layout).lines;
    return index < QginArrayGetCount(lines) ? LineAt(lines, index).length : 0;
}

int32_t QginTextLayoutGetMaxWidth(int32_t layout, int32_t firstLine, int32_t lastLine)
{
    if (firstLine < 0 || firstLine > kQginLastLineLimit || lastLine > kQginLastLineLimit
        || lastLine < firstLine) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    if (BreakLines(layout, lastLine) != 0)
        return -1;
    const QginTextLayoutObject fields = Read(layout);
    // A range reaching past the text is cut to the lines that exist; if it starts past the end,
    // the loop does not run and the width is 0.
    const int32_t end = std::min(lastLine, QginArrayGetCount(fields.lines) - 1);
    int32_t widest = 0;
    for (int32_t i = firstLine; i <= end; ++i)
        widest = std::max(widest, LineWidth(fields.font, LineAt(fields.lines, i)));
    return widest;
}

int32_t QginTextLayoutGetNextOffset(int32_t layout)
{
    return QginObjectGetWord(
        layout, 0, kQginTagTextLayout, offsetof(QginTextLayoutObject, nextOffset));
}

int32_t QginTextLayoutDraw(int32_t layout, int32_t context, const QmRect* rect, int32_t firstLine,
    int32_t lastLine, const QginTextStyle* style)
{
    static constexpr QginTextStyle kDefault { kQginTextStyleVersion, -1, 0, 0, 0, 0 };
    const QginTextStyle& s = style ? *style : kDefault;
    // The direction is resolved before the argument check, which accepts only 0 to 2.
    int32_t alignment = s.alignment;
    if (alignment == -1)
        alignment = QginGetGlobalLanguageDirection() == 1 ? 2 : 1;
    if (context == -1 || firstLine < 0 || firstLine > kQginLastLineLimit
        || (lastLine != -1 && (lastLine < firstLine || lastLine > kQginLastLineLimit))
        || s.version != kQginTextStyleVersion || alignment < 0 || alignment > 2) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    // Only the part of the rectangle inside the clip matters. When nothing is left, the call ends
    // before any line is broken.
    QmRect visible = *rect;
    QmRect clip {};
    QginGraphicsGetClip(context, &clip);
    QginRectIntersect(&visible, &clip);
    if (visible.width <= 0 || visible.height <= 0)
        return 0;
    const QginTextLayoutObject fields = Read(layout);
    const int32_t height = QginFontGetHeight(fields.font);
    // A broken font (height 0) or a negative spacing must not stop the walk
    const int32_t step = std::max(height + s.spacing, 1);
    int32_t y = rect->y;
    if (rect->y < visible.y) {
        // Skips whole rows above the visible part. With rect y 10, visible y 45 and step 12, 35 /
        // 12 gives 2 rows, so drawing starts two lines later at y 34, and that row is cut by the
        // top edge.
        const int32_t skipped = (visible.y - rect->y) / step;
        firstLine
            = static_cast<int32_t>(std::min<int64_t>(int64_t(firstLine) + skipped, INT32_MAX));
        y += skipped * step;
    }
    // One row more than fits, because the first may begin above the visible part. With the visible
    // height 30 and step 12 this allows rows at 34, 46, 58 and 70, the last still above the bottom
    // edge at 75.
    const int64_t reach = int64_t(firstLine) + visible.height / step + 1;
    const int32_t last = static_cast<int32_t>(
        std::min<int64_t>(lastLine == -1 ? kQginLastLineLimit : lastLine, reach));
    // The background and the underline change the context's colour, so the text colour is kept to
    // be put back after each of them.
    const uint32_t colour = QginGraphicsGetColor(context);
    const bool background = (s.background >> 24) != 0;
    const bool underline = (s.underline >> 24) != 0;
    for (int32_t index = firstLine; index <= last; ++index, y += step) {
        // Breaks one row at a time, so a text longer than the visible part is not broken beyond
        // it.
        if (BreakLines(layout, index) != 0)
            return -1;
        const int32_t lines = Read(layout).lines;
        if (index >= QginArrayGetCount(lines))
            break;
        const QginTextLine line = LineAt(lines, index);
        // An empty line draws nothing but still takes up its row, as the loop goes on to add the
        // step.
        if (line.length <= 0)
            continue;
        int32_t width = 0;
        // Plain left-aligned text does not need its width, so the measuring is saved.
        if (background || underline || alignment != 1)
            width = LineWidth(fields.font, line);
        int32_t x = rect->x;
        if (alignment == 2)
            x += rect->width - width;
        else if (alignment == 0)
            x += (rect->width - width) / 2;
        if (background) {
            const QmRect box { x, y, width, height };
            QginGraphicsSetColor(context, s.background & 0xFFFFFF);
            QginGraphicsFillRect(context, &box);
            QginGraphicsSetColor(context, colour);
        }
        QginGraphicsDrawSubString(context, line.text, line.start, line.length, x, y);
        if (underline && width > 0) {
            const int32_t lineY = y + height + s.underlineOffset;
            QginGraphicsSetColor(context, s.underline & 0xFFFFFF);
            QginGraphicsDrawLine(context, x, lineY, x + width - 1, lineY);
            QginGraphicsSetColor(context, colour);
        }
    }
    return 0;
}

int32_t QginTextLayoutDrawAll(
    int32_t layout, int32_t context, const QmRect* rect, const QginTextStyle* style)
{
    return QginTextLayoutDraw(layout, context, rect, 0, -1, style);
}

void QginTextLayoutFitComponent(int32_t layout, int32_t component)
{
    int32_t width = -1;
    if (!QginComponentGetTruncateMode(component)) {
        const int64_t client = int64_t(QginComponentGetWidth(component))
            - QginComponentGetInsetLeft(component) - QginComponentGetInsetRight(component);
        // Clamped at 0 because a negative result could pass for no limit: width 10 with insets 6
        // and 5 gives -1.
        width = static_cast<int32_t>(std::max<int64_t>(client, 0));
    }
    QginTextLayoutSetLineWidths(layout, &width, 1);
}

void QginTextLayoutPaintInClient(int32_t layout, int32_t context, const QginComponent* object,
    const QmRect* client, int32_t areaHeight)
{
    const int32_t height = std::max(QginFontGetHeight(QginTextLayoutGetFont(layout)), 1);
    // The extra line is the one cut by the lower edge: a client height of 50 with font height 16
    // gives 3 + 1 lines.
    const int32_t shown = QginTextLayoutGetLineCount(layout, client->height / height + 1);
    if (shown <= 0)
        return;
    // The box is as wide as its widest line, so the component's alignment places the block as a
    // whole, and the direction mode then aligns the shorter lines inside it.
    const int32_t boxWidth = QginTextLayoutGetMaxWidth(layout, 0, shown - 1);
    int32_t x = 0, y = 0;
    QginComponentAlignContent(object, client, boxWidth, shown * height, &x, &y);
    const int32_t alignment = object->directionMode == 1 ? 1 : object->directionMode == 2 ? 2 : -1;
    const QginTextStyle style { kQginTextStyleVersion, alignment, 0, 0, 0, 0 };
    const QmRect area { x, y, boxWidth, areaHeight };
    QginTextLayoutDraw(layout, context, &area, 0, shown - 1, &style);
}
