// The buffer heaps of the cross-thread media calls: each keeps copies of argument and result
// bytes under small ids until their one reader takes them back.
//   MmapiBufIdMalloc        in this process, ids 1-1023, under one lock;
//   MivrelVuskSharedMalloc  a 1 MB heap in the named mapping "MivrelVuskSharedMalloc", ids
//                           1-255, under the named mutex "MivrelVuskSharedMalloc_mutex", usable
//                           by every process that opens the mapping.
// Both are process-wide singletons, made on first use (a failed making is tried again at the
// next use). Any thread.
//
// Layout of the shared mapping (little-endian 32-bit words; offsets from the mapping's start,
// since each process maps it at an address of its own):
//   0                    the heap: MmapiFreeListMemoryAllocator's blocks
//   heapSize             entry 0: maxBufId, 0
//   heapSize + 8 * i     entry i: offset of buffer i's data (0: free), 0
// A process that dies holding the mutex leaves the heap to the next holder, which checks it:
// entries that name no block in use are cleared, blocks in use that no entry names are freed,
// and a block list that no longer holds together is formatted afresh.
#pragma once

#include "wbx/src/MMAPIv2/MmapiUtils/MmapiByteArray.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiFreeListMemoryAllocator.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiSync.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MmapiBufIdMalloc {
public:
    static constexpr std::uint32_t kMaxBufId = 1024;
    // Storage an id keeps for its next buffer once it is read.
    static constexpr std::size_t kKeptBytes = 4096;

    // A new id holding a copy of the bytes, or 0 when every id is in use.
    std::uint32_t AllocateInitBuf(const void* bytes, int count);
    // Copies buffer `id` into `target` (resized to it) and frees the id. An id that holds no
    // buffer throws MmapiCppException "Invalid BufId=" and changes nothing.
    void ReadAndFreeBuf(std::uint32_t id, MmapiIByteArray& target);

    static MmapiBufIdMalloc& Instance();

private:
    struct Entry {
        bool inUse = false;
        std::vector<std::uint8_t> bytes;
    };
    std::mutex m_lock;
    Entry m_entries[kMaxBufId];
};

// A named mapping of the page file, made or opened, and its views.
class MmapiSharedMemory {
public:
    // Throws IOException when the mapping cannot be made. A mapping made now starts zeroed.
    MmapiSharedMemory(const std::u16string& name, std::uint32_t sizeBytes);

    // The whole mapping's view, or null (logged).
    void* Lock();
    void Unlock(void* view);

    bool AlreadyExisted() const { return m_alreadyExisted; }
    std::uint32_t SizeBytes() const { return m_size; }

private:
    MmapiWinHandle m_handle;
    std::u16string m_name;
    bool m_alreadyExisted = false;
    std::uint32_t m_size;
};

class MmapiSharedBufIdMalloc {
public:
    // Throws IOException or MmapiCppException when the mapping, its view or the mutex cannot be
    // had.
    MmapiSharedBufIdMalloc(
        const std::u16string& name, std::uint32_t heapSize, std::uint32_t maxBufId);
    virtual ~MmapiSharedBufIdMalloc();
    MmapiSharedBufIdMalloc(const MmapiSharedBufIdMalloc&) = delete;
    MmapiSharedBufIdMalloc& operator=(const MmapiSharedBufIdMalloc&) = delete;

    // A new id holding a copy of the bytes, or 0 when every id is in use or no block is free.
    std::uint32_t AllocateInitBuf(const void* bytes, int count, const char* tag = nullptr);
    // As MmapiBufIdMalloc's; an entry that names no block in use throws the same way.
    void ReadAndFreeBuf(std::uint32_t id, MmapiIByteArray& target);

    std::uint32_t MaxBufId() const { return m_maxBufId; }
    // For tests: the allocator, to be used only under Locked().
    MmapiFreeListMemoryAllocator& Allocator() { return *m_allocator; }
    // Holds the named mutex for its scope, checking the heap after a dead holder.
    class Locked {
    public:
        explicit Locked(MmapiSharedBufIdMalloc& heap);
        ~Locked() { m_heap.m_mutex.Unlock(); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        MmapiSharedBufIdMalloc& m_heap;
    };

private:
    std::uint32_t Entry(std::uint32_t id) const;
    void SetEntry(std::uint32_t id, std::uint32_t offset);
    void Recover();

    MmapiSharedMemory m_memory;
    MmapiCMutex m_mutex;
    std::uint8_t* m_base = nullptr;
    std::uint32_t m_heapSize;
    std::uint32_t m_maxBufId;
    std::unique_ptr<MmapiFreeListMemoryAllocator> m_allocator;
};

class MivrelVuskSharedMalloc final : public MmapiSharedBufIdMalloc {
public:
    static constexpr std::uint32_t kHeapSize = 0x100000;
    static constexpr std::uint32_t kMaxBufId = 256;

    MivrelVuskSharedMalloc();
    static MivrelVuskSharedMalloc& Instance();
};
