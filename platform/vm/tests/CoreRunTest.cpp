// The test core's run against a test's device root: the outermost root resets every module,
// the VM block's regions among them, so one made while a core runs would zero the core's heap,
// thread records and stacks under it. The root is refused instead, and the core goes on.
#include "platform/testsupport/TestSupport.h"
#include "platform/vm/Heap.h"
#include "platform/vm/testhooks/TestHooks.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace platform::vm {
namespace {

TEST(CoreRunRoot, ARootMadeOverALiveCoreIsRefusedAndTheCoreGoesOn)
{
    testhooks::CoreRun run;
    ASSERT_TRUE(run.Started());
    VmThread* thread = CurrentThread();
    EXPECT_THROW(platform::testsupport::TestDeviceRoot root, std::logic_error);
    PushInt(thread, 7);
    EXPECT_EQ(PeekWord(thread, 0), 7u);
    PopWords(thread, 1);
}

TEST(CoreRunRoot, ARootInsideTheTestsRootOnlyChangesTheDeviceRoot)
{
    platform::testsupport::TestDeviceRoot root;
    testhooks::CoreRun run;
    ASSERT_TRUE(run.Started());
    {
        platform::testsupport::TestDeviceRoot nested;
    }
    PushInt(CurrentThread(), 7);
    EXPECT_EQ(PeekWord(CurrentThread(), 0), 7u);
    PopWords(CurrentThread(), 1);
}

} // namespace
} // namespace platform::vm
