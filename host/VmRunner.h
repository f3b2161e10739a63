// The VM runner's steps around one MIDlet run, called by VmRequestDispatch on the run thread.
#pragma once

#include "host/VmRequest.h"

// 0, or -1 when the memory for the run cannot be had (the run is then skipped).
int CheckVmMemory();
void ReleaseVmMemory();
// 1, or 0 when the port layer cannot stand (no virtual screen): the run is then refused and
// PortLayer_Stop still undoes what was started.
int PortLayer_Start();
void PortLayer_Stop();
// Runs one MIDlet through AmVmStartMIDP; returns when the run is over.
void kjava_ve_runVm(const VmRequest* request);
