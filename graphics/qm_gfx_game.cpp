// Sprites and tiled layers. Transforms here are numbered rotation-major; the region copies take
// the MIDP constants, so painting maps them back. Collisions map each screen pixel to the
// source pixel of both objects, which walks the source as the transform steps it.
#include "graphics/GfxCopy.h"
#include "graphics/GfxHandles.h"
#include "graphics/QmGameLayer.h"
#include "graphics/QmImage.h"

#include "vmservices/mvMemory.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps sprites and tiled layers as records behind handles, paints them and tests them for
// overlap. Creation returns the handle; the other calls look it up together with the expected kind
// and do nothing when it does not match. Tiled layers hold cell numbers, and negative ones go
// through a chain of animated tiles that both painting and collision follow. Collision turns each
// object into a Side, compares boxes, then, if asked, pixels. The table is indexed by a sprite's
// transform: 0 to 3 rotate, 4 to 7 are the mirrored ones.
constexpr int32_t kMidpTransform[8]
    = { GFX_TRANS_NONE, GFX_TRANS_ROT90, GFX_TRANS_ROT180, GFX_TRANS_ROT270, GFX_TRANS_MIRROR,
          GFX_TRANS_MIRROR_ROT90, GFX_TRANS_MIRROR_ROT180, GFX_TRANS_MIRROR_ROT270 };

// Sprites and tiled layers share one handle type, and callers cast the result by kind, so a handle
// of the other kind has to come back null.
QmGameLayer* Lookup(int32_t kind, int32_t handle)
{
    auto* layer = static_cast<QmGameLayer*>(gfxHandleLookup(GfxHandleType::Layer, handle));
    return layer && layer->kind == kind ? layer : nullptr;
}

// The grid sits in the same allocation as the record; cells is its byte offset from the record's
// start.
int16_t* Cells(QmTiledLayer* t)
{
    return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(t) + t->cells);
}

// Links are byte offsets from the layer record, with 0 ending the chain. They can be negative,
// because nodes are allocated separately.
QmAnimatedTiles* Node(QmTiledLayer* t, int32_t offset)
{
    return offset ? reinterpret_cast<QmAnimatedTiles*>(reinterpret_cast<uint8_t*>(t) + offset)
                  : nullptr;
}

// The static tile of an animated index; a tile without its node is empty.
int32_t AnimatedTile(QmTiledLayer* t, int32_t index)
{
    if (index >= 0)
        return 0;
    // Two tiles share a node: index -1 is slot 0, the first node's tiles[0]; index -4 is slot 3,
    // the second node's tiles[1]. Widening first lets INT32_MIN be negated.
    int64_t slot = -int64_t(index) - 1;
    QmAnimatedTiles* node = Node(t, t->animated);
    for (int64_t i = 0; node && i < slot / 2; ++i)
        node = Node(t, node->next);
    return node ? node->tiles[slot % 2] : 0;
}

// Positive cells are tile numbers and 0 is empty. An animated index is followed once only; callers
// skip a result of 0 or less.
int32_t Resolve(QmTiledLayer* t, int32_t cell) { return cell < 0 ? AnimatedTile(t, cell) : cell; }

// Walks with a pointer to the link itself, so the head and a node's next are extended in the same
// way. A first store at -5 is slot 4: three nodes are made and the third one's tiles[0] is set. If
// an allocation fails, nothing is stored, and nodes already linked stay with the layer.
void StoreAnimated(QmTiledLayer* t, int32_t index, int32_t tile)
{
    if (index >= 0)
        return;
    int64_t slot = -int64_t(index) - 1;
    int32_t* link = &t->animated;
    // Nodes are appended up to the one needed, so indexes that skip still land in their own
    for (int64_t i = 0; i <= slot / 2; ++i) {
        if (!*link) {
            auto* node = static_cast<QmAnimatedTiles*>(AmMemAllocPointer(sizeof(QmAnimatedTiles)));
            if (!node)
                return;
            // Clears the link and both tiles, so indexes skipped over read as empty.
            std::memset(node, 0, sizeof *node);
            int64_t offset = reinterpret_cast<uint8_t*>(node) - reinterpret_cast<uint8_t*>(t);
            // A link is an int32_t and 0 means no node, so a block too far from the layer cannot
            // be linked and is given back.
            if (offset == 0 || offset != int32_t(offset)) {
                AmMemFreePointer(node);
                return;
            }
            *link = int32_t(offset);
        }
        QmAnimatedTiles* node = Node(t, *link);
        if (i == slot / 2) {
            node->tiles[slot % 2] = int16_t(tile);
            ++t->animatedCount;
            return;
        }
        link = &node->next;
    }
}

void FreeNodes(QmTiledLayer* t)
{
    for (QmAnimatedTiles* node = Node(t, t->animated); node;) {
        // The link has to be read before its node is freed.
        QmAnimatedTiles* next = Node(t, node->next);
        AmMemFreePointer(node);
        node = next;
    }
    t->animated = 0;
}

// transform is a GFX_TRANS constant here, not the layer's own numbering; callers convert first.
void Copy(QmGraphicsContext* context, const QmGameLayer* layer, const QmOffScreen* image, int32_t x,
    int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t transform)
{
    // The plain copy draws opaque sources only; an image with a plane goes keyed whatever the flag
    if (layer->opaque == 1 && image->alphaKind == 0)
        gfxDrawRegion(context->target, &context->clip, x, y, image, sx, sy, w, h, transform);
    else
        gfxDrawRegionKeyed(context->target, &context->clip, x, y, image, sx, sy, w, h, transform);
}

// Draws just the cells that touch the clip, each through Copy, which clips the ones at the edges.
void PaintTiled(
    QmGraphicsContext* context, QmTiledLayer* t, const QmOffScreen* image, int32_t x, int32_t y)
{
    const QmRect& clip = context->clip;
    int64_t cw = t->cellWidth, ch = t->cellHeight;
    int64_t clipRight = int64_t(clip.x) + clip.width, clipBottom = int64_t(clip.y) + clip.height;
    // Property 1 stores cell sizes without a range check, so zero or negative ones are stopped
    // here, before the divisions.
    if (cw <= 0 || ch <= 0 || clipRight <= x || clipBottom <= y)
        return;
    // The first cell rounds down and the end rounds up, to keep partly visible cells. With x = 0,
    // cells 16 wide and a clip from 40 to 90, firstCol is 2 and endCol is 105 / 16 = 6, so columns
    // 2 to 5 are drawn, covering 32 to 95.
    int64_t firstCol = clip.x > x ? (clip.x - int64_t(x)) / cw : 0;
    int64_t firstRow = clip.y > y ? (clip.y - int64_t(y)) / ch : 0;
    int64_t endCol = std::min<int64_t>(t->columns, (clipRight - x + cw - 1) / cw);
    int64_t endRow = std::min<int64_t>(t->rows, (clipBottom - y + ch - 1) / ch);
    int32_t perRow = image->width / t->cellWidth;
    // An image narrower than one cell gives 0, which would be a divisor below.
    if (perRow <= 0)
        return;
    int16_t* cells = Cells(t);
    // last remembers the tile behind sx and sy. Starting at 0 is no match for a drawn tile, since
    // those are above 0.
    int32_t last = 0, sx = 0, sy = 0;
    for (int64_t row = firstRow; row < endRow; ++row) {
        for (int64_t col = firstCol; col < endCol; ++col) {
            int32_t tile = Resolve(t, cells[row * t->columns + col]);
            if (tile <= 0)
                continue;
            if (tile != last) {
                // Tiles count from 1, row by row: with 4 per row and 16 x 16 cells, tile 6 is at
                // column 5 % 4 = 1, row 5 / 4 = 1, so (16, 16).
                sx = ((tile - 1) % perRow) * t->cellWidth;
                sy = ((tile - 1) / perRow) * t->cellHeight;
                last = tile;
            }
            Copy(context, t, image, int32_t(x + col * cw), int32_t(y + row * ch), sx, sy,
                t->cellWidth, t->cellHeight, GFX_TRANS_NONE);
        }
    }
}

// ---- Collisions

struct Box {
    // 64-bit edges keep a 32-bit position plus a size from overflowing.
    int64_t left, top, right, bottom; // right and bottom exclusive
    bool Empty() const { return left >= right || top >= bottom; }
    // Boxes that do not touch give crossed edges, which Empty reports.
    Box Meet(const Box& o) const
    {
        return { std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom) };
    }
};

// A transformed frame's point (X, Y) back in frame coordinates.
void Untransform(
    int32_t transform, int64_t fw, int64_t fh, int64_t X, int64_t Y, int64_t& u, int64_t& v)
{
    // Undoes Transform case by case, so the two switches must change together. In a 10 x 20 frame
    // under transform 1, (3, 4) goes to (19 - 4, 3) = (15, 3), and here u = 3, v = 19 - 15 = 4
    // again.
    switch (transform & 7) {
    case 0:
        u = X, v = Y;
        break;
    case 1:
        u = Y, v = fh - 1 - X;
        break;
    case 2:
        u = fw - 1 - X, v = fh - 1 - Y;
        break;
    case 3:
        u = fw - 1 - Y, v = X;
        break;
    case 4:
        u = fw - 1 - X, v = Y;
        break;
    case 5:
        u = fw - 1 - Y, v = fh - 1 - X;
        break;
    case 6:
        u = X, v = fh - 1 - Y;
        break;
    default:
        u = Y, v = X;
        break;
    }
}

// A frame point in the transformed frame.
void Transform(
    int32_t transform, int64_t fw, int64_t fh, int64_t u, int64_t v, int64_t& X, int64_t& Y)
{
    // fw and fh are the sizes before the transform. Odd numbers swap the axes, so their results
    // span fh by fw.
    switch (transform & 7) {
    case 0:
        X = u, Y = v;
        break;
    case 1:
        X = fh - 1 - v, Y = u;
        break;
    case 2:
        X = fw - 1 - u, Y = fh - 1 - v;
        break;
    case 3:
        X = v, Y = fw - 1 - u;
        break;
    case 4:
        X = fw - 1 - u, Y = v;
        break;
    case 5:
        X = fh - 1 - v, Y = fw - 1 - u;
        break;
    case 6:
        X = u, Y = fh - 1 - v;
        break;
    default:
        X = v, Y = u;
        break;
    }
}

// Points outside the image count as transparent, which also keeps the alpha index in range.
// Without a plane each inside pixel is solid; with one, any non-zero alpha is.
bool Opaque(const QmOffScreen* image, int64_t sx, int64_t sy)
{
    if (sx < 0 || sy < 0 || sx >= image->width || sy >= image->height)
        return false;
    return image->alphaKind == 0 || image->alpha[sy * image->width + sx] != 0;
}

// One side of a test: its collision area and frame area on the screen, and the source pixel
// behind a screen pixel.
struct Side {
    // Kept apart from frame because a sprite's collision rectangle is set independently and may
    // reach beyond its picture.
    Box area;
    Box frame;
    const QmOffScreen* image = nullptr;
    const QmSprite* sprite = nullptr; // null: an unrotated region at (originX, originY)
    int64_t x = 0, y = 0; // the frame's top-left on the screen
    int64_t sourceX = 0, sourceY = 0; // the region's top-left in the image

    bool OpaqueAt(int64_t px, int64_t py) const
    {
        int64_t u = px - x, v = py - y;
        // A sprite's screen offset is turned back into frame coordinates; a region's offset is
        // used as it is.
        if (sprite)
            Untransform(
                sprite->transform, sprite->frameWidth, sprite->frameHeight, px - x, py - y, u, v);
        return Opaque(image, sourceX + u, sourceY + v);
    }
};

// Builds both boxes in screen coordinates from the sprite's stored, untransformed rectangle.
Side SpriteSide(const QmSprite* s, const QmOffScreen* image, int64_t x, int64_t y)
{
    Side side;
    side.image = image;
    side.sprite = s;
    side.x = x, side.y = y;
    side.sourceX = s->frameX, side.sourceY = s->frameY;
    int64_t fw = s->frameWidth, fh = s->frameHeight;
    // A 10 x 20 frame under an odd transform covers 20 x 10 on the screen.
    bool swap = s->transform & 1;
    side.frame = { x, y, x + (swap ? fh : fw), y + (swap ? fw : fh) };
    // The zero box meets nothing, so a sprite without a collision rectangle does not collide.
    if (s->collisionWidth <= 0 || s->collisionHeight <= 0) {
        side.area = { 0, 0, 0, 0 };
        return side;
    }
    int64_t x0, y0, x1, y1;
    // Maps two opposite corner pixels, both inclusive, hence the - 1 here and the + 1 below. In a
    // 10 x 20 frame under transform 1, a 4 x 5 rectangle at (2, 3) has corners (2, 3) and (5, 7),
    // which become (16, 2) and (12, 5).
    Transform(s->transform, fw, fh, s->collisionX, s->collisionY, x0, y0);
    Transform(s->transform, fw, fh, int64_t(s->collisionX) + s->collisionWidth - 1,
        int64_t(s->collisionY) + s->collisionHeight - 1, x1, y1);
    // A transform can reverse the corners' order, so the smaller and larger are picked anew: the
    // example above gives x 12 to 17 and y 2 to 6, ends exclusive.
    side.area = { x + std::min(x0, x1), y + std::min(y0, y1), x + std::max(x0, x1) + 1,
        y + std::max(y0, y1) + 1 };
    return side;
}

// Collision area and frame are the same box, and sprite stays null, so no transform is applied.
Side RegionSide(
    const QmOffScreen* image, int64_t x, int64_t y, int64_t sx, int64_t sy, int64_t w, int64_t h)
{
    Side side;
    side.image = image;
    side.x = x, side.y = y;
    side.sourceX = sx, side.sourceY = sy;
    side.frame = side.area = { x, y, x + w, y + h };
    return side;
}

// Overlapping collision areas settle the answer unless pixelLevel is set; then one screen pixel
// solid on both sides is needed.
bool Collide(const Side& a, const Side& b, bool pixelLevel)
{
    Box meet = a.area.Meet(b.area);
    if (meet.Empty())
        return false;
    if (!pixelLevel)
        return true;
    // OpaqueAt checks the image's bounds, not the frame's. Without this cut, a collision area
    // wider than its frame would pick up pixels of neighbouring frames.
    meet = meet.Meet(a.frame).Meet(b.frame);
    for (int64_t py = meet.top; py < meet.bottom; ++py)
        for (int64_t px = meet.left; px < meet.right; ++px)
            if (a.OpaqueAt(px, py) && b.OpaqueAt(px, py))
                return true;
    return false;
}

} // namespace

// params holds the image handle, the opaque flag, then frame or cell width and height; tiled
// layers also read columns and rows from params[4] and params[5]. Sizes must be 1 to 32767, as
// they are stored in 16 bits. Returns the handle, or -1 on failure.
int32_t QmGameLayerCreate(int32_t kind, const int32_t* params)
{
    if (!params || params[2] <= 0 || params[3] <= 0 || params[2] > INT16_MAX
        || params[3] > INT16_MAX)
        return -1;
    QmGameLayer* layer = nullptr;
    if (kind == QM_LAYER_SPRITE) {
        auto* s = static_cast<QmSprite*>(AmMemAllocPointer(sizeof(QmSprite)));
        if (!s)
            return -1;
        *s = QmSprite {};
        // The collision rectangle starts as the whole frame, at (0, 0) from the cleared record.
        s->frameWidth = s->collisionWidth = int16_t(params[2]);
        s->frameHeight = s->collisionHeight = int16_t(params[3]);
        layer = s;
    } else if (kind == QM_LAYER_TILED) {
        if (params[4] <= 0 || params[5] <= 0 || params[4] > INT16_MAX || params[5] > INT16_MAX)
            return -1;
        // Two bytes a cell plus 36 for the record: 10 x 10 cells take (100 + 18) * 2 = 236. The
        // cells begin at sizeof(QmTiledLayer), so a change to that struct has to be checked
        // against the 18.
        int64_t bytes = (int64_t(params[4]) * params[5] + 18) * 2;
        if (bytes > INT32_MAX)
            return -1;
        auto* t = static_cast<QmTiledLayer*>(AmMemAllocPointer(int32_t(bytes)));
        if (!t)
            return -1;
        // Zero makes each cell empty and leaves the animated chain without nodes.
        std::memset(t, 0, size_t(bytes));
        t->cellWidth = int16_t(params[2]);
        t->cellHeight = int16_t(params[3]);
        t->columns = int16_t(params[4]);
        t->rows = int16_t(params[5]);
        t->cells = sizeof(QmTiledLayer);
        layer = t;
    } else {
        return -1;
    }
    layer->kind = kind;
    layer->image = params[0];
    layer->opaque = params[1];
    int32_t handle = gfxHandleInsert(GfxHandleType::Layer, layer);
    if (handle == 0) {
        // No handle refers to the record yet, so it is freed here.
        AmMemFreePointer(layer);
        return -1;
    }
    return handle;
}

// The kind is checked before removal, so a handle of the other kind keeps its record. The image
// handle inside is not released.
void QmGameLayerDestroy(int32_t kind, int32_t layer)
{
    if (layer == 0 || layer == -1 || !Lookup(kind, layer))
        return;
    auto* record = static_cast<QmGameLayer*>(gfxHandleRemove(GfxHandleType::Layer, layer));
    // Nodes go first, since their offsets are counted from the record's address.
    if (record->kind == QM_LAYER_TILED)
        FreeNodes(static_cast<QmTiledLayer*>(record));
    AmMemFreePointer(record);
}

// Property 1 serves both kinds, 0 and 6 tiled layers, 2 to 5 sprites; other numbers are ignored.
// The length v needs depends on the property, up to five values for 0.
void QmGameLayerSetProperty(int32_t kind, int32_t layer, int32_t property, const int32_t* v)
{
    QmGameLayer* record = Lookup(kind, layer);
    if (!record || !v)
        return;
    if (property == 1) {
        // v[1] is not read, and the opaque flag, collision rectangle and cells keep their values.
        record->image = v[0];
        if (kind == QM_LAYER_SPRITE) {
            auto* s = static_cast<QmSprite*>(record);
            s->frameWidth = int16_t(v[2]), s->frameHeight = int16_t(v[3]);
        } else {
            auto* t = static_cast<QmTiledLayer*>(record);
            t->cellWidth = int16_t(v[2]), t->cellHeight = int16_t(v[3]);
        }
        return;
    }
    if (kind == QM_LAYER_TILED) {
        auto* t = static_cast<QmTiledLayer*>(record);
        if (property == 0) {
            // Only the part of the rectangle inside the grid
            int64_t c0 = std::max(v[0], 0), r0 = std::max(v[1], 0);
            // On a grid of 8 columns, v[0] = -2 and v[2] = 5 give c0 = 0 and c1 = 3, so columns 0
            // to 2 are filled.
            int64_t c1 = std::min<int64_t>(int64_t(v[0]) + v[2], t->columns);
            int64_t r1 = std::min<int64_t>(int64_t(v[1]) + v[3], t->rows);
            for (int64_t r = r0; r < r1; ++r)
                for (int64_t c = c0; c < c1; ++c)
                    Cells(t)[r * t->columns + c] = int16_t(v[4]);
        } else if (property == 6) {
            StoreAnimated(t, v[0], v[1]);
        }
        return;
    }
    auto* s = static_cast<QmSprite*>(record);
    switch (property) {
    case 2:
        s->frameX = v[0], s->frameY = v[1];
        break;
    case 3:
        s->collisionX = v[0], s->collisionY = v[1];
        s->collisionWidth = v[2], s->collisionHeight = v[3];
        break;
    case 4:
        s->referenceX = v[0], s->referenceY = v[1];
        break;
    case 5:
        // The mask also turns negative input into 0 to 7.
        s->transform = int16_t(v[0] & 7);
        break;
    default:
        break;
    }
}

// Returns 1 when *value was written; on 0 it is untouched. which 0 reads a cell as stored, so an
// animated cell comes back negative; which 1 takes an animated index in position[0].
int32_t QmGameLayerGetCell(
    int32_t kind, int32_t layer, int32_t which, const int32_t* position, int32_t* value)
{
    auto* t = static_cast<QmTiledLayer*>(kind == QM_LAYER_TILED ? Lookup(kind, layer) : nullptr);
    if (!t || !position || !value)
        return 0;
    if (which == 1) {
        *value = AnimatedTile(t, position[0]);
        // An index that was never set still answers 1, with tile 0.
        return 1;
    }
    if (which != 0 || position[0] < 0 || position[1] < 0 || position[0] >= t->columns
        || position[1] >= t->rows)
        return 0;
    *value = Cells(t)[position[1] * t->columns + position[0]];
    return 1;
}

void QmGameLayerPaint(QmGraphicsContext* context, int32_t kind, int32_t layer, int32_t x, int32_t y)
{
    QmGameLayer* record = Lookup(kind, layer);
    if (!context || !record)
        return;
    // The image is looked up at each paint, and nothing is drawn if its handle gives none.
    const QmOffScreen* image = gfxImageFromHandle(record->image);
    if (!image)
        return;
    if (kind == QM_LAYER_TILED) {
        PaintTiled(context, static_cast<QmTiledLayer*>(record), image, x, y);
        return;
    }
    auto* s = static_cast<QmSprite*>(record);
    Copy(context, s, image, x, y, s->frameX, s->frameY, s->frameWidth, s->frameHeight,
        kMidpTransform[s->transform & 7]);
}

// Returns 1 for a collision and 0 otherwise, which includes a null query, a handle that is not
// found and an unknown otherKind.
int32_t QmGameLayerCollides(const QmGameCollision* q)
{
    if (!q)
        return 0;
    auto* s = static_cast<QmSprite*>(Lookup(QM_LAYER_SPRITE, q->sprite));
    const QmOffScreen* image = s ? gfxImageFromHandle(s->image) : nullptr;
    if (!image)
        return 0;
    Side mine = SpriteSide(s, image, q->x, q->y);
    bool pixel = q->pixelLevel != 0;
    switch (q->otherKind) {
    case 0: {
        auto* o = static_cast<QmSprite*>(Lookup(QM_LAYER_SPRITE, q->other));
        const QmOffScreen* oi = o ? gfxImageFromHandle(o->image) : nullptr;
        return oi && Collide(mine, SpriteSide(o, oi, q->otherX, q->otherY), pixel);
    }
    case 1: {
        auto* t = static_cast<QmTiledLayer*>(Lookup(QM_LAYER_TILED, q->other));
        const QmOffScreen* ti = t ? gfxImageFromHandle(t->image) : nullptr;
        // Guards the divisions by cellWidth here and by perRow below.
        if (!ti || t->cellWidth <= 0 || ti->width / t->cellWidth <= 0)
            return 0;
        int32_t perRow = ti->width / t->cellWidth;
        for (int64_t row = 0; row < t->rows; ++row)
            for (int64_t col = 0; col < t->columns; ++col) {
                // Every cell of the grid is visited; Collide's box test drops distant ones before
                // any pixel is read.
                int32_t tile = Resolve(t, Cells(t)[row * t->columns + col]);
                if (tile <= 0)
                    continue;
                Side cell = RegionSide(ti, q->otherX + col * t->cellWidth,
                    q->otherY + row * t->cellHeight, ((tile - 1) % perRow) * t->cellWidth,
                    ((tile - 1) / perRow) * t->cellHeight, t->cellWidth, t->cellHeight);
                if (Collide(mine, cell, pixel))
                    return 1;
            }
        return 0;
    }
    // Here other is an image handle, and the whole image takes part, untransformed.
    case 2:
    case 3: {
        const QmOffScreen* oi = gfxImageFromHandle(q->other);
        return oi
            && Collide(
                mine, RegionSide(oi, q->otherX, q->otherY, 0, 0, oi->width, oi->height), pixel);
    }
    default:
        return 0;
    }
}
