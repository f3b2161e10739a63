// Media work done on the VM window's thread. A caller on any thread packs a command into a
// buffer of the in-process buffer heap and sends (waits) or posts message 1215
// VM_VuskAppWnd_WM_RmiCmd to the VM window; the window procedure hands every message to
// MediaRmi_OnWindowMessage first, whose server runs the command's handler and answers with the
// id of a buffer of results, bit 31 set when it holds an exception's text instead.
//
//     VuskAppWnd* wnd = GetVuskAppWnd(*this);                 // null: logged, no window
//     ExternalFuncFunner size(*wnd, RmiCallable::Of<&GifMediaPlayer::OnGetSize>(this), kRmiSent);
//     int32_t width = size.ReadInt32(), height = size.ReadInt32();
//     ExternalFuncFunner start(
//         *wnd, RmiCallable::OfPlayer<&GifMediaPlayer::OnStart>(m_playerId), kRmiPosted);
//     start.DataArgs().WriteU32(loopCount);                   // sent when `start` ends
//
// A posted call names its player by id and runs only when the player still exists then, inside
// the player list's lock, so DeletePlayer waits for it; the player's own m_lock is not taken
// on the window thread, since its holder may be waiting in a sent call. Players make no sent
// call from their constructors (AddPlayer runs them inside that lock).
#pragma once

#include "wbx/src/MMAPIv2/MediaPlayer.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiByteArray.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiException.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiLog.h"
#include "wbx/src/MMAPIv2/MmapiUtils/MmapiStreams.h"

#include "platform/user/UserTypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/variant.hpp>

constexpr UINT kRmiCmdMessage = 1215; // VM_VuskAppWnd_WM_RmiCmd
constexpr std::uint32_t kRmiPostedBit = 0x80000000u; // wParam: posted; reply: exception text
constexpr std::uint32_t kRmiSharedBit = 0x80000000u; // input id: a buffer of the shared heap
constexpr std::uint32_t kRmiReplyFailed = 0x80000000u;
constexpr std::uint32_t kRmiRunExternalFunc = 0;

enum RmiForm : bool { kRmiSent = false, kRmiPosted = true };

// The VM window as the media code sees it: one per process, its handle recorded by
// MediaRmi_OnWindowMessage from the messages the window receives, forgotten at WM_NCDESTROY.
class VuskAppWnd {
public:
    static VuskAppWnd& Instance();
    HWND GetHwnd() const { return m_hwnd.load(); }
    DWORD GetThreadId() const { return m_threadId.load(); }
    void Record(HWND hwnd);
    void Forget(HWND hwnd);

private:
    std::atomic<HWND> m_hwnd { nullptr };
    std::atomic<DWORD> m_threadId { 0 };
};

// The VM window of the player's application, or null after logging
// "BasicWindowMgr_FindVuskAppWnd(m_appId=<appId>) failed.".
VuskAppWnd* GetVuskAppWnd(const BasicMediaPlayer& player);

// A command's code: what `function` gets as its target is the context word (free function),
// the object (member), or the player found by id (player member).
using RmiFunction
    = void (*)(std::uintptr_t target, MmapiIInputStream& args, MmapiIOutputStream& results);

template <class> struct RmiMemberOf;
template <class C> struct RmiMemberOf<void (C::*)(MmapiIInputStream&, MmapiIOutputStream&)> {
    using Class = C;
};

// Code to run on the window thread, copied byte for byte into the command's arguments; its
// pointers mean something only in this process, and only in-process buffers are served.
struct RmiCallable {
    enum Kind : std::uint32_t { kFreeFunction = 0, kMember = 1, kPlayerMember = 2 };
    std::uint32_t kind;
    std::int32_t playerId; // kPlayerMember only
    RmiFunction function;
    std::uintptr_t target; // the context word or the object; 0 for a player member

    static RmiCallable Free(RmiFunction function, std::uintptr_t context)
    {
        return { kFreeFunction, 0, function, context };
    }
    // A member on an object the caller keeps alive until the call ran: sent calls only.
    template <auto Member> static RmiCallable Of(typename RmiMemberOf<decltype(Member)>::Class* o)
    {
        using Class = typename RmiMemberOf<decltype(Member)>::Class;
        RmiFunction call = [](std::uintptr_t target, MmapiIInputStream& a, MmapiIOutputStream& r) {
            (reinterpret_cast<Class*>(target)->*Member)(a, r);
        };
        return { kMember, 0, call, reinterpret_cast<std::uintptr_t>(o) };
    }
    // A member on the player of that id, looked up when the call runs.
    template <auto Member> static RmiCallable OfPlayer(std::int32_t playerId)
    {
        using Class = typename RmiMemberOf<decltype(Member)>::Class;
        RmiFunction call = [](std::uintptr_t target, MmapiIInputStream& a, MmapiIOutputStream& r) {
            auto* player = dynamic_cast<Class*>(reinterpret_cast<BasicMediaPlayer*>(target));
            if (player)
                (player->*Member)(a, r);
            else
                MmapiLogRecord(kMmapiLogError, "RmiCallable::OfPlayer", __LINE__, __FILE__)
                    << "the player is not of the callable's class";
        };
        return { kPlayerMember, playerId, call, 0 };
    }
};
static_assert(sizeof(RmiCallable) == 24);
constexpr int kRmiCallableBytes = sizeof(RmiCallable);

// A registered window message's handler: gets (wParam, lParam, context), gives the procedure's
// result.
using RmiMessageFunction = LRESULT (*)(WPARAM wParam, LPARAM lParam, std::uintptr_t context);

// The command and message handlers of the VM window; one per process, made on first use with
// the stop timer's message handler and command 0. Entries are appended, never removed. Any
// thread adds; the window thread dispatches, on a copy of the list taken under the lock, so a
// handler may add handlers and no lock is held while handlers run.
class MsgHandlerMgr {
public:
    static MsgHandlerMgr& GetInst();

    void AddMsgHandler(UINT message, RmiMessageFunction function, std::uintptr_t context);
    void AddCmdHandler(std::uint32_t cmdId, const RmiCallable& callable);
    // Runs every handler of the id in list order; logs an unknown id.
    void ProcessCmd(std::uint32_t cmdId, MmapiIInputStream& args, MmapiIOutputStream& results);
    // Runs every handler of the message in list order; the last one's result, 0 for none.
    LRESULT ProcessMsg(UINT message, WPARAM wParam, LPARAM lParam);

    struct MsgEntry {
        UINT message;
        RmiMessageFunction function;
        std::uintptr_t context;
    };
    struct CmdEntry {
        std::uint32_t cmdId;
        RmiCallable callable;
    };

private:
    std::vector<boost::variant<MsgEntry, CmdEntry>> Copy();

    std::recursive_mutex m_lock;
    std::vector<boost::variant<MsgEntry, CmdEntry>> m_handlers;
};

// Runs a callable: a player member only while the player list holds its player.
void RunRmiCallable(
    const RmiCallable& callable, MmapiIInputStream& args, MmapiIOutputStream& results);

namespace MmapiUtils {

class WinMsgRmiClient {
public:
    // One command to the window; the only place that sends or posts message 1215. A posted call
    // leaves `results` empty; a reply with an exception's text throws MmapiCppException.
    static void InvokeWinMsgRmi(HWND window, std::uint32_t cmdId, bool posted, bool sharing,
        const MmapiIByteArray& args, MmapiIByteArray& results);

    class InputBufId {
    public:
        // A copy of the bytes in a buffer of the heap `sharing` names; id 0 for no bytes.
        InputBufId(const MmapiIByteArray& args, bool sharing);
        std::uint32_t Value() const { return m_value; }
        // Takes a buffer that never reached the window back, freeing its id.
        void Reclaim();

    private:
        std::uint32_t m_value;
    };

    struct OutputBufId {
        static void ReadBufferWhichMayContainException(
            std::uint32_t reply, bool sharing, MmapiIByteArray& results);
    };
};

// The window-thread side: the dispatcher behind MediaRmi_OnWindowMessage.
class WinMsgRmiServer {
public:
    static WinMsgRmiServer& Instance();
    LRESULT ProcessRmi(UINT message, WPARAM wParam, LPARAM lParam);
    // Command 0: the callable's bytes, then its own arguments.
    void RunExternalFunc(MmapiIInputStream& args, MmapiIOutputStream& results);
};

} // namespace MmapiUtils

// The argument and result streams of one command, flushed (sent or posted) exactly once: at the
// first read of a result or at its end. A failed call is logged by the flush; the caller then
// sees empty results, and a read fails with the data streams' truncation error. One thread.
template <class Sender> class MmapiRmiCmdSenderPattern {
public:
    explicit MmapiRmiCmdSenderPattern(bool posted)
        : m_posted(posted)
    {
    }
    MmapiRmiCmdSenderPattern(const MmapiRmiCmdSenderPattern&) = delete;
    MmapiRmiCmdSenderPattern& operator=(const MmapiRmiCmdSenderPattern&) = delete;

    MmapiIOutputStream& Args() { return m_args; }
    MmapiDataOutputStream& DataArgs() { return m_dataArgs; }
    const MmapiByteArray& ArgBytes() const { return m_args.GetArray(); }

    // The results, after the flush.
    MmapiDataInputStream& Results()
    {
        Flush();
        return m_results->data;
    }
    MmapiIInputStream& RawResults()
    {
        Flush();
        return m_results->raw;
    }
    std::int32_t ReadInt32() { return static_cast<std::int32_t>(Results().ReadU32()); }
    void ReadBytes(void* target, int count) { RawResults().ReadFully(target, count); }
    const MmapiByteArray& ResultBytes()
    {
        Flush();
        return m_resultBytes;
    }

    void Flush()
    {
        if (m_flushed)
            return;
        m_flushed = true;
        try {
            static_cast<Sender*>(this)->Send();
        } catch (const MmapiCppException& e) {
            MmapiLogRecord(kMmapiLogError, Sender::kFlushName, __LINE__, __FILE__) << e;
        } catch (const std::exception& e) {
            MmapiLogRecord(kMmapiLogError, Sender::kFlushName, __LINE__, __FILE__) << e;
        }
        m_results.emplace(m_resultBytes);
    }
    bool IsPosted() const { return m_posted; }
    bool IsFlushed() const { return m_flushed; }

protected:
    ~MmapiRmiCmdSenderPattern() = default;
    MmapiByteArray m_resultBytes;

private:
    struct ResultStreams {
        explicit ResultStreams(const MmapiByteArray& bytes)
            : raw(bytes)
            , data(raw)
        {
        }
        MmapiByteArrayInputStream raw;
        MmapiDataInputStream data;
    };
    bool m_posted;
    bool m_flushed = false;
    MmapiByteArrayOutputStream m_args;
    MmapiDataOutputStream m_dataArgs { m_args };
    std::optional<ResultStreams> m_results;
};

// One command of any id to a window.
class CmdSender final : public MmapiRmiCmdSenderPattern<CmdSender> {
public:
    static constexpr const char* kFlushName = "MmapiRmiCmdSenderPattern<class "
                                              "MmapiUtils::WinMsgRmiClient<class "
                                              "VuskAppWnd>::CmdSender>::Flush";
    CmdSender(bool posted, std::uint32_t cmdId, bool sharing, HWND window);
    ~CmdSender() { Flush(); }
    void Send();

private:
    std::uint32_t m_cmdId;
    bool m_sharing;
    HWND m_window;
};

// A callable shipped to the window thread as command 0. A posted one must name its player by
// id (RmiCallable::OfPlayer) or be a free function: the constructor refuses an object pointer.
class ExternalFuncFunner final : public MmapiRmiCmdSenderPattern<ExternalFuncFunner> {
public:
    static constexpr const char* kFlushName
        = "MmapiRmiCmdSenderPattern<class ExternalFuncFunner>::Flush";
    ExternalFuncFunner(VuskAppWnd& wnd, const RmiCallable& callable, RmiForm form);
    ~ExternalFuncFunner() { Flush(); }
    void Send();

private:
    RmiCallable m_callable;
    VuskAppWnd& m_wnd;
};
