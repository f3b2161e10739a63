/*
 * Checks that a recorder sees calls made on another thread, waits for a number of them by prefix,
 * and can be emptied.
 */
#include "platform/testsupport/CallRecorder.h"

#include <gtest/gtest.h>

#include <thread>

using platform::testsupport::CallRecorder;

namespace {

TEST(CallRecorder, WaitForSeesCallsOfAnotherThreadByPrefixAndCount)
{
    CallRecorder calls;
    std::thread caller([&] {
        calls.Record("wm_gfx_Paint 1");
        calls.Record("OnVmKeyMessage 256 0x75");
        calls.Record("wm_gfx_Paint 2");
    });
    // Waits before the join, while calls may still be arriving; the key message between the two
    // paints must not count.
    EXPECT_TRUE(calls.WaitFor("wm_gfx_Paint", 2, 10000));
    caller.join();
    EXPECT_EQ(calls.CallsStartingWith("wm_gfx_Paint"),
        (std::vector<std::string> { "wm_gfx_Paint 1", "wm_gfx_Paint 2" }));
    EXPECT_EQ(calls.Calls().size(), 3u);
}

TEST(CallRecorder, WaitForGivesUpAtTheDeadlineAndClearForgets)
{
    CallRecorder calls;
    calls.Record("Pause");
    EXPECT_FALSE(calls.WaitFor("Pause", 2, 20));
    calls.Clear();
    EXPECT_TRUE(calls.Calls().empty());
    EXPECT_FALSE(calls.WaitFor("Pause", 1, 0));
    // Zero calls wanted is met at once, even with nothing recorded.
    EXPECT_TRUE(calls.WaitFor("Pause", 0, 0));
}

} // namespace
