// The suite store's process-wide state, shared by its files.
#pragma once

#include "platform/win/Types.h"
#include "qzc/src/qzms.h"

#include <cstdint>
#include <mutex>

namespace qzms_detail {

struct StoreState {
    std::recursive_mutex lock;
    int depth = 0; // of the lock; the named mutex is held while above 0
    HANDLE namedLock = nullptr;
    bool started = false;
    int32_t initWord = 0;
    int32_t lastError = 0;

    uint8_t header[kQzmsHeaderBytes] {};
    uint8_t page[kQzmsPageBytes] {};
    int32_t cachedPage = -1;
    bool dirty = false;
    // What the file holds for the cached page and the header, to put back after a failed write.
    uint8_t diskHeader[kQzmsHeaderBytes] {};
    uint8_t diskPage[kQzmsPageBytes] {};
    bool pageOnDisk = false; // false for a page appended in memory only

    uint8_t categories[kQzmsCategoryFileBytes] {};
    bool categoriesDirty = false;
    uint32_t categoryMode = 0;
    int32_t presetCount = 3;
    QzmsCategoryNameCallback categoryCallback = nullptr;
};

StoreState& Store();
// The result, or -1 with error 256 when writing back the changes failed.
int32_t Finish(QzmsStoreLock& lock, int32_t result);
// Reads the category file again when it exists; a table never written stays as built.
void RereadCategories();

} // namespace qzms_detail
