// The services layer's start and control calls as the host uses them. The services layer
// implements them; the host's runner starts a MIDlet with AmVmStartMIDP on the run thread and
// the control state machine steers it from the command thread, always with VM id 1.
#pragma once

#include <cstdint>

constexpr int32_t kHostVmId = 1;
constexpr int32_t kAmVmKilled = -11; // the start's result after AmVmKill

struct QMT_MIDP_Application;

// Called on the VM thread with the VM life-cycle events.
using QMT_VmEventHandler = void (*)(int32_t vmId, int32_t eventType, int32_t parameter);

// Returns when the run is over.
int32_t AmVmStartMIDP(int32_t vmId, int32_t heapSize, void* heapAddr, QMT_MIDP_Application* app,
    QMT_VmEventHandler handler, int32_t vmParamCount, char** vmParams, int32_t* vmParamLens);
int32_t AmVmPauseApp(int32_t vmId);
int32_t AmVmResumeApp(int32_t vmId);
int32_t AmVmDestroyApp(int32_t vmId);
int32_t AmVmKill(int32_t vmId);
