// The UI queue sets and their notifications: event layouts, modal routing, the priority queue's
// coalescing, show and hide, and the natives that make the sets and hand events to Java.
#include "vmservices/AmUiNotify.h"

#include "platform/vm/Runtime.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/tests/EventFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace services_core {
namespace {

using Events = std::vector<std::vector<int32_t>>;
using Response = std::vector<int32_t>;

// Response handlers are plain function pointers with no context, so they record here, and the
// letter tells which one was called. SetUp empties it, and tests clear it between steps.
std::vector<std::pair<char, Response>> g_responses;
// Copies the seven response words at once, so nothing depends on the caller's array after the
// handler returns.
void HandlerA(const int32_t* r) { g_responses.emplace_back('A', Response(r, r + 7)); }
void HandlerB(const int32_t* r) { g_responses.emplace_back('B', Response(r, r + 7)); }

class UiNotify : public EventFixture {
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        g_responses.clear();
        // Comes after the base SetUp, because the native is invoked on the thread that the fixture
        // provides.
        m_uiThread = CallInit(mvUiEvent_initQueues);
    }
    // Runs a native without arguments and returns its int result, the id by which the tests name
    // that queue set. The result is read from the Java stack and then popped, so the stack is left
    // as it was found.
    int32_t CallInit(vmNativeFunction native)
    {
        using namespace platform::vm;
        EXPECT_EQ(InvokeNative(m_thread, native, 0, false, 'I'), NativeOutcome::Returned);
        auto id = static_cast<int32_t>(PeekWord(m_thread, 0));
        PopWords(m_thread, 1);
        return id;
    }
    // The waitAndReceive native over an int[] of `length`: its result and the array.
    std::pair<int32_t, std::vector<int32_t>> Receive(int32_t threadId, int32_t length)
    {
        return Receive(threadId, mvNativeMethod_newIntArray(nullptr, length));
    }
    // Takes a caller's array so that a test can choose one too short for the event. The returned
    // count is the native's result and may exceed the array's length; the words are the full
    // array, including elements the event did not reach.
    std::pair<int32_t, std::vector<int32_t>> Receive(int32_t threadId, JavaRef array)
    {
        using namespace platform::vm;
        const int32_t length = mvNativeMethod_getArrayLength(array);
        // Arguments go on in the native's parameter order, thread id first and array second, and
        // the 2 in the call below has to match the number pushed.
        PushInt(m_thread, threadId);
        PushRef(m_thread, array);
        EXPECT_EQ(InvokeNative(m_thread, mvUiEvent_waitAndReceive, 2, false, 'I'),
            NativeOutcome::Returned);
        auto count = static_cast<int32_t>(PeekWord(m_thread, 0));
        PopWords(m_thread, 1);
        std::vector<int32_t> words;
        for (int32_t i = 0; i < length; ++i)
            words.push_back(mvNativeMethod_getIntArrayElement(array, i));
        return { count, words };
    }
    // The ten words of a GUI event whose second, sixth, seventh and eighth post arguments are
    // zero. The component is word 1, the type word 3, the first parameter word 4, the event id
    // word 8 and the handler word 9.
    static std::vector<int32_t> Gui(int32_t component, int32_t type, int32_t param, int32_t eventId,
        AmGuiResponseHandler handler)
    {
        return { kUiEventGui, component, 0, type, param, 0, 0, 0, eventId,
            AmGuiResponseHandlerWord(handler) };
    }
    int32_t m_uiThread = 0;
};

TEST_F(UiNotify, EventsCarryTheirLayoutsAndComeOutByGroup)
{
    // Key action 4 and pointer action -1 are out of range: both return 0 and leave nothing in the
    // queues, as the full list below shows.
    EXPECT_EQ(AmNotifyKeyEvent(4, 10, 0), 0);
    EXPECT_EQ(AmNotifyPointerEvent(-1, 0, 1, 2), 0);
    EXPECT_EQ(AmPostUiEvent4(), 1);
    EXPECT_EQ(AmNotifyKeyEvent(1, -6, 3), 1);
    EXPECT_EQ(AmNotifyPointerEvent(2, 1, 120, 160), 1);
    EXPECT_EQ(AmPostMidpEvent(4, 1, 2, 3, 4), 1);
    EXPECT_EQ(AmPostUiEvent5(), 1);
    EXPECT_EQ(AmPostUiEvent6(1, 2), 1);
    EXPECT_EQ(AmPostUiEvent6(3, 4), 1) << "the first one gives way";
    EXPECT_EQ(AmPostRepaintScreenEvent(), 1);
    EXPECT_EQ(AmPostGuiEvent(5, 9, 0x10001, 1, 2, 3, 4, 77, HandlerA), 1);
    Events events = TakeAll(m_uiThread);
    // Nine posts were accepted, but the second AmPostUiEvent6 replaced the first, which leaves
    // eight.
    ASSERT_EQ(events.size(), 8u);
    // The repaint's handler is internal and the test has no name for it, so its word is taken from
    // the event and used again to build the expected one.
    const int32_t repaintHandler = events[0][9];
    EXPECT_NE(AmGuiResponseHandlerOf(repaintHandler), nullptr);
    EXPECT_NE(repaintHandler, AmGuiResponseHandlerWord(HandlerA));
    EXPECT_EQ(events,
        (Events { Gui(-1, 0x10002, 0, 0, AmGuiResponseHandlerOf(repaintHandler)),
            { 2, 5, 9, 0x10001, 1, 2, 3, 4, 77, AmGuiResponseHandlerWord(HandlerA) },
            { 3, 4, 1, 2, 3, 4 }, { 5 }, { 6, 3, 4 }, { 0, 1, -6, 3 }, { 1, 2, 1, 120, 160 },
            { 4 } }))
        << "the repaint waits in the priority queue, the rest in posting order per group";
    EXPECT_EQ(AmPostUiEvent4(), 1);
    // Clearing removes an event that was already accepted, so the queues are empty afterwards.
    EXPECT_EQ(AmClearUiEvent4(), 1);
    EXPECT_TRUE(TakeAll(m_uiThread).empty());
}

TEST_F(UiNotify, ModalDialogTakesKeysPointerAndGuiEvents)
{
    // The dialog has a queue set of its own with its own id, and it must exist before events are
    // routed to it.
    int32_t dialogThread = CallInit(mvUiEvent_initDialogQueues);
    AmModalDialogBegin(1);
    EXPECT_EQ(AmNotifyKeyEvent(0, 50, 0), 1);
    EXPECT_EQ(AmNotifyPointerEvent(0, 0, 1, 1), 1);
    EXPECT_EQ(AmPostGuiEvent(3, 0, 0x10004, 0, 0, 0, 0, 1, HandlerA), 1);
    EXPECT_EQ(AmPostMidpEvent(1, 0, 0, 0, 0), 1) << "MIDP events stay with the UI set";
    AmModalDialogEnd();
    EXPECT_EQ(AmNotifyKeyEvent(0, 51, 0), 1);
    // Events stay in the set they were posted to: the key, pointer and GUI events are still the
    // dialog's after the modal state has ended.
    EXPECT_EQ(TakeAll(dialogThread).size(), 3u);
    Events ui = TakeAll(m_uiThread);
    ASSERT_EQ(ui.size(), 2u);
    // The MIDP event posted during the dialog comes out first, so the key posted after it ended is
    // second.
    EXPECT_EQ(ui[1], (std::vector<int32_t> { 0, 0, 51, 0 }));
}

TEST_F(UiNotify, PriorityQueueCoalescesRepaintsAndAnswersHandlers)
{
    // A repaint over a waiting repaint: the waiting one is answered and replaced.
    ASSERT_EQ(AmPostGuiEvent(7, 0, 0x10002, 1, 0, 0, 0, 10, HandlerA), 1);
    ASSERT_EQ(AmPostGuiEvent(8, 0, 0x10002, 2, 0, 0, 0, 11, HandlerB), 1);
    // The displaced event is answered with its own component, 7, but with the id 11 and parameter
    // 2 of the event that replaced it.
    EXPECT_EQ(g_responses,
        (std::vector<std::pair<char, Response>> { { 'A', { 11, 7, 0x10002, 2, 0, 0, 0 } } }));
    EXPECT_EQ(TakeAll(m_uiThread), (Events { Gui(8, 0x10002, 2, 11, HandlerB) }));

    // A priority event for the waiting event's component: answered at once, not queued.
    g_responses.clear();
    ASSERT_EQ(AmPostGuiEvent(7, 0, 0x10000, 0, 0, 0, 0, 20, HandlerA), 1);
    ASSERT_EQ(AmPostGuiEvent(7, 0, 0x10000, 5, 0, 0, 0, 21, HandlerB), 1);
    // Here the newcomer is the one answered, through its own handler and with its own id 21. The
    // waiting event keeps its place and its id 20.
    EXPECT_EQ(g_responses,
        (std::vector<std::pair<char, Response>> { { 'B', { 21, 7, 0x10000, 5, 0, 0, 0 } } }));
    EXPECT_EQ(TakeAll(m_uiThread), (Events { Gui(7, 0x10000, 0, 20, HandlerA) }));

    // For another component: both answered, one repaint for no component waits instead.
    g_responses.clear();
    ASSERT_EQ(AmPostGuiEvent(7, 0, 0x10000, 0, 0, 0, 0, 30, HandlerA), 1);
    ASSERT_EQ(AmPostGuiEvent(9, 0, 0x10000, 6, 0, 0, 0, 31, HandlerB), 1);
    // Both answers carry the newer event's id 31 and parameter 6, and each names its own
    // component, the waiting one first.
    EXPECT_EQ(g_responses,
        (std::vector<std::pair<char, Response>> {
            { 'A', { 31, 7, 0x10000, 6, 0, 0, 0 } }, { 'B', { 31, 9, 0x10000, 6, 0, 0, 0 } } }));
    Events left = TakeAll(m_uiThread);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0][1], -1);
    EXPECT_EQ(left[0][3], 0x10002);
    // The replacement repaint still needs a handler that can be called, since the receiver answers
    // through this word. The unchanged count below shows that it records nothing.
    AmGuiResponseHandlerOf(left[0][9])(left[0].data()); // does nothing
    EXPECT_EQ(g_responses.size(), 2u);
}

TEST_F(UiNotify, ShowAndHideNeverWaitTwiceAndTheNewestWins)
{
    struct Case {
        std::vector<int32_t> shows;
        Events waiting;
    };
    // A show waits as 7 and a hide as 8. For 1, 0, 1 the first two posts leave 7 and 8 waiting,
    // and the last show leaves a single 7, so the older hide cannot take effect after it.
    const Case cases[] = {
        { { 1, 1 }, { { 7 } } },
        { { 1, 0 }, { { 7 }, { 8 } } },
        { { 1, 0, 1 }, { { 7 } } },
        { { 0, 0, 0 }, { { 8 } } },
    };
    for (const Case& c : cases) {
        for (int32_t show : c.shows)
            EXPECT_EQ(AmPostShowHideNotify(show), 1);
        // Taking the events also empties the queues, so each case starts with nothing waiting.
        EXPECT_EQ(TakeAll(m_uiThread), c.waiting) << c.shows.size();
    }
}

TEST_F(UiNotify, ReceiveCopiesNoMoreThanTheJavaArrayHolds)
{
    ASSERT_EQ(AmPostMidpEvent(2, 11, 12, 13, 14), 1);
    ASSERT_EQ(AmNotifyKeyEvent(0, 5, 0), 1);
    // The object after the short array must keep its words.
    JavaRef shortArray = mvNativeMethod_newIntArray(nullptr, 2);
    // Allocated right after the short array and filled with a known pattern, so words written past
    // the short array's end would show up here.
    JavaRef guard = mvNativeMethod_newIntArray(nullptr, 8);
    for (int32_t i = 0; i < 8; ++i)
        mvNativeMethod_setIntArrayElement(guard, i, 0x5a5a);
    // The guard is only of use if it lies above the short array, so the test stops if the heap
    // placed it elsewhere.
    ASSERT_GT(guard, shortArray);
    auto [count, words] = Receive(m_uiThread, shortArray);
    // The count is the event's full six words although only two were copied. The other four are
    // dropped, not delivered later: the next receive returns the key event.
    EXPECT_EQ(count, 6);
    EXPECT_EQ(words, (std::vector<int32_t> { 3, 2 }));
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(mvNativeMethod_getIntArrayElement(guard, i), 0x5a5a);
    auto [keyCount, key] = Receive(m_uiThread, 10);
    EXPECT_EQ(keyCount, 4);
    EXPECT_EQ(key, (std::vector<int32_t> { 0, 0, 5, 0, 0, 0, 0, 0, 0, 0 }));
    // With empty queues the call returns 0 here instead of waiting for an event.
    EXPECT_EQ(Receive(m_uiThread, 10).first, 0) << "nothing ready";
}

// A plain TEST, because the UiNotify fixture would create the queues whose absence is tested here.
TEST(UiNotifyBeforeQueues, PostsAndPeeksFromTheWindowThreadAreRefusedQuietly)
{
    ServicesCore core;
    ASSERT_TRUE(core.Started());
    kjava_core_init();
    // A run is reported as in progress, so the posts are tried in that state with only the queue
    // sets not yet made.
    mv_vm_fake::SetInRun(true);
    mvEventSource_reset();
    mvK6Event_initialize();
    console_recorder::Take();
    // Set to -1 so that the zeros checked below can only come from the calls.
    int32_t repaint = -1, show = -1, key = -1;
    std::thread window([&] {
        repaint = AmPostRepaintScreenEvent();
        show = AmPostShowHideNotify(1);
        key = AmNotifyKeyEvent(0, 1, 0);
    });
    // The join has to come before the checks: it ends the thread that writes these locals through
    // references.
    window.join();
    EXPECT_EQ(repaint, 0);
    EXPECT_EQ(show, 0);
    EXPECT_EQ(key, 0);
    // The fake's state is global, so it is put back for the tests that run after this one.
    mv_vm_fake::SetInRun(false);
    kjava_core_fini();
}

} // namespace
} // namespace services_core
