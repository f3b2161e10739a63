// The suite index: its page cache, the records, the store's start and end and the store's lock.
#include "qzc/src/qzms.h"

#include "platform/win/ModuleState.h"
#include "platform/win/Sync.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzfs2_rom.h"
#include "qzc/src/qzms_ota.h"
#include "qzc/src/qzms_state.h"
#include "utils/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <string>

using qzms_detail::Store;
using qzms_detail::StoreState;

namespace {

// Ids and page numbers with this bit are refused throughout, which leaves 0 to 16383 as suite ids.
constexpr int32_t kSecondFileBit = 0x4000;
// Bytes 222-229 of a record, of its reserved bytes: the digest of a cut name and vendor.
constexpr int32_t kDigestOffset = 222;

uint16_t Load16(const uint8_t* p) { return wire::Load<uint16_t>(p, false); }
void Store16(uint16_t v, uint8_t* p) { wire::Store<uint16_t>(v, p, false); }

// The header holds the page count at 10, the number of suites in use at 12 and the next sequence
// number at 14. A change here is in memory only, and reaches the file together with the cached
// page in WritePage.
int16_t PageCount(const StoreState& s) { return static_cast<int16_t>(Load16(s.header + 10)); }
void SetPageCount(StoreState& s, int v) { Store16(static_cast<uint16_t>(v), s.header + 10); }
uint16_t SuitesInUse(const StoreState& s) { return Load16(s.header + 12); }
void SetSuitesInUse(StoreState& s, int v) { Store16(static_cast<uint16_t>(v), s.header + 12); }

// Points into the one cached page, so it is valid only until another page is loaded.
uint8_t* Slot(StoreState& s, int32_t slot) { return s.page + slot * kQzmsRecordBytes; }
bool InUse(StoreState& s, int32_t slot) { return Slot(s, slot)[0] == 1; }

// The code stays until the next failure, since success does not reset it; it means something only
// after a call that returned an error.
int32_t Fail(int32_t code)
{
    Store().lastError = code;
    return -1;
}

int32_t OffsetOfPage(int32_t page) { return kQzmsHeaderBytes + page * kQzmsPageBytes; }

// A fixed text field, always terminated in the copy.
void CopyText(char* out, size_t outBytes, const uint8_t* field, size_t fieldBytes)
{
    const size_t n
        = std::min(outBytes - 1, strnlen(reinterpret_cast<const char*>(field), fieldBytes));
    std::memcpy(out, field, n);
    std::memset(out + n, 0, outBytes - n);
}
void PutText(uint8_t* field, size_t fieldBytes, const char* text, size_t textBytes)
{
    const size_t n = std::min(fieldBytes - 1, strnlen(text, textBytes));
    std::memset(field, 0, fieldBytes);
    std::memcpy(field, text, n);
}

// Reads header and page p from the file; the cache is empty on any failure.
int32_t ReadPage(StoreState& s, int32_t page)
{
    s.cachedPage = -1;
    s.dirty = false;
    const QzfsOpenMode mode { 1, 0x40 };
    const int32_t d = qzfs_open(kQzmsSuiteIndexFile, &mode);
    if (d < 0)
        return Fail(QZMS_ERR_FILE);
    const bool ok = qzfs_read(d, s.header, kQzmsHeaderBytes) == kQzmsHeaderBytes
        && qzfs_seek(d, OffsetOfPage(page), 0) >= 0
        && qzfs_read(d, s.page, kQzmsPageBytes) == kQzmsPageBytes;
    qzfs_close(d);
    if (!ok)
        return Fail(QZMS_ERR_FILE);
    // These copies are what WritePage puts back if a later write fails half way.
    std::memcpy(s.diskHeader, s.header, sizeof s.header);
    std::memcpy(s.diskPage, s.page, sizeof s.page);
    s.pageOnDisk = true;
    s.cachedPage = page;
    return 0;
}

// Writes the cached page, then the header. A failure puts back what was on disk before (an
// appended page is cut off again), so the file stays as it was.
int32_t WritePage(StoreState& s)
{
    const QzfsOpenMode mode { 2, 0x40 };
    const int32_t d = qzfs_open(kQzmsSuiteIndexFile, &mode);
    if (d < 0)
        return Fail(QZMS_ERR_FILE);
    const int32_t offset = OffsetOfPage(s.cachedPage);
    // The page goes before the header. If the process ends between the two, the records are there
    // and only the counters are old, which is the state qzms_idx_recount repairs at the next
    // start.
    bool ok
        = qzfs_seek(d, offset, 0) >= 0 && qzfs_write(d, s.page, kQzmsPageBytes) == kQzmsPageBytes;
    ok = ok && qzfs_seek(d, 0, 0) >= 0
        && qzfs_write(d, s.header, kQzmsHeaderBytes) == kQzmsHeaderBytes;
    if (!ok) {
        if (s.pageOnDisk) {
            qzfs_seek(d, offset, 0);
            qzfs_write(d, s.diskPage, kQzmsPageBytes);
        } else {
            qzfs_truncate(d, offset);
        }
        qzfs_seek(d, 0, 0);
        qzfs_write(d, s.diskHeader, kQzmsHeaderBytes);
    }
    qzfs_close(d);
    if (!ok)
        return Fail(QZMS_ERR_FILE);
    // The new contents become the ones to go back to, and an appended page now counts as on disk,
    // so a later failure restores it rather than cutting it off.
    std::memcpy(s.diskHeader, s.header, sizeof s.header);
    std::memcpy(s.diskPage, s.page, sizeof s.page);
    s.pageOnDisk = true;
    s.dirty = false;
    return 0;
}

// Makes page p the cached one, writing a dirty page back first.
int32_t SwitchTo(StoreState& s, int32_t page)
{
    if (s.cachedPage == page)
        return 0;
    if (s.cachedPage >= 0 && s.dirty && qzms_idx_writePage(0) != 0)
        return -1;
    return qzms_idx_loadPage(page);
}

// Since 0x4000 to 0x7FFF all carry the second file bit, the highest id accepted is 0x3FFF.
bool BadId(int32_t id) { return id < 0 || (id & kSecondFileBit) || id > 0x7FFF; }

// The in-use record of `id` in the cached page, or null with the store's error set (`notInUse`
// when the slot is free).
uint8_t* InUseRecord(StoreState& s, int32_t id, int32_t notInUse)
{
    if (BadId(id)) {
        Fail(QZMS_ERR_FILE);
        return nullptr;
    }
    // An id is a position and is not stored in the record: page times slots per page plus slot.
    // The quotient gives the page and the remainder the slot.
    if (SwitchTo(s, id / kQzmsSlotsPerPage) != 0)
        return nullptr;
    uint8_t* r = Slot(s, id % kQzmsSlotsPerPage);
    if (r[0] != 1) {
        Fail(notInUse);
        return nullptr;
    }
    return r;
}

void ReadFields(const uint8_t* r, SuiteRecord* record)
{
    CopyText(record->name, sizeof record->name, r + 1, 64);
    CopyText(record->vendor, sizeof record->vendor, r + 65, 64);
    CopyText(record->version, sizeof record->version, r + 129, 16);
    CopyText(record->storageRoot, sizeof record->storageRoot, r + 145, 64);
    record->domainId = r[209];
    record->category = r[210];
    record->jarSize = static_cast<int32_t>(wire::Load<uint32_t>(r + 211, false));
    record->romSuite = r[215] == 1;
    record->spare = r[216] == 1;
    record->midletCount = r[218];
    record->deletionRefused = r[221] == 1;
}

// Must mirror ReadFields. The in-use mark at 0, the sequence number at 219 and the name digest at
// 222 are not touched, so an update of the fields keeps them.
void WriteFields(uint8_t* r, const SuiteRecord* record)
{
    PutText(r + 1, 64, record->name, sizeof record->name);
    PutText(r + 65, 64, record->vendor, sizeof record->vendor);
    PutText(r + 129, 16, record->version, sizeof record->version);
    PutText(r + 145, 64, record->storageRoot, sizeof record->storageRoot);
    r[209] = static_cast<uint8_t>(record->domainId);
    r[210] = static_cast<uint8_t>(record->category);
    wire::Store<uint32_t>(static_cast<uint32_t>(record->jarSize), r + 211, false);
    r[215] = record->romSuite ? 1 : 0;
    r[216] = record->spare ? 1 : 0;
    r[218] = static_cast<uint8_t>(record->midletCount);
    r[221] = record->deletionRefused ? 1 : 0;
}

// Creates the index file from the image in the ROM. A partly written file is removed, so the next
// start finds none and seeds again.
int32_t WriteSeed()
{
    uint32_t size = 0;
    const uint8_t* seed = qzfs_rom_getFileDataPointer(kQzmsIndexSeed, &size);
    if (!seed)
        return Fail(QZMS_ERR_FILE);
    const QzfsOpenMode mode { 2, 0x10 };
    const int32_t d = qzfs_open(kQzmsSuiteIndexFile, &mode);
    if (d < 0)
        return Fail(QZMS_ERR_FILE);
    const bool ok = qzfs_write(d, seed, static_cast<int32_t>(size)) == static_cast<int32_t>(size);
    qzfs_close(d);
    if (!ok) {
        qzfs_remove(kQzmsSuiteIndexFile);
        return Fail(QZMS_ERR_FILE);
    }
    return 0;
}

// Copies "rom://midlet/<i>.mss" to the settings file of each preinstalled suite i.
int32_t CopyPreinstalledSettings()
{
    // Category 1 is the one named preinstalled, and the number of its suites is used as an id
    // range: with three of them, ids 0, 1 and 2 are copied. The seed must therefore place these
    // suites at the lowest ids.
    const int32_t n = qzms_idx_countSuites(1);
    if (n < 0)
        return -1;
    for (int32_t i = 0; i < n; ++i) {
        SuiteRecord record {};
        if (qzms_idx_getSuite(i, &record) != 0)
            return -1;
        const std::string source = "rom://midlet/" + std::to_string(i) + ".mss";
        uint32_t size = 0;
        const uint8_t* bytes = qzfs_rom_getFileDataPointer(source.c_str(), &size);
        if (!bytes)
            return Fail(QZMS_ERR_FILE);
        const std::string target = std::string(record.storageRoot) + std::to_string(i) + ".mss";
        const QzfsOpenMode mode { 2, 0x10 };
        const int32_t d = qzfs_open(target.c_str(), &mode);
        if (d < 0)
            return Fail(QZMS_ERR_FILE);
        const bool ok
            = qzfs_write(d, bytes, static_cast<int32_t>(size)) == static_cast<int32_t>(size);
        qzfs_close(d);
        if (!ok)
            return Fail(QZMS_ERR_FILE);
    }
    return 0;
}

void ResetStoreForTests()
{
    StoreState& s = Store();
    std::lock_guard guard(s.lock);
    if (s.namedLock)
        CloseHandle(s.namedLock);
    s.namedLock = nullptr;
    s.started = false;
    s.cachedPage = -1;
    s.dirty = false;
    s.categoriesDirty = false;
    s.lastError = 0;
    s.categoryMode = 0;
    s.categoryCallback = nullptr;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetStoreForTests);

// ---- the store's lock

QzmsStoreLock::QzmsStoreLock()
{
    StoreState& s = Store();
    s.lock.lock();
    // The depth is changed only while s.lock is held, so it needs no protection of its own.
    if (s.depth++ > 0)
        return;
    if (!s.namedLock)
        s.namedLock = CreateMutexW(nullptr, FALSE, u"MivrelSuiteStore");
    if (s.namedLock)
        WaitForSingleObject(s.namedLock, INFINITE); // an abandoned lock is taken over as it is
    // Before the start there is no cached state to refresh; qzms_init loads the files and recovers
    // the journal itself, under this same lock.
    if (!s.started)
        return;
    // Another process may have changed the files since this one last held the lock.
    if (s.cachedPage >= 0 && !s.dirty)
        ReadPage(s, s.cachedPage);
    if (!s.categoriesDirty)
        qzms_detail::RereadCategories();
    // A journal seen here was left by a process that ended in its commit: every commit is made
    // and ended within one hold of the lock. Settled before anything reads or changes the store.
    qzms_ota_recover();
}

QzmsStoreLock::~QzmsStoreLock()
{
    StoreState& s = Store();
    if (--s.depth == 0) {
        // What no Commit wrote is dropped: the files keep what they had. A page appended in
        // memory only goes too; the next holder appends it again from the file's header.
        if (s.dirty || !s.pageOnDisk) {
            s.cachedPage = -1;
            s.dirty = false;
        }
        // Still being dirty means that the table was not saved, so the copy on disk replaces the
        // changed one. This has to happen before the named lock is released, while no other
        // process can write the file.
        if (s.categoriesDirty)
            qzms_detail::RereadCategories();
        if (s.namedLock)
            ReleaseMutex(s.namedLock);
    }
    s.lock.unlock();
}

// Writes the changed index page and category table. Whatever is not committed before the outermost
// lock ends is dropped by its destructor, so each changing function has to end through here or
// Finish.
bool QzmsStoreLock::Commit()
{
    StoreState& s = Store();
    // A nested call reports success without writing, and its changes wait for the outermost
    // holder's commit. A sequence of calls under one lock is thus written at its end, apart from
    // index pages that a page switch wrote earlier.
    if (s.depth != 1)
        return true;
    bool ok = true;
    // When the write fails, the cached page is dropped with its changes, so later reads see what
    // the file holds.
    if (s.cachedPage >= 0 && s.dirty && WritePage(s) != 0) {
        s.cachedPage = -1;
        s.dirty = false;
        ok = false;
    }
    // Tried even when the index failed; one failure is enough to make the result false.
    if (s.categoriesDirty && qzms_saveCategories() != 0)
        ok = false;
    return ok;
}

namespace qzms_detail {

StoreState& Store() { return platform::win::Module<StoreState>(); }

// Commits and passes the result through, including a negative one. A failed commit replaces any
// result by -1, so success is not reported for changes that did not reach the disk.
int32_t Finish(QzmsStoreLock& lock, int32_t result)
{
    if (!lock.Commit())
        return Fail(QZMS_ERR_FILE);
    return result;
}

} // namespace qzms_detail

int32_t qzms_getLastError() { return Store().lastError; }

// ---- the page cache

int32_t qzms_idx_loadPage(int32_t page)
{
    StoreState& s = Store();
    if (page & kSecondFileBit)
        return Fail(QZMS_ERR_FILE);
    // The page count is in the cached header, so the range test and the append apply only while
    // some page is cached. With an empty cache the file is read directly, and a page past its end
    // fails as a short read.
    if (s.cachedPage >= 0) {
        const int32_t count = PageCount(s);
        if (page == s.cachedPage)
            return 0;
        if (page < 0 || page > count)
            return Fail(QZMS_ERR_FILE);
        if (page == count) {
            if (s.dirty && WritePage(s) != 0)
                return -1;
            // Only the in-use marks are cleared; the other bytes are left from the page before,
            // and qzms_idx_addSuite clears a whole record before it fills it.
            for (int32_t slot = 0; slot < kQzmsSlotsPerPage; ++slot)
                Slot(s, slot)[0] = 0;
            // Saved before the count goes up: if writing the new page fails, WritePage restores
            // this header and cuts the file at the page's offset.
            std::memcpy(s.diskHeader, s.header, sizeof s.header);
            SetPageCount(s, count + 1);
            s.cachedPage = page;
            s.pageOnDisk = false;
            // An empty appended page is not worth writing. It becomes dirty with its first record,
            // and until then it can be dropped without loss.
            s.dirty = false;
            return 0;
        }
    }
    if (page < 0)
        return Fail(QZMS_ERR_FILE);
    return ReadPage(s, page);
}

// Empties the cache whether or not the write succeeds, so the next access reads from the file.
int32_t qzms_idx_writePage(int32_t selector)
{
    StoreState& s = Store();
    if ((selector & kSecondFileBit) || s.cachedPage < 0)
        return Fail(QZMS_ERR_FILE);
    const int32_t result = WritePage(s);
    s.cachedPage = -1;
    return result;
}

// Discards the cached page with its changes and starts again from page 0 and its header.
int32_t qzms_idx_reload()
{
    StoreState& s = Store();
    s.cachedPage = -1;
    s.dirty = false;
    return ReadPage(s, 0);
}

// Mode 1 writes a dirty page first; another mode throws its changes away. The cache is empty
// afterwards in both cases.
int32_t qzms_idx_flush(int32_t mode)
{
    StoreState& s = Store();
    int32_t result = 0;
    if (mode == 1 && s.cachedPage >= 0 && s.dirty)
        result = WritePage(s);
    s.cachedPage = -1;
    s.dirty = false;
    return result;
}

int32_t qzms_idx_readRecord(int32_t slot, SuiteRecord* record)
{
    StoreState& s = Store();
    if (s.cachedPage < 0 || slot < 0 || slot >= kQzmsSlotsPerPage || !record)
        return Fail(QZMS_ERR_FILE);
    ReadFields(Slot(s, slot), record);
    return 0;
}

// Works on a slot of whichever page is cached and changes neither the in-use mark nor the
// counters; adding a suite is the work of qzms_idx_addSuite.
int32_t qzms_idx_writeRecord(int32_t slot, const SuiteRecord* record)
{
    StoreState& s = Store();
    if (s.cachedPage < 0 || slot < 0 || slot >= kQzmsSlotsPerPage || !record)
        return Fail(QZMS_ERR_FILE);
    WriteFields(Slot(s, slot), record);
    s.dirty = true;
    return 0;
}

// ---- records

int32_t qzms_idx_getSuite(int32_t id, SuiteRecord* record)
{
    StoreState& s = Store();
    if (BadId(id))
        return Fail(QZMS_ERR_FILE);
    if (SwitchTo(s, id / kQzmsSlotsPerPage) != 0)
        return -1;
    const int32_t slot = id % kQzmsSlotsPerPage;
    if (!InUse(s, slot))
        return Fail(QZMS_ERR_NO_SUITE);
    *record = {};
    ReadFields(Slot(s, slot), record);
    // Filled in from the argument, because the record itself does not hold its id.
    record->suiteId = id;
    return 0;
}

// Takes a free slot of the cached page if there is one, and otherwise searches from page 0, which
// may end in an appended page. The id is therefore not always the lowest free one, and the ids of
// removed suites are used again.
int32_t qzms_idx_addSuite(const SuiteRecord* record, int32_t* id)
{
    StoreState& s = Store();
    auto freeSlot = [&s]() {
        for (int32_t slot = 0; slot < kQzmsSlotsPerPage; ++slot) {
            // The slot whose number would equal the temporary suite's id is passed over, so that
            // no stored suite can be mistaken for it.
            if (!InUse(s, slot) && s.cachedPage * kQzmsSlotsPerPage + slot != kQzmsTemporarySuiteId)
                return slot;
        }
        return -1;
    };
    int32_t slot = s.cachedPage >= 0 ? freeSlot() : -1;
    for (int32_t page = 0; slot < 0; ++page) {
        if (s.cachedPage >= 0 && page > PageCount(s))
            return Fail(QZMS_ERR_FILE);
        // Ends the search before a page whose ids would reach 0x4000.
        if (page * kQzmsSlotsPerPage >= kSecondFileBit)
            return Fail(QZMS_ERR_FILE);
        if (SwitchTo(s, page) != 0)
            return -1;
        slot = freeSlot();
    }
    uint8_t* r = Slot(s, slot);
    // A removed record keeps its old bytes, and WriteFields does not cover them all. Without this,
    // the new suite could inherit the name digest of the one before.
    std::memset(r, 0, kQzmsRecordBytes);
    r[0] = 1;
    WriteFields(r, record);
    // The record takes the number from the header and the header moves on by one, wrapping from
    // 65535 to 0. qzms_idx_recount relies on this: the header's next number is normally not found
    // in a record.
    const uint16_t sequence = Load16(s.header + 14);
    Store16(sequence, r + 219);
    Store16(static_cast<uint16_t>(sequence + 1), s.header + 14);
    SetSuitesInUse(s, SuitesInUse(s) + 1);
    s.dirty = true;
    *id = s.cachedPage * kQzmsSlotsPerPage + slot;
    return 0;
}

// Replaces the fields in place; the sequence number and name digest of the record are kept.
int32_t qzms_idx_updateSuite(const SuiteRecord* record, int32_t id)
{
    StoreState& s = Store();
    if (BadId(id))
        return Fail(QZMS_ERR_FILE);
    if (SwitchTo(s, id / kQzmsSlotsPerPage) != 0)
        return -1;
    uint8_t* r = Slot(s, id % kQzmsSlotsPerPage);
    r[0] = 1;
    WriteFields(r, record);
    s.dirty = true;
    return 0;
}

// Clears the in-use mark only. The page and the lowered count are written by the caller's commit
// or by the next page switch.
int32_t qzms_idx_deleteSuite(int32_t id)
{
    StoreState& s = Store();
    uint8_t* r = InUseRecord(s, id, QZMS_ERR_NOT_IN_USE);
    if (!r)
        return -1;
    r[0] = 0;
    SetSuitesInUse(s, SuitesInUse(s) - 1);
    s.dirty = true;
    return 0;
}

int32_t qzms_idx_setCategory(int32_t id, int32_t category)
{
    StoreState& s = Store();
    uint8_t* r = InUseRecord(s, id, QZMS_ERR_NO_SUITE);
    if (!r)
        return -1;
    r[210] = static_cast<uint8_t>(category);
    s.dirty = true;
    return 0;
}

namespace {

// Calls visit(id, slot bytes) for every record in use, page by page; false on a read failure.
template <class Visit> bool ScanPages(StoreState& s, Visit visit)
{
    if (s.cachedPage < 0 && qzms_idx_loadPage(0) != 0)
        return false;
    const int32_t pages = PageCount(s);
    for (int32_t page = 0; page < pages; ++page) {
        // Writes back a dirty page before moving on, so even a lookup can write to the index, and
        // the scan ends with a different page cached.
        if (SwitchTo(s, page) != 0)
            return false;
        for (int32_t slot = 0; slot < kQzmsSlotsPerPage; ++slot) {
            if (InUse(s, slot) && !visit(page * kQzmsSlotsPerPage + slot, Slot(s, slot)))
                return true;
        }
    }
    return true;
}

// Whether the record holds these (cut) names.
bool SameNames(const uint8_t* r, const char* name, const char* vendor)
{
    return strncmp(reinterpret_cast<const char*>(r + 1), name, 64) == 0
        && strncmp(reinterpret_cast<const char*>(r + 65), vendor, 64) == 0;
}

// The id of the first in-use record `matches` takes (the cached page's first when
// `cachedFirst`), or -1 with the store's error set.
template <class Matches> int32_t FindRecord(StoreState& s, bool cachedFirst, Matches matches)
{
    int32_t found = -1;
    // Saves reading the file when the suite is on the cached page. If several records match, this
    // may give a higher id than the page-order scan would.
    if (cachedFirst && s.cachedPage >= 0) {
        for (int32_t slot = 0; slot < kQzmsSlotsPerPage && found < 0; ++slot) {
            if (InUse(s, slot) && matches(Slot(s, slot)))
                found = s.cachedPage * kQzmsSlotsPerPage + slot;
        }
    }
    if (found < 0 && !ScanPages(s, [&](int32_t id, const uint8_t* r) {
            if (!matches(r))
                return true;
            found = id;
            return false;
        }))
        return -1;
    if (found < 0)
        return Fail(QZMS_ERR_NO_SUITE);
    return found;
}

} // namespace

int32_t qzms_idx_countSuites(int32_t category)
{
    StoreState& s = Store();
    if (s.cachedPage < 0 && qzms_idx_loadPage(0) != 0)
        return -1;
    // The total comes from the header without a scan, so it is as correct as the last header
    // written; qzms_idx_recount brings the two together at the start.
    if (category == -1)
        return SuitesInUse(s);
    int32_t count = 0;
    if (!ScanPages(s, [&](int32_t, const uint8_t* r) {
            count += r[210] == static_cast<uint8_t>(category);
            return true;
        }))
        return -1;
    return count;
}

// Fills the records in id order and stops when capacity is reached. A full array does not tell
// whether more suites would have matched.
int32_t qzms_idx_listSuites(SuiteRecord* records, int32_t category, int32_t capacity)
{
    StoreState& s = Store();
    int32_t filled = 0;
    if (capacity <= 0)
        return 0;
    if (!ScanPages(s, [&](int32_t id, const uint8_t* r) {
            if (category != -1 && r[210] != static_cast<uint8_t>(category))
                return true;
            records[filled] = {};
            ReadFields(r, &records[filled]);
            records[filled].suiteId = id;
            return ++filled < capacity;
        }))
        return -1;
    return filled;
}

int32_t qzms_idx_findSuite(const char* name, const char* vendor)
{
    return FindRecord(Store(), true, [&](const uint8_t* r) { return SameNames(r, name, vendor); });
}

// Tells apart long names that become equal once cut to 63 characters. When both texts fit uncut
// the result is 0, which is also what a newly added record holds.
uint64_t qzms_idx_nameDigest(const char* name, const char* vendor)
{
    if (std::strlen(name) < 64 && std::strlen(vendor) < 64)
        return 0;
    uint64_t digest = 0xCBF29CE484222325ULL; // FNV-1a
    for (const char* text : { name, vendor }) {
        for (const char* p = text;; ++p) {
            // The terminator is hashed too, so it separates the texts: ab with c and a with bc
            // give different input.
            digest = (digest ^ static_cast<uint8_t>(*p)) * 0x100000001B3ULL;
            if (!*p)
                break;
        }
    }
    // 0 is reserved for names that were not cut, so a computed 0 becomes 1.
    return digest ? digest : 1;
}

// Skips the shortcut through the cached page and returns the lowest matching id. The name and
// vendor must be passed cut, while the digest is that of the full texts.
int32_t qzms_idx_findSuiteByDigest(const char* name, const char* vendor, uint64_t digest)
{
    return FindRecord(Store(), false, [&](const uint8_t* r) {
        return SameNames(r, name, vendor)
            && wire::Load<uint64_t>(r + kDigestOffset, false) == digest;
    });
}

int32_t qzms_idx_setNameDigest(int32_t id, uint64_t digest)
{
    StoreState& s = Store();
    uint8_t* r = InUseRecord(s, id, QZMS_ERR_NO_SUITE);
    if (!r)
        return -1;
    wire::Store<uint64_t>(digest, r + kDigestOffset, false);
    s.dirty = true;
    return 0;
}

int32_t qzms_idx_pageCount()
{
    StoreState& s = Store();
    if (s.cachedPage < 0 && qzms_idx_loadPage(0) != 0)
        return -1;
    return PageCount(s);
}

// Repairs the header's counters from the records. If the header says 5 in use and next number 9,
// but six records are in use and one of them has number 9, the header becomes 6 and 10.
int32_t qzms_idx_recount()
{
    StoreState& s = Store();
    if (s.cachedPage < 0 && qzms_idx_loadPage(0) != 0)
        return -1;
    const uint16_t next = Load16(s.header + 14);
    int32_t inUse = 0;
    bool nextTaken = false;
    if (!ScanPages(s, [&](int32_t, const uint8_t* r) {
            ++inUse;
            nextTaken = nextTaken || Load16(r + 219) == next;
            return true;
        }))
        return -1;
    if (inUse == SuitesInUse(s) && !nextTaken)
        return 0;
    // A record was added or freed and the header written after it was not.
    SetSuitesInUse(s, inUse);
    if (nextTaken)
        Store16(static_cast<uint16_t>(next + 1), s.header + 14);
    s.dirty = true;
    // The flush writes whichever page the scan ended on, as the header can only be written along
    // with a page, and leaves the cache empty.
    return qzms_idx_flush(1);
}

// ---- public lookups

namespace {

// An unknown key makes all records equal, which leaves the list in index order. For the flags, the
// records without them come first.
int CompareRecords(const SuiteRecord& a, const SuiteRecord& b, int32_t key)
{
    auto three = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
    switch (key) {
    case 1:
        return strncmp(a.name, b.name, sizeof a.name);
    case 2:
        return strncmp(a.vendor, b.vendor, sizeof a.vendor);
    case 3:
        return three(a.category, b.category);
    case 4:
        return three(a.romSuite, b.romSuite);
    case 5:
        return three(a.spare, b.spare);
    case 6:
        // Compared as unsigned, the form in which the size is stored in the record.
        return three(static_cast<uint32_t>(a.jarSize), static_cast<uint32_t>(b.jarSize));
    default:
        return 0;
    }
}

} // namespace

int32_t qzms_getSuiteCount(int32_t category)
{
    QzmsStoreLock lock;
    return qzms_idx_countSuites(category);
}

int32_t qzms_getSuiteList(int32_t category, SuiteRecord* records, int32_t sortKey, int32_t capacity)
{
    QzmsStoreLock lock;
    const int32_t n = qzms_idx_listSuites(records, category, capacity);
    if (n < 0)
        return -1;
    // Sorting comes after the list was cut to capacity: room for 10 gives the 10 matching suites
    // with the lowest ids, sorted, and not the first 10 of the whole sorted list. Records with
    // equal keys may change their order.
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (CompareRecords(records[i], records[j], sortKey) > 0)
                std::swap(records[i], records[j]);
        }
    }
    return 0;
}

int32_t qzms_getSuiteInfo(int32_t id, SuiteRecord* record)
{
    QzmsStoreLock lock;
    return qzms_idx_getSuite(id, record);
}

int32_t qzms_findSuite(const char* name, const char* vendor)
{
    QzmsStoreLock lock;
    return qzms_idx_findSuite(name, vendor);
}

int32_t qzms_setSuiteCategory(int32_t id, int32_t category)
{
    QzmsStoreLock lock;
    // Commits even when the id was refused; nothing of this call is dirty then, and the -1 is
    // passed through.
    return qzms_detail::Finish(lock, qzms_idx_setCategory(id, category));
}

// ---- the store's start and end

int32_t qzms_init(int32_t word)
{
    QzmsStoreLock lock;
    StoreState& s = Store();
    s.initWord = word;
    if (s.started)
        return 0;
    if (qzfs_init() != 0)
        return -1;
    QzfsStat stat {};
    bool seeded = false;
    // An index under 4096 bytes is treated like a missing one: it is removed and written again
    // from the seed.
    if (qzfs_stat(kQzmsSuiteIndexFile, &stat) != 0 || stat.size < 4096) {
        qzfs_remove(kQzmsSuiteIndexFile);
        if (WriteSeed() != 0)
            return -1;
        seeded = true;
    }
    if (qzms_loadCategories() != 0 || qzms_idx_reload() != 0)
        return -1;
    // Has to follow the reload, since the preinstalled suites and their storage roots are read
    // from the index just written. An existing index skips this and keeps the settings files as
    // they are.
    if (seeded && CopyPreinstalledSettings() != 0)
        return -1;
    qzms_ota_recover();
    // Counts after the journal is settled, so that the counters match the records that recovery
    // leaves. Its result is not checked, so a failed count does not stop the start.
    qzms_idx_recount();
    qzms_ota_clearLeftovers();
    if (!lock.Commit())
        return Fail(QZMS_ERR_FILE);
    // Set last: until then the lock's constructor refreshes nothing, and a start that failed can
    // be called again.
    s.started = true;
    return 0;
}

int32_t qzms_uninit()
{
    QzmsStoreLock lock;
    StoreState& s = Store();
    if (!s.started)
        return 0;
    // Must come before the file system is closed, since it may still write.
    bool ok = lock.Commit();
    s.cachedPage = -1;
    // Every call wrote back its own changes under the lock, so a nearly full disk loses nothing
    // here.
    ok = qzfs_fin() == 0 && ok;
    // Cleared even when the commit or the close failed, so the next qzms_init runs in full.
    s.started = false;
    return ok ? 0 : -1;
}
