// The platform's small Linux owners and retries: a descriptor that closes itself, a shared file
// mapping that unmaps itself, and the retry of a call a signal interrupted. Every Posix* file
// uses these instead of its own; the header keeps to standard types.
#pragma once

#include <cerrno>
#include <cstddef>

namespace platform::win {

// Calls `call` again while it fails (-1) with EINTR; returns its last result, errno as it left.
template <class Call> auto RetryOnEintr(Call call)
{
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

// Owns one descriptor: closed on every path out, errno left as the caller's failure set it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {
    }
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(other.Release())
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes the descriptor held (keeping errno) and takes `fd`.
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// flock, tried again when a signal interrupts it.
int LockRetrying(int fd, int operation);

// A shared read-write mapping of the first `sizeBytes` of a file, unmapped in the destructor.
// An empty mapping (a failed Map, or one moved from) holds nothing.
class SharedMapping {
public:
    SharedMapping() = default;
    // Empty, with errno set, when the file cannot be mapped.
    static SharedMapping Map(int fd, std::size_t sizeBytes);
    ~SharedMapping() { Reset(); }
    SharedMapping(const SharedMapping&) = delete;
    SharedMapping& operator=(const SharedMapping&) = delete;
    SharedMapping(SharedMapping&& other) noexcept
        : m_address(other.m_address)
        , m_sizeBytes(other.m_sizeBytes)
    {
        other.m_address = nullptr;
        other.m_sizeBytes = 0;
    }
    SharedMapping& operator=(SharedMapping&& other) noexcept;

    void* Address() const { return m_address; }
    std::size_t SizeBytes() const { return m_sizeBytes; }
    explicit operator bool() const { return m_address != nullptr; }
    void Reset();

private:
    SharedMapping(void* address, std::size_t sizeBytes)
        : m_address(address)
        , m_sizeBytes(sizeBytes)
    {
    }

    void* m_address = nullptr;
    std::size_t m_sizeBytes = 0;
};

} // namespace platform::win
