// The radio interface layer over the simulated network; see Ril.h. Lines on the link:
//
//   radio -> network   HELLO <number> <index>
//                      SUBMIT <command> <addressType> <numberingPlan> <addressHex> <alphabet>
//                             <headerHex|-> <length> <bodyHex|->
//   network -> radio   OK [answer-first] | REFUSED <hresult>   (the answer to HELLO)
//                      RESULT <command> <code> <hresult>
//                      DELIVER <pduHex>
//
// Each link has one callback thread that reads the network's lines and makes the callbacks in
// their order. A link told "answer-first" returns from RIL_SendMsg only once the command's result
// callback has run (or 5 s have passed), as a radio that answers at once may. The table maps the
// HRIL values (never 0, never reused) to their links.
#include "platform/radio/Ril.h"

#include "platform/radio/CellConfig.h"
#include "platform/radio/PosixCellSocket.h"
#include "platform/radio/SmsPdu.h"
#include "platform/win/ModuleState.h"
#include "platform/win/Utf.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace platform::radio {
namespace {

// Turns RIL calls into text lines on a loopback connection and turns the network's lines back into
// callbacks. RIL_Initialize does the HELLO exchange on the caller's thread, then starts
// ServeCallbacks, which from then on is the link's only reader. RIL_SendMsg checks and writes a
// SUBMIT and returns its command number; the matching RESULT line later reaches the result
// callback with that number. RIL_Deinitialize takes the link out of the table before closing it,
// so new calls no longer find it.
constexpr DWORD kMaxIndex = 15;

// Shared by the table, the callback thread and any RIL_SendMsg in progress, so the object outlives
// its removal from the table. The callback fields are set before the thread starts and not changed
// afterwards, which is why they are read without a lock; answeredLock guards lastAnswered and
// closed.
struct Link {
    int fd = -1;
    RILRESULTCALLBACK result = nullptr;
    RILNOTIFYCALLBACK notify = nullptr;
    DWORD classes = 0;
    DWORD_PTR parameter = 0;
    std::atomic<LONG> nextCommand { 0 };
    std::mutex sendLock;
    std::thread callbacks;
    LineReader reader { -1 };
    bool answerFirst = false;
    std::mutex answeredLock;
    std::condition_variable answeredChanged;
    LONG lastAnswered = 0; // the last command whose result callback has returned
    bool closed = false;
};

struct RilState {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<Link>> links;
    uintptr_t lastId = 0;
};

RilState& State() { return platform::win::Module<RilState>(); }

// Returns a shared pointer, so the table's lock is held only for the lookup and not while the
// caller uses the link.
std::shared_ptr<Link> Find(HRIL handle)
{
    RilState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    auto found = state.links.find(reinterpret_cast<uintptr_t>(handle));
    return found == state.links.end() ? nullptr : found->second;
}

// The shutdown must come first, because it ends the read that the callback thread may be blocked
// in and lets join return. A thread cannot join itself, hence the detach branch. A link refused
// during HELLO has no thread yet and goes straight to the close.
void CloseLink(Link& link)
{
    ShutdownSocket(link.fd);
    if (link.callbacks.joinable()) {
        if (link.callbacks.get_id() == std::this_thread::get_id())
            link.callbacks.detach();
        else
            link.callbacks.join();
    }
    CloseSocket(link.fd);
    link.fd = -1;
}

void ResetRilForTests()
{
    // The links are moved out so that they are closed without the lock: joining under it would
    // deadlock with a callback that calls a RIL function. lastId stays, so old handles do not
    // match new links.
    std::map<uintptr_t, std::shared_ptr<Link>> links;
    {
        RilState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        links.swap(state.links);
    }
    for (auto& [id, link] : links)
        CloseLink(*link);
}

MIVREL_TEST_RESET(Device, ResetRilForTests);

// Reads hex through an unsigned type because the error codes have the top bit set: "81000704"
// becomes RIL_E_OPNOTALLOWED. Text that does not start as a number, such as "-", becomes E_FAIL.
HRESULT ParseHresult(const std::string& text)
{
    try {
        return static_cast<HRESULT>(static_cast<uint32_t>(std::stoul(text, nullptr, 16)));
    } catch (const std::exception&) {
        return E_FAIL;
    }
}

// An empty field would disappear between the spaces of the line and shift the ones after it, so no
// bytes are written as "-".
std::string HexOrDash(const BYTE* bytes, std::size_t n)
{
    return n ? ToHex(std::vector<uint8_t>(bytes, bytes + n)) : "-";
}

void FillDeliver(const SmsDeliver& deliver, RILMESSAGE& message)
{
    std::memset(&message, 0, sizeof message);
    message.cbSize = sizeof message;
    message.dwType = RIL_MSGTYPE_IN_DELIVER;
    auto& in = message.msgInDeliver;
    in.raOrigAddress.cbSize = sizeof in.raOrigAddress;
    in.raOrigAddress.dwType = static_cast<DWORD>(deliver.origin.type);
    in.raOrigAddress.dwNumPlan = RIL_NUMPLAN_TELEPHONE;
    // The network gives international numbers with their "+"; the type says it as well.
    std::string number = deliver.origin.number;
    if (!number.empty() && number[0] == '+')
        number.erase(0, 1);
    const std::u16string wide = FromUtf8(number);
    // At most 255 units are copied, and the memset above leaves the terminating zero.
    if (!wide.empty())
        std::memcpy(in.raOrigAddress.wszAddress, wide.data(),
            sizeof(char16_t) * std::min<std::size_t>(wide.size(), kRilAddressChars - 1));
    in.dwProtocolID = deliver.protocolId;
    in.rmdDataCoding.cbSize = sizeof in.rmdDataCoding;
    in.rmdDataCoding.dwAlphabet = static_cast<DWORD>(deliver.userData.alphabet);
    const SmsTime& t = deliver.serviceCentreTime;
    in.stSCReceiveTime = { static_cast<WORD>(t.year), static_cast<WORD>(t.month), 0,
        static_cast<WORD>(t.day), static_cast<WORD>(t.hour), static_cast<WORD>(t.minute),
        static_cast<WORD>(t.second), 0 };
    in.cbHdrLength = static_cast<DWORD>(
        std::min<std::size_t>(deliver.userData.header.size(), kRilHeaderBytes));
    if (in.cbHdrLength)
        std::memcpy(in.rgbHdr, deliver.userData.header.data(), in.cbHdrLength);
    const std::size_t body
        = std::min<std::size_t>(deliver.userData.body.size(), kRilDeliverBodyBytes);
    // This counts units of the alphabet, not bytes: 160 septets occupy only 140 bytes of body.
    in.cchMsgLength = static_cast<DWORD>(deliver.userData.length);
    if (body)
        std::memcpy(in.rgbMsg, deliver.userData.body.data(), body);
}

// The callback thread of one link.
void ServeCallbacks(std::shared_ptr<Link> link)
{
    std::string line;
    while (link->reader.ReadLine(line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "RESULT") {
            LONG command = 0;
            DWORD code = 0;
            std::string hresult;
            in >> command >> code >> hresult;
            const HRESULT error = ParseHresult(hresult);
            // The callback runs without answeredLock and before lastAnswered moves, so a
            // RIL_SendMsg waiting for this command wakes only after the callback has returned. The
            // error data points to a local and is valid only during the call.
            if (link->result)
                link->result(code, command, code == RIL_RESULT_ERROR ? &error : nullptr,
                    code == RIL_RESULT_ERROR ? sizeof error : 0, link->parameter);
            std::lock_guard<std::mutex> hold(link->answeredLock);
            // max keeps the mark from going back when results arrive out of order.
            link->lastAnswered = std::max(link->lastAnswered, command);
            link->answeredChanged.notify_all();
        } else if (kind == "DELIVER") {
            std::string hex;
            in >> hex;
            const auto pdu = FromHex(hex);
            const auto deliver = pdu ? ParseDeliverPdu(*pdu) : std::nullopt;
            // A PDU that does not parse, or a link opened without the message class, drops this
            // one line and the loop goes on.
            if (!deliver || !link->notify || !(link->classes & RIL_NCLASS_MESSAGE))
                continue;
            // Freed at the end of this step, so the callback must copy whatever it wants to keep.
            auto message = std::make_unique<RILMESSAGE>();
            FillDeliver(*deliver, *message);
            link->notify(RIL_NOTIFY_MESSAGE, message.get(), sizeof(RILMESSAGE), link->parameter);
        }
    }
    // No more results can arrive once reading ends; closed releases senders that would otherwise
    // wait out their 5 s.
    std::lock_guard<std::mutex> hold(link->answeredLock);
    link->closed = true;
    link->answeredChanged.notify_all();
}

} // namespace
} // namespace platform::radio

using namespace platform::radio;

// Every failure after the argument check leaves *lphRil null, and failures after the connect close
// the socket through CloseLink. The answer to HELLO is read here, before the callback thread
// exists, so two threads never read from one LineReader.
HRESULT RIL_Initialize(DWORD dwIndex, RILRESULTCALLBACK pfnResult, RILNOTIFYCALLBACK pfnNotify,
    DWORD dwNotificationClasses, DWORD_PTR dwParam, HRIL* lphRil)
{
    if (!lphRil || dwIndex < 1 || dwIndex > kMaxIndex)
        return E_INVALIDARG;
    *lphRil = nullptr;
    const auto config = ReadCellConfig();
    if (!config)
        return RIL_E_RADIOUNAVAILABLE;
    auto link = std::make_shared<Link>();
    link->fd = ConnectLoopback(config->address, config->port);
    if (link->fd < 0)
        return RIL_E_RADIOUNAVAILABLE;
    link->reader = LineReader(link->fd);
    link->result = pfnResult;
    link->notify = pfnNotify;
    link->classes = dwNotificationClasses;
    link->parameter = dwParam;
    std::string answer;
    if (!SendText(link->fd, "HELLO " + config->number + " " + std::to_string(dwIndex) + "\n")
        || !link->reader.ReadLine(answer)) {
        CloseLink(*link);
        return RIL_E_RADIOUNAVAILABLE;
    }
    if (answer != "OK" && answer != "OK answer-first") {
        CloseLink(*link);
        return answer.rfind("REFUSED ", 0) == 0 ? ParseHresult(answer.substr(8))
                                                : RIL_E_OPNOTALLOWED;
    }
    link->answerFirst = answer == "OK answer-first";
    link->callbacks = std::thread(ServeCallbacks, link);
    RilState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    // Incremented before use, so the first id is 1 and a null handle never names a link.
    const uintptr_t id = ++state.lastId;
    state.links[id] = link;
    *lphRil = reinterpret_cast<HRIL>(id);
    return S_OK;
}

HRESULT RIL_Deinitialize(HRIL hRil)
{
    std::shared_ptr<Link> link;
    {
        RilState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        auto found = state.links.find(reinterpret_cast<uintptr_t>(hRil));
        if (found == state.links.end())
            return E_HANDLE;
        link = found->second;
        state.links.erase(found);
    }
    // Runs after the table's lock is released, since it may wait for a callback that itself needs
    // that lock.
    CloseLink(*link);
    return S_OK;
}

HRESULT RIL_SendMsg(HRIL hRil, const RILMESSAGE* lpMessage, DWORD)
{
    const std::shared_ptr<Link> link = Find(hRil);
    if (!link)
        return E_HANDLE;
    if (!lpMessage || lpMessage->cbSize != sizeof(RILMESSAGE)
        || lpMessage->dwType != RIL_MSGTYPE_OUT_SUBMIT)
        return E_INVALIDARG;
    const auto& out = lpMessage->msgOutSubmit;
    const DWORD alphabet = out.rmdDataCoding.dwAlphabet;
    std::size_t bodyBytes = out.cchMsgLength;
    // Septets are packed, so the byte count rounds up: 160 septets give 1127 / 8 = 140 bytes, and
    // 10 give 77 / 8 = 9. UCS-2 takes two bytes a character, so 70 give 140.
    if (alphabet == RIL_DCSALPHABET_DEFAULT)
        bodyBytes = (out.cchMsgLength * 7u + 7) / 8;
    else if (alphabet == RIL_DCSALPHABET_UCS2)
        bodyBytes = 2u * out.cchMsgLength;
    else if (alphabet != RIL_DCSALPHABET_8BIT)
        return E_INVALIDARG;
    if (out.cbHdrLength > kRilHeaderBytes || bodyBytes > kRilSubmitBodyBytes)
        return E_INVALIDARG;
    // The scan stops at the array's end, so an address that fills all 256 units needs no
    // terminator.
    std::size_t addressChars = 0;
    while (addressChars < kRilAddressChars && out.raDestAddress.wszAddress[addressChars])
        ++addressChars;
    const std::string number
        = ToUtf8(std::u16string_view(out.raDestAddress.wszAddress, addressChars));
    if (number.empty())
        return E_INVALIDARG;

    // Numbering and writing share one lock, so commands go out in ascending order and two threads'
    // lines cannot mix.
    std::unique_lock<std::mutex> hold(link->sendLock);
    const LONG command = ++link->nextCommand;
    std::ostringstream line;
    line << "SUBMIT " << command << " " << out.raDestAddress.dwType << " "
         << out.raDestAddress.dwNumPlan << " "
         << ToHex(std::vector<uint8_t>(number.begin(), number.end())) << " " << alphabet << " "
         << HexOrDash(out.rgbHdr, out.cbHdrLength) << " " << out.cchMsgLength << " "
         << HexOrDash(out.rgbMsg, bodyBytes) << "\n";
    if (!SendText(link->fd, line.str()))
        return RIL_E_RADIOUNAVAILABLE;
    // Released before the wait, so other threads can send while this one waits for its result.
    hold.unlock();
    if (link->answerFirst) {
        std::unique_lock<std::mutex> answered(link->answeredLock);
        // The command number is returned however the wait ends, because the line has already been
        // written.
        link->answeredChanged.wait_for(answered, std::chrono::seconds(5),
            [&] { return link->closed || link->lastAnswered >= command; });
    }
    return command;
}
