// Reserved and committed pages, and the memory figures. Each reservation remembers, page by
// page, whether it is committed and with which protection, so that commit, decommit and
// protect can be checked against it as the handset does. One table per process, one lock.
#include "platform/win/Memory.h"

#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixDeviceSettings.h"
#include "platform/win/PosixPages.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace platform::win {

namespace {

// What a 32-bit process of the handset may address: 2 GiB less the 64 KiB guard at each end.
constexpr std::uint64_t kVirtualSpace = 0x7FFE0000;
constexpr std::size_t kMaxRequest = 0x80000000u;

// One range from ReservePages, keyed in the table by its base address. sizeBytes is a whole number
// of pages, and protection has one entry for each of them.
struct Reservation {
    std::size_t sizeBytes = 0;
    std::vector<std::uint8_t> protection; // per page: 0 reserved only, else its PAGE_* value
};

// The map is ordered by base address, which FindReservation relies on. The lock is held across
// both the page call and the table update, so that the two stay in step.
struct VirtualMemory {
    std::mutex lock;
    std::map<std::uintptr_t, Reservation> reservations;
};

VirtualMemory& Memory() { return platform::win::Module<VirtualMemory>(); }

// Translates a PAGE_* value to the access bits of the page layer, and returns false for values it
// does not know. The guard and no-cache modifiers are masked off first and have no effect on
// access. Exactly one base value must remain: PAGE_READONLY | PAGE_READWRITE is 0x06, matches no
// case and is refused. Write-copy pages get the same access as plain writable ones.
bool PageAccessOf(DWORD flProtect, unsigned& access)
{
    switch (flProtect & ~(PAGE_GUARD | PAGE_NOCACHE)) {
    case PAGE_NOACCESS:
        access = 0;
        return true;
    case PAGE_READONLY:
        access = kPageRead;
        return true;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
        access = kPageRead | kPageWrite;
        return true;
    case PAGE_EXECUTE:
        access = kPageExecute;
        return true;
    case PAGE_EXECUTE_READ:
        access = kPageRead | kPageExecute;
        return true;
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY:
        access = kPageRead | kPageWrite | kPageExecute;
        return true;
    default:
        return false;
    }
}

// The mask works only for a page size that is a power of two. With 4 KiB pages, 0x12345 goes down
// to 0x12000 and up to 0x13000, while 0x12000 stays put in both directions.
std::uintptr_t PageDown(std::uintptr_t address) { return address & ~(kPageSize - 1); }
std::uintptr_t PageUp(std::uintptr_t address) { return PageDown(address + kPageSize - 1); }

// The reservation that holds all of [start, end), under the lock.
std::map<std::uintptr_t, Reservation>::iterator FindReservation(
    VirtualMemory& memory, std::uintptr_t start, std::uintptr_t end)
{
    // upper_bound finds the first base above start, so the entry before it has the highest base
    // not above start and is the only one that can hold it. If there is no entry before it,
    // nothing does. The end is then checked against that single reservation, so a range running
    // across two neighbouring ones is refused.
    auto it = memory.reservations.upper_bound(start);
    if (it == memory.reservations.begin())
        return memory.reservations.end();
    --it;
    return end <= it->first + it->second.sizeBytes ? it : memory.reservations.end();
}

// Records a protection for the pages of [start, end), which must be page-aligned and lie within
// the reservation at base. With 4 KiB pages, base 0x10000, start 0x12000 and end 0x14000 fill
// entries 2 and 3.
void MarkPages(Reservation& reservation, std::uintptr_t base, std::uintptr_t start,
    std::uintptr_t end, std::uint8_t protection)
{
    std::fill(
        reservation.protection.begin() + static_cast<std::ptrdiff_t>((start - base) / kPageSize),
        reservation.protection.begin() + static_cast<std::ptrdiff_t>((end - base) / kPageSize),
        protection);
}

void* Fail(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

BOOL FailBool(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Clamps instead of wrapping: 6 GiB is reported as 0xFFFFFFFF, where a plain cast would give 2
// GiB.
DWORD Saturated(std::uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(value); }

} // namespace

void ResetVirtualMemoryForTests()
{
    VirtualMemory& memory = Memory();
    std::lock_guard lock(memory.lock);
    for (auto& [base, reservation] : memory.reservations)
        ReleasePages(reinterpret_cast<void*>(base), reservation.sizeBytes);
    memory.reservations.clear();
}

} // namespace platform::win

using namespace platform::win;

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect)
{
    unsigned access = 0;
    // At least one of commit and reserve must be asked for, and flags outside the three listed are
    // refused. MEM_TOP_DOWN is accepted, but nothing below acts on it.
    if (dwSize == 0 || !PageAccessOf(flProtect, access)
        || !(flAllocationType & (MEM_COMMIT | MEM_RESERVE))
        || (flAllocationType & ~(MEM_COMMIT | MEM_RESERVE | MEM_TOP_DOWN)))
        return Fail(ERROR_INVALID_PARAMETER);
    if (dwSize > kMaxRequest)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // The base PAGE_* values fit in the low byte and none is 0, so a committed page, even a
    // PAGE_NOACCESS one, can be told from a reserved one. The modifiers above that byte are not
    // recorded.
    auto protection = static_cast<std::uint8_t>(flProtect & 0xFF);
    bool commit = flAllocationType & MEM_COMMIT;
    auto address = reinterpret_cast<std::uintptr_t>(lpAddress);

    try {
        VirtualMemory& memory = Memory();
        std::lock_guard lock(memory.lock);
        // A commit without an address has no reservation to refer to, so it makes one, just as if
        // MEM_RESERVE had been given too.
        if ((flAllocationType & MEM_RESERVE) || !lpAddress) {
            std::uintptr_t at = address & ~(kAllocationGranularity - 1);
            // The length runs from the rounded-down start to the page end after the request. With
            // 64 KiB granularity and 4 KiB pages, address 0x12345 and size 0x1000 give a start of
            // 0x10000, an end of 0x14000 and a length of 0x4000.
            std::size_t length = PageUp(address + dwSize) - at;
            if (!lpAddress)
                length = PageUp(dwSize);
            void* base = nullptr;
            if (DWORD error
                = ReservePages(lpAddress ? reinterpret_cast<void*>(at) : nullptr, length, base);
                error)
                return Fail(error);
            Reservation reservation { length, std::vector<std::uint8_t>(length / kPageSize, 0) };
            if (commit) {
                // If the commit fails, the new range is given back before it enters the table, so
                // the caller is not left with a half-made reservation.
                if (DWORD error = ProtectPages(base, length, access); error) {
                    ReleasePages(base, length);
                    return Fail(error);
                }
                std::fill(reservation.protection.begin(), reservation.protection.end(), protection);
            }
            memory.reservations[reinterpret_cast<std::uintptr_t>(base)] = std::move(reservation);
            return base;
        }
        // commit within a reservation
        std::uintptr_t start = PageDown(address);
        std::uintptr_t end = PageUp(address + dwSize);
        // The whole range must lie in one existing reservation; a commit alone never extends one.
        auto it = FindReservation(memory, start, end);
        if (it == memory.reservations.end())
            return Fail(ERROR_INVALID_ADDRESS);
        if (DWORD error = ProtectPages(reinterpret_cast<void*>(start), end - start, access); error)
            return Fail(error);
        // Marked only once the pages have really changed, so after a failure the table still shows
        // the earlier state. Pages that were already committed take the new protection as well.
        MarkPages(it->second, it->first, start, end, protection);
        return reinterpret_cast<void*>(start);
    } catch (const std::exception&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType)
{
    VirtualMemory& memory = Memory();
    std::lock_guard lock(memory.lock);
    auto address = reinterpret_cast<std::uintptr_t>(lpAddress);
    if (dwFreeType == MEM_RELEASE) {
        // A release covers a whole reservation, so a size is refused, and the exact search below
        // accepts only its base, not an address inside it.
        if (dwSize != 0)
            return FailBool(ERROR_INVALID_PARAMETER);
        auto it = memory.reservations.find(address);
        if (it == memory.reservations.end())
            return FailBool(ERROR_INVALID_ADDRESS);
        if (DWORD error = ReleasePages(lpAddress, it->second.sizeBytes); error)
            return FailBool(error);
        // The entry goes only after the pages have been released; if that fails, the reservation
        // stays known and can still be used.
        memory.reservations.erase(it);
        return TRUE;
    }
    if (dwFreeType != MEM_DECOMMIT)
        return FailBool(ERROR_INVALID_PARAMETER);
    std::uintptr_t start = PageDown(address);
    std::uintptr_t end = PageUp(address + dwSize);
    // Size 0 means the whole reservation, and then the address must be its base. The end worked
    // out above is replaced, since it covers one page at most.
    if (dwSize == 0) {
        auto it = memory.reservations.find(address);
        if (it == memory.reservations.end())
            return FailBool(ERROR_INVALID_PARAMETER);
        end = address + it->second.sizeBytes;
    }
    auto it = FindReservation(memory, start, end);
    if (it == memory.reservations.end() || start == end)
        return FailBool(ERROR_INVALID_ADDRESS);
    if (DWORD error = DiscardPages(reinterpret_cast<void*>(start), end - start); error)
        return FailBool(error);
    // Entry 0 makes the pages reserved only again, so VirtualProtect refuses them until
    // VirtualAlloc commits them anew.
    MarkPages(it->second, it->first, start, end, 0);
    return TRUE;
}

BOOL VirtualProtect(LPVOID lpAddress, SIZE_T dwSize, DWORD flNewProtect, PDWORD lpflOldProtect)
{
    unsigned access = 0;
    if (!lpflOldProtect || dwSize == 0 || !PageAccessOf(flNewProtect, access))
        return FailBool(ERROR_INVALID_PARAMETER);
    VirtualMemory& memory = Memory();
    std::lock_guard lock(memory.lock);
    auto address = reinterpret_cast<std::uintptr_t>(lpAddress);
    std::uintptr_t start = PageDown(address);
    std::uintptr_t end = PageUp(address + dwSize);
    auto it = FindReservation(memory, start, end);
    if (it == memory.reservations.end())
        return FailBool(ERROR_INVALID_ADDRESS);
    Reservation& reservation = it->second;
    auto first = reservation.protection.begin()
        + static_cast<std::ptrdiff_t>((start - it->first) / kPageSize);
    auto last = first + static_cast<std::ptrdiff_t>((end - start) / kPageSize);
    // Checked before anything changes, so one uncommitted page makes the call fail with the whole
    // range untouched.
    if (std::find(first, last, 0) != last)
        return FailBool(ERROR_INVALID_ADDRESS); // a page that is not committed
    if (DWORD error = ProtectPages(reinterpret_cast<void*>(start), end - start, access); error)
        return FailBool(error);
    *lpflOldProtect = *first;
    // This must follow the read of the old value, because it overwrites the entry that value comes
    // from.
    std::fill(first, last, static_cast<std::uint8_t>(flNewProtect & 0xFF));
    return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer)
{
    if (!lpBuffer)
        return;
    PhysicalMemory physical;
    ReadPhysicalMemory(physical);
    try {
        // Each setting replaces its own figure and leaves the other as measured, so a device root
        // may give just one of them.
        if (auto total = ReadDeviceSetting("memory.conf", "total_phys_bytes"))
            physical.total = *total;
        if (auto available = ReadDeviceSetting("memory.conf", "avail_phys_bytes"))
            physical.available = *available;
    } catch (const std::exception&) {
        // the figures of the machine stand
    }
    // Counts whole reservations, committed or not, since address space is used up as soon as it is
    // reserved.
    std::uint64_t reserved = 0;
    {
        VirtualMemory& memory = Memory();
        std::lock_guard lock(memory.lock);
        for (const auto& [base, reservation] : memory.reservations)
            reserved += reservation.sizeBytes;
    }
    // With separate overrides, available can exceed total; the min then makes used 0 instead of
    // letting the subtraction wrap.
    std::uint64_t used = physical.total - std::min(physical.available, physical.total);
    lpBuffer->dwLength = sizeof(MEMORYSTATUS);
    // A total of 0 would divide by zero, so the load is then 0. Otherwise it is a whole
    // percentage: total 1000 and available 250 give 750 * 100 / 1000 = 75.
    lpBuffer->dwMemoryLoad = physical.total ? DWORD(used * 100 / physical.total) : 0;
    lpBuffer->dwTotalPhys = Saturated(physical.total);
    lpBuffer->dwAvailPhys = Saturated(physical.available);
    lpBuffer->dwTotalPageFile = Saturated(physical.total + physical.swapTotal);
    lpBuffer->dwAvailPageFile = Saturated(physical.available + physical.swapFree);
    lpBuffer->dwTotalVirtual = DWORD(kVirtualSpace);
    lpBuffer->dwAvailVirtual = DWORD(kVirtualSpace - std::min(reserved, kVirtualSpace));
}
