#include "platform/win/HandleTable.h"
#include "platform/win/Errors.h"
#include "platform/win/Handles.h"

#include <gtest/gtest.h>

using platform::win::HandleTable;

namespace {
struct Thing {
    int value;
};
struct Other {
    int value;
};
} // namespace

TEST(HandleTable, RefusesStaleForgedAndWrongTypeHandles)
{
    HandleTable<Thing> things(1);
    HandleTable<Other> others(2);
    std::uint32_t h = things.Insert(std::make_shared<Thing>(Thing { 7 }));
    ASSERT_NE(h, 0u);
    EXPECT_NE(h, 0xFFFFFFFFu);
    EXPECT_EQ(things.Lookup(h)->value, 7);

    // forged: flag bits, slot out of range, generation zero
    for (std::uint32_t forged : { h | 1u, h + (100u << 2), h & ~(0x1FFFu << 18), 0u, 0xFFFFFFFFu })
        EXPECT_EQ(things.Lookup(forged), nullptr) << std::hex << forged;

    // wrong type: the other table's first handle does not name the thing
    std::uint32_t o = others.Insert(std::make_shared<Other>(Other { 1 }));
    EXPECT_NE(o, h);
    EXPECT_EQ(things.Lookup(o), nullptr);

    // stale: removed, and its slot reused by a new object
    ASSERT_NE(things.Remove(h), nullptr);
    EXPECT_EQ(things.Lookup(h), nullptr);
    std::uint32_t again = things.Insert(std::make_shared<Thing>(Thing { 8 }));
    EXPECT_NE(again, h);
    EXPECT_EQ(things.Lookup(h), nullptr);
    EXPECT_EQ(things.Lookup(again)->value, 8);
    EXPECT_EQ(things.Remove(h), nullptr);
}

TEST(KernelHandles, CloseOfABadHandleFailsWithInvalidHandle)
{
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x40004)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
}
