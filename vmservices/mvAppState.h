// The running MIDlet's state words, shared by the start and control calls, the VM's life-cycle
// events and the Java side's natives. In the VM bss section, so all zero at each start; read
// and written whole, as the command thread and the VM thread both use them.
#pragma once

#include <cstdint>

#define MV_APP_STATE_FIELD(Name)                                                                   \
    int32_t mvAppState_is##Name();                                                                 \
    void mvAppState_set##Name(int32_t value);

MV_APP_STATE_FIELD(Running)
MV_APP_STATE_FIELD(VmSuspended)
MV_APP_STATE_FIELD(Paused)
MV_APP_STATE_FIELD(Killed)
MV_APP_STATE_FIELD(SelectorUsed)
MV_APP_STATE_FIELD(PausedFromSelector)
MV_APP_STATE_FIELD(SelectorActive)
MV_APP_STATE_FIELD(PauseRequested)
MV_APP_STATE_FIELD(ResumeNotified)

#undef MV_APP_STATE_FIELD

// The request word: 16 suspend, 32 pause, 64 destroy requested; Java keeps its own bits 1..8.
constexpr int32_t kMvAppSuspendRequested = 16;
constexpr int32_t kMvAppPauseRequested = 32;
constexpr int32_t kMvAppDestroyRequested = 64;
// Mode 1 sets the bits, any other clears them.
void mvAppState_changeBits(int32_t bits, int32_t mode);
int32_t mvAppState_getBits();

// The running suite's trusted flag (the record's `trusted`), kept by the start.
int32_t mvVm_isTrustedSuite();
void mvVm_setTrustedSuite(int32_t trusted);

// The control calls behind AmVmPauseApp, AmVmResumeApp, AmVmDestroyApp and AmVmKill: 0, -2 when
// the run's state refuses them (-1 for a destroy with a VM id of 0 or less).
int32_t mvMidlet_pause(int32_t vmId);
int32_t mvMidlet_resume(int32_t vmId);
int32_t mvMidlet_destroy(int32_t vmId);
int32_t mvMidlet_kill(int32_t vmId);
