// The text input, through the text box that carries it, on the fake port: the store under a
// size limit, insertion and deletion, the attribute events, and the hand-over to the recording
// native editor with Java's screen answer arriving in time, late, twice or never.
#include "toolkit/QginTextInput.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextBox.h"
#include "toolkit/tests/TestComponents.h"
#include "toolkit/tests/fakes/QgurFake.h"

#include <string>
#include <vector>

namespace toolkit_test {
namespace {

constexpr int32_t kTextBoxAppType = 265;

// Records the text input's class events, then the text box's default behaviour.
int32_t RecordClassEvent(QginComEvent* e)
{
    // Recording comes before the default handler runs, so an event that this handler raises in
    // turn lands later in the list, and the list keeps the order in which events arrived.
    Events().com.push_back({ e->component, e->number, e->param1, e->param2, e->param3, e->param4 });
    return QginTextBoxDefaultComEvtHandler(e);
}

std::u16string TextOf(int32_t input)
{
    const int32_t text = QginTextInputGetText(input);
    if (text == -1)
        return u"<none>";
    const char16_t* chars = QginStringLockChars(text);
    std::u16string result(chars, chars + QginStringGetLength(text));
    QginStringUnlockChars(text);
    return result;
}

// Gives each test a fresh text box whose text events are recorded on their way to the default
// handler. Text input functions take the box's own handle, so there is no separate input object to
// create or delete.
class QginTextInputTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        Editors().Clear();
        // The loop relies on the event numbers between these two constants being consecutive.
        // Handlers go in before the box is created, so the box has them from its first event on.
        for (int32_t n = QG_TXT_EVT_TEXT_CHANGED; n <= QG_TXT_EVT_TITLE_TEXT_CHANGED; ++n)
            QginTextBoxSetComEvtHandler(n, RecordClassEvent);
        box = QginTextBoxCreate(kTextBoxAppType);
        ASSERT_NE(box, -1);
        // Drops what the creation itself reported, so the exact event lists in the tests hold just
        // what their own calls caused.
        Events().Clear();
    }
    void TearDown() override
    {
        // Deletes whatever handle box holds at this point. A test that deletes its box early must
        // therefore store a new one here first.
        QginTextBoxDelete(box);
        // A leak check over the handles of the whole toolkit: a text store, title or input mode
        // text that outlives its box fails the test here.
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    // The length is passed along with the characters, so no terminator counts. A failed ASSERT
    // leaves just this helper; the calling test runs on.
    void Set(const std::u16string& text)
    {
        ASSERT_EQ(QginTextInputSetText(box, text.data(), int32_t(text.size())), 0);
    }
    // The class events of the text input (29-39) the box received.
    std::vector<int32_t> TextEvents() const
    {
        std::vector<int32_t> numbers;
        for (const ComRecord& r : Events().com)
            if (r.component == box && r.number >= 29 && r.number <= 39)
                numbers.push_back(r.number);
        return numbers;
    }
    // The result points into the event list, so read it before a further call adds records or the
    // list is cleared. It is null when no such event came, which is why tests assert on it before
    // the first dereference.
    const ComRecord* Last(int32_t number) const
    {
        const ComRecord* found = nullptr;
        for (const ComRecord& r : Events().com)
            if (r.component == box && r.number == number)
                found = &r;
        return found;
    }
    int32_t box = -1;
};

TEST_F(QginTextInputTest, TheMaximumSizeGivesAFixedStoreThatRefusesLongerTexts)
{
    // With neither a text nor a limit, both getters answer -1. Setting a limit is what creates the
    // store, empty and with exactly that capacity, before there is any text.
    EXPECT_EQ(QginTextInputGetText(box), -1);
    EXPECT_EQ(QginTextInputGetMaxSize(box), -1);
    EXPECT_EQ(QginTextInputSetMaxSize(box, 10), 10);
    const int32_t store = QginTextInputGetText(box);
    ASSERT_NE(store, -1);
    EXPECT_EQ(QginStringBufferGetCapacity(store), 10);
    EXPECT_EQ(QginStringGetLength(store), 0);
    ASSERT_NE(Last(QG_TXT_EVT_MAX_SIZE_CHANGED), nullptr);
    // p1 carries the new limit and p2 the previous one, here -1 for none.
    EXPECT_EQ(Last(QG_TXT_EVT_MAX_SIZE_CHANGED)->p1, 10);
    EXPECT_EQ(Last(QG_TXT_EVT_MAX_SIZE_CHANGED)->p2, -1);
    // Eleven characters against a capacity of 10 are refused, both when setting and when
    // inserting. Exactly ten fit, and they go into the existing store, so its handle stays the
    // same.
    EXPECT_EQ(ErrorOf([&] { QginTextInputSetText(box, u"abcdefghijk", 11); }), kQginErrorArgument);
    EXPECT_EQ(
        ErrorOf([&] { QginTextInputInsertText(box, u"abcdefghijk", 11, 0); }), kQginErrorArgument);
    Set(u"abcdefghij");
    EXPECT_EQ(QginTextInputGetText(box), store);
    // The port caps the limit; the same limit again changes nothing
    Events().Clear();
    EXPECT_EQ(QginTextInputSetMaxSize(box, 100000), 65535);
    EXPECT_EQ(QginTextInputGetMaxSize(box), 65535);
    // 70000 is capped to 65535 before it is compared with the current limit, so it counts as
    // unchanged. That is why the two calls leave one event.
    EXPECT_EQ(QginTextInputSetMaxSize(box, 70000), 65535);
    EXPECT_EQ(TextEvents(), (std::vector<int32_t> { QG_TXT_EVT_MAX_SIZE_CHANGED }));
    EXPECT_EQ(TextOf(box), u"abcdefghij");
    // -1 means no limit, so -2 is the first value that is refused.
    EXPECT_EQ(ErrorOf([&] { QginTextInputSetMaxSize(box, -2); }), kQginErrorArgument);
    // No limit: the text stays in its store
    EXPECT_EQ(QginTextInputSetMaxSize(box, -1), -1);
    Set(u"a longer text than the old limit");
    EXPECT_EQ(QginStringGetLength(QginTextInputGetText(box)), 32);
}

TEST_F(QginTextInputTest, LoweringTheLimitCutsTheTextAndKeepsTheCaretInsideItWithoutATextEvent)
{
    EXPECT_EQ(QginTextInputSetMaxSize(box, 20), 20);
    Set(u"twelve chars");
    QginTextInputSetCaretPosition(box, 12);
    Events().Clear();
    // The twelve characters are cut to five, "twelv", and the caret moves from 12 to 5. The text
    // changed, yet the size event is the sole notice, so a listener that mirrors the text must
    // handle that event too.
    EXPECT_EQ(QginTextInputSetMaxSize(box, 5), 5);
    EXPECT_EQ(TextOf(box), u"twelv");
    EXPECT_EQ(TextEvents(), (std::vector<int32_t> { QG_TXT_EVT_MAX_SIZE_CHANGED }));
    EXPECT_EQ(Last(QG_TXT_EVT_MAX_SIZE_CHANGED)->p1, 5);
    EXPECT_EQ(Last(QG_TXT_EVT_MAX_SIZE_CHANGED)->p2, 20);
    // The caret would point past the end of the cut text
    EXPECT_EQ(QginTextInputGetCaretPosition(box), 5);
}

TEST_F(QginTextInputTest, InsertingAndDeletingFollowTheStoreAndAlwaysReportTheText)
{
    // Without a limit the store grows, keeping what it held
    Set(u"abc");
    const int32_t before = QginTextInputGetText(box);
    ASSERT_EQ(QginTextInputInsertText(box, u"XYZ", 3, 2), 0);
    EXPECT_EQ(TextOf(box), u"abXYZc");
    // Growing an unlimited store gives the text a new handle. Code that kept the old one must ask
    // for it again after an insertion.
    EXPECT_NE(QginTextInputGetText(box), before);
    EXPECT_EQ(ErrorOf([&] { QginTextInputInsertText(box, u"a", -1, 0); }), kQginErrorArgument);
    // Position 9 lies past the six characters of "abXYZc" and is refused rather than moved to the
    // end.
    EXPECT_EQ(ErrorOf([&] { QginTextInputInsertText(box, u"a", 1, 9); }), kQginErrorArgument);
    // A shorter text brings a caret beyond its end back to the end; the setter takes any value
    QginTextInputSetCaretPosition(box, 6);
    Set(u"ab");
    EXPECT_EQ(QginTextInputGetCaretPosition(box), 2);
    // The caret is brought back when the text changes, not when the caret is set, so 40 stays in
    // place over a text of two characters.
    QginTextInputSetCaretPosition(box, 40);
    EXPECT_EQ(QginTextInputGetCaretPosition(box), 40);
    Events().Clear();
    QginTextInputDeleteText(box, 0, 1);
    EXPECT_EQ(TextOf(box), u"b");
    QginTextInputDeleteText(box, 1, 0);
    // The second deletion removes no characters at the end of "b" and still reports, hence two
    // events. The arguments are offset, then count: asking for two characters of a text of one is
    // an argument error.
    EXPECT_EQ(TextEvents(), (std::vector<int32_t> { 29, 29 }));
    EXPECT_EQ(ErrorOf([&] { QginTextInputDeleteText(box, 0, 2); }), kQginErrorArgument);
    // The editor's write-back sends nothing
    Events().Clear();
    ASSERT_EQ(QginTextInputReplaceText(box, u"edited", 6), 0);
    EXPECT_EQ(TextOf(box), u"edited");
    EXPECT_EQ(TextEvents(), std::vector<int32_t> {});
}

TEST_F(QginTextInputTest, WithoutATextOnlyAnEmptyDeletionIsAllowed)
{
    QginTextInputDeleteText(box, 0, 0);
    EXPECT_EQ(TextEvents(), (std::vector<int32_t> { 29 }));
    // Deleting from a missing text is a state error, unlike a range that overruns an existing
    // text, which is an argument error. The insertion that follows creates the store by itself.
    EXPECT_EQ(ErrorOf([&] { QginTextInputDeleteText(box, 0, 1); }), kQginErrorState);
    ASSERT_EQ(QginTextInputInsertText(box, u"new", 3, 0), 0);
    EXPECT_EQ(TextOf(box), u"new");
}

TEST_F(QginTextInputTest, AttributesReportChangesOnlyAndRefuseBadValues)
{
    // These values equal the ones a new box starts with, so setting them reports nothing. Changing
    // a starting value breaks this expectation.
    QginTextInputSetPassword(box, 0);
    QginTextInputSetPredictive(box, 1);
    QginTextInputSetConstraints(box, 0);
    EXPECT_EQ(TextEvents(), std::vector<int32_t> {});
    QginTextInputSetPassword(box, 1);
    ASSERT_NE(Last(QG_TXT_EVT_PASSWORD_MODE_CHANGED), nullptr);
    EXPECT_EQ(Last(QG_TXT_EVT_PASSWORD_MODE_CHANGED)->p1, 1);
    EXPECT_EQ(Last(QG_TXT_EVT_PASSWORD_MODE_CHANGED)->p2, 0);
    QginTextInputSetCapitalMode(box, 2);
    QginTextInputSetConstraints(box, 0x10002);
    EXPECT_EQ(QginTextInputGetConstraints(box), 0x10002);
    // The numbers follow the order of the calls: password mode, capital mode, constraints.
    EXPECT_EQ(TextEvents(), (std::vector<int32_t> { 34, 37, 31 }));
    EXPECT_EQ(ErrorOf([&] { QginTextInputSetSensitive(box, 2); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginTextInputSetCapitalMode(box, 3); }), kQginErrorArgument);
    // The scroll bar is a live component but has no text input. The error therefore concerns the
    // handle, although the value 1 is valid.
    EXPECT_EQ(ErrorOf([&] { QginTextInputSetPassword(QginTextBoxGetScrollBar(box), 1); }),
        kQginErrorHandle);
    // Title: none for an empty one
    ASSERT_EQ(QginTextInputSetTitle(box, u"To", 2), 0);
    EXPECT_NE(QginTextInputGetTitle(box), -1);
    ASSERT_EQ(QginTextInputSetTitle(box, nullptr, 0), 0);
    EXPECT_EQ(QginTextInputGetTitle(box), -1);
    EXPECT_EQ(Last(QG_TXT_EVT_TITLE_TEXT_CHANGED)->p1, -1);
    ASSERT_EQ(QginTextInputSetInputModeText(box, u"UCB_BASIC_LATIN", 15), 0);
    EXPECT_NE(QginTextInputGetInputModeText(box), -1);
    // The port answers the verification
    Editors().acceptableLength = 3;
    // The fake port accepts up to acceptableLength characters, so three give 1 and four give 0.
    // The answer is the port's, not a rule of the text input.
    EXPECT_EQ(QginTextInputVerifyString(box, u"abc", 3, 0), 1);
    EXPECT_EQ(QginTextInputVerifyString(box, u"abcd", 4, 0), 0);
}

// Follows the editor through the box's state: entering state 3 starts the hand-over and returning
// to state 2 ends it. The tests differ in when, and for which handle, they call Answer in between.
class QginTextInputHandOverTest : public QginTextInputTest {
protected:
    std::vector<int32_t> Posted() const { return Events().GuiIds(box); }
    // Plays Java's part by sending the screen request back under the text input's response id. The
    // handle is a parameter so that a test can answer for a box that is already deleted.
    void Answer(int32_t component)
    {
        const QginGUIEvent record { 0, component, QG_GUI_EVT_REQUEST_SCREEN, 0, 0, 0, 0 };
        QginGUIEventRespond(kQginResponseTextInput, &record);
    }
};

TEST_F(QginTextInputHandOverTest, AskingFirstOpensTheEditorOnlyInJavasAnswerAndOnlyOnce)
{
    // State 2 is entered first and its events are cleared, so that gui[0] is the first event
    // caused by entering state 3.
    QginComponentSetState(box, 2);
    Events().Clear();
    QginComponentSetState(box, 3);
    ASSERT_FALSE(Events().gui.empty());
    EXPECT_EQ(Events().gui[0].event.id, QG_GUI_EVT_REQUEST_SCREEN);
    EXPECT_EQ(Events().gui[0].response, kQginResponseTextInput);
    EXPECT_EQ(QginComponentIsScreenRequested(box), 1);
    // The request alone launches nothing; the launch has to wait until the answer arrives.
    EXPECT_EQ(Editors().calls, std::vector<std::string> {});
    Answer(box);
    // A second answer opens no second editor window
    Answer(box);
    EXPECT_EQ(Editors().calls, std::vector<std::string> { "launch " + std::to_string(box) });
    EXPECT_EQ(QginTextInputIsInputMethodOpen(box), 1);
    // Leaving takes the edited text back (no text event) and releases the screen
    Editors().writeBack = u"typed";
    Events().Clear();
    QginComponentSetState(box, 2);
    EXPECT_EQ(Editors().calls.back(), "cancel " + std::to_string(box));
    EXPECT_EQ(TextOf(box), u"typed");
    EXPECT_EQ(TextEvents(), std::vector<int32_t> {});
    EXPECT_EQ(QginTextInputIsInputMethodOpen(box), 0);
    const std::vector<int32_t> posted = Posted();
    ASSERT_GE(posted.size(), 2u);
    // Only the first two events are compared, since the common state-change rules post more after
    // them. The size check above keeps begin() + 2 inside the vector.
    EXPECT_EQ(std::vector<int32_t>(posted.begin(), posted.begin() + 2),
        (std::vector<int32_t> { QG_GUI_EVT_RELEASE_SCREEN, QG_GUI_EVT_REPAINT_SCREEN }));
}

TEST_F(QginTextInputHandOverTest, AnAnswerAfterAnEarlyDeactivationOrTheDeletionOpensNothing)
{
    QginComponentSetState(box, 2);
    QginComponentSetState(box, 3);
    Events().Clear();
    QginComponentSetState(box, 2);
    // The hand-over's events, then the common state-change rules (input released, repaint)
    EXPECT_EQ(Posted(),
        (std::vector<int32_t> { QG_GUI_EVT_RELEASE_SCREEN, QG_GUI_EVT_REPAINT_SCREEN,
            QG_GUI_EVT_RELEASE_INPUT_EVENT }));
    EXPECT_EQ(QginComponentIsScreenRequested(box), 0);
    // Leaving state 3 withdrew the request, so this answer finds nothing pending and is ignored.
    Answer(box);
    EXPECT_EQ(Editors().calls, std::vector<std::string> {});
    // Asked again, then deleted before the answer
    QginComponentSetState(box, 3);
    const int32_t gone = box;
    QginTextBoxDelete(box);
    // The new box gives TearDown something to delete. It has not asked for the screen, so an
    // answer for the old handle must leave it alone as well.
    box = QginTextBoxCreate(kTextBoxAppType);
    Answer(gone);
    EXPECT_EQ(Editors().calls, std::vector<std::string> {});
}

TEST_F(QginTextInputHandOverTest, OpeningAtOnceAndReadOnlyTextsNeverAskForTheScreen)
{
    // The call names no box, so the setting is shared and not this box's own.
    EXPECT_EQ(QginTextBoxSetProperty(QG_TXTB_PROP_ASK_FIRST, 2, 0), 0);
    QginComponentSetState(box, 2);
    Events().Clear();
    QginComponentSetState(box, 3);
    // The launch happens inside the state change, without an Answer. The posted events therefore
    // hold the input grab but no screen request.
    EXPECT_EQ(Editors().calls, std::vector<std::string> { "launch " + std::to_string(box) });
    EXPECT_EQ(Posted(), std::vector<int32_t> { QG_GUI_EVT_GRAB_INPUT_EVENT });
    QginComponentSetState(box, 2);
    EXPECT_EQ(QginTextBoxSetProperty(QG_TXTB_PROP_ASK_FIRST, 1, 0), 1);
    // Read only: no editor; leaving still repaints the screen
    QginTextInputSetEditable(box, 0);
    Editors().Clear();
    Events().Clear();
    QginComponentSetState(box, 3);
    QginComponentSetState(box, 2);
    EXPECT_EQ(Editors().calls, std::vector<std::string> {});
    // The grab comes from entering state 3, the other two from leaving it. No screen release
    // appears, because no screen was asked for.
    EXPECT_EQ(Posted(),
        (std::vector<int32_t> { QG_GUI_EVT_GRAB_INPUT_EVENT, QG_GUI_EVT_REPAINT_SCREEN,
            QG_GUI_EVT_RELEASE_INPUT_EVENT }));
}

} // namespace
} // namespace toolkit_test
