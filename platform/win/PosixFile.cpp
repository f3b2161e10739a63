// Linux back end of files, share claims, directories and volume. Share claims live in the device
// root's run/ as lock files, so that they bind every process of the handset and leave with a
// process that dies.
#include "platform/win/PosixFile.h"
#include "platform/win/PosixPathGuard.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::win {

int WriteAccessError(const std::string& hostPath)
{
    // Returns an errno value, not a Win32 code. access tests with the process's real user id, and
    // for root it succeeds whatever the write bits say.
    return ::access(hostPath.c_str(), W_OK) == 0 ? 0 : errno;
}

} // namespace platform::win

namespace platform::win {

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY;
// Bounds the loops that start over when another process makes or removes a name between two calls.
constexpr int kMaxRaceRetries = 64;

bool SameFile(const struct stat& a, const struct stat& b)
{
    // An inode number is unique only within its device, so both must match.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::int64_t Nanoseconds(const struct statx_timestamp& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void FillInfo(const struct statx& st, FileInfo& info)
{
    // A directory reports size 0 instead of the space its entries take. Read-only follows the
    // owner's write bit alone, the bit SetPathReadOnly changes.
    info.directory = S_ISDIR(st.stx_mode);
    info.readOnly = (st.stx_mode & S_IWUSR) == 0;
    info.sizeBytes = info.directory ? 0 : st.stx_size;
    info.accessNs = Nanoseconds(st.stx_atime);
    info.writeNs = Nanoseconds(st.stx_mtime);
    // a file system without birth times reports the last write as the creation
    info.creationNs = (st.stx_mask & STATX_BTIME) ? Nanoseconds(st.stx_btime) : info.writeNs;
}

// The birth time is not among the basic fields and must be asked for by name.
constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

// Lock file of share claims: bytes 0-2 are held (shared) by every claim that uses read, write or
// delete; bytes 3-5 by every claim whose share mode refuses them. A new claim conflicts when a
// byte it must not meet is held by another claim. The file's flock is the gate under which
// claims are tested and taken, and the last claim removes the file.
constexpr off_t kUsesByte = 0;
constexpr off_t kRefusesByte = 3;
constexpr unsigned kRightCount = 3;

bool RangeHeld(int fd, off_t start, off_t length)
{
    // Asks whether a write lock could be placed, which a lock of either type held through another
    // open file description prevents. Locks of this descriptor do not count, so a claim does not
    // conflict with itself. A length of 0 reaches to the end of the file.
    struct flock probe { };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return true; // cannot tell: refuse rather than share wrongly
    return probe.l_type != F_UNLCK;
}

bool HoldByte(int fd, off_t byte)
{
    // The lock belongs to the open file description, not to the process, so two claims within one
    // process still see each other. All claims take read locks, so holders of the same byte do not
    // shut each other out; conflicts are found by RangeHeld instead.
    struct flock lock { };
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

std::string ShareLockPath(std::uint64_t device, std::uint64_t inode)
{
    char name[48];
    std::snprintf(name, sizeof name, "/share/%llx-%llx", static_cast<unsigned long long>(device),
        static_cast<unsigned long long>(inode));
    // Named by device and inode, so every path to a file, hard links included, reaches the same
    // claims.
    return DeviceRunDir() + name;
}

// Opens the lock file and passes its gate, retrying while the file reached is one that a last
// claim removed meanwhile. Without `create`, a missing file (no claims) is ERROR_FILE_NOT_FOUND.
DWORD PassGate(const std::string& path, bool create, UniqueFd& gate)
{
    for (int attempt = 0; attempt < kMaxRaceRetries; ++attempt) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | kOpenFlags | (create ? O_CREAT : 0), 0600));
        if (!fd)
            return !create && errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno);
        // Waits until whoever holds the gate is done. That holder may have been a last claim
        // removing the file, hence the comparison below.
        if (LockRetrying(fd.Get(), LOCK_EX) != 0)
            return Win32ErrorFromErrno(errno);
        struct stat held { };
        struct stat named { };
        if (::fstat(fd.Get(), &held) != 0)
            return Win32ErrorFromErrno(errno);
        // A lock on a file that has lost its name guards nothing, as later openers would make and
        // lock a new one. The gate counts only when the path still leads to the inode locked.
        if (::stat(path.c_str(), &named) == 0 && SameFile(held, named)) {
            gate = std::move(fd);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_SHARING_VIOLATION;
}

// The gate of a file's claims, held while a name operation runs, once every claim shares delete.
DWORD GateForDelete(const struct stat& st, UniqueFd& gate)
{
    DWORD error = PassGate(ShareLockPath(st.st_dev, st.st_ino), false, gate);
    // No lock file means no claims, so the operation may go on with an empty gate.
    if (error == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        return error;
    // This is byte 5, held by claims that do not share delete. On success the caller's gate stays
    // locked, which keeps new claims waiting until the name operation is over.
    if (RangeHeld(gate.Get(), kRefusesByte + 2, 1))
        return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}

std::string ParentOf(const std::string& path)
{
    std::size_t cut = path.find_last_of('/');
    // "/a/b" gives "/a", and "/a" gives "/" instead of an empty string.
    return cut == std::string::npos || cut == 0 ? "/" : path.substr(0, cut);
}

// True when `resolved` (a path without links) lies outside the device's fs/: a link there,
// such as the install directory's links to the built programs, reaches a file of the host.
bool OutsideFs(const std::string& resolved)
{
    std::unique_ptr<char, void (*)(void*)> fsDir(
        ::realpath(DeviceFsDir().c_str(), nullptr), std::free);
    if (!fsDir)
        return true;
    // The slash at the end keeps a sibling such as "fs2" from matching "fs". It also makes fs/
    // itself count as outside, since its resolved path has no slash at the end.
    std::string prefix = std::string(fsDir.get()) + "/";
    return resolved.compare(0, prefix.size(), prefix) != 0;
}

bool FdOutsideFs(int fd)
{
    char link[64];
    // Resolves what the descriptor actually has open, so a name changed since the open does not
    // affect the answer. A path that cannot be resolved counts as outside.
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(link, nullptr), std::free);
    return !resolved || OutsideFs(resolved.get());
}

} // namespace

DWORD ErrorForPath(int err, const std::string& hostPath)
{
    if (err == ENOENT) {
        struct stat st { };
        // ENOENT does not say which part of the path is missing. For "/a/b/c", it becomes
        // ERROR_FILE_NOT_FOUND when "/a/b" is a directory, and ERROR_PATH_NOT_FOUND otherwise.
        bool dirThere = ::stat(ParentOf(hostPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return dirThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    return Win32ErrorFromErrno(err);
}

DWORD ShareClaim::Take(
    std::uint64_t device, std::uint64_t inode, unsigned access, unsigned share, ShareClaim& claim)
{
    std::string dir = DeviceRunDir() + "/share";
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return Win32ErrorFromErrno(errno);
    std::string path = ShareLockPath(device, inode);
    UniqueFd gate;
    if (DWORD error = PassGate(path, true, gate); error != ERROR_SUCCESS)
        return error;
    // Each right is tested both ways: what the new claim uses against what others refuse, and what
    // it refuses against what others use. A reader that shares only reading holds bytes 0, 4 and
    // 5, so a later writer finds byte 4 held and is refused.
    for (unsigned bit = 0; bit < kRightCount; ++bit) {
        unsigned right = 1u << bit;
        if ((access & right) && RangeHeld(gate.Get(), kRefusesByte + bit, 1))
            return ERROR_SHARING_VIOLATION;
        if (!(share & right) && RangeHeld(gate.Get(), kUsesByte + bit, 1))
            return ERROR_SHARING_VIOLATION;
    }
    // Bytes are taken only after every test has passed. The gate stays locked throughout, so no
    // other claim can slip in between test and hold.
    for (unsigned bit = 0; bit < kRightCount; ++bit) {
        unsigned right = 1u << bit;
        bool held = (!(access & right) || HoldByte(gate.Get(), kUsesByte + bit))
            && ((share & right) || HoldByte(gate.Get(), kRefusesByte + bit));
        if (!held)
            return Win32ErrorFromErrno(errno);
    }
    // This drops only the flock. The byte locks are separate and last as long as the descriptor,
    // which the claim now keeps.
    LockRetrying(gate.Get(), LOCK_UN);
    // A claim held before is given up only here, so a failed Take leaves it in place.
    claim.Release();
    claim.m_lock = std::move(gate);
    claim.m_path = std::move(path);
    return ERROR_SUCCESS;
}

void ShareClaim::Release()
{
    if (!m_lock)
        return;
    int fd = m_lock.Get();
    // Retakes the gate so that letting go, testing for other claims and removing the file happen
    // as one step for other processes. If that fails, closing the descriptor still drops the byte
    // locks, and only the file stays behind.
    if (LockRetrying(fd, LOCK_EX) == 0) {
        struct flock all { };
        all.l_type = F_UNLCK;
        all.l_whence = SEEK_SET;
        ::fcntl(fd, F_OFD_SETLK, &all);
        struct stat held { };
        struct stat named { };
        // The file goes only when no byte is held and the path still names this inode; otherwise a
        // newer lock file could be removed. An opener waiting at the gate notices the removal in
        // PassGate and starts over.
        if (!RangeHeld(fd, 0, 0) && ::fstat(fd, &held) == 0 && ::stat(m_path.c_str(), &named) == 0
            && SameFile(held, named))
            ::unlink(m_path.c_str());
    }
    m_lock.Reset();
    m_path.clear();
}

DWORD PosixFile::Open(const OpenRequest& request, std::unique_ptr<PosixFile>& file, bool& existed)
{
    // Truncating needs a writable descriptor even when the caller asked only to read. It is left
    // out of the open flags, so the data is intact until the claim is granted.
    bool truncates = request.disposition == Disposition::CreateAlways
        || request.disposition == Disposition::TruncateExisting;
    bool reads = request.access & kRightRead;
    bool writes = (request.access & kRightWrite) || truncates;
    int flags = kOpenFlags | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
    // The mode applies only when the file is made. The creating open may still write through its
    // own descriptor with mode 0444.
    mode_t mode = request.readOnly ? 0444 : 0666;
    const char* path = request.hostPath.c_str();

    // nothing is made or written outside fs/ through a directory link (reading is allowed)
    if (writes || request.disposition != Disposition::OpenExisting)
        if (DWORD error = CheckParentInsideFs(request.hostPath); error != ERROR_SUCCESS)
            return error;
    UniqueFd fd;
    bool created = false;
    existed = false;
    switch (request.disposition) {
    case Disposition::CreateNew:
        fd.Reset(::open(path, flags | O_CREAT | O_EXCL, mode));
        created = bool(fd);
        break;
    case Disposition::OpenExisting:
    case Disposition::TruncateExisting:
        fd.Reset(::open(path, flags));
        existed = bool(fd);
        break;
    case Disposition::CreateAlways:
    case Disposition::OpenAlways:
        // O_EXCL tells whether the name was there; retry while another process races us
        for (int attempt = 0; attempt < kMaxRaceRetries && !fd; ++attempt) {
            fd.Reset(::open(path, flags | O_CREAT | O_EXCL, mode));
            if (fd) {
                created = true;
            } else if (errno == EEXIST) {
                // The name was there a moment ago, so it is opened without O_CREAT. ENOENT now
                // means that it vanished in between, and the loop tries to make it again; other
                // errors end the loop.
                fd.Reset(::open(path, flags));
                existed = bool(fd);
                if (!fd && errno != ENOENT)
                    break;
            } else {
                break;
            }
        }
        break;
    }
    if (!fd)
        return ErrorForPath(errno, request.hostPath);

    // The descriptor is examined, not the path, so these checks and the claim concern the very
    // file that was opened.
    struct stat st { };
    if (::fstat(fd.Get(), &st) != 0)
        return Win32ErrorFromErrno(errno);
    // the handset opens no directory as a file, and honours read-only even for root
    if (S_ISDIR(st.st_mode) || (existed && writes && !(st.st_mode & S_IWUSR)))
        return ERROR_ACCESS_DENIED;
    // a host file behind a link opens for reading only (a device such as /dev/full may write)
    if (existed && writes && S_ISREG(st.st_mode) && FdOutsideFs(fd.Get()))
        return ERROR_ACCESS_DENIED;

    auto opened = std::make_unique<PosixFile>();
    // a handle that only asks about the file (no access) takes no part in sharing
    DWORD error = request.access == 0
        ? ERROR_SUCCESS
        : ShareClaim::Take(st.st_dev, st.st_ino, request.access, request.share, opened->m_claim);
    if (error != ERROR_SUCCESS) {
        // A file this call made must not remain after the open is refused.
        if (created)
            ::unlink(path);
        return error;
    }
    // truncate only once the claim is ours: a refused opener must leave the data alone
    if (existed && truncates && S_ISREG(st.st_mode) && ::ftruncate(fd.Get(), 0) != 0)
        return Win32ErrorFromErrno(errno);
    opened->m_fd = std::move(fd);
    opened->m_access = request.access;
    file = std::move(opened);
    return ERROR_SUCCESS;
}

DWORD PosixFile::Read(void* buffer, std::uint32_t size, std::uint32_t& done)
{
    done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < size) {
        ssize_t n = RetryOnEintr([&] { return ::read(m_fd.Get(), out + done, size - done); });
        // On an error, done still tells how many bytes arrived before it.
        if (n < 0)
            return Win32ErrorFromErrno(errno);
        // The end of the file is a success with done smaller than size, down to 0.
        if (n == 0)
            break;
        done += static_cast<std::uint32_t>(n);
    }
    return ERROR_SUCCESS;
}

DWORD PosixFile::Write(const void* buffer, std::uint32_t size, std::uint32_t& done)
{
    done = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (done < size) {
        ssize_t n = RetryOnEintr([&] { return ::write(m_fd.Get(), in + done, size - done); });
        // A write that takes nothing without reporting an error would repeat forever, so it is
        // turned into a failure.
        if (n <= 0)
            return n < 0 ? Win32ErrorFromErrno(errno) : ERROR_WRITE_FAULT;
        done += static_cast<std::uint32_t>(n);
    }
    return ERROR_SUCCESS;
}

DWORD PosixFile::Seek(std::int64_t distance, int origin, std::int64_t& position)
{
    // The origins are 0 for the start, 1 for the current position and 2 for the end of the file.
    std::int64_t from = 0;
    if (origin == 1) {
        off_t here = ::lseek(m_fd.Get(), 0, SEEK_CUR);
        if (here < 0)
            return Win32ErrorFromErrno(errno);
        from = here;
    } else if (origin == 2) {
        struct stat st { };
        if (::fstat(m_fd.Get(), &st) != 0)
            return Win32ErrorFromErrno(errno);
        from = st.st_size;
    } else if (origin != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    std::int64_t target = 0;
    if (__builtin_add_overflow(from, distance, &target))
        return ERROR_INVALID_PARAMETER;
    // In a file of 100 bytes, origin 2 with distance -150 gives -50 and is refused before the file
    // pointer moves. A target past the end is allowed and does not make the file longer by itself.
    if (target < 0)
        return ERROR_NEGATIVE_SEEK;
    if (::lseek(m_fd.Get(), target, SEEK_SET) < 0)
        return errno == EINVAL ? ERROR_INVALID_PARAMETER : Win32ErrorFromErrno(errno);
    position = target;
    return ERROR_SUCCESS;
}

DWORD PosixFile::TruncateHere()
{
    // The current position becomes the file's length, so a pointer beyond the end extends the file
    // with zeros.
    off_t here = ::lseek(m_fd.Get(), 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(m_fd.Get(), here) != 0)
        return errno == EFBIG ? ERROR_DISK_FULL : Win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD PosixFile::Sync()
{
    // devices and pipes have nothing to flush
    if (::fsync(m_fd.Get()) != 0 && errno != EINVAL && errno != EROFS)
        return Win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD PosixFile::Info(FileInfo& info) const
{
    struct statx st { };
    // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so a file renamed since
    // its open still answers.
    if (::statx(m_fd.Get(), "", AT_EMPTY_PATH, kStatxMask, &st) != 0)
        return Win32ErrorFromErrno(errno);
    FillInfo(st, info);
    return ERROR_SUCCESS;
}

DWORD PosixFile::SetTimes(const std::int64_t* accessNs, const std::int64_t* writeNs)
{
    auto spec = [](const std::int64_t* ns) {
        struct timespec t { };
        if (!ns) {
            // A null pointer leaves that time as it is.
            t.tv_nsec = UTIME_OMIT;
        } else {
            t.tv_sec = *ns / 1000000000;
            t.tv_nsec = *ns % 1000000000;
            // Division rounds toward zero, but futimens accepts only 0 to 999999999 nanoseconds. A
            // time of -1 ns first gives 0 s and -1 ns, and is brought to -1 s and 999999999 ns.
            if (t.tv_nsec < 0) {
                t.tv_sec -= 1;
                t.tv_nsec += 1000000000;
            }
        }
        return t;
    };
    struct timespec times[2] = { spec(accessNs), spec(writeNs) };
    if (::futimens(m_fd.Get(), times) != 0)
        return Win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD PosixFile::GrowTo(std::uint64_t sizeBytes)
{
    struct stat st { };
    if (::fstat(m_fd.Get(), &st) != 0)
        return Win32ErrorFromErrno(errno);
    // A file that is already long enough is left alone, so this cannot cut data off. The file
    // pointer does not move.
    if (static_cast<std::uint64_t>(st.st_size) < sizeBytes
        && ::ftruncate(m_fd.Get(), static_cast<off_t>(sizeBytes)) != 0)
        return Win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD StatPath(const std::string& hostPath, FileInfo& info)
{
    struct statx st { };
    // Links are followed, so the answer describes the target, and a dangling link reports as
    // missing.
    if (::statx(AT_FDCWD, hostPath.c_str(), 0, kStatxMask, &st) != 0)
        return ErrorForPath(errno, hostPath);
    FillInfo(st, info);
    return ERROR_SUCCESS;
}

DWORD SetPathReadOnly(const std::string& hostPath, bool readOnly)
{
    struct stat st { };
    if (::stat(hostPath.c_str(), &st) != 0)
        return ErrorForPath(errno, hostPath);
    std::unique_ptr<char, void (*)(void*)> resolved(
        ::realpath(hostPath.c_str(), nullptr), std::free);
    if (!resolved || OutsideFs(resolved.get()))
        return ERROR_ACCESS_DENIED; // the attributes of a host file behind a link stay its own
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears every write bit, so 0666 becomes 0444; clearing it gives back only
    // the owner's, so 0444 becomes 0644.
    mode = readOnly ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (::chmod(hostPath.c_str(), mode) != 0)
        return Win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD RemoveFile(const std::string& hostPath)
{
    if (DWORD error = CheckParentInsideFs(hostPath); error != ERROR_SUCCESS)
        return error;
    struct stat st { };
    // lstat looks at the name itself: a link is removed as a link, and its target stays.
    if (::lstat(hostPath.c_str(), &st) != 0)
        return ErrorForPath(errno, hostPath);
    // unlink asks for write permission on the directory, not on the file, so the refusal for
    // read-only files has to be made here.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)))
        return ERROR_ACCESS_DENIED;
    UniqueFd gate;
    if (DWORD error = GateForDelete(st, gate); error != ERROR_SUCCESS)
        return error;
    if (::unlink(hostPath.c_str()) != 0)
        return ErrorForPath(errno, hostPath);
    return ERROR_SUCCESS;
}

DWORD MovePath(const std::string& from, const std::string& to)
{
    for (const std::string* path : { &from, &to })
        if (DWORD error = CheckParentInsideFs(*path); error != ERROR_SUCCESS)
            return error;
    struct stat st { };
    if (::lstat(from.c_str(), &st) != 0)
        return ErrorForPath(errno, from);
    UniqueFd gate;
    // Only regular files pass the gate; a directory or a link is renamed without a look at claims.
    if (S_ISREG(st.st_mode)) {
        if (DWORD error = GateForDelete(st, gate); error != ERROR_SUCCESS)
            return error;
    }
    // The kernel tests and renames in one step, so an existing target is not replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return ERROR_SUCCESS;
    int err = errno;
    // EINVAL also comes from moving a directory beneath itself; the plain rename below then fails
    // the same way, and that error is reported.
    if (err == EINVAL || err == ENOSYS) {
        // a file system without no-replace renames: test, then rename
        struct stat there { };
        if (::lstat(to.c_str(), &there) == 0)
            return ERROR_ALREADY_EXISTS;
        if (::rename(from.c_str(), to.c_str()) == 0)
            return ERROR_SUCCESS;
        err = errno;
    }
    if (err == EEXIST || err == ENOTEMPTY)
        return ERROR_ALREADY_EXISTS;
    // The source was found above, so a missing part is looked for on the target's side.
    return ErrorForPath(err, to);
}

DWORD MakeDirectory(const std::string& hostPath)
{
    if (DWORD error = CheckParentInsideFs(hostPath); error != ERROR_SUCCESS)
        return error;
    if (::mkdir(hostPath.c_str(), 0777) == 0)
        return ERROR_SUCCESS;
    if (errno == EEXIST)
        return ERROR_ALREADY_EXISTS;
    return Win32ErrorFromErrno(errno, true);
}

DWORD RemoveEmptyDirectory(const std::string& hostPath)
{
    if (DWORD error = CheckParentInsideFs(hostPath); error != ERROR_SUCCESS)
        return error;
    if (::rmdir(hostPath.c_str()) == 0)
        return ERROR_SUCCESS;
    switch (errno) {
    case ENOTDIR: {
        struct stat st { };
        // ENOTDIR has two causes. If the name itself exists but is no directory, stat succeeds; if
        // an earlier part of the path is a file, stat fails too.
        return ::stat(hostPath.c_str(), &st) == 0 ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND;
    }
    case EEXIST:
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    default:
        return ErrorForPath(errno, hostPath);
    }
}

DWORD ListDirectory(const std::string& hostDir, std::vector<std::string>& names)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(hostDir.c_str()), ::closedir);
    if (!dir)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                   : Win32ErrorFromErrno(errno);
    // The caller's list is cleared only once the directory has opened, so a failed open leaves it
    // unchanged.
    names.clear();
    while (const struct dirent* entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // readdir gives no fixed order; sorting by bytes makes listings repeatable.
    std::sort(names.begin(), names.end());
    return ERROR_SUCCESS;
}

DWORD QueryVolume(const std::string& hostPath, VolumeSpace& space)
{
    struct statvfs st { };
    if (::statvfs(hostPath.c_str(), &st) != 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno);
    // Block counts are in units of f_frsize, with f_bsize as the fallback when that is 0. With a
    // unit of 4096, 1000 available blocks make 4096000 bytes. The caller's figure can be below
    // totalFree, since it leaves out blocks reserved for root.
    std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    space.freeToCaller = std::uint64_t(st.f_bavail) * unit;
    space.total = std::uint64_t(st.f_blocks) * unit;
    space.totalFree = std::uint64_t(st.f_bfree) * unit;
    return ERROR_SUCCESS;
}

} // namespace platform::win
