// The transform table of sprites, row by row as MIDP defines the transforms.
#include "natives/mvSpriteTransform.h"

// Mirroring an axis turns the rectangle's far edge into its near one, hence H - ch - cy; the
// reference pixel is one unit wide, hence H - dy - 1. With H = 20, cy = 3, ch = 5 and dy = 3,
// transform 1 gives y 12 and reference row 16.
SpriteGeometry mvSprite_transformGeometry(int32_t transform, int32_t frameWidth,
    int32_t frameHeight, const QmRect& collision, int32_t refX, int32_t refY)
{
    // Java's int arithmetic: a MIDlet's odd rectangle wraps instead of overflowing
    const uint32_t W = uint32_t(frameWidth), H = uint32_t(frameHeight);
    const uint32_t cx = uint32_t(collision.x), cy = uint32_t(collision.y);
    const uint32_t cw = uint32_t(collision.width), ch = uint32_t(collision.height);
    const uint32_t dx = uint32_t(refX), dy = uint32_t(refY);
    // Takes the wrapped unsigned values back to int, so a negative coordinate comes out right: H
    // 20, ch 5, cy -2 gives 17.
    auto row = [](uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t rx, uint32_t ry,
                   uint32_t lw, uint32_t lh) {
        return SpriteGeometry { { int32_t(x), int32_t(y), int32_t(w), int32_t(h) }, int32_t(rx),
            int32_t(ry), int32_t(lw), int32_t(lh) };
    };
    switch (transform) {
    case 1:
        return row(cx, H - ch - cy, cw, ch, dx, H - dy - 1, W, H);
    case 2:
        return row(W - cw - cx, cy, cw, ch, W - dx - 1, dy, W, H);
    case 3:
        return row(W - cw - cx, H - ch - cy, cw, ch, W - dx - 1, H - dy - 1, W, H);
    // From here to 7 the axes are exchanged, so the rectangle is ch by cw and the layer H by W.
    case 4:
        return row(cy, cx, ch, cw, dy, dx, H, W);
    case 5:
        return row(H - ch - cy, cx, ch, cw, H - dy - 1, dx, H, W);
    case 6:
        return row(cy, W - cw - cx, ch, cw, dy, W - dx - 1, H, W);
    case 7:
        return row(H - ch - cy, W - cw - cx, ch, cw, H - dy - 1, W - dx - 1, H, W);
    // Transform 0, and a value outside 0..7 too, leaves the geometry unchanged.
    default:
        return row(cx, cy, cw, ch, dx, dy, W, H);
    }
}

// The eight codes are distinct, so no two transforms share one; 5 maps to 1, for example. The
// range test guards the table index, and a value outside it gets code 0.
int32_t mvSprite_layerTransform(int32_t transform)
{
    static constexpr int32_t kCodes[8] = { 0, 6, 4, 2, 7, 1, 3, 5 };
    return transform >= 0 && transform < 8 ? kCodes[transform] : 0;
}
