// Until the VM window keeps the last start request's ids: no MIDlet is running.
#include "host/VmWnd.h"

void GetRunningMidletIds(int* suiteListIndex, int* midletIndex)
{
    *suiteListIndex = -1;
    *midletIndex = -1;
}
