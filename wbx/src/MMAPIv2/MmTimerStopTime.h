// The stop time of the DirectShow and Windows Media Player players on a one-shot multimedia
// timer. The timer thread only posts the registered message
// "MmTimerStopTimeControlMediaPlayer::SOnStopTimer" (wParam the player id, lParam the timer id)
// to the VM window, whose handler pauses the player and posts QMMEDIA_EVENT_STOPPED_AT_TIME.
// A message for a player that is gone, or for a timer since replaced, does nothing.
#pragma once

#include "wbx/src/MMAPIv2/MediaPlayer.h"

#include "platform/user/UserTypes.h"

#include <atomic>
#include <cstdint>

constexpr const char16_t* kStopTimerMessageName
    = u"MmTimerStopTimeControlMediaPlayer::SOnStopTimer";

class MmTimerStopTimeControlMediaPlayer : public BasicStopTimeControl, public BasicMediaPlayer {
public:
    MmTimerStopTimeControlMediaPlayer(int32_t mediaType, int32_t playerId);
    ~MmTimerStopTimeControlMediaPlayer() override; // kills a pending timer

    void ImplCancelPlayerStopTime() override;
    // Keeps the stop time; arms the timer at once only while the player is started.
    void ImplSetPlayerStopTime(int64_t stopTime, int64_t now) override;
    // Arms the timer for stopTime - now µs (whole ms, at least 1); a delay that does not fit
    // 32 bits throws MmapiCppException.
    void ImplSetPlayerStopTimeAtStart(int64_t stopTime, int64_t now);
    // VM window thread: pause, cancel, go back to DefaultStopTime, then post the event at
    // `time` (the position for DefaultStopTime).
    void OnStoppedAtTimeEvent(int64_t time);

    UINT StopTimerId() const { return m_uStopTimerId.load(); }
    UINT StopTimerMessage() const { return m_stopTimerMessage; }

    // The registered message's handler (MsgHandlerMgr's).
    static LRESULT SOnStopTimer(WPARAM wParam, LPARAM lParam, std::uintptr_t context);

private:
    std::atomic<UINT> m_uStopTimerId { 0 };
    UINT m_stopTimerMessage;
};

inline LRESULT MmTimerStopTime_SOnStopTimer(WPARAM wParam, LPARAM lParam, std::uintptr_t context)
{
    return MmTimerStopTimeControlMediaPlayer::SOnStopTimer(wParam, lParam, context);
}
