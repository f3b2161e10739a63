// The record-store files of the running suite (see qm_file_fs.h). Handles, names, caches and
// commit entries live in the MIDP pool, which the VM runner makes for each run; the two lists,
// the quota and the handle table are process-wide and used from the VM run thread only.
#include "qzc/src/qm_file_fs.h"

#include "platform/win/HandleTable.h"
#include "platform/win/ModuleState.h"
#include "qzc/src/qzfs.h"
#include "qzc/src/qzmm_midpMalloc.h"
#include "qzc/src/qzms.h"
#include "qzc/src/qzms_list.h"
#include "utils/TraceLog.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace {

// Keeps a suite's record-store files behind integer handles, with most content held in pool memory
// and written to the device later. QmFileGetNameBySuite builds a file's path and adds the suite's
// commit entry; QmFileOpen then ties the new handle to that entry, and writes and truncates are
// refused until QmFileBeginCommit opens the bracket. Growth is paid from one quota shared by the
// handles, which initialize_qm_fs must set first. Changes reach the device on a write-back: after
// enough writes, on a flush or on close. Another suite's log goes a separate way, read through an
// uncached handle and extended only by QmFileAppendShared.
struct QmFileCommitEntry {
    void* chunk; // the pool chunk the record lies in
    char16_t* vendor;
    int32_t vendorLength;
    char16_t* suiteName;
    int32_t suiteNameLength;
    int32_t suiteId;
    int32_t committing;
    QmFileCommitEntry* next;
};

// One open file. While it is cached, `size` and the cache describe the file as the caller sees it,
// and the device may lag behind until CacheWriteBack. The rules to keep are dirtyFrom <= size <=
// capacity for a cached slot; `position` alone may lie past `size`, after a seek.
struct QmFileHandleSlot {
    void* chunk;
    int32_t descriptor;
    char* name; // UTF-8
    uint16_t nameLength; // UTF-16 units given to open
    int32_t size;
    // Bytes already taken out of the shared quota for this file. Growth uses them up before it
    // touches the quota again.
    int32_t reserved;
    // The offset of the next read or write. An uncached slot must keep the descriptor at the same
    // place, because its reads and writes go straight to the device.
    int32_t position;
    // Null when no entry for the suite existed at the time of the open, and for a shared log.
    // Writes are refused in both cases, and an entry added later is not picked up by a handle that
    // is already open.
    QmFileCommitEntry* commit;
    int32_t cached;
    uint8_t* cache;
    int32_t capacity;
    int32_t busy;
    // Writes and truncates since the last write-back that succeeded; reaching
    // kQmFileWriteBackCount on a write starts the next one.
    uint32_t writeCount;
    int32_t dirtyFrom; // the cache differs from the file from here on
    bool readOnly; // another suite's log: never written through this handle
    QmFileHandleSlot* next;
    QmFileHandle handle;
};

// `quota` is what the running suite's files may still grow by, with the handles' reserves already
// taken off. The list owns the order of the open slots, while `handles` only maps numbers to them.
struct FsState {
    QmFileHandleSlot* first = nullptr;
    QmFileHandleSlot* last = nullptr;
    QmFileCommitEntry* commits = nullptr;
    int32_t quota = 0;
    platform::win::HandleTable<QmFileHandleSlot> handles { 0x0F5 };
};

FsState& Fs() { return platform::win::Module<FsState>(); }

// The pool may be gone by now (a reset between tests): only the lists are forgotten.
void ResetFsForTests()
{
    FsState& fs = Fs();
    fs.handles.Clear();
    fs.first = fs.last = nullptr;
    fs.commits = nullptr;
    fs.quota = 0;
}

// Together with the 50 rounds below this bounds the wait for a busy cache in CacheWriteBack to
// about a second (50 x 20 ms).
constexpr int kWriteBackWaitMs = 20;
constexpr int kWriteBackWaits = 50;

// A macro and not a function, so that __LINE__ is the line of the failing call.
#define QM_ERROR(function, ...) TraceA(kTraceError, function, __LINE__, 1, 1, __VA_ARGS__)

void* PoolAlloc(uint32_t bytes) { return midpMalloc(bytes, __FILE__, __LINE__); }
void PoolFree(void* p)
{
    // Null is accepted, so error paths can release names and caches without asking which of them
    // were made.
    if (p)
        midpFree(p, __FILE__, __LINE__);
}

// UTF-16 to UTF-8 in pool memory, NUL-terminated; null when out of memory or not convertible.
char* PoolUtf8(const char16_t* text, int32_t length)
{
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and steps over its second half. For D83D DE00: 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Half a pair has no UTF-8 form. The whole name is refused rather than patched, since
            // a replaced character could turn it into the name of a different file.
            return nullptr;
        }
        // The ranges choose the shortest form, one to four bytes. U+00E9, for example, becomes C3
        // A9: 0xC0 | 3, then 0x80 | 0x29.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    // An empty text still gives a one-byte allocation, so null from here means failure and not an
    // empty name.
    auto* copy = static_cast<char*>(PoolAlloc(static_cast<uint32_t>(out.size() + 1)));
    if (copy)
        std::memcpy(copy, out.c_str(), out.size() + 1);
    return copy;
}

// A zeroed record in the pool, at an address fit for its pointers (pool chunks are 4-aligned).
template <typename T> T* PoolNew()
{
    // The extra alignof(T) bytes leave room to move the record up to its alignment. With an
    // alignment of 8, a chunk at 0x1004 puts the record at 0x1008.
    void* chunk = PoolAlloc(sizeof(T) + alignof(T));
    if (!chunk)
        return nullptr;
    auto address = reinterpret_cast<uintptr_t>(chunk);
    address = (address + alignof(T) - 1) & ~uintptr_t { alignof(T) - 1 };
    auto* record = reinterpret_cast<T*>(address);
    // No constructor runs, so T must be a type for which all zero bytes are a good start. Null
    // links, a closed bracket and position 0 all come from this line.
    std::memset(static_cast<void*>(record), 0, sizeof(T));
    // Set after the memset, which would wipe it. PoolDelete needs the chunk's own address, as the
    // record may begin a few bytes into it.
    record->chunk = chunk;
    return record;
}

// Frees the record's memory only. Names, caches and suite texts that it points to must be released
// by the caller beforehand.
template <typename T> void PoolDelete(T* record)
{
    if (record)
        PoolFree(record->chunk);
}

// `length` counts UTF-16 units without the NUL; one more unit is allocated for it, at two bytes
// each.
char16_t* PoolUtf16Copy(const char16_t* text, int32_t length)
{
    auto* copy = static_cast<char16_t*>(PoolAlloc(static_cast<uint32_t>(length + 1) * 2));
    if (copy) {
        std::memcpy(copy, text, static_cast<size_t>(length) * 2);
        copy[length] = 0;
    }
    return copy;
}

QmFileHandleSlot* Find(QmFileHandle handle)
{
    if (handle == kQmFileNoHandle || handle == 0)
        return nullptr;
    // The temporary shared_ptr ends here, yet the raw pointer stays good: Enter stores it with a
    // deleter that does nothing, and the slot lives until CloseSlot frees it.
    return Fs().handles.Lookup(static_cast<uint32_t>(handle)).get();
}

// Equal lengths and units: "Game" never opens the bracket of "Games".
QmFileCommitEntry* FindCommit(const char16_t* vendor, int32_t vendorLength,
    const char16_t* suiteName, int32_t suiteNameLength)
{
    if (!vendor || !suiteName || vendorLength < 0 || suiteNameLength < 0)
        return nullptr;
    for (QmFileCommitEntry* e = Fs().commits; e; e = e->next) {
        // The lengths are compared first, so memcmp runs over the same number of units in both
        // texts and does not read past the shorter one.
        if (e->vendorLength == vendorLength && e->suiteNameLength == suiteNameLength
            && std::memcmp(e->vendor, vendor, static_cast<size_t>(vendorLength) * 2) == 0
            && std::memcmp(e->suiteName, suiteName, static_cast<size_t>(suiteNameLength) * 2) == 0)
            return e;
    }
    return nullptr;
}

// The handles of a suite point to the same entry, so one QmFileBeginCommit opens all of them for
// writing. A slot without an entry counts as outside the bracket.
bool Committing(const QmFileHandleSlot* h) { return h->commit && h->commit->committing == 1; }

// Reads the whole file into the pool. The descriptor must stand at the start of the file. On
// failure the slot is left uncached and usable, but a partial read may have moved the descriptor,
// so the caller has to seek back to 0.
int32_t CacheInit(QmFileHandleSlot* h)
{
    h->cached = 1;
    h->position = 0;
    // An empty file gets one unit, because a capacity of 0 means "no cache" to CacheWriteBack.
    const int32_t capacity = h->size > 0 ? h->size : kQmFileCacheUnit;
    h->cache = static_cast<uint8_t*>(PoolAlloc(static_cast<uint32_t>(capacity)));
    bool ok = h->cache != nullptr;
    if (!ok) {
        QM_ERROR("_QmFileCacheInit", "error: could not allocate memory for cache");
    } else {
        std::memset(h->cache, 0, static_cast<size_t>(capacity));
        h->capacity = capacity;
        if (h->size > 0) {
            int32_t got = 0;
            // A read may return less than was asked, hence the loop. An end before `size` counts
            // as failure: otherwise the zeroes left in the cache would pass for file content.
            while (ok && got < h->size) {
                const int32_t n = qzfs_read(h->descriptor, h->cache + got, h->size - got);
                if (n <= 0)
                    ok = false;
                else
                    got += n;
            }
            if (!ok)
                QM_ERROR("_QmFileCacheInit", "error: could not read file content into cache");
        }
    }
    if (!ok) {
        PoolFree(h->cache);
        h->cache = nullptr;
        h->capacity = 0;
        h->cached = 0;
        return -1;
    }
    h->busy = 0;
    h->writeCount = 0;
    // Equal to `size` means there are no bytes to write. For a file of 100 bytes, an append at 100
    // leaves the mark at 100, and an overwrite at 40 moves it down to 40.
    h->dirtyFrom = h->size;
    return 0;
}

// Writes the cache from its first changed byte to `size` and cuts the file at `size`: an append
// writes only itself, and a kill in the middle leaves the content before it whole.
int32_t CacheWriteBack(QmFileHandleSlot* h)
{
    constexpr const char* kName = "_QmFileCacheWriteBack";
    if (h->capacity == 0) {
        h->writeCount = 0;
        h->busy = 0;
        return 0;
    }
    bool ok = true;
    // With size 500 and the first change at 480, the seek goes to 480 and 20 bytes are written.
    const int32_t from = std::clamp(h->dirtyFrom, 0, h->size);
    if (qzfs_seek(h->descriptor, from, 0) < 0) {
        QM_ERROR(kName, "seek to begin of file was failed");
        ok = false;
    }
    for (int i = 0; h->busy == 1 && i < kWriteBackWaits; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(kWriteBackWaitMs));
    h->busy = 1;
    if (ok && h->size > from && qzfs_write(h->descriptor, h->cache + from, h->size - from) < 0) {
        QM_ERROR(kName, "flush cache failed");
        ok = false;
    }
    // Needed even when no bytes were written: after a truncate from 500 to 300 the mark and the
    // size are both 300, and this cut is the only change to the file.
    if (ok && qzfs_truncate(h->descriptor, h->size) < 0) {
        QM_ERROR(kName, "truncate file failed");
        ok = false;
    }
    h->busy = 0;
    if (!ok) {
        // dirtyFrom is kept, so the next try covers the same bytes. Taking one off the count puts
        // a slot that stood at the limit just below it, and the next write triggers the write-back
        // again.
        if (h->writeCount > 0)
            --h->writeCount;
        return -1;
    }
    h->writeCount = 0;
    h->dirtyFrom = h->size;
    return 0;
}

// Grows a cache to `capacity` bytes, the new part zeroed; false when the pool has no room.
bool GrowCache(QmFileHandleSlot* h, int32_t capacity)
{
    // The result goes to a local first. When there is no room, the cache and its capacity stay as
    // they were, and CachedWrite goes on to write that cache to the file. `capacity` must not be
    // below the present one, or the length of the memset below would be negative.
    auto* grown = static_cast<uint8_t*>(
        midpRealloc(h->cache, static_cast<uint32_t>(capacity), __FILE__, __LINE__));
    if (!grown)
        return false;
    std::memset(grown + h->capacity, 0, static_cast<size_t>(capacity - h->capacity));
    h->cache = grown;
    h->capacity = capacity;
    return true;
}

// Discards without writing, so changed content must be written back before this call. Size,
// position and reserve are kept, which lets CachedWrite carry on with the same slot uncached.
void DropCache(QmFileHandleSlot* h)
{
    PoolFree(h->cache);
    h->cache = nullptr;
    h->cached = 0;
    h->capacity = 0;
    h->busy = 0;
    h->writeCount = 0;
}

// The quota rule of every write: what lies beyond size + reserve must fit in the quota.
bool SpaceFor(const QmFileHandleSlot* h, int32_t n)
{
    // With size 1000, a reserve of 200 and a quota of 300, a write at 900 may be 600 bytes long,
    // ending at 1500, but not 601. The sums are 64-bit because position + n can pass the int32_t
    // range.
    const int64_t end = int64_t { h->position } + n;
    return end <= int64_t { h->size } + h->reserved + Fs().quota;
}

// A file that grows takes the room from its reserve first, then from the quota.
void TakeGrowth(QmFileHandleSlot* h, int32_t growth)
{
    // Growth of 250 with a reserve of 200 empties the reserve and takes 50 from the quota. The
    // caller has already checked the space, which keeps the quota from going below zero.
    const int32_t fromReserve = std::min(growth, h->reserved);
    h->reserved -= fromReserve;
    Fs().quota -= growth - fromReserve;
}

// The descriptor must already stand at `position`. CachedWrite seeks there before it falls back to
// this path, and QmFileSeek moves both together.
int32_t UncachedWrite(QmFileHandleSlot* h, const void* data, int32_t n)
{
    if (!SpaceFor(h, n)) {
        QM_ERROR("QmFileWrite", "file space is not available");
        return -1;
    }
    const int32_t written = qzfs_write(h->descriptor, data, n);
    if (written < 0) {
        QM_ERROR("QmFileWrite", "qzfs write failed");
        return -1;
    }
    // Growth is measured from where the device stands after the write, so overwriting bytes inside
    // the file does not lengthen it or cost quota.
    const int32_t at = qzfs_tell(h->descriptor);
    h->position += n;
    if (at > h->size) {
        TakeGrowth(h, at - h->size);
        h->size = at;
    } else {
        h->reserved = std::max(0, h->reserved - n);
    }
    return written;
}

int32_t CachedWrite(QmFileHandleSlot* h, const void* data, int32_t n)
{
    if (!SpaceFor(h, n)) {
        QM_ERROR("QmFileWrite", "file space is not available");
        return -1;
    }
    ++h->writeCount;
    const int32_t end = h->position + n;
    // The cache grows in memory only: the file on the device never holds room past its data,
    // so a kill or a failed write-back leaves whole content, never a zero-filled tail.
    if (end > h->capacity) {
        // Rounds the missing bytes up to whole units: one byte too few, or exactly one unit too
        // few, adds one unit, and one byte more than a unit adds two.
        const int32_t units = (end - h->capacity + kQmFileCacheUnit - 1) / kQmFileCacheUnit;
        if (!GrowCache(h, h->capacity + units * kQmFileCacheUnit)) {
            // The pool is full, so the handle gives up its cache for the rest of its life. The
            // content is saved to the file first; if that fails, the cache stays, the new data is
            // refused and nothing accepted earlier is lost.
            if (CacheWriteBack(h) != 0) {
                QM_ERROR("QmFileWrite", "flush orginal cache failed");
                return -1;
            }
            DropCache(h);
            // The write-back left the descriptor at the end of what it wrote, not at the caller's
            // position.
            if (qzfs_seek(h->descriptor, h->position, 0) < 0) {
                QM_ERROR("QmFileWrite", "seek to offset after flushing was failed");
                return -1;
            }
            return UncachedWrite(h, data, n);
        }
    }
    // The mark only moves down here. After a seek past the end it stays at or below the old size,
    // so the gap between the old end and the new data is written to the file as well.
    h->dirtyFrom = std::min(h->dirtyFrom, h->position);
    std::memcpy(h->cache + h->position, data, static_cast<size_t>(n));
    h->position = end;
    if (end > h->size) {
        TakeGrowth(h, end - h->size); // as on the uncached path
        h->size = end;
    }
    // A failure is traced but the write still succeeds, because the data is in the cache. The next
    // write tries again, and a flush or the close reports a failure that lasts.
    if (h->writeCount >= kQmFileWriteBackCount && CacheWriteBack(h) != 0)
        QM_ERROR("QmFileWrite", "flush orginal cache failed");
    return 0;
}

// Unlinks, writes a dirty cache back, closes and frees one handle; -1 when the write-back failed
// (the handle is gone all the same).
int32_t CloseSlot(QmFileHandleSlot* h)
{
    FsState& fs = Fs();
    QmFileHandleSlot* previous = nullptr;
    // The list is singly linked, so the walk carries the previous slot along to relink around `h`,
    // and to move `last` back when `h` was the end.
    for (QmFileHandleSlot* s = fs.first; s; previous = s, s = s->next) {
        if (s != h)
            continue;
        (previous ? previous->next : fs.first) = s->next;
        if (fs.last == s)
            fs.last = previous;
        break;
    }
    int32_t result = 0;
    if (h->cached) {
        result = CacheWriteBack(h);
        // Dropped even when the write-back failed. The unwritten changes are gone then, and the -1
        // is the caller's only sign of it.
        DropCache(h);
        if (h->reserved > 0)
            fs.quota += h->reserved;
        h->reserved = 0;
    }
    // Taken out of the table before the memory is freed, so that Find cannot return a slot that no
    // longer exists.
    fs.handles.Remove(static_cast<uint32_t>(h->handle));
    if (qzfs_close(h->descriptor) < 0)
        result = -1;
    PoolFree(h->name);
    PoolDelete(h);
    return result;
}

// The suite id of a name "...<id>.<ext>": the piece before the extension.
int32_t SuiteIdOfName(const char* name, const char** extension)
{
    const char* ext = nullptr;
    const char* idStart = nullptr;
    const char* pieceStart = name;
    // Slash and dot both end a piece, and the last two pieces are remembered. For "x/12.rs3" they
    // are "12.rs3" and "rs3"; strtol stops at the dot and gives 12. A name of one piece has no id
    // and gives -1, but its extension is still set.
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '.' || *p == 0) {
            idStart = ext;
            ext = pieceStart;
            if (*p == 0)
                break;
            pieceStart = p + 1;
        }
    }
    *extension = ext;
    if (!idStart || idStart == ext || *idStart < '0' || *idStart > '9')
        return -1;
    return static_cast<int32_t>(std::strtol(idStart, nullptr, 10));
}

bool EqualsIgnoreCase(const char* a, const char* b)
{
    // The cast to unsigned char matters: tolower is undefined for negative values, which a UTF-8
    // byte can be in a plain char.
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a))
            != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    // True only when both texts ended together, so "rs" does not equal "rs3".
    return *a == *b;
}

// Sum of the sizes of the suite's record-store files that exist.
int32_t StoredBytes(int32_t suiteId)
{
    // Types 7 to 9 are the paths that QmFileGetNameBySuite gives for file types 0 to 2. A file
    // that does not exist adds nothing. The sum is 64-bit and capped at the end, so it cannot
    // wrap.
    int64_t sum = 0;
    for (int32_t type = 7; type <= 9; ++type) {
        char path[256];
        QzfsStat stat {};
        if (qzms_util_getPath(suiteId, type, path) == 0 && qzfs_stat(path, &stat) == 0)
            sum += stat.size;
    }
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// Returns -1 when the path cannot be built. Callers take the smaller of several limits, so a
// failure here ends as no room instead of unlimited room.
int32_t RootFreeSpace(int32_t suiteId)
{
    char root[256];
    if (qzms_util_getPath(suiteId, 10, root) != 0)
        return -1;
    return qzfs_getFreeSpace(root);
}

// Whether a name is one of the running suite's three record-store files: the only files a
// MIDlet's record stores may reach, whatever name comes down from Java.
bool RunningSuiteFile(const char* name8)
{
    const int32_t suiteId = qzms_getRunningSuiteId();
    if (suiteId < 0)
        return false;
    for (int32_t type = 7; type <= 9; ++type) {
        char path[256];
        // The allowed paths are built afresh from the suite id and compared byte for byte, so a
        // different spelling of the same file is refused too.
        if (qzms_util_getPath(suiteId, type, path) == 0 && std::strcmp(path, name8) == 0)
            return true;
    }
    return false;
}

// The running suite's commit entry while its bracket is open; null otherwise.
QmFileCommitEntry* RunningCommit()
{
    const int32_t suiteId = qzms_getRunningSuiteId();
    for (QmFileCommitEntry* e = Fs().commits; e; e = e->next) {
        // There is one entry per suite, so the first match decides, whether its bracket is open or
        // not.
        if (e->suiteId == suiteId)
            return e->committing == 1 ? e : nullptr;
    }
    return nullptr;
}

// An open slot may hold unwritten changes and a live descriptor, which is why remove and rename
// refuse a file that is found here.
bool IsOpen(const char* name8)
{
    for (QmFileHandleSlot* h = Fs().first; h; h = h->next) {
        if (std::strcmp(h->name, name8) == 0)
            return true;
    }
    return false;
}

// A record-store file of the running suite named for a change of files: UTF-8 in the pool, or
// null (and an error traced) when it is another file, open, or outside the commit bracket.
char* NameForFileChange(const char* function, const char16_t* name, int32_t lengthChars)
{
    // The caller owns the returned name and frees it with PoolFree.
    if (!name || lengthChars <= 0 || lengthChars > 0xFFFF)
        return nullptr;
    char* name8 = PoolUtf8(name, lengthChars);
    if (!name8)
        return nullptr;
    if (!RunningSuiteFile(name8) || IsOpen(name8) || !RunningCommit()) {
        QM_ERROR(function, "refused: not a closed record-store file of the running suite");
        PoolFree(name8);
        return nullptr;
    }
    return name8;
}

// Gives an opened slot its handle and puts it at the end of the list; without a free handle the
// slot is closed and freed (its cache dropped).
QmFileHandle Enter(FsState& fs, QmFileHandleSlot* h)
{
    // The deleter does nothing because the slot is pool memory that CloseSlot frees; the default
    // one would call delete on it.
    h->handle = static_cast<QmFileHandle>(
        fs.handles.Insert(std::shared_ptr<QmFileHandleSlot>(h, [](QmFileHandleSlot*) {})));
    if (h->handle == 0) {
        // Nothing has been written through this handle yet, so the cache can go without a
        // write-back. The slot is not linked yet either, so the list needs no repair.
        DropCache(h);
        qzfs_close(h->descriptor);
        PoolFree(h->name);
        PoolDelete(h);
        return kQmFileNoHandle;
    }
    (fs.last ? fs.last->next : fs.first) = h;
    fs.last = h;
    return h->handle;
}

// Another installed suite found by vendor and name: its id, or -1 (unknown, or the running one).
int32_t OtherSuite(const char16_t* vendor, int32_t vendorLength, const char16_t* suiteName,
    int32_t suiteNameLength)
{
    // A null or negative argument, a name that cannot be converted and an unknown suite all come
    // out as a negative id, so callers need just one test.
    if (!vendor || !suiteName || vendorLength < 0 || suiteNameLength < 0)
        return -1;
    char* vendor8 = PoolUtf8(vendor, vendorLength);
    char* suite8 = PoolUtf8(suiteName, suiteNameLength);
    const int32_t suiteId = vendor8 && suite8 ? qzms_findSuite(suite8, vendor8) : -1;
    PoolFree(vendor8);
    PoolFree(suite8);
    // The running suite is turned away here, so it cannot reach its own log by the shared path,
    // past its cache and its commit bracket.
    return suiteId == qzms_getRunningSuiteId() ? -1 : suiteId;
}

// The record stores' log as the ROM's manager writes it: op, the store's name as writeUTF
// gives it, id, time and data length (big-endian), then the data.
constexpr uint8_t kLogCreate = 1;
constexpr uint8_t kLogPut = 2;
constexpr uint8_t kLogDelete = 3;
constexpr uint8_t kLogDrop = 4;
constexpr uint8_t kLogState = 5;
constexpr uint8_t kLogMode = 6;
constexpr int32_t kLogModeAnyWritable = 3;
// Counted in UTF-16 units. Each takes at most three bytes in the log, so a name has at most 96
// bytes.
constexpr int32_t kLogNameChars = 32;
// The fixed part of an entry, 19 bytes: op, name length, id, time and data length. With a 5-byte
// name and 10 bytes of data the entry takes 34.
constexpr int32_t kLogOverhead = 1 + 2 + 4 + 8 + 4;

// One store as the log leaves it after the entries read so far. `nextId` is the id the next new
// record takes, and `ids` holds the records that exist now.
struct LogStore {
    int32_t mode = 0;
    int32_t nextId = 1;
    std::set<int32_t> ids;
};
using LogStores = std::map<std::string, LogStore>;

// `name` keeps the raw bytes from the log and is the key in LogStores. A dataLength of -1 means
// the entry carries no data, unlike 0, which is an empty record. `end` is the offset just past the
// entry.
struct LogEntry {
    uint8_t op;
    std::string name;
    int32_t id;
    int32_t dataLength;
    int32_t end;
};

int32_t BigEndian32(const uint8_t* p)
{
    // The bytes are widened to unsigned before the shift, so a top byte of 0x80 or more is not
    // shifted into a sign bit. FF FF FF FF comes out as -1, the "no data" length.
    return static_cast<int32_t>(uint32_t { p[0] } << 24 | uint32_t { p[1] } << 16
        | uint32_t { p[2] } << 8 | uint32_t { p[3] });
}

// The UTF-16 length of a name written by writeUTF, or -1 for any other form: stricter than the
// owner's reading, so a log the port takes as whole the owner never cuts.
int32_t LogNameChars(const uint8_t* p, int32_t n)
{
    int32_t chars = 0;
    for (int32_t i = 0; i < n; ++chars) {
        const uint32_t b = p[i];
        if (b >= 0x01 && b <= 0x7F) {
            i += 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            const uint32_t c = (b & 0x1F) << 6 | (p[i + 1] & 0x3Fu);
            // The two-byte form is kept for 0x80 and above, except that C0 80 stands for the zero
            // character. C1 81, a long way to write 0x41, is refused.
            if (c != 0 && c < 0x80)
                return -1;
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80
            && (p[i + 2] & 0xC0) == 0x80) {
            // Refuses three-byte forms of values below 0x800. The last byte's six bits are left
            // out, as they cannot lift a value over that limit: E0 9F gives 0x7C0.
            if (((b & 0x0F) << 12 | (p[i + 1] & 0x3Fu) << 6) < 0x800)
                return -1;
            i += 3;
        } else {
            // Also reached by a plain zero byte and by four-byte forms. writeUTF writes a
            // character above U+FFFF as two three-byte surrogates, which count as two units here.
            return -1;
        }
    }
    return chars;
}

// The entry at `at` when it is whole and sound for the stores as they stand, as the owner's
// replay takes it.
bool ReadLogEntry(
    const uint8_t* log, int32_t length, int32_t at, const LogStores& stores, LogEntry& e)
{
    // The op and the two-byte name length must be there before they are read; the full fixed part
    // can be checked only once the name's length is known.
    if (length - at < 3)
        return false;
    const int32_t utf = log[at + 1] << 8 | log[at + 2];
    if (utf < 1 || utf > 3 * kLogNameChars || length - at < kLogOverhead + utf)
        return false;
    const int32_t chars = LogNameChars(log + at + 3, utf);
    if (chars < 1 || chars > kLogNameChars)
        return false;
    e.op = log[at];
    e.name.assign(reinterpret_cast<const char*>(log + at + 3), static_cast<size_t>(utf));
    const uint8_t* fields = log + at + 3 + utf;
    e.id = BigEndian32(fields);
    // Skips the 4 bytes of the id and the 8 of the time, which is not looked at.
    e.dataLength = BigEndian32(fields + 12);
    const int32_t data = at + kLogOverhead + utf;
    // Compared with the bytes that are left rather than by adding, so a huge length in the log
    // cannot overflow the sum.
    if (e.dataLength < -1 || e.dataLength > length - data)
        return false;
    e.end = data + std::max(e.dataLength, 0);
    const auto store = stores.find(e.name);
    const bool found = store != stores.end();
    // Each op must make sense for the stores at this point of the log: a create needs a new name,
    // the others an existing store, a delete a live record, and a state entry may not lower the
    // next id.
    switch (e.op) {
    case kLogCreate:
        return !found && e.dataLength == -1;
    case kLogDrop:
        return found && e.dataLength == -1;
    case kLogPut:
        return found && e.id > 0 && e.dataLength >= 0;
    case kLogDelete:
        return found && e.dataLength == -1 && store->second.ids.count(e.id) != 0;
    case kLogState:
        return found && e.dataLength == 4 && e.id >= store->second.nextId;
    case kLogMode:
        return found && e.dataLength == -1 && e.id >= 0 && e.id <= 3;
    default:
        return false;
    }
}

void ApplyLogEntry(const LogEntry& e, LogStores& stores)
{
    if (e.op == kLogCreate) {
        stores[e.name] = LogStore {};
        return;
    }
    if (e.op == kLogDrop) {
        stores.erase(e.name);
        return;
    }
    // Finds the existing store and does not add one: ReadLogEntry accepts these ops only for a
    // name that is already in the map.
    LogStore& store = stores[e.name];
    if (e.op == kLogMode) {
        store.mode = e.id;
    } else if (e.op == kLogState) {
        store.nextId = e.id;
    } else if (e.op == kLogPut) {
        store.ids.insert(e.id);
        // A new record with id 5 makes the next id 6; writing record 2 again leaves it at 6.
        store.nextId = std::max(store.nextId, e.id + 1);
    } else {
        store.ids.erase(e.id);
    }
}

// The stores of a log that is whole, or false when any entry is not whole and sound.
bool ReplayLog(const std::string& log, LogStores& stores)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(log.data());
    const auto length = static_cast<int32_t>(log.size());
    // An empty log is whole and has no stores. Each accepted entry is at least 20 bytes long, so
    // `at` moves forward and the loop ends.
    for (int32_t at = 0; at < length;) {
        LogEntry e;
        if (!ReadLogEntry(bytes, length, at, stores, e))
            return false;
        // Applied before the next entry is read, because that entry is judged against the stores
        // as this one leaves them. When a later entry fails, `stores` is left partly filled and
        // must not be used.
        ApplyLogEntry(e, stores);
        at = e.end;
    }
    return true;
}

// Moves the descriptor, so a caller that goes on with it has to seek again. False when the file
// ends before `length` bytes.
bool ReadWhole(int32_t d, int32_t length, std::string& out)
{
    if (qzfs_seek(d, 0, 0) < 0)
        return false;
    out.assign(static_cast<size_t>(length), '\0');
    int32_t done = 0;
    while (done < length) {
        const int32_t got = qzfs_read(d, out.data() + done, length - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done == length;
}

// What another suite's files may still grow by: its allowance as its own run counts it.
int64_t OwnerRoom(int32_t suiteId)
{
    int64_t allowance = 0;
    QzmsAttribute attribute;
    if (qzms_getAttribute(suiteId, "MIDlet-Data-Size", &attribute) == 0)
        allowance = std::strtoll(attribute.value, nullptr, 10);
    // May be negative when the suite is already over its allowance or the volume is nearly full.
    // QmFileGetSharedFreeSpace turns that into 0, and AppendSharedEntry then refuses any entry as
    // too large.
    return std::min<int64_t>(
        std::max<int64_t>(allowance, kQmFileMinimumAllowance) - StoredBytes(suiteId),
        int64_t { RootFreeSpace(suiteId) } - kQmFileVolumeReserve);
}

// Appends the entry through descriptor d once the owner's log and rules allow it.
int32_t AppendSharedEntry(
    int32_t suiteId, int32_t d, const char* path, const void* entry, int32_t n, int32_t at)
{
    std::string log;
    LogStores stores;
    // `at` is the length of the log. The stores' modes and ids are known only by replaying the
    // whole log, so a damaged one is refused before the new entry is looked at.
    if (!ReadWhole(d, at, log) || !ReplayLog(log, stores)) {
        QM_ERROR("QmFileAppendShared", "error: \"%s\" is not whole", path);
        return kQmFileSharedRefused;
    }
    // Only a record put or deleted in a store its owner made AUTHMODE_ANY and writable.
    LogEntry e;
    const auto* bytes = static_cast<const uint8_t*>(entry);
    // e.end must equal n, so the buffer holds exactly one entry with nothing behind it. A put may
    // take the next id or replace a live record: with next id 6 and records 1 and 5, it may name
    // 1, 5 or 6, but not 3 or 7.
    if (!ReadLogEntry(bytes, n, 0, stores, e) || e.end != n
        || (e.op != kLogPut && e.op != kLogDelete) || stores[e.name].mode != kLogModeAnyWritable
        || (e.op == kLogPut && e.id != stores[e.name].nextId && !stores[e.name].ids.count(e.id)))
        return kQmFileSharedRefused;
    if (n > OwnerRoom(suiteId))
        return kQmFileSharedFull;
    // Whole or not at all: a short write is cut back, and a kill leaves a tail the owner cuts.
    if (qzfs_seek(d, at, 0) < 0 || qzfs_write(d, entry, n) != n) {
        qzfs_truncate(d, at);
        QM_ERROR("QmFileAppendShared", "error: cannot append to \"%s\"", path);
        return kQmFileSharedFailed;
    }
    return kQmFileSharedAppended;
}

} // namespace

MIVREL_TEST_RESET(Services, ResetFsForTests);

// Must run before the files are written: the quota starts at 0, and until it is set a file cannot
// grow. Without a running suite it is left as it was.
void initialize_qm_fs()
{
    FsState& fs = Fs();
    const int32_t suiteId = qzms_getRunningSuiteId();
    if (suiteId < 0) {
        QM_ERROR("initialize_qm_fs", "error: could not get current running midlet suite id");
        return;
    }
    int64_t allowance = 0;
    QzmsAttribute attribute;
    if (qzms_getAttribute(suiteId, "MIDlet-Data-Size", &attribute) == 0)
        allowance = std::strtoll(attribute.value, nullptr, 10);
    // An allowance of 500000 with 120000 bytes stored leaves 380000, provided the minimum
    // allowance is no higher and the volume has that much beyond its reserve. A missing attribute
    // counts as 0 and gives the minimum.
    int64_t quota = std::max<int64_t>(allowance, kQmFileMinimumAllowance) - StoredBytes(suiteId);
    const int32_t free = RootFreeSpace(suiteId);
    if (int64_t { free } - kQmFileVolumeReserve < quota)
        quota = int64_t { free } - kQmFileVolumeReserve;
    // A suite already over its allowance gets 0: it can still overwrite its files, but not
    // lengthen them.
    fs.quota = static_cast<int32_t>(std::clamp<int64_t>(quota, 0, INT32_MAX));
}

void finalize_qm_fs()
{
    FsState& fs = Fs();
    // The natives close their files when the VM stops; one left open here still keeps its data.
    while (fs.first)
        CloseSlot(fs.first);
    // Freed after the handles, whose slots point to these entries.
    while (QmFileCommitEntry* e = fs.commits) {
        fs.commits = e->next;
        PoolFree(e->vendor);
        PoolFree(e->suiteName);
        PoolDelete(e);
    }
}

int32_t QmFileGetNameBySuite(const char16_t* vendor, int32_t vendorLength,
    const char16_t* suiteName, int32_t suiteNameLength, int32_t fileType, char16_t* out)
{
    constexpr const char* kName = "QmFileGetNameBySuite";
    if (!vendor || !suiteName || vendorLength < 0 || suiteNameLength < 0) {
        QM_ERROR(kName, "error: can not find midlet suite");
        return -1;
    }
    char* vendor8 = PoolUtf8(vendor, vendorLength);
    char* suite8 = PoolUtf8(suiteName, suiteNameLength);
    // -2 stands in for a failed conversion, so that the lookup is not made with a null text;
    // `converted` then picks the right message.
    const int32_t suiteId = vendor8 && suite8 ? qzms_findSuite(suite8, vendor8) : -2;
    const bool converted = vendor8 && suite8;
    PoolFree(vendor8);
    PoolFree(suite8);
    if (!converted) {
        QM_ERROR(kName, "error: allocate memory failed");
        return -1;
    }
    if (suiteId < 0) {
        QM_ERROR(kName, "error: can not find midlet suite");
        return -1;
    }
    if (fileType < 0 || fileType > 2) {
        QM_ERROR(kName, "error: invalid rms file type");
        return -1;
    }
    char path[256];
    if (qzms_util_getPath(suiteId, 7 + fileType, path) != 0) {
        QM_ERROR(kName, "error: convert path name failed");
        return -1;
    }
    const auto length = static_cast<int32_t>(std::strlen(path));
    // Without a buffer only the length is returned, not counting the NUL, so the caller must
    // provide one unit more. No commit entry is made on this call; the call with a buffer makes
    // it.
    if (!out)
        return length;
    for (int32_t i = 0; i <= length; ++i)
        out[i] = static_cast<unsigned char>(path[i]);

    // One entry per suite: each open of a record store asks again.
    FsState& fs = Fs();
    for (QmFileCommitEntry* e = fs.commits; e; e = e->next) {
        if (e->suiteId == suiteId)
            return 0;
    }
    auto* entry = PoolNew<QmFileCommitEntry>();
    if (!entry) {
        QM_ERROR(kName, "error: allocate memory for pRecordStore failed");
        return -1;
    }
    entry->vendor = PoolUtf16Copy(vendor, vendorLength);
    if (!entry->vendor) {
        QM_ERROR(kName, "error: allocate memory for pUniVendor failed");
        PoolDelete(entry);
        return -1;
    }
    entry->suiteName = PoolUtf16Copy(suiteName, suiteNameLength);
    if (!entry->suiteName) {
        QM_ERROR(kName, "error: allocate memory for pUniSuite failed");
        PoolFree(entry->vendor);
        PoolDelete(entry);
        return -1;
    }
    entry->vendorLength = vendorLength;
    entry->suiteNameLength = suiteNameLength;
    entry->suiteId = suiteId;
    // Linked only once both texts are copied, so the list does not hold a half-built entry. The
    // zeroed record starts with its bracket closed.
    QmFileCommitEntry** tail = &fs.commits;
    while (*tail)
        tail = &(*tail)->next;
    *tail = entry;
    return 0;
}

QmFileHandle QmFileOpen(const char16_t* name, int32_t lengthChars, int32_t mode)
{
    constexpr const char* kName = "QmFileOpen";
    FsState& fs = Fs();
    if (!name || lengthChars <= 0 || lengthChars > 0xFFFF) {
        QM_ERROR(kName, "invalid file name");
        return kQmFileNoHandle;
    }
    char* name8 = PoolUtf8(name, lengthChars);
    if (!name8) {
        QM_ERROR(kName, "error: could not allocate memory for bpUtf8Name!!");
        return kQmFileNoHandle;
    }
    if (!RunningSuiteFile(name8)) {
        QM_ERROR(kName, "error: \"%s\" is no record-store file of the running suite", name8);
        PoolFree(name8);
        return kQmFileNoHandle;
    }
    // A second open of the same file gives the same handle, whatever mode is asked, with its
    // position where it was. There is no count of opens, so a single close ends it for all its
    // users.
    for (QmFileHandleSlot* h = fs.first; h; h = h->next) {
        if (std::strcmp(h->name, name8) == 0) {
            PoolFree(name8);
            return h->handle;
        }
    }
    QzfsStat stat {};
    const bool exists = qzfs_stat(name8, &stat) == 0;
    if (!exists && mode != QM_FILE_CREATE) {
        if (mode == QM_FILE_R || mode == QM_FILE_RW)
            QM_ERROR(kName, "error: mode = QM_FILE_R or QM_FILE_RW, but file \"%s\" does not exist",
                name8);
        PoolFree(name8);
        return kQmFileNoHandle;
    }
    QzfsOpenMode openMode {};
    openMode.disposition = exists ? 0x40 : 0x10;
    switch (mode) {
    case QM_FILE_R:
        openMode.access = 1;
        break;
    case QM_FILE_CREATE:
        // Read and write: the cache reads the content, and a file left uncached is read too.
        openMode.access = 4;
        break;
    case QM_FILE_RW:
        openMode.access = 4;
        break;
    default:
        PoolFree(name8);
        return kQmFileNoHandle;
    }
    auto* h = PoolNew<QmFileHandleSlot>();
    if (!h) {
        QM_ERROR(kName, "error: could not allocate memory for QmFileHandleSlot");
        PoolFree(name8);
        return kQmFileNoHandle;
    }
    h->descriptor = qzfs_open(name8, &openMode);
    if (h->descriptor < 0) {
        PoolDelete(h);
        PoolFree(name8);
        return kQmFileNoHandle;
    }
    h->name = name8;
    h->nameLength = static_cast<uint16_t>(lengthChars);
    // A file just made starts at 0; the size of an existing one is capped to fit the signed field.
    h->size = exists ? static_cast<int32_t>(std::min<uint32_t>(stat.size, INT32_MAX)) : 0;

    const char* extension = nullptr;
    const int32_t suiteId = SuiteIdOfName(name8, &extension);
    // The entry is there only if QmFileGetNameBySuite was called with a buffer for this suite
    // before. Without it the handle can read but not write.
    for (QmFileCommitEntry* e = fs.commits; e && suiteId >= 0; e = e->next) {
        if (e->suiteId == suiteId) {
            h->commit = e;
            break;
        }
    }
    // Files ending in "rs3" are left uncached, so their reads and writes go straight to the
    // device.
    if (!extension || !EqualsIgnoreCase(extension, "rs3")) {
        if (CacheInit(h) != 0)
            QM_ERROR(kName, "error: initialize cache failed, fall back to file access");
        // CacheInit may have read part of the file before it failed; the descriptor goes back to
        // match position 0.
        if (!h->cached)
            qzfs_seek(h->descriptor, 0, 0);
    }
    return Enter(fs, h);
}

QmFileHandle QmFileOpenShared(const char16_t* vendor, int32_t vendorLength,
    const char16_t* suiteName, int32_t suiteNameLength)
{
    constexpr const char* kName = "QmFileOpenShared";
    FsState& fs = Fs();
    const int32_t suiteId = OtherSuite(vendor, vendorLength, suiteName, suiteNameLength);
    char path[256];
    if (suiteId < 0 || qzms_util_getPath(suiteId, 8, path) != 0)
        return kQmFileNoHandle;
    for (QmFileHandleSlot* h = fs.first; h; h = h->next) {
        // Only shared slots are matched, and the same handle serves each further open of that log.
        if (h->readOnly && std::strcmp(h->name, path) == 0)
            return h->handle;
    }
    QzfsStat stat {};
    // The log must exist already: another suite's files are not created from here.
    if (qzfs_stat(path, &stat) != 0)
        return kQmFileNoHandle;
    const auto length = static_cast<uint32_t>(std::strlen(path));
    char* name8 = static_cast<char*>(PoolAlloc(length + 1));
    if (!name8)
        return kQmFileNoHandle;
    std::memcpy(name8, path, length + 1);
    auto* h = PoolNew<QmFileHandleSlot>();
    if (!h) {
        PoolFree(name8);
        return kQmFileNoHandle;
    }
    QzfsOpenMode openMode {};
    openMode.disposition = 0x40;
    // Writable at the device only for the port's own checked appends; readOnly to every caller.
    openMode.access = 4;
    h->descriptor = qzfs_open(name8, &openMode);
    if (h->descriptor < 0) {
        QM_ERROR(kName, "error: cannot open \"%s\"", name8);
        PoolDelete(h);
        PoolFree(name8);
        return kQmFileNoHandle;
    }
    // Uncached and without a commit entry: nothing of the owner's is ever written back.
    h->name = name8;
    h->nameLength = static_cast<uint16_t>(length);
    h->size = static_cast<int32_t>(std::min<uint32_t>(stat.size, INT32_MAX));
    h->readOnly = true;
    qzfs_seek(h->descriptor, 0, 0);
    return Enter(fs, h);
}

int32_t QmFileGetSharedFreeSpace(const char16_t* vendor, int32_t vendorLength,
    const char16_t* suiteName, int32_t suiteNameLength)
{
    const int32_t suiteId = OtherSuite(vendor, vendorLength, suiteName, suiteNameLength);
    if (suiteId < 0)
        return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(OwnerRoom(suiteId), 0, INT32_MAX));
}

int32_t QmFileAppendShared(const char16_t* vendor, int32_t vendorLength, const char16_t* suiteName,
    int32_t suiteNameLength, const void* entry, int32_t n, int32_t at)
{
    const int32_t suiteId = OtherSuite(vendor, vendorLength, suiteName, suiteNameLength);
    char path[256];
    QzfsStat stat {};
    // `at` must be the log's present length. If the log has changed length since the caller read
    // it, the entry may rest on old ids, so it is refused and the caller has to read the log
    // again.
    if (suiteId < 0 || !entry || n <= 0 || at < 0 || qzms_util_getPath(suiteId, 8, path) != 0
        || qzfs_stat(path, &stat) != 0 || stat.size != static_cast<uint32_t>(at))
        return kQmFileSharedRefused;
    // The shared handle's descriptor when it is open: the device lets one writer share a file.
    QmFileHandleSlot* shared = nullptr;
    for (QmFileHandleSlot* h = Fs().first; h; h = h->next) {
        if (h->readOnly && std::strcmp(h->name, path) == 0)
            shared = h;
    }
    QzfsOpenMode openMode {};
    openMode.disposition = 0x40;
    openMode.access = 4;
    const int32_t d = shared ? shared->descriptor : qzfs_open(path, &openMode);
    if (d < 0)
        return kQmFileSharedFailed;
    const int32_t result = AppendSharedEntry(suiteId, d, path, entry, n, at);
    if (shared) {
        if (result == kQmFileSharedAppended)
            shared->size = at + n;
        // Checking and appending moved the descriptor that the shared handle reads through; it
        // goes back to the handle's own position, after a failure too.
        qzfs_seek(d, shared->position, 0);
    } else if (qzfs_close(d) != 0 && result == kQmFileSharedAppended) {
        // A failed close can mean the bytes did not arrive, so success is not reported. A result
        // that was already negative news keeps its own code.
        return kQmFileSharedFailed;
    }
    return result;
}

int32_t QmFileClose(QmFileHandle handle)
{
    QmFileHandleSlot* h = Find(handle);
    if (!h)
        return -1;
    return CloseSlot(h);
}

int32_t QmFileFlush(QmFileHandle handle)
{
    QmFileHandleSlot* h = Find(handle);
    if (!h)
        return -1;
    // An uncached file has nothing to flush, since its writes went to the device at once. The
    // commit bracket is not asked here: it guards changes to the content, not their way to the
    // device.
    return h->cached ? CacheWriteBack(h) : 0;
}

int32_t QmFileRemove(const char16_t* name, int32_t lengthChars)
{
    char* name8 = NameForFileChange("QmFileRemove", name, lengthChars);
    if (!name8)
        return -1;
    QzfsStat stat {};
    int32_t result = -1;
    if (qzfs_stat(name8, &stat) != 0) {
        result = 0; // absent already
    } else if (qzfs_remove(name8) == 0) {
        // The removed bytes go back to the quota. `stat` was taken before the removal, as the size
        // cannot be asked afterwards.
        const int64_t quota = int64_t { Fs().quota } + std::min<uint32_t>(stat.size, INT32_MAX);
        Fs().quota = static_cast<int32_t>(std::min<int64_t>(quota, INT32_MAX));
        result = 0;
    }
    PoolFree(name8);
    return result;
}

int32_t QmFileRename(const char16_t* from, int32_t fromLength, const char16_t* to, int32_t toLength)
{
    char* from8 = NameForFileChange("QmFileRename", from, fromLength);
    char* to8 = NameForFileChange("QmFileRename", to, toLength);
    QzfsStat stat {};
    const int32_t result
        = from8 && to8 && qzfs_stat(to8, &stat) != 0 && qzfs_rename(from8, to8) == 0 ? 0 : -1;
    PoolFree(from8);
    PoolFree(to8);
    return result;
}

int32_t QmFileRead(QmFileHandle handle, void* buffer, int32_t n)
{
    QmFileHandleSlot* h = Find(handle);
    if (!h || !buffer || n < 0)
        return -1;
    if (h->cached) {
        // A cached read gives all of `n` or nothing: at 90 in a file of 100, asking for 10 returns
        // 10, and asking for 20 returns 0 with the position unchanged. The uncached path below can
        // return a part.
        if (int64_t { h->position } + n > h->size)
            return 0;
        std::memcpy(buffer, h->cache + h->position, static_cast<size_t>(n));
        h->position += n;
        return n;
    }
    const int32_t got = qzfs_read(h->descriptor, buffer, n);
    if (got < 0) {
        const int32_t error = qzfs_getLastError();
        // The device reports the end of a file as an error; callers see it as a read of 0 bytes.
        return error == QZFS_ERR_NO_MORE || error == QZFS_ERR_END ? 0 : -1;
    }
    h->position += got;
    return got;
}

int32_t QmFileWrite(QmFileHandle handle, const void* data, int32_t n)
{
    QmFileHandleSlot* h = Find(handle);
    if (!h || h->readOnly || (!data && n > 0) || n < 0)
        return -1;
    if (!Committing(h)) {
        QM_ERROR("QmFileWrite", "file is not committed yet");
        return kQmFileNotCommitted;
    }
    // The cached path returns 0 for success and the uncached one the byte count, so callers must
    // test for a negative result and not compare it with `n`.
    return h->cached ? CachedWrite(h, data, n) : UncachedWrite(h, data, n);
}

int32_t QmFileSeek(QmFileHandle handle, int32_t offset, int32_t origin)
{
    QmFileHandleSlot* h = Find(handle);
    if (!h)
        return -1;
    int64_t position;
    switch (origin) {
    case 0:
        position = offset;
        break;
    case 1:
        position = int64_t { h->position } + offset;
        break;
    case 2:
        // From the end, a positive offset stops at the end: in a file of 100, -10 gives 90 and +10
        // gives 100. The other two origins can go past the end.
        position = offset <= 0 ? int64_t { h->size } + offset : h->size;
        break;
    default:
        QM_ERROR("QmFileSeek", "error, unknown origin type %d", origin);
        return -1;
    }
    if (position < 0 || position > INT32_MAX)
        return -1;
    h->position = static_cast<int32_t>(position);
    // No device seek is needed: the cache is indexed by `position`, and CacheWriteBack seeks for
    // itself.
    if (h->cached)
        return h->position;
    if (qzfs_seek(h->descriptor, h->position, 0) < 0) {
        QM_ERROR("QmFileSeek", "error, seek file error");
        return -1;
    }
    return qzfs_tell(h->descriptor);
}

int32_t QmFileTruncate(QmFileHandle handle, int32_t length)
{
    QmFileHandleSlot* h = Find(handle);
    if (!h || h->readOnly || length < 0)
        return -1;
    if (!Committing(h)) {
        QM_ERROR("QmFileTruncate", "not committed yet");
        return kQmFileNotCommitted;
    }
    // A file lengthened by a truncate counts against the quota as one lengthened by a write.
    const bool grows = length > h->size;
    if (grows && int64_t { length } > int64_t { h->size } + h->reserved + Fs().quota) {
        QM_ERROR("QmFileTruncate", "file space is not available");
        return -1;
    }
    if (h->cached) {
        if (length > h->capacity) {
            const int32_t units = (length - h->capacity + kQmFileCacheUnit - 1) / kQmFileCacheUnit;
            // There is no fall back to the uncached path here, unlike in CachedWrite: without room
            // in the pool the truncate fails and the file stays as it was.
            if (!GrowCache(h, h->capacity + units * kQmFileCacheUnit)) {
                QM_ERROR("QmFileTruncate", "truncate file failed");
                return -1;
            }
        }
        ++h->writeCount;
        // Covers both directions. Cutting 500 to 300 puts the mark at 300, and lengthening 300 to
        // 500 puts it at 300 too, so that the added part is written. The device file changes at
        // the next write-back.
        h->dirtyFrom = std::min({ h->dirtyFrom, h->size, length });
    } else {
        if (qzfs_truncate(h->descriptor, length) < 0) {
            QM_ERROR("QmFileTruncate", "truncate file failed");
            return -1;
        }
        if (!grows)
            Fs().quota += h->size - length;
    }
    // Charged after the cache or the file has been changed, so a truncate that failed costs no
    // quota. The position is left where it was.
    if (grows)
        TakeGrowth(h, length - h->size);
    h->size = length;
    return 0;
}

int32_t QmFileReserveSpace(QmFileHandle handle, int32_t n)
{
    QmFileHandleSlot* h = Find(handle);
    if (!h || h->readOnly)
        return -1;
    FsState& fs = Fs();
    if (n <= 0)
        return 0;
    if (n > fs.quota) {
        QM_ERROR("QmFileReserveSpace", "try to reserve %d but free = %d", n, fs.quota);
        return -1;
    }
    // Moves room from all files to this one: with a quota of 1000, reserving 300 leaves 700 for
    // the other handles, while this file may still grow by 1000.
    fs.quota -= n;
    h->reserved += n;
    return 0;
}

void QmFileUnreserveSpace(QmFileHandle handle, int32_t n)
{
    QmFileHandleSlot* h = Find(handle);
    if (!h || n <= 0)
        return;
    // Capped at what is left, since growth may have used part of the reserve: giving back 500 with
    // 200 left returns 200 to the quota.
    const int32_t back = std::min(n, h->reserved);
    h->reserved -= back;
    Fs().quota += back;
}

int32_t QmFileGetFreeSpace()
{
    // Without a running suite, suite 0 stands in to build the root path. If the free space cannot
    // be found, the -1 is the smaller value and reaches the caller.
    const int32_t free = RootFreeSpace(std::max(qzms_getRunningSuiteId(), 0));
    return std::min(free, Fs().quota);
}

int32_t QmFileBeginCommit(const char16_t* vendor, int32_t vendorLength, const char16_t* suiteName,
    int32_t suiteNameLength)
{
    QmFileCommitEntry* e = FindCommit(vendor, vendorLength, suiteName, suiteNameLength);
    if (!e) {
        QM_ERROR("QmFileBeginCommit", "can not find matched MIDlet Suite ID ");
        return -1;
    }
    // A flag and not a count: beginning twice is ended by a single QmFileEndCommit.
    e->committing = 1;
    return 0;
}

int32_t QmFileEndCommit(const char16_t* vendor, int32_t vendorLength, const char16_t* suiteName,
    int32_t suiteNameLength)
{
    QmFileCommitEntry* e = FindCommit(vendor, vendorLength, suiteName, suiteNameLength);
    if (!e) {
        QM_ERROR("QmFileEndCommit", "can not find matched MIDlet Suite ID ");
        return -1;
    }
    // Closes the bracket without writing anything back. What the cache already holds still goes
    // out with a later flush or close.
    e->committing = 0;
    return 0;
}

int32_t QmFileGetCacheUnit() { return kQmFileCacheUnit; }
