// The date field on the fake port with the recording native editor: the calendar rules checked
// day by day against BSD ncal's Italian reform calendar, the value events, keys and pen over the
// two lines, and the editor's opening through Java's answer, closing, and late or double asks.
#include "toolkit/QginDateField.h"
#include "toolkit/QginComponent.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginText.h"
#include "toolkit/tests/TestComponents.h"
#include "toolkit/tests/fakes/QgurFake.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace toolkit_test {
namespace {

// Runs the date field against three references: the external ncal program for valid days, recorded
// class events for value and focus changes, and a recording native editor for opening and closing.
// The fixture creates a field with room for two lines and offers helpers that feed in keys, pen
// events and Java's answer to a screen request. Opening the editor takes two steps, a posted
// request and then the answer, and the last test puts other actions between them. Event and editor
// records are shared, so they are cleared before each measured step.
constexpr int32_t kDateFieldAppType = 268;

// Records first and then calls the default handler, so the field still behaves normally while its
// events are observed.
int32_t RecordClassEvent(QginComEvent* e)
{
    Events().com.push_back({ e->component, e->number, e->param1, e->param2, e->param3, e->param4 });
    return QginDateFieldDefaultComEvtHandler(e);
}

// The days ncal shows for the month (1..12) of the year in the Italian calendar.
std::set<int32_t> NcalDays(int32_t year, int32_t month)
{
    const std::string command
        = "ncal -h -s IT " + std::to_string(month) + " " + std::to_string(year) + " 2>/dev/null";
    std::set<int32_t> days;
    FILE* pipe = popen(command.c_str(), "r");
    // An empty set stands for no answer; the caller's minimum of 21 days turns it into a test
    // failure.
    if (!pipe)
        return days;
    char line[256];
    bool header = true;
    while (std::fgets(line, sizeof line, pipe)) {
        if (header) {
            header = false;
            continue;
        }
        // A row starts with a two-letter weekday name. Cutting it off lets the extraction begin at
        // the first number; on the letters it would stop without reading a day.
        std::istringstream words(std::string(line).substr(2));
        int32_t day;
        while (words >> day)
            days.insert(day);
    }
    pclose(pipe);
    return days;
}

std::u16string Text(int32_t string)
{
    const char16_t* chars = QginStringLockChars(string);
    std::u16string text(chars, chars + QginStringGetLength(string));
    QginStringUnlockChars(string);
    return text;
}

class QginDateFieldTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        Editors().Clear();
        // Relies on the class event numbers being consecutive between these two constants.
        for (int32_t n = QG_DFIELD_EVT_TIME_CHANGED; n <= QG_DFIELD_EVT_TITLE_CHANGED; ++n)
            QginDateFieldSetComEvtHandler(n, RecordClassEvent);
        field = QginDateFieldCreate(kDateFieldAppType);
        ASSERT_NE(field, -1);
        QginComponentStoreLocation(field, 0, 0);
        // Two lines of 12 px with 2 px above and below, 28 in all; the pen positions in the tests
        // are built from the same numbers.
        QginComponentSetSize(field, 100, 2 * 12 + 4);
        Events().Clear();
    }
    void TearDown() override
    {
        // A test that deletes the field itself sets the handle to -1.
        if (field != -1)
            QginDateFieldDelete(field);
        EXPECT_EQ(QginHandleCount(), 0);
        ToolkitTest::TearDown();
    }
    std::vector<int32_t> ClassEvents() const
    {
        std::vector<int32_t> numbers;
        for (const ComRecord& r : Events().com)
            if (r.component == field && r.number >= 29)
                numbers.push_back(r.number);
        return numbers;
    }
    int32_t Key(int32_t type, int32_t index)
    {
        QginKeyEvent key { field, type, index, 0 };
        return QginComponentProcessKeyEvent(&key);
    }
    void Pen(int32_t type, int32_t x, int32_t y)
    {
        QginPointerEvent pen { field, type, 0, x, y };
        QginComponentProcessPointerEvent(&pen);
    }
    // Plays Java's part by building the request record anew. The component is a parameter, so an
    // answer can also be sent for a field that no longer exists.
    void Answer(int32_t component)
    {
        const QginGUIEvent record { 0, component, QG_GUI_EVT_REQUEST_SCREEN, 0, 0, 0, 0 };
        QginGUIEventRespond(kQginResponseDateField, &record);
    }
    void Activate()
    {
        QginComponentSetState(field, 2);
        ASSERT_EQ(QginComponentGetState(field), 3);
        Events().Clear();
    }
    int32_t field = -1;
};

TEST_F(QginDateFieldTest, DaysFollowTheJulianAndGregorianCalendarsOfTheItalianReform)
{
    struct Month {
        int32_t year;
        int32_t month; // 1..12 as ncal counts
    };
    const Month months[] = { { 1900, 2 }, { 2000, 2 }, { 1500, 2 }, { 1582, 10 }, { 1582, 2 },
        { 1600, 2 }, { 1700, 2 }, { 1583, 2 }, { 1584, 2 }, { 2023, 4 }, { 2024, 12 }, { 4, 2 } };
    for (const Month& m : months) {
        SCOPED_TRACE(std::to_string(m.year) + "-" + std::to_string(m.month));
        const std::set<int32_t> days = NcalDays(m.year, m.month);
        // The shortest month in the table is October 1582 with 31 - 10 = 21 days, so a smaller set
        // means the program gave no usable output.
        ASSERT_GE(days.size(), 21u) << "ncal (scripts/deps) did not answer";
        // Starting at 0 and ending at 32 also tests a day on either side of the longest month.
        for (int32_t day = 0; day <= 32; ++day) {
            // The field counts months from 0 and ncal from 1, hence the - 1.
            const int32_t error
                = ErrorOf([&] { QginDateFieldSetTimeR2(field, m.year, m.month - 1, day, 12, 30); });
            EXPECT_EQ(error == 0, days.count(day) == 1) << "day " << day;
        }
    }
    // The cases that matter, by name
    for (const Month& ok : { Month { 2000, 29 }, Month { 1500, 29 } })
        EXPECT_EQ(ErrorOf([&] { QginDateFieldSetTime(field, ok.year, 1, ok.month, 0, 0); }), 0);
    // 1900 is divisible by 100 but not by 400, so it is no leap year in the Gregorian calendar.
    EXPECT_EQ(ErrorOf([&] { QginDateFieldSetTime(field, 1900, 1, 29, 0, 0); }), 3);
    // The reform went from 4 October straight to 15 October 1582, so the 10th does not exist while
    // both edges do.
    EXPECT_EQ(ErrorOf([&] { QginDateFieldSetTime(field, 1582, 9, 10, 0, 0); }), 3);
    EXPECT_EQ(ErrorOf([&] { QginDateFieldSetTime(field, 1582, 9, 4, 0, 0); }), 0);
    EXPECT_EQ(ErrorOf([&] { QginDateFieldSetTime(field, 1582, 9, 15, 0, 0); }), 0);
    // Rows hold month, day, hour and minute, with one field just out of range in each: month 12 or
    // -1, hour 24 or -1, minute 60.
    for (const auto& bad : { std::vector<int32_t> { 12, 1, 0, 0 }, { -1, 1, 0, 0 }, { 0, 1, 24, 0 },
             { 0, 1, 0, 60 }, { 0, 1, -1, 0 } })
        EXPECT_EQ(
            ErrorOf([&] { QginDateFieldSetTime(field, 2001, bad[0], bad[1], bad[2], bad[3]); }),
            kQginErrorArgument);
}

TEST_F(QginDateFieldTest, AValueIsReportedOnceAndReformattedByThePort)
{
    EXPECT_EQ(Text(QginDateFieldGetText(field, 1)), u"----");
    EXPECT_EQ(ErrorOf([&] { QginDateFieldGetYear(field); }), kQginErrorState);
    QginDateFieldSetTime(field, 2000, 1, 29, 23, 5);
    QginDateFieldSetTime(field, 2000, 1, 29, 23, 5);
    EXPECT_EQ(ClassEvents(), std::vector<int32_t> { QG_DFIELD_EVT_TIME_CHANGED });
    EXPECT_EQ(Events().com.back().p1, 2000);
    // Month, day, hour and minute are packed one byte each from the top, so 1, 29, 23 and 5 give
    // 0x011D1705. The month counts from 0, which is why the text shows 02.
    EXPECT_EQ(Events().com.back().p2, 1 << 24 | 29 << 16 | 23 << 8 | 5);
    EXPECT_EQ(Events().com.back().p3, 1);
    EXPECT_EQ(Text(QginDateFieldGetText(field, 1)), u"2000-02-29");
    EXPECT_EQ(Text(QginDateFieldGetText(field, 2)), u"23:05");
    EXPECT_EQ(QginDateFieldGetYear(field), 2000);
    EXPECT_EQ(QginDateFieldGetMonth(field), 1);
    EXPECT_EQ(QginDateFieldGetDay(field), 29);
    EXPECT_EQ(QginDateFieldGetHour(field), 23);
    EXPECT_EQ(QginDateFieldGetMinute(field), 5);
    // The editor's setter sends nothing
    Events().Clear();
    QginDateFieldSetTimeR2(field, 1999, 11, 31, 0, 0);
    EXPECT_EQ(ClassEvents(), std::vector<int32_t> {});
    EXPECT_EQ(QginDateFieldGetMonth(field), 11);
    // Returns 1 when a value was dropped and 0 when there was none, and just the first call sends
    // an event, with its third parameter 0.
    EXPECT_EQ(QginDateFieldInvalidate(field), 1);
    EXPECT_EQ(QginDateFieldInvalidate(field), 0);
    EXPECT_EQ(ClassEvents(), std::vector<int32_t> { QG_DFIELD_EVT_TIME_CHANGED });
    EXPECT_EQ(Events().com.back().p1, 0);
    EXPECT_EQ(Events().com.back().p3, 0);
    EXPECT_EQ(Text(QginDateFieldGetText(field, 1)), u"----");
}

TEST_F(QginDateFieldTest, TheModeAndTheKeysMoveTheFocusBetweenTheLines)
{
    // Mode 2 leaves the second line alone, so the focus has to move there, and the mode event
    // comes before the focus event.
    QginDateFieldSetInputMode(field, 2);
    EXPECT_EQ(ClassEvents(),
        (std::vector<int32_t> { QG_DFIELD_EVT_INPUT_MODE_CHANGED, QG_DFIELD_EVT_FOCUS_CHANGED }));
    EXPECT_EQ(QginDateFieldGetFocus(field), 2);
    EXPECT_EQ(ErrorOf([&] { QginDateFieldSetInputMode(field, 4); }), kQginErrorArgument);
    EXPECT_EQ(ErrorOf([&] { QginDateFieldSetFocus(field, 0); }), kQginErrorArgument);
    QginDateFieldSetInputMode(field, 3);
    QginDateFieldSetFocus(field, 1);
    Activate();
    // A key returns 1 if it moved the focus. At the last line in its direction it returns 0 and
    // the focus stays.
    EXPECT_EQ(Key(3, 19), 1);
    EXPECT_EQ(QginDateFieldGetFocus(field), 2);
    EXPECT_EQ(Key(2, 19), 0);
    EXPECT_EQ(Key(2, 17), 1);
    EXPECT_EQ(QginDateFieldGetFocus(field), 1);
    EXPECT_EQ(Key(3, 17), 0);
    // The pen focuses the line it touches, and a tap on the focused line opens the editor
    Pen(0, 10, 2 + 12 + 3);
    EXPECT_EQ(QginDateFieldGetFocus(field), 2);
    // The lines cover y 2 to 13 and 14 to 25. This event at y 5 hits the first line while the
    // second has the focus, so no editor opens; the next one, at y 17, hits the focused line.
    Pen(2, 10, 2 + 3);
    EXPECT_EQ(QginDateFieldIsEditing(field), 0);
    Pen(2, 10, 2 + 12 + 3);
    EXPECT_EQ(QginDateFieldIsEditing(field), 1);
}

TEST_F(QginDateFieldTest, TheEditorOpensInJavasAnswerAndClosesWithTheActiveState)
{
    Activate();
    EXPECT_EQ(Key(3, kQginKeySelect), 0);
    // Selecting only asks for the screen, after grabbing the input; the native editor is not
    // launched until the answer arrives.
    ASSERT_EQ(Events().gui.size(), 2u);
    EXPECT_EQ(Events().gui[0].event.id, QG_GUI_EVT_GRAB_INPUT_EVENT);
    EXPECT_EQ(Events().gui[1].event.id, QG_GUI_EVT_REQUEST_SCREEN);
    EXPECT_EQ(Events().gui[1].response, kQginResponseDateField);
    // A quick second select before the answer is harmless
    Events().Clear();
    EXPECT_EQ(ErrorOf([&] { Key(3, kQginKeySelect); }), 0);
    EXPECT_EQ(Events().gui.size(), 0u);
    Answer(field);
    EXPECT_EQ(Editors().calls, std::vector<std::string> { "date launch " + std::to_string(field) });
    Events().Clear();
    // Leaving the active state cancels the editor, then gives back the screen and the input before
    // asking for a repaint.
    QginComponentSetState(field, 1);
    EXPECT_EQ(Editors().calls.back(), "date cancel " + std::to_string(field));
    EXPECT_EQ(Events().GuiIds(field),
        (std::vector<int32_t> { QG_GUI_EVT_RELEASE_SCREEN, QG_GUI_EVT_RELEASE_INPUT_EVENT,
            QG_GUI_EVT_REPAINT_SCREEN }));
    EXPECT_EQ(QginDateFieldIsEditing(field), 0);
    // An answer after the close, or for a deleted field, opens nothing
    Editors().Clear();
    Answer(field);
    Activate();
    Key(3, kQginKeySelect);
    // Keeps the old handle for the late answer, since the member is reset for TearDown.
    const int32_t gone = field;
    QginDateFieldDelete(field);
    field = -1;
    Answer(gone);
    // Covers both late answers, and also shows that deleting a field whose request is still
    // unanswered cancels no editor.
    EXPECT_EQ(Editors().calls, std::vector<std::string> {});
}

} // namespace
} // namespace toolkit_test
