// The natives of javax.microedition.lcdui.Graphics: they keep the port's graphics context in
// step with the Java fields (translation, clip, upper clip, colour) and turn each drawing call
// into a port call in device coordinates after MIDP's checks. Sums of a MIDlet's coordinates
// wrap as Java's do (DeviceAdd); range checks run in 64 bits.
#include "graphics/QmFont.h"
#include "graphics/QmGraphics.h"
#include "graphics/QmImage.h"
#include "natives/mvGraphicsGeometry.h"
#include "natives/mvLcdui.h"
#include "natives/mvNative.h"
#include "platform/vm/VmSections.h"
#include "vmservices/mvLog.h"

#include <algorithm>

namespace {

// Native methods are bound to the VM through the table at the end, and those that draw follow one
// path: build a Gfx from `this`, read the arguments, check them, add the translation and call the
// port with the context. State lives in two places. The Java fields hold the clip and upper clip
// in user coordinates as requested, while the context holds one device clip already cut by the
// upper clip and the surface. Field access goes through the indexes cached here, which are filled
// on first use. A Graphics may have no context, so natives test Ctx() before using it.
MIVREL_VM_BSS GraphicsFieldIndexes g_indexes;

// Declared parameters are numbered from 1 in these natives, so Arg(1) is the first one in the
// binding's descriptor.
int32_t Arg(int index) { return vmNativeGetParameterInt(index); }

// Java's int addition: wraps instead of overflowing.
int32_t DeviceAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// `this` of an instance native, kept in a handle scope for the call.
class Self {
public:
    // The slot has to be declared before the VM can write `this` into it, and m_scope has to stay
    // ahead of m_ref in the class because the initialiser uses it.
    Self()
        : m_ref(m_scope.Declare())
    {
        vmNativeGetThis(m_ref);
    }
    // Reads through the slot on each call instead of keeping a copy, so the reference is whatever
    // the handle scope holds at that moment.
    JavaRef Ref() const { return *m_ref; }

protected:
    // Two slots: `this` takes one and Gfx::Object() the other, so a native can hold one further
    // reference argument.
    HandleScope<2> m_scope;
    JavaRef* m_ref;
};

// A Graphics native's `this`, its context and translation.
class Gfx : public Self {
public:
    // The context is looked up once, after Self has filled the slot, and is null when the Graphics
    // has none.
    Gfx()
        : m_ctx(mvGraphics_context(Ref()))
    {
    }
    QmGraphicsContext* Ctx() const { return m_ctx; }
    int32_t Get(GraphicsField field) const { return mvGraphics_get(Ref(), field); }
    void Set(GraphicsField field, int32_t value) const { mvGraphics_set(Ref(), field, value); }
    int32_t Tx() const { return Get(kGraphicsOriginX); }
    int32_t Ty() const { return Get(kGraphicsOriginY); }
    // The upper clip fields are in user coordinates; adding the translation gives the device
    // rectangle that a context clip can be compared with. Only the position moves, the size is
    // taken as it is.
    QmRect Upper() const
    {
        return { DeviceAdd(Get(kGraphicsUpperClipX), Tx()),
            DeviceAdd(Get(kGraphicsUpperClipY), Ty()), Get(kGraphicsUpperClipW),
            Get(kGraphicsUpperClipH) };
    }
    // A second reference argument, held in the same scope.
    JavaRef* Object(int index)
    {
        JavaRef* slot = m_scope.Declare();
        vmNativeGetParameterObject(index, slot);
        return slot;
    }

private:
    QmGraphicsContext* m_ctx;
};

// Narrows the context's clip to d (cut by the current clip and the upper clip) for one call
// and puts the clip back on every way out.
class RegionClip {
public:
    // Needs a context: the clip is read from it without a test, so callers return first when Ctx()
    // is null. The old clip is saved whole before d is cut, because the destructor has to restore
    // it exactly and not the narrowed one.
    RegionClip(const Gfx& g, QmRect d, int32_t boundsW, int32_t boundsH)
        : m_ctx(g.Ctx())
        , m_saved(g.Ctx()->clip)
    {
        mvGraphics_intersectClip(&d, &m_saved, boundsW, boundsH);
        const QmRect upper = g.Upper();
        mvGraphics_intersectClip(&d, &upper, boundsW, boundsH);
        m_ctx->clip = d;
    }
    ~RegionClip() { m_ctx->clip = m_saved; }
    // A copy would restore the clip a second time, possibly over a newer one, so copying is ruled
    // out.
    RegionClip(const RegionClip&) = delete;
    RegionClip& operator=(const RegionClip&) = delete;

private:
    QmGraphicsContext* m_ctx;
    QmRect m_saved;
};

// The field is written even without a context, so getGrayScale still reports the last colour set.
void StoreColour(const Gfx& g, int32_t rgb)
{
    g.Set(kGraphicsRgb, rgb);
    if (g.Ctx())
        QmGraphicsSetColor(g.Get(kGraphicsId), uint32_t(rgb));
}

void ApplyClip(const Gfx& g, int32_t x, int32_t y, int32_t w, int32_t h)
{
    mvGraphics_applyClip(g.Ref(), x, y, w, h);
}

// ---- State

void GraphicsInitialize()
{
    // A failure is only logged here; the lookup is tried again at the next field access, since the
    // cache is marked full only on success.
    if (!mvGraphics_cacheFields())
        mvLog_error("Could not get class Graphics.\n");
}

void GraphicsCreateContext()
{
    // Surface 0 stands for the screen, which must already have its surface. A surface of -1 is
    // passed on as a failed creation, so no context is tried for it and the call ends in an
    // OutOfMemoryError like a failed context does.
    const int32_t surface = Arg(1);
    if (surface == 0 && !gfxGetScreenSurface())
        return mvNative_throw("java/lang/RuntimeException", "virtual screen cannot be used.");
    const int32_t context = surface == -1
        ? -1
        : mvNative_createCollectingOnce([surface] { return QmGraphicsCreateContext(surface); });
    if (context == -1)
        return mvNative_throwOutOfMemory();
    vmNativeReturnInt(context);
}

void GraphicsFinalize()
{
    Gfx g;
    const int32_t context = g.Get(kGraphicsId);
    // Both 0 and -1 mean that there is no context to destroy. The field is cleared afterwards, so
    // finalizing twice destroys the context once and later calls no longer find the old handle.
    if (context != 0 && context != -1) {
        QmGraphicsDestroyContext(context);
        g.Set(kGraphicsId, 0);
    }
}

void GraphicsReset()
{
    Gfx g;
    const int32_t width = Arg(1), height = Arg(2), font = Arg(3);
    // With the origin at zero, user and device coordinates are the same, which is why the same
    // rectangle can go into the clip fields and, further down, into the context's clip.
    g.Set(kGraphicsOriginX, 0);
    g.Set(kGraphicsOriginY, 0);
    const GraphicsField rects[2][4] = {
        { kGraphicsUpperClipX, kGraphicsUpperClipY, kGraphicsUpperClipW, kGraphicsUpperClipH },
        { kGraphicsClipX, kGraphicsClipY, kGraphicsClipW, kGraphicsClipH },
    };
    // Upper clip and clip both become the full width by height, so neither cuts the other.
    for (const auto& rect : rects) {
        g.Set(rect[0], 0);
        g.Set(rect[1], 0);
        g.Set(rect[2], width);
        g.Set(rect[3], height);
    }
    StoreColour(g, 0xFFFFFF);
    if (!g.Ctx())
        return;
    g.Ctx()->clip = QmRect { 0, 0, width, height };
    g.Ctx()->strokeStyle = 0;
    // A handle that gives no font leaves the context's present font in place.
    if (QmFont* f = mvFont_fromHandle(font))
        g.Ctx()->font = f;
}

void GraphicsSetFont()
{
    Gfx g;
    if (QmFont* font = mvFont_fromHandle(Arg(1)); font && g.Ctx())
        g.Ctx()->font = font;
}

void GraphicsSetColorRgb()
{
    Gfx g;
    // The top byte is dropped, so 0xFF123456 is stored as 0x123456.
    StoreColour(g, Arg(1) & 0xFFFFFF);
}

void GraphicsSetColorComponents()
{
    Gfx g;
    const int32_t red = Arg(1), green = Arg(2), blue = Arg(3);
    // One test covers the three components: a value outside 0 to 255 has a bit above the low
    // eight, such as 256 with bit 8 or -1 with all of them, and that bit survives the OR.
    if ((red | green | blue) & ~0xFF)
        return mvNative_throwIllegalArgument();
    StoreColour(g, red << 16 | green << 8 | blue);
}

void GraphicsSetGrayScale()
{
    Gfx g;
    const int32_t grey = Arg(1);
    if (grey & ~0xFF)
        return mvNative_throwIllegalArgument();
    StoreColour(g, grey << 16 | grey << 8 | grey);
}

void GraphicsGetGrayScale()
{
    Gfx g;
    // The weights add up to 1024, so the shift by 10 brings the sum back to 0 to 255: white gives
    // 255, and pure red gives 306 * 255 >> 10 = 76.
    const int32_t rgb = g.Get(kGraphicsRgb);
    vmNativeReturnInt(
        (306 * ((rgb >> 16) & 0xFF) + 601 * ((rgb >> 8) & 0xFF) + 117 * (rgb & 0xFF)) >> 10);
}

void GraphicsGetDisplayColor()
{
    // Masked on the way in and out, so that neither a MIDlet's top byte nor the port's reaches the
    // other side.
    vmNativeReturnInt(int32_t(QmVideoGetDisplayColor(uint32_t(Arg(1)) & 0xFFFFFF) & 0xFFFFFF));
}

void GraphicsSetStrokeStyle()
{
    Gfx g;
    const int32_t style = Arg(1);
    // Only SOLID (0) and DOTTED (1) are accepted; the style is kept by the port's context and not
    // in a Java field.
    if (style != 0 && style != 1)
        return mvNative_throwIllegalArgument();
    QmGraphicsSetStrokeStyle(g.Get(kGraphicsId), style);
}

void GraphicsGetStrokeStyle()
{
    Gfx g;
    // Any port style other than 1 is reported as SOLID.
    vmNativeReturnInt(QmGraphicsGetStrokeStyle(g.Get(kGraphicsId)) == 1 ? 1 : 0);
}

// Moves origin, clip and upper clip together: the device clip stays.
void ShiftOrigin(const Gfx& g, int32_t dx, int32_t dy)
{
    // The clip fields lose what the origin gains, so their device position does not change and the
    // context's clip needs no update. With origin 0 and clip x 10, a shift by 5 gives origin 5 and
    // clip x 5, which is still device x 10.
    g.Set(kGraphicsOriginX, DeviceAdd(g.Tx(), dx));
    g.Set(kGraphicsOriginY, DeviceAdd(g.Ty(), dy));
    for (auto [xf, yf] : { std::pair { kGraphicsClipX, kGraphicsClipY },
             std::pair { kGraphicsUpperClipX, kGraphicsUpperClipY } }) {
        g.Set(xf, DeviceAdd(g.Get(xf), -dx));
        g.Set(yf, DeviceAdd(g.Get(yf), -dy));
    }
}

void GraphicsTranslate()
{
    Gfx g;
    ShiftOrigin(g, Arg(1), Arg(2));
}

void GraphicsSetOrigin()
{
    Gfx g;
    // Turns the absolute origin into a shift from the present one: with origin 30, setOrigin(50)
    // moves by 20.
    ShiftOrigin(g, DeviceAdd(Arg(1), -g.Tx()), DeviceAdd(Arg(2), -g.Ty()));
}

void GraphicsSetClip()
{
    Gfx g;
    const int32_t x = Arg(1), y = Arg(2), w = Arg(3), h = Arg(4);
    // A negative size gives an empty clip, so nothing is drawn until the clip is set again.
    if (w < 0 || h < 0)
        return ApplyClip(g, 0, 0, 0, 0);
    ApplyClip(g, x, y, w, h);
}

void GraphicsClipRect()
{
    Gfx g;
    // The cut is made in user coordinates between the stored clip and the new rectangle; ApplyClip
    // then stores the result and derives the device clip from it.
    const QmRect clip { g.Get(kGraphicsClipX), g.Get(kGraphicsClipY), g.Get(kGraphicsClipW),
        g.Get(kGraphicsClipH) };
    const QmRect r = mvGraphics_clipRectOf(clip, Arg(1), Arg(2), Arg(3), Arg(4));
    ApplyClip(g, r.x, r.y, r.width, r.height);
}

void GraphicsSetUpperClip()
{
    Gfx g;
    const int32_t x = Arg(1), y = Arg(2), w = Arg(3), h = Arg(4);
    g.Set(kGraphicsUpperClipX, x);
    g.Set(kGraphicsUpperClipY, y);
    g.Set(kGraphicsUpperClipW, w);
    g.Set(kGraphicsUpperClipH, h);
    if (!g.Ctx())
        return;
    // The upper clip can only shrink the context's clip here, and an empty clip stays as it is. A
    // larger upper clip shows its effect with the next setClip or clipRect, which rebuild the
    // device clip from the fields.
    QmRect c = g.Ctx()->clip;
    if (c.width > 0 && c.height > 0) {
        const QmRect r { DeviceAdd(x, g.Tx()), DeviceAdd(y, g.Ty()), w, h };
        mvGraphics_intersectClip(&c, &r, g.Get(kGraphicsWidth), g.Get(kGraphicsHeight));
        g.Ctx()->clip = c;
    }
}

void GraphicsClearRect()
{
    Gfx g;
    if (!g.Ctx())
        return;
    // The port cuts a fill by the context's clip, so the clip is opened to the full size before
    // the fill; the rectangle is in device coordinates and ignores the translation.
    const QmRect whole { 0, 0, g.Get(kGraphicsWidth), g.Get(kGraphicsHeight) };
    g.Ctx()->clip = whole;
    QmGraphicsSetColor(g.Get(kGraphicsId), 0xFFFFFF);
    QmGraphicsFillRect(g.Ctx(), &whole);
}

void GraphicsReturnMinusOne() { vmNativeReturnInt(-1); }

// ---- Shapes

QmRect Translated(const Gfx& g, int32_t x, int32_t y, int32_t w, int32_t h)
{
    return { DeviceAdd(x, g.Tx()), DeviceAdd(y, g.Ty()), w, h };
}

void GraphicsDrawLine()
{
    Gfx g;
    if (g.Ctx())
        QmGraphicsDrawLine(g.Ctx(), DeviceAdd(Arg(1), g.Tx()), DeviceAdd(Arg(2), g.Ty()),
            DeviceAdd(Arg(3), g.Tx()), DeviceAdd(Arg(4), g.Ty()));
}

void GraphicsDrawRect()
{
    Gfx g;
    const QmRect r = Translated(g, Arg(1), Arg(2), Arg(3), Arg(4));
    // Zero is allowed because MIDP's outline covers width + 1 by height + 1 pixels: a zero width
    // still draws a vertical line.
    if (g.Ctx() && r.width >= 0 && r.height >= 0)
        QmGraphicsDrawRect(g.Ctx(), &r);
}

void GraphicsFillRect()
{
    Gfx g;
    const QmRect r = Translated(g, Arg(1), Arg(2), Arg(3), Arg(4));
    // A fill covers exactly width by height pixels, so a zero or negative side draws nothing.
    if (g.Ctx() && r.width > 0 && r.height > 0)
        QmGraphicsFillRect(g.Ctx(), &r);
}

template <bool Fill> void GraphicsRoundRect()
{
    Gfx g;
    const QmRect r = Translated(g, Arg(1), Arg(2), Arg(3), Arg(4));
    // An arc wider or higher than the rectangle is cut to its side: on a 10 by 40 rectangle, arcs
    // of 20 by 20 become 10 by 20.
    int32_t arcW = std::min(Arg(5), r.width), arcH = std::min(Arg(6), r.height);
    // As for the plain rectangles, an outline may have a zero side and a fill may not.
    const bool draw = Fill ? r.width > 0 && r.height > 0 : r.width >= 0 && r.height >= 0;
    if (!g.Ctx() || !draw)
        return;
    // A corner needs both diameters, so if one is zero or negative both are dropped and the
    // corners are square.
    if (arcW <= 0 || arcH <= 0)
        arcW = arcH = 0;
    if (Fill)
        QmGraphicsFillRoundRect(g.Ctx(), &r, arcW, arcH);
    else
        QmGraphicsDrawRoundRect(g.Ctx(), &r, arcW, arcH);
}

template <bool Fill> void GraphicsArc()
{
    Gfx g;
    const QmRect r = Translated(g, Arg(1), Arg(2), Arg(3), Arg(4));
    const int32_t start = Arg(5), arc = Arg(6);
    const bool draw = Fill ? r.width > 0 && r.height > 0 : r.width >= 0 && r.height >= 0;
    if (!g.Ctx() || !draw || arc == 0)
        return;
    // A sweep of 360 degrees or more either way is the full ellipse, whatever the start. It must
    // not go through the normalising step, which would reduce 0 and 360 to the same angle.
    int32_t first = 0, second = 360;
    if (arc >= -359 && arc <= 359)
        mvGraphics_normalizeArc(start, arc, &first, &second);
    if (Fill)
        QmGraphicsFillArc(g.Ctx(), &r, first, second);
    else
        QmGraphicsDrawArc(g.Ctx(), &r, first, second);
}

void GraphicsFillTriangle()
{
    Gfx g;
    int32_t xs[3], ys[3];
    for (int i = 0; i < 3; ++i) {
        xs[i] = Arg(1 + 2 * i);
        ys[i] = Arg(2 + 2 * i);
    }
    // Two equal corners leave a triangle without area, which is not drawn. The test can run before
    // the translation, as the wrapping addition keeps equal values equal and different ones
    // different.
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (xs[i] == xs[j] && ys[i] == ys[j])
            return;
    }
    if (!g.Ctx())
        return;
    for (int i = 0; i < 3; ++i) {
        xs[i] = DeviceAdd(xs[i], g.Tx());
        ys[i] = DeviceAdd(ys[i], g.Ty());
    }
    QmGraphicsFillTriangle(g.Ctx(), xs, ys, 3);
}

// ---- Text

// Draws characters at the anchor point (x, y) in user coordinates; the anchor is checked.
void DrawText(
    const Gfx& g, const char16_t* chars, int32_t length, int32_t x, int32_t y, int32_t anchor)
{
    // The font is a requirement of its own, since a context can be there without one; the
    // measuring below uses it.
    if (length == 0 || !g.Ctx() || !g.Ctx()->font)
        return;
    QmFont* font = g.Ctx()->font;
    // dx and dy are the offsets from the anchor point to the text's upper left corner, which is
    // where the port is told to draw.
    const int32_t width = QmFontCharsWidth(font, chars, length);
    int32_t dx = 0;
    // Centring rounds the half width towards zero: a width of 7 moves the text by -3.
    if (width != 0)
        dx = (anchor & kAnchorHCenter) ? width / -2 : (anchor & kAnchorRight) ? -width : 0;
    int32_t dy = 0;
    // Bottom lifts the text by its full line height: ascent 12, descent 3 and leading 1 give dy =
    // -16, while baseline lifts it by the ascent alone, -12. Negative metrics count as zero so
    // that they can't push the text the other way. Top needs no shift.
    if (anchor & kAnchorBottom) {
        for (int32_t part :
            { QmFontGetAscent(font), QmFontGetDescent(font), font->externalLeading })
            dy -= std::max(part, 0);
    } else if (anchor & kAnchorBaseline) {
        dy = -std::max(QmFontGetAscent(font), 0);
    }
    QmGraphicsDrawString(g.Ctx(), chars, length, DeviceAdd(DeviceAdd(x, g.Tx()), dx),
        DeviceAdd(DeviceAdd(y, g.Ty()), dy));
}

void GraphicsDrawString()
{
    Gfx g;
    JavaRef* string = g.Object(1);
    const int32_t x = Arg(2), y = Arg(3), anchor = Arg(4);
    // The null test comes before the anchor test, so a call that breaks both rules gets the
    // NullPointerException.
    if (!*string)
        return mvNative_throwNullPointer();
    if (!mvGraphics_isValidTextAnchor(anchor))
        return mvNative_throwIllegalArgument();
    NativeStringCopy copy(*string);
    // A failed copy has already raised its exception, so the native only has to return.
    if (!copy.CheckOrThrow())
        return;
    DrawText(g, copy.Chars(), copy.Length(), x, y, anchor);
}

void GraphicsDrawSubstring()
{
    Gfx g;
    JavaRef* string = g.Object(1);
    const int32_t offset = Arg(2), len = Arg(3), x = Arg(4), y = Arg(5), anchor = Arg(6);
    // A String whose int field 0 is zero is treated like a null reference, and this has to be
    // settled before its length is asked for.
    if (!*string || !mvNativeMethod_getIntField(0, *string))
        return mvNative_throwNullPointer();
    const int64_t length = mvNativeMethod_getStringLength(*string);
    // The sum is taken in 64 bits so that a huge len can't wrap to a small one. For a length of 7,
    // offset 3 with len 4 just fits and len 5 throws. This test precedes the anchor test, whereas
    // drawChars checks the anchor first.
    if (offset < 0 || len < 0 || offset > length || int64_t(offset) + len > length)
        return mvNative_throwStringIndexOutOfBounds();
    if (!mvGraphics_isValidTextAnchor(anchor))
        return mvNative_throwIllegalArgument();
    // With the offset at the end, the range test has left len = 0, so the copy can be spared.
    if (offset == length)
        return;
    NativeStringCopy copy(*string);
    if (!copy.CheckOrThrow())
        return;
    DrawText(g, copy.Chars() + offset, len, x, y, anchor);
}

void GraphicsDrawChar()
{
    Gfx g;
    const char16_t character = char16_t(Arg(1));
    const int32_t x = Arg(2), y = Arg(3), anchor = Arg(4);
    if (!mvGraphics_isValidTextAnchor(anchor))
        return mvNative_throwIllegalArgument();
    // The text is a single local char, which DrawText uses only during the call.
    DrawText(g, &character, 1, x, y, anchor);
}

void GraphicsDrawChars()
{
    Gfx g;
    JavaRef* data = g.Object(1);
    const int32_t offset = Arg(2), len = Arg(3), x = Arg(4), y = Arg(5), anchor = Arg(6);
    if (!*data)
        return mvNative_throwNullPointer();
    // Checked ahead of the range, the other way round from drawSubstring, which decides the
    // exception when both are wrong.
    if (!mvGraphics_isValidTextAnchor(anchor))
        return mvNative_throwIllegalArgument();
    const int64_t length = mvNativeMethod_getArrayLength(*data);
    if (offset < 0 || len < 0 || offset > length || int64_t(offset) + len > length)
        return mvNative_throwArrayIndexOutOfBounds();
    if (offset == length)
        return;
    // The elements are used in place, so the array stays pinned while the port draws; if it can't
    // be pinned nothing is drawn and no exception is raised here.
    PinnedArray<char16_t> chars(*data);
    if (chars.Pinned())
        DrawText(g, chars.Elements().data() + offset, len, x, y, anchor);
}

// ---- Images and copies

// The target's bounds: its offscreen's size, or the Graphics' size for the screen.
void TargetBounds(const Gfx& g, int32_t* w, int32_t* h)
{
    // Handle 0 means that the Graphics draws to the screen.
    const int32_t surface = g.Get(kGraphicsIdScreen);
    *w = surface ? QmOffScreenGetWidth(surface) : g.Get(kGraphicsWidth);
    *h = surface ? QmOffScreenGetHeight(surface) : g.Get(kGraphicsHeight);
}

void DrawSurface(
    const Gfx& g, JavaRef image, QmOffScreen* surface, int32_t x, int32_t y, int32_t transform)
{
    // The two kinds of image have their own port calls. The choice has to agree with
    // mvImage_surface, which picks the handle lookup by the same flag.
    if (mvImage_isMutable(image))
        QmVideoDrawOffScreen(g.Ctx(), surface, x, y, transform);
    else
        QmGraphicsDrawImage(g.Ctx(), surface, x, y, transform);
}

void GraphicsDrawImage()
{
    Gfx g;
    JavaRef* image = g.Object(1);
    const int32_t x = Arg(2), y = Arg(3), anchor = Arg(4);
    if (!*image)
        return mvNative_throwNullPointer();
    if (!mvGraphics_isValidImageAnchor(anchor))
        return mvNative_throwIllegalArgument();
    QmOffScreen* surface = mvImage_surface(*image);
    // An image without a surface draws nothing here, whereas drawRegion throws a
    // NullPointerException for it.
    if (!surface || !g.Ctx())
        return;
    const auto& f = mvGraphics_fields();
    const int32_t w = mvNativeMethod_getIntField(f.imageWidth, *image);
    const int32_t h = mvNativeMethod_getIntField(f.imageHeight, *image);
    // The anchor offset is added after the translation, and transform 0 draws the image as it is.
    DrawSurface(g, *image, surface,
        DeviceAdd(DeviceAdd(x, g.Tx()), mvGraphics_imageAnchorDx(anchor, w)),
        DeviceAdd(DeviceAdd(y, g.Ty()), mvGraphics_imageAnchorDy(anchor, h)), 0);
}

void GraphicsDrawRegion()
{
    Gfx g;
    JavaRef* image = g.Object(1);
    const int32_t xSrc = Arg(2), ySrc = Arg(3), w = Arg(4), h = Arg(5), transform = Arg(6);
    const int32_t xDest = Arg(7), yDest = Arg(8), anchor = Arg(9);
    // A null image and an image without a surface take the same way out.
    QmOffScreen* surface = *image ? mvImage_surface(*image) : nullptr;
    if (!surface)
        return mvNative_throwNullPointer();
    const int32_t target = g.Get(kGraphicsIdScreen);
    // An image can't be drawn onto itself, which MIDP forbids for drawRegion. The comparison is
    // skipped for the screen, whose handle is 0.
    if (target != 0 && mvImage_handle(*image) == target)
        return mvNative_throwIllegalArgument();
    if (!mvGraphics_isValidImageAnchor(anchor) || transform < 0 || transform > 7)
        return mvNative_throwIllegalArgument();
    int32_t boundsW, boundsH;
    TargetBounds(g, &boundsW, &boundsH);
    if (w < 0 || h < 0)
        return mvNative_throwIllegalArgument();
    if (w == 0 || h == 0)
        return;
    const int32_t iw = surface->width, ih = surface->height;
    // The region must lie fully inside the image. The sums run in 64 bits, so a large xSrc with a
    // large w can't wrap past the test.
    if (xSrc < 0 || ySrc < 0 || int64_t(xSrc) + w > iw || int64_t(ySrc) + h > ih)
        return mvNative_throwIllegalArgument();
    if (!g.Ctx())
        return;
    // Transforms 4 to 7 exchange the axes, so the destination's size is swapped before the anchor
    // is applied: a 20 by 30 region lands as 30 by 20.
    const bool swap = transform >= 4;
    const int32_t tw = swap ? h : w, th = swap ? w : h;
    const int32_t dx = DeviceAdd(DeviceAdd(xDest, g.Tx()), mvGraphics_imageAnchorDx(anchor, tw));
    const int32_t dy = DeviceAdd(DeviceAdd(yDest, g.Ty()), mvGraphics_imageAnchorDy(anchor, th));
    // The port draws the whole transformed image, placed so that the wanted region falls on the
    // destination; this clip cuts away the rest. It must stay alive until DrawSurface has
    // returned.
    RegionClip clip(g, QmRect { dx, dy, tw, th }, boundsW, boundsH);
    int32_t px, py;
    mvGraphics_regionPosition(transform, dx, dy, xSrc, ySrc, w, h, iw, ih, &px, &py);
    DrawSurface(g, *image, surface, px, py, transform);
}

void GraphicsCopyArea()
{
    Gfx g;
    const int32_t xSrc = Arg(1), ySrc = Arg(2), w = Arg(3), h = Arg(4);
    const int32_t xDest = Arg(5), yDest = Arg(6);
    // Copying is allowed only on an offscreen target; the screen raises an IllegalStateException
    // before the other arguments are looked at.
    if (g.Get(kGraphicsIdScreen) == 0)
        return mvNative_throwIllegalState();
    // Unlike the other image calls, a bad anchor is replaced by a usable one and does not throw.
    const int32_t anchor = mvGraphics_repairImageAnchor(Arg(7));
    if (w < 0 || h < 0)
        return mvNative_throwIllegalArgument();
    if (w == 0 || h == 0)
        return;
    const int32_t width = g.Get(kGraphicsWidth), height = g.Get(kGraphicsHeight);
    // The source is checked in device coordinates, in 64 bits. Once it has passed, sx and sy lie
    // within the target and narrowing them to 32 bits below loses nothing.
    const int64_t sx = int64_t(xSrc) + g.Tx(), sy = int64_t(ySrc) + g.Ty();
    if (sx < 0 || sy < 0 || sx + w > width || sy + h > height)
        return mvNative_throwIllegalArgument();
    if (!g.Ctx() || !g.Ctx()->target)
        return;
    const int32_t dx = DeviceAdd(DeviceAdd(xDest, g.Tx()), mvGraphics_imageAnchorDx(anchor, w));
    const int32_t dy = DeviceAdd(DeviceAdd(yDest, g.Ty()), mvGraphics_imageAnchorDy(anchor, h));
    // The target is drawn over itself, shifted by the distance from source to destination: a
    // source at x 10 and a destination at x 50 draw it at 40. The clip lets only the destination
    // rectangle through.
    RegionClip clip(g, QmRect { dx, dy, w, h }, width, height);
    QmVideoDrawOffScreen(
        g.Ctx(), g.Ctx()->target, DeviceAdd(dx, -int32_t(sx)), DeviceAdd(dy, -int32_t(sy)), 0);
}

void GraphicsDrawRgb()
{
    Gfx g;
    JavaRef* rgb = g.Object(1);
    const int32_t offset = Arg(2), scan = Arg(3), x = Arg(4), y = Arg(5), w = Arg(6), h = Arg(7);
    const int32_t processAlpha = vmNativeGetParameterBoolean(8);
    if (!*rgb)
        return mvNative_throwNullPointer();
    // An empty area returns before the range check, so it never throws for a bad offset or scan
    // length.
    if (w <= 0 || h <= 0)
        return;
    if (mvGraphics_checkDrawRgb(mvNativeMethod_getArrayLength(*rgb), offset, scan, w, h)
        != RgbRange::Ok)
        return mvNative_throwArrayIndexOutOfBounds();
    if (!g.Ctx())
        return;
    const int32_t dx = DeviceAdd(x, g.Tx()), dy = DeviceAdd(y, g.Ty());
    const int32_t width = g.Get(kGraphicsWidth), height = g.Get(kGraphicsHeight);
    // Only the right and lower edges are cut here: on a width of 176, 32 columns at dx 160 become
    // 16. A negative dx keeps its columns and leaves the left side to the clip, so the first value
    // of a row still belongs to dx.
    const int32_t cutW = int32_t(std::min<int64_t>(w, int64_t(width) - dx));
    const int32_t cutH = int32_t(std::min<int64_t>(h, int64_t(height) - dy));
    if (cutW <= 0 || cutH <= 0)
        return;
    // Declared before the pinned array, so on return the array is released first and the clip
    // restored last, also when pinning fails.
    RegionClip clip(g, QmRect { dx, dy, cutW, cutH }, width, height);
    PinnedArray<uint32_t> values(*rgb);
    if (!values.Pinned())
        return;
    const uint32_t* start = values.Elements().data() + offset;
    // A single call reads |scan| values a row; a negative scan takes the rows one by one so
    // that nothing beyond the checked rows' own values is read
    if (scan <= 0 || scan < cutW) {
        // The row start steps by scan with its sign, so a negative scan walks back through the
        // array while the rows go down the screen. Each row passes cutW as both its count and its
        // scan length.
        for (int32_t i = 0; i < cutH; ++i)
            QmVideoDrawRegionARGBImage(
                g.Ctx(), start + int64_t(i) * scan, cutW, cutW, dx, DeviceAdd(dy, i), processAlpha);
    } else {
        QmVideoDrawRegionARGBImage(g.Ctx(), start, scan * cutH, scan, dx, dy, processAlpha);
    }
}

using platform::vm::NativeBinding;
constexpr const char* kGraphics = "javax/microedition/lcdui/Graphics";
// Each entry is matched by name and descriptor, which is what keeps the two setColor overloads
// apart. The descriptor also fixes the numbers used with Arg, so a changed signature needs its
// native changed with it.
const NativeBinding kBindings[] = {
    { kGraphics, "nativeInitialize", "()V", GraphicsInitialize },
    { kGraphics, "nativeCreateContext", "(I)I", GraphicsCreateContext },
    { kGraphics, "finalize", "()V", GraphicsFinalize },
    { kGraphics, "nativeReset", "(III)V", GraphicsReset },
    { kGraphics, "nativeSetFont", "(I)V", GraphicsSetFont },
    { kGraphics, "nativeReturnMinusOne", "()I", GraphicsReturnMinusOne },
    { kGraphics, "setColor", "(I)V", GraphicsSetColorRgb },
    { kGraphics, "setColor", "(III)V", GraphicsSetColorComponents },
    { kGraphics, "setGrayScale", "(I)V", GraphicsSetGrayScale },
    { kGraphics, "getGrayScale", "()I", GraphicsGetGrayScale },
    { kGraphics, "getDisplayColor", "(I)I", GraphicsGetDisplayColor },
    { kGraphics, "setStrokeStyle", "(I)V", GraphicsSetStrokeStyle },
    { kGraphics, "getStrokeStyle", "()I", GraphicsGetStrokeStyle },
    { kGraphics, "translate", "(II)V", GraphicsTranslate },
    { kGraphics, "setOrigin", "(II)V", GraphicsSetOrigin },
    { kGraphics, "setClip", "(IIII)V", GraphicsSetClip },
    { kGraphics, "clipRect", "(IIII)V", GraphicsClipRect },
    { kGraphics, "setUpperClip", "(IIII)V", GraphicsSetUpperClip },
    { kGraphics, "clearRect", "()V", GraphicsClearRect },
    { kGraphics, "drawLine", "(IIII)V", GraphicsDrawLine },
    { kGraphics, "drawRect", "(IIII)V", GraphicsDrawRect },
    { kGraphics, "fillRect", "(IIII)V", GraphicsFillRect },
    { kGraphics, "drawRoundRect", "(IIIIII)V", GraphicsRoundRect<false> },
    { kGraphics, "fillRoundRect", "(IIIIII)V", GraphicsRoundRect<true> },
    { kGraphics, "drawArc", "(IIIIII)V", GraphicsArc<false> },
    { kGraphics, "fillArc", "(IIIIII)V", GraphicsArc<true> },
    { kGraphics, "fillTriangle", "(IIIIII)V", GraphicsFillTriangle },
    { kGraphics, "drawString", "(Ljava/lang/String;III)V", GraphicsDrawString },
    { kGraphics, "drawSubstring", "(Ljava/lang/String;IIIII)V", GraphicsDrawSubstring },
    { kGraphics, "drawChar", "(CIII)V", GraphicsDrawChar },
    { kGraphics, "drawChars", "([CIIIII)V", GraphicsDrawChars },
    { kGraphics, "drawImage", "(Ljavax/microedition/lcdui/Image;III)V", GraphicsDrawImage },
    { kGraphics, "drawRegion", "(Ljavax/microedition/lcdui/Image;IIIIIIII)V", GraphicsDrawRegion },
    { kGraphics, "copyArea", "(IIIIIII)V", GraphicsCopyArea },
    { kGraphics, "drawRGB", "([IIIIIIIZ)V", GraphicsDrawRgb },
};

} // namespace

bool mvGraphics_cacheFields()
{
    // The flag is set last, so a call that found no classes leaves it clear and the next one
    // starts over.
    if (g_indexes.cached)
        return true;
    HandleScope<2> scope;
    JavaRef* graphics = scope.Declare();
    JavaRef* image = scope.Declare();
    vmFindClassHandle("javax/microedition/lcdui/Graphics", graphics);
    vmFindClassHandle("javax/microedition/lcdui/Image", image);
    if (!*graphics || !*image)
        return false;
    // The names stand in the order of the GraphicsField enum, because a field's enum value is its
    // place in the index array. A new field has to go to the same place in both.
    static constexpr const char* kNames[kGraphicsFieldCount]
        = { "WIDTH", "HEIGHT", "_nOriginOffsetX", "_nOriginOffsetY", "_nClipX", "_nClipY",
              "_nClipW", "_nClipH", "_nUpperClipX", "_nUpperClipY", "_nUpperClipW", "_nUpperClipH",
              "_nRGB", "_nIdScreen", "_nId" };
    for (int32_t i = 0; i < kGraphicsFieldCount; ++i)
        g_indexes.fields[i] = mvNativeMethod_getFieldID(kNames[i], "I", *graphics);
    g_indexes.imageIsOffScreen = mvNativeMethod_getFieldID("isOffScreen", "Z", *image);
    g_indexes.imageWidth = mvNativeMethod_getFieldID("_nWidth", "I", *image);
    g_indexes.imageHeight = mvNativeMethod_getFieldID("_nHeight", "I", *image);
    g_indexes.imageId = mvNativeMethod_getFieldID("_nId", "I", *image);
    g_indexes.cached = 1;
    return true;
}

const GraphicsFieldIndexes& mvGraphics_fields()
{
    // Fills the cache on demand, so field access does not depend on nativeInitialize having run.
    if (!g_indexes.cached)
        mvGraphics_cacheFields();
    return g_indexes;
}

int32_t mvGraphics_get(JavaRef graphics, GraphicsField field)
{
    return mvNativeMethod_getIntField(mvGraphics_fields().fields[field], graphics);
}

void mvGraphics_set(JavaRef graphics, GraphicsField field, int32_t value)
{
    mvNativeMethod_setIntField(mvGraphics_fields().fields[field], graphics, value);
}

void mvGraphics_applyClip(JavaRef graphics, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // The fields take the clip as requested, before any cutting, and do so even without a context.
    // A later call can thus rebuild the device clip from them after the upper clip has changed.
    mvGraphics_set(graphics, kGraphicsClipX, x);
    mvGraphics_set(graphics, kGraphicsClipY, y);
    mvGraphics_set(graphics, kGraphicsClipW, w);
    mvGraphics_set(graphics, kGraphicsClipH, h);
    QmGraphicsContext* context = mvGraphics_context(graphics);
    if (!context)
        return;
    const int32_t tx = mvGraphics_get(graphics, kGraphicsOriginX);
    const int32_t ty = mvGraphics_get(graphics, kGraphicsOriginY);
    // Clip and upper clip move by the same translation: a clip x of 5 with origin 10 is device x
    // 15. The context gets what is left after cutting by the upper clip and the surface.
    QmRect r { DeviceAdd(x, tx), DeviceAdd(y, ty), w, h };
    const QmRect upper { DeviceAdd(mvGraphics_get(graphics, kGraphicsUpperClipX), tx),
        DeviceAdd(mvGraphics_get(graphics, kGraphicsUpperClipY), ty),
        mvGraphics_get(graphics, kGraphicsUpperClipW),
        mvGraphics_get(graphics, kGraphicsUpperClipH) };
    mvGraphics_intersectClip(&r, &upper, mvGraphics_get(graphics, kGraphicsWidth),
        mvGraphics_get(graphics, kGraphicsHeight));
    context->clip = r;
}

QmGraphicsContext* mvGraphics_context(JavaRef graphics)
{
    // Looked up from the handle field each time; callers test the result for null.
    return gfxContextFromHandle(mvGraphics_get(graphics, kGraphicsId));
}

bool mvImage_isMutable(JavaRef image)
{
    // The Java field is a boolean, hence the byte read.
    return mvNativeMethod_getByteField(mvGraphics_fields().imageIsOffScreen, image) != 0;
}

int32_t mvImage_handle(JavaRef image)
{
    return mvNativeMethod_getIntField(mvGraphics_fields().imageId, image);
}

QmOffScreen* mvImage_surface(JavaRef image)
{
    const int32_t handle = mvImage_handle(image);
    // Handles 0 and -1 stand for no surface, so they never reach the lookups. The flag then
    // decides whether the handle names an offscreen or an image.
    if (handle == 0 || handle == -1)
        return nullptr;
    return mvImage_isMutable(image) ? gfxSurfaceFromHandle(handle) : gfxImageFromHandle(handle);
}

std::span<const platform::vm::NativeBinding> mvGraphics_bindings() { return kBindings; }
