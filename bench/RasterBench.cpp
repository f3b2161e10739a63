// The rasteriser's lines, rectangles, rounded rectangles and arcs against cairo drawing the same
// shapes without antialiasing into the same 240 x 320 RGB565 screen, one-pixel strokes.
#include "bench/support/Ratios.h"
#include "graphics/GfxRaster.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int32_t kWidth = 240, kHeight = 320;

// A box, and for arcs also a start angle and a sweep in degrees. Lines, rectangles and rounded
// rectangles ignore the last two.
struct Shape {
    int32_t x, y, w, h, start, span;
};

// The fixed seed gives both sides the same 256 shapes on each call.
std::vector<Shape> Shapes()
{
    std::mt19937 rng(30);
    std::vector<Shape> shapes(256);
    for (auto& s : shapes) {
        // Corners start on the screen, but the shapes may leave it: x up to 199 plus a width up to
        // 127 reaches 326 on a screen 240 wide. Clipping is therefore part of what is measured.
        s.x = static_cast<int32_t>(rng() % 200);
        s.y = static_cast<int32_t>(rng() % 280);
        s.w = 8 + static_cast<int32_t>(rng() % 120);
        s.h = 8 + static_cast<int32_t>(rng() % 120);
        s.start = static_cast<int32_t>(rng() % 360);
        // The sweep is 30 to 329 degrees, so no arc is a full turn.
        s.span = 30 + static_cast<int32_t>(rng() % 300);
    }
    return shapes;
}

enum class Kind { Line, Rect, RoundRect, Arc };

void Ours(benchmark::State& state, Kind kind)
{
    std::vector<uint16_t> pixels(size_t(kWidth) * kHeight);
    // A view over the vector's pixels, which must keep their place while the screen is in use.
    QmOffScreen screen { pixels.data(), kWidth, kHeight, 0, 1, QM_NO_ALPHA_PLANE };
    const std::vector<Shape> shapes = Shapes();
    // Changes on each pass and wraps to 0 after 65535.
    uint16_t colour = 0;
    for (auto _ : state) {
        ++colour;
        for (const Shape& s : shapes) {
            switch (kind) {
            case Kind::Line:
                // The line ends half the height down: a box 100 high gives a drop of 50 rows.
                // Cairo's line uses the same integer half.
                gfxDrawLine(&screen, nullptr, colour, s.x, s.y, s.x + s.w, s.y + s.h / 2);
                break;
            case Kind::Rect:
                gfxDrawRect(&screen, nullptr, colour, s.x, s.y, s.w, s.h);
                break;
            case Kind::RoundRect:
                // The corner sizes 16 and 12 are matched in Cairo below by radii of 8 and 6, half
                // of each.
                gfxDrawRoundRect(&screen, nullptr, colour, s.x, s.y, s.w, s.h, 16, 12);
                break;
            case Kind::Arc:
                gfxDrawArc(&screen, nullptr, colour, s.x, s.y, s.w, s.h, s.start, s.span);
                break;
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

void Cairo(benchmark::State& state, Kind kind)
{
    std::vector<uint16_t> pixels(size_t(kWidth) * kHeight);
    // Cairo draws into the vector's own memory, with 240 * 2 = 480 bytes a row. The surface does
    // not own that memory, so it is destroyed before the vector goes.
    cairo_surface_t* surface
        = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
            CAIRO_FORMAT_RGB16_565, kWidth, kHeight, kWidth * 2);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    const std::vector<Shape> shapes = Shapes();
    int colour = 0;
    for (auto _ : state) {
        ++colour;
        cairo_set_source_rgb(cr, (colour & 1) ? 1.0 : 0.5, 0.25, 0.75);
        for (const Shape& s : shapes) {
            // Pixel centres at .5 so that the one-pixel strokes cover whole pixels
            const double x = s.x + 0.5, y = s.y + 0.5;
            switch (kind) {
            case Kind::Line:
                cairo_move_to(cr, x, y);
                cairo_line_to(cr, x + s.w, y + s.h / 2);
                break;
            case Kind::Rect:
                cairo_rectangle(cr, x, y, s.w, s.h);
                break;
            case Kind::RoundRect: {
                const double a = 8, b = 6;
                cairo_new_sub_path(cr);
                // The corners go bottom right, bottom left, top left, top right, a quarter turn
                // each. Because y grows downwards, angles from 0 to 90 degrees lie at the bottom
                // right. cairo_arc joins each corner to the end of the last one with a straight
                // line, which draws three of the sides.
                for (int c = 0; c < 4; ++c) {
                    const double cx = c == 0 || c == 3 ? x + s.w - a : x + a;
                    const double cy = c < 2 ? y + s.h - b : y + b;
                    cairo_save(cr);
                    cairo_translate(cr, cx, cy);
                    // Stretches the unit circle into an 8 by 6 ellipse. The restore comes before
                    // the stroke, or the pen would be stretched too.
                    cairo_scale(cr, a, b);
                    cairo_arc(cr, 0, 0, 1, c * M_PI / 2, (c + 1) * M_PI / 2);
                    cairo_restore(cr);
                }
                // Adds the fourth side, up or down the right edge, back to the first corner.
                cairo_close_path(cr);
                break;
            }
            case Kind::Arc:
                cairo_save(cr);
                cairo_translate(cr, x + s.w / 2.0, y + s.h / 2.0);
                cairo_scale(cr, s.w / 2.0, s.h / 2.0);
                cairo_new_sub_path(cr);
                // Cairo's positive angles run clockwise on the screen, so both are negated to go
                // the other way. A start of 90 and a span of 60 run from -90, the top, to -150,
                // the upper left.
                cairo_arc_negative(
                    cr, 0, 0, 1, -s.start * M_PI / 180, -(s.start + s.span) * M_PI / 180);
                cairo_restore(cr);
                break;
            }
            // Stroking also clears the path, so the next shape starts with an empty one.
            cairo_stroke(cr);
        }
        // Finishes drawing still pending on the surface, so that its cost falls inside the timed
        // pass.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(pixels.data());
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

int main(int argc, char** argv)
{
    const std::pair<const char*, Kind> kinds[]
        = { { "lines", Kind::Line }, { "rectangles", Kind::Rect },
              { "round rectangles", Kind::RoundRect }, { "arcs", Kind::Arc } };
    for (auto [name, kind] : kinds) {
        benchmark::RegisterBenchmark((std::string(name) + "/ours").c_str(), Ours, kind);
        benchmark::RegisterBenchmark((std::string(name) + "/cairo").c_str(), Cairo, kind);
    }
    return bench::RunWithRatios(argc, argv);
}
