// The choice of the alarm the run-at-time service started the host for.
#include "wbx/src/PushRegistry.h"

#include "utils/TimeUtil.h"

#include <algorithm>

// Picks the MIDlet to start from the stored alarms and deletes the alarms it has dealt with. This
// entry supplies the current time to OnAlarmLaunchedAt, which does the work and leaves the output
// strings untouched when it returns kPushAlarmNotFound.
HRESULT PushRegistry::OnAlarmLaunched(
    std::u16string& suiteName, std::u16string& vendorName, std::u16string& midletClass)
{
    return OnAlarmLaunchedAt(GetCurrentJavaMillis(), suiteName, vendorName, midletClass);
}

HRESULT PushRegistry::OnAlarmLaunchedAt(int64_t nowMs, std::u16string& suiteName,
    std::u16string& vendorName, std::u16string& midletClass)
{
    std::vector<PushAlarm> alarms;
    EnumerateAlarms(alarms);
    if (alarms.empty())
        return kPushAlarmNotFound;
    if (alarms.size() == 1) {
        suiteName = alarms[0].suiteName;
        vendorName = alarms[0].vendorName;
        midletClass = alarms[0].midletClass;
        DeleteAlarm(alarms[0]);
        return S_OK;
    }
    std::stable_sort(alarms.begin(), alarms.end(),
        [](const PushAlarm& a, const PushAlarm& b) { return a.dueTimeMs < b.dueTimeMs; });
    bool found = false;
    // Walks from the latest to the earliest. With nowMs 1000 and alarms at 400, 900 and 1500, the
    // one at 1500 stays stored, 900 is chosen, and both 900 and 400 are deleted.
    for (auto alarm = alarms.rbegin(); alarm != alarms.rend(); ++alarm) {
        if (alarm->dueTimeMs >= nowMs)
            continue;
        if (!found) {
            suiteName = alarm->suiteName;
            vendorName = alarm->vendorName;
            midletClass = alarm->midletClass;
            found = true;
        }
        DeleteAlarm(*alarm);
    }
    return found ? S_OK : kPushAlarmNotFound;
}
