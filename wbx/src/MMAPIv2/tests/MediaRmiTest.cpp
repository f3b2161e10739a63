// The cross-thread media calls against a real VM window on a thread of its own, through the
// window layer's SendMessageW and PostMessageW: where calls run, what comes back, failures on
// both sides, the handler table, and the stop-time timer's registered message.
#include "wbx/src/MMAPIv2/MediaRmi.h"
#include "wbx/src/MMAPIv2/MediaWindow.h"
#include "wbx/src/MMAPIv2/MmTimerStopTime.h"
#include "wbx/src/MMAPIv2/MmapiBufIdMalloc.h"
#include "wbx/src/MMAPIv2/tests/MediaTestWindow.h"

#include "platform/testsupport/MessageLoop.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/user/User.h"
#include "platform/win/Sync.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using platform::testsupport::TestDeviceRoot;
using platform::testsupport::WaitUntil;

namespace {

// Guards g_log and g_events, which the window thread fills while the test thread reads them. Hold
// it for each access to either.
std::mutex g_lock;
std::vector<std::string> g_log;
std::vector<std::vector<int32_t>> g_events;

// Builds the text before taking the lock, so the lock covers only the push into the shared list.
void Capture(const char16_t* piece)
{
    std::string text;
    for (; *piece; ++piece)
        text += static_cast<char>(*piece);
    std::lock_guard guard(g_lock);
    g_log.push_back(text);
}

bool Logged(const std::string& part)
{
    std::lock_guard guard(g_lock);
    for (const auto& line : g_log)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// Copies the five numbers of the event under the lock and returns 0, which counts as posted.
int32_t RecordEvent(const int32_t* event)
{
    std::lock_guard guard(g_lock);
    g_events.emplace_back(event, event + 5);
    return 0;
}

// The VM window on a thread of its own, its procedure handing the media messages on first.
using VmWindowThread = MediaTestWindow;

class MediaRmi : public ::testing::Test {
protected:
    MediaRmi()
    {
        MmapiSetLogOutput(&Capture);
        MediaPlayer_SetEventPoster(&RecordEvent);
        // The hooks are already installed at this point, so the lists are cleared under the lock
        // like any other access.
        std::lock_guard guard(g_lock);
        g_log.clear();
        g_events.clear();
    }
    ~MediaRmi() override
    {
        // The window of a test is a local of its body and is destroyed before this runs, so the
        // players are removed after it.
        MediaPlayerList::GetInst()->ResetForTests();
        MediaPlayer_SetEventPoster(nullptr);
    }

    TestDeviceRoot m_root;
};

// A free function's context: what the call saw.
struct Seen {
    // Both fields are atomic because the window thread writes them and the test thread reads them.
    std::atomic<DWORD> threadId { 0 };
    std::atomic<int> calls { 0 };
};

// The context is the address of a Seen, so that object must outlive the call; a sent call ensures
// this by making its sender wait. The reply is 8 bytes: the doubled value, then the id of the
// thread that ran it.
void Doubles(std::uintptr_t context, MmapiIInputStream& args, MmapiIOutputStream& results)
{
    auto* seen = reinterpret_cast<Seen*>(context);
    seen->threadId = GetCurrentThreadId();
    ++seen->calls;
    MmapiDataInputStream in(args);
    MmapiDataOutputStream out(results);
    uint32_t value = in.ReadU32();
    out.WriteU32(value * 2);
    out.WriteU32(GetCurrentThreadId());
}

void Throws(std::uintptr_t, MmapiIInputStream&, MmapiIOutputStream& results)
{
    // Writes four bytes before throwing, so that the test can show that a partial result does not
    // reach the caller.
    MmapiDataOutputStream(results).WriteU32(1);
    throw HResultException(std::string("the control refused"), 5);
}

class PokedPlayer : public MmTimerStopTimeControlMediaPlayer {
public:
    using MmTimerStopTimeControlMediaPlayer::MmTimerStopTimeControlMediaPlayer;
    int GetMediaKind() override { return 1; }
    void GetMediaSize(int32_t& w, int32_t& h) override { w = h = 0; }
    int32_t Realize() override { return 0; }
    bool HasNativeResource() override { return true; }
    int32_t LoadNativeResource() override { return 0; }
    int32_t LoadPlayer() override { return 0; }
    int32_t UnloadPlayer() override { return 0; }
    int32_t StartPlayer(bool, int32_t, bool) override { return 0; }
    int32_t StopPlayer() override { return 0; }
    int32_t PausePlayer() override
    {
        // The stop timer test checks for this state once the stop event has arrived.
        m_state = kPlayerPaused;
        return 0;
    }
    int32_t RestartPlayer() override { return 0; }
    int64_t GetPlayerDuration() override { return -1; }
    // A recognisable value: it comes back as the low half of the time in the stop event.
    int64_t GetPlayerPosition() override { return 1234567; }
    int32_t ImplSetPlayerPosition(int64_t) override { return 0; }

    // Adds to the sum instead of replacing it, so calls with 5 and then 2 leave 7, and a lost or
    // repeated call would show.
    void OnPoke(MmapiIInputStream& args, MmapiIOutputStream&)
    {
        m_poked += static_cast<int>(MmapiDataInputStream(args).ReadU32());
    }
    std::atomic<int> m_poked { 0 };
};

} // namespace

TEST_F(MediaRmi, SentCallsRunOnTheWindowThreadAndReturnTheirResults)
{
    VmWindowThread vm;
    // The window must already be known to VuskAppWnd here, because the calls below name only that
    // instance and not the handle.
    ASSERT_EQ(VuskAppWnd::Instance().GetHwnd(), vm.Hwnd());
    Seen seen;
    {
        ExternalFuncFunner call(VuskAppWnd::Instance(),
            RmiCallable::Free(&Doubles, reinterpret_cast<std::uintptr_t>(&seen)), kRmiSent);
        call.DataArgs().WriteU32(21);
        // The first read sends the call and waits for the reply: 21 goes out and 42 comes back.
        EXPECT_EQ(call.ReadInt32(), 42);
        EXPECT_EQ(static_cast<DWORD>(call.ReadInt32()), vm.ThreadId());
        EXPECT_EQ(seen.calls, 1);
        // Two 32-bit results make 8 bytes. The call count is compared again after the scope, so
        // neither this read nor the end of the object may send the call a second time.
        EXPECT_EQ(call.ResultBytes().GetSize(), 8); // a second read sends nothing
    }
    EXPECT_EQ(seen.threadId, vm.ThreadId());
    EXPECT_EQ(seen.calls, 1);
    {
        // never read: its end still sends it and waits
        ExternalFuncFunner call(VuskAppWnd::Instance(),
            RmiCallable::Free(&Doubles, reinterpret_cast<std::uintptr_t>(&seen)), kRmiSent);
        call.DataArgs().WriteU32(1);
    }
    // No waiting is needed, because the end of the unread call blocked until the window thread had
    // finished it.
    EXPECT_EQ(seen.calls, 2);

    // an unknown command (bit 31 of the id is not the caller's) gets reply 0 and empty results
    CmdSender unknown(false, 0x80000007u, false, vm.Hwnd());
    // The id travels without bit 31: 0x80000007 becomes 7, the number that appears in the log.
    EXPECT_EQ(unknown.ResultBytes().GetSize(), 0);
    EXPECT_TRUE(Logged("cmdId=7 is an unknown cmd"));
    // Reading a number from an empty reply throws, so a failed call cannot pass for one that
    // returned 0.
    EXPECT_THROW(unknown.ReadInt32(), MmapiCppException);
}

TEST_F(MediaRmi, ACallToAWindowThatIsGoneIsLoggedAndKeepsNoBuffer)
{
    {
        VmWindowThread vm;
    }
    EXPECT_EQ(VuskAppWnd::Instance().GetHwnd(), nullptr); // forgotten at WM_NCDESTROY
    Seen seen;
    // Both forms must fail quietly for the caller: the result is empty and the error goes to the
    // log.
    for (RmiForm form : { kRmiSent, kRmiPosted }) {
        ExternalFuncFunner call(VuskAppWnd::Instance(),
            RmiCallable::Free(&Doubles, reinterpret_cast<std::uintptr_t>(&seen)), form);
        call.DataArgs().WriteU32(1);
        EXPECT_EQ(call.ResultBytes().GetSize(), 0);
    }
    // 1400 is the Windows error for an invalid window handle, here a null one.
    EXPECT_TRUE(Logged("SendMessage(hDestWnd(0x00000000)) failed, dwErr=1400"));
    EXPECT_TRUE(Logged("PostMessage(hDestWnd(0x00000000)) failed, err=1400"));
    // both input buffers came back
    std::vector<uint32_t> ids;
    // AllocateInitBuf returns 0 once no id is left, so the loop counts the free ids by taking them
    // all.
    while (uint32_t id = MmapiBufIdMalloc::Instance().AllocateInitBuf("x", 1))
        ids.push_back(id);
    // 0 is kept as the failure value, which leaves kMaxBufId - 1 usable ids. A buffer kept by
    // either failed call would make the count smaller.
    EXPECT_EQ(ids.size(), MmapiBufIdMalloc::kMaxBufId - 1);
    MmapiByteArray scratch;
    // The heap is shared by the whole process, so the ids must be given back or later tests would
    // find it full.
    for (uint32_t id : ids)
        MmapiBufIdMalloc::Instance().ReadAndFreeBuf(id, scratch);
}

TEST_F(MediaRmi, PostedCallsRunLaterAndOnlyWhileTheirPlayerExists)
{
    VmWindowThread vm;
    auto* player = MediaPlayerList::GetInst()->AddPlayer<PokedPlayer>(262);
    auto* gone = MediaPlayerList::GetInst()->AddPlayer<PokedPlayer>(262);
    // Copied now because the player is deleted inside the call below, after which its fields must
    // not be read.
    const int32_t goneId = gone->m_playerId;
    struct Order {
        // Starts at -1 so that a handler that did not run can be told from one that saw 0 pokes.
        int pokedInsideTheSentCall = -1;
        int32_t playerId, goneId;
    } order { -1, player->m_playerId, goneId };

    // On the window thread itself: post to both players, delete one, and look before returning.
    auto postBoth = [](std::uintptr_t context, MmapiIInputStream&, MmapiIOutputStream&) {
        auto* o = reinterpret_cast<Order*>(context);
        for (int32_t id : { o->playerId, o->goneId }) {
            // OfPlayer carries the id and not a pointer, so the player is looked up when the
            // posted call runs. That is what lets the call to a deleted player be dropped.
            ExternalFuncFunner post(VuskAppWnd::Instance(),
                RmiCallable::OfPlayer<&PokedPlayer::OnPoke>(id), kRmiPosted);
            post.DataArgs().WriteU32(5);
            // A posted call has no reply, so its result is empty at once.
            EXPECT_EQ(post.ResultBytes().GetSize(), 0);
        }
        // The window thread is still inside this handler and cannot yet have taken the posted
        // messages, so the player is gone before its call is handled.
        MediaPlayerList::GetInst()->DeletePlayer(o->goneId);
        auto* p = dynamic_cast<PokedPlayer*>(MediaPlayerList::GetInst()->GetPlayer(o->playerId));
        o->pokedInsideTheSentCall = p->m_poked;
    };
    {
        ExternalFuncFunner call(VuskAppWnd::Instance(),
            RmiCallable::Free(postBoth, reinterpret_cast<std::uintptr_t>(&order)), kRmiSent);
    }
    // The sent call has finished here, so the field can be read. 0 shows that posting did not run
    // the call in place, even from the window's own thread.
    EXPECT_EQ(order.pokedInsideTheSentCall, 0);
    EXPECT_TRUE(WaitUntil([&] { return player->m_poked == 5; }));
    EXPECT_TRUE(WaitUntil([&] { return Logged("is gone; its call is dropped"); }));

    // From another thread as well; a posted call by address is refused before anything is sent.
    {
        ExternalFuncFunner post(VuskAppWnd::Instance(),
            RmiCallable::OfPlayer<&PokedPlayer::OnPoke>(player->m_playerId), kRmiPosted);
        post.DataArgs().WriteU32(2);
    }
    // The 5 posted earlier plus this 2 gives 7.
    EXPECT_TRUE(WaitUntil([&] { return player->m_poked == 7; }));
    // A posted call may run after the object has gone, and an address cannot reveal that, so only
    // the form by id may be posted.
    EXPECT_THROW(ExternalFuncFunner(VuskAppWnd::Instance(),
                     RmiCallable::Of<&PokedPlayer::OnPoke>(player), kRmiPosted),
        MmapiCppException);
}

TEST_F(MediaRmi, AHandlersMediaExceptionComesBackAsTextAndIsLoggedOnBothSides)
{
    VmWindowThread vm;
    {
        ExternalFuncFunner call(VuskAppWnd::Instance(), RmiCallable::Free(&Throws, 0), kRmiSent);
        EXPECT_EQ(call.ResultBytes().GetSize(), 0); // the partial result is dropped
        // The caller gets an exception when it reads, not when the call is sent; asking for the
        // bytes above simply returned none.
        EXPECT_THROW(call.ReadInt32(), MmapiCppException);
    }
    EXPECT_TRUE(Logged("[ERROR][MmapiUtils::WinMsgRmiServer<class VuskAppWnd>::ProcessRmi]"));
    EXPECT_TRUE(Logged("[ERROR][MmapiRmiCmdSenderPattern<class MmapiUtils::WinMsgRmiClient<class "
                       "VuskAppWnd>::CmdSender>::Flush]MmapiCppException(the control refused)"));

    // posted: only the window thread logs, and the reply is 0
    {
        std::lock_guard guard(g_lock);
        // Removes the lines of the sent case, so the check below can only be met by the second
        // call.
        g_log.clear();
    }
    const RmiCallable throws = RmiCallable::Free(&Throws, 0);
    // The input is the bare callable with no argument bytes after it, since Throws reads none.
    MmapiByteArray callable(&throws, kRmiCallableBytes);
    const uint32_t id
        = MmapiBufIdMalloc::Instance().AllocateInitBuf(callable.GetData(), callable.GetSize());
    // Goes through SendMessageW with the posted bit set, so the server treats it as posted while
    // the test can still see the reply directly.
    EXPECT_EQ(SendMessageW(vm.Hwnd(), kRmiCmdMessage, kRmiPostedBit, id), 0);
    EXPECT_TRUE(Logged("HResultException(the control refused)"));
}

TEST_F(MediaRmi, FullHeapsFailEitherSideWithoutRunningOrLeaking)
{
    VmWindowThread vm;
    std::vector<uint32_t> held;
    // the handler takes every id left, so its results find none
    auto fill = [](std::uintptr_t context, MmapiIInputStream&, MmapiIOutputStream& results) {
        auto* ids = reinterpret_cast<std::vector<uint32_t>*>(context);
        // Takes ids until none is left, while the caller is still waiting for its reply.
        while (uint32_t id = MmapiBufIdMalloc::Instance().AllocateInitBuf("x", 1))
            ids->push_back(id);
        MmapiDataOutputStream(results).WriteU32(9);
    };
    {
        ExternalFuncFunner call(VuskAppWnd::Instance(),
            RmiCallable::Free(fill, reinterpret_cast<std::uintptr_t>(&held)), kRmiSent);
        EXPECT_EQ(call.ResultBytes().GetSize(), 0);
    }
    // The handler could take the full number of ids, so the call's own input buffer had already
    // been freed before the handler ran.
    EXPECT_EQ(held.size(), MmapiBufIdMalloc::kMaxBufId - 1);
    // The 4 is the size of the single 32-bit result that found no buffer.
    EXPECT_TRUE(Logged("outBufId.AllocInitBuf(sharing=false,4) failed"));
    EXPECT_TRUE(
        Logged("Remote server failed to allocate output buffer with bOutProcessSharing=false"));
    // the reply itself: command 0 without its callable fails, and its text finds no id either
    EXPECT_EQ(
        static_cast<uint32_t>(SendMessageW(vm.Hwnd(), kRmiCmdMessage, 0, 0)), kRmiReplyFailed);

    // now the arguments find no id: nothing goes out
    Seen seen;
    {
        ExternalFuncFunner call(VuskAppWnd::Instance(),
            RmiCallable::Free(&Doubles, reinterpret_cast<std::uintptr_t>(&seen)), kRmiSent);
        call.DataArgs().WriteU32(1);
    }
    // The arguments could not be stored, so the call ended without reaching the window thread.
    EXPECT_EQ(seen.calls, 0);
    // The 28 bytes are the callable plus the 4-byte argument, which puts the callable at 24.
    EXPECT_TRUE(Logged("AllocateInitBuf() failed, bufSize=28, bOutProcessSharing=false"));

    MmapiByteArray scratch;
    for (uint32_t id : held)
        MmapiBufIdMalloc::Instance().ReadAndFreeBuf(id, scratch);
    // every id came back: the failed calls left none behind
    std::vector<uint32_t> again;
    while (uint32_t id = MmapiBufIdMalloc::Instance().AllocateInitBuf("x", 1))
        again.push_back(id);
    // The full count shows that the failed result, the failed reply and the failed arguments each
    // left no id in use.
    EXPECT_EQ(again.size(), MmapiBufIdMalloc::kMaxBufId - 1);
    for (uint32_t id : again)
        MmapiBufIdMalloc::Instance().ReadAndFreeBuf(id, scratch);
}

TEST_F(MediaRmi, InputFromTheSharedHeapIsRefusedUnrun)
{
    VmWindowThread vm;
    Seen seen;
    RmiCallable callable = RmiCallable::Free(&Doubles, reinterpret_cast<std::uintptr_t>(&seen));
    // Laid out like proper input, the callable followed by one 32-bit argument of 0, so the
    // refusal is due to the heap it comes from and not to its shape.
    uint8_t bytes[kRmiCallableBytes + 4] = {};
    std::memcpy(bytes, &callable, kRmiCallableBytes);
    const uint32_t id = MivrelVuskSharedMalloc::Instance().AllocateInitBuf(bytes, sizeof bytes);
    ASSERT_NE(id, 0u);
    // The shared bit travels in the same value as the id and tells the server which heap to look
    // in.
    EXPECT_EQ(static_cast<uint32_t>(SendMessageW(vm.Hwnd(), kRmiCmdMessage, 0, kRmiSharedBit | id)),
        kRmiReplyFailed);
    EXPECT_EQ(seen.calls, 0);
    EXPECT_TRUE(Logged("ProcessRmi() caught"));
}

TEST_F(MediaRmi, RegisteredMessagesReachEveryHandlerButWmCreateNone)
{
    // Static so that the lambdas can count without capturing anything.
    static std::atomic<int> calls { 0 };
    const UINT message = RegisterWindowMessageW(u"MediaRmiTest/Probe");
    auto first = [](WPARAM, LPARAM, std::uintptr_t) -> LRESULT { return ++calls, 11; };
    auto second = [](WPARAM w, LPARAM l, std::uintptr_t c) -> LRESULT {
        ++calls;
        return static_cast<LRESULT>(w + l + c);
    };
    calls = 0;
    // Registered before the window exists; otherwise the count of 0 after creation would prove
    // nothing about WM_CREATE.
    MsgHandlerMgr::GetInst().AddMsgHandler(WM_CREATE, first, 0);
    MsgHandlerMgr::GetInst().AddMsgHandler(message, first, 0);
    MsgHandlerMgr::GetInst().AddMsgHandler(message, second, 100);
    VmWindowThread vm;
    EXPECT_EQ(calls, 0);
    // 2 + 3 + 100 = 105, the answer of the handler added last. The first one ran too, but its 11
    // is not what the sender gets.
    EXPECT_EQ(SendMessageW(vm.Hwnd(), message, 2, 3), 105);
    EXPECT_EQ(calls, 2);
}

TEST_F(MediaRmi, TheStopTimerPostsStoppedAtTimeThroughItsRegisteredMessage)
{
    VmWindowThread vm;
    auto* player = MediaPlayerList::GetInst()->AddPlayer<PokedPlayer>(262);
    // not started: kept, not armed
    player->ImplSetPlayerStopTime(20000, 0);
    // A player that is not started keeps the stop time but has no timer; id 0 means none is armed.
    EXPECT_EQ(player->StopTimerId(), 0u);
    EXPECT_EQ(player->m_stopTime, 20000);

    player->m_state = kPlayerStarted;
    player->ImplSetPlayerStopTime(20000, 0);
    EXPECT_NE(player->StopTimerId(), 0u);
    ASSERT_TRUE(WaitUntil([] {
        std::lock_guard guard(g_lock);
        return !g_events.empty();
    }));
    // The time is the player's position when it stops, 1234567 with a high half of 0, and not the
    // requested 20000.
    const std::vector<int32_t> expected { player->m_playerId, 262, QmMediaEvent::kStoppedAtTime, 0,
        1234567 };
    {
        std::lock_guard guard(g_lock);
        EXPECT_EQ(g_events[0], expected);
        g_events.clear();
    }
    EXPECT_EQ(player->m_state, kPlayerPaused);
    // The stop time serves once: after it fires, the default value is back and the timer id is 0.
    EXPECT_EQ(player->m_stopTime, kMediaDefaultStopTime);
    EXPECT_EQ(player->StopTimerId(), 0u);

    // a stale or foreign message does nothing
    SendMessageW(vm.Hwnd(), player->StopTimerMessage(), player->m_playerId, 999);
    // The message before this one named the live player with a timer id that is not its own, and
    // this one names an id that no player has. SendMessageW returns only after the window has
    // handled each, so the events can be checked without waiting.
    SendMessageW(vm.Hwnd(), player->StopTimerMessage(), 4242, 0);
    std::lock_guard guard(g_lock);
    EXPECT_TRUE(g_events.empty());
}
