// The rasteriser on its worked examples pixel for pixel, and its invariants over random
// geometry: nothing outside the effective clip, and for the shapes clipped pixel by pixel the
// clipped drawing equals the unclipped one cut to the clip. Large radii and coordinates are
// checked against the circle equation in long double.
#include "graphics/GfxRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Points = std::set<std::pair<int, int>>;

struct Canvas {
    Canvas(int32_t w = 32, int32_t h = 32)
        : pixels(static_cast<size_t>(w) * h, 0)
    {
        record = QmOffScreen { pixels.data(), w, h, 0, 1, QM_NO_ALPHA_PLANE };
    }
    QmOffScreen* get() { return &record; }
    Points Written() const
    {
        Points p;
        for (int32_t y = 0; y < record.height; ++y)
            for (int32_t x = 0; x < record.width; ++x)
                if (pixels[size_t(y) * record.width + x])
                    p.insert({ x, y });
        return p;
    }
    std::vector<uint16_t> pixels;
    QmOffScreen record;
};

constexpr uint16_t kInk = 0xFFFF;

Points Draw(const std::function<void(QmOffScreen*)>& draw, int32_t w = 32, int32_t h = 32)
{
    Canvas c(w, h);
    draw(c.get());
    return c.Written();
}

std::set<int> Rows(const Points& p)
{
    std::set<int> rows;
    for (auto& [x, y] : p)
        rows.insert(y);
    return rows;
}

std::set<int> Range(int from, int to)
{
    std::set<int> s;
    for (int i = from; i <= to; ++i)
        s.insert(i);
    return s;
}

// The four mirror images of a quarter walk around the centres of a rounded box.
Points Mirrored(
    const std::vector<std::pair<int, int>>& walk, int left, int right, int upper, int lower)
{
    Points p;
    for (auto [dx, dy] : walk) {
        p.insert({ right + dx, lower + dy });
        p.insert({ left - dx, lower + dy });
        p.insert({ left - dx, upper - dy });
        p.insert({ right + dx, upper - dy });
    }
    return p;
}

} // namespace

TEST(GfxRaster, SineOnItsTableAndBetweenEntries)
{
    const std::pair<int32_t, int32_t> cases[] = { { 0, 0 }, { 1, 1143 }, { 2, 2287 }, { 30, 32768 },
        { 90, 65536 }, { 91, 65516 }, { 180, 0 }, { 270, -65536 }, { 350, -11380 }, { -10, -11380 },
        { 360, 0 }, { -360, 0 }, { 450, 65536 }, { INT32_MIN, gfxSin(INT32_MIN % 360 + 360) } };
    for (auto [deg, value] : cases)
        EXPECT_EQ(gfxSin(deg), value) << deg;
}

TEST(GfxRaster, WorkedExamplesPixelForPixel)
{
    struct Case {
        const char* name;
        std::function<void(QmOffScreen*)> draw;
        Points expected;
    };
    Points rect;
    for (int x = 2; x <= 7; ++x)
        rect.insert({ x, 3 }), rect.insert({ x, 7 });
    for (int y = 3; y <= 7; ++y)
        rect.insert({ 2, y }), rect.insert({ 7, y });
    Points dottedRect = { { 2, 3 }, { 4, 3 }, { 6, 3 }, { 8, 3 }, { 10, 3 }, { 11, 4 }, { 11, 6 },
        { 11, 8 }, { 10, 9 }, { 8, 9 }, { 6, 9 }, { 4, 9 }, { 2, 9 }, { 2, 7 }, { 2, 5 } };
    // The corner walks for radii (5, 3) and (3, 5), as drawn by a rounded box exactly as large
    // as its arc: the four mirror images plus the two side pixels and the one-pixel top and
    // bottom spans
    Points round53 = Mirrored(
        { { 5, 0 }, { 5, 1 }, { 4, 2 }, { 3, 2 }, { 2, 3 }, { 1, 3 }, { 0, 3 } }, 5, 5, 3, 3);
    round53.insert({ { 0, 3 }, { 10, 3 }, { 5, 0 }, { 5, 6 } });
    Points round35 = Mirrored(
        { { 3, 0 }, { 3, 1 }, { 3, 2 }, { 2, 3 }, { 2, 4 }, { 1, 5 }, { 0, 5 } }, 3, 3, 5, 5);
    round35.insert({ { 0, 5 }, { 6, 5 }, { 3, 0 }, { 3, 10 } });
    Points twoRows;
    for (int x = 1; x <= 4; ++x)
        twoRows.insert({ x, 2 }), twoRows.insert({ x, 3 });
    Points dottedHorizontal;
    for (int x = 0; x <= 10; x += 2)
        dottedHorizontal.insert({ x, 5 });

    const Case cases[] = {
        { "single-point line", [](QmOffScreen* s) { gfxDrawLine(s, nullptr, kInk, 3, 4, 3, 4); },
            { { 3, 4 } } },
        { "line (0,0)-(4,2)", [](QmOffScreen* s) { gfxDrawLine(s, nullptr, kInk, 0, 0, 4, 2); },
            { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 2 } } },
        { "line (4,2)-(0,0)", [](QmOffScreen* s) { gfxDrawLine(s, nullptr, kInk, 4, 2, 0, 0); },
            { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 4, 2 } } },
        { "steep line", [](QmOffScreen* s) { gfxDrawLine(s, nullptr, kInk, 0, 0, 2, 4); },
            { { 0, 0 }, { 1, 1 }, { 1, 2 }, { 2, 3 }, { 2, 4 } } },
        { "dotted horizontal from the right",
            [](QmOffScreen* s) { gfxDrawLineDotted(s, nullptr, kInk, 10, 5, 0, 5); },
            dottedHorizontal },
        { "rect 2,3,5,4", [](QmOffScreen* s) { gfxDrawRect(s, nullptr, kInk, 2, 3, 5, 4); }, rect },
        { "rect of width -1", [](QmOffScreen* s) { gfxDrawRect(s, nullptr, kInk, 2, 3, -1, 4); },
            {} },
        { "dotted rect 2,3,9,6",
            [](QmOffScreen* s) { gfxDrawRectDotted(s, nullptr, kInk, 2, 3, 9, 6); }, dottedRect },
        { "fill of width 0", [](QmOffScreen* s) { gfxFillRect(s, nullptr, kInk, 2, 3, 0, 4); },
            {} },
        { "round rect walk 5,3",
            [](QmOffScreen* s) { gfxDrawRoundRect(s, nullptr, kInk, 0, 0, 10, 6, 10, 6); },
            round53 },
        { "round rect walk 3,5",
            [](QmOffScreen* s) { gfxDrawRoundRect(s, nullptr, kInk, 0, 0, 6, 10, 6, 10); },
            round35 },
        { "filled round 4x2 arc 4x2",
            [](QmOffScreen* s) { gfxFillRoundRect(s, nullptr, kInk, 1, 2, 4, 2, 4, 2); }, twoRows },
        // The arc walk for radii (1, 0) is (1, 0) alone: no centre pixel
        { "flat arc", [](QmOffScreen* s) { gfxDrawArc(s, nullptr, kInk, 0, 0, 2, 0, 0, 360); },
            { { 0, 0 }, { 2, 0 } } },
        { "arc span 0", [](QmOffScreen* s) { gfxDrawArc(s, nullptr, kInk, 0, 0, 10, 6, 0, 0); },
            {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Draw(c.draw), c.expected) << c.name;
}

TEST(GfxRaster, ArcQuadrantsAndFullEllipses)
{
    // The upper right quarter of the (0, 0, 10, 6) ellipse: centre column 5, centre row 3
    Points quarter = Draw([](QmOffScreen* s) { gfxDrawArc(s, nullptr, kInk, 0, 0, 10, 6, 0, 90); });
    ASSERT_FALSE(quarter.empty());
    for (auto [x, y] : quarter)
        EXPECT_TRUE(x >= 5 && y <= 3) << x << "," << y;
    EXPECT_TRUE(quarter.count({ 10, 3 }) && quarter.count({ 5, 0 }));

    Points full = Draw([](QmOffScreen* s) { gfxDrawArc(s, nullptr, kInk, 0, 0, 10, 6, 0, 360); });
    EXPECT_EQ(
        full, Draw([](QmOffScreen* s) { gfxDrawArc(s, nullptr, kInk, 0, 0, 10, 6, 0, 400); }));
    // Each quarter in turn, and the four together make the whole ellipse
    Points joined;
    for (int q = 0; q < 4; ++q) {
        Points part
            = Draw([q](QmOffScreen* s) { gfxDrawArc(s, nullptr, kInk, 0, 0, 10, 6, q * 90, 90); });
        for (auto [x, y] : part) {
            bool right = x >= 5, upper = y <= 3;
            EXPECT_TRUE(q == 0 ? right && upper
                    : q == 1   ? !right || x == 5
                    : q == 2   ? !upper || y == 3
                               : right)
                << q << ": " << x << "," << y;
        }
        joined.insert(part.begin(), part.end());
    }
    EXPECT_EQ(joined, full);
    // Negative spans run clockwise: -90 from 0 is the lower right quarter
    for (auto [x, y] :
        Draw([](QmOffScreen* s) { gfxDrawArc(s, nullptr, kInk, 0, 0, 10, 6, 0, -90); }))
        EXPECT_TRUE(x >= 5 && y >= 3) << x << "," << y;

    // The filled ellipse is the filled rounded box as large as its arc
    EXPECT_EQ(Draw([](QmOffScreen* s) { gfxFillArc(s, nullptr, kInk, 3, 4, 5, 5, 0, 360); }),
        Draw([](QmOffScreen* s) { gfxFillRoundRect(s, nullptr, kInk, 3, 4, 5, 5, 5, 5); }));
    // A half pie holds the upper half of the disc and the centre row
    Points disc = Draw([](QmOffScreen* s) { gfxFillArc(s, nullptr, kInk, 0, 0, 21, 21, 0, 360); });
    Points half = Draw([](QmOffScreen* s) { gfxFillArc(s, nullptr, kInk, 0, 0, 21, 21, 0, 180); });
    Points upper;
    for (auto [x, y] : disc)
        if (y <= 10)
            upper.insert({ x, y });
    EXPECT_EQ(half, upper);
}

TEST(GfxRaster, TriangleRowsAndPolygonLimits)
{
    EXPECT_EQ(Rows(Draw([](QmOffScreen* s) {
        const int32_t xs[] = { 5, 20, 10 }, ys[] = { 3, 10, 25 };
        gfxFillPolygon(s, nullptr, kInk, xs, ys, 3);
    })),
        Range(3, 24));
    EXPECT_EQ(Rows(Draw([](QmOffScreen* s) {
        const int32_t xs[] = { 2, 20, 10 }, ys[] = { 5, 5, 20 };
        gfxFillPolygon(s, nullptr, kInk, xs, ys, 3);
    })),
        Range(5, 20));
    // A square as four corners: rows top to bottom - 1, columns both edges included
    Points square = Draw([](QmOffScreen* s) {
        const int32_t xs[] = { 2, 6, 6, 2 }, ys[] = { 1, 1, 4, 4 };
        gfxFillPolygon(s, nullptr, kInk, xs, ys, 4);
    });
    EXPECT_EQ(square.size(), 15u);
    EXPECT_EQ(Rows(square), Range(1, 3));

    Canvas c;
    const int32_t xs[33] = {}, ys[33] = {};
    EXPECT_EQ(gfxFillPolygon(c.get(), nullptr, kInk, xs, ys, 2), -1);
    EXPECT_EQ(gfxFillPolygon(c.get(), nullptr, kInk, xs, ys, 33), -1);
}

TEST(GfxRaster, RefusalsAndResults)
{
    Canvas c;
    EXPECT_EQ(gfxDrawRoundRect(c.get(), nullptr, kInk, 0, 0, 20, 20, 30, 4), -1);
    EXPECT_EQ(gfxFillRoundRect(c.get(), nullptr, kInk, 0, 0, 20, 20, 4, 30), -1);
    EXPECT_TRUE(c.Written().empty());
    // Unwritable targets: -1 and nothing drawn
    c.record.writable = 0;
    const std::function<int32_t()> calls[] = {
        [&] { return gfxDrawLine(c.get(), nullptr, kInk, 0, 0, 5, 5); },
        [&] { return gfxDrawRect(c.get(), nullptr, kInk, 0, 0, 5, 5); },
        [&] { return gfxFillRect(c.get(), nullptr, kInk, 0, 0, 5, 5); },
        [&] { return gfxDrawArc(c.get(), nullptr, kInk, 0, 0, 5, 5, 0, 90); },
        [&] { return gfxFillArc(c.get(), nullptr, kInk, 0, 0, 5, 5, 0, 90); },
        [&] { return gfxFillRoundRect(c.get(), nullptr, kInk, 0, 0, 5, 5, 2, 2); },
    };
    for (auto& call : calls)
        EXPECT_EQ(call(), -1);
    EXPECT_TRUE(c.Written().empty());
    // A fill as wide as the surface covers whole rows
    Canvas wide(16, 8);
    EXPECT_EQ(gfxFillRect(wide.get(), nullptr, kInk, -3, 2, 40, 3), 0);
    EXPECT_EQ(wide.Written().size(), 48u);
    EXPECT_EQ(Rows(wide.Written()), Range(2, 4));
}

namespace {

// Random shapes over a 48 x 40 surface, reaching past its edges.
struct Shape {
    int kind;
    int32_t x, y, w, h, p, q;
};

void DrawShape(QmOffScreen* s, const QmRect* clip, const Shape& g)
{
    switch (g.kind) {
    case 0:
        gfxDrawRect(s, clip, kInk, g.x, g.y, g.w, g.h);
        break;
    case 1:
        gfxFillRect(s, clip, kInk, g.x, g.y, g.w, g.h);
        break;
    case 2:
        gfxDrawRoundRect(s, clip, kInk, g.x, g.y, g.w, g.h, g.p % (g.w + 1), g.q % (g.h + 1));
        break;
    case 3:
        gfxFillRoundRect(s, clip, kInk, g.x, g.y, g.w, g.h, g.p % (g.w + 1), g.q % (g.h + 1));
        break;
    case 4:
        gfxDrawArc(s, clip, kInk, g.x, g.y, g.w, g.h, g.p, g.q);
        break;
    case 5:
        gfxFillArc(s, clip, kInk, g.x, g.y, g.w, g.h, g.p, g.q);
        break;
    case 6:
        gfxDrawLine(s, clip, kInk, g.x, g.y, g.x + g.w - 30, g.y + g.h - 30);
        break;
    case 7: {
        const int32_t xs[] = { g.x, g.x + g.w, g.x + g.p % 40 - 10 };
        const int32_t ys[] = { g.y, g.y + g.q % 40 - 10, g.y + g.h };
        gfxFillPolygon(s, clip, kInk, xs, ys, 3);
        break;
    }
    default:
        gfxDrawArcDotted(s, clip, kInk, g.x, g.y, g.w, g.h, g.p, g.q);
        break;
    }
}

} // namespace

TEST(GfxRaster, ClippedDrawingIsTheUnclippedOneCutToTheClip)
{
    std::mt19937 rng(30);
    auto pick
        = [&](int lo, int hi) { return lo + static_cast<int>(rng() % uint32_t(hi - lo + 1)); };
    for (int i = 0; i < 3000; ++i) {
        Shape g { i % 9, pick(-20, 50), pick(-20, 45), pick(0, 60), pick(0, 50), pick(-400, 400),
            pick(-400, 400) };
        QmRect clip { pick(-5, 40), pick(-5, 35), pick(-2, 40), pick(-2, 40) };
        Points clipped = Draw([&](QmOffScreen* s) { DrawShape(s, &clip, g); }, 48, 40);
        for (auto [x, y] : clipped)
            ASSERT_TRUE(
                x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height)
                << "shape " << g.kind << " wrote outside the clip at " << x << "," << y;
        // Lines and triangles recompute their clipped ends; the rest are clipped pixel by pixel
        if (g.kind == 6 || g.kind == 7)
            continue;
        Points cut;
        for (auto [x, y] : Draw([&](QmOffScreen* s) { DrawShape(s, nullptr, g); }, 48, 40))
            if (x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height)
                cut.insert({ x, y });
        ASSERT_EQ(clipped, cut) << "shape " << g.kind << " at " << g.x << "," << g.y << " " << g.w
                                << "x" << g.h << " " << g.p << "," << g.q;
    }
}

TEST(GfxRaster, LargeRadiiAndCoordinatesDrawTheRightPixels)
{
    // A circle of radius 2^20 whose rightmost point is (40, 20), and a filled one
    const int64_t r = 1 << 20;
    const int64_t cx = 40 - r, cy = 20;
    auto distance
        = [&](int x, int y) { return std::hypot((long double)(x - cx), (long double)(y - cy)); };
    Points ring = Draw(
        [&](QmOffScreen* s) {
            gfxDrawArc(s, nullptr, kInk, int32_t(cx - r), int32_t(cy - r), int32_t(2 * r),
                int32_t(2 * r), 0, 360);
        },
        64, 40);
    ASSERT_FALSE(ring.empty());
    EXPECT_TRUE(ring.count({ 40, 20 }));
    for (auto [x, y] : ring)
        EXPECT_LT(std::fabs(distance(x, y) - r), 1.5L) << x << "," << y;
    Points disc = Draw(
        [&](QmOffScreen* s) {
            gfxFillArc(s, nullptr, kInk, int32_t(cx - r), int32_t(cy - r), int32_t(2 * r + 1),
                int32_t(2 * r + 1), 0, 360);
        },
        64, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) {
            long double d = distance(x, y);
            if (d < r - 1.5L) {
                EXPECT_TRUE(disc.count({ x, y })) << x << "," << y;
            } else if (d > r + 1.5L) {
                EXPECT_FALSE(disc.count({ x, y })) << x << "," << y;
            }
        }
    // A diagonal from far outside on both ends crosses the surface on its diagonal
    Points diagonal = Draw([](QmOffScreen* s) {
        gfxDrawLine(s, nullptr, kInk, -(1 << 30), -(1 << 30), 1 << 30, 1 << 30);
    });
    Points expected;
    for (int i = 0; i < 32; ++i)
        expected.insert({ i, i });
    EXPECT_EQ(diagonal, expected);
    Points extreme = Draw(
        [](QmOffScreen* s) { gfxDrawLine(s, nullptr, kInk, INT32_MIN, 5, INT32_MAX, 5 + 1); });
    EXPECT_FALSE(extreme.empty());
    for (auto [x, y] : extreme)
        EXPECT_TRUE(y == 5 || y == 6);
}

TEST(GfxRaster, PartialArcsSplitTheEllipseByAngle)
{
    // A 40 x 30 ellipse in a 48 x 40 surface: centres (20, 15)
    auto arc = [](int32_t start, int32_t span) {
        return Draw(
            [=](QmOffScreen* s) { gfxDrawArc(s, nullptr, kInk, 2, 3, 40, 30, start, span); }, 48,
            40);
    };
    const Points full = arc(0, 360);
    const Points disc
        = Draw([](QmOffScreen* s) { gfxFillArc(s, nullptr, kInk, 2, 3, 40, 30, 0, 360); }, 48, 40);
    const double kPi = 3.14159265358979323846;
    for (int32_t start : { 0, 30, 45, 100, 170, 200, 290, 330 })
        for (int32_t span : { 20, 45, 90, 135, 200, 300 }) {
            Points part = arc(start, span), rest = arc(start + span, 360 - span);
            Points joined = part;
            joined.insert(rest.begin(), rest.end());
            EXPECT_EQ(joined, full) << start << "+" << span;
            // The pies of the same angles cover the disc between them
            Points pie = Draw(
                [=](QmOffScreen* s) { gfxFillArc(s, nullptr, kInk, 2, 3, 40, 30, start, span); },
                48, 40);
            Points pieRest = Draw(
                [=](QmOffScreen* s) {
                    gfxFillArc(s, nullptr, kInk, 2, 3, 40, 30, start + span, 360 - span);
                },
                48, 40);
            pie.insert(pieRest.begin(), pieRest.end());
            EXPECT_EQ(pie, disc) << start << "+" << span;
            for (auto [x, y] : part) {
                EXPECT_TRUE(full.count({ x, y }));
                // Counter-clockwise angle of the pixel on the unit circle of the ellipse
                double a = std::atan2(-(y - 18.0) / 15.0, (x - 22.0) / 20.0) * 180 / kPi;
                double from = std::fmod(a - start + 720.0, 360.0);
                EXPECT_TRUE(from <= span + 6 || from >= 354)
                    << start << "+" << span << ": " << x << "," << y << " at " << a;
            }
        }
}

TEST(GfxRaster, EllipsesAgreeWithTheEllipseEquation)
{
    // An outline pixel lies within 1.5 pixels of its ellipse; a filled disc holds every pixel
    // 1.5 pixels inside its ellipse and none 1.5 pixels outside. The radial distance scaled by
    // the smaller radius never exceeds the true distance, so it makes a safe bound.
    const std::pair<int32_t, int32_t> sizes[]
        = { { 6, 6 }, { 7, 7 }, { 20, 9 }, { 9, 20 }, { 41, 40 }, { 60, 12 }, { 3, 30 } };
    for (const auto& size : sizes) {
        const int32_t w = size.first, h = size.second; // lambdas take them by name
        const double cx = 2 + w / 2.0, cy = 2 + h / 2.0, ra = w / 2.0, rb = h / 2.0;
        const double rmin = std::min(ra, rb);
        auto radial = [&](double x, double y, double cxx, double cyy, double a, double b) {
            return std::sqrt((x - cxx) * (x - cxx) / (a * a) + (y - cyy) * (y - cyy) / (b * b));
        };
        Points ring = Draw(
            [&](QmOffScreen* s) { gfxDrawArc(s, nullptr, kInk, 2, 2, w, h, 0, 360); }, 70, 40);
        for (auto [x, y] : ring)
            EXPECT_LT(std::fabs(radial(x, y, cx, cy, ra, rb) - 1) * rmin, 1.5)
                << w << "x" << h << ": " << x << "," << y;
        const double fa = (w - 1) / 2.0, fb = (h - 1) / 2.0, fcx = 2 + fa, fcy = 2 + fb;
        const double fmin = std::max(std::min(fa, fb), 0.5);
        Points disc = Draw(
            [&](QmOffScreen* s) { gfxFillArc(s, nullptr, kInk, 2, 2, w, h, 0, 360); }, 70, 40);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 70; ++x) {
                double r
                    = (radial(x, y, fcx, fcy, std::max(fa, 0.5), std::max(fb, 0.5)) - 1) * fmin;
                if (r < -1.5) {
                    EXPECT_TRUE(disc.count({ x, y })) << w << "x" << h << ": " << x << "," << y;
                } else if (r > 1.5) {
                    EXPECT_FALSE(disc.count({ x, y })) << w << "x" << h << ": " << x << "," << y;
                }
            }
    }
}

// Radii up to the largest a MIDlet can give draw what the ellipse equation says inside the
// surface, at the cost of the surface's rows and columns (the walk is entered where the clip
// is): each call here once walked its whole quarter, up to 2^30 steps.
TEST(GfxRaster, HugeRadiiDrawTheSurfacesPartOfTheEllipse)
{
    const int64_t r = (int64_t(1) << 30) - 1;
    const int32_t side = int32_t(2 * r);
    struct Place {
        int64_t cx, cy; // the centre, far outside the 64 x 40 surface
    };
    // The ring meets the surface at its right, left, bottom and top
    const Place places[] = { { 40 - r, 20 }, { 20 + r, 20 }, { 30, 30 - r }, { 30, 10 + r } };
    for (const Place& p : places) {
        auto distance = [&](int x, int y) {
            return std::hypot((long double)(x - p.cx), (long double)(y - p.cy));
        };
        const int32_t x = int32_t(p.cx - r), y = int32_t(p.cy - r);
        Points ring
            = Draw([&](QmOffScreen* s) { gfxDrawArc(s, nullptr, kInk, x, y, side, side, 0, 360); },
                64, 40);
        ASSERT_GE(ring.size(), 30u) << p.cx << "," << p.cy;
        for (auto [px, py] : ring)
            EXPECT_LT(std::fabs(distance(px, py) - r), 1.5L) << px << "," << py;
        Points dotted = Draw(
            [&](QmOffScreen* s) { gfxDrawArcDotted(s, nullptr, kInk, x, y, side, side, 0, 360); },
            64, 40);
        EXPECT_LT(dotted.size(), ring.size());
        EXPECT_GT(dotted.size(), ring.size() / 4);
        for (const auto& point : dotted)
            EXPECT_TRUE(ring.count(point));
        // A half arc keeps the ring's pixels on its side of the centre's row
        Points upper
            = Draw([&](QmOffScreen* s) { gfxDrawArc(s, nullptr, kInk, x, y, side, side, 0, 180); },
                64, 40);
        for (auto [px, py] : upper) {
            EXPECT_TRUE(ring.count({ px, py }));
            EXPECT_LE(py, p.cy);
        }
        for (auto [px, py] : ring) {
            if (py < p.cy - 1) {
                EXPECT_TRUE(upper.count({ px, py })) << px << "," << py;
            }
        }
        Points disc = Draw(
            [&](QmOffScreen* s) { gfxFillArc(s, nullptr, kInk, x, y, side + 1, side + 1, 0, 360); },
            64, 40);
        Points box = Draw(
            [&](QmOffScreen* s) {
                gfxFillRoundRect(s, nullptr, kInk, x, y, side + 1, side + 1, side + 1, side + 1);
            },
            64, 40);
        EXPECT_EQ(box, disc);
        for (int py = 0; py < 40; ++py)
            for (int px = 0; px < 64; ++px) {
                const long double d = distance(px, py);
                if (d < r - 1.5L) {
                    EXPECT_TRUE(disc.count({ px, py })) << px << "," << py;
                } else if (d > r + 1.5L) {
                    EXPECT_FALSE(disc.count({ px, py })) << px << "," << py;
                }
            }
        Points outline = Draw(
            [&](QmOffScreen* s) {
                gfxDrawRoundRect(s, nullptr, kInk, x, y, side, side, side, side);
            },
            64, 40);
        for (auto [px, py] : outline)
            EXPECT_LT(std::fabs(distance(px, py) - r), 1.5L) << px << "," << py;
    }
    // The largest boxes of all, and the screen-sized case a MIDlet animating a circle hits
    Canvas screen(240, 320);
    const QmRect clip { 0, 0, 240, 320 };
    EXPECT_EQ(gfxDrawArc(screen.get(), &clip, 1, 0, 0, INT32_MAX, INT32_MAX, 0, 360), 0);
    EXPECT_EQ(gfxFillArc(screen.get(), &clip, 1, 0, 0, INT32_MAX, INT32_MAX, 0, 360), 0);
    EXPECT_EQ(gfxDrawArc(screen.get(), &clip, 1, 0, 0, INT32_MAX, INT32_MAX, 10, 300), 0);
    EXPECT_EQ(gfxFillArc(screen.get(), &clip, 1, 0, 0, INT32_MAX, INT32_MAX, 10, 300), 0);
    EXPECT_EQ(
        gfxFillRoundRect(screen.get(), &clip, 1, 0, 0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX),
        0);
    EXPECT_EQ(gfxDrawRoundRectDotted(
                  screen.get(), &clip, 1, 0, 0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX),
        0);
    // The screen lies in the boxes' corner, outside their ellipse
    EXPECT_TRUE(screen.Written().empty());
}
