// The connection event queues and their posters, the open-connection list with its closes on
// suspend and release, and the record-store files a stopping VM closes.
#include "vmservices/mvConnection.h"

#include "platform/vm/testhooks/TestHooks.h"
#include "qzc/src/qm_file_fs.h"
#include "qzc/src/tests/RunningSuite.h"
#include "vmservices/mvPlatformResource.h"
#include "vmservices/mvProperty.h"
#include "vmservices/tests/EventFixture.h"
#include "vmservices/tests/fakes/PortConnectionsFake.h"
#include "wbx/src/kjava/HostLink.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace services_core {
namespace {

using Events = std::vector<std::vector<int32_t>>;

// Each test starts with an empty call recorder and a freshly initialized connection module, on top
// of the event system the base fixture sets up. The event queues are not made here, so a test can
// first see what a post does without them.
class Connections : public EventFixture {
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        port_connections_fake::Recorder().Clear();
        mvProperty_initBuffer();
        mvConnection_initialize();
    }
    // The fatal line the step ends the run with.
    static std::string Fatal(const std::function<void()>& step)
    {
        // The VM output only grows, and a test may call this several times, so the old length
        // marks where this step's own text begins.
        const size_t before = platform::vm::testhooks::VmOutput().size();
        try {
            step();
            ADD_FAILURE() << "the run went on";
        } catch (const platform::vm::RunExit& exit) {
            // The end of a run arrives as a RunExit exception. Catching it here lets the same test
            // go on to another fatal step.
            EXPECT_EQ(exit.ExitCode(), -1);
        }
        return platform::vm::testhooks::VmOutput().substr(before);
    }
    // Builds an open connection by writing the record directly, without asking the port to open
    // anything. The handle is stored as given, so a test can pass -1 to get a record no real open
    // would leave.
    static MvConnectionRecord* Open(int32_t type, int32_t handle)
    {
        MvConnectionRecord* record = mvConnection_newRecord(type);
        EXPECT_NE(record, nullptr);
        record->state = kMvConnectionOpen;
        record->nativeHandle = handle;
        EXPECT_EQ(mvConnection_register(record), 0);
        return record;
    }
};

} // namespace

TEST_F(Connections, EventsReachTheConnectionThreadInPostingOrder)
{
    EXPECT_EQ(AmNotifySocketEvent(7, 1, 10), 0);
    EXPECT_EQ(console_recorder::Take(),
        "----- connection event: no init queue.\nSOCKET: event notification failure\n")
        << "before ConnectionEventThread made its queues";

    // These maxima also decide the room of the queues: 32 sockets go with 640 words, 9 serial
    // ports with 180 and 6 secure sockets with 120, which is 20 words for each connection.
    EXPECT_EQ(mvConnection_getMaxSockets(), 32);
    EXPECT_EQ(mvConnection_getMaxDatagrams(), 3);
    EXPECT_EQ(mvConnection_getMaxSecureSockets(), 6);
    EXPECT_EQ(mvConnection_getSerialPortCount(), 9) << "COM1 to COM9";
    // The longest event is the UDP receive with 6 words, seen below as 4, 8, 2, 100, 1, 2.
    EXPECT_EQ(mvConnectionEvent_getMaxEventWords(), 6);
    const int32_t thread = mvConnectionEvent_initQueues();

    // The posts come from a worker thread, as the port's do.
    std::thread worker([] {
        // A socket event goes out as queue type, handle, event and value. The port's event number
        // is lowered by one on the way, so 1 becomes 0 here and 5 becomes 4 in the last post.
        EXPECT_EQ(AmNotifySocketEvent(7, 1, 10), 1);
        EXPECT_EQ(AmNotifySocketEvent(7, 6, 0), 0) << "port event 6 is no socket event";
        EXPECT_EQ(AmNotifyUdpEvent(8, 2, 5), 1);
        EXPECT_EQ(AmNotifyUdpReceiveEvent(8, 100, 1, 2), 1);
        EXPECT_EQ(AmCommNotifyEvent(1, 3, 4), 1);
        EXPECT_EQ(AmNotifyHttpEvent(9, 8, 0), 1);
        EXPECT_EQ(AmNotifyHttpEvent(0, 8, 0), 1) << "the agent's own request posts nothing";
        EXPECT_EQ(AmNotifySecureSocketEvent(3, 2, 1), 1);
        EXPECT_EQ(AmNotifySocketEvent(7, 5, 0), 1);
    });
    // The join comes before the queues are read, so every post is in and the order below is
    // settled.
    worker.join();
    EXPECT_EQ(console_recorder::Take(), "");
    // The events lie in several queues, one for each type in the first word, yet come out in the
    // order they were posted. The two refused or ignored posts, port event 6 and HTTP handle 0,
    // leave no trace.
    EXPECT_EQ(TakeAll(thread),
        (Events { { 1, 7, 0, 10 }, { 4, 8, 3, 5 }, { 4, 8, 2, 100, 1, 2 }, { 5, 1, 3, 4 },
            { 6, 9, 8, 0 }, { 3, 3, 2, 1 }, { 1, 7, 4, 0 } }));

    EXPECT_EQ(AmNotifyUdpEvent(8, 3, 0), 0);
    EXPECT_EQ(console_recorder::Take(), "[AmNotifyUdpEvent] Invalid event type:3\n");
    const int32_t words[2] = { 0, 0 };
    // Type 2 has no queue, so the lookup logs its own line, the post then logs the missing queue,
    // and the result is 0.
    EXPECT_EQ(mvConnectionEventType(2, 1, words, 2), 0);
    EXPECT_EQ(console_recorder::Take(),
        "----- connection event: unkown queue.\n----- connection event: no init queue.\n");
}

TEST_F(Connections, QueuesAreSizedByTheConnectionMaxima)
{
    const int32_t thread = mvConnectionEvent_initQueues();
    struct Case {
        std::function<int32_t()> post;
        int32_t fits;
    };
    // A queue stores one extra word with each event. A socket event of 4 words therefore takes 5,
    // and 640 / 5 = 128 fit; a UDP receive of 6 words takes 7, and 105 / 7 = 15 fit.
    for (const Case& c : {
             Case { [] { return AmNotifySocketEvent(1, 2, 0); }, 128 }, // 640 words
             Case { [] { return AmNotifyUdpReceiveEvent(2, 1, 2, 3); }, 15 }, // 105 words
             Case { [] { return AmCommNotifyEvent(1, 2, 3); }, 36 }, // 180 words
             Case { [] { return AmNotifySecureSocketEvent(1, 2, 3); }, 24 }, // 120 words
             Case { [] { return AmNotifyHttpEvent(1, 2, 3); }, 9 }, // 45 words
         }) {
        SCOPED_TRACE(c.fits);
        // Fill the queue to the exact count, then one more post must be refused. Draining
        // everything afterwards keeps the next case from finding leftovers.
        for (int32_t i = 0; i < c.fits; ++i)
            ASSERT_EQ(c.post(), 1);
        EXPECT_EQ(c.post(), 0);
        EXPECT_EQ(static_cast<int32_t>(TakeAll(thread).size()), c.fits);
        console_recorder::Take();
    }
}

TEST_F(Connections, HostNameResultsGoToTheUdpQueryQueue)
{
    EXPECT_EQ(AmNotifyHostNameEvent(42), 0);
    EXPECT_EQ(console_recorder::Take(), "UDP query event queue is not initialized.\n");
    // Room for two results of one word each. The negative result below is carried like any other
    // value.
    const int32_t thread = mvUdpQueryEvent_initQueue(2, 1);
    EXPECT_EQ(AmNotifyHostNameEvent(42), 1);
    EXPECT_EQ(AmNotifyHostNameEvent(-3), 1);
    EXPECT_EQ(AmNotifyHostNameEvent(5), 0) << "two results fit";
    EXPECT_EQ(TakeAll(thread), (Events { { 42 }, { -3 } }));
}

TEST_F(Connections, CloseAllClosesWhatIsOpenAndSkipsWhatIsClosing)
{
    const int32_t thread = mvConnectionEvent_initQueues();
    MvConnectionRecord* open = Open(kMvConnectionSocket, 5);
    MvConnectionRecord* closing = Open(kMvConnectionDatagram, 6);
    // Only the state changes and the record stays on the list, so closeAll has to pass over it by
    // its state.
    closing->state = kMvConnectionClosed;
    MvConnectionRecord* unregistered = Open(kMvConnectionHttp, 7);
    // Unregistering hands back the record it found, and null once the record is no longer listed.
    EXPECT_EQ(mvConnection_unregister(unregistered), unregistered);
    EXPECT_EQ(mvConnection_unregister(unregistered), nullptr);

    mvConnection_closeAll();
    EXPECT_EQ(port_connections_fake::Recorder().Calls(),
        (std::vector<std::string> { "QmSocketClose 5" }));
    // The record is still readable after closeAll, which marks it closed and takes it off the
    // list.
    EXPECT_EQ(open->state, kMvConnectionClosed);
    EXPECT_EQ(mvConnection_unregister(open), nullptr) << "the list is empty";
    // Only the socket that was really closed reports. Its 4 is the lowered form of the port's
    // event 5.
    EXPECT_EQ(TakeAll(thread), (Events { { 1, 5, 4, 0 } })) << "the port reports its close";
}

TEST_F(Connections, SuspendClosesResumeFindsNothingOpenReleaseForgetsTheList)
{
    Open(kMvConnectionSecureSocket, 1);
    Open(kMvConnectionSerial, 2);
    mvPlatformResourceSuspend();
    EXPECT_EQ(port_connections_fake::Recorder().Calls(),
        (std::vector<std::string> { "QmCommClose 2", "QmSecureSocketClose 1" }))
        << "the last registered first";
    // Suspend emptied the list, so resume meets no record and the run goes on. A record in state 0
    // would end it, as the next test shows.
    mvPlatformResourceResume();
    Open(kMvConnectionDatagram, 3);
    mvPlatformResource_releaseAll();
    // Filtered by name because the recorder still holds the two closes from the suspend.
    EXPECT_EQ(port_connections_fake::Recorder().CallsStartingWith("QmUdpClose"),
        (std::vector<std::string> { "QmUdpClose 3" }));
    MvConnectionRecord* late = mvConnection_newRecord(kMvConnectionSocket);
    EXPECT_EQ(mvConnection_register(late), -1) << "no list after the release";
}

TEST_F(Connections, AnIllegalRecordEndsTheRun)
{
    Open(kMvConnectionSocket, -1);
    EXPECT_EQ(Fatal(mvConnection_closeAll), "Fatal error: CONNECTION: illegal status\n")
        << "open without a handle";
    // Closing starts with the last registered record, so the new one is met before anything the
    // previous step may have left on the list.
    Open(2, 4);
    EXPECT_EQ(Fatal(mvConnection_closeAll), "Fatal error: CONNECTION: illegal status\n")
        << "record type 2";
    // Made without Open so that its state stays 0, which is neither open nor closed. Both resume
    // and closeAll treat that as fatal.
    MvConnectionRecord* fresh = mvConnection_newRecord(kMvConnectionSocket);
    ASSERT_EQ(mvConnection_register(fresh), 0);
    EXPECT_EQ(Fatal(mvConnection_onResume), "Fatal error: CONNECTION: illegal status\n");
    EXPECT_EQ(Fatal(mvConnection_closeAll), "Fatal error: CONNECTION: illegal status\n")
        << "state 0";
}

// The device and its suite come first: a test device root resets the process's modules.
struct SuiteDevice {
    qzfstest::RunningSuite suite;
};
// Base classes are constructed in the order written and destroyed in reverse. With the two
// swapped, the device's reset would undo what EventFixture has just set up.
class StoppingVm : public SuiteDevice, public EventFixture { };

TEST_F(StoppingVm, ClosesTheRecordStoreFilesLeftOpen)
{
    initialize_qm_fs();
    const std::u16string vendor = u"Maker", name = u"Game";
    char16_t files[2][32] = {};
    QmFileHandle handles[2] = {};
    for (int32_t type = 0; type < 2; ++type) {
        // The lengths 5 and 4 count the characters of the two names. Type 0 gives the file read
        // below as 0.rs1 and type 1 gives 0.rs2.
        ASSERT_EQ(QmFileGetNameBySuite(vendor.data(), 5, name.data(), 4, type, files[type]), 0);
        handles[type] = QmFileOpen(files[type], 16, QM_FILE_CREATE);
        ASSERT_GT(handles[type], 0);
        ASSERT_EQ(mvRms_registerOpenFile(handles[type]), 0);
    }
    // From here the writes are held in the cache, so the host file stays empty until the files are
    // closed.
    ASSERT_EQ(QmFileBeginCommit(vendor.data(), 5, name.data(), 4), 0);
    ASSERT_EQ(QmFileWrite(handles[0], "first", 5), 0);
    ASSERT_EQ(QmFileWrite(handles[1], "second", 6), 0);
    EXPECT_EQ(mvRms_registerOpenFile(0), 0);
    EXPECT_EQ(mvRms_unregisterOpenFile(0), 0) << "0 is kept as -1 and found as -1";
    // A handle that was never registered also gives 0, so the result does not tell whether
    // something was found.
    EXPECT_EQ(mvRms_unregisterOpenFile(12345), 0);
    EXPECT_EQ(qzfstest::ReadHost(suite.Host("0.rs1")), "") << "still in the cache";

    // The stop closes each registered file, and the close brings the cached text to the host.
    mvPlatformResource_onVmStopped();
    EXPECT_EQ(qzfstest::ReadHost(suite.Host("0.rs1")), "first");
    EXPECT_EQ(qzfstest::ReadHost(suite.Host("0.rs2")), "second");
    EXPECT_EQ(QmFileClose(handles[0]), -1) << "closed by the stop";
    EXPECT_EQ(mvRms_unregisterOpenFile(handles[1]), 0) << "the list is gone";
    finalize_qm_fs();
}

// The VM's stop clears the soft-key labels through the host, whether or not a run is in
// progress: the next MIDlet's bar starts without the last one's labels.
TEST(StoppedVm, ClearsTheSoftKeyLabelsThroughTheHost)
{
    // The lambda below captures nothing, so the count has to be static for it to reach. It is set
    // to 0 again in case the test is repeated in one process.
    static int clears = 0;
    clears = 0;
    HostLink link {};
    link.clearSoftKeyLabels = [] {
        ++clears;
        return int32_t(0);
    };
    SetHostLink(link);
    mvPlatformResource_onVmStopped();
    EXPECT_EQ(clears, 1);
    // An empty link takes the callback away, which also keeps later tests from reaching this
    // counter.
    SetHostLink(HostLink {});
    mvPlatformResource_onVmStopped();
    EXPECT_EQ(clears, 1) << "no host linked: nothing to clear";
}

} // namespace services_core
