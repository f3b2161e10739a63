// The component base on the fake port: setters and their events, the default reactions and
// repaint requests, focus policies, the select cycle, the list of all components, relayout,
// and the graphics module's context.
#include "toolkit/QginComponent.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginObject.h"
#include "toolkit/tests/TestComponents.h"

#include <functional>

using namespace toolkit_test;

namespace {

// The tests call the component base on a bare test class and compare three records: the events
// sent to the class in Events().com, the events posted to the GUI handler in Events().gui, and
// what the port drew or logged. A test usually creates a component, brings it to a known state,
// clears the records, makes one call and checks the exact sequence that follows. The fixture adds
// nothing of its own, so each test deletes the components it made. The last tests turn to the
// graphics module, its screen context and its drawing and font wrappers.
class QginComponentBase : public ToolkitTest { };

using Ints = std::vector<int32_t>;

// Later records overwrite earlier ones, so the newest match wins. Without a match the result is
// all zeros, which a test expecting a nonzero parameter will notice.
ComRecord LastOf(int32_t component, int32_t number)
{
    ComRecord found {};
    for (const ComRecord& r : Events().com)
        if (r.component == component && r.number == number)
            found = r;
    return found;
}

TEST_F(QginComponentBase, ANewComponentTakesTheToolkitDefaults)
{
    const int32_t c = CreateTestComponent();
    EXPECT_EQ(QginComponentGetState(c), 1);
    EXPECT_EQ(QginComponentGetFont(c), kFixedFont);
    EXPECT_EQ(QginComponentGetForegroundColor(c), 0xFF000000u);
    EXPECT_EQ(QginComponentGetBackgroundColor(c), 0xFFFFFFFFu);
    EXPECT_EQ(QginComponentGetParent(c), kQginNone);
    EXPECT_EQ(QginComponentGetType(c), kTestKind);
    EXPECT_EQ(QginComponentGetAppType(c), kTestAppType);
    EXPECT_EQ(QginComponentIsShown(c), 0);
    // The colours are written as signed words because Ints holds int32_t; the comparison below
    // casts the same way. Index 6 is the first one outside the table.
    const Ints colours = { int32_t(0xFFFFFFFF), int32_t(0xFF000000), int32_t(0xFFFFFFFF),
        int32_t(0xFF000000), int32_t(0xFF000000), int32_t(0xFF000000) };
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(int32_t(QginGetPrefGlobalColor(i)), colours[size_t(i)]) << i;
    EXPECT_EQ(ErrorOf([] { QginGetPrefGlobalColor(6); }), kQginErrorArgument);
    DeleteTestComponent(c);
}

// One row of the setter table. The lambdas in it adapt setters with unsigned or additional
// parameters to the common form of component and value.
struct Setter {
    const char* name;
    // The number of the class event that the setter sends, not the id of a posted GUI event.
    int32_t event;
    std::function<int32_t(int32_t c, int32_t value)> set;
    int32_t value; // differs from the default
    int32_t current; // the default
    // Whether a change also posts a repaint request while the component is shown.
    bool repaints;
};

// Each row first sets the value already in force, which must stay silent, and then a new one,
// which must send exactly one class event. All rows share one component, so a row's current value
// must still hold after the rows before it have run.
TEST_F(QginComponentBase, SettersSendTheirEventOnlyOnAChange)
{
    const Setter setters[] = {
        { "foreground", 2,
            [](int32_t c, int32_t v) { return QginComponentSetForegroundColor(c, uint32_t(v)); },
            0x112233, int32_t(0xFF000000), true },
        { "background", 3,
            [](int32_t c, int32_t v) { return QginComponentSetBackgroundColor(c, uint32_t(v)); },
            0x445566, int32_t(0xFFFFFFFF), true },
        { "font", 6, QginComponentSetFont, kProportionalFont, kFixedFont, true },
        { "alignment", 7, QginComponentSetAlignmentX, 2, 0, true },
        { "direction", 9, QginComponentSetDirection, 1, 0, true },
        { "focus policy", 16, QginComponentSetFocusPolicy, 1, 0, true },
        { "truncate mode", 24, QginComponentSetTruncateMode, 1, 0, true },
        { "direction mode", 27, QginComponentSetDirectionMode, 2, 0, true },
        { "location x", 0, [](int32_t c, int32_t v) { return QginComponentSetLocation(c, v, 0); },
            7, 0, false },
    };
    const int32_t c = CreateTestComponent();
    // Repaint requests are posted for a shown component only; hidden, the rows that expect one
    // would fail.
    QginComponentShow(c, QginGetGraphics());
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.name);
        Events().Clear();
        s.set(c, s.current);
        EXPECT_EQ(Events().Numbers(c), Ints {});
        EXPECT_EQ(Events().GuiIds(c), Ints {});
        s.set(c, s.value);
        EXPECT_EQ(Events().Numbers(c), Ints { s.event });
        const ComRecord r = LastOf(c, s.event);
        EXPECT_EQ(r.p1, s.value);
        // Event 0 carries a pair of new coordinates before the old pair, so the old x is its third
        // parameter. The other events carry one value, and the old one comes second.
        EXPECT_EQ(s.event == 0 ? r.p3 : r.p2, s.current); // the old value follows the new
        EXPECT_EQ(Events().GuiIds(c), s.repaints ? Ints { QG_GUI_EVT_REPAINT_COMPONENT } : Ints {});
    }
    DeleteTestComponent(c);
}

// The class hears of the new size in either case; only the repaint request depends on being shown.
// The parameters are new width, new height, old width and old height: growing from 10 x 20 to 11 x
// 20 gives 11, 20, 10, 20.
TEST_F(QginComponentBase, AResizeOfAShownComponentPostsOneRepaintAndAHiddenOneNone)
{
    const int32_t c = CreateTestComponent();
    QginComponentSetSize(c, 10, 20);
    EXPECT_EQ(Events().Numbers(c), Ints { 1 });
    EXPECT_EQ(Events().GuiIds(c), Ints {});
    QginComponentShow(c, QginGetGraphics());
    Events().Clear();
    QginComponentSetSize(c, 11, 20);
    EXPECT_EQ(Events().GuiIds(c), Ints { QG_GUI_EVT_REPAINT_COMPONENT });
    const ComRecord r = LastOf(c, 1);
    EXPECT_EQ((Ints { r.p1, r.p2, r.p3, r.p4 }), (Ints { 11, 20, 10, 20 }));
    EXPECT_EQ(Events().gui[0].response, kQginResponseEmpty);
    QginComponentHide(c);
    // Since the last clear there was the resize, number 1, and the hide, number 15.
    EXPECT_EQ(Events().Numbers(c), (Ints { 1, 15 }));
    DeleteTestComponent(c);
}

// The cases run in order on one component, and each expects its own error number: a bad font or
// alignment counts as a handle error, most other bad values as argument errors. The inset 0x8000
// is 32768, one more than a signed 16-bit number can hold.
TEST_F(QginComponentBase, OutOfRangeValuesAreReportedWithTheirErrorNumbers)
{
    const int32_t c = CreateTestComponent();
    const struct {
        const char* what;
        std::function<void()> call;
        int32_t error;
    } cases[] = {
        { "negative size", [c] { QginComponentSetSize(c, -1, 5); }, kQginErrorArgument },
        { "stored negative size", [c] { QginComponentStoreSize(c, 1, -5); }, kQginErrorArgument },
        { "negative preferred", [c] { QginComponentStorePreferredSize(c, -1, 0); },
            kQginErrorArgument },
        { "font -1", [c] { QginComponentSetFont(c, -1); }, kQginErrorHandle },
        { "alignment 3", [c] { QginComponentSetAlignmentX(c, 3); }, kQginErrorHandle },
        { "focus policy 2", [c] { QginComponentSetFocusPolicy(c, 2); }, kQginErrorArgument },
        { "stored focus policy 2", [c] { QginComponentStoreFocusPolicy(c, 2); },
            kQginErrorArgument },
        { "truncate mode 2", [c] { QginComponentSetTruncateMode(c, 2); }, kQginErrorArgument },
        { "direction mode 3", [c] { QginComponentSetDirectionMode(c, 3); }, kQginErrorArgument },
        { "inset 0x8000", [c] { QginComponentSetInsets(c, 0, 0x8000, 0, 0); }, kQginErrorArgument },
        { "screen requested 2", [c] { QginComponentSetScreenRequested(c, 2); },
            kQginErrorArgument },
        { "width for height -1", [c] { QginComponentGetPreferredWidthWithRespectToHeight(c, -1); },
            kQginErrorArgument },
        { "toolkit direction 2", [] { QginSetGlobalLanguageDirection(2); }, kQginErrorArgument },
        { "second parent",
            [c] {
                // The first parent is accepted and stays set; only the second is refused with a
                // state error. That is why the parent has to be cleared before the component is
                // deleted.
                QginComponentSetParent(c, 99);
                QginComponentSetParent(c, 98);
            },
            kQginErrorState },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(ErrorOf(k.call), k.error);
    }
    // Nothing refused was stored
    EXPECT_EQ(QginComponentGetWidth(c), 0);
    EXPECT_EQ(QginComponentGetFont(c), kFixedFont);
    EXPECT_EQ(QginComponentGetInsetLeft(c), 0);
    QginComponentSetParent(c, kQginNone); // -1 always clears
    EXPECT_EQ(QginComponentGetParent(c), kQginNone);
    DeleteTestComponent(c);
}

// Under policy 0 the step from state 2 to 3 grabs the input and the step back releases it. The
// component is never shown, so no repaint requests mix with the ids compared here.
TEST_F(QginComponentBase, FocusPolicyZeroGrabsAndReleasesTheInput)
{
    const int32_t c = CreateTestComponent();
    QginComponentSetState(c, 2);
    EXPECT_EQ(Events().GuiIds(c), Ints {});
    QginComponentSetState(c, 3);
    EXPECT_EQ(Events().GuiIds(c), Ints { QG_GUI_EVT_GRAB_INPUT_EVENT });
    Events().Clear();
    QginComponentSetState(c, 2);
    EXPECT_EQ(Events().GuiIds(c), Ints { QG_GUI_EVT_RELEASE_INPUT_EVENT });
    DeleteTestComponent(c);
}

TEST_F(QginComponentBase, FocusPolicyOneActivatesAtOnceWithoutGrabbing)
{
    const int32_t c = CreateTestComponent();
    // The policy is stored rather than set, and the records are cleared after the show, so that
    // only the state change is measured.
    QginComponentStoreFocusPolicy(c, 1);
    QginComponentShow(c, QginGetGraphics());
    Events().Clear();
    QginComponentSetState(c, 2);
    EXPECT_EQ(QginComponentGetState(c), 3);
    // A single call yields two state events, number 5, each with the new state before the old:
    // first 2 after 1, then 3 after 2.
    EXPECT_EQ(Events().Numbers(c), (Ints { 5, 5 }));
    EXPECT_EQ((Ints { Events().com[0].p1, Events().com[0].p2 }), (Ints { 2, 1 }));
    EXPECT_EQ((Ints { Events().com[1].p1, Events().com[1].p2 }), (Ints { 3, 2 }));
    // The number of repaint requests is left open. What matters is that no grab is among them.
    for (int32_t id : Events().GuiIds(c))
        EXPECT_EQ(id, QG_GUI_EVT_REPAINT_COMPONENT);
    DeleteTestComponent(c);
}

// The scripted handler is a plain function without a context of its own, so the test hands it the
// answer through this variable.
int32_t g_keyAnswer = 0;
int32_t ScriptedKeyHandler(QginKeyEvent*) { return g_keyAnswer; }

// Select with type 3 toggles between state 2 and state 3. The same key with type 2, or another key
// with type 3, must change nothing and send no event.
TEST_F(QginComponentBase, SelectActivatesAFocusedComponentAndReturnsItToFocused)
{
    const int32_t c = CreateTestComponent();
    QginComponentSetState(c, 2);
    Events().Clear();
    QginKeyEvent select { c, 3, kQginKeySelect, 0 };
    EXPECT_EQ(QginComponentProcessKeyEvent(&select), 0);
    EXPECT_EQ(QginComponentGetState(c), 3);
    EXPECT_EQ(Events().Numbers(c), Ints { 5 });
    EXPECT_EQ(QginComponentProcessKeyEvent(&select), 0); // the active handler now
    EXPECT_EQ(QginComponentGetState(c), 2);
    Events().Clear();
    for (QginKeyEvent other :
        { QginKeyEvent { c, 2, kQginKeySelect, 0 }, QginKeyEvent { c, 3, 19, 0 } }) {
        EXPECT_EQ(QginComponentProcessKeyEvent(&other), 0);
        EXPECT_EQ(QginComponentGetState(c), 2);
    }
    EXPECT_EQ(Events().Numbers(c), Ints {});
    DeleteTestComponent(c);

    // With a key handler of its own the component returns that handler's answer only if it is 1; 7
    // comes back as 0. The state stays 1 throughout.
    const int32_t scripted = CreateTestComponent(ScriptedKeyHandler);
    QginKeyEvent key { scripted, 3, 5, u'5' };
    g_keyAnswer = 1;
    EXPECT_EQ(QginComponentProcessKeyEvent(&key), 1);
    g_keyAnswer = 7;
    EXPECT_EQ(QginComponentProcessKeyEvent(&key), 0);
    EXPECT_EQ(QginComponentGetState(scripted), 1);
    DeleteTestComponent(scripted);
}

// Painting a hidden component sends number 19 before the paint event 14. Once it is shown, 14
// comes alone, and a second show in a row sends no second 13. The default paint fills the bounds
// with the background colour, logged without its alpha byte.
TEST_F(QginComponentBase, PaintingAHiddenComponentReachesTheClassAsNineteenThenFourteen)
{
    const int32_t c = CreateTestComponent();
    Place(c, 5, 6, 7, 8);
    QginComponentPaint(c, QginGetGraphics());
    EXPECT_EQ(Events().Numbers(c), (Ints { 19, 14 }));
    EXPECT_EQ(port.DrawLog(),
        (std::vector<std::string> { "fill 100 (5,6,7,8) clip (0,0,240,320) colour 0xFFFFFF" }));
    Events().Clear();
    QginComponentShow(c, QginGetGraphics());
    QginComponentShow(c, QginGetGraphics());
    QginComponentPaint(c, QginGetGraphics());
    EXPECT_EQ(Events().Numbers(c), (Ints { 13, 14 }));
    DeleteTestComponent(c);
}

// Numbers 20 and 21 fetch the old preferred width and height from the class, and 11 reports the
// change as new pair, then old pair. Repeating 30 x 40 still asks for both but sends no 11,
// because nothing differs.
TEST_F(QginComponentBase, PreferredSizeUpdatesAskTheClassForTheOldValues)
{
    const int32_t c = CreateTestComponent();
    QginComponentUpdatePreferredSize(c, 30, 40);
    EXPECT_EQ(Events().Numbers(c), (Ints { 20, 21, 11 }));
    const ComRecord r = LastOf(c, 11);
    EXPECT_EQ((Ints { r.p1, r.p2, r.p3, r.p4 }), (Ints { 30, 40, 0, 0 }));
    EXPECT_EQ(QginComponentGetPreferredWidth(c), 30);
    // This class has no answer that depends on the width, so the stored height comes back.
    EXPECT_EQ(QginComponentGetPreferredHeightWithRespectToWidth(c, 5), 40);
    Events().Clear();
    QginComponentUpdatePreferredSize(c, 30, 40);
    EXPECT_EQ(Events().Numbers(c), (Ints { 20, 21 }));
    QginComponentUpdateMinimumSize(c, 1, 2);
    EXPECT_EQ(QginComponentGetMinimumHeight(c), 2);
    DeleteTestComponent(c);
}

// The order of deletion covers three kinds of unlinking: b from the middle, a from the head, and c
// as the sole entry, after which both ends must read as none.
TEST_F(QginComponentBase, TheListOfAllComponentsStaysLinkedAcrossReleases)
{
    const int32_t a = CreateTestComponent(), b = CreateTestComponent(), c = CreateTestComponent();
    EXPECT_EQ(QginComponentGetFirst(), a);
    EXPECT_EQ(QginComponentGetLast(), c);
    DeleteTestComponent(b);
    EXPECT_EQ(QginComponentGetNext(a), c);
    DeleteTestComponent(a);
    EXPECT_EQ(QginComponentGetFirst(), c);
    DeleteTestComponent(c);
    EXPECT_EQ(QginComponentGetFirst(), kQginNone);
    EXPECT_EQ(QginComponentGetLast(), kQginNone);
    EXPECT_EQ(QginHandleCount(), 0);
}

// Each component gets the same three events: 25, then 9 for its changed direction, then 26.
// Creating a component records no class event, so nothing needs clearing first.
TEST_F(QginComponentBase, RelayoutTakesTheToolkitDirectionInEveryComponent)
{
    const int32_t a = CreateTestComponent(), b = CreateTestComponent();
    QginSetGlobalLanguageDirection(1);
    QginComponentRelayoutAll();
    EXPECT_EQ(Events().Numbers(a), (Ints { 25, 9, 26 }));
    EXPECT_EQ(Events().Numbers(b), (Ints { 25, 9, 26 }));
    EXPECT_EQ(QginComponentGetDirection(b), 1);
    EXPECT_EQ(QginIsRightToLeft(0), 1);
    // Argument 1 gives 0 although the toolkit's direction is now 1, while argument 0 follows the
    // toolkit.
    EXPECT_EQ(QginIsRightToLeft(1), 0);
    DeleteTestComponent(a);
    DeleteTestComponent(b);
}

// The stale handle must not reach the component made after it. If the second delete were accepted,
// it could unlink or free b, which is why the list and b's state are checked afterwards.
TEST_F(QginComponentBase, AComponentDeletedTwiceIsRefusedAndItsSuccessorKept)
{
    const int32_t a = CreateTestComponent();
    DeleteTestComponent(a);
    const int32_t b = CreateTestComponent();
    EXPECT_EQ(ErrorOf([a] { DeleteTestComponent(a); }), kQginErrorHandle);
    EXPECT_EQ(QginComponentGetFirst(), b);
    EXPECT_EQ(QginComponentGetState(b), 1);
    DeleteTestComponent(b);
}

// ---- The graphics module

TEST_F(QginComponentBase, TheScreenContextIsKeptWhenANewOneCannotBeMade)
{
    EXPECT_EQ(QginGetScreenWidth(), 240);
    EXPECT_EQ(QginGetScreenHeight(), 320);
    EXPECT_EQ(QginGetScreenLayoutMode(), 2);
    // The handle is remembered to tell a kept context from a replaced one in the three attempts
    // below.
    const int32_t old = QginGetGraphics();
    // A failed creation returns -1 and must leave the old context in place, since callers may
    // still hold its handle.
    port.failContexts = true;
    EXPECT_EQ(QginUIGraphicsInit(), -1);
    EXPECT_EQ(QginGetGraphics(), old);
    ASSERT_NE(port.Context(old), nullptr); // still usable
    port.failContexts = false;
    // Without a screen surface the call succeeds but keeps the existing context.
    port.screenSurface = -1;
    EXPECT_EQ(QginUIGraphicsInit(), 0);
    EXPECT_EQ(QginGetGraphics(), old);
    // With a surface again and contexts available, a new context replaces the old one, which is
    // then gone from the port.
    port.screenSurface = 0;
    port.screenWidth = 100;
    EXPECT_EQ(QginUIGraphicsInit(), 0);
    EXPECT_NE(QginGetGraphics(), old);
    EXPECT_EQ(port.Context(old), nullptr);
    EXPECT_EQ(QginGetScreenWidth(), 240); // the size is not refreshed
}

// A fill needs both sides above zero, while an outline is refused only for a negative side. Text
// of length 0 draws nothing either.
TEST_F(QginComponentBase, SlotWrappersDrawNothingForEmptyShapes)
{
    const int32_t g = QginGetGraphics();
    const QmRect empty[] = { { 0, 0, 0, 5 }, { 0, 0, 5, 0 } };
    for (const QmRect& r : empty)
        QginGraphicsFillRect(g, &r);
    const QmRect negative { 0, 0, -1, 5 };
    QginGraphicsDrawRect(g, &negative);
    QginGraphicsDrawChars(g, u"x", 0, 0, 0);
    EXPECT_EQ(port.DrawLog(), std::vector<std::string> {});
    const QmRect line { 1, 2, 3, 0 };
    QginGraphicsDrawRect(g, &line); // an outline of zero height is a line
    EXPECT_EQ(port.DrawLog().size(), 1u);
    EXPECT_EQ(QginFontCharsWidth(kProportionalFont, u"Wil", 0), 0);
    EXPECT_EQ(QginFontCharsWidth(kProportionalFont, u"Wil", 3), 13);
    EXPECT_EQ(QginFontCountCharsInWidth(kProportionalFont, u"Wil", 3, -1), 0);
    // All three characters take 13 px, so 11 px leaves room for the first two only. A negative
    // width, as above, fits none.
    EXPECT_EQ(QginFontCountCharsInWidth(kProportionalFont, u"Wil", 3, 11), 2);
    // The fixed font is 6 px wide per character, so four take 24 px; a negative count gives 0
    // instead of a negative width.
    EXPECT_EQ(QginFontGetCountWidth(kFixedFont, 4), 24);
    EXPECT_EQ(QginFontGetCountWidth(kFixedFont, -4), 0);
    port.ClearLog();
    QginVideoLock();
    QginVideoUnlock();
    EXPECT_EQ(port.log, (std::vector<std::string> { "video lock", "video unlock 1" }));
}

} // namespace
