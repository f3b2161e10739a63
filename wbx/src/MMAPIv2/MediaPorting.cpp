/*
 * Implements the functions behind the media handler tables: each takes a player id or open handle,
 * finds the player in MediaPlayerList and forwards the call to it or to one of its optional
 * controls. Most go through WithPlayer, which takes the player's lock and turns a missing player
 * or an exception into a logged failure value. Opening needs an order: CreateOf makes a player,
 * then CheckOpenOf attaches data or a stream to the newest player and returns its handle, which
 * check and getMediaSize accept. Times are split into and joined from two 32-bit words at this
 * boundary.
 */
#include "wbx/src/MMAPIv2/MediaPorting.h"

#include "wbx/src/MMAPIv2/MediaTypeProps.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiRegKey.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

constexpr char16_t kSettingsKey[] = u"Software\\Mivrel";

void LogError(const char* function, const MmapiCppException& e)
{
    MmapiLogRecord(kMmapiLogError, function, __LINE__, __FILE__) << e;
}

void LogError(const char* function, const std::exception& e)
{
    MmapiLogRecord(kMmapiLogError, function, __LINE__, __FILE__) << e;
}

// A given text replaces the standard message, and the id is then not logged.
void LogMissing(const char* function, int32_t id, const char* text = nullptr)
{
    MmapiLogRecord record(kMmapiLogError, function, __LINE__, __FILE__);
    if (text)
        record << text;
    else
        record << "GetPlayer(playerId=" << id << ") failed";
}

// Runs `call` on the player under its lock when it exists and is a `Control`; every failure is
// logged under `function` and gives `failure`.
template <class Control = BasicMediaPlayer, bool Lock = true, class Call>
int32_t WithPlayer(const char* function, int32_t id, int32_t failure, Call&& call,
    const char* missingText = nullptr)
{
    // GetPlayer already logs an unknown id, so that case leaves two records: the list's and the
    // one under the calling function's name.
    BasicMediaPlayer* player = MediaPlayerList::GetInst()->GetPlayer(id);
    // The controls are separate base classes, so this casts sideways and succeeds only if the
    // concrete player also inherits Control. A null player casts to null, which lets one test
    // cover both a missing player and a missing control.
    Control* control = dynamic_cast<Control*>(player);
    if (!control) {
        LogMissing(function, id, missingText);
        return failure;
    }
    try {
        // With Lock false the call does not wait for another thread that is inside the player.
        if constexpr (Lock) {
            std::lock_guard guard(player->m_lock);
            // The call gets the same object twice, as its control and as the player, so a lambda
            // can use whichever interface it needs.
            return call(*control, *player);
        } else {
            return call(*control, *player);
        }
    } catch (const MmapiCppException& e) {
        LogError(function, e);
    } catch (const std::exception& e) {
        LogError(function, e);
    }
    return failure;
}

// The high word goes first, as in the handler tables: 5000000000 splits into 1 and 705032704.
// JoinTime is the inverse.
void SplitTime(int64_t time, int32_t* high, int32_t* low)
{
    *high = static_cast<int32_t>(static_cast<uint64_t>(time) >> 32);
    *low = static_cast<int32_t>(time);
}

int64_t JoinTime(int32_t high, int32_t low)
{
    // The low word must become unsigned before it is widened. Otherwise a low word with its top
    // bit set would extend its sign and overwrite the high word: 0 and -1 join to 4294967295, not
    // to -1.
    return static_cast<int64_t>(
        static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | static_cast<uint32_t>(low));
}

int32_t ReadLimit(const char16_t* name, DWORD fallback)
{
    return static_cast<int32_t>(
        MmapiReadDwordSetting(HKEY_CURRENT_USER, kSettingsKey, name, fallback));
}

} // namespace

// The limits apply per player class, as LoadOf counts only players of the class it is given. The
// numbers here are the fallbacks for the user's settings; the GIF limit is fixed.
int32_t MediaPrefetchLimit_DShow()
{
    return ReadLimit(u"DShow_Max_NumberOfPrefetchedPlayers", 256);
}
int32_t MediaPrefetchLimit_Wmp() { return ReadLimit(u"WMP_Max_NumberOfPrefetchedPlayers", 2); }
int32_t MediaPrefetchLimit_Gif() { return 5; }

// Returns the new player's id, or 0 on failure. Ids start at 1, so 0 cannot be mistaken for a
// player.
int32_t QmMediaControl::CreateOf(const MediaPlayerClass& playerClass, int32_t type)
{
    BasicMediaPlayer* player = nullptr;
    try {
        player = MediaPlayerList::GetInst()->AddPlayer(playerClass.make, type);
    } catch (const std::exception&) {
        player = nullptr; // the id space is spent; logged by the list
    }
    if (!player) {
        MmapiLogRecord(kMmapiLogError, "QmMediaControl::create", __LINE__, __FILE__)
            << "MediaPlayerList::GetInst()->AddPlayer(" << type << ") failed";
        return 0;
    }
    return player->m_playerId;
}

namespace {

// Finds the player by the last allocated id, not by class. If a player of another class has been
// created since, the class test fails and the result is null, so the open must directly follow its
// create.
BasicMediaPlayer* LastOf(const MediaPlayerClass& playerClass, const char* function)
{
    BasicMediaPlayer* last = MediaPlayerList::GetInst()->GetLastPlayer();
    if (!last || !playerClass.is(last)) {
        MmapiLogRecord(kMmapiLogError, function, __LINE__, __FILE__)
            << "MediaPlayerList::GetLastPlayerAs() failed";
        return nullptr;
    }
    return last;
}

} // namespace

int32_t QmMediaControl::CheckOpenOf(
    const MediaPlayerClass& playerClass, const uint8_t* data, int32_t length)
{
    const char* function = "QmMediaControl::checkOpen";
    BasicMediaPlayer* player = LastOf(playerClass, function);
    if (!player)
        return 0;
    try {
        std::lock_guard guard(player->m_lock);
        if (player->SetMediaData(data, length) == -1)
            return 0;
        // The offset marks the value as an open handle: player 7 gives 65543. A result of 0 means
        // failure.
        return player->m_playerId + kMediaOpenHandleBase;
    } catch (const std::exception& e) {
        LogError(function, e);
    }
    return 0;
}

int32_t QmMediaControl::LoadOf(const MediaPlayerClass& playerClass, int32_t id)
{
    const char* function = "QmMediaControl::load";
    // Counts the class's players that are prefetched, started or paused. With a limit of 2, two
    // such players make the next load fail before its player is even looked up. A player that is
    // already prefetched counts itself.
    int32_t count = MediaPlayerList::GetInst()->CountPrefetched(playerClass.is);
    int32_t limit = playerClass.prefetchLimit();
    if (count >= limit) {
        MmapiLogRecord(kMmapiLogError, function, __LINE__, __FILE__)
            << "prefetchedPlayers(" << count << ") exceeding prefetchedPlayersLimit(" << limit
            << ")";
        return -1;
    }
    return WithPlayer(function, id, -1, [](auto&, BasicMediaPlayer& p) { return p.LoadPlayer(); });
}

int32_t QmMediaControl::check(int32_t handle)
{
    // Takes the handle from CheckOpenOf, not a plain id: 65543 leads back to player 7.
    return WithPlayer("QmMediaControl::check", handle - kMediaOpenHandleBase, -1,
        [](auto&, BasicMediaPlayer& p) { return p.Realize(); });
}

// The handle is only the player's id with an offset, so closing it has nothing to free. The player
// lives on until destroy.
int32_t QmMediaControl::closeOpen(int32_t) { return 0; }

int32_t QmMediaControl::getMediaSize(int32_t handle, int32_t* width, int32_t* height)
{
    if (!width || !height)
        return -1;
    return WithPlayer("QmMediaControl::getMediaSize", handle - kMediaOpenHandleBase, -1,
        [&](auto&, BasicMediaPlayer& p) {
            *width = *height = 0;
            // Audio, or a player with no native resource yet, succeeds with a size of 0 by 0. A
            // caller must not take 0 as proof that a size is known.
            if (p.GetMediaKind() != kMediaKindAudio && p.HasNativeResource())
                p.GetMediaSize(*width, *height);
            return 0;
        });
}

int32_t QmMediaControl::destroy(int32_t id)
{
    // An unknown id is only logged by the list, so destroy answers 0 for it as well.
    MediaPlayerList::GetInst()->DeletePlayer(id);
    return 0;
}

int32_t QmMediaControl::set(int32_t id, const uint8_t* data, int32_t length)
{
    return WithPlayer("QmMediaControl::set", id, -1, [&](auto&, BasicMediaPlayer& p) {
        // Null data means release: the player unloads, drops its reference to the bytes and
        // returns to the no-media state. Otherwise the bytes are referenced, not copied, and must
        // outlive their use by the player.
        if (!data) {
            p.ReleaseNativeResource();
            return 0;
        }
        return p.SetMediaData(data, length) == -1 ? -1 : 0;
    });
}

int32_t QmMediaControl::start(int32_t id, int32_t loopCount)
{
    // A loopCount of 0 means loop forever; a positive count is the total number of plays, which
    // OnEndOfMedia counts down.
    return WithPlayer("QmMediaControl::start", id, -1,
        [&](auto&, BasicMediaPlayer& p) { return p.StartPlayer(true, loopCount, loopCount == 0); });
}

int32_t QmMediaControl::stop(int32_t id)
{
    return WithPlayer(
        "QmMediaControl::stop", id, -1, [](auto&, BasicMediaPlayer& p) { return p.StopPlayer(); });
}

int32_t QmMediaControl::pause(int32_t id)
{
    return WithPlayer("QmMediaControl::pause", id, -1,
        [](auto&, BasicMediaPlayer& p) { return p.PausePlayer(); });
}

int32_t QmMediaControl::restart(int32_t id)
{
    return WithPlayer(
        "QmMediaControl::restart", id, -1,
        [](auto&, BasicMediaPlayer& p) { return p.RestartPlayer(); },
        "MediaPlayerList::GetInst()->GetPlayer() failed");
}

int32_t QmMediaControl::unload(int32_t id)
{
    return WithPlayer("QmMediaControl::unload", id, -1,
        [](auto&, BasicMediaPlayer& p) { return p.UnloadPlayer(); });
}

// The result is a MediaPlayerState value, 0 to 4, or -1 when the player is missing.
int32_t QmMediaControl::getState(int32_t id)
{
    return WithPlayer(
        "QmMediaControl::getState", id, -1, [](auto&, BasicMediaPlayer& p) { return p.m_state; });
}

int32_t QmMediaControl::getDuration(int32_t id, int32_t* high, int32_t* low)
{
    if (!high || !low)
        return -1;
    *high = *low = -1;
    // Accepts an open handle as well as an id. Ids end at 65535, so a larger value can only be a
    // handle.
    if (id > kMediaOpenHandleBase)
        id -= kMediaOpenHandleBase;
    // A caught exception still answers 0 (the outputs as far as written); only a missing
    // player fails.
    return WithPlayer("QmMediaControl::getDuration", id, -1, [&](auto&, BasicMediaPlayer& p) {
        try {
            // Without a native resource both words keep the -1 set above, which joins to -1, the
            // unknown duration, and the call still succeeds.
            if (p.HasNativeResource())
                SplitTime(p.GetPlayerDuration(), high, low);
        } catch (const std::exception& e) {
            LogError("QmMediaControl::getDuration", e);
        }
        return 0;
    });
}

int32_t QmMediaControl::setTime(int32_t id, int32_t high, int32_t low)
{
    int64_t time = JoinTime(high, low);
    // A negative time seeks to the start.
    if (time < 0)
        time = 0;
    return WithPlayer("QmMediaControl::setTime", id, -1, [&](auto&, BasicMediaPlayer& p) {
        // Clamped only to a known duration: an unknown one (-1) would move the player to -1.
        int64_t duration = p.GetPlayerDuration();
        // With a duration of 10000000, a request for 12000000 moves to 10000000, while one for
        // 4000000 is passed on unchanged.
        return p.ImplSetPlayerPosition(duration >= 0 && duration < time ? duration : time);
    });
}

int32_t QmMediaControl::getTime(int32_t id, int32_t* high, int32_t* low)
{
    if (!high || !low)
        return -1;
    return WithPlayer("QmMediaControl::getTime", id, -1, [&](auto&, BasicMediaPlayer& p) {
        // The position is in microseconds. If the player is missing, neither output word is
        // written.
        SplitTime(p.GetPlayerPosition(), high, low);
        return 0;
    });
}

int32_t QmMediaControl::getIncludedContents(int32_t id)
{
    // Runs without the player's lock, so it does not wait for a call in progress on another
    // thread.
    return WithPlayer<BasicMediaPlayer, false>(
        "QmMediaControl::getIncludedContents", id, -1, [](auto&, BasicMediaPlayer& p) {
            // A player with its native resource knows its own kind. Before that, a parser for the
            // media type is made over the referenced bytes and asked instead; -1 means there is no
            // parser for them.
            if (p.HasNativeResource())
                return p.GetMediaKind();
            std::unique_ptr<BasicMediaFileParser> parser(QmMediaType::FileParser(
                p.m_mediaType, p.m_mediaData.GetData(), p.m_mediaData.GetSize()));
            return parser ? parser->GetMediaKind() : -1;
        });
}

int32_t QmMediaControl::suspendVM(int32_t id)
{
    // Pairs with resumeVM: only a player that this call paused is restarted there.
    return WithPlayer("QmMediaControl::suspendVM", id, -1,
        [](auto&, BasicMediaPlayer& p) { return p.SuspendForVm(); });
}

int32_t QmMediaControl::resumeVM(int32_t id)
{
    return WithPlayer("QmMediaControl::resumeVM", id, -1,
        [](auto&, BasicMediaPlayer& p) { return p.ResumeForVm(); });
}

int32_t QmMediaVolumeControl::setVolume(int32_t id, int32_t level)
{
    return WithPlayer<BasicVolumeControl>(
        "QmMediaVolumeControl::setVolume", id, -1, [&](BasicVolumeControl& c, auto&) {
            // The level is stored only once the player has accepted it, so after a failure
            // getVolume still reports the previous one.
            if (c.ImplSetPlayerVolume(level) == -1)
                return -1;
            c.m_level = level;
            return 0;
        });
}

int32_t QmMediaVolumeControl::getVolume(int32_t id)
{
    // Reports the stored level without asking the player; it is 63 until a setVolume succeeds.
    return WithPlayer<BasicVolumeControl>("QmMediaVolumeControl::getVolume", id, -1,
        [](BasicVolumeControl& c, auto&) { return c.m_level; });
}

int32_t QmMediaVideoControl::getScalingMode(int32_t id)
{
    return WithPlayer<BasicVideoControl, false>("QmMediaVideoControl::getScalingMode", id, -1,
        [](BasicVideoControl& c, auto&) { return c.GetScalingMode(); });
}

int32_t QmMediaVideoControl::setBounds(
    int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    return WithPlayer<BasicVideoControl>(
        "QmMediaVideoControl::setBounds", id, -1, [&](BasicVideoControl& c, auto&) {
            // The control wants edges, not a size: x 10 with width 100 gives left 10 and right
            // 110.
            c.SetVideoWindowRect({ x, y, x + width, y + height });
            return 0;
        });
}

int32_t QmMediaVideoControl::startUpdate(int32_t id)
{
    return WithPlayer<BasicVideoControl>(
        "QmMediaVideoControl::startUpdate", id, -1, [](BasicVideoControl& c, auto&) {
            // Starting and stopping updates only shows and hides the video window; playback is not
            // touched from here.
            c.ShowVideoWindow(true);
            return 0;
        });
}

int32_t QmMediaVideoControl::stopUpdate(int32_t id)
{
    return WithPlayer<BasicVideoControl>(
        "QmMediaVideoControl::stopUpdate", id, -1, [](BasicVideoControl& c, auto&) {
            c.ShowVideoWindow(false);
            return 0;
        });
}

int32_t QmMediaFrameControl::getCurFrame(int32_t id)
{
    // Here the frame number is the return value itself, and -1 stands for a missing player or one
    // without frame positioning.
    return WithPlayer<BasicFramePositioningControl>("QmMediaFrameControl::getCurFrame", id, -1,
        [](BasicFramePositioningControl& c, auto&) { return c.GetCurFrame(); });
}

int32_t QmMediaFrameControl::convFrameToTime(int32_t id, int32_t frame, int32_t* high, int32_t* low)
{
    // Both outputs are tested before the lookup, so a bad call fails without a log record.
    if (!high || !low)
        return -1;
    return WithPlayer<BasicFramePositioningControl>("QmMediaFrameControl::convFrameToTime", id, -1,
        [&](BasicFramePositioningControl& c, auto&) {
            SplitTime(c.ConvertFrameToTime(frame), high, low);
            return 0;
        });
}

// The frame goes out through the pointer, so the return value carries only success or failure. The
// time words arrive high first and are joined before the conversion.
int32_t QmMediaFrameControl::convTimeToFrame(int32_t id, int32_t high, int32_t low, int32_t* frame)
{
    if (!frame)
        return -1;
    return WithPlayer<BasicFramePositioningControl>("QmMediaFrameControl::convTimeToFrame", id, -1,
        [&](BasicFramePositioningControl& c, auto&) {
            *frame = c.ConvertTimeToFrame(JoinTime(high, low));
            return 0;
        });
}

int32_t QmMediaMetaDataControl::count(int32_t id)
{
    // 0 means the player offers metadata but carries no tags; -1 means it has no such control or
    // does not exist.
    return WithPlayer<BasicMetaDataControl>("QmMediaMetaDataControl::count", id, -1,
        [](BasicMetaDataControl& c, auto&) { return static_cast<int32_t>(c.m_tags.size()); });
}

namespace {

// Serves both key and value, which differ only in the half of the tag pair they read.
int32_t TagText(
    const char* function, int32_t id, int32_t index, bool key, char16_t* buffer, int32_t capacity)
{
    if (!buffer || capacity < 0)
        return -1;
    return WithPlayer<BasicMetaDataControl>(function, id, -1, [&](BasicMetaDataControl& c, auto&) {
        if (index < 0 || index >= static_cast<int32_t>(c.m_tags.size()))
            return -1;
        const std::u16string& text = key ? c.m_tags[static_cast<std::size_t>(index)].first
                                         : c.m_tags[static_cast<std::size_t>(index)].second;
        // Longer text is cut without an error: five characters with a capacity of 3 copy three and
        // return 3. The caller must use the returned count as the length, since no terminating
        // zero is written.
        const int32_t n = std::min(static_cast<int32_t>(text.size()), capacity);
        std::copy(text.begin(), text.begin() + n, buffer);
        return n;
    });
}

} // namespace

int32_t QmMediaMetaDataControl::key(int32_t id, int32_t index, char16_t* buffer, int32_t capacity)
{
    return TagText("QmMediaMetaDataControl::key", id, index, true, buffer, capacity);
}

int32_t QmMediaMetaDataControl::value(int32_t id, int32_t index, char16_t* buffer, int32_t capacity)
{
    return TagText("QmMediaMetaDataControl::value", id, index, false, buffer, capacity);
}

// The stream counterpart of QmMediaControl::CheckOpenOf, with the same handle and the same need to
// follow directly on the create. It records a stream id in place of a byte buffer.
int32_t QmMediaStreamControl::CheckOpenOf(const MediaPlayerClass& playerClass, int32_t streamId)
{
    const char* function = "QmMediaStreamControl::checkOpen";
    BasicMediaPlayer* player = LastOf(playerClass, function);
    if (!player)
        return 0;
    try {
        std::lock_guard guard(player->m_lock);
        player->SetStreamSource(streamId);
        return player->m_playerId + kMediaOpenHandleBase;
    } catch (const std::exception& e) {
        LogError(function, e);
    }
    return 0;
}

// Takes a plain player id, not an open handle, and works on any existing player, not just the
// newest.
int32_t QmMediaStreamControl::setStream(int32_t id, int32_t, int32_t streamId)
{
    return WithPlayer("QmMediaStreamControl::setStream", id, -1,
        [&](auto&, BasicMediaPlayer& p) { return p.SetStreamSource(streamId); });
}
