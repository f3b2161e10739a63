// Sent messages: within a thread a direct call; to another thread of this process a record in
// that thread's queue, served when it next looks at its queue or waits; to another process a
// packet through the broker. A sender waits in the kernel layer's wait engine and serves what
// is sent to it meanwhile, so that A -> B -> A finishes. Also where messages from other
// processes come in, and where the data behind a pointer lParam is carried.
#include "platform/user/MessageQueue.h"

#include "platform/user/Broker.h"
#include "platform/user/Rects.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternals.h"
#include "platform/win/Bytes.h"
#include "platform/win/Edge.h"
#include "platform/win/Errors.h"
#include "platform/win/Sync.h"
#include "platform/win/Threads.h"
#include "platform/win/Time.h"

#include <algorithm>
#include <chrono>

namespace platform::user {

namespace {

// Messages another thread sent this one and waits for, innermost last.
thread_local std::vector<SentMessage*> t_serving;

constexpr std::size_t kMaxCarriedTextChars = 32 * 1024;

enum class TargetKind { None, Local, Remote };

struct Target {
    TargetKind kind = TargetKind::None;
    std::shared_ptr<Window> window;
    ProcessAddress address;
};

Target Resolve(HWND hwnd)
{
    Target target;
    if ((target.window = FindLocalWindow(hwnd))) {
        target.kind = TargetKind::Local;
        return target;
    }
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return target;
    std::uint32_t slot = 0;
    {
        LockedDirectory locked(*directory);
        WindowRecord* record = locked.Find(hwnd);
        if (!record || directory->IsOwnSlot(record->process))
            return target; // ours but no longer in the table: going away
        slot = record->process;
        target.address = { locked.Process(slot).pid, locked.Process(slot).startTime };
    }
    if (directory->ProcessAlive(slot, target.address))
        target.kind = TargetKind::Remote;
    return target;
}

bool IsCarried(UINT message, LPARAM lParam)
{
    return message == WM_SETTEXT || message == WM_GETTEXT || message == WM_COPYDATA
        || (message == WM_SETTINGCHANGE && lParam != 0);
}

// Packs what lParam points to; false when it is too large to carry.
bool CarryOut(UINT message, LPARAM lParam, std::vector<std::uint8_t>& payload)
{
    platform::win::ByteWriter out(payload);
    if (message == WM_SETTEXT || message == WM_SETTINGCHANGE) {
        auto text = reinterpret_cast<LPCWSTR>(lParam);
        out.U8(text ? 1 : 0);
        if (text)
            out.Utf16(text);
    } else if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        out.U8(data ? 1 : 0);
        if (data) {
            out.U64(data->dwData);
            out.U32(data->cbData);
            if (data->cbData > kMaxCarriedBytes)
                return false;
            if (data->lpData)
                out.Bytes({ static_cast<const std::uint8_t*>(data->lpData), data->cbData });
        }
    }
    return payload.size() <= kMaxCarriedBytes;
}

// What a carried lParam points to on the receiving side.
struct CarriedIn {
    std::u16string text;
    COPYDATASTRUCT data {};
    std::vector<std::uint8_t> bytes;
    std::vector<char16_t> buffer;
};

LPARAM CarryIn(UINT message, WPARAM wParam, const std::vector<std::uint8_t>& payload, CarriedIn& in)
{
    platform::win::ByteReader reader(payload);
    if (message == WM_SETTEXT || message == WM_SETTINGCHANGE) {
        if (reader.U8() == 0)
            return 0;
        in.text = reader.Utf16(reader.Remaining() / 2); // an odd last byte is dropped
        return reinterpret_cast<LPARAM>(in.text.c_str());
    }
    if (message == WM_GETTEXT) {
        in.buffer.assign(std::min<std::size_t>(wParam, kMaxCarriedTextChars), u'\0');
        return reinterpret_cast<LPARAM>(in.buffer.data());
    }
    if (message == WM_COPYDATA) {
        if (reader.U8() == 0)
            return 0;
        in.data.dwData = static_cast<ULONG_PTR>(reader.U64());
        std::uint32_t size = reader.U32();
        const auto bytes = reader.Take(size);
        if (reader.Failed())
            return 0;
        in.bytes.assign(bytes.begin(), bytes.end());
        in.data.cbData = size;
        in.data.lpData = in.bytes.data();
        return reinterpret_cast<LPARAM>(&in.data);
    }
    return 0;
}

void CarryAnswer(
    UINT message, LRESULT result, const CarriedIn& in, std::vector<std::uint8_t>& answer)
{
    if (message != WM_GETTEXT || in.buffer.empty() || result <= 0)
        return;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(result), in.buffer.size() - 1);
    platform::win::ByteWriter(answer).Utf16(std::u16string_view(in.buffer.data(), n));
}

LRESULT CopyTextAnswer(const std::vector<std::uint8_t>& answer, WPARAM maxChars, LPWSTR buffer)
{
    if (!buffer || maxChars == 0)
        return 0;
    platform::win::ByteReader reader(answer);
    std::u16string text = reader.Utf16(reader.Remaining() / 2);
    std::size_t n = std::min<std::size_t>(text.size(), maxChars - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

// Waits for the answer, serving this thread's own sent messages meanwhile (unless `block`).
LRESULT AwaitAnswer(const std::shared_ptr<SentMessage>& sent, const SendOptions& options,
    bool& delivered, Broker* broker)
{
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    using Clock = std::chrono::steady_clock;
    const bool limited = options.timeoutMs != INFINITE;
    const Clock::time_point deadline
        = Clock::now() + std::chrono::milliseconds(limited ? options.timeoutMs : 0);
    for (;;) {
        if (sent->Done()) {
            delivered = sent->Delivered();
            if (!delivered)
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return sent->Result();
        }
        if (!options.block && queue->HasSent()) {
            ServeSentMessages(*queue);
            continue;
        }
        DWORD waitMs = INFINITE;
        if (limited) {
            auto left
                = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            waitMs = static_cast<DWORD>(left);
        }
        SentArrivalWaitable wake(
            options.block ? nullptr : queue.get(), [&] { return sent->Done(); });
        platform::win::WaitForObjects({}, false, waitMs, &wake);
    }
    if (broker)
        broker->Abandon(sent);
    delivered = false;
    SetLastError(ERROR_TIMEOUT);
    return 0;
}

void Serve(const std::shared_ptr<SentMessage>& sent)
{
    // the sender never hangs, whatever the procedure does
    struct Serving {
        const std::shared_ptr<SentMessage>& sent;
        bool pushed;
        ~Serving()
        {
            if (pushed)
                t_serving.pop_back();
            sent->Complete(0, false);
        }
    } serving { sent, !sent->notify };
    if (serving.pushed)
        t_serving.push_back(sent.get());
    if (IsInternalMessage(sent->message)) {
        LRESULT result = RunOnOwnerThread(
            sent->hwnd, sent->message, sent->wParam, sent->lParam, sent->payload);
        sent->Complete(result, true);
        return;
    }
    std::shared_ptr<Window> window = FindLocalWindow(sent->hwnd);
    if (!window || !OwnedByCurrentThread(*window))
        return;
    CarriedIn in;
    LPARAM lParam
        = sent->carried ? CarryIn(sent->message, sent->wParam, sent->payload, in) : sent->lParam;
    LRESULT result = CallProcedure(window, sent->message, sent->wParam, lParam);
    if (sent->carried)
        CarryAnswer(sent->message, result, in, sent->answer);
    sent->Complete(result, true);
}

RECT DecodeRect(const std::vector<std::uint8_t>& payload)
{
    platform::win::ByteReader in(payload);
    RECT rect;
    rect.left = in.S32();
    rect.top = in.S32();
    rect.right = in.S32();
    rect.bottom = in.S32();
    return rect;
}

std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND hwnd, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// Any wait of the kernel layer on a thread with a queue serves the thread's sent messages.
platform::win::Waitable* ServiceSource()
{
    std::shared_ptr<ThreadQueue> queue = CurrentQueueIfAny();
    return queue ? &queue->SentArrivals() : nullptr;
}

void ServeService()
{
    if (std::shared_ptr<ThreadQueue> queue = CurrentQueueIfAny())
        ServeSentMessages(*queue);
}

} // namespace

void InstallWaitService() { platform::win::SetWaitServiceHook({ &ServiceSource, &ServeService }); }

LRESULT SendTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SendOptions& options,
    bool& delivered)
{
    delivered = false;
    Target target = Resolve(hwnd);
    if (target.kind == TargetKind::None) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    static const std::vector<std::uint8_t> kNone;
    const std::vector<std::uint8_t>& opPayload = options.payload ? *options.payload : kNone;
    if (target.kind == TargetKind::Local && IsProcessMessage(message)) {
        RunProcessMessage(hwnd, message, wParam, lParam, opPayload);
        delivered = true;
        return 0;
    }
    if (target.kind == TargetKind::Local && OwnedByCurrentThread(*target.window)) {
        delivered = true;
        if (IsInternalMessage(message))
            return RunOnOwnerThread(hwnd, message, wParam, lParam, opPayload);
        return CallProcedure(target.window, message, wParam, lParam);
    }
    std::vector<std::uint8_t> payload = opPayload;
    bool carried = options.payload != nullptr;
    // a sender that may stop waiting cannot lend its memory to the handler
    bool carry = !carried && IsCarried(message, lParam)
        && (target.kind == TargetKind::Remote || options.notify || options.timeoutMs != INFINITE);
    if (carry) {
        if (!CarryOut(message, lParam, payload)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        carried = true;
    }
    if (target.kind == TargetKind::Local) {
        auto sent = std::make_shared<SentMessage>();
        sent->hwnd = hwnd;
        sent->message = message;
        sent->wParam = wParam;
        sent->lParam = lParam;
        sent->carried = carried;
        sent->payload = std::move(payload);
        sent->notify = options.notify;
        if (!target.window->queue->PushSent(sent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (options.notify) {
            delivered = true;
            return TRUE;
        }
        LRESULT result = AwaitAnswer(sent, options, delivered, nullptr);
        if (delivered && carried && message == WM_GETTEXT)
            result = CopyTextAnswer(sent->answer, wParam, reinterpret_cast<LPWSTR>(lParam));
        return result;
    }
    std::shared_ptr<Broker> broker = Broker::Current();
    if (!broker)
        return 0;
    Packet packet;
    packet.kind = options.notify ? PacketKind::Notify : PacketKind::Send;
    packet.flags = carried ? kPacketCarried : 0;
    packet.hwnd = IdOf(hwnd);
    packet.message = message;
    packet.time = GetTickCount();
    packet.wParam = wParam;
    packet.lParam = static_cast<std::uint64_t>(lParam);
    packet.payload = std::move(payload);
    if (options.notify) {
        delivered = broker->Post(target.address, packet);
        return delivered ? TRUE : FALSE;
    }
    std::shared_ptr<SentMessage> pending = broker->Send(target.address, std::move(packet));
    if (!pending)
        return 0;
    LRESULT result = AwaitAnswer(pending, options, delivered, broker.get());
    if (delivered && message == WM_GETTEXT)
        result = CopyTextAnswer(pending->answer, wParam, reinterpret_cast<LPWSTR>(lParam));
    return result;
}

bool PostTo(
    HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const std::vector<std::uint8_t>& payload)
{
    Target target = Resolve(hwnd);
    switch (target.kind) {
    case TargetKind::None:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    case TargetKind::Local:
        if (IsProcessMessage(message)) {
            RunProcessMessage(hwnd, message, wParam, lParam, payload);
            return true;
        }
        if (!target.window->queue->Post(
                MSG { hwnd, message, wParam, lParam, GetTickCount(), { 0, 0 } }, QS_POSTMESSAGE)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        return true;
    case TargetKind::Remote: {
        std::shared_ptr<Broker> broker = Broker::Current();
        if (!broker)
            return false;
        Packet packet;
        packet.kind = PacketKind::Post;
        packet.hwnd = IdOf(hwnd);
        packet.message = message;
        packet.time = GetTickCount();
        packet.wParam = wParam;
        packet.lParam = static_cast<std::uint64_t>(lParam);
        packet.payload = payload;
        return broker->Post(target.address, packet);
    }
    }
    return false;
}

void ServeSentMessages(ThreadQueue& queue)
{
    while (std::shared_ptr<SentMessage> sent = queue.PopSent())
        Serve(sent);
}

void RunProcessMessage(
    HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const std::vector<std::uint8_t>& payload)
{
    auto word = static_cast<std::uint64_t>(lParam);
    switch (message) {
    case kOpInvalidate:
        if (std::shared_ptr<Window> window = FindLocalWindow(hwnd)) {
            RECT rect = DecodeRect(payload);
            InvalidateLocal(window, payload.size() >= 16 ? &rect : nullptr, wParam != 0);
        }
        return;
    case kOpKey:
        DeliverKeyLocal(hwnd, static_cast<UINT>(wParam), static_cast<UINT>(word & 0xFFFFFFFFu),
            static_cast<LPARAM>(static_cast<DWORD>(word >> 32)));
        return;
    case kOpPen:
        DeliverPenLocal(hwnd, static_cast<PenAction>(wParam),
            POINT { static_cast<std::int32_t>(word & 0xFFFFFFFFu),
                static_cast<std::int32_t>(word >> 32) });
        return;
    default:
        return;
    }
}

bool EnsureReachable() { return Broker::Current() != nullptr; }

void DeliverPostedPacket(const Packet& packet)
{
    HWND hwnd = HwndOf(packet.hwnd);
    if (IsProcessMessage(packet.message)) {
        RunProcessMessage(hwnd, packet.message, static_cast<WPARAM>(packet.wParam),
            static_cast<LPARAM>(packet.lParam), packet.payload);
        return;
    }
    std::shared_ptr<Window> window = FindLocalWindow(hwnd);
    if (!window || IsInternalMessage(packet.message))
        return;
    window->queue->Post(
        MSG { hwnd, packet.message, static_cast<WPARAM>(packet.wParam),
            static_cast<LPARAM>(packet.lParam), packet.time, { packet.x, packet.y } },
        QS_POSTMESSAGE);
}

void DeliverSentPacket(const Packet& packet, std::function<void(const SentMessage&)> reply)
{
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = HwndOf(packet.hwnd);
    sent->message = packet.message;
    sent->wParam = static_cast<WPARAM>(packet.wParam);
    sent->lParam = static_cast<LPARAM>(packet.lParam);
    sent->carried = (packet.flags & kPacketCarried) != 0;
    sent->payload = packet.payload;
    sent->notify = !reply;
    sent->onComplete = std::move(reply);
    if (IsProcessMessage(packet.message)) {
        RunProcessMessage(sent->hwnd, sent->message, sent->wParam, sent->lParam, sent->payload);
        sent->Complete(0, true);
        return;
    }
    std::shared_ptr<Window> window = FindLocalWindow(sent->hwnd);
    if (!window || !window->queue->PushSent(sent))
        sent->Complete(0, false);
}

int BroadcastToTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam, const char16_t* text)
{
    SendOptions options;
    options.notify = true;
    int reached = 0;
    for (HWND hwnd : TopLevelWindows()) {
        bool delivered = false;
        SendTo(hwnd, message, wParam, text ? reinterpret_cast<LPARAM>(text) : lParam, options,
            delivered);
        reached += delivered ? 1 : 0;
    }
    return reached;
}

} // namespace platform::user

using namespace platform::user;

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::win::Guarded(LRESULT(0), [&]() -> LRESULT {
        if (IsInternalMessage(message)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        bool delivered = false;
        if (hwnd == HWND_BROADCAST) {
            for (HWND top : TopLevelWindows())
                SendTo(top, message, wParam, lParam, {}, delivered);
            return 0;
        }
        return SendTo(hwnd, message, wParam, lParam, {}, delivered);
    });
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
    UINT timeoutMs, PDWORD_PTR result)
{
    return platform::win::Guarded(LRESULT(0), [&]() -> LRESULT {
        if (IsInternalMessage(message)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        SendOptions options;
        options.timeoutMs = timeoutMs;
        options.block = (flags & SMTO_BLOCK) != 0;
        bool delivered = false;
        LRESULT answer = SendTo(hwnd, message, wParam, lParam, options, delivered);
        if (result)
            *result = delivered ? static_cast<DWORD_PTR>(answer) : 0;
        return delivered ? TRUE : FALSE;
    });
}

BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (IsInternalMessage(message)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (hwnd == HWND_BROADCAST) {
            BroadcastToTopLevelWindows(message, wParam, lParam);
            return TRUE;
        }
        SendOptions options;
        options.notify = true;
        bool delivered = false;
        SendTo(hwnd, message, wParam, lParam, options, delivered);
        return delivered ? TRUE : FALSE;
    });
}

BOOL InSendMessage() { return t_serving.empty() ? FALSE : TRUE; }

BOOL ReplyMessage(LRESULT result)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (t_serving.empty())
            return FALSE;
        t_serving.back()->Complete(result, true);
        return TRUE;
    });
}
