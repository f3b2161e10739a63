// The natives' guards under the stress collector: a handle scope holds exactly its slots, a
// temporary root keeps a local valid across allocations and restores the count, a pinned array
// keeps its elements in place.
#include "vmservices/mvNativeScope.h"

#include "platform/vm/Runtime.h"
#include "platform/win/Word32.h"
#include "vmservices/tests/NativeTest.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace platform::vm;
using services_core::NativeTest;
using testhooks::MakeString;
using testhooks::StringText;
using NativeGuards = NativeTest;

void DeclaresOneSlotTooMany()
{
    vmNativePopObject();
    HandleScope<2> scope;
    scope.Declare();
    scope.Declare();
    scope.Declare();
}

// Two slots, each filled by an allocation that moves the other's object.
void FillsBothSlots()
{
    vmNativePopObject();
    HandleScope<2> scope;
    JavaRef* first = scope.Declare();
    JavaRef* second = scope.Declare();
    vmNewStringFromUnicode(u"first", 5, first);
    vmNewStringFromUnicode(u"second", 6, second);
    JavaRef pair = mvNativeMethod_newString(u"", 0); // moves both once more
    (void)pair;
    vmNativeReturnInt(static_cast<std::int32_t>(*first));
}

TEST_F(NativeGuards, AHandleScopeHandsOutItsSlotsAndRefusesOneMore)
{
    EXPECT_EQ(StringText(Call(FillsBothSlots, 0, NativeOutcome::Returned)), u"first");
    EXPECT_NE(FatalText(DeclaresOneSlotTooMany).find("Fatal error: handle scope full"),
        std::string::npos);
}

// Pops a String, allocates (moving it), then stores it into a new Object[1] and allocates once
// more, which walks the array. Rooted, the stored reference is the moved String; left out of the
// roots, the local is stale and the collector finds a reference to no object.
bool g_rooted;
void StoresTheArgumentAfterAllocating()
{
    JavaRef text = vmNativePopObject();
    const std::int32_t before = vmTemporaryRoots->count;
    JavaRef result = 0;
    {
        JavaRef array = 0;
        TempRoot keepArray(array);
        std::optional<TempRoot> keepText;
        if (g_rooted)
            keepText.emplace(text);
        vmNewArray(kVmArrayObject, 1, &array);
        static_cast<JavaRef*>(mvNativeMethod_getArrayData(array))[0] = text;
        mvNativeMethod_newByteArray(nullptr, 8);
        result = array;
    }
    EXPECT_EQ(vmTemporaryRoots->count, before);
    vmNativeReturnInt(static_cast<std::int32_t>(result));
}

TEST_F(NativeGuards, ATemporaryRootKeepsALocalValidAcrossMovesAndRestoresTheCount)
{
    g_rooted = true;
    JavaRef text = MakeString(u"moved around");
    JavaRef array = Call(StoresTheArgumentAfterAllocating, text, NativeOutcome::Returned);
    ASSERT_NE(array, 0u);
    EXPECT_EQ(StringText(static_cast<JavaRef>(mvNativeMethod_getIntArrayElement(array, 0))),
        u"moved around");

    g_rooted = false;
    EXPECT_NE(FatalText(StoresTheArgumentAfterAllocating, MakeString(u"left behind"))
                  .find("Fatal error: the collector found a reference to no object"),
        std::string::npos);
}

// Pins a byte array, allocates while holding its address, then writes through it.
void WritesThroughAPinAcrossAllocations()
{
    JavaRef bytes = vmNativePopObject();
    {
        PinnedArray<std::int8_t> pinned(bytes);
        if (!pinned.Pinned() || pinned.Elements().size() != 4) {
            mvNativeMethod_throwException("java/lang/IllegalStateException");
            return;
        }
        std::int8_t* before = pinned.Elements().data();
        for (int i = 0; i < 3; ++i)
            mvNativeMethod_newByteArray(nullptr, 16);
        if (before != pinned.Elements().data()
            || mvNativeMethod_getArrayData(bytes) != static_cast<void*>(before)) {
            mvNativeMethod_throwException("java/lang/IllegalStateException");
            return;
        }
        for (std::int8_t& b : pinned.Elements())
            b = 42;
    }
    vmNativeReturnInt(static_cast<std::int32_t>(bytes));
}

TEST_F(NativeGuards, APinnedArrayHoldsStillUntilTheGuardEnds)
{
    JavaRef bytes = mvNativeMethod_newByteArray("\x01\x02\x03\x04", 4);
    CoreRoot keep(&bytes);
    JavaRef same = Call(WritesThroughAPinAcrossAllocations, bytes, NativeOutcome::Returned);
    ASSERT_EQ(same, bytes);
    const auto* data = static_cast<const std::int8_t*>(mvNativeMethod_getArrayData(bytes));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(data[i], 42);
    // Unpinned again: the next allocation moves it
    const JavaRef pinnedAt = bytes;
    mvNativeMethod_newByteArray(nullptr, 16);
    EXPECT_NE(bytes, pinnedAt);

    PinnedArray<std::int8_t> none(0);
    EXPECT_FALSE(none.Pinned());
    EXPECT_TRUE(none.Elements().empty());
}

} // namespace
