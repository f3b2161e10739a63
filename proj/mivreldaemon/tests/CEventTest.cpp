#include "proj/mivreldaemon/CEvent.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

namespace {

using platform::testsupport::ChildProcess;
using platform::testsupport::TestDeviceRoot;

// Opens the event the test made and waits for the test to set it: 0 when it was set.
MIVREL_TEST_CHILD(WaitOnSharedEvent)
{
    CEvent event(u"DaemonTestEvent", true);
    if (event.IsCreated())
        return 2;
    return event.Wait(10000) == WAIT_OBJECT_0 ? 0 : 1;
}

// Makes an event and holds it until it is killed.
MIVREL_TEST_CHILD(HoldEventUntilKilled)
{
    CEvent event(u"DaemonOrphanEvent", true);
    CEvent never(u"DaemonNeverSetEvent", true);
    never.Wait(60000);
    return 0;
}

TEST(CEvent, OneNameIsOneEventAcrossProcessesWhileAHandleLives)
{
    TestDeviceRoot root;
    {
        CEvent first(u"DaemonTestEvent", true);
        EXPECT_TRUE(first.IsCreated());
        EXPECT_EQ(first.Wait(0), WAIT_TIMEOUT);
        CEvent second(u"DaemonTestEvent", true);
        EXPECT_FALSE(second.IsCreated());
        second.SetEvent();
        EXPECT_EQ(first.Wait(0), WAIT_OBJECT_0);
        first.ResetEvent();

        // Manual reset: the child sees the set whether it opens the name before or after it.
        ChildProcess child("WaitOnSharedEvent");
        first.SetEvent();
        EXPECT_EQ(child.Wait(), 0);
    }
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"DaemonTestEvent"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    ChildProcess owner("HoldEventUntilKilled");
    ASSERT_TRUE(platform::testsupport::WaitUntil([] {
        HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, u"DaemonOrphanEvent");
        if (h)
            CloseHandle(h);
        return h != nullptr;
    }));
    owner.Kill();
    EXPECT_EQ(owner.Wait(), 128 + 9);
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"DaemonOrphanEvent"), nullptr);
}

} // namespace
