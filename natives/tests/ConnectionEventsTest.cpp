// The connection events on our VM: a Java program starts the connection thread, whose queues
// the port's worker threads post into; what the Java listener hears, in order, word by word.
#include "natives/tests/JavaRun.h"

#include "platform/vm/Bindings.h"
#include "vmservices/mvConnection.h"
#include "vmservices/mvEvent.h"
#include "vmservices/mvProperty.h"
#include "vmservices/tests/fakes/mvVmFake.h"
#include "wbx/src/kjava/kjava_core.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using platform::vm::NativeBinding;

constexpr const char* kThreadClass = "com/ostrel/cldc/micro/event/ConnectionEventThread";

vmNativeFunction g_initEventQueue = nullptr;

// One worker thread posts, as the port's do, while the VM thread waits for it.
void PostFromWorker()
{
    std::thread worker([] {
        EXPECT_EQ(AmNotifySocketEvent(7, 1, 10), 1);
        EXPECT_EQ(AmNotifySocketEvent(7, 6, 0), 0) << "port event 6 is no socket event";
        EXPECT_EQ(AmNotifyUdpEvent(8, 2, 5), 1);
        EXPECT_EQ(AmNotifyUdpReceiveEvent(8, 100, 1, 2), 1);
        EXPECT_EQ(AmCommNotifyEvent(1, 3, 4), 1);
        EXPECT_EQ(AmNotifyHttpEvent(9, 8, 0), 1);
        EXPECT_EQ(AmNotifySecureSocketEvent(3, 2, -1), 1);
        EXPECT_EQ(AmNotifySocketEvent(7, 5, 0), 1);
    });
    worker.join();
}

// The bound native makes the queues; the posts follow before the Java thread first waits (the
// test hooks' idle wait wakes no thread blocked on an event queue).
void InitThenPost()
{
    g_initEventQueue();
    PostFromWorker();
}

void BeforeMain()
{
    kjava_core_init();
    mv_vm_fake::SetInRun(true);
    mvEventSource_reset();
    mvK6Event_initialize();
    mvProperty_initBuffer();
    mvConnection_initialize();
    g_initEventQueue = platform::vm::FindNativeBinding(kThreadClass, "initEventQueue", "(I)I");
    ASSERT_NE(g_initEventQueue, nullptr);
    static constexpr NativeBinding kPosting[]
        = { { kThreadClass, "initEventQueue", "(I)I", InitThenPost } };
    platform::vm::RegisterNativeBindings(kPosting);
}

TEST(ConnectionEvents, PostsOfEveryKindReachTheJavaListenerInPostingOrder)
{
    // java/connections, compiled against the ROM at build time.
    const auto run
        = natives_test::RunJavaMain(MIVREL_CONNECTIONS_JAR, "com.example.Connections", BeforeMain);
    mv_vm_fake::SetInRun(false);
    kjava_core_fini();
    platform::vm::ResetNativeBindingsForTests();
    ASSERT_EQ(run.exitCode, 0) << run.vmOutput << run.out;
    EXPECT_EQ(run.out,
        "started\n"
        "1 7 0 10\n" // {type, connection, code, value}: port event 1 is code 0
        "4 8 3 5\n" // datagram kind 2 is code 3
        "4 8 2 100 1 2\n" // a datagram receive has six words
        "5 1 3 4\n"
        "6 9 8 0\n"
        "3 3 2 -1\n"
        "1 7 4 0\n");
}

} // namespace
