// Linux back end of the screen: the file run/screen mapped shared, its robust process-shared
// lock and the futex on its frame counter. Screen.cpp is its only user.
#pragma once

#include "platform/display/Screen.h"
#include "platform/win/PosixFd.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::display {

class ScreenMapping {
public:
    // Maps the screen file at `path`, making it with `size` when it is missing or was left half
    // made. nullptr with the last error set on failure.
    static std::unique_ptr<ScreenMapping> Open(const std::string& path, ScreenSize size);
    explicit ScreenMapping(platform::win::SharedMapping mapping);

    int Width() const;
    int Height() const;
    int StrideBytes() const;
    BYTE* Pixels() const;

    LockResult Lock(DWORD timeoutMs);
    void Unlock();

    std::uint32_t Frame() const;
    void BumpFrame();
    bool WaitForFrameOtherThan(std::uint32_t seen, DWORD timeoutMs) const;

private:
    platform::win::SharedMapping m_mapping;
    void* m_base; // the mapping's address
};

} // namespace platform::display
