/*
 * Exercises the conversion between pointers and 32-bit words, the memory block whose addresses
 * survive that conversion, and the table that hands out numeric ids for callbacks. The block and
 * callback tests open with a TestDeviceRoot, so region positions and ids do not depend on the test
 * that ran before. Within such a test the order of calls matters, because later expectations build
 * on the regions or ids still held at that point.
 */
#include "platform/win/Word32.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Callbacks.h"
#include "platform/win/Errors.h"
#include "platform/win/VmBlock.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace platform::win;
using platform::testsupport::TestDeviceRoot;

namespace {

std::uintptr_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

bool AllZero(const void* p, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

int Twice(int x) { return 2 * x; }
int Thrice(int x) { return 3 * x; }
void Ping(const char*) { }

} // namespace

TEST(Word32, PointersAtOrAbove4GiBAreRefusedLoudly)
{
    // The threadsafe style runs the test binary anew for the dying statement instead of only
    // forking, so threads already running here cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(PointerToWord32(reinterpret_cast<void*>(std::uintptr_t(1) << 32)),
        "does not fit in 32 bits");
    // An ordinary heap object of this host lives far above 4 GiB
    auto onHeap = std::make_unique<int>(1);
    // A host may still place a small allocation below 4 GiB, where the conversion is legitimate,
    // so the expectation depends on the real address.
    if (Address(onHeap.get()) > 0xFFFFFFFFu) {
        EXPECT_DEATH(PointerToWord32(onHeap.get()), "does not fit in 32 bits");
    }
}

TEST(Word32, WordsBelow4GiBRoundTrip)
{
    // Zero, both sides of the sign bit and the largest word: a conversion by way of a signed int
    // would extend 0x80000000 to an address far above 4 GiB.
    for (std::uint32_t word : { 0u, 4u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu }) {
        SCOPED_TRACE(word);
        EXPECT_EQ(PointerToWord32(Word32ToPointer(word)), word);
    }
}

TEST(VmBlock, EveryRegionLiesBelow2GiBAlignedAndZeroed)
{
    TestDeviceRoot root; // starts from an empty block
    // Alignment 0 asks for the default, which the check below takes as 4096. The sizes 1 and 3 *
    // 4096 + 5 = 12293 are no multiples of a page.
    struct Case {
        std::size_t size;
        std::size_t alignment;
    } cases[] = { { 1, 0 }, { 3 * 4096 + 5, 0 }, { 16 << 20, 0 }, { 100, 1 << 20 },
        { 2 << 20, 64 << 10 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* region = ReserveVmBlock(c.size, c.alignment);
        ASSERT_NE(region, nullptr);
        std::uintptr_t start = Address(region);
        EXPECT_LE(start + c.size, kVmBlockLimit);
        EXPECT_EQ(start % (c.alignment ? c.alignment : 4096), 0u);
        EXPECT_TRUE(AllZero(region, c.size));
        // Regions stay reserved through the loop, so a later one that overlapped this one would
        // find 0xA5 bytes in its zero check.
        std::memset(region, 0xA5, c.size);
        EXPECT_EQ(PointerToWord32(static_cast<char*>(region) + c.size - 1), start + c.size - 1);
        EXPECT_TRUE(VmBlockContains(region, c.size));
        EXPECT_TRUE(VmBlockContains(static_cast<char*>(region) + c.size - 1));
    }
    VmBlockExtent mapping = VmBlockMapping();
    EXPECT_NE(mapping.start, 0u);
    EXPECT_LE(mapping.end, kVmBlockLimit);
    int onStack = 0;
    EXPECT_FALSE(VmBlockContains(&onStack));
}

TEST(VmBlock, ReleasedRegionsMergeAndComeBackZeroed)
{
    TestDeviceRoot root; // starts from an empty block
    const std::size_t page = 4096;
    char* a = static_cast<char*>(ReserveVmBlock(2 * page));
    char* b = static_cast<char*>(ReserveVmBlock(3 * page));
    char* c = static_cast<char*>(ReserveVmBlock(page));
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(b, a + 2 * page); // first fit in a fresh block: one after the other
    std::memset(a, 1, 2 * page);
    std::memset(b, 2, 3 * page);
    // The region with the higher address goes first, so releasing a must join it with the free
    // space that follows. c stays reserved and closes the hole at exactly 5 pages.
    EXPECT_TRUE(ReleaseVmBlock(b));
    EXPECT_TRUE(ReleaseVmBlock(a));
    EXPECT_FALSE(VmBlockContains(a));
    EXPECT_FALSE(VmBlockContains(c - 1));
    EXPECT_TRUE(VmBlockContains(c));
    EXPECT_FALSE(VmBlockContains(c, page + 1)); // runs past the region

    char* merged = static_cast<char*>(ReserveVmBlock(5 * page)); // fits only in a + b together
    EXPECT_EQ(merged, a);
    EXPECT_TRUE(AllZero(merged, 5 * page));
}

TEST(VmBlock, BadRequestsAreRefusedWithTheirErrors)
{
    TestDeviceRoot root; // starts from an empty block
    // 3 * 4096 is a multiple of the page but no power of two. The last size is one page short of 2
    // GiB and must still be refused for lack of room.
    struct Case {
        std::size_t size;
        std::size_t alignment;
        DWORD error;
    } cases[] = {
        { 0, 0, ERROR_INVALID_PARAMETER },
        { 4096, 3 * 4096, ERROR_INVALID_PARAMETER },
        { std::size_t(3) << 30, 0, ERROR_NOT_ENOUGH_MEMORY }, // could never lie below 2 GiB
        { (std::size_t(2) << 30) - 4096, 0, ERROR_NOT_ENOUGH_MEMORY },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Cleared so that an error left by the previous case cannot pass for this one.
        SetLastError(0);
        EXPECT_EQ(ReserveVmBlock(c.size, c.alignment), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    char* region = static_cast<char*>(ReserveVmBlock(8192));
    ASSERT_NE(region, nullptr);
    // Only the start of a region releases it. The refused call must leave the region whole, since
    // the release by its start still succeeds.
    EXPECT_FALSE(ReleaseVmBlock(region + 4096));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
    EXPECT_TRUE(ReleaseVmBlock(region));
    EXPECT_FALSE(ReleaseVmBlock(region));
}

TEST(Callbacks, IdsResolveOnlyToTheirOwnFunctionAndType)
{
    TestDeviceRoot root; // starts from an empty table
    CallbackId twice = RegisterCallback(&Twice);
    CallbackId thrice = RegisterCallback(&Thrice);
    CallbackId ping = RegisterCallback(&Ping);
    for (CallbackId id : { twice, thrice, ping }) {
        EXPECT_NE(id, 0u);
        EXPECT_NE(id, 0xFFFFFFFFu);
    }
    EXPECT_NE(twice, thrice);
    // Registering the same function again yields the id it already has.
    EXPECT_EQ(RegisterCallback(&Twice), twice);

    ASSERT_NE(ResolveCallback<int(int)>(twice), nullptr);
    EXPECT_EQ(ResolveCallback<int(int)>(twice)(5), 10);
    EXPECT_EQ(ResolveCallback<int(int)>(thrice)(5), 15);
    EXPECT_EQ(ResolveCallback<void(const char*)>(ping), &Ping);

    EXPECT_EQ(ResolveCallback<void(const char*)>(twice), nullptr); // another function type
    EXPECT_EQ(ResolveCallback<int(long)>(twice), nullptr);
    // The last forgery relies on bit 0 of an issued id being clear: if it were set, twice | 1u
    // would be twice itself and resolve.
    for (CallbackId forged : { 0u, 0xFFFFFFFFu, twice + 400, twice ^ (1u << 18), twice | 1u })
        EXPECT_EQ(ResolveCallback<int(int)>(forged), nullptr) << forged;
}

TEST(Callbacks, UnregisteredIdsStayRefused)
{
    TestDeviceRoot root; // starts from an empty table
    CallbackId stale = RegisterCallback(&Twice);
    EXPECT_TRUE(UnregisterCallback(stale));
    EXPECT_FALSE(UnregisterCallback(stale));
    EXPECT_EQ(ResolveCallback<int(int)>(stale), nullptr);

    CallbackId fresh = RegisterCallback(&Thrice); // may reuse the slot, never the id
    EXPECT_NE(fresh, stale);
    // Thrice has the same type as Twice, so the type check alone would not stop the stale id from
    // reaching it in a reused slot.
    EXPECT_EQ(ResolveCallback<int(int)>(stale), nullptr);
    EXPECT_EQ(ResolveCallback<int(int)>(fresh)(1), 3);
}
