// The running MIDlet's ids as the VM threads read them: those of the last start request.
#include "host/VmWnd.h"

#include "host/VmWindow.h"

void GetRunningMidletIds(int* suiteListIndex, int* midletIndex)
{
    const VmWindowRecord& record = VmWnd_Record();
    *suiteListIndex = record.runningSuiteListIndex;
    *midletIndex = record.runningMidletIndex;
}
