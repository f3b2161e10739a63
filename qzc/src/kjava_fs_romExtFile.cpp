// The ROM overlay's tables: the entries parsed from "QZFS2_Rom.bin", the whole file as one
// image, and handles numbered 127 down to 1. The file is checked as it is parsed (indexes below
// N, names without "/" inside the file, content inside the file, no entry linked twice) and
// refused whole otherwise.
#include "qzc/src/kjava_fs_romExtFile.h"

#include "platform/win/Bytes.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Text.h"
#include "utils/TraceLog.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A load reads the file, parses it into a new table, and swaps table and image in together. Path
// calls walk that table from entry 0; opening stores the index found in a numbered handle, and
// later calls turn the number back into an entry and copy content straight out of the image. Code
// that touches this state holds its one lock; Find, Lookup, Allocate and Free expect their caller
// to hold it. Failed path and handle calls leave their reason in a per-thread error. Before a
// successful load, and after fini, the table is empty and no path is found.
constexpr uint16_t kNone = 0xFFFF;
constexpr int kHandleNumbers = 128;

// firstChild and nextSibling are indexes into the entry table, with kNone as the end. The count is
// 16 bits wide, so the highest index is 65534 and kNone can never be a real one. Find compares
// wideName; readDir hands out name.
struct Entry {
    uint16_t number;
    std::string name; // in the ANSI code page, as stored
    std::u16string wideName;
    uint16_t parent;
    uint16_t firstChild;
    uint16_t nextSibling;
    bool directory;
    uint32_t size;
    uint32_t dataOffset; // content at image + dataOffset + 4
};

using Image = std::vector<uint8_t>;

// Holds an entry's index and not a pointer, because a reload replaces the table while handles stay
// open. position serves files; the child fields and dirEntry serve listings.
struct Handle {
    uint16_t entry = 0;
    uint32_t position = 0;
    bool directory = false;
    QzfsDirEntry dirEntry {};
    std::string entryName;
    uint16_t currentChild = kNone;
    uint16_t nextChild = kNone;
};

// entries and image belong together: the offsets in entries were checked against the size of that
// very image, so neither may be replaced alone. A number's inUse flag and its record in handles
// must also change together.
struct OverlayState {
    std::mutex lock;
    std::vector<Entry> entries;
    std::shared_ptr<const Image> image;
    // Images of earlier loads: pointers into them may still be held by a run.
    std::vector<std::shared_ptr<const Image>> retired;
    FILETIME loadedTime {};
    bool inUse[kHandleNumbers] {};
    std::map<int32_t, Handle> handles;
};

OverlayState& Overlay() { return platform::win::Module<OverlayState>(); }

// One value per thread, so a failure has to be asked for on the thread that made the call. size
// and stat set it only when they fail.
thread_local int32_t t_error = QZFS_OK;

std::u16string FromAnsi(const char* text, int length)
{
    if (length <= 0)
        return {};
    // Room for one UTF-16 unit per byte, then cut to what was written; a failed conversion returns
    // 0 and gives an empty text.
    std::u16string wide(static_cast<size_t>(length), u'\0');
    const int n = MultiByteToWideChar(
        CP_ACP, 0, text, length, reinterpret_cast<LPWSTR>(wide.data()), length);
    wide.resize(static_cast<size_t>(n > 0 ? n : 0));
    return wide;
}

// Whether the links from the root reach every entry at most once: a chain that loops would
// make a listing that never ends.
bool IsTree(const std::vector<Entry>& entries)
{
    std::vector<bool> seen(entries.size(), false);
    std::vector<uint16_t> directories { 0 };
    // The root counts as reached from the start, so a link back to entry 0 is refused like any
    // other repeat. An entry shared by two directories is refused too.
    seen[0] = true;
    while (!directories.empty()) {
        const uint16_t dir = directories.back();
        directories.pop_back();
        for (uint16_t child = entries[dir].firstChild; child != kNone;
             child = entries[child].nextSibling) {
            if (seen[child])
                return false;
            seen[child] = true;
            if (entries[child].directory)
                directories.push_back(child);
        }
    }
    return true;
}

// Parses a whole file; false when it is not a well-formed overlay.
bool Parse(const Image& image, std::vector<Entry>& entries)
{
    platform::win::ByteReader in(image.data(), image.size());
    const uint16_t count = in.U16();
    if (in.Failed() || count == 0)
        return false;
    entries.clear();
    entries.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        Entry e {};
        e.number = in.U16();
        const uint16_t length = in.U16();
        // One byte more than the stated length is consumed after the name. The name itself ends at
        // the first zero within length: with length 5 and the bytes "ab", 0, "cd", six bytes are
        // taken and the name is "ab".
        const auto name = in.Take(static_cast<size_t>(length) + 1);
        e.parent = in.U16();
        e.firstChild = in.U16();
        e.nextSibling = in.U16();
        e.directory = in.U16() == 1;
        e.size = in.U32();
        e.dataOffset = in.U32();
        if (in.Failed())
            return false;
        const auto* chars = reinterpret_cast<const char*>(name.data());
        const size_t nameLength = ::strnlen(chars, length);
        e.name.assign(chars, nameLength);
        if (e.name.find('/') != std::string::npos)
            return false;
        e.wideName = FromAnsi(chars, static_cast<int>(nameLength));
        // Compared with count and not with the entries read so far, since a link may point forward
        // to an entry still to be parsed.
        for (uint16_t link : { e.firstChild, e.nextSibling }) {
            if (link != kNone && link >= count)
                return false;
        }
        // Summed in 64 bits: a dataOffset of 0xFFFFFFFF plus 4 would wrap to 3 in 32 bits and
        // pass. read and dataPointer rely on this check and do not repeat it.
        if (!e.directory && static_cast<uint64_t>(e.dataOffset) + 4 + e.size > image.size())
            return false;
        entries.push_back(std::move(e));
    }
    // IsTree indexes the table with the links, so it may run only after all of them have passed
    // the range check. Entry 0 must be a directory because every path starts there.
    return entries[0].directory && IsTree(entries);
}

// Reads the whole file; false with the platform error set on a failure or a short read.
bool ReadWhole(const char16_t* path, Image& image, FILETIME& time)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        TraceA(kTraceNone, "kjava_fs_romExtFile_init", __LINE__, 0, 0,
            "Open ROM file failed, error=%d\n", static_cast<int>(error));
        // Set again because the trace call in between may have changed the thread's last error.
        SetLastError(error);
        return false;
    }
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    bool ok = size != INVALID_FILE_SIZE && high == 0 && GetFileTime(file, nullptr, nullptr, &time);
    if (ok) {
        image.assign(size, 0);
        DWORD read = 0;
        ok = size == 0 || (ReadFile(file, image.data(), size, &read, nullptr) && read == size);
    }
    CloseHandle(file);
    return ok;
}

// The entry a path names, or -1.
int Find(const OverlayState& o, const char* path)
{
    if (o.entries.empty() || !path)
        return -1;
    // The path is converted the same way as the stored names, so the two compare as UTF-16. An
    // empty path never enters the loop and yields 0, the root; "/a//b" gives the pieces "a" and
    // "b", as empty ones are skipped.
    const std::u16string wide = FromAnsi(path, static_cast<int>(std::strlen(path)));
    int current = 0;
    size_t at = 0;
    while (at < wide.size()) {
        const size_t end = std::min(wide.find(u'/', at), wide.size());
        if (end > at) {
            const std::u16string piece = wide.substr(at, end - at);
            uint16_t child = o.entries[static_cast<size_t>(current)].firstChild;
            // A malformed chain cannot loop: every step is counted against the table's size.
            size_t steps = 0;
            while (
                child != kNone && o.entries[child].wideName != piece && ++steps < o.entries.size())
                child = o.entries[child].nextSibling;
            // The walk also stops when its step count runs out, with child on an entry that need
            // not match, so the name is compared once more.
            if (child == kNone || o.entries[child].wideName != piece)
                return -1;
            current = child;
        }
        at = end + 1;
    }
    return current;
}

int32_t Fail(int32_t code)
{
    t_error = code;
    return -1;
}

// The handle of that number and kind whose entry is still in the table and still of its kind
// (a reload may have put a directory at a file's index), or null with error 4.
Handle* Lookup(OverlayState& o, int32_t number, bool directory)
{
    const auto it = o.handles.find(number);
    if (it == o.handles.end() || it->second.directory != directory
        || it->second.entry >= o.entries.size()
        || o.entries[it->second.entry].directory != directory) {
        t_error = QZFS_ERR_BAD_HANDLE;
        return nullptr;
    }
    return &it->second;
}

int32_t Allocate(OverlayState& o, Handle handle)
{
    // Highest free number first: 127, then 126. Number 0 is never given out, so callers can take
    // any result above 0 as success.
    for (int32_t number = kHandleNumbers - 1; number >= 1; --number) {
        if (!o.inUse[number]) {
            o.inUse[number] = true;
            o.handles[number] = std::move(handle);
            return number;
        }
    }
    return Fail(QZFS_ERR_NO_HANDLE);
}

// Clears both halves of a handle: a flag left set would lose the number for good, and a record
// left behind would still answer in Lookup.
void Free(OverlayState& o, int32_t number)
{
    if (number >= 1 && number < kHandleNumbers)
        o.inUse[number] = false;
    o.handles.erase(number);
}

void FillStat(const Entry& e, QzfsStat* stat) { *stat = { e.size, e.directory ? 24u : 8u, 1 }; }

void Forget(OverlayState& o)
{
    o.entries.clear();
    o.image.reset();
    // Ends the life of every pointer dataPointer has returned, those into earlier images included.
    o.retired.clear();
    o.handles.clear();
    std::memset(o.inUse, 0, sizeof o.inUse);
    o.loadedTime = {};
}

void ResetOverlayForTests() { kjava_fs_romExtFile_fini(); }
MIVREL_TEST_RESET(Services, ResetOverlayForTests);

} // namespace

int32_t kjava_fs_romExtFile_init(const char16_t* path)
{
    // Read before the lock is taken, so that file access does not hold up other threads' calls.
    auto image = std::make_shared<Image>();
    FILETIME time {};
    if (!path || !ReadWhole(path, *image, time))
        return -1;
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    // An unchanged file keeps the present table. Size and time are compared first, as they are
    // cheap, and the bytes decide.
    if (o.image && o.image->size() == image->size()
        && o.loadedTime.dwLowDateTime == time.dwLowDateTime
        && o.loadedTime.dwHighDateTime == time.dwHighDateTime && *o.image == *image)
        return 0;
    // Parsed into a local table, so a refused file leaves the loaded overlay as it was.
    std::vector<Entry> entries;
    if (!Parse(*image, entries))
        return -1;
    if (o.image)
        o.retired.push_back(std::move(o.image));
    o.entries = std::move(entries);
    o.image = std::move(image);
    o.loadedTime = time;
    o.inUse[0] = true;
    return 0;
}

void kjava_fs_romExtFile_fini()
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    Forget(o);
}

int32_t kjava_fs_romExtFile_open(const char* path)
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    const int entry = Find(o, path);
    if (entry < 0 || o.entries[static_cast<size_t>(entry)].directory)
        return Fail(QZFS_ERR_NOT_FOUND);
    Handle h;
    h.entry = static_cast<uint16_t>(entry);
    const int32_t number = Allocate(o, std::move(h));
    if (number > 0)
        t_error = QZFS_OK;
    return number;
}

int32_t kjava_fs_romExtFile_openDir(const char* path)
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    const int entry = Find(o, path);
    if (entry < 0 || !o.entries[static_cast<size_t>(entry)].directory)
        return Fail(QZFS_ERR_NOT_FOUND);
    Handle h;
    h.entry = static_cast<uint16_t>(entry);
    h.directory = true;
    // The listing starts one step ahead: readDir takes nextChild as its current entry. An empty
    // directory has kNone here and ends at the first call.
    h.nextChild = o.entries[static_cast<size_t>(entry)].firstChild;
    const int32_t number = Allocate(o, std::move(h));
    if (number > 0)
        t_error = QZFS_OK;
    return number;
}

namespace {

int32_t CloseKind(int32_t number, bool directory)
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    const auto it = o.handles.find(number);
    // Unlike Lookup this does not look at the entry, so a handle whose entry vanished in a reload
    // can still be closed and its number used again.
    if (it == o.handles.end() || it->second.directory != directory)
        return Fail(QZFS_ERR_BAD_HANDLE);
    Free(o, number);
    t_error = QZFS_OK;
    return 0;
}

} // namespace

int32_t kjava_fs_romExtFile_close(int32_t handle) { return CloseKind(handle, false); }

int32_t kjava_fs_romExtFile_closeDir(int32_t handle) { return CloseKind(handle, true); }

int32_t kjava_fs_romExtFile_read(int32_t handle, void* buffer, int32_t count)
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    Handle* h = Lookup(o, handle, false);
    if (!h)
        return -1;
    if (!buffer || count < 0)
        return Fail(QZFS_ERR_INVALID);
    t_error = QZFS_OK;
    if (count == 0)
        return 0;
    const Entry& e = o.entries[h->entry];
    // An empty file reads as 0 bytes without an error, whereas a file with content gives -1 and
    // QZFS_ERR_END once its end is reached.
    if (e.size == 0)
        return 0;
    // Also catches a position beyond the end after a reload with a shorter file; the subtraction
    // below would wrap otherwise. With size 100, position 90 and count 64, this call copies 10
    // bytes and the next one fails here.
    if (h->position >= e.size)
        return Fail(QZFS_ERR_END);
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count), e.size - h->position);
    std::memcpy(buffer, o.image->data() + e.dataOffset + 4 + h->position, n);
    h->position += n;
    return static_cast<int32_t>(n);
}

int32_t kjava_fs_romExtFile_seek(int32_t handle, int32_t offset, int32_t origin)
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    Handle* h = Lookup(o, handle, false);
    if (!h)
        return -1;
    const Entry& e = o.entries[h->entry];
    int64_t base = 0;
    if (origin == 1)
        base = h->position;
    else if (origin == 2)
        base = e.size;
    else if (origin != 0)
        return Fail(QZFS_ERR_INVALID);
    const int64_t target = base + offset;
    // The end itself is allowed, and a refused seek leaves the position alone. For size 100,
    // offset -1 from origin 2 gives 99, so one byte is left to read.
    if (target < 0 || target > static_cast<int64_t>(e.size))
        return Fail(QZFS_ERR_END);
    h->position = static_cast<uint32_t>(target);
    t_error = QZFS_OK;
    return 0;
}

int32_t kjava_fs_romExtFile_tell(int32_t handle)
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    Handle* h = Lookup(o, handle, false);
    if (!h)
        return -1;
    t_error = QZFS_OK;
    return static_cast<int32_t>(h->position);
}

int32_t kjava_fs_romExtFile_size(int32_t handle, QzfsStat* stat)
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    if (!stat)
        return Fail(QZFS_ERR_INVALID);
    // Accepts file and directory handles alike, which is why it does not go through Lookup, and
    // checks only that the index is still in the table.
    const auto it = o.handles.find(handle);
    if (it == o.handles.end() || it->second.entry >= o.entries.size())
        return Fail(QZFS_ERR_BAD_HANDLE);
    FillStat(o.entries[it->second.entry], stat);
    return 0;
}

int32_t kjava_fs_romExtFile_stat(const char* path, QzfsStat* stat)
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    if (!stat)
        return Fail(QZFS_ERR_INVALID);
    const int entry = Find(o, path);
    if (entry < 0)
        return Fail(QZFS_ERR_NOT_FOUND);
    FillStat(o.entries[static_cast<size_t>(entry)], stat);
    return 0;
}

QzfsDirEntry* kjava_fs_romExtFile_readDir(int32_t handle)
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    Handle* h = Lookup(o, handle, true);
    if (!h)
        return nullptr;
    h->currentChild = h->nextChild;
    // At the end nextChild stays as it is, so further calls keep returning null until rewindDir.
    // The range check covers an index remembered from a larger table before a reload.
    if (h->currentChild == kNone || h->currentChild >= o.entries.size()) {
        t_error = QZFS_ERR_NO_MORE;
        return nullptr;
    }
    const Entry& e = o.entries[h->currentChild];
    h->nextChild = e.nextSibling;
    // Copied into the handle because a reload destroys the entry's own string. dirEntry points
    // into this copy, so it has to be filled first; the next readDir overwrites both and closeDir
    // frees them.
    h->entryName = e.name;
    h->dirEntry = QzfsDirEntry { 0, static_cast<uint8_t>(e.directory ? 24 : 8), 1, e.size,
        h->entryName.c_str() };
    t_error = QZFS_OK;
    return &h->dirEntry;
}

int32_t kjava_fs_romExtFile_rewindDir(int32_t handle)
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    Handle* h = Lookup(o, handle, true);
    if (!h)
        return -1;
    h->currentChild = kNone;
    // Taken from the table anew, so after a reload the listing starts with the present first
    // child.
    h->nextChild = o.entries[h->entry].firstChild;
    t_error = QZFS_OK;
    return 0;
}

const uint8_t* kjava_fs_romExtFile_dataPointer(const char* path, uint32_t* size)
{
    OverlayState& o = Overlay();
    std::lock_guard guard(o.lock);
    if (size)
        *size = 0;
    const int entry = Find(o, path);
    if (entry < 0 || o.entries[static_cast<size_t>(entry)].directory) {
        t_error = QZFS_ERR_NOT_FOUND;
        return nullptr;
    }
    const Entry& e = o.entries[static_cast<size_t>(entry)];
    if (size)
        *size = e.size;
    // The pointer is used after the lock is released. It outlives a reload because init retires
    // the old image instead of freeing it, but not fini.
    return o.image->data() + e.dataOffset + 4;
}

int32_t kjava_fs_romExtFile_getError() { return t_error; }
