// The suite store: the index "gfs://java/suites.idx" of installed suites (a 256-byte header and
// pages of 15 records of 256 bytes, one page cached), the category table "gfs://java/category.dat"
// (16 slots of 256 bytes) and their public lookups. Plain functions with integer results: 0 on
// success, -1 with the reason in qzms_getLastError.
//
// The VM host and the manager each run this code over the same files. Every public call holds
// the store's lock: a mutex of the process and, around its outermost call, the named mutex that
// every process of the handset takes before reading or changing the files. On taking it, a clean
// cached page and a clean category table are dropped and read again; on releasing it, what this
// call changed is written back, so no other process ever sees or overwrites a half-made change.
// A write-back that fails puts back the bytes it had changed and drops the cache.
#pragma once

#include "qzc/src/SuiteRecord.h"

#include <cstdint>

// Store error codes.
constexpr int32_t QZMS_ERR_NO_CATEGORY = 1;
constexpr int32_t QZMS_ERR_NO_SUITE = 3;
constexpr int32_t QZMS_ERR_NO_ATTRIBUTE = 6;
constexpr int32_t QZMS_ERR_NOT_IN_USE = 8;
constexpr int32_t QZMS_ERR_FILE = 256;

constexpr int32_t kQzmsHeaderBytes = 256;
constexpr int32_t kQzmsRecordBytes = 256;
constexpr int32_t kQzmsSlotsPerPage = 15;
constexpr int32_t kQzmsPageBytes = kQzmsSlotsPerPage * kQzmsRecordBytes;
constexpr int32_t kQzmsTemporarySuiteId = 999;
constexpr int32_t kQzmsCategoryFileBytes = 4096;
constexpr int32_t kQzmsCategorySlots = 16;

constexpr const char* kQzmsSuiteIndexFile = "gfs://java/suites.idx";
constexpr const char* kQzmsCategoryFile = "gfs://java/category.dat";
constexpr const char* kQzmsIndexSeed = "rom://midlet/_suites.idx";

// Store life.
int32_t qzms_init(int32_t word);
int32_t qzms_uninit();
// The word keeps the last code set; success does not clear it.
int32_t qzms_getLastError();

// The page cache. The caller holds the store's lock (every public call below takes it).
int32_t qzms_idx_loadPage(int32_t page);
int32_t qzms_idx_writePage(int32_t selector);
int32_t qzms_idx_reload();
// Mode 1 writes a dirty page and the header back; any other mode drops the page unsaved.
int32_t qzms_idx_flush(int32_t mode);
int32_t qzms_idx_readRecord(int32_t slot, SuiteRecord* record);
int32_t qzms_idx_writeRecord(int32_t slot, const SuiteRecord* record);

// Index operations.
int32_t qzms_idx_getSuite(int32_t id, SuiteRecord* record);
// Never hands out id 999, which belongs to the temporary suite.
int32_t qzms_idx_addSuite(const SuiteRecord* record, int32_t* id);
int32_t qzms_idx_updateSuite(const SuiteRecord* record, int32_t id);
int32_t qzms_idx_deleteSuite(int32_t id);
int32_t qzms_idx_setCategory(int32_t id, int32_t category);
// Category -1: the header's count.
int32_t qzms_idx_countSuites(int32_t category);
// Fills at most `capacity` records of the category (-1 all) in index order; the number filled,
// or -1.
int32_t qzms_idx_listSuites(SuiteRecord* records, int32_t category, int32_t capacity);
int32_t qzms_idx_findSuite(const char* name, const char* vendor);

// Public lookups.
int32_t qzms_getSuiteCount(int32_t category);
// Sort keys: 1 name, 2 vendor, 3 category, 4 ROM flag, 5 spare flag, 6 JAR size; others keep
// index order. Fills at most `capacity` records; 0 or -1.
int32_t qzms_getSuiteList(
    int32_t category, SuiteRecord* records, int32_t sortKey, int32_t capacity);
int32_t qzms_getSuiteInfo(int32_t id, SuiteRecord* record);
int32_t qzms_findSuite(const char* name, const char* vendor);
int32_t qzms_setSuiteCategory(int32_t id, int32_t category);

// Categories.
struct QzmsCategory {
    int32_t number;
    char name[64]; // UTF-8
    int32_t preset;
};

// The name of category n (-1: the pseudo category "all") into a buffer of sizeChars UTF-16
// units, terminator included; 1, or 0 when there is no category n.
using QzmsCategoryNameCallback = int32_t (*)(int32_t n, char16_t* buffer, int32_t sizeChars);

void qzms_setCategoryNameCallback(QzmsCategoryNameCallback callback);
int32_t qzms_getCategoryCount();
int32_t qzms_getCategoryList(QzmsCategory* entries, int32_t capacity);
int32_t qzms_findCategory(const char* name);
int32_t qzms_loadCategories();
int32_t qzms_saveCategories();
// The manager's edits: name a free slot (its number, or -1) or rename or free one.
int32_t qzms_addCategory(const char* name);
int32_t qzms_renameCategory(int32_t number, const char* name);
int32_t qzms_removeCategory(int32_t number);

// The store's lock, for a caller that runs several store calls as one change (an installation).
class QzmsStoreLock {
public:
    QzmsStoreLock();
    ~QzmsStoreLock();
    QzmsStoreLock(const QzmsStoreLock&) = delete;
    QzmsStoreLock& operator=(const QzmsStoreLock&) = delete;
    // Writes back what the outermost holder changed; false (and the change undone) on failure.
    bool Commit();
};
