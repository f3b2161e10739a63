// The open-file list of the record-store natives: every file RandomAccessFile.nativeOpen opened
// and nativeClose has not closed yet, so that the VM's stop closes what a MIDlet left open. VM
// run thread; the list lives in the VM's native memory and starts absent at each start.
#pragma once

#include <cstdint>

// 0, or -1 when the list cannot hold one more (no memory). A handle opened twice is entered
// twice.
int32_t mvRms_registerOpenFile(int32_t handle);
// Removes one entry of the handle; nothing when it is not on the list.
void mvRms_unregisterOpenFile(int32_t handle);
// Closes every file on the list and frees it; the services layer calls it when the VM stops.
void mvRms_onVmStopped();
