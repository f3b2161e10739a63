// The VM runner's steps around one MIDlet run, called by VmRequestDispatch on the run thread.
#pragma once

#include "wbx/src/kjava/VmRequest.h"

#include <cstdint>

// 0, or -1 when the memory for the run cannot be had (the run is then skipped).
int CheckVmMemory();
void ReleaseVmMemory();
// The test harness's memory between its MIDlets: the blocks, allocated on first use and kept as
// the runner keeps them, with the MIDP pool set up in the second; *jar and *jarSize get the Java
// heap block, which holds a downloaded JAR until it is installed. 0, or -1 when the blocks cannot
// be had. TckEndMemory ends the pool before the next MIDlet's run prepares its own.
int TckPrepareMemory(uint8_t** jar, int32_t* jarSize);
void TckEndMemory();
// 1, or 0 when the port layer cannot stand (no virtual screen): the run is then refused and
// PortLayer_Stop still undoes what was started.
int PortLayer_Start();
void PortLayer_Stop();
// Runs one MIDlet through AmVmStartMIDP; returns when the run is over.
void kjava_ve_runVm(const VmRequest* request);
// The application record's JAR reader: size bytes from offset of the running suite's JAR; the
// bytes read, or -1.
int32_t kjava_ve_readJar(void* buffer, int32_t offset, int32_t size);
