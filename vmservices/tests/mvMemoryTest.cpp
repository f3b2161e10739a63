// The native memory manager on a started core: pointer memory and its growth into the Java
// heap, sizes that would wrap, frees it must refuse, handles that the collector moves and
// rewrites, table blocks kept and released, pinning.
#include "vmservices/mvMemory.h"

#include "platform/vm/Runtime.h"
#include "vmservices/tests/ConsoleRecorder.h"
#include "vmservices/tests/ServicesCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace platform::vm;

constexpr std::int32_t kNativeBytes = 0x8000;

// Two stress collections, one evacuating and one sliding: an object that can move moves in one.
bool MovedByCollections(const std::uint32_t* reference)
{
    SetStressCollection(true);
    bool moved = false;
    for (int i = 0; i < 2; ++i) {
        std::uint32_t before = *reference;
        Collect(CollectionKind::Full);
        moved = moved || *reference != before;
    }
    SetStressCollection(false);
    return moved;
}

class NativeMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_core.Started());
        console_recorder::Take();
    }
    void TearDown() override { SetStressCollection(false); }

    bool InNativeArea(const void* p) const
    {
        auto* at = static_cast<const std::uint8_t*>(p);
        return at >= m_core.NativeArea() && at < m_core.HeapArea();
    }
    bool InJavaHeap(const void* p) const
    {
        auto* at = static_cast<const std::uint8_t*>(p);
        return at >= m_core.HeapArea() && at < m_core.AreaEnd();
    }
    // Fills the native area with 1000-byte blocks; the first block that lands elsewhere.
    void* FillNativeArea(std::vector<void*>& blocks)
    {
        for (int i = 0; i < 100; ++i) {
            void* p = mvMemory_allocPointer(1000);
            if (!p || !InNativeArea(p))
                return p;
            blocks.push_back(p);
        }
        return nullptr;
    }

    services_core::ServicesCore m_core { kNativeBytes };
};

TEST_F(NativeMemory, PointerMemoryIsZeroedAndRefusesSizesThatWouldWrap)
{
    auto* p = static_cast<std::uint8_t*>(mvMemory_allocPointer(100));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(InNativeArea(p));
    std::memset(p, 0xA5, 100);
    ASSERT_EQ(mvMemory_freePointer(p), 0);
    auto* again = static_cast<std::uint8_t*>(mvMemory_allocPointer(100));
    ASSERT_EQ(again, p) << "best fit gives the same block back";
    EXPECT_EQ(std::vector<std::uint8_t>(again, again + 100), std::vector<std::uint8_t>(100, 0));
    EXPECT_EQ(mvMemory_freeBuffer(again), 0);

    EXPECT_EQ(mvMemory_allocPointer(0), nullptr);
    EXPECT_EQ(console_recorder::Take(), "");
    EXPECT_EQ(AmMemAllocPointer(0), nullptr);
    EXPECT_EQ(console_recorder::Take(), "Warning: AmMemAllocPointer(0) is illegal.\n");

    // Lengths near 2^31 (from image sizes or content lengths) used to wrap into a tiny block
    // that was then zeroed for the full length
    auto areaBytes = static_cast<std::int32_t>(m_core.AreaEnd() - m_core.NativeArea());
    for (std::int32_t len : { INT32_MAX, INT32_MAX - 3, 0x7FFFFFF8, areaBytes + 1, -5 }) {
        SCOPED_TRACE(len);
        EXPECT_EQ(AmMemAllocPointer(len), nullptr);
        EXPECT_EQ(mvMemory_allocLocked(len), nullptr);
        EXPECT_EQ(mvMemory_allocHandle(len > 0 ? len : INT32_MAX), nullptr);
        EXPECT_EQ(mvMemory_allocToolkitHandle(len > 0 ? len : INT32_MAX), -1);
    }
    EXPECT_FALSE(CurrentThread()->exceptionPending);
}

TEST_F(NativeMemory, FreeRefusesWhatItDoesNotOwn)
{
    EXPECT_EQ(mvMemory_freePointer(nullptr), -1);
    EXPECT_EQ(console_recorder::Take(), "") << "NULL is refused silently";

    int onTheStack = 0;
    EXPECT_EQ(mvMemory_freePointer(&onTheStack), -1);
    std::string line = console_recorder::Take();
    EXPECT_EQ(line.rfind("mvMemory_freePointer: ignored invalid pointer p=0x", 0), 0u) << line;
    EXPECT_NE(line.find(",heap[0x"), std::string::npos) << line;

    // Inside the heap area but no locked block: a String, and a double free of a locked block
    JavaRef text = testhooks::MakeString(u"not ours");
    CoreRoot keep(&text);
    EXPECT_EQ(mvMemory_freePointer(platform::win::Word32ToPointer(text)), -1);
    EXPECT_NE(
        console_recorder::Take().find("mvMemory_freePointer: no locked block"), std::string::npos);

    void* own = mvMemory_allocPointer(0x1c000);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(mvMemory_freePointer(own), 0);
    console_recorder::Take();
    AmMemFreePointer(own);
    std::string twice = console_recorder::Take();
    EXPECT_NE(twice.find("mvMemory_freePointer: no locked block"), std::string::npos) << twice;
    EXPECT_NE(twice.find("Warning: AmMemFreePointer("), std::string::npos) << twice;
    AmMemFreePointer(nullptr);
    EXPECT_EQ(console_recorder::Take(), "");
}

TEST_F(NativeMemory, FullNativeAreaGrowsByABlockAndLargeRequestsGetTheirOwn)
{
    // 0x1c000 bytes that no sub-heap holds: a locked block of its own, zeroed
    auto* large = static_cast<std::uint8_t*>(mvMemory_allocPointer(0x1c000));
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(InJavaHeap(large));
    EXPECT_EQ(large[0], 0);
    EXPECT_EQ(large[0x1c000 - 1], 0);

    std::vector<void*> blocks;
    void* grown = FillNativeArea(blocks);
    ASSERT_NE(grown, nullptr);
    EXPECT_GT(blocks.size(), 20u);
    EXPECT_TRUE(InJavaHeap(grown));
    // The next small requests come from the same 0x20000-byte sub-heap
    auto* next = static_cast<std::uint8_t*>(mvMemory_allocPointer(1000));
    auto distance = next - static_cast<std::uint8_t*>(grown);
    EXPECT_TRUE(distance > 0 && distance < 0x20000) << distance;

    // Locked blocks hold still through moving collections, and everything frees
    std::memset(large, 0x5A, 0x1c000);
    std::uint32_t largeWord = platform::win::PointerToWord32(large);
    std::uint32_t grownWord = platform::win::PointerToWord32(grown);
    EXPECT_FALSE(MovedByCollections(&largeWord));
    EXPECT_FALSE(MovedByCollections(&grownWord));
    EXPECT_EQ(large[0x1bfff], 0x5A);
    EXPECT_EQ(mvMemory_freePointer(large), 0);
    EXPECT_EQ(mvMemory_freePointer(next), 0);
    EXPECT_EQ(mvMemory_freePointer(grown), 0);
    for (void* p : blocks)
        EXPECT_EQ(mvMemory_freePointer(p), 0);
    EXPECT_EQ(console_recorder::Take(), "");
}

// A transient need gives its room back: once a grown sub-heap and a block of its own are freed,
// a collection finds the Java heap as free as before them, but for the handle table they made.
TEST_F(NativeMemory, GrowthAndOwnBlocksGiveTheirRoomBackToTheJavaHeapOnceFree)
{
    const auto freeHeap = [] {
        Collect(CollectionKind::Full);
        HeapInfo heap = GetHeapInfo();
        return std::int64_t(heap.permanentBottom) - std::int64_t(heap.top);
    };
    const std::int64_t before = freeHeap();
    std::vector<void*> blocks;
    void* grown = FillNativeArea(blocks);
    ASSERT_NE(grown, nullptr);
    ASSERT_TRUE(InJavaHeap(grown));
    void* large = mvMemory_allocPointer(0x30000);
    ASSERT_NE(large, nullptr);
    EXPECT_LT(freeHeap(), before - 0x20000 - 0x30000);
    EXPECT_EQ(mvMemory_freePointer(grown), 0);
    EXPECT_EQ(mvMemory_freePointer(large), 0);
    for (void* p : blocks)
        EXPECT_EQ(mvMemory_freePointer(p), 0);
    EXPECT_GE(freeHeap(), before - 2048);
    EXPECT_EQ(console_recorder::Take(), "");
}

TEST_F(NativeMemory, HandleSlotsAreRewrittenWhenTheCollectorMovesTheirObjects)
{
    MvHandle handle = mvMemory_allocHandle(64);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(*handle, 0u) << "a real handle";
    auto* data = static_cast<std::uint8_t*>(handleLock(handle));
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 64; ++i)
        data[i] = static_cast<std::uint8_t>(i * 3);
    mvMemory_handleUnlock(handle);

    // Unlocked, it moves and its slot follows
    EXPECT_TRUE(MovedByCollections(handle));
    data = static_cast<std::uint8_t*>(handleLock(handle));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(data[i], static_cast<std::uint8_t>(i * 3)) << i;

    // Locked twice and unlocked once, it stays pinned
    handleLock(handle);
    mvMemory_handleUnlock(handle);
    EXPECT_FALSE(MovedByCollections(handle));
    EXPECT_EQ(handleLock(handle), data);
    mvMemory_handleUnlock(handle);
    mvMemory_handleUnlock(handle);
    EXPECT_EQ(mvMemory_freeHandle(handle), 0);

    EXPECT_EQ(handleLock(nullptr), nullptr);
    EXPECT_EQ(mvMemory_freeHandle(nullptr), -1);
    EXPECT_EQ(console_recorder::Take(),
        "handleLock: invalid memory handle NULL\nfreeHandle: invalid memory handle NULL\n");
}

TEST_F(NativeMemory, TableBlocksHold249HandlesAndOnlyOneEmptySpareIsKept)
{
    auto table = [](MvHandle h) { return reinterpret_cast<std::uintptr_t>(h) / 4; };
    std::vector<MvHandle> first;
    for (int i = 0; i < 249; ++i)
        first.push_back(mvMemory_allocHandle(16));
    // Slots of one 1024-byte block: consecutive words after its own slot 0
    EXPECT_EQ(table(first.back()) - table(first.front()), 248u);
    MvHandle second = mvMemory_allocHandle(16);
    std::vector<MvHandle> secondBlock { second };
    for (int i = 0; i < 248; ++i)
        secondBlock.push_back(mvMemory_allocHandle(16));
    MvHandle third = mvMemory_allocHandle(16);
    for (MvHandle h : { second, third })
        EXPECT_GT(h - first.front() > 0 ? h - first.front() : first.front() - h, 250);
    EXPECT_GT(third - second > 0 ? third - second : second - third, 250);

    // The second block empties while the first holds handles: kept as the spare
    for (MvHandle h : secondBlock)
        ASSERT_EQ(mvMemory_freeHandle(h), 0);
    // The third empties while the second is empty: released, its handles no longer known
    ASSERT_EQ(mvMemory_freeHandle(third), 0);
    EXPECT_EQ(console_recorder::Take(), "");
    EXPECT_EQ(mvMemory_freeHandle(third), -1);
    EXPECT_EQ(console_recorder::Take(), "mvMemory_freeHandle: internal handle state is illegal\n");

    // The next handle goes into the spare, and the first block's handles still live
    MvHandle reused = mvMemory_allocHandle(16);
    EXPECT_EQ(reused, second);
    MovedByCollections(first.front());
    for (MvHandle h : first) {
        ASSERT_NE(*h, 0u);
        EXPECT_EQ(ArrayLength(*h), 16) << "the raw block's length word";
    }
    // A freed slot is refused the second time
    EXPECT_EQ(mvMemory_freeHandle(first[5]), 0);
    EXPECT_EQ(mvMemory_freeHandle(first[5]), -1);
}

TEST_F(NativeMemory, FullJavaHeapFallsBackToPseudoHandlesInPointerMemory)
{
    MvHandle pseudo = nullptr;
    std::vector<MvHandle> held;
    for (std::int32_t size : { 1 << 18, 1 << 14, 1 << 10 }) {
        while (!pseudo) {
            MvHandle h = mvMemory_allocHandle(size);
            if (!h)
                break;
            if (*h == 0)
                pseudo = h;
            else
                held.push_back(h);
        }
    }
    ASSERT_NE(pseudo, nullptr);
    EXPECT_TRUE(InNativeArea(pseudo));
    auto* data = static_cast<std::uint32_t*>(handleLock(pseudo));
    EXPECT_EQ(data, pseudo + 1);
    EXPECT_EQ(mvMemory_handleUnlock(pseudo), 0);
    EXPECT_EQ(mvMemory_freeHandle(pseudo), 0);
    for (MvHandle h : held)
        EXPECT_EQ(mvMemory_freeHandle(h), 0);
    // The heap is free again: a real handle
    MvHandle real = mvMemory_allocHandle(1 << 14);
    ASSERT_NE(real, nullptr);
    EXPECT_NE(*real, 0u);
}

TEST_F(NativeMemory, PinnedObjectsHoldStillAndMisalignedOnesAreRefused)
{
    JavaRef text = testhooks::MakeString(u"pinned");
    CoreRoot keep(&text);
    ASSERT_EQ(mvMemory_objectLock(text), 0);
    EXPECT_FALSE(MovedByCollections(&text));
    ASSERT_EQ(mvMemory_objectUnlock(text), 0);
    EXPECT_TRUE(MovedByCollections(&text)) << "free to move once unlocked";

    EXPECT_EQ(mvMemory_objectLock(text + 1), -2);
    EXPECT_EQ(mvMemory_objectUnlock(text + 2), -2);
    EXPECT_EQ(console_recorder::Take(), "  not four-byte aligned\n  not four-byte aligned\n");
}

} // namespace
