// The Graphics natives' arithmetic apart from the VM: rectangles at the int range's edges, the
// device clip, MIDP's anchor rules, arc angles, and the ARGB range checks done in 64 bits.
#include "natives/mvGraphicsGeometry.h"
#include "natives/mvRect.h"
#include "natives/mvSpriteTransform.h"

#include <gtest/gtest.h>

#include <climits>

// Beside QmRect, where gtest's lookup finds them.
static bool operator==(const QmRect& a, const QmRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Both the SCOPED_TRACE messages and failed comparisons print rectangles through this, as (x, y,
// width, height).
static std::ostream& operator<<(std::ostream& out, const QmRect& r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace {

TEST(mvRect, IntersectsCountsEmptyRectanglesByTheirCorner)
{
    // An empty rectangle acts as the single point at its corner. (5, 5) lies within 0 to 9 of the
    // big rectangle and meets it, while (10, 5) lies on the right edge, which is already outside.
    struct Case {
        QmRect a, b;
        bool meets;
    } cases[] = {
        { { 0, 0, 10, 10 }, { 9, 9, 5, 5 }, true },
        { { 0, 0, 10, 10 }, { 10, 0, 5, 5 }, false }, // touching edges do not meet
        { { 5, 5, 0, 0 }, { 5, 5, 0, 0 }, true }, // two empty rectangles at one point
        { { 5, 5, 0, 0 }, { 0, 0, 10, 10 }, true },
        { { 10, 5, 0, 0 }, { 0, 0, 10, 10 }, false },
        { { INT_MAX - 1, 0, 10, 10 }, { 0, 0, 10, 10 }, false }, // a right edge past INT_MAX
        { { -10, -10, INT_MAX, INT_MAX }, { 100, 100, 1, 1 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        // Asked both ways round, since the answer must not depend on which rectangle comes first.
        EXPECT_EQ(mvRect_intersects(&c.a, &c.b), c.meets);
        EXPECT_EQ(mvRect_intersects(&c.b, &c.a), c.meets);
    }
}

TEST(mvRect, IntersectionAndUnionNeverWrap)
{
    // The result replaces the first argument. Here the left edge is max(0, 5) = 5 and the right
    // min(10, 15) = 10, giving width 5; the top is 8 and the bottom min(10, 18) = 10, giving
    // height 2.
    QmRect a { 0, 0, 10, 10 };
    const QmRect b { 5, 8, 10, 10 };
    mvRect_intersection(&a, &b);
    EXPECT_EQ(a, (QmRect { 5, 8, 5, 2 }));
    // Apart, the rectangles keep the larger of the two corners with a size of zero. Plain
    // subtraction would leave 4 - 10 = -6 as the width.
    QmRect far { 0, 0, 4, 4 };
    const QmRect away { 10, 10, 4, 4 };
    mvRect_intersection(&far, &away);
    EXPECT_EQ(far, (QmRect { 10, 10, 0, 0 }));
    // The right edge of this one is 1 + INT_MAX, which 32 bits cannot hold. It has to be cut to
    // the other's edge at INT_MAX, so INT_MAX - 1 columns remain from x = 1.
    QmRect huge { 1, 1, INT_MAX, INT_MAX };
    const QmRect all { 0, 0, INT_MAX, INT_MAX };
    mvRect_intersection(&huge, &all);
    EXPECT_EQ(huge, (QmRect { 1, 1, INT_MAX - 1, INT_MAX - 1 }));

    // The union spans x from 0 to max(4, 14) = 14 and y from -2 to max(4, 2) = 4, hence 14 by 6.
    QmRect u { 0, 0, 4, 4 };
    const QmRect v { 10, -2, 4, 4 };
    mvRect_union(&u, &v);
    EXPECT_EQ(u, (QmRect { 0, -2, 14, 6 }));
    const QmRect negative { 0, 0, -1, 4 };
    mvRect_union(&u, &negative);
    EXPECT_EQ(u, (QmRect { 0, -2, 14, 6 }));
    // A first rectangle of negative size is replaced by the second outright. If its corner
    // counted, the left edge would be 0 instead of 10.
    QmRect none { 0, 0, -1, -1 };
    mvRect_union(&none, &v);
    EXPECT_EQ(none, v);
    // The true span runs from INT_MIN to INT_MAX + 5, more than an int width can express, so the
    // width stops at INT_MAX while the left edge stays exact.
    QmRect wide { INT_MIN, 0, 10, 1 };
    const QmRect right { INT_MAX - 5, 0, 10, 1 };
    mvRect_union(&wide, &right);
    EXPECT_EQ(wide, (QmRect { INT_MIN, 0, INT_MAX, 1 }));
}

TEST(mvGraphics, IntersectClipCutsBySurfaceAndKeepsTheCornerWhenApart)
{
    // The surface is 100 by 100. The second rectangle is cut to it before it meets the first,
    // which is why a miss between the two keeps the corner (20, 30) but a miss of the surface
    // yields zeros, not (200, 0).
    struct Case {
        QmRect r, s, expected;
    } cases[] = {
        { { 0, 0, 50, 50 }, { 10, 10, 100, 100 }, { 10, 10, 40, 40 } },
        { { 0, 0, 50, 50 }, { -20, -20, 30, 30 }, { 0, 0, 10, 10 } }, // s cut to the surface
        { { 0, 0, 5, 5 }, { 20, 30, 10, 10 }, { 20, 30, 0, 0 } }, // r misses s
        { { 0, 0, 50, 50 }, { 200, 0, 10, 10 }, { 0, 0, 0, 0 } }, // s misses the surface
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.s);
        // The call overwrites its first argument, so it works on a copy of the constant case.
        QmRect r = c.r;
        mvGraphics_intersectClip(&r, &c.s, 100, 100);
        EXPECT_EQ(r, c.expected);
    }
}

TEST(mvGraphics, ClipRectTouchingGivesAnEmptyEdgeAndFarAwayGivesNothing)
{
    // The clip covers 10 up to 30 on both axes. Asking for 100 columns from 15 therefore leaves 30
    // - 15 = 15. A request that merely touches keeps its position and its other dimension, but one
    // beyond the edges, or of negative width, comes back as four zeros.
    const QmRect clip { 10, 10, 20, 20 };
    struct Case {
        QmRect asked, expected;
    } cases[] = {
        { { 15, 15, 100, 5 }, { 15, 15, 15, 5 } },
        { { 30, 12, 5, 5 }, { 30, 12, 0, 5 } }, // touches the right edge
        { { 0, 0, 10, 10 }, { 10, 10, 0, 0 } }, // touches the top-left corner
        { { 100, 100, 5, 5 }, { 0, 0, 0, 0 } },
        { { 0, 0, 5, 5 }, { 0, 0, 0, 0 } },
        { { 15, 15, -1, 5 }, { 0, 0, 0, 0 } },
        { { INT_MAX - 1, 15, 10, 5 }, { 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked);
        EXPECT_EQ(mvGraphics_clipRectOf(clip, c.asked.x, c.asked.y, c.asked.width, c.asked.height),
            c.expected);
    }
}

TEST(mvGraphics, AnchorsFollowMidpAndCopyAreaRepairsTheRest)
{
    // A valid anchor is 0 or one horizontal bit (H, L, R) joined with one vertical bit. S passes
    // as the vertical for text and fails for images; V does the opposite.
    enum : int32_t { H = 1, V = 2, L = 4, R = 8, T = 16, B = 32, S = 64 };
    struct Case {
        int32_t anchor;
        bool text, image;
        int32_t repaired;
    } cases[] = {
        { 0, true, true, 0 },
        { T | L, true, true, T | L },
        { S | H, true, false, T | H },
        { V | L, false, true, V | L },
        { B | R, true, true, B | R },
        { T | L | R, false, false, T | L },
        { T | B | L, false, false, T | L },
        { L, false, false, T | L },
        { 128 | T | L, false, false, T | L },
        { -1, false, false, T | L },
    };
    // Repair follows the image rules, so S | H, though valid for text, becomes T | H: the usable
    // half is kept and the other falls back to T or L. Conflicting bits, a missing half and
    // unknown bits such as 128 end the same way, while 0 stays 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        EXPECT_EQ(mvGraphics_isValidTextAnchor(c.anchor), c.text);
        EXPECT_EQ(mvGraphics_isValidImageAnchor(c.anchor), c.image);
        EXPECT_EQ(mvGraphics_repairImageAnchor(c.anchor), c.repaired);
    }
    // Half of 7 is rounded toward zero, giving -3; an arithmetic shift of -7 would give -4.
    EXPECT_EQ(mvGraphics_imageAnchorDx(H, 7), -3);
    EXPECT_EQ(mvGraphics_imageAnchorDx(R, 7), -7);
    EXPECT_EQ(mvGraphics_imageAnchorDy(V, 7), -3);
    EXPECT_EQ(mvGraphics_imageAnchorDy(B, 7), -7);
}

TEST(mvGraphics, ArcsTurnIntoTwoAnglesCounterClockwise)
{
    // A negative arc swaps the ends so that the pair still runs counter-clockwise: 0 with -90
    // gives 270 and 0. Both ends are reduced to 0..359. INT_MAX leaves 127 modulo 360, and 127 +
    // 359 = 486 leaves 126.
    struct Case {
        int32_t start, arc, first, second;
    } cases[] = {
        { 0, -90, 270, 0 }, // the quarter between 270 and 360
        { 0, 90, 0, 90 },
        { -45, 90, 315, 45 },
        { 400, 10, 40, 50 },
        { 10, 359, 10, 9 },
        { INT_MAX, 359, 127, 126 }, // the end past INT_MAX does not wrap
        { INT_MIN, -1, 231, 232 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.arc);
        // -1 is outside the range of results, so an output left unwritten fails the comparison.
        int32_t first = -1, second = -1;
        mvGraphics_normalizeArc(c.start, c.arc, &first, &second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

TEST(mvGraphics, DrawRgbChecksEveryRowItReadsIn64Bits)
{
    // Row i starts at offset + i * scan and reads w elements. With offset 0, scan 4 and two rows
    // of 2, the last ends at 4 + 2 = 6. With offset 6 and scan -4 the rows start at 6 and 2; from
    // offset 3 the second would start at -1.
    struct Case {
        int64_t length;
        int32_t offset, scan, w, h;
        bool ok;
    } cases[] = {
        { 6, 0, 4, 2, 2, true }, // the last row ends at the array's end
        { 5, 0, 4, 2, 2, false },
        { 2, 0, 0, 2, 3, true }, // scan 0: one row three times
        { 8, 6, -4, 2, 2, true }, // rows upward from offset
        { 8, 7, -4, 2, 2, false }, // row 0 runs past the end
        { 8, 3, -4, 2, 2, false }, // row 1 starts before the array
        { 4, 4, 1, 1, 1, false },
        { 4, -1, 1, 1, 1, false },
        { 100, 0, 0x40000000, 1, 3, false }, // |scan| x (h - 1) overflows
        { 100, 99, INT_MIN, 1, 2, false },
        { INT_MAX, 0, 0x10000, 0x10000, 0x7FFF, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.offset << " " << c.scan);
        // Any status other than Ok counts as a refusal here; which one it is goes unchecked.
        EXPECT_EQ(
            mvGraphics_checkDrawRgb(c.length, c.offset, c.scan, c.w, c.h) == RgbRange::Ok, c.ok);
    }
}

TEST(mvImage, GetRgbAndRgbImageChecksRefuseBeforeAnyPixelMoves)
{
    // Unlike drawing, this direction writes to the array, so a scan shorter than the width is an
    // illegal argument. A negative scan counts by its magnitude: offset 12 with scan -4 puts the
    // four rows at 12, 8, 4 and 0. INT_MIN passes that width test too and fails on bounds instead.
    struct Case {
        int64_t length;
        int32_t offset, scan, width, height;
        RgbRange expected;
    } cases[] = {
        { 16, 0, 4, 4, 4, RgbRange::Ok },
        { 15, 0, 4, 4, 4, RgbRange::OutOfBounds },
        { 16, 0, 3, 4, 4, RgbRange::IllegalArgument }, // rows would overlap
        { 16, 12, -4, 4, 4, RgbRange::Ok }, // upward, the last row at 0
        { 16, 11, -4, 4, 4, RgbRange::OutOfBounds },
        { 16, 13, -4, 4, 4, RgbRange::OutOfBounds }, // row 0 ends past the array
        { 16, -1, 4, 1, 1, RgbRange::OutOfBounds },
        { 16, INT_MAX, INT_MAX, 1, 2, RgbRange::OutOfBounds },
        { 16, 0, INT_MIN, 1, 2, RgbRange::OutOfBounds },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.offset << " " << c.scan);
        EXPECT_EQ(mvImage_checkGetRgb(c.length, c.offset, c.scan, c.width, c.height), c.expected);
    }
    EXPECT_EQ(mvImage_checkRgbImage(6, 2, 3), RgbRange::Ok);
    EXPECT_EQ(mvImage_checkRgbImage(5, 2, 3), RgbRange::OutOfBounds);
    // 0x10000 squared is 2^32, which is 0 in 32 bits and would seem to fit any array.
    EXPECT_EQ(mvImage_checkRgbImage(INT_MAX, 0x10000, 0x10000), RgbRange::OutOfBounds);
    // Ten elements would be plenty for an empty image, so a zero or negative side must be refused
    // on its own account.
    EXPECT_EQ(mvImage_checkRgbImage(10, 0, 3), RgbRange::IllegalArgument);
    EXPECT_EQ(mvImage_checkRgbImage(10, 3, -1), RgbRange::IllegalArgument);
}

TEST(mvSprite, TransformsMoveTheCollisionRectangleAndReferencePixel)
{
    // A 16 x 24 frame, collision (1, 2, 3, 4), reference pixel (2, 3)
    const QmRect c { 1, 2, 3, 4 };
    // The row index is the transform number. Mirroring a rectangle takes size - position - extent,
    // so y becomes 24 - 2 - 4 = 18, but the reference is a pixel and takes size - 1 - position, 24
    // - 1 - 3 = 20. From row 4 on, the axes and the frame's sides are swapped as well.
    struct Row {
        QmRect collision;
        int32_t refX, refY, width, height;
    } rows[8] = {
        { { 1, 2, 3, 4 }, 2, 3, 16, 24 },
        { { 1, 18, 3, 4 }, 2, 20, 16, 24 },
        { { 12, 2, 3, 4 }, 13, 3, 16, 24 },
        { { 12, 18, 3, 4 }, 13, 20, 16, 24 },
        { { 2, 1, 4, 3 }, 3, 2, 24, 16 },
        { { 18, 1, 4, 3 }, 20, 2, 24, 16 },
        { { 2, 12, 4, 3 }, 3, 13, 24, 16 },
        { { 18, 12, 4, 3 }, 20, 13, 24, 16 },
    };
    for (int32_t t = 0; t < 8; ++t) {
        SCOPED_TRACE(t);
        const SpriteGeometry g = mvSprite_transformGeometry(t, 16, 24, c, 2, 3);
        EXPECT_EQ(g.collision, rows[t].collision);
        EXPECT_EQ(g.refX, rows[t].refX);
        EXPECT_EQ(g.refY, rows[t].refY);
        EXPECT_EQ(g.layerWidth, rows[t].width);
        EXPECT_EQ(g.layerHeight, rows[t].height);
    }
    // Each code from 0 to 7 occurs once, so no two transforms may map to the same one.
    const int32_t codes[8] = { 0, 6, 4, 2, 7, 1, 3, 5 };
    for (int32_t t = 0; t < 8; ++t)
        EXPECT_EQ(mvSprite_layerTransform(t), codes[t]);
}

} // namespace
