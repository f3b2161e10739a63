// Linux back end of pages and views: mmap below 2 GiB, mprotect, madvise and msync.
#include "platform/win/PosixPages.h"

#include "platform/win/Errors.h"

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>

namespace platform::win {

namespace {

// Reserves, protects, discards and releases address space, and maps, unmaps and flushes views of a
// section. A page range starts in ReservePages without access, ProtectPages opens it, DiscardPages
// empties and closes it again, and ReleasePages gives the addresses back. Views go through
// MapSection, SyncSection and UnmapSection instead. Nothing here records ranges or sizes, so the
// caller must keep each base and length and pass them in again.
constexpr std::uintptr_t kLowLimit = 0x80000000u;

int ProtOf(unsigned pageAccess)
{
    return ((pageAccess & kPageRead) ? PROT_READ : 0) | ((pageAccess & kPageWrite) ? PROT_WRITE : 0)
        | ((pageAccess & kPageExecute) ? PROT_EXEC : 0);
}

DWORD MemoryError(int err)
{
    return err == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(err);
}

} // namespace

DWORD ReservePages(void* at, std::size_t sizeBytes, void*& base)
{
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (at) {
        auto address = reinterpret_cast<std::uintptr_t>(at);
        // The size is tested by subtraction, once the address is known to be below the limit, so
        // nothing can wrap: at 0x7FFF0000 at most 0x10000 bytes fit.
        if (address % kAllocationGranularity || address >= kLowLimit
            || sizeBytes > kLowLimit - address)
            return ERROR_INVALID_ADDRESS;
        void* p = ::mmap(at, sizeBytes, PROT_NONE, kFlags | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED)
            return errno == EEXIST ? ERROR_INVALID_ADDRESS : MemoryError(errno);
        if (p != at) { // a kernel that took the address as a hint only
            ::munmap(p, sizeBytes);
            return ERROR_INVALID_ADDRESS;
        }
        base = p;
        return ERROR_SUCCESS;
    }
    // over-reserve by one granule, then trim to an aligned start
    std::size_t span = sizeBytes + kAllocationGranularity;
    void* p = ::mmap(nullptr, span, PROT_NONE, kFlags | MAP_32BIT, -1, 0);
    if (p == MAP_FAILED)
        return ERROR_NOT_ENOUGH_MEMORY;
    auto start = reinterpret_cast<std::uintptr_t>(p);
    // Example: 0x5000 bytes asked, so span is 0x15000. With start 0x40013000, aligned is
    // 0x40020000 and the 0xD000 bytes before it go back; end is 0x40025000 and the last 0x3000
    // bytes go back too.
    std::uintptr_t aligned = (start + kAllocationGranularity - 1) & ~(kAllocationGranularity - 1);
    if (aligned > start)
        ::munmap(p, aligned - start);
    std::uintptr_t end = aligned + sizeBytes;
    if (start + span > end)
        ::munmap(reinterpret_cast<void*>(end), start + span - end);
    base = reinterpret_cast<void*>(aligned);
    return ERROR_SUCCESS;
}

DWORD ReleasePages(void* base, std::size_t sizeBytes)
{
    return ::munmap(base, sizeBytes) == 0 ? ERROR_SUCCESS : MemoryError(errno);
}

DWORD ProtectPages(void* base, std::size_t sizeBytes, unsigned pageAccess)
{
    return ::mprotect(base, sizeBytes, ProtOf(pageAccess)) == 0 ? ERROR_SUCCESS
                                                                : MemoryError(errno);
}

DWORD DiscardPages(void* base, std::size_t sizeBytes)
{
    // Dropping private anonymous pages makes the next touch read zeros; closing access alone would
    // keep the old contents.
    if (::madvise(base, sizeBytes, MADV_DONTNEED) != 0
        || ::mprotect(base, sizeBytes, PROT_NONE) != 0)
        return MemoryError(errno);
    return ERROR_SUCCESS;
}

DWORD MapSection(const Section& section, std::uint64_t offset, std::size_t sizeBytes, bool writable,
    bool copy, void*& address)
{
    int prot = PROT_READ | (writable ? PROT_WRITE : 0);
    int flags = copy ? MAP_PRIVATE : MAP_SHARED;
    auto fileOffset = static_cast<off_t>(offset);
    // low addresses first, as on the handset; anywhere when the low space is full
    void* p = ::mmap(nullptr, sizeBytes, prot, flags | MAP_32BIT, section.Fd(), fileOffset);
    // Only a lack of room is tried again without MAP_32BIT; a bad descriptor or offset would fail
    // the same way twice.
    if (p == MAP_FAILED && errno == ENOMEM)
        p = ::mmap(nullptr, sizeBytes, prot, flags, section.Fd(), fileOffset);
    if (p == MAP_FAILED)
        return errno == EACCES ? ERROR_ACCESS_DENIED : MemoryError(errno);
    address = p;
    return ERROR_SUCCESS;
}

DWORD UnmapSection(void* address, std::size_t sizeBytes)
{
    return ::munmap(address, sizeBytes) == 0 ? ERROR_SUCCESS : MemoryError(errno);
}

DWORD SyncSection(void* address, std::size_t sizeBytes)
{
    auto start = reinterpret_cast<std::uintptr_t>(address);
    // msync wants a page-aligned start, so the range grows downwards: 0x100 bytes at 0x40001234
    // become 0x334 bytes at 0x40001000.
    std::uintptr_t page = start & ~(kPageSize - 1);
    if (::msync(reinterpret_cast<void*>(page), sizeBytes + (start - page), MS_SYNC) != 0)
        return MemoryError(errno);
    return ERROR_SUCCESS;
}

} // namespace platform::win
