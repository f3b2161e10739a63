// What the VM threads use of the suite store: its start, the file system's physical roots and
// the MIDlet launch, which posts VMREQ_START to the command thread.
#pragma once

#include "wbx/src/kjava/kjava_ve_callback.h"

#include <cstdint>

void InitGfsPhysicalRoots();
int32_t qzms_init(int32_t word);
// Closes the suite store; the VM window calls it at its end when a MIDlet was launched.
int32_t qzms_uninit();
// Stores the state callback (kjava_ve_setStateCallback) and posts {origin 1, VMREQ_START} with
// the suite id, MIDlet index and domain override to target 2.
int32_t qzms_midlet_postLaunch(
    int32_t suiteId, int32_t midletIndex, int32_t domainOverride, KveStateCallback callback);
int32_t qzms_midlet_launch(int32_t suiteId, int32_t midletIndex, KveStateCallback callback);
