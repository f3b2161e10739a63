// The window directory's shared file, made under its flock, and the few file calls it needs.
#include "platform/user/PosixShared.h"

#include "platform/win/Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::user::posix {

using platform::win::LockRetrying;
using platform::win::SharedMapping;
using platform::win::UniqueFd;

// Opens or creates the file, and under an exclusive flock decides whether its contents can be kept
// or must be made anew, then hands back the mapping. The early returns need no unlock, since
// closing the descriptor gives up the flock.
std::unique_ptr<SharedFile> SharedFile::Open(
    const std::string& path, std::size_t sizeBytes, std::uint32_t magic, Init init)
{
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd || LockRetrying(fd.Get(), LOCK_EX) != 0) {
        platform::win::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    struct stat info { };
    bool fresh
        = ::fstat(fd.Get(), &info) != 0 || static_cast<std::size_t>(info.st_size) != sizeBytes;
    // Cutting the file to nothing before growing it drops the old contents, so the new length
    // reads as zeros.
    if (fresh
        && (::ftruncate(fd.Get(), 0) != 0
            || ::ftruncate(fd.Get(), static_cast<off_t>(sizeBytes)) != 0)) {
        platform::win::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    SharedMapping mapping = SharedMapping::Map(fd.Get(), sizeBytes);
    if (!mapping) {
        platform::win::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    void* base = mapping.Address();
    std::uint32_t seen = 0;
    std::memcpy(&seen, base, sizeof seen);
    // The size alone does not prove a finished file: a process that died before `init` wrote the
    // magic leaves the right size with the wrong start, and the next opener begins again.
    if (fresh || seen != magic) {
        std::memset(base, 0, sizeBytes);
        init(base);
    }
    LockRetrying(fd.Get(), LOCK_UN);
    return std::make_unique<SharedFile>(std::move(mapping));
}

std::uint32_t OwnProcessId() { return static_cast<std::uint32_t>(::getpid()); }

void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0700); }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

} // namespace platform::user::posix
