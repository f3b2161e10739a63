// Random geometry and clips for every rasteriser routine, sizes, radii and coordinates mostly up
// to 2^20 and now and then any 32-bit value: a write outside the surface stops the sanitised run,
// a write outside the clip aborts, and a hang shows as libFuzzer's timeout.
#include "graphics/GfxRaster.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    int32_t Next()
    {
        uint32_t v = 0;
        size_t n = size < 4 ? size : 4;
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return static_cast<int32_t>(v);
    }
    // Mostly within +-2^20, now and then any value
    int32_t Geometry()
    {
        int32_t v = Next();
        if ((v & 0xF) == 0xF)
            return Next();
        return Size(v);
    }
    int32_t Size(int32_t v) { return (v >> 4) % (1 << 20); }
    // Mostly within +-2^20, now and then any size up to the largest: the ellipse walk visits
    // only what the clip holds
    int32_t Size()
    {
        int32_t v = Next();
        if ((v & 0xF) == 0xE)
            return Next() & 0x7FFFFFFF;
        return Size(v);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in { data, size };
    const int32_t op = in.Next() & 0xFF;
    const int32_t w = 1 + (in.Next() & 63), h = 1 + (in.Next() & 63);
    std::vector<uint16_t> pixels(size_t(w) * h, 0);
    QmOffScreen surface { pixels.data(), w, h, 0, 1, QM_NO_ALPHA_PLANE };
    QmRect clip { in.Next() % 80, in.Next() % 80, in.Next() % 80, in.Next() % 80 };
    const int32_t a = in.Geometry(), b = in.Geometry();
    const bool line = op % 14 < 2;
    const int32_t c = line ? in.Geometry() : in.Size(), d = line ? in.Geometry() : in.Size();
    const int32_t e = in.Geometry(), f = in.Geometry();
    const uint16_t ink = 0xFFFF;
    switch (op % 14) {
    case 0:
        gfxDrawLine(&surface, &clip, ink, a, b, c, d);
        break;
    case 1:
        gfxDrawLineDotted(&surface, &clip, ink, a, b, c, d);
        break;
    case 2:
        gfxDrawRect(&surface, &clip, ink, a, b, c, d);
        break;
    case 3:
        gfxDrawRectDotted(&surface, &clip, ink, a, b, c, d);
        break;
    case 4:
        gfxFillRect(&surface, &clip, ink, a, b, c, d);
        break;
    case 5:
        gfxDrawRoundRect(&surface, &clip, ink, a, b, c, d, e, f);
        break;
    case 6:
        gfxDrawRoundRectDotted(&surface, &clip, ink, a, b, c, d, e, f);
        break;
    case 7:
        gfxFillRoundRect(&surface, &clip, ink, a, b, c, d, e, f);
        break;
    case 8:
        gfxDrawArc(&surface, &clip, ink, a, b, c, d, e, f);
        break;
    case 9:
        gfxDrawArcDotted(&surface, &clip, ink, a, b, c, d, e, f);
        break;
    case 10:
        gfxFillArc(&surface, &clip, ink, a, b, c, d, e, f);
        break;
    default: {
        int32_t xs[32], ys[32];
        const int32_t n = 3 + (op >> 4) % 30;
        for (int32_t i = 0; i < n; ++i) {
            xs[i] = in.Geometry();
            ys[i] = in.Geometry();
        }
        gfxFillPolygon(&surface, &clip, ink, xs, ys, n);
        break;
    }
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (pixels[size_t(y) * w + x]
                && !(x >= clip.x && int64_t(x) < int64_t(clip.x) + clip.width && y >= clip.y
                    && int64_t(y) < int64_t(clip.y) + clip.height))
                std::abort();
    return 0;
}
