// The VM window's running suite, set by the test (both functions of host/VmWnd.h, so the
// stand-in's object is never linked beside this one).
#include "qzc/src/tests/fakes/RunningSuiteFake.h"

#include "host/VmWnd.h"

namespace {

SuiteRecord& Record()
{
    static SuiteRecord record = [] {
        SuiteRecord r {};
        r.suiteId = -1;
        return r;
    }();
    return record;
}

} // namespace

namespace running_suite_fake {

void Set(const SuiteRecord& record) { Record() = record; }

} // namespace running_suite_fake

void GetRunningMidletIds(int* suiteListIndex, int* midletIndex)
{
    *suiteListIndex = -1;
    *midletIndex = -1;
}

const SuiteRecord* GetRunningSuiteRecord() { return &Record(); }
