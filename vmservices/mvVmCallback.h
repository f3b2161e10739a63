// The registry of VM-callback records: parts that hold platform resources are told when the VM
// starts, is suspended, resumes and stops. VM run thread; emptied before each start.
#pragma once

#include <cstdint>

// Four slots, each may be null; they take no arguments and their results are not used.
struct MvVmCallback {
    void (*onStarted)();
    void (*onSuspended)();
    void (*onResumed)();
    void (*onStopped)();
};

constexpr int32_t kMvVmCallbackSlots = 20;

// 1, or 0 when 20 records are registered already.
int32_t mvVmCallback_registerFunction(const MvVmCallback* record);
void mvVmCallback_reset();
int32_t mvVmCallback_count();
// The record at `index` in registration order, null outside the registry.
const MvVmCallback* mvVmCallback_at(int32_t index);

// The VM's life-cycle events at the host's handler (the run's, through mvVm_getHostHandler).
constexpr int32_t kMvVmEventStarted = 1;
constexpr int32_t kMvVmEventSuspended = 2;
constexpr int32_t kMvVmEventResumed = 3;
constexpr int32_t kMvVmEventStopped = 4;

// Delivery: the host first for started; the parts first for suspended and stopped; resumed
// goes to the parts, then the host. The count is read afresh on every pass, so a record
// registered by a callback is called too.
void mvVmCallback_notifyStarted();
void mvVmCallback_notifySuspended();
void mvVmCallback_notifyResumed();
void mvVmCallback_notifyStopped(int32_t exitCode);
