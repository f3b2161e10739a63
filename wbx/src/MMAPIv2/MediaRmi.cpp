/*
 * Runs media commands on the VM window's thread for callers on other threads. The client side
 * copies a command's arguments into a heap buffer and passes its id in message 1215; the window
 * procedure's entry hands that message to the server, which frees the buffer, runs the handlers
 * and replies with the id of a result buffer. An ExternalFuncFunner wraps a callable as command 0
 * inside a CmdSender, so both senders end in InvokeWinMsgRmi. The window must have received a
 * message before anything can be sent, because its handle is learned from its own traffic. Whoever
 * receives a buffer id frees it, by reading it once.
 */
#include "wbx/src/MMAPIv2/MediaRmi.h"

#include "wbx/src/MMAPIv2/MediaWindow.h"
#include "wbx/src/MMAPIv2/MmTimerStopTime.h"
#include "wbx/src/MMAPIv2/MmapiBufIdMalloc.h"

#include "platform/user/MessageQueue.h"
#include "platform/user/Messages.h"
#include "platform/user/UserErrors.h"
#include "platform/user/Window.h"
#include "platform/win/Errors.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Threads.h"

#include <cstring>
#include <memory>

namespace {

constexpr const char* kInvokeName
    = "MmapiUtils::WinMsgRmiClient<class VuskAppWnd>::InvokeWinMsgRmi";
constexpr const char* kInputName
    = "MmapiUtils::WinMsgRmiClient<class VuskAppWnd>::InputBufId::InputBufId";
constexpr const char* kOutputName = "MmapiUtils::WinMsgRmiClient<class "
                                    "VuskAppWnd>::OutputBufId::ReadBufferWhichMayContainException";
constexpr const char* kProcessRmiName = "MmapiUtils::WinMsgRmiServer<class VuskAppWnd>::ProcessRmi";

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// The lock guards only the creation and reset of the manager pointer; the handler list inside has
// a lock of its own.
struct RmiModule {
    std::mutex lock;
    std::unique_ptr<MsgHandlerMgr> manager;
};

RmiModule& Rmi() { return platform::win::Module<RmiModule>(); }

void ResetMediaRmiForTests()
{
    {
        std::lock_guard guard(Rmi().lock);
        Rmi().manager.reset();
    }
    VuskAppWnd::Instance().Forget(VuskAppWnd::Instance().GetHwnd());
}

// Reading consumes the id, so each id may be passed here once, with the heap it was allocated
// from.
void ReadAndFree(std::uint32_t id, bool shared, MmapiIByteArray& target)
{
    if (shared)
        MivrelVuskSharedMalloc::Instance().ReadAndFreeBuf(id, target);
    else
        MmapiBufIdMalloc::Instance().ReadAndFreeBuf(id, target);
}

// Gives 0 when the heap has no buffer to offer; callers treat 0 as failure, which is why no bytes
// at all must be handled before coming here.
std::uint32_t Allocate(const MmapiIByteArray& bytes, bool shared)
{
    if (shared)
        return MivrelVuskSharedMalloc::Instance().AllocateInitBuf(bytes.GetData(), bytes.GetSize());
    return MmapiBufIdMalloc::Instance().AllocateInitBuf(bytes.GetData(), bytes.GetSize());
}

} // namespace

MIVREL_TEST_RESET(Services, ResetMediaRmiForTests);

VuskAppWnd& VuskAppWnd::Instance() { return platform::win::Module<VuskAppWnd>(); }

void VuskAppWnd::Record(HWND hwnd)
{
    // Runs for nearly every window message, so the usual case ends after one atomic load.
    if (m_hwnd.load() == hwnd)
        return;
    // The thread id goes in before the handle, so a thread that sees the new handle does not read
    // the 0 left from before it.
    m_threadId.store(GetCurrentThreadId());
    m_hwnd.store(hwnd);
}

void VuskAppWnd::Forget(HWND hwnd)
{
    // The exchange clears the handle only if it is still the recorded one, so the end of an older
    // window cannot drop a newer one. It overwrites `expected` on a mismatch, hence the copy.
    HWND expected = hwnd;
    if (m_hwnd.compare_exchange_strong(expected, nullptr))
        m_threadId.store(0);
}

VuskAppWnd* GetVuskAppWnd(const BasicMediaPlayer& player)
{
    VuskAppWnd& wnd = VuskAppWnd::Instance();
    if (wnd.GetHwnd())
        return &wnd;
    MmapiLogRecord(kMmapiLogError, "BasicMediaPlayer::GetVuskAppWnd", __LINE__, __FILE__)
        << "BasicWindowMgr_FindVuskAppWnd(m_appId=" << player.m_appId << ") failed.";
    return nullptr;
}

// --- the handler table

MsgHandlerMgr& MsgHandlerMgr::GetInst()
{
    RmiModule& module = Rmi();
    std::lock_guard guard(module.lock);
    // The manager is filled as a local and stored last: if adding a handler throws, the module
    // stays empty and the next call starts again.
    if (!module.manager) {
        auto manager = std::make_unique<MsgHandlerMgr>();
        manager->AddMsgHandler(
            RegisterWindowMessageW(kStopTimerMessageName), &MmTimerStopTime_SOnStopTimer, 0);
        manager->AddCmdHandler(kRmiRunExternalFunc,
            RmiCallable::Of<&MmapiUtils::WinMsgRmiServer::RunExternalFunc>(
                &MmapiUtils::WinMsgRmiServer::Instance()));
        module.manager = std::move(manager);
    }
    return *module.manager;
}

void MsgHandlerMgr::AddMsgHandler(UINT message, RmiMessageFunction function, std::uintptr_t context)
{
    // Duplicates are not looked for: a message or command added twice runs twice.
    std::lock_guard guard(m_lock);
    m_handlers.emplace_back(MsgEntry { message, function, context });
}

void MsgHandlerMgr::AddCmdHandler(std::uint32_t cmdId, const RmiCallable& callable)
{
    std::lock_guard guard(m_lock);
    m_handlers.emplace_back(CmdEntry { cmdId, callable });
}

std::vector<boost::variant<MsgHandlerMgr::MsgEntry, MsgHandlerMgr::CmdEntry>> MsgHandlerMgr::Copy()
{
    std::lock_guard guard(m_lock);
    return m_handlers;
}

void MsgHandlerMgr::ProcessCmd(
    std::uint32_t cmdId, MmapiIInputStream& args, MmapiIOutputStream& results)
{
    // All handlers of one id share the same two streams, so a second one reads on where the first
    // stopped and appends to its results. An unknown id is only logged, and a sent call then gets
    // an empty result rather than an exception.
    bool matched = false;
    for (const auto& handler : Copy()) {
        const CmdEntry* entry = boost::get<CmdEntry>(&handler);
        if (!entry || entry->cmdId != cmdId)
            continue;
        matched = true;
        RunRmiCallable(entry->callable, args, results);
    }
    if (!matched)
        MmapiLogRecord(kMmapiLogError, "MsgHandlerMgr::ProcessCmd", __LINE__, __FILE__)
            << "cmdId"
            << "=" << cmdId << " is an unknown cmd";
}

LRESULT MsgHandlerMgr::ProcessMsg(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    for (const auto& handler : Copy()) {
        const MsgEntry* entry = boost::get<MsgEntry>(&handler);
        if (entry && entry->message == message)
            result = entry->function(wParam, lParam, entry->context);
    }
    return result;
}

void RunRmiCallable(
    const RmiCallable& callable, MmapiIInputStream& args, MmapiIOutputStream& results)
{
    if (!callable.function)
        throw MmapiCppException(std::string("RmiCallable without a function"));
    switch (callable.kind) {
    case RmiCallable::kFreeFunction:
    case RmiCallable::kMember:
        callable.function(callable.target, args, results);
        return;
    case RmiCallable::kPlayerMember:
        // The callable's own `target` is ignored here. The address handed over must be that of the
        // BasicMediaPlayer, since OfPlayer's function casts it back to that type before its
        // dynamic_cast. A player that is gone is an expected outcome, so it is logged as
        // information and nothing is thrown.
        if (!MediaPlayerList::GetInst()->WithPlayer(callable.playerId, [&](BasicMediaPlayer& p) {
                callable.function(reinterpret_cast<std::uintptr_t>(&p), args, results);
            }))
            MmapiLogRecord(kMmapiLogInfo, "RunRmiCallable", __LINE__, __FILE__)
                << "playerId=" << callable.playerId << " is gone; its call is dropped";
        return;
    }
    MmapiLogRecord record(kMmapiLogError, "RunRmiCallable", __LINE__, __FILE__);
    record << "unknown RmiCallable kind=" << callable.kind;
    throw MmapiCppException(record.GetMessage());
}

// --- the client

namespace MmapiUtils {

WinMsgRmiClient::InputBufId::InputBufId(const MmapiIByteArray& args, bool sharing)
    : m_value(sharing ? kRmiSharedBit : 0)
{
    // No arguments means no buffer: the value is then 0, or the shared bit alone, and the receiver
    // skips the read.
    if (args.GetSize() == 0)
        return;
    const std::uint32_t id = Allocate(args, sharing);
    if (id == 0) {
        MmapiLogRecord record(kMmapiLogError, kInputName, __LINE__, __FILE__);
        record << "AllocateInitBuf() failed, bufSize=" << args.GetSize() << ", "
               << "bOutProcessSharing"
               << "=" << TrueFalse(sharing);
        throw MmapiCppException(record.GetMessage());
    }
    // The id sits below the heap flag, so it has to fit in 31 bits: id 5 gives 5 in-process and
    // 0x80000005 shared.
    m_value |= id;
}

// Reading into a throwaway array is how a buffer is freed. The id is cleared afterwards, so a
// second call does nothing.
void WinMsgRmiClient::InputBufId::Reclaim()
{
    const std::uint32_t id = m_value & ~kRmiSharedBit;
    if (id == 0)
        return;
    MmapiByteArray dropped;
    ReadAndFree(id, (m_value & kRmiSharedBit) != 0, dropped);
    m_value &= kRmiSharedBit;
}

void WinMsgRmiClient::OutputBufId::ReadBufferWhichMayContainException(
    std::uint32_t reply, bool sharing, MmapiIByteArray& results)
{
    // Four replies are possible: 0 is success without results, 7 means results in buffer 7,
    // 0x80000007 means exception text in buffer 7, and 0x80000000 means the server could not
    // deliver an answer.
    const std::uint32_t id = reply & ~kRmiPostedBit;
    if ((reply & kRmiPostedBit) && id != 0) {
        MmapiByteArray text;
        ReadAndFree(id, sharing, text);
        MmapiByteArrayInputStream in(text);
        throw MmapiCppException(MmapiDataInputStream(in).ReadWString());
    }
    if (reply & kRmiPostedBit) {
        MmapiLogRecord record(kMmapiLogError, kOutputName, __LINE__, __FILE__);
        record << "Remote server failed to allocate output buffer with "
               << "bOutProcessSharing"
               << "=" << TrueFalse(sharing);
        throw MmapiCppException(record.GetMessage());
    }
    if (id != 0)
        ReadAndFree(id, sharing, results);
}

void WinMsgRmiClient::InvokeWinMsgRmi(HWND window, std::uint32_t cmdId, bool posted, bool sharing,
    const MmapiIByteArray& args, MmapiIByteArray& results)
{
    // InputBufId has no destructor that frees: once the message is delivered the server owns the
    // buffer, and until then only Reclaim gives it back.
    InputBufId input(args, sharing);
    // Bit 31 of wParam tells the server whether the call was posted, so a command id may not bring
    // its own.
    cmdId &= ~kRmiPostedBit;
    if (posted) {
        // A null window would post to this thread's own queue.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        if (!IsWindow(window)
            || !PostMessageW(window, kRmiCmdMessage, cmdId | kRmiPostedBit, input.Value())) {
            // Read before Reclaim and the logging, since either may change the thread's last
            // error.
            const DWORD error = GetLastError();
            input.Reclaim(); // never queued: the window will not free it
            MmapiLogRecord record(kMmapiLogError, kInvokeName, __LINE__, __FILE__);
            record << "PostMessage("
                   << "hDestWnd"
                   << "(" << static_cast<const void*>(window) << ")"
                   << ") failed, "
                   << "err"
                   << "=" << error;
            throw MmapiCppException(record.GetMessage());
        }
        return;
    }
    // A reply of 0 is also what a command without results gives, so only the last error can tell a
    // failed send apart; it must start from 0.
    SetLastError(0);
    LRESULT reply = 0;
    if (!IsWindow(window)) {
        input.Reclaim(); // no window to free it
        // Set after Reclaim so that a missing window is logged below just like a failed
        // SendMessage. Neither throws: the reply stays 0 and `results` stays untouched.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    } else {
        reply = SendMessageW(window, kRmiCmdMessage, cmdId, input.Value());
    }
    if (reply == 0) {
        if (const DWORD error = GetLastError(); error != 0)
            MmapiLogRecord(kMmapiLogError, kInvokeName, __LINE__, __FILE__)
                << "SendMessage("
                << "hDestWnd"
                << "(" << static_cast<const void*>(window) << ")"
                << ") failed, "
                << "dwErr"
                << "=" << error;
    }
    OutputBufId::ReadBufferWhichMayContainException(
        static_cast<std::uint32_t>(reply), sharing, results);
}

// --- the server

WinMsgRmiServer& WinMsgRmiServer::Instance()
{
    static WinMsgRmiServer server; // no state: one address for the command-0 callable
    return server;
}

LRESULT WinMsgRmiServer::ProcessRmi(UINT, WPARAM wParam, LPARAM lParam)
{
    const auto inputId = static_cast<std::uint32_t>(lParam);
    const bool shared = (inputId & kRmiSharedBit) != 0;
    const bool posted = (static_cast<std::uint32_t>(wParam) & kRmiPostedBit) != 0;
    try {
        // Any process may write the shared heap: a callable from there would run its code.
        if (shared) {
            MmapiLogRecord record(kMmapiLogError, kProcessRmiName, __LINE__, __FILE__);
            record << "inBufId=" << inputId << " names the shared heap, which is not served";
            throw MmapiCppException(record.GetMessage());
        }
        // The arguments are copied out and their buffer freed before any handler runs, so a
        // throwing handler leaves no buffer behind.
        MmapiByteArray argBytes;
        if (const std::uint32_t id = inputId & ~kRmiSharedBit; id != 0)
            ReadAndFree(id, false, argBytes);
        MmapiByteArrayInputStream args(argBytes);
        MmapiByteArrayOutputStream results;
        bool exception = false;
        try {
            MsgHandlerMgr::GetInst().ProcessCmd(
                static_cast<std::uint32_t>(wParam) & ~kRmiPostedBit, args, results);
        } catch (const MmapiCppException& e) {
            MmapiLogRecord(kMmapiLogError, kProcessRmiName, __LINE__, __FILE__) << e;
            // A sent call gets the exception's text in place of whatever the handler had already
            // written. For a posted call nobody waits, so the log is all that remains. Other std
            // exceptions go to the outer catch and become kRmiReplyFailed.
            if (!posted) {
                results.Resize(0);
                MmapiDataOutputStream(results).WriteWString(e.GetWideMessage());
                exception = true;
            }
        }
        if (posted || results.GetSize() == 0)
            return 0;
        const std::uint32_t outId = Allocate(results.GetArray(), false);
        // kRmiReplyFailed is the exception bit with id 0, which no successful allocation can
        // produce, so the client can recognise it.
        if (outId == 0) {
            MmapiLogRecord(kMmapiLogError, kProcessRmiName, __LINE__, __FILE__)
                << "outBufId.AllocInitBuf(sharing=" << TrueFalse(false) << "," << results.GetSize()
                << ") failed";
            return kRmiReplyFailed;
        }
        // Buffer 7 is answered as 7 for results and as 0x80000007 for exception text; the client's
        // reader frees it.
        return outId | (exception ? kRmiPostedBit : 0);
    } catch (const MmapiCppException& e) {
        MmapiLogRecord(kMmapiLogError, kProcessRmiName, __LINE__, __FILE__)
            << "ProcessRmi() caught " << e.GetMessage();
    } catch (const std::exception& e) {
        MmapiLogRecord(kMmapiLogError, kProcessRmiName, __LINE__, __FILE__)
            << "ProcessRmi() caught " << e;
    }
    return posted ? 0 : kRmiReplyFailed;
}

void WinMsgRmiServer::RunExternalFunc(MmapiIInputStream& args, MmapiIOutputStream& results)
{
    // Takes the first 24 bytes off the stream and leaves the rest to the callable: one 4-byte
    // argument arrives as 28 bytes, of which the callable sees the last 4.
    RmiCallable callable {};
    args.ReadFully(&callable, kRmiCallableBytes);
    RunRmiCallable(callable, args, results);
}

} // namespace MmapiUtils

// --- the senders

CmdSender::CmdSender(bool posted, std::uint32_t cmdId, bool sharing, HWND window)
    : MmapiRmiCmdSenderPattern(posted)
    , m_cmdId(cmdId)
    , m_sharing(sharing)
    , m_window(window)
{
}

// Called by Flush, which catches what this throws; m_resultBytes then stays empty.
void CmdSender::Send()
{
    MmapiUtils::WinMsgRmiClient::InvokeWinMsgRmi(
        m_window, m_cmdId, IsPosted(), m_sharing, ArgBytes(), m_resultBytes);
}

ExternalFuncFunner::ExternalFuncFunner(VuskAppWnd& wnd, const RmiCallable& callable, RmiForm form)
    : MmapiRmiCmdSenderPattern(form == kRmiPosted)
    , m_callable(callable)
    , m_wnd(wnd)
{
    // The object could be gone by the time a posted message is handled. Throwing here also keeps
    // the destructor from running, so nothing is flushed.
    if (form == kRmiPosted && callable.kind == RmiCallable::kMember)
        throw MmapiCppException(
            std::string("a posted call names its player by id, not by its address"));
}

void ExternalFuncFunner::Send()
{
    // The handle is read now, not at construction, so a window destroyed in between shows up as a
    // logged failure. The in-process heap is required, as the callable holds pointers and the
    // server refuses shared buffers.
    CmdSender sender(IsPosted(), kRmiRunExternalFunc, false, m_wnd.GetHwnd());
    sender.Args().WriteFully(&m_callable, kRmiCallableBytes);
    sender.Args().WriteFully(ArgBytes().GetData(), ArgBytes().GetSize());
    if (IsPosted())
        return; // the sender posts at its end
    // Asking for the results flushes the inner sender, which waits for the window. A failure has
    // been logged there already and leaves the bytes empty.
    m_resultBytes = sender.ResultBytes();
}

// --- the window procedure's entry

LRESULT MediaRmi_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    VuskAppWnd& wnd = VuskAppWnd::Instance();
    // Must come before Record, which would otherwise store the handle of a window that is going
    // away.
    if (message == WM_NCDESTROY) {
        wnd.Forget(window);
        return 0;
    }
    // Each other message records the handle, so the window becomes known even if its WM_CREATE
    // never passed through here.
    wnd.Record(window);
    if (message == WM_CREATE)
        return 0;
    try {
        if (message == kRmiCmdMessage)
            return MmapiUtils::WinMsgRmiServer::Instance().ProcessRmi(message, wParam, lParam);
        return MsgHandlerMgr::GetInst().ProcessMsg(message, wParam, lParam);
    } catch (const MmapiCppException& e) {
        MmapiLogRecord(kMmapiLogError, "MediaRmi_OnWindowMessage", __LINE__, __FILE__) << e;
    }
    return 0;
}
