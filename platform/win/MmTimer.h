// Multimedia timers: callbacks after a delay or at a fixed period, run one at a time on one
// timer thread of the process, which needs no message loop. A periodic timer is scheduled from
// its start, so lateness does not add up; ticks missed by a late callback are skipped.
// timeKillEvent may be called from any thread, the timer's own callback included; from another
// thread it waits for a running callback of that timer to return, so it must not be called
// while holding a lock that callback takes.
#pragma once

#include "platform/win/Types.h"

using MMRESULT = UINT;
using TIMECALLBACK
    = void CALLBACK(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);
using LPTIMECALLBACK = TIMECALLBACK*;

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
constexpr UINT TIME_CALLBACK_EVENT_SET = 0x0010;
constexpr UINT TIME_CALLBACK_EVENT_PULSE = 0x0020;
constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;
constexpr MMRESULT TIMERR_STRUCT = 129;

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};
using LPTIMECAPS = TIMECAPS*;

// Returns the timer's id, or 0 for a delay outside 1..1000000 ms, a null callback, or event
// flags (only function callbacks are offered). The callback gets (id, 0, dwUser, 0, 0).
MMRESULT timeSetEvent(
    UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent);
// MMSYSERR_INVALPARAM for an id that names no timer (a one-shot that has fired included).
MMRESULT timeKillEvent(UINT uTimerID);
// Periods are counted; an end without its begin is TIMERR_NOCANDO.
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);
// Milliseconds on the same clock as GetTickCount.
DWORD timeGetTime();
MMRESULT timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc);

namespace platform::win {

// Kills every timer, forgets the periods and stops the timer thread; not from a callback.
void ResetMmTimersForTests();

} // namespace platform::win
