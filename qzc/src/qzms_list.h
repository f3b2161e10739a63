// The ordered view of the installed suites that the VM window starts from (the manager's start
// request names a suite by its position here, so both processes build it the same way), the
// start of the store inside the VM, and the launch and control requests of a MIDlet.
#pragma once

#include "qzc/src/SuiteStoreLink.h"
#include "qzc/src/qzms.h"
#include "utils/ByteArray.h"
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
    // Empties both lists (the store's end).
    static void Clear();

    // The manager's members (port/ams/AmsSuiteList.cpp); category -1 is every category.
    static int GetRecordInCategory(int32_t category, int32_t n, SuiteRecord* record);
    static int32_t GetSuiteId(int32_t index);
    static int32_t CountDeletable();
    static int32_t CountDeletableInCategory(int32_t category);
    static int GetSuiteInfo(int32_t suiteId, SuiteRecord* record);
    // Fills `name` with the domain's name; the record's domain id.
    static int32_t GetDomainName(const SuiteRecord* record, std::u16string* name);
    // MIDlet 0 is the suite's own icon; 1 with the icon's bytes, else 0 and `icon` empty.
    static int GetMidletIcon(const SuiteRecord* record, int32_t midlet, ByteArray* icon);
    static int Uninit();
};

// The list position of the suite of that name and vendor (compared byte for byte), or -1.
int32_t FindSuiteByNameVendor(const char* name, const char* vendor);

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
