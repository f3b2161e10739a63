// The MIDP pool: a chain of chunks, each an 8-byte header and its data, back to back from the
// first chunk to the end. Freeing only marks a chunk; a later allocation merges the free
// chunks it walks over. One busy flag serialises allocation and free across threads.
#include "qzc/src/qzmm_midpMalloc.h"

#include "platform/win/ModuleState.h"
#include "platform/win/Windows.h"

#include <atomic>
#include <cassert>
#include <cstring>

namespace {

constexpr uint16_t kLiveMagic = 0xCAFE;
constexpr uint16_t kMergedMagic = 0xDEAD; // a header absorbed into the chunk before it
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kSplitSlackBytes = 12; // a rest of 12 or less stays with the chunk
constexpr int32_t kDefaultPoolBytes = 0x400000;

struct ChunkHeader {
    uint16_t magic;
    uint8_t free;
    uint8_t unused;
    uint32_t size; // of the data, a multiple of 4
};
static_assert(sizeof(ChunkHeader) == kHeaderBytes);

// Process-wide; first and end are null while no pool is set up.
struct MidpPool {
    uint8_t* first = nullptr;
    uint8_t* end = nullptr;
    std::atomic_flag busy;
};

MidpPool& Pool() { return platform::win::Module<MidpPool>(); }

class BusyFlag {
public:
    explicit BusyFlag(MidpPool& pool)
        : m_pool(pool)
    {
        while (m_pool.busy.test_and_set(std::memory_order_acquire))
            Sleep(10);
    }
    ~BusyFlag() { m_pool.busy.clear(std::memory_order_release); }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    MidpPool& m_pool;
};

ChunkHeader* HeaderAt(uint8_t* address) { return reinterpret_cast<ChunkHeader*>(address); }

uint8_t* DataOf(ChunkHeader* header) { return reinterpret_cast<uint8_t*>(header) + kHeaderBytes; }

// The header after `header`, or null when its size runs past the pool's end (a corrupt chain).
uint8_t* NextOf(const MidpPool& pool, ChunkHeader* header)
{
    uint8_t* data = DataOf(header);
    if (header->size > static_cast<uintptr_t>(pool.end - data))
        return nullptr;
    return data + header->size;
}

// A header fits before the end only with room for all of it.
bool HeaderBeforeEnd(const MidpPool& pool, const uint8_t* address)
{
    return address < pool.end && static_cast<uintptr_t>(pool.end - address) >= kHeaderBytes;
}

// Absorbs the free chunks right after `header`; false when a corrupt header stops it.
bool MergeFollowing(const MidpPool& pool, ChunkHeader* header)
{
    for (;;) {
        uint8_t* next = NextOf(pool, header);
        if (!next)
            return false;
        if (!HeaderBeforeEnd(pool, next))
            return true;
        ChunkHeader* following = HeaderAt(next);
        if (following->magic != kLiveMagic)
            return false;
        if (!following->free)
            return true;
        header->size += following->size + kHeaderBytes;
        following->magic = kMergedMagic;
    }
}

} // namespace

int midpInitMemory(void* block, int32_t sizeBytes)
{
    // Callers pass the runner's 204800 bytes; 4 MB over a smaller block would write past it.
    assert(sizeBytes >= 0);
    if (sizeBytes < 0)
        sizeBytes = kDefaultPoolBytes;
    MidpPool& pool = Pool();
    pool.first = nullptr;
    pool.end = nullptr;
    if (!block || sizeBytes < static_cast<int32_t>(2 * kHeaderBytes + 3 + 4))
        return -1;
    auto* start = static_cast<uint8_t*>(block);
    uint8_t* end = start + sizeBytes - kHeaderBytes;
    std::memset(end, 0, kHeaderBytes);
    uintptr_t firstAddress = (reinterpret_cast<uintptr_t>(start) + 3) & ~uintptr_t { 3 };
    uint8_t* first = start + (firstAddress - reinterpret_cast<uintptr_t>(start));
    // The one free chunk ends at the end, its size kept a multiple of 4.
    uint32_t size = static_cast<uint32_t>(end - first - kHeaderBytes) & ~uint32_t { 3 };
    ChunkHeader* header = HeaderAt(first);
    header->magic = kLiveMagic;
    header->free = 1;
    header->unused = 0;
    header->size = size;
    pool.first = first;
    pool.end = DataOf(header) + size;
    return 0;
}

void* midpMalloc(uint32_t sizeBytes, const char* /*sourceFile*/, int /*line*/)
{
    MidpPool& pool = Pool();
    if (!pool.first)
        return nullptr;
    // Sizes come from stored suite data: one larger than the pool would wrap when rounded.
    if (sizeBytes > static_cast<uintptr_t>(pool.end - pool.first))
        return nullptr;
    uint32_t size = (sizeBytes + 3) & ~uint32_t { 3 };
    BusyFlag busy(pool);
    uint8_t* address = pool.first;
    while (HeaderBeforeEnd(pool, address)) {
        ChunkHeader* header = HeaderAt(address);
        if (header->magic != kLiveMagic)
            return nullptr;
        if (header->free) {
            if (!MergeFollowing(pool, header))
                return nullptr;
            if (header->size >= size) {
                if (header->size > size + kSplitSlackBytes) {
                    ChunkHeader* rest = HeaderAt(DataOf(header) + size);
                    rest->magic = kLiveMagic;
                    rest->free = 1;
                    rest->unused = 0;
                    rest->size = header->size - size - kHeaderBytes;
                    header->size = size;
                }
                header->free = 0;
                return DataOf(header);
            }
        }
        address = NextOf(pool, header);
        if (!address)
            return nullptr;
    }
    return nullptr;
}

void* midpRealloc(void* pointer, uint32_t sizeBytes, const char* sourceFile, int line)
{
    if (!pointer)
        return nullptr;
    MidpPool& pool = Pool();
    auto* data = static_cast<uint8_t*>(pointer);
    if (!pool.first || data < pool.first + kHeaderBytes || data > pool.end
        || (data - pool.first) % 4 != 0)
        return nullptr;
    ChunkHeader* header = HeaderAt(data - kHeaderBytes);
    if (header->magic != kLiveMagic || header->free)
        return nullptr;
    uint32_t oldSize = header->size;
    if (sizeBytes == oldSize)
        return pointer;
    if (sizeBytes == 0) {
        midpFreeImpl(pointer, sourceFile);
        return nullptr;
    }
    void* moved = midpMalloc(sizeBytes, sourceFile, line);
    if (!moved)
        return nullptr;
    std::memcpy(moved, pointer, sizeBytes < oldSize ? sizeBytes : oldSize);
    midpFreeImpl(pointer, sourceFile);
    return moved;
}

void midpFree(void* pointer, const char* sourceFile, int /*line*/)
{
    midpFreeImpl(pointer, sourceFile);
}

int midpFreeImpl(void* pointer, const char* /*sourceFile*/)
{
    MidpPool& pool = Pool();
    auto* data = static_cast<uint8_t*>(pointer);
    if (!data || !pool.first)
        return -1;
    if (data < pool.first + kHeaderBytes || data > pool.end || (data - pool.first) % 4 != 0)
        return -1;
    BusyFlag busy(pool);
    ChunkHeader* header = HeaderAt(data - kHeaderBytes);
    if (header->magic != kLiveMagic)
        return -1;
    header->free = 1;
    return 0;
}

int midpEndMemory()
{
    MidpPool& pool = Pool();
    int inUse = 0;
    uint8_t* address = pool.first;
    while (address && HeaderBeforeEnd(pool, address)) {
        ChunkHeader* header = HeaderAt(address);
        if (header->magic != kLiveMagic)
            break;
        if (!header->free && midpFreeImpl(DataOf(header), nullptr) == 0)
            ++inUse;
        address = NextOf(pool, header);
    }
    pool.first = nullptr;
    pool.end = nullptr;
    return inUse;
}

int midpEndMemoryChecked() { return midpEndMemory(); }
