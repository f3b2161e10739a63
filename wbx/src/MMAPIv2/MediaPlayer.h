// The file-based players' common interface, their optional controls, the process-wide player
// list that hands out ids, and the media events a player posts to the virtual machine.
#pragma once

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiByteArray.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace QmMediaEvent {
constexpr int32_t kStoppedAtTime = 2;
constexpr int32_t kEndOfMedia = 3;
constexpr int32_t kDurationUpdate = 4;
constexpr int32_t kResourceUnavailable = 7;
constexpr int32_t kResourceAvailable = 8;
constexpr int32_t kRepeat = 128;
constexpr int32_t kJobDone = 32768;
constexpr int32_t kJobCancelled = 32769;
constexpr int32_t kJobError = 32770;
constexpr int32_t kError = -1;
// The event's name; an unknown code is "(unknown QMMEDIA_EVENT_xxx)", with a warning.
const char* ToString(int32_t event);
} // namespace QmMediaEvent

constexpr int64_t kMediaDefaultStopTime = INT64_MAX;
// "UnknownDuration", "DefaultStopTime" or "<seconds> seconds".
std::string MediaTimeText(int64_t time);

// Where the five-word media events {player id, type, event, time high, time low} go: the
// services layer's media event queue, registered from above. 0 queued, -1 refused.
using MediaEventPoster = int32_t (*)(const int32_t* event);
void MediaPlayer_SetEventPoster(MediaEventPoster poster);
// Posts {player, type, event, time high, time low} through the registered poster; -1 (logged)
// when none is registered or it refuses.
int32_t MediaPlayer_PostEvent(int32_t player, int32_t mediaType, int32_t eventType, int64_t time);

enum MediaPlayerState : int32_t {
    kPlayerNoMedia = 0,
    kPlayerMediaSet = 1,
    kPlayerPrefetched = 2,
    kPlayerStarted = 3,
    kPlayerPaused = 4,
};

class BasicMediaPlayer {
public:
    BasicMediaPlayer(int32_t mediaType, int32_t playerId);
    virtual ~BasicMediaPlayer() = default;
    BasicMediaPlayer(const BasicMediaPlayer&) = delete;
    BasicMediaPlayer& operator=(const BasicMediaPlayer&) = delete;

    // 1 audio only, 2 video or image.
    virtual int GetMediaKind() = 0;
    virtual void GetMediaSize(int32_t& width, int32_t& height) = 0;
    // Keeps a reference to the caller's bytes, not a copy.
    virtual int32_t SetMediaData(const uint8_t* data, int32_t length);
    virtual int32_t Realize() = 0;
    virtual void ReleaseNativeResource();
    virtual bool HasNativeResource() = 0;
    virtual int32_t LoadNativeResource() = 0;
    virtual int32_t LoadPlayer() = 0;
    virtual int32_t UnloadPlayer() = 0;
    // With `setLoop` the player keeps loopCount and loopForever before it starts.
    virtual int32_t StartPlayer(bool setLoop, int32_t loopCount, bool loopForever) = 0;
    virtual int32_t StopPlayer() = 0;
    virtual int32_t PausePlayer() = 0;
    virtual int32_t RestartPlayer() = 0;
    // µs, -1 when unknown.
    virtual int64_t GetPlayerDuration() = 0;
    virtual int64_t GetPlayerPosition() = 0;
    virtual int32_t ImplSetPlayerPosition(int64_t time) = 0;
    virtual int32_t SetStreamSource(int32_t streamId);

    // The event's record to the VM's media queue; on failure logged and lost.
    int32_t PostMmapiEvent(int32_t eventType, int64_t time);
    int32_t SuspendForVm();
    int32_t ResumeForVm();
    // The media reached its end: play again while loops remain, else stop where it is.
    void OnEndOfMedia();

    const int32_t m_mediaType;
    const int32_t m_playerId;
    int32_t m_state = kPlayerNoMedia;
    bool m_loopForever = false;
    int32_t m_loopCount = 0;
    int32_t m_appId = 0;
    MmapiRefStaticByteArray m_mediaData { nullptr, 0 };
    int32_t m_streamId = 0;
    bool m_pausedByVm = false;
    std::recursive_mutex m_lock;
};

class BasicVolumeControl {
public:
    virtual ~BasicVolumeControl() = default;
    virtual int32_t ImplSetPlayerVolume(int32_t level) = 0;
    // 0-127; what getVolume reports.
    int32_t m_level = 63;
};

// The media's tags by the Mobile Media API's keys ("author", "title", "copyright", "date"),
// those the media carries, in that order; filled when the player is realized.
class BasicMetaDataControl {
public:
    virtual ~BasicMetaDataControl() = default;
    std::vector<std::pair<std::u16string, std::u16string>> m_tags;
};

struct MediaRect {
    int32_t left, top, right, bottom;
};

class BasicVideoControl {
public:
    virtual ~BasicVideoControl() = default;
    virtual int GetScalingMode() = 0;
    virtual MediaRect GetVideoWindowRect() = 0;
    virtual void SetVideoWindowRect(const MediaRect& rect) = 0;
    virtual void ShowVideoWindow(bool show) = 0;
};

class BasicFramePositioningControl {
public:
    virtual ~BasicFramePositioningControl() = default;
    virtual int64_t ConvertFrameToTime(int32_t frame) = 0;
    virtual int32_t ConvertTimeToFrame(int64_t time) = 0;
    virtual int32_t GetCurFrame() = 0;
};

class BasicStopTimeControl {
public:
    virtual ~BasicStopTimeControl() = default;
    virtual void ImplCancelPlayerStopTime() = 0;
    virtual void ImplSetPlayerStopTime(int64_t stopTime, int64_t now) = 0;
    int64_t m_stopTime = kMediaDefaultStopTime;
};

constexpr int32_t kMediaPlayerIdMax = 65535;
// An open handle is a player id plus this.
constexpr int32_t kMediaOpenHandleBase = 0x10000;

// Owns every file-based player in creation order. Ids 1-65535 are handed out once per process.
// Lookups and changes take the list's own lock, so a timer thread can look a player up while the
// run thread deletes another.
class MediaPlayerList {
public:
    static MediaPlayerList* GetInst();

    // The next id; past 65535 logs and throws MmapiCppException.
    int32_t AllocatePlayerID();

    template <class Class> Class* AddPlayer(int32_t type)
    {
        std::lock_guard guard(m_lock);
        auto player = std::make_unique<Class>(type, AllocatePlayerID());
        Class* added = player.get();
        m_playerList.push_back(std::move(player));
        return added;
    }
    // Adds what `make` builds with (type, new id); null when it builds nothing.
    BasicMediaPlayer* AddPlayer(BasicMediaPlayer* (*make)(int32_t type, int32_t id), int32_t type);

    // Null (logged) when no player has that id.
    BasicMediaPlayer* GetPlayer(int32_t playerId);
    void DeletePlayer(int32_t playerId);

    // The player of the id allocated last, when it still exists and is of the class.
    template <class Class> Class* GetLastPlayerAs()
    {
        std::lock_guard guard(m_lock);
        BasicMediaPlayer* last = FindLocked(m_maxPlayerId - 1);
        return dynamic_cast<Class*>(last);
    }
    BasicMediaPlayer* GetLastPlayer();

    // Runs `call` on the player while the list holds it, so DeletePlayer waits for its end;
    // false, running nothing, when no player has that id. The window thread's way to a player.
    template <class Call> bool WithPlayer(int32_t playerId, Call&& call)
    {
        std::lock_guard guard(m_lock);
        BasicMediaPlayer* player = FindLocked(playerId);
        if (player)
            call(*player);
        return player != nullptr;
    }

    // Players for which `is` holds in states 2-4.
    int32_t CountPrefetched(bool (*is)(const BasicMediaPlayer*));
    template <class Class> int32_t CountPrefetched()
    {
        return CountPrefetched(
            [](const BasicMediaPlayer* p) { return dynamic_cast<const Class*>(p) != nullptr; });
    }

    // Tests only: forgets every player and starts the ids at 1 again.
    void ResetForTests();

private:
    BasicMediaPlayer* FindLocked(int32_t playerId);

    std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<BasicMediaPlayer>> m_playerList;
    int32_t m_maxPlayerId = 1;
};
