// The test-harness mode: never active here.
#include "wbx/src/kjava/mivreled_tck.h"

#include "host/tests/fakes/PortStubs.h"

int mvtckRequest(const char* url)
{
    port_stubs::Recorder().Record("mvtckRequest");
    // Only a null address is refused; the call is recorded either way.
    return url ? 0 : -1;
}

int tck_step(const VmRequest*)
{
    port_stubs::Recorder().Record("tck_step");
    return 0;
}

int tck_handleRequest(const VmRequest*)
{
    port_stubs::Recorder().Record("tck_handleRequest");
    return 0;
}

// Unlike the calls above, these two queries leave no line in the recorder, so polling them doesn't
// disturb expected call lists.
int tck_getState() { return 0; }
int tck_isSequenceActive() { return 0; }
