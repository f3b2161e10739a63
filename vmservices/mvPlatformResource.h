// The platform resources the parts hold for a run (sound, vibration, connections, ...): each
// record is let go when the VM is suspended, taken again when it resumes, and released once when
// the run ends. The list lives in the VM bss section, so each start begins it empty.
#pragma once

#include <cstdint>

struct mvPlatformResourceRecord {
    mvPlatformResourceRecord* next; // the list's own
    void (*suspend)();
    void (*resume)();
    void (*release)();
};

// 1 (a record already listed stays where it is), 0 for null.
int32_t mvPlatformResource_register(mvPlatformResourceRecord* record);
void mvPlatformResourceSuspend();
void mvPlatformResourceResume();
// Once per run.
void mvPlatformResource_releaseAll();
// The list's VM callbacks, registered by each start.
void mvPlatformResource_registerCallbacks();
void mvPlatformResource_onVmSuspended();
void mvPlatformResource_onVmResumed();
void mvPlatformResource_onVmStopped();
