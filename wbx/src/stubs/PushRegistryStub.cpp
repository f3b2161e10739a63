// Until the push registry's alarm table is built: no alarm is stored.
#include "wbx/src/PushRegistry.h"

HRESULT PushRegistry::EnumerateAlarms(std::vector<PushAlarm>& alarms)
{
    alarms.clear();
    return S_OK;
}

HRESULT PushRegistry::DeleteAlarm(const PushAlarm&) { return kPushAlarmNotFound; }
