// File mappings: a mapping handle names a Section (PosixFile.h); every view keeps its section
// alive, so that named memory lasts while this process holds a handle or a view of it. The views
// of the process are kept in one table, keyed by base address, under one lock.
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/Memory.h"
#include "platform/win/ModuleState.h"
#include "platform/win/PosixFile.h"
#include "platform/win/PosixPages.h"

#include <iterator>
#include <map>
#include <mutex>

namespace platform::win {

namespace {

// What a mapping handle refers to: a shared section and whether writing views may be made from it.
// Closing the handle drops only this reference; views hold their own.
class MappingObject final : public KernelObject {
public:
    MappingObject(std::shared_ptr<Section> section, bool writable)
        : KernelObject(ObjectKind::FileMapping)
        , m_section(std::move(section))
        , m_writable(writable)
    {
    }

    const std::shared_ptr<Section>& GetSection() const { return m_section; }
    bool Writable() const { return m_writable; }

private:
    std::shared_ptr<Section> m_section;
    bool m_writable;
};

// One mapped range. The size is kept because unmapping needs it and the caller passes only an
// address.
struct View {
    std::shared_ptr<Section> section;
    std::size_t sizeBytes = 0;
};

// The lock covers mapping and unmapping as well as the map itself, so a recorded base is a range
// that is really mapped.
struct ViewTable {
    std::mutex lock;
    std::map<std::uintptr_t, View> byBase;
};

ViewTable& Views() { return platform::win::Module<ViewTable>(); }

// The view holding `address`, under the table's lock.
std::map<std::uintptr_t, View>::iterator FindView(ViewTable& views, const void* address)
{
    auto at = reinterpret_cast<std::uintptr_t>(address);
    // Finds the first view starting above the address, then steps back one. With a view at 0x10000
    // of 0x3000 bytes, 0x12FFF is found, while 0x13000 is just past the end and gives end().
    auto it = views.byBase.upper_bound(at);
    if (it == views.byBase.begin())
        return views.byBase.end();
    --it;
    return at < it->first + it->second.sizeBytes ? it : views.byBase.end();
}

// Page protection of a mapping: whether views may write, and whether it is valid at all.
bool ProtectionOf(DWORD flProtect, bool& writable)
{
    // Only the low byte holds the protection; flags above it are ignored.
    switch (flProtect & 0xFF) {
    case PAGE_READONLY:
    case PAGE_EXECUTE_READ:
    // Copy-on-write counts as not writable: such views change private pages, never the section.
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_WRITECOPY:
        writable = false;
        return true;
    case PAGE_READWRITE:
    case PAGE_EXECUTE_READWRITE:
        writable = true;
        return true;
    default:
        return false;
    }
}

HANDLE FailMapping(DWORD error)
{
    SetLastError(error);
    return nullptr;
}

// Makes a section over an open file. `sizeBytes` goes in as the requested size, 0 meaning the
// whole file, and comes out as the size used. For a 100-byte file, 0 becomes 100; 4096 grows the
// file if the mapping is writable and is otherwise refused.
DWORD FileSection(
    HANDLE hFile, bool writable, std::uint64_t& sizeBytes, std::shared_ptr<Section>& section)
{
    std::shared_ptr<PosixFile> file = LookupFileHandle(hFile);
    if (!file)
        return ERROR_INVALID_HANDLE;
    // Reading is needed for every mapping, writing in addition for a writable one.
    if (!(file->Access() & kRightRead) || (writable && !(file->Access() & kRightWrite)))
        return ERROR_ACCESS_DENIED;
    FileInfo info;
    if (DWORD error = file->Info(info); error)
        return error;
    if (sizeBytes == 0)
        sizeBytes = info.sizeBytes;
    // Still 0 after taking the file's own size, so the file is empty.
    if (sizeBytes == 0)
        return ERROR_FILE_INVALID; // nothing to map
    if (sizeBytes > info.sizeBytes) {
        if (!writable)
            return ERROR_INVALID_PARAMETER;
        if (DWORD error = file->GrowTo(sizeBytes); error)
            return error;
    }
    return Section::ForFile(file->Fd(), sizeBytes, section);
}

} // namespace

// Unmaps every recorded view. The table is emptied under the lock, and the sections are let go
// when `dropped` ends, after the lock is released.
void ResetFileMappingsForTests()
{
    ViewTable& views = Views();
    std::map<std::uintptr_t, View> dropped;
    {
        std::lock_guard lock(views.lock);
        dropped.swap(views.byBase);
    }
    for (auto& [base, view] : dropped)
        UnmapSection(reinterpret_cast<void*>(base), view.sizeBytes);
}

} // namespace platform::win

using namespace platform::win;

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
    DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName)
{
    try {
        bool writable = false;
        if (!ProtectionOf(flProtect, writable))
            return FailMapping(ERROR_INVALID_PARAMETER);
        // Two 32-bit halves make one size: high 1 and low 0x1000 give 0x100001000. The cast comes
        // first, since shifting a 32-bit value by 32 is undefined.
        std::uint64_t size = (std::uint64_t(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
        bool named = lpName && *lpName;
        bool existed = false;
        std::shared_ptr<Section> section;
        DWORD error = ERROR_SUCCESS;
        // INVALID_HANDLE_VALUE asks for memory without a file, which has no size to fall back on,
        // so 0 is refused below. A name is supported only for such memory.
        if (hFile != INVALID_HANDLE_VALUE) {
            error = named ? ERROR_NOT_SUPPORTED : FileSection(hFile, writable, size, section);
        } else if (size == 0) {
            error = ERROR_INVALID_PARAMETER;
        } else if (named) {
            error = Section::CreateNamed(lpName, size, section, existed);
        } else {
            error = Section::CreateAnonymous(size, section);
        }
        if (error)
            return FailMapping(error);
        HANDLE handle = InsertHandle(std::make_shared<MappingObject>(std::move(section), writable));
        if (!handle)
            return nullptr;
        // The last error is set on success too: it is how the caller learns whether it created the
        // named section or joined an existing one.
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return handle;
    } catch (const std::exception&) {
        // No exception may leave the call; whatever was thrown is reported as lack of memory.
        return FailMapping(ERROR_NOT_ENOUGH_MEMORY);
    }
}

HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL, LPCWSTR lpName)
{
    try {
        if (!lpName || !*lpName)
            return FailMapping(ERROR_INVALID_PARAMETER);
        std::shared_ptr<Section> section;
        if (DWORD error = Section::OpenNamed(lpName, section); error)
            return FailMapping(error);
        // The write bit asked for here limits later views: without it, MapViewOfFile refuses
        // FILE_MAP_WRITE on this handle.
        bool writable = dwDesiredAccess & FILE_MAP_WRITE;
        HANDLE handle = InsertHandle(std::make_shared<MappingObject>(std::move(section), writable));
        if (handle)
            SetLastError(ERROR_SUCCESS);
        return handle;
    } catch (const std::exception&) {
        return FailMapping(ERROR_NOT_ENOUGH_MEMORY);
    }
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
    DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap)
{
    auto mapping = LookupHandleAs<MappingObject>(hFileMappingObject, ObjectKind::FileMapping);
    if (!mapping)
        return nullptr;
    std::uint64_t offset = (std::uint64_t(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    if (offset % kAllocationGranularity)
        return FailMapping(ERROR_MAPPED_ALIGNMENT);
    // FILE_MAP_ALL_ACCESS carries the FILE_MAP_COPY bit; a copy view is asked for by that bit alone
    DWORD kind = dwDesiredAccess & (FILE_MAP_COPY | FILE_MAP_WRITE | FILE_MAP_READ);
    // Needs no writable mapping, because what is written to a copy view does not reach the
    // section.
    bool copy = kind == FILE_MAP_COPY;
    bool write = kind & FILE_MAP_WRITE;
    if (kind == 0)
        return FailMapping(ERROR_INVALID_PARAMETER);
    if (write && !mapping->Writable())
        return FailMapping(ERROR_ACCESS_DENIED);
    const std::shared_ptr<Section>& section = mapping->GetSection();
    std::uint64_t total = section->SizeBytes();
    // A size of 0 means the rest of the section: 0x30000 bytes from offset 0x10000 give 0x20000.
    // The min keeps the unsigned subtraction from wrapping when the offset lies past the end.
    std::uint64_t size
        = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : total - std::min(offset, total);
    // Written as a subtraction because offset + size could overflow; the first test makes sure
    // that total - offset cannot wrap.
    if (offset >= total || size > total - offset)
        return FailMapping(ERROR_ACCESS_DENIED);

    try {
        ViewTable& views = Views();
        // Held from mapping to recording, so no other thread can unmap or flush the new view
        // before the table knows it.
        std::lock_guard lock(views.lock);
        void* address = nullptr;
        // A copy view is mapped writable and private; the last flag keeps its changes from the
        // section.
        if (DWORD error = MapSection(*section, offset, size, write || copy, copy, address); error)
            return FailMapping(error);
        // The view takes its own reference to the section, so it outlives the mapping handle.
        views.byBase[reinterpret_cast<std::uintptr_t>(address)] = View { section, size };
        return address;
    } catch (const std::exception&) {
        return FailMapping(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress)
{
    ViewTable& views = Views();
    View view;
    {
        std::lock_guard lock(views.lock);
        // Only the exact base address will do here, unlike FlushViewOfFile, which accepts any
        // address within a view.
        auto it = views.byBase.find(reinterpret_cast<std::uintptr_t>(lpBaseAddress));
        if (it == views.byBase.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // Moved out before the erase: the size is needed for the unmapping and the section has to
        // live until the lock is released.
        view = std::move(it->second);
        views.byBase.erase(it);
        // Done under the lock, so a new view cannot be given this address while the old entry is
        // being removed.
        UnmapSection(const_cast<void*>(lpBaseAddress), view.sizeBytes);
    }
    // the section may be the name's last hold: it lets go outside the table's lock
    view.section.reset();
    return TRUE;
}

BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush)
{
    ViewTable& views = Views();
    // Held through the sync, so that UnmapViewOfFile cannot take the pages away meanwhile.
    std::lock_guard lock(views.lock);
    auto it = FindView(views, lpBaseAddress);
    if (it == views.byBase.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    auto at = reinterpret_cast<std::uintptr_t>(lpBaseAddress);
    std::size_t left = it->first + it->second.sizeBytes - at;
    // Stays within the view: from 0x11000 in a view at 0x10000 of 0x3000 bytes, 0x2000 are left,
    // so a request for 0x5000 is cut to 0x2000 and 0 means all of them.
    std::size_t size = dwNumberOfBytesToFlush ? std::min(dwNumberOfBytesToFlush, left) : left;
    if (DWORD error = SyncSection(const_cast<void*>(lpBaseAddress), size); error) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
