// Rectangles, lines and single pixels. Lines are walked with Bresenham's steps and leave out
// their last point; a pen wider than one pixel paints a square of its width at every step; a
// dashed pen runs 18 pixels on and 6 off (the gaps take the background colour when the
// background mode is OPAQUE), its phase carried along a path until the next MoveToEx.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Raster.h"
#include "platform/win/Edge.h"

using namespace platform::gdi;

namespace {

// Draws outlines, fills and pixels through a DrawTarget made for each call. The functions look up
// the DC, build the target, test Ok(), and move logical coordinates onto the surface before
// painting. The target lives until the lambda returns, so a framebuffer's lock covers the whole
// call. PenPainter does the line work for Rectangle, LineTo and Polyline, and keeps its dash phase
// in the DC so that separate LineTo calls continue one pattern.
constexpr int kDashOn = 18;
constexpr int kDashPeriod = 24;

// Borrows the target, DC and pen by reference, so it must not outlive the call that made it.
// Coordinates given to it are surface coordinates, with the target's offsets already added.
struct PenPainter {
    DrawTarget& target;
    DeviceContext& dc;
    const PenObject& pen;

    void Plot(int x, int y, DWORD pixel)
    {
        // WritePixel gets just the surface and knows nothing of the clip, so a thin pen tests it
        // here.
        if (pen.width <= 1) {
            if (target.InClip(x, y))
                WritePixel(target.surface(), x, y, pixel);
            return;
        }
        // Width 3 covers x-1 to x+1; an even width has its extra pixel on the left and top, so
        // width 4 covers x-2 to x+1.
        const int half = pen.width / 2;
        FillArea(target, { x - half, y - half, x - half + pen.width, y - half + pen.width }, pixel);
    }

    // Surface coordinates; the end point is left out.
    void Line(int x0, int y0, int x1, int y1)
    {
        // A null pen leaves the dash phase as it was.
        if (pen.style == PS_NULL)
            return;
        const PixelFormat format = target.surface().format;
        const DWORD ink = EncodeColor(format, pen.color),
                    gap = EncodeColor(format, dc.state.bkColor);
        const bool dashed = pen.style == PS_DASH, fillGaps = dc.state.bkMode == OPAQUE;
        // dy is kept negative so that one error term serves both axes and all directions. From
        // (0,0) to (4,2), dx is 4, dy is -2 and err starts at 2; the points plotted are (0,0),
        // (1,1), (2,1) and (3,2).
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        while (x0 != x1 || y0 != y1) {
            if (!dashed) {
                Plot(x0, y0, ink);
            } else {
                // Phases 0 to 17 are ink and 18 to 23 are gap.
                bool on = dc.dashPhase % kDashPeriod < kDashOn;
                if (on || fillGaps)
                    Plot(x0, y0, on ? ink : gap);
                // The phase moves on for clipped pixels and unpainted gaps too, so clipping does
                // not shift the pattern.
                dc.dashPhase = (dc.dashPhase + 1) % kDashPeriod;
            }
            // Both tests must use the error from before this step, as the first branch changes
            // err. When both pass, the step is diagonal.
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
        // Reached for a zero-length line as well, which Rectangle relies on when it plots a single
        // pixel itself.
        target.MarkDrawn();
    }
};

std::shared_ptr<DeviceContext> DcFor(HDC hdc) { return LookupDc(hdc); }

} // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = DcFor(hdc);
        // The brush is looked up after the DC was found, so a bad DC handle keeps the error
        // LookupDc set.
        std::shared_ptr<BrushObject> fill = dc ? LookupBrush(brush) : nullptr;
        if (!dc || !fill)
            return 0;
        if (!rect) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        DrawTarget target(*dc);
        if (!target.Ok())
            return 0;
        // A null brush paints nothing but still counts as success.
        if (fill->style != BS_NULL)
            FillArea(target, target.ToSurface(rect->left, rect->top, rect->right, rect->bottom),
                EncodeColor(target.surface().format, fill->color));
        return 1;
    });
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    return platform::win::Guarded(0, [&]() -> int {
        std::shared_ptr<DeviceContext> dc = DcFor(hdc);
        std::shared_ptr<BrushObject> fill = dc ? LookupBrush(brush) : nullptr;
        if (!dc || !fill || !rect)
            return 0;
        DrawTarget target(*dc);
        if (!target.Ok())
            return 0;
        // ToSurface puts the corners in order, so Empty() here means zero width or height; that is
        // a success with nothing to draw.
        PixelRect r = target.ToSurface(rect->left, rect->top, rect->right, rect->bottom);
        if (r.Empty() || fill->style == BS_NULL)
            return 1;
        const DWORD pixel = EncodeColor(target.surface().format, fill->color);
        // The four strips are one pixel thick and lie inside the rectangle: for {0,0,10,5} they
        // are rows 0 and 4 and columns 0 and 9. Corners are filled twice, which does not matter
        // with a plain colour.
        FillArea(target, { r.left, r.top, r.right, r.top + 1 }, pixel);
        FillArea(target, { r.left, r.bottom - 1, r.right, r.bottom }, pixel);
        FillArea(target, { r.left, r.top, r.left + 1, r.bottom }, pixel);
        FillArea(target, { r.right - 1, r.top, r.right, r.bottom }, pixel);
        return 1;
    });
}

BOOL InvertRect(HDC hdc, const RECT* rect)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = DcFor(hdc);
        if (!dc || !rect)
            return FALSE;
        DrawTarget target(*dc);
        if (!target.Ok())
            return FALSE;
        // DSTINVERT uses the destination alone, so the selected brush is passed along without
        // affecting the result. Inverting the same area again restores it.
        FillRop(target, *dc->state.brush,
            target.ToSurface(rect->left, rect->top, rect->right, rect->bottom), DSTINVERT);
        return TRUE;
    });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = DcFor(hdc);
        if (!dc)
            return FALSE;
        DrawTarget target(*dc);
        if (!target.Ok())
            return FALSE;
        PixelRect r = target.ToSurface(left, top, right, bottom);
        if (r.Empty())
            return TRUE;
        const PenObject& pen = *dc->state.pen;
        const BrushObject& brush = *dc->state.brush;
        // The fill comes before the outline because a wide pen reaches into the interior and has
        // to end up on top.
        if (brush.style != BS_NULL) {
            // Without a pen the fill is a pixel smaller on the right and at the bottom, as in
            // Windows.
            PixelRect inside = pen.style == PS_NULL
                ? PixelRect { r.left, r.top, r.right - 1, r.bottom - 1 }
                : PixelRect { r.left + 1, r.top + 1, r.right - 1, r.bottom - 1 };
            FillArea(target, inside, EncodeColor(target.surface().format, brush.color));
        }
        if (pen.style != PS_NULL) {
            PenPainter painter { target, *dc, pen };
            // Right and bottom are exclusive, so the outline runs along the last column and row
            // inside them.
            const int x1 = r.right - 1, y1 = r.bottom - 1;
            dc->dashPhase = 0;
            // Each side leaves out its end point and the next side starts there, so the corners
            // are painted once. For {0,0,4,3} the sides plot 3, 2, 3 and 2 pixels, the 10 of the
            // border.
            painter.Line(r.left, r.top, x1, r.top);
            painter.Line(x1, r.top, x1, y1);
            painter.Line(x1, y1, r.left, y1);
            painter.Line(r.left, y1, r.left, r.top);
            if (x1 == r.left && y1 == r.top) // a single pixel has no line to draw
                painter.Plot(r.left, r.top, EncodeColor(target.surface().format, pen.color));
        }
        return TRUE;
    });
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = DcFor(hdc);
        if (!dc)
            return FALSE;
        if (previous)
            *previous = dc->state.position;
        // Kept in logical coordinates; LineTo adds the offsets when it draws, so a viewport change
        // in between moves the start point too.
        dc->state.position = { x, y };
        dc->dashPhase = 0;
        return TRUE;
    });
}

BOOL LineTo(HDC hdc, int x, int y)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<DeviceContext> dc = DcFor(hdc);
        if (!dc)
            return FALSE;
        DrawTarget target(*dc);
        if (!target.Ok())
            return FALSE;
        // The dash phase is not reset here, which lets a path of LineTo calls run on in one
        // pattern.
        PenPainter painter { target, *dc, *dc->state.pen };
        const POINT from = dc->state.position;
        painter.Line(from.x + target.offsetX(), from.y + target.offsetY(), x + target.offsetX(),
            y + target.offsetY());
        // Reached with a null pen too, but not when there was nowhere to draw; then the position
        // stays put.
        dc->state.position = { x, y };
        return TRUE;
    });
}

BOOL Polyline(HDC hdc, const POINT* points, int count)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!points || count < 2) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::shared_ptr<DeviceContext> dc = DcFor(hdc);
        if (!dc)
            return FALSE;
        DrawTarget target(*dc);
        if (!target.Ok())
            return FALSE;
        PenPainter painter { target, *dc, *dc->state.pen };
        // A polyline starts its own dash pattern and neither reads nor changes the current
        // position.
        dc->dashPhase = 0;
        const int ox = target.offsetX(), oy = target.offsetY();
        // A joint is left out by the segment ending there and painted by the one starting there;
        // the last point of all stays unpainted.
        for (int i = 1; i < count; ++i)
            painter.Line(
                points[i - 1].x + ox, points[i - 1].y + oy, points[i].x + ox, points[i].y + oy);
        return TRUE;
    });
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    return platform::win::Guarded(CLR_INVALID, [&]() -> COLORREF {
        std::shared_ptr<DeviceContext> dc = DcFor(hdc);
        if (!dc)
            return CLR_INVALID;
        DrawTarget target(*dc);
        // If the target failed, the offsets are still 0 and Ok() is tested before the coordinates
        // are used.
        const int sx = x + target.offsetX(), sy = y + target.offsetY();
        if (!target.Ok() || !target.InClip(sx, sy))
            return CLR_INVALID;
        const PixelFormat format = target.surface().format;
        WritePixel(target.surface(), sx, sy, EncodeColor(format, color));
        target.MarkDrawn();
        // Returns the colour as the surface's format can hold it, which may differ from the one
        // asked for.
        return NearestColor(format, color);
    });
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    return platform::win::Guarded(CLR_INVALID, [&]() -> COLORREF {
        std::shared_ptr<DeviceContext> dc = DcFor(hdc);
        if (!dc)
            return CLR_INVALID;
        // Reading takes the framebuffer's lock as drawing does, but without MarkDrawn no change is
        // announced at the end.
        DrawTarget target(*dc);
        const int sx = x + target.offsetX(), sy = y + target.offsetY();
        if (!target.Ok() || !target.InClip(sx, sy))
            return CLR_INVALID;
        return DecodeColor(target.surface().format, ReadPixel(target.surface(), sx, sy));
    });
}
