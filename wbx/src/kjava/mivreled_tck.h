// The host's test-harness mode as the VM threads reach it: the sequence runs on the command
// thread (tck_step) with its run-thread part in tck_handleRequest. The host registers its
// harness (SetTckLink) at its start; until then, and in programs without one, no sequence is
// ever active and a harness request fails. Any thread.
#pragma once

#include "wbx/src/kjava/VmRequest.h"

struct TckLink {
    int (*request)(const char* url);
    int (*step)(const VmRequest* request);
    int (*handleRequest)(const VmRequest* request);
    int (*getState)();
};

void SetTckLink(const TckLink& link);

// 0, or -1 for a null URL, one that does not fit the harness record, or no harness.
int mvtckRequest(const char* url);
int tck_step(const VmRequest* request);
int tck_handleRequest(const VmRequest* request);
// The sequence's state (0 when none runs; 8 and 9 end it).
int tck_getState();
// 1 while a test-harness sequence is active (a MIDlet's end does not end the command thread).
int tck_isSequenceActive();
