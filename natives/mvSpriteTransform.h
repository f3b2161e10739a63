// A sprite's geometry under the eight MIDP transforms: where its collision rectangle and its
// reference pixel land inside the transformed frame, and the frame's size. The Sprite natives
// keep the Java fields in step with this table; the layer record takes its own transform code.
#pragma once

#include "graphics/QmOffScreen.h"

#include <cstdint>

struct SpriteGeometry {
    QmRect collision; // after the transform, relative to the layer
    int32_t refX; // the reference pixel after the transform, relative to the layer
    int32_t refY;
    int32_t layerWidth;
    int32_t layerHeight;
};

// transform 0..7 (the caller checks); frame (W, H); the rectangle and pixel as defined.
SpriteGeometry mvSprite_transformGeometry(int32_t transform, int32_t frameWidth,
    int32_t frameHeight, const QmRect& collision, int32_t refX, int32_t refY);
// The game-layer record's code of a MIDP transform 0..7.
int32_t mvSprite_layerTransform(int32_t transform);
