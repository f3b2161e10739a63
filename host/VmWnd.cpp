// The running MIDlet's ids as the VM threads read them: those of the last start request.
#include "host/VmWnd.h"

#include "host/MidletLifecycle.h"

void GetRunningMidletIds(int* suiteListIndex, int* midletIndex)
{
    const LifecycleRecord& life = Lifecycle();
    *suiteListIndex = life.runningSuiteListIndex;
    *midletIndex = life.runningMidletIndex;
}
