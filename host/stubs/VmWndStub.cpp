// Until the VM window keeps the last start request: no MIDlet is running and no suite record.
#include "host/VmWnd.h"

void GetRunningMidletIds(int* suiteListIndex, int* midletIndex)
{
    *suiteListIndex = -1;
    *midletIndex = -1;
}

const SuiteRecord* GetRunningSuiteRecord()
{
    static const SuiteRecord none = [] {
        SuiteRecord r {};
        r.suiteId = -1;
        return r;
    }();
    return &none;
}
