/*
 * Holds the process's file-based players in one list and gives them the behaviour they share:
 * taking a media source, looping, pausing with the virtual machine and posting events. The list
 * allocates an id under its lock, stores the player built with it, and later finds or deletes the
 * player by that id. Media arriving, being released or reaching its end moves a player's m_state
 * here. At the end of the media a player either replays or stops, and posts the matching event
 * through the registered poster, without which the event is lost.
 */
#include "wbx/src/MMAPIv2/MediaPlayer.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiText.h"

#include <atomic>
#include <cstdio>

namespace {

// Atomic, so one thread can register the poster while another is posting.
std::atomic<MediaEventPoster> g_poster { nullptr };

} // namespace

const char* QmMediaEvent::ToString(int32_t event)
{
    switch (event) {
    case kStoppedAtTime:
        return "QMMEDIA_EVENT_STOPPED_AT_TIME";
    case kEndOfMedia:
        return "QMMEDIA_EVENT_END_OF_MEDIA";
    case kDurationUpdate:
        return "QMMEDIA_EVENT_DURATION_UPDATE";
    case kResourceUnavailable:
        return "QMMEDIA_EVENT_RESOURCE_UNAVAILABLE";
    case kResourceAvailable:
        return "QMMEDIA_EVENT_RESOURCE_AVAILABLE";
    case kRepeat:
        return "QMMEDIA_EVENT_REPEAT";
    case kJobDone:
        return "QMMEDIA_EVENT_JOB_DONE";
    case kJobCancelled:
        return "QMMEDIA_EVENT_JOB_CANCELLED";
    case kJobError:
        return "QMMEDIA_EVENT_JOB_ERROR";
    case kError:
        return "QMMEDIA_EVENT_ERROR";
    default:
        MmapiLogRecord(kMmapiLogWarn, "QmMediaEvent::ToString", __LINE__, __FILE__)
            << "unknown value=" << event;
        return "(unknown QMMEDIA_EVENT_xxx)";
    }
}

std::string MediaTimeText(int64_t time)
{
    // This value and the next are markers, not amounts of time. Other values are microseconds, so
    // 1500000 gives "1.5 seconds".
    if (time == -1)
        return "UnknownDuration";
    if (time == kMediaDefaultStopTime)
        return "DefaultStopTime";
    char text[64];
    std::snprintf(text, sizeof text, "%g seconds", static_cast<double>(time) * 0.000001);
    return text;
}

void MediaPlayer_SetEventPoster(MediaEventPoster poster) { g_poster = poster; }

BasicMediaPlayer::BasicMediaPlayer(int32_t mediaType, int32_t playerId)
    : m_mediaType(mediaType)
    , m_playerId(playerId)
{
}

int32_t BasicMediaPlayer::SetMediaData(const uint8_t* data, int32_t length)
{
    // A reference to the caller's bytes, which it keeps alive while the player holds them.
    m_mediaData = MmapiRefStaticByteArray(const_cast<uint8_t*>(data), length, length);
    m_state = kPlayerMediaSet;
    return 0;
}

void BasicMediaPlayer::ReleaseNativeResource()
{
    if (m_state < kPlayerMediaSet)
        return;
    // Unloading comes before the reference is dropped, because the player may still be using the
    // caller's bytes.
    UnloadPlayer();
    m_mediaData = MmapiRefStaticByteArray(nullptr, 0);
    m_state = kPlayerNoMedia;
}

int32_t BasicMediaPlayer::SetStreamSource(int32_t streamId)
{
    m_streamId = streamId;
    m_state = kPlayerMediaSet;
    return 0;
}

int32_t BasicMediaPlayer::PostMmapiEvent(int32_t eventType, int64_t time)
{
    return MediaPlayer_PostEvent(m_playerId, m_mediaType, eventType, time);
}

int32_t MediaPlayer_PostEvent(int32_t player, int32_t mediaType, int32_t eventType, int64_t time)
{
    // The time crosses as two words, high first: 5000000000 becomes 1 and 705032704, and an
    // unknown time of -1 becomes -1 and -1.
    const int32_t event[5] = { player, mediaType, eventType,
        static_cast<int32_t>(static_cast<uint64_t>(time) >> 32), static_cast<int32_t>(time) };
    // One read into a local keeps the null test and the call on the same pointer, even if another
    // thread replaces the poster in between.
    MediaEventPoster poster = g_poster;
    int32_t result = poster ? poster(event) : -1;
    if (result == -1)
        MmapiLogRecord(kMmapiLogError, "BasicMediaPlayer::PostMmapiEvent", __LINE__, __FILE__)
            << "AmMediaPostEvent(eventType=" << QmMediaEvent::ToString(eventType)
            << ", curPos=" << MediaTimeText(time) << ") failed";
    return result;
}

int32_t BasicMediaPlayer::SuspendForVm()
{
    // Only a playing player is paused and marked, so one that was already paused stays paused
    // through ResumeForVm.
    if (m_state == kPlayerStarted) {
        PausePlayer();
        m_pausedByVm = true;
    }
    return 0;
}

int32_t BasicMediaPlayer::ResumeForVm()
{
    if (!m_pausedByVm)
        return 0;
    m_pausedByVm = false;
    return RestartPlayer();
}

void BasicMediaPlayer::OnEndOfMedia()
{
    // A count of 3 gives three plays in all: successive ends bring it to 2, 1 and 0, and the first
    // two replay. With a count of 0, m_loopForever alone decides.
    if (m_loopCount > 0)
        --m_loopCount;
    if (m_loopForever || m_loopCount > 0) {
        ImplSetPlayerPosition(0);
        // With setLoop false the remaining count and m_loopForever survive the restart.
        StartPlayer(false, -1, false);
        PostMmapiEvent(QmMediaEvent::kRepeat, 0);
        return;
    }
    // Read before StopPlayer, which may move the position, so that the event can report where the
    // media ended.
    int64_t position = GetPlayerPosition();
    StopPlayer();
    m_state = kPlayerPrefetched;
    PostMmapiEvent(QmMediaEvent::kEndOfMedia, position);
}

MediaPlayerList* MediaPlayerList::GetInst()
{
    static MediaPlayerList list; // built once, thread-safe
    return &list;
}

int32_t MediaPlayerList::AllocatePlayerID()
{
    std::lock_guard guard(m_lock);
    // Id 65535 is still handed out; the next call throws. A deleted player's id is not reused, and
    // ids stay below the open handle base, so the two ranges never overlap.
    if (m_maxPlayerId > kMediaPlayerIdMax) {
        MmapiLogRecord record(
            kMmapiLogError, "MediaPlayerList::AllocatePlayerID", __LINE__, __FILE__);
        record << "m_maxPlayerId exceeds MEDIA_PLAYER_ID_MAX";
        throw MmapiCppException(u"m_maxPlayerId exceeds MEDIA_PLAYER_ID_MAX");
    }
    return m_maxPlayerId++;
}

BasicMediaPlayer* MediaPlayerList::AddPlayer(
    BasicMediaPlayer* (*make)(int32_t type, int32_t id), int32_t type)
{
    std::lock_guard guard(m_lock);
    // The lock is recursive, so AllocatePlayerID can take it again here. The id is used up even
    // when make returns null.
    std::unique_ptr<BasicMediaPlayer> player(make(type, AllocatePlayerID()));
    if (!player)
        return nullptr;
    m_playerList.push_back(std::move(player));
    return m_playerList.back().get();
}

// The caller must hold m_lock, as the search walks the list itself.
BasicMediaPlayer* MediaPlayerList::FindLocked(int32_t playerId)
{
    for (auto& player : m_playerList)
        if (player->m_playerId == playerId)
            return player.get();
    return nullptr;
}

// The list keeps ownership: the returned pointer is valid only until DeletePlayer removes that id.
BasicMediaPlayer* MediaPlayerList::GetPlayer(int32_t playerId)
{
    std::lock_guard guard(m_lock);
    BasicMediaPlayer* player = FindLocked(playerId);
    if (!player)
        MmapiLogRecord(kMmapiLogError, "MediaPlayerList::GetPlayer", __LINE__, __FILE__)
            << "Failed to find playerId=" << playerId;
    return player;
}

void MediaPlayerList::DeletePlayer(int32_t playerId)
{
    // Declared ahead of both guards, so the player is destroyed last: after the list's lock is
    // released, and after playerGuard has unlocked the mutex that lives inside the player.
    std::unique_ptr<BasicMediaPlayer> doomed;
    {
        std::lock_guard guard(m_lock);
        for (auto it = m_playerList.begin(); it != m_playerList.end(); ++it)
            if ((*it)->m_playerId == playerId) {
                doomed = std::move(*it);
                m_playerList.erase(it);
                break;
            }
    }
    if (!doomed) {
        MmapiLogRecord(kMmapiLogError, "MediaPlayerList::DeletePlayer", __LINE__, __FILE__)
            << "playerId=" << playerId << " doesn't exist in m_playerList.";
        return;
    }
    // Wait for a call still inside the player before it goes.
    std::lock_guard playerGuard(doomed->m_lock);
}

BasicMediaPlayer* MediaPlayerList::GetLastPlayer()
{
    std::lock_guard guard(m_lock);
    // Null when the newest player has been deleted, even if older ones remain, or when no id has
    // been allocated yet.
    return FindLocked(m_maxPlayerId - 1);
}

int32_t MediaPlayerList::CountPrefetched(bool (*is)(const BasicMediaPlayer*))
{
    std::lock_guard guard(m_lock);
    int32_t count = 0;
    for (auto& player : m_playerList)
        if (is(player.get()) && player->m_state > kPlayerMediaSet)
            ++count;
    return count;
}

void MediaPlayerList::ResetForTests()
{
    std::lock_guard guard(m_lock);
    m_playerList.clear();
    m_maxPlayerId = 1;
}
