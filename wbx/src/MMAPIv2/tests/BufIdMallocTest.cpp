// The buffer heaps: the free-list allocator over a small heap of its own, the in-process heap's
// ids, and the shared heap between real processes of this binary over one device root.
#include "wbx/src/MMAPIv2/MmapiBufIdMalloc.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using platform::testsupport::ChildProcess;
using platform::testsupport::ScopedHandle;
using platform::testsupport::TestDeviceRoot;
using Block = MmapiFreeListMemoryAllocator::Block;

namespace {

constexpr DWORD kChildWaitMs = 20000;

std::vector<Block> Blocks(const MmapiFreeListMemoryAllocator& heap)
{
    std::vector<Block> blocks;
    EXPECT_TRUE(heap.ForEachBlock([&](const Block& b) { blocks.push_back(b); }));
    return blocks;
}

std::string Text(const MmapiByteArray& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
}

bool AllZero(const std::uint8_t* from, const std::uint8_t* to)
{
    return std::all_of(from, to, [](std::uint8_t b) { return b == 0; });
}

} // namespace

TEST(FreeListAllocator, SplitsOnlyWhenSixteenBytesOrMoreRemain)
{
    struct Case {
        std::int64_t size;
        std::uint32_t firstSpan; // span of the chosen block afterwards
        std::size_t blocks;
    };
    // a 128-byte heap: a request takes 16 + its size rounded up to 8
    const Case cases[] = {
        { 0, 16, 2 }, // a header only
        { 1, 24, 2 },
        { 96, 112, 2 }, // 16 bytes left: split
        { 97, 128, 1 }, // 8 left: the whole block
        { 104, 128, 1 },
        { 112, 128, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        alignas(8) std::uint8_t memory[128];
        std::memset(memory, 0xAB, sizeof memory);
        MmapiFreeListMemoryAllocator heap(memory, sizeof memory, true);
        auto* data = static_cast<std::uint8_t*>(heap.Allocate(c.size));
        ASSERT_EQ(data, memory + 16);
        const auto blocks = Blocks(heap);
        ASSERT_EQ(blocks.size(), c.blocks);
        EXPECT_EQ(blocks[0].next, c.firstSpan);
        EXPECT_EQ(blocks[0].flags, 1u);
        EXPECT_EQ(blocks[0].size, static_cast<std::uint32_t>(c.size));
    }
}

TEST(FreeListAllocator, FreeingTheMiddleBlockMergesAllThreeIntoZeroedMemory)
{
    alignas(8) std::uint8_t memory[256];
    MmapiFreeListMemoryAllocator heap(memory, sizeof memory, true);
    auto* a = static_cast<std::uint8_t*>(heap.Allocate(24));
    auto* b = static_cast<std::uint8_t*>(heap.Allocate(40, "tag"));
    auto* c = static_cast<std::uint8_t*>(heap.Allocate(8));
    std::memset(a, 1, 24);
    std::memset(b, 2, 40);
    std::memset(c, 3, 8);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 40), "tag");
    EXPECT_EQ(Blocks(heap)[1].flags, 0x11u);
    heap.Free(a);
    heap.Free(c);
    ASSERT_EQ(Blocks(heap).size(), 3u); // a, b, and c merged with the tail
    heap.Free(b);
    const auto blocks = Blocks(heap);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].next, sizeof memory);
    EXPECT_TRUE(AllZero(memory + 16, memory + sizeof memory));
    // first fit takes the start again, and a block used before comes back zeroed
    auto* x = static_cast<std::uint8_t*>(heap.Allocate(24));
    ASSERT_EQ(x, memory + 16);
    ASSERT_NE(heap.Allocate(8), nullptr); // keeps x from merging with the rest
    std::memset(x, 7, 24);
    heap.Free(x);
    EXPECT_EQ(heap.Allocate(20), x);
    EXPECT_TRUE(AllZero(x, x + 24));
}

TEST(FreeListAllocator, RefusesSizesItCannotHoldAndAddressesThatAreNoBlockInUse)
{
    // The heap is the first 256 bytes, so that addresses past it still lie in the array
    constexpr std::size_t kHeapBytes = 256;
    alignas(8) std::uint8_t memory[kHeapBytes + 4096 + 8];
    MmapiFreeListMemoryAllocator heap(memory, kHeapBytes, true);
    // near 2^31 the header arithmetic must not wrap into a small block and zero past the heap
    for (std::int64_t size : { std::int64_t { -1 }, std::int64_t { 241 },
             std::int64_t { 0x7FFFFFF9 }, std::int64_t { 0xFFFFFFF8 } }) {
        SCOPED_TRACE(size);
        EXPECT_EQ(heap.Allocate(size), nullptr);
    }
    EXPECT_EQ(Blocks(heap).size(), 1u);
    auto* data = static_cast<std::uint8_t*>(heap.Allocate(8));
    heap.Free(data);
    EXPECT_THROW(heap.Free(data), MmapiCppException); // already free
    for (std::uint8_t* bad : { memory, data + 8, memory + kHeapBytes, memory + 4096 }) {
        EXPECT_THROW(heap.Free(bad), MmapiCppException);
    }
    // a header another process wrote: a link past the heap
    auto* kept = static_cast<std::uint8_t*>(heap.Allocate(8));
    std::uint8_t* header = kept - 16;
    header[4] = 0xFF;
    header[5] = 0xFF;
    EXPECT_THROW(heap.Free(kept), MmapiCppException);
    EXPECT_FALSE(heap.Check());
    EXPECT_EQ(heap.Allocate(8), nullptr);
}

TEST(BufIdMalloc, HandsOutIds1To1023ThenZero)
{
    MmapiBufIdMalloc heap;
    for (std::uint32_t id = 1; id <= 1023; ++id)
        ASSERT_EQ(heap.AllocateInitBuf(&id, sizeof id), id);
    EXPECT_EQ(heap.AllocateInitBuf("x", 1), 0u);
    MmapiByteArray out;
    heap.ReadAndFreeBuf(700, out);
    ASSERT_EQ(out.GetSize(), 4);
    EXPECT_EQ(std::memcmp(out.GetData(), "\xBC\x02\0\0", 4), 0);
    EXPECT_EQ(heap.AllocateInitBuf("", 0), 700u); // the lowest free id, even for no bytes
    heap.ReadAndFreeBuf(700, out);
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(BufIdMalloc, RejectsIdsThatHoldNoBuffer)
{
    for (bool shared : { false, true }) {
        SCOPED_TRACE(shared);
        TestDeviceRoot root;
        MmapiBufIdMalloc local;
        auto read = [&](std::uint32_t id, MmapiByteArray& out) {
            shared ? MivrelVuskSharedMalloc::Instance().ReadAndFreeBuf(id, out)
                   : local.ReadAndFreeBuf(id, out);
        };
        const std::uint32_t id = shared
            ? MivrelVuskSharedMalloc::Instance().AllocateInitBuf("ab", 2)
            : local.AllocateInitBuf("ab", 2);
        ASSERT_EQ(id, 1u);
        MmapiByteArray out;
        for (std::uint32_t bad : { 0u, 2u, 256u, 1024u, 0xFFFFFFFFu }) {
            SCOPED_TRACE(bad);
            EXPECT_THROW(read(bad, out), MmapiCppException);
        }
        read(id, out);
        EXPECT_EQ(Text(out), "ab");
        EXPECT_THROW(read(id, out), MmapiCppException);
    }
}

TEST(SharedBufIdMalloc, HandsOutIds1To255ThenZeroAndKeepsTheLayout)
{
    TestDeviceRoot root;
    MivrelVuskSharedMalloc& heap = MivrelVuskSharedMalloc::Instance();
    for (std::uint32_t id = 1; id <= 255; ++id)
        ASSERT_EQ(heap.AllocateInitBuf(&id, sizeof id), id);
    EXPECT_EQ(heap.AllocateInitBuf("x", 1), 0u);
    // a second view of the mapping: the table after the 1 MB heap, offsets from its start
    MmapiSharedMemory mapping(u"MivrelVuskSharedMalloc", 0x100000 + 8 * 256);
    EXPECT_TRUE(mapping.AlreadyExisted());
    auto* view = static_cast<std::uint8_t*>(mapping.Lock());
    ASSERT_NE(view, nullptr);
    std::uint32_t words[4];
    std::memcpy(words, view + 0x100000, sizeof words);
    EXPECT_EQ(words[0], 256u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 16u); // id 1's data follows the first header
    std::uint32_t first;
    std::memcpy(&first, view + 16, 4);
    EXPECT_EQ(first, 1u);
    mapping.Unlock(view);
}

TEST(SharedBufIdMalloc, RefusesABufferLargerThanTheHeapWithoutTakingAnId)
{
    TestDeviceRoot root;
    MivrelVuskSharedMalloc& heap = MivrelVuskSharedMalloc::Instance();
    std::vector<std::uint8_t> big(0x100000);
    EXPECT_EQ(heap.AllocateInitBuf(big.data(), static_cast<int>(big.size())), 0u);
    EXPECT_EQ(heap.AllocateInitBuf("a", 1), 1u);
}

// args: "put" text: stores it and exits with its id; "take" id text: exits 0 when the buffer
// holds that text; "hold" ready-event: takes the heap's lock, leaves a block no id names, and
// waits to be killed
MIVREL_TEST_CHILD(shared_heap)
{
    MivrelVuskSharedMalloc& heap = MivrelVuskSharedMalloc::Instance();
    const std::string& what = args.at(0);
    if (what == "put")
        return static_cast<int>(
            heap.AllocateInitBuf(args.at(1).data(), static_cast<int>(args.at(1).size())));
    if (what == "take") {
        MmapiByteArray out;
        heap.ReadAndFreeBuf(static_cast<std::uint32_t>(std::stoul(args.at(1))), out);
        return Text(out) == args.at(2) ? 0 : 2;
    }
    std::u16string ready(args.at(1).begin(), args.at(1).end());
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
    MmapiSharedBufIdMalloc::Locked lock(heap);
    if (!heap.Allocator().Allocate(64) || !event || !SetEvent(event))
        return 3;
    Sleep(INFINITE);
    return 0;
}

TEST(SharedBufIdMalloc, TwoProcessesPassBuffersBothWays)
{
    TestDeviceRoot root;
    MivrelVuskSharedMalloc& heap = MivrelVuskSharedMalloc::Instance(); // keeps the mapping alive
    ChildProcess put("shared_heap", { "put", "from the child" });
    const int id = put.Wait();
    ASSERT_EQ(id, 1);
    MmapiByteArray out;
    heap.ReadAndFreeBuf(static_cast<std::uint32_t>(id), out);
    EXPECT_EQ(Text(out), "from the child");

    const std::uint32_t mine = heap.AllocateInitBuf("from the parent", 15);
    ASSERT_EQ(mine, 1u);
    ChildProcess take("shared_heap", { "take", std::to_string(mine), "from the parent" });
    EXPECT_EQ(take.Wait(), 0);
    EXPECT_THROW(heap.ReadAndFreeBuf(mine, out), MmapiCppException); // the child freed it
}

TEST(SharedBufIdMalloc, AHolderKilledWithTheLockBlocksNobodyAndLeaksNothing)
{
    TestDeviceRoot root;
    MivrelVuskSharedMalloc& heap = MivrelVuskSharedMalloc::Instance();
    ASSERT_EQ(heap.AllocateInitBuf("kept", 4), 1u);
    ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, u"d67-heap-held"));
    ChildProcess hold("shared_heap", { "hold", "d67-heap-held" });
    ASSERT_EQ(WaitForSingleObject(ready, kChildWaitMs), WAIT_OBJECT_0);
    hold.Kill();
    EXPECT_EQ(hold.Wait(), 128 + 9);

    EXPECT_EQ(heap.AllocateInitBuf("next", 4), 2u); // takes the abandoned lock and checks
    {
        MmapiSharedBufIdMalloc::Locked lock(heap);
        EXPECT_EQ(Blocks(heap.Allocator()).size(), 3u); // "kept", "next", the free rest
    }
    MmapiByteArray out;
    heap.ReadAndFreeBuf(1, out);
    EXPECT_EQ(Text(out), "kept");
}
