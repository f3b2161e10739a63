// The native records of the game API's sprites and tiled layers: their properties, painting
// into a graphics context, cell reads and collision queries. Records travel as handles of
// GfxHandles.h; every field, the image included, is 32 bits or less, so the records keep their
// size on a 64-bit build.
#pragma once

#include "graphics/QmOffScreen.h"

#include <cstdint>

enum : int32_t { QM_LAYER_SPRITE = 1, QM_LAYER_TILED = 2 };

struct QmGameLayer {
    int32_t kind;
    int32_t opaque; // 1: plain region copy, else the keyed copy
    int32_t image; // image or offscreen handle
};

// Positions in 32 bits: a frame of a wide image lies past x = 32767 from frame 33 of 1000
// pixels on, and a MIDlet's collision rectangle and reference pixel may lie anywhere.
struct QmSprite : QmGameLayer {
    int32_t frameX, frameY;
    int16_t frameWidth, frameHeight;
    int16_t transform; // rotation-major: 0 none, 1 ROT90 ... 4 MIRROR ... 7 MIRROR_ROT270
    int16_t reserved;
    int32_t collisionX, collisionY, collisionWidth, collisionHeight;
    int32_t referenceX, referenceY;
};
static_assert(sizeof(QmSprite) == 52);

// An animated tile's node: tiles -1 and -2 in the first, -3 and -4 in the second, and so on.
struct QmAnimatedTiles {
    int32_t next; // byte offset of the next node from the layer record, 0 at the end
    int16_t tiles[2];
};
static_assert(sizeof(QmAnimatedTiles) == 8);

// One block: this header, then columns x rows cells (0 empty, n > 0 tile n, n < 0 animated).
struct QmTiledLayer : QmGameLayer {
    int16_t cellWidth, cellHeight, columns, rows;
    int32_t animatedCount;
    int32_t animated; // byte offset of the first node from the record, 0 for none
    int32_t cells; // byte offset of the cells from the record
    int32_t reserved;
};
static_assert(sizeof(QmTiledLayer) == 36);

// params: image, opaque, frame or cell width, frame or cell height, and for a tiled layer the
// columns and rows. A handle, or -1 without memory, for another kind or for sizes that are
// not positive.
int32_t QmGameLayerCreate(int32_t kind, const int32_t* params);
// 0 and -1 are ignored.
void QmGameLayerDestroy(int32_t kind, int32_t layer);
void QmGameLayerSetProperty(int32_t kind, int32_t layer, int32_t property, const int32_t* values);
// which 0: position {column, row} gives the cell; which 1: position {animated index} gives its
// static tile (0 when it has none). 1, or 0 for another kind, which or a position outside.
int32_t QmGameLayerGetCell(
    int32_t kind, int32_t layer, int32_t which, const int32_t* position, int32_t* value);
void QmGameLayerPaint(
    QmGraphicsContext* context, int32_t kind, int32_t layer, int32_t x, int32_t y);

// A collision test: the sprite at (x, y), the top-left of its transformed frame, against another
// object: kind 0 sprite, 1 tiled layer, 2 mutable image (an offscreen), 3 immutable image.
struct QmGameCollision {
    int32_t pixelLevel;
    int32_t sprite;
    int32_t x;
    int32_t y;
    int32_t otherKind;
    int32_t other;
    int32_t otherX;
    int32_t otherY;
};
int32_t QmGameLayerCollides(const QmGameCollision* query);
