// The Java timers' wait while the VM is suspended (java/util/Timer.waitResume) and the VM's side
// of it. VM run thread.
#pragma once

#include "platform/vm/VmCore.h"

// The native of Timer.waitResume: blocks the calling Java thread until the next resume.
void mvTimer_waitResume();
// After a resume: every Java thread waiting in Timer.waitResume goes on.
void mvTimer_onVmResumed();
// The event source of the waiting threads: unblocks the thread when the VM has been resumed
// since it began to wait.
void mvTimer_resumeWaiter(const vmWaitRecord* entry);
