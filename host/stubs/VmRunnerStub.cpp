// Until the VM runner is built: the memory for a run cannot be had, so no run starts.
#include "host/VmRunner.h"

int CheckVmMemory() { return -1; }
void ReleaseVmMemory() { }
int PortLayer_Start() { return 1; }
void PortLayer_Stop() { }
void kjava_ve_runVm(const VmRequest*) { }
