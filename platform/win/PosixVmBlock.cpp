// The VM block's mapping over Linux: mmap below 2 GiB and madvise to drop pages.
#include "platform/win/PosixVmBlock.h"

#include "platform/win/VmBlock.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::win::posix_vm {

namespace {

bool FitsLow(void* address, std::size_t size)
{
    auto start = reinterpret_cast<std::uintptr_t>(address);
    return address != MAP_FAILED && start != 0 && start < kVmBlockLimit
        && size <= kVmBlockLimit - start;
}

} // namespace

std::size_t PageSize()
{
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// MAP_32BIT first (the kernel looks in the low 2 GiB); then fixed hints below 2 GiB, without
// replacing anything already mapped there.
void* MapLow(std::size_t size)
{
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, kFlags | MAP_32BIT, -1, 0);
    if (FitsLow(address, size))
        return address;
    if (address != MAP_FAILED)
        ::munmap(address, size);
    constexpr std::uintptr_t kStep = std::uintptr_t(1) << 26;
    for (std::uintptr_t hint = kStep; hint < kVmBlockLimit && size <= kVmBlockLimit - hint;
         hint += kStep) {
        address = ::mmap(reinterpret_cast<void*>(hint), size, PROT_READ | PROT_WRITE,
            kFlags | MAP_FIXED_NOREPLACE, -1, 0);
        if (FitsLow(address, size))
            return address;
        if (address != MAP_FAILED)
            ::munmap(address, size); // an old kernel took the hint as a hint only
    }
    return nullptr;
}

void DropPages(void* address, std::size_t size) { ::madvise(address, size, MADV_DONTNEED); }

} // namespace platform::win::posix_vm
