/*
 * Pauses a player at its stop time, passing the work from a timer callback to the window thread by
 * a posted message. The timer id held in the player ties the two together: arming stores it, and
 * cancelling or handling the message swaps it for 0, which means no timer is pending. A message
 * therefore counts only while its id is still the stored one.
 */
#include "wbx/src/MMAPIv2/MmTimerStopTime.h"

#include "wbx/src/MMAPIv2/MediaRmi.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/user/MessageQueue.h"
#include "platform/win/MmTimer.h"

#include <boost/numeric/conversion/cast.hpp>

namespace {

// Timer thread: only a post. The window thread looks the player up (it takes the player
// list's lock, which a timeKillEvent waiting for this callback may hold).
void CALLBACK OnStopTimer(UINT timerId, UINT, DWORD_PTR playerId, DWORD_PTR, DWORD_PTR)
{
    // The message carries the player's id and not a pointer, so a player deleted before it arrives
    // is simply not found. Without a window the expiry is dropped.
    if (HWND window = VuskAppWnd::Instance().GetHwnd())
        PostMessageW(window, RegisterWindowMessageW(kStopTimerMessageName), playerId, timerId);
}

} // namespace

// Registering the same name gives the same message number throughout the Windows session, so this
// value equals the one OnStopTimer posts.
MmTimerStopTimeControlMediaPlayer::MmTimerStopTimeControlMediaPlayer(
    int32_t mediaType, int32_t playerId)
    : BasicMediaPlayer(mediaType, playerId)
    , m_stopTimerMessage(RegisterWindowMessageW(kStopTimerMessageName))
{
}

MmTimerStopTimeControlMediaPlayer::~MmTimerStopTimeControlMediaPlayer()
{
    ImplCancelPlayerStopTime();
}

void MmTimerStopTimeControlMediaPlayer::ImplCancelPlayerStopTime()
{
    // Taking the id and clearing it is one atomic step, so two callers cannot both kill the same
    // timer, and a message already posted for it no longer matches.
    const UINT id = m_uStopTimerId.exchange(0);
    if (id != 0 && timeKillEvent(id) != TIMERR_NOERROR)
        MmapiLogRecord(kMmapiLogError,
            "MmTimerStopTimeControlMediaPlayer::ImplCancelPlayerStopTime", __LINE__, __FILE__)
            << "timeKillEvent(m_uStopTimerId=" << id << ") failed";
}

void MmTimerStopTimeControlMediaPlayer::ImplSetPlayerStopTime(int64_t stopTime, int64_t now)
{
    // Kept in any state; a player that is not started gets no timer here.
    m_stopTime = stopTime;
    if (m_state == kPlayerStarted)
        ImplSetPlayerStopTimeAtStart(stopTime, now);
}

void MmTimerStopTimeControlMediaPlayer::ImplSetPlayerStopTimeAtStart(int64_t stopTime, int64_t now)
{
    UINT delayMs = 0;
    try {
        // Microseconds to milliseconds, rounded toward zero: 2500900 gives 2500. A stop time 1 ms
        // or more in the past gives a negative number, which the cast refuses.
        delayMs = boost::numeric_cast<UINT>((stopTime - now) / 1000);
    } catch (const boost::bad_numeric_cast& e) {
        MmapiLogRecord record(kMmapiLogError,
            "MmTimerStopTimeControlMediaPlayer::ImplSetPlayerStopTimeAtStart", __LINE__, __FILE__);
        record << "stopTime-now=" << (stopTime - now) << ": " << e;
        throw MmapiCppException(record.GetMessage());
    }
    // Less than 1 ms left, for example 900 µs, came out as 0 above.
    if (delayMs == 0)
        delayMs = 1;
    ImplCancelPlayerStopTime(); // one timer per player
    const UINT id = timeSetEvent(delayMs, 0, &OnStopTimer, static_cast<DWORD_PTR>(m_playerId),
        TIME_ONESHOT | TIME_CALLBACK_FUNCTION);
    if (id == 0)
        MmapiLogRecord(kMmapiLogError,
            "MmTimerStopTimeControlMediaPlayer::ImplSetPlayerStopTimeAtStart", __LINE__, __FILE__)
            << "timeSetEvent(" << delayMs << ") failed";
    // After a failure this stores 0, so the player goes on without a timer and only the log tells
    // of it.
    m_uStopTimerId.store(id);
}

void MmTimerStopTimeControlMediaPlayer::OnStoppedAtTimeEvent(int64_t time)
{
    // The pause comes before the position is read, so that the time reported is not one from
    // before the pause.
    PausePlayer();
    if (time == kMediaDefaultStopTime)
        time = GetPlayerPosition();
    // settled before the VM hears of it
    ImplCancelPlayerStopTime();
    m_stopTime = kMediaDefaultStopTime;
    PostMmapiEvent(QmMediaEvent::kStoppedAtTime, time);
}

LRESULT MmTimerStopTimeControlMediaPlayer::SOnStopTimer(
    WPARAM wParam, LPARAM lParam, std::uintptr_t)
{
    const auto timerId = static_cast<UINT>(lParam);
    MediaPlayerList::GetInst()->WithPlayer(
        static_cast<int32_t>(wParam), [&](BasicMediaPlayer& player) {
            // The id may belong to a player of another kind, for which the cast gives null and the
            // message is ignored.
            auto* p = dynamic_cast<MmTimerStopTimeControlMediaPlayer*>(&player);
            // A copy, because a failed exchange overwrites it with the stored id. If timer 7's
            // message arrives when 9 is stored, 9 stays armed and nothing is paused. On a match
            // the id becomes 0, so the cancel inside OnStoppedAtTimeEvent has nothing to kill.
            UINT fired = timerId;
            // the one-shot has fired: nothing to kill; a replaced timer's message is stale
            if (p && p->m_uStopTimerId.compare_exchange_strong(fired, 0))
                p->OnStoppedAtTimeEvent(kMediaDefaultStopTime);
        });
    return 0;
}
