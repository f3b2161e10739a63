/*
 * Checks the message queue of a thread and the sends between threads: posting, filtering,
 * painting, quitting, timeouts, modal loops and broadcasts. A probe answers chosen messages and
 * records what its window received and on which thread. In the cross-thread tests a window's
 * handler runs on the thread that made the window, so that thread has to pump or wait while
 * another one sends. Helper threads publish their window handle through an atomic, the test waits
 * for it, and an event or flag lets the helper finish before the join. Results written by a helper
 * without an atomic are read after that join.
 */
#include "ProbeWindow.h"

#include <atomic>
#include <cstdlib>

using namespace probe;

namespace {

using MessageTest = UserTest;

// Private messages above WM_USER have no default meaning, so an answer other than 0 can only come
// from a probe.
constexpr UINT kPing = WM_USER + 10;
constexpr UINT kPong = WM_USER + 11;

// The quit is posted between two other messages, yet must come out last: it is reported once
// nothing posted is left.
TEST_F(MessageTest, PostedMessagesComeInOrderAndQuitComesAfterThem)
{
    Probe probe;
    HWND hwnd = MakeWindow({ .probe = &probe });
    PostMessageW(hwnd, kPing, 1, 2);
    PostQuitMessage(7);
    // A message posted to the thread belongs to no window, so it arrives with a null hwnd.
    PostThreadMessageW(GetCurrentThreadId(), kPong, 3, 4);
    MSG msg {};
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.message, kPing);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_EQ(probe.Count(kPing), 1);
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.message, kPong);
    // GetMessageW returns 0 for WM_QUIT and a nonzero value for other messages, which is what ends
    // an ordinary message loop. The exit code travels in wParam.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(MessageTest, BadWindowsAndPointerMessagesAreRefused)
{
    // A handle that was valid once and is now stale.
    HWND gone = MakeWindow({});
    DestroyWindow(gone);
    MSG msg {};
    // An error gives -1, which is nonzero too, so a loop that tests just for nonzero would take it
    // for a message.
    EXPECT_EQ(GetMessageW(&msg, gone, 0, 0), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageW(gone, kPing, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(gone, kPing, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    HWND hwnd = MakeWindow({});
    // The window is valid here; it is the message that is refused. WM_SETTEXT carries a pointer,
    // and a posted one might be read after the caller's text is gone.
    EXPECT_FALSE(PostMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
    // An id that belongs to no thread with a queue.
    EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, kPing, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST_F(MessageTest, PeekFiltersByWindowAndRange)
{
    HWND parent = MakeWindow({});
    HWND child = MakeWindow({ .style = WS_CHILD, .parent = parent });
    HWND other = MakeWindow({});
    // A window filter and message range for the peek, with the message it should find first. A
    // range of 0 to 0 means no range limit.
    struct Case {
        const char* name;
        HWND filter;
        UINT min, max;
        UINT expected; // 0: nothing
    };
    // The child's kPing is posted before the parent's kPong, so an unfiltered look finds kPing.
    // Filtering by the parent finds it as well, since a window filter includes its children. The
    // handle -1 accepts just messages without a window, and both of these have one.
    for (const Case& c :
        { Case { "any", nullptr, 0, 0, kPing }, Case { "range", nullptr, kPong, kPong, kPong },
            Case { "window and its child", parent, 0, 0, kPing },
            Case { "other window", other, 0, 0, 0 },
            Case { "thread only", reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)), 0, 0,
                0 } }) {
        SCOPED_TRACE(c.name);
        PostMessageW(child, kPing, 0, 0);
        PostMessageW(parent, kPong, 0, 0);
        MSG msg {};
        BOOL got = PeekMessageW(&msg, c.filter, c.min, c.max, PM_NOREMOVE);
        EXPECT_EQ(got ? msg.message : 0u, c.expected);
        if (got) { // NOREMOVE left it: a second look sees it again
            EXPECT_TRUE(PeekMessageW(&msg, c.filter, c.min, c.max, PM_REMOVE));
        }
        // Empties the queue so that leftovers do not leak into the next case.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) { }
    }
}

TEST_F(MessageTest, TranslateMessagePutsTheCharacterNext)
{
    HWND hwnd = MakeWindow({});
    // A virtual key and the character it should produce. Letters come out in lower case, and two
    // function keys stand for the star and hash keys of a phone keypad.
    struct Case {
        UINT key;
        WPARAM character; // 0: none
    };
    for (const Case& c : { Case { '5', u'5' }, Case { 'K', u'k' }, Case { 0x77 /* VK_F8 */, u'*' },
             Case { 0x78 /* VK_F9 */, u'#' }, Case { VK_BACK, 8 }, Case { VK_F1, 0 },
             Case { VK_UP, 0 } }) {
        SCOPED_TRACE(c.key);
        // Already waiting in the queue, this shows that the character is put in front and not at
        // the end.
        PostMessageW(hwnd, kPong, 0, 0);
        // The key message is built by hand and not posted, so the queue holds just kPong and
        // whatever the translation adds.
        MSG key { hwnd, WM_KEYDOWN, c.key, 0x40000001, 0, {} };
        // The return value tells whether a character was produced, so it is FALSE for keys such as
        // VK_F1 and VK_UP.
        EXPECT_EQ(TranslateMessage(&key) != FALSE, c.character != 0);
        MSG msg {};
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        if (c.character) {
            EXPECT_EQ(msg.message, WM_CHAR); // ahead of what was posted before
            EXPECT_EQ(msg.wParam, c.character);
            EXPECT_EQ(msg.lParam, 0x40000001);
            ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        }
        // Holds on both paths: kPong is the second message if a character came first, and
        // otherwise the first.
        EXPECT_EQ(msg.message, kPong);
    }
}

TEST_F(MessageTest, PaintComesWhenTheQueueIsEmptyAndUntilValidated)
{
    Probe probe;
    HWND hwnd = MakeWindow({ .probe = &probe, .style = WS_VISIBLE });
    MSG msg {};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) // the first paint of the whole window
        DispatchMessageW(&msg);
    EXPECT_EQ(probe.Count(WM_PAINT), 1);
    // While WM_PAINT is being handled the update area is still pending, so the handler can read
    // the rectangle that was invalidated. It is validated afterwards by the default handling.
    probe.SetAnswer([](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_PAINT) {
            RECT update {};
            EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
            EXPECT_EQ(update.left, 10);
            EXPECT_EQ(update.bottom, 40);
        }
        return std::nullopt; // DefWindowProcW validates
    });
    probe.Clear();
    RECT area { 10, 20, 30, 40 };
    // The area is invalidated before kPing is posted, yet kPing comes out first, because painting
    // waits until nothing else is queued.
    InvalidateRect(hwnd, &area, FALSE);
    PostMessageW(hwnd, kPing, 0, 0);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, kPing);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // not validated: it comes again
    EXPECT_EQ(msg.message, WM_PAINT);
    // Dispatching is what ends the repetition. PM_REMOVE alone does not, since the paint message
    // is derived from the update area and not stored in the queue.
    DispatchMessageW(&msg);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // With a null rectangle the call merely tells whether anything is left to paint.
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));

    // The next paints cover the whole window and would fail the handler's check for a left edge of
    // 10.
    probe.SetAnswer(nullptr);
    ShowWindow(hwnd, SW_HIDE);
    InvalidateRect(hwnd, nullptr, TRUE);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)); // hidden windows are not painted
    ShowWindow(hwnd, SW_SHOWNA);
    probe.Clear();
    // Sends the pending WM_PAINT straight to the window procedure, so it is counted without
    // pumping and the queue has nothing to offer afterwards.
    UpdateWindow(hwnd);
    EXPECT_EQ(probe.Count(WM_PAINT), 1);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, SendToAnotherThreadRunsTheHandlerThereAndReturnsItsResult)
{
    Probe probe;
    // For wParam 4 and lParam 2 the answer is 4 * 10 + 2 = 42. Using both parameters shows that
    // both crossed the threads.
    probe.SetAnswer([](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == kPing)
            return static_cast<LRESULT>(wParam * 10 + lParam);
        return std::nullopt;
    });
    HWND hwnd = MakeWindow({ .probe = &probe });
    LRESULT result = 0;
    Thread sender([&] { result = SendMessageW(hwnd, kPing, 4, 2); });
    // The sender blocks until this thread serves the message, so the pump must run before the
    // join; joining first would hang.
    ASSERT_TRUE(PumpUntil([&] { return probe.Count(kPing) == 1; }));
    sender.Join();
    EXPECT_EQ(result, 42);
    // The handler ran on the thread that owns the window, not on the one that sent.
    EXPECT_EQ(probe.Only({ kPing })[0].threadId, GetCurrentThreadId());
}

TEST_F(MessageTest, SendsBackAndForthBetweenTwoThreadsDoNotDeadlock)
{
    // A sends to B; B's handler sends to A while A still waits for its first answer.
    Probe probeA, probeB;
    HWND a = MakeWindow({ .probe = &probeA });
    probeA.SetAnswer([](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == kPong)
            return static_cast<LRESULT>(wParam + 1);
        return std::nullopt;
    });
    std::atomic<HWND> b { nullptr };
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // B keeps pumping until the event is set, so it can serve the send. It destroys its window
    // itself, as a window can be destroyed only by the thread that made it.
    Thread threadB([&] {
        b = MakeWindow({ .probe = &probeB });
        PumpUntil([&] { return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; });
        DestroyWindow(b);
    });
    // Runs on B's thread and sends back to A in the middle of the first send. With 20, A answers
    // 21 and B returns 21 * 2 = 42.
    probeB.SetAnswer([&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == kPing)
            return SendMessageW(a, kPong, wParam, 0) * 2;
        return std::nullopt;
    });
    ASSERT_TRUE(platform::testsupport::WaitUntil([&] { return b.load() != nullptr; }));
    EXPECT_EQ(SendMessageW(b, kPing, 20, 0), 42);
    // A handled kPong on the test's thread, inside its own blocked SendMessageW, as nothing else
    // pumps there.
    EXPECT_EQ(probeA.Only({ kPong })[0].threadId, GetCurrentThreadId());
    SetEvent(stop);
    threadB.Join();
    CloseHandle(stop);
}

TEST_F(MessageTest, SendTimeoutGivesUpButTheHandlerStillRuns)
{
    Probe probe;
    // A manual-reset event stays signalled once set, so it lets the owner's wait, the first
    // handler call and the second one all pass.
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> hwnd { nullptr };
    std::atomic<bool> done { false };
    Thread owner([&] {
        hwnd = MakeWindow({ .probe = &probe });
        WaitForSingleObject(release, 10000); // serves the send only now: a wait serves sends
        PumpUntil([&] { return done.load(); });
    });
    ASSERT_TRUE(platform::testsupport::WaitUntil([&] { return hwnd.load() != nullptr; }));
    // Holds the handler until the release, which keeps the first send from finishing within its 50
    // milliseconds.
    probe.SetAnswer([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == kPing) {
            WaitForSingleObject(release, 10000);
            return 5;
        }
        return std::nullopt;
    });
    DWORD_PTR result = 99;
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeoutW(hwnd, kPing, 0, 0, SMTO_NORMAL, 50, &result));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    SetEvent(release);
    // The sender gave up, but the message was not withdrawn: after the release it still reaches
    // the probe.
    EXPECT_TRUE(platform::testsupport::WaitUntil([&] { return probe.Count(kPing) == 1; }));
    // The event is still signalled, so this time the handler answers 5 at once, well inside the
    // limit.
    EXPECT_TRUE(SendMessageTimeoutW(hwnd, kPing, 0, 0, SMTO_BLOCK, 10000, &result));
    EXPECT_EQ(result, 5u);
    // The flag is set before the message goes out, so that the owner finds it set when it looks
    // again after handling kPong. The notification does not wait for the owner.
    done = true;
    SendNotifyMessageW(hwnd, kPong, 0, 0);
    owner.Join();
    CloseHandle(release);
}

TEST_F(MessageTest, TextSentWithATimeoutTravelsAsACopy)
{
    Probe probe;
    std::atomic<HWND> hwnd { nullptr };
    std::atomic<bool> stop { false };
    Thread owner([&] {
        hwnd = MakeWindow({ .probe = &probe });
        PumpUntil([&] { return stop.load(); });
    });
    ASSERT_TRUE(platform::testsupport::WaitUntil([&] { return hwnd.load() != nullptr; }));
    DWORD_PTR result = 0;
    {
        // The text ends with this scope, so the window must hold its own copy for the later read
        // to find it.
        std::u16string text = u"copied";
        ASSERT_TRUE(SendMessageTimeoutW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
            SMTO_NORMAL, 10000, &result));
    }
    // Room for three characters and the terminator, so "copied" comes back as "cop" with a length
    // of 3.
    char16_t buffer[4] {};
    ASSERT_TRUE(SendMessageTimeoutW(
        hwnd, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, 10000, &result));
    EXPECT_EQ(result, 3u);
    EXPECT_EQ(std::u16string(buffer), u"cop");
    stop = true;
    owner.Join();
}

TEST_F(MessageTest, ReplyMessageAnswersTheSenderBeforeTheHandlerEnds)
{
    Probe probe;
    HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The handler waits for an event that the sender sets only after its send has returned. Had
    // ReplyMessage not released the sender, this wait would run into its timeout. The later return
    // value of 1 is ignored, as the sender already has 77.
    probe.SetAnswer([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != kPing)
            return std::nullopt;
        EXPECT_TRUE(InSendMessage());
        EXPECT_TRUE(ReplyMessage(77));
        // the sender has its answer while this handler still runs
        EXPECT_EQ(WaitForSingleObject(answered, 10000), WAIT_OBJECT_0);
        return 1;
    });
    HWND hwnd = MakeWindow({ .probe = &probe });
    // Outside a handler nothing is being sent to this thread, in contrast to the check inside the
    // callback.
    EXPECT_FALSE(InSendMessage());
    LRESULT result = 0;
    Thread sender([&] {
        result = SendMessageW(hwnd, kPing, 0, 0);
        SetEvent(answered);
    });
    ASSERT_TRUE(PumpUntil([&] { return probe.Count(kPing) == 1; }));
    sender.Join();
    EXPECT_EQ(result, 77);
    CloseHandle(answered);
}

TEST_F(MessageTest, ModalLoopKeepsServingPostedAndSentMessages)
{
    Probe probe;
    // Set in the handler and read by the loop's condition, both on this thread, so it needs no
    // atomic.
    bool ended = false;
    probe.SetAnswer([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == kPong) { // sent from another thread: it ends the loop
            ended = true;
            return 9;
        }
        return std::nullopt;
    });
    HWND hwnd = MakeWindow({ .probe = &probe });
    LRESULT sentResult = 0;
    // The post is confirmed as handled before the send goes out, so the loop has served both kinds
    // of message by the time it ends.
    Thread helper([&] { // sends in any case: the loop ends only then
        EXPECT_TRUE(PostMessageW(hwnd, kPing, 1, 0));
        EXPECT_TRUE(platform::testsupport::WaitUntil([&] { return probe.Count(kPing) == 1; }));
        sentResult = SendMessageW(hwnd, kPong, 0, 0);
    });
    platform::user::ModalLoop loop;
    loop.ended = [&] { return ended; };
    EXPECT_EQ(platform::user::ModalLoopDepth(), 0);
    // True means that the loop's own condition ended it; below, the quit gives false.
    EXPECT_TRUE(platform::user::RunModalLoop(loop));
    helper.Join();
    EXPECT_EQ(probe.Count(kPing), 1);
    EXPECT_EQ(sentResult, 9);

    // WM_QUIT ends the loop and stays for the loop outside
    PostQuitMessage(3);
    // Without a condition, only the quit posted above can end this run.
    loop.ended = nullptr;
    EXPECT_FALSE(platform::user::RunModalLoop(loop));
    MSG msg {};
    // The quit is still there for the outer loop, with its exit code of 3 intact.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(MessageTest, MsgWaitEndsOnObjectsAndMessagesAndServesSendsMeanwhile)
{
    Probe probe;
    HWND hwnd = MakeWindow({ .probe = &probe });
    // An auto-reset event: a successful wait consumes the signal, so each later wait needs a new
    // one.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    PostMessageW(hwnd, kPing, 0, 0);
    // One handle is passed, so WAIT_OBJECT_0 + 1, the index after the last handle, reports a
    // message and not the event.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 1000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    // The high word tells which kinds of message are in the queue now, the low word which were
    // added since the last check.
    EXPECT_EQ(HIWORD(GetQueueStatus(QS_ALLINPUT)) & QS_POSTMESSAGE, QS_POSTMESSAGE);
    MSG msg {};
    // Removes kPing, which could otherwise end the next wait in place of the event.
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    // a send is served inside the wait, which waits on for the event
    Thread other([&] {
        EXPECT_EQ(SendMessageW(hwnd, kPong, 0, 0), 0);
        SetEvent(event);
    });
    // WAIT_OBJECT_0 shows that the event ended the wait. The event is set after the send has
    // returned, so kPong must have been served in here first.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_POSTMESSAGE), WAIT_OBJECT_0);
    other.Join();
    EXPECT_EQ(probe.Count(kPong), 1);
    CloseHandle(event);
}

TEST_F(MessageTest, AThreadThatEndsTakesItsWindowsAndFailsWhatWasSentToIt)
{
    std::atomic<HWND> hwnd { nullptr };
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        // The inner scope bounds the thread object, because the checks after it need the thread to
        // have ended.
        Thread owner([&] {
            hwnd = MakeWindow({});
            WaitForSingleObject(go, 10000);
        });
        ASSERT_TRUE(platform::testsupport::WaitUntil([&] { return hwnd.load() != nullptr; }));
        EXPECT_TRUE(IsWindow(hwnd));
        SetEvent(go);
    }
    EXPECT_FALSE(IsWindow(hwnd));
    // The window went with its thread, so the send fails at once and does not wait for an answer
    // that cannot come.
    EXPECT_EQ(SendMessageW(hwnd, kPing, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    CloseHandle(go);
}

// A static destructor runs on the main thread after its thread_local objects are gone, and
// still finds the thread's queue: the quit posted before exit, taken at exit (7).
MIVREL_TEST_CHILD(queue_at_exit)
{
    // Stays in the queue, as nothing takes it before main ends.
    PostQuitMessage(3);
    struct AtExit {
        ~AtExit()
        {
            MSG msg {};
            BOOL found = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
            // Leaves at once with the verdict as the exit code: 7 if the quit with code 3 was
            // found, 8 if not. Normal exit would report the 0 returned below.
            std::_Exit(found && msg.message == WM_QUIT && msg.wParam == 3 ? 7 : 8);
        }
    };
    // A function-local static is destroyed at process exit if this line was reached, which is what
    // places the peek that late.
    static AtExit atExit;
    return 0;
}

TEST_F(MessageTest, TheMainThreadsQueueOutlivesItsThreadLocalsAtExit)
{
    // Needs a process of its own, since the check happens while the process is exiting.
    EXPECT_EQ(platform::testsupport::RunChild("queue_at_exit"), 7);
}

TEST_F(MessageTest, BroadcastReachesEveryTopLevelWindowWithItsText)
{
    // the sender does not wait, so the text travels with the message to the other thread
    std::u16string seenThere;
    Probe here, there;
    // Builds a callback that copies the text into the given string during the call. The string is
    // held by reference, so it must live as long as the callback may run.
    auto record = [](std::u16string& into) {
        return [&into](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            if (message == WM_SETTINGCHANGE && wParam == SETTINGCHANGE_RESET && lParam)
                into = reinterpret_cast<const char16_t*>(lParam);
            return std::nullopt;
        };
    };
    std::u16string seenHere;
    here.SetAnswer(record(seenHere));
    there.SetAnswer(record(seenThere));
    // The same probe watches a top-level window and a child, so a count of 1 shows that the child
    // was passed over.
    MakeWindow({ .probe = &here });
    MakeWindow(
        { .probe = &here, .style = WS_CHILD, .parent = GetWindow(GetDesktopWindow(), GW_CHILD) });
    std::atomic<HWND> other { nullptr };
    std::atomic<bool> stop { false };
    Thread owner([&] {
        other = MakeWindow({ .probe = &there });
        PumpUntil([&] { return stop.load(); });
    });
    ASSERT_TRUE(platform::testsupport::WaitUntil([&] { return other.load() != nullptr; }));
    {
        std::u16string text = u"Intl";
        // Two windows are counted: the top-level one here and the one on the other thread.
        EXPECT_EQ(platform::user::BroadcastToTopLevelWindows(
                      WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0, text.c_str()),
            2);
        text = u"gone"; // the other thread reads its own copy
    }
    // The window on the sending thread has already handled the message when the broadcast returns,
    // so no pumping is needed before this check.
    EXPECT_EQ(seenHere, u"Intl");
    EXPECT_EQ(here.Count(WM_SETTINGCHANGE), 1); // top-level windows only
    ASSERT_TRUE(
        platform::testsupport::WaitUntil([&] { return there.Count(WM_SETTINGCHANGE) == 1; }));
    // The owner is joined before its string is compared, as that string is written on the owner's
    // thread without a lock.
    stop = true;
    owner.Join();
    EXPECT_EQ(seenThere, u"Intl");
}

TEST_F(MessageTest, RegisteredMessagesMatchNamesWithoutRegardToCase)
{
    UINT first = RegisterWindowMessageW(u"DShowPlayer::SOnDShowEvent");
    // Registered messages get ids from 0xC000 to 0xFFFF, apart from the system's messages and the
    // WM_USER range.
    EXPECT_GE(first, 0xC000u);
    EXPECT_LE(first, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(u"dshowplayer::sondshowevent"), first);
    EXPECT_NE(RegisterWindowMessageW(u"Another"), first);
    SetLastError(0);
    // An empty name is refused with 0, which is outside the range of valid ids. The error was
    // cleared first, so it must stem from this call.
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
