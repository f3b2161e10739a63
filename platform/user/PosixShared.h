// Linux back end of the window directory: a file of the device's run/ mapped shared by every
// process, its robust process-shared lock, and the liveness of other processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::user::posix {

constexpr std::size_t kSharedLockBytes = 64;

// A run/ file mapped shared. When it is new, has another size, or does not start with `magic`,
// it is zeroed and `init` fills it in, under the file's exclusive flock, so that no process maps
// it half made; `init` writes the magic last.
class SharedFile {
public:
    using Init = void (*)(void* base);
    // nullptr with the last error set when the file cannot be made or mapped.
    static std::unique_ptr<SharedFile> Open(
        const std::string& path, std::size_t sizeBytes, std::uint32_t magic, Init init);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    void* Base() const { return m_base; }

private:
    SharedFile(void* base, std::size_t sizeBytes)
        : m_base(base)
        , m_sizeBytes(sizeBytes)
    {
    }

    void* m_base;
    std::size_t m_sizeBytes;
};

// A mutex in kSharedLockBytes of shared memory. A process that dies holding it leaves it to the
// next locker (the state it guards is a few word stores at a time).
void InitSharedLock(unsigned char* lockBytes);
void LockShared(unsigned char* lockBytes);
void UnlockShared(unsigned char* lockBytes);

std::uint32_t OwnProcessId();
// Start time of this process, which tells it from a later process with the same id.
std::uint64_t OwnStartTime();
bool ProcessIsAlive(std::uint32_t pid, std::uint64_t startTime);

void MakeDirectory(const std::string& path);
void RemoveFile(const std::string& path);

} // namespace platform::user::posix
