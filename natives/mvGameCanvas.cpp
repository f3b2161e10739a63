// The natives of GameCanvas (its full-screen size, its screen context, key states and the flush
// of its offscreen buffer), of OnScreenGraphics (the drawing brackets of the screen's Graphics)
// and of UIGraphics. The flush is left out while another screen occupies the display.
#include "graphics/KeyInput.h"
#include "graphics/QmGraphics.h"
#include "graphics/VirtualScreen.h"
#include "natives/mvDisplay.h"
#include "natives/mvLcdui.h"
#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"

namespace {

// Copies a game's finished buffer to the screen and manages the screen context, key states and
// screen lock around it. GameCanvasInitialize has to succeed first: it fills g_canvas with the
// field indexes and the full-screen size that the other canvas natives use. A flush resolves its
// context and surface handles, lines the buffer up with the canvas's bottom and then either hands
// both rectangles to the port or draws under the video lock.
struct GameCanvasState {
    int32_t imageId;
    int32_t contextId;
    int32_t suppressGameKey; // byte offset
    int32_t canvasHeight;
    int32_t fullScreenWidth;
    int32_t fullScreenHeight;
    int32_t cached;
};
MIVREL_VM_BSS GameCanvasState g_canvas;

// Field indexes of UIGraphics, filled in by UiGraphicsInitialize.
struct UiGraphicsFields {
    int32_t id, clipX, clipY, clipW, clipH, originX, originY;
};
MIVREL_VM_BSS UiGraphicsFields g_uiGraphics;

int32_t Arg(int index) { return vmNativeGetParameterInt(index); }

void GameCanvasInitialize()
{
    // A failed lookup below leaves cached at 0, so a later call tries again; after a success the
    // sizes are not measured anew.
    if (g_canvas.cached)
        return;
    const mvNativeField image[] = { { "_nId", "I", &g_canvas.imageId } };
    const mvNativeField gameCanvas[] = {
        { "m_GfxContextID", "I", &g_canvas.contextId },
        { "m_bSuppressGameKey", "Z", &g_canvas.suppressGameKey },
    };
    const mvNativeField canvas[] = { { "_height", "I", &g_canvas.canvasHeight } };
    if (!mvNative_cacheFields("javax/microedition/lcdui/Image", image, false)
        || !mvNative_cacheFields("javax/microedition/lcdui/game/GameCanvas", gameCanvas, false)
        || !mvNative_cacheFields("javax/microedition/lcdui/Canvas", canvas, false))
        return;
    // The display area full screen gives, whichever layout the display is in now: the size of
    // the buffer, whose bottom meets the canvas's bottom at each flush
    const QmRect fullScreen = QmVideoFullScreenArea();
    g_canvas.fullScreenWidth = fullScreen.width;
    g_canvas.fullScreenHeight = fullScreen.height;
    g_canvas.cached = 1;
}

// Both sizes read 0 until GameCanvasInitialize has succeeded.
void GameCanvasGetFullScreenWidth() { vmNativeReturnInt(g_canvas.fullScreenWidth); }
void GameCanvasGetFullScreenHeight() { vmNativeReturnInt(g_canvas.fullScreenHeight); }

void GameCanvasCreateScreenContext()
{
    const int32_t context = QmGraphicsCreateContext(0);
    if (context == -1)
        return mvNative_throwOutOfMemory();
    vmNativeReturnInt(context);
}

// The canvas comes as parameter 1, not as this, so it needs its own null check. The flag is
// reduced to 0 or 1 because the boolean field is written as a byte.
void GameCanvasSetSuppressGameKey()
{
    HandleScope<1> scope;
    JavaRef* canvas = scope.Declare();
    vmNativeGetParameterObject(1, canvas);
    if (!*canvas)
        return mvNative_throwNullPointer();
    mvNativeMethod_setByteField(
        g_canvas.suppressGameKey, *canvas, vmNativeGetParameterBoolean(2) ? 1 : 0);
}

// Asks for the static field on every flush, so a screen that takes or leaves the display counts
// from the next flush on. Any non-null object means occupied.
bool ScreenOccupied()
{
    return mvNativeMethod_getStaticObjectField(
               "occupyScreenObject", "Ljava/lang/Object;", "com/mivrel/micro/lcdui/UiStatuses")
        != 0;
}

void GameCanvasFlushGraphics()
{
    HandleScope<1> scope;
    JavaRef* self = scope.Declare();
    vmNativeGetThis(self);
    const int32_t x = Arg(1), y = Arg(2), w = Arg(3), h = Arg(4), bufferHeight = Arg(5);
    const int32_t contextHandle = Arg(6), buffer = Arg(7);
    const bool direct = vmNativeGetParameterBoolean(8) != 0;
    const bool atRegion = vmNativeGetParameterBoolean(9) != 0;
    // Leaves quietly, without an exception, so the game keeps running while its picture is held
    // back. Handles that resolve to nothing end the flush in the same way.
    if (ScreenOccupied())
        return;
    QmGraphicsContext* context = gfxContextFromHandle(contextHandle);
    QmOffScreen* surface = gfxSurfaceFromHandle(buffer);
    if (!context || !surface)
        return;
    // The bottom of a taller buffer meets the bottom of the canvas
    const int32_t shift = int32_t(uint32_t(mvNativeMethod_getIntField(g_canvas.canvasHeight, *self))
        - uint32_t(bufferHeight));
    // With a canvas 300 high and a buffer 320 high the shift is -20, so a region at y 50 appears
    // at 30. The unsigned arithmetic wraps where signed ints would overflow.
    const int32_t shiftedY = int32_t(uint32_t(y) + uint32_t(shift));
    if (direct) {
        // The same region twice, first at its own y and then at the shifted one. This path returns
        // without the lock and the wait used below.
        const QmRect rects[2] = { { x, y, w, h }, { x, shiftedY, w, h } };
        QmVideoFlushScreen(contextHandle, surface, rects, 2);
        return;
    }
    QmVideoLock();
    // The clip is set under the lock, together with the draw it limits, and confines the copy to
    // the flushed region.
    context->clip = QmRect { x, shiftedY, w, h };
    // Either the surface's own corner goes to the region's corner, or the whole buffer is laid out
    // from x 0 at the shift and the clip lets only the region through.
    if (atRegion)
        QmVideoDrawOffScreen(context, surface, x, shiftedY, 0);
    else
        QmVideoDrawOffScreen(context, surface, 0, shift, 0);
    QmVideoUnlock(0);
    // The flush returns once its frame is on the display, so a game paced by it runs at the
    // display's rate
    QmVideoAwaitShown();
}

void GameCanvasGetKeyStates() { vmNativeReturnInt(QmGetKeyStates()); }
// In MIDP, reading the key states also clears the latched presses, so a read whose result is
// dropped serves as the reset.
void GameCanvasResetKeyStates() { QmGetKeyStates(); }

void GameCanvasGetImageId()
{
    HandleScope<1> scope;
    JavaRef* image = scope.Declare();
    vmNativeGetParameterObject(1, image);
    if (!*image)
        return mvNative_throwNullPointer();
    vmNativeReturnInt(mvImage_handle(*image));
}

void GameCanvasFinalize()
{
    HandleScope<1> scope;
    JavaRef* self = scope.Declare();
    vmNativeGetThis(self);
    // Without resolved fields the context index would still be 0 and point at the wrong place in
    // the object.
    if (!g_canvas.cached)
        return;
    const int32_t context = mvNativeMethod_getIntField(g_canvas.contextId, *self);
    // 0 and -1 stand for no context. Writing 0 back after the destroy keeps a second finalize from
    // releasing it again.
    if (context != 0 && context != -1) {
        QmGraphicsDestroyContext(context);
        mvNativeMethod_setIntField(g_canvas.contextId, *self, 0);
    }
}

// The two calls bracket drawing on the screen's Graphics, so each lock needs its unlock. The Java
// boolean goes on to QmVideoUnlock, where the flush passes 0.
void OnScreenLock() { QmVideoLock(); }
void OnScreenUnlock() { QmVideoUnlock(vmNativeGetParameterBoolean(1)); }

void UiGraphicsInitialize()
{
    const mvNativeField fields[] = {
        { "_nId", "I", &g_uiGraphics.id },
        { "_nClipX", "I", &g_uiGraphics.clipX },
        { "_nClipY", "I", &g_uiGraphics.clipY },
        { "_nClipW", "I", &g_uiGraphics.clipW },
        { "_nClipH", "I", &g_uiGraphics.clipH },
        { "_nOriginOffsetX", "I", &g_uiGraphics.originX },
        { "_nOriginOffsetY", "I", &g_uiGraphics.originY },
    };
    // The result tells Java whether the fields were found: 0 for success, -1 for failure. There is
    // no cached flag, so each call looks them up again.
    vmNativeReturnInt(
        mvNative_cacheFields("javax/microedition/lcdui/UIGraphics", fields, false) ? 0 : -1);
}

using platform::vm::NativeBinding;
constexpr const char* kGameCanvas = "javax/microedition/lcdui/game/GameCanvas";
// nativeFlushGraphics takes seven ints and then two booleans, which is why the flush reads its
// flags at 8 and 9.
const NativeBinding kBindings[] = {
    { kGameCanvas, "nativeInitialize", "()V", GameCanvasInitialize },
    { kGameCanvas, "nativeGetFullScreenWidth", "()I", GameCanvasGetFullScreenWidth },
    { kGameCanvas, "nativeGetFullScreenHeight", "()I", GameCanvasGetFullScreenHeight },
    { kGameCanvas, "nativeCreateScreenContext", "()I", GameCanvasCreateScreenContext },
    { kGameCanvas, "nativeSetSuppressGameKey", "(Ljavax/microedition/lcdui/game/GameCanvas;Z)V",
        GameCanvasSetSuppressGameKey },
    { kGameCanvas, "nativeFlushGraphics", "(IIIIIIIZZ)V", GameCanvasFlushGraphics },
    { kGameCanvas, "nativeGetKeyStates", "()I", GameCanvasGetKeyStates },
    { kGameCanvas, "nativeResetKeyStates", "()V", GameCanvasResetKeyStates },
    { kGameCanvas, "nativeGetImageId", "(Ljavax/microedition/lcdui/Image;)I",
        GameCanvasGetImageId },
    { kGameCanvas, "finalize", "()V", GameCanvasFinalize },
    { "javax/microedition/lcdui/OnScreenGraphics", "nativeLockScreen", "()V", OnScreenLock },
    { "javax/microedition/lcdui/OnScreenGraphics", "nativeUnlock", "(Z)V", OnScreenUnlock },
    { "javax/microedition/lcdui/UIGraphics", "nativeInitialize", "()I", UiGraphicsInitialize },
};

} // namespace

std::span<const platform::vm::NativeBinding> mvGameCanvas_bindings() { return kBindings; }
