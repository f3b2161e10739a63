// Linux back end of pages and views (Memory.cpp and FileMapping.cpp); every call reports a
// Win32 error code (ERROR_SUCCESS when it worked) and never throws.
#pragma once

#include "platform/win/PosixSection.h"
#include "platform/win/Types.h"

#include <cstddef>
#include <cstdint>

namespace platform::win {

// Pages. Addresses stay below 2 GiB (the handset's addresses travel in 32-bit words).
constexpr unsigned kPageRead = 1;
constexpr unsigned kPageWrite = 2;
constexpr unsigned kPageExecute = 4;
constexpr std::size_t kPageSize = 0x1000;
constexpr std::size_t kAllocationGranularity = 0x10000;

// Inaccessible address space at `at` (exactly there) or anywhere when null, aligned to the
// allocation granularity.
DWORD ReservePages(void* at, std::size_t sizeBytes, void*& base);
DWORD ReleasePages(void* base, std::size_t sizeBytes);
DWORD ProtectPages(void* base, std::size_t sizeBytes, unsigned pageAccess);
// Back to inaccessible; the next commit reads zeros.
DWORD DiscardPages(void* base, std::size_t sizeBytes);
// A view of `section`; `copy` keeps writes private to this process.
DWORD MapSection(const Section& section, std::uint64_t offset, std::size_t sizeBytes, bool writable,
    bool copy, void*& address);
DWORD UnmapSection(void* address, std::size_t sizeBytes);
DWORD SyncSection(void* address, std::size_t sizeBytes);

} // namespace platform::win
