// The graph-based player of WAVE, MIDI, AAC, AMR and 3GPP media: the bytes go to a temporary
// file (or the player's media stream gives a locator), the platform's filter graph renders it,
// and the graph's notifications come back to the VM window as the registered message
// "DShowPlayer::SOnDShowEvent", whose lParam names the player by id. Operations run on the
// calling thread under the player's lock; notifications and the video window's placement run
// on the VM window's thread.
#pragma once

#include "wbx/src/MMAPIv2/MediaPlayer.h"
#include "wbx/src/MMAPIv2/MmTimerStopTime.h"
#include "wbx/src/MMAPIv2/MmapiFiles.h"

#include "platform/media/DShow.h"

#include <memory>

// A new player of the class for the type and id, or null when none can be made.
BasicMediaPlayer* NewDShowPlayer(int32_t type, int32_t id);
bool IsDShowPlayer(const BasicMediaPlayer* player);

constexpr const char16_t* kDShowEventMessageName = u"DShowPlayer::SOnDShowEvent";

// The host's suspend-allowed switch (previous value back; 0 holds suspension off), which the
// video window's placement clears around its change. Registered from above; without it the
// placement changes no switch.
using MediaSuspendAllowedSetter = int32_t (*)(int32_t allowed);
void DShowPlayer_SetSuspendAllowedSetter(MediaSuspendAllowedSetter setter);

// A new temporary file with the type's extension holding the bytes; Win32Exception
// "Write(file(\"<path>\"), srcLen=<n>) failed, errCode=<code>" when they cannot be written.
std::unique_ptr<TempFile> WriteMediaTempFile(
    int32_t mediaType, const uint8_t* data, int32_t length);

// Level 0-127 as hundredths of a decibel: -10000 for 0, else 4000 × log10(level / 127).
int32_t DShowVolumeOfLevel(int32_t level);

class DShowPlayer final : public MmTimerStopTimeControlMediaPlayer,
                          public BasicVolumeControl,
                          public BasicVideoControl {
public:
    DShowPlayer(int32_t mediaType, int32_t playerId);
    ~DShowPlayer() override;

    int GetMediaKind() override;
    void GetMediaSize(int32_t& width, int32_t& height) override;
    int32_t SetMediaData(const uint8_t* data, int32_t length) override;
    int32_t Realize() override;
    void ReleaseNativeResource() override;
    bool HasNativeResource() override { return m_pGB != nullptr; }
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

    int32_t ImplSetPlayerVolume(int32_t level) override;
    int GetScalingMode() override { return 2; }
    MediaRect GetVideoWindowRect() override;
    void SetVideoWindowRect(const MediaRect& rect) override;
    void ShowVideoWindow(bool show) override;

    // VM window thread: the registered message's handler (lParam the player id), the draining
    // of the graph's events, and the posted placement of the video window.
    static LRESULT SOnDShowEvent(WPARAM wParam, LPARAM lParam, std::uintptr_t context);
    void OnDShowEvent();
    void OnSetVideoWindowRect(MmapiIInputStream& args, MmapiIOutputStream& results);

    // The temporary file's handset path; empty before media data is set.
    std::u16string TempFilePath() const { return m_tempFile ? m_tempFile->GetPath() : u""; }
    const std::shared_ptr<IGraphBuilder>& Graph() const { return m_pGB; }

private:
    int32_t MediaControlCall(HRESULT (IMediaControl::*call)(), const char* function,
        const char* failure, int32_t newState);

    std::shared_ptr<IGraphBuilder> m_pGB;
    std::unique_ptr<TempFile> m_tempFile;
};
