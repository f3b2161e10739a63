/*
 * Checks that the outermost device root runs the registered layer resets top layer first, both
 * when it is made and when it ends, and that state bound to a device root goes stale under a new
 * one. Each reset notes its layer in a shared log, which the tests arm, clear, compare with the
 * expected order and disarm again.
 */
#include "platform/win/ModuleState.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using platform::testsupport::TestDeviceRoot;

namespace {

// Resets of three layers, registered in an order the registry must not keep.
struct ResetLog {
    bool armed = false;
    bool refuse = false;
    std::vector<std::string> entries;
};

ResetLog& Log() { return platform::win::Module<ResetLog>(); }

void Note(const char* layer)
{
    if (Log().armed)
        Log().entries.push_back(layer);
}

void KernelReset() { Note("kernel"); }
void HostReset() { Note("host"); }
void UserReset()
{
    // Thrown ahead of the note, so a refused reset leaves no entry. In the order host, user,
    // kernel the log then holds just host.
    if (Log().refuse)
        throw std::logic_error("refused");
    Note("user");
}

MIVREL_TEST_RESET(Kernel, KernelReset);
MIVREL_TEST_RESET(Host, HostReset);
MIVREL_TEST_RESET(User, UserReset);

TEST(ModuleState, TheOutermostRootResetsTopLayerFirstWhenMadeAndWhenItEnds)
{
    const std::vector<std::string> topFirst { "host", "user", "kernel" };
    Log().armed = true;
    Log().entries.clear();
    {
        TestDeviceRoot root;
        EXPECT_EQ(Log().entries, topFirst);
        Log().entries.clear();
        {
            TestDeviceRoot nested;
        }
        EXPECT_TRUE(Log().entries.empty()) << "a root inside a test only changes the device root";
    }
    EXPECT_EQ(Log().entries, topFirst);
    Log().armed = false;
}

TEST(ModuleState, ARootAResetRefusesIsNotMadeAndTheNextIsTheBoundaryAgain)
{
    Log().armed = true;
    Log().entries.clear();
    Log().refuse = true;
    EXPECT_THROW(TestDeviceRoot root, std::logic_error);
    EXPECT_EQ(Log().entries, std::vector<std::string> { "host" }) << "the layers below are spared";
    Log().refuse = false;
    Log().entries.clear();
    {
        TestDeviceRoot root;
        EXPECT_EQ(Log().entries, (std::vector<std::string> { "host", "user", "kernel" }));
    }
    Log().armed = false;
}

TEST(ModuleState, DeviceBoundStateRenewsOnceForEachNewRoot)
{
    TestDeviceRoot root;
    platform::win::DeviceBound bound;
    bound.Claim();
    // Claim ties the state to the root now in force, so there is nothing to renew until another
    // root is made.
    EXPECT_FALSE(bound.Renew());
    {
        TestDeviceRoot other;
        EXPECT_FALSE(bound.Current());
        EXPECT_TRUE(bound.Renew()) << "the first caller under the new root drops the old state";
        EXPECT_FALSE(bound.Renew());
    }
}

} // namespace
