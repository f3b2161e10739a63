// The gfs connector: path mapping from "//root/rest" to the physical directory, the eight
// handles (open files, directory listings, the listing of the roots) and the translation of
// platform errors. A name never leaves its physical directory: "." and ".." pieces, and "\" or
// ':' inside a piece, do not map.
#include "qzc/src/qzfs_gfs.h"

#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/ModuleState.h"
#include "utils/FileUtil.h"
#include "utils/SoftwareReg.h"
#include "utils/TraceLog.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kRoots = 5;
constexpr int kHandles = 8;
constexpr size_t kMaxRootNameChars = 31;
constexpr size_t kMaxPhysicalDirBytes = 63;
// Wide converts at most 128 units, so a mapped path within this limit is not cut on its way to
// Windows.
constexpr size_t kMaxMappedChars = 127;
constexpr size_t kMaxUriPathChars = 127;

// The index is shared with GfsState::physicalRoots and is the one GetGfsRoot takes, so the order
// matters. No URI here is the beginning of another, so at most one of them can match in
// PhysicalPathOf.
constexpr const char* kRootUris[kRoots]
    = { "gfs://java", "gfs://sdc_root", "gfs://sdc_secure", "gfs://sd-card", "gfs://current" };

enum HandleKind { kFree = 0, kFile = 1, kListing = 2, kRootListing = 3 };

// kind decides which fields count. There is no destructor that closes file, so a row holding an
// open file must go through Release; overwriting it would leak the Windows handle.
struct Handle {
    int kind = kFree;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::vector<std::string> names; // kListing: "." and ".." included
    size_t next = 0; // kListing: next name; kRootListing: next root row
    std::string path; // the URI path passed to open
    // The listing's entry: its own, so two threads listing at once never share one.
    QzfsDirEntry entry {};
    // entry.name points into this string, so the two belong to the same row and are filled only
    // once the handle is in the table.
    std::string entryName;
};

struct Root {
    std::string name;
    std::string physicalDir; // ends in "\"
};

// InitGfsPhysicalRoots must run before GfsConnector_Init, which copies the rows into roots; a
// later change of physicalRoots does not reach MapPath until the next registration. Only the first
// rootCount rows of roots are in use. The helpers that take a GfsState expect the lock to be held.
struct GfsState {
    std::mutex lock;
    // The physical-root table, set at start and copied into `roots` at registration.
    std::string physicalRoots[kRoots];
    bool javaPathEnsured = false;
    Root roots[kRoots];
    int rootCount = 0;
    Handle handles[kHandles];
};

GfsState& Gfs() { return platform::win::Module<GfsState>(); }

// One per thread, so the error of a call can be read afterwards without the lock and without
// mixing with other threads.
thread_local int32_t t_error = QZFS_OK;

int32_t Fail(int32_t code)
{
    t_error = code;
    return -1;
}

// QZFS_ERR_NOT_FOUND does not come from here: it stands for paths that do not map, while a file
// that Windows cannot find falls under the default.
int32_t Translate(DWORD platformError)
{
    switch (platformError) {
    case 0:
        return QZFS_OK;
    case ERROR_ACCESS_DENIED:
        return QZFS_ERR_ACCESS;
    case ERROR_INVALID_HANDLE:
        return QZFS_ERR_PLATFORM_HANDLE;
    case ERROR_NOT_ENOUGH_MEMORY:
        return QZFS_ERR_NO_MEMORY;
    case ERROR_INVALID_PARAMETER:
        return QZFS_ERR_INVALID;
    case ERROR_ALREADY_EXISTS:
        return QZFS_ERR_EXISTS;
    default:
        return QZFS_ERR_OTHER;
    }
}

// Reads the thread's last Windows error, so call it straight after the failing call, before
// anything else can change that value.
int32_t FailPlatform() { return Fail(Translate(GetLastError())); }

std::u16string Wide(const std::string& utf8)
{
    // Room for 128 units and the terminator; longer text is cut there.
    char16_t buffer[129];
    GfsUtf8ToUtf16(utf8.data(), static_cast<int32_t>(utf8.size()), buffer, sizeof buffer);
    return buffer;
}

std::string Narrow(const char16_t* text)
{
    char buffer[256];
    size_t units = 0;
    while (text[units])
        ++units;
    // The converter takes its length in bytes, hence two for each unit. The result holds at most
    // 255 bytes.
    GfsUtf16ToUtf8(text, static_cast<int32_t>(units * 2), buffer, sizeof buffer);
    return buffer;
}

// Refusing these pieces keeps a path inside its root: ".." would climb out of it, "\" would slip
// in another level and ':' could name a drive or a stream. An empty piece is accepted, which lets
// a path end in "/".
bool PieceMaps(const std::string& piece)
{
    return piece != "." && piece != ".." && piece.find_first_of("\\:") == std::string::npos;
}

// The Windows path of a URI path (the text after "gfs:"); false when it does not map.
bool MapPath(const GfsState& gfs, const char* path, std::string& out, int* rootRow = nullptr)
{
    out.clear();
    const std::string text = path;
    // An empty path maps to an empty result and stands for the list of roots. Callers that need a
    // real file or directory therefore test the result for being empty as well.
    if (text.empty())
        return true;
    if (text.size() <= 2 || text.compare(0, 2, "//") != 0)
        return false;
    // When there is no further "/", find gives npos and the minimum turns it into the text's
    // length. For "//java/a/b" nameEnd is 6 and the name is "java".
    const size_t nameEnd = std::min(text.find('/', 2), text.size());
    const std::string name = text.substr(2, nameEnd - 2);
    if (name.size() > kMaxRootNameChars)
        return false;
    int row = 0;
    while (row < gfs.rootCount && gfs.roots[row].name != name)
        ++row;
    if (row == gfs.rootCount)
        return false;
    const std::string& dir = gfs.roots[row].physicalDir;
    if (dir.size() > kMaxPhysicalDirBytes)
        return false;
    out = dir;
    size_t at = nameEnd + 1;
    // With the root at "C:\data\", "//java/a/b" gives "C:\data\a\b". The loop does not run for
    // "//java", which maps to the directory itself, and a final "/" adds one empty piece, so
    // "//java/a/" keeps a "\" at its end.
    while (at <= text.size() && nameEnd < text.size()) {
        const size_t end = std::min(text.find('/', at), text.size());
        const std::string piece = text.substr(at, end - at);
        if (!PieceMaps(piece))
            return false;
        out += piece;
        if (end < text.size())
            out += '\\';
        at = end + 1;
    }
    if (out.size() > kMaxMappedChars)
        return false;
    if (rootRow)
        *rootRow = row;
    return true;
}

// The pointer is good only while the lock is held, because the row can be released and used again
// afterwards.
Handle* Lookup(GfsState& gfs, int32_t handle)
{
    if (handle < 0 || handle >= kHandles || gfs.handles[handle].kind == kFree) {
        t_error = QZFS_ERR_BAD_HANDLE;
        return nullptr;
    }
    return &gfs.handles[handle];
}

// Keeps listings out of the file operations, whose file field is not a Windows handle.
Handle* LookupFile(GfsState& gfs, int32_t handle)
{
    Handle* h = Lookup(gfs, handle);
    if (h && h->kind != kFile) {
        t_error = QZFS_ERR_BAD_HANDLE;
        return nullptr;
    }
    return h;
}

// The file operations' common start: the connector's lock, a cleared error and the handle's
// open file (a listing's handle or none gives error 4 and -1).
template <typename Body> int32_t WithFile(int32_t handle, Body&& body)
{
    // The lock is held while body runs, so file operations of different threads go one after
    // another, and body must not call a function that takes the lock again.
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    t_error = QZFS_OK;
    Handle* h = LookupFile(gfs, handle);
    return h ? body(gfs, *h) : -1;
}

int FreeHandle(const GfsState& gfs)
{
    for (int i = 0; i < kHandles; ++i) {
        if (gfs.handles[i].kind == kFree)
            return i;
    }
    return -1;
}

// Can be called on a free row, which it just resets, so the loops over the whole table need no
// test of their own.
void Release(Handle& h)
{
    if (h.kind == kFile && h.file != INVALID_HANDLE_VALUE)
        CloseHandle(h.file);
    h = Handle {};
}

// Win32 open of a mapped path by the connector's open flags.
HANDLE Win32Open(const std::string& mapped, uint32_t flags)
{
    // The low four bits give the access, and 0x40, 0x10 and 0x20 are tested in that order. With
    // none of the three set, an existing file is opened for reading.
    DWORD access = GENERIC_READ;
    DWORD creation = OPEN_EXISTING;
    const uint32_t accessBits = flags & 0x0F;
    if (flags & 0x40) {
        if (accessBits == 1)
            access = GENERIC_READ;
        else if (accessBits == 2)
            access = GENERIC_WRITE;
        else
            access = GENERIC_READ | GENERIC_WRITE;
    } else if (flags & 0x10) {
        // CREATE_ALWAYS empties a file that is already there, whereas OPEN_ALWAYS below keeps its
        // contents; both create a missing one.
        access = accessBits == 2 ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
        creation = CREATE_ALWAYS;
    } else if (flags & 0x20) {
        access = GENERIC_READ | GENERIC_WRITE;
        creation = OPEN_ALWAYS;
    }
    const std::u16string wide = Wide(mapped);
    // Sharing for reading alone means that a file can be opened several times only while all the
    // opens are for reading; an open with write access conflicts with any other.
    HANDLE file = CreateFileW(
        wide.c_str(), access, FILE_SHARE_READ, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // The error is saved before the trace and put back after it, because the trace may change
        // it and the callers read it through FailPlatform.
        const DWORD error = GetLastError();
        TraceA(kTraceNone, "qzfs_gfs_open", __LINE__, 0, 0, "CreateFileW() failed, err=%d\n",
            static_cast<int>(error));
        SetLastError(error);
    }
    return file;
}

// Reduces a mode to one disposition and one access bit. A disposition of 0x30 with access 6 gives
// 0x12: 0x10 goes before 0x20, and 2 is the lowest access bit set. Without a mode, an existing
// file is opened for reading.
uint32_t OpenFlags(const QzfsOpenMode* mode)
{
    if (!mode)
        return 0x40 | 1;
    uint32_t flags = 0;
    if (mode->disposition & 0x10)
        flags = 0x10;
    else if (mode->disposition & 0x20)
        flags = 0x20;
    else
        flags = mode->disposition & 0x40;
    for (uint32_t bit : { 1u, 2u, 4u, 8u }) {
        if (mode->access & bit) {
            flags |= bit;
            break;
        }
    }
    return flags;
}

bool IsDirectory(const std::string& mapped)
{
    const DWORD attributes = GetFileAttributesW(Wide(mapped).c_str());
    // A missing path gives false, which lets qzfs_gfs_open go on and create the file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Collects all names at once, so a listing is a snapshot: files made or removed later do not
// change it, and no search handle stays open between calls. On failure the caller takes the reason
// from the last Windows error.
bool ReadListing(const std::string& dir, std::vector<std::string>& names)
{
    std::string pattern = dir;
    if (!pattern.empty() && pattern.back() != '\\')
        pattern += '\\';
    pattern += "*.*";
    WIN32_FIND_DATAW data {};
    HANDLE find = FindFirstFileW(Wide(pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    do {
        names.push_back(Narrow(data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
}

int32_t PhysicalPathOf(const GfsState& gfs, const char* uri, char* out)
{
    if (!uri || !out)
        return -1;
    for (int i = 0; i < kRoots; ++i) {
        const size_t prefix = std::strlen(kRootUris[i]);
        if (std::strncmp(uri, kRootUris[i], prefix) != 0)
            continue;
        std::string result = gfs.physicalRoots[i] + (uri + prefix);
        if (result.size() > 255)
            result.resize(255);
        for (char& c : result) {
            if (c == '/')
                c = '\\';
        }
        std::memcpy(out, result.c_str(), result.size() + 1);
        return 0;
    }
    return -1;
}

int32_t RootOf(const GfsState& gfs, int32_t index, char* name, char* physicalDir)
{
    if (index < 0 || index >= kRoots || !name || !physicalDir)
        return -1;
    std::strcpy(name, kRootUris[index] + std::strlen("gfs://"));
    if (PhysicalPathOf(gfs, kRootUris[index], physicalDir) != 0)
        return -1;
    const size_t length = std::strlen(physicalDir);
    // MapPath appends pieces directly to the directory, so it has to end in "\". At length 254 the
    // "\" and the terminator take the last two bytes; at 255 there is no room and the root is
    // refused.
    if (length == 0 || physicalDir[length - 1] != '\\') {
        if (length >= 255)
            return -1;
        physicalDir[length] = '\\';
        physicalDir[length + 1] = 0;
    }
    return 0;
}

// Releases the rows first, so files left open by a test are closed and do not block the next one.
void ResetGfsForTests()
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    for (Handle& h : gfs.handles)
        Release(h);
    for (std::string& dir : gfs.physicalRoots)
        dir.clear();
    gfs.javaPathEnsured = false;
    gfs.rootCount = 0;
}
MIVREL_TEST_RESET(Services, ResetGfsForTests);

} // namespace

int32_t GfsConnector_Init(QzfsConnector* connector)
{
    std::strcpy(connector->name, "General-File-System Connector");
    std::strcpy(connector->scheme, "gfs");
    // Filled by position, so the order must follow the fields of QzfsOps; the null keeps the place
    // of a slot without a function.
    connector->ops = QzfsOps {
        qzfs_gfs_open,
        qzfs_gfs_close,
        qzfs_gfs_read,
        qzfs_gfs_write,
        qzfs_gfs_seek,
        qzfs_gfs_tell,
        qzfs_gfs_flush,
        qzfs_gfs_getSize,
        qzfs_gfs_truncate,
        nullptr,
        qzfs_gfs_remove,
        qzfs_gfs_rename,
        qzfs_gfs_getFreeSpace,
        qzfs_gfs_stat,
        qzfs_gfs_makeDir,
        qzfs_gfs_removeDir,
        qzfs_gfs_truncateByName,
        qzfs_gfs_openDir,
        qzfs_gfs_readDir,
        qzfs_gfs_closeDir,
        qzfs_gfs_rewindDir,
        qzfs_gfs_copy,
        qzfs_gfs_finalize,
        qzfs_gfs_getError,
    };
    char name[32];
    char dir[256];
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    // Files left open by an earlier registration are closed, which makes their handles invalid.
    for (Handle& h : gfs.handles)
        Release(h);
    gfs.rootCount = 0;
    for (int i = 0; i < kRoots; ++i) {
        // A root that RootOf refuses is left out and the next one takes its row, so a row number
        // in roots need not equal the index in kRootUris.
        if (RootOf(gfs, i, name, dir) == 0)
            gfs.roots[gfs.rootCount++] = Root { name, dir };
    }
    t_error = QZFS_OK;
    return 0;
}

int32_t qzfs_gfs_open(const char* path, const QzfsOpenMode* mode)
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    t_error = QZFS_OK;
    std::string mapped;
    // An empty result is the list of roots and a directory is for openDir; both count as not found
    // here, as does a path that is too long.
    if (!path || !MapPath(gfs, path, mapped) || mapped.empty() || IsDirectory(mapped)
        || std::strlen(path) > kMaxUriPathChars)
        return Fail(QZFS_ERR_NOT_FOUND);
    HANDLE file = Win32Open(mapped, OpenFlags(mode));
    if (file == INVALID_HANDLE_VALUE)
        return FailPlatform();
    const int index = FreeHandle(gfs);
    if (index < 0) {
        // No row owns the file yet, so it has to be closed here or it would leak.
        CloseHandle(file);
        return Fail(QZFS_ERR_NO_HANDLE);
    }
    Handle& h = gfs.handles[index];
    h.kind = kFile;
    h.file = file;
    // qzfs_gfs_getSize maps this path again later on.
    h.path = path;
    return index;
}

int32_t qzfs_gfs_close(int32_t handle)
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    t_error = QZFS_OK;
    // Any kind of open handle is accepted, files and listings alike, which is why closeDir can
    // simply call this function.
    Handle* h = Lookup(gfs, handle);
    if (!h)
        return -1;
    Release(*h);
    return 0;
}

int32_t qzfs_gfs_closeDir(int32_t handle) { return qzfs_gfs_close(handle); }

int32_t qzfs_gfs_read(int32_t handle, void* buffer, int32_t count)
{
    return WithFile(handle, [&](GfsState&, Handle& h) -> int32_t {
        if (!buffer || count < 0)
            return Fail(QZFS_ERR_INVALID);
        DWORD read = 0;
        if (!ReadFile(h.file, buffer, static_cast<DWORD>(count), &read, nullptr))
            return FailPlatform();
        // At the end of the file ReadFile succeeds with 0 bytes, so the result is 0 with QZFS_OK;
        // the rom connector sets QZFS_ERR_END in that case.
        return static_cast<int32_t>(read);
    });
}

int32_t qzfs_gfs_write(int32_t handle, const void* buffer, int32_t count)
{
    return WithFile(handle, [&](GfsState&, Handle& h) -> int32_t {
        if (!buffer || count < 0)
            return Fail(QZFS_ERR_INVALID);
        DWORD written = 0;
        if (!WriteFile(h.file, buffer, static_cast<DWORD>(count), &written, nullptr))
            return FailPlatform();
        // A partial write is an error, although the bytes already written stay in the file and its
        // position has moved.
        if (written != static_cast<DWORD>(count))
            return Fail(QZFS_ERR_OTHER);
        return count;
    });
}

int32_t qzfs_gfs_seek(int32_t handle, int32_t offset, int32_t origin)
{
    return WithFile(handle, [&](GfsState&, Handle& h) -> int32_t {
        // The values 0, 1 and 2 are those of FILE_BEGIN, FILE_CURRENT and FILE_END, so after this
        // test the origin can be handed to Windows as it is.
        if (origin < 0 || origin > 2)
            return Fail(QZFS_ERR_INVALID);
        // INVALID_SET_FILE_POINTER can also be the low half of a real position, so only the last
        // error tells a failure. It is cleared first, or an old error could pass for a new one.
        SetLastError(0);
        if (SetFilePointer(h.file, offset, nullptr, static_cast<DWORD>(origin))
                == INVALID_SET_FILE_POINTER
            && GetLastError() != 0)
            return FailPlatform();
        return 0;
    });
}

int32_t qzfs_gfs_tell(int32_t handle)
{
    return WithFile(handle, [&](GfsState&, Handle& h) -> int32_t {
        SetLastError(0);
        // Moving by 0 from the current place changes nothing and returns the position.
        const DWORD at = SetFilePointer(h.file, 0, nullptr, FILE_CURRENT);
        if (at == INVALID_SET_FILE_POINTER && GetLastError() != 0)
            return FailPlatform();
        return static_cast<int32_t>(at);
    });
}

int32_t qzfs_gfs_flush(int32_t handle)
{
    return WithFile(handle, [&](GfsState&, Handle& h) -> int32_t {
        return FlushFileBuffers(h.file) ? 0 : FailPlatform();
    });
}

int32_t qzfs_gfs_getSize(int32_t handle, QzfsStat* stat)
{
    return WithFile(handle, [&](GfsState& gfs, Handle& h) -> int32_t {
        if (!stat)
            return Fail(QZFS_ERR_INVALID);
        std::string mapped;
        if (!MapPath(gfs, h.path.c_str(), mapped))
            return Fail(QZFS_ERR_NOT_FOUND);
        // The name must still exist on disk, although the size below comes from the open file.
        if (GetFileAttributesW(Wide(mapped).c_str()) == INVALID_FILE_ATTRIBUTES)
            return FailPlatform();
        SetLastError(0);
        const DWORD size = GetFileSize(h.file, nullptr);
        if (size == INVALID_FILE_SIZE && GetLastError() != 0)
            return FailPlatform();
        *stat = QzfsStat { size, 0, 0 };
        return 0;
    });
}

int32_t qzfs_gfs_truncate(int32_t handle, int32_t length)
{
    return WithFile(handle, [&](GfsState&, Handle& h) -> int32_t {
        if (length < 0)
            return Fail(QZFS_ERR_INVALID);
        SetLastError(0);
        // SetEndOfFile cuts at the current position, so the position is moved first, and it stays
        // at length afterwards. A length beyond the end makes the file longer.
        if (SetFilePointer(h.file, length, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER
            && GetLastError() != 0)
            return FailPlatform();
        return SetEndOfFile(h.file) ? 0 : FailPlatform();
    });
}

namespace {

// Runs a platform call on the mapped path under the lock.
template <typename Call> int32_t OnPath(const char* path, Call call)
{
    // Shared by the operations that take one path. call gets the Windows path and returns nonzero
    // for success; on failure its last error is read at once. An empty mapped path is refused, as
    // the list of roots is nothing to act on.
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    t_error = QZFS_OK;
    std::string mapped;
    if (!path || !MapPath(gfs, path, mapped) || mapped.empty())
        return Fail(QZFS_ERR_NOT_FOUND);
    return call(Wide(mapped)) ? 0 : FailPlatform();
}

// Both paths must map before call runs, so a bad second path leaves the first file untouched.
template <typename Call> int32_t OnTwoPaths(const char* first, const char* second, Call call)
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    t_error = QZFS_OK;
    std::string one;
    std::string two;
    if (!first || !second || !MapPath(gfs, first, one) || !MapPath(gfs, second, two) || one.empty()
        || two.empty())
        return Fail(QZFS_ERR_NOT_FOUND);
    return call(Wide(one), Wide(two)) ? 0 : FailPlatform();
}

} // namespace

int32_t qzfs_gfs_remove(const char* path)
{
    // DeleteFileW does not remove directories; those need qzfs_gfs_removeDir.
    return OnPath(path, [](const std::u16string& p) { return DeleteFileW(p.c_str()); });
}

int32_t qzfs_gfs_makeDir(const char* path)
{
    // Makes a single level, so the parent must be there already; a directory that exists gives
    // QZFS_ERR_EXISTS.
    return OnPath(
        path, [](const std::u16string& p) { return CreateDirectoryW(p.c_str(), nullptr); });
}

int32_t qzfs_gfs_removeDir(const char* path)
{
    // Windows removes a directory only when it is empty.
    return OnPath(path, [](const std::u16string& p) { return RemoveDirectoryW(p.c_str()); });
}

int32_t qzfs_gfs_rename(const char* oldPath, const char* newPath)
{
    return OnTwoPaths(oldPath, newPath, [](const std::u16string& from, const std::u16string& to) {
        // MoveFileW does not replace an existing target, so the rename then fails. The two paths
        // may lie under different roots.
        return MoveFileW(from.c_str(), to.c_str());
    });
}

int32_t qzfs_gfs_copy(const char* source, const char* target, int32_t failIfExists)
{
    return OnTwoPaths(source, target, [&](const std::u16string& from, const std::u16string& to) {
        // With failIfExists at 0, an existing target is overwritten.
        return CopyFileW(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE);
    });
}

int32_t qzfs_gfs_truncateByName(const char* path, int32_t length)
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    t_error = QZFS_OK;
    std::string mapped;
    if (!path || !MapPath(gfs, path, mapped) || mapped.empty())
        return Fail(QZFS_ERR_NOT_FOUND);
    if (length < 0)
        return Fail(QZFS_ERR_INVALID);
    // Opens for reading and writing and creates a missing file, which then gets the given length.
    HANDLE file = Win32Open(mapped, 0x20 | 4);
    if (file == INVALID_HANDLE_VALUE)
        return FailPlatform();
    SetLastError(0);
    const bool moved = SetFilePointer(file, length, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER
        || GetLastError() == 0;
    const bool ended = moved && SetEndOfFile(file);
    // Taken before CloseHandle, which may change the last error; it is used only when the cut
    // failed.
    const DWORD error = GetLastError();
    CloseHandle(file);
    return ended ? 0 : Fail(Translate(error));
}

int32_t qzfs_gfs_stat(const char* path, QzfsStat* stat)
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    t_error = QZFS_OK;
    std::string mapped;
    if (!path || !MapPath(gfs, path, mapped) || mapped.empty())
        return Fail(QZFS_ERR_NOT_FOUND);
    if (!stat)
        return Fail(QZFS_ERR_INVALID);
    // The root's directory and paths ending in "/" map to a name with a final "\", which is taken
    // off for the query: "C:\data\" is asked for as "C:\data". A lone "\" stays.
    if (mapped.size() > 1 && mapped.back() == '\\')
        mapped.pop_back();
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!GetFileAttributesExW(Wide(mapped).c_str(), GetFileExInfoStandard, &data))
        return FailPlatform();
    const bool dir = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    *stat = QzfsStat { data.nFileSizeLow, 0, dir ? 0x10u : 0u };
    return 0;
}

int32_t qzfs_gfs_getFreeSpace(const char* path)
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    t_error = QZFS_OK;
    std::string mapped;
    if (!path || !MapPath(gfs, path, mapped))
        return Fail(QZFS_ERR_NOT_FOUND);
    ULARGE_INTEGER freeToCaller {};
    ULARGE_INTEGER total {};
    ULARGE_INTEGER totalFree {};
    // The empty path has no directory of its own, so the root of the current drive is asked
    // instead.
    const std::u16string wide = Wide(mapped.empty() ? std::string("\\") : mapped);
    // A failed query reads as no free space; -1 is left for paths that do not map.
    if (!GetDiskFreeSpaceExW(wide.c_str(), &freeToCaller, &total, &totalFree))
        return 0;
    // A volume larger than the signed 32-bit result reads as full of room, never as none.
    return freeToCaller.QuadPart > static_cast<ULONGLONG>(INT_MAX)
        ? INT_MAX
        : static_cast<int32_t>(freeToCaller.QuadPart);
}

int32_t qzfs_gfs_openDir(const char* path)
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    t_error = QZFS_OK;
    std::string mapped;
    // One character stricter than open, because a "/" may be added below: 126 characters and the
    // "/" make the 127 allowed.
    if (!path || !MapPath(gfs, path, mapped) || std::strlen(path) >= kMaxUriPathChars)
        return Fail(QZFS_ERR_NOT_FOUND);
    Handle listing;
    if (mapped.empty()) {
        listing.kind = kRootListing;
    } else {
        if (!ReadListing(mapped, listing.names))
            return FailPlatform();
        listing.kind = kListing;
        listing.path = path;
        // readDir puts each name straight after this path, so it must end in "/": "//java" becomes
        // "//java/", and an entry "//java/a.txt".
        if (listing.path.back() != '/')
            listing.path += '/';
    }
    // The row is chosen last. The listing holds names but no Windows handle, so leaving without a
    // free row leaks nothing.
    const int index = FreeHandle(gfs);
    if (index < 0)
        return Fail(QZFS_ERR_NO_DESCRIPTOR);
    gfs.handles[index] = std::move(listing);
    return index;
}

// Returns the entry stored in the handle's row, which holds until the next readDir or the close of
// that handle. Null with QZFS_OK means the end; a file's handle or a free one gives null with
// QZFS_ERR_BAD_HANDLE.
QzfsDirEntry* qzfs_gfs_readDir(int32_t handle)
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    t_error = QZFS_OK;
    Handle* h = Lookup(gfs, handle);
    if (!h || h->kind == kFile) {
        t_error = QZFS_ERR_BAD_HANDLE;
        return nullptr;
    }
    h->entry = QzfsDirEntry {};
    if (h->kind == kRootListing) {
        if (h->next >= static_cast<size_t>(gfs.rootCount))
            return nullptr;
        h->entryName = "//" + gfs.roots[h->next++].name;
        h->entry = QzfsDirEntry { 1, 0, 0x1a, 0, h->entryName.c_str() };
        return &h->entry;
    }
    // The two names are skipped here because ReadListing stores them; a directory with nothing
    // else in it ends at once.
    while (h->next < h->names.size() && (h->names[h->next] == "." || h->names[h->next] == ".."))
        ++h->next;
    if (h->next >= h->names.size())
        return nullptr;
    const std::string& name = h->names[h->next++];
    std::string mapped;
    // A name that does not map, or a file removed since the listing was read, is still listed,
    // with size 0 and without the directory flag.
    if (MapPath(gfs, (h->path + name).c_str(), mapped)) {
        WIN32_FILE_ATTRIBUTE_DATA data {};
        if (GetFileAttributesExW(Wide(mapped).c_str(), GetFileExInfoStandard, &data)) {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                h->entry.flags |= 0x10;
            h->entry.size = data.nFileSizeLow;
        }
    }
    h->entryName = h->path + name;
    // A name that is too long is emptied but the entry is still returned, since a null here would
    // look like the end of the listing.
    if (h->entryName.size() > kMaxUriPathChars)
        h->entryName.clear();
    h->entry.name = h->entryName.c_str();
    return &h->entry;
}

int32_t qzfs_gfs_rewindDir(int32_t handle)
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    t_error = QZFS_OK;
    Handle* h = Lookup(gfs, handle);
    if (!h)
        return -1;
    if (h->kind == kFile)
        return Fail(QZFS_ERR_BAD_HANDLE);
    // Goes back to the first name without reading the directory again, so files added since
    // openDir appear only in a new listing.
    h->next = 0;
    return 0;
}

int32_t qzfs_gfs_finalize()
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    // Open files are closed here, so handles still held by callers are invalid afterwards; the
    // table of roots stays as it is.
    for (Handle& h : gfs.handles)
        Release(h);
    return 0;
}

int32_t qzfs_gfs_getError() { return t_error; }

// Gives all the roots the same directory. Reading the setting and creating the directory come
// before the lock, so other gfs calls do not wait for them.
void InitGfsPhysicalRoots()
{
    const std::u16string dir = SoftwareReg::GetString(u"Gfs_Java_PhysicalPath");
    PathUtil::CreateDirectoryRecursively(dir);
    std::string utf8 = Narrow(dir.c_str());
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    for (std::string& row : gfs.physicalRoots)
        row = utf8;
}

// The flag is set under the lock before the work starts, so a second call returns at once, and the
// lock is not held while the directory is created.
void EnsureJavaPhysicalPath()
{
    GfsState& gfs = Gfs();
    {
        std::lock_guard guard(gfs.lock);
        if (gfs.javaPathEnsured)
            return;
        gfs.javaPathEnsured = true;
    }
    PathUtil::CreateDirectoryRecursively(SoftwareReg::GetString(u"Gfs_Java_PhysicalPath"));
}

int32_t GetGfsPhysicalPath(const char* uri, char* out)
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    return PhysicalPathOf(gfs, uri, out);
}

// Works from physicalRoots and not from the registered table, so it gives a result before
// GfsConnector_Init has run.
int32_t GetGfsRoot(int32_t index, char* name, char* physicalDir)
{
    GfsState& gfs = Gfs();
    std::lock_guard guard(gfs.lock);
    return RootOf(gfs, index, name, physicalDir);
}

// Returns the number of units without the terminator. The output is terminated even for a null
// text, unless out is null or has no room for one unit.
int32_t GfsUtf8ToUtf16(const char* text, int32_t byteLength, char16_t* out, int32_t outSizeBytes)
{
    if (!out || outSizeBytes < 2)
        return 0;
    // The terminator's unit is taken off first: 258 bytes are 129 units, which leaves 128 for
    // text.
    const int32_t capacity = std::min<int32_t>(128, outSizeBytes / 2 - 1);
    const auto* in = reinterpret_cast<const uint8_t*>(text);
    const int32_t n = text ? byteLength : 0;
    // Checks the bound before the byte, so a sequence cut off at the end of the text is not read
    // past it.
    auto trail = [&](int32_t at) { return at < n && (in[at] & 0xC0) == 0x80; };
    int32_t units = 0;
    int32_t at = 0;
    while (at < n && units < capacity) {
        const uint8_t b = in[at];
        if (b < 0x80) {
            out[units++] = b;
            at += 1;
        } else if (b >= 0xC0 && b <= 0xDF && trail(at + 1)) {
            // The bytes C3 A9 give 0xE9; in the three-byte case below, E2 82 AC gives 0x20AC.
            out[units++] = static_cast<char16_t>(((b & 0x1F) << 6) | (in[at + 1] & 0x3F));
            at += 2;
        } else if (b >= 0xE0 && b <= 0xEF && trail(at + 1) && trail(at + 2)) {
            out[units++] = static_cast<char16_t>(
                ((b & 0x0F) << 12) | ((in[at + 1] & 0x3F) << 6) | (in[at + 2] & 0x3F));
            at += 3;
        } else {
            // Bytes that fit no pattern become one unit 0x80, and at least one byte is used up, so
            // the loop ends. E2 82 followed by "A" gives 0x80 and "A"; the four bytes F0 9F 98 80
            // give 0x80 four times.
            out[units++] = 0x80;
            at += (b >= 0xE0 && b <= 0xEF && trail(at + 1)) ? 2 : 1;
        }
    }
    out[units] = 0;
    return units;
}

// Returns the number of bytes without the terminator. byteLength counts the bytes of the UTF-16
// text, so an odd last byte is dropped.
int32_t GfsUtf16ToUtf8(const char16_t* text, int32_t byteLength, char* out, int32_t outSizeBytes)
{
    if (!out || outSizeBytes < 1)
        return 0;
    const int32_t room = outSizeBytes - 1;
    const int32_t n = text ? byteLength / 2 : 0;
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t u = text[i];
        // A zero unit takes the two-byte form C0 80, so the output has no zero byte before its
        // terminator, and GfsUtf8ToUtf16 turns the pair back into zero.
        const int32_t need = (u >= 1 && u <= 0x7F) ? 1 : (u < 0x800 ? 2 : 3);
        // Stops before a unit that does not fit as a whole, so the output does not end in half a
        // sequence.
        if (written + need > room)
            break;
        if (need == 1) {
            out[written++] = static_cast<char>(u);
        } else if (need == 2) {
            out[written++] = static_cast<char>(0xC0 | (u >> 6));
            out[written++] = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // The halves of a surrogate pair are written one by one, three bytes each: D83D DE00
            // becomes ED A0 BD ED B8 80. GfsUtf8ToUtf16 reads these back as the same two units, so
            // such file names survive the trip both ways.
            out[written++] = static_cast<char>(0xE0 | (u >> 12));
            out[written++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out[written++] = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    out[written] = 0;
    return written;
}
