// The confirmation dialog on the fake port: the interaction list its modes build and the answers
// its positions give, the preselection, OK without a choice, the message and exclusive types,
// choice texts that always label their own answer, scrolling, and the port's built-in box.
#include "toolkit/QginConfirm.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginDateField.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginList.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextBox.h"
#include "toolkit/tests/TestComponents.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Drives a confirmation dialog with synthetic key events and compares what it posts with expected
// answers. The fixture creates the dialog, fills in its texts and keeps the handle of its
// interaction list; a test then sets modes or a type, activates the dialog, presses a key and
// reads the answers back. A derived fixture switches to the port's own box, whose pressed button
// is scripted through the fake port. Events collect in one shared record, so it has to be cleared
// between the preparation and the step being measured. The last test uses no dialog fixture and
// starves three creators of handle allocations.
constexpr int32_t kOk = 21; // soft key 1
constexpr int32_t kCancel = 22; // soft key 2

const std::u16string kTexts[6] = { u"Allow and don't ask again", u"Allow for this session",
    u"No for this session", u"Allow and ask me next time", u"Not now", u"Never" };

// Records the event and then passes it on, because replacing the class handler would otherwise cut
// out the dialog's default handling of it.
int32_t RecordClassEvent(QginComEvent* e)
{
    Events().com.push_back({ e->component, e->number, e->param1, e->param2, e->param3, e->param4 });
    return QginConfirmDefaultComEvtHandler(e);
}

// Copies the text out while its characters are locked, so the returned string stays valid after
// the unlock. The length comes from the string object, not from a terminating zero.
std::u16string ItemText(int32_t list, int32_t index)
{
    const int32_t text = QginListItemGetText(QginListGetItem(list, index));
    const char16_t* chars = QginStringLockChars(text);
    std::u16string result(chars, chars + QginStringGetLength(text));
    QginStringUnlockChars(text);
    return result;
}

// The part of a posted event the tests compare. In a value change p1 is 1 for allowing and 0 for
// refusing, and p2 is the mode: 1, 4 allows under mode 4, while 0, 2 refuses under mode 2.
struct Posted {
    int32_t id;
    int32_t p1;
    int32_t p2;
    bool operator==(const Posted&) const = default;
};

class QginConfirmTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        QginConfirmSetEventHandler(QG_CONF_EVT_MODES, RecordClassEvent);
        dialog = QginConfirmCreate(kQginConfirmAppType);
        ASSERT_NE(dialog, -1);
        for (int32_t i = 0; i < 6; ++i)
            QginConfirmSetTextChoice(dialog, i + 1, kTexts[i].data(), int32_t(kTexts[i].size()));
        QginConfirmSetTextOk(dialog, u"OK", 2);
        QginConfirmSetTextCancel(dialog, u"Cancel", 6);
        QginComponentStoreLocation(dialog, 0, 0);
        QginComponentSetSize(dialog, 240, 320);
        list = QginConfirmGetInteractionList(dialog);
        Events().Clear();
    }
    void TearDown() override
    {
        QginConfirmDelete(dialog);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    // Reads through the list handle taken in SetUp, which the tests go on using after mode
    // changes: a rebuild replaces the items, not the list.
    std::vector<std::u16string> Items() const
    {
        std::vector<std::u16string> texts;
        for (int32_t i = 0; i < QginListGetSize(list); ++i)
            texts.push_back(ItemText(list, i));
        return texts;
    }
    void Key(int32_t type, int32_t index)
    {
        QginKeyEvent key { dialog, type, index, 0 };
        QginComponentProcessKeyEvent(&key);
    }
    // The filter depends on the numeric order of the event ids: value and command events have to
    // stay at or above this bound, or answers would vanish from the result.
    std::vector<Posted> Answers() const
    {
        std::vector<Posted> answers;
        for (const PostedEvent& p : Events().gui)
            if (p.event.component == dialog && p.event.id >= QG_GUI_EVT_VALUE_CHANGED)
                answers.push_back({ p.event.id, p.event.param1, p.event.param2 });
        return answers;
    }
    void Activate() { QginComponentSetState(dialog, 2); }
    int32_t dialog = -1;
    int32_t list = -1;
};

// The expected lists show the layout: allow items first, for modes 1, 2 and 4, then refusals for
// modes 2, 4 and 8. For 2 | 4 that gives choices 2, 4, 3 and 5, so position 1 allows under mode 4
// and position 2 refuses under mode 2.
TEST_F(QginConfirmTest, TheModesBuildTheListAndEachPositionGivesItsAnswer)
{
    struct Case {
        int32_t modes;
        std::vector<std::u16string> items;
        int32_t chosen;
        Posted answer;
    };
    const Case cases[] = {
        { 2 | 4, { kTexts[1], kTexts[3], kTexts[2], kTexts[4] }, 2,
            { QG_GUI_EVT_VALUE_CHANGED, 0, 2 } },
        { 2 | 4, { kTexts[1], kTexts[3], kTexts[2], kTexts[4] }, 1,
            { QG_GUI_EVT_VALUE_CHANGED, 1, 4 } },
        { 8, { kTexts[5] }, 0, { QG_GUI_EVT_VALUE_CHANGED, 0, 8 } },
        { 2 | 8, { kTexts[1], kTexts[2], kTexts[5] }, 2, { QG_GUI_EVT_VALUE_CHANGED, 0, 8 } },
        { 1 | 2 | 4 | 8, { kTexts[0], kTexts[1], kTexts[3], kTexts[2], kTexts[4], kTexts[5] }, 0,
            { QG_GUI_EVT_VALUE_CHANGED, 1, 1 } },
    };
    Activate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modes);
        ASSERT_EQ(QginConfirmSetInteractionModes(dialog, c.modes), 0);
        EXPECT_EQ(QginConfirmGetInteractionModes(dialog), c.modes);
        EXPECT_EQ(Items(), c.items);
        QginListSetSelected(list, c.chosen, 1);
        Events().Clear();
        Key(3, kOk);
        EXPECT_EQ(Answers(), std::vector<Posted> { c.answer });
        // The same modes again: neither a rebuild nor event 34
        const int32_t first = QginListGetItem(list, 0);
        QginConfirmSetInteractionModes(dialog, c.modes);
        EXPECT_EQ(QginListGetItem(list, 0), first);
        EXPECT_EQ(Events().Numbers(dialog), std::vector<int32_t> {});
        // Makes the next case a real change of modes. The first two cases both use 2 | 4, and
        // without the reset the second would build no list of its own.
        QginConfirmSetInteractionModes(dialog, 0);
    }
}

// Modes 1 | 2 | 4 put their allow items at 0, 1 and 2, so an initial mode of 4 selects index 2.
// Mode 8 has no allow item, and the selection falls to index 0.
TEST_F(QginConfirmTest, ThePreselectionCountsTheAllowItemsAndNoChoiceAnswersNotNow)
{
    QginConfirmSetInteractionModes(dialog, 1 | 2 | 4);
    QginConfirmSetInitialInteractionMode(dialog, 4);
    EXPECT_EQ(QginConfirmGetInitialInteractionMode(dialog), 4);
    EXPECT_EQ(QginListGetSelectedIndex(list), 2);
    QginConfirmSetInitialInteractionMode(dialog, 8);
    EXPECT_EQ(QginListGetSelectedIndex(list), 0);
    // A new list has nothing selected
    QginConfirmSetInteractionModes(dialog, 2 | 4);
    // With an item selected, OK would give that item's answer instead of the one for no choice.
    ASSERT_EQ(QginListGetSelectedIndex(list), -1);
    Activate();
    Key(3, kOk);
    EXPECT_EQ(Answers(), (std::vector<Posted> { { QG_GUI_EVT_VALUE_CHANGED, 0, 4 } }));
    // Cancel means nothing to the interaction choice
    Events().Clear();
    Key(3, kCancel);
    EXPECT_EQ(Answers(), std::vector<Posted> {});
}

// These types answer with command events. Type 1 has nothing to choose, so OK carries -1; type 2
// carries the index selected in the exclusive list, here 1 for the second text, whatever that text
// says.
TEST_F(QginConfirmTest, TheMessageAndExclusiveTypesAnswerWithOkAndCancel)
{
    QginConfirmSetMessage(dialog, u"Send an SMS?", 12);
    QginConfirmSetDialogType(dialog, 1);
    QginComponentShow(dialog, QginGetGraphics());
    EXPECT_NE(std::find(port.log.begin(), port.log.end(), "softkey 2 length 6"), port.log.end());
    Activate();
    port.ClearLog();
    QginComponentPaint(dialog, QginGetGraphics());
    for (const std::string& entry : port.DrawLog())
        EXPECT_EQ(entry.find("Allow"), std::string::npos) << entry;
    Key(3, kOk);
    Key(3, kCancel);
    EXPECT_EQ(Answers(),
        (std::vector<Posted> {
            { QG_GUI_EVT_COMMAND_OK, -1, 0 }, { QG_GUI_EVT_COMMAND_CANCEL, 0, 0 } }));
    QginConfirmSetDialogType(dialog, 2);
    ASSERT_EQ(QginConfirmSetTextExclusiveChoices(dialog, u"Yes", 3, u"No", 2), 0);
    const int32_t exclusive = QginConfirmGetExclusiveList(dialog);
    QginListSetSelected(exclusive, 1, 1);
    Events().Clear();
    Key(3, kOk);
    EXPECT_EQ(Answers(), (std::vector<Posted> { { QG_GUI_EVT_COMMAND_OK, 1, 0 } }));
    EXPECT_EQ(ErrorOf([&] { QginConfirmSetDialogType(dialog, 3); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginConfirmSetOkKeyPos(dialog, 4); }), kQginErrorArgument);
    EXPECT_EQ(QginConfirmCreate(277), -1);
}

TEST_F(QginConfirmTest, AChoiceTextLabelsOnlyTheItemThatGivesItsAnswer)
{
    QginConfirmSetInteractionModes(dialog, 2 | 4);
    // Choice 3 ("no for this session") is the third item, not the second
    QginConfirmSetTextChoice3(dialog, u"Deny", 4);
    EXPECT_EQ(Items(), (std::vector<std::u16string> { kTexts[1], kTexts[3], u"Deny", kTexts[4] }));
    // A choice the list does not offer changes no item and is no error
    EXPECT_EQ(ErrorOf([&] { QginConfirmSetTextChoice1(dialog, u"Always", 6); }), 0);
    EXPECT_EQ(ErrorOf([&] { QginConfirmSetTextChoice6(dialog, u"No, never", 9); }), 0);
    EXPECT_EQ(Items(), (std::vector<std::u16string> { kTexts[1], kTexts[3], u"Deny", kTexts[4] }));
    // Choice 6 is now the only item, at index 0. An item's position changes with the modes, so a
    // choice number cannot serve as an index.
    QginConfirmSetInteractionModes(dialog, 8);
    QginConfirmSetTextChoice6(dialog, u"Never again", 11);
    EXPECT_EQ(Items(), std::vector<std::u16string> { u"Never again" });
    // The next rebuild takes the stored texts
    QginConfirmSetInteractionModes(dialog, 1 | 8);
    // The first text was set while choice 1 had no item, so it can come only from the stored
    // texts.
    EXPECT_EQ(Items(), (std::vector<std::u16string> { u"Always", u"Never again" }));
}

// Counted from the top of the message, the message spans 0 to 60 and the list 60 to 105, in a view
// 45 high. One press shows 12 to 57; another 12 would reach 69 and touch the list, so the offset
// jumps to 105 - 45 = 60.
TEST_F(QginConfirmTest, TheViewScrollsByTwelvePixelsAndBringsTheListInWhole)
{
    // A 60 px message and the list cut to the 45 px view below the 15 px title: 60 px to scroll
    QginConfirmSetScrollBarShowMode(3);
    QginComponentSetSize(dialog, 240, 60);
    const std::u16string message(200, u'm');
    QginConfirmSetMessage(dialog, message.data(), int32_t(message.size()));
    QginConfirmSetInteractionModes(dialog, 1 | 2 | 4 | 8);
    QginComponentShow(dialog, QginGetGraphics());
    QginComponentPaint(dialog, QginGetGraphics());
    ASSERT_EQ(QginComponentGetHeight(QginConfirmGetTitleComponent(dialog)), 15);
    ASSERT_EQ(QginComponentGetHeight(list), 45);
    EXPECT_EQ(QginComponentGetState(list), 1);
    Activate();
    std::vector<int32_t> offsets;
    for (int32_t i = 0; i < 3; ++i) {
        Key(2, 19);
        offsets.push_back(QginConfirmGetScrollOffset(dialog));
    }
    // Once the list meets the view its bottom comes into view, and it takes the keys
    EXPECT_EQ(offsets, (std::vector<int32_t> { 12, 60, 60 }));
    EXPECT_GE(QginComponentGetState(list), 2);
    offsets.clear();
    for (int32_t i = 0; i < 6; ++i) {
        Key(3, 17);
        offsets.push_back(QginConfirmGetScrollOffset(dialog));
    }
    // The list takes the first up (it focuses its first item), the view the rest
    EXPECT_EQ(offsets, (std::vector<int32_t> { 60, 48, 36, 24, 12, 0 }));
    // A message dialog scrolls through its message only: 15 px
    QginConfirmSetDialogType(dialog, 1);
    offsets.clear();
    for (int32_t i = 0; i < 3; ++i) {
        Key(2, 19);
        offsets.push_back(QginConfirmGetScrollOffset(dialog));
    }
    // A 60 px message in a 45 px view leaves 15, so the second step is cut from 12 to 3.
    EXPECT_EQ(offsets, (std::vector<int32_t> { 12, 15, 15 }));
}

class QginConfirmBoxTest : public QginConfirmTest {
protected:
    // The base fixture runs first because it creates the dialog. The box handler and texts are in
    // place before the show, and the record is cleared last so that showing and activating leave
    // nothing in it.
    void SetUp() override
    {
        QginConfirmTest::SetUp();
        QginConfirmSetNativeDialogEvtHandler();
        QginConfirmSetTitle(dialog, u"Network", 7);
        QginConfirmSetMessage(dialog, u"Connect?", 8);
        QginConfirmSetPermissionIndex(dialog, 3);
        QginComponentShow(dialog, QginGetGraphics());
        Activate();
        Events().Clear();
    }
};

TEST_F(QginConfirmBoxTest, TheBoxPaintsThroughThePortAndAnswersOncePerShow)
{
    port.ClearLog();
    QginComponentPaint(dialog, QginGetGraphics());
    EXPECT_NE(std::find(port.log.begin(), port.log.end(), "video lock"), port.log.end());
    bool painted = false;
    for (const std::string& entry : port.DrawLog())
        painted = painted
            || entry.rfind("confirm " + std::to_string(QginGetGraphics()) + " -1", 0) == 0;
    EXPECT_TRUE(painted);
    QginConfirmSetInteractionModes(dialog, 2 | 4);
    QginConfirmSetInitialInteractionMode(dialog, 2);
    port.confirmAnswer = 16;
    // Three presses within one show must yield one answer; a repeat would lengthen the compared
    // vector.
    Key(2, 20);
    Key(2, 20);
    Key(3, 20);
    EXPECT_EQ(Answers(), (std::vector<Posted> { { QG_GUI_EVT_VALUE_CHANGED, 1, 2 } }));
    // Shown again, the second button
    QginComponentHide(dialog);
    // Hiding and showing arms the box again. The refusal still names mode 2, the initial mode set
    // above.
    QginComponentShow(dialog, QginGetGraphics());
    Events().Clear();
    port.confirmAnswer = 32;
    Key(3, 20);
    EXPECT_EQ(Answers(), (std::vector<Posted> { { QG_GUI_EVT_VALUE_CHANGED, 0, 2 } }));
}

// Without a usable initial mode, a yes takes the highest of modes 1, 2 and 4 on offer: 1 | 2 | 4
// gives 4, and 1 | 2 gives 2, even with an initial mode of 4, which is not offered there. Mode 8
// alone has nothing to allow, so even a yes is reported as a refusal.
TEST_F(QginConfirmBoxTest, AYesWithoutAnOfferedInitialModeGrantsTheNarrowestOfferedMode)
{
    struct Case {
        int32_t modes;
        int32_t initial; // 0: never set
        Posted answer;
    };
    const Case cases[] = {
        { 1 | 2 | 4, 0, { QG_GUI_EVT_VALUE_CHANGED, 1, 4 } },
        { 1 | 2, 0, { QG_GUI_EVT_VALUE_CHANGED, 1, 2 } },
        { 1 | 2, 4, { QG_GUI_EVT_VALUE_CHANGED, 1, 2 } },
        { 1, 0, { QG_GUI_EVT_VALUE_CHANGED, 1, 1 } },
        { 1 | 2 | 4, 1, { QG_GUI_EVT_VALUE_CHANGED, 1, 1 } },
        { 8, 0, { QG_GUI_EVT_VALUE_CHANGED, 0, 8 } },
    };
    port.confirmAnswer = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modes);
        QginConfirmSetInteractionModes(dialog, c.modes);
        if (c.initial)
            QginConfirmSetInitialInteractionMode(dialog, c.initial);
        // The box answers once per show, so without this pair the later cases would get no answer.
        QginComponentHide(dialog);
        QginComponentShow(dialog, QginGetGraphics());
        Events().Clear();
        Key(3, 20);
        EXPECT_EQ(Answers(), std::vector<Posted> { c.answer });
    }
}

using QginCreatorsTest = ToolkitTest;

// With 0, 1, 2 ... handle allocations left, a creation either fails leaving no handle and no
// component behind, or succeeds.
TEST_F(QginCreatorsTest, EveryCreationThatRunsOutOfMemoryLeavesNothing)
{
    struct Creator {
        const char* what;
        int32_t (*create)();
        void (*destroy)(int32_t);
    };
    const Creator creators[] = {
        { "text box", [] { return QginTextBoxCreate(265); }, QginTextBoxDelete },
        { "date field", [] { return QginDateFieldCreate(268); }, QginDateFieldDelete },
        { "confirmation", [] { return QginConfirmCreate(kQginConfirmAppType); },
            QginConfirmDelete },
    };
    for (const Creator& c : creators) {
        SCOPED_TRACE(c.what);
        // There is no upper bound; the first success ends the loop. A creator needing three
        // handles would fail for 0, 1 and 2 and succeed at 3.
        for (int32_t left = 0;; ++left) {
            port.handleAllocsLeft = left;
            const int32_t made = c.create();
            // Lifts the limit before the deletion and the checks run.
            port.handleAllocsLeft = -1;
            if (made != -1) {
                c.destroy(made);
                EXPECT_EQ(QginHandleCount(), 0);
                break;
            }
            EXPECT_EQ(QginHandleCount(), 0) << left << " allocations";
            EXPECT_EQ(QginComponentGetFirst(), kQginNone);
        }
    }
}

} // namespace
} // namespace toolkit_test
