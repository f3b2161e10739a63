// The VM block's first-fit region allocator, over its mapping (PosixVmBlock.cpp).
#include "platform/win/VmBlock.h"

#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixVmBlock.h"

#include <map>
#include <mutex>

namespace platform::win {

namespace {

// Once mapped, each byte from start to end lies in exactly one entry of free or used. A start of 0
// means nothing is mapped yet. The lock guards all the other fields.
struct Block {
    std::mutex lock;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    std::map<std::uintptr_t, std::size_t> free; // start -> size, no two adjacent
    std::map<std::uintptr_t, std::size_t> used;
};

Block& TheBlock() { return platform::win::Module<Block>(); }

// Divides instead of masking, so unit need not be a power of two, only non-zero: 5000 by 4096
// gives 8192.
std::size_t RoundUp(std::size_t value, std::size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

// The caller holds the lock. Merging with both neighbours keeps free ranges from touching:
// returning 0x1000 bytes at 0x11000 between free ranges of that size at 0x10000 and 0x12000 leaves
// one entry, 0x10000 with 0x3000.
void AddFree(Block& block, std::uintptr_t start, std::size_t size)
{
    auto next = block.free.lower_bound(start);
    if (next != block.free.end() && start + size == next->first) {
        size += next->second;
        next = block.free.erase(next);
    }
    if (next != block.free.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == start) {
            previous->second += size;
            return;
        }
    }
    block.free.emplace(start, size);
}

} // namespace

void* ReserveVmBlock(std::size_t sizeBytes, std::size_t alignment)
{
    const std::size_t page = posix_vm::PageSize();
    if (alignment == 0)
        alignment = page;
    if (sizeBytes == 0 || (alignment & (alignment - 1)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Must come before RoundUp, whose addition would wrap for a size near the top of size_t.
    if (sizeBytes > kVmBlockLimit || alignment > kVmBlockLimit) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY); // could never lie below 2 GiB
        return nullptr;
    }
    if (alignment < page)
        alignment = page;
    const std::size_t size = RoundUp(sizeBytes, page);

    Block& block = TheBlock();
    std::lock_guard lock(block.lock);
    if (block.start == 0) {
        // The first request fixes the capacity for good; later ones must fit what is left. The
        // added alignment leaves room to move the start up to a boundary.
        std::size_t capacity
            = size + alignment > kVmBlockCapacity ? size + alignment : kVmBlockCapacity;
        void* mapped = posix_vm::MapLow(capacity);
        if (!mapped) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        block.start = reinterpret_cast<std::uintptr_t>(mapped);
        block.end = block.start + capacity;
        block.free.emplace(block.start, capacity);
    }
    // The map is ordered by address, so the lowest range that fits wins.
    for (auto it = block.free.begin(); it != block.free.end(); ++it) {
        std::uintptr_t freeStart = it->first;
        std::uintptr_t freeEnd = freeStart + it->second;
        std::uintptr_t start = RoundUp(freeStart, alignment);
        // The first test guards the second: with start past freeEnd the unsigned difference would
        // wrap to a huge size.
        if (start >= freeEnd || freeEnd - start < size)
            continue;
        // Invalidates the iterator, so the code below works from the copied bounds. Whatever lies
        // before and after the region goes back as free ranges.
        block.free.erase(it);
        if (start > freeStart)
            AddFree(block, freeStart, start - freeStart);
        if (start + size < freeEnd)
            AddFree(block, start + size, freeEnd - start - size);
        block.used.emplace(start, size);
        return reinterpret_cast<void*>(start);
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

bool ReleaseVmBlock(void* region)
{
    Block& block = TheBlock();
    std::lock_guard lock(block.lock);
    // Only the exact address ReserveVmBlock returned matches; a pointer into the middle of a
    // region is refused.
    auto it = block.used.find(reinterpret_cast<std::uintptr_t>(region));
    if (it == block.used.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return false;
    }
    // Dropped pages read back as zeros: the next region handed out here starts clean
    posix_vm::DropPages(region, it->second);
    // Has to precede the erase, since it still reads the entry.
    AddFree(block, it->first, it->second);
    block.used.erase(it);
    return true;
}

// The whole span must lie in one region in use; one that crosses into an adjacent region fails.
// Comparing with the remaining bytes avoids a sum that could wrap: at offset 0xF00 of a
// 0x1000-byte region, 0x100 bytes pass and 0x101 do not.
bool VmBlockContains(const void* address, std::size_t sizeBytes)
{
    auto start = reinterpret_cast<std::uintptr_t>(address);
    Block& block = TheBlock();
    std::lock_guard lock(block.lock);
    auto it = block.used.upper_bound(start);
    if (it == block.used.begin())
        return false;
    --it;
    std::uintptr_t offset = start - it->first;
    return offset < it->second && sizeBytes <= it->second - offset;
}

// Both bounds are 0 until the first successful reservation.
VmBlockExtent VmBlockMapping()
{
    Block& block = TheBlock();
    std::lock_guard lock(block.lock);
    return { block.start, block.end };
}

// Keeps the mapping and makes it one free range again. Regions still held are forgotten, so their
// memory may be handed out anew.
void ResetVmBlockForTests()
{
    Block& block = TheBlock();
    std::lock_guard lock(block.lock);
    if (block.start == 0)
        return;
    posix_vm::DropPages(reinterpret_cast<void*>(block.start), block.end - block.start);
    block.used.clear();
    block.free.clear();
    block.free.emplace(block.start, block.end - block.start);
}
MIVREL_TEST_RESET(Kernel, ResetVmBlockForTests);

} // namespace platform::win
