// Reading a BITMAPINFO: the formats GDI takes, and surfaces over a caller's DIB bits.
#pragma once

#include "platform/gdi/Surface.h"

#include <optional>

namespace platform::gdi {

struct DibLayout {
    int width = 0;
    int height = 0; // rows, always positive
    bool topDown = false;
    PixelFormat format = PixelFormat::Rgb565;
    std::ptrdiff_t strideBytes = 0; // of one row in memory
    DWORD masks[3] {};
};

// Nullopt (ERROR_INVALID_PARAMETER) for a header we do not take, or sizes beyond 16384 pixels.
std::optional<DibLayout> ReadDibLayout(const BITMAPINFO* info);

// A surface, rows from the top, over `rows` rows of DIB memory starting at `bits`, which holds
// the rows in the DIB's own order (from the bottom for a bottom-up DIB).
Surface DibRowsSurface(const DibLayout& layout, const void* bits, int rows);

} // namespace platform::gdi
