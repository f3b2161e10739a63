// Linux back end of sections. Named sections live in the device root's run/ as files held by
// flocks, so that they bind every process of the handset and leave with a process that dies.
#include "platform/win/PosixSection.h"

#include "platform/win/DeviceRoot.h"
#include "platform/win/Errors.h"
#include "platform/win/Utf.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::win {

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY; // as every descriptor of the kernel layer

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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

} // namespace platform::win
