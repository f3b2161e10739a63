// Sent messages: within a thread a direct call; to another thread of this process a record in
// that thread's queue, served when it next looks at its queue or waits; to another process a
// packet to its broker. A sender waits in the kernel layer's wait engine, or for another
// process on its own connection there (first for a few microseconds without sleeping), and
// serves what is sent to it meanwhile, so that A -> B -> A finishes. Also where messages from other
// processes come in, and where the data behind a pointer lParam is carried.
#include "platform/user/MessageQueue.h"

#include "platform/user/Broker.h"
#include "platform/user/PosixBroker.h"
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
#include <map>
#include <set>

namespace platform::user {

namespace {

// Messages another thread sent this one and waits for, innermost last.
thread_local std::vector<SentMessage*> t_serving;

// Bounds the buffer that CarryIn makes for WM_GETTEXT, whose size comes from the sender: a wParam
// of 1000000 gets 32768 characters.
constexpr std::size_t kMaxCarriedTextChars = 32 * 1024;

enum class TargetKind { None, Local, Remote };

// `kind` decides what else holds: `window` is set for Local, `address` and `slot` for Remote.
// Resolve may fill in an address and still answer None when the process no longer runs.
struct Target {
    TargetKind kind = TargetKind::None;
    std::shared_ptr<Window> window;
    ProcessAddress address;
    std::uint32_t slot = 0;
};

// `connected` says whether this thread holds an open connection to a process, which then
// needs no look at whether it still runs: a connection to one that died fails.
Target Resolve(HWND hwnd, const std::function<bool(const ProcessAddress&)>& connected = {})
{
    Target target;
    // This process's own table is asked first, so that a send to one of our windows does not touch
    // the shared directory.
    if ((target.window = FindLocalWindow(hwnd))) {
        target.kind = TargetKind::Local;
        return target;
    }
    std::shared_ptr<Directory> directory = Directory::Current();
    if (!directory)
        return target;
    std::uint32_t slot = 0;
    {
        // The lock is held just long enough to copy the slot and address; the check for a living
        // process comes after it. The start time goes with the pid because the system reuses pids.
        LockedDirectory locked(*directory);
        WindowRecord* record = locked.Find(hwnd);
        if (!record || directory->IsOwnSlot(record->process))
            return target; // ours but no longer in the table: going away
        slot = record->process;
        target.address = { locked.Process(slot).pid, locked.Process(slot).startTime };
    }
    target.slot = slot;
    if ((connected && connected(target.address)) || directory->ProcessAlive(slot, target.address))
        target.kind = TargetKind::Remote;
    return target;
}

// A WM_SETTINGCHANGE without a pointer has nothing to pack and travels as plain numbers.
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
        // The leading byte keeps a null string apart from an empty one; CarryIn turns 0 back into
        // a null lParam. WM_GETTEXT writes nothing here, because its text comes back with the
        // answer.
        out.U8(text ? 1 : 0);
        if (text)
            out.Utf16(text);
    } else if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        out.U8(data ? 1 : 0);
        if (data) {
            out.U64(data->dwData);
            out.U32(data->cbData);
            // Checked before the data is copied, so an oversized block is not first packed in
            // full. The check at the end also counts the fields written ahead of the data.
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

// The pointer returned leads into `in`, so the caller must keep `in` alive and unchanged until the
// window procedure has returned and CarryAnswer has run.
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
        // The size was read from the payload itself. If it claims more bytes than are there, the
        // procedure gets a null lParam instead of a short block.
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
    // The procedure's result is its own claim about the length, so it is held to the buffer: a
    // result of 50 with a buffer of 10 sends back 9 characters.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(result), in.buffer.size() - 1);
    platform::win::ByteWriter(answer).Utf16(std::u16string_view(in.buffer.data(), n));
}

// Runs on the sending thread once the answer is in, so the caller's buffer is not touched after a
// time-out. With 12 characters and `maxChars` 8, it copies 7, puts the zero at index 7 and returns
// 7.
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

// A connection of this thread to another process's broker, for the messages it sends there
// and waits for: the answers come back on it to this thread alone.
struct Channel {
    int fd = -1;
    bool closed = false;
    // Stays -1 until the first answer, so it differs from any real processor number.
    int peerProcessor = -1; // where the last answer on it was sent from
    std::vector<std::uint8_t> buffer;
    // Setting `closed` just marks the channel; the descriptor is closed here, when the last holder
    // lets go.
    ~Channel() { posix::CloseDescriptor(fd); }
};

struct ThreadChannels {
    // Shared pointers, because a message served during a wait may send in turn and drop a closed
    // entry from the map while the outer wait still uses that channel.
    std::map<std::string, std::shared_ptr<Channel>> byPath;
    std::uint32_t nextRequest = 1;
    std::set<std::uint32_t> waiting; // requests of this thread's waits, inner ones included
    std::map<std::uint32_t, Packet> early; // an outer wait's answer that an inner wait read
    platform::win::SpinGauge spin; // how long to look for an answer before sleeping
};

thread_local ThreadChannels t_channels;

std::shared_ptr<Channel> ChannelTo(const std::string& path)
{
    auto found = t_channels.byPath.find(path);
    if (found == t_channels.byPath.end() || found->second->closed) {
        // A new peer: connections to peers that have gone since are let go first
        std::erase_if(t_channels.byPath, [](const auto& entry) {
            return entry.second->closed || posix::PeerGone(entry.second->fd);
        });
    }
    // Looked up again, since the clean-up may have erased the entry `found` pointed to. If
    // connecting fails the channel comes back marked closed, and the next call for this path tries
    // anew.
    auto& channel = t_channels.byPath[path];
    if (!channel || channel->closed) {
        channel = std::make_shared<Channel>();
        channel->fd = posix::ConnectSocket(path);
        channel->closed = channel->fd < 0;
    }
    return channel;
}

// Reads what came on `channel`: the answer to `request` (true), answers of outer waits of this
// thread, which they find in `early`, and late answers of requests nobody waits for any more.
bool ReadAnswers(Channel& channel, std::uint32_t request, Packet& answer)
{
    for (;;) {
        std::size_t length = 0;
        posix::Received received
            = posix::ReceivePacketBytes(channel.fd, channel.buffer, kMaxPacketBytes, length);
        if (received == posix::Received::Nothing)
            return false;
        if (received == posix::Received::Closed) {
            channel.closed = true; // the peer went away
            return false;
        }
        Packet packet;
        if (!DecodePacket(channel.buffer.data(), length, packet)
            || packet.kind != PacketKind::Reply)
            continue;
        // The number travels raised by one, so that 0 can mean unknown: processor 3 is sent as 4,
        // and 0 comes back as -1.
        channel.peerProcessor = static_cast<int>(packet.processor) - 1;
        if (packet.requestId == request) {
            answer = std::move(packet);
            return true;
        }
        // An answer that nobody in this thread waits for, such as one that comes after its
        // time-out, is dropped here.
        if (t_channels.waiting.count(packet.requestId))
            t_channels.early[packet.requestId] = std::move(packet);
    }
}

// Sends `packet` to the broker at `path` on this thread's channel and waits there for the
// answer, serving this thread's own sent messages meanwhile (unless `block`).
LRESULT SendAndAwait(const std::string& path, Packet packet, const SendOptions& options,
    bool& delivered, std::vector<std::uint8_t>& answerData)
{
    delivered = false;
    std::shared_ptr<Channel> channel = ChannelTo(path);
    std::uint32_t request = t_channels.nextRequest++;
    // Request numbers wrap round past 0, which is left out.
    if (t_channels.nextRequest == 0)
        t_channels.nextRequest = 1;
    packet.requestId = request;
    packet.processor = platform::win::CurrentProcessor() + 1;
    if (channel->closed || !posix::SendPacketBytes(channel->fd, EncodePacket(packet))) {
        channel->closed = true;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    t_channels.waiting.insert(request);
    // Takes the request off the lists on all ways out, exceptions included. Left in `waiting`, a
    // late answer would be stored in `early` with nobody to collect it.
    struct Leave {
        std::uint32_t request;
        ~Leave()
        {
            t_channels.waiting.erase(request);
            t_channels.early.erase(request);
        }
    } leave { request };

    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    // With `block` the thread does not serve messages, so it has no use for the wake descriptor;
    // -1 makes the poll pass over it.
    const int wake = options.block ? -1 : queue->SentWakeDescriptor();
    using Clock = std::chrono::steady_clock;
    const bool limited = options.timeoutMs != INFINITE;
    const Clock::time_point sentAt = Clock::now();
    const Clock::time_point deadline
        = sentAt + std::chrono::milliseconds(limited ? options.timeoutMs : 0);
    // Until the spin ends the answer is read for without sleeping (and a message sent to
    // this thread meanwhile is served as in the wait); then the wait sleeps.
    std::int64_t spinNs = channel->peerProcessor != platform::win::CurrentProcessor()
        ? t_channels.spin.BudgetNs()
        : 0;
    // The first entry stands for the channel, the second for the wake descriptor, in the order
    // WaitReadable is given them. While spinning, the channel is read straight away without a
    // poll.
    std::vector<bool> ready { spinNs > 0, false };
    for (;;) {
        Packet answer;
        bool answered = false;
        // Looked at before the socket: a wait nested in ServeSentMessages may have read this
        // answer already, and then the socket would not become readable for it again.
        if (auto early = t_channels.early.find(request); early != t_channels.early.end()) {
            answer = std::move(early->second);
            answered = true;
        } else if (ready[0]) {
            answered = !channel->closed && ReadAnswers(*channel, request, answer);
        }
        if (answered) {
            // `spinNs` is zero once the spin has run out, so the gauge hears of an answer only
            // when the spin caught it.
            if (spinNs > 0)
                t_channels.spin.Found(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - sentAt)
                        .count());
            delivered = answer.delivered != 0;
            if (!delivered) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return 0;
            }
            answerData = std::move(answer.payload);
            return static_cast<LRESULT>(answer.result);
        }
        // Comes after the answer check, so an answer that was read before the peer hung up still
        // counts.
        if (channel->closed) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Drained before the queue is looked at. In the other order, a message arriving between
        // the look and the drain would lose its wake, and the thread could sleep on it.
        if (wake >= 0 && ready[1])
            posix::DrainWakeDescriptor(wake);
        if (!options.block && queue->HasSent()) {
            ServeSentMessages(*queue);
            ready.assign(2, true); // what came meanwhile is not announced again
            continue;
        }
        const Clock::time_point now = Clock::now();
        int waitMs = -1;
        if (limited) {
            // Rounded up: with 0.4 ms left the wait is 1 ms, where rounding down would give 0 and
            // end the wait early.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            if (left <= 0)
                break;
            // poll takes a signed int. A time-out of 4000000000 ms is cut to 2147483647 for one
            // wait, and the loop then waits for the rest.
            waitMs = static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
        }
        if (spinNs > 0 && now - sentAt < std::chrono::nanoseconds(spinNs)) {
            // Goes straight back to reading the channel; the queue check above still runs in each
            // round, so messages sent to this thread are not held up by the spin.
            ready = { true, false };
            continue;
        }
        // Reported once per send, as clearing `spinNs` keeps later rounds out of this branch.
        if (spinNs > 0) {
            t_channels.spin.Missed();
            spinNs = 0;
        }
        posix::WaitReadable({ channel->fd, wake }, ready, waitMs);
    }
    // `delivered` is still false here, although the receiver may yet handle the message; giving up
    // does not call it back.
    SetLastError(ERROR_TIMEOUT);
    return 0;
}

// Waits for the answer, serving this thread's own sent messages meanwhile (unless `block`).
LRESULT AwaitAnswer(
    const std::shared_ptr<SentMessage>& sent, const SendOptions& options, bool& delivered)
{
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    using Clock = std::chrono::steady_clock;
    const bool limited = options.timeoutMs != INFINITE;
    const Clock::time_point deadline
        = Clock::now() + std::chrono::milliseconds(limited ? options.timeoutMs : 0);
    for (;;) {
        // Checked at the top of each round, because serving other messages below may take long
        // enough for the answer to come in.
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
        // Wakes when the answer is there or, unless blocked, when something is sent to this
        // thread. A null queue leaves the second reason out.
        SentArrivalWaitable wake(
            options.block ? nullptr : queue.get(), [&] { return sent->Done(); });
        platform::win::WaitForObjects({}, false, waitMs, &wake);
    }
    // The receiver may still hold the record; shared ownership keeps it valid after this thread
    // has stopped waiting.
    delivered = false;
    SetLastError(ERROR_TIMEOUT);
    return 0;
}

// Runs one sent message on the thread that owns its window. The record is completed on every path:
// with the result when a procedure ran, or else as undelivered by the guard below when the window
// has gone, belongs to another thread, or an exception leaves the function.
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
            // Also reached after a successful Complete(result, true) or an earlier ReplyMessage,
            // so the first completion has to be the one that stands.
            sent->Complete(0, false);
        }
    } serving { sent, !sent->notify };
    // Notifications are not pushed: nobody waits for them, so InSendMessage does not count them
    // and ReplyMessage has nothing to answer.
    if (serving.pushed)
        t_serving.push_back(sent.get());
    if (IsInternalMessage(sent->message)) {
        LRESULT result = RunOnOwnerThread(
            sent->hwnd, sent->message, sent->wParam, sent->lParam, sent->payload);
        sent->Complete(result, true);
        return;
    }
    // Looked up afresh, as the window may have been destroyed while the message stood in the
    // queue.
    std::shared_ptr<Window> window = FindLocalWindow(sent->hwnd);
    if (!window || !OwnedByCurrentThread(*window))
        return;
    CarriedIn in;
    LPARAM lParam
        = sent->carried ? CarryIn(sent->message, sent->wParam, sent->payload, in) : sent->lParam;
    LRESULT result = CallProcedure(window, sent->message, sent->wParam, lParam);
    // The answer must be filled in before Complete, since from then on the sender may read it on
    // its own thread.
    if (sent->carried)
        CarryAnswer(sent->message, result, in, sent->answer);
    sent->Complete(result, true);
}

// Mirrors EncodeRect in Painting.cpp. RunProcessMessage uses the result only when the payload
// holds all 16 bytes.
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

// Collects the handles before anything is sent, so that window procedures which create or destroy
// windows do not run in the middle of the enumeration.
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

// The two functions work as a pair: ServiceSource gives the wait engine something to wake on, and
// ServeService then serves what arrived.
void InstallWaitService() { platform::win::SetWaitServiceHook({ &ServiceSource, &ServeService }); }

LRESULT SendTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SendOptions& options,
    bool& delivered)
{
    delivered = false;
    std::shared_ptr<Broker> broker;
    // Has a side effect: it leaves the broker it found in `broker`, which the remote branch below
    // uses. Notifications answer false because they go through Broker::Post and not over this
    // thread's channel, so the process is checked in the ordinary way.
    auto connected = [&](const ProcessAddress& address) {
        if (options.notify || !(broker = Broker::Current()))
            return false;
        auto channel = t_channels.byPath.find(broker->SocketPath(address));
        return channel != t_channels.byPath.end() && !channel->second->closed;
    };
    Target target = Resolve(hwnd, connected);
    if (target.kind == TargetKind::None) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    static const std::vector<std::uint8_t> kNone;
    const std::vector<std::uint8_t>& opPayload = options.payload ? *options.payload : kNone;
    // Process messages run at once on the calling thread, whichever thread of this process owns
    // the window.
    if (target.kind == TargetKind::Local && IsProcessMessage(message)) {
        RunProcessMessage(hwnd, message, wParam, lParam, opPayload);
        delivered = true;
        return 0;
    }
    // A send within the thread is a plain call, ahead of anything waiting in the queue, and lParam
    // is passed on as it is.
    if (target.kind == TargetKind::Local && OwnedByCurrentThread(*target.window)) {
        delivered = true;
        if (IsInternalMessage(message))
            return RunOnOwnerThread(hwnd, message, wParam, lParam, opPayload);
        return CallProcedure(target.window, message, wParam, lParam);
    }
    // A payload given in the options counts as carried already and is not packed again. A local
    // send without a time-out lends the raw pointer, since this thread stays until the handler is
    // done.
    std::vector<std::uint8_t> payload = opPayload;
    bool carried = options.payload != nullptr;
    // a sender that may stop waiting cannot lend its memory to the handler
    bool carry = !carried && IsCarried(message, lParam)
        && (target.kind == TargetKind::Remote || options.notify || options.timeoutMs != INFINITE);
    if (carry) {
        // Refused before anything is queued or sent, so the receiver does not see half a message.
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
            // For a notification, delivered means that the message was queued, not that it was
            // handled.
            delivered = true;
            return TRUE;
        }
        LRESULT result = AwaitAnswer(sent, options, delivered);
        // Without `carried` the procedure has written straight into the caller's buffer, and there
        // is no answer to copy.
        if (delivered && carried && message == WM_GETTEXT)
            result = CopyTextAnswer(sent->answer, wParam, reinterpret_cast<LPWSTR>(lParam));
        return result;
    }
    // Still unset for a notification, because `connected` returns before it asks for the broker.
    if (!broker)
        broker = Broker::Current();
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
    std::vector<std::uint8_t> answer;
    // The process may not have been checked at all when a channel was open, so a dead peer can
    // first show itself here as a failed send or a closed connection.
    LRESULT result = SendAndAwait(
        broker->SocketPath(target.address), std::move(packet), options, delivered, answer);
    if (!delivered && GetLastError() == ERROR_INVALID_WINDOW_HANDLE) {
        // Gone: the directory forgets its windows
        if (std::shared_ptr<Directory> directory = Directory::Current())
            directory->ProcessAlive(target.slot, target.address);
        // Set again, because the ProcessAlive call above may have changed the last error.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    if (delivered && message == WM_GETTEXT)
        result = CopyTextAnswer(answer, wParam, reinterpret_cast<LPWSTR>(lParam));
    return result;
}

// Does not wait, and does not pack what a pointer lParam leads to: the value goes over as a
// number. `payload` serves the process messages and packets to other processes; a plain local post
// leaves it unused.
bool PostTo(
    HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const std::vector<std::uint8_t>& payload)
{
    Target target = Resolve(hwnd);
    switch (target.kind) {
    case TargetKind::None:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    case TargetKind::Local:
        // Here too a process message skips the queue and takes effect before PostTo returns.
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

// Goes on until the queue is empty, including what arrives meanwhile. A procedure that itself
// sends and waits gets back here and takes the next messages from the same queue.
void ServeSentMessages(ThreadQueue& queue)
{
    while (std::shared_ptr<SentMessage> sent = queue.PopSent())
        Serve(sent);
}

void RunProcessMessage(
    HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const std::vector<std::uint8_t>& payload)
{
    // The key and pen operations pack two 32-bit values into one lParam. For a pen at (10,-5), the
    // low half is 10 and the high half 0xFFFFFFFB, which the signed cast turns back into -5.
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
    // Internal messages are taken only as sent ones, where Serve runs them on the owner's thread.
    if (!window || IsInternalMessage(packet.message))
        return;
    // Keeps the time and position the packet brought, so the message shows when it was posted and
    // not when it arrived.
    window->queue->Post(
        MSG { hwnd, packet.message, static_cast<WPARAM>(packet.wParam),
            static_cast<LPARAM>(packet.lParam), packet.time, { packet.x, packet.y } },
        QS_POSTMESSAGE);
}

// Turns a packet into the same record a local sender would queue, so Serve handles both alike;
// `reply` runs through `onComplete` instead of waking a waiting thread.
void DeliverSentPacket(const Packet& packet, std::function<void(const SentMessage&)> reply)
{
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = HwndOf(packet.hwnd);
    sent->message = packet.message;
    sent->wParam = static_cast<WPARAM>(packet.wParam);
    sent->lParam = static_cast<LPARAM>(packet.lParam);
    sent->carried = (packet.flags & kPacketCarried) != 0;
    sent->payload = packet.payload;
    // Must come before the move on the next line, after which `reply` can no longer be asked.
    sent->notify = !reply;
    sent->onComplete = std::move(reply);
    if (IsProcessMessage(packet.message)) {
        RunProcessMessage(sent->hwnd, sent->message, sent->wParam, sent->lParam, sent->payload);
        sent->Complete(0, true);
        return;
    }
    std::shared_ptr<Window> window = FindLocalWindow(sent->hwnd);
    // Completed at once when there is no window or its queue refuses the message, so the sender in
    // the other process gets an answer instead of waiting for its time-out.
    if (!window || !window->queue->PushSent(sent))
        sent->Complete(0, false);
}

// Sends notifications, so a window that does not respond cannot hold up the rest. A text for
// WM_SETTINGCHANGE is packed before each send returns and need not outlive this call. The count is
// of the windows that were reached, not those that handled the message.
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
        // Internal messages are kept from ordinary callers; the window layer sends them through
        // SendTo directly.
        if (IsInternalMessage(message)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        bool delivered = false;
        if (hwnd == HWND_BROADCAST) {
            // The windows are sent to one after another, and their results are dropped.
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
        // The answer goes through `result`, because the return value just says whether there was
        // one: a procedure that returned 0 still gives TRUE.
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
            // TRUE here does not depend on how many windows were reached.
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
        // Answers the innermost message being served. Its procedure goes on running, while the
        // sender is free to continue; the value it returns later comes too late to count.
        t_serving.back()->Complete(result, true);
        return TRUE;
    });
}
