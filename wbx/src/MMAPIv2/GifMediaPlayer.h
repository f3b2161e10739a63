// The animated-GIF player (media type 274): it decodes the bytes a MIDlet handed over into a
// GifAnimeControl, a child window of the VM window driven by its own animation thread, and adds
// the video, stop-time and frame-positioning controls. The porting functions call its slots on
// the VM's threads under m_lock; window work and the end and stop-time reports run on the VM
// window's thread, carried there by the window calls below.
#pragma once

#include "wbx/src/MMAPIv2/GifAnimeControl.h"
#include "wbx/src/MMAPIv2/MediaPlayer.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// A new player of the class for the type and id, or null when none can be made.
BasicMediaPlayer* NewGifMediaPlayer(int32_t type, int32_t id);
bool IsGifMediaPlayer(const BasicMediaPlayer* player);

// How the player reaches the VM window's thread: the VM window (the parent of its child
// window), a call that is sent and waited for, and one that is posted. Without a registration
// the media layer's cross-thread calls carry them once the VM window has been seen; before
// that, calls run at once on the calling thread and windows have no parent.
struct GifWindowCalls {
    HWND (*vuskAppWnd)(void* context);
    void (*send)(void* context, const std::function<void()>& call);
    void (*post)(void* context, std::function<void()> call);
    void* context;
};
void GifMediaPlayer_SetWindowCalls(const GifWindowCalls* calls);

class GifMediaPlayer : public BasicMediaPlayer,
                       public BasicVideoControl,
                       public BasicStopTimeControl,
                       public BasicFramePositioningControl,
                       public GifAnimeControl::IEventListener {
public:
    GifMediaPlayer(int32_t mediaType, int32_t playerId);
    ~GifMediaPlayer() override;

    int GetMediaKind() override;
    void GetMediaSize(int32_t& width, int32_t& height) override;
    int32_t Realize() override;
    void ReleaseNativeResource() override;
    bool HasNativeResource() override { return m_GifCtrl != nullptr; }
    int32_t LoadNativeResource() override;
    int32_t LoadPlayer() override;
    int32_t UnloadPlayer() override;
    int32_t StartPlayer(bool setLoop, int32_t loopCount, bool loopForever) override;
    int32_t StopPlayer() override;
    int32_t PausePlayer() override;
    int32_t RestartPlayer() override;
    int64_t GetPlayerDuration() override;
    int64_t GetPlayerPosition() override;
    int32_t ImplSetPlayerPosition(int64_t time) override;

    int GetScalingMode() override { return 0; }
    MediaRect GetVideoWindowRect() override;
    void SetVideoWindowRect(const MediaRect& rect) override;
    void ShowVideoWindow(bool show) override;

    void ImplCancelPlayerStopTime() override;
    void ImplSetPlayerStopTime(int64_t stopTime, int64_t now) override;

    int64_t ConvertFrameToTime(int32_t frame) override;
    int32_t ConvertTimeToFrame(int64_t time) override;
    int32_t GetCurFrame() override;

    void OnAnimeEvent(int code) override;

    GifAnimeControl* Control() { return m_GifCtrl.get(); }
    MediaRect VideoRect() const { return m_videoRect; }

private:
    // Bodies run on the VM window's thread.
    void OnCreateWindow();
    void OnLoadPlayer();
    void OnUnloadPlayer();
    void OnSetVideoWindowRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void OnShowVideoWindow(bool show);
    void OnStoppedAtTimeEvent();
    // Posts a body that runs under m_lock, in the order posted.
    void PostLocked(void (*body)(GifMediaPlayer& player, const int32_t* args),
        std::initializer_list<int32_t> args = {});

    std::unique_ptr<GifAnimeControl> m_GifCtrl;
    MediaRect m_videoRect { 0, 0, 0, 0 };
    int32_t m_sourceWidth = 0;
    int32_t m_sourceHeight = 0;
    struct PostedCalls;
    std::shared_ptr<PostedCalls> m_posted;
};
