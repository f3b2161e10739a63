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
// A digest of a suite's whole name and vendor, kept in the record's reserved bytes 222-229
// when either is longer than its field, so that suites whose texts share their first 63 bytes
// stay apart; 0 when both fit.
uint64_t qzms_idx_nameDigest(const char* name, const char* vendor);
// The suite of these stored (cut) texts whose record keeps this digest, or -1.
int32_t qzms_idx_findSuiteByDigest(const char* name, const char* vendor, uint64_t digest);
int32_t qzms_idx_setNameDigest(int32_t id, uint64_t digest);
// The header's page count, or -1.
int32_t qzms_idx_pageCount();
// Counts the records in use again and, when the header disagrees (a process ended between
// writing a page and its header), writes the header with the count and the next sequence number.
int32_t qzms_idx_recount();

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

// ---- per-suite files

constexpr int32_t kQzmsMaxMidlets = 10;
constexpr int32_t kQzmsMaxRawItems = 20;
constexpr int32_t kQzmsMaxStates = 64;
constexpr int32_t kQzmsJdxHeaderBytes = 336;
constexpr int32_t kQzmsJdxEntryBytes = 384;
constexpr int32_t kQzmsRawEntryBytes = 256;
constexpr int32_t kQzmsMssBytes = 268;

// The header of a descriptor file (".jdx").
struct SuiteDescriptorInfo {
    char jarLocation[64];
    char descriptorUrl[240];
    uint8_t destinationNetwork[16]; // a GUID in its 16-byte layout, zero for none
    char reserved[4];
    uint32_t jadSize;
    uint32_t jarSize;
    uint32_t midletCount;
    uint32_t versionMajor;
    uint32_t versionMinor;
    uint32_t versionMicro;
};

// One MIDlet entry of a descriptor file.
struct MidletInfo {
    char midletName[64];
    char iconPath[64];
    char className[256];
};

struct QzmsAttribute {
    char name[64];
    char value[4096];
};
static_assert(sizeof(QzmsAttribute) == 4160);

// File types: 1 index, 2 categories, 3 .jdx, 4 the JAR, 5 .raw, 6 .mss, 7-9 .rs1-.rs3, 10 root.
// Out texts hold at least 256 bytes.
int32_t qzms_util_getPath(int32_t suiteId, int32_t type, char* out);
int32_t qzms_util_buildPath(const char* root, int32_t suiteId, int32_t type, char* out);
int32_t qzms_util_tempPath(int32_t suiteId, int32_t type, char* out);

// The descriptor cache: one suite. Open re-reads the file unless the cached suite has edits
// not yet closed.
int32_t qzms_jdx_open(int32_t suiteId);
int32_t qzms_jdx_close(int32_t writeBack);
int32_t qzms_jdx_getSuiteInfo(SuiteDescriptorInfo* info);
// Keeps the stored destination network while KeepDestinationOnUpdate() is set.
int32_t qzms_jdx_setSuiteInfo(const SuiteDescriptorInfo* info);
// Set by an installation that updates a suite, so that the suite keeps the destination network
// it was given; the manager clears it before a header write that is to replace it.
void SetKeepDestinationOnUpdate(bool keep);
bool KeepDestinationOnUpdate();
int32_t qzms_jdx_getMidletInfo(int32_t n, MidletInfo* info);
int32_t qzms_jdx_setMidletInfo(int32_t n, const MidletInfo* info);
// The header of a suite's descriptor file in one call, for threads outside the store's users
// (the network code's destination network).
int32_t qzms_jdx_readHeader(int32_t suiteId, SuiteDescriptorInfo* info);
int32_t qzms_getMidletInfo(int32_t suiteId, int32_t n, MidletInfo* info);

// The data file (".raw"), written through a temporary file and committed whole.
int32_t qzms_raw_create(int32_t suiteId, int32_t itemCount, const uint32_t* itemLengths);
int32_t qzms_raw_writeItem(
    int32_t k, const char* name, const void* data, const void* reserved, int32_t reservedBytes);
int32_t qzms_raw_commit(int32_t mode);
int32_t qzms_readItemHeader(int32_t suiteId, int32_t k);
int32_t qzms_getItemSize(int32_t suiteId, int32_t k);
// Copies at most sizeBytes of item k; -1 (error 256) when fewer than asked could be read.
int32_t qzms_readSuiteData(int32_t suiteId, int32_t k, void* buffer, int32_t sizeBytes);

// The settings file (".mss") cache: one suite.
int32_t qzms_mss_open(int32_t suiteId);
int32_t qzms_mss_close(int32_t writeBack);
int32_t qzms_mss_setHeader(int32_t domainId, int32_t count);
int32_t qzms_mss_getHeader(int32_t* domainId, int32_t* count);
int32_t qzms_mss_setStates(const uint32_t* states);
int32_t qzms_mss_getStates(uint32_t* states);
int32_t qzms_mss_setState(int32_t i, uint32_t state);

// Descriptor attributes of an installed suite, from its stored descriptor text.
int32_t qzms_getAttribute(int32_t suiteId, const char* name, QzmsAttribute* attribute);
int32_t qzms_getAttributeByIndex(int32_t suiteId, int32_t index, QzmsAttribute* attribute);

// Removes a suite's files (failures ignored: ROM files stay) and its record; -1 when the record
// cannot be freed or written.
int32_t qzms_deleteSuite(int32_t suiteId);

// ---- the manager's additions

// The category the manager shows, 0 at start.
void qzms_setViewCategory(int32_t category);
int32_t qzms_getViewCategory();
// The item of a suite's data file named `name` (at most 200 bytes compared), or -1.
int32_t qzms_findRawEntry(int32_t suiteId, const char* name);
// MIDlet 0 is the suite icon (item 2); MIDlet n the icon of descriptor entry n - 1. The size, or
// -1 with error 2 (bad argument), 3 (no suite) or 256 (read failure).
int32_t qzms_getMidletIconSize(int32_t suiteId, int32_t midlet);
// Copies at most sizeBytes of the icon; 0 or -1 as above.
int32_t qzms_getMidletIcon(int32_t suiteId, int32_t midlet, void* buffer, int32_t sizeBytes);
