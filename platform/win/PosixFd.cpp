// close, flock, mmap and munmap behind the platform's descriptor and mapping owners.
#include "platform/win/PosixFd.h"

#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::win {

void UniqueFd::Reset(int fd)
{
    // A negative value stands for no descriptor, so a second Reset closes nothing.
    if (m_fd >= 0) {
        int saved = errno;
        ::close(m_fd); // Linux frees the descriptor even when close reports EINTR
        errno = saved;
    }
    m_fd = fd;
}

int LockRetrying(int fd, int operation)
{
    // With LOCK_NB in the operation, a lock held elsewhere comes back as -1 with EWOULDBLOCK and
    // is not retried.
    return RetryOnEintr([&] { return ::flock(fd, operation); });
}

SharedMapping SharedMapping::Map(int fd, std::size_t sizeBytes)
{
    void* address = ::mmap(nullptr, sizeBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // mmap reports failure as MAP_FAILED, not null, so it is turned into the empty mapping that
    // operator bool tests for.
    if (address == MAP_FAILED)
        return SharedMapping();
    return SharedMapping(address, sizeBytes);
}

SharedMapping& SharedMapping::operator=(SharedMapping&& other) noexcept
{
    if (this != &other) {
        // Unmaps the old region first, then empties the source so that only one object unmaps the
        // new one.
        Reset();
        m_address = other.m_address;
        m_sizeBytes = other.m_sizeBytes;
        other.m_address = nullptr;
        other.m_sizeBytes = 0;
    }
    return *this;
}

void SharedMapping::Reset()
{
    if (m_address) {
        int saved = errno;
        ::munmap(m_address, m_sizeBytes);
        errno = saved;
    }
    m_address = nullptr;
    m_sizeBytes = 0;
}

} // namespace platform::win
