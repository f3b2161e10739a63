// The block heap refuses to free what is no block of its own: a pointer into a freed block whose
// old bytes look like an in-use header leaves the heap as it was. It hands out the blocks a plain
// walk of the size-sorted free list would choose, in the same order.
#include "vmservices/oams/mvHeap.h"
#include "vmservices/oams/tests/ListHeap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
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

TEST(MvHeap, TheLeastRangeHoldsTheHeapFromAnyAddress)
{
    for (size_t skew = 0; skew < 8; ++skew) {
        SCOPED_TRACE(skew);
        // Exactly as large as the range: ASan sees a record that does not fit
        std::vector<uint8_t> bytes(skew + 40);
        EXPECT_EQ(mvHeap_initialize(bytes.data() + skew, 39), nullptr);
        MvHeap* heap = mvHeap_initialize(bytes.data() + skew, 40);
        ASSERT_NE(heap, nullptr);
        EXPECT_EQ(mvHeap_alloc(heap, 1), nullptr);
        EXPECT_EQ(mvHeap_freeBytes(heap), 0);
        EXPECT_EQ(mvHeap_largestFree(heap), 0);
    }
}

TEST(MvHeap, ChoosesTheBlocksOfABestFitWalkOfTheFreeList)
{
    // Small sizes, sizes that share a bin of several sizes, many of one size, and large ones
    const std::vector<uint32_t> kinds[]
        = { { 1, 8, 13, 64, 200, 248, 256 }, { 300, 304, 312, 316, 1000, 1016, 1020 },
              { 40, 40, 40, 520, 520 }, { 2000, 3000, 5000, 9000, 20000 } };
    std::mt19937 random(46);
    // A range of 64 KiB has a bin per size below 1 KiB, a smaller range one below 256 bytes
    for (const uint32_t rangeBytes : { 64u << 10, 12u << 10 })
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(testing::Message() << rangeBytes << " bytes, round " << round);
            std::vector<uint64_t> range(rangeBytes >> 3);
            MvHeap* heap = mvHeap_initialize(range.data(), int32_t(range.size() * 8));
            ASSERT_NE(heap, nullptr);
            auto* base = reinterpret_cast<uint8_t*>(heap);
            const int32_t initial = mvHeap_largestFree(heap);
            auto* first = static_cast<uint8_t*>(mvHeap_alloc(heap, 1));
            ASSERT_NE(first, nullptr);
            mvHeap_free(heap, first);
            ListHeap model(uint32_t(first - base) - 8, uint32_t(initial) + 8);
            std::vector<uint32_t> live;
            // Every other round starts from a full heap, so that the free blocks are few and close
            while (round % 2 && live.size() < 2000) {
                const uint32_t size = 296 + 4 * (random() % 6);
                auto* got = static_cast<uint8_t*>(mvHeap_alloc(heap, int32_t(size)));
                ASSERT_EQ(got ? uint32_t(got - base) : 0, model.Alloc(size));
                if (!got)
                    break;
                std::memset(got, 0xC7, size);
                live.push_back(uint32_t(got - base));
            }
            for (int step = 0; step < 4000; ++step) {
                if (!live.empty() && (random() % 100 < 45 || live.size() > 400)) {
                    const size_t which = random() % live.size();
                    mvHeap_free(heap, base + live[which]);
                    model.Free(live[which]);
                    live.erase(live.begin() + std::ptrdiff_t(which));
                } else {
                    const auto& sizes = kinds[(round + random() % 3) % std::size(kinds)];
                    const uint32_t size = round % 2
                        ? 296 + 4 * (random() % 6)
                        : sizes[random() % sizes.size()] + random() % 2 * 4;
                    auto* got = static_cast<uint8_t*>(mvHeap_alloc(heap, int32_t(size)));
                    const uint32_t expected = model.Alloc(size);
                    ASSERT_EQ(got ? uint32_t(got - base) : 0, expected) << "step " << step;
                    if (got) {
                        // The owner's bytes, which the heap finds again in its free blocks
                        std::memset(got, 0x5B + step, size);
                        live.push_back(expected);
                    }
                }
                ASSERT_EQ(mvHeap_freeBytes(heap), model.FreeBytes()) << "step " << step;
            }
        }
}

} // namespace
