// The media-player-control player on MP3 (ffmpeg, and lame with an ID3 tag) and WMA (ffmpeg)
// made at test time, against a real VM window thread that owns the control: the posted start
// and seek with their job events, one duration update per load, the end of the media, loops,
// the volumes, and the control's window.
#include "wbx/src/MMAPIv2/WmpPlayer.h"
#include "wbx/src/MMAPIv2/MediaRmi.h"
#include "wbx/src/MMAPIv2/tests/MediaTestWindow.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/user/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

using platform::testsupport::WaitUntil;
using Clock = std::chrono::steady_clock;

namespace {

using namespace mediatest;

// Keeps the VM window's thread inside a posted call for its scope.
class HeldWindowThread {
public:
    HeldWindowThread()
    {
        ExternalFuncFunner post(VuskAppWnd::Instance(),
            RmiCallable::Free(&Hold, reinterpret_cast<std::uintptr_t>(this)), kRmiPosted);
        post.Flush();
        m_entered.get_future().wait();
    }
    ~HeldWindowThread() { m_release.set_value(); }

private:
    static void Hold(std::uintptr_t self, MmapiIInputStream&, MmapiIOutputStream&)
    {
        auto* held = reinterpret_cast<HeldWindowThread*>(self);
        std::future<void> release = held->m_release.get_future();
        held->m_entered.set_value();
        release.wait();
    }
    std::promise<void> m_entered;
    std::promise<void> m_release;
};

class WmpPlayerTest : public PlayerFixture {
protected:
    WmpPlayer* Loaded(int32_t type, const std::string& path)
    {
        m_media.push_back(Bytes(path));
        auto* player = MediaPlayerList::GetInst()->AddPlayer<WmpPlayer>(type);
        std::lock_guard guard(player->m_lock);
        const auto& bytes = m_media.back();
        EXPECT_EQ(player->SetMediaData(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
        EXPECT_EQ(player->Realize(), 0) << path;
        EXPECT_EQ(player->LoadPlayer(), 0);
        return player;
    }
    // The control's own volume, asked on its thread.
    LONG ControlVolume(WmpPlayer* player)
    {
        struct Ask {
            static void Run(std::uintptr_t target, MmapiIInputStream&, MmapiIOutputStream& out)
            {
                auto* p = reinterpret_cast<WmpPlayer*>(target);
                std::shared_ptr<IWMPSettings> settings;
                LONG volume = -1;
                if (SUCCEEDED(p->Control()->get_settings(&settings)))
                    settings->get_volume(&volume);
                MmapiDataOutputStream(out).WriteU32(static_cast<uint32_t>(volume));
            }
        };
        ExternalFuncFunner call(VuskAppWnd::Instance(),
            RmiCallable::Free(&Ask::Run, reinterpret_cast<std::uintptr_t>(player)), kRmiSent);
        return call.ReadInt32();
    }
};

TEST_F(WmpPlayerTest, PostedStartPlaysToTheEndOnceOpenAndReportsItsDurationOncePerLoad)
{
    struct Case {
        const char* name;
        int32_t type;
    };
    for (const Case& c : { Case { "a.mp3", 267 }, Case { "b.lame", 269 }, Case { "a.wma", 273 } }) {
        SCOPED_TRACE(c.name);
        std::string path = Tone(c.name, 0.6);
        double expected = ProbeSeconds(path);
        WmpPlayer* player = Loaded(c.type, path);
        int32_t id = player->m_playerId;
        ASSERT_TRUE(WaitUntil([&] { return Count(id, QmMediaEvent::kDurationUpdate) == 1; }));
        EXPECT_NEAR(EventsOf(id).front().time / 1e6, expected, 0.03);
        std::unique_lock guard(player->m_lock);
        EXPECT_NEAR(player->GetPlayerDuration() / 1e6, expected, 0.03);
        // Audio: the control's window is hidden and shows no user interface.
        EXPECT_FALSE(IsWindowVisible(player->HostWindow()));
        {
            // With the window thread held, the start has only been posted.
            HeldWindowThread held;
            EXPECT_EQ(player->StartPlayer(true, 1, false), 1);
            EXPECT_EQ(player->m_state, kPlayerPrefetched);
        }
        auto started = Clock::now();
        guard.unlock();
        ASSERT_TRUE(WaitUntil([&] { return Count(id, QmMediaEvent::kEndOfMedia) == 1; }));
        auto events = EventsOf(id);
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[1].event, QmMediaEvent::kJobDone);
        EXPECT_EQ(events[2].type, c.type);
        EXPECT_GE(std::chrono::duration<double>(events[2].at - started).count(), expected - 0.06);
        EXPECT_EQ(Count(id, QmMediaEvent::kDurationUpdate), 1);
    }
}

TEST_F(WmpPlayerTest, TheKeptVolumeIsAppliedAtCreationAndLevelsScaleToTheControls)
{
    auto* player = MediaPlayerList::GetInst()->AddPlayer<WmpPlayer>(267);
    player->m_level = 63;
    m_media.push_back(Bytes(Tone("a.mp3", 0.2)));
    std::lock_guard guard(player->m_lock);
    ASSERT_EQ(
        player->SetMediaData(m_media.back().data(), static_cast<int32_t>(m_media.back().size())),
        0);
    ASSERT_EQ(player->Realize(), 0);
    EXPECT_EQ(ControlVolume(player), 49);
    for (auto [level, volume] : { std::pair { 127, 100 }, { 63, 49 }, { 1, 0 } }) {
        EXPECT_EQ(player->ImplSetPlayerVolume(level), 0);
        EXPECT_EQ(ControlVolume(player), volume) << level;
    }
}

TEST_F(WmpPlayerTest, ControlCallsAreCarriedToTheControlsThreadSeekAndLoopsReportTheirJobs)
{
    WmpPlayer* player = Loaded(267, Tone("a.mp3", 0.5));
    int32_t id = player->m_playerId;
    // The control answers only its own thread; the player's calls still work from this one.
    std::shared_ptr<IWMPControls> controls;
    EXPECT_EQ(player->Control()->get_controls(&controls), RPC_E_WRONG_THREAD);
    std::unique_lock guard(player->m_lock);
    EXPECT_EQ(player->StopPlayer(), 0); // not started: nothing
    EXPECT_EQ(player->ImplSetPlayerPosition(300000), 1);
    guard.unlock();
    ASSERT_TRUE(WaitUntil([&] { return Count(id, QmMediaEvent::kJobDone) == 1; }));
    for (const auto& e : EventsOf(id)) {
        if (e.event == QmMediaEvent::kJobDone) {
            EXPECT_EQ(e.time, 300000);
        }
    }
    guard.lock();
    EXPECT_NEAR(player->GetPlayerPosition(), 300000, 30000);
    ASSERT_EQ(player->StartPlayer(true, 2, false), 1);
    guard.unlock();
    ASSERT_TRUE(WaitUntil([&] { return Count(id, QmMediaEvent::kEndOfMedia) == 1; }));
    EXPECT_EQ(Count(id, QmMediaEvent::kRepeat), 1);
    guard.lock();
    EXPECT_EQ(player->m_state, kPlayerPrefetched);
    // Back to the start first: a restart at the end runs out at once, and its end would
    // overtake the pause.
    const int jobs = Count(id, QmMediaEvent::kJobDone);
    EXPECT_EQ(player->ImplSetPlayerPosition(0), 1);
    guard.unlock();
    ASSERT_TRUE(WaitUntil([&] { return Count(id, QmMediaEvent::kJobDone) == jobs + 1; }));
    guard.lock();
    ASSERT_EQ(player->RestartPlayer(), 0);
    EXPECT_EQ(player->PausePlayer(), 0);
    // Half a second of sound is left; a machine that stalls longer sees the end come first.
    if (Count(id, QmMediaEvent::kEndOfMedia) == 1) {
        EXPECT_EQ(player->m_state, kPlayerPaused);
    }

    // The control's window stays where creation put it.
    MediaRect before = player->GetVideoWindowRect();
    player->SetVideoWindowRect({ 1, 2, 30, 40 });
    MediaRect after = player->GetVideoWindowRect();
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.right, after.right);
    int32_t width = -1, height = -1;
    player->GetMediaSize(width, height);
    EXPECT_EQ(width + height, 0);

    EXPECT_EQ(player->UnloadPlayer(), 0);
    EXPECT_FALSE(player->HasNativeResource());
    EXPECT_EQ(player->GetPlayerDuration(), -1);
    EXPECT_EQ(player->m_state, kPlayerMediaSet);
}

} // namespace
