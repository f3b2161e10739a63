// The progress screen from the installer's thread: questions answered by soft keys, the poll
// for a cancellation, the answer given for the user, and no answer lost between the threads.
#include "port/ams/MidletList.h"

#include "port/ams/AmsInstaller.h"
#include "port/ams/AmsWindow.h"
#include "port/ams/CmdLineUtil.h"

#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Dialogs.h"
#include "platform/user/Keys.h"
#include "platform/user/User.h"
#include "platform/win/Windows.h"
#include "utils/LocaleMgr.h"
#include "wbx/src/kjava/PrivateMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace platform::testsupport;
using usertest::PumpUntil;

namespace {

// The installer's thread as the test scripts it; it ends the install as the installer does.
std::function<void()> g_script;
// Inputs handed to the installer while it is already running, in order of arrival.
std::vector<std::u16string> g_queued;

// Replaces the real installer with a thread that runs the current test's script and then posts
// AMS_INST_COMPLETE, which lets the manager close the install. The script must be set before an
// install is requested. It captures the test's locals by reference, so a test has to wait for the
// end of the install before it returns.
class ScriptedInstaller : public AmsInstaller {
public:
    void Start(const std::u16string&, int) override
    {
        m_thread = std::make_unique<usertest::Thread>([] {
            g_script();
            Ams_PostMessage(AMS_INST_COMPLETE, 0, 0);
        });
    }
    void QueueInput(const std::u16string& input) override { g_queued.push_back(input); }
    // Nothing to signal: a script runs to its own end.
    void SetStopEvent() override { }
    // The time limit is ignored and the result is always true, so a script that never returned
    // would block the caller here.
    bool Join(DWORD) override
    {
        m_thread->Join();
        return true;
    }

private:
    std::unique_ptr<usertest::Thread> m_thread;
};

std::unique_ptr<AmsInstaller> MakeInstaller() { return std::make_unique<ScriptedInstaller>(); }

class ProgressScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocaleMgr_Init(platform::win::ProgramModule());
        // Set before the main window exists, so no request can reach another installer.
        Ams_SetInstallerFactory(MakeInstaller);
        g_queued.clear();
        m_main = AMS_CreateMainWindow(platform::win::ProgramModule());
        ASSERT_NE(m_main, nullptr);
    }

    void TearDown() override
    {
        // The window may already be gone when a test ends, and destroying it twice would fail.
        if (IsWindow(m_main))
            DestroyWindow(m_main);
        UnregisterClassW(u"Mivrel_AMS", nullptr);
        LocaleMgr_ResetForTests();
    }

    // An install request as a command line brings it: the screen and the scripted thread.
    void Install(const std::u16string& line)
    {
        // The line is pushed before the message is posted, because the message carries no text and
        // its receiver has to find the line on the stack.
        PendingCmdLine_Push(line);
        PostMessageW(m_main, AMS_COMMANDLINE, 0, 0);
    }

    bool Ended()
    {
        // Two conditions, because the screen being hidden and the manager leaving state 5 are
        // separate facts, and a test may go on only when both hold.
        return PumpUntil([] { return !MidletList_IsShown() && Ams_GetState() != 5; });
    }

    TestDeviceRoot m_root;
    HWND m_main = nullptr;
};

} // namespace

TEST_F(ProgressScreen, YesNoQuestionAnsweredByTheLeftSoftKeyGivesYes)
{
    // Atomic because the script's thread writes it while the test's thread reads it; 0 means not
    // answered yet.
    std::atomic<int> answer { 0 };
    std::atomic<bool> asked { false };
    g_script = [&] {
        MidletList_SetText(u"Install the suite?", kSoftKeyYes | kSoftKeyNo);
        // Set after the text, so the keys are already in force when the test looks at them. The
        // wait has not begun at this point, so the key may arrive before it and must still count.
        asked = true;
        answer = MidletList_WaitForAnswer();
        MidletList_SetText(u"Installing", 0); // keeps Yes and No
    };
    Install(u"-I <\\My Documents\\game.jad>");
    ASSERT_TRUE(PumpUntil([&] { return asked.load(); }));
    EXPECT_EQ(Ams_GetState(), kAmsStateInstallerStarted);
    EXPECT_EQ(MidletList_GetKeysInForce(), kSoftKeyYes | kSoftKeyNo);
    PostMessageW(m_main, WM_KEYUP, VK_F1, 0);
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    // 6 is the yes answer; a no comes back as 7.
    EXPECT_EQ(answer.load(), 6);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(MidletList_GetKeysInForce(), kSoftKeyYes | kSoftKeyNo);
}

TEST_F(ProgressScreen, CancelWhilePollingIsReportedOnceThenNothing)
{
    std::atomic<bool> shown { false };
    // Starts at -1 because 0 is a real result here, meaning that no key has come.
    std::atomic<int> first { -1 }, second { -1 };
    g_script = [&] {
        MidletList_SetText(u"Downloading", kSoftKeyCancel);
        shown = true;
        // Polls until the key comes (for 20 s at most), as a download does between reads.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int answer = 0;
        while (answer == 0 && std::chrono::steady_clock::now() < deadline)
            answer = MidletList_QueryUserAction();
        first = answer;
        // The first poll that sees the key also uses it up, so this one must find nothing.
        second = MidletList_QueryUserAction();
    };
    Install(u"-I <http://localhost/game.jad>");
    ASSERT_TRUE(PumpUntil([&] { return shown.load(); }));
    SendMessageW(m_main, WM_KEYUP, VK_F1, 0); // not offered: taken, no effect
    SendMessageW(m_main, WM_KEYUP, VK_F2, 0);
    // The 30 s limit is longer than the script's own 20 s, so a missing key shows up as a wrong
    // value below and not as a timeout here.
    ASSERT_TRUE(PumpUntil([&] { return second.load() != -1; }, std::chrono::seconds(30)));
    EXPECT_EQ(first.load(), 2);
    EXPECT_EQ(second.load(), 0);
    ASSERT_TRUE(Ended());
}

TEST_F(ProgressScreen, NewInstallRequestDuringAQuestionAnswersNoForTheUser)
{
    std::atomic<int> answer { 0 };
    g_script = [&] {
        MidletList_SetText(u"Replace the suite?", kSoftKeyYes | kSoftKeyNo);
        answer = MidletList_WaitForAnswer();
    };
    Install(u"-I <a.jad>");
    // Waits for the wait itself, not just for the text, because the second request has to arrive
    // while the question is open.
    ASSERT_TRUE(PumpUntil([] { return MidletList_IsWaiting(); }));
    // The install under way is not restarted: the question is answered with no, and the new input
    // goes to the running installer's queue.
    Install(u"-I <b.jad>");
    ASSERT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    EXPECT_EQ(answer.load(), 7);
    ASSERT_EQ(g_queued.size(), 1u);
    // The queue receives the bare name, without the option and the brackets.
    EXPECT_TRUE(g_queued[0] == u"b.jad");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(MidletList_AnswerForUser(), 0) << "nobody waits any more";
}

TEST_F(ProgressScreen, NoAnswerIsLostOverTenThousandQuestions)
{
    constexpr int kQuestions = 10000;
    std::atomic<int> answered { 0 }, yes { 0 };
    g_script = [&] {
        MidletList_SetText(u"Again?", kSoftKeyYes | kSoftKeyNo);
        for (int i = 0; i < kQuestions; ++i) {
            // The yes is counted before the answer is, so once the test sees the last answer the
            // count of yes is final.
            yes += MidletList_WaitForAnswer() == 6 ? 1 : 0;
            ++answered;
        }
    };
    Install(u"-I <a.jad>");
    // A key that is not offered has no effect, so the first press must wait until the keys are in
    // force.
    ASSERT_TRUE(PumpUntil([] { return MidletList_GetKeysInForce() != 0; }));
    // Each key comes while the installer may be anywhere between two waits.
    int pressed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (answered.load() < kQuestions && std::chrono::steady_clock::now() < deadline) {
        // At most one key is outstanding: after press 1 the next comes only when answered reaches
        // 1. A lost answer is therefore not covered up by a later key; the loop stalls until the
        // deadline and the count falls short.
        if (answered.load() == pressed) {
            PostMessageW(m_main, WM_KEYUP, VK_F1, 0);
            ++pressed;
        }
        MSG msg;
        // PeekMessageW returns at once when the queue is empty, so the loop keeps checking the
        // counter and the deadline.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    ASSERT_EQ(answered.load(), kQuestions) << "an answer was lost";
    EXPECT_EQ(yes.load(), kQuestions);
    ASSERT_TRUE(Ended());
}

// Values outside the range are clamped, -1 of 100 to 0 and 150 of 100 to 100, and a total of 0
// gives 0 instead of a division by zero. For 30,000,000 of 40,000,000 the product is
// 3,000,000,000, above the signed 32-bit limit of 2,147,483,647, yet the result must be 75.
TEST(ProgressArithmetic, PercentageIsClampedAndComputedIn64Bits)
{
    struct Case {
        int64_t done;
        int64_t total;
        int percent;
    };
    const Case cases[] = {
        { -1, 100, 0 },
        { 150, 100, 100 },
        { 30, 60, 50 },
        { 0, 0, 0 },
        { 30'000'000, 40'000'000, 75 }, // done x 100 passes 32 bits
        { 3'000'000'000, 4'000'000'000, 75 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.done);
        EXPECT_EQ(MidletList_PercentOf(c.done, c.total), c.percent);
    }
}

TEST_F(ProgressScreen, ScreenShowsTheTextAndHidesTheBarWhileAQuestionWaits)
{
    std::atomic<bool> waiting { false };
    g_script = [&] {
        // Set before the question, to show that the position, 30 of 60 or 50 percent, is kept
        // while the bar is out of sight.
        MidletList_SetProgress(30, 60);
        MidletList_SetText(u"Install the suite?", kSoftKeyYes | kSoftKeyNo);
        waiting = true;
        MidletList_WaitForAnswer();
    };
    Install(u"-I <a.jad>");
    ASSERT_TRUE(PumpUntil([] { return MidletList_IsWaiting(); }));
    EXPECT_EQ(MidletList_GetProgressPos(), 50);
    // The main window's first child holds the text area and the bar, which are siblings one level
    // further down.
    HWND container = GetWindow(m_main, GW_CHILD);
    ASSERT_NE(container, nullptr);
    HWND first = GetWindow(container, GW_CHILD);
    ASSERT_NE(first, nullptr);
    // The text area and the bar: the bar has no height while the installer waits.
    bool sawText = false;
    for (HWND child = first; child; child = GetWindow(child, GW_HWNDNEXT)) {
        char16_t name[32] {};
        GetClassNameW(child, name, 32);
        RECT rect {};
        GetWindowRect(child, &rect);
        if (std::u16string(name) == u"msctls_progress32") {
            // The bar is expected to be flattened to zero height, so the check is on its rectangle
            // and not on its visibility.
            EXPECT_EQ(rect.bottom - rect.top, 0);
        } else if (std::u16string(name) == u"DOIView") {
            char16_t text[64] {};
            GetWindowTextW(child, text, 64);
            EXPECT_TRUE(std::u16string(text) == u"Install the suite?");
            sawText = true;
        }
    }
    // Without this the test would pass even if the loop met no text area at all.
    EXPECT_TRUE(sawText);
    // Answers the open question so that the script can return; otherwise the install would not
    // end.
    PostMessageW(m_main, WM_COMMAND, IDCANCEL, 0); // the right soft key's command
    ASSERT_TRUE(Ended());
}
