// The host's test-harness mode (see mivreled_tck.cpp): the functions the VM threads reach
// through the link it registers, and the callbacks it hands to the store and the HTTP client.
#pragma once

#include "wbx/src/kjava/VmRequest.h"

#include <cstdint>

// Hands the harness to the VM threads (wbx/src/kjava/mivreled_tck.h); the program's start.
void RegisterTckLink();

int TckRequest(const char* url);
int TckStep(const VmRequest* request);
int TckHandleRequest(const VmRequest* request);
int TckGetState();

// The end of the descriptor check and of the installation (result < 0: refused): 200 or 900 to
// the command thread once result reaches expected. 1.
int32_t tck_onHttpComplete(int32_t result, int32_t expected);
int32_t tck_onDownloadComplete(int32_t result, int32_t expected, int32_t suiteId);
// The launched MIDlet's state callback: 1 it runs, 3 its run is over.
void tck_stateCallback(int32_t code);
// Removes an installed suite completely: push entries, files, index record. 0.
int32_t kjava_core_deleteSuite(int32_t suiteId);
