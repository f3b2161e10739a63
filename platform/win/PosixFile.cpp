// Linux back end of files, share claims, directories, volume and memory figures, sections and
// pages. Share claims and named sections live in the device root's run/ as lock files, so that
// they bind every process of the handset and leave with a process that dies.
#include "platform/win/PosixFile.h"
#include "platform/win/PosixPathGuard.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::win {

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY;
constexpr int kMaxRaceRetries = 64;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::int64_t Nanoseconds(const struct statx_timestamp& t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void FillInfo(const struct statx& st, FileInfo& info)
{
    info.directory = S_ISDIR(st.stx_mode);
    info.readOnly = (st.stx_mode & S_IWUSR) == 0;
    info.sizeBytes = info.directory ? 0 : st.stx_size;
    info.accessNs = Nanoseconds(st.stx_atime);
    info.writeNs = Nanoseconds(st.stx_mtime);
    // a file system without birth times reports the last write as the creation
    info.creationNs = (st.stx_mask & STATX_BTIME) ? Nanoseconds(st.stx_btime) : info.writeNs;
}

constexpr unsigned kStatxMask = STATX_BASIC_STATS | STATX_BTIME;

int LockRetrying(int fd, int operation)
{
    int r;
    do {
        r = ::flock(fd, operation);
    } while (r != 0 && errno == EINTR);
    return r;
}

// Lock file of share claims: bytes 0-2 are held (shared) by every claim that uses read, write or
// delete; bytes 3-5 by every claim whose share mode refuses them. A new claim conflicts when a
// byte it must not meet is held by another claim. The file's flock is the gate under which
// claims are tested and taken, and the last claim removes the file.
constexpr off_t kUsesByte = 0;
constexpr off_t kRefusesByte = 3;
constexpr unsigned kRightCount = 3;

bool RangeHeld(int fd, off_t start, off_t length)
{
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
        if (LockRetrying(fd.Get(), LOCK_EX) != 0)
            return Win32ErrorFromErrno(errno);
        struct stat held { };
        struct stat named { };
        if (::fstat(fd.Get(), &held) != 0)
            return Win32ErrorFromErrno(errno);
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
    if (error == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        return error;
    if (RangeHeld(gate.Get(), kRefusesByte + 2, 1))
        return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}

std::string ParentOf(const std::string& path)
{
    std::size_t cut = path.find_last_of('/');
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
    std::string prefix = std::string(fsDir.get()) + "/";
    return resolved.compare(0, prefix.size(), prefix) != 0;
}

bool FdOutsideFs(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(link, nullptr), std::free);
    return !resolved || OutsideFs(resolved.get());
}

} // namespace

void UniqueFd::Reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

DWORD ErrorForPath(int err, const std::string& hostPath)
{
    if (err == ENOENT) {
        struct stat st { };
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
    for (unsigned bit = 0; bit < kRightCount; ++bit) {
        unsigned right = 1u << bit;
        if ((access & right) && RangeHeld(gate.Get(), kRefusesByte + bit, 1))
            return ERROR_SHARING_VIOLATION;
        if (!(share & right) && RangeHeld(gate.Get(), kUsesByte + bit, 1))
            return ERROR_SHARING_VIOLATION;
    }
    for (unsigned bit = 0; bit < kRightCount; ++bit) {
        unsigned right = 1u << bit;
        bool held = (!(access & right) || HoldByte(gate.Get(), kUsesByte + bit))
            && ((share & right) || HoldByte(gate.Get(), kRefusesByte + bit));
        if (!held)
            return Win32ErrorFromErrno(errno);
    }
    LockRetrying(gate.Get(), LOCK_UN);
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
    if (LockRetrying(fd, LOCK_EX) == 0) {
        struct flock all { };
        all.l_type = F_UNLCK;
        all.l_whence = SEEK_SET;
        ::fcntl(fd, F_OFD_SETLK, &all);
        struct stat held { };
        struct stat named { };
        if (!RangeHeld(fd, 0, 0) && ::fstat(fd, &held) == 0 && ::stat(m_path.c_str(), &named) == 0
            && SameFile(held, named))
            ::unlink(m_path.c_str());
    }
    m_lock.Reset();
    m_path.clear();
}

DWORD PosixFile::Open(const OpenRequest& request, std::unique_ptr<PosixFile>& file, bool& existed)
{
    bool truncates = request.disposition == Disposition::CreateAlways
        || request.disposition == Disposition::TruncateExisting;
    bool reads = request.access & kRightRead;
    bool writes = (request.access & kRightWrite) || truncates;
    int flags = kOpenFlags | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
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
        ssize_t n = ::read(m_fd.Get(), out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Win32ErrorFromErrno(errno);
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
        ssize_t n = ::write(m_fd.Get(), in + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? Win32ErrorFromErrno(errno) : ERROR_WRITE_FAULT;
        done += static_cast<std::uint32_t>(n);
    }
    return ERROR_SUCCESS;
}

DWORD PosixFile::Seek(std::int64_t distance, int origin, std::int64_t& position)
{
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
    if (target < 0)
        return ERROR_NEGATIVE_SEEK;
    if (::lseek(m_fd.Get(), target, SEEK_SET) < 0)
        return errno == EINVAL ? ERROR_INVALID_PARAMETER : Win32ErrorFromErrno(errno);
    position = target;
    return ERROR_SUCCESS;
}

DWORD PosixFile::TruncateHere()
{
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
            t.tv_nsec = UTIME_OMIT;
        } else {
            t.tv_sec = *ns / 1000000000;
            t.tv_nsec = *ns % 1000000000;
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
    if (static_cast<std::uint64_t>(st.st_size) < sizeBytes
        && ::ftruncate(m_fd.Get(), static_cast<off_t>(sizeBytes)) != 0)
        return Win32ErrorFromErrno(errno);
    return ERROR_SUCCESS;
}

DWORD StatPath(const std::string& hostPath, FileInfo& info)
{
    struct statx st { };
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
    if (::lstat(hostPath.c_str(), &st) != 0)
        return ErrorForPath(errno, hostPath);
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
    if (S_ISREG(st.st_mode)) {
        if (DWORD error = GateForDelete(st, gate); error != ERROR_SUCCESS)
            return error;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return ERROR_SUCCESS;
    int err = errno;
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
        return ::stat(hostPath.c_str(), &st) == 0 ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND;
    }
    case EEXIST:
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    default: return ErrorForPath(errno, hostPath);
    }
}

DWORD ListDirectory(const std::string& hostDir, std::vector<std::string>& names)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(hostDir.c_str()), ::closedir);
    if (!dir)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                   : Win32ErrorFromErrno(errno);
    names.clear();
    while (const struct dirent* entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return ERROR_SUCCESS;
}

DWORD QueryVolume(const std::string& hostPath, VolumeSpace& space)
{
    struct statvfs st { };
    if (::statvfs(hostPath.c_str(), &st) != 0)
        return errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno);
    std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    space.freeToCaller = std::uint64_t(st.f_bavail) * unit;
    space.total = std::uint64_t(st.f_blocks) * unit;
    space.totalFree = std::uint64_t(st.f_bfree) * unit;
    return ERROR_SUCCESS;
}

namespace {

// A small text file, read through a descriptor of our own (closed on exec, like every other).
bool ReadSmallFile(const std::string& path, std::string& text)
{
    constexpr std::size_t kMaxBytes = 64 * 1024;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | kOpenFlags));
    if (!fd)
        return false;
    text.clear();
    char buffer[4096];
    while (text.size() < kMaxBytes) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

std::string_view Trim(std::string_view text)
{
    std::size_t first = text.find_first_not_of(" \t\r");
    std::size_t last = text.find_last_not_of(" \t\r");
    return first == std::string_view::npos ? std::string_view()
                                           : text.substr(first, last - first + 1);
}

bool ParseNumber(std::string_view text, std::uint64_t& number)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return ec == std::errc() && end == text.data() + text.size();
}

// Calls `line` for every line of `text`.
template <typename Line>
void EachLine(std::string_view text, Line&& line)
{
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

} // namespace

std::optional<std::uint64_t> ReadDeviceSetting(const char* fileName, const char* key)
{
    std::string text;
    if (!ReadSmallFile(DeviceRootDir() + "/" + fileName, text))
        return std::nullopt;
    std::optional<std::uint64_t> found;
    EachLine(text, [&](std::string_view line) {
        line = Trim(line);
        std::size_t eq = line.find('=');
        std::uint64_t number = 0;
        if (!found && !line.empty() && line[0] != '#' && eq != std::string_view::npos
            && Trim(line.substr(0, eq)) == key && ParseNumber(Trim(line.substr(eq + 1)), number))
            found = number;
    });
    return found;
}

bool ReadPhysicalMemory(PhysicalMemory& memory)
{
    std::string text;
    if (!ReadSmallFile("/proc/meminfo", text))
        return false;
    std::uint64_t freeBytes = 0, buffersBytes = 0, cachedBytes = 0;
    bool haveAvailable = false;
    // lines read "MemTotal:       24680476 kB"
    EachLine(text, [&](std::string_view line) {
        std::size_t colon = line.find(':');
        std::string_view value
            = Trim(line.substr(colon == std::string_view::npos ? line.size() : colon + 1));
        std::uint64_t kib = 0;
        if (colon == std::string_view::npos
            || !ParseNumber(Trim(value.substr(0, value.find(' '))), kib))
            return;
        std::string_view name = line.substr(0, colon);
        std::uint64_t bytes = kib * 1024;
        if (name == "MemTotal")
            memory.total = bytes;
        else if (name == "MemAvailable")
            memory.available = bytes, haveAvailable = true;
        else if (name == "MemFree")
            freeBytes = bytes;
        else if (name == "Buffers")
            buffersBytes = bytes;
        else if (name == "Cached")
            cachedBytes = bytes;
        else if (name == "SwapTotal")
            memory.swapTotal = bytes;
        else if (name == "SwapFree")
            memory.swapFree = bytes;
    });
    if (!haveAvailable) // kernels before 3.14
        memory.available = freeBytes + buffersBytes + cachedBytes;
    return memory.total != 0;
}

// Named sections ------------------------------------------------------------------------------

namespace {

// Held while a named section is made, opened or left, so that the test "nobody holds this
// file" and the step that follows it are one step for every process.
class SectionGate {
public:
    DWORD Pass()
    {
        m_fd.Reset(::open(
            (DeviceRunDir() + "/mappings.lock").c_str(), O_RDWR | O_CREAT | kOpenFlags, 0600));
        if (!m_fd || LockRetrying(m_fd.Get(), LOCK_EX) != 0)
            return Win32ErrorFromErrno(errno);
        return ERROR_SUCCESS;
    }

private:
    UniqueFd m_fd;
};

// The run/ file of a name: letters, digits, '-' and '_' stand as they are, every other byte of
// the UTF-8 name as %XX; a name too long for a file name keeps its start and a hash of it all.
std::string SectionPath(const std::u16string& name)
{
    std::string utf8 = ToUtf8(name);
    std::string safe;
    for (unsigned char c : utf8) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_') {
            safe += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            safe += escaped;
        }
    }
    constexpr std::size_t kMaxSafe = 160;
    if (safe.size() > kMaxSafe) {
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (unsigned char c : utf8)
            hash = (hash ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
        safe = safe.substr(0, kMaxSafe - 20) + tail;
    }
    return DeviceRunDir() + "/mapping-" + safe;
}

DWORD Allocate(int fd, std::uint64_t sizeBytes)
{
    if (sizeBytes > static_cast<std::uint64_t>(INT64_MAX))
        return ERROR_NOT_ENOUGH_MEMORY;
    if (::ftruncate(fd, 0) != 0)
        return Win32ErrorFromErrno(errno);
    // committed now, so that a full disk refuses the mapping instead of faulting a later access
    int err = ::posix_fallocate(fd, 0, static_cast<off_t>(sizeBytes));
    if (err == EOPNOTSUPP || err == EINVAL)
        err = ::ftruncate(fd, static_cast<off_t>(sizeBytes)) == 0 ? 0 : errno;
    if (err == ENOSPC || err == EFBIG)
        return ERROR_NOT_ENOUGH_MEMORY;
    return err ? Win32ErrorFromErrno(err) : ERROR_SUCCESS;
}

} // namespace

Section::~Section()
{
    if (m_namePath.empty() || !m_fd)
        return;
    SectionGate gate;
    if (gate.Pass() != ERROR_SUCCESS)
        return;
    // the last holder takes the name with it; a new section of that name starts zeroed
    struct stat held { };
    struct stat named { };
    if (::flock(m_fd.Get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(m_fd.Get(), &held) == 0
        && ::stat(m_namePath.c_str(), &named) == 0 && SameFile(held, named))
        ::unlink(m_namePath.c_str());
    m_fd.Reset();
}

DWORD Section::CreateNamed(const std::u16string& name, std::uint64_t sizeBytes,
    std::shared_ptr<Section>& section, bool& existed)
{
    SectionGate gate;
    if (DWORD error = gate.Pass(); error != ERROR_SUCCESS)
        return error;
    std::string path = SectionPath(name);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600));
    bool live = false;
    if (!fd) {
        if (errno != EEXIST)
            return Win32ErrorFromErrno(errno);
        fd.Reset(::open(path.c_str(), O_RDWR | kOpenFlags));
        if (!fd)
            return Win32ErrorFromErrno(errno);
        // a file nobody holds was left by processes that died
        live = ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0;
    }
    std::uint64_t size = sizeBytes;
    if (live) {
        struct stat st { };
        if (::fstat(fd.Get(), &st) != 0)
            return Win32ErrorFromErrno(errno);
        size = static_cast<std::uint64_t>(st.st_size);
    } else if (DWORD error = Allocate(fd.Get(), sizeBytes); error != ERROR_SUCCESS) {
        ::unlink(path.c_str());
        return error;
    }
    if (::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0)
        return Win32ErrorFromErrno(errno);
    std::shared_ptr<Section> made(new Section);
    made->m_fd = std::move(fd);
    made->m_sizeBytes = size;
    made->m_namePath = std::move(path);
    section = std::move(made);
    existed = live;
    return ERROR_SUCCESS;
}

DWORD Section::OpenNamed(const std::u16string& name, std::shared_ptr<Section>& section)
{
    SectionGate gate;
    if (DWORD error = gate.Pass(); error != ERROR_SUCCESS)
        return error;
    std::string path = SectionPath(name);
    UniqueFd fd(::open(path.c_str(), O_RDWR | kOpenFlags));
    if (!fd)
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno);
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
        ::unlink(path.c_str()); // its holders died
        return ERROR_FILE_NOT_FOUND;
    }
    struct stat st { };
    if (::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0 || ::fstat(fd.Get(), &st) != 0)
        return Win32ErrorFromErrno(errno);
    std::shared_ptr<Section> made(new Section);
    made->m_fd = std::move(fd);
    made->m_sizeBytes = static_cast<std::uint64_t>(st.st_size);
    made->m_namePath = std::move(path);
    section = std::move(made);
    return ERROR_SUCCESS;
}

DWORD Section::CreateAnonymous(std::uint64_t sizeBytes, std::shared_ptr<Section>& section)
{
    UniqueFd fd(::memfd_create("mivrel-section", MFD_CLOEXEC));
    if (!fd)
        return Win32ErrorFromErrno(errno);
    if (DWORD error = Allocate(fd.Get(), sizeBytes); error != ERROR_SUCCESS)
        return error;
    std::shared_ptr<Section> made(new Section);
    made->m_fd = std::move(fd);
    made->m_sizeBytes = sizeBytes;
    section = std::move(made);
    return ERROR_SUCCESS;
}

DWORD Section::ForFile(int fd, std::uint64_t sizeBytes, std::shared_ptr<Section>& section)
{
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy)
        return Win32ErrorFromErrno(errno);
    std::shared_ptr<Section> made(new Section);
    made->m_fd = std::move(copy);
    made->m_sizeBytes = sizeBytes;
    section = std::move(made);
    return ERROR_SUCCESS;
}

// Pages ---------------------------------------------------------------------------------------

namespace {

constexpr std::uintptr_t kLowLimit = 0x80000000u;

int ProtOf(unsigned pageAccess)
{
    return ((pageAccess & kPageRead) ? PROT_READ : 0) | ((pageAccess & kPageWrite) ? PROT_WRITE : 0)
        | ((pageAccess & kPageExecute) ? PROT_EXEC : 0);
}

DWORD MemoryError(int err)
{
    return err == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(err);
}

} // namespace

DWORD ReservePages(void* at, std::size_t sizeBytes, void*& base)
{
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (at) {
        auto address = reinterpret_cast<std::uintptr_t>(at);
        if (address % kAllocationGranularity || address >= kLowLimit
            || sizeBytes > kLowLimit - address)
            return ERROR_INVALID_ADDRESS;
        void* p = ::mmap(at, sizeBytes, PROT_NONE, kFlags | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED)
            return errno == EEXIST ? ERROR_INVALID_ADDRESS : MemoryError(errno);
        if (p != at) { // a kernel that took the address as a hint only
            ::munmap(p, sizeBytes);
            return ERROR_INVALID_ADDRESS;
        }
        base = p;
        return ERROR_SUCCESS;
    }
    // over-reserve by one granule, then trim to an aligned start
    std::size_t span = sizeBytes + kAllocationGranularity;
    void* p = ::mmap(nullptr, span, PROT_NONE, kFlags | MAP_32BIT, -1, 0);
    if (p == MAP_FAILED)
        return ERROR_NOT_ENOUGH_MEMORY;
    auto start = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t aligned = (start + kAllocationGranularity - 1) & ~(kAllocationGranularity - 1);
    if (aligned > start)
        ::munmap(p, aligned - start);
    std::uintptr_t end = aligned + sizeBytes;
    if (start + span > end)
        ::munmap(reinterpret_cast<void*>(end), start + span - end);
    base = reinterpret_cast<void*>(aligned);
    return ERROR_SUCCESS;
}

DWORD ReleasePages(void* base, std::size_t sizeBytes)
{
    return ::munmap(base, sizeBytes) == 0 ? ERROR_SUCCESS : MemoryError(errno);
}

DWORD ProtectPages(void* base, std::size_t sizeBytes, unsigned pageAccess)
{
    return ::mprotect(base, sizeBytes, ProtOf(pageAccess)) == 0 ? ERROR_SUCCESS
                                                                : MemoryError(errno);
}

DWORD DiscardPages(void* base, std::size_t sizeBytes)
{
    if (::madvise(base, sizeBytes, MADV_DONTNEED) != 0
        || ::mprotect(base, sizeBytes, PROT_NONE) != 0)
        return MemoryError(errno);
    return ERROR_SUCCESS;
}

DWORD MapSection(const Section& section, std::uint64_t offset, std::size_t sizeBytes, bool writable,
    bool copy, void*& address)
{
    int prot = PROT_READ | (writable ? PROT_WRITE : 0);
    int flags = copy ? MAP_PRIVATE : MAP_SHARED;
    auto fileOffset = static_cast<off_t>(offset);
    // low addresses first, as on the handset; anywhere when the low space is full
    void* p = ::mmap(nullptr, sizeBytes, prot, flags | MAP_32BIT, section.Fd(), fileOffset);
    if (p == MAP_FAILED && errno == ENOMEM)
        p = ::mmap(nullptr, sizeBytes, prot, flags, section.Fd(), fileOffset);
    if (p == MAP_FAILED)
        return errno == EACCES ? ERROR_ACCESS_DENIED : MemoryError(errno);
    address = p;
    return ERROR_SUCCESS;
}

DWORD UnmapSection(void* address, std::size_t sizeBytes)
{
    return ::munmap(address, sizeBytes) == 0 ? ERROR_SUCCESS : MemoryError(errno);
}

DWORD SyncSection(void* address, std::size_t sizeBytes)
{
    auto start = reinterpret_cast<std::uintptr_t>(address);
    std::uintptr_t page = start & ~(kPageSize - 1);
    if (::msync(reinterpret_cast<void*>(page), sizeBytes + (start - page), MS_SYNC) != 0)
        return MemoryError(errno);
    return ERROR_SUCCESS;
}

} // namespace platform::win
