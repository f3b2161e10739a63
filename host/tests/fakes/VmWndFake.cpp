// The VM window's running ids, as the test scripts them.
#include "host/VmWnd.h"

#include "host/tests/fakes/PortStubs.h"

void GetRunningMidletIds(int* suiteListIndex, int* midletIndex)
{
    port_stubs::RunningMidletIds(suiteListIndex, midletIndex);
}
