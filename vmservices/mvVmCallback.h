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
constexpr int32_t kMvVmEventPaintReady = 10;

// The MIDlet's own events, internally 11..14.
constexpr int32_t kMvAppEventStarted = 11;
constexpr int32_t kMvAppEventPaused = 12;
constexpr int32_t kMvAppEventResumed = 13;
constexpr int32_t kMvAppEventDestroyed = 14;

// The host's code of an internal one: 1..4 stay, 11..14 become 20..23, others 0 (none).
int32_t mvVmCallback_convertEvents(int32_t code);
// To the run's host handler, for an event above 0.
void mvVmCallback_sendToHost(int32_t vmId, int32_t event, int32_t parameter);

// Delivery: the host first for started; the parts first for suspended and stopped; resumed
// goes to the parts, then the host. The count is read afresh on every pass, so a record
// registered by a callback is called too.
void mvVmCallback_notifyStarted();
void mvVmCallback_notifySuspended();
void mvVmCallback_notifyResumed();
void mvVmCallback_notifyStopped(int32_t exitCode);
// The MIDlet's events from the Java side: paint ready (10), started (20), paused (21; only while
// a start runs, and it asks Java for the pause), resumed (22), destroyed (23).
void mvVmCallback_notifyPaintReady();
void mvVmCallback_notifyAppStarted();
void mvVmCallback_notifyAppPaused();
void mvVmCallback_notifyAppResumed();
void mvVmCallback_notifyAppDestroyed();
