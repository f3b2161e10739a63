// Linux back end of the window directory: a file of the device's run/ mapped shared by every
// process (its lock is a RobustSharedMutex inside it; liveness is PosixProcessAlive.h's).
#pragma once

#include "platform/win/PosixFd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace platform::user::posix {

// A run/ file mapped shared. When it is new, has another size, or does not start with `magic`,
// it is zeroed and `init` fills it in, under the file's exclusive flock, so that no process maps
// it half made; `init` writes the magic last.
class SharedFile {
public:
    using Init = void (*)(void* base);
    // nullptr with the last error set when the file cannot be made or mapped.
    static std::unique_ptr<SharedFile> Open(
        const std::string& path, std::size_t sizeBytes, std::uint32_t magic, Init init);
    explicit SharedFile(platform::win::SharedMapping mapping)
        : m_mapping(std::move(mapping))
    {
    }

    void* Base() const { return m_mapping.Address(); }

private:
    platform::win::SharedMapping m_mapping;
};

std::uint32_t OwnProcessId();

void MakeDirectory(const std::string& path);
void RemoveFile(const std::string& path);

} // namespace platform::user::posix
