/*
 * Exercises a pool allocator that carves one caller-supplied block into chunks, each an 8-byte
 * header followed by data in multiples of 4 bytes. The tests call midpMalloc, midpFree and
 * midpRealloc, then read the headers straight from the block to see what changed. The last 8 bytes
 * of the block are kept back, so an aligned block of 1024 bytes offers at most 1024 - 16 = 1008
 * bytes in one chunk. The pool is shared state for the whole process: a test that sets up another
 * block first ends the current pool.
 */
#include "qzc/src/qzmm_midpMalloc.h"

#include "platform/win/Windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A free chunk carries kLive too, so the magic says only that a header is valid, and the free byte
// tells whether the chunk is in use. kMerged marks a header swallowed by the chunk before it.
constexpr uint16_t kLive = 0xCAFE;
constexpr uint16_t kMerged = 0xDEAD;

struct Header {
    uint16_t magic;
    uint8_t free;
    uint32_t size;
};

// The chunk header 8 bytes before a data pointer, read field by field.
Header HeaderOf(const void* data)
{
    // The magic is at offset 0, the free flag at 2 and the size at 4. The size counts data bytes
    // only, so the next header lies at data + size.
    const auto* bytes = static_cast<const uint8_t*>(data) - 8;
    Header header {};
    std::memcpy(&header.magic, bytes, 2);
    header.free = bytes[2];
    std::memcpy(&header.size, bytes + 4, 4);
    return header;
}

class MidpPool : public ::testing::Test {
protected:
    static constexpr int32_t kPoolBytes = 1024;
    void SetUp() override
    {
        // The 16 extra bytes keep the 0x5A pattern, which shows writes past the pool, and leave
        // room for a pool that starts at Block() + 1.
        m_block.assign(kPoolBytes + 16, 0x5A);
        ASSERT_EQ(midpInitMemory(Block(), kPoolBytes), 0);
    }
    // This also runs after tests that have ended the pool themselves, which works because ending
    // it again just returns 0.
    void TearDown() override { midpEndMemory(); }
    uint8_t* Block() { return m_block.data(); }

    std::vector<uint8_t> m_block; // 16-aligned by the heap
};

TEST_F(MidpPool, FirstAllocationSplitsTheOneFreeChunk)
{
    void* p = midpMalloc(1, __FILE__, __LINE__);
    ASSERT_EQ(p, Block() + 8);
    EXPECT_EQ(HeaderOf(p).size, 4u);
    EXPECT_EQ(HeaderOf(p).free, 0);
    // One byte is rounded up to 4, so the second header sits at offset 12 and its data at 20. The
    // 996 bytes left end at 1016, just before the 8 reserved ones.
    Header rest = HeaderOf(Block() + 8 + 4 + 8);
    EXPECT_EQ(rest.magic, kLive);
    EXPECT_EQ(rest.free, 1);
    EXPECT_EQ(rest.size, static_cast<uint32_t>(kPoolBytes - 16 - 4 - 8));
    // The last 8 bytes of the block are cleared and never handed out.
    for (int i = kPoolBytes - 8; i < kPoolBytes; ++i)
        EXPECT_EQ(Block()[i], 0);
    EXPECT_EQ(Block()[kPoolBytes], 0x5A);
}

TEST_F(MidpPool, AnUnalignedBlockStartsAtTheNextFourByteAddress)
{
    midpEndMemory();
    ASSERT_EQ(midpInitMemory(Block() + 1, kPoolBytes), 0);
    void* p = midpMalloc(8, __FILE__, __LINE__);
    // Offset 1 is rounded up to 4 and the header takes 8 bytes, so data starts at 12. The next
    // chunk's data starts at 28 and must end by 1 + 1024 - 8 = 1017, which allows at most 988
    // bytes.
    EXPECT_EQ(p, Block() + 4 + 8);
    // The chunk after the split still ends inside the block.
    Header rest = HeaderOf(static_cast<uint8_t*>(p) + 8 + 8);
    EXPECT_EQ(rest.size % 4, 0u);
    EXPECT_LE(static_cast<uint8_t*>(p) + 16 + rest.size, Block() + 1 + kPoolBytes - 8);
}

TEST_F(MidpPool, AChunkIsSplitOnlyWhenMoreThanTwelveBytesAreLeft)
{
    const uint32_t whole = kPoolBytes - 16;
    struct Case {
        uint32_t request;
        uint32_t chunkSize;
    };
    // With 1008 bytes free, a request for 996 leaves 12, so the caller gets the whole chunk. A
    // request for 992 leaves 16, enough for a header and 8 bytes of data, so the chunk is split.
    for (Case c :
        { Case { whole - 12, whole }, Case { whole - 16, whole - 16 }, Case { whole, whole } }) {
        SCOPED_TRACE(c.request);
        midpEndMemory();
        ASSERT_EQ(midpInitMemory(Block(), kPoolBytes), 0);
        void* p = midpMalloc(c.request, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(HeaderOf(p).size, c.chunkSize);
    }
}

TEST_F(MidpPool, NeighbouringFreedChunksMergeForALargerRequest)
{
    void* a = midpMalloc(16, __FILE__, __LINE__);
    void* b = midpMalloc(16, __FILE__, __LINE__);
    void* c = midpMalloc(16, __FILE__, __LINE__);
    // Three chunks of 16 + 8 bytes take 72, and the remaining 936 bytes fill the pool exactly.
    void* rest = midpMalloc(kPoolBytes - 16 - 3 * 24, __FILE__, __LINE__);
    ASSERT_TRUE(a && b && c && rest);
    EXPECT_EQ(midpMalloc(4, __FILE__, __LINE__), nullptr); // full

    midpFree(a, __FILE__, __LINE__);
    midpFree(b, __FILE__, __LINE__);
    // 40 is 16 + 8 + 16: the data of a and b plus b's header, which becomes ordinary data of a.
    // Neither chunk alone could serve it.
    EXPECT_EQ(midpMalloc(40, __FILE__, __LINE__), a);
    EXPECT_EQ(HeaderOf(b).magic, kMerged);
    EXPECT_EQ(HeaderOf(a).size, 40u);
    // b lies inside a now: freeing it changes nothing.
    midpFree(b, __FILE__, __LINE__);
    EXPECT_EQ(midpMalloc(4, __FILE__, __LINE__), nullptr);
}

TEST_F(MidpPool, FreeingTwiceOrOutsideThePoolChangesNothing)
{
    void* a = midpMalloc(16, __FILE__, __LINE__);
    midpFree(a, __FILE__, __LINE__);
    midpFree(a, __FILE__, __LINE__);
    EXPECT_EQ(HeaderOf(a).free, 1);
    EXPECT_EQ(midpMalloc(16, __FILE__, __LINE__), a);

    // A foreign pointer, one past the end and one not on a chunk's alignment.
    alignas(8) uint8_t foreign[16] = { 0xFE, 0xCA, 0 };
    // The first two bytes of foreign are kLive in little-endian order and its free flag is 0, so
    // it looks like a chunk in use and has to be refused by its address.
    std::vector<uint8_t> before = m_block;
    midpFree(foreign + 8, __FILE__, __LINE__);
    midpFree(Block() + kPoolBytes, __FILE__, __LINE__);
    midpFree(static_cast<uint8_t*>(a) + 2, __FILE__, __LINE__);
    midpFree(nullptr, __FILE__, __LINE__);
    EXPECT_EQ(m_block, before);
    EXPECT_EQ(foreign[2], 0);
}

TEST_F(MidpPool, SizesLargerThanThePoolAreRefusedBeforeRounding)
{
    // Rounding either of the first two sizes up to a multiple of 4 would wrap to 0 in 32 bits and
    // look like a tiny request.
    for (uint32_t size : { 0xFFFFFFFFu, 0xFFFFFFFDu, static_cast<uint32_t>(kPoolBytes) }) {
        SCOPED_TRACE(size);
        EXPECT_EQ(midpMalloc(size, __FILE__, __LINE__), nullptr);
    }
    EXPECT_NE(midpMalloc(kPoolBytes - 16, __FILE__, __LINE__), nullptr);
}

TEST_F(MidpPool, ReallocKeepsMovesOrFrees)
{
    // Unlike the C library's realloc, a null pointer does not make this an allocation.
    EXPECT_EQ(midpRealloc(nullptr, 8, __FILE__, __LINE__), nullptr);
    auto* p = static_cast<uint8_t*>(midpMalloc(8, __FILE__, __LINE__));
    std::memcpy(p, "ABCDEFGH", 8);
    EXPECT_EQ(midpRealloc(p, 8, __FILE__, __LINE__), p);

    auto* q = static_cast<uint8_t*>(midpRealloc(p, 64, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    EXPECT_EQ(std::memcmp(q, "ABCDEFGH", 8), 0);
    EXPECT_EQ(HeaderOf(p).free, 1);

    // A move that cannot be made leaves the old chunk allocated and intact.
    EXPECT_EQ(midpRealloc(q, kPoolBytes, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(HeaderOf(q).free, 0);
    EXPECT_EQ(std::memcmp(q, "ABCDEFGH", 8), 0);

    // Size 0 frees the chunk and also returns null, so a caller cannot tell it from a failed move
    // by the result alone: after a failure the old pointer is still owned, here it is not.
    EXPECT_EQ(midpRealloc(q, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(HeaderOf(q).free, 1);
}

TEST_F(MidpPool, EndFreesAndCountsWhatIsStillInUseThenRefusesWork)
{
    void* a = midpMalloc(8, __FILE__, __LINE__);
    midpMalloc(8, __FILE__, __LINE__);
    void* c = midpMalloc(8, __FILE__, __LINE__);
    midpFree(a, __FILE__, __LINE__);
    // The second chunk and c are still in use, while a was freed and is not counted. The headers
    // stay readable afterwards because the fixture owns the block.
    EXPECT_EQ(midpEndMemoryChecked(), 2);
    EXPECT_EQ(HeaderOf(c).free, 1);
    EXPECT_EQ(midpMalloc(8, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(midpFreeImpl(a, __FILE__), -1);
    EXPECT_EQ(midpEndMemory(), 0);
}

TEST_F(MidpPool, ACorruptHeaderStopsAllocationAndTheEndWalk)
{
    void* a = midpMalloc(8, __FILE__, __LINE__);
    void* b = midpMalloc(8, __FILE__, __LINE__);
    void* c = midpMalloc(8, __FILE__, __LINE__);
    ASSERT_TRUE(a && b && c);
    // The run overwrote the header of b (an overrun of a).
    std::memset(static_cast<uint8_t*>(b) - 8, 0x41, 8);
    // There is free space after c, but the walk finds each header from the size of the one before,
    // so it cannot get past b.
    EXPECT_EQ(midpMalloc(8, __FILE__, __LINE__), nullptr);
    midpFree(b, __FILE__, __LINE__); // a null-safe refusal, never a crash
    EXPECT_EQ(midpEndMemory(), 1); // only a, before the damage
    EXPECT_EQ(HeaderOf(c).free, 0);
}

TEST_F(MidpPool, AFreeChunkWhoseSizeRunsPastTheEndIsCorrupt)
{
    void* a = midpMalloc(8, __FILE__, __LINE__);
    midpFree(a, __FILE__, __LINE__);
    // The size is a multiple of 4 and far more than the request needs, so only a check against the
    // end of the block can reject it.
    uint32_t huge = 0x7FFFFFF0;
    std::memcpy(static_cast<uint8_t*>(a) - 4, &huge, 4);
    EXPECT_EQ(midpMalloc(8, __FILE__, __LINE__), nullptr);
}

TEST(MidpPoolSetup, ANegativeSizeMeansFourMegabytes)
{
    // Callers always give the block's size; in a debug build a negative one is a bug.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> block(0x400000);
    // A debug build has to die on the assertion, in a child process. With NDEBUG the statement
    // runs in this process instead, and the checks inside it confirm the 0x400000-byte default.
    EXPECT_DEBUG_DEATH(
        {
            midpInitMemory(block.data(), -1);
            void* p = midpMalloc(0x400000 - 16, __FILE__, __LINE__);
            EXPECT_EQ(p, block.data() + 8);
            midpEndMemory();
        },
        "sizeBytes >= 0");
}

TEST(MidpPoolSetup, ABlockTooSmallForAChunkIsRefused)
{
    uint8_t block[16];
    // A header and the 8 reserved bytes use up all 16, leaving nothing for data.
    EXPECT_EQ(midpInitMemory(block, sizeof block), -1);
    EXPECT_EQ(midpInitMemory(nullptr, 1024), -1);
    EXPECT_EQ(midpMalloc(4, __FILE__, __LINE__), nullptr);
}

TEST(MidpPoolThreads, ConcurrentUsersNeverShareAChunk)
{
    std::vector<uint8_t> block(64 * 1024);
    ASSERT_EQ(midpInitMemory(block.data(), static_cast<int32_t>(block.size())), 0);
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 100; ++i) {
                // Sizes run from 4 to 63. Each thread holds one chunk at a time, so at most 4 *
                // (64 + 8) = 288 bytes are in use and a null result counts as a failure.
                uint32_t size = 4 + static_cast<uint32_t>((i * 7 + t) % 60);
                auto* p = static_cast<uint8_t*>(midpMalloc(size, __FILE__, __LINE__));
                if (!p) {
                    ++failures;
                    continue;
                }
                // Each thread fills its chunk with its own value, 1 to 4, so a chunk given to two
                // threads can show up as a foreign byte in the loop below.
                std::memset(p, t + 1, size);
                for (uint32_t k = 0; k < size; ++k)
                    if (p[k] != t + 1)
                        ++failures;
                midpFree(p, __FILE__, __LINE__);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Zero means no chunk was still in use, so no free was lost between the threads.
    EXPECT_EQ(midpEndMemory(), 0);
}

} // namespace
