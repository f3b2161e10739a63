// A start of the host by the run-at-time service: which alarm's MIDlet to start.
#include "qzc/src/PushRegistry.h"

#include "utils/TimeUtil.h"

#include <algorithm>

namespace {

constexpr HRESULT kNoAlarm = static_cast<HRESULT>(0x80070490u); // ERROR_NOT_FOUND

} // namespace

HRESULT PushRegistry::OnAlarmLaunched(
    std::u16string& suite, std::u16string& vendor, std::u16string& midletClass)
{
    const int64_t now = GetCurrentJavaMillis();
    std::vector<PushAlarmEntry> alarms;
    EnumerateAlarms(alarms);
    if (alarms.empty())
        return kNoAlarm;
    const PushAlarmEntry* chosen = nullptr;
    if (alarms.size() == 1) {
        chosen = &alarms.front(); // the service started the host for it, whatever the clock says
    } else {
        std::stable_sort(alarms.begin(), alarms.end(),
            [](const PushAlarmEntry& a, const PushAlarmEntry& b) { return a.timeMs < b.timeMs; });
        for (auto it = alarms.rbegin(); it != alarms.rend() && !chosen; ++it)
            if (it->timeMs < now)
                chosen = &*it;
    }
    if (chosen) {
        suite = chosen->suite;
        vendor = chosen->vendor;
        midletClass = chosen->midletClass;
        // Only the alarm started goes: another due alarm stays and is asked for again below, so
        // the service starts the host for it at once.
        DeleteAlarm(chosen->suite, chosen->vendor, chosen->midletClass);
    }
    ScheduleEarliestAlarm();
    return chosen ? S_OK : kNoAlarm;
}
