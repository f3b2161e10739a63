// Until the services layer's VM run is built: no run is ever in progress.
#include "vmservices/mvVm.h"

int32_t mvVm_isInRun() { return 0; }
int32_t mvVm_isSuspended() { return 0; }
int32_t mvVm_initializeAllSections() { return -1; }
