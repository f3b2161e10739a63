// Until the test-harness mode is built: it is never active, and a harness request fails.
#include "wbx/src/kjava/mivreled_tck.h"

int mvtckRequest(const char*) { return -1; }
int tck_step(const VmRequest*) { return 0; }
int tck_handleRequest(const VmRequest*) { return 0; }
int tck_getState() { return 0; }
int tck_isSequenceActive() { return 0; }
