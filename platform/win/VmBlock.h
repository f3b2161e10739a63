// The VM block: one mapping of the process below 2 GiB, from which the Java heap and the
// services layer's native memory are carved, so that every address in them fits in 31 bits and
// can travel in a 32-bit word (through PointerToWord32). Regions are whole pages, zero-filled
// when handed out; the services layer brings its own manager inside a region. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::win {

// Every address of the block lies below this.
inline constexpr std::uintptr_t kVmBlockLimit = 0x80000000u;
// What the block maps on first use (address space only; pages cost memory once touched). A
// first request larger than this maps that much instead.
inline constexpr std::size_t kVmBlockCapacity = std::size_t(256) << 20;

// A zero-filled region of `sizeBytes` (rounded up to whole pages), aligned to `alignment` (a
// power of two; 0 means a page). nullptr with the last error set: ERROR_INVALID_PARAMETER for
// size 0 or a bad alignment, ERROR_NOT_ENOUGH_MEMORY when the block cannot be mapped below
// 2 GiB or has no room left.
void* ReserveVmBlock(std::size_t sizeBytes, std::size_t alignment = 0);
// Gives a region back (its pages are dropped). False with ERROR_INVALID_ADDRESS for an address
// that is not the start of a reserved region.
bool ReleaseVmBlock(void* region);
// True when [address, address + sizeBytes) lies inside one reserved region.
bool VmBlockContains(const void* address, std::size_t sizeBytes = 1);

// The mapping itself ({0, 0} before first use), for diagnostics and tests.
struct VmBlockExtent {
    std::uintptr_t start;
    std::uintptr_t end;
};
VmBlockExtent VmBlockMapping();
// Releases every region; the mapping stays.
void ResetVmBlockForTests();

} // namespace platform::win
