// The natives of javax.microedition.lcdui.game's Sprite and TiledLayer: each object owns one
// game-layer record of the port, kept by handle in _nId. The natives keep the record's image,
// frame, collision rectangle, transform and cells in step with the Java fields, do MIDP's
// bookkeeping of transforms and reference pixels and check arguments with MIDP's exceptions.
#include "graphics/QmGameLayer.h"
#include "natives/mvLcdui.h"
#include "natives/mvNative.h"
#include "natives/mvSpriteTransform.h"
#include "platform/vm/VmSections.h"

#include <algorithm>

namespace {

// Turns Java calls on sprites and tiled layers into numbered property writes, paints and collision
// queries on the port's layers. Natives that work on the object itself open a SpriteSelf or
// TiledSelf, which resolves the field indexes in g_game once and then reads and writes Java fields
// by enum constant. The native* entry points instead get the layer handle or the creation
// parameters as arguments. Sprite moves, transforms and collision changes meet in GeometryOf and
// StoreGeometry, frame changes in ShowFrame, and cell changes in property 0. The enumerators index
// the name tables in CacheFields, so both must keep the same order.
enum SpriteField : int32_t {
    kSpriteId,
    kTCollisionX,
    kTCollisionY,
    kTCollisionW,
    kTCollisionH,
    kCollisionX,
    kCollisionY,
    kCollisionW,
    kCollisionH,
    kRefPixelX,
    kRefPixelY,
    kDRefX,
    kDRefY,
    kFrameCols,
    kFrameW,
    kFrameH,
    kLayerX,
    kLayerY,
    kLayerWidth,
    kLayerHeight,
    kTransform,
    kSequence,
    kSequenceCount,
    kSequenceIndex,
    kLayerFlags,
    kSpriteFieldCount,
};

// Follows the order of kTiledNames in CacheFields; a constant added here without its name at the
// same position would make Get and Set touch another field.
enum TiledField : int32_t {
    kTiledId,
    kTiledFlags,
    kTiledX,
    kTiledY,
    kFrameCount,
    kAnimTileCount,
    kGridColumns,
    kGridRows,
    kTiledFieldCount,
};

// Holds the index of each Java field, filled in by CacheFields. The arrays mean something only
// once cached is nonzero.
struct GameFieldIndexes {
    int32_t sprite[kSpriteFieldCount];
    int32_t tiled[kTiledFieldCount];
    int32_t cached;
};
MIVREL_VM_BSS GameFieldIndexes g_game;

constexpr const char* kNpe = "java/lang/NullPointerException";
constexpr const char* kIae = "java/lang/IllegalArgumentException";
constexpr const char* kIoobe = "java/lang/IndexOutOfBoundsException";

int32_t Arg(int index) { return vmNativeGetParameterInt(index); }

// Resolves the fields on first use and returns at once afterwards. A failed lookup leaves cached
// at 0, so the next native that comes here tries again.
void CacheFields()
{
    if (g_game.cached)
        return;
    // Paint reads the origin fields of Graphics, so those indexes have to be resolved along with
    // the ones of the two layer classes.
    if (!mvGraphics_cacheFields())
        return;
    static constexpr const char* kSpriteNames[kSpriteFieldCount]
        = { "_nId", "t_collisionRectX", "t_collisionRectY", "t_collisionRectW", "t_collisionRectH",
              "collisionRectX", "collisionRectY", "collisionRectW", "collisionRectH", "m_RefPixelX",
              "m_RefPixelY", "dRefX", "dRefY", "m_FrameCols", "m_FrameW", "m_FrameH", "m_LayerX",
              "m_LayerY", "m_LayerWidth", "m_LayerHeight", "m_Transform", "m_Sequence",
              "m_SequenceCount", "m_SequenceIndex", "m_LayerFlags" };
    mvNativeField sprite[kSpriteFieldCount];
    // The frame sequence is the one int array among the sprite fields and needs the descriptor [I;
    // the rest are plain ints.
    for (int32_t i = 0; i < kSpriteFieldCount; ++i)
        sprite[i] = { kSpriteNames[i], i == kSequence ? "[I" : "I", &g_game.sprite[i] };
    static constexpr const char* kTiledNames[kTiledFieldCount] = { "_nId", "m_LayerFlags",
        "m_LayerX", "m_LayerY", "m_FrameCount", "m_AnimTileCount", "m_GridColumns", "m_GridRows" };
    mvNativeField tiled[kTiledFieldCount];
    for (int32_t i = 0; i < kTiledFieldCount; ++i)
        tiled[i] = { kTiledNames[i], "I", &g_game.tiled[i] };
    if (!mvNative_cacheFields("javax/microedition/lcdui/game/Sprite", sprite, false)
        || !mvNative_cacheFields("javax/microedition/lcdui/game/TiledLayer", tiled, false))
        return;
    // Set last, so that a lookup that stops halfway never counts as done.
    g_game.cached = 1;
}

// Java's int arithmetic: wraps instead of overflowing.
int32_t Wrap(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// `this` of a Sprite native and its fields.
class SpriteSelf {
public:
    // The indexes are resolved before any Get or Set can run, so a native only has to construct
    // this object first. m_scope is declared ahead of m_self because m_self takes its slot from
    // it.
    SpriteSelf()
        : m_self(m_scope.Declare())
    {
        CacheFields();
        vmNativeGetThis(m_self);
    }
    JavaRef Ref() const { return *m_self; }
    int32_t Get(SpriteField f) const
    {
        return mvNativeMethod_getIntField(g_game.sprite[f], *m_self);
    }
    void Set(SpriteField f, int32_t value) const
    {
        mvNativeMethod_setIntField(g_game.sprite[f], *m_self, value);
    }
    // Takes the second of the scope's two slots, the first being held by this. A native can
    // therefore fetch one object argument through here; a second one needs a larger HandleScope.
    JavaRef* Object(int index)
    {
        JavaRef* slot = m_scope.Declare();
        vmNativeGetParameterObject(index, slot);
        return slot;
    }
    // Bit 0 of m_LayerFlags is the visible flag; the other bits are masked off.
    bool Visible() const { return Get(kLayerFlags) & 1; }

private:
    HandleScope<2> m_scope;
    JavaRef* m_self;
};

// `this` of a TiledLayer native and its fields.
class TiledSelf {
public:
    // Works like SpriteSelf: resolve the indexes, then root this in the first slot, which leaves
    // one slot for Object.
    TiledSelf()
        : m_self(m_scope.Declare())
    {
        CacheFields();
        vmNativeGetThis(m_self);
    }
    int32_t Get(TiledField f) const { return mvNativeMethod_getIntField(g_game.tiled[f], *m_self); }
    void Set(TiledField f, int32_t value) const
    {
        mvNativeMethod_setIntField(g_game.tiled[f], *m_self, value);
    }
    JavaRef* Object(int index)
    {
        JavaRef* slot = m_scope.Declare();
        vmNativeGetParameterObject(index, slot);
        return slot;
    }

private:
    HandleScope<2> m_scope;
    JavaRef* m_self;
};

// Only the start of the list reaches the port, without a count, so the caller must supply exactly
// as many values as the property takes. In this file 0 fills cells (5 values), 1 sets the image
// (4), 2 the frame position (2), 3 the collision rectangle (4), 4 the reference pixel (2), 5 the
// transform (1) and 6 an animated tile (2).
void SetProperty(
    int32_t kind, int32_t layer, int32_t property, std::initializer_list<int32_t> values)
{
    QmGameLayerSetProperty(kind, layer, property, values.begin());
}

// The image's handle and opaque flag, or false for a null image.
bool ImageParams(JavaRef image, int32_t* handle, int32_t* opaque)
{
    // On null neither output is written, so callers may use them only after true. The opaque flag
    // comes from mutability, since a mutable MIDP image has no transparent pixels.
    if (!image)
        return false;
    *handle = mvImage_handle(image);
    *opaque = mvImage_isMutable(image) ? 1 : 0;
    return true;
}

// ---- Sprite

void SpriteInitialize() { CacheFields(); }

// Parameter 1 is the Sprite itself and is not read; the image is parameter 2. A null image gives
// -1, which FinalizeLayer later takes for "no layer".
void SpriteCreate()
{
    HandleScope<1> scope;
    JavaRef* image = scope.Declare();
    vmNativeGetParameterObject(2, image);
    CacheFields();
    int32_t params[4] = { 0, 0, Arg(3), Arg(4) };
    if (!ImageParams(*image, &params[0], &params[1]))
        return vmNativeReturnInt(-1);
    vmNativeReturnInt(mvNative_createCollectingOnce(
        [&params] { return QmGameLayerCreate(QM_LAYER_SPRITE, params); }));
}

// Shared by both layer kinds, whose nativeSetImage have the same parameter order. A null image
// leaves the layer as it was and throws nothing.
void SetImage(int32_t kind)
{
    HandleScope<1> scope;
    JavaRef* image = scope.Declare();
    vmNativeGetParameterObject(2, image);
    CacheFields();
    int32_t handle, opaque;
    if (ImageParams(*image, &handle, &opaque))
        SetProperty(kind, Arg(1), 1, { handle, opaque, Arg(3), Arg(4) });
}

void SpriteSetImage() { SetImage(QM_LAYER_SPRITE); }

void SpriteSetCollisionRect()
{
    SetProperty(QM_LAYER_SPRITE, Arg(1), 3, { Arg(2), Arg(3), Arg(4), Arg(5) });
}

// Turns a frame number into the pixel position of that frame in the image, counting row by row.
// With 3 columns of 16x20 frames, frame 5 lies in column 5 % 3 = 2 and row 5 / 3 = 1, so at (32,
// 20).
void SetFramePosition(int32_t layer, int32_t frame, int32_t columns, int32_t frameW, int32_t frameH)
{
    // Zero columns would divide by zero below, so the layer keeps the frame it has.
    if (columns <= 0)
        return;
    // The products are formed in 64 bits because a large frame size times a column or row could
    // overflow an int.
    SetProperty(QM_LAYER_SPRITE, layer, 2,
        { int32_t(int64_t(frameW) * (frame % columns)),
            int32_t(int64_t(frameH) * (frame / columns)) });
}

void SpriteSetFramePosition() { SetFramePosition(Arg(1), Arg(2), Arg(3), Arg(4), Arg(5)); }

// A layer object's finalizer: the port's layer goes with it, once.
template <typename Self, typename Field> void FinalizeLayer(int32_t kind, Field idField)
{
    Self self;
    const int32_t layer = self.Get(idField);
    // 0 marks a layer already destroyed and -1 one that was never created. Clearing the field
    // after the destroy makes a second finalize do nothing.
    if (layer != 0 && layer != -1) {
        QmGameLayerDestroy(kind, layer);
        self.Set(idField, 0);
    }
}

void SpriteFinalize() { FinalizeLayer<SpriteSelf>(QM_LAYER_SPRITE, kSpriteId); }

// Starts from the untransformed collision rectangle and reference pixel whatever transform is in
// force, so repeated transforms do not build on each other's results.
SpriteGeometry GeometryOf(const SpriteSelf& s, int32_t transform)
{
    const QmRect collision { s.Get(kCollisionX), s.Get(kCollisionY), s.Get(kCollisionW),
        s.Get(kCollisionH) };
    return mvSprite_transformGeometry(
        transform, s.Get(kFrameW), s.Get(kFrameH), collision, s.Get(kDRefX), s.Get(kDRefY));
}

// Writes only derived values: the transformed collision rectangle, the transformed reference pixel
// and the layer size. The fields GeometryOf reads are left alone, so it can be run again at any
// time.
void StoreGeometry(const SpriteSelf& s, const SpriteGeometry& g)
{
    s.Set(kTCollisionX, g.collision.x);
    s.Set(kTCollisionY, g.collision.y);
    s.Set(kTCollisionW, g.collision.width);
    s.Set(kTCollisionH, g.collision.height);
    s.Set(kRefPixelX, g.refX);
    s.Set(kRefPixelY, g.refY);
    s.Set(kLayerWidth, g.layerWidth);
    s.Set(kLayerHeight, g.layerHeight);
}

// Changes the transform while the reference pixel stays where it is on the screen, as MIDP
// requires. The eight MIDP transforms are numbered 0 to 7; any other value throws before anything
// changes.
void SpriteSetTransform()
{
    SpriteSelf s;
    const int32_t t = Arg(1);
    if (t < 0 || t > 7)
        return mvNative_throwIllegalArgument();
    const int32_t t0 = s.Get(kTransform);
    const SpriteGeometry next = GeometryOf(s, t);
    // The old offset is computed from the stored transform. Should that be out of range, the
    // offset counts as 0.
    int32_t ox = 0, oy = 0;
    if (t0 >= 0 && t0 <= 7) {
        const SpriteGeometry old = GeometryOf(s, t0);
        ox = old.refX;
        oy = old.refY;
    }
    SetProperty(QM_LAYER_SPRITE, s.Get(kSpriteId), 5, { mvSprite_layerTransform(t) });
    StoreGeometry(s, next);
    // Moves the layer by the old offset less the new one. With the layer at x 100 and the offset
    // going from 3 to 12, x becomes 100 + 3 - 12 = 91, and 91 + 12 is still 103.
    s.Set(kLayerX, Wrap(int64_t(s.Get(kLayerX)) + ox - next.refX));
    s.Set(kLayerY, Wrap(int64_t(s.Get(kLayerY)) + oy - next.refY));
    s.Set(kTransform, t);
}

// Changes the reference point but not the layer's position, so the sprite does not move; only
// later transforms and reference pixel calls see the difference.
void SpriteDefineReferencePixel()
{
    SpriteSelf s;
    const int32_t x = Arg(1), y = Arg(2);
    SetProperty(QM_LAYER_SPRITE, s.Get(kSpriteId), 4, { x, y });
    // These must be stored before GeometryOf runs, since it reads the reference pixel from the
    // fields.
    s.Set(kDRefX, x);
    s.Set(kDRefY, y);
    const int32_t t = s.Get(kTransform);
    int32_t rx = 0, ry = 0;
    if (t >= 0 && t <= 7) {
        const SpriteGeometry g = GeometryOf(s, t);
        rx = g.refX;
        ry = g.refY;
    }
    s.Set(kRefPixelX, rx);
    s.Set(kRefPixelY, ry);
}

// Places the layer so that its transformed reference pixel lands on the given point. With an
// offset of 8, asking for x 50 puts the layer at 42, and getRefPixelX then gives 50 again.
void SpriteSetRefPixelPosition()
{
    SpriteSelf s;
    s.Set(kLayerX, Wrap(int64_t(Arg(1)) - s.Get(kRefPixelX)));
    s.Set(kLayerY, Wrap(int64_t(Arg(2)) - s.Get(kRefPixelY)));
}

void SpriteGetRefPixelX()
{
    SpriteSelf s;
    vmNativeReturnInt(Wrap(int64_t(s.Get(kLayerX)) + s.Get(kRefPixelX)));
}

void SpriteGetRefPixelY()
{
    SpriteSelf s;
    vmNativeReturnInt(Wrap(int64_t(s.Get(kLayerY)) + s.Get(kRefPixelY)));
}

// Shows the frame of sequence index `index`.
void ShowFrame(const SpriteSelf& s, int32_t index)
{
    // The index is stored before the checks below, so it changes even when they end the call
    // without a new frame.
    s.Set(kSequenceIndex, index);
    // The array reference is read from its field as an int and turned back into a JavaRef. It is
    // not held in a HandleScope slot and is used only for the two array calls below.
    const JavaRef sequence = JavaRef(s.Get(kSequence));
    int32_t frame = index;
    if (index < 0)
        return;
    // Without a sequence the index is itself the frame number. With the sequence {4, 2}, index 1
    // shows frame 2; with none it shows frame 1.
    if (sequence) {
        if (index >= mvNativeMethod_getArrayLength(sequence))
            return;
        frame = mvNativeMethod_getIntArrayElement(sequence, index);
    }
    SetFramePosition(s.Get(kSpriteId), frame, s.Get(kFrameCols), s.Get(kFrameW), s.Get(kFrameH));
}

// The bound is the length of the current sequence, not the number of frames in the image. A
// negative index throws the same exception.
void SpriteSetFrame()
{
    SpriteSelf s;
    const int32_t index = Arg(1);
    if (index < 0 || index >= s.Get(kSequenceCount))
        return mvNative_throw(kIoobe,
            "frameindex is equal to or greater than the length of the current frame sequence");
    ShowFrame(s, index);
}

void SpriteNextFrame()
{
    SpriteSelf s;
    const int64_t next = int64_t(s.Get(kSequenceIndex)) + 1;
    // Goes back to the start after the last entry: with a count of 4, index 3 gives 4 and so 0.
    // The sum is 64-bit so that the largest int cannot overflow.
    ShowFrame(s, next >= s.Get(kSequenceCount) ? 0 : int32_t(next));
}

void SpritePrevFrame()
{
    SpriteSelf s;
    const int64_t previous = int64_t(s.Get(kSequenceIndex)) - 1;
    // Steps from the first entry to the last: with a count of 4, index 0 gives -1 and so 3. The
    // max keeps an empty sequence at 0 instead of -1.
    ShowFrame(s, previous < 0 ? std::max(s.Get(kSequenceCount) - 1, 0) : int32_t(previous));
}

// The rectangle is given in the untransformed frame. A zero width or height is accepted; only
// negative ones throw.
void SpriteDefineCollisionRectangle()
{
    SpriteSelf s;
    const int32_t x = Arg(1), y = Arg(2), w = Arg(3), h = Arg(4);
    if (w < 0 || h < 0)
        return mvNative_throw(kIae, "specified width or height is less than 0");
    // The new rectangle goes into the fields first because GeometryOf reads it from there.
    s.Set(kCollisionX, x);
    s.Set(kCollisionY, y);
    s.Set(kCollisionW, w);
    s.Set(kCollisionH, h);
    const int32_t layer = s.Get(kSpriteId);
    SetProperty(QM_LAYER_SPRITE, layer, 3, { x, y, w, h });
    const int32_t t = s.Get(kTransform);
    if (t < 0 || t > 7)
        return mvNative_throwIllegalArgument();
    const SpriteGeometry g = GeometryOf(s, t);
    // Both lines need the reference offset stored so far, so they must run before StoreGeometry
    // overwrites it. When that offset already equals the computed one, the position does not
    // change.
    s.Set(kLayerX, Wrap(int64_t(s.Get(kLayerX)) + g.refX - s.Get(kRefPixelX)));
    s.Set(kLayerY, Wrap(int64_t(s.Get(kLayerY)) + g.refY - s.Get(kRefPixelY)));
    StoreGeometry(s, g);
    SetProperty(QM_LAYER_SPRITE, layer, 5, { mvSprite_layerTransform(t) });
}

// Adds the origin of the Graphics to the layer's position, so translate calls made by the game
// take effect. An invisible layer, or a Graphics without a context, draws nothing.
void Paint(int32_t kind, JavaRef graphics, int32_t layer, int32_t x, int32_t y, bool visible)
{
    if (!visible)
        return;
    if (QmGraphicsContext* context = mvGraphics_context(graphics))
        QmGameLayerPaint(context, kind, layer,
            Wrap(int64_t(x) + mvGraphics_get(graphics, kGraphicsOriginX)),
            Wrap(int64_t(y) + mvGraphics_get(graphics, kGraphicsOriginY)));
}

void SpritePaint()
{
    SpriteSelf s;
    JavaRef* g = s.Object(1);
    // Checked ahead of visibility, so a null Graphics throws even for a hidden sprite.
    if (!*g)
        return mvNative_throw(kNpe, "g is null");
    Paint(QM_LAYER_SPRITE, *g, s.Get(kSpriteId), s.Get(kLayerX), s.Get(kLayerY), s.Visible());
}

// Kind tells the port what the other side is: 0 a sprite, 1 a tiled layer, 2 a mutable image and 3
// an immutable one. The coordinates are the top left corners of both sides.
int32_t Collides(
    const SpriteSelf& s, int32_t kind, int32_t other, int32_t x, int32_t y, bool pixelLevel)
{
    const QmGameCollision query { pixelLevel ? 1 : 0, s.Get(kSpriteId), s.Get(kLayerX),
        s.Get(kLayerY), kind, other, x, y };
    return QmGameLayerCollides(&query) ? 1 : 0;
}

void SpriteCollidesWithSprite()
{
    SpriteSelf s;
    JavaRef* other = s.Object(1);
    const bool pixelLevel = vmNativeGetParameterBoolean(2) != 0;
    if (!*other)
        return mvNative_throw(kNpe, "s is null");
    auto field
        = [&](SpriteField f) { return mvNativeMethod_getIntField(g_game.sprite[f], *other); };
    // A hidden layer collides with nothing, so either side being invisible gives false without
    // asking the port.
    if (!s.Visible() || !(field(kLayerFlags) & 1))
        return vmNativeReturnInt(0);
    vmNativeReturnInt(Collides(s, 0, field(kSpriteId), field(kLayerX), field(kLayerY), pixelLevel));
}

void SpriteCollidesWithTiledLayer()
{
    SpriteSelf s;
    JavaRef* other = s.Object(1);
    const bool pixelLevel = vmNativeGetParameterBoolean(2) != 0;
    if (!*other)
        return mvNative_throw(kNpe, "t is null");
    auto field = [&](TiledField f) { return mvNativeMethod_getIntField(g_game.tiled[f], *other); };
    if (!s.Visible() || !(field(kTiledFlags) & 1))
        return vmNativeReturnInt(0);
    vmNativeReturnInt(Collides(s, 1, field(kTiledId), field(kTiledX), field(kTiledY), pixelLevel));
}

void SpriteCollidesWithImage()
{
    SpriteSelf s;
    JavaRef* image = s.Object(1);
    const int32_t x = Arg(2), y = Arg(3);
    const bool pixelLevel = vmNativeGetParameterBoolean(4) != 0;
    if (!*image)
        return mvNative_throw(kNpe, "image is null");
    // An image has no visible flag, so only the sprite's counts here.
    if (!s.Visible())
        return vmNativeReturnInt(0);
    const int32_t kind = mvImage_isMutable(*image) ? 2 : 3;
    vmNativeReturnInt(Collides(s, kind, mvImage_handle(*image), x, y, pixelLevel));
}

// ---- TiledLayer

void TiledInitialize() { CacheFields(); }

void TiledCreate()
{
    HandleScope<1> scope;
    JavaRef* image = scope.Declare();
    vmNativeGetParameterObject(2, image);
    CacheFields();
    int32_t params[6] = { 0, 0, Arg(3), Arg(4), Arg(5), Arg(6) };
    if (!ImageParams(*image, &params[0], &params[1]))
        return vmNativeReturnInt(-1);
    vmNativeReturnInt(mvNative_createCollectingOnce(
        [&params] { return QmGameLayerCreate(QM_LAYER_TILED, params); }));
}

void TiledSetImage() { SetImage(QM_LAYER_TILED); }

// The port's fill clips the rectangle to the layer's grid.
void TiledNativeFillCells()
{
    // Writes cells under the handle it is given, without the tile and grid checks that fillCells
    // makes before it writes the same property.
    SetProperty(QM_LAYER_TILED, Arg(1), 0, { Arg(2), Arg(3), Arg(4), Arg(5), Arg(6) });
}

void TiledFinalize() { FinalizeLayer<TiledSelf>(QM_LAYER_TILED, kTiledId); }

// Animated tiles are numbered downwards from -1. With 3 of them, -1 to -3 pass while 0 and -4
// fail.
bool ValidAnimated(const TiledSelf& t, int32_t index)
{
    return index < 0 && index >= -int64_t(t.Get(kAnimTileCount));
}

void TiledCreateAnimatedTile()
{
    TiledSelf t;
    const int32_t staticTile = Arg(1);
    // The unsigned comparison rejects negative indexes too, as -1 becomes 4294967295. Tile 0,
    // MIDP's empty tile, is allowed.
    if (uint32_t(staticTile) > uint32_t(t.Get(kFrameCount)))
        return mvNative_throw(kIoobe, "staticTileIndex is invalid");
    // The new count also gives the new index: the first animated tile is -1, the second -2.
    const int32_t count = Wrap(int64_t(t.Get(kAnimTileCount)) + 1);
    t.Set(kAnimTileCount, count);
    SetProperty(QM_LAYER_TILED, t.Get(kTiledId), 6, { -count, staticTile });
    vmNativeReturnInt(-count);
}

void TiledSetAnimatedTile()
{
    TiledSelf t;
    const int32_t animated = Arg(1), staticTile = Arg(2);
    // Tested before the animated index, so when both are wrong the exception names the static
    // tile.
    if (staticTile < 0 || staticTile > t.Get(kFrameCount))
        return mvNative_throw(kIoobe, "staticTileIndex is invalid");
    if (!ValidAnimated(t, animated))
        return mvNative_throw(kIoobe, "animated tile index is invalid");
    SetProperty(QM_LAYER_TILED, t.Get(kTiledId), 6, { animated, staticTile });
}

void TiledGetAnimatedTile()
{
    TiledSelf t;
    const int32_t animated = Arg(1);
    if (!ValidAnimated(t, animated))
        return mvNative_throw(kIoobe, "anmated tile index is invalid");
    int32_t value = 0;
    // With selector 1 the port takes a single animated index and gives the static tile it shows;
    // TiledGetCell uses selector 0 with a column and row.
    QmGameLayerGetCell(QM_LAYER_TILED, t.Get(kTiledId), 1, &animated, &value);
    vmNativeReturnInt(value);
}

// Accepts animated tiles, the empty tile 0 and static tiles alike: with 2 animated tiles and 10
// frames, -2 to 10.
bool ValidTile(const TiledSelf& t, int32_t tile)
{
    return tile >= -int64_t(t.Get(kAnimTileCount)) && tile <= t.Get(kFrameCount);
}

bool InGrid(const TiledSelf& t, int32_t col, int32_t row)
{
    return col >= 0 && col < t.Get(kGridColumns) && row >= 0 && row < t.Get(kGridRows);
}

constexpr const char* kNoTile = "there is no tile with index tileIndex";
constexpr const char* kOutside = "row or col is outside bounds of the TiledLayer grid";

void TiledSetCell()
{
    TiledSelf t;
    const int32_t col = Arg(1), row = Arg(2), tile = Arg(3);
    if (!ValidTile(t, tile))
        return mvNative_throw(kIoobe, kNoTile);
    if (!InGrid(t, col, row))
        return mvNative_throw(kIoobe, kOutside);
    // A single cell is written as a fill of one column by one row.
    SetProperty(QM_LAYER_TILED, t.Get(kTiledId), 0, { col, row, 1, 1, tile });
}

void TiledGetCell()
{
    TiledSelf t;
    const int32_t position[2] = { Arg(1), Arg(2) };
    if (!InGrid(t, position[0], position[1]))
        return mvNative_throw(kIoobe, kOutside);
    int32_t value = 0;
    QmGameLayerGetCell(QM_LAYER_TILED, t.Get(kTiledId), 0, position, &value);
    vmNativeReturnInt(value);
}

void TiledFillCells()
{
    TiledSelf t;
    const int32_t col = Arg(1), row = Arg(2), cols = Arg(3), rows = Arg(4), tile = Arg(5);
    if (!ValidTile(t, tile))
        return mvNative_throw(kIoobe, kNoTile);
    // An empty region returns before the size and grid checks, so its position may lie outside the
    // grid. An invalid tile has already thrown by then.
    if (cols == 0 || rows == 0)
        return;
    if (cols < 0 || rows < 0)
        return mvNative_throw(kIae, "numCols or numRows is less than zero");
    // The sums are 64-bit so that a huge size cannot wrap round and pass. On a grid of 10 columns,
    // column 8 with 2 columns ends at 10 and is accepted; with 3 it throws.
    if (col < 0 || row < 0 || int64_t(col) + cols > t.Get(kGridColumns)
        || int64_t(row) + rows > t.Get(kGridRows))
        return mvNative_throw(kIoobe,
            "rectangular region defined by the parameters extends beyond the bounds of the "
            "TiledLayer grid");
    SetProperty(QM_LAYER_TILED, t.Get(kTiledId), 0, { col, row, cols, rows, tile });
}

void TiledPaint()
{
    TiledSelf t;
    JavaRef* g = t.Object(1);
    if (!*g)
        return mvNative_throw(kNpe, "g is null");
    Paint(QM_LAYER_TILED, *g, t.Get(kTiledId), t.Get(kTiledX), t.Get(kTiledY),
        t.Get(kTiledFlags) & 1);
}

using platform::vm::NativeBinding;
constexpr const char* kSprite = "javax/microedition/lcdui/game/Sprite";
constexpr const char* kTiled = "javax/microedition/lcdui/game/TiledLayer";
// Each entry ties a Java name and descriptor to its function, and the descriptor's order fixes the
// indexes passed to Arg, counted from 1. The three collidesWith overloads differ only in their
// descriptors.
const NativeBinding kBindings[] = {
    { kSprite, "nativeInitialize", "()V", SpriteInitialize },
    { kSprite, "nativeCreate",
        "(Ljavax/microedition/lcdui/game/Sprite;Ljavax/microedition/lcdui/Image;II)I",
        SpriteCreate },
    { kSprite, "nativeSetImage", "(ILjavax/microedition/lcdui/Image;II)V", SpriteSetImage },
    { kSprite, "nativeSetCollisionRect", "(IIIII)V", SpriteSetCollisionRect },
    { kSprite, "nativeSetFramePosition", "(IIIII)V", SpriteSetFramePosition },
    { kSprite, "finalize", "()V", SpriteFinalize },
    { kSprite, "setTransform", "(I)V", SpriteSetTransform },
    { kSprite, "defineReferencePixel", "(II)V", SpriteDefineReferencePixel },
    { kSprite, "setRefPixelPosition", "(II)V", SpriteSetRefPixelPosition },
    { kSprite, "getRefPixelX", "()I", SpriteGetRefPixelX },
    { kSprite, "getRefPixelY", "()I", SpriteGetRefPixelY },
    { kSprite, "setFrame", "(I)V", SpriteSetFrame },
    { kSprite, "nextFrame", "()V", SpriteNextFrame },
    { kSprite, "prevFrame", "()V", SpritePrevFrame },
    { kSprite, "defineCollisionRectangle", "(IIII)V", SpriteDefineCollisionRectangle },
    { kSprite, "paint", "(Ljavax/microedition/lcdui/Graphics;)V", SpritePaint },
    { kSprite, "collidesWith", "(Ljavax/microedition/lcdui/game/Sprite;Z)Z",
        SpriteCollidesWithSprite },
    { kSprite, "collidesWith", "(Ljavax/microedition/lcdui/game/TiledLayer;Z)Z",
        SpriteCollidesWithTiledLayer },
    { kSprite, "collidesWith", "(Ljavax/microedition/lcdui/Image;IIZ)Z", SpriteCollidesWithImage },
    { kTiled, "nativeInitialize", "()V", TiledInitialize },
    { kTiled, "nativeCreate",
        "(Ljavax/microedition/lcdui/game/TiledLayer;Ljavax/microedition/lcdui/Image;IIII)I",
        TiledCreate },
    { kTiled, "nativeSetImage", "(ILjavax/microedition/lcdui/Image;II)V", TiledSetImage },
    { kTiled, "nativeFillCells", "(IIIIII)V", TiledNativeFillCells },
    { kTiled, "finalize", "()V", TiledFinalize },
    { kTiled, "createAnimatedTile", "(I)I", TiledCreateAnimatedTile },
    { kTiled, "setAnimatedTile", "(II)V", TiledSetAnimatedTile },
    { kTiled, "getAnimatedTile", "(I)I", TiledGetAnimatedTile },
    { kTiled, "setCell", "(III)V", TiledSetCell },
    { kTiled, "getCell", "(II)I", TiledGetCell },
    { kTiled, "fillCells", "(IIIII)V", TiledFillCells },
    { kTiled, "paint", "(Ljavax/microedition/lcdui/Graphics;)V", TiledPaint },
};

} // namespace

// The span points at a static array, so it stays valid for the life of the program.
std::span<const platform::vm::NativeBinding> mvGame_bindings() { return kBindings; }
