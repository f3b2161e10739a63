// The ordered view of the installed suites that the VM window starts from (the manager's start
// request names a suite by its position here, so both processes build it the same way), the
// start of the store inside the VM, and the launch and control requests of a MIDlet.
#pragma once

#include "qzc/src/SuiteStoreLink.h"
#include "qzc/src/qzms.h"
#include "wbx/src/kjava/VmRequest.h"

#include <cstdint>
#include <string>
#include <vector>

class cQzmsList {
public:
    // Rebuilds the category list and the suite list from the files as they are now.
    static void Update();
    // 1 with a copy of the record at that position, 0 outside the list.
    static int GetRecordByIndex(int32_t index, SuiteRecord* record);
    static int32_t FindIndexBySuiteId(int32_t suiteId);
    static int32_t FindMidletIndexByClass(const SuiteRecord* record, const char* className);
    static bool ConvertSuiteVendorClassToID(const char16_t* suiteName, const char16_t* vendor,
        const char16_t* midletClass, int32_t* suiteId, int32_t* midletIndex);

    static const std::vector<SuiteRecord>& Suites();
    static const std::vector<QzmsCategory>& Categories();
};

// Prepares the file system and the store inside the VM and rebuilds the list; false (traced)
// when the ROM image or the store cannot be started.
bool InitAppManager();

int32_t qzms_midlet_getLaunchArgs(
    const VmRequest* request, int32_t* suiteId, int32_t* midletIndex, int32_t* domainOverride);
int32_t qzms_midlet_suspend(int32_t timeoutMs);
int32_t qzms_midlet_resume();
int32_t qzms_midlet_terminate();
int32_t qzms_getRunningSuiteId();
int32_t qzms_getRunningMidletIndex();
// The running MIDlet's name from its suite's descriptor file; empty when there is none.
std::u16string qzms_getRunningMidletName();
// After a run of the temporary suite (id 999), removes its files; other requests do nothing.
void qzms_deleteTemporarySuite(const VmRequest* request);
