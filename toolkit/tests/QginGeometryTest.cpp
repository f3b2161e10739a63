// Rectangles, client areas and content anchoring, patterns and looks.
#include "toolkit/QginGeometry.h"
#include "platform/vm/VmSections.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginLook.h"
#include "toolkit/tests/TestComponents.h"

#include <climits>

using namespace toolkit_test;

namespace {

using Ints = std::vector<int32_t>;

// Checks rectangle arithmetic, content placement, pattern drawing and the choice of look colours.
// Rectangles are turned into integer lists so that a whole result is compared and printed at once.
// The rectangle tests need no toolkit, the layout tests use the fixture's fake port and read its
// log or context, and the last test starts and ends the toolkit itself for each style list.
// Components are locked while their object is used and unlocked before they are deleted.
Ints Of(const QmRect& r) { return { r.x, r.y, r.width, r.height }; }

TEST(QginRect, IntersectionAndItsTests)
{
    // Touching edges do not intersect, yet two empty rectangles at one point do. In the last case
    // x + width would pass INT_MAX, so the right edge stops there and the width is INT_MAX -
    // (INT_MAX - 2) = 2.
    const struct {
        QmRect a, b;
        Ints intersection;
        int32_t intersects;
    } cases[] = {
        { { 0, 0, 10, 10 }, { 20, 20, 5, 5 }, { 0, 0, 0, 0 }, 0 },
        { { 0, 0, 10, 10 }, { 5, 5, 10, 10 }, { 5, 5, 5, 5 }, 1 },
        { { 0, 0, 10, 10 }, { 10, 0, 5, 5 }, { 0, 0, 0, 0 }, 0 }, // touching edges
        { { 3, 3, 0, 0 }, { 3, 3, 0, 0 }, { 3, 3, 0, 0 }, 1 }, // two points at one place
        { { 0, 0, 10, 10 }, { 2, 2, -1, 5 }, { 0, 0, 0, 0 }, 0 },
        { { 0, 0, -1, 10 }, { 0, 0, 5, 5 }, { 0, 0, -1, 10 }, 0 }, // a negative a stays
        { { INT_MAX - 5, 0, 100, 10 }, { INT_MAX - 2, 0, 100, 10 }, { INT_MAX - 2, 0, 2, 10 }, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(RectText(c.a) + " " + RectText(c.b));
        EXPECT_EQ(QginRectIntersects(&c.a, &c.b), c.intersects);
        // The intersection is written into its first argument, so the constant case is copied
        // first.
        QmRect a = c.a;
        QginRectIntersect(&a, &c.b);
        EXPECT_EQ(Of(a), c.intersection);
    }
    const QmRect box { 0, 0, 10, 10 };
    EXPECT_EQ(QginRectContainsPoint(&box, 10, 10), 1); // both ends included
    EXPECT_EQ(QginRectContainsPoint(&box, 11, 0), 0);
    // The first ends at 2 + 8 = 10, on the box's edge, and is contained; the second ends at 11 and
    // is not.
    const QmRect inner { 2, 2, 8, 8 }, wide { 2, 2, 9, 1 };
    EXPECT_EQ(QginRectContainsRect(&box, &inner), 1);
    EXPECT_EQ(QginRectContainsRect(&box, &wide), 0);
}

class QginLayout : public ToolkitTest { };

TEST_F(QginLayout, ContentAnchorsByAlignmentWhenItFitsAndByDirectionWhenItDoesNot)
{
    const int32_t c = CreateTestComponent();
    Place(c, 10, 20, 100, 50);
    // The four values act as top, left, right and bottom: x is 10 + 2, y is 20 + 1, the width 100
    // - 2 - 3 = 95 and the height 50 - 1 - 4 = 45.
    QginComponentSetInsets(c, 1, 2, 3, 4);
    QginComponent* object = QginComponentLock(c);
    QmRect client {};
    QginComponentGetClientRect(object, &client);
    EXPECT_EQ(Of(client), (Ints { 12, 21, 95, 45 }));
    const QmRect box { 0, 0, 100, 50 };
    // With room, alignment 0 centres, (100 - 10) / 2 = 45, 1 goes left and 2 goes right. Without
    // room the alignment is ignored, and the direction picks the left edge, the right edge, 100 -
    // 110 = -10, or the centre, where (100 - 111) / 2 rounds toward zero to -5.
    const struct {
        int alignX, direction, contentWidth;
        int32_t x;
    } cases[] = {
        { 0, 0, 10, 45 }, { 1, 0, 10, 0 }, { 2, 0, 10, 90 }, // fits: by alignment
        { 2, 0, 110, 0 }, { 0, 1, 110, -10 }, { 1, 2, 111, -5 }, // wider: by direction
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.x);
        object->alignX = uint8_t(k.alignX);
        object->direction = uint8_t(k.direction);
        int32_t x = 0, y = 0;
        QginComponentAlignContent(object, &box, k.contentWidth, 10, &x, &y);
        EXPECT_EQ(x, k.x);
        EXPECT_EQ(y, 20);
    }
    // Height has its own overflow setting: 1 keeps the bottom edge in view, 50 - 60 = -10, and
    // cuts the top.
    object->overflowAlignY = 1;
    int32_t x = 0, y = 0;
    QginComponentAlignContent(object, &box, 10, 60, &x, &y);
    EXPECT_EQ(y, -10);
    QginComponentUnlock(c);
    DeleteTestComponent(c);
}

TEST_F(QginLayout, PatternsBecomeARGBInTheContextsColour)
{
    const int32_t g = QginGetGraphics();
    QginGraphicsSetColor(g, 0x123456);
    // Each byte selects a colour: 0 is transparent, 255 takes the context's colour with full
    // alpha, and 9, which has no colour of its own, comes out transparent too.
    const uint8_t pattern[15] = { 1, 2, 3, 4, 255, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1 };
    QginGraphicsDrawPattern5x3(g, pattern, 7, 8);
    ASSERT_EQ(port.DrawLog().size(), 1u);
    EXPECT_EQ(port.DrawLog()[0],
        "argb 100 15/5 at (7,8) alpha 1 [FF000000 FFFFFFFF FFC0C0C0 FF808080 FF123456|00000000 "
        "00000000 00000000 00000000 00000000|00000000 00000000 00000000 00000000 FF000000] clip "
        "(0,0,240,320) colour 0x123456");
    // A clip narrows by intersection
    const QmRect area { 100, 100, 500, 10 };
    QginGraphicsClipRect(g, &area);
    // The clip starts as the whole 240 px wide screen, so from x = 100 only 140 of the 500 px
    // remain.
    EXPECT_EQ(Of(port.Context(g)->clip), (Ints { 100, 100, 140, 10 }));
}

TEST_F(QginLayout, LooksTakeTheComponentsColoursAndSkipTransparentEntries)
{
    const int32_t c = CreateTestComponent();
    QginComponentSetForegroundColor(c, 0xFF0000AA);
    QginComponentSetBackgroundColor(c, 0x00BBBBBB); // transparent
    const QginComponent* object = QginComponentLock(c);
    // Source 1 uses the entry's own colour, 2 the component's foreground and 3 its background. The
    // third entry's opaque white must not stand in for the transparent background.
    const QginLookEntry entries[] = { { 1, 0xFF010203 }, { 2, 0 }, { 3, 0xFFFFFFFF } };
    const int32_t g = QginGetGraphics();
    EXPECT_EQ(QginLookApply(g, &entries[0], object), 1);
    EXPECT_EQ(port.Context(g)->colour, 0x010203u);
    EXPECT_EQ(QginLookApply(g, &entries[1], object), 1);
    EXPECT_EQ(port.Context(g)->colour, 0x0000AAu);
    // A transparent result returns 0 and leaves the context's colour as the previous entry set it,
    // so a caller can skip the drawing.
    EXPECT_EQ(QginLookApply(g, &entries[2], object), 0);
    EXPECT_EQ(port.Context(g)->colour, 0x0000AAu);
    QginComponentUnlock(c);
    // States 1 to 3 map to groups 0 to 2, and state 0 shares group 0.
    EXPECT_EQ((Ints { QginLookGroup(1), QginLookGroup(2), QginLookGroup(3), QginLookGroup(0) }),
        (Ints { 0, 1, 2, 0 }));
    DeleteTestComponent(c);
}

// Flattens each entry to its source followed by its colour, the layout the expected lists below
// use.
std::vector<uint32_t> CommonLookWords()
{
    QginLookEntry look[kQginCommonLookEntries];
    QginLookCopy(look, kQginCommonLookEntries);
    std::vector<uint32_t> words;
    for (const QginLookEntry& e : look) {
        words.push_back(uint32_t(e.source));
        words.push_back(e.argb);
    }
    return words;
}

TEST(QginCommonLook, TheDojaStyleChangesOnlyGroupZero)
{
    // Two groups of three entries, which stay the same whichever style is given.
    const std::vector<uint32_t> focusedAndActive = { 1, 0xFF000000, 1, 0xFF808080, 1, 0xFF000000, 1,
        0xFF000000, 1, 0xFF808080, 1, 0xFF000000 };
    const struct {
        std::vector<const char*> styles;
        std::vector<uint32_t> group0;
    } cases[] = {
        { {}, { 1, 0x00000000, 1, 0xFF000000, 1, 0xFF000000 } },
        { { "Style_Doja", "x" }, { 1, 0x00000000, 1, 0xFF000000, 1, 0xFF000000 } },
        { { "x", "style_doja" }, { 1, 0xFF000000, 3, 0x00000000, 1, 0xFF000000 } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.styles.size());
        FakePort port;
        // Styles are handed over at initialization, so each case needs a new start, with nothing
        // kept from the case before.
        platform::vm::ResetVmSections();
        // The style name matches in any position but only in exact case: "Style_Doja" leaves the
        // defaults.
        ASSERT_EQ(QginInitialize(int32_t(k.styles.size()), k.styles.data(), port.Table()), 0);
        std::vector<uint32_t> expected = k.group0;
        expected.insert(expected.end(), focusedAndActive.begin(), focusedAndActive.end());
        EXPECT_EQ(CommonLookWords(), expected);
        QginFinalize();
        platform::vm::ResetVmSections();
    }
}

} // namespace
