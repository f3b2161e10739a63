/*
 * Checks the two ways MessageBoxW gets its answer: from answers queued beforehand, and from keys
 * or a posted command that reach a box on the screen. An unscripted box blocks its caller, so
 * those tests call it on a second thread and wait until its window is visible and in the
 * foreground before they act. The result comes back through an atomic that starts at -1, and the
 * records of the boxes shown are compared afterwards.
 */
#include "DialogTestSupport.h"

#include "platform/ui/MessageBox.h"

#include <atomic>

using uitest::PressKey;

namespace {

class MessageBoxes : public uitest::UiTest { };

} // namespace

TEST_F(MessageBoxes, ScriptedAnswerReachesTheCallerAndTheBoxIsRecorded)
{
    struct Case {
        int answer;
        UINT style;
    } cases[] = {
        { IDOK, MB_OK | MB_ICONWARNING }, { IDYES, MB_YESNO | MB_ICONQUESTION }, { IDNO, MB_YESNO },
        { 0, MB_OKCANCEL }, // closed by the owner's message 1208
    };
    // Answers are used in the order queued, one a box; a box left without one would wait for a key
    // and block the test thread.
    for (const Case& c : cases)
        platform::user::QueueMessageBoxAnswer(c.answer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(MessageBoxW(nullptr, u"Load VM Failed", u"Java", c.style), c.answer);
    }
    EXPECT_EQ(FindWindowW(u"Dialog", u"Java"), nullptr);
    std::vector<platform::user::MessageBoxRecord> records = platform::user::MessageBoxRecords();
    // Must stop the test on a mismatch: the loop below uses the record's index to read the four
    // cases.
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].text, u"Load VM Failed");
        EXPECT_EQ(records[i].caption, u"Java");
        EXPECT_EQ(records[i].style, cases[i].style);
        EXPECT_EQ(records[i].answer, cases[i].answer);
        EXPECT_TRUE(records[i].scripted);
    }
    SetLastError(0);
    // The low four bits of a style choose the button set. No answer is queued by now, so the call
    // has to fail without showing a box.
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", 0x0000000Eu), 0); // no such button set
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(MessageBoxes, UnscriptedBoxRunsUntilAKeyAnswersIt)
{
    struct Case {
        const char* name;
        UINT style;
        std::vector<UINT> keys;
        int expected;
    } cases[] = {
        { "enter on ok", MB_OK, { VK_RETURN }, IDOK },
        { "enter on the second default", MB_YESNO | MB_DEFBUTTON2, { VK_RETURN }, IDNO },
        { "escape is cancel", MB_YESNOCANCEL, { VK_ESCAPE }, IDCANCEL },
        { "escape is no without cancel", MB_YESNO, { VK_ESCAPE }, IDNO },
        { "escape is ok alone", MB_OK, { VK_ESCAPE }, IDOK },
        { "tab then enter", MB_OKCANCEL, { VK_TAB, VK_RETURN }, IDCANCEL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> answer { -1 };
        uitest::Thread box(
            [&] { answer = MessageBoxW(nullptr, u"Remove the suite?", u"Question", c.style); });
        HWND window = nullptr;
        ASSERT_TRUE(platform::testsupport::WaitUntil([&] {
            window = FindWindowW(u"Dialog", u"Question");
            return window && IsWindowVisible(window) && GetForegroundWindow() == window;
        }));
        char16_t text[64] = {};
        // 0xFFFF is the id of the control that holds the message text.
        GetDlgItemTextW(window, 0xFFFF, text, 64);
        EXPECT_EQ(std::u16string(text), u"Remove the suite?");
        EXPECT_NE(GetDlgItem(window, c.expected), nullptr);
        for (UINT key : c.keys)
            PressKey(key);
        // Joining first makes sure that the call has returned and its answer is stored.
        box.Join();
        EXPECT_EQ(answer.load(), c.expected);
        EXPECT_FALSE(IsWindow(window));
    }
    std::vector<platform::user::MessageBoxRecord> records = platform::user::MessageBoxRecords();
    ASSERT_EQ(records.size(), std::size(cases));
    EXPECT_FALSE(records[1].scripted);
    EXPECT_EQ(records[1].style, MB_YESNO | MB_DEFBUTTON2);
    EXPECT_EQ(records[1].answer, IDNO);
}

TEST_F(MessageBoxes, OwnerIsDisabledWhileTheBoxIsUp)
{
    uitest::OwnerWindow owner;
    std::atomic<int> answer { -1 };
    uitest::Thread box(
        [&] { answer = MessageBoxW(owner.Hwnd(), u"Trust?", u"Warning", MB_OKCANCEL); });
    HWND window = nullptr;
    // The owner was made on this thread, so messages are handled while waiting: disabling or
    // activating it from the box's thread can send messages here.
    ASSERT_TRUE(uitest::PumpUntil([&] {
        window = FindWindowW(u"Dialog", u"Warning");
        return window && IsWindowVisible(window) && GetForegroundWindow() == window;
    }));
    EXPECT_FALSE(IsWindowEnabled(owner.Hwnd()));
    EXPECT_EQ(GetParent(window), owner.Hwnd());
    // A command from another thread answers it as the button would.
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    // Joined only after the answer is in, because a join handles no messages and the closing box
    // still has to enable the owner.
    ASSERT_TRUE(uitest::PumpUntil([&] { return answer.load() != -1; }));
    box.Join();
    EXPECT_EQ(answer.load(), IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(owner.Hwnd()));
}
