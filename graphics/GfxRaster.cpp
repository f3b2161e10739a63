// The software rasteriser. Geometry arrives as 32-bit values that MIDlets pick freely, so every
// intermediate that multiplies two of them is 64-bit, and the ellipse walk state (a cube of the
// radii) and the line clip products are 128-bit: large radii and coordinates draw the pixels
// the small ones would, never wrap.
#include "graphics/GfxRaster.h"

#include "graphics/GfxLoops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using i64 = int64_t;
using i128 = __int128;

const int32_t kSineTable[46] = { 0, 2287, 4572, 6850, 9121, 11380, 13626, 15855, 18064, 20252,
    22415, 24550, 26656, 28729, 30767, 32768, 34729, 36647, 38521, 40347, 42125, 43852, 45525,
    47143, 48703, 50203, 51643, 53020, 54332, 55578, 56756, 57865, 58903, 59870, 60764, 61584,
    62328, 62997, 63589, 64103, 64540, 64898, 65176, 65376, 65496, 65536 };

// The resolved target and effective clip of one call.
struct Canvas {
    uint16_t* pixels = nullptr;
    int32_t width = 0;
    int32_t L = 0, T = 0, R = 0, B = 0;
    uint16_t colour = 0;

    bool inside(i64 x, i64 y) const { return x >= L && x < R && y >= T && y < B; }
    void put(i64 x, i64 y) const
    {
        if (inside(x, y))
            pixels[y * width + x] = colour;
    }
    // Columns x0..x1 of row y, clipped.
    void span(i64 y, i64 x0, i64 x1) const
    {
        if (y < T || y >= B)
            return;
        x0 = std::max<i64>(x0, L);
        x1 = std::min<i64>(x1, R - 1);
        if (x0 <= x1)
            gfxFillSpan16(pixels + y * width + x0, colour, static_cast<int32_t>(x1 - x0 + 1));
    }
};

// 1 to draw, else the routine's result (0 or -1) in `result`.
bool openCanvas(
    QmOffScreen* target, const QmRect* clip, uint16_t colour, Canvas& c, int32_t& result)
{
    GfxClip e;
    int32_t r = gfxResolveTarget(target, clip, e);
    if (r != 1) {
        result = r;
        return false;
    }
    c.pixels = target->pixels;
    c.width = target->width;
    c.L = e.left;
    c.T = e.top;
    c.R = e.right;
    c.B = e.bottom;
    c.colour = colour;
    result = 0;
    return true;
}

// The on/off phase of the dotted routines, starting on.
struct Phase {
    bool on = true;
    bool next()
    {
        bool was = on;
        on = !on;
        return was;
    }
};

// ---- Lines

template <typename Plot> void lineWalk(const Canvas& c, i64 x1, i64 y1, i64 x2, i64 y2, Plot&& plot)
{
    const i64 L = c.L, T = c.T, R = c.R, B = c.B;
    if (x1 == x2) {
        if (x1 < L || x1 >= R)
            return;
        for (i64 y = std::max(std::min(y1, y2), T), e = std::min(std::max(y1, y2), B - 1); y <= e;
             ++y)
            plot(x1, y);
        return;
    }
    if (y1 == y2) {
        if (y1 < T || y1 >= B)
            return;
        for (i64 x = std::max(std::min(x1, x2), L), e = std::min(std::max(x1, x2), R - 1); x <= e;
             ++x)
            plot(x, y1);
        return;
    }
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    auto outcode = [&](i64 x, i64 y) {
        int code = x < L ? 1 : (x >= R ? 2 : 0);
        return code | (y < T ? 4 : (y >= B ? 8 : 0));
    };
    int c1 = outcode(x1, y1), c2 = outcode(x2, y2);
    if (c1 & c2)
        return;
    const i128 dx = x2 - x1, dy = y2 - y1;
    const i128 D = i128(y1) * x2 - i128(x1) * y2;
    // After a side clip the point's vertical bits are tested again against the new row
    auto vertical = [&](int& code, i64 y) {
        if (code & 4) {
            if (y >= T)
                code &= ~4;
        } else if (y < T) {
            return false;
        }
        if (code & 8) {
            if (y < B)
                code &= ~8;
        } else if (y >= B) {
            return false;
        }
        return true;
    };
    if ((c1 | c2) & 1) {
        i64 y = static_cast<i64>((dy * L + D) / dx);
        x1 = L;
        y1 = y;
        if (!vertical(c1, y))
            return;
    }
    if ((c1 | c2) & 2) {
        i64 y = static_cast<i64>((dy * (R - 1) + D) / dx);
        x2 = R - 1;
        y2 = y;
        if (!vertical(c2, y))
            return;
    }
    int all = c1 | c2;
    if (all & 4) {
        i64 x = static_cast<i64>((dx * T - D) / dy);
        if (c1 & 4) {
            x1 = x;
            y1 = T;
        } else {
            x2 = x;
            y2 = T;
        }
    }
    if (all & 8) {
        i64 x = static_cast<i64>((dx * (B - 1) - D) / dy);
        if (c1 & 8) {
            x1 = x;
            y1 = B - 1;
        } else {
            x2 = x;
            y2 = B - 1;
        }
    }
    y1 = std::max(y1, T);
    y2 = std::min(y2, B - 1);
    x2 = std::max(x2, L);
    x1 = std::min(x1, R - 1);

    i64 dxv = x2 - x1, ady = std::llabs(y2 - y1);
    i64 ystep = y1 < y2 ? 1 : -1;
    i64 x = x1, y = y1;
    if (dxv >= ady) {
        if (x1 > x2)
            return;
        i64 err = 2 * ady - dxv;
        for (i64 n = 0; n <= dxv; ++n) {
            plot(x, y);
            ++x;
            if (err >= 0) {
                y += ystep;
                err += 2 * ady - 2 * dxv;
            } else {
                err += 2 * ady;
            }
        }
    } else {
        i64 err = 2 * dxv - ady;
        for (i64 n = 0; n <= ady; ++n) {
            plot(x, y);
            y += ystep;
            if (err >= 0) {
                ++x;
                err += 2 * dxv - 2 * ady;
            } else {
                err += 2 * dxv;
            }
        }
    }
}

// ---- The quarter-ellipse walk

enum class Tail { Arc, Corner };
enum class Step { Region1, Region2, Tail };

// point(dx, dy) for each point; after(dx, dy, step, movedDy) after each step, with the state
// the step left.
template <typename Point, typename After>
void quarterWalk(i64 a, i64 b, Tail tail, Point&& point, After&& after)
{
    const i128 a2 = i128(a) * a, b2 = i128(b) * b;
    i128 K = 4 * b2 * a;
    i128 D = 2 * b2 + a2 / 2 - 4 * a * b2;
    i128 s = 0;
    i64 dx = a, dy = 0;
    if (D < 0) {
        i128 G = b2 / 2 + 2 * a2 - K / 2;
        do {
            point(dx, dy);
            s += 4 * a2;
            bool xStep = G >= 0;
            D += s;
            if (xStep)
                D += 6 * b2 - K;
            ++dy;
            G += s + 2 * a2;
            if (xStep) {
                G += 4 * b2 - K;
                --dx;
                K -= 4 * b2;
            }
            after(dx, dy, Step::Region1, true);
        } while (D < 0);
    }
    while (dx > 0) {
        point(dx, dy);
        bool yStep = D <= 0 && (tail == Tail::Arc || dy < b);
        --dx;
        if (yStep) {
            ++dy;
            D += 6 * b2 + s + 4 * a2 - K;
            s += 4 * a2;
        } else {
            D += 6 * b2 - K;
        }
        K -= 4 * b2;
        after(dx, dy, Step::Region2, yStep);
    }
    if (tail == Tail::Arc) {
        for (; dy <= b; ++dy) {
            point(0, dy);
            after(0, dy, Step::Tail, false);
        }
    } else {
        point(0, dy);
        while (dy + 1 < b) {
            ++dy;
            point(0, dy);
        }
    }
}

// ---- The same walk, visiting only the points that can show

// The walk's decision terms at a point depend on the point alone, so the walk can be entered
// anywhere on its path: the first region's column at a row and the second region's row at a
// column follow from the terms by a search. Huge radii then cost what the clip holds.
struct WalkTerms {
    i64 a, b;
    i128 a2, b2, D0, G0;

    WalkTerms(i64 a_, i64 b_)
        : a(a_)
        , b(b_)
        , a2(i128(a_) * a_)
        , b2(i128(b_) * b_)
        , D0(2 * b2 + a2 / 2 - 4 * a * b2)
        , G0(b2 / 2 + 2 * a2 - 2 * a * b2)
    {
    }
    i128 xTerms(i64 dx) const
    {
        return 6 * b2 * (a - dx) - 2 * b2 * (i128(a) * a + a - i128(dx) * dx - dx);
    }
    i128 D(i64 dx, i64 dy) const { return D0 + 2 * a2 * dy * (dy + 1) + xTerms(dx); }
    i128 G(i64 dx, i64 dy) const
    {
        return G0 + 2 * a2 * dy * (dy + 1) + 2 * a2 * dy + xTerms(dx) - 2 * b2 * (a - dx);
    }
    // The first region's column at row k
    i64 columnAt(i64 k) const
    {
        if (k == 0)
            return a;
        i64 lo = -1, hi = a;
        while (lo < hi) {
            const i64 mid = lo + (hi - lo + 1) / 2;
            if (G(mid, k - 1) < 0)
                lo = mid;
            else
                hi = mid - 1;
        }
        return std::min(a, lo);
    }
    // The second region's row at column dx, below its start column
    i64 rowAt(i64 dx, Tail tail) const
    {
        i64 lo = 0, hi = tail == Tail::Corner ? b : 2 * b + 2;
        while (lo < hi) {
            const i64 mid = lo + (hi - lo) / 2;
            if (D(dx + 1, mid) > 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        return tail == Tail::Corner ? std::min(lo, b) : lo;
    }
};

// Closed ranges of values, at most two, in increasing order and apart.
struct Ranges {
    i64 from[2] = {}, to[2] = {};
    int count = 0;

    void add(i64 f, i64 t)
    {
        if (f > t)
            return;
        if (count == 1 && f <= to[0] + 1 && t >= from[0] - 1) {
            from[0] = std::min(from[0], f);
            to[0] = std::max(to[0], t);
            return;
        }
        from[count] = f;
        to[count] = t;
        if (++count == 2 && from[1] < from[0]) {
            std::swap(from[0], from[1]);
            std::swap(to[0], to[1]);
        }
    }
    bool holds(i64 v) const
    {
        for (int i = 0; i < count; ++i)
            if (v >= from[i] && v <= to[i])
                return true;
        return false;
    }
};

// The offsets d in [0, limit] for which centre + d or centre - d lies in [lo, hi).
Ranges offsetsReaching(i64 centreUp, i64 centreDown, i64 lo, i64 hi, i64 limit)
{
    Ranges r;
    r.add(std::max<i64>(lo - centreUp, 0), std::min<i64>(hi - 1 - centreUp, limit));
    r.add(std::max<i64>(centreDown - hi + 1, 0), std::min<i64>(centreDown - lo, limit));
    return r;
}

// The walk's shape: the first region's end, the second region's rows and the tail.
struct WalkPath {
    WalkTerms t;
    Tail tail;
    i64 m = 0; // points of the first region; the second starts at (x0, m)
    i64 x0 = 0;
    i64 endRow = 0; // the row once the second region is done

    WalkPath(i64 a, i64 b, Tail tail_)
        : t(a, b)
        , tail(tail_)
    {
        x0 = a;
        if (t.D0 < 0) {
            // Enter the first region well before its end and step the rest. The end lies
            // near the row where the slope is one, or soon after the column reaches 0 on a
            // thin ellipse; within a square root of the radius of the nearer (measured against
            // the stepped walk for radii up to 2^30), and the margin is four of them
            i64 lo = 0, hi = b + 1;
            while (lo < hi) {
                const i64 mid = lo + (hi - lo) / 2;
                if (t.columnAt(mid) <= 0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            const double slope = double(b) * double(b) / std::sqrt(double(a) * a + double(b) * b);
            const double est = std::min(slope, double(lo));
            const double margin = 4 * std::sqrt(double(std::max(a, b))) + 16;
            i64 k = std::max<i64>(0, i64(est - margin));
            i64 dx = t.columnAt(k);
            for (;;) {
                const bool xStep = t.G(dx, k) >= 0;
                ++k;
                if (xStep)
                    --dx;
                if (t.D(dx, k) >= 0)
                    break;
            }
            m = k;
            x0 = dx;
        }
        endRow = x0 >= 1 ? t.rowAt(0, tail) : m;
    }
    // The row of the second region's point at column dx (0 < dx <= x0), and 0's for the end
    i64 rowOf(i64 dx) const { return dx == x0 ? m : t.rowAt(dx, tail); }
    // The tail's points: rows endRow.. of column 0
    i64 tailCount() const
    {
        if (tail == Tail::Arc)
            return std::max<i64>(0, t.b - endRow + 1);
        return 1 + std::max<i64>(0, t.b - 1 - endRow);
    }
    i64 lastRow() const
    {
        return tail == Tail::Arc ? std::max(endRow, t.b) : std::max(endRow, t.b - 1);
    }
    i64 count() const { return m + x0 + tailCount(); }
    // The column of the first point on row dy (dy <= lastRow())
    i64 firstColumnOf(i64 dy) const
    {
        if (dy < m)
            return t.columnAt(dy);
        if (dy > endRow)
            return 0;
        // The largest column of the second region (or 0, the tail) whose row reaches dy
        i64 lo = 0, hi = x0;
        while (lo < hi) {
            const i64 mid = lo + (hi - lo + 1) / 2;
            if ((mid == 0 ? endRow : rowOf(mid)) >= dy)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }
};

// The walk's points (dx, dy) with dy among `rows` and dx among `columns`, each with its index
// in the whole walk; returns the walk's number of points. The same points as quarterWalk.
template <typename Point>
i64 visibleWalk(i64 a, i64 b, Tail tail, const Ranges& rows, const Ranges& columns, Point&& point)
{
    const WalkPath path(a, b, tail);
    const WalkTerms& t = path.t;
    auto emit = [&](i64 dx, i64 dy, i64 index) {
        if (columns.holds(dx) && rows.holds(dy))
            point(dx, dy, index);
    };
    // First region: one point per row 0..m-1
    for (int i = 0; i < rows.count; ++i) {
        const i64 first = std::max<i64>(rows.from[i], 0), last = std::min(rows.to[i], path.m - 1);
        if (first > last)
            continue;
        i64 dx = t.columnAt(first);
        for (i64 k = first; k <= last; ++k) {
            emit(dx, k, k);
            if (t.G(dx, k) >= 0)
                --dx;
        }
    }
    // Second region: one point per column x0..1, its row never falling as the column does
    for (int i = 0; i < columns.count; ++i) {
        const i64 high = std::min(columns.to[i], path.x0), low = std::max<i64>(columns.from[i], 1);
        for (int j = 0; j < rows.count && low <= high; ++j) {
            // The columns in [low, high] whose rows lie in the range: rows grow as dx falls
            auto firstBelow = [&](i64 row) { // the largest dx in [low - 1, high] with rowOf >= row
                i64 lo = low - 1, hi = high;
                while (lo < hi) {
                    const i64 mid = lo + (hi - lo + 1) / 2;
                    if (path.rowOf(mid) >= row)
                        lo = mid;
                    else
                        hi = mid - 1;
                }
                return lo;
            };
            const i64 top = firstBelow(rows.from[j]);
            const i64 bottom = firstBelow(rows.to[j] + 1) + 1;
            if (top < std::max(bottom, low))
                continue;
            i64 dx = top, dy = path.rowOf(top);
            for (; dx >= std::max(bottom, low); --dx) {
                emit(dx, dy, path.m + (path.x0 - dx));
                if (t.D(dx, dy) <= 0 && (tail == Tail::Arc || dy < b))
                    ++dy;
            }
        }
    }
    // Tail: column 0 from endRow
    const i64 base = path.m + path.x0;
    if (columns.holds(0) && path.tailCount() > 0) {
        const i64 last = path.endRow + path.tailCount() - 1;
        for (int i = 0; i < rows.count; ++i)
            for (i64 e = std::max(rows.from[i], path.endRow), end = std::min(rows.to[i], last);
                 e <= end; ++e)
                point(0, e, base + (e - path.endRow));
    }
    return path.count();
}

// ---- Rounded rectangles and ellipses

bool boxMisses(const Canvas& c, i64 x, i64 y, i64 width, i64 height)
{
    return x >= c.R || x + width < c.L || y >= c.B || y + height < c.T;
}

// Rows of the filled ellipse or rounded box that can meet the clip, each as the span it covers.
template <typename Row>
void filledRoundRows(const Canvas& c, i64 x, i64 y, i64 width, i64 height, i64 a, i64 b, Row&& row)
{
    const i64 tc = y + b, bc = y + height - 1 - b;
    const i64 right = x + width - 1;
    for (i64 r = std::max<i64>(tc, c.T), e = std::min<i64>(bc, c.B - 1); r <= e; ++r)
        row(r, x, right, 0);
    // Corner row dy is inset by the column where the corner walk first reaches it; rows past
    // the walk's last keep its inset
    const WalkPath path(a, b, Tail::Corner);
    const i64 lastRow = path.lastRow();
    const i64 lastInset = lastRow == 0 ? 0 : a - path.firstColumnOf(lastRow);
    const Ranges rows = offsetsReaching(bc, tc, c.T, c.B, b);
    for (int i = 0; i < rows.count; ++i)
        for (i64 dy = std::max<i64>(rows.from[i], 1); dy <= rows.to[i]; ++dy) {
            const i64 inset = dy <= lastRow ? a - path.firstColumnOf(dy) : lastInset;
            row(tc - dy, x + inset, right - inset, -dy);
            row(bc + dy, x + inset, right - inset, dy);
        }
}

// ---- Arcs

struct Ray {
    i64 M = 0, d = 1;
    int Z = 0;
    i64 U = 0, V = 0, step = 0, err = 0, diag = 0;
    bool done = false;

    void init()
    {
        if (V > U) {
            step = 2 * U;
            err = 2 * U - V;
            diag = 2 * U - 2 * V;
        } else if (V > 0) {
            step = 2 * V;
            err = 2 * V - U;
            diag = 2 * V - 2 * U;
        } else {
            done = true;
        }
    }
    void update(uint32_t S, i64 bx, i64 Ix)
    {
        if (done)
            return;
        auto within = [&] { return Ix >= M && M >= bx; };
        if (V < U) {
            while (within()) {
                M += d;
                if (err > 0) {
                    err += diag;
                    break;
                }
                err += step;
            }
            if (!(S & (1u << Z)))
                while (within() && err <= 0) {
                    M += d;
                    err += step;
                }
        } else if (within()) {
            // A steep ray moves a column only on its diagonal steps
            if (err >= 0) {
                M += d;
                err += diag;
            } else {
                err += step;
            }
        }
    }
    void check(uint32_t& S, i64 bx, i64 Ix)
    {
        if (done || !(M >= Ix || bx >= M))
            return;
        if (S & (1u << Z)) {
            if (Ix < M || M < bx) {
                S &= ~(1u << Z);
                done = true;
            }
        } else {
            S |= 1u << Z;
            done = true;
        }
    }
};

// Whether the offset (ox, oy) from the centre lies on the pie between the rays (u0, v0) and
// (u1, v1), screen angles clockwise; `wide` when the pie spans more than half a turn.
bool inPie(i64 ox, i64 oy, i64 u0, i64 v0, i64 u1, i64 v1, bool wide)
{
    if (ox == 0 && oy == 0)
        return true;
    i128 fromStart = i128(u0) * oy - i128(v0) * ox;
    i128 toEnd = i128(ox) * v1 - i128(oy) * u1;
    if (!wide)
        return fromStart >= 0 && toEnd >= 0;
    return fromStart >= 0 || toEnd >= 0;
}

// Beyond this radius a partial arc's rays would walk too far
constexpr i64 kRayWalkRadius = i64(1) << 20;

int32_t drawArc(QmOffScreen* target, const QmRect* clip, uint16_t colour, i64 x, i64 y, i64 width,
    i64 height, i64 start, i64 span, bool dotted)
{
    Canvas c;
    int32_t result;
    if (!openCanvas(target, clip, colour, c, result))
        return result;
    if (width < 0 || height < 0 || boxMisses(c, x, y, width, height) || span == 0)
        return 0;
    i64 f;
    if (span > 0) {
        f = -start - span;
    } else {
        f = -start;
        span = -span;
    }
    const i64 rx = width / 2, ry = height / 2;
    const i64 Jc = x + width - rx, Lc = x + rx, Ec = y + height - ry, Uc = y + ry;
    const Ranges rows = offsetsReaching(Ec, Uc, c.T, c.B, 2 * ry + 2);
    const Ranges columns = offsetsReaching(Jc, Lc, c.L, c.R, rx);
    if (span >= 360) {
        visibleWalk(rx, ry, Tail::Arc, rows, columns, [&](i64 dx, i64 dy, i64 index) {
            if (dotted && (index & 1))
                return;
            c.put(Jc + dx, Ec + dy);
            c.put(Lc - dx, Ec + dy);
            c.put(Lc - dx, Uc - dy);
            c.put(Jc + dx, Uc - dy);
        });
        return 0;
    }
    i64 Rs = f % 360;
    if (Rs < 0)
        Rs += 360;
    i64 G = Rs + span;
    if (std::max(rx, ry) > kRayWalkRadius) {
        // Too long a walk for the rays: the ellipse's points, each kept when it lies between
        // the arc's two rays
        const i64 Ge = G % 360;
        const i64 u0 = i64(gfxSin(static_cast<int32_t>(90 - Rs))) * std::max<i64>(rx, 1);
        const i64 v0 = i64(gfxSin(static_cast<int32_t>(Rs))) * std::max<i64>(ry, 1);
        const i64 u1 = i64(gfxSin(static_cast<int32_t>(90 - Ge))) * std::max<i64>(rx, 1);
        const i64 v1 = i64(gfxSin(static_cast<int32_t>(Ge))) * std::max<i64>(ry, 1);
        const bool wide = span > 180;
        visibleWalk(rx, ry, Tail::Arc, rows, columns, [&](i64 dx, i64 dy, i64 index) {
            if (dotted && (index & 1))
                return;
            if (inPie(dx, dy, u0, v0, u1, v1, wide))
                c.put(Jc + dx, Ec + dy);
            if (inPie(-dx, dy, u0, v0, u1, v1, wide))
                c.put(Lc - dx, Ec + dy);
            if (inPie(-dx, -dy, u0, v0, u1, v1, wide))
                c.put(Lc - dx, Uc - dy);
            if (inPie(dx, -dy, u0, v0, u1, v1, wide))
                c.put(Jc + dx, Uc - dy);
        });
        return 0;
    }
    Phase phase;
    uint32_t S = 0;
    auto write = [&](i64 dx, i64 dy) {
        if (dotted && !phase.next())
            return;
        if (S & 1)
            c.put(Jc + dx, Ec + dy);
        if (S & 2)
            c.put(Lc - dx, Ec + dy);
        if (S & 4)
            c.put(Lc - dx, Uc - dy);
        if (S & 8)
            c.put(Jc + dx, Uc - dy);
    };
    if (Rs == 0 || G > 360)
        S |= 1;
    if ((Rs < 180 && G >= 180) || G >= 540)
        S |= 2;
    if ((Rs <= 180 && G > 180) || G > 540)
        S |= 4;
    if (G >= 360) {
        S |= 8;
        G -= 360;
    }
    auto makeRay = [&](i64 angle, int q) {
        Ray r;
        r.U = i64(gfxSin(static_cast<int32_t>(90 - angle))) * rx;
        r.V = i64(gfxSin(static_cast<int32_t>(angle))) * ry;
        r.Z = q;
        if (q == 1 || q == 2)
            r.U = -r.U;
        if (q == 2 || q == 3)
            r.V = -r.V;
        bool right = q == 0 || q == 3;
        r.M = right ? Jc : Lc;
        r.d = right ? 1 : -1;
        r.init();
        return r;
    };
    Ray rs = makeRay(Rs, Rs < 90 ? 0 : Rs < 180 ? 1 : Rs < 270 ? 2 : 3);
    Ray re = makeRay(G,
        (G > 0 && G <= 90)          ? 0
            : (G > 90 && G <= 180)  ? 1
            : (G > 180 && G <= 270) ? 2
                                    : 3);
    quarterWalk(rx, ry, Tail::Arc, write, [&](i64 dx, i64, Step step, bool movedDy) {
        const i64 bx = Lc - dx, Ix = Jc + dx;
        if (step != Step::Region2 || movedDy) {
            rs.update(S, bx, Ix);
            re.update(S, bx, Ix);
        }
        rs.check(S, bx, Ix);
        re.check(S, bx, Ix);
    });
    return 0;
}

} // namespace

int32_t gfxSin(int32_t degrees)
{
    i64 angle = degrees;
    if (angle < 0)
        angle = angle % 360 + 360;
    else if (angle > 360)
        angle %= 360;
    bool negate = false;
    i64 v;
    if (angle <= 180) {
        v = angle <= 90 ? angle : 180 - angle;
    } else {
        v = angle <= 270 ? angle - 180 : 360 - angle;
        negate = true;
    }
    int32_t s
        = (v & 1) ? (kSineTable[(v - 1) / 2] + kSineTable[(v + 1) / 2]) >> 1 : kSineTable[v / 2];
    return negate ? -s : s;
}

int32_t gfxDrawLine(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x1,
    int32_t y1, int32_t x2, int32_t y2)
{
    Canvas c;
    int32_t result;
    if (!openCanvas(target, clip, colour, c, result))
        return result;
    if (y1 == y2 && x1 != x2) {
        if (y1 >= c.T && y1 < c.B)
            c.span(y1, std::min(x1, x2), std::max(x1, x2));
        return 0;
    }
    lineWalk(c, x1, y1, x2, y2, [&](i64 x, i64 y) { c.put(x, y); });
    return 0;
}

int32_t gfxDrawLineDotted(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x1,
    int32_t y1, int32_t x2, int32_t y2)
{
    Canvas c;
    int32_t result;
    if (!openCanvas(target, clip, colour, c, result))
        return result;
    Phase phase;
    lineWalk(c, x1, y1, x2, y2, [&](i64 x, i64 y) {
        if (phase.next())
            c.put(x, y);
    });
    return 0;
}

int32_t gfxDrawRect(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x, int32_t y,
    int32_t width, int32_t height)
{
    Canvas c;
    int32_t result;
    if (!openCanvas(target, clip, colour, c, result))
        return result;
    if (width < 0 || height < 0)
        return 0;
    const i64 x2 = i64(x) + width, y2 = i64(y) + height;
    if (x >= c.R || x2 < c.L || y >= c.B || y2 < c.T)
        return 0;
    const i64 ya = std::max<i64>(y, c.T), yb = std::min<i64>(y2, c.B - 1);
    for (i64 r = ya; r <= yb; ++r) {
        if (x >= c.L)
            c.put(x, r);
        if (x2 < c.R)
            c.put(x2, r);
    }
    if (y >= c.T)
        c.span(y, x, x2);
    if (y2 < c.B)
        c.span(y2, x, x2);
    return 0;
}

int32_t gfxDrawRectDotted(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x,
    int32_t y, int32_t width, int32_t height)
{
    Canvas c;
    int32_t result;
    if (!openCanvas(target, clip, colour, c, result))
        return result;
    if (width < 0 || height < 0)
        return 0;
    const i64 x2 = i64(x) + width, y2 = i64(y) + height;
    if (x >= c.R || x2 < c.L || y >= c.B || y2 < c.T)
        return 0;
    const i64 xl = std::max<i64>(x, c.L), xr = std::min<i64>(x2, c.R - 1);
    const i64 yt = std::max<i64>(y, c.T), yb = std::min<i64>(y2, c.B - 1);
    Phase phase;
    auto run = [&](i64 px, i64 py, i64 ddx, i64 ddy, i64 count) {
        for (i64 n = 0; n < count; ++n, px += ddx, py += ddy)
            if (phase.next())
                c.put(px, py);
    };
    if (y >= c.T)
        run(xl, y, 1, 0, x >= c.L ? xr - xl : xr - xl + 1);
    if (x2 < c.R)
        run(x2, yt, 0, 1, y >= c.T ? yb - yt : yb - yt + 1);
    if (y2 < c.B)
        run(xr, y2, -1, 0, x2 < c.R ? xr - xl : xr - xl + 1);
    if (x >= c.L)
        run(x, yb, 0, -1, y2 < c.B ? yb - yt : yb - yt + 1);
    return 0;
}

int32_t gfxFillRect(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x, int32_t y,
    int32_t width, int32_t height)
{
    Canvas c;
    int32_t result;
    if (!openCanvas(target, clip, colour, c, result))
        return result;
    if (width < 1 || height < 1)
        return 0;
    const i64 x0 = std::max<i64>(x, c.L), x1 = std::min<i64>(i64(x) + width - 1, c.R - 1);
    const i64 y0 = std::max<i64>(y, c.T), y1 = std::min<i64>(i64(y) + height - 1, c.B - 1);
    if (x0 > x1 || y0 > y1)
        return 0;
    const i64 w = x1 - x0 + 1;
    if (w == c.width) {
        gfxFillSpan16Wide(c.pixels + y0 * c.width, colour, static_cast<int32_t>(w * (y1 - y0 + 1)));
        return 0;
    }
    for (i64 r = y0; r <= y1; ++r)
        gfxFillSpan16(c.pixels + r * c.width + x0, colour, static_cast<int32_t>(w));
    return 0;
}

namespace {

int32_t drawRoundRect(QmOffScreen* target, const QmRect* clip, uint16_t colour, i64 x, i64 y,
    i64 width, i64 height, i64 arcWidth, i64 arcHeight, bool dotted)
{
    Canvas c;
    int32_t result;
    if (!openCanvas(target, clip, colour, c, result))
        return result;
    if (width < 0 || height < 0 || boxMisses(c, x, y, width, height))
        return 0;
    if (width < arcWidth || height < arcHeight)
        return -1;
    const i64 a = arcWidth / 2, b = arcHeight / 2;
    const i64 x2 = x + width, t = y + height - b, v = y + b, y2 = y + height;
    const Ranges rows = offsetsReaching(t, v, c.T, c.B, b);
    const Ranges columns = offsetsReaching(x2 - a, x + a, c.L, c.R, a);
    const i64 points
        = visibleWalk(a, b, Tail::Corner, rows, columns, [&](i64 dx, i64 dy, i64 index) {
              if (dotted && (index & 1))
                  return;
              c.put(x2 - a + dx, t + dy);
              c.put(x + a - dx, t + dy);
              c.put(x + a - dx, v - dy);
              c.put(x2 - a + dx, v - dy);
          });
    // The dots go on from where the corners left them
    Phase phase;
    phase.on = points % 2 == 0;
    if (!dotted) {
        for (i64 r = std::max<i64>(v, c.T), e = std::min<i64>(t, c.B - 1); r <= e; ++r) {
            if (x >= c.L)
                c.put(x, r);
            if (x2 < c.R)
                c.put(x2, r);
        }
        const i64 s0 = x + a < c.L ? c.L : x + a, s1 = x2 - a >= c.R ? c.R - 1 : x2 - a;
        if (y >= c.T)
            c.span(y, s0, s1);
        if (y2 < c.B)
            c.span(y2, s0, s1);
        return 0;
    }
    auto column = [&](i64 col) {
        for (i64 r = std::max<i64>(v + 1, c.T), e = std::min<i64>(t - 1, c.B - 1); r <= e; ++r)
            if (phase.next())
                c.put(col, r);
    };
    if (x >= c.L)
        column(x);
    if (x2 < c.R)
        column(x2);
    auto row = [&](i64 r) {
        for (i64 col = std::max<i64>(x + a + 1, c.L), e = std::min<i64>(x2 - a - 1, c.R - 1);
             col <= e; ++col)
            if (phase.next())
                c.put(col, r);
    };
    if (y >= c.T)
        row(y);
    if (y2 < c.B)
        row(y2);
    return 0;
}

bool filledBoxMisses(const Canvas& c, i64 x, i64 y, i64 width, i64 height)
{
    return width < 1 || height < 1 || x >= c.R || x + width - 1 < c.L || y >= c.B
        || y + height - 1 < c.T;
}

} // namespace

int32_t gfxDrawRoundRect(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t arcWidth, int32_t arcHeight)
{
    if (arcWidth <= 0 || arcHeight <= 0)
        return gfxDrawRect(target, clip, colour, x, y, width, height);
    return drawRoundRect(target, clip, colour, x, y, width, height, arcWidth, arcHeight, false);
}

int32_t gfxDrawRoundRectDotted(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t arcWidth, int32_t arcHeight)
{
    if (arcWidth <= 0 || arcHeight <= 0)
        return gfxDrawRectDotted(target, clip, colour, x, y, width, height);
    return drawRoundRect(target, clip, colour, x, y, width, height, arcWidth, arcHeight, true);
}

int32_t gfxFillRoundRect(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t arcWidth, int32_t arcHeight)
{
    if (arcWidth < 2 || arcHeight < 2)
        return gfxFillRect(target, clip, colour, x, y, width, height);
    Canvas c;
    int32_t result;
    if (!openCanvas(target, clip, colour, c, result))
        return result;
    if (filledBoxMisses(c, x, y, width, height))
        return 0;
    if (width < arcWidth || height < arcHeight)
        return -1;
    filledRoundRows(c, x, y, width, height, (i64(arcWidth) - 1) / 2, (i64(arcHeight) - 1) / 2,
        [&](i64 r, i64 x0, i64 x1, i64) { c.span(r, x0, x1); });
    return 0;
}

int32_t gfxDrawArc(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x, int32_t y,
    int32_t width, int32_t height, int32_t start, int32_t span)
{
    return drawArc(target, clip, colour, x, y, width, height, start, span, false);
}

int32_t gfxDrawArcDotted(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x,
    int32_t y, int32_t width, int32_t height, int32_t start, int32_t span)
{
    return drawArc(target, clip, colour, x, y, width, height, start, span, true);
}

int32_t gfxFillArc(QmOffScreen* target, const QmRect* clip, uint16_t colour, int32_t x, int32_t y,
    int32_t width, int32_t height, int32_t start, int32_t span)
{
    Canvas c;
    int32_t result;
    if (!openCanvas(target, clip, colour, c, result))
        return result;
    if (filledBoxMisses(c, x, y, width, height) || span == 0)
        return 0;
    i64 sp = span, f;
    if (sp > 0) {
        f = -i64(start) - sp;
    } else {
        f = -i64(start);
        sp = -sp;
    }
    const i64 a = (i64(width) - 1) / 2, b = (i64(height) - 1) / 2;
    if (sp >= 360) {
        filledRoundRows(
            c, x, y, width, height, a, b, [&](i64 r, i64 x0, i64 x1, i64) { c.span(r, x0, x1); });
        return 0;
    }
    i64 Rs = f % 360;
    if (Rs < 0)
        Rs += 360;
    const i64 Ge = (Rs + sp) % 360;
    const i64 u0 = i64(gfxSin(static_cast<int32_t>(90 - Rs))) * std::max<i64>(a, 1);
    const i64 v0 = i64(gfxSin(static_cast<int32_t>(Rs))) * std::max<i64>(b, 1);
    const i64 u1 = i64(gfxSin(static_cast<int32_t>(90 - Ge))) * std::max<i64>(a, 1);
    const i64 v1 = i64(gfxSin(static_cast<int32_t>(Ge))) * std::max<i64>(b, 1);
    const bool wide = sp > 180;
    const i64 lc = x + a, rc = i64(x) + width - 1 - a;
    // Each row of the filled ellipse is limited to its columns between the rays, found by the
    // sign of the cross product with each ray; only the columns inside the clip are tested
    filledRoundRows(c, x, y, width, height, a, b, [&](i64 r, i64 x0, i64 x1, i64 dy) {
        if (r < c.T || r >= c.B)
            return;
        x0 = std::max<i64>(x0, c.L);
        x1 = std::min<i64>(x1, c.R - 1);
        const i64 oy = dy;
        i64 runStart = -1;
        for (i64 col = x0; col <= x1 + 1; ++col) {
            bool on = false;
            if (col <= x1) {
                i64 ox = col > rc ? col - rc : (col < lc ? col - lc : 0);
                on = inPie(ox, oy, u0, v0, u1, v1, wide);
            }
            if (on && runStart < 0)
                runStart = col;
            if (!on && runStart >= 0) {
                c.span(r, runStart, col - 1);
                runStart = -1;
            }
        }
    });
    return 0;
}

int32_t gfxFillPolygon(QmOffScreen* target, const QmRect* clip, uint16_t colour, const int32_t* xs,
    const int32_t* ys, int32_t count)
{
    if (count < 3 || count > 32)
        return -1;
    Canvas c;
    int32_t result;
    if (!openCanvas(target, clip, colour, c, result))
        return result;
    i64 minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int32_t i = 1; i < count; ++i) {
        minX = std::min<i64>(minX, xs[i]);
        maxX = std::max<i64>(maxX, xs[i]);
        minY = std::min<i64>(minY, ys[i]);
        maxY = std::max<i64>(maxY, ys[i]);
    }
    if (maxX < c.L || minX >= c.R || maxY < c.T || minY >= c.B)
        return 0;
    // A triangle with a flat top or bottom also fills its bottom row
    bool lastRow = false;
    if (count == 3) {
        int onTop = 0, onBottom = 0;
        for (int i = 0; i < 3; ++i) {
            onTop += ys[i] == minY;
            onBottom += ys[i] == maxY;
        }
        lastRow = onTop == 2 || onBottom == 2;
    }
    struct Edge {
        i64 x0, y0, x1, y1;
    };
    Edge edges[32];
    int n = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t j = (i + 1) % count;
        if (ys[i] == ys[j])
            continue;
        if (ys[i] < ys[j])
            edges[n++] = Edge { xs[i], ys[i], xs[j], ys[j] };
        else
            edges[n++] = Edge { xs[j], ys[j], xs[i], ys[i] };
    }
    const i64 first = std::max<i64>(minY, c.T);
    const i64 last = std::min<i64>(lastRow ? maxY : maxY - 1, c.B - 1);
    i64 cross[32];
    for (i64 r = first; r <= last; ++r) {
        int k = 0;
        for (int e = 0; e < n; ++e) {
            const Edge& g = edges[e];
            bool active = (r >= g.y0 && r < g.y1) || (r == maxY && g.y1 == maxY);
            if (active)
                cross[k++]
                    = g.x0 + static_cast<i64>(i128(r - g.y0) * (g.x1 - g.x0) / (g.y1 - g.y0));
        }
        std::sort(cross, cross + k);
        for (int p = 0; p + 1 < k; p += 2)
            c.span(r, cross[p], cross[p + 1]);
    }
    return 0;
}
