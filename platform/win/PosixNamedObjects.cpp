// Named kernel objects' record files over Linux (see NamedObjects.h for the scheme). A record's
// state is guarded by its robust process-shared mutex; a process that dies holding it leaves it
// to the next locker, which marks it consistent (every change under it is a few word stores).
#include "platform/win/PosixNamedObjects.h"

#include "platform/win/ModuleState.h"
#include "platform/win/PosixFd.h"
#include "platform/win/PosixProcessAlive.h"
#include "platform/win/PosixRobustMutex.h"
#include "platform/win/PosixSync.h"
#include "platform/win/Types.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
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
    RobustSharedMutex lock; // guards the state
    RecordState state;
};
static_assert(sizeof(SharedRecord) == 616 && offsetof(SharedRecord, state) == 576);

// The directory's exclusive lock, for one open, create or last close.
class DirectoryGuard {
public:
    explicit DirectoryGuard(const std::string& dir)
        : m_fd(::open((dir + "/guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd && LockRetrying(m_fd.Get(), LOCK_EX) != 0)
            m_error = errno;
        else if (!m_fd)
            m_error = errno;
    }
    bool Held() const { return m_error == 0; }
    int Error() const { return m_error; }

private:
    UniqueFd m_fd;
    int m_error = 0;
};

// The device's wake word: run/kobj/wake, one mapping per directory in this process.
class WakeMapping {
public:
    explicit WakeMapping(SharedMapping bytes)
        : m_bytes(std::move(bytes))
    {
    }
    std::uint32_t* Word() const { return static_cast<std::uint32_t*>(m_bytes.Address()); }

private:
    SharedMapping m_bytes;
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
    UniqueFd fd(::open((dir + "/wake").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    struct stat info { };
    if (!fd || ::fstat(fd.Get(), &info) != 0)
        return nullptr;
    if (static_cast<std::size_t>(info.st_size) < kWakeFileBytes
        && ::ftruncate(fd.Get(), kWakeFileBytes) != 0)
        return nullptr;
    SharedMapping bytes = SharedMapping::Map(fd.Get(), kWakeFileBytes);
    if (!bytes)
        return nullptr;
    auto wake = std::make_shared<WakeMapping>(std::move(bytes));
    state.wakes[dir] = wake;
    return wake;
}

// One handle's hold on a record: the descriptor that carries its shared flock, and the mapping.
class RecordFile final : public RecordHold {
public:
    RecordFile(std::string dir, std::string path, std::string nextPath, UniqueFd fd,
        SharedMapping bytes, std::shared_ptr<WakeMapping> wake)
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
        m_bytes.Reset();
        if (guard.Held() && LockRetrying(m_fd.Get(), LOCK_EX | LOCK_NB) == 0
            && ::access(m_nextPath.c_str(), F_OK) != 0)
            ::unlink(m_path.c_str());
    }

    RecordState& State() const override { return Record().state; }
    std::uint64_t Key() const override { return m_key; }
    std::uint32_t* WakeWord() const override { return m_wake->Word(); }

    void Lock() override { Record().lock.Lock(); }
    void Unlock() override { Record().lock.Unlock(); }

private:
    SharedRecord& Record() const { return *static_cast<SharedRecord*>(m_bytes.Address()); }

    std::string m_dir;
    std::string m_path;
    std::string m_nextPath;
    UniqueFd m_fd;
    SharedMapping m_bytes;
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
    record.lock.Init();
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
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (!fd) {
            if (errno != ENOENT)
                return Fail(OpenOutcome::Failed, errno);
            if (freePath.empty()) {
                freePath = path;
                freeNext = next;
            }
            break;
        }
        if (LockRetrying(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            if (freePath.empty()) {
                freePath = path;
                freeNext = next;
            }
            continue;
        }
        SharedMapping bytes = SharedMapping::Map(fd.Get(), sizeof(SharedRecord));
        if (!bytes)
            return Fail(OpenOutcome::Failed, errno);
        const SharedRecord& record = *static_cast<const SharedRecord*>(bytes.Address());
        if (!RecordNamed(record, name))
            continue;
        if (record.kind != kind)
            return Fail(OpenOutcome::OtherKind);
        if (LockRetrying(fd.Get(), LOCK_SH) != 0)
            return Fail(OpenOutcome::Failed, errno);
        return Held(OpenOutcome::Opened,
            std::make_unique<RecordFile>(dir, path, next, std::move(fd), std::move(bytes), wake));
    }
    if (!initial)
        return Fail(OpenOutcome::Missing);

    UniqueFd fd(::open(freePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd || LockRetrying(fd.Get(), LOCK_EX | LOCK_NB) != 0
        || ::ftruncate(fd.Get(), sizeof(SharedRecord)) != 0)
        return Fail(OpenOutcome::Failed, errno);
    SharedMapping bytes = SharedMapping::Map(fd.Get(), sizeof(SharedRecord));
    if (!bytes)
        return Fail(OpenOutcome::Failed, errno);
    FillRecord(*static_cast<SharedRecord*>(bytes.Address()), name, kind, *initial);
    if (LockRetrying(fd.Get(), LOCK_SH) != 0) // the guard keeps others out between the two locks
        return Fail(OpenOutcome::Failed, errno);
    return Held(OpenOutcome::Made,
        std::make_unique<RecordFile>(
            dir, freePath, freeNext, std::move(fd), std::move(bytes), wake));
}

} // namespace platform::win::posix_named
