// Rectangle arithmetic of the window layer.
#include "platform/user/Rects.h"

#include <algorithm>

// Computes on integer rectangles whose right and bottom edges lie outside, so width is right minus
// left. A null pointer gives FALSE, except in IsRectEmpty, where it counts as empty. IntersectRect
// and UnionRect build their result before storing it, so the destination may also be one of the
// sources, as Painting.cpp does.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = RECT { left, top, right, bottom };
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT destination, const RECT* source)
{
    if (!destination || !source)
        return FALSE;
    *destination = *source;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect)
{
    // Reversed edges count as empty as well as equal ones: left 10 with right 5 holds no points.
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right
            && a->bottom == b->bottom
        ? TRUE
        : FALSE;
}

BOOL PtInRect(const RECT* rect, POINT point)
{
    return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top
            && point.y < rect->bottom
        ? TRUE
        : FALSE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy)
{
    // Negative amounts shrink the rectangle, and may turn its edges round, which IsRectEmpty then
    // reports as empty.
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IntersectRect(LPRECT destination, const RECT* a, const RECT* b)
{
    if (!destination || !a || !b)
        return FALSE;
    // Rectangles that merely touch do not meet: 0 to 10 and 10 to 20 give left 10 and right 10,
    // which is empty.
    RECT result { std::max(a->left, b->left), std::max(a->top, b->top),
        std::min(a->right, b->right), std::min(a->bottom, b->bottom) };
    if (IsRectEmpty(&result)) {
        *destination = RECT {};
        return FALSE;
    }
    *destination = result;
    return TRUE;
}

BOOL UnionRect(LPRECT destination, const RECT* a, const RECT* b)
{
    if (!destination || !a || !b)
        return FALSE;
    // An empty rectangle has no say in the union, wherever it lies; otherwise a zero rectangle
    // would stretch the result to the origin.
    if (IsRectEmpty(a)) {
        *destination = IsRectEmpty(b) ? RECT {} : *b;
        return !IsRectEmpty(destination);
    }
    if (IsRectEmpty(b)) {
        *destination = *a;
        return TRUE;
    }
    *destination = RECT { std::min(a->left, b->left), std::min(a->top, b->top),
        std::max(a->right, b->right), std::max(a->bottom, b->bottom) };
    return TRUE;
}
