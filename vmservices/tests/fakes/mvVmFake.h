// The VM run's state words for the tests, in place of the run that is not built yet.
#pragma once

#include <cstdint>

namespace mv_vm_fake {

void SetInRun(bool inRun);
void SetSuspended(bool suspended);
// Calls of mvVm_initializeAllSections so far.
int32_t SectionInitializations();

} // namespace mv_vm_fake
