// The graph-based player playing real media made at test time (sox, ffmpeg, lame, mido) through
// the platform's filter graph to a clocked null sink, against a real VM window thread: durations
// against ffprobe's, the end of the media after its real length, loops, pause and restart,
// seeking, volume, video size, and the notification and video-window paths.
#include "wbx/src/MMAPIv2/DShowPlayer.h"
#include "wbx/src/MMAPIv2/MediaRmi.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"
#include "wbx/src/MMAPIv2/tests/MediaTestWindow.h"

#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using platform::testsupport::RunCommand;
using platform::testsupport::ScopedEnvironment;
using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;
using Clock = std::chrono::steady_clock;

namespace {

using namespace mediatest;

// Loaded takes a player as far as prefetched and Position reads its place in the media. The tests
// hold a player's m_lock around direct calls on it, and mostly let go of it before waiting for
// events.
class DShowPlayerTest : public PlayerFixture {
protected:
    // Removes the setter the video test installs, so it does not stay in place for later tests.
    ~DShowPlayerTest() override { DShowPlayer_SetSuspendAllowedSetter(nullptr); }

    // A player of the type holding the file's bytes, realized and prefetched.
    DShowPlayer* Loaded(int32_t type, const std::string& path)
    {
        // The bytes stay in m_media after this call returns.
        m_media.push_back(Bytes(path));
        auto* player = MediaPlayerList::GetInst()->AddPlayer<DShowPlayer>(type);
        std::lock_guard guard(player->m_lock);
        const auto& bytes = m_media.back();
        EXPECT_EQ(player->SetMediaData(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
        // ASSERT macros need a function returning void, so failures here are only recorded and the
        // player is returned regardless.
        EXPECT_EQ(player->Realize(), 0) << path;
        EXPECT_EQ(player->LoadPlayer(), 0);
        return player;
    }

    int64_t Position(DShowPlayer* player)
    {
        std::lock_guard guard(player->m_lock);
        return player->GetPlayerPosition();
    }
};

TEST_F(DShowPlayerTest, EachFormatHasItsProbedDurationAndEndsAfterItsRealLength)
{
    struct Case {
        const char* name;
        int32_t type;
        // For example, an AMR frame lasts 20 ms, so 0.021 allows for one frame.
        double tolerance; // seconds: the encoders' frame sizes
    };
    const Case cases[] = {
        { "a.wav", 262, 0.002 },
        { "a.amr-nb", 265, 0.021 },
        { "a.aac", 266, 0.030 },
        { "a.3gp", 275, 0.030 },
        { "a.mid", 258, 0.030 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = Tone(c.name, 0.6);
        // The MIDI file is held to the 0.6 s asked for; the others are compared with what ffprobe
        // reports, since encoding can change the length.
        double expected = std::string(c.name) == "a.mid" ? 0.6 : ProbeSeconds(path);
        DShowPlayer* player = Loaded(c.type, path);
        ASSERT_TRUE(player->HasNativeResource());
        Clock::time_point started;
        {
            std::lock_guard guard(player->m_lock);
            EXPECT_NEAR(player->GetPlayerDuration() / 1e6, expected, c.tolerance);
            // Taken before the start, so the measured time includes all of the playing.
            started = Clock::now();
            ASSERT_EQ(player->StartPlayer(true, 1, false), 0);
            EXPECT_EQ(player->m_state, kPlayerStarted);
        }
        ASSERT_TRUE(
            WaitUntil([&] { return Count(player->m_playerId, QmMediaEvent::kEndOfMedia); }));
        auto end = EventsOf(player->m_playerId).back();
        double took = std::chrono::duration<double>(end.at - started).count();
        // Only a lower bound: a busy machine may deliver the end late, but an end well before the
        // media's length means it was not played in real time.
        EXPECT_GE(took, expected - 0.05);
        EXPECT_NEAR(end.time / 1e6, expected, 0.05);
        EXPECT_EQ(end.type, c.type);
        // Reaching the end drops the player back to prefetched rather than leaving it started.
        EXPECT_EQ(player->m_state, kPlayerPrefetched);
    }
}

// What the handset would have played, recorded by a sink chain in place of the audio output:
// sox finds the tone's frequency in it.
TEST_F(DShowPlayerTest, ThePlayedSoundIsTheTone)
{
    const std::string recording = Made("heard.wav");
    const std::string chain
        = "audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink location=" + recording;
    // Set only around Loaded, so the chain has to be picked up while the graph is being built.
    // Unsetting it keeps later players from writing to the same file.
    setenv("MIVREL_MEDIA_AUDIO", chain.c_str(), 1);
    DShowPlayer* player = Loaded(262, Tone("a.wav", 1.0));
    unsetenv("MIVREL_MEDIA_AUDIO");
    {
        std::lock_guard guard(player->m_lock);
        ASSERT_EQ(player->StartPlayer(true, 1, false), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return Count(player->m_playerId, QmMediaEvent::kEndOfMedia); }));
    {
        // The graph's end closes the file with its header.
        std::lock_guard guard(player->m_lock);
        EXPECT_EQ(player->UnloadPlayer(), 0);
    }
    const auto stat
        = platform::testsupport::RunCommandWithErrors({ "sox", recording, "-n", "stat", "-freq" });
    // Both streams are joined, so it does not matter which one sox prints its statistics on.
    const std::string text = stat.output + stat.errors;
    const size_t at = text.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << text;
    // The label is 18 characters long; atof skips whatever padding is left after the 19th.
    EXPECT_NEAR(std::atof(text.c_str() + at + 19), 440, 10) << text;
    const size_t length = text.find("Length (seconds):");
    ASSERT_NE(length, std::string::npos);
    EXPECT_NEAR(std::atof(text.c_str() + length + 17), 1.0, 0.05) << text;
}

TEST_F(DShowPlayerTest, LoopCountsRepeatThenEnd)
{
    std::string path = Tone("a.wav", 0.3);
    for (int loops : { 2, 3 }) {
        SCOPED_TRACE(loops);
        DShowPlayer* player = Loaded(262, path);
        auto started = Clock::now();
        {
            std::lock_guard guard(player->m_lock);
            ASSERT_EQ(player->StartPlayer(true, loops, false), 0);
        }
        ASSERT_TRUE(
            WaitUntil([&] { return Count(player->m_playerId, QmMediaEvent::kEndOfMedia); }));
        auto events = EventsOf(player->m_playerId);
        // The last pass ends the media instead of repeating it: 3 loops give 2 repeats and then
        // the end.
        EXPECT_EQ(Count(player->m_playerId, QmMediaEvent::kRepeat), loops - 1);
        EXPECT_EQ(events.back().event, QmMediaEvent::kEndOfMedia);
        // Three loops of 0.3 s must take at least 0.85 s, which shows that each pass was really
        // played.
        EXPECT_GE(
            std::chrono::duration<double>(events.back().at - started).count(), 0.3 * loops - 0.05);
    }
}

TEST_F(DShowPlayerTest, PauseKeepsThePositionRestartGoesOnAndSetTimeMovesIt)
{
    DShowPlayer* player = Loaded(262, Tone("a.wav", 2.0));
    {
        std::lock_guard guard(player->m_lock);
        ASSERT_EQ(player->StartPlayer(true, 1, false), 0);
    }
    // Plays about 0.3 s; the lower bound of 0.2 s below leaves room for a slow start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int64_t paused;
    {
        std::lock_guard guard(player->m_lock);
        ASSERT_EQ(player->PausePlayer(), 0);
        EXPECT_EQ(player->m_state, kPlayerPaused);
        paused = player->GetPlayerPosition();
    }
    EXPECT_GT(paused, 200000);
    EXPECT_LT(paused, 2000000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // After another 200 ms a player that was still running would be far outside this 2 ms margin.
    EXPECT_NEAR(Position(player), paused, 2000);
    // A unique_lock, because it is released for the wait below and taken again afterwards.
    std::unique_lock guard(player->m_lock);
    ASSERT_EQ(player->ImplSetPlayerPosition(1800000), 0);
    EXPECT_NEAR(player->GetPlayerPosition(), 1800000, 2000);
    auto restarted = Clock::now();
    ASSERT_EQ(player->RestartPlayer(), 0);
    EXPECT_EQ(player->m_state, kPlayerStarted);
    guard.unlock();
    ASSERT_TRUE(WaitUntil([&] { return Count(player->m_playerId, QmMediaEvent::kEndOfMedia); }));
    auto end = EventsOf(player->m_playerId).back();
    double took = std::chrono::duration<double>(end.at - restarted).count();
    // From the new position on: the remaining 0.2 s, to the end of the 2 s.
    EXPECT_GE(took, 0.15);
    EXPECT_NEAR(end.time / 1e6, 2.0, 0.05);
    guard.lock();
    // Stopping a player that is not started touches nothing.
    EXPECT_EQ(player->StopPlayer(), 0);
    EXPECT_EQ(player->m_state, kPlayerPrefetched);
}

TEST_F(DShowPlayerTest, VolumeLevelsBecomeHundredthsOfADecibelOnTheGraph)
{
    DShowPlayer* player = Loaded(262, Tone("a.wav", 0.2));
    std::lock_guard guard(player->m_lock);
    auto audio = MediaQuery<IBasicAudio>(player->Graph());
    ASSERT_TRUE(audio);
    // The expected values follow 4000 x log10(level / 127), cut toward zero: level 63 gives
    // -1217.85 and so -1217. Level 0 has no logarithm and takes the lowest volume, -10000.
    for (auto [level, volume] :
        { std::pair { 0, -10000 }, { 1, -8415 }, { 63, -1217 }, { 127, 0 } }) {
        EXPECT_EQ(DShowVolumeOfLevel(level), volume);
        EXPECT_EQ(player->ImplSetPlayerVolume(level), 0);
        // Starts outside the valid range of -10000 to 0, so a get_Volume that writes nothing is
        // noticed.
        LONG set = 1;
        audio->get_Volume(&set);
        EXPECT_EQ(set, volume) << level;
    }
}

TEST_F(DShowPlayerTest, VideoHasItsProbedSizeAndItsWindowMovesWithSuspensionAllowedAgain)
{
    // Static because the setter lambda below captures nothing; calls is cleared in case the test
    // runs more than once in a process.
    static std::vector<int32_t> calls;
    static int32_t allowed = 1;
    calls.clear();
    DShowPlayer_SetSuspendAllowedSetter([](int32_t value) {
        calls.push_back(value);
        // Returns the previous value, which lets the caller put it back afterwards.
        return std::exchange(allowed, value);
    });
    std::string path = Tone("a.3gp", 0.4);
    // This output format prints just the width, a comma, the height and a newline, the same text
    // the check below builds.
    auto probed = RunCommand({ "ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
        "stream=width,height", "-of", "csv=p=0", path });
    DShowPlayer* player = Loaded(275, path);
    DShowPlayer* audio = Loaded(262, Tone("a.wav", 0.2));
    std::lock_guard guard(player->m_lock);
    int32_t width = 0, height = 0;
    player->GetMediaSize(width, height);
    EXPECT_EQ(std::to_string(width) + "," + std::to_string(height) + "\n", probed.output);
    // Reuses the variables holding the video's size, so a sound-only file must overwrite both with
    // 0.
    audio->GetMediaSize(width, height);
    EXPECT_EQ(width + height, 0);

    // The window's own place posts nothing; a new one is placed on the window thread.
    MediaRect own = player->GetVideoWindowRect();
    EXPECT_EQ(own.right - own.left, 176);
    player->SetVideoWindowRect(own);
    // Left, top, right and bottom edges, not a size: the window becomes 88 wide and 72 high.
    MediaRect wanted { 10, 20, 98, 92 };
    player->SetVideoWindowRect(wanted);
    // The move happens on another thread, so its result is polled for.
    ASSERT_TRUE(WaitUntil([&] { return player->GetVideoWindowRect().left == 10; }));
    MediaRect placed = player->GetVideoWindowRect();
    EXPECT_EQ(placed.top, 20);
    EXPECT_EQ(placed.right, 98);
    EXPECT_EQ(placed.bottom, 92);
    // Exactly one pair: suspension is forbidden, then allowed again for the single real move. Had
    // setting the window's own place also moved it, there would be four calls.
    EXPECT_EQ(calls, (std::vector<int32_t> { 0, 1 }));
    EXPECT_EQ(allowed, 1);
}

TEST_F(DShowPlayerTest, ANotificationOutlivingItsPlayerFindsNoneAndAMissingGraphNothing)
{
    DShowPlayer* player = Loaded(262, Tone("a.wav", 0.2));
    // Copied now, because the player is gone by the time its id is needed.
    int32_t id = player->m_playerId;
    {
        std::lock_guard guard(player->m_lock);
        ASSERT_EQ(player->StartPlayer(true, 1, false), 0);
    }
    // Deleted while its end is still to come: the queued notification names a player that
    // is gone.
    MediaPlayerList::GetInst()->DeletePlayer(id);
    // Registering the same name gives the same message number throughout the system, so this is
    // the number the player's notifications use.
    UINT message = RegisterWindowMessageW(kDShowEventMessageName);
    // SendMessageW returns only once the window has handled the message, so the log can be checked
    // straight away.
    EXPECT_EQ(SendMessageW(m_window.Hwnd(), message, 0, id), 0);
    EXPECT_TRUE(Logged("no player of id"));
    EXPECT_EQ(Count(id, QmMediaEvent::kEndOfMedia), 0);

    // No graph: duration unknown, position throws, unload only lowers the state.
    auto* bare = MediaPlayerList::GetInst()->AddPlayer<DShowPlayer>(262);
    std::lock_guard guard(bare->m_lock);
    EXPECT_EQ(bare->GetPlayerDuration(), -1);
    EXPECT_THROW(bare->GetPlayerPosition(), MmapiCppException);
    // Set by hand, so that there is a higher state for the unload to lower.
    bare->m_state = kPlayerPaused;
    EXPECT_EQ(bare->UnloadPlayer(), 0);
    EXPECT_EQ(bare->m_state, kPlayerMediaSet);
}

TEST_F(DShowPlayerTest, TheFirstMediaDataStaysAndUnplayableDataFailsToRealize)
{
    auto* player = MediaPlayerList::GetInst()->AddPlayer<DShowPlayer>(262);
    std::lock_guard guard(player->m_lock);
    const uint8_t junk[] = "not a wave file at all";
    std::vector<uint8_t> wave = Bytes(Tone("a.wav", 0.2));
    // The junk goes in first. The second call also returns 0 but must change nothing: the
    // temporary file's path stays the same, and Realize fails although valid wave data was
    // offered.
    ASSERT_EQ(player->SetMediaData(junk, sizeof junk), 0);
    std::u16string path = player->TempFilePath();
    EXPECT_EQ(player->SetMediaData(wave.data(), static_cast<int32_t>(wave.size())), 0);
    EXPECT_EQ(player->TempFilePath(), path);
    EXPECT_EQ(player->Realize(), -1);
    EXPECT_TRUE(Logged("m_pGB->RenderFile(\\Temp\\"));
    // Releasing must also forget the temporary file and take the player back to holding no media.
    player->ReleaseNativeResource();
    EXPECT_EQ(player->TempFilePath(), u"");
    EXPECT_EQ(player->m_state, kPlayerNoMedia);
}

} // namespace
