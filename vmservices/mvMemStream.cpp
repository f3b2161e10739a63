// The stream table and the shared callback cache (see mvMemStream.h).
//
// The cache holds one block of one stream. Reads of 512 bytes or more skip it; a smaller read
// outside the block refills it from the read offset, or, near the end, with the stream's last
// 1024 bytes, so that the core's many small reads of a JAR's central directory become a few
// block reads of the callback.
#include "vmservices/mvMemStream.h"

#include "platform/vm/VmSections.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kCacheBytes = 1024;
constexpr int32_t kDirectReadBytes = 512;
// Limits empty reads in a row, not in total: any progress resets the count.
constexpr int kMaxEmptyReads = 10240;

// The first `length` bytes of data mirror the owner's bytes from `start` on. ServeFromCache does
// not check the owner; mvMemStream_readThroughCallback settles it beforehand.
struct ReadCache {
    uint8_t data[kCacheBytes];
    mvMemStream* owner;
    int32_t start; // -1: empty
    int32_t length;
};

struct StreamState {
    mvMemStream slots[kMvMemStreamSlots];
    ReadCache cache;
};

// Zeroed memory is a usable start: empty names mark free slots, and a cache of length 0 matches no
// offset.
MIVREL_VM_BSS StreamState g_streams;

bool SameName(const mvMemStream& slot, const char* name)
{
    // Compares no more characters than mvMemStream_mount stores, so an overlong name still finds
    // its slot, and names that differ only past that limit count as the same.
    return slot.name[0] != '\0' && std::strncmp(slot.name, name, kMvMemStreamNameBytes - 1) == 0;
}

mvMemStream* FirstNamed(const char* name)
{
    if (!name || name[0] == '\0')
        return nullptr;
    for (mvMemStream& slot : g_streams.slots) {
        if (SameName(slot, name))
            return &slot;
    }
    return nullptr;
}

mvMemStream* FreeSlot()
{
    for (mvMemStream& slot : g_streams.slots) {
        if (slot.name[0] == '\0')
            return &slot;
    }
    return nullptr;
}

// A handle is the address of its slot; anything else is refused.
bool IsSlot(const mvMemStream* stream)
{
    const mvMemStream* first = g_streams.slots;
    return stream >= first && stream < first + kMvMemStreamSlots;
}

void DropCache()
{
    g_streams.cache.owner = nullptr;
    g_streams.cache.start = -1;
    g_streams.cache.length = 0;
}

void EmptySlot(mvMemStream& slot)
{
    // The cache knows its stream by slot address. Without the drop, a stream mounted here later
    // would be served the old one's bytes.
    if (g_streams.cache.owner == &slot)
        DropCache();
    slot = mvMemStream {};
}

// Fills the cache from `start`; the callback's count, clamped to what was asked.
int32_t Refill(mvMemStream* stream, int32_t start)
{
    ReadCache& cache = g_streams.cache;
    int32_t wanted = std::min(stream->size - start, kCacheBytes);
    int32_t n = stream->callback(cache.data, start, wanted);
    // Keeps the block within data even if the callback reports more than it was asked for.
    n = std::min(n, wanted);
    // An empty or failed read invalidates the block, as the callback may already have overwritten
    // part of it.
    cache.start = n > 0 ? start : -1;
    cache.length = n > 0 ? n : 0;
    return n;
}

// Copies what the cache holds at offset; 0 when offset lies outside the block.
int32_t ServeFromCache(void* buffer, int32_t offset, int32_t length)
{
    const ReadCache& cache = g_streams.cache;
    if (cache.start < 0 || offset < cache.start || offset >= cache.start + cache.length)
        return 0;
    // May be less than asked: a block of 1024 bytes from 1000 ends before 2024, so 100 bytes at
    // 2000 yield 24, and the caller's loop fetches the rest.
    int32_t n = std::min(cache.start + cache.length - offset, length);
    std::memcpy(buffer, cache.data + (offset - cache.start), static_cast<std::size_t>(n));
    return n;
}

// One step of a cached read: bytes served, 0 for an empty read, negative for a failure.
int32_t CachedStep(mvMemStream* stream, uint8_t* buffer, int32_t offset, int32_t length)
{
    // Leaves the cached block untouched, so small reads around a large one can still hit it.
    if (length >= kDirectReadBytes)
        return std::min(stream->callback(buffer, offset, length), length);
    int32_t n = ServeFromCache(buffer, offset, length);
    if (n > 0)
        return n;
    // With size 5000, offset 4500 gives start 3976, the last 1024 bytes; offset 1000 stays 1000.
    // For a stream of 300 bytes the difference is negative and start becomes 0.
    int32_t start = std::max(std::min(offset, stream->size - kCacheBytes), 0);
    n = Refill(stream, start);
    // A short callback may stop before the wanted offset: 500 bytes from 3976 end at 4476 and miss
    // 4500. The second refill then starts at the offset itself.
    if (n >= 0 && n <= offset - start)
        n = Refill(stream, offset);
    if (n <= 0)
        return n;
    return ServeFromCache(buffer, offset, length);
}

} // namespace

int32_t mvMemStream_mount(const char* name, const void* data, mvReadCallback callback, int32_t size)
{
    if (!name || name[0] == '\0')
        return -2;
    if (FirstNamed(name))
        return -3;
    mvMemStream* slot = FreeSlot();
    if (!slot)
        return -4;
    // Also supplies the terminator: strncpy writes none when the name reaches its limit.
    EmptySlot(*slot);
    std::strncpy(slot->name, name, kMvMemStreamNameBytes - 1);
    // Only the pointer is kept, so the memory must outlive the mount and every handle opened on
    // it. When data is given, the callback is ignored.
    slot->data = static_cast<const uint8_t*>(data);
    slot->callback = data ? nullptr : callback;
    slot->size = size > 0 ? size : 0;
    if (!data && !callback)
        return -1;
    // Numbers start at 1, as mvMemStream_unmount expects; slot 0 is number 1.
    return static_cast<int32_t>(slot - g_streams.slots) + 1;
}

void mvMemStream_unmount(const char* name, int32_t number)
{
    // The number counts only when the name is null.
    if (!name) {
        if (number >= 1 && number <= kMvMemStreamSlots)
            EmptySlot(g_streams.slots[number - 1]);
        return;
    }
    if (name[0] == '\0')
        return;
    // Goes through all slots, because copies made by mvMemStream_open carry the same name. Handles
    // to them read as closed afterwards.
    for (mvMemStream& slot : g_streams.slots) {
        if (SameName(slot, name))
            EmptySlot(slot);
    }
}

mvMemStream* mvMemStream_open(const char* name, const char*)
{
    mvMemStream* stream = FirstNamed(name);
    if (!stream)
        return nullptr;
    if (!stream->isOpen) {
        stream->isOpen = 1;
        stream->position = 0;
        return stream;
    }
    // Further opens get their own slot, so each handle has its own position over the same data or
    // callback. Each one uses up a place in the table, and a full table fails the open.
    mvMemStream* copy = FreeSlot();
    if (!copy)
        return nullptr;
    *copy = *stream;
    copy->position = 0;
    return copy;
}

int32_t mvMemStream_close(mvMemStream* stream)
{
    if (!IsSlot(stream))
        return -1;
    // An emptied slot has no name, so closing a copy twice ends here with -1.
    mvMemStream* first = FirstNamed(stream->name);
    if (!first)
        return -1;
    if (g_streams.cache.owner == stream)
        DropCache();
    // The lowest slot of the name keeps the mount and can be opened again; a later one is freed.
    if (stream == first) {
        stream->isOpen = 0;
        stream->position = 0;
    } else {
        EmptySlot(*stream);
    }
    return 0;
}

int32_t mvMemStream_read(
    void* buffer, int32_t elementSize, int32_t elementCount, mvMemStream* stream)
{
    // In 64 bits: the 32-bit product of two caller values can wrap to a small positive count.
    int64_t wanted = static_cast<int64_t>(elementSize) * elementCount;
    if (!IsSlot(stream) || !buffer || wanted <= 0 || !stream->isOpen)
        return -1;
    int32_t left = stream->size - stream->position;
    // The end of the stream is reported as -1, not as 0.
    if (left <= 0 || (!stream->data && !stream->callback))
        return -1;
    // A count of bytes, not elements: 4 x 100 with 150 left reads 150, which may cut an element.
    int32_t length = static_cast<int32_t>(std::min<int64_t>(wanted, left));
    int32_t n;
    if (stream->data) {
        std::memcpy(buffer, stream->data + stream->position, static_cast<std::size_t>(length));
        n = length;
    } else {
        n = mvMemStream_readThroughCallback(stream, buffer, stream->position, length);
        if (n < 0)
            return -1;
    }
    // Moves by what was delivered, so after a short read the next one continues at the right byte.
    stream->position += n;
    return n;
}

int32_t mvMemStream_readThroughCallback(
    mvMemStream* stream, void* buffer, int32_t offset, int32_t length)
{
    if (!IsSlot(stream) || !stream->callback || !buffer || offset < 0 || length < 0)
        return -1;
    ReadCache& cache = g_streams.cache;
    // One cache serves all streams, so changing streams discards the block; alternating small
    // reads on two streams refill it each time.
    if (cache.owner != stream) {
        cache.owner = stream;
        cache.start = -1;
        cache.length = 0;
    }
    // Summed in 64 bits to avoid overflow. An offset at or past the end leaves a length of 0 or
    // less, refused below.
    if (static_cast<int64_t>(offset) + length > stream->size)
        length = stream->size - offset;
    if (length <= 0)
        return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t total = 0;
    int emptyReads = 0;
    while (length > 0 && emptyReads < kMaxEmptyReads) {
        int32_t n = CachedStep(stream, out, offset, length);
        // Bytes already copied still count, so a failure midway returns the partial total, and one
        // at the first step returns 0.
        if (n < 0)
            break;
        if (n == 0) {
            ++emptyReads;
            continue;
        }
        emptyReads = 0;
        out += n;
        offset += n;
        length -= n;
        total += n;
    }
    return total;
}

int32_t mvMemStream_seek(mvMemStream* stream, int32_t offset, int32_t whence)
{
    if (!IsSlot(stream) || !stream->isOpen)
        return -1;
    int64_t base;
    switch (whence) {
    case 0:
        base = 0;
        break;
    case 1:
        base = stream->position;
        break;
    case 2:
        base = stream->size;
        break;
    default:
        return -1;
    }
    int64_t position = base + offset;
    // A position equal to the size is allowed; reading there returns -1.
    if (position < 0 || position > stream->size)
        return -1;
    stream->position = static_cast<int32_t>(position);
    return 0;
}

int32_t mvMemStream_tell(mvMemStream* stream) { return IsSlot(stream) ? stream->position : -1; }

int32_t mvMemStream_stat(const char* name, mvMemStreamStat* status)
{
    mvMemStream* stream = FirstNamed(name);
    if (!stream)
        return -1;
    if (status) {
        status->mode = kMvMemStreamMode;
        status->size = stream->size;
    }
    return 0;
}

int32_t mvMemStream_find(const char* name, int32_t after)
{
    if (!name || name[0] == '\0')
        return -1;
    // Start with -1 and pass each result back to walk all slots of a name. The index starts at 0,
    // one below the number mvMemStream_mount returns.
    for (int32_t i = std::max(after + 1, 0); i < kMvMemStreamSlots; ++i) {
        if (SameName(g_streams.slots[i], name))
            return i;
    }
    return -1;
}
