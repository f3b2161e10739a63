// The SMS library's sending side with a sink for tests; see SmsLibrary.h.
#include "platform/radio/SmsLibrary.h"

#include "platform/radio/CallFaults.h"

#include "platform/win/ModuleState.h"
#include "platform/win/Sync.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace platform::radio {
namespace {

// Stands in for the SMS sending calls by recording each message instead of transmitting it.
// SmsOpen hands out a handle, SmsSendMessage checks it and appends a SentSms, and SmsClose removes
// it; tests read the record through SentSmsMessages and count unclosed handles with
// OpenSmsHandles. All of them share one SmsModule and hold its lock for the whole call. A failure
// set up with FailSmsCall makes a call return early, with nothing opened, recorded or closed.
struct OpenProvider {
    std::u16string provider;
    HANDLE event = nullptr;
};

struct SmsModule {
    std::mutex lock; // guards everything below
    std::map<SMS_HANDLE, OpenProvider> open;
    SMS_HANDLE nextHandle = 1;
    SMS_MESSAGE_ID nextMessageId = 1;
    std::vector<SentSms> sent;
    CallFaults<SmsCall> faults;
};

SmsModule& Sms() { return platform::win::Module<SmsModule>(); }

void ResetSms()
{
    SmsModule& sms = Sms();
    std::lock_guard guard(sms.lock);
    for (auto& [handle, provider] : sms.open)
        if (provider.event)
            CloseHandle(provider.event);
    // The handle and message counters are not reset, so a handle kept from before the reset does
    // not match a later one.
    sms.open.clear();
    sms.sent.clear();
    sms.faults.Clear();
}

} // namespace

// Returns a copy made under the lock, so later sends do not disturb a caller going through the
// list.
std::vector<SentSms> SentSmsMessages()
{
    std::lock_guard guard(Sms().lock);
    return Sms().sent;
}

void ClearSentSms()
{
    std::lock_guard guard(Sms().lock);
    Sms().sent.clear();
}

void FailSmsCall(SmsCall call, int nth, HRESULT result)
{
    std::lock_guard guard(Sms().lock);
    Sms().faults.Fail(call, nth, result);
}

int OpenSmsHandles()
{
    std::lock_guard guard(Sms().lock);
    return static_cast<int>(Sms().open.size());
}

MIVREL_TEST_RESET(Device, ResetSms);

} // namespace platform::radio

using platform::radio::Sms;
using platform::radio::SmsCall;

HRESULT SmsOpen(LPCWSTR provider, DWORD mode, SMS_HANDLE* handle, HANDLE* messageAvailableEvent)
{
    auto& sms = Sms();
    std::lock_guard guard(sms.lock);
    HRESULT result = S_OK;
    // Asked before the arguments are checked, so a call with bad arguments can meet a planned
    // failure too.
    if (sms.faults.Faulted(SmsCall::Open, result))
        return result;
    if (!handle || !provider || mode != SMS_MODE_SEND)
        return E_INVALIDARG;
    platform::radio::OpenProvider open { provider, nullptr };
    if (messageAvailableEvent) {
        // A manual-reset event, initially unsignalled. The module keeps the same handle and closes
        // it in SmsClose or ResetSms, so the caller must not close it.
        open.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        *messageAvailableEvent = open.event;
    }
    *handle = sms.nextHandle++;
    sms.open[*handle] = std::move(open);
    return S_OK;
}

HRESULT SmsSendMessage(SMS_HANDLE handle, const SMS_ADDRESS* smscAddress,
    const SMS_ADDRESS* destination, const SYSTEMTIME* validityPeriod, const BYTE* data,
    DWORD dataSize, const BYTE* providerData, DWORD providerDataSize, SMS_DATA_ENCODING encoding,
    DWORD options, SMS_MESSAGE_ID* messageId)
{
    auto& sms = Sms();
    std::lock_guard guard(sms.lock);
    HRESULT result = S_OK;
    if (sms.faults.Faulted(SmsCall::Send, result))
        return result;
    auto it = sms.open.find(handle);
    // Text is UTF-16, so an odd byte count is refused; null data is accepted only with size 0.
    if (it == sms.open.end() || !destination || (!data && dataSize != 0) || !providerData
        || providerDataSize < sizeof(TEXT_PROVIDER_SPECIFIC_DATA) || dataSize % 2 != 0)
        return E_INVALIDARG;
    TEXT_PROVIDER_SPECIFIC_DATA provided;
    // Copied out because a byte pointer need not be aligned for the structure.
    std::memcpy(&provided, providerData, sizeof provided);
    // Must precede the header copy below, which uses this count as its range in pbHeaderData.
    if (provided.dwHeaderDataSize > SMS_MAX_HEADER_DATA_BYTES)
        return E_INVALIDARG;

    platform::radio::SentSms sent;
    sent.provider = it->second.provider;
    sent.addressType = destination->smsatAddressType;
    const char16_t* address = destination->ptsAddress;
    // With no zero among the 256 units, end is the array's end: the whole array is recorded and
    // destinationTerminated is false.
    const auto* end = std::find(address, address + SMS_MAX_ADDRESS_LENGTH, u'\0');
    sent.destination.assign(address, end);
    sent.destinationTerminated = end != address + SMS_MAX_ADDRESS_LENGTH;
    sent.smscGiven = smscAddress != nullptr;
    sent.validityGiven = validityPeriod != nullptr;
    sent.encoding = encoding;
    sent.options = options;
    sent.text.resize(dataSize / 2);
    if (dataSize != 0)
        std::memcpy(sent.text.data(), data, dataSize);
    sent.header.assign(provided.pbHeaderData, provided.pbHeaderData + provided.dwHeaderDataSize);
    sent.messageClass = provided.psMessageClass;
    sent.messageOptions = provided.dwMessageOptions;
    sent.replaceOption = provided.psReplaceOption;
    sms.sent.push_back(std::move(sent));
    // An id is used up only when the caller asks for one.
    if (messageId)
        *messageId = sms.nextMessageId++;
    return S_OK;
}

HRESULT SmsClose(SMS_HANDLE handle)
{
    auto& sms = Sms();
    std::lock_guard guard(sms.lock);
    HRESULT result = S_OK;
    if (sms.faults.Faulted(SmsCall::Close, result))
        return result;
    auto it = sms.open.find(handle);
    if (it == sms.open.end())
        return E_INVALIDARG;
    // The event is closed before the erase, which drops the module's only copy of its handle.
    if (it->second.event)
        CloseHandle(it->second.event);
    sms.open.erase(it);
    return S_OK;
}
