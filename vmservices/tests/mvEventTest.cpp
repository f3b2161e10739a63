// The event system: room and refusals, group order and stamps, blocking and waking a Java
// thread, posts from several OS threads, process events and event sources.
#include "vmservices/mvEvent.h"

#include "platform/vm/Runtime.h"
#include "platform/win/Word32.h"
#include "vmservices/mvMemory.h"
#include "vmservices/tests/EventFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <random>
#include <thread>

namespace services_core {
namespace {

using Events = std::vector<std::vector<int32_t>>;

// Builds queues and the event threads that serve them. Two kinds of id come out of it: posts name
// a queue id, while taking and waiting name a thread id.
class Event : public EventFixture {
protected:
    // One variable-size queue served by an event thread.
    int32_t MakeQueue(int32_t capacity, int32_t maxWords, int32_t* threadId, int32_t fixed = 0)
    {
        MvEventQueue* queue = mvK6Event_createQueue(capacity, maxWords, fixed);
        int32_t id = mvK6Event_registerQueue(queue);
        *threadId = mvK6Event_registerThread(queue, kMvWakeNormal);
        return id;
    }
    // Queues in groups, one group thread over them; ids in the order given.
    int32_t MakeGroups(const std::vector<std::pair<int32_t, int32_t>>& queuesPerGroup,
        std::vector<int32_t>& ids, int32_t capacity = 64)
    {
        // Both levels of pointer arrays are allocated through mvMemory and handed on to the group
        // and the thread; this helper does not free them.
        auto** groups = static_cast<MvEventGroup**>(mvMemory_allocPointer(
            static_cast<int32_t>(sizeof(MvEventGroup*) * queuesPerGroup.size())));
        for (std::size_t g = 0; g < queuesPerGroup.size(); ++g) {
            // Each pair is the number of queues in the group and the group's priority, where a
            // lower number is served earlier.
            auto [count, priority] = queuesPerGroup[g];
            auto** queues = static_cast<MvEventQueue**>(
                mvMemory_allocPointer(static_cast<int32_t>(sizeof(MvEventQueue*)) * count));
            for (int32_t q = 0; q < count; ++q) {
                queues[q] = mvK6Event_createQueue(capacity, 8, 0);
                ids.push_back(mvK6Event_registerQueue(queues[q]));
            }
            groups[g] = mvK6Event_createGroup(queues, count, priority);
        }
        return mvK6Event_registerGroupThread(
            groups, static_cast<int32_t>(queuesPerGroup.size()), kMvWakeNormal);
    }
    // Gives 1 when the event was queued and 0 when it was refused. It does not wait for room.
    static int32_t Post(int32_t queueId, std::vector<int32_t> words)
    {
        return mvK6Event_post(words.data(), static_cast<int32_t>(words.size()), queueId);
    }
};

TEST_F(Event, QueueHoldsWhatItsRoomAllowsAndRefusesAtOnceWhenFull)
{
    struct Case {
        int32_t capacity, maxWords, words, fits;
    };
    // An event takes one word more than its own length. So 11 / 11 gives 1 event, 4 / 2 gives 2,
    // and 600 / 11 gives 54 with 6 words left over.
    for (Case c : { Case { 11, 10, 10, 1 }, Case { 4, 1, 1, 2 }, Case { 600, 10, 10, 54 } }) {
        int32_t thread = 0;
        int32_t id = MakeQueue(c.capacity, c.maxWords, &thread);
        std::vector<int32_t> event(static_cast<std::size_t>(c.words), 7);
        int32_t posted = 0;
        // The loop ends at the first refusal. It would hang if a full queue made the poster wait.
        while (Post(id, event) == 1)
            ++posted;
        EXPECT_EQ(posted, c.fits) << c.capacity;
        ASSERT_EQ(TakeAll(thread).size(), static_cast<std::size_t>(c.fits));
        EXPECT_EQ(Post(id, event), 1) << "room again once taken";
    }
    EXPECT_EQ(console_recorder::Take(), "");
}

TEST_F(Event, RefusedPostsAndWhichOfThemAreLogged)
{
    int32_t thread = 0;
    int32_t id = MakeQueue(40, 4, &thread);
    const int32_t words[5] = { 1, 2, 3, 4, 5 };
    struct Case {
        const int32_t* words;
        int32_t count, queueId;
        bool logged;
    };
    const std::string illegal = "WARNING: eventQueueId is illegal.\n";
    // Only one queue exists, so id + 1 is past the last one. A bad queue id is logged, while a bad
    // event (no words, a null pointer, or 5 words where 4 are allowed) is refused in silence.
    for (Case c : { Case { words, 0, id, false }, Case { nullptr, 2, id, false },
             Case { words, 5, id, false }, Case { words, 1, 0, true },
             Case { words, 1, id + 1, true }, Case { words, 1, -1, true } }) {
        EXPECT_EQ(mvK6Event_post(c.words, c.count, c.queueId), 0);
        EXPECT_EQ(console_recorder::Take(), c.logged ? illegal : "") << c.queueId;
    }
    // Outside a run even a good queue id is refused, and a bad one no longer brings the warning.
    mv_vm_fake::SetInRun(false);
    EXPECT_EQ(mvK6Event_post(words, 1, id), 0);
    EXPECT_EQ(mvK6Event_post(words, 1, 0), 0);
    EXPECT_EQ(console_recorder::Take(), "") << "between runs nothing is logged";
    EXPECT_TRUE(TakeAll(thread).empty());
}

TEST_F(Event, FixedSizeQueueTakesOnlyWholeEvents)
{
    int32_t thread = 0;
    // Fixed-size events carry no extra length word, so 6 words hold two events of 3. A
    // variable-size queue of the same room would hold one, at 4 words each.
    int32_t id = MakeQueue(6, 3, &thread, 1);
    EXPECT_EQ(Post(id, { 1, 2 }), 0) << "a short event would be read with foreign words";
    EXPECT_EQ(Post(id, { 1, 2, 3 }), 1);
    EXPECT_EQ(Post(id, { 4, 5, 6 }), 1);
    EXPECT_EQ(Post(id, { 7, 8, 9 }), 0);
    EXPECT_EQ(TakeAll(thread), (Events { { 1, 2, 3 }, { 4, 5, 6 } }));
}

TEST_F(Event, NotifyDropsAndLogsWhileSuspendingButPostGoesOn)
{
    int32_t thread = 0;
    int32_t id = MakeQueue(20, 4, &thread);
    // The suspended state stops notify only. The dropped event is written out word by word so that
    // the log shows what was lost.
    mv_vm_fake::SetSuspended(true);
    const int32_t words[3] = { 9, -1, 42 };
    EXPECT_EQ(mvK6Event_notify(words, 3, id), 0);
    EXPECT_EQ(console_recorder::Take(),
        "WARNING: Can't notify this event while the JVM is suspended\n 9  -1  42 \n");
    EXPECT_EQ(mvK6Event_post(words, 3, id), 1);
    EXPECT_EQ(TakeAll(thread), (Events { { 9, -1, 42 } }));
}

TEST_F(Event, GroupThreadTakesByPriorityThenInPostingOrder)
{
    std::vector<int32_t> ids;
    // Registered out of order: the thread serves priority 0 first whatever the order given.
    int32_t thread = MakeGroups({ { 1, 1 }, { 2, 0 } }, ids);
    // The ids follow the order the groups were given, so the first belongs to the group with
    // priority 1 and the other two share priority 0.
    int32_t low = ids[0], a = ids[1], b = ids[2];
    EXPECT_EQ(Post(low, { 100 }), 1);
    EXPECT_EQ(Post(a, { 1 }), 1);
    EXPECT_EQ(Post(b, { 2 }), 1);
    EXPECT_EQ(Post(a, { 3 }), 1);
    // 100 was posted first but leaves last because its group has the lower priority. Within the
    // other group the events alternate between a and b by their stamps, not queue by queue.
    EXPECT_EQ(TakeAll(thread), (Events { { 1 }, { 2 }, { 3 }, { 100 } }));
}

TEST_F(Event, StampsRenormaliseAt65535AndKeepTheOrder)
{
    std::vector<int32_t> ids;
    int32_t thread = MakeGroups({ { 3, 0 } }, ids, 300);
    int32_t a = ids[0], b = ids[1], c = ids[2];
    int32_t count = 0;
    // Each post is taken at once, so the ring of 300 words never fills while the stamp counter
    // climbs to 65000.
    for (int i = 0; i < 65000; ++i) {
        ASSERT_EQ(Post(c, { 0 }), 1);
        ASSERT_NE(mvK6Event_receive(thread, &count), nullptr);
    }
    // Posted to b before a, against the order of the queues, so a choice by queue position would
    // bring out 2 first. The stamps are also past the range of a signed 16-bit number, where a
    // signed comparison would go wrong.
    ASSERT_EQ(Post(b, { 1 }), 1); // stamp 65000, above 32767
    ASSERT_EQ(Post(a, { 2 }), 1); // 65001
    for (int i = 0; i < 534; ++i) {
        ASSERT_EQ(Post(c, { 0 }), 1);
        // Cleared rather than received, since a receive would take events 1 and 2, the oldest in
        // the group, and they must still be waiting when the stamps are renormalised.
        ASSERT_EQ(mvK6Event_clearQueue(c), 1);
    }
    ASSERT_EQ(Post(c, { 3 }), 1); // the counter reached 65535: renormalised first
    ASSERT_EQ(Post(b, { 4 }), 1);
    // 65000 + 2 + 534 posts make 65536, more than the counter can number. Events 1 and 2, stamped
    // before the change, must still come ahead of 3 and 4.
    EXPECT_EQ(TakeAll(thread), (Events { { 1 }, { 2 }, { 3 }, { 4 } }));
}

// Random posts, takes and clears against a model of one deque per queue: within a group
// events leave in posting order, so the model takes the oldest head across the queues. The
// run passes the stamp limit twice and wraps every ring.
TEST_F(Event, RandomTrafficMatchesADequeModel)
{
    std::vector<int32_t> ids;
    int32_t thread = MakeGroups({ { 3, 0 } }, ids, 23);
    // The model keeps a 64-bit posting number that never needs renormalising, so it stays a
    // reliable order to compare the short stamps with.
    struct Held {
        uint64_t order;
        std::vector<int32_t> words;
    };
    std::vector<std::deque<Held>> model(3);
    std::vector<int32_t> used(3, 0);
    uint64_t posted = 0;
    // The seed is fixed, so each run makes the same traffic and a step number in a failure message
    // can be reached again.
    std::mt19937 random(2024);
    for (int step = 0; step < 400000; ++step) {
        const auto q = static_cast<std::size_t>(random() % 3);
        // One step in eight on average clears, three take and four post, so the queues are often
        // full as well as often empty.
        switch (random() % 8) {
        case 0: { // clear
            ASSERT_EQ(mvK6Event_clearQueue(ids[q]), 1);
            model[q].clear();
            used[q] = 0;
            break;
        }
        case 1:
        case 2:
        case 3: { // take
            int32_t count = 0;
            const int32_t* words = mvK6Event_receive(thread, &count);
            std::deque<Held>* oldest = nullptr;
            for (auto& queue : model) {
                // Only the heads need comparing, because each deque is already in posting order.
                if (!queue.empty() && (!oldest || queue.front().order < oldest->front().order))
                    oldest = &queue;
            }
            if (!oldest) {
                ASSERT_EQ(words, nullptr) << step;
                break;
            }
            ASSERT_NE(words, nullptr) << step;
            ASSERT_EQ(std::vector<int32_t>(words, words + count), oldest->front().words) << step;
            // The distance from the start of the vector gives the queue's index. The room is given
            // back before the pop, while the front event's length can still be read.
            used[static_cast<std::size_t>(oldest - model.data())]
                -= static_cast<int32_t>(oldest->front().words.size()) + 1;
            oldest->pop_front();
            break;
        }
        default: { // post 1..8 words
            std::vector<int32_t> words(1 + random() % 8);
            for (auto& word : words)
                word = static_cast<int32_t>(random());
            // The same rule as the real ring: with 14 words used, an event of 8 needs 9 and
            // exactly fills 23, while with 15 used it is refused.
            const bool fits = used[q] + static_cast<int32_t>(words.size()) + 1 <= 23;
            ASSERT_EQ(Post(ids[q], words), fits ? 1 : 0) << step;
            if (fits) {
                used[q] += static_cast<int32_t>(words.size()) + 1;
                // The number goes up only for accepted posts, so it counts what the event system
                // stamped.
                model[q].push_back({ posted++, words });
            }
        }
        }
    }
    EXPECT_GT(posted, 2u * 65535u);
}

// The Java event thread's wait native: blocked until woken, then answers 1.
int32_t g_waitThreadId = 0;
// Runs twice for one wait. The first call finds no wait in progress and either returns at once or
// blocks the thread; after the wake the native is entered again and finds its re-entry record
// marked. It takes no event itself, that is left to the caller.
void WaitNative()
{
    int32_t size = 0;
    auto* record = static_cast<int32_t*>(vmGetReentryData(&size));
    // The third word may be read only when the record holds at least three 32-bit words, which is
    // 12 bytes.
    if (record && size >= 12 && record[2] == 1) {
        // The mark is dropped so that the next call starts a new wait and is not answered by this
        // old one.
        record[2] = 0;
        vmNativeReturnInt(1);
        return;
    }
    // 0 means that an event was already queued and the thread did not block.
    vmNativeReturnInt(mvK6Event_waitEvent(g_waitThreadId) == 0 ? 0 : -1);
}

TEST_F(Event, WaitBlocksTheJavaThreadUntilAPostWakesIt)
{
    using namespace platform::vm;
    int32_t thread = 0;
    int32_t id = MakeQueue(20, 2, &thread);
    g_waitThreadId = thread;
    ASSERT_EQ(InvokeNative(m_thread, WaitNative, 0, false, 'I'), NativeOutcome::Blocked);

    int32_t size = 0;
    auto* record = static_cast<int32_t*>(vmGetReentryData(&size));
    ASSERT_NE(record, nullptr);
    // The second word names the event thread that waits and the third is the waiting mark that
    // WaitNative looks for.
    EXPECT_EQ(record[1], thread);
    EXPECT_EQ(record[2], 1);
    // The wake call gets the blocked thread together with its re-entry record, whose address is
    // passed as a 32-bit word.
    const vmWaitRecord wait[1] = { { ThreadRefOf(m_thread), platform::win::PointerToWord32(record),
        size, kVmWaitNativeBlock } };
    kjava_core_lock();
    // A blocked thread is not woken for nothing: the wake call looks for an event in its queues
    // first, and answers the number it woke, here 0.
    EXPECT_EQ(mvK6Event_wakeWaitingThreads2(wait, 1), 0) << "nothing queued yet";
    kjava_core_unlock();

    std::thread poster([id] { EXPECT_EQ(Post(id, { 5, 6 }), 1); });
    poster.join();
    kjava_core_lock();
    // The queue's thread was registered with kMvWakeNormal, which the other wake call does not
    // serve, so it stays blocked even though an event is ready.
    EXPECT_EQ(mvK6Event_wakeWaitingThreads1(wait, 1), 0) << "another wake class";
    EXPECT_EQ(mvK6Event_wakeWaitingThreads2(wait, 1), 1);
    EXPECT_EQ(mvK6Event_wakeWaitingThreads2(wait, 1), 0) << "no longer waiting";
    kjava_core_unlock();
    EXPECT_FALSE(m_thread->blocked);

    ASSERT_EQ(InvokeNative(m_thread, WaitNative, 0, false, 'I'), NativeOutcome::Returned);
    EXPECT_EQ(PeekWord(m_thread, 0), 1u);
    // The native's result is taken off the Java stack so that nothing is left there.
    PopWords(m_thread, 1);
    // With an event already queued the wait answers at once.
    EXPECT_EQ(Post(id, { 7 }), 1);
    EXPECT_EQ(mvK6Event_waitEvent(thread), 0);
    // Both events are still there, which shows that neither the wake nor the wait removes one.
    EXPECT_EQ(TakeAll(thread), (Events { { 5, 6 }, { 7 } }));
}

// The Java event thread's loop (wait, take everything, wait again) against four posters: the
// VM thread idles on the wake-up event and wakes the blocked thread as the idle wait does.
TEST_F(Event, PostsFromSeveralThreadsReachABlockedJavaThreadInOrder)
{
    using namespace platform::vm;
    std::vector<int32_t> ids;
    // 30 words hold ten events of 2 words plus the extra one. With 400 posts for each queue, the
    // posters can run into a full queue and have to retry.
    const int32_t thread = MakeGroups({ { 4, 0 } }, ids, 30);
    g_waitThreadId = thread;
    // The thread is blocked before the first post.
    ASSERT_EQ(InvokeNative(m_thread, WaitNative, 0, false, 'I'), NativeOutcome::Blocked);
    constexpr int32_t kPosts = 400;
    std::vector<std::thread> posters;
    for (int32_t p = 0; p < 4; ++p) {
        // The poster's number and queue id are copied into the lambda, because the loop variable
        // changes while the thread runs.
        posters.emplace_back([p, id = ids[static_cast<std::size_t>(p)]] {
            // The index moves on only after an accepted post, so a retry sends the same number and
            // the receiver sees no gap.
            for (int32_t i = 0; i < kPosts;) {
                const int32_t words[2] = { p, i };
                if (mvK6Event_post(words, 2, id) == 1)
                    ++i;
                else
                    std::this_thread::yield(); // full: the poster decides to retry
            }
        });
    }
    std::vector<int32_t> next(4, 0);
    int32_t received = 0;
    bool blocked = true;
    while (received < 4 * kPosts) {
        if (!blocked) {
            // Blocked means that the queues were empty and the loop must idle. Any other outcome
            // leaves a result on the stack and events to take.
            if (InvokeNative(m_thread, WaitNative, 0, false, 'I') == NativeOutcome::Blocked) {
                blocked = true;
                continue;
            }
            PopWords(m_thread, 1);
            for (const auto& event : TakeAll(thread)) {
                ASSERT_EQ(event.size(), 2u);
                // Order is checked for each poster on its own, since the way the four mix differs
                // from run to run.
                auto& expected = next[static_cast<std::size_t>(event[0])];
                ASSERT_EQ(event[1], expected) << "poster " << event[0];
                expected = event[1] + 1;
                ++received;
            }
            continue;
        }
        ASSERT_EQ(kjava_core_waitVmEvent(5000), 0) << "a post always sets the wake-up event";
        // Cleared before the queues are looked at. A post that comes later sets the event again,
        // whereas a clear after the look could wipe out the signal of a post made in between and
        // leave the thread asleep.
        kjava_core_clearVmEvent();
        int32_t size = 0;
        auto* record = static_cast<int32_t*>(vmGetReentryData(&size));
        ASSERT_NE(record, nullptr);
        const vmWaitRecord wait[1] = { { ThreadRefOf(m_thread),
            platform::win::PointerToWord32(record), size, kVmWaitNativeBlock } };
        kjava_core_lock();
        // 0 woken is no error here: the signal may belong to events that an earlier round already
        // took, so the loop idles again.
        blocked = mvK6Event_wakeWaitingThreads2(wait, 1) == 0;
        kjava_core_unlock();
    }
    for (auto& poster : posters)
        poster.join();
    EXPECT_EQ(received, 4 * kPosts);
    EXPECT_FALSE(m_thread->blocked);
}

TEST_F(Event, PostWaitsForTheLockHolderAndARefusedPostStillWakes)
{
    int32_t thread = 0;
    // Two words hold exactly one event of one word, so the second post of this test meets a full
    // queue.
    int32_t id = MakeQueue(2, 1, &thread);
    // An earlier signal would spoil the checks below, which ask whether a post has set the event.
    kjava_core_clearVmEvent();
    kjava_core_lock();
    std::atomic<int32_t> result { -1 };
    std::thread poster([&] { result = Post(id, { 1 }); });
    // While the VM thread holds the lock, the poster can neither add its event nor wake.
    EXPECT_EQ(mvK6Event_hasEvents(thread), 0);
    // A timeout of 0 asks without waiting, and -1 says that the event is not set.
    EXPECT_EQ(kjava_core_waitVmEvent(0), -1);
    // The lock has to go before the join, as the poster cannot finish without it.
    kjava_core_unlock();
    poster.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(kjava_core_waitVmEvent(0), 0);

    // The first post's signal is cleared, so whatever is seen below comes from the refused one.
    kjava_core_clearVmEvent();
    std::thread refused([&] { result = Post(id, { 2 }); });
    refused.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kjava_core_waitVmEvent(0), 0) << "a refused post sets the event too";
}

TEST_F(Event, PeekWithAnIllegalIdIsRefusedOnTheWindowThreadAndFatalOnlyOnTheRunThread)
{
    int32_t thread = 0;
    int32_t id = MakeQueue(20, 3, &thread);
    int32_t words[3] = {};
    int32_t windowCount = -1, noneCount = -1;
    // The same kind of bad id is only a warning on this thread, and the count is set to 0 so the
    // caller does not read stale words.
    std::thread window([&] { mvK6Event_peek(id + 5, words, &windowCount); });
    window.join();
    EXPECT_EQ(windowCount, 0);
    EXPECT_EQ(console_recorder::Take(), "WARNING: eventQueueId is illegal.\n");
    mvK6Event_peek(0, words, &noneCount);
    EXPECT_EQ(noneCount, 0) << "0 names no queue, which is no fault";
    EXPECT_EQ(console_recorder::Take(), "");

    ASSERT_EQ(Post(id, { 4, 5 }), 1);
    int32_t count = 0;
    // The words are copied into the caller's buffer and the count is the event's true length, 2,
    // not the queue's maximum of 3.
    mvK6Event_peek(id, words, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(words[1], 5);
    EXPECT_EQ(TakeAll(thread).size(), 1u) << "peeking leaves the event";

    try {
        mvK6Event_peek(-1, words, &count);
        ADD_FAILURE() << "the run went on";
    } catch (const platform::vm::RunExit& exit) {
        EXPECT_EQ(exit.ExitCode(), -1);
    }
    EXPECT_EQ(platform::vm::testhooks::VmOutput(), "Fatal error: illegal eventQueueId.\n");
    // A post needs the lock, so if the fatal exit had kept it, this thread would wait and the join
    // would not return.
    std::thread after(
        [id] { EXPECT_EQ(Post(id, { 6 }), 1) << "the lock was left on the way out"; });
    after.join();
}

TEST_F(Event, ProcessEventsWaitInTheStoreUntilTheirQueueExists)
{
    // The store keeps five events. The sixth, command 5, is dropped with the log line and is
    // missing from the list below.
    for (int32_t i = 0; i < 6; ++i)
        mvProcessEvent_postCommand(i);
    EXPECT_EQ(console_recorder::Take(), "pendingEventQueue is full\n");
    EXPECT_EQ(mvK6Event_hasPendingEvents(), 1);

    MvEventQueue* queue = mvK6Event_createQueue(20, 2, 1);
    int32_t id = mvK6Event_registerQueue(queue);
    int32_t thread = mvK6Event_registerThread(queue, kMvWakeFirst);
    // The queue id must be known before the resend, which moves the stored events there. The pause
    // and destroy posted afterwards go in behind them.
    mvK6Event_setProcessEventQueueId(id);
    mvK6Event_processEvent_resendPendingEvent(0);
    EXPECT_EQ(mvK6Event_hasPendingEvents(), 0);
    mvProcessEvent_postPause(7);
    mvProcessEvent_postDestroy(8);
    EXPECT_EQ(TakeAll(thread),
        (Events {
            { 100, 0 }, { 100, 1 }, { 100, 2 }, { 100, 3 }, { 100, 4 }, { 11, 7 }, { 13, 8 } }));
    EXPECT_EQ(console_recorder::Take(), "");
}

TEST_F(Event, TablesGrowPastTheirFirstSizeAndIdsTellThreadsApart)
{
    std::vector<int32_t> ids, threads;
    for (int32_t i = 0; i < 35; ++i) {
        int32_t thread = 0;
        ids.push_back(MakeQueue(4, 1, &thread));
        threads.push_back(thread);
    }
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), 35);
    // Queue ids count from 1, but the low byte of a thread id counts from 0, so the 35th thread
    // ends in 34, or 0x20122 as a whole.
    EXPECT_EQ(threads.front(), 0x20100);
    EXPECT_EQ(threads.back(), 0x20100 | 34);
    // Posting to every queue after the tables have grown shows that the early entries still lead
    // to their own queues and threads.
    for (std::size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(Post(ids[i], { static_cast<int32_t>(i) }), 1);
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(TakeAll(threads[i]), (Events { { static_cast<int32_t>(i) } }));
    std::vector<int32_t> groupIds;
    EXPECT_EQ(MakeGroups({ { 1, 0 } }, groupIds), 0x20200) << "the first group thread";
    MvEventQueue* odd = mvK6Event_createQueue(4, 1, 0);
    mvK6Event_registerQueue(odd);
    // Group threads are numbered apart from queue threads, so the group thread made just before
    // does not use up a number and this one gets 35.
    EXPECT_EQ(mvK6Event_registerThread(odd, 0x12345), 0x20100 | 35) << "an unknown class is normal";
}

TEST_F(Event, ClearingAQueueAndTheKeyQueue)
{
    // The three results differ: -1 when no key queue is set, 1 when a queue was cleared, and 0 for
    // an id that names none.
    EXPECT_EQ(mvK6Event_clearKeyQueue(), -1) << "no key queue yet";
    int32_t thread = 0;
    int32_t id = MakeQueue(20, 2, &thread);
    mvK6Event_setKeyQueueId(id);
    ASSERT_EQ(Post(id, { 1 }), 1);
    // Asked with 0 in place of a thread id, it still sees the event in this queue.
    EXPECT_EQ(mvK6Event_hasEvents(0), 1);
    EXPECT_EQ(mvK6Event_clearKeyQueue(), 1);
    EXPECT_EQ(mvK6Event_hasEvents(0), 0);
    EXPECT_EQ(mvK6Event_clearQueue(id + 1), 0);
}

TEST(EventSource, FiveRegisterAndTheSixthIsRefused)
{
    // The count of sources outlives a test, so it is reset both before and after; otherwise the
    // first index here, or in a later test, would not be 0.
    mvEventSource_reset();
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(mvEventSource_register(nullptr), i);
    EXPECT_EQ(mvEventSource_register(nullptr), -1);
    mvEventSource_reset();
    EXPECT_EQ(mvEventSource_register(nullptr), 0);
    mvEventSource_reset();
}

} // namespace
} // namespace services_core
