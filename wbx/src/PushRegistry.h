// The push registry's alarms as the VM host reads them when the platform's run-at-time service
// starts it ("AppRunAtTime"): the stored alarms, their removal, and the choice of the alarm whose
// MIDlet is to start.
#pragma once

#include "platform/win/Types.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr HRESULT kPushAlarmNotFound = static_cast<HRESULT>(0x80070490);

struct PushAlarm {
    std::u16string suiteName;
    std::u16string vendorName;
    std::u16string midletClass;
    int64_t dueTimeMs = 0; // Java milliseconds, UTC
};

class PushRegistry {
public:
    // Every stored alarm, in no particular order.
    static HRESULT EnumerateAlarms(std::vector<PushAlarm>& alarms);
    static HRESULT DeleteAlarm(const PushAlarm& alarm);
    // S_OK with the MIDlet of the alarm to start, kPushAlarmNotFound when none is due. One
    // stored alarm is taken whatever its time; of several, the latest of those already due, and
    // every due alarm is deleted.
    static HRESULT OnAlarmLaunched(
        std::u16string& suiteName, std::u16string& vendorName, std::u16string& midletClass);
    // The same at a given time.
    static HRESULT OnAlarmLaunchedAt(int64_t nowMs, std::u16string& suiteName,
        std::u16string& vendorName, std::u16string& midletClass);
};
