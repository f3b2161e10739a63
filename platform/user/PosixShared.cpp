// Shared mappings, robust locks and process liveness for the window directory.
#include "platform/user/PosixShared.h"

#include "platform/win/Errors.h"
#include "platform/win/PosixSync.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::user::posix {

static_assert(sizeof(pthread_mutex_t) <= kSharedLockBytes);

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

int Flock(int fd, int operation)
{
    int r;
    while ((r = ::flock(fd, operation)) != 0 && errno == EINTR) { }
    return r;
}

pthread_mutex_t* AsMutex(unsigned char* lockBytes)
{
    return reinterpret_cast<pthread_mutex_t*>(lockBytes);
}

} // namespace

std::unique_ptr<SharedFile> SharedFile::Open(
    const std::string& path, std::size_t sizeBytes, std::uint32_t magic, Init init)
{
    Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd.Get() < 0 || Flock(fd.Get(), LOCK_EX) != 0) {
        platform::win::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    struct stat info { };
    bool fresh
        = ::fstat(fd.Get(), &info) != 0 || static_cast<std::size_t>(info.st_size) != sizeBytes;
    if (fresh
        && (::ftruncate(fd.Get(), 0) != 0
            || ::ftruncate(fd.Get(), static_cast<off_t>(sizeBytes)) != 0)) {
        platform::win::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    void* base = ::mmap(nullptr, sizeBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
    if (base == MAP_FAILED) {
        platform::win::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    std::uint32_t seen = 0;
    std::memcpy(&seen, base, sizeof seen);
    if (fresh || seen != magic) {
        std::memset(base, 0, sizeBytes);
        init(base);
    }
    Flock(fd.Get(), LOCK_UN);
    return std::unique_ptr<SharedFile>(new SharedFile(base, sizeBytes));
}

SharedFile::~SharedFile() { ::munmap(m_base, m_sizeBytes); }

void InitSharedLock(unsigned char* lockBytes)
{
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(AsMutex(lockBytes), &attr);
    ::pthread_mutexattr_destroy(&attr);
}

void LockShared(unsigned char* lockBytes)
{
    if (::pthread_mutex_lock(AsMutex(lockBytes)) == EOWNERDEAD)
        ::pthread_mutex_consistent(AsMutex(lockBytes));
}

void UnlockShared(unsigned char* lockBytes) { ::pthread_mutex_unlock(AsMutex(lockBytes)); }

std::uint32_t OwnProcessId() { return static_cast<std::uint32_t>(::getpid()); }

std::uint64_t OwnStartTime()
{
    static const std::uint64_t startTime = platform::win::ProcessStartTime(OwnProcessId());
    return startTime;
}

bool ProcessIsAlive(std::uint32_t pid, std::uint64_t startTime)
{
    return platform::win::ProcessAlive(pid, startTime);
}

void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0700); }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

} // namespace platform::user::posix
