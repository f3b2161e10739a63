// The device's settings files and the host's memory figures, read for Files.cpp and Memory.cpp.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::win {

// A number from a small "key=value" file in the device root (disk.conf, memory.conf).
std::optional<std::uint64_t> ReadDeviceSetting(const char* fileName, const char* key);

struct PhysicalMemory {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    std::uint64_t swapTotal = 0;
    std::uint64_t swapFree = 0;
};
// From /proc/meminfo; false when it cannot be read.
bool ReadPhysicalMemory(PhysicalMemory& memory);

} // namespace platform::win
