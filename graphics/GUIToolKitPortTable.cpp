// The port's GUIToolKitPortTable: thin adapters from the toolkit's 32-bit handles to this port's
// records, the services layer's memory manager behind the memory slots, and the error hook that
// ends the VM run through the services layer's one fatal exit.
#include "graphics/GUIToolKitPortTable.h"

#include "graphics/QmFont.h"
#include "graphics/QmGraphics.h"
#include "graphics/QmImage.h"
#include "graphics/SoftKeyBar.h"
#include "graphics/VirtualScreen.h"
#include "vmservices/mvLog.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"

namespace {

// The number goes only to the log, because the fatal exit receives a fixed text. The log line
// therefore has to come before the call that ends the run.
void Error(int32_t number)
{
    mvLog_error("GUIToolKit throws exception %d\n", number);
    mvNativeMethod_fatalError("GUIToolKit error");
}

void* AllocPointer(int32_t size) { return mvMemory_allocPointer(size); }
void FreePointer(void* pointer) { mvMemory_freeBuffer(pointer); }
// Handles from the toolkit's own allocation call are freed, locked and unlocked through the memory
// manager's general handle functions below. They travel as intptr_t, so a pointer-sized handle is
// not cut to 32 bits.
intptr_t AllocHandle(int32_t size) { return mvMemory_allocToolkitHandle(size); }
// A plain reinterpretation without a check: the -1 that stands for no handle becomes a pattern
// that is not null, so a null test further on would not catch it.
MvHandle AsHandle(intptr_t handle) { return reinterpret_cast<MvHandle>(handle); }
void FreeHandle(intptr_t handle) { mvMemory_freeHandle(AsHandle(handle)); }
void* LockHandle(intptr_t handle) { return handleLock(AsHandle(handle)); }
void UnlockHandle(intptr_t handle) { mvMemory_handleUnlock(AsHandle(handle)); }

// The Font natives' handle: the table index + 1, so that a font Java hands over names the same
// entry here.
int32_t FontHandle(const QmFont* font) { return font ? font->index + 1 : -1; }
// Undoes FontHandle by splitting the index as face * 24 + style * 3 + size. Handle 30 is index 29:
// face 1, style 1, size 2, so the lookup asks for size 3 and style word 33.
QmFont* FontOf(int32_t handle)
{
    // Turns away -1 and 0 before the divisions, which would otherwise decode them into meaningless
    // parts.
    if (handle < 1 || handle > kQmFontCount)
        return nullptr;
    const int32_t index = handle - 1;
    const int32_t face = index / 24, style = index % 24 / 3, size = index % 3;
    // The style is 0 to 7 and stays in the low three bits, so it cannot collide with the face,
    // which starts at bit 5.
    QmFont* font = QmFontGetFont(size + 1, face * 32 | style);
    // The entry found must carry the index asked for. If the lookup answers with another font, the
    // handle counts as unknown instead of silently naming that font.
    return font && font->index == index ? font : nullptr;
}

int32_t DefaultFont(int32_t selector) { return FontHandle(QmFontGetDefaultFont(selector)); }
// An unknown handle is not filtered here or in the two measuring adapters below: the font layer
// receives null and its answer goes back unchanged.
int32_t FontHeight(int32_t font) { return QmFontGetHeight(FontOf(font)); }
int32_t CharsWidth(int32_t font, const char16_t* characters, int32_t count)
{
    return QmFontCharsWidth(FontOf(font), characters, count);
}
int32_t CountCharsInWidth(int32_t font, const char16_t* characters, int32_t count, int32_t width)
{
    return QmFontCountCharsInWidth(FontOf(font), characters, count, width);
}

QmGraphicsContext* Context(int32_t context) { return gfxContextFromHandle(context); }
void DestroyContext(int32_t context) { QmGraphicsDestroyContext(context); }
int32_t GetFont(int32_t context)
{
    const QmGraphicsContext* g = Context(context);
    return g ? FontHandle(g->font) : -1;
}
void SetFont(int32_t context, int32_t font)
{
    QmGraphicsContext* g = Context(context);
    QmFont* entry = FontOf(font);
    // Both handles must resolve; otherwise the context keeps the font it had.
    if (g && entry)
        g->font = entry;
}
uint32_t GetColor(int32_t context)
{
    const QmGraphicsContext* g = Context(context);
    // The mask keeps the slot's 0x00RRGGBB form whatever the top byte holds. A missing context
    // reads as black, which a caller cannot tell from a real black.
    return g ? g->colour & 0xFFFFFF : 0;
}
void SetColor(int32_t context, uint32_t colour) { QmGraphicsSetColor(context, colour); }

// Surface 0 is the virtual screen.
const QmOffScreen* Surface(int32_t surface)
{
    // Zero is tested before the handle lookup, so the screen needs no handle entry of its own;
    // other values, -1 included, go to the lookup.
    return surface == 0 ? gfxGetScreenSurface() : gfxSurfaceFromHandle(surface);
}
int32_t SurfaceWidth(int32_t surface) { return QmOffScreenWidthOf(Surface(surface)); }
int32_t SurfaceHeight(int32_t surface) { return QmOffScreenHeightOf(Surface(surface)); }

void ClearSoftkeyLabels() { QmSoftkeyClearLabels(); }
void SetSoftkeyScrollState(int32_t state) { QmSoftkeySetScrollState(state); }
// Records nothing: the view and the height are ignored and the width comes straight back.
int32_t ReportScrolledView(const QmRect*, int32_t width, int32_t) { return width; }
void SetSoftkeyFocusState(int32_t state) { QmSoftkeySetFocusState(state); }
void PaintSoftkeys() { QmSoftkeyPaint(); }

void ScreenDescription(int32_t out[9])
{
    const QmVideoProperty property = QmVideoGetPropertyRecord();
    // The surface pointer is reduced to the handle that Surface() understands: 0 for the screen,
    // -1 for none.
    out[kScreenSurface] = property.surface ? 0 : -1;
    out[kScreenIsColor] = property.isColor;
    out[kScreenColors] = property.numColors;
    out[kScreenAlphaLevels] = property.alphaLevels;
    out[kScreenRepeatEvents] = property.repeatEvents;
    out[kScreenPointerEvents] = property.pointerEvents;
    out[kScreenPointerMotion] = property.pointerMotionEvents;
    out[kScreenExtraFlag] = property.extraFlag;
    out[kScreenLayoutMode] = property.screenMode;
}

int32_t DrawLine(int32_t context, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    QmGraphicsContext* g = Context(context);
    if (!g)
        return -1;
    // The drawing call's outcome is not passed on, so 0 means only that the context existed.
    QmGraphicsDrawLine(g, x1, y1, x2, y2);
    return 0;
}
int32_t DrawRect(int32_t context, const QmRect* rect)
{
    QmGraphicsContext* g = Context(context);
    return g ? QmGraphicsDrawRect(g, rect) : -1;
}
int32_t FillRect(int32_t context, const QmRect* rect)
{
    QmGraphicsContext* g = Context(context);
    return g ? QmGraphicsFillRect(g, rect) : -1;
}
int32_t DrawChars(int32_t context, const char16_t* characters, int32_t count, int32_t x, int32_t y)
{
    QmGraphicsContext* g = Context(context);
    return g ? QmGraphicsDrawString(g, characters, count, x, y) : -1;
}
int32_t DrawImage(int32_t context, int32_t image, int32_t x, int32_t y, int32_t transform)
{
    QmGraphicsContext* g = Context(context);
    const QmImage* record = gfxImageFromHandle(image);
    return g && record ? QmGraphicsDrawImage(g, record, x, y, transform) : -1;
}
int32_t DrawSurface(int32_t context, int32_t surface, int32_t x, int32_t y, int32_t transform)
{
    QmGraphicsContext* g = Context(context);
    // Looks the source up directly, without Surface()'s rule that 0 is the screen.
    QmOffScreen* record = gfxSurfaceFromHandle(surface);
    return g && record ? QmVideoDrawOffScreen(g, record, x, y, transform) : -1;
}
int32_t DrawARGB(int32_t context, const uint32_t* pixels, int32_t length, int32_t scanLength,
    int32_t x, int32_t y, int32_t processAlpha)
{
    QmGraphicsContext* g = Context(context);
    return g ? QmVideoDrawRegionARGBImage(g, pixels, length, scanLength, x, y, processAlpha) : -1;
}

// Filled by position, so the order must follow the struct's slots exactly. Neighbours with the
// same signature, such as SurfaceWidth and SurfaceHeight, would still compile if swapped, and the
// size assertion would not notice. Functions that already have a slot's signature are entered
// without an adapter.
constexpr GUIToolKitPortTable kTable = {
    Error,
    AllocPointer,
    FreePointer,
    AllocHandle,
    FreeHandle,
    LockHandle,
    UnlockHandle,
    DefaultFont,
    FontHeight,
    CharsWidth,
    CountCharsInWidth,
    QmGraphicsCreateContext,
    DestroyContext,
    GetFont,
    SetFont,
    GetColor,
    SetColor,
    QmGraphicsGetStrokeStyle,
    QmGraphicsSetStrokeStyle,
    QmGraphicsGetClip,
    QmGraphicsSetClip,
    QmImageGetWidth,
    QmImageGetHeight,
    SurfaceWidth,
    SurfaceHeight,
    QmSoftkeySetLabel,
    ClearSoftkeyLabels,
    SetSoftkeyScrollState,
    ReportScrolledView,
    SetSoftkeyFocusState,
    PaintSoftkeys,
    ScreenDescription,
    QmVideoLock,
    QmVideoUnlock,
    DrawLine,
    DrawRect,
    FillRect,
    DrawChars,
    DrawImage,
    DrawSurface,
    DrawARGB,
    QmConfirmDialogPaint,
};

} // namespace

// The table is constant and lives as long as the program; the caller must not free it.
const GUIToolKitPortTable* QmGetGUIToolKitPortTable() { return &kTable; }
