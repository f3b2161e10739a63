// Recording fakes of the host's neighbours on the VM threads' road: the VM runner's steps, the
// VM window's posting function and running ids, the suite store's launch, the network port and
// the test-harness mode. Tests read what was called and script the few results that matter.
#pragma once

#include "platform/testsupport/CallRecorder.h"
#include "platform/win/Types.h"

#include <vector>

namespace port_stubs {

// Names of the neighbour calls made so far, in order ("PortLayer_Start", "qzms_init", ...);
// kjava_ve_runVm is recorded with the start's words: "kjava_ve_runVm 7 2 -1".
platform::testsupport::CallRecorder& Recorder();
// Messages posted to the VM window so far, in order.
std::vector<UINT> WindowPosts();
// Waits until the VM window has received `message` `count` times in all; false on time-out.
bool WaitForWindowPost(UINT message, int count, DWORD timeoutMs);

void SetCheckVmMemoryResult(int result);
int CheckVmMemoryResult();
// What PortLayer_Start answers (1 until set; back to 1 at each reset).
void SetPortLayerStartResult(int result);
int PortLayerStartResult();
void SetRunningMidletIds(int suiteListIndex, int midletIndex);
void RunningMidletIds(int* suiteListIndex, int* midletIndex);
// Forgets the calls and posts and puts every scripted result back.
void Reset();

} // namespace port_stubs
