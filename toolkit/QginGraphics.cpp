// The graphics module record (module row 7) and the port-slot wrappers: every toolkit use of a
// font, context, screen or drawing slot goes through one of these.
#include "toolkit/QginGraphics.h"

#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"

namespace {

// Holds the screen's size, layout mode and one drawing context in a record in the run state, and
// passes font, clip, colour and drawing calls on to the port table. QginGraphicsInitialize makes
// the record, QginUIGraphicsInit replaces the context in it, and QginGraphicsFinalize destroys
// both. Without a record the getters answer -1 for the context and 0 for the rest. The wrappers
// don't use the record but do need a port table, because Port() dereferences the pointer without a
// test. Some of them answer 0 for empty input without calling the port.
const GUIToolKitPortTable& Port() { return *QginPort(); }

} // namespace

int32_t QginGraphicsInitialize()
{
    QginState& state = QginRunState();
    // The record stays private until it is complete, so a failed start leaves state.graphics as it
    // was.
    auto* record = static_cast<QginGraphicsModule*>(QginPlatformAlloc(sizeof(QginGraphicsModule)));
    if (!record)
        return -1;
    int32_t screen[9] = {};
    Port().screenDescription(screen);
    const int32_t surface = screen[kScreenSurface];
    record->screenWidth = Port().surfaceWidth(surface);
    record->screenHeight = Port().surfaceHeight(surface);
    record->context = Port().createContext(surface);
    record->layoutMode = screen[kScreenLayoutMode];
    // The record is not yet in the run state here, so freeing it is all the undoing this failure
    // needs.
    if (record->context == -1) {
        QginPlatformFree(record);
        return -1;
    }
    state.graphics = record;
    return 0;
}

int32_t QginGraphicsFinalize()
{
    QginState& state = QginRunState();
    // Without a record there is nothing to undo, so a second call, or one after a failed start,
    // just returns 0.
    if (QginGraphicsModule* record = state.graphics) {
        if (record->context != -1)
            Port().destroyContext(record->context);
        // Cleared before the free, so the getters see no record instead of a freed one.
        state.graphics = nullptr;
        QginPlatformFree(record);
    }
    return 0;
}

int32_t QginGetGraphics()
{
    const QginGraphicsModule* record = QginRunState().graphics;
    return record ? record->context : -1;
}

int32_t QginGetScreenWidth()
{
    const QginGraphicsModule* record = QginRunState().graphics;
    return record ? record->screenWidth : 0;
}

int32_t QginGetScreenHeight()
{
    const QginGraphicsModule* record = QginRunState().graphics;
    return record ? record->screenHeight : 0;
}

int32_t QginGetScreenLayoutMode()
{
    const QginGraphicsModule* record = QginRunState().graphics;
    return record ? record->layoutMode : 0;
}

int32_t QginUIGraphicsInit()
{
    QginGraphicsModule* record = QginRunState().graphics;
    if (!record)
        return -1;
    int32_t screen[9] = {};
    Port().screenDescription(screen);
    if (screen[kScreenSurface] == -1)
        return 0;
    const int32_t context = Port().createContext(screen[kScreenSurface]);
    if (context == -1)
        return -1;
    // The new context already exists at this point, so the failure return above still leaves a
    // usable old one. A handle fetched earlier through QginGetGraphics is destroyed here and has
    // to be fetched again.
    if (record->context != -1)
        Port().destroyContext(record->context);
    record->context = context;
    return 0;
}

int32_t QginFontGetDefault() { return Port().defaultFont(0); }
int32_t QginFontGetHeight(int32_t font) { return Port().fontHeight(font); }

int32_t QginFontCharsWidth(int32_t font, const char16_t* characters, int32_t count)
{
    return count < 1 ? 0 : Port().charsWidth(font, characters, count);
}

int32_t QginFontCountCharsInWidth(
    int32_t font, const char16_t* characters, int32_t count, int32_t width)
{
    // Only the width is tested: a width of 0 and any count still reach the port.
    return width < 0 ? 0 : Port().countCharsInWidth(font, characters, count, width);
}

int32_t QginFontGetCountWidth(int32_t font, int32_t count)
{
    if (count < 1)
        return 0;
    const char16_t zero = u'0';
    // The product is formed in 64 bits and then clamped. A digit 12 wide times a count of
    // 200,000,000 is 2,400,000,000, which is over INT32_MAX, so INT32_MAX is returned; a negative
    // product gives 0.
    const int64_t width = static_cast<int64_t>(QginFontCharsWidth(font, &zero, 1)) * count;
    return width < 0 ? 0 : width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
}

int32_t QginGraphicsGetFont(int32_t context) { return Port().getFont(context); }
void QginGraphicsSetFont(int32_t context, int32_t font) { Port().setFont(context, font); }
uint32_t QginGraphicsGetColor(int32_t context) { return Port().getColor(context); }
void QginGraphicsSetColor(int32_t context, uint32_t colour) { Port().setColor(context, colour); }
void QginGraphicsSetStrokeStyle(int32_t context, int32_t style)
{
    Port().setStrokeStyle(context, style);
}
void QginGraphicsGetClip(int32_t context, QmRect* out) { Port().getClip(context, out); }
void QginGraphicsSetClip(int32_t context, const QmRect* clip) { Port().setClip(context, clip); }
int32_t QginOffScreenGetWidth(int32_t surface) { return Port().surfaceWidth(surface); }
int32_t QginOffScreenGetHeight(int32_t surface) { return Port().surfaceHeight(surface); }
void QginVideoLock() { Port().videoLock(); }
void QginVideoUnlock() { Port().videoUnlock(1); }

int32_t QginGraphicsDrawLine(int32_t context, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return Port().drawLine(context, x1, y1, x2, y2);
}

int32_t QginGraphicsDrawRect(int32_t context, const QmRect* rect)
{
    // A width or height of 0 still goes to the port, unlike in QginGraphicsFillRect. The rectangle
    // is read before the call, so it must not be null.
    return rect->width < 0 || rect->height < 0 ? 0 : Port().drawRect(context, rect);
}

int32_t QginGraphicsFillRect(int32_t context, const QmRect* rect)
{
    return rect->width < 1 || rect->height < 1 ? 0 : Port().fillRect(context, rect);
}

int32_t QginGraphicsDrawChars(
    int32_t context, const char16_t* characters, int32_t count, int32_t x, int32_t y)
{
    // The character pointer is not used when the count is 0 or less, so it may be null then.
    return count <= 0 ? 0 : Port().drawChars(context, characters, count, x, y);
}

int32_t QginGraphicsDrawImage(
    int32_t context, int32_t image, int32_t x, int32_t y, int32_t transform)
{
    return Port().drawImage(context, image, x, y, transform);
}

int32_t QginGraphicsDrawOffScreen(
    int32_t context, int32_t surface, int32_t x, int32_t y, int32_t transform)
{
    return Port().drawSurface(context, surface, x, y, transform);
}

int32_t QginGraphicsDrawARGB(int32_t context, const uint32_t* pixels, int32_t length,
    int32_t scanLength, int32_t x, int32_t y, int32_t processAlpha)
{
    return Port().drawARGB(context, pixels, length, scanLength, x, y, processAlpha);
}

int32_t QginConfirmBoxPaint(int32_t context, int32_t ignored, int32_t event, const char16_t* title,
    int32_t titleLength, const char16_t* message, int32_t messageLength)
{
    return Port().paintConfirmBox(
        context, ignored, event, title, titleLength, message, messageLength);
}
