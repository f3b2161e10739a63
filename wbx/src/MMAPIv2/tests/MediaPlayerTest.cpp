// The file-based porting functions through a recording player class: the lookup rule, the
// prefetch limit from the registry, loops and their events, setTime's clamping and the ids.
#include "wbx/src/MMAPIv2/MediaPorting.h"

#include "wbx/src/MMAPIv2/MediaFileParser.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::testsupport::TestDeviceRoot;

namespace {

// The log hook is a lambda without captures, so it reaches the captured lines through this
// function and not through the fixture.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// Each entry holds five numbers: player id, type code, event code, then the high and low halves of
// a media time.
std::vector<std::vector<int32_t>>& Events()
{
    static std::vector<std::vector<int32_t>> events;
    return events;
}

// Plays nothing: records each call, keeps the state rules, and ends its media on request.
class RecordingPlayer : public BasicMediaPlayer, public BasicVolumeControl {
public:
    using BasicMediaPlayer::BasicMediaPlayer;

    int GetMediaKind() override { return kMediaKindAudio; }
    // A size of 7 by 7 would be noticed if it got through; the test below expects 0 for audio,
    // which therefore has to come from the porting layer.
    void GetMediaSize(int32_t& width, int32_t& height) override { width = height = 7; }
    int32_t Realize() override { return Note("Realize"); }
    bool HasNativeResource() override { return true; }
    int32_t LoadNativeResource() override { return Note("LoadNativeResource"); }
    int32_t LoadPlayer() override
    {
        // The fake moves m_state itself in each transition, since the tests read it back through
        // getState.
        m_state = kPlayerPrefetched;
        return Note("LoadPlayer");
    }
    int32_t UnloadPlayer() override
    {
        m_state = kPlayerMediaSet;
        return Note("UnloadPlayer");
    }
    int32_t StartPlayer(bool setLoop, int32_t loopCount, bool loopForever) override
    {
        // When setLoop is false the stored count is left alone, so such a start does not reset the
        // repeats still to come.
        if (setLoop) {
            m_loopCount = loopCount;
            m_loopForever = loopForever;
        }
        m_state = kPlayerStarted;
        return Note("StartPlayer");
    }
    int32_t StopPlayer() override
    {
        m_state = kPlayerPrefetched;
        return Note("StopPlayer");
    }
    int32_t PausePlayer() override
    {
        // Throws before the state changes, so a refused pause leaves the player as it was.
        if (failPause)
            throw MmapiCppException(std::string("pause refused"));
        m_state = kPlayerPaused;
        return Note("PausePlayer");
    }
    int32_t RestartPlayer() override
    {
        m_state = kPlayerStarted;
        return Note("RestartPlayer");
    }
    int64_t GetPlayerDuration() override { return duration; }
    int64_t GetPlayerPosition() override { return position; }
    int32_t ImplSetPlayerPosition(int64_t time) override
    {
        // Stores the time exactly as received, so the tests see whatever clamping was done before
        // this call.
        position = time;
        return Note("ImplSetPlayerPosition " + std::to_string(time));
    }
    // Levels above 127 are refused, which is how the tests provoke a failed volume change with
    // 200.
    int32_t ImplSetPlayerVolume(int32_t level) override { return level > 127 ? -1 : 0; }

    int32_t Note(const std::string& call)
    {
        calls.push_back(call);
        return 0;
    }

    std::vector<std::string> calls;
    // Times are in microseconds: the log text below renders 1500000 as 1.5 seconds, so this is
    // five seconds.
    int64_t duration = 5000000;
    int64_t position = 0;
    bool failPause = false;
};

BasicMediaPlayer* NewRecording(int32_t type, int32_t id) { return new RecordingPlayer(type, id); }
// dynamic_cast gives null for a player of another class and for a null pointer, so both answer
// false.
bool IsRecording(const BasicMediaPlayer* p) { return dynamic_cast<const RecordingPlayer*>(p); }

// Joins the factory, the class test and the Wmp prefetch limit. It must be constexpr because the
// tests pass it as a template argument.
constexpr MediaPlayerClass kRecordingWmp
    = { "RecordingPlayer", NewRecording, IsRecording, MediaPrefetchLimit_Wmp };

// The player list, the log output and the event poster are process-wide, so they are set up before
// each test and taken down after it. Without the list reset, ids would carry on from the previous
// test and the checks for id 1 would fail.
class MediaPlayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaPlayerList::GetInst()->ResetForTests();
        Log().clear();
        Events().clear();
        MmapiSetLogOutput([](const char16_t* piece) {
            // Narrows each UTF-16 unit to one char, which is enough for the plain ASCII messages
            // compared here.
            Log().emplace_back(piece, piece + std::char_traits<char16_t>::length(piece));
        });
        MediaPlayer_SetEventPoster([](const int32_t* e) {
            // Copies the five numbers at once instead of keeping the pointer. The 0 returned below
            // tells the player that the event was posted.
            Events().push_back(std::vector<int32_t>(e, e + 5));
            return 0;
        });
    }
    void TearDown() override
    {
        // The hooks are detached first, so nothing said or posted during the reset reaches the
        // captured lists.
        MmapiSetLogOutput(nullptr);
        MediaPlayer_SetEventPoster(nullptr);
        MediaPlayerList::GetInst()->ResetForTests();
    }

    int32_t Create() { return QmMediaControl::create<kRecordingWmp, 267>(); }
    // Dereferences the lookup unchecked: pass only the id of a live player made by Create. The
    // reference is good until that player is destroyed or the list is reset.
    RecordingPlayer& Player(int32_t id)
    {
        return *dynamic_cast<RecordingPlayer*>(MediaPlayerList::GetInst()->GetPlayer(id));
    }
    // Looks inside one captured piece at a time, so a text split over two pieces would not be
    // found.
    bool Logged(const std::string& text)
    {
        for (const std::string& line : Log())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    TestDeviceRoot m_root;
};

TEST_F(MediaPlayers, EveryEntryGivenAnUnknownIdFailsAndLogs)
{
    int32_t high = 0, low = 0, w = 0, h = 0, frame = 0;
    const uint8_t data[] = { 1 };
    // The calls run while the array is being initialised, in row order and before the loop
    // compares anything. The last three rows differ: destroy gives 0 for an unknown id just as for
    // a live one, and 0 from checkOpen means that it has no handle to give.
    struct Case {
        const char* name;
        int32_t result;
        int32_t failure;
    } cases[] = {
        { "check", QmMediaControl::check(99 + kMediaOpenHandleBase), -1 },
        { "getMediaSize", QmMediaControl::getMediaSize(99 + kMediaOpenHandleBase, &w, &h), -1 },
        { "set", QmMediaControl::set(99, data, 1), -1 },
        { "load", QmMediaControl::load<kRecordingWmp>(99), -1 },
        { "start", QmMediaControl::start(99, 1), -1 },
        { "stop", QmMediaControl::stop(99), -1 },
        { "pause", QmMediaControl::pause(99), -1 },
        { "restart", QmMediaControl::restart(99), -1 },
        { "unload", QmMediaControl::unload(99), -1 },
        { "getState", QmMediaControl::getState(99), -1 },
        { "getDuration", QmMediaControl::getDuration(99, &high, &low), -1 },
        { "setTime", QmMediaControl::setTime(99, 0, 5), -1 },
        { "getTime", QmMediaControl::getTime(99, &high, &low), -1 },
        { "getIncludedContents", QmMediaControl::getIncludedContents(99), -1 },
        { "suspendVM", QmMediaControl::suspendVM(99), -1 },
        { "resumeVM", QmMediaControl::resumeVM(99), -1 },
        { "setVolume", QmMediaVolumeControl::setVolume(99, 5), -1 },
        { "getVolume", QmMediaVolumeControl::getVolume(99), -1 },
        { "setBounds", QmMediaVideoControl::setBounds(99, 0, 0, 1, 1), -1 },
        { "getCurFrame", QmMediaFrameControl::getCurFrame(99), -1 },
        { "convTimeToFrame", QmMediaFrameControl::convTimeToFrame(99, 0, 0, &frame), -1 },
        { "setStream", QmMediaStreamControl::setStream(99, 0, 3), -1 },
        { "destroy", QmMediaControl::destroy(99), 0 },
        { "checkOpen", QmMediaControl::checkOpen<kRecordingWmp>(data, 1), 0 },
        { "stream checkOpen", QmMediaStreamControl::checkOpen<kRecordingWmp>(0, 3), 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.failure) << c.name;
    // A failed time query writes -1 into both halves, which join to a 64-bit -1, the value for an
    // unknown time.
    EXPECT_EQ(high, -1);
    EXPECT_EQ(low, -1);
    EXPECT_TRUE(Logged("[QmMediaControl::stop]GetPlayer(playerId=99) failed"));
    EXPECT_TRUE(Logged("Failed to find playerId=99"));
    EXPECT_TRUE(Logged("[QmMediaControl::restart]MediaPlayerList::GetInst()->GetPlayer() failed"));
    EXPECT_TRUE(Logged("playerId=99 doesn't exist in m_playerList."));
    EXPECT_TRUE(Logged("MediaPlayerList::GetLastPlayerAs() failed"));

    // A player's exception is caught, logged under the entry and becomes -1.
    int32_t id = Create();
    // The id is valid this time, so the -1 comes from the exception and not from the lookup.
    Player(id).failPause = true;
    EXPECT_EQ(QmMediaControl::pause(id), -1);
    EXPECT_TRUE(Logged("pause refused"));
}

TEST_F(MediaPlayers, IdsStartAt1AndAnOpenHandleNamesTheSamePlayer)
{
    int32_t id = Create();
    EXPECT_EQ(id, 1);
    const uint8_t data[] = { 0xFF, 0xFB, 0, 0 };
    // No id is passed: checkOpen takes the last player of its class, gives it the data and returns
    // a handle that is the id plus kMediaOpenHandleBase.
    int32_t handle = QmMediaControl::checkOpen<kRecordingWmp>(data, 4);
    EXPECT_EQ(handle, id + kMediaOpenHandleBase);
    EXPECT_EQ(QmMediaControl::getState(id), kPlayerMediaSet);
    EXPECT_EQ(QmMediaControl::check(handle), 0);
    int32_t w = -1, h = -1;
    EXPECT_EQ(QmMediaControl::getMediaSize(handle, &w, &h), 0);
    EXPECT_EQ(w, 0) << "audio has no size";
    int32_t high = 0, low = 0;
    EXPECT_EQ(QmMediaControl::getDuration(handle, &high, &low), 0);
    // The low half is made unsigned before it is joined; a low half with its top bit set would
    // otherwise be sign-extended over the high half.
    EXPECT_EQ((int64_t(high) << 32) | uint32_t(low), 5000000);
    EXPECT_EQ(QmMediaControl::getIncludedContents(id), kMediaKindAudio);
    EXPECT_EQ(QmMediaVolumeControl::getVolume(id), 63);
    EXPECT_EQ(QmMediaVolumeControl::setVolume(id, 200), -1);
    EXPECT_EQ(QmMediaVolumeControl::getVolume(id), 63) << "a failed level is not kept";
    EXPECT_EQ(QmMediaVolumeControl::setVolume(id, 100), 0);
    EXPECT_EQ(QmMediaVolumeControl::getVolume(id), 100);
    // The id is live but RecordingPlayer derives only from the volume control, so a video call
    // must fail on the missing interface.
    EXPECT_EQ(QmMediaVideoControl::getScalingMode(id), -1) << "no video control";

    // Setting null data of length 0 takes the media away and returns the player to kPlayerNoMedia.
    EXPECT_EQ(QmMediaControl::set(id, nullptr, 0), 0);
    EXPECT_EQ(QmMediaControl::getState(id), kPlayerNoMedia);
    EXPECT_EQ(QmMediaControl::destroy(id), 0);
    EXPECT_EQ(Create(), 2) << "ids are never reused";
    // With player 1 destroyed, the last player of the class is number 2, and the handle follows
    // it.
    EXPECT_EQ(QmMediaControl::checkOpen<kRecordingWmp>(data, 4), 2 + kMediaOpenHandleBase);
}

TEST_F(MediaPlayers, TheWmpLimitFromTheRegistryRefusesTheThirdLoad)
{
    const uint8_t data[] = { 0xFF, 0xFB };
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(Create());
        QmMediaControl::set(ids.back(), data, 2);
    }
    EXPECT_EQ(QmMediaControl::load<kRecordingWmp>(ids[0]), 0);
    EXPECT_EQ(QmMediaControl::load<kRecordingWmp>(ids[1]), 0);
    // Starts one of the two loaded players to show that a started player still counts towards the
    // limit: one is prefetched, one is started, and the refusal reports 2.
    EXPECT_EQ(QmMediaControl::start(ids[1], 1), 0);
    EXPECT_EQ(QmMediaControl::load<kRecordingWmp>(ids[2]), -1);
    EXPECT_TRUE(Logged("prefetchedPlayers(2) exceeding prefetchedPlayersLimit(2)"));
    // A refused load leaves the player where it was, so it can be tried again later.
    EXPECT_EQ(QmMediaControl::getState(ids[2]), kPlayerMediaSet);

    // The value is read at every load.
    HKEY key = nullptr;
    // Opens the key if it exists and creates it otherwise, so the test does not depend on what the
    // registry already holds.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Mivrel", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const DWORD three = 3;
    RegSetValueExW(key, u"WMP_Max_NumberOfPrefetchedPlayers", 0, REG_DWORD,
        reinterpret_cast<const BYTE*>(&three), sizeof three);
    RegCloseKey(key);
    // Nothing was unloaded in between; only the limit went from 2 to 3, so the same two loaded
    // players now leave room for one more.
    EXPECT_EQ(QmMediaControl::load<kRecordingWmp>(ids[2]), 0);
}

// The count is the total number of plays. With 3, the first two ends give a repeat and the third
// gives the end event. A negative count behaves like 1, and 0 repeats for as long as ends are
// reported.
TEST_F(MediaPlayers, LoopCountsDecideTheRepeatsBeforeTheEnd)
{
    struct Case {
        int32_t loopCount;
        int ends; // end-of-media reports the player receives
        std::vector<int32_t> events;
    } cases[] = {
        { 3, 3, { QmMediaEvent::kRepeat, QmMediaEvent::kRepeat, QmMediaEvent::kEndOfMedia } },
        { 1, 1, { QmMediaEvent::kEndOfMedia } },
        { -4, 1, { QmMediaEvent::kEndOfMedia } },
        { 0, 5, std::vector<int32_t>(5, QmMediaEvent::kRepeat) },
    };
    for (const Case& c : cases) {
        // Drops the previous row's events, since the codes collected below must belong to this
        // player alone.
        Events().clear();
        int32_t id = Create();
        RecordingPlayer& p = Player(id);
        ASSERT_EQ(QmMediaControl::start(id, c.loopCount), 0);
        for (int i = 0; i < c.ends; ++i) {
            // A repeat must report time 0 and a real end must report the current position, so a
            // position other than zero tells the two apart.
            p.position = 4000000;
            p.OnEndOfMedia();
        }
        std::vector<int32_t> codes;
        for (const auto& e : Events()) {
            EXPECT_EQ(e[0], id);
            EXPECT_EQ(e[1], 267);
            codes.push_back(e[2]);
        }
        EXPECT_EQ(codes, c.events) << "loop count " << c.loopCount;
        const std::vector<int32_t>& last = Events().back();
        if (last[2] == QmMediaEvent::kEndOfMedia) {
            EXPECT_EQ((int64_t(last[3]) << 32) | uint32_t(last[4]), 4000000);
            EXPECT_EQ(p.m_state, kPlayerPrefetched);
        } else {
            EXPECT_EQ(last[3], 0);
            EXPECT_EQ(last[4], 0);
            EXPECT_EQ(p.m_state, kPlayerStarted);
        }
    }
    // A lost event is logged with its media time.
    MediaPlayer_SetEventPoster([](const int32_t*) { return -1; });
    int32_t id = Create();
    Player(id).position = 1500000;
    Player(id).OnEndOfMedia();
    EXPECT_TRUE(Logged(
        "AmMediaPostEvent(eventType=QMMEDIA_EVENT_END_OF_MEDIA, curPos=1.5 seconds) failed"));
    // Two special times are written as names and not as a number of seconds.
    EXPECT_EQ(MediaTimeText(-1), "UnknownDuration");
    EXPECT_EQ(MediaTimeText(kMediaDefaultStopTime), "DefaultStopTime");
    EXPECT_STREQ(QmMediaEvent::ToString(5), "(unknown QMMEDIA_EVENT_xxx)");
}

TEST_F(MediaPlayers, SetTimeClampsToAKnownDurationOnly)
{
    int32_t id = Create();
    RecordingPlayer& p = Player(id);
    // The 9000000000 row needs both halves: it is 2 * 4294967296 + 410065408, so high is 2 and low
    // is 410065408. Joined, it lies past the 5000000 duration and is cut back to it.
    struct Case {
        int64_t duration;
        int64_t time;
        int64_t moved;
    } cases[] = {
        { 5000000, -7, 0 },
        { 5000000, 2000000, 2000000 },
        { 5000000, 9000000000LL, 5000000 },
        { -1, 3000000, 3000000 }, // unknown duration: not moved to -1
        { -1, -3, 0 },
    };
    for (const Case& c : cases) {
        p.duration = c.duration;
        // Shifting the unsigned value yields the plain upper 32 bits: -7 goes out as high -1 and
        // low -7 and must be joined to -7 again before it is clamped to 0.
        EXPECT_EQ(QmMediaControl::setTime(id, static_cast<int32_t>(uint64_t(c.time) >> 32),
                      static_cast<int32_t>(c.time)),
            0);
        EXPECT_EQ(p.position, c.moved) << c.time << " with duration " << c.duration;
        int32_t high = 0, low = 0;
        QmMediaControl::getTime(id, &high, &low);
        EXPECT_EQ((int64_t(high) << 32) | uint32_t(low), c.moved);
    }
}

TEST_F(MediaPlayers, AVmSuspensionPausesOnlyAStartedPlayerAndResumesIt)
{
    int32_t started = Create();
    int32_t idle = Create();
    QmMediaControl::start(started, 1);
    EXPECT_EQ(QmMediaControl::suspendVM(started), 0);
    // Suspending a player that is not started succeeds and does nothing, so the caller need not
    // ask for the state first.
    EXPECT_EQ(QmMediaControl::suspendVM(idle), 0);
    EXPECT_EQ(QmMediaControl::getState(started), kPlayerPaused);
    EXPECT_EQ(QmMediaControl::getState(idle), kPlayerNoMedia);
    EXPECT_EQ(QmMediaControl::resumeVM(started), 0);
    EXPECT_EQ(QmMediaControl::resumeVM(idle), 0);
    EXPECT_EQ(QmMediaControl::getState(started), kPlayerStarted);
    // An empty call list shows that neither suspendVM nor resumeVM reached the idle player; the
    // unchanged state alone would not prove that.
    EXPECT_EQ(Player(idle).calls, std::vector<std::string> {});
}

TEST_F(MediaPlayers, CreateFailsOnceTheIdsAreSpent)
{
    // Uses up the ids 1 to kMediaPlayerIdMax without creating players, since the limit is on ids
    // handed out and not on players alive.
    for (int32_t i = 1; i <= kMediaPlayerIdMax; ++i)
        MediaPlayerList::GetInst()->AllocatePlayerID();
    // 0 is the failure value of create, which fits with ids starting at 1.
    EXPECT_EQ(Create(), 0);
    EXPECT_TRUE(Logged("m_maxPlayerId exceeds MEDIA_PLAYER_ID_MAX"));
    EXPECT_TRUE(Logged("MediaPlayerList::GetInst()->AddPlayer(267) failed"));
}

} // namespace
