// The buffer heaps of the cross-thread media calls; see MmapiBufIdMalloc.h.
#include "wbx/src/MMAPIv2/MmapiBufIdMalloc.h"

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"

#include "platform/win/Bytes.h"
#include "platform/win/Errors.h"
#include "platform/win/Memory.h"
#include "platform/win/ModuleState.h"
#include "utils/Exceptions.h"

#include <cstring>

using platform::win::ByteOrder;

namespace {

// Each heap pointer has a lock of its own, so making the shared heap does not hold up callers of
// the in-process one. These locks guard only the pointers; a heap's contents are guarded by its
// own m_lock or named mutex.
struct Heaps {
    std::mutex inProcessLock;
    std::unique_ptr<MmapiBufIdMalloc> inProcess;
    std::mutex sharedLock;
    std::unique_ptr<MivrelVuskSharedMalloc> shared;
};

Heaps& TheHeaps() { return platform::win::Module<Heaps>(); }

// The shared heap holds handles of the device root a test ends with.
void ResetMediaHeapsForTests()
{
    Heaps& heaps = TheHeaps();
    // Both locks are taken in one step that cannot deadlock. References handed out by the Instance
    // methods dangle after the resets, so no media call may still be running.
    std::scoped_lock lock(heaps.inProcessLock, heaps.sharedLock);
    heaps.inProcess.reset();
    heaps.shared.reset();
}

// The shared heap's text names the entry's address too (`vp`; null for an empty entry).
[[noreturn]] void ThrowInvalidBufId(
    const char* where, std::uint32_t id, bool shared = false, const void* vp = nullptr)
{
    MmapiLogRecord record(kMmapiLogError, where, __LINE__, __FILE__);
    record << "Invalid BufId=" << id;
    if (shared)
        record << ", vp=" << vp;
    throw MmapiCppException(record.GetMessage());
}

} // namespace

MIVREL_TEST_RESET(Services, ResetMediaHeapsForTests);

std::uint32_t MmapiBufIdMalloc::AllocateInitBuf(const void* bytes, int count)
{
    // The count is checked before an id is taken, so a negative one throws IOException and leaves
    // the table as it was.
    const int size = MmapiCheckedSize(count, "MmapiBufIdMalloc::AllocateInitBuf");
    std::lock_guard lock(m_lock);
    // The search starts at 1 because 0 is the answer for a full table. The lowest free id wins, so
    // an id may name a different buffer soon after it was read.
    for (std::uint32_t id = 1; id < kMaxBufId; ++id) {
        Entry& entry = m_entries[id];
        if (entry.inUse)
            continue;
        const auto* from = static_cast<const std::uint8_t*>(bytes);
        // The copy comes before the inUse mark: if the allocation throws, the entry is still free.
        entry.bytes.assign(from, from + size);
        entry.inUse = true;
        return id;
    }
    return 0;
}

void MmapiBufIdMalloc::ReadAndFreeBuf(std::uint32_t id, MmapiIByteArray& target)
{
    std::lock_guard lock(m_lock);
    // The range tests come first, so m_entries is not indexed with an id outside the table.
    if (id == 0 || id >= kMaxBufId || !m_entries[id].inUse)
        ThrowInvalidBufId("MmapiBufIdMalloc::ReadAndFreeBuf", id);
    Entry& entry = m_entries[id];
    // Resize may throw, for instance when a fixed-capacity target is too small; the entry is still
    // in use then and can be read again.
    target.Resize(static_cast<std::int64_t>(entry.bytes.size()));
    if (!entry.bytes.empty())
        std::memcpy(target.GetData(), entry.bytes.data(), entry.bytes.size());
    entry.inUse = false;
    // a small buffer's storage waits for the id's next buffer; a large one goes back at once
    if (entry.bytes.capacity() > kKeptBytes)
        std::vector<std::uint8_t>().swap(entry.bytes);
    // Clearing keeps the capacity, so a 300-byte buffer's storage is reused while a 5000-byte one
    // was swapped away above. At most 1023 * 4096 bytes, about 4 MB, stay with idle ids.
    entry.bytes.clear();
}

MmapiBufIdMalloc& MmapiBufIdMalloc::Instance()
{
    Heaps& heaps = TheHeaps();
    std::lock_guard lock(heaps.inProcessLock);
    if (!heaps.inProcess)
        heaps.inProcess = std::make_unique<MmapiBufIdMalloc>();
    return *heaps.inProcess;
}

MmapiSharedMemory::MmapiSharedMemory(const std::u16string& name, std::uint32_t sizeBytes)
    : m_name(name)
    , m_size(sizeBytes)
{
    // INVALID_HANDLE_VALUE asks for memory backed by the page file. When the name already exists,
    // the existing mapping is opened with the size it was made with and sizeBytes has no effect on
    // it.
    HANDLE handle = CreateFileMappingW(
        INVALID_HANDLE_VALUE, nullptr, SEC_COMMIT | PAGE_READWRITE, 0, sizeBytes, name.c_str());
    // Read at once, on success too: ERROR_ALREADY_EXISTS comes together with a valid handle, and a
    // later call could overwrite it.
    const DWORD error = GetLastError();
    if (!handle) {
        MmapiLogRecord record(
            kMmapiLogError, "MmapiSharedMemory::MmapiSharedMemory", __LINE__, __FILE__);
        record << "name"
               << "=" << name << ", CreateFileMapping() failed, "
               << "err"
               << "=" << error;
        throw IOException(record.GetMessage(), static_cast<LONG>(error & 0xFFFF));
    }
    m_handle.Reset(handle);
    m_alreadyExisted = error == ERROR_ALREADY_EXISTS;
    // Only the maker clears the memory; clearing an opened mapping would wipe the buffers other
    // processes keep there.
    if (!m_alreadyExisted) {
        if (void* view = Lock()) {
            std::memset(view, 0, sizeBytes);
            Unlock(view);
        }
    }
}

void* MmapiSharedMemory::Lock()
{
    void* view = MapViewOfFile(m_handle.Get(), FILE_MAP_WRITE, 0, 0, 0);
    if (!view) {
        const DWORD error = GetLastError();
        MmapiLogRecord(kMmapiLogError, "MmapiSharedMemory::Lock", __LINE__, __FILE__)
            << "MapViewOfFile("
            << "m_hFile"
            << "(" << static_cast<const void*>(m_handle.Get()) << ")"
            << ") failed, err=" << error;
    }
    return view;
}

void MmapiSharedMemory::Unlock(void* view)
{
    if (!UnmapViewOfFile(view)) {
        const DWORD error = GetLastError();
        MmapiLogRecord(kMmapiLogError, "MmapiSharedMemory::Unlock", __LINE__, __FILE__)
            << "UnmapViewOfFile("
            << "ptr"
            << "(" << static_cast<const void*>(view) << ")"
            << ") failed, err=" << error;
    }
}

MmapiSharedBufIdMalloc::Locked::Locked(MmapiSharedBufIdMalloc& heap)
    : m_heap(heap)
{
    // An abandoned mutex is still acquired, but its last holder may have stopped halfway through a
    // change. Recover therefore runs before the caller touches the heap.
    bool abandoned = false;
    m_heap.m_mutex.Lock(INFINITE, &abandoned);
    if (abandoned)
        m_heap.Recover();
}

// The mapping holds the heap and then 8 bytes per entry: for 0x100000 and 256 that is 1048576 +
// 2048 = 1050624 bytes.
MmapiSharedBufIdMalloc::MmapiSharedBufIdMalloc(
    const std::u16string& name, std::uint32_t heapSize, std::uint32_t maxBufId)
    : m_memory(name, heapSize + 8 * maxBufId)
    , m_mutex(name + u"_mutex")
    , m_heapSize(heapSize)
    , m_maxBufId(maxBufId)
{
    m_base = static_cast<std::uint8_t*>(m_memory.Lock());
    if (!m_base) {
        MmapiLogRecord record(
            kMmapiLogError, "MmapiSharedBufIdMalloc::MmapiSharedBufIdMalloc", __LINE__, __FILE__);
        record << "the mapping " << name << " cannot be mapped";
        throw MmapiCppException(record.GetMessage());
    }
    // Made or opened, the table is set up by whoever first holds the mutex: a second process
    // may open the mapping before its maker has written it.
    bool abandoned = false;
    // Locked cannot be used here, since it would call Recover while m_allocator is still null. The
    // abandoned flag is kept until the allocator exists.
    m_mutex.Lock(INFINITE, &abandoned);
    // Entry 0 stores maxBufId, so a zero there means that the table has not been set up yet.
    const std::uint32_t stored = Entry(0);
    const bool fresh = stored == 0;
    if (fresh) {
        std::memset(m_base + heapSize, 0, 8 * std::size_t { maxBufId });
        SetEntry(0, maxBufId);
    } else if (stored != maxBufId) {
        // The smaller limit is used: stored 128 against 256 here gives 128, and stored 512 against
        // 256 gives 256.
        MmapiLogRecord(
            kMmapiLogWarn, "MmapiSharedBufIdMalloc::MmapiSharedBufIdMalloc", __LINE__, __FILE__)
            << "m_Context->maxBufId"
            << "=" << stored << ", and "
            << "maxBufId"
            << "=" << maxBufId << " are not equal";
        // a larger table than this process mapped stays out of its reach
        m_maxBufId = std::min(stored, maxBufId);
    }
    m_allocator = std::make_unique<MmapiFreeListMemoryAllocator>(m_base, heapSize, fresh);
    if (abandoned && !fresh)
        Recover();
    m_mutex.Unlock();
}

// Only this process's view is unmapped. No entry is cleared, so unread buffers keep their ids for
// the other processes.
MmapiSharedBufIdMalloc::~MmapiSharedBufIdMalloc()
{
    if (m_base)
        m_memory.Unlock(m_base);
}

// With a heap of 0x100000 bytes, entry 3 lies at 0x100000 + 24 = 0x100018. The id is not checked
// here; callers keep it below m_maxBufId and hold the mutex.
std::uint32_t MmapiSharedBufIdMalloc::Entry(std::uint32_t id) const
{
    return platform::win::Load<std::uint32_t>(m_base + m_heapSize + 8 * id, ByteOrder::Little);
}

// An offset of 0 frees the id but not its block, which has to be given back to the allocator
// separately.
void MmapiSharedBufIdMalloc::SetEntry(std::uint32_t id, std::uint32_t offset)
{
    std::uint8_t* at = m_base + m_heapSize + 8 * id;
    platform::win::Store<std::uint32_t>(offset, at, ByteOrder::Little);
    platform::win::Store<std::uint32_t>(0, at + 4, ByteOrder::Little);
}

std::uint32_t MmapiSharedBufIdMalloc::AllocateInitBuf(const void* bytes, int count, const char* tag)
{
    Locked lock(*this);
    for (std::uint32_t id = 1; id < m_maxBufId; ++id) {
        if (Entry(id) != 0)
            continue;
        void* data = m_allocator->Allocate(count, tag);
        if (!data)
            return 0;
        if (count > 0)
            std::memcpy(data, bytes, static_cast<std::size_t>(count));
        // The entry is written last. A process that dies before this leaves a block in use that no
        // entry names, which Recover frees.
        SetEntry(id, static_cast<std::uint32_t>(static_cast<std::uint8_t*>(data) - m_base));
        return id;
    }
    return 0;
}

void MmapiSharedBufIdMalloc::ReadAndFreeBuf(std::uint32_t id, MmapiIByteArray& target)
{
    Locked lock(*this);
    // An id out of range is treated like a free entry: with a table of 256, ids 0 and 256 both
    // give offset 0 and throw below.
    const std::uint32_t offset = id > 0 && id < m_maxBufId ? Entry(id) : 0;
    if (offset == 0)
        ThrowInvalidBufId("MmapiSharedBufIdMalloc::ReadAndFreeBuf", id, true);
    // the entry is outside input: it must name the data of a block in use inside the heap
    void* data = m_base + std::min(offset, m_heapSize);
    std::uint32_t size = 0;
    // UsedSize throws for an address that is not the data of a block in use, and this becomes the
    // usual invalid-id error. An offset of 0x200000 in a 1 MB heap was cut to the heap's end,
    // 0x100000, so the pointer stays within the mapping.
    try {
        size = m_allocator->UsedSize(data);
    } catch (const MmapiCppException&) {
        ThrowInvalidBufId("MmapiSharedBufIdMalloc::ReadAndFreeBuf", id, true, data);
    }
    // The target is resized before anything is freed, so a Resize that throws leaves the buffer
    // readable under its id.
    target.Resize(size);
    if (size > 0)
        std::memcpy(target.GetData(), data, size);
    m_allocator->Free(data);
    SetEntry(id, 0);
}

// Must run with the mutex held and m_allocator made. It matches the blocks in use against the
// entries in both directions, then drops whatever has no partner.
void MmapiSharedBufIdMalloc::Recover()
{
    MmapiLogRecord(kMmapiLogWarn, "MmapiSharedBufIdMalloc::Recover", __LINE__, __FILE__)
        << "a holder of " << m_mutex.Name() << " ended holding it; checking the heap";
    // One flag stands for 8 bytes of heap, so the data at offset 24 has flag 3.
    std::vector<bool> named(m_heapSize / 8, false);
    if (!m_allocator->Check()) {
        MmapiLogRecord(kMmapiLogError, "MmapiSharedBufIdMalloc::Recover", __LINE__, __FILE__)
            << "the block list is broken; every buffer is dropped";
        m_allocator->Format();
        for (std::uint32_t id = 1; id < m_maxBufId; ++id)
            SetEntry(id, 0);
        return;
    }
    std::vector<std::uint32_t> used;
    // The blocks are gathered first and freed only after the walk, so that Free does not change
    // the list while it is being walked.
    m_allocator->ForEachBlock([&](const MmapiFreeListMemoryAllocator::Block& block) {
        if (block.flags & MmapiFreeListMemoryAllocator::kInUse)
            used.push_back(block.offset + MmapiFreeListMemoryAllocator::kHeaderBytes);
    });
    std::vector<bool> inUse(m_heapSize / 8 + 1, false);
    for (std::uint32_t data : used)
        inUse[data / 8] = true;
    for (std::uint32_t id = 1; id < m_maxBufId; ++id) {
        const std::uint32_t offset = Entry(id);
        if (offset == 0)
            continue;
        // The alignment test matters because offset 20 would otherwise share flag 2 with offset
        // 16. The bound is tested before the flag is looked up.
        if (offset % 8 == 0 && offset < m_heapSize && inUse[offset / 8])
            named[offset / 8] = true;
        else
            SetEntry(id, 0);
    }
    for (std::uint32_t data : used)
        if (!named[data / 8])
            m_allocator->Free(m_base + data);
}

// Every process must use the same kHeapSize: it decides where the table starts, and only maxBufId
// is compared with the stored value.
MivrelVuskSharedMalloc::MivrelVuskSharedMalloc()
    : MmapiSharedBufIdMalloc(u"MivrelVuskSharedMalloc", kHeapSize, kMaxBufId)
{
}

MivrelVuskSharedMalloc& MivrelVuskSharedMalloc::Instance()
{
    Heaps& heaps = TheHeaps();
    std::lock_guard lock(heaps.sharedLock);
    if (!heaps.shared)
        heaps.shared = std::make_unique<MivrelVuskSharedMalloc>();
    return *heaps.shared;
}
