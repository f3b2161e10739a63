/*
 * Posts requests and timer messages to the virtual machine's queues and checks where they land, in
 * which order they come out and how a queue's event follows its contents. A test hands a record or
 * a code to a target, looks at the queue's event, takes the message, copies what it needs and
 * frees it. Two tests also start the run thread with InitVmQueues, post a start to it and read its
 * answer from the command queue, then wait for the thread to end before they compare the calls
 * that the recording fakes saw.
 */
#include "wbx/src/kjava/VmQueues.h"
#include "host/VmThreads.h"
#include "host/tests/TraceLines.h"
#include "host/tests/fakes/PortStubs.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/win/Windows.h"
#include "wbx/src/kjava/QZTimer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace {

class VmQueues : public ::testing::Test {
protected:
    platform::testsupport::TestDeviceRoot m_root;
};

VmRequest Request(uint32_t code)
{
    VmRequest request {};
    request.origin = VMREQ_ORIGIN_CALLER;
    request.code = code;
    return request;
}

bool Signalled(int queue)
{
    // A timeout of zero only polls. The event has to stay set after this look, because the targets
    // test takes the request through a second wait on the same event.
    return WaitForSingleObject(VmQueueEventHandle(queue), 0) == WAIT_OBJECT_0;
}

// Takes the next request of a queue, waiting up to 5 s for it.
bool TakeRequest(int queue, VmRequest& out)
{
    if (WaitForSingleObject(VmQueueEventHandle(queue), 5000) != WAIT_OBJECT_0)
        return false;
    VmQueueMsg* message = nullptr;
    // The kind is read only after zvo_getMsg has reported a message. A message of another kind is
    // freed here, as the caller learns nothing but false.
    if (!zvo_getMsg(queue, &message) || message->kind != VMMSG_REQUEST) {
        zvo_freeMsg(message);
        return false;
    }
    // The record is copied out before the message that holds it is freed, so the caller has
    // nothing to release.
    out = message->request;
    zvo_freeMsg(message);
    return true;
}

} // namespace

TEST_F(VmQueues, TargetsNameTheirQueuesAndAnUnknownTargetIsDropped)
{
    struct Case {
        int target;
        int queue;
    };
    // Target and queue numbers part from 2 on: target 2 goes to queue 3, target 3 to queue 4 and
    // target 4 to queue 2.
    for (Case c : { Case { 0, 0 }, { 1, 1 }, { 2, 3 }, { 3, 4 }, { 4, 2 } }) {
        SCOPED_TRACE(c.target);
        VmRequest sent = Request(100 + c.target);
        sent.data[199] = 0x5A;
        zvo_postMsg(c.target, &sent);
        // Looking at each queue catches a request that also landed elsewhere. The request is taken
        // before the next target is tried, since one left behind would keep its event set.
        for (int queue = 0; queue < kVmQueueCount; ++queue)
            EXPECT_EQ(Signalled(queue), queue == c.queue) << "queue " << queue;
        VmRequest got {};
        ASSERT_TRUE(TakeRequest(c.queue, got));
        EXPECT_EQ(got.code, sent.code);
        EXPECT_EQ(got.data[199], 0x5A);
    }
    VmRequest lost = Request(VMREQ_STOP);
    zvo_postMsg(7, &lost);
    for (int queue = 0; queue < kVmQueueCount; ++queue)
        EXPECT_FALSE(Signalled(queue));
}

TEST_F(VmQueues, EventIsSignalledExactlyWhileTheListHoldsMessagesWhichComeOutInOrder)
{
    VmQueueMsg* message = nullptr;
    EXPECT_EQ(zvo_getMsg(kRunQueue, &message), nullptr);
    EXPECT_FALSE(Signalled(kRunQueue));
    for (uint32_t code : { 11u, 12u, 13u })
        zvo_postCode(kTargetRunThread, code);
    // Three messages wait at first, so the event must outlast the first two takes and fall with
    // the third.
    for (uint32_t code : { 11u, 12u, 13u }) {
        EXPECT_TRUE(Signalled(kRunQueue));
        ASSERT_NE(zvo_getMsg(kRunQueue, &message), nullptr);
        EXPECT_EQ(message->request.code, code);
        EXPECT_EQ(message->request.origin, VMREQ_ORIGIN_CODE);
        zvo_freeMsg(message);
    }
    EXPECT_FALSE(Signalled(kRunQueue));
    EXPECT_EQ(zvo_getMsg(kRunQueue, &message), nullptr);
}

TEST_F(VmQueues, OnlyRequestAndTimerMessagesCanBeMade)
{
    for (uint32_t kind : { 0u, 2u, 1u, 3u }) {
        SCOPED_TRACE(kind);
        // Null again for each kind, so that a refused kind shows as a pointer left null.
        VmQueueMsg* message = nullptr;
        zvo_allocMsg(kind, &message);
        EXPECT_EQ(message != nullptr, kind == 0 || kind == 2);
        if (message) {
            EXPECT_EQ(message->kind, kind);
        }
        zvo_freeMsg(message);
    }
}

TEST_F(VmQueues, ReplyWaitGivesTheRecordOrAZeroRecordForATimerMessage)
{
    VmRequest reply = Request(VMREQ_ACK);
    reply.origin = VMREQ_ORIGIN_COMMAND;
    reply.data[3] = 9;
    zvo_postMsg(kTargetRunThread, &reply);
    VmQueueMsg* timer = nullptr;
    zvo_allocMsg(VMMSG_TIMER, &timer);
    // The queue takes the message over; the test must not free it after this.
    zvo_putMsg(kRunQueue, timer);

    VmRequest* got = nullptr;
    ASSERT_EQ(zvo_waitVmReply(&got), 1);
    // The first reply is checked before the second wait, because that wait clears the same buffer.
    EXPECT_EQ(got->code, VMREQ_ACK);
    EXPECT_EQ(got->data[3], 9);
    VmRequest* zeroed = nullptr;
    ASSERT_EQ(zvo_waitVmReply(&zeroed), 0);
    EXPECT_EQ(zeroed, got); // the one shared reply buffer
    const VmRequest none {};
    EXPECT_EQ(std::memcmp(zeroed, &none, sizeof none), 0);
}

TEST_F(VmQueues, WaitingConsumerOnAnotherThreadGetsThePost)
{
    struct Shared {
        VmQueueMsg* message = nullptr;
    } shared;
    HANDLE consumer = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            zvo_waitMsg(kCommandQueue, &static_cast<Shared*>(p)->message);
            return 0;
        },
        &shared, 0, nullptr);
    ASSERT_NE(consumer, nullptr);
    // The post may come before or after the consumer begins to wait, and must reach it either way.
    zvo_postCode(kTargetCommandThread, VMREQ_RELEASED);
    ASSERT_EQ(WaitForSingleObject(consumer, 5000), WAIT_OBJECT_0);
    CloseHandle(consumer);
    ASSERT_NE(shared.message, nullptr);
    EXPECT_EQ(shared.message->request.code, VMREQ_RELEASED);
    zvo_freeMsg(shared.message);
    EXPECT_FALSE(Signalled(kCommandQueue));
}

TEST_F(VmQueues, StartWhoseMemoryCheckFailsStillEndsAndTheRunThreadEnds)
{
    port_stubs::SetCheckVmMemoryResult(-1);
    InitVmQueues();
    VmRequest start = Request(VMREQ_START);
    start.origin = VMREQ_ORIGIN_COMMAND;
    zvo_postMsg(kTargetRunThread, &start);
    VmRequest ended {};
    ASSERT_TRUE(TakeRequest(kCommandQueue, ended));
    EXPECT_EQ(ended.code, VMREQ_VM_ENDED);
    // The ended message can be posted before the thread's last calls. Only the thread's end makes
    // the recorded list complete.
    ASSERT_EQ(WaitForSingleObject(GetVmRunThread(), 5000), WAIT_OBJECT_0);
    std::vector<std::string> expected { "CheckVmMemory" };
    EXPECT_EQ(port_stubs::Recorder().Calls(), expected);
}

TEST_F(VmQueues, StartWhosePortLayerCannotStandRunsNothingButStopsTheLayerAndEnds)
{
    port_stubs::SetPortLayerStartResult(0);
    InitVmQueues();
    VmRequest start = Request(VMREQ_START);
    start.origin = VMREQ_ORIGIN_COMMAND;
    zvo_postMsg(kTargetRunThread, &start);
    VmRequest ended {};
    ASSERT_TRUE(TakeRequest(kCommandQueue, ended));
    EXPECT_EQ(ended.code, VMREQ_VM_ENDED);
    ASSERT_EQ(WaitForSingleObject(GetVmRunThread(), 5000), WAIT_OBJECT_0);
    // Even with the start refused, the layer is stopped and the memory released, in this order.
    std::vector<std::string> expected { "CheckVmMemory", "PortLayer_Start", "WMA_SMS_Module_Init",
        "PortLayer_Stop", "WMA_SMS_Module_Uninit", "HttpShutdown", "ReleaseVmMemory" };
    EXPECT_EQ(port_stubs::Recorder().Calls(), expected);
}

TEST_F(VmQueues, ControlTimerPostsItsIdAndArmingToTheCommandQueue)
{
    platform::win::StartDebugCapture();
    ASSERT_EQ(QZTimerStart(20, kDestroyTimerId), 1);
    QZTimerArming arming = QZTimerLastArming(kDestroyTimerId);
    EXPECT_EQ(arming.elapseMs, 20u);
    ASSERT_EQ(WaitForSingleObject(VmQueueEventHandle(kCommandQueue), 5000), WAIT_OBJECT_0);
    VmQueueMsg* message = nullptr;
    ASSERT_NE(zvo_getMsg(kCommandQueue, &message), nullptr);
    EXPECT_EQ(message->kind, VMMSG_TIMER);
    EXPECT_EQ(message->timer.timerId, kDestroyTimerId);
    EXPECT_EQ(message->timer.generation, arming.generation);
    zvo_freeMsg(message);
    // Whole lines: the bracket is the text's own, the trace adds no function name.
    std::vector<std::u16string> lines = host_test::CapturedTraceLines();
    platform::win::StopDebugCapture();
    auto count = [&](const char* pattern) {
        const std::regex whole(pattern);
        return std::count_if(lines.begin(), lines.end(), [&](const std::u16string& line) {
            return std::regex_match(platform::win::ToUtf8(line), whole);
        });
    };
    // The match covers the whole line, so the blank at the end of the pattern belongs to the
    // expected text.
    EXPECT_EQ(count(R"(\[QZTimerStart\] SetTimer\(\) creates uTimerID = [1-9][0-9]* )"), 1);
    EXPECT_EQ(count(R"(\[QZTimerHandler\] call KillTimer\(2\), bRet = [01])"), 1);
    // A new arming of the same timer gets another generation, so a message from the earlier one
    // can be told apart.
    EXPECT_NE(QZTimerArm(20, kDestroyTimerId), arming.generation);
}
