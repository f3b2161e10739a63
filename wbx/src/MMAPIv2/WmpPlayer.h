// The player of MP3 and WMA media on the media player control, hosted in an "AtlAxWin80" child of
// the VM window. The control belongs to the VM window's thread, so every operation that touches
// it runs there: sent (waited for) from the calling thread, or posted for the start and the seek,
// which answer 1 at once and report QMMEDIA_EVENT_JOB_DONE or _JOB_ERROR later. The control's
// events reach the player through CWMPEventSink, which only posts further work by player id.
#pragma once

#include "wbx/src/MMAPIv2/MediaPlayer.h"
#include "wbx/src/MMAPIv2/MmTimerStopTime.h"
#include "wbx/src/MMAPIv2/MmapiFiles.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiStreams.h"

#include "platform/media/Wmp.h"

#include <memory>

// A new player of the class for the type and id, or null when none can be made.
BasicMediaPlayer* NewWmpPlayer(int32_t type, int32_t id);
bool IsWmpPlayer(const BasicMediaPlayer* player);

namespace QmMediaResult {
// 0 gives QMMEDIA_EVENT_JOB_DONE, anything else QMMEDIA_EVENT_JOB_ERROR (logged unless -1).
int32_t ToEvent(int32_t result);
} // namespace QmMediaResult

// Level 0-127 as the control's volume 0-100.
inline int32_t WmpVolumeOfLevel(int32_t level) { return level * 100 / 127; }

// The control's events for one player, named by id: open state 13 and play state 8 post the
// duration update and the end of the media to the VM window.
class CWMPEventSink final : public IWMPEvents {
public:
    explicit CWMPEventSink(int32_t playerId)
        : m_playerId(playerId)
    {
    }
    void OpenStateChange(LONG newState) override;
    void PlayStateChange(LONG newState) override;

private:
    int32_t m_playerId;
};

class WmpPlayer final : public MmTimerStopTimeControlMediaPlayer,
                        public BasicVolumeControl,
                        public BasicVideoControl,
                        public BasicMetaDataControl {
public:
    WmpPlayer(int32_t mediaType, int32_t playerId);
    ~WmpPlayer() override;

    int GetMediaKind() override;
    void GetMediaSize(int32_t& width, int32_t& height) override;
    int32_t SetMediaData(const uint8_t* data, int32_t length) override;
    int32_t Realize() override;
    void ReleaseNativeResource() override;
    bool HasNativeResource() override;
    // VM window thread: the host window and the control.
    int32_t LoadNativeResource() override;
    int32_t LoadPlayer() override;
    int32_t UnloadPlayer() override;
    // 1 at once; the start follows on the VM window's thread.
    int32_t StartPlayer(bool setLoop, int32_t loopCount, bool loopForever) override;
    int32_t StopPlayer() override;
    int32_t PausePlayer() override;
    int32_t RestartPlayer() override;
    int64_t GetPlayerDuration() override;
    int64_t GetPlayerPosition() override;
    // 1 at once; the seek follows on the VM window's thread.
    int32_t ImplSetPlayerPosition(int64_t time) override;

    int32_t ImplSetPlayerVolume(int32_t level) override;
    int GetScalingMode() override { return 2; }
    MediaRect GetVideoWindowRect() override;
    void SetVideoWindowRect(const MediaRect& rect) override;
    void ShowVideoWindow(bool show) override;

    // VM window thread, through ExternalFuncFunner.
    void OnLoadNativeResource(MmapiIInputStream& args, MmapiIOutputStream& results);
    void OnTearDown(MmapiIInputStream& args, MmapiIOutputStream& results);
    void OnReleaseNativeResource(MmapiIInputStream& args, MmapiIOutputStream& results);
    void OnGetMediaSize(MmapiIInputStream& args, MmapiIOutputStream& results);
    void OnStart(MmapiIInputStream& args, MmapiIOutputStream& results);
    void OnSeek(MmapiIInputStream& args, MmapiIOutputStream& results);
    void OnControl(MmapiIInputStream& args, MmapiIOutputStream& results);
    void OnGetTimes(MmapiIInputStream& args, MmapiIOutputStream& results);
    void OnSetVolume(MmapiIInputStream& args, MmapiIOutputStream& results);
    void OnOpenStateChangeMediaOpen(MmapiIInputStream& args, MmapiIOutputStream& results);
    void OnMediaEnded(MmapiIInputStream& args, MmapiIOutputStream& results);

    HWND HostWindow() const { return m_wmpWindow; }
    const std::shared_ptr<IWMPPlayer>& Control() const { return m_pWmpPlayer; }
    std::u16string TempFilePath() const { return m_tempFile ? m_tempFile->GetPath() : u""; }

private:
    void TearDown();
    void ReadTags();
    int32_t ControlCall(int32_t op);
    std::shared_ptr<IWMPSettings> GetWmpSettings();
    std::shared_ptr<IWMPControls> GetWmpControls();
    std::shared_ptr<IWMPMedia> GetWmpMedia();

    HWND m_wmpWindow = nullptr;
    std::shared_ptr<IWMPPlayer> m_pWmpPlayer;
    std::unique_ptr<TempFile> m_tempFile;
    DWORD m_adviseCookie = 0;
    std::shared_ptr<CWMPEventSink> m_pEventListener;
    std::shared_ptr<IConnectionPoint> m_pConnectionPoint;
};
