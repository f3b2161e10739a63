// The VM run's state words as the services layer's parts read them: whether a run is in
// progress and whether its suspension is under way. Kept by the VM run of the services layer.
#pragma once

#include <cstdint>

// 1 from the start of a run until it has reported VM stopped; posts are refused while 0.
int32_t mvVm_isInRun();
// 1 while the VM-suspended notification is in progress.
int32_t mvVm_isSuspended();
// Re-initialises every VM section from the port's section table: 0, or a negative code.
int32_t mvVm_initializeAllSections();
