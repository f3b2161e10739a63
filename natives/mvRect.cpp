// The rectangle helpers, in 64 bits so that right and bottom edges never wrap.
#include "natives/mvRect.h"

#include <algorithm>
#include <climits>

namespace {

// The far edge of a span, summed in 64 bits and capped: start 2147483000 with size 1000 gives
// 2147483647, not a negative number.
int64_t Edge(int32_t start, int32_t size)
{
    return std::min<int64_t>(int64_t(start) + size, INT_MAX);
}

// A span ending exactly where the other starts does not reach it: 0 + 5 > 5 is false. An empty
// span at 5 does reach 5.
bool Reaches(int32_t start, int32_t size, int32_t otherStart)
{
    return size == 0 ? start >= otherStart : int64_t(start) + size > otherStart;
}

} // namespace

bool mvRect_intersects(const QmRect* a, const QmRect* b)
{
    // Each axis is tested both ways, since one span reaching the other's start does not show that
    // they overlap.
    return Reaches(a->x, a->width, b->x) && Reaches(a->y, a->height, b->y)
        && Reaches(b->x, b->width, a->x) && Reaches(b->y, b->height, a->y);
}

void mvRect_intersection(QmRect* a, const QmRect* b)
{
    // Both far edges are taken before a's corner moves; computed later they would shift with it.
    // With a at 0, width 10, and b at 5, width 10, x becomes 5 and the width 10 - 5 = 5.
    const int64_t right = Edge(a->x, a->width), bottom = Edge(a->y, a->height);
    a->x = std::max(a->x, b->x);
    a->y = std::max(a->y, b->y);
    a->width = int32_t(std::max<int64_t>(0, std::min(right, int64_t(b->x) + b->width) - a->x));
    a->height = int32_t(std::max<int64_t>(0, std::min(bottom, int64_t(b->y) + b->height) - a->y));
}

void mvRect_union(QmRect* a, const QmRect* b)
{
    // b is tested first, so when both have a negative side a stays as it is.
    if (b->width < 0 || b->height < 0)
        return;
    if (a->width < 0 || a->height < 0) {
        *a = *b;
        return;
    }
    const int64_t right = std::max(Edge(a->x, a->width), Edge(b->x, b->width));
    const int64_t bottom = std::max(Edge(a->y, a->height), Edge(b->y, b->height));
    a->x = std::min(a->x, b->x);
    a->y = std::min(a->y, b->y);
    // Far-apart corners can span more than an int holds: -2000000000 to 2000000000 is cut to
    // 2147483647.
    a->width = int32_t(std::clamp<int64_t>(right - a->x, 0, INT_MAX));
    a->height = int32_t(std::clamp<int64_t>(bottom - a->y, 0, INT_MAX));
}
