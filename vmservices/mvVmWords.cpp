// The run-state words that the event system reads, and the reset the host asks for before each
// start; alone in their file, so that a test of the event system can answer them itself.
#include "vmservices/mvVm.h"

#include "vmservices/mvVmRunInternal.h"

int32_t mvVm_isInRun() { return __atomic_load_n(&g_mvVmRun.inRun, __ATOMIC_ACQUIRE); }

int32_t mvVm_isSuspended() { return __atomic_load_n(&g_mvVmRun.suspended, __ATOMIC_ACQUIRE); }

int32_t mvVm_initializeAllSections() { return mvVm_initializeSections(0); }
