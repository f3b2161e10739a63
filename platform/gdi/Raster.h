// The blit cores that BitBlt, StretchBlt, the DIB calls, icons and image lists share. They take
// a locked target and clip against it once.
#pragma once

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/PixelLoops.h"

#include <optional>

namespace platform::gdi {

// The source operation of a raster op that reads the source; nullopt for the others.
std::optional<SourceOp> SourceRop(DWORD rop);
// Runs a raster op that reads no source (PATCOPY, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS)
// over a surface rectangle; false for any other op.
bool FillRop(DrawTarget& target, const BrushObject& brush, const PixelRect& rect, DWORD rop);

// Fills a surface rectangle through the clip.
void FillArea(DrawTarget& target, const PixelRect& rect, DWORD pixel);

// Copies the area (srcX, srcY, width, height) of `src` (its own pixels) to logical (x, y).
// Parts outside the source are left alone; `src` may share pixels with the target.
void CopyArea(DrawTarget& target, int x, int y, int width, int height, const Surface& src, int srcX,
    int srcY, SourceOp op);
// Nearest-pixel stretch of a source area onto a logical rectangle; negative sizes mirror.
void StretchArea(DrawTarget& target, int x, int y, int width, int height, const Surface& src,
    int srcX, int srcY, int srcWidth, int srcHeight, SourceOp op);

} // namespace platform::gdi
