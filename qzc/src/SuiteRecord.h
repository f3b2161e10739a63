// The description of one installed suite, as the store, the suite list, the installer, the VM
// host and the manager pass it; the host writes it unchanged as "RunningMIDletSuiteInfo", so its
// 240-byte little-endian layout is fixed.
#pragma once

#include <cstdint>

struct SuiteRecord {
    int32_t suiteId;
    char name[64]; // UTF-8, NUL-terminated
    char vendor[64];
    char version[16];
    char storageRoot[64];
    int32_t domainId;
    int32_t category;
    int32_t romSuite; // 0 or 1
    int32_t spare;
    int32_t jarSize;
    int32_t midletCount;
    int32_t deletionRefused;
};
static_assert(sizeof(SuiteRecord) == 240);
