// The block heap refuses to free what is no block of its own: a pointer into a freed block whose
// old bytes look like an in-use header leaves the heap as it was.
#include "vmservices/oams/mvHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Writes a header (next | in-use bit, previous) at `at`.
void Forge(void* at, uint32_t next, uint32_t prev)
{
    std::memcpy(at, &next, 4);
    std::memcpy(static_cast<uint8_t*>(at) + 4, &prev, 4);
}

TEST(MvHeap, AFreeIntoAFreedBlockWithStaleHeaderBytesIsRefused)
{
    std::vector<uint64_t> range(512); // 4 KiB, exactly: ASan sees any step past it
    MvHeap* heap = mvHeap_initialize(range.data(), int32_t(range.size() * 8));
    ASSERT_NE(heap, nullptr);
    auto* first = static_cast<uint8_t*>(mvHeap_alloc(heap, 200));
    auto* middle = static_cast<uint8_t*>(mvHeap_alloc(heap, 200));
    auto* last = static_cast<uint8_t*>(mvHeap_alloc(heap, 200));
    ASSERT_TRUE(first && middle && last);
    auto offsetOf = [&](const uint8_t* data) {
        return uint32_t(data - reinterpret_cast<uint8_t*>(heap) - 8);
    };
    const uint32_t forged = offsetOf(middle) + 8 + 64; // a header inside the middle block's data
    mvHeap_free(heap, middle);
    struct Case {
        const char* what;
        uint32_t next, prev;
    } cases[] = {
        { "next far past the heap", 0x7FFFFFF8u | 1, offsetOf(first) },
        { "next past the heap's end", uint32_t(range.size() * 8) | 1, offsetOf(first) },
        { "next a block that does not point back", offsetOf(last) | 1, offsetOf(middle) },
        { "previous a block that does not point here", 1, offsetOf(first) },
        { "previous after it", offsetOf(last) | 1, offsetOf(last) },
        { "the last block, by its own word", 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* block = static_cast<uint8_t*>(mvHeap_alloc(heap, 200));
        ASSERT_EQ(block, middle); // the freed middle block is the best fit
        Forge(block + 64, c.next, c.prev);
        mvHeap_free(heap, block);
        const int32_t freeBytes = mvHeap_freeBytes(heap), largest = mvHeap_largestFree(heap);
        mvHeap_free(heap, reinterpret_cast<uint8_t*>(heap) + forged + 8);
        EXPECT_EQ(mvHeap_freeBytes(heap), freeBytes);
        EXPECT_EQ(mvHeap_largestFree(heap), largest);
    }
    // The real blocks still free and merge into one range.
    mvHeap_free(heap, first);
    mvHeap_free(heap, last);
    EXPECT_EQ(mvHeap_largestFree(heap), mvHeap_freeBytes(heap));
    EXPECT_NE(mvHeap_alloc(heap, mvHeap_largestFree(heap)), nullptr);
}

} // namespace
