// Rectangle helpers of the Graphics natives' clip logic and of the system natives' screen
// areas. Rectangles are (x, y, width, height) in ints; edges that overflow an int count as
// 2147483647, so no helper wraps.
#pragma once

#include "graphics/QmOffScreen.h"

#include <cstdint>

// Empty rectangles count by their corner: two empty rectangles at one point intersect.
bool mvRect_intersects(const QmRect* a, const QmRect* b);
// a becomes a cut by b (a width or height of 0 where they do not meet).
void mvRect_intersection(QmRect* a, const QmRect* b);
// a becomes the bounds of both; a b with a negative side changes nothing, an a with one takes b.
void mvRect_union(QmRect* a, const QmRect* b);
