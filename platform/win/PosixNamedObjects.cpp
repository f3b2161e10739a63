// Named kernel objects' record files over Linux (see NamedObjects.h for the scheme). A record's
// state is guarded by its robust process-shared mutex; a process that dies holding it leaves it
// to the next locker, which marks it consistent (every change under it is a few word stores).
#include "platform/win/PosixNamedObjects.h"

#include "platform/win/PosixSync.h"
#include "platform/win/Types.h"
#include "platform/win/ModuleState.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::win::posix_named {

namespace {

constexpr std::uint32_t kRecordMagic = 0x4F4B564D; // "MVKO"
constexpr std::size_t kWakeFileBytes = 4096;

// The record file; every process maps it, so its layout is pinned.
struct SharedRecord {
    std::uint32_t magic; // kRecordMagic once the creator has filled it in
    std::uint32_t kind; // NamedKind
    std::uint32_t nameLength; // UTF-16 units
    std::uint32_t reserved;
    char16_t name[MAX_PATH];
    pthread_mutex_t lock; // robust, process-shared; guards the state
    RecordState state;
};
static_assert(sizeof(SharedRecord) == 616 && offsetof(SharedRecord, state) == 576);

class OwnedFd {
public:
    explicit OwnedFd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~OwnedFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OwnedFd(OwnedFd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    OwnedFd& operator=(OwnedFd&&) = delete;
    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

int Flock(int fd, int operation)
{
    int r;
    while ((r = ::flock(fd, operation)) != 0 && errno == EINTR) { }
    return r;
}

// The directory's exclusive lock, for one open, create or last close.
class DirectoryGuard {
public:
    explicit DirectoryGuard(const std::string& dir)
        : m_fd(::open((dir + "/guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd && Flock(m_fd.Get(), LOCK_EX) != 0)
            m_error = errno;
        else if (!m_fd)
            m_error = errno;
    }
    bool Held() const { return m_error == 0; }
    int Error() const { return m_error; }

private:
    OwnedFd m_fd;
    int m_error = 0;
};

class MappedBytes {
public:
    MappedBytes(void* address, std::size_t size)
        : m_address(address)
        , m_size(size)
    {
    }
    ~MappedBytes()
    {
        if (m_address != MAP_FAILED)
            ::munmap(m_address, m_size);
    }
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    bool Valid() const { return m_address != MAP_FAILED; }
    void* Address() const { return m_address; }

private:
    void* m_address;
    std::size_t m_size;
};

std::unique_ptr<MappedBytes> MapShared(int fd, std::size_t size)
{
    return std::make_unique<MappedBytes>(
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), size);
}

// The device's wake word: run/kobj/wake, one mapping per directory in this process.
class WakeMapping {
public:
    explicit WakeMapping(std::unique_ptr<MappedBytes> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    std::uint32_t* Word() const { return static_cast<std::uint32_t*>(m_bytes->Address()); }

private:
    std::unique_ptr<MappedBytes> m_bytes;
};

struct NamedState {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<WakeMapping>> wakes; // by directory
    std::uint64_t selfStartTime = 0;
};

NamedState& State() { return platform::win::Module<NamedState>(); }

// nullptr with errno set on failure. Called with the directory guard held.
std::shared_ptr<WakeMapping> WakeFor(const std::string& dir)
{
    NamedState& state = State();
    std::lock_guard lock(state.lock);
    if (auto wake = state.wakes[dir].lock())
        return wake;
    OwnedFd fd(::open((dir + "/wake").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    struct stat info { };
    if (!fd || ::fstat(fd.Get(), &info) != 0)
        return nullptr;
    if (static_cast<std::size_t>(info.st_size) < kWakeFileBytes
        && ::ftruncate(fd.Get(), kWakeFileBytes) != 0)
        return nullptr;
    auto bytes = MapShared(fd.Get(), kWakeFileBytes);
    if (!bytes->Valid())
        return nullptr;
    auto wake = std::make_shared<WakeMapping>(std::move(bytes));
    state.wakes[dir] = wake;
    return wake;
}

// One handle's hold on a record: the descriptor that carries its shared flock, and the mapping.
class RecordFile final : public RecordHold {
public:
    RecordFile(std::string dir, std::string path, std::string nextPath, OwnedFd fd,
        std::unique_ptr<MappedBytes> bytes, std::shared_ptr<WakeMapping> wake)
        : m_dir(std::move(dir))
        , m_path(std::move(path))
        , m_nextPath(std::move(nextPath))
        , m_fd(std::move(fd))
        , m_bytes(std::move(bytes))
        , m_wake(std::move(wake))
    {
        struct stat info { };
        ::fstat(m_fd.Get(), &info);
        // two handles of one record share it, and no address of this process has bit 63 set
        m_key = (std::uint64_t(1) << 63) | static_cast<std::uint64_t>(info.st_ino);
    }

    // The last holder of the device removes the file, unless a later record of the same hash
    // follows it (lookups walk the chain until a missing file).
    ~RecordFile() override
    {
        DirectoryGuard guard(m_dir);
        m_bytes.reset();
        if (guard.Held() && Flock(m_fd.Get(), LOCK_EX | LOCK_NB) == 0
            && ::access(m_nextPath.c_str(), F_OK) != 0)
            ::unlink(m_path.c_str());
    }

    RecordState& State() const override { return Record().state; }
    std::uint64_t Key() const override { return m_key; }
    std::uint32_t* WakeWord() const override { return m_wake->Word(); }

    void Lock() override
    {
        if (::pthread_mutex_lock(&Record().lock) == EOWNERDEAD)
            ::pthread_mutex_consistent(&Record().lock);
    }
    void Unlock() override { ::pthread_mutex_unlock(&Record().lock); }

private:
    SharedRecord& Record() const { return *static_cast<SharedRecord*>(m_bytes->Address()); }

    std::string m_dir;
    std::string m_path;
    std::string m_nextPath;
    OwnedFd m_fd;
    std::unique_ptr<MappedBytes> m_bytes;
    std::shared_ptr<WakeMapping> m_wake;
    std::uint64_t m_key = 0;
};

std::string NameHash(std::u16string_view name)
{
    std::uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a over the UTF-16LE bytes
    for (char16_t c : name) {
        for (int shift : { 0, 8 }) {
            hash ^= (static_cast<std::uint16_t>(c) >> shift) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

bool RecordNamed(const SharedRecord& record, std::u16string_view name)
{
    return record.magic == kRecordMagic && record.nameLength == name.size()
        && std::memcmp(record.name, name.data(), name.size() * sizeof(char16_t)) == 0;
}

void FillRecord(
    SharedRecord& record, std::u16string_view name, std::uint32_t kind, const RecordState& initial)
{
    std::memset(&record, 0, sizeof record);
    record.kind = kind;
    record.nameLength = static_cast<std::uint32_t>(name.size());
    std::memcpy(record.name, name.data(), name.size() * sizeof(char16_t));
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    ::pthread_mutex_init(&record.lock, &attr);
    ::pthread_mutexattr_destroy(&attr);
    record.state = initial;
    __atomic_store_n(&record.magic, kRecordMagic, __ATOMIC_RELEASE);
}

OpenResult Fail(OpenOutcome outcome, int error = 0)
{
    OpenResult result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

OpenResult Held(OpenOutcome outcome, std::unique_ptr<RecordHold> hold)
{
    OpenResult result;
    result.outcome = outcome;
    result.hold = std::move(hold);
    return result;
}

} // namespace

std::uint64_t SelfStartTime()
{
    NamedState& state = State();
    std::lock_guard lock(state.lock);
    if (state.selfStartTime == 0)
        state.selfStartTime = ProcessStartTime(KernelProcessId());
    return state.selfStartTime;
}

OpenResult OpenRecord(const std::string& dir, std::u16string_view name, std::uint32_t kind,
    const RecordState* initial)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    DirectoryGuard guard(dir);
    if (!guard.Held())
        return Fail(OpenOutcome::Failed, guard.Error());
    std::shared_ptr<WakeMapping> wake = WakeFor(dir);
    if (!wake)
        return Fail(OpenOutcome::Failed, errno);

    // Walk the records of this hash until a missing file; a record nobody holds is free.
    std::string stem = dir + "/" + NameHash(name) + "-";
    std::string freePath, freeNext;
    for (int probe = 0;; ++probe) {
        std::string path = stem + std::to_string(probe) + ".obj";
        std::string next = stem + std::to_string(probe + 1) + ".obj";
        OwnedFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (!fd) {
            if (errno != ENOENT)
                return Fail(OpenOutcome::Failed, errno);
            if (freePath.empty()) {
                freePath = path;
                freeNext = next;
            }
            break;
        }
        if (Flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            if (freePath.empty()) {
                freePath = path;
                freeNext = next;
            }
            continue;
        }
        auto bytes = MapShared(fd.Get(), sizeof(SharedRecord));
        if (!bytes->Valid())
            return Fail(OpenOutcome::Failed, errno);
        const SharedRecord& record = *static_cast<const SharedRecord*>(bytes->Address());
        if (!RecordNamed(record, name))
            continue;
        if (record.kind != kind)
            return Fail(OpenOutcome::OtherKind);
        if (Flock(fd.Get(), LOCK_SH) != 0)
            return Fail(OpenOutcome::Failed, errno);
        return Held(OpenOutcome::Opened,
            std::make_unique<RecordFile>(dir, path, next, std::move(fd), std::move(bytes), wake));
    }
    if (!initial)
        return Fail(OpenOutcome::Missing);

    OwnedFd fd(::open(freePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd || Flock(fd.Get(), LOCK_EX | LOCK_NB) != 0
        || ::ftruncate(fd.Get(), sizeof(SharedRecord)) != 0)
        return Fail(OpenOutcome::Failed, errno);
    auto bytes = MapShared(fd.Get(), sizeof(SharedRecord));
    if (!bytes->Valid())
        return Fail(OpenOutcome::Failed, errno);
    FillRecord(*static_cast<SharedRecord*>(bytes->Address()), name, kind, *initial);
    if (Flock(fd.Get(), LOCK_SH) != 0) // the guard keeps others out between the two locks
        return Fail(OpenOutcome::Failed, errno);
    return Held(OpenOutcome::Made,
        std::make_unique<RecordFile>(
            dir, freePath, freeNext, std::move(fd), std::move(bytes), wake));
}

} // namespace platform::win::posix_named
