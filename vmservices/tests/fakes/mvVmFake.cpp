/*
 * Answers the VM state queries from atomics that tests set directly, and counts section
 * initialisations without doing any. The values last for the whole process, so a test sets the
 * states it needs and compares counts by difference.
 */
#include "vmservices/tests/fakes/mvVmFake.h"

#include "vmservices/mvVm.h"

#include <atomic>

namespace {

std::atomic<int32_t> g_inRun { 0 };
std::atomic<int32_t> g_suspended { 0 };
std::atomic<int32_t> g_initializations { 0 };

} // namespace

namespace mv_vm_fake {

void SetInRun(bool inRun) { g_inRun = inRun ? 1 : 0; }
void SetSuspended(bool suspended) { g_suspended = suspended ? 1 : 0; }
int32_t SectionInitializations() { return g_initializations; }

} // namespace mv_vm_fake

int32_t mvVm_isInRun() { return g_inRun; }
int32_t mvVm_isSuspended() { return g_suspended; }
int32_t mvVm_initializeAllSections()
{
    ++g_initializations;
    return 0;
}
