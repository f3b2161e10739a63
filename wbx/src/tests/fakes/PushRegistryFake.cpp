// The push registry's alarm table as the test sets it; deletions are recorded.
#include "wbx/src/tests/fakes/PushRegistryFake.h"

namespace {

struct Table {
    std::vector<PushAlarm> alarms;
    std::vector<std::u16string> deleted;
};

Table& TheTable()
{
    // Built on first use and kept until the process ends, so alarms stay from one test to the next
    // until SetAlarms replaces them.
    static Table table;
    return table;
}

} // namespace

HRESULT PushRegistry::EnumerateAlarms(std::vector<PushAlarm>& alarms)
{
    // The caller gets a copy, so it can delete alarms while walking its list.
    alarms = TheTable().alarms;
    return S_OK;
}

HRESULT PushRegistry::DeleteAlarm(const PushAlarm& alarm)
{
    Table& table = TheTable();
    table.deleted.push_back(alarm.midletClass);
    // Matches on the class alone: with A, B, A, deleting A leaves B but records A once.
    std::erase_if(
        table.alarms, [&](const PushAlarm& a) { return a.midletClass == alarm.midletClass; });
    return S_OK;
}

namespace push_fake {

void SetAlarms(const std::vector<PushAlarm>& alarms)
{
    TheTable().alarms = alarms;
    TheTable().deleted.clear();
}

std::vector<std::u16string> DeletedClasses() { return TheTable().deleted; }

} // namespace push_fake
