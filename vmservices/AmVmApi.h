// The services layer's start and control calls as the host uses them. The services layer
// implements them; the host's runner starts a MIDlet with AmVmStartMIDP on the run thread and
// the control state machine steers it from the command thread, always with VM id 1.
#pragma once

#include <cstdint>

constexpr int32_t kHostVmId = 1;
constexpr int32_t kAmVmKilled = -11; // the start's result after AmVmKill
constexpr int32_t kAmVmBusy = -2; // a run is in progress; or a control call refused
constexpr int32_t kAmVmNoRoom = -10; // the heap cannot hold the class name or the parameters
constexpr int32_t kAmVmOtherExit = -127; // the VM ended with an exit code above 1

// The host's read callback: copies up to size bytes from offset into buffer; the bytes copied,
// 0 for nothing yet, negative for a failure.
using QMT_ReadCallback = int32_t (*)(void* buffer, int32_t offset, int32_t size);

// The suite to run, owned by the caller for the whole run.
struct QMT_MIDP_Application {
    int32_t jarSize;
    const void* jarAddr; // the whole JAR, or null
    QMT_ReadCallback jarRead; // when jarAddr is null
    const char* className; // dotted, or null to let the start choose
    int32_t classNameLen;
    int32_t jadSize;
    const void* jadAddr;
    QMT_ReadCallback jadRead;
    int32_t trusted;
    void* harness; // always null
};

// Called on the VM thread with the VM life-cycle events.
using QMT_VmEventHandler = void (*)(int32_t vmId, int32_t eventType, int32_t parameter);

// Runs the MIDlet on the calling thread (the VM run thread) and returns when the run is over: 0
// or 1 (the VM's exit code), -11 after a kill, -127 for another positive exit code, or a negative
// failure (-1 bad argument, -2 a run in progress, -10 no room, another the VM's own).
int32_t AmVmStartMIDP(int32_t vmId, int32_t heapSize, void* heapAddr, QMT_MIDP_Application* app,
    QMT_VmEventHandler handler, int32_t vmParamCount, char** vmParams, int32_t* vmParamLens);
// From the command thread: 0, or -2 when the run's state refuses the call.
int32_t AmVmPauseApp(int32_t vmId);
int32_t AmVmResumeApp(int32_t vmId);
int32_t AmVmDestroyApp(int32_t vmId);
int32_t AmVmKill(int32_t vmId);
