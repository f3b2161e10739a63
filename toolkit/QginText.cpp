// Strings, measuring, line fitting and drawing of text. Lines are cut where the port's fit
// count says; the count is asked for a window of characters that doubles while everything in
// it fits, so fitting a line costs time in its own length, not in the rest of the text.
#include "toolkit/QginText.h"

#include "toolkit/QginComponent.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"

#include <algorithm>
#include <cstring>

namespace {

// FitCount asks for windows of 64, 128, 256 and so on characters, so a short line in a long text
// costs one or two calls to the port.
constexpr int32_t kFirstWindow = 64;

// The characters start right behind the 20-byte header. The object can move, so the pointer holds
// only while the handle is locked.
char16_t* Chars(QginStringObject* object) { return reinterpret_cast<char16_t*>(object + 1); }

// Callers check the capacity first. At kQginStringMaxLength the sum is 20 + 2 x 0x3FFFFFF5 =
// 0x7FFFFFFE, which still fits an int32_t; no room is added for a terminator.
int32_t BytesFor(int32_t capacity)
{
    return static_cast<int32_t>(sizeof(QginStringObject)) + capacity * 2;
}

// Makes an empty string object and returns it unlocked, or -1 when allocating or locking fails.
// The characters are left unset and length is 0, so the caller fills them and then raises length.
// The capacity must already be in range.
int32_t NewString(int32_t capacity, uint32_t bufferTag)
{
    const int32_t handle = QginHandleAlloc(BytesFor(capacity));
    if (handle == -1)
        return -1;
    auto* object = static_cast<QginStringObject*>(QginHandleLock(handle));
    // The handle is still owned here, so it is freed before giving up.
    if (!object) {
        QginHandleFree(handle);
        return -1;
    }
    *object = { kQginTagString, bufferTag, 0, 0, capacity };
    QginHandleUnlock(handle);
    return handle;
}

// A string's characters for the length of a scope; empty for -1 (a bad handle is error 4).
class Text {
public:
    // For -1 no lock is tried, so "no text" raises no error. After a bad handle m_object is null
    // as well, and the text then reads as empty.
    explicit Text(int32_t string)
        : m_string(string)
        , m_object(string == kQginNone
                  ? nullptr
                  : static_cast<QginStringObject*>(QginHandleLockTyped(string, 0, kQginTagString)))
    {
    }
    ~Text()
    {
        // Only a lock that was really taken is given back.
        if (m_object)
            QginHandleUnlock(m_string);
    }
    // A copy would unlock the same handle a second time.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    bool Valid() const { return m_object != nullptr; }
    // The leading :: is needed because this member hides the free function of the same name.
    const char16_t* Chars() const { return m_object ? ::Chars(m_object) : nullptr; }
    int32_t Length() const { return m_object ? m_object->length : 0; }

private:
    int32_t m_string;
    QginStringObject* m_object;
};

// A buffer checked for a change: STR$ and STRB, not locked (error 5).
QginStringObject* LockBuffer(int32_t buffer)
{
    // On success the object is returned still locked, and the caller must unlock it on each of its
    // ways out. Every refusal below unlocks before it raises its error, so no lock is left behind.
    auto* object = static_cast<QginStringObject*>(QginHandleLockTyped(buffer, 0, kQginTagString));
    if (!object)
        return nullptr;
    if (object->bufferTag != kQginTagStringBuffer) {
        QginHandleUnlock(buffer);
        QginThrowError(kQginErrorHandle);
        return nullptr;
    }
    // Outstanding QginStringLockChars pointers look straight at these characters, so a change is
    // refused until they are given back.
    if (object->lockCount != 0) {
        QginHandleUnlock(buffer);
        QginThrowError(kQginErrorState);
        return nullptr;
    }
    return object;
}

// Tells whether start and count lie within length. Comparing count with length - start avoids the
// sum start + count, which could overflow: start 5 and a count of INT32_MAX in a length of 10
// compares with 5 and is refused. An empty run right at the end is allowed.
bool RunInside(int32_t start, int32_t count, int32_t length)
{
    return start >= 0 && count >= 0 && start <= length && count <= length - start;
}

// The port's fit count for the characters, asked over a doubling window.
int32_t FitCount(int32_t font, const char16_t* characters, int32_t count, int32_t width)
{
    // With 200 characters of which 70 fit, the window of 64 fits whole, the window of 128 answers
    // 70, and the rest is not looked at.
    int32_t window = std::min(count, kFirstWindow);
    for (;;) {
        const int32_t fit = QginFontCountCharsInWidth(font, characters, window, width);
        // A count below the window means the cut lies inside it; a window equal to count has
        // nothing left to add.
        if (fit < window || window == count)
            return fit;
        // Doubles only when more than another window remains, which also keeps the product in
        // range. For 100 characters 36 remain after 64, so the second window is exactly 100.
        window = count - window > window ? window * 2 : count;
    }
}

// The one rule for breaking lines, shared by measuring, layout queries and drawing. Returns how
// many characters the line from start takes, its line feed included. start must lie within the
// text. 0 can come back without force, or with both force and noMinimum.
int32_t Fit(int32_t font, const char16_t* characters, int32_t length, int32_t start, int32_t width,
    int32_t force, int32_t noMinimum)
{
    const char16_t* line = characters + start;
    const int32_t left = length - start;
    const int32_t fit = FitCount(font, line, left, width);
    // A line feed within the fit, or right at the cut, ends the line after it
    const int32_t scan = std::min(left, fit + 1);
    // The line feed counts as part of its line, so the next line starts behind it. In "ab", line
    // feed, "cd" with a fit of 2, scan is 3 and the result is 3, which avoids an extra empty line.
    for (int32_t i = 0; i < scan; ++i)
        if (line[i] == kQginLineFeed)
            return i + 1;
    if (fit > 0 || !force)
        return fit;
    // With force, the run from the line start is measured again one character longer each time,
    // and this width decides instead of the fit count.
    int32_t taken = 0;
    while (taken < left && QginFontCharsWidth(font, line, taken + 1) <= width)
        ++taken;
    // The minimum of one character keeps callers that loop over lines moving forward when even one
    // character is wider than the line.
    return taken == 0 && !noMinimum ? 1 : taken;
}

int32_t Height(int32_t font) { return QginFontGetHeight(font); }

} // namespace

int32_t QginTextInitialize()
{
    // The record is a single font handle. It reaches the run state only once it holds a usable
    // font; until then it is freed on failure.
    auto* record = static_cast<int32_t*>(QginPlatformAlloc(sizeof(int32_t)));
    if (!record)
        return -1;
    *record = QginFontGetDefault();
    if (*record == -1) {
        QginPlatformFree(record);
        return -1;
    }
    QginRunState().text = record;
    return 0;
}

int32_t QginTextFinalize()
{
    QginState& state = QginRunState();
    // Clearing the pointer makes a second call harmless and sends QginTextGetDefaultFont back to
    // the port.
    if (state.text) {
        QginPlatformFree(state.text);
        state.text = nullptr;
    }
    return 0;
}

int32_t QginTextGetDefaultFont()
{
    const int32_t* record = QginRunState().text;
    // Without a record, before initialising or after finalising, the port is asked directly.
    return record ? *record : QginFontGetDefault();
}

// Makes a plain string whose capacity equals its length. Its bufferTag is 0, so LockBuffer refuses
// to change it later.
int32_t QginStringCreate(const char16_t* characters, int32_t length)
{
    // A null pointer is accepted only together with length 0.
    if (length < 0 || length > kQginStringMaxLength || (length > 0 && !characters)) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    const int32_t handle = NewString(length, 0);
    if (handle == -1)
        return -1;
    auto* object = static_cast<QginStringObject*>(QginHandleLock(handle));
    if (length > 0)
        std::memcpy(Chars(object), characters, static_cast<size_t>(length) * 2);
    // NewString left length at 0, so the string counts as empty until its characters are in place.
    object->length = length;
    QginHandleUnlock(handle);
    return handle;
}

int32_t QginStringBufferCreate(int32_t capacity)
{
    if (capacity < 0 || capacity > kQginStringMaxLength) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    return NewString(capacity, kQginTagStringBuffer);
}

// Refuses with the state error while character locks are outstanding, since their pointers would
// be left hanging.
void QginStringDelete(int32_t string)
{
    {
        // The inner scope ends this lock before QginObjectDelete is given the handle.
        QginLocked<QginStringObject> object(string, 0, kQginTagString);
        if (!object)
            return;
        if (object->lockCount != 0) {
            object.Unlock();
            QginThrowError(kQginErrorState);
            return;
        }
    }
    QginObjectDelete(string, kQginTagString);
}

int32_t QginStringGetLength(int32_t string)
{
    return QginObjectGetWord(string, 0, kQginTagString, offsetof(QginStringObject, length));
}

// A plain string is refused with the handle error and 0, although its object has a capacity field
// too.
int32_t QginStringBufferGetCapacity(int32_t buffer)
{
    QginLocked<QginStringObject> object(buffer, 0, kQginTagString);
    if (!object)
        return 0;
    if (object->bufferTag != kQginTagStringBuffer) {
        object.Unlock();
        QginThrowError(kQginErrorHandle);
        return 0;
    }
    return object->capacity;
}

// Each call takes a handle lock to reach the count, but only the lock of the first call is kept.
// Two calls therefore leave one handle lock and a lockCount of 2.
char16_t* QginStringLockChars(int32_t string)
{
    auto* object = static_cast<QginStringObject*>(QginHandleLockTyped(string, 0, kQginTagString));
    if (!object)
        return nullptr;
    // One more would wrap the count to 0 and make the string look unlocked.
    if (object->lockCount == UINT32_MAX) {
        QginHandleUnlock(string);
        QginThrowError(kQginErrorLock);
        return nullptr;
    }
    // The first lock keeps the handle locked; later ones only count
    if (object->lockCount++ > 0)
        QginHandleUnlock(string);
    // The pointer stays good even after a nested call has unlocked, because the first call's lock
    // still pins the object.
    return Chars(object);
}

void QginStringUnlockChars(int32_t string)
{
    auto* object = static_cast<QginStringObject*>(QginHandleLockTyped(string, 0, kQginTagString));
    if (!object)
        return;
    if (object->lockCount == 0) {
        QginHandleUnlock(string);
        QginThrowError(kQginErrorState);
        return;
    }
    // The count is read and changed before the first unlock, since the object must not be touched
    // after it. That unlock ends this call's own lock; the second one, for the last user, ends the
    // lock kept since the first QginStringLockChars.
    const bool last = --object->lockCount == 0;
    QginHandleUnlock(string);
    if (last)
        QginHandleUnlock(string);
}

// Replaces the whole content. The capacity is fixed, so a longer run is refused and the old
// content stays.
void QginStringBufferSetChars(int32_t buffer, const char16_t* characters, int32_t count)
{
    QginStringObject* object = LockBuffer(buffer);
    if (!object)
        return;
    if (count < 0 || (count > 0 && !characters) || count > object->capacity) {
        QginHandleUnlock(buffer);
        QginThrowError(kQginErrorArgument);
        return;
    }
    // memmove allows the source to be a part of this same buffer.
    if (count > 0)
        std::memmove(Chars(object), characters, static_cast<size_t>(count) * 2);
    object->length = count;
    QginHandleUnlock(buffer);
}

// Inserts without growing the buffer; a position equal to the length appends. Inserting "XY" at 1
// into "abcd" moves "bcd" from 1 to 3 and gives "aXYbcd".
void QginStringBufferInsertChars(
    int32_t buffer, const char16_t* characters, int32_t count, int32_t position)
{
    QginStringObject* object = LockBuffer(buffer);
    if (!object)
        return;
    const int32_t length = object->length;
    if (count < 0 || (count > 0 && !characters) || position < 0 || position > length
        || count > object->capacity - length) {
        QginHandleUnlock(buffer);
        QginThrowError(kQginErrorArgument);
        return;
    }
    char16_t* chars = Chars(object);
    // The tail has to move before the new characters are written over its old place, and the two
    // ranges can overlap.
    std::memmove(
        chars + position + count, chars + position, static_cast<size_t>(length - position) * 2);
    // The source must lie outside this buffer: its tail has already moved, and memcpy allows no
    // overlap.
    if (count > 0)
        std::memcpy(chars + position, characters, static_cast<size_t>(count) * 2);
    object->length = length + count;
    QginHandleUnlock(buffer);
}

// Closes the gap by moving the tail down. Deleting 2 at position 1 from "abcdef" moves 6 - 1 - 2 =
// 3 characters from 3 to 1 and leaves "adef".
void QginStringBufferDeleteChars(int32_t buffer, int32_t position, int32_t count)
{
    QginStringObject* object = LockBuffer(buffer);
    if (!object)
        return;
    const int32_t length = object->length;
    if (!RunInside(position, count, length)) {
        QginHandleUnlock(buffer);
        QginThrowError(kQginErrorArgument);
        return;
    }
    char16_t* chars = Chars(object);
    std::memmove(chars + position, chars + position + count,
        static_cast<size_t>(length - position - count) * 2);
    object->length = length - count;
    QginHandleUnlock(buffer);
}

// Counts the line feed as part of the first line. Without one the whole count is the line, and a
// negative count gives 0.
int32_t QginCharsFirstLineLength(const char16_t* characters, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (characters[i] == kQginLineFeed)
            return i + 1;
    return std::max(count, 0);
}

int32_t QginStringWidth(int32_t font, int32_t string)
{
    const Text text(string);
    return QginFontCharsWidth(font, text.Chars(), text.Length());
}

// For no text the range is not checked and the result is 0, so callers need not reset start and
// count.
int32_t QginStringCharsWidth(int32_t font, int32_t string, int32_t start, int32_t count)
{
    const Text text(string);
    if (string != kQginNone && !RunInside(start, count, text.Length())) {
        QginThrowError(kQginErrorArgument);
        return 0;
    }
    return string == kQginNone ? 0 : QginFontCharsWidth(font, text.Chars() + start, count);
}

void QginStringMeasure(int32_t font, int32_t string, int32_t* outWidth, int32_t* outHeight)
{
    *outWidth = QginStringWidth(font, string);
    *outHeight = Height(font);
}

void QginStringMeasureFirstLine(int32_t font, int32_t string, int32_t* outWidth, int32_t* outHeight)
{
    // The width covers the first line up to and including its line feed; the height is that of a
    // single line.
    const Text text(string);
    *outWidth = QginFontCharsWidth(
        font, text.Chars(), QginCharsFirstLineLength(text.Chars(), text.Length()));
    *outHeight = Height(font);
}

int32_t QginStringFitLine(
    int32_t font, int32_t string, int32_t start, int32_t width, int32_t force, int32_t noMinimum)
{
    // -1 stands for "no more lines" here. A bad handle or start raises an error and gives 0
    // instead, so the two cases can be told apart.
    if (string == kQginNone)
        return -1;
    const Text text(string);
    if (!text.Valid())
        return 0;
    if (start < 0 || start > text.Length()) {
        QginThrowError(kQginErrorArgument);
        return 0;
    }
    if (start == text.Length())
        return -1;
    return Fit(font, text.Chars(), text.Length(), start, width, force, noMinimum);
}

// Decides in three steps: what fits this width, else whether a wider later line could take
// something, else what fits when measured by width. If nothing fits in 5 but something fits in a
// later 40, the answer is 0 and this line stays empty.
int32_t QginStringNextLineLength(
    int32_t font, int32_t string, int32_t start, int32_t width, int32_t widestLater)
{
    const int32_t length = QginStringFitLine(font, string, start, width, 0, 0);
    // This passes on the -1 at the end of the text as well as a real length.
    if (length != 0)
        return length;
    if (QginStringFitLine(font, string, start, widestLater, 0, 0) > 0)
        return 0;
    // No later line helps either, so the line is forced; with noMinimum it can still come out as
    // 0.
    return QginStringFitLine(font, string, start, width, 1, 1);
}

int32_t QginStringNextLineForced(int32_t font, int32_t string, int32_t start, int32_t width)
{
    return QginStringFitLine(font, string, start, width, 1, 0);
}

// Breaks the lines with the same Fit arguments as QginGraphicsDrawWrapped, so the measured height
// agrees with what is drawn at that width. count takes part in the range check, while the lines
// run from start to the end of the text.
int32_t QginStringMeasureWrapped(int32_t font, int32_t string, int32_t start, int32_t count,
    int32_t width, int32_t* outWidth, int32_t* outHeight)
{
    const int32_t height = Height(font);
    if (string == kQginNone) {
        *outWidth = 0;
        *outHeight = height;
        return height;
    }
    const Text text(string);
    if (!text.Valid())
        return -1;
    const int32_t length = text.Length();
    if (!RunInside(start, count, length)) {
        QginThrowError(kQginErrorArgument);
        return -1;
    }
    const char16_t* chars = text.Chars();
    // With the width of the whole text every line fits, which leaves only line feeds as breaks.
    if (width < 0)
        width = QginFontCharsWidth(font, chars, length);
    int32_t widest = 0;
    int64_t lines = 0;
    for (int32_t at = start; at < length;) {
        // Forced with a minimum of one, so the loop moves on even at width 0.
        const int32_t line = Fit(font, chars, length, at, width, 1, 0);
        widest = std::max(widest, QginFontCharsWidth(font, chars + at, line));
        ++lines;
        at += line;
    }
    *outWidth = std::min(widest, width);
    // An empty text still takes one line: with a height of 12 it measures 12, not 0. The product
    // is made in 64 bits and then capped.
    const int64_t total = std::max<int64_t>(lines, 1) * height;
    *outHeight = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    return -1;
}

int32_t QginStringMeasureWrappedAll(
    int32_t font, int32_t string, int32_t width, int32_t* outWidth, int32_t* outHeight)
{
    const int32_t length = string == kQginNone ? 0 : QginStringGetLength(string);
    return QginStringMeasureWrapped(font, string, 0, length, width, outWidth, outHeight);
}

// Works from the character count alone, so line feeds count as stars. With 10 characters, a star
// of 8 and a width of 50, perLine is 6, the result is 2 lines and the width 48. A negative width
// puts everything on one line.
int32_t QginStringMeasureMasked(
    int32_t font, int32_t string, int32_t width, int32_t* outWidth, int32_t* outHeight)
{
    const int32_t length = string == kQginNone ? 0 : QginStringGetLength(string);
    const char16_t star = u'*';
    const int32_t starWidth = QginFontCharsWidth(font, &star, 1);
    int32_t perLine = length;
    // A star without width would divide by zero, so all stars are then taken to fit one line.
    if (width >= 0)
        perLine = starWidth > 0 ? width / starWidth : length;
    perLine = std::max(perLine, 1);
    // Rounds up, and gives an empty text one line as well.
    const int32_t lines = std::max((length + perLine - 1) / perLine, 1);
    *outWidth = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(perLine) * starWidth, INT32_MAX));
    *outHeight = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(lines) * Height(font), INT32_MAX));
    return lines;
}

void QginGraphicsDrawString(int32_t context, int32_t string, int32_t x, int32_t y)
{
    const Text text(string);
    QginGraphicsDrawChars(context, text.Chars(), text.Length(), x, y);
}

// No text draws nothing without an error, while a run outside the text is refused as a whole
// rather than cut.
void QginGraphicsDrawSubString(
    int32_t context, int32_t string, int32_t start, int32_t count, int32_t x, int32_t y)
{
    if (string == kQginNone)
        return;
    const Text text(string);
    if (!text.Valid())
        return;
    if (!RunInside(start, count, text.Length())) {
        QginThrowError(kQginErrorArgument);
        return;
    }
    QginGraphicsDrawChars(context, text.Chars() + start, count, x, y);
}

void QginGraphicsDrawWrapped(
    int32_t context, int32_t string, int32_t x, int32_t y, int32_t width, int32_t alignment)
{
    if (string == kQginNone)
        return;
    const int32_t font = QginGraphicsGetFont(context);
    const int32_t height = Height(font);
    const Text text(string);
    const char16_t* chars = text.Chars();
    const int32_t length = text.Length();
    // y moves down by one font height for each line, so lines follow each other without extra
    // spacing.
    for (int32_t at = 0; at < length; y += height) {
        const int32_t line = Fit(font, chars, length, at, width, 1, 0);
        int32_t lineX = x;
        if (alignment == 0 || alignment == 2) {
            // With width 100 and a line of 60 the room is 40: centring adds 20, right alignment
            // 40. For a forced character wider than the line the room is negative and the line
            // starts left of x.
            const int32_t room = width - QginFontCharsWidth(font, chars + at, line);
            lineX += alignment == 0 ? room / 2 : room;
        }
        QginGraphicsDrawChars(context, chars + at, line, lineX, y);
        at += line;
    }
}

void QginGraphicsDrawWrappedByDirection(
    int32_t context, int32_t string, int32_t x, int32_t y, int32_t width)
{
    // A global direction of 1 aligns right, any other one left.
    QginGraphicsDrawWrapped(
        context, string, x, y, width, QginGetGlobalLanguageDirection() == 1 ? 2 : 1);
}
