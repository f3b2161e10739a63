// The animated-GIF player through its slots, with a window thread standing in for the VM
// window's: realize and load with their child window and job events, the video rectangle,
// time and frame conversions on the delay list, and loops played by the real animation thread.
#include "wbx/src/MMAPIv2/GifMediaPlayer.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"
#include "wbx/src/MMAPIv2/tests/GifOracle.h"
#include "wbx/src/MMAPIv2/tests/WindowThread.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/user/User.h"

#include <boost/numeric/conversion/cast.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using giftest::Bytes;
using giftest::GifBuilder;
using platform::testsupport::TestDeviceRoot;

namespace {

// The defaulted comparison lets a test check player, event and time in one EXPECT_EQ.
struct Event {
    int32_t player, event;
    int64_t time;
    bool operator==(const Event&) const = default;
};

// Filled by Keep on whichever thread posts an event and read by the test's thread, so `list` is
// touched under `lock`. Keep signals `changed` after adding.
struct Events {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Event> list;

    // The first `count` events, once they have come.
    std::vector<Event> WaitFor(size_t count)
    {
        std::unique_lock guard(lock);
        // The wait gives up after ten seconds and the list is returned as it stands, so callers
        // check its size before indexing. It may also hold more than `count` events.
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return list.size() >= count; });
        return list;
    }
};

// The event poster is a plain function pointer with no context argument, so the events live in a
// static. It outlasts each test, which is why SetUp empties it.
Events& TheEvents()
{
    static Events events;
    return events;
}

// Takes the player from e[0], the event from e[2] and the 64-bit time from two halves, high in
// e[3] and low in e[4]. The halves go through uint32_t so that a low half with its top bit set is
// not sign-extended over the high one. A time of 100000 comes as e[3] = 0, e[4] = 100000.
int32_t Keep(const int32_t* e)
{
    Events& events = TheEvents();
    {
        std::lock_guard guard(events.lock);
        events.list.push_back(
            { e[0], e[2], static_cast<int64_t>(uint64_t(uint32_t(e[3])) << 32 | uint32_t(e[4])) });
    }
    // Notified after the guard is gone, so a woken waiter does not run straight into a held lock.
    events.changed.notify_all();
    return 0;
}

// Makes one 1x1 frame for each delay, given in hundredths of a second. The pixel index cycles
// through 0 to 3, the range of the 2-bit table, so neighbouring frames differ in colour.
Bytes FramesWithDelays(std::initializer_list<int> delaysCs, int width = 6, int height = 4)
{
    GifBuilder b;
    b.Header(width, height, 2);
    int n = 0;
    for (int cs : delaysCs)
        b.GraphicControl(0, cs).Descriptor(0, 0, 1, 1).Literals(2, { Bytes::value_type(n++ & 3) });
    return b.Trailer().Done();
}

// Wires the player's two outward hooks, events and window calls, to Keep and to m_vm for the
// length of one test.
class GifPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaPlayerList::GetInst()->ResetForTests();
        {
            std::lock_guard guard(TheEvents().lock);
            TheEvents().list.clear();
        }
        MediaPlayer_SetEventPoster(Keep);
        // Lambdas without captures convert to plain function pointers, so the window thread
        // travels as the last member and comes back as `vm`. The player code is given the address
        // of m_calls, so the struct must stay in place until TearDown withdraws it.
        m_calls = { [](void* vm) { return static_cast<giftest::WindowThread*>(vm)->Window(); },
            [](void* vm, const std::function<void()>& call) {
                static_cast<giftest::WindowThread*>(vm)->Send(call);
            },
            [](void* vm, std::function<void()> call) {
                static_cast<giftest::WindowThread*>(vm)->Post(std::move(call));
            },
            &m_vm };
        GifMediaPlayer_SetWindowCalls(&m_calls);
    }
    void TearDown() override
    {
        // Posted calls are run out first, while the players still exist. The hooks are withdrawn
        // last, so that players going away in the reset can still reach the window thread.
        m_vm.Drain();
        MediaPlayerList::GetInst()->ResetForTests();
        GifMediaPlayer_SetWindowCalls(nullptr);
        MediaPlayer_SetEventPoster(nullptr);
    }

    GifMediaPlayer* Make(const Bytes& bytes)
    {
        // The downcast holds because the factory passed in is the GIF player's. Tests do not
        // delete the result; it stays in the list until the reset in TearDown.
        auto* player = static_cast<GifMediaPlayer*>(
            MediaPlayerList::GetInst()->AddPlayer(NewGifMediaPlayer, 274));
        player->SetMediaData(bytes.data(), static_cast<int32_t>(bytes.size()));
        return player;
    }

    // Realized and loaded (the load makes the player the control's listener), its job event
    // taken.
    void Load(GifMediaPlayer* player)
    {
        // A failed ASSERT in a helper leaves the helper but not the test that called it.
        ASSERT_EQ(player->Realize(), 0);
        ASSERT_EQ(player->LoadPlayer(), 1);
        ASSERT_EQ(TheEvents().WaitFor(1).size(), 1u);
        // Emptied so that the test's next WaitFor counts from zero, without the load's event.
        std::lock_guard guard(TheEvents().lock);
        TheEvents().list.clear();
    }

    // Members are destroyed in reverse order, so the window thread ends before the device root
    // goes.
    TestDeviceRoot m_root;
    giftest::WindowThread m_vm { 240, 320 };
    GifWindowCalls m_calls {};
};

} // namespace

TEST_F(GifPlayer, RealizeAndLoadMakeTheChildWindowAndReportTheJob)
{
    // The screen is 30x20 while the frames are 1x1, so the sizes checked below must come from the
    // screen descriptor.
    const Bytes bytes = FramesWithDelays({ 10, 10 }, 30, 20);
    GifMediaPlayer* player = Make(bytes);
    EXPECT_TRUE(IsGifMediaPlayer(player));
    EXPECT_EQ(player->GetMediaKind(), 2);
    int32_t w = 0, h = 0;
    try {
        player->GetMediaSize(w, h);
        ADD_FAILURE() << "no size before Realize";
    } catch (const MmapiCppException& e) {
        EXPECT_STREQ(e.what(), "GifAnimeControl LoadFile() failed");
    }
    ASSERT_EQ(player->Realize(), 0);
    player->GetMediaSize(w, h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(player->VideoRect().right, 30);
    GifAnimeControl* first = player->Control();
    ASSERT_TRUE(first->IsWindow());
    EXPECT_EQ(GetParent(first->Window()), m_vm.Window());

    // Realize again: a new control; the first one's window and thread are gone.
    const HWND firstWindow = first->Window();
    // Started so that the second Realize meets a control whose animation is in use. From there on
    // `first` is no longer the current control, which is why its window handle was copied
    // beforehand.
    player->StartPlayer(true, 1, false);
    ASSERT_EQ(player->Realize(), 0);
    EXPECT_NE(player->Control()->Window(), firstWindow);
    EXPECT_FALSE(IsWindow(firstWindow));

    ASSERT_EQ(player->LoadPlayer(), 1);
    const std::vector<Event> done = TheEvents().WaitFor(1);
    ASSERT_EQ(done.size(), 1u);
    // The whole event is compared: this player's id, job done, and time 0.
    EXPECT_EQ(done[0], (Event { player->m_playerId, QmMediaEvent::kJobDone, 0 }));
    EXPECT_EQ(player->m_state, kPlayerPrefetched);
    EXPECT_TRUE(IsWindowVisible(player->Control()->Window()));

    // The rectangle it already has posts nothing; another one moves the window.
    const MediaRect now = player->GetVideoWindowRect();
    // The rectangle is in screen coordinates, so the width is the difference of two edges and not
    // `right` alone.
    EXPECT_EQ(now.right - now.left, 30);
    player->SetVideoWindowRect(now);
    player->SetVideoWindowRect({ 5, 6, 65, 46 });
    // The move is posted to the window thread, so it must have run before the rectangle is read
    // back.
    m_vm.Drain();
    const MediaRect moved = player->GetVideoWindowRect();
    POINT origin { 0, 0 };
    // The rectangle was set relative to the VM window but is read in screen coordinates.
    // Subtracting the window's client origin gives back the 5, and 46 - 6 gives the height of 40.
    ClientToScreen(m_vm.Window(), &origin);
    EXPECT_EQ(moved.left - origin.x, 5);
    EXPECT_EQ(moved.bottom - moved.top, 40);
    player->ShowVideoWindow(false);
    m_vm.Drain();
    EXPECT_FALSE(IsWindowVisible(player->Control()->Window()));

    ASSERT_EQ(player->UnloadPlayer(), 1);
    // The list was not cleared after the load, so the unload's event is the second one.
    ASSERT_EQ(TheEvents().WaitFor(2).size(), 2u);
    EXPECT_EQ(player->m_state, kPlayerMediaSet);
    // Unloading destroys the window but keeps the control object, so the rectangle call below
    // fails on the window and not on a null control.
    EXPECT_FALSE(player->Control()->IsWindow());
    try {
        player->GetVideoWindowRect();
        ADD_FAILURE() << "no rectangle without a window";
    } catch (const MmapiCppException& e) {
        EXPECT_STREQ(e.what(), "!m_GifCtrl || !m_GifCtrl->IsWindow()");
    }
    player->ReleaseNativeResource();
    EXPECT_FALSE(player->HasNativeResource());
    EXPECT_EQ(player->m_state, kPlayerNoMedia);
}

TEST_F(GifPlayer, WithoutAControlTheSlotsAnswerTheirFailureValues)
{
    // The signature and a single byte of the screen width: too short to give a size, so Realize
    // fails and leaves no control for the calls that follow.
    const Bytes broken = { 'G', 'I', 'F', '8', '9', 'a', 1 };
    GifMediaPlayer* player = Make(broken);
    EXPECT_EQ(player->Realize(), -1);
    EXPECT_FALSE(player->HasNativeResource());
    EXPECT_EQ(player->LoadPlayer(), -1);
    EXPECT_EQ(player->UnloadPlayer(), 0);
    EXPECT_EQ(player->GetPlayerDuration(), -1);
    EXPECT_THROW(player->ConvertFrameToTime(0), MmapiCppException);
    EXPECT_THROW(player->ConvertTimeToFrame(0), MmapiCppException);
    EXPECT_THROW(player->GetCurFrame(), MmapiCppException);
    // These two return nothing, so the check is that they come back without throwing.
    player->SetVideoWindowRect({ 0, 0, 1, 1 });
    player->ShowVideoWindow(true);
}

TEST_F(GifPlayer, TimesAndFramesFollowTheDelayList)
{
    const Bytes bytes = FramesWithDelays({ 10, 5, 5 });
    GifMediaPlayer* player = Make(bytes);
    ASSERT_EQ(player->Realize(), 0);
    // 10 + 5 + 5 hundredths are 200 ms, reported in microseconds.
    EXPECT_EQ(player->GetPlayerDuration(), 200000);
    // A frame's time is the sum of the delays before it: frame 1 starts at 100000. Frame 3, one
    // past the last, gives the full duration, and so do 7 and -1, which lie outside the list.
    struct {
        int32_t frame;
        int64_t us;
    } toTime[] = { { 0, 0 }, { 1, 100000 }, { 3, 200000 }, { 7, 200000 }, { -1, 200000 } };
    for (auto c : toTime)
        EXPECT_EQ(player->ConvertFrameToTime(c.frame), c.us) << c.frame;
    // A time belongs to the frame showing then, and a boundary belongs to the later frame: 99999
    // is still frame 0, 100000 is frame 1. The full duration gives 3, one past the last.
    struct {
        int64_t us;
        int32_t frame;
    } toFrame[] = { { 99999, 0 }, { 100000, 1 }, { 150000, 2 }, { 199999, 2 }, { 200000, 3 } };
    for (auto c : toFrame)
        EXPECT_EQ(player->ConvertTimeToFrame(c.us), c.frame) << c.us;

    GifAnimeScheduler2& s = player->Control()->Scheduler();
    player->ImplSetPlayerPosition(150000);
    EXPECT_EQ(s.CurrentFrame(), 2u);
    EXPECT_EQ(s.CarriedMs(), 0u);
    // Frame 1 starts at 100 ms, so 120 ms is that frame with 20 ms carried. The position read back
    // is the sum of both, 120000.
    player->ImplSetPlayerPosition(120000);
    EXPECT_EQ(s.CurrentFrame(), 1u);
    EXPECT_EQ(s.CarriedMs(), 20u);
    EXPECT_EQ(player->GetPlayerPosition(), 120000);
    EXPECT_EQ(player->GetCurFrame(), 1);
    // 2^50 microseconds are about 1.1e12 ms, far over what 32 bits hold, so the checked conversion
    // throws instead of wrapping.
    EXPECT_THROW(
        player->ImplSetPlayerPosition(int64_t { 1 } << 50), boost::numeric::bad_numeric_cast);
}

TEST_F(GifPlayer, LoopCountsGiveTheirRepeatsThenTheEndAtTheFullDuration)
{
    // Two frames of 50 ms each, played by the real animation thread.
    const Bytes bytes = FramesWithDelays({ 0, 5 });
    // The last pass ends in an end event and not a repeat, so n loops give n - 1 repeats. The end
    // comes at 100000, which means the stored delay of 0 counts as 50 ms.
    struct Case {
        int32_t loopCount;
        bool forever;
        size_t repeats;
    } cases[] = { { 1, false, 0 }, { 2, false, 1 }, { 3, false, 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loopCount);
        {
            std::lock_guard guard(TheEvents().lock);
            TheEvents().list.clear();
        }
        GifMediaPlayer* player = Make(bytes);
        Load(player);
        {
            // The player is started under its lock, which the scope gives up before the wait for
            // events.
            std::lock_guard guard(player->m_lock);
            player->StartPlayer(true, c.loopCount, c.forever);
        }
        const std::vector<Event> events = TheEvents().WaitFor(c.repeats + 1);
        ASSERT_EQ(events.size(), c.repeats + 1);
        for (size_t i = 0; i < c.repeats; ++i)
            EXPECT_EQ(events[i].event, QmMediaEvent::kRepeat);
        EXPECT_EQ(events.back(), (Event { player->m_playerId, QmMediaEvent::kEndOfMedia, 100000 }));
        EXPECT_EQ(player->m_state, kPlayerPrefetched);
        // After the end the current frame is one past the last, here 2 for frames 0 and 1.
        EXPECT_EQ(player->GetCurFrame(), 2);
    }

    // Forever: a repeat at every end until stopped.
    {
        std::lock_guard guard(TheEvents().lock);
        TheEvents().list.clear();
    }
    GifMediaPlayer* player = Make(bytes);
    Load(player);
    {
        std::lock_guard guard(player->m_lock);
        // The loop count is 0, so the repeats below come from the forever flag.
        player->StartPlayer(true, 0, true);
    }
    const std::vector<Event> events = TheEvents().WaitFor(3);
    ASSERT_EQ(events.size(), 3u);
    for (const Event& e : events)
        EXPECT_EQ(e.event, QmMediaEvent::kRepeat);
    // Held until the test body returns, so it is free again before TearDown.
    std::lock_guard guard(player->m_lock);
    player->StopPlayer();
}

TEST_F(GifPlayer, AStopTimeStopsAtItsFrameAndReportsTheTime)
{
    const Bytes bytes = FramesWithDelays({ 5, 5, 5 });
    GifMediaPlayer* player = Make(bytes);
    Load(player);
    {
        std::lock_guard guard(player->m_lock);
        // With 50 ms frames, 70 ms lies 20 ms into frame 1. The event and the position give the
        // 70000 asked for, not the frame's start at 50000.
        player->ImplSetPlayerStopTime(70000, 0);
        player->StartPlayer(true, 1, false);
    }
    const std::vector<Event> events = TheEvents().WaitFor(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Event { player->m_playerId, QmMediaEvent::kStoppedAtTime, 70000 }));
    EXPECT_EQ(player->GetCurFrame(), 1);
    EXPECT_EQ(player->GetPlayerPosition(), 70000);
    player->ImplCancelPlayerStopTime();
    // The scheduler counts in milliseconds: three delays of 50 give 150, so the stop time has not
    // shortened the delay list.
    EXPECT_EQ(player->Control()->Scheduler().FrameToTime(3), 150u);
}

TEST_F(GifPlayer, APostedCallWaitsForTheLockWithoutHoldingUpASentOne)
{
    // The VM's thread holds the player's lock while a posted call is due and then sends one
    // (Realize creates the window there and waits): the window thread must serve the send and
    // run the posted call once the lock is free, in the order posted.
    const Bytes bytes = FramesWithDelays({ 10 }, 30, 20);
    GifMediaPlayer* player = Make(bytes);
    Load(player);
    {
        std::lock_guard guard(player->m_lock);
        // Both calls are posted, and their turn comes while this thread still holds the lock.
        player->SetVideoWindowRect({ 3, 4, 33, 24 });
        player->ShowVideoWindow(false);
        // Realize waits here for the window thread. If that thread were blocked on the lock for a
        // posted call, neither could go on.
        ASSERT_EQ(player->Realize(), 0);
        ASSERT_TRUE(player->Control()->IsWindow());
    }
    m_vm.Drain();
    m_vm.Drain(); // a drain that found the lock taken has posted itself again
    POINT origin { 0, 0 };
    ClientToScreen(m_vm.Window(), &origin);
    // The position and the hidden state were asked for before Realize replaced the window, yet
    // they show on the new one, because the posted calls ran after it.
    const MediaRect moved = player->GetVideoWindowRect();
    EXPECT_EQ(moved.left - origin.x, 3);
    EXPECT_EQ(moved.top - origin.y, 4);
    EXPECT_FALSE(IsWindowVisible(player->Control()->Window()));
}
