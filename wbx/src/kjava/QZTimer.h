// The VM control timers: one-shot guards on a pause or destroy, run by the multimedia timer
// thread (no message loop needed), whose expiry is posted as a timer message to queue 3. Each
// arming gets a new generation number that travels in the message, so the command thread can
// ignore the expiry of an arming it has since replaced.
#pragma once

#include "platform/win/MmTimer.h"

#include <cstdint>

constexpr int kPauseTimerId = 1;
constexpr int kDestroyTimerId = 2;

// 1 started, 0 failed.
int QZTimerStart(UINT elapseMs, int timerId);
// Like QZTimerStart, giving the arming's generation (never 0), or 0 when no timer started.
uint32_t QZTimerArm(UINT elapseMs, int timerId);
// The multimedia timer's expiry routine (dwUser names the arming).
void CALLBACK QZTimerHandler(
    UINT platformTimerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

// The last arming of a timer id: what the control state machine asked for.
struct QZTimerArming {
    UINT elapseMs;
    int timerId;
    uint32_t generation;
};
QZTimerArming QZTimerLastArming(int timerId);
// Kills the timers still pending and forgets the armings.
void ResetQZTimersForTests();
